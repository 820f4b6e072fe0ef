// What a window could not read it never writes back, never shows as a fact and never proposes
// as a key: another workstation holds a table while the window opens, changes row, proposes a
// code or tests a delete; afterwards the stored rows are what they were, or the save is refused
// with the words that say the data was in use.
#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/SecondWorkstation.h"
#include "support/WindowDriver.h"

#include "activities/ActivityFixture.h"

#include "codes/frmScene.h"
#include "companies/frmCompany.h"
#include "core/Connection.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "fairs/FieldDefWindow.h"
#include "fairs/frmActiveClass.h"
#include "fairs/frmFairdex.h"
#include "invitations/frmInvite.h"
#include "invitations/frmSample.h"
#include "operators/frmOperatorPurview.h"
#include "ui/RecordWindow.h"

#include <QLabel>
#include <QMdiSubWindow>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTreeWidget>

#include <functional>
#include <memory>

using afx::C1;
using afx::C2;
using afx::C3;
using fxtest::userAction;

namespace {

const QString kBusy = QStringLiteral("数据正被其他用户使用，请稍后再试。");

using Opened = MdiWindow<QWidget>;

// Opens the window in the area beside the child the area shows, as one user action: shown and
// made the active child, which is its first activation and reads what it shows.
QWidget *openInOneAction(Opened &host, QWidget *window)
{
    userAction([&] {
        QMdiSubWindow *sub = host.area.addSubWindow(window);
        sub->show();
        host.area.setActiveSubWindow(sub);
    });
    return window;
}

// The rows of a table, each as its columns joined, sorted: what a set holds.
QStringList rowsOf(const QString &sql)
{
    const RecordSet rs = RecordSet::query(dataConnection(), sql);
    if (!rs.ok())
        return {QStringLiteral("<error: ") + rs.errorText() + QLatin1Char('>')};
    QStringList out;
    for (int r = 0; r < rs.count(); ++r) {
        QStringList cells;
        for (int c = 0; c < rs.columnCount(); ++c)
            cells << rs.value(r, c).toString().trimmed();
        out << cells.join(QLatin1Char('|'));
    }
    out.sort();
    return out;
}

QString shown()
{
    return scriptedDialogs().messages().join(QLatin1Char('|'));
}

// Exactly one message, and it says the data is in use.
bool toldBusyOnce()
{
    const QStringList m = scriptedDialogs().messages();
    return m.size() == 1 && m.first().contains(kBusy);
}

// Entering the edit tab puts the focus in the name box, which asks before a rename.
void openEditTab(WindowDriver &d)
{
    scriptedDialogs().answers.enqueue(MsgResult::No);
    d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("单位编辑"));
}

// A set one of the company window's saves replaces (delete the record's rows, insert the ticked
// ones), the table the other workstation holds and when, and the edit saved afterwards.
struct SetCase
{
    QString set;  // the query of the whole set, compared before and after
    QString held; // held by the other workstation (reads too) during `during`
    bool whileOpening = false; // held while the window opens; else while `during` runs
    std::function<void(WindowDriver &)> prepare; // before `during`, or after the release when opening
    std::function<void(WindowDriver &)> during;
    std::function<void(WindowDriver &)> edit; // after the release: the edit, then 保存
    QString edited;                           // a count(*) condition: the edit was stored
};

enum class Set { NaturesOnOpen, NaturesOnRowChange, BusinessOnRowChange };

SetCase setCase(Set s)
{
    const QString natures = QStringLiteral("SELECT CompanyID, TypeID FROM companytype");
    const QString business = QStringLiteral("SELECT PeopleID, BusinessID FROM peoplebusiness");
    auto editCompany = [](WindowDriver &d) {
        d.type(QStringLiteral("txtRemark"), QStringLiteral("revised"));
        d.clickToolbar(QStringLiteral("save"));
    };
    auto editPerson = [](WindowDriver &d) {
        d.type(QStringLiteral("txtDuty"), QStringLiteral("manager"));
        d.clickToolbar(QStringLiteral("save"));
    };
    switch (s) {
    case Set::NaturesOnOpen:
        // Held while the window opens; after the release (and a refresh) the company's natures.
        return {natures, QStringLiteral("Company"), true,
                [](WindowDriver &d) {
                    QVERIFY(d.clickRow(QStringLiteral("gridList"), C3));
                    openEditTab(d);
                },
                {}, editCompany,
                QStringLiteral("Company WHERE CompanyID = '0000000003' AND Remark = 'revised'")};
    case Set::NaturesOnRowChange:
        // The next company shown on the edit tab while its natures are held.
        return {natures, QStringLiteral("companytype"), false,
                [](WindowDriver &d) {
                    QVERIFY(d.clickRow(QStringLiteral("gridList"), C1));
                    openEditTab(d);
                },
                [](WindowDriver &d) { d.clickToolbar(QStringLiteral("MoveNext")); }, editCompany,
                QStringLiteral("Company WHERE CompanyID = '0000000002' AND Remark = 'revised'")};
    case Set::BusinessOnRowChange:
        // Another person of the company shown while the business natures are held.
        return {business, QStringLiteral("peoplebusiness"), false,
                [](WindowDriver &d) {
                    QVERIFY(d.clickRow(QStringLiteral("gridList"), C1));
                    d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("人员管理"));
                    d.click(QStringLiteral("cmdBusiness"));
                },
                [](WindowDriver &d) { QVERIFY(d.clickRow(QStringLiteral("gridDetail"), QStringLiteral("0000000012"))); },
                editPerson, QStringLiteral("people WHERE PeopleID = '0000000012' AND Duty = 'manager'")};
    }
    return {};
}

int count(const QString &where)
{
    return afx::count(QStringLiteral("SELECT count(*) FROM ") + where);
}

} // namespace

Q_DECLARE_METATYPE(Set)

class tst_readparts : public DbTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(freshDb(true));
        afx::base();
        afx::natures();
        QVERIFY(fxtest::runSql({
            QStringLiteral("INSERT INTO Area (AreaID, AreaName, isLeaf, AreaFullID) VALUES ('310000', '上海', TRUE, '310000')"),
            QStringLiteral("INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES ('01', '一级')"),
            QStringLiteral("UPDATE Company SET AreaID = '310000', CompanyClassID = '01'"),
            QStringLiteral("INSERT INTO peoplebusiness (PeopleID, BusinessID) VALUES ('0000000011', '01')"),
            QStringLiteral("INSERT INTO peoplebusiness (PeopleID, BusinessID) VALUES ('0000000012', '01')"),
            QStringLiteral("INSERT INTO peoplebusiness (PeopleID, BusinessID) VALUES ('0000000012', '02')"),
        }));
    }
    void cleanup()
    {
        fxtest::endAction();
        DbTestCase::cleanup();
    }

    // A set a save replaces, held by another workstation while the window reads it: the save
    // afterwards keeps the stored rows, by storing the set read again or by refusing with the
    // busy words.
    void unreadSetIsNeverWritten_data()
    {
        QTest::addColumn<Set>("set");
        QTest::newRow("company natures, window opened") << Set::NaturesOnOpen;
        QTest::newRow("company natures, next company") << Set::NaturesOnRowChange;
        QTest::newRow("business natures, next person") << Set::BusinessOnRowChange;
    }
    void unreadSetIsNeverWritten()
    {
        QFETCH(Set, set);
        const SetCase c = setCase(set);
        const QStringList before = rowsOf(c.set);
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        std::unique_ptr<Opened> o;
        std::unique_ptr<WindowDriver> d;
        if (c.whileOpening) {
            o = std::make_unique<Opened>(new QWidget);
            QVERIFY(other.hold(c.held, true));
            d = std::make_unique<WindowDriver>(openInOneAction(*o, new frmCompany));
        } else {
            o = std::make_unique<Opened>(new frmCompany);
            d = std::make_unique<WindowDriver>(o->w);
            c.prepare(*d);
            if (QTest::currentTestFailed())
                return;
            fxtest::endAction();
            scriptedDialogs().clear();
            QVERIFY(other.hold(c.held, true));
            userAction([&] { c.during(*d); });
        }
        QVERIFY2(toldBusyOnce(), qPrintable(shown()));
        other.release();
        fxtest::endAction();
        scriptedDialogs().clear();
        // The list of a window that opened without it is read by a refresh.
        if (c.whileOpening) {
            userAction([&] { d->clickToolbar(QStringLiteral("refresh")); });
            QCOMPARE(shown(), QString());
            c.prepare(*d);
            if (QTest::currentTestFailed())
                return;
            fxtest::endAction();
            scriptedDialogs().clear();
        }
        userAction([&] { c.edit(*d); });
        if (QTest::currentTestFailed())
            return;
        const QString told = shown();
        if (told.isEmpty())
            QCOMPARE(count(c.edited), 1);
        else
            QVERIFY2(toldBusyOnce() && count(c.edited) == 0, qPrintable(told));
        QCOMPARE(rowsOf(c.set), before);
    }

    // A first open that could not read: no count is shown for the list never read, and a good
    // refresh reads the list, the lookups of its level and region names, and the nature tree.
    void failedFirstOpenIsReadAgain()
    {
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        // The first read of the window.
        Opened host(new QWidget);
        QVERIFY(other.hold(QStringLiteral("CompanyClass"), true));
        QWidget *w = openInOneAction(host, new frmCompany);
        QVERIFY2(toldBusyOnce(), qPrintable(shown()));
        auto *count = fxtest::child<QLabel>(w, QStringLiteral("lblNo"));
        QVERIFY2(!count->text().contains(QRegularExpression(QStringLiteral("\\d"))), qPrintable(count->text()));
        other.release();
        fxtest::endAction();

        scriptedDialogs().clear();
        WindowDriver d(w);
        userAction([&] { d.clickToolbar(QStringLiteral("refresh")); });
        QCOMPARE(shown(), QString());
        QCOMPARE(count->text(), QStringLiteral("当前单位数:3"));
        QCOMPARE(d.cell(QStringLiteral("gridList"), 0, QStringLiteral("单位级别")), QStringLiteral("一级"));
        QCOMPARE(d.cell(QStringLiteral("gridList"), 0, QStringLiteral("地区代码")), QStringLiteral("上海"));
        QVERIFY(fxtest::child<QTreeWidget>(w, QStringLiteral("treeList"))->topLevelItemCount() > 0);
    }

    // 新增 in every window that proposes a code, the code's table held: told, no adding, and
    // once the table is free 新增 proposes a code.
    void newWithoutCode_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *w : {"company", "person", "operator", "fair", "sample", "invitation", "venue", "activity field"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void newWithoutCode()
    {
        QFETCH(QString, window);
        QWidget *w = nullptr;
        QString table, codeBox;
        std::function<void(WindowDriver &)> prepare = [](WindowDriver &) {};
        if (window == QLatin1String("company")) {
            w = new frmCompany, table = QStringLiteral("Company"), codeBox = QStringLiteral("txtCompanyID");
        } else if (window == QLatin1String("person")) {
            w = new frmCompany, table = QStringLiteral("people"), codeBox = QStringLiteral("txtPeopleID");
            prepare = [](WindowDriver &d) {
                QVERIFY(d.clickRow(QStringLiteral("gridList"), C1));
                d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("人员管理"));
            };
        } else if (window == QLatin1String("operator")) {
            w = new frmOperatorPurview, table = QStringLiteral("Operator"), codeBox = QStringLiteral("txtOperatorID");
        } else if (window == QLatin1String("fair")) {
            w = new frmFairdex, table = QStringLiteral("FairInfo"), codeBox = QStringLiteral("txtFairID");
        } else if (window == QLatin1String("sample")) {
            w = new frmSample, table = QStringLiteral("SampleInfo"), codeBox = QStringLiteral("txtSampleID");
        } else if (window == QLatin1String("invitation")) {
            w = new frmInvite, table = QStringLiteral("Invite"), codeBox = QStringLiteral("txtInviteID");
        } else if (window == QLatin1String("venue")) {
            w = new frmScene, table = QStringLiteral("SceneInfo"), codeBox = QStringLiteral("txtSceneID");
        } else {
            const FieldDefDescription f = frmActive::windowDescription();
            w = new FieldDefWindow(f), table = f.table, codeBox = QStringLiteral("txtFieldCode");
            prepare = [](WindowDriver &d) { d.choose(QStringLiteral("cboSelectClass"), QStringLiteral("展位")); };
        }
        Opened o(w);
        WindowDriver d(o.w);
        prepare(d);
        if (QTest::currentTestFailed())
            return;
        auto *rw = qobject_cast<RecordWindow *>(w);
        QVERIFY(rw);
        auto adding = [&] {
            auto *company = qobject_cast<frmCompany *>(w);
            return window == QLatin1String("person") ? company->isAddingPerson() : rw->isAdding();
        };
        auto *code = fxtest::child<QLineEdit>(w, codeBox);
        fxtest::endAction();
        scriptedDialogs().clear();

        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        QVERIFY(other.hold(table, true));
        userAction([&] { d.clickToolbar(QStringLiteral("new")); });
        QVERIFY2(toldBusyOnce(), qPrintable(shown()));
        QVERIFY(!adding());
        other.release();
        fxtest::endAction();

        scriptedDialogs().clear();
        userAction([&] { d.clickToolbar(QStringLiteral("new")); });
        QCOMPARE(shown(), QString());
        QVERIFY(adding());
        QVERIFY(!code->text().isEmpty());
    }

    // The tests before a delete, one of their tables held: the busy words, no reason, nothing
    // deleted.
    void deleteTestUnread_data()
    {
        QTest::addColumn<bool>("person");
        QTest::addColumn<QString>("held");
        QTest::newRow("company") << false << QStringLiteral("Receive");
        QTest::newRow("person") << true << QStringLiteral("companyactive");
    }
    void deleteTestUnread()
    {
        QFETCH(bool, person);
        QFETCH(QString, held);
        Opened o(new frmCompany);
        WindowDriver d(o.w);
        // Company 3 and person 0000000021 are held by no row of any test.
        QVERIFY(d.clickRow(QStringLiteral("gridList"), person ? C2 : C3));
        if (person)
            d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("人员管理"));
        fxtest::endAction();
        scriptedDialogs().clear();
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        QVERIFY(other.hold(held, true));
        userAction([&] { d.clickToolbar(QStringLiteral("delete")); });
        QVERIFY2(toldBusyOnce() && !shown().contains(QStringLiteral("不能删除")), qPrintable(shown()));
        other.release();
        QCOMPARE(count(person ? QStringLiteral("people WHERE PeopleID = '0000000021'")
                              : QStringLiteral("Company WHERE CompanyID = '0000000003'")),
                 1);
    }
};

FX_TEST_MAIN(tst_readparts)
#include "tst_readparts.moc"
