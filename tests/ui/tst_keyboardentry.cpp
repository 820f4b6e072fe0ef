// Typing into the boxes a clerk types into, by the keyboard alone, in every window that has
// them: a company box narrowed by a part of a name and Enter, and a date typed whole after a
// click into its box, left by Tab or Enter. The rows are every registered window (and the
// company filter): a window that gains such a box is tested with it.
#include "support/CompanyFilter.h"
#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "app/AllWindows.h"
#include "companies/CompanySelection.h"
#include "companies/CompanyWidgets.h"
#include "companies/frmFind.h"
#include "core/BaseMdl.h"
#include "core/Session.h"
#include "ui/FieldBinding.h"
#include "ui/Lists.h"
#include "ui/WindowHost.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <memory>

namespace {

const QString kFilter = QStringLiteral("筛选单位条件");

// The window of a row, opened as the main window opens it (the company filter with its
// company-name line chosen, which shows its company box).
struct OpenedWindow
{
    std::unique_ptr<MdiWindow<QWidget>> mdi;
    QWidget *window = nullptr;

    explicit OpenedWindow(const QString &name)
    {
        if (name == kFilter) {
            frmFind *f = frmFind::instance();
            f->show();
            QVERIFY(QTest::qWaitForWindowExposed(f));
            window = f;
            for (const auto &item : companyfilter::filterItems())
                if (item.field == companyfilter::Field::CompanyName)
                    WindowDriver(f).choose(QStringLiteral("cboItem"), companyfilter::itemText(item));
            return;
        }
        const WindowFactory make = windowFactory(name);
        QVERIFY2(make, qPrintable(name));
        QWidget *w = make();
        QVERIFY2(w, qPrintable(name));
        mdi = std::make_unique<MdiWindow<QWidget>>(w);
        QCoreApplication::processEvents();
        window = w;
    }
    ~OpenedWindow()
    {
        mdi.reset();
        closeCompanyFilter();
    }
};

// The boxes of a kind that the user can reach in the window as it stands.
template<class Box>
QList<Box *> reachable(QWidget *window)
{
    QList<Box *> boxes;
    for (Box *b : window->findChildren<Box *>())
        if (b->isVisibleTo(window) && b->isEnabled() && b->focusPolicy() != Qt::NoFocus)
            boxes << b;
    return boxes;
}

void windowRows()
{
    QTest::addColumn<QString>("window");
    for (const QString &name : registeredWindows())
        QTest::newRow(qPrintable(name)) << name;
    QTest::newRow(qPrintable(kFilter)) << kFilter;
}

} // namespace

class TestKeyboardEntry : public DbTestCase
{
    Q_OBJECT

private slots:
    void initTestCase() { registerAllWindows(); }
    void init()
    {
        QVERIFY(freshDb(true));
        gFairID = QStringLiteral("0001");
        gFairName = QStringLiteral("春季展");
        gOperatorID = QStringLiteral("01");
        gLoginDate = QDate(2026, 5, 20);
        QVERIFY(fxtest::runSql(QStringList{
            "INSERT INTO FairInfo (FairID, FairName) VALUES ('0001', '春季展')",
            "INSERT INTO Company (CompanyID, CompanyName) VALUES ('0000000001', '甲公司')",
            "INSERT INTO Company (CompanyID, CompanyName) VALUES ('0000000002', '乙公司')",
            "INSERT INTO Company (CompanyID, CompanyName) VALUES ('0000000003', '丙贸易')",
        }));
    }
    void cleanup()
    {
        closeCompanyFilter();
        DbTestCase::cleanup();
        gFairID.clear();
        gFairName.clear();
        gOperatorID.clear();
    }

    // Every company box: a part of a name and Enter chooses the one company that has it; a part
    // that several names have drops the list of them, nothing chosen; one that no name has is
    // told, nothing chosen.
    void companyBoxNarrowsOnEnter_data() { windowRows(); }
    void companyBoxNarrowsOnEnter()
    {
        QFETCH(QString, window);
        OpenedWindow o(window);
        QVERIFY(!QTest::currentTestFailed());
        const QList<CompanyCombo *> boxes = reachable<CompanyCombo>(o.window);
        if (boxes.isEmpty())
            QSKIP("no company box");
        WindowDriver d(o.window);
        for (CompanyCombo *box : boxes) {
            const QString name = box->objectName();
            QVERIFY2(!name.isEmpty(), "a company box without a name");
            scriptedDialogs().clear();

            d.type(name, QStringLiteral("贸易"));
            d.press(name, Qt::Key_Return);
            QCOMPARE(box->currentText(), QStringLiteral("丙贸易"));
            QCOMPARE(comboCode(box), QStringLiteral("0000000003"));
            QVERIFY(!box->view()->isVisible());

            d.type(name, QStringLiteral("公司"));
            d.press(name, Qt::Key_Return);
            QCOMPARE(box->count(), 2);
            QVERIFY(box->view()->isVisible());
            QCOMPARE(comboCode(box), QString());
            box->hidePopup();

            d.type(name, QStringLiteral("无此名"));
            d.press(name, Qt::Key_Return);
            QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("没有此单位！")});
            WindowDriver::expectMessage(QStringLiteral("没有此单位！"), QStringLiteral("提示"), MsgIcon::Warning);
            QCOMPARE(comboCode(box), QString());
            QCOMPARE(box->currentText(), QStringLiteral("无此名"));
        }
    }

    // Every date box: clicked (in its middle, not at the year), the whole date typed as users
    // write it, then Tab: the date typed, and the focus on the next field; the same with Enter,
    // which moves on where the window moves on with Enter (and takes the date everywhere), after
    // a date typed, clicked into again and typed over. Where Enter stays, a date typed next
    // replaces the whole date.
    void dateBoxTakesATypedDate_data() { windowRows(); }
    void dateBoxTakesATypedDate()
    {
        QFETCH(QString, window);
        OpenedWindow o(window);
        QVERIFY(!QTest::currentTestFailed());
        // One box of each kind: a plain one and one that can be left empty by its tick.
        QList<NullableDateEdit *> boxes;
        bool plain = false, checkable = false;
        for (NullableDateEdit *b : reachable<NullableDateEdit>(o.window)) {
            bool &seen = b->isCheckable() ? checkable : plain;
            if (!seen && !b->isReadOnly())
                boxes << b;
            seen = true;
        }
        if (boxes.isEmpty())
            QSKIP("no date box");
        WindowDriver d(o.window);
        const bool enterMovesOn = o.window->property("fxKeyPreview").toBool();
        for (NullableDateEdit *box : boxes) {
            const QString name = box->objectName();
            QVERIFY2(!name.isEmpty(), "a date box without a name");
            for (const auto &[key, typed] : {std::pair{Qt::Key_Tab, QDate(2027, 4, 10)}, std::pair{Qt::Key_Return, QDate(2026, 12, 31)}}) {
                d.mouseClick(name);
                QCOMPARE(d.focusName(), name);
                if (key == Qt::Key_Return) {
                    d.typeText(QStringLiteral("2025-01-02"));
                    d.mouseClick(name);
                }
                d.typeText(typed.toString(QStringLiteral("yyyy-MM-dd")));
                d.press(key);
                QCoreApplication::processEvents();
                QCOMPARE(box->value(), typed);
                if (key == Qt::Key_Tab || enterMovesOn) {
                    QVERIFY2(d.focusName() != name, qPrintable(name + QStringLiteral(" kept the focus")));
                } else {
                    QCOMPARE(d.focusName(), name);
                    d.typeText(QStringLiteral("2028-02-29"));
                    d.press(Qt::Key_Tab);
                    QCOMPARE(box->value(), QDate(2028, 2, 29));
                }
            }
        }
    }
};

FX_TEST_MAIN(TestKeyboardEntry)
#include "tst_keyboardentry.moc"
