/*
 * Tests the MDI main window through Qt Test. Fake child windows are registered by name, then
 * MDIMain is driven with key presses and menu triggers. The tests check menu captions and
 * shortcuts, rights gating, forwarding of shortcuts to the active child's toolbar, one instance
 * per child window, status panels, help and quit. Message boxes go to scriptedDialogs(), so each
 * case reads the messages shown instead of blocking on them. init() clears those messages and the
 * creation counter before each case. Fake windows must be registered in initTestCase before any
 * MDIMain opens them by name.
 */
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "ui/Toolbar.h"
#include "ui/WindowHost.h"
#include "platform/Clock.h"
#include "platform/HelpViewer.h"
#include "shell/ConfigDb.h"
#include "shell/MDIMain.h"
#include "codes/Windows.h"
#include "app/AllWindows.h"
#include "shell/frmSplash.h"

#include "core/Connection.h"

#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// A child window with the public toolbar command: records the keys it ran.
class ToolWindow : public QWidget, public ToolbarCommands
{
public:
    // Object names of the toolbar actions this window handled, in order; the tests compare it with
    // the expected list after each key press.
    QStringList ran;
    QToolBar *bar;
    QLineEdit *edit;
    // Puts the toolbar built from the given descriptions above a line edit named txtName. Every
    // triggered toolbar action is routed to Toolbar1_ButtonClick, so mouse clicks and forwarded
    // keys are recorded the same way.
    explicit ToolWindow(const QList<ToolButtonDescription> &buttons)
    {
        auto *layout = new QVBoxLayout(this);
        bar = makeToolbar(this, buttons);
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("txtName"));
        layout->addWidget(bar);
        layout->addWidget(edit);
        connect(bar, &QToolBar::actionTriggered, this, [this](QAction *a) { Toolbar1_ButtonClick(a); });
    }
    // Looks the key up in this window's own toolbar only; frmNoRefresh, whose bar has no refresh
    // action, is what the "no such button" forwarding row relies on.
    QAction *toolbarButton(const QString &key) const override { return ::toolbarButton(bar, key); }
    // Records the name before the refresh check, so a failing refresh still appears in ran, as the
    // "command fails" row expects.
    void Toolbar1_ButtonClick(QAction *button) override
    {
        ran << button->objectName();
        // The exception text is the message the main window is expected to show, with error code
        // 9003, in the "command fails" forwarding row.
        if (button->objectName() == QLatin1String("refresh"))
            throw std::runtime_error("连接已断开");
    }
};

// A query window: no toolbar command.
class PlainWindow : public QWidget
{
public:
    // The only child widget; the shortcut test puts text and focus here to check that disabled
    // shortcuts are still claimed from a text box.
    QLineEdit *edit;
    PlainWindow()
    {
        auto *layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        layout->addWidget(edit);
    }
};

// Counts how many times frmTool and frmFairdex were created, so a test can tell whether a shortcut
// or a repeated showChild made a new window; init() resets it to 0.
int gCreated = 0;

// Six buttons with keys new, save, undo, delete, paste and refresh, in that order; refresh must
// stay last because frmNoRefresh removes the last entry.
QList<ToolButtonDescription> testButtons()
{
    // No "cut" and no "refresh"... except that refresh fails when run (see above).
    return {{QStringLiteral("new"), QStringLiteral("新增"), {}},   {QStringLiteral("save"), QStringLiteral("保存"), {}},
            {QStringLiteral("undo"), QStringLiteral("放弃"), {}},  {QStringLiteral("delete"), QStringLiteral("删除"), {}},
            {QStringLiteral("paste"), QStringLiteral("粘贴"), {}}, {QStringLiteral("refresh"), QStringLiteral("刷新"), {}}};
}

// Registers factories under window names for MDIMain::showChild and the menu items. Only frmTool
// and frmFairdex bump gCreated.
void registerTestWindows()
{
    registerWindow(QStringLiteral("frmTool"), [] {
        ++gCreated;
        auto *w = new ToolWindow(testButtons());
        return static_cast<QWidget *>(w);
    });
    registerWindow(QStringLiteral("frmNoRefresh"), [] {
        QList<ToolButtonDescription> b = testButtons();
        // Drops refresh, the last button, giving a window that takes toolbar commands but has no
        // refresh button (error 9002 on Ctrl+R).
        b.removeLast();
        return static_cast<QWidget *>(new ToolWindow(b));
    });
    // A window with no ToolbarCommands base, so forwarded toolbar keys report that it does not
    // take toolbar commands (error 9001).
    registerWindow(QStringLiteral("frmQuery"), [] { return static_cast<QWidget *>(new PlainWindow); });
    // Uses the name the Ctrl+A menu item opens, so the shortcut test can see through gCreated
    // whether that key did anything.
    registerWindow(QStringLiteral("frmFairdex"), [] {
        ++gCreated;
        return static_cast<QWidget *>(new ToolWindow(testButtons()));
    });
    // Four tabs in a tab widget named SSTab1; companyWindowHidesItsFourthTab checks that opening
    // it through the menu hides the tab at index 3 and leaves index 2 visible.
    registerWindow(QStringLiteral("frmCompany"), [] {
        auto *w = new QWidget;
        auto *tabs = new QTabWidget(w);
        tabs->setObjectName(QStringLiteral("SSTab1"));
        for (const char *t : {"单位浏览", "单位编辑", "人员管理", "其他"})
            tabs->addTab(new QWidget, QString::fromUtf8(t));
        return w;
    });
}

} // namespace

class TestMainWindow : public FxTestCase
{
    Q_OBJECT
private slots:
    // Runs once before all cases: registers the fake windows and replaces the splash step with a
    // lambda that does nothing with the widget it gets.
    void initTestCase()
    {
        registerTestWindows();
        setSplashRunner([](QWidget *) {});
    }
    void init()
    {
        // Each case must see only the messages it caused itself, because forwarding compares the
        // full message list.
        scriptedDialogs().clear();
        gCreated = 0;
    }
    void cleanup()
    {
        // Base cleanup runs first, then the help viewer singleton is deleted, so the help test
        // starts without one whatever ran before.
        FxTestCase::cleanup();
        delete HelpViewer::instance();
    }

    // Constructing MDIMain installs it as both windowHost() and mainWindowApi(); the inner block
    // destroys it, and the later checks prove that destruction clears both globals.
    void registersItself()
    {
        {
            MDIMain main;
            QCOMPARE(windowHost(), static_cast<WindowHost *>(&main));
            QCOMPARE(mainWindowApi(), static_cast<MainWindowApi *>(&main));
            QCOMPARE(main.statusBar()->objectName(), QStringLiteral("staMDI"));
        }
        QVERIFY(!windowHost());
        QVERIFY(!mainWindowApi());
    }

    // One row per menu action: object name, exact caption, shortcut in PortableText form (empty
    // for none), and whether the item is usable straight after construction, before any sign-in.
    void menuItems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<bool>("usableAtStart");
        QTest::newRow("系统") << "mnusys" << "系统(&S)" << "" << true;
        QTest::newRow("系统注册") << "mnuSysRegister" << "系统注册" << "" << false;
        QTest::newRow("用户管理") << "mnuSysUser" << "用户管理" << "" << false;
        QTest::newRow("更改密码") << "mnuSysPassword" << "更改密码" << "" << false;
        QTest::newRow("登录系统") << "mnusystemlogin" << "登录系统" << "" << true;
        QTest::newRow("账套管理") << "mnusyssuit" << "账套管理" << "" << true;
        QTest::newRow("退出系统") << "mnuQuit" << "退出系统" << "Ctrl+Q" << true;
        QTest::newRow("数据初始化") << "mnuInit" << "数据初始化(&B)" << "" << false;
        QTest::newRow("活动类型定义") << "mnuInitActiveClass" << "活动类型定义" << "" << false;
        QTest::newRow("基础信息") << "mnuInfo" << "基础信息(&I)" << "" << false;
        QTest::newRow("展会信息") << "mnuAcctFinal" << "展会信息" << "Ctrl+A" << false;
        QTest::newRow("单位人员维护") << "mnuBookProject" << "单位人员维护" << "" << false;
        QTest::newRow("展会管理") << "mnuFair" << "展会管理(&A)" << "" << false;
        QTest::newRow("展会服务管理") << "mnuFairService" << "展会服务管理(&Q)" << "" << false;
        QTest::newRow("查询与报表") << "mnuQueryReport" << "查询与报表(&R)" << "" << false;
        QTest::newRow("展会综合查询") << "MnuTotalQuery" << "展会综合查询" << "" << false;
        QTest::newRow("工具") << "mnuData" << "工具(&T)" << "" << false;
        QTest::newRow("数据备份") << "mnuDataBackup" << "数据备份" << "Ctrl+B" << false;
        // The caption ends in a space, and the comparison is exact, so that space is part of what
        // is checked.
        QTest::newRow("数据恢复") << "mnuDataRestore" << "数据恢复 " << "" << false;
        QTest::newRow("帮助主题") << "mnuHelpSys" << "帮助主题" << "Ctrl+H" << true;
        QTest::newRow("剪切") << "mnuEditCut" << "剪切" << "Ctrl+X" << true;
        QTest::newRow("粘贴") << "mnuEditPaste" << "粘贴" << "Ctrl+V" << true;
        QTest::newRow("新增") << "mnushortadd" << "新增" << "Ctrl+N" << true;
        QTest::newRow("保存") << "mnushortsave" << "保存" << "Ctrl+S" << true;
        QTest::newRow("取消") << "mnushortundo" << "取消" << "Ctrl+U" << true;
        QTest::newRow("删除") << "mnushortdelete" << "删除" << "Ctrl+D" << true;
        QTest::newRow("刷新") << "mnushortrefresh" << "刷新" << "Ctrl+R" << true;
    }
    // A fresh MDIMain per row, so isMenuUsable shows the start-up state only.
    void menuItems()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        QFETCH(bool, usableAtStart);
        MDIMain main;
        auto *a = main.findChild<QAction *>(name);
        QVERIFY2(a, qPrintable(name));
        QCOMPARE(a->text(), caption);
        QCOMPARE(a->shortcut().toString(QKeySequence::PortableText), shortcut);
        QCOMPARE(main.isMenuUsable(name), usableAtStart);
    }

    // rightsMenuNames() must hold 36 names, all different (the set size equals the list size),
    // each naming an existing action.
    void rightsItems()
    {
        MDIMain main;
        const QStringList names = main.rightsMenuNames();
        QCOMPARE(names.size(), 36);
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 36);
        for (const QString &n : names)
            QVERIFY2(main.findChild<QAction *>(n), qPrintable(n));
        // The hidden menus are not in the menu bar.
        for (QAction *a : main.menuBar()->actions())
            QVERIFY(a->objectName() != QLatin1String("mnuEdit") && a->objectName() != QLatin1String("mnushort"));
        // A sign-in without any right (sign-in leaves 系统 and 登录系统 alone).
        for (const QString &n : names)
            if (n != QLatin1String("mnusys") && n != QLatin1String("mnusystemlogin"))
                main.setMenuEnabled(n, false);
        // With every right except 系统 and 登录系统 turned off, sign-in, quit and help stay usable, but
        // 账套管理 (mnusyssuit) does not.
        QVERIFY(main.isMenuUsable(QStringLiteral("mnusystemlogin")));
        QVERIFY(main.isMenuUsable(QStringLiteral("mnuQuit")));
        QVERIFY(main.isMenuUsable(QStringLiteral("mnuHelpSys")));
        QVERIFY(!main.isMenuUsable(QStringLiteral("mnusyssuit")));
        // Rights of an item under a disabled top menu wait for the top menu.
        main.setMenuEnabled(QStringLiteral("mnuInitActive"), true);
        // A right granted to mnuInitActive while its top menu mnuInit is disabled leaves the
        // action disabled; enabling mnuInit then applies the waiting right. mnuInitActiveClass was
        // never granted, so it stays off.
        QVERIFY(!main.findChild<QAction *>(QStringLiteral("mnuInitActive"))->isEnabled());
        main.setMenuEnabled(QStringLiteral("mnuInit"), true);
        QVERIFY(main.findChild<QAction *>(QStringLiteral("mnuInitActive"))->isEnabled());
        QVERIFY(!main.findChild<QAction *>(QStringLiteral("mnuInitActiveClass"))->isEnabled());
    }

    // Ctrl+A (展会信息) and Ctrl+B (数据备份) start disabled; the test presses them from the main window
    // and again from a focused text box.
    void shortcutsOfDisabledMenusDoNothing()
    {
        MDIMain main;
        WindowDriver drive(&main);
        drive.activate();
        QSignalSpy backup(main.findChild<QAction *>(QStringLiteral("mnuDataBackup")), &QAction::triggered);
        // From the main window itself and from a text box of a child window.
        drive.press(Qt::Key_A, Qt::ControlModifier);
        drive.press(Qt::Key_B, Qt::ControlModifier);
        // Still 0 means the Ctrl+A item did not open frmFairdex.
        QCOMPARE(gCreated, 0);
        auto *child = static_cast<PlainWindow *>(main.showChild(QStringLiteral("frmQuery")));
        child->edit->setText(QStringLiteral("abc"));
        child->edit->setFocus();
        // Waits until focus actually reaches the edit, because focus changes go through the event
        // loop.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(child->edit));
        drive.press(Qt::Key_A, Qt::ControlModifier);
        drive.press(Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(gCreated, 0);
        QCOMPARE(backup.count(), 0);
        // Claimed all the same: the box did not select its text.
        QVERIFY(!child->edit->hasSelectedText());

        // Once the rights allow it, Ctrl+A opens the fair window, also from a text box.
        main.setMenuEnabled(QStringLiteral("mnuInfo"), true);
        // Focus is put back in the text box so the next Ctrl+A is checked from there too.
        child->edit->setFocus();
        drive.press(Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(gCreated, 1);
        // MDIMain::findChild takes a window name and returns the open child, or null; it is the
        // main window's own lookup, not QObject's.
        QVERIFY(main.findChild(QStringLiteral("frmFairdex")));
        // A disabled top menu also silences an enabled item's key.
        main.closeAllChildren();
        // Here the item mnuAcctFinal keeps its right, and only its top menu mnuInfo is switched
        // off.
        main.setMenuEnabled(QStringLiteral("mnuInfo"), false);
        drive.press(Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(gCreated, 1);
    }

    // Columns: the child to open (empty for none), the key pressed with Ctrl, the toolbar keys the
    // child should have run, and the one expected error message (empty means no dialog at all).
    void forwarding_data()
    {
        QTest::addColumn<QString>("window"); // empty: no child window
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("ran");
        QTest::addColumn<QString>("message");
        // The two 9001 rows differ in the code after the error tip (088 with no child, 085 with a
        // window without toolbar commands), so both are checked in full.
        QTest::newRow("Ctrl+S, no child window") << "" << int(Qt::Key_S) << QStringList()
                                                << "错误代码：9001  错误提示：088当前窗口不接受工具栏命令";
        QTest::newRow("Ctrl+N, window without command") << "frmQuery" << int(Qt::Key_N) << QStringList()
                                                        << "错误代码：9001  错误提示：085当前窗口不接受工具栏命令";
        QTest::newRow("Ctrl+R, no such button") << "frmNoRefresh" << int(Qt::Key_R) << QStringList()
                                                << "错误代码：9002  错误提示：087当前窗口的工具栏没有“refresh”按钮";
        // Error 9003 wraps the text of the exception that the command threw.
        QTest::newRow("Ctrl+R, the command fails") << "frmTool" << int(Qt::Key_R) << QStringList{"refresh"}
                                                   << "错误代码：9003  错误提示：087连接已断开";
        QTest::newRow("Ctrl+N") << "frmTool" << int(Qt::Key_N) << QStringList{"new"} << "";
        QTest::newRow("Ctrl+S") << "frmTool" << int(Qt::Key_S) << QStringList{"save"} << "";
        QTest::newRow("Ctrl+U") << "frmTool" << int(Qt::Key_U) << QStringList{"undo"} << "";
        QTest::newRow("Ctrl+D") << "frmTool" << int(Qt::Key_D) << QStringList{"delete"} << "";
        QTest::newRow("Ctrl+V") << "frmTool" << int(Qt::Key_V) << QStringList{"paste"} << "";
        // Unlike the other toolbar keys, Ctrl+X and Ctrl+V report nothing when there is no button
        // or no command to run.
        QTest::newRow("Ctrl+X, no cut button") << "frmTool" << int(Qt::Key_X) << QStringList() << "";
        QTest::newRow("Ctrl+X, no child window") << "" << int(Qt::Key_X) << QStringList() << "";
        QTest::newRow("Ctrl+V, window without command") << "frmQuery" << int(Qt::Key_V) << QStringList() << "";
    }
    void forwarding()
    {
        QFETCH(QString, window);
        QFETCH(int, key);
        QFETCH(QStringList, ran);
        QFETCH(QString, message);
        MDIMain main;
        WindowDriver drive(&main);
        drive.activate();
        // showChild opens the named window, or returns the open one; an empty name means no child.
        QWidget *child = window.isEmpty() ? nullptr : main.showChild(window);
        if (child) {
            // Giving the child focus makes it the active child, which is the window toolbar keys
            // are forwarded to.
            child->setFocus();
            QCOMPARE(main.activeChild(), child);
        }
        drive.press(Qt::Key(key), Qt::ControlModifier);
        // The dynamic_cast is null for PlainWindow and for no child, so ran is compared only for
        // toolbar windows.
        if (auto *tool = dynamic_cast<ToolWindow *>(child))
            QCOMPARE(tool->ran, ran);
        if (message.isEmpty()) {
            QCOMPARE(scriptedDialogs().calls.size(), 0);
        } else {
            // Errors are shown once each, titled 错误 with a warning icon.
            QCOMPARE(scriptedDialogs().messages(), QStringList{message});
            QCOMPARE(scriptedDialogs().last().title, QStringLiteral("错误"));
            QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
        }
    }

    // Toolbar keys must reach the active child's toolbar even while one of its text boxes has the
    // focus; Ctrl+X and Ctrl+V must not.
    void forwardingFromATextBox()
    {
        MDIMain main;
        WindowDriver drive(&main);
        drive.activate();
        auto *tool = static_cast<ToolWindow *>(main.showChild(QStringLiteral("frmTool")));
        tool->edit->setText(QStringLiteral("北京展览馆"));
        tool->edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(tool->edit));
        // Ctrl+U reaches 取消 instead of clearing the line.
        drive.press(Qt::Key_U, Qt::ControlModifier);
        QCOMPARE(tool->ran, QStringList{QStringLiteral("undo")});
        QCOMPARE(tool->edit->text(), QStringLiteral("北京展览馆"));
        // Ctrl+X and Ctrl+V belong to the text box that has the focus.
        tool->edit->selectAll();
        drive.press(Qt::Key_X, Qt::ControlModifier);
        // Cut empties the selected line and paste brings it back through the clipboard, while ran
        // stays at undo only.
        QCOMPARE(tool->edit->text(), QString());
        drive.press(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(tool->edit->text(), QStringLiteral("北京展览馆"));
        QCOMPARE(tool->ran, QStringList{QStringLiteral("undo")});
        // A disabled button is not run by its key.
        tool->toolbarButton(QStringLiteral("save"))->setEnabled(false);
        // With save disabled, Ctrl+S runs nothing and shows no error either.
        drive.press(Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(tool->ran, QStringList{QStringLiteral("undo")});
        QCOMPARE(scriptedDialogs().calls.size(), 0);
        // The edit menu's items forward too (the code trees' popup menu).
        main.editMenu()->actions().at(2)->trigger(); // 新记录
        // The third edit-menu action sends new to the same active child.
        QCOMPARE(tool->ran, (QStringList{QStringLiteral("undo"), QStringLiteral("new")}));
    }

    // showChild makes at most one instance per name: asking again returns and activates the open
    // one.
    void oneInstancePerChild()
    {
        MDIMain main;
        WindowDriver drive(&main);
        drive.activate();
        QWidget *first = main.showChild(QStringLiteral("frmTool"));
        QVERIFY(first);
        main.showChild(QStringLiteral("frmQuery"));
        QWidget *again = main.showChild(QStringLiteral("frmTool"));
        QCOMPARE(again, first);
        QCOMPARE(gCreated, 1);
        // frmTool and frmQuery, one frame each; the second frmTool request added none.
        QCOMPARE(main.clientArea()->subWindowList().size(), 2);
        QCOMPARE(main.activeChild(), first);
        QCOMPARE(main.findChild(QStringLiteral("frmTool")), first);
        // A window that closes itself goes with its frame; the next use makes a new one.
        first->close();
        // The frame leaves the area only after the event loop runs, hence the wait.
        QTRY_COMPARE(main.clientArea()->subWindowList().size(), 1);
        QVERIFY(!main.findChild(QStringLiteral("frmTool")));
        QVERIFY(main.showChild(QStringLiteral("frmTool")));
        // The closed window was not reused; the factory ran a second time.
        QCOMPARE(gCreated, 2);
        // A window that is not part of the program opens nothing.
        QVERIFY(!main.showChild(QStringLiteral("frmNotBuiltYet")));
        // An unregistered name yields null and adds no frame, so the count stays at 2.
        QCOMPARE(main.clientArea()->subWindowList().size(), 2);
        main.closeAllChildren();
        QTRY_COMPARE(main.clientArea()->subWindowList().size(), 0);
    }

    // mnuBookProject sits under mnuInfo, so mnuInfo is enabled first, because QAction::trigger
    // does nothing on a disabled action.
    void companyWindowHidesItsFourthTab()
    {
        MDIMain main;
        WindowDriver drive(&main);
        drive.activate();
        main.setMenuEnabled(QStringLiteral("mnuInfo"), true);
        QAction *item = main.findChild<QAction *>(QStringLiteral("mnuBookProject"));
        item->trigger();
        QWidget *company = main.findChild(QStringLiteral("frmCompany"));
        QVERIFY(company);
        auto *tabs = company->findChild<QTabWidget *>(QStringLiteral("SSTab1"));
        QVERIFY(!tabs->isTabVisible(3));
        QVERIFY(tabs->isTabVisible(2));
        // The tab is shown again by hand, then the menu is triggered a second time.
        tabs->setTabVisible(3, true);
        item->trigger();
        QCOMPARE(main.findChild(QStringLiteral("frmCompany")), company);
        // The same window is reused and its tab 3 is hidden again, so the hiding is applied on
        // every open, not only when the window is created.
        QVERIFY(!tabs->isTabVisible(3));
    }

    // Uses a temporary home with the config database open. With no account set, sign-in only shows
    // the 请设置账套！ prompt.
    void signInNeedsAnAccountSet()
    {
        TempHome home;
        QVERIFY(ConfigDb::open());
        MDIMain main;
        QAction *login = main.findChild<QAction *>(QStringLiteral("mnusystemlogin"));
        login->trigger();
        QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("请设置账套！")});
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
        scriptedDialogs().clear();
        // Adds account set 1 whose connection string points at Fairdex.dat in the temporary home,
        // which is enough for sign-in to go on to its dialog.
        QVERIFY(home.addSuit(1, QStringLiteral("演示"), fileConnectString(home.file(QStringLiteral("Fairdex.dat"))),
                             QStringLiteral("ACCESS"), false));
        // Now the sign-in dialog opens (closed here as soon as it shows).
        QString opened;
        // The zero-delay timer can only run once the event loop turns. If the sign-in dialog runs
        // modally inside trigger(), it fires inside that dialog's loop. It records the dialog's
        // object name and closes it, so trigger() returns.
        QTimer::singleShot(0, this, [&opened] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                opened = modal->objectName();
                modal->close();
            }
        });
        login->trigger();
        QCOMPARE(opened, QStringLiteral("frmLogin"));
        QCOMPARE(scriptedDialogs().messages(), QStringList());
    }

    // Pins the clock so load() fills the time panel (3) as hours:minutes and the date panel (4) as
    // year-month-day. Panel 1 is the hint area and panel 2 the fair panel.
    void statusBarAndHints()
    {
        Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(8, 5, 0)));
        MDIMain main;
        main.load();
        QCOMPARE(main.statusPanel(1)->toolTip(), QStringLiteral("系统提示区"));
        QCOMPARE(main.statusPanelText(4), QStringLiteral("2026-12-14"));
        QCOMPARE(main.statusPanelText(3), QStringLiteral("08:05"));
        // setHint writes panel 1; setStatusPanel writes any panel by index.
        main.setHint(QStringLiteral("登录人：张三"));
        main.setStatusPanel(2, QStringLiteral("0001-春季展"));
        QCOMPARE(main.statusPanelText(1), QStringLiteral("登录人：张三"));
        QCOMPARE(main.statusPanelText(2), QStringLiteral("0001-春季展"));
        // The fair panel takes the room the others leave.
        main.resize(1000, 600);
        main.show();
        // Waits for the layout after show; in a 1000-pixel window panel 2 must stretch past 500
        // while panel 1 keeps a fixed 100.
        QTRY_VERIFY(main.statusPanel(2)->width() > 500);
        QCOMPARE(main.statusPanel(1)->width(), 100);
        // Unpins the clock with an invalid QDateTime so later cases are not affected.
        Clock::setFixed(QDateTime());
    }

    // Every window that opens maximised does so also when the active child is not maximised
    // (the area alone would open it at its own size then).
    void windowsOpenMaximised_data()
    {
        // One row per window expected to open maximised, 23 in all.
        QTest::addColumn<QString>("name");
        for (const char *name :
             {"frmArea", "frmSampleClass", "frmCompanyType", "frmScene", "frmBusiness", "frmCompanyClass",
              "frmActiveClass", "frmActive", "frmResource", "frmActiveResource", "frmFairdex", "frmCompany",
              "frmCompanyActive", "frmCharge", "frmQueryCharge", "frmInvite", "frmSample", "frmPersonal",
              "frmQueryFairTotal", "frmActiveQuery", "frmResourceQuery", "frmQueryActiveTotal",
              "frmOperatorPurview"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    // Uses a test database and the program's real window registrations. It first opens frmQuery
    // unmaximised so the active child is not maximised when the window under test opens.
    void windowsOpenMaximised()
    {
        QFETCH(QString, name);
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        registerAllWindows();
        MDIMain main;
        WindowDriver drive(&main);
        drive.activate();
        QWidget *plain = main.showChild(QStringLiteral("frmQuery"));
        auto *plainSub = qobject_cast<QMdiSubWindow *>(plain->parentWidget());
        QVERIFY(!plainSub->isMaximized());
        QWidget *w = main.showChild(name);
        QVERIFY(w);
        auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
        QVERIFY(sub);
        // Maximising may finish only after events are processed, hence QTRY.
        QTRY_VERIFY(sub->isMaximized());
        // Restored by the user, the frame shows the window, not just its title bar.
        sub->showNormal();
        QTRY_VERIFY(!sub->isMaximized());
        const QSize area = main.QObject::findChild<QMdiArea *>()->viewport()->size();
        // Each side must reach its minimum size hint or half the viewport, whichever is smaller;
        // for example, with an 800-pixel-wide viewport and a 300-pixel hint the width must be at
        // least 300, and with a 600-pixel hint it must be at least 400.
        QVERIFY2(w->width() >= qMin(w->minimumSizeHint().width(), area.width() / 2)
                     && w->height() >= qMin(w->minimumSizeHint().height(), area.height() / 2),
                 qPrintable(QStringLiteral("%1 x %2").arg(w->width()).arg(w->height())));
        main.closeAllChildren();
        // Real windows may show messages while opening, so they are cleared before the next row.
        scriptedDialogs().clear();
    }

    // The company-nature window's hint fits its panel and goes when the window closes.
    void windowHint()
    {
        // Opening the company-nature window replaces the hint in panel 1 with its own text.
        // Closing it restores the hint that was there before.
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        registerCodesWindows();
        MDIMain main;
        WindowDriver drive(&main);
        drive.activate();
        main.setHint(QStringLiteral("登录人：张三"));
        QWidget *natures = main.showChild(QStringLiteral("frmCompanyType"));
        const QString hint = QStringLiteral("对单位性质编码进行增加、删除、修改");
        QCOMPARE(main.statusPanelText(1), hint);
        QLabel *panel = main.statusPanel(1);
        // Width is checked against the text's pixel advance in the panel's own font, once the
        // layout has settled.
        QTRY_VERIFY(panel->width() >= panel->fontMetrics().horizontalAdvance(hint));
        natures->close();
        QTRY_VERIFY(!main.findChild(QStringLiteral("frmCompanyType")));
        QCOMPARE(main.statusPanelText(1), QStringLiteral("登录人：张三"));
        main.closeAllChildren();
    }

    void helpMenuOpensTheHelpBook()
    {
        MDIMain main;
        WindowDriver drive(&main);
        drive.activate();
        // Ctrl+H creates the help viewer singleton, which must open fair.html; cleanup() deletes
        // it.
        drive.press(Qt::Key_H, Qt::ControlModifier);
        QVERIFY(HelpViewer::instance());
        QCOMPARE(QFileInfo(HelpViewer::instance()->currentPage()).fileName(), QStringLiteral("fair.html"));
    }

    void quitClosesTheWindow()
    {
        MDIMain main;
        WindowDriver drive(&main);
        drive.activate();
        // Ctrl+Q must emit closing exactly once and hide the window.
        QSignalSpy closing(&main, &MDIMain::closing);
        drive.press(Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(closing.count(), 1);
        QVERIFY(!main.isVisible());
    }
};

// TestMainWindow is declared in this .cpp with Q_OBJECT, which is why the moc output is included
// right after.
FX_TEST_MAIN_NODB(TestMainWindow)
#include "tst_mainwindow.moc"
