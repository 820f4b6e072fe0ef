/*
 * Tests for the sign-in dialog and for what signing in does to the session: which database the
 * shared data connection points at, the session globals, menu rights, status panels and logo, and
 * the MDI windows open when the account set changes. FakeMain replaces the main window and records
 * every menu, panel and logo call, while FakeWindowHost records window closing. init installs it
 * and clears globals, the sign-in failure count and the scripted message boxes before each test
 * row. Each test builds account sets in a TempHome config, opens the config connection, then
 * drives frmLogin by widget object name through WindowDriver. The set-switching tests leave an
 * unsaved edit in a real MDIMain window, sign in through its menu, and count rows in each database
 * on separate connections.
 */
#include "support/FakeWindowHost.h"
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/SecondWorkstation.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"
#include "activities/ActivityFixture.h"
#include "companies/CompanyFixture.h"
#include "receipts/ReceiptFixture.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Password.h"
#include "core/RightsCatalogue.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "ui/WindowHost.h"
#include "shell/MainWindowApi.h"
#include "shell/frmLogin.h"
#include "shell/MDIMain.h"
#include "activities/frmCompanyActive.h"
#include "codes/frmScene.h"
#include "companies/frmCompany.h"
#include "fairs/frmActiveResource.h"
#include "fairs/frmFairdex.h"
#include "receipts/frmCharge.h"
#include "ui/EditableGrid.h"
#include "visitors/frmPersonal.h"

#include <QAction>
#include <QBuffer>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <functional>
#include <QFile>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QPixmap>
#include <QPushButton>

// Rights column names, read once at static initialisation; they serve both as the menu names the
// fake main window reports and as the full list of menu states each rights test expects to be set.
static const QStringList kMenus = RightsCatalogue::columns();

namespace {

// Records instead of displaying: menu states, status panel texts and the logo are kept in public
// members that tests read after a sign-in; closedAll, used below, comes from FakeWindowHost.
class FakeMain : public MainWindowApi, public FakeWindowHost
{
public:
    // Keyed by menu name; a menu never set is absent, so value() reads false, and comparing size()
    // with kMenus checks that sign-in set every catalogue menu.
    QMap<QString, bool> menus;
    // Status panel texts by index; in these tests panel 1 holds the operator line and panel 2 the
    // fair, for example "0001-Expo" or "-" when no fair is chosen.
    QMap<int, QString> panels;
    // Stays null until setLogo is called, which is how a sign-in without a fair logo is detected.
    QPixmap logo;
    void setMenuEnabled(const QString &n, bool on) override { menus[n] = on; }
    // Sign-in enables or disables exactly these names, so the recorded map can be compared one to
    // one with kMenus.
    QStringList rightsMenuNames() const override { return kMenus; }
    void setStatusPanel(int p, const QString &t) override { panels[p] = t; }
    void setLogo(const QPixmap &p) override { logo = p; }
    // Called from init so each test row starts with no recorded menus, panels, logo or window-host
    // records.
    void clear()
    {
        clearRecords();
        menus.clear();
        panels.clear();
        logo = QPixmap();
    }
};


// A window with something not yet stored, open in the main window when the operator signs in to
// another account set.
struct PendingCase
{
    std::function<QWidget *()> open; // seeds the signed-in set and makes the window
    QString tab;                     // clicked first, when the window has tabs
    // Optional step run on the driven window before the tab click and the edit; the resources case
    // uses it to choose an activity class first.
    std::function<void(WindowDriver &)> prepare;
    QString grid;                    // a grid row, or (empty) a field
    int row = 0;                     // -1: a new row made by 新增
    QString caption;                 // the grid column, or the field's name
    bool pick = false;               // chosen from the cell's drop-down (else typed)
    // Text typed into the cell or field, or the drop-down item picked when pick is set.
    QString value;
    // How many rows of a database hold the value (a table the set lacks holds none).
    QString countSql;
    // Bound in order to the ? marks of countSql.
    QVariantList countParams;
};

// Builds a fresh map on every call, so the data function takes the row names from keys() and the
// test looks up its own case by that name. Each open lambda seeds the currently open data set
// before creating the window, which is why the old set's count can differ from zero while the
// other set's must be zero.
QMap<QString, PendingCase> pendingCases()
{
    using afx::C1;
    using afx::F;
    // Receipt number built from the company and fair codes; captured by value in the receipt case
    // so the seeding lambda can use it later.
    const QString r1 = C1 + F + QStringLiteral("0001");
    QMap<QString, PendingCase> cases;
    // Adds a new grid row with the toolbar (row -1) and picks 乙公司 as organiser; counted by fair
    // and second company, so one more row in the old set means the pending row was stored there.
    cases.insert(QStringLiteral("fair organisers"),
                 {[] {
                      // Seeds an existing 主办 organiser row for the first company so the grid is
                      // not empty when the window opens.
                      afx::base();
                      afx::run(QStringLiteral("INSERT INTO manageinfo (FairID, CompanyID, jointype) VALUES (?, ?, '主办')"), {F, C1});
                      return static_cast<QWidget *>(new frmFairdex);
                  },
                  QStringLiteral("组办信息"), {}, QStringLiteral("gridDetail"), -1, QStringLiteral("单位"), true,
                  QStringLiteral("乙公司"), QStringLiteral("SELECT count(*) FROM manageinfo WHERE FairID = ? AND CompanyID = ?"),
                  {F, afx::C2}});
    // Same pattern as the organisers: a new participant row with 乙公司 picked, counted in
    // faircompany by fair and company.
    cases.insert(QStringLiteral("participants"),
                 {[] {
                      afx::base();
                      afx::participant(C1, F);
                      auto *w = new frmCompanyActive;
                      // The window's list is filled explicitly before it is handed to the MDI
                      // area.
                      w->FillList();
                      return static_cast<QWidget *>(w);
                  },
                  QStringLiteral("参展单位"), {}, QStringLiteral("gridList"), -1, QStringLiteral("参展单位"), true,
                  QStringLiteral("乙公司"), QStringLiteral("SELECT count(*) FROM faircompany WHERE FairID = ? AND CompanyID = ?"),
                  {F, afx::C2}});
    // Edits the first existing detail line's quantity to 2; the count looks for any line holding
    // amount 2.
    cases.insert(QStringLiteral("detail lines"),
                 {[] {
                      afx::bookedLine();
                      auto *w = new frmCompanyActive;
                      w->FillList();
                      return static_cast<QWidget *>(w);
                  },
                  QStringLiteral("活动明细"), {}, QStringLiteral("gridDetail"), 0, QStringLiteral("数量"), false,
                  QStringLiteral("2"), QStringLiteral("SELECT count(*) FROM TableA01 WHERE amount = 2"), {}});
    // Edits the first receipt line's 实收金额 to 600; the seeded line carries 500 as its last
    // argument, so 600 only appears once the edit is stored.
    cases.insert(QStringLiteral("receipt lines"),
                 {[r1] {
                      rfx::fair();
                      rfx::receipt(r1);
                      rfx::line(r1, C1 + F + QStringLiteral("0101"), QStringLiteral("0"), QStringLiteral("500"));
                      return static_cast<QWidget *>(new frmCharge);
                  },
                  QStringLiteral("收款单明细"), {}, QStringLiteral("gridDetail"), 0, QStringLiteral("实收金额"), false,
                  QStringLiteral("600"), QStringLiteral("SELECT count(*) FROM receivedetail WHERE round(FactReceive, 4) = 600"), {}});
    // No tab; prepare chooses 展位 so the resource list shows the seeded row before its 价格 is typed
    // in row 0.
    cases.insert(QStringLiteral("resources"),
                 {[] {
                      afx::resourceWithField();
                      return static_cast<QWidget *>(new frmActiveResource);
                  },
                  QString(), [](WindowDriver &d) { d.choose(QStringLiteral("cboActiveClassID"), QStringLiteral("展位")); },
                  QStringLiteral("gridList"), 0, QStringLiteral("价格"), false, QStringLiteral("150"),
                  QStringLiteral("SELECT count(*) FROM TableB01 WHERE round(Price, 4) = 150"), {}});
    // Edits 价格 in row 0 of the visits grid on the 个人参观 tab.
    cases.insert(QStringLiteral("visits"),
                 {[] {
                      afx::visit();
                      return static_cast<QWidget *>(new frmPersonal);
                  },
                  QStringLiteral("个人参观"), {}, QStringLiteral("grid"), 0, QStringLiteral("价格"), false, QStringLiteral("150"),
                  QStringLiteral("SELECT count(*) FROM personal WHERE round(Price, 4) = 150"), {}});
    // Field windows drop what was typed and not saved.
    cases.insert(QStringLiteral("venues"),
                 {[] {
                      afx::base();
                      // Seeds one venue with MaxArea 100, so a count of 250 rows stays 0 unless
                      // the typed value is saved.
                      afx::run(QStringLiteral("INSERT INTO SceneInfo (SceneID, SceneName, MaxArea) VALUES ('0001', '一号馆', 100)"));
                      return static_cast<QWidget *>(new frmScene);
                  },
                  QString(), {}, QString(), 0, QStringLiteral("txtMaxArea"), false, QStringLiteral("250"),
                  QStringLiteral("SELECT count(*) FROM SceneInfo WHERE round(MaxArea, 4) = 250"), {}});
    // Field case on the 单位编辑 tab: typing 4321 into txtStafferNo must not reach Company in either
    // set.
    cases.insert(QStringLiteral("company edit"),
                 {[] {
                      fixture::companies();
                      return static_cast<QWidget *>(new frmCompany);
                  },
                  QStringLiteral("单位编辑"), {}, QString(), 0, QStringLiteral("txtStafferNo"), false, QStringLiteral("4321"),
                  QStringLiteral("SELECT count(*) FROM Company WHERE StafferNo = 4321"), {}});
    return cases;
}

// The rows of a database that hold a value, read on a connection of its own; a table the
// database lacks holds none.
int countIn(const TestDb &db, const QString &sql, const QVariantList &params)
{
    // A connection of its own, under a unique name, so counting never moves or reuses the shared
    // data connection the program under test is using.
    const QString name = uniqueConnectionName(QStringLiteral("tst_login_read"));
    // Stays -1 when the connection cannot be opened, so a comparison with 0 or with a previous
    // count fails instead of passing by accident.
    int n = -1;
    if (openNamedConnection(name, db.connectString())) {
        const RecordSet rs = RecordSet::query(QSqlDatabase::database(name, false), sql, params);
        // A failed query, such as one on a table this database lacks, and an empty result both
        // give 0.
        n = rs.ok() && !rs.isEmpty() ? rs.value(0, 0).toInt() : 0;
    }
    // Dropped whether or not it opened, so repeated calls do not pile up connections.
    dropConnection(name);
    return n;
}

// Two account sets: the one signed in to (the shared connection is open on it, prepared for
// work) and the default one, which the sign-in dialog offers first.
struct TwoSets
{
    TestDb old;
    TestDb other{false};
    TempHome home;
    // Short-circuits in order: both databases ready, the shared connection prepared, suit 1 (旧)
    // added as non-default and suit 2 (新) as default, then the config connection opened on the
    // file that now lists both.
    bool ok()
    {
        return old.ok() && other.ok() && prepareDataConnection(dataConnection())
            && home.addSuit(1, QStringLiteral("旧"), old.connectString(), QStringLiteral("SQL"), false)
            && home.addSuit(2, QStringLiteral("新"), other.connectString(), QStringLiteral("SQL"), true)
            && openConfigConnection(home.file(QStringLiteral("Fairdex.cfg")));
    }
};

// A window that will not close.
class StubbornWindow : public QWidget
{
protected:
    // Ignoring every close request makes closing all MDI windows fail, which the last test uses to
    // show that sign-in then stops.
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

// Signs in through the main window's menu item, as the operator does: the dialog opens on the
// default account set; the administrator (no password) is chosen and 确定 clicked. Returns
// whether the dialog was still open afterwards (then it is cancelled).
bool signInThroughTheMenu(MDIMain &main)
{
    // Written by the timer lambda while trigger() below is still blocked in the dialog, and read
    // only after trigger() returns.
    bool leftOpen = false;
    // Queued before the trigger because the dialog runs modally inside trigger(); the zero-delay
    // timer fires in that modal loop, when the dialog is the active modal widget.
    QTimer::singleShot(0, [&leftOpen] {
        auto *d = qobject_cast<frmLogin *>(QApplication::activeModalWidget());
        // Inside the lambda this only returns from the lambda; the failure is still recorded
        // against the current test.
        QVERIFY2(d, "the sign-in dialog is not up");
        WindowDriver drive(d);
        drive.type(QStringLiteral("CboOperatorID"), QStringLiteral("管理员"));
        drive.click(QStringLiteral("CmdOK"));
        // A successful sign-in closes the dialog; if it is still visible, cancelling it is what
        // lets the modal loop and trigger() return.
        leftOpen = d->isVisible();
        if (leftOpen)
            drive.click(QStringLiteral("CmdCancel"));
    });
    // Runs the same menu action the operator uses and returns only once the dialog has closed.
    main.findChild<QAction *>(QStringLiteral("mnusystemlogin"))->trigger();
    return leftOpen;
}

} // namespace

// One FakeMain serves every test in the class; init reinstalls and clears it before each test row.
class TestLogin : public FxTestCase
{
    Q_OBJECT
    FakeMain m_main;

private slots:
    // Runs before every test function and every data row.
    void init()
    {
        // The fake is installed both as the main-window interface and as the window host, so
        // sign-in's menu, panel and logo calls and its window closing all land in m_main.
        setMainWindowApi(&m_main);
        setWindowHost(&m_main);
        m_main.clear();
        resetGlobals();
        // The failure count lives in the class, not the dialog, so it would carry over from one
        // test to the next without this reset.
        frmLogin::resetFailCount();
        scriptedDialogs().clear();
    }

    // The config has no account sets, so the dialog warns while it is being constructed, before
    // anything is clicked.
    void noAccountSet()
    {
        TempHome home;
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        frmLogin d;
        QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("请设置账套！")});
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
    }

    void cancelKeepsTheConnectionAndSignInMovesIt()
    {
        // The set the shared connection is on; the CompanyClass row inserted below tells its data
        // apart from the other set's.
        TestDb current;
        TestDb other(false);
        QVERIFY(current.ok() && other.ok());
        TempHome home;
        QVERIFY(home.addSuit(1, QStringLiteral("其他"), other.connectString(), QStringLiteral("SQL"), true));
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        QVERIFY(fxtest::fixtureSql(current.db(), QStringLiteral("INSERT INTO CompanyClass VALUES ('01', 'here')")));
        // Database name of the shared connection before any dialog, used to prove cancel keeps it
        // and sign-in moves it.
        const QString before = dataConnection().databaseName();
        {
            frmLogin d; // the default account set is chosen at once
            // The default set is loaded at construction, and its operator list holds one entry.
            QCOMPARE(d.findChild<QComboBox *>(QStringLiteral("CboOperatorID"))->count(), 1);
            d.findChild<QPushButton *>(QStringLiteral("CmdCancel"))->click();
            QCOMPARE(d.result(), int(QDialog::Rejected));
        }
        // After cancel: same database, still open, its row still visible, and no operator signed
        // in.
        QCOMPARE(dataConnection().databaseName(), before);
        QVERIFY(dataConnection().isOpen());
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM CompanyClass")).count(), 1);
        QVERIFY(gOperatorID.isEmpty());

        QVERIFY(execSql(configConnection(), QStringLiteral("UPDATE SuitList SET IsConnected=1")));
        frmLogin d;
        WindowDriver(&d).type(QStringLiteral("CboOperatorID"), QStringLiteral("管理员")); // Null password: empty box signs in
        WindowDriver(&d).click(QStringLiteral("CmdOK"));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // After sign-in the shared connection points at the other set, which has no CompanyClass
        // row.
        QVERIFY(dataConnection().databaseName() != before);
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM CompanyClass")).count(), 0);
        QCOMPARE(gOperatorID, QStringLiteral("01"));
        QCOMPARE(gConnectString, other.connectString());
        QCOMPARE(RecordSet::query(configConnection(), QStringLiteral("SELECT IsConnected FROM SuitList")).value(0, 0).toInt(), 1);
        QCOMPARE(gCompanyName, QStringLiteral("示例展览公司"));
        // Windows opened before the sign-in are closed exactly once.
        QCOMPARE(m_main.closedAll, 1);
        // No fair in the set: signed in without one.
        QVERIFY(gFairID.isEmpty());
        QCOMPARE(m_main.panels.value(2), QStringLiteral("-"));
        QVERIFY(m_main.logo.isNull());
        // The logo is built in memory, so no temporary picture file appears in the home directory.
        QVERIFY(!QFile::exists(home.file(QStringLiteral("TempPic")))); // shown from memory
        // The connection is prepared for work.
        QVERIFY(RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM temp1")).ok());
    }

    // A second sign-in on the same connection keeps the company selections made before it;
    // a window's commands may run 25 seconds before sign-in and after it, where the engine
    // limits them (only a report the user runs raises the limit, while it runs).
    void preparationKeepsSelectionsAndSetsTimeOuts()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        // The statement time-out is only read on PostgreSQL; on other engines this check is
        // skipped.
        if (db.isPostgres())
            QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SHOW statement_timeout")).value(0, 0).toString(),
                     QStringLiteral("25s"));
        // Prepared twice around a row inserted into temp2; the row surviving the second call shows
        // preparation keeps existing selections.
        QVERIFY(prepareDataConnection(dataConnection()));
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO temp2 (CompanyID) VALUES ('C1')")));
        QVERIFY(prepareDataConnection(dataConnection()));
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM temp2")).count(), 1);
        QVERIFY(RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM temp3")).ok());
        if (db.isPostgres())
            QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SHOW statement_timeout")).value(0, 0).toString(),
                     QStringLiteral("25s"));
    }

    void wrongPasswordsOverTheWholeRun()
    {
        TestDb db;
        TempHome home;
        QVERIFY(home.addSuit(1, QStringLiteral("main"), db.connectString(), QStringLiteral("SQL"), true));
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        // Every operator gets the hash of a password containing a quote; the typed text is checked
        // against this hash.
        QVERIFY(fxtest::fixtureSql(db.db(), QStringLiteral("UPDATE Operator SET Password = ?"), {hashPassword(QStringLiteral("Se'cret"))}));
        {
            frmLogin d;
            WindowDriver(&d).type(QStringLiteral("CboOperatorID"), QStringLiteral("管理员"));
            WindowDriver(&d).type(QStringLiteral("TxtPassword"), QStringLiteral("wrong"));
            // Two wrong attempts in one dialog give two error messages, after which the dialog is
            // rejected and hidden.
            WindowDriver(&d).click(QStringLiteral("CmdOK"));
            WindowDriver(&d).click(QStringLiteral("CmdOK"));
            QCOMPARE(scriptedDialogs().messages(),
                     QStringList(2, QStringLiteral("无效的密码，请您重新录入!")));
            QCOMPARE(scriptedDialogs().last().title, QStringLiteral("发生错误"));
            QCOMPARE(d.result(), int(QDialog::Rejected));
            QVERIFY(!d.isVisible());
        }
        {
            // Another letter case signs in; the count stays.
            frmLogin d;
            WindowDriver(&d).type(QStringLiteral("CboOperatorID"), QStringLiteral("管理员"));
            // The password differs from the stored one only in letter case and is accepted; the
            // failure count is not reset by it.
            WindowDriver(&d).type(QStringLiteral("TxtPassword"), QStringLiteral("SE'CRET"));
            WindowDriver(&d).click(QStringLiteral("CmdOK"));
            QCOMPARE(d.result(), int(QDialog::Accepted));
        }
        // Cleared so that only the third failure's message is checked below.
        scriptedDialogs().clear();
        frmLogin d;
        // Shown so that hiding it after the third failure can be seen through isVisible().
        d.show();
        WindowDriver(&d).type(QStringLiteral("CboOperatorID"), QStringLiteral("管理员"));
        WindowDriver(&d).type(QStringLiteral("TxtPassword"), QStringLiteral("nope"));
        WindowDriver(&d).click(QStringLiteral("CmdOK"));
        // Two failures in the first dialog plus one here make three across dialogs, which brings
        // the three-failures message.
        QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("您已经三次登录失败!")});
        QCOMPARE(frmLogin::failCount(), 3);
        QVERIFY(!d.isVisible());
    }

    // What sign-in grants, read from the operator's row: a director everything, anyone 系统
    // and 登录系统, the rest only where the column is true (Null grants nothing).
    void signInRights_data()
    {
        QTest::addColumn<bool>("director");
        QTest::addColumn<QString>("rights"); // "all false", "all null" or col=value,...
        QTest::addColumn<QStringList>("granted"); // empty: all 36
        // The two menus every operator gets whatever the Operator row holds.
        const QStringList always{"mnusys", "mnusystemlogin"};
        QTest::newRow("director, every right false") << true << "all false" << QStringList();
        QTest::newRow("every right Null") << false << "all null" << always;
        // A menu item true under a parent menu that is false is still granted; the parent stays
        // off.
        QTest::newRow("item granted under a refused menu")
            << false << "mnuInfo=0,mnuinfobookbudget=1" << (always + QStringList{"mnuinfobookbudget"});
        // Setting the always-on columns to false does not turn them off.
        QTest::newRow("always-on columns false") << false << "mnusys=0,mnusystemlogin=0,mnuData=1" << (always + QStringList{"mnuData"});
    }
    void signInRights()
    {
        QFETCH(bool, director);
        QFETCH(QString, rights);
        QFETCH(QStringList, granted);
        TestDb db;
        TempHome home;
        QVERIFY(home.addSuit(1, QStringLiteral("main"), db.connectString(), QStringLiteral("SQL"), true));
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        QStringList cols{QStringLiteral("OperatorID"), QStringLiteral("OperatorName"), QStringLiteral("Isdirector")};
        QVariantList values{QStringLiteral("02"), QStringLiteral("Ann"), director};
        // Builds the Operator row column by column: "all false" sets every right false, "all null"
        // sets none, and otherwise only named columns are set. For
        // "mnuInfo=0,mnuinfobookbudget=1", mnuInfo becomes false, mnuinfobookbudget true, and
        // every other column is left out and so stays Null.
        for (const QString &c : kMenus) {
            QVariant v;
            if (rights == QLatin1String("all false"))
                v = false;
            else if (rights != QLatin1String("all null"))
                for (const QString &pair : rights.split(QLatin1Char(',')))
                    if (pair.section(QLatin1Char('='), 0, 0) == c)
                        v = pair.section(QLatin1Char('='), 1) == QLatin1String("1");
            if (!v.isValid())
                continue; // left Null
            cols.append(c);
            values.append(v);
        }
        // One ? placeholder per column, so the values list binds in column order.
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i)
            marks.append(QStringLiteral("?"));
        QVERIFY(fxtest::fixtureSql(db.db(), QStringLiteral("INSERT INTO Operator (%1) VALUES (%2)").arg(cols.join(','), marks.join(',')),
                        values));
        frmLogin d;
        WindowDriver(&d).type(QStringLiteral("CboOperatorID"), QStringLiteral("Ann"));
        WindowDriver(&d).click(QStringLiteral("CmdOK"));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // Every catalogue menu was set explicitly, granted or not.
        QCOMPARE(m_main.menus.size(), kMenus.size());
        for (const QString &menu : kMenus)
            QVERIFY2(m_main.menus.value(menu) == (granted.isEmpty() || granted.contains(menu)), qPrintable(menu));
        // Windows opened under the previous operator's rights are closed.
        QCOMPARE(m_main.closedAll, 1);
    }

    void rightsAndFair_data()
    {
        QTest::addColumn<bool>("director");
        QTest::newRow("operator") << false;
        QTest::newRow("director") << true;
    }
    void rightsAndFair()
    {
        QFETCH(bool, director);
        TestDb db;
        TempHome home;
        QVERIFY(home.addSuit(1, QStringLiteral("main"), db.connectString(), QStringLiteral("SQL"), true));
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        // Ann has mnuInfo and mnuInfoCompanyClass true, mnusyssuit and mnusys false; Isdirector is
        // bound from the data row.
        QVERIFY(fxtest::fixtureSql(db.db(), QStringLiteral("INSERT INTO Operator (OperatorID, OperatorName, Isdirector, mnuInfo, "
                                                "mnuInfoCompanyClass, mnusyssuit, mnusys) VALUES ('02', 'Ann', ?, TRUE, TRUE, FALSE, FALSE)"),
                        {director}));
        // The doubled quote is SQL escaping; the global is expected to read B's bank.
        QVERIFY(fxtest::fixtureSql(db.db(), QStringLiteral("UPDATE Register SET bank='B''s bank', account='123'")));
        // A 4×3 red PNG stored as the first fair's mark; the logo's size is checked against it
        // after sign-in.
        QByteArray png;
        {
            QPixmap p(4, 3);
            p.fill(Qt::red);
            QBuffer b(&png);
            b.open(QIODevice::WriteOnly);
            p.save(&b, "PNG");
        }
        // The second fair has no mark (NULL).
        QVERIFY(fxtest::fixtureSql(db.db(), QStringLiteral("INSERT INTO FairInfo (FairID, FairName, FairMark) VALUES ('0001', 'Expo', ?), ('0002', 'Other', NULL)"),
                        {png}));
        frmLogin d;
        // The account set combo shows the set's name and type joined by a semicolon.
        QCOMPARE(d.findChild<QComboBox *>(QStringLiteral("cboSuit"))->currentText(), QStringLiteral("main;SQL"));
        // The fair list drops down as code and name under their captions.
        auto *fairs = d.findChild<QComboBox *>(QStringLiteral("cboFair"));
        QCOMPARE(fairs->model()->columnCount(), 2);
        QCOMPARE(fairs->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("代码"));
        QCOMPARE(fairs->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("名称"));
        QCOMPARE(fairs->model()->index(0, 0).data().toString(), QStringLiteral("0001"));
        // Neither operator nor fair: both messages, operator first.
        WindowDriver(&d).click(QStringLiteral("CmdOK"));
        QCOMPARE(scriptedDialogs().messages(), (QStringList{QStringLiteral("请选择一个用户！"), QStringLiteral("必须登录到一个展会！ ")}));
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示 "));
        WindowDriver(&d).type(QStringLiteral("CboOperatorID"), QStringLiteral("Ann"));
        WindowDriver(&d).type(QStringLiteral("cboFair"), QStringLiteral("Expo"));
        WindowDriver(&d).click(QStringLiteral("CmdOK"));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(gOperatorName, QStringLiteral("Ann"));
        QCOMPARE(gIsDirector, director);
        QCOMPARE(gFairID, QStringLiteral("0001"));
        QCOMPARE(gFairName, QStringLiteral("Expo"));
        QCOMPARE(gBankName, QStringLiteral("B's bank"));
        QCOMPARE(gBankAccount, QStringLiteral("123"));
        QCOMPARE(m_main.panels.value(1), QStringLiteral("登录人：Ann"));
        QCOMPARE(m_main.panels.value(2), QStringLiteral("0001-Expo"));
        QCOMPARE(m_main.logo.size(), QSize(4, 3));
        QVERIFY(!QFile::exists(home.file(QStringLiteral("TempPic")))); // shown from memory
        QCOMPARE(m_main.menus.size(), kMenus.size());
        // A director gets every menu; otherwise only the two always-on menus and the two columns
        // set TRUE, so mnusyssuit stays off although it is a named column.
        for (const QString &menu : kMenus) {
            const bool want = director || menu == QLatin1String("mnusys") || menu == QLatin1String("mnusystemlogin")
                || menu == QLatin1String("mnuInfo") || menu == QLatin1String("mnuInfoCompanyClass");
            QVERIFY2(m_main.menus.value(menu) == want, qPrintable(menu));
        }
    }

    // Signing in to another account set: every window closes while the old set is still the
    // session's, so a pending grid row is stored there (and a field window's record dropped),
    // never in the new set.
    void switchingSetsClosesWindowsOnTheOldSet_data()
    {
        QTest::addColumn<QString>("window");
        // One data row per pending case, named by its map key.
        for (const QString &name : pendingCases().keys())
            QTest::newRow(qPrintable(name)) << name;
    }
    void switchingSetsClosesWindowsOnTheOldSet()
    {
        QFETCH(QString, window);
        // Looked up in a freshly built map, so the case's lambdas belong to this row only.
        const PendingCase c = pendingCases().value(window);
        TwoSets sets;
        QVERIFY(sets.ok());
        const TestDb &old = sets.old;
        const TestDb &other = sets.other;
        MDIMain main;
        // Seeds the old set through the shared connection, then creates the window; the check
        // after it catches a failed QVERIFY inside the fixtures.
        QWidget *w = c.open();
        QVERIFY(!QTest::currentTestFailed());
        // The old set's count before any edit; the other set must start with none.
        const int before = countIn(old, c.countSql, c.countParams);
        QCOMPARE(countIn(other, c.countSql, c.countParams), 0);
        QMdiSubWindow *sub = main.clientArea()->addSubWindow(w);
        // Closed subwindows delete themselves, so after sign-in the MDI area's list shrinks to
        // zero.
        sub->setAttribute(Qt::WA_DeleteOnClose);
        main.resize(1400, 900);
        main.show();
        // Waits until the window is on screen so the mouse and key input below reach its widgets.
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        sub->showMaximized();
        main.clientArea()->setActiveSubWindow(sub);
        WindowDriver d(w);
        if (c.prepare)
            c.prepare(d);
        if (!c.tab.isEmpty())
            d.clickTab(QStringLiteral("SSTab1"), c.tab);
        // Field case: click the field, select all its text with Ctrl+A, then type, so the new
        // value replaces the old one.
        if (c.grid.isEmpty()) {
            d.mouseClick(c.caption);
            d.press(Qt::Key_A, Qt::ControlModifier);
            d.typeText(c.value);
        } else {
            int row = c.row;
            // Row -1 means a new row: the toolbar's new button adds it and the grid reports its
            // index.
            if (row < 0) {
                d.clickToolbar(QStringLiteral("new"));
                row = fxtest::child<EditableGrid>(w, c.grid)->pendingNewRow();
                QVERIFY(row >= 0);
            }
            if (c.pick) {
                d.chooseInCell(c.grid, row, c.caption, c.value);
            } else {
                d.doubleClickCell(c.grid, row, c.caption);
                d.typeText(c.value);
            }
        }
        // The driving steps above verify as they go; this stops before sign-in if any of them
        // failed.
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(countIn(old, c.countSql, c.countParams), before); // nothing stored yet

        // Sign-in must succeed and close the dialog, and show no message box on the way.
        QVERIFY(!signInThroughTheMenu(main));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(main.clientArea()->subWindowList().size(), 0);
        QCOMPARE(gConnectString, other.connectString());
        QCOMPARE(countIn(other, c.countSql, c.countParams), 0);
        // Grid cases store their pending row in the old set, adding one; field cases add nothing.
        QCOMPARE(countIn(old, c.countSql, c.countParams), before + (c.grid.isEmpty() ? 0 : 1));
    }

    // Signing in to a set that cannot be opened at the last moment (its file locked, its server
    // stopped at the password check, or refusing the new connection after it) leaves the program
    // on the old set: the same connection, operator and account set, and every read and write
    // afterwards, a reopened connection's included, goes to the old set. A busy or unreachable
    // set is no wrong password.
    void aSetThatCannotBeOpenedKeepsTheOldOne_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("file locked") << "locked";
        QTest::newRow("server stopped at the password check") << "down";
        QTest::newRow("server refusing the new connection") << "refusing";
    }
    void aSetThatCannotBeOpenedKeepsTheOldOne()
    {
        QFETCH(QString, failure);
        // The stopped and refusing cases need a server behind a proxy; a locked file needs a
        // file-based set, so each row runs only on its engine.
        const bool server = failure != QLatin1String("locked");
        if (server != fxtest::isPostgres())
            QSKIP(server ? "a stopped server concerns PostgreSQL" : "a locked file concerns SQLite");
        TestDb old;
        TestDb other(false);
        QVERIFY(old.ok() && other.ok());
        // A proxy exists only in the server cases, and suit 2 then connects through it so it can
        // be stopped or made to refuse.
        std::unique_ptr<PgProxy> proxy(server ? new PgProxy : nullptr);
        QVERIFY(!proxy || proxy->ok());
        TempHome home;
        QVERIFY(home.addSuit(1, QStringLiteral("旧"), old.connectString(), QStringLiteral("SQL"), false));
        QVERIFY(home.addSuit(2, QStringLiteral("新"), proxy ? proxy->connectString(other.databaseName()) : other.connectString(),
                             QStringLiteral("SQL"), true));
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        // Stands for a session already running on the old set, with its connection, connect string
        // and operator in place.
        QVERIFY(prepareDataConnection(dataConnection()));
        gConnectString = old.connectString();
        gOperatorID = QStringLiteral("07");
        gOperatorName = QStringLiteral("旧人");
        const QString before = dataConnection().databaseName();

        frmLogin d; // the default set (新) is opened on the dialog's own connection
        // The default set's operators load before the failure is brought on, so the failure
        // happens only when OK is clicked.
        QCOMPARE(d.findChild<QComboBox *>(QStringLiteral("CboOperatorID"))->count(), 1);
        std::unique_ptr<SecondWorkstation> holder;
        // locked: a second workstation holds the operator table of the other set; down: the proxy
        // stops answering; refusing: only new connections are refused, so the dialog's own
        // connection still checks the password.
        if (failure == QLatin1String("locked")) {
            holder = std::make_unique<SecondWorkstation>(other);
            QVERIFY(holder->ok() && holder->hold(QStringLiteral("operator"), true));
        } else if (failure == QLatin1String("down")) {
            proxy->setDown(true);
        } else {
            proxy->setRefuseNew(true);
        }
        WindowDriver(&d).type(QStringLiteral("CboOperatorID"), QStringLiteral("管理员"));
        WindowDriver(&d).click(QStringLiteral("CmdOK"));
        // Released after the click so the other set can be reached again for the counts below.
        holder.reset();
        QVERIFY(d.result() != int(QDialog::Accepted));
        const QStringList shown = scriptedDialogs().messages();
        // A set in use is told as in use (nothing to repair in it); one out of reach as not opened.
        if (failure == QLatin1String("locked"))
            QCOMPARE(shown, QStringList{busyFailureText()});
        else
            QVERIFY2(shown.size() == 1 && shown.first().startsWith(QStringLiteral("无法打开账套：")), qPrintable(shown.join('|')));
        // None of these failures counts as a wrong password.
        QCOMPARE(frmLogin::failCount(), 0);
        // Only when the new connection is refused after the password check are the windows closed
        // first; the other failures come before that step.
        QCOMPARE(m_main.closedAll, failure == QLatin1String("refusing") ? 1 : 0);
        QCOMPARE(dataConnection().databaseName(), before);
        QVERIFY(dataConnection().isOpen());
        QCOMPARE(gConnectString, old.connectString());
        QCOMPARE(gOperatorID, QStringLiteral("07"));
        QCOMPARE(gOperatorName, QStringLiteral("旧人"));

        // Rows written after the failed sign-in, before and after reopening the connection, must
        // both land in the old set.
        const QString count = QStringLiteral("SELECT count(*) FROM CompanyClass WHERE CompanyClassName = 'after'");
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO CompanyClass VALUES ('51', 'after')")));
        // What the program does when it finds its connection lost: it opens it again.
        QVERIFY(reopenDataConnection());
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO CompanyClass VALUES ('52', 'after')")));
        QCOMPARE(RecordSet::query(dataConnection(), count).value(0, 0).toInt(), 2);
        QCOMPARE(countIn(old, count, {}), 2);
        QCOMPARE(countIn(other, count, {}), 0);
    }

    // A window that will not close keeps the session where it is: the old set stays connected
    // and signed in, and the windows after it stay open.
    void aWindowThatWillNotCloseKeepsTheOldSet()
    {
        TwoSets sets;
        QVERIFY(sets.ok());
        // Seeds the old set; the operator and fair globals checked at the end are the ones in
        // place before the sign-in attempt.
        afx::base();
        const QString before = dataConnection().databaseName();
        MDIMain main;
        // The stubborn window is added before the scene window, and both are expected to stay
        // open.
        main.clientArea()->addSubWindow(new StubbornWindow)->setAttribute(Qt::WA_DeleteOnClose);
        auto *scenes = new frmScene;
        main.clientArea()->addSubWindow(scenes)->setAttribute(Qt::WA_DeleteOnClose);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Closing stops at the stubborn window, so the dialog is still open and the helper cancels
        // it.
        QVERIFY(signInThroughTheMenu(main)); // the dialog stays open
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(main.clientArea()->subWindowList().size(), 2);
        QCOMPARE(dataConnection().databaseName(), before);
        QCOMPARE(gOperatorID, QStringLiteral("01"));
        QCOMPARE(gOperatorName, QStringLiteral("管理员"));
        QCOMPARE(gFairID, afx::F);
        // Nothing set the connect string in this test, and the failed sign-in leaves it empty.
        QVERIFY(gConnectString.isEmpty());
    }
};

FX_TEST_MAIN(TestLogin)
#include "tst_login.moc"
