#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"
#include "reports/tst_reportfixture.h"

#include "companies/frmFind.h"
#include "reports/OutputFieldGrid.h"
#include "reports/frmQueryActiveTotal.h"
#include "reports/frmSelect.h"
#include "ui/GridModel.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>

namespace {

using fxtest::child;

// The report window in a main window's MDI area beside another child window.
struct Opened : MdiWindow<frmQueryActiveTotal>
{
    void click(const char *name) { child<QPushButton>(w, name)->click(); }
    void chooseType(const QString &code)
    {
        auto *c = child<QComboBox>(w, "cboActiveClass");
        const int i = c->findData(code);
        QVERIFY(i >= 0);
        c->setCurrentIndex(i);
        w->activeClassChosen(i);
    }
    void chooseOrder(const QString &caption)
    {
        auto *c = child<QComboBox>(w, "cboOrder");
        c->setCurrentIndex(c->findText(caption));
        QVERIFY(c->currentIndex() >= 0);
    }
    // Ticks only the rows of these captions in both output grids.
    void tickOnly(const QStringList &captions)
    {
        for (const char *name : {"gridOut", "gridOut1"}) {
            auto *g = child<OutputFieldGrid>(w, name);
            const QVector<OutputField> f = g->fields();
            for (int r = 0; r < f.size(); ++r)
                g->setTicked(r, captions.contains(f.at(r).caption));
        }
    }
    GridModel *result() const { return gridModel(child<QTableView>(w, "gridList")); }
    QStringList headers() const
    {
        QStringList out;
        for (int c = 0; c < result()->columnCount(); ++c)
            out << result()->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < result()->rowCount(); ++r)
            out << result()->cellText(r, c);
        return out;
    }
    QString fairText() const { return child<QComboBox>(w, "cboFairID")->currentText(); }
};

} // namespace

class ReportWindowTest : public DbTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(freshDb());
        rfx::filledAndSignedIn();
    }
    void cleanup()
    {
        rfx::closeSharedDialogs();
        DbTestCase::cleanup();
    }

    // The grids of a type, the checks before a report, and the report itself.
    void buildingAReport()
    {
        Opened o;
        QCOMPARE(o.fairText(), QStringLiteral("春季展"));
        o.click("cmdOk");
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("必须选择一个活动类型"));
        o.chooseType("02");
        QCOMPARE(child<OutputFieldGrid>(o.w, "gridOut")->fieldCount(), 6);
        QCOMPARE(child<OutputFieldGrid>(o.w, "gridOut1")->fieldCount(), 3);
        QCOMPARE(child<QComboBox>(o.w, "cboOrder")->count(), 6);
        o.chooseType("01");
        QCOMPARE(child<OutputFieldGrid>(o.w, "gridOut")->fieldCount(), 10);
        QCOMPARE(child<OutputFieldGrid>(o.w, "gridOut1")->fieldCount(), 4);
        QCOMPARE(child<QComboBox>(o.w, "cboOrder")->count(), 11);
        o.click("cmdOk");
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("必须选择一个排序对象"));
        o.chooseOrder(QStringLiteral("金额"));
        child<QRadioButton>(o.w, "optDESC")->setChecked(true);
        o.click("cmdOk");
        QCOMPARE(o.headers().size(), 1 + 10 + 4);
        QCOMPARE(o.headers().mid(0, 2), (QStringList{"单位", "活动明细代码"}));
        QVERIFY(o.headers().contains(rfx::kOddName));
        QVERIFY(o.headers().contains(rfx::kLongName));
        QCOMPARE(o.column(1), (QStringList{rfx::d3(), rfx::d2(), rfx::d1()}));
        QCOMPARE(child<QTabWidget>(o.w, "SSTab1")->currentIndex(), 1);
        QCOMPARE(child<QTableView>(o.w, "gridList")->columnWidth(4), 100); // 单价
        // Every fair when the fair text is erased; nothing ticked: an empty grid and no message.
        child<QComboBox>(o.w, "cboFairID")->setEditText(QString());
        o.tickOnly({QStringLiteral("活动明细代码")});
        o.click("cmdOk");
        QCOMPARE(o.column(1), (QStringList{rfx::d3(), rfx::d2(), rfx::d1(), rfx::d4(), rfx::d5()}));
        const int messages = int(scriptedDialogs().calls.size());
        o.tickOnly({});
        o.click("cmdOk");
        QCOMPARE(o.result()->columnCount(), 0);
        QCOMPARE(int(scriptedDialogs().calls.size()), messages);
        // A type again: every row ticked, no order.
        o.chooseType("01");
        QVERIFY(child<OutputFieldGrid>(o.w, "gridOut")->isTicked(0));
        QCOMPARE(child<QComboBox>(o.w, "cboOrder")->currentIndex(), -1);
    }

    // The field filter: yellow until 清除条件, kept over a type change, and a filter naming a field
    // the new type lacks gives the message until it is cleared.
    void fieldFilter()
    {
        Opened o;
        o.click("cmdSelect");
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("请先选择一个活动类型！"));
        o.chooseType("01");
        o.chooseOrder(QStringLiteral("活动明细代码"));
        o.tickOnly({QStringLiteral("活动明细代码")});
        o.w->setActiveWhere(QStringLiteral("a.Field0001 = 'red'"));
        QVERIFY(child<QPushButton>(o.w, "cmdClear2")->styleSheet().contains(QStringLiteral("255, 255, 128")));
        o.activate();
        o.click("cmdOk");
        QCOMPARE(o.column(1), QStringList{rfx::d1()});
        o.chooseType("02");
        o.chooseOrder(QStringLiteral("活动明细代码"));
        o.click("cmdOk");
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("请在活动定义中选择生成基表！"));
        QCOMPARE(o.result()->columnCount(), 0);
        o.click("cmdClear2");
        QVERIFY(child<QPushButton>(o.w, "cmdClear2")->styleSheet().isEmpty());
        QVERIFY(o.w->strActiveWhere.isEmpty());
        const int messages = int(scriptedDialogs().calls.size());
        o.click("cmdOk");
        QCOMPARE(int(scriptedDialogs().calls.size()), messages);
    }

    // The company filter holds after frmFind's 确定 (closing a dialog is no activation); another
    // child and back drops it and puts the fair back; the field filter stays.
    void activation()
    {
        Opened o;
        o.chooseType("01");
        o.chooseOrder(QStringLiteral("活动明细代码"));
        o.tickOnly({QStringLiteral("活动明细代码")});
        child<QComboBox>(o.w, "cboFairID")->setEditText(QString());
        o.w->setActiveWhere(QStringLiteral("a.amount >= 1"));
        QTimer::singleShot(0, [] {
            frmFind *f = frmFind::existing();
            QVERIFY(f);
            companyfilter::ConditionLine line;
            line.item = 10; // 单位代码
            line.relation = companyfilter::Relation::Equal;
            line.value = QStringLiteral("0000000002");
            line.shownValue = line.value;
            auto *entry = new QListWidgetItem(companyfilter::shownText(line, true));
            entry->setData(Qt::UserRole, QVariant::fromValue(line));
            f->findChild<QListWidget *>(QStringLiteral("lstResult"))->addItem(entry);
            f->cmdFind_Click();
        });
        o.click("cmdSelectCompany");
        QVERIFY(!o.w->strCompanyWhere.isEmpty());
        o.click("cmdOk");
        QCOMPARE(o.column(1), (QStringList{rfx::d3(), rfx::d4()}));
        o.activate();
        QVERIFY(o.w->strCompanyWhere.isEmpty());
        QCOMPARE(o.fairText(), QStringLiteral("春季展"));
        QCOMPARE(o.w->strActiveWhere, QStringLiteral("a.amount >= 1"));
        QCOMPARE(frmFind::existing()->findChild<QListWidget *>(QStringLiteral("lstResult"))->count(), 0);
        o.click("cmdOk");
        QCOMPARE(o.column(1), (QStringList{rfx::d1(), rfx::d2(), rfx::d3()}));
    }

    // Saved reports: a name with a quote saved, reopened with its captions after the choices
    // changed, refused twice, deleted by the administrator only.
    void savedReports()
    {
        Opened o;
        o.chooseType("01");
        o.chooseOrder(QStringLiteral("活动明细代码"));
        o.tickOnly({QStringLiteral("活动明细代码"), rfx::kOddName, rfx::kLongName});
        o.click("Command1");
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("请输入一个报表名称!"));
        const QString name = QStringLiteral("O'Neil 报表");
        child<QLineEdit>(o.w, "TxtRepoName")->setText(name);
        o.click("Command1");
        auto *list = child<QTableView>(o.w, "gridReport");
        QCOMPARE(gridModel(list)->rowCount(), 1);
        o.click("Command1");
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("报表名称有重复，请重新输入！"));
        QCOMPARE(rfx::count(QStringLiteral("SELECT count(*) FROM queryreport")), 1);
        // Other choices now; the saved report shows its own rows and captions.
        o.chooseType("02");
        child<QComboBox>(o.w, "cboFairID")->setEditText(QString());
        setGridCurrentRow(list, 0);
        QCOMPARE(o.headers(), (QStringList{"单位", "活动明细代码", rfx::kOddName, rfx::kLongName}));
        QCOMPARE(o.column(1), (QStringList{rfx::d1(), rfx::d2(), rfx::d3()}));
        QCOMPARE(child<QTableView>(o.w, "gridList")->property("caption").toString(), name);
        // Only the administrator deletes, after a Yes.
        QVERIFY(rfx::run(QStringLiteral("INSERT INTO Operator (OperatorID, OperatorName) VALUES ('02', '张三')")));
        gOperatorID = QStringLiteral("02");
        gOperatorName = QStringLiteral("管理员"); // the stored row decides, not the name in memory
        o.click("Command2");
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("只有管理员权限！"));
        gOperatorID = QStringLiteral("01");
        scriptedDialogs().answers.enqueue(MsgResult::No);
        o.click("Command2");
        QCOMPARE(gridModel(list)->rowCount(), 1);
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        o.click("Command2");
        QCOMPARE(gridModel(list)->rowCount(), 0);
        QCOMPARE(rfx::count(QStringLiteral("SELECT count(*) FROM queryreport")), 0);
        const int messages = int(scriptedDialogs().calls.size());
        o.click("Command2"); // an empty list: nothing at all for the administrator
        QCOMPARE(int(scriptedDialogs().calls.size()), messages);
        // Anyone else is told first, whether or not there is a report to delete.
        gOperatorID = QStringLiteral("02");
        o.click("Command2");
        QCOMPARE(int(scriptedDialogs().calls.size()), messages + 1);
        WindowDriver::expectMessage(QStringLiteral("只有管理员权限！"), QStringLiteral("提示"), MsgIcon::Warning);
        gOperatorID = QStringLiteral("01");
    }

    // Stored texts planted in queryreport, opened by clicking their rows: the refusal or the
    // engine's reason shows, and nothing of them runs.
    void reopenGuard()
    {
        QVERIFY(rfx::run(QStringLiteral("CREATE TABLE victim (x integer)")));
        QVERIFY(rfx::run(QStringLiteral("INSERT INTO victim (x) VALUES (1), (2)")));
        QVERIFY(rfx::run(QStringLiteral("INSERT INTO queryreport (reportname, reportstring) VALUES (?, ?), (?, ?), (?, ?), (?, ?)"),
                         {QStringLiteral("a"), QStringLiteral("select 1; delete from victim"),
                          QStringLiteral("b"), QStringLiteral("select x from nowhere"),
                          QStringLiteral("c"), QStringLiteral("select 'a;b' AS x"),
                          QStringLiteral("d"), QStringLiteral("select E'\\''; commit; delete from victim; select E'\\''")}));
        Opened o;
        auto *list = child<QTableView>(o.w, "gridReport");
        QCOMPARE(gridModel(list)->rowCount(), 4);
        QCOMPARE(o.result()->columnCount(), 0); // binding the list opens nothing
        const QString refusal = QStringLiteral("报表查询语句不是单一的SELECT语句，不能打开！");
        for (int r = 0; r < 4; ++r) {
            const QString name = gridModel(list)->cellText(r, 0);
            const int shown = int(scriptedDialogs().calls.size());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(gridModel(list)->index(r, 0)).center());
            if (name == QLatin1String("c")) {
                QCOMPARE(int(scriptedDialogs().calls.size()), shown);
                QCOMPARE(o.column(0), QStringList{QStringLiteral("a;b")});
                continue;
            }
            QCOMPARE(int(scriptedDialogs().calls.size()), shown + 1);
            if (name == QLatin1String("b")) {
                // The engine's own words about the missing table.
                QVERIFY2(scriptedDialogs().last().text.startsWith(QStringLiteral("操作没有取得成功，可能的原因是：")),
                         qPrintable(scriptedDialogs().last().text));
                QVERIFY2(scriptedDialogs().last().text.contains(QLatin1String("nowhere")), qPrintable(scriptedDialogs().last().text));
            } else {
                QCOMPARE(scriptedDialogs().last().text, refusal);
            }
            QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
            QCOMPARE(o.result()->rowCount(), 0);
        }
        QCOMPARE(rfx::count(QStringLiteral("SELECT count(*) FROM victim")), 2);
        QCOMPARE(rfx::count(QStringLiteral("SELECT count(*) FROM queryreport")), 4);
        QVERIFY(rfx::run(QStringLiteral("DELETE FROM victim WHERE x = 2"))); // and the connection writes
    }

    // Opened into an empty workspace, the window's list of saved reports takes the focus; it has
    // no current row then and reopens nothing. Moving to a row reopens it, and so does
    // a double-click.
    void openingReopensNothing()
    {
        QVERIFY(rfx::run(QStringLiteral("INSERT INTO queryreport (reportname, reportstring) VALUES (?, ?), (?, ?)"),
                         {QStringLiteral("a"), QStringLiteral("select 1; select 2"), QStringLiteral("b"),
                          QStringLiteral("select 'x' AS y")}));
        QMdiArea area;
        auto *w = new frmQueryActiveTotal;
        QMdiSubWindow *sub = area.addSubWindow(w);
        area.resize(1400, 900);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        area.setActiveSubWindow(sub);
        area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&area, 30000));
        auto *list = child<QTableView>(w, "gridReport");
        QCOMPARE(gridModel(list)->rowCount(), 2);
        // The list takes the focus (here by Tab from the tab bar).
        for (int i = 0; i < 5 && QApplication::focusWidget() != list; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list));
        QCOMPARE(scriptedDialogs().messages(), QStringList());
        QCOMPARE(gridModel(child<QTableView>(w, "gridList"))->columnCount(), 0);
        // The first row by the mouse: the planted text is refused.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(gridModel(list)->index(0, 0)).center());
        QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("报表查询语句不是单一的SELECT语句，不能打开！")});
        // Down to the next row by the keyboard: reopened and shown.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(scriptedDialogs().messages().size(), 1);
        QCOMPARE(gridModel(child<QTableView>(w, "gridList"))->cellText(0, 0), QStringLiteral("x"));
        // A double-click shows the result tab.
        WindowDriver(w).doubleClickCell(QStringLiteral("gridReport"), 1, QStringLiteral("报表名称"));
        QCOMPARE(child<QTabWidget>(w, "SSTab1")->currentIndex(), 1);
    }
};

FX_TEST_MAIN(ReportWindowTest)
#include "tst_reportwindow.moc"
