/*
 * Drives the activity query window and the resource query window, both TypeQueryWindow, over the
 * fixture's fairs, companies and resources. fillData adds resource rows and detail lines. run does
 * what an operator does, in the same order: choose the type, untick output rows, pick the sort
 * column and direction, then press OK. The helpers read the result grid back by caption. The tests
 * cover the output rows each type offers, the warnings that refuse a query, the rows returned and
 * their order, the company box narrowing on Return, the code-and-name lists, sold and left
 * figures, export titles and the fair list's width.
 */
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"
#include "support/XlsxFixtures.h"

#include "ReportFixture.h"
#include "core/BaseMdl.h"
#include "core/workbook/Application.h"
#include "reports/OutputFieldGrid.h"
#include "reports/frmActiveQuery.h"
#include "reports/frmResourceQuery.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableView>

#include <memory>

using namespace reportfixture;

namespace {

const QString kOne = QStringLiteral("0000000001");
const QString kTwo = QStringLiteral("0000000002");
const QString kGone = QStringLiteral("0000000009"); // booked, then the company was deleted

// Keys of the detail lines below.
const QString d1 = kOne + QStringLiteral("0001010001");
// As strings the keys sort d1, d4, d3, d2, d5, d6, because the company part comes before the fair
// and the fair before the number.
const QString d4 = kOne + QStringLiteral("0001010002");
const QString d3 = kOne + QStringLiteral("0002010001");
const QString d2 = kTwo + QStringLiteral("0001010001");
const QString d5 = kTwo + QStringLiteral("0002010002");
const QString d6 = kGone + QStringLiteral("0001010001");

// Resources of type 01 and the lines booked on them.
bool fillData()
{
    // R001 sits at both fairs with the same offer of 10, and R002 has no MaxNo and exists only at
    // fair 0001. R003 offers 2 but is booked 5, R004's name carries a quote, _, % and a backslash,
    // and R005 has mixed case and no place or floor.
    const QString f1 = QStringLiteral("0001"), f2 = QStringLiteral("0002");
    // Booked: d1 3 and d2 2 of R001 at 0001, d3 4 of R001 at 0002, and d4 5 of R003. d5 is 1 of
    // R002 at 0002, where no R002 row exists, and d6 is 1 of R002 for a company missing from
    // Company.
    return build()
        && addResource(f1, QStringLiteral("R001"), QStringLiteral("标准展位"), 10, 100, QStringLiteral("个"), QStringLiteral("A区"), 1)
        && addResource(f2, QStringLiteral("R001"), QStringLiteral("标准展位"), 10, 100, QStringLiteral("个"), QStringLiteral("A区"), 1)
        && addResource(f1, QStringLiteral("R002"), QStringLiteral("光地"), {}, 50, QStringLiteral("平方米"), QStringLiteral("C区"), 1)
        && addResource(f1, QStringLiteral("R003"), QStringLiteral("特装"), 2, 300, QStringLiteral("个"), QStringLiteral("B区"), 2)
        && addResource(f2, QStringLiteral("R004"), QStringLiteral("O'Brien_%\\展"), 5, 10, QStringLiteral("个"), QStringLiteral("D区"), 3)
        && addResource(f1, QStringLiteral("R005"), QStringLiteral("AbC Booth"), 7, 20, QStringLiteral("个"))
        && addDetail(kOne, f1, QStringLiteral("0001"), QStringLiteral("R001"), 100, 3, QStringLiteral("1号馆"), 36)
        && addDetail(kTwo, f1, QStringLiteral("0001"), QStringLiteral("R001"), 90, 2, QStringLiteral("2号馆"), 18)
        && addDetail(kOne, f2, QStringLiteral("0001"), QStringLiteral("R001"), 100, 4)
        && addDetail(kOne, f1, QStringLiteral("0002"), QStringLiteral("R003"), 300, 5)
        && addDetail(kTwo, f2, QStringLiteral("0002"), QStringLiteral("R002"), 50, 1) // no R002 at fair 0002
        && addDetail(kGone, f1, QStringLiteral("0001"), QStringLiteral("R002"), 50, 1);
}

using fxtest::child;

// The resource query window, or the activity one.
std::unique_ptr<TypeQueryWindow> openQuery(bool resources)
{
    if (resources)
        return std::make_unique<frmResourceQuery>();
    return std::make_unique<frmActiveQuery>();
}

void untick(QWidget *w, const QStringList &captions)
{
    // Unticks by caption, so a caption not in the grid is simply ignored.
    auto *grid = child<OutputFieldGrid>(w, "gridOut");
    const QVector<OutputField> fields = grid->fields();
    for (int i = 0; i < fields.size(); ++i)
        if (captions.contains(fields.at(i).caption))
            grid->setTicked(i, false);
}

void setFair(QWidget *w, const QString &fair)
{
    auto *combo = child<QComboBox>(w, "cboFairID");
    // "login" leaves the fair preset by init, while an empty string erases the text so that no
    // fair applies.
    if (fair == QLatin1String("login"))
        return;
    if (fair.isEmpty())
        combo->setEditText(QString());
    else
        setComboCode(combo, fair);
}

QStringList headers(QWidget *w)
{
    GridModel *m = gridModel(child<QTableView>(w, "gridList"));
    QStringList h;
    for (int c = 0; c < m->columnCount(); ++c)
        h << m->headerData(c, Qt::Horizontal).toString();
    return h;
}

QStringList column(QWidget *w, const QString &caption)
{
    GridModel *m = gridModel(child<QTableView>(w, "gridList"));
    QStringList v;
    for (int r = 0; r < m->rowCount(); ++r)
        v << m->cellText(r, caption);
    return v;
}

// Runs the query of the type as the operator does, the output rows of these captions unticked.
void run(TypeQueryWindow *w, const QString &type, const QString &order, bool descending, const QStringList &unticked = {})
{
    // Order matters: choosing the type refills the output rows and clears the sort column, so
    // unticking and the sort choice must come after it.
    w->chooseType(type);
    untick(w, unticked);
    w->chooseOrder(order);
    child<QRadioButton>(w, descending ? "optDESC" : "optASC")->setChecked(true);
    w->cmdOk_Click();
}

} // namespace

class TestQueries : public DbTestCase
{
    Q_OBJECT
    ShownWorkbooks m_shown;

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        QVERIFY(freshDb());
        m_shown.clear();
        // The login fair, which both windows preselect in cboFairID.
        gFairID = QStringLiteral("0001");
        gFairName = QStringLiteral("春季展");
    }

    void outputRowsFollowTheType_data();
    void outputRowsFollowTheType();
    void refusals_data();
    void refusals();
    void activityRows_data();
    void activityRows();
    void companyComboNarrowsOnEnter();
    void listsShowCodeAndName_data();
    void listsShowCodeAndName();
    void resourceFigures_data();
    void resourceFigures();
    void exports();
    void fairListShowsCodeAndName_data();
    void fairListShowsCodeAndName();
};

void TestQueries::outputRowsFollowTheType_data()
{
    QTest::addColumn<bool>("resources");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("gridRows");
    QTest::addColumn<int>("orderRows");
    // Activity type 02 has only the six fixed rows, and type 01 adds its two fields. The resource
    // window has seven fixed rows, and its sort box holds two fewer because 销售数量 and 剩余数量 are left
    // out.
    QTest::newRow("activity, no fields") << false << "02" << 6 << 6;
    QTest::newRow("activity, two fields") << false << "01" << 8 << 8;
    QTest::newRow("resource, no fields") << true << "02" << 7 << 5;
    QTest::newRow("resource, two fields") << true << "01" << 9 << 7;
}

void TestQueries::outputRowsFollowTheType()
{
    QFETCH(bool, resources);
    QFETCH(QString, type);
    QFETCH(int, gridRows);
    QFETCH(int, orderRows);
    QVERIFY(build());
    const std::unique_ptr<TypeQueryWindow> w = openQuery(resources);
    QCOMPARE(child<QComboBox>(w.get(), "cboFairID")->currentText(), QStringLiteral("春季展"));
    QCOMPARE(w->fairCode(), QStringLiteral("0001"));
    QVERIFY(child<QRadioButton>(w.get(), "optASC")->isChecked());

    auto *grid = child<OutputFieldGrid>(w.get(), "gridOut");
    auto *order = child<QComboBox>(w.get(), "cboOrder");
    w->chooseType(type);
    QCOMPARE(grid->fieldCount(), gridRows);
    QCOMPARE(order->count(), orderRows);
    if (resources) {
        QCOMPARE(order->findText(QStringLiteral("销售数量")), -1);
        QCOMPARE(order->findText(QStringLiteral("剩余数量")), -1);
    }
    // Choosing the type again ticks every row and clears the sort column.
    untick(w.get(), {QStringLiteral("单价"), QStringLiteral("资源名称")});
    w->chooseOrder(QStringLiteral("资源代码"));
    QVERIFY(!comboCode(order).isEmpty());
    w->chooseType(type);
    for (int r = 0; r < grid->fieldCount(); ++r)
        QVERIFY(grid->isTicked(r));
    QVERIFY(comboCode(order).isEmpty());
    QVERIFY(order->currentText().isEmpty());
    w->cmdOk_Click();
    // With the sort column cleared, OK refuses with the sort warning.
    QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("必须选择一个排序对象")});
}

void TestQueries::refusals_data()
{
    QTest::addColumn<bool>("resources");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("message");
    for (bool res : {false, true}) {
        const char *w = res ? "resource: " : "activity: ";
        QTest::newRow(qPrintable(QString::fromLatin1(w) + "no type")) << res << "" << "" << "必须选择一个活动类型";
        QTest::newRow(qPrintable(QString::fromLatin1(w) + "no order")) << res << "01" << "" << "必须选择一个排序对象";
        // build generates tables only for type 01, so type 02 passes both checks and fails at this
        // one.
        QTest::newRow(qPrintable(QString::fromLatin1(w) + "tables missing")) << res << "02" << "资源代码"
                                                                            << "请在活动定义中选择生成基表！";
    }
}

void TestQueries::refusals()
{
    QFETCH(bool, resources);
    QFETCH(QString, type);
    QFETCH(QString, order);
    QFETCH(QString, message);
    QVERIFY(fillData());
    const std::unique_ptr<TypeQueryWindow> w = openQuery(resources);
    // A result already shown goes when the type changes, and when a query passes the two
    // checks and then fails.
    run(w.get(), QStringLiteral("01"), QStringLiteral("资源代码"), false);
    QVERIFY(gridModel(child<QTableView>(w.get(), "gridList"))->rowCount() > 0);
    scriptedDialogs().clear();
    if (!type.isEmpty())
        w->chooseType(type);
    else
        child<QComboBox>(w.get(), "cboActiveClass")->setCurrentIndex(-1);
    if (!order.isEmpty())
        w->chooseOrder(order);
    w->cmdOk_Click();
    QCOMPARE(scriptedDialogs().calls.size(), 1);
    QCOMPARE(scriptedDialogs().last().text, message);
    QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
    QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
    // Choosing a type empties the result the type before gave; a refusal empties nothing itself.
    const bool cleared = !type.isEmpty();
    QCOMPARE(gridModel(child<QTableView>(w.get(), "gridList"))->rowCount() == 0, cleared);
}

void TestQueries::activityRows_data()
{
    QTest::addColumn<QString>("fair");       // "login": as preset; "": text erased
    QTest::addColumn<QString>("company");
    QTest::addColumn<bool>("eraseCompany");  // chosen, then its text erased
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("unticked");
    QTest::addColumn<QStringList>("keys");   // 活动明细代码 of the rows, in order
    QTest::addColumn<QStringList>("companies");

    const QStringList none;
    // With no fair every line comes back, d5 included; d6's company is gone, so its 单位 is empty.
    QTest::newRow("all fairs, no company") << "" << "" << false << "活动明细代码" << false << none
                                           << QStringList{d1, d4, d3, d2, d5, d6}
                                           << QStringList{"甲公司", "甲公司", "甲公司", "乙公司", "乙公司", ""};
    // Fair 0001 keeps d1, d4, d2 and d6, the lines booked at that fair.
    QTest::newRow("login fair: lines of its resource rows") << "login" << "" << false << "活动明细代码" << false << none
                                                            << QStringList{d1, d4, d2, d6} << QStringList{"甲公司", "甲公司", "乙公司", ""};
    // At fair 0002, d5 drops out because its R002 has no row at that fair.
    QTest::newRow("fair whose resource row is missing") << "0002" << "" << false << "活动明细代码" << false << none
                                                        << QStringList{d3} << QStringList{"甲公司"};
    QTest::newRow("company chosen") << "" << kOne << false << "活动明细代码" << false << none << QStringList{d1, d4, d3}
                                    << QStringList{"甲公司", "甲公司", "甲公司"};
    QTest::newRow("company chosen, then erased") << "" << kOne << true << "活动明细代码" << false << none
                                                 << QStringList{d1, d4, d3, d2, d5, d6}
                                                 << QStringList{"甲公司", "甲公司", "甲公司", "乙公司", "乙公司", ""};
    // 数量 descending gives d4 5, d3 4, d1 3, d2 2, then d5 and d6 with 1 each; the sort column need
    // not be among the output.
    QTest::newRow("降序 on an unticked column") << "" << "" << false << "数量" << true << QStringList{"数量"}
                                               << QStringList{d4, d3, d1, d2, d5, d6}
                                               << QStringList{"甲公司", "甲公司", "甲公司", "乙公司", "乙公司", ""};
    // 面积 ascending: d4 and d6 have none and come first, then d2 with 18 and d1 with 36.
    QTest::newRow("金额 and 单价 unticked, user field order") << "login" << "" << false << "面积" << false
                                                      << QStringList{"金额", "单价"} << QStringList{d4, d6, d2, d1}
                                                      << QStringList{"甲公司", "", "乙公司", "甲公司"};
}

void TestQueries::activityRows()
{
    QFETCH(QString, fair);
    QFETCH(QString, company);
    QFETCH(bool, eraseCompany);
    QFETCH(QString, order);
    QFETCH(bool, descending);
    QFETCH(QStringList, unticked);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, companies);
    QVERIFY(fillData());
    frmActiveQuery w;
    setFair(&w, fair);
    auto *cbo = child<QComboBox>(&w, "cboCompany");
    if (!company.isEmpty()) {
        // The companies are read when the list first drops down.
        cbo->showPopup();
        cbo->hidePopup();
        // setComboCode selects the row whose code matches and reports false when none does.
        QVERIFY(setComboCode(cbo, company));
        if (eraseCompany)
            cbo->setEditText(QString());
    }
    run(&w, QStringLiteral("01"), order, descending, unticked);
    QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join(QLatin1Char('|'))));
    QCOMPARE(column(&w, QStringLiteral("活动明细代码")), keys);
    QCOMPARE(column(&w, QStringLiteral("单位")), companies);

    QStringList expected{"单位", "活动明细代码", "资源代码", "资源名称", "单价", "数量", "金额", "展馆", "面积"};
    for (const QString &u : unticked)
        expected.removeAll(u);
    QCOMPARE(headers(&w), expected);
    if (eraseCompany)
        QVERIFY(w.companyCode().isEmpty());
    if (!unticked.contains(QStringLiteral("金额"))) {
        auto *list = child<QTableView>(&w, "gridList");
        GridModel *m = gridModel(list);
        const int amount = m->columnOf(QStringLiteral("金额"));
        // Money columns get width 100, and d1's 100 × 3 shows as 300.00.
        QCOMPARE(list->columnWidth(amount), 100);
        QCOMPARE(list->columnWidth(m->columnOf(QStringLiteral("单价"))), 100);
        if (keys.contains(d1))
            QCOMPARE(m->cellText(keys.indexOf(d1), amount), QStringLiteral("300.00"));
    }
}

void TestQueries::companyComboNarrowsOnEnter()
{
    QVERIFY(build());
    frmActiveQuery w;
    w.show();
    auto *cbo = child<QComboBox>(&w, "cboCompany");
    // Nothing read on opening; every company once the list drops down.
    QCOMPARE(cbo->count(), 0);
    cbo->showPopup();
    QCOMPARE(cbo->count(), 3);
    // Each case gives the typed text, the rows left in the list, the company then chosen and
    // whether the list is open.
    struct Case { QString text; int rows; QString chosen; bool open; };
    // One match is chosen at once and its name replaces the typed text. Several matches leave
    // nothing chosen and open the list. Matching ignores case, and the quote is taken literally.
    const QList<Case> cases = {
        {QStringLiteral("甲"), 1, kOne, false},
        {QStringLiteral("公司"), 2, QString(), true},
        {QStringLiteral("o'neil"), 1, QStringLiteral("0000000003"), false},
        // Nothing matches: the list is empty, and an empty list cannot drop down.
        {QStringLiteral("%"), 0, QString(), false},
        {QString(), 3, QString(), true},
    };
    for (const Case &c : cases) {
        cbo->hidePopup();
        cbo->setEditText(c.text);
        // Return narrows the list to the names containing the typed text.
        QTest::keyClick(cbo->lineEdit(), Qt::Key_Return);
        QVERIFY2(cbo->count() == c.rows, qPrintable(c.text));
        QCOMPARE(w.companyCode(), c.chosen);
        QCOMPARE(cbo->view()->isVisible(), c.open);
        if (!c.chosen.isEmpty())
            QCOMPARE(cbo->currentText(), cbo->itemText(0));
        else
            QCOMPARE(cbo->currentText(), c.text);
    }
    cbo->hidePopup();
}

// The fair, type and company lists drop down as code and name under their headings; a row
// chosen shows the name and stands for the code.
void TestQueries::listsShowCodeAndName_data()
{
    QTest::addColumn<bool>("resources");
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::newRow("activities: fair") << false << "cboFairID" << "秋季展" << "0002";
    QTest::newRow("activities: type") << false << "cboActiveClass" << "广告" << "02";
    QTest::newRow("activities: company") << false << "cboCompany" << "乙公司" << kTwo;
    QTest::newRow("resources: fair") << true << "cboFairID" << "秋季展" << "0002";
    QTest::newRow("resources: type") << true << "cboActiveClass" << "广告" << "02";
}

void TestQueries::listsShowCodeAndName()
{
    QFETCH(bool, resources);
    QFETCH(QString, combo);
    QFETCH(QString, name);
    QFETCH(QString, code);
    QVERIFY(build());
    const std::unique_ptr<TypeQueryWindow> w = openQuery(resources);
    w->setWindowState(Qt::WindowNoState);
    WindowDriver(w.get()).activate();
    auto *cbo = child<QComboBox>(w.get(), combo);
    const QAbstractItemModel *rows = cbo->model();
    QCOMPARE(rows->columnCount(), 2);
    QCOMPARE(rows->headerData(0, Qt::Horizontal).toString(), QStringLiteral("代码"));
    QCOMPARE(rows->headerData(1, Qt::Horizontal).toString(), QStringLiteral("名称"));
    // The list drops down under its headings (the company list is read then); the row chosen
    // shows the name, stands for the code.
    cbo->showPopup();
    // QTRY_VERIFY waits, since the popup may become visible only after events are processed.
    QTRY_VERIFY(cbo->view()->isVisible());
    auto *headed = qobject_cast<QTreeView *>(cbo->view());
    QVERIFY(headed && !headed->isHeaderHidden());
    cbo->hidePopup();
    const int row = cbo->findText(name);
    QVERIFY(row >= 0);
    // Column 0 holds the code; the box shows the name while comboCode returns the code.
    QCOMPARE(rows->index(row, 0).data().toString(), code);
    cbo->setCurrentIndex(row);
    QCOMPARE(cbo->currentText(), name);
    QCOMPARE(comboCode(cbo), code);
}

void TestQueries::resourceFigures_data()
{
    QTest::addColumn<QString>("fair");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("unticked");
    QTest::addColumn<QStringList>("rows"); // 资源代码:销售数量:剩余数量

    const QStringList none;
    // At fair 0001, R001 sold 3+2 = 5 of 10, leaving 5, and R002 sold 1 with no offer, so its left
    // figure is empty. R003 sold 5 of 2, leaving -3, and R005 is unsold with 7 left.
    QTest::newRow("login fair: unbooked, overbooked, no offer") << "login" << "" << "" << "资源代码" << false << none
                                                                << QStringList{"R001:5:5", "R002:1:", "R003:5:-3", "R005:0:7"};
    // At 0002, R001 sold d3's 4 of 10, leaving 6; d5 is not counted, since R002 has no row there.
    QTest::newRow("another fair's bookings") << "0002" << "" << "" << "资源代码" << false << none
                                             << QStringList{"R001:4:6", "R004:0:5"};
    // Without a fair, R001's two equal rows merge: sold 3+2+4 = 9, with the offer of 10 counted
    // once, leaving 1.
    QTest::newRow("no fair: equal resources form one row") << "" << "" << "" << "资源代码" << false << none
                                                           << QStringList{"R001:9:1", "R002:1:", "R003:5:-3", "R004:0:5", "R005:0:7"};
    // % in the name matches any run of characters, so 标%位 finds 标准展位 only.
    QTest::newRow("% is a wildcard") << "" << "" << "标%位" << "资源代码" << false << none << QStringList{"R001:9:1"};
    QTest::newRow("_ is a wildcard") << "" << "0_4" << "" << "资源代码" << false << none << QStringList{"R004:0:5"};
    // The code and name filters both apply, and descending by code puts R004 before R001; R003's
    // name 特装 holds no 展.
    QTest::newRow("code and name narrow together") << "" << "R00" << "展" << "资源代码" << true << none
                                                   << QStringList{"R004:0:5", "R001:9:1"};
    QTest::newRow("quote harmless") << "" << "" << "'" << "资源代码" << false << none << QStringList{"R004:0:5"};
    // The C++ string reads %\展; the backslash matches itself, which only R004's name contains.
    QTest::newRow("backslash is a plain character") << "" << "" << "%\\展" << "资源代码" << false << none
                                                    << QStringList{"R004:0:5"};
    // R005's code and its name AbC Booth match in any letter case.
    QTest::newRow("letter case ignored") << "" << "r00" << "abc" << "资源代码" << false << none << QStringList{"R005:0:7"};
    // 层 descending: R003 with 2, then R001 and R002 with 1, and R005 with none last.
    QTest::newRow("降序 on an unticked user field, empty last") << "login" << "" << "" << "层" << true
                                                             << QStringList{"层", "位置"}
                                                             << QStringList{"R003:5:-3", "R001:5:5", "R002:1:", "R005:0:7"};
    // 数量 ascending: R002 with no offer first, then 2, 7 and 10.
    QTest::newRow("empty offer sorts first") << "login" << "" << "" << "数量" << false << QStringList{"单价"}
                                             << QStringList{"R002:1:", "R003:5:-3", "R005:0:7", "R001:5:5"};
}

void TestQueries::resourceFigures()
{
    QFETCH(QString, fair);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, order);
    QFETCH(bool, descending);
    QFETCH(QStringList, unticked);
    QFETCH(QStringList, rows);
    QVERIFY(fillData());
    frmResourceQuery w;
    setFair(&w, fair);
    child<QLineEdit>(&w, "txtResourceID")->setText(code);
    child<QLineEdit>(&w, "txtResourceName")->setText(name);
    run(&w, QStringLiteral("01"), order, descending, unticked);
    QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join(QLatin1Char('|'))));

    QStringList got;
    const QStringList ids = column(&w, QStringLiteral("资源代码"));
    const QStringList sold = column(&w, QStringLiteral("销售数量"));
    const QStringList left = column(&w, QStringLiteral("剩余数量"));
    // Each row reads code:sold:left, and an empty figure leaves nothing between the colons.
    for (int i = 0; i < ids.size(); ++i)
        got << ids.at(i) + QLatin1Char(':') + sold.at(i) + QLatin1Char(':') + left.at(i);
    QCOMPARE(got, rows);

    QStringList expected{"资源代码", "资源名称", "单价", "数量", "销售数量", "剩余数量", "数量单位", "位置", "层"};
    for (const QString &u : unticked)
        expected.removeAll(u);
    QCOMPARE(headers(&w), expected);
    if (!unticked.contains(QStringLiteral("单价"))) {
        auto *list = child<QTableView>(&w, "gridList");
        const int price = gridModel(list)->columnOf(QStringLiteral("单价"));
        QCOMPARE(list->columnWidth(price), 100);
        // R003's price of 300 shows in money form.
        if (const int r = ids.indexOf(QStringLiteral("R003")); r >= 0)
            QCOMPARE(gridModel(list)->cellText(r, price), QStringLiteral("300.00"));
    }
}

void TestQueries::exports()
{
    QVERIFY(fillData());
    frmActiveQuery active;
    // Without a type the title is the suffix alone.
    active.cmdExcel_Click();
    run(&active, QStringLiteral("01"), QStringLiteral("活动明细代码"), false);
    active.cmdExcel_Click();
    frmResourceQuery resources;
    run(&resources, QStringLiteral("01"), QStringLiteral("资源代码"), false);
    resources.cmdExcel_Click();
    // Three workbooks: the bare title, the activity result and the resource result.
    QCOMPARE(m_shown.books.size(), 3);
    QCOMPARE(m_shown.books[0].activeSheet().text(QStringLiteral("B2")), QStringLiteral("查询"));
    const wb::Worksheet &a = m_shown.books[1].activeSheet();
    // The title is the type name followed by the suffix.
    QCOMPARE(a.text(QStringLiteral("B2")), QStringLiteral("展位查询"));
    QCOMPARE(a.text(4, 2), QStringLiteral("单位"));
    QCOMPARE(a.text(4, 3), QStringLiteral("活动明细代码"));
    // Headers start in column B, so 面积, the ninth output, lands in column 10.
    QCOMPARE(a.text(4, 10), QStringLiteral("面积"));
    QCOMPARE(a.text(5, 3), d1);
    const wb::Worksheet &r = m_shown.books[2].activeSheet();
    QCOMPARE(r.text(QStringLiteral("B2")), QStringLiteral("展位资源查询"));
    // 销售数量, the fifth resource output, sits in column 6.
    QCOMPARE(r.text(4, 6), QStringLiteral("销售数量"));
    QCOMPARE(r.text(4, 9), QStringLiteral("位置"));
}

void TestQueries::fairListShowsCodeAndName_data()
{
    QTest::addColumn<bool>("resources");
    QTest::newRow("activity query") << false;
    QTest::newRow("resource query") << true;
}

// The fair drop-down opens as wide as its two columns: the code in view beside the whole name,
// the login fair's row current, nothing to scroll sideways.
void TestQueries::fairListShowsCodeAndName()
{
    QFETCH(bool, resources);
    QVERIFY(fillData());
    // A long name forces the name column to be the widest part the list must fit.
    QVERIFY(exec(QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES ('0003', '二〇二六年国际电子产品与智能制造秋季博览会')")));
    std::unique_ptr<TypeQueryWindow> w = openQuery(resources);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *combo = child<QComboBox>(w.get(), "cboFairID");
    // A click 5 pixels inside the right edge lands on the drop button.
    QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(combo->width() - 5, combo->height() / 2)); // the drop button
    QTRY_VERIFY(combo->view()->isVisible());
    auto *view = qobject_cast<QTreeView *>(combo->view());
    QVERIFY(view);
    QCOMPARE(view->currentIndex().row(), combo->findText(QStringLiteral("春季展")));
    QCOMPARE(view->horizontalScrollBar()->value(), 0);
    QHeaderView *header = view->header();
    QCOMPARE(header->sectionViewportPosition(0), 0);
    // The first section starts at the left edge with no sideways scroll, and the second must end
    // inside the viewport.
    QVERIFY2(header->sectionViewportPosition(1) + header->sectionSize(1) <= view->viewport()->width(),
             qPrintable(QStringLiteral("%1 + %2 > %3").arg(header->sectionViewportPosition(1)).arg(header->sectionSize(1)).arg(view->viewport()->width())));
    const QFontMetrics fm(view->font());
    for (int r = 0; r < combo->count(); ++r)
        for (int c = 0; c < 2; ++c) {
            const QString text = combo->model()->index(r, c).data().toString();
            // Every code and name is narrower than its section, so none is cut off.
            QVERIFY2(fm.horizontalAdvance(text) < header->sectionSize(c), qPrintable(text));
        }
    combo->hidePopup();
}

FX_TEST_MAIN(TestQueries)
#include "tst_queries.moc"
