/*
 * Tests the shared behaviour of record windows: the toolbar's keys and tips, how each command is
 * passed to the window's overridable steps, the texts shown when a delete is refused or a
 * statement fails, activation, the status-bar hint, and keyboard focus. ProbeWindow records each
 * step it is asked to run in its log and answers from its public flags, so each test compares that
 * log with the steps it expects. FieldsWindow supplies four text boxes for the focus tests. A
 * FakeWindowHost is installed once for the whole class, and the scripted dialogs and the host's
 * records are cleared before each test, so every test counts only its own messages.
 */
#include "support/FakeWindowHost.h"
#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"

#include "core/Sql.h"
#include "ui/GridModel.h"
#include "ui/RecordWindow.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A record window whose steps write what they are asked into a log and answer as told.
class ProbeWindow : public RecordWindow
{
public:
    // Each overridden step appends its own name here, in the order it is called.
    QStringList log;
    // The answers the steps return. All are true by default, so a command runs through to its end;
    // tabTakes is false, so the tabs decline every key.
    bool newOk = true, checkOk = true, storeOk = true, confirmOk = true, removeOk = true, tabTakes = false;
    // What deleteBlockers returns. False means the window could not read the tests, and the delete
    // must stop right after "blockers".
    bool blockersRead = true;
    // The reasons deleteBlockers hands out. An empty list lets the delete go on to the
    // confirmation.
    QStringList blockers;

    // The list grid has three rows, so the moves have room: MoveLast reaches row 2. With withTabs,
    // two tabs are registered through setTabs, and every key is offered to the open tab first.
    explicit ProbeWindow(bool withTabs = false)
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(createToolbar(standardToolButtons(true)));
        auto *grid = new QTableView(this);
        grid->setObjectName(QStringLiteral("gridList"));
        gridModel(grid)->setRows({QStringLiteral("代码")}, {{QStringLiteral("01")}, {QStringLiteral("02")}, {QStringLiteral("03")}});
        setListGrid(grid);
        layout->addWidget(grid);
        if (withTabs) {
            auto *tabs = new QTabWidget(this);
            tabs->addTab(new QWidget, QStringLiteral("一"));
            tabs->addTab(new QWidget, QStringLiteral("二"));
            setTabs(tabs);
            layout->addWidget(tabs);
        }
        // The text activationHintAndReturn expects in host.hint after activation.
        setHint(QStringLiteral("本窗口的提示"));
    }
    QTableView *grid() const { return listGrid(); }
    using RecordWindow::storeSucceeded;
    using RecordWindow::deleteSucceeded;

protected:
    // Logs "tab<index>:<key>". Returning tabTakes = true ends the command before any of the
    // window's own steps run.
    bool tabCommand(const QString &key, int tab) override
    {
        log << QStringLiteral("tab%1:%2").arg(tab).arg(key);
        return tabTakes;
    }
    // The comma operator appends to the log first, then returns the flag; the steps below use the
    // same pattern.
    bool onNew() override { return log << QStringLiteral("new"), newOk; }
    bool check() override { return log << QStringLiteral("check"), checkOk; }
    bool store() override { return log << QStringLiteral("store"), storeOk; }
    void onAbandonNew() override { log << QStringLiteral("abandon"); }
    // Writes the reasons through the pointer. The return value says whether they could be read,
    // not whether the delete is allowed.
    bool deleteBlockers(QStringList *reasons) override
    {
        log << QStringLiteral("blockers");
        *reasons = blockers;
        return blockersRead;
    }
    bool confirmDelete() override { return log << QStringLiteral("confirm"), confirmOk; }
    bool removeRecord() override { return log << QStringLiteral("remove"), removeOk; }
    void afterDelete() override { log << QStringLiteral("afterDelete"); }
    void onRefresh() override { log << QStringLiteral("refresh"); }
    void onCommand(const QString &key) override { log << QStringLiteral("other:") + key; }
    // Logs the grid's current row, so a move or an undo shows up as "row0", "row1" and so on.
    void afterRowChange() override
    {
        log << QStringLiteral("row%1").arg(gridCurrentRow(listGrid()));
    }
    void onActivate() override { log << QStringLiteral("activate"); }
};

// A record window of four text boxes e0..e3 (in this order) under its toolbar.
class FieldsWindow : public RecordWindow
{
public:
    // The boxes are added after the toolbar in the order e0 to e3, and the keyboard tests expect
    // focus to go round them in this order.
    FieldsWindow()
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(createToolbar(standardToolButtons(true)));
        for (int i = 0; i < 4; ++i) {
            auto *e = new QLineEdit(this);
            e->setObjectName(QStringLiteral("e%1").arg(i));
            layout->addWidget(e);
        }
    }
    QLineEdit *field(int i) const { return findChild<QLineEdit *>(QStringLiteral("e%1").arg(i)); }
};

// Returns an empty string when no widget has the focus.
QString focusName()
{
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

} // namespace

// The host member is the window host for every test; the tests read its hint and clear its
// records.
class TestRecordWindow : public FxTestCase
{
    Q_OBJECT
    FakeWindowHost host;

private slots:
    // The host is installed before any window is built, and cleanupTestCase removes it so no
    // window is left pointing at it.
    void initTestCase() { setWindowHost(&host); }
    void cleanupTestCase() { setWindowHost(nullptr); }
    void init()
    {
        scriptedDialogs().clear();
        host.clearRecords();
    }

    // Separators are skipped. The keys, their order and their tips are fixed, and so is the
    // toolbar's object name.
    void toolbar()
    {
        ProbeWindow w;
        QStringList keys;
        for (QAction *a : w.toolbar()->actions())
            if (!a->isSeparator())
                keys << a->objectName() + QLatin1Char('=') + a->toolTip();
        QCOMPARE(keys, (QStringList{"MoveFirst=第一条", "MovePrevious=前一条", "MoveNext=下一条", "MoveLast=最后一条",
                                    "new=增加新记录", "undo=撤消键入", "save=保存记录", "delete=删除记录", "refresh=刷新",
                                    "print=打印", "help=帮助", "return=返回上级菜单"}));
        QCOMPARE(w.toolbar()->objectName(), QStringLiteral("Toolbar1"));
    }

    // Each command as a sequence of keys, the answers of the steps, and what ran.
    void dispatch_data()
    {
        // Columns: the keys pressed in order, a setup that names one flag to set false, the
        // expected log, and whether the window is still adding at the end.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("adding");
        QTest::newRow("new") << QStringList{"new"} << "" << QStringList{"new"} << true;
        // A second "new" logs nothing, because the window is already adding.
        QTest::newRow("new twice") << QStringList{"new", "new"} << "" << QStringList{"new"} << true;
        QTest::newRow("new refused") << QStringList{"new"} << "newOk=0" << QStringList{"new"} << false;
        QTest::newRow("save") << QStringList{"new", "save"} << "" << QStringList{"new", "check", "store"} << false;
        // A refusal by check and a failed store both leave the window adding, so the clerk's input
        // is kept.
        QTest::newRow("save refused by check") << QStringList{"new", "save"} << "checkOk=0" << QStringList{"new", "check"} << true;
        QTest::newRow("save failed") << QStringList{"new", "save"} << "storeOk=0" << QStringList{"new", "check", "store"} << true;
        // Undo ends adding and goes back to row 0, the row that was current before "new".
        QTest::newRow("undo") << QStringList{"new", "undo"} << "" << QStringList{"new", "row0"} << false;
        // While adding, "delete" only abandons the new record and runs none of the delete steps;
        // the window is still expected to report adding afterwards.
        QTest::newRow("delete while adding") << QStringList{"new", "delete"} << "" << QStringList{"new", "abandon"} << true;
        QTest::newRow("delete") << QStringList{"delete"} << "" << QStringList{"blockers", "confirm", "remove", "afterDelete"} << false;
        QTest::newRow("delete not confirmed") << QStringList{"delete"} << "confirmOk=0" << QStringList{"blockers", "confirm"} << false;
        QTest::newRow("delete failed") << QStringList{"delete"} << "removeOk=0" << QStringList{"blockers", "confirm", "remove"} << false;
        // The tests could not be read (told by the window): nothing is asked or deleted.
        QTest::newRow("delete tests unread") << QStringList{"delete"} << "blockersRead=0" << QStringList{"blockers"} << false;
        // "paste" is not a toolbar key: runCommand returns false and nothing is logged.
        QTest::newRow("refresh, other key") << QStringList{"refresh", "paste"} << "" << QStringList{"refresh"} << false;
        // Starting at row 0: MoveLast gives 2, MovePrevious 1, MoveFirst 0. MoveFirst again still
        // logs row 0, and MoveNext gives 1.
        QTest::newRow("moves") << QStringList{"MoveLast", "MovePrevious", "MoveFirst", "MoveFirst", "MoveNext"} << ""
                               << QStringList{"row2", "row1", "row0", "row0", "row1"} << false;
        QTest::newRow("a move ends adding") << QStringList{"new", "MoveNext"} << "" << QStringList{"new", "row1"} << false;
    }
    void dispatch()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, setup);
        QFETCH(QStringList, steps);
        QFETCH(bool, adding);
        ProbeWindow w;
        // Setting the row first and then clearing the log keeps anything logged during setup out
        // of the comparison.
        setGridCurrentRow(w.grid(), 0);
        w.log.clear();
        // Each flag turns false only when the setup names that flag, so a blank setup leaves every
        // step answering yes.
        w.newOk = setup != QLatin1String("newOk=0");
        w.checkOk = setup != QLatin1String("checkOk=0");
        w.storeOk = setup != QLatin1String("storeOk=0");
        w.confirmOk = setup != QLatin1String("confirmOk=0");
        w.removeOk = setup != QLatin1String("removeOk=0");
        w.blockersRead = setup != QLatin1String("blockersRead=0");
        // Keys the toolbar has are triggered as clicks; any other key goes to runCommand, which
        // must refuse it.
        for (const QString &key : keys) {
            QAction *a = w.toolbarButton(key);
            if (a)
                a->trigger();
            else
                QVERIFY(!w.runCommand(key)); // the toolbar has no such key: nothing runs
        }
        QCOMPARE(w.log, steps);
        QCOMPARE(w.isAdding(), adding);
        // None of these rows shows a dialog.
        QVERIFY(scriptedDialogs().calls.isEmpty());
    }

    // The reasons a delete is refused are shown together, in order, and nothing is asked.
    void deleteRefusal()
    {
        ProbeWindow w;
        setGridCurrentRow(w.grid(), 1);
        w.log.clear();
        // The reasons are expected joined in order, followed by "不能删除!", with the title "提示 "
        // (which ends in a space) and a warning icon.
        w.blockers = QStringList{QStringLiteral("已有活动定义、"), QStringLiteral("已有单位活动、")};
        w.runCommand(QStringLiteral("delete"));
        QCOMPARE(w.log, QStringList{"blockers"});
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("已有活动定义、已有单位活动、不能删除!"));
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示 "));
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
        // No current row: nothing to delete, nothing asked.
        setGridCurrentRow(w.grid(), -1);
        w.log.clear();
        w.runCommand(QStringLiteral("delete"));
        QVERIFY(w.log.isEmpty());
    }

    // A disabled button does nothing when clicked or forwarded; code still runs the command.
    void disabledButton()
    {
        ProbeWindow w;
        w.log.clear();
        QAction *refresh = w.toolbarButton(QStringLiteral("refresh"));
        refresh->setEnabled(false);
        // The click handler ignores a disabled action, but runCommand still runs the command.
        w.Toolbar1_ButtonClick(refresh);
        QVERIFY(w.log.isEmpty());
        QVERIFY(w.runCommand(QStringLiteral("refresh")));
        QCOMPARE(w.log, QStringList{"refresh"});
    }

    // With tabs every key first asks the open tab; a tab that takes the key ends the command.
    void tabDispatch()
    {
        ProbeWindow w(true);
        w.log.clear();
        // Tab 1 declines "save", so the window's own check and store run after it.
        w.tabs()->setCurrentIndex(1);
        w.runCommand(QStringLiteral("save"));
        QCOMPARE(w.log, (QStringList{"tab1:save", "check", "store"}));
        w.log.clear();
        // Once the tab takes the key, onNew never runs and the window does not start adding.
        w.tabTakes = true;
        w.tabs()->setCurrentIndex(0);
        w.runCommand(QStringLiteral("new"));
        QCOMPARE(w.log, QStringList{"tab0:new"});
        QVERIFY(!w.isAdding());
    }

    void statementResults_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("isDelete");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("message"); // start of the text, then the title
        QTest::addColumn<QString>("title");
        // Each row gives a statement's ok flag and its rows affected, whether it was a delete, the
        // expected success, and the start of the message and its title.
        QTest::newRow("update") << true << 1 << false << true << "" << "";
        QTest::newRow("insert") << true << 1 << false << true << "" << "";
        QTest::newRow("update matched nothing") << true << 0 << false << false
                                                << "提交没有取得成功，可能的原因是：该记录已被其他用户修改或删除，请刷新后再试。" << "提示";
        QTest::newRow("update failed") << false << -1 << false << false << "提交没有取得成功，可能的原因是：" << "提示";
        QTest::newRow("delete matched nothing") << true << 0 << true << false
                                                << "提交没有取得成功，可能的原因是：该记录已被其他用户修改或删除，请刷新后再试。" << "提示";
        // A failed delete uses different wording and the title "提示 " with a trailing space; the
        // store failures use "提示" without it.
        QTest::newRow("delete failed") << false << -1 << true << false << "操作没有取得成功，可能的原因是：" << "提示 ";
    }
    void statementResults()
    {
        QFETCH(bool, ok);
        QFETCH(int, rows);
        QFETCH(bool, isDelete);
        QFETCH(bool, stored);
        QFETCH(QString, message);
        QFETCH(QString, title);
        SqlResult r;
        r.ok = ok;
        r.rowsAffected = rows;
        // Only the "insert" row passes false as storeSucceeded's second argument. It shares its ok
        // and rows values with "update", and both must succeed without a message.
        const bool isInsert = QByteArray(QTest::currentDataTag()) == "insert";
        QCOMPARE(isDelete ? ProbeWindow::deleteSucceeded(r) : ProbeWindow::storeSucceeded(r, !isInsert), stored);
        if (message.isEmpty()) {
            QVERIFY(scriptedDialogs().calls.isEmpty());
            return;
        }
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        // Only the start of the text is compared, because the failure texts continue past the part
        // these rows give.
        QVERIFY2(scriptedDialogs().last().text.startsWith(message), qPrintable(scriptedDialogs().last().text));
        QCOMPARE(scriptedDialogs().last().title, title);
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
    }

    // Activation is the MDI area's change of active child: neither a window that opens and
    // closes over it nor the program losing and regaining the focus counts. The hint goes
    // to the status bar on activation and away on "return".
    void activationHintAndReturn()
    {
        MdiWindow<ProbeWindow> m(new ProbeWindow, QSize(600, 400), false);
        QVERIFY(m.exposed);
        ProbeWindow *w = m.w;
        // The other subwindow is made active first, so switching back to m.sub is a real change of
        // the active child; the log is cleared between the two switches.
        m.area.setActiveSubWindow(m.other);
        w->log.clear();
        m.area.setActiveSubWindow(m.sub);
        QCOMPARE(w->log.filter(QStringLiteral("activate")), QStringList{"activate"});
        QCOMPARE(host.hint, QStringLiteral("本窗口的提示"));
        // A window that opens over this one and then closes must not log another "activate".
        QVERIFY(m.coverAndReturn());
        QCOMPARE(w->log.filter(QStringLiteral("activate")), QStringList{"activate"});
        m.activate();
        QCOMPARE(w->log.filter(QStringLiteral("activate")), (QStringList{"activate", "activate"}));
        // With WA_DeleteOnClose set, "return" closes and deletes the subwindow. The guard turns
        // null once that happens, and QTRY_VERIFY waits for it because the deletion may be
        // deferred.
        QPointer<QMdiSubWindow> guard(m.sub);
        m.sub->setAttribute(Qt::WA_DeleteOnClose);
        w->runCommand(QStringLiteral("return"));
        QTRY_VERIFY(!guard);
        QCOMPARE(host.hint, QString());
    }

    // Tab, Shift+Tab and the window's Enter (the keystroke Tab sent to the window) go round the
    // fields and back, in an MDI area and after a toolbar click that left the focus in place.
    void keyboardWrapsRound_data()
    {
        // -1 stands for a Tab key event posted to the window itself rather than to the focused
        // box.
        QTest::addColumn<int>("key");
        QTest::newRow("Tab") << int(Qt::Key_Tab);
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab);
        QTest::newRow("Tab to the window") << -1;
    }
    void keyboardWrapsRound()
    {
        QFETCH(int, key);
        MdiWindow<FieldsWindow> o;
        // Focus is put on e1 first; the toolbar click after it must not move the focus.
        QTest::mouseClick(o.w->field(1), Qt::LeftButton);
        QCOMPARE(focusName(), QStringLiteral("e1"));
        // A toolbar click leaves the focus where it is.
        auto *button = o.w->toolbar()->widgetForAction(o.w->toolbarButton(QStringLiteral("refresh")));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(focusName(), QStringLiteral("e1"));
        QStringList seen;
        // Eight presses make two full rounds of four fields. From e1, Tab goes e2 e3 e0 e1, and
        // Shift+Tab goes e0 e3 e2 e1.
        for (int i = 0; i < 8; ++i) {
            if (key < 0) {
                // The event is posted to the window, not to the focused box, so processEvents is
                // needed to deliver it before the focus is read.
                QCoreApplication::postEvent(o.w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
                QApplication::processEvents();
            } else {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                                key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            }
            seen << focusName();
        }
        const QString expected = key == Qt::Key_Backtab ? QStringLiteral("e0 e3 e2 e1 e0 e3 e2 e1")
                                                        : QStringLiteral("e2 e3 e0 e1 e2 e3 e0 e1");
        QCOMPARE(seen.join(QLatin1Char(' ')), expected);
    }

    // Into the window by Tab from a box outside it: the first field, though e2 had the focus when
    // the user left; a click back into the window still finds e2's place kept for the toolbar.
    void enteringByTabStartsAtTheFirstField()
    {
        // A plain top-level widget, not an MDI area, with a box outside the window placed before
        // it.
        QWidget top;
        auto *layout = new QVBoxLayout(&top);
        auto *outside = new QLineEdit(&top);
        outside->setObjectName(QStringLiteral("outside"));
        layout->addWidget(outside);
        auto *w = new FieldsWindow;
        layout->addWidget(w);
        top.show();
        QVERIFY(QTest::qWaitForWindowActive(&top));
        QTest::mouseClick(w->field(2), Qt::LeftButton);
        QCOMPARE(focusName(), QStringLiteral("e2"));
        QTest::mouseClick(outside, Qt::LeftButton);
        QCOMPARE(focusName(), QStringLiteral("outside"));
        // Tabbing in from outside lands on e0, not on e2, which had the focus when the user left.
        QTest::keyClick(outside, Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("e0"));
        // After a click into e3, a toolbar click must keep the focus on e3.
        QTest::mouseClick(w->field(3), Qt::LeftButton);
        auto *button = w->toolbar()->widgetForAction(w->toolbarButton(QStringLiteral("refresh")));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(focusName(), QStringLiteral("e3"));
    }
};

FX_TEST_MAIN_NODB(TestRecordWindow)
#include "tst_recordwindow.moc"
