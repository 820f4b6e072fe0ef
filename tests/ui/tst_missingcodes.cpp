// Every code box of every window with the row its stored code names deleted: the box still shows
// the code (marked as missing from its list), keeps it, and a save writes it back unchanged,
// never blank and never refused as empty.
//
// The table is generated. The windows are those of the windows' registry that can save; the code
// boxes are their combo boxes and code pickers named after a column that the declared references
// (the one list the write step checks) give as a stored code, visited on every tab, where the box
// shows a code of the fixture other than the session's own fair and operator. Each row deletes the row that code names, opens the window again on
// the same tab and record, and saves.
#include "support/FakeWindowHost.h"
#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

#include "activities/ActivityFixture.h"
#include "receipts/ReceiptFixture.h"

#include "app/AllWindows.h"
#include "core/Connection.h"
#include "core/References.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "ui/FieldBinding.h"
#include "ui/GridModel.h"
#include "ui/WindowHost.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QTabBar>
#include <QTabWidget>
#include <QSet>
#include <QTableView>

#include <memory>

using afx::C1;
using afx::C2;
using afx::F;

namespace {

// Two companies at the login fair with activities (one with a confirmer), receipts, a letter, a
// visit and a sample; a company level, a region, a venue and a sample category; everything the
// operator columns name is written by operator 02, not by the one signed in.
void fixture()
{
    rfx::fair();
    rfx::receipt(C1 + F + QStringLiteral("0001"));
    QVERIFY(fxtest::runSql({
        QStringLiteral("INSERT INTO Area (AreaID, AreaName, isLeaf, AreaFullID) VALUES ('310000', '上海', FALSE, '310000')"),
        QStringLiteral("INSERT INTO Area (AreaID, AreaName, isLeaf, AreaFullID) VALUES ('310100', '浦东', TRUE, '310000310100')"),
        QStringLiteral("INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES ('01', '一级')"),
        QStringLiteral("INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES ('02', '二级')"),
        QStringLiteral("UPDATE Company SET AreaID = '310100', CompanyClassID = '02'"),
        QStringLiteral("INSERT INTO SceneInfo (SceneID, SceneName) VALUES ('0001', '国际展览中心')"),
        QStringLiteral("INSERT INTO SceneInfo (SceneID, SceneName) VALUES ('0002', '会展馆')"),
        QStringLiteral("UPDATE FairInfo SET SceneID = '0002'"),
        QStringLiteral("INSERT INTO SampleClass (SampleClassID, SampleClassName, isLeaf, SampleClassFullID) VALUES ('000001', '电子', TRUE, '000001')"),
        QStringLiteral("INSERT INTO SampleInfo (FairID, CompanyID, SampleID, SampleName, SampleClassID, Number) VALUES ('0001', '0000000001', '0000000001', '甲样品', '000001', 1)"),
        QStringLiteral("INSERT INTO Invite (InviteID, CompanyID, PeopleID, InviteDate, IsJoin, FairID, Operator) VALUES ('0000000001', '0000000001', '0000000012', '2026-03-01', 0, '0001', '02')"),
        QStringLiteral("INSERT INTO personal (FairID, PeopleID, Price, Operator, OperateDate) VALUES ('0001', '0000000012', 100, '02', '2026-03-01')"),
        QStringLiteral("UPDATE companyactive SET Operator = '02', PeopleID = '0000000012'"),
        QStringLiteral("UPDATE Receive SET Operator = '02', Checker = '02'"),
    }));
}

// What a code box shows and holds.
QString shownText(QWidget *box)
{
    if (auto *c = qobject_cast<QComboBox *>(box))
        return c->currentText();
    return box->property("Text").toString();
}

QString heldCode(QWidget *box)
{
    const auto adapter = makeBindingAdapter(box);
    return adapter ? adapter->value().toString().trimmed() : QString();
}

// A box that picks a code from its list. A box the user types into (the company box) is not
// one: it reads its list as the user types, so a code absent from it is not missing from the
// data, and it shows the stored text as it is.
bool isCodeBox(QWidget *w)
{
    if (!w->objectName().startsWith(QLatin1String("cbo")) || !w->isVisible())
        return false;
    if (auto *c = qobject_cast<QComboBox *>(w))
        return !c->isEditable();
    const QMetaObject *mo = w->metaObject();
    return mo->indexOfProperty("Value") >= 0 && mo->indexOfProperty("Text") >= 0;
}

// The session's own fair and operator: every window is built around them (deleting them is the
// sign-in's concern, not a box's).
bool sessionsOwn(const QString &code)
{
    return code == gFairID || code == gOperatorID;
}

// The declared references whose stored code column the box is named after.
QList<Reference> referencesOf(const QString &box)
{
    const QString column = box.mid(3).toLower();
    QList<Reference> out;
    for (const Reference &r : References::declared())
        if (r.column == column && !r.table.endsWith(QLatin1String("##")) && r.length == 0)
            out << r;
    return out;
}

bool hasSaveButton(QWidget *w)
{
    for (QAction *a : w->findChildren<QAction *>())
        if (a->objectName() == QLatin1String("save"))
            return true;
    return false;
}

QTabWidget *tabsOf(QWidget *w)
{
    return w->findChild<QTabWidget *>();
}

// The key of the record a tab shows: the first cell of the current row of the tab's list.
QString shownRecord(QWidget *w)
{
    QTabWidget *tabs = tabsOf(w);
    QWidget *scope = tabs ? tabs->currentWidget() : w;
    for (QTableView *grid : scope->findChildren<QTableView *>()) {
        if (!grid->isVisible() || !grid->model() || !grid->currentIndex().isValid())
            continue;
        return grid->model()->index(grid->currentIndex().row(), 0).data().toString();
    }
    return {};
}

void showTab(QWidget *w, WindowDriver &drive, int tab)
{
    if (QTabWidget *tabs = tabsOf(w); tabs && tab >= 0 && tabs->currentIndex() != tab)
        drive.clickTab(tabs->objectName(), tabs->tabText(tab));
}

struct Row
{
    QString window;
    int tab = -1;
    QString box;
    QString code;
    QString record;
};

int rowsNaming(const QList<Reference> &refs, const QString &code)
{
    int n = 0;
    for (const Reference &r : refs)
        n += afx::count(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(r.table, r.column), {code});
    return n;
}

} // namespace

class tst_missingcodes : public DbTestCase
{
    Q_OBJECT
    FakeWindowHost m_host;

    static void signIn()
    {
        gOperatorID = QStringLiteral("01");
        gOperatorName = QStringLiteral("管理员");
        sessionop::forget();
    }

    // Every (window, tab, code box) that shows a stored code of the fixture.
    QList<Row> codeBoxes()
    {
        QList<Row> rows;
        if (!freshDb(true))
            return rows;
        fixture();
        signIn();
        for (const QString &cls : registeredWindows()) {
            MdiWindow<QWidget> o(windowFactory(cls)());
            if (!hasSaveButton(o.w))
                continue;
            WindowDriver drive(o.w);
            QTabWidget *tabs = tabsOf(o.w);
            QSet<QString> seen;
            for (int tab = tabs ? 0 : -1; tab < (tabs ? tabs->count() : 0); ++tab) {
                showTab(o.w, drive, tab);
                for (QWidget *box : o.w->findChildren<QWidget *>()) {
                    if (!isCodeBox(box) || seen.contains(box->objectName()) || referencesOf(box->objectName()).isEmpty())
                        continue;
                    const QString code = heldCode(box);
                    if (code.isEmpty() || sessionsOwn(code))
                        continue;
                    seen.insert(box->objectName());
                    rows << Row{cls, tab, box->objectName(), code, shownRecord(o.w)};
                }
            }
        }
        scriptedDialogs().clear();
        m_db.reset();
        return rows;
    }

private slots:
    void initTestCase()
    {
        setWindowHost(&m_host);
        registerAllWindows();
    }
    void init()
    {
        QVERIFY(freshDb(true));
        fixture();
        signIn();
    }
    void cleanupTestCase() { setWindowHost(nullptr); }

    void storedCodeMissingFromItsList_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("record");
        const QList<Row> rows = codeBoxes();
        QVERIFY(!rows.isEmpty());
        for (const Row &r : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1 / tab %2 / %3").arg(r.window).arg(r.tab + 1).arg(r.box)))
                << r.window << r.tab << r.box << r.code << r.record;
    }
    void storedCodeMissingFromItsList()
    {
        QFETCH(QString, window);
        QFETCH(int, tab);
        QFETCH(QString, box);
        QFETCH(QString, code);
        QFETCH(QString, record);
        // The row the code names is deleted (at another workstation, before the window opens).
        const QList<Reference> refs = referencesOf(box);
        QVERIFY(!refs.isEmpty());
        QSet<QString> parents;
        for (const Reference &r : refs)
            if (!parents.contains(r.parentTable)) {
                parents.insert(r.parentTable);
                QVERIFY(afx::run(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(r.parentTable, r.parentColumn), {code}));
            }
        const int naming = rowsNaming(refs, code);
        QVERIFY(naming > 0);

        MdiWindow<QWidget> o(windowFactory(window)());
        WindowDriver drive(o.w);
        showTab(o.w, drive, tab);
        if (shownRecord(o.w) != record)
            QSKIP("the record is not listed without the row its code names");
        auto *w = o.w->findChild<QWidget *>(box);
        QVERIFY(w);
        // Shown, marked, and kept.
        QVERIFY2(showsMissingCode(w), qPrintable(QStringLiteral("shows \"%1\"").arg(shownText(w))));
        QVERIFY2(shownText(w).endsWith(missingCodeText({})) && shownText(w) != missingCodeText({}), qPrintable(shownText(w)));
        QCOMPARE(heldCode(w), code);
        // Written back unchanged by a save: never blanked, never refused as empty.
        scriptedDialogs().clear();
        drive.clickToolbar(QStringLiteral("save"));
        for (const QString &m : WindowDriver::messages())
            QVERIFY2(!m.contains(QStringLiteral("不能为空")), qPrintable(m));
        QCOMPARE(rowsNaming(refs, code), naming);
        QCOMPARE(heldCode(w), code);
        scriptedDialogs().clear();
    }
};

FX_TEST_MAIN(tst_missingcodes)
#include "tst_missingcodes.moc"
