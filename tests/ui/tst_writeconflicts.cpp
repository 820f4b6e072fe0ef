// A write that another workstation meets while it runs: the windows of the registry whose
// saves rely on a uniqueness (a resource's code at its fair, a participant's activity type, a
// fair's organiser, a line's key, a name no other record carries, a code tree node's changed
// code) are rows, one per writing command (保存 of a new record, 保存 of an edit, 删除) and
// second actor. The clerk works with the mouse and the keyboard; the other workstation stores
// the conflicting row, or deletes the clerk's operator, in a transaction it holds open while
// the command waits for its lock. The command is refused in the window's own Chinese text
// (never the server's or the engine's), and the tables hold just what the other workstation
// left in them. The resource dialogs that write and a receipt's moved line follow the table.
//
// A window of the registry joins the table by its commands below, or is named with why its
// writes are not rows here.
#include "support/FakeWindowHost.h"
#include "support/FxTest.h"
#include "support/HeldTransaction.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "activities/ActivityFixture.h"
#include "receipts/ReceiptFixture.h"

#include "activities/frmCompanyActive.h"
#include "fairs/frmActiveResource.h"
#include "fairs/frmBatch.h"
#include "fairs/frmFairModule.h"
#include "app/AllWindows.h"
#include "codes/TreeCombo.h"
#include "core/Connection.h"
#include "core/Session.h"
#include "core/WriteStep.h"
#include "ui/EditableGrid.h"
#include "ui/GridModel.h"
#include "ui/TreeMdl.h"
#include "ui/WindowHost.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

#include <functional>
#include <memory>

using afx::C1;
using afx::C2;
using afx::F;

namespace {

const QString K1 = C1 + F + QStringLiteral("01"); // company 1's stand activity at the login fair
const QString kOperatorDeleted = QStringLiteral("DELETE FROM Operator WHERE OperatorID = '02'");

// One writing command of a window as the clerk gives it.
struct Command
{
    QString tab; // the tab it runs on (empty: the window's first)
    // What the clerk does up to the command's click.
    std::function<void(QWidget *window, WindowDriver &d)> act;
    QString key = QStringLiteral("save"); // the toolbar button that writes
    QStringList tables;                   // what the command writes
    // The row another workstation stores that the command must not write over or beside
    // (empty: the command relies on none), and the window's words for it.
    QStringList conflict;
    QString told;
    QString title;
    // What the window shows afterwards (optional).
    std::function<void(QWidget *window)> after;
};

QWidget *opened(const QString &window)
{
    QWidget *w = windowFactory(window)();
    // The main window fills the participants as it opens the window.
    if (auto *ca = qobject_cast<frmCompanyActive *>(w))
        ca->FillList();
    return w;
}

int newGridRow(WindowDriver &d, const QString &grid)
{
    d.clickToolbar(QStringLiteral("new"));
    const int row = d.find<EditableGrid>(grid)->pendingNewRow();
    if (row < 0)
        QTest::qFail("no new row", __FILE__, __LINE__);
    return row;
}

// Replaces a cell's text by typing, as the clerk does after a double-click.
void typeInCell(WindowDriver &d, const QString &grid, int row, const QString &caption, const QString &text)
{
    d.doubleClickCell(grid, row, caption);
    d.press(Qt::Key_A, Qt::ControlModifier);
    d.press(Qt::Key_Backspace);
    d.typeText(text);
}

void typeInto(WindowDriver &d, const QString &box, const QString &text)
{
    d.mouseClick(box);
    d.press(Qt::Key_A, Qt::ControlModifier);
    d.press(Qt::Key_Backspace);
    d.typeText(text);
}

void escapePopup()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        QTest::keyClick(popup, Qt::Key_Escape);
}

// The resource window on the stands of the login fair.
void chooseStands(WindowDriver &d)
{
    d.choose(QStringLiteral("cboActiveClassID"), QStringLiteral("展位"));
}

// "window|command" → the command.
QMap<QString, Command> commands()
{
    QMap<QString, Command> c;
    const QString resources = QStringLiteral("gridList");
    const QString otherZ01 = QStringLiteral("INSERT INTO TableB01 (FairID, ResourceID, ResourceName, MaxNo, Price, unit) "
                                            "VALUES ('0001', 'Z01', '别处的展位', 1, 10, '个')");
    c.insert(QStringLiteral("frmActiveResource|保存新"),
             {{},
              [resources](QWidget *, WindowDriver &d) {
                  chooseStands(d);
                  const int row = newGridRow(d, resources);
                  typeInCell(d, resources, row, QStringLiteral("资源代码"), QStringLiteral("Z01"));
                  typeInCell(d, resources, row, QStringLiteral("资源名称"), QStringLiteral("新展位"));
              },
              QStringLiteral("save"),
              {QStringLiteral("TableB01")},
              {otherZ01},
              QStringLiteral("资源代码重复!"),
              QStringLiteral("提示")});
    c.insert(QStringLiteral("frmActiveResource|保存改"),
             {{},
              [resources](QWidget *, WindowDriver &d) {
                  chooseStands(d);
                  typeInCell(d, resources, 1, QStringLiteral("资源代码"), QStringLiteral("Z01"));
              },
              QStringLiteral("save"),
              {QStringLiteral("TableB01")},
              {otherZ01},
              QStringLiteral("资源代码重复!"),
              QStringLiteral("提示")});
    // Its new code taken already, and booked meanwhile: the booking is told first, as the
    // check always told it, and the code cell comes back.
    c.insert(QStringLiteral("frmActiveResource|保存改, 已使用"),
             {{},
              [resources, otherZ01](QWidget *, WindowDriver &d) {
                  QVERIFY(afx::run(otherZ01));
                  chooseStands(d);
                  typeInCell(d, resources, 1, QStringLiteral("资源代码"), QStringLiteral("Z01"));
              },
              QStringLiteral("save"),
              {QStringLiteral("TableB01"), QStringLiteral("TableA01")},
              {QStringLiteral("INSERT INTO TableA01 (ActiveDetailID, ResourceID) VALUES ('") + K1 + QStringLiteral("0009', 'B1')")},
              QStringLiteral("该资源已使用，不可更改代码！"),
              QStringLiteral("提示"),
              [](QWidget *w) {
                  QCOMPARE(w->findChild<EditableGrid *>(QStringLiteral("gridList"))->gridModel()->cellText(1, 0), QStringLiteral("B1"));
              }});
    c.insert(QStringLiteral("frmActiveResource|删除"),
             {{},
              [resources](QWidget *, WindowDriver &d) {
                  chooseStands(d);
                  d.clickCell(resources, 1, QStringLiteral("资源名称"));
                  scriptedDialogs().answers.enqueue(MsgResult::Yes);
              },
              QStringLiteral("delete"),
              {QStringLiteral("TableB01")},
              {QStringLiteral("INSERT INTO TableA01 (ActiveDetailID, ResourceID) VALUES ('") + K1 + QStringLiteral("0009', 'B1')")},
              QStringLiteral("该资源已被使用，不能删除!"),
              QStringLiteral("提示")});

    const QString activity = QStringLiteral("单位活动");
    c.insert(QStringLiteral("frmCompanyActive|单位活动 保存新"),
             {activity,
              [](QWidget *, WindowDriver &d) {
                  d.clickToolbar(QStringLiteral("new"));
                  escapePopup(); // the type list drops for the new activity
                  d.choose(QStringLiteral("cboActiveClassID"), QStringLiteral("广告"));
                  typeInto(d, QStringLiteral("txtShouldReceive"), QStringLiteral("700"));
              },
              QStringLiteral("save"),
              {QStringLiteral("companyactive")},
              {QStringLiteral("INSERT INTO companyactive (CompanyActiveID, ActiveClassID, FairCompanyID, IsCharge, ShouldReceive, "
                              "AlreadyReceive, Operator) VALUES ('")
                   + C1 + F + QStringLiteral("02', '02', '") + C1 + F + QStringLiteral("', TRUE, 5, 0, '01')")},
              QStringLiteral("活动 [广告] 已存在！"),
              QStringLiteral("错误")});
    c.insert(QStringLiteral("frmCompanyActive|单位活动 保存改"),
             {activity,
              [](QWidget *, WindowDriver &d) { typeInto(d, QStringLiteral("txtShouldReceive"), QStringLiteral("800")); },
              QStringLiteral("save"),
              {QStringLiteral("companyactive")}});
    c.insert(QStringLiteral("frmCompanyActive|单位活动 删除"),
             {activity,
              [](QWidget *, WindowDriver &d) {
                  d.clickCell(QStringLiteral("gridActive"), 1, QStringLiteral("活动")); // the activity without lines
                  scriptedDialogs().answers.enqueue(MsgResult::Yes);
              },
              QStringLiteral("delete"),
              {QStringLiteral("companyactive")}});

    const QString lines = QStringLiteral("gridDetail");
    const QString otherLine = QStringLiteral("INSERT INTO TableA01 (ActiveDetailID, ResourceID, amount, Price, volume) VALUES ('") + K1
                              + QStringLiteral("0005', 'A1', 1, 100, 100)");
    c.insert(QStringLiteral("frmCompanyActive|活动明细 保存新"),
             {QStringLiteral("活动明细"),
              [lines](QWidget *, WindowDriver &d) {
                  const int row = newGridRow(d, lines);
                  d.chooseInCell(lines, row, QStringLiteral("资源代码"), QStringLiteral("A1"));
              },
              QStringLiteral("save"),
              {QStringLiteral("TableA01")}});
    // A stored line given the key of a line stored meanwhile.
    c.insert(QStringLiteral("frmCompanyActive|活动明细 保存改"),
             {QStringLiteral("活动明细"),
              [lines](QWidget *, WindowDriver &d) { typeInCell(d, lines, 0, QStringLiteral("活动明细代码"), K1 + QStringLiteral("0005")); },
              QStringLiteral("save"),
              {QStringLiteral("TableA01")},
              {otherLine},
              QStringLiteral("活动明细代码重复!"),
              QStringLiteral("提示")});
    c.insert(QStringLiteral("frmCompanyActive|活动明细 删除"),
             {QStringLiteral("活动明细"),
              [](QWidget *, WindowDriver &) { scriptedDialogs().answers.enqueue(MsgResult::Yes); },
              QStringLiteral("delete"),
              {QStringLiteral("TableA01")}});

    const QString organisers = QStringLiteral("组办信息");
    const QString otherOrganiser = QStringLiteral("INSERT INTO manageinfo (FairID, CompanyID, jointype) VALUES ('0001', '") + C1
                                   + QStringLiteral("', '协办')");
    c.insert(QStringLiteral("frmFairdex|组办信息 保存新"),
             {organisers,
              [](QWidget *, WindowDriver &d) {
                  const int row = newGridRow(d, QStringLiteral("gridDetail"));
                  d.chooseInCell(QStringLiteral("gridDetail"), row, QStringLiteral("单位"), QStringLiteral("甲公司"));
              },
              QStringLiteral("save"),
              {QStringLiteral("manageinfo")},
              {otherOrganiser},
              QStringLiteral("单位 [甲公司] 已存在！"),
              QStringLiteral("错误")});
    c.insert(QStringLiteral("frmFairdex|组办信息 保存改"),
             {organisers,
              [](QWidget *, WindowDriver &d) {
                  d.chooseInCell(QStringLiteral("gridDetail"), 0, QStringLiteral("单位"), QStringLiteral("甲公司"));
              },
              QStringLiteral("save"),
              {QStringLiteral("manageinfo")},
              {otherOrganiser},
              QStringLiteral("单位 [甲公司] 已存在！"),
              QStringLiteral("错误")});
    c.insert(QStringLiteral("frmFairdex|组办信息 删除"),
             {organisers,
              [](QWidget *, WindowDriver &) { scriptedDialogs().answers.enqueue(MsgResult::Yes); },
              QStringLiteral("delete"),
              {QStringLiteral("manageinfo")}});

    // Names no other record may carry: a flat list's, a fair's, a company's, a code tree node's
    // full name; and a node's code changed to one stored meanwhile.
    const auto newNamed = [](const QString &box) {
        return [box](QWidget *, WindowDriver &d) {
            d.clickToolbar(QStringLiteral("new"));
            typeInto(d, box, QStringLiteral("新名称"));
        };
    };
    c.insert(QStringLiteral("frmScene|保存新"),
             {{},
              newNamed(QStringLiteral("txtSceneName")),
              QStringLiteral("save"),
              {QStringLiteral("SceneInfo")},
              {QStringLiteral("INSERT INTO SceneInfo (SceneID, SceneName) VALUES ('0050', '新名称')")},
              QStringLiteral("场馆姓名不可重复！"),
              {}});
    c.insert(QStringLiteral("frmActiveClass|保存新"),
             {{},
              newNamed(QStringLiteral("txtActiveClassName")),
              QStringLiteral("save"),
              {QStringLiteral("ActiveClass")},
              {QStringLiteral("INSERT INTO ActiveClass (ActiveClassID, ActiveClassName) VALUES ('50', '新名称')")},
              QStringLiteral("活动类型名称不可重复，或数据中出现不可识别的字符！"),
              {}});
    c.insert(QStringLiteral("frmFairdex|保存新"),
             {{},
              newNamed(QStringLiteral("txtFairName")),
              QStringLiteral("save"),
              {QStringLiteral("FairInfo")},
              {QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES ('0050', '新名称')")},
              QStringLiteral("展会姓名不可重复！或展会名称中出现不可识别的字符。"),
              {}});
    const QString otherCompany = QStringLiteral("INSERT INTO Company (CompanyID, CompanyName) VALUES ('0000000050', '新名称')");
    c.insert(QStringLiteral("frmCompany|保存新"),
             {{},
              [](QWidget *w, WindowDriver &d) {
                  d.clickToolbar(QStringLiteral("new"));
                  typeInto(d, QStringLiteral("txtCompanyName"), QStringLiteral("新名称"));
                  auto *area = w->findChild<TreeCombo *>(QStringLiteral("cboAreaID"));
                  area->chooseNode(findTreeNode(area->tree(), QStringLiteral("R310000")));
                  d.choose(QStringLiteral("cboCompanyClassID"), QStringLiteral("一级"));
              },
              QStringLiteral("save"),
              {QStringLiteral("Company"), QStringLiteral("companytype")},
              {otherCompany},
              QStringLiteral("单位名称不能重复!"),
              QStringLiteral("提示")});
    c.insert(QStringLiteral("frmCompany|保存改"),
             {QStringLiteral("单位编辑"),
              [](QWidget *, WindowDriver &d) {
                  scriptedDialogs().answers.enqueue(MsgResult::Yes); // a new name, with the manager's consent
                  typeInto(d, QStringLiteral("txtCompanyName"), QStringLiteral("新名称"));
              },
              QStringLiteral("save"),
              {QStringLiteral("Company"), QStringLiteral("companytype")},
              {otherCompany},
              QStringLiteral("单位名称不能重复!"),
              QStringLiteral("提示")});
    const auto chooseNature = [](QWidget *w) {
        auto *tree = w->findChild<QTreeWidget *>();
        QVERIFY(tree);
        tree->setCurrentItem(findTreeNode(tree, QStringLiteral("R01")));
        QCoreApplication::processEvents();
    };
    c.insert(QStringLiteral("frmCompanyType|保存新"),
             {{},
              [chooseNature](QWidget *w, WindowDriver &d) {
                  chooseNature(w);
                  d.clickToolbar(QStringLiteral("new"));
                  d.type(QStringLiteral("txtTypeName"), QStringLiteral("新性质"));
              },
              QStringLiteral("save"),
              {QStringLiteral("Type")},
              {QStringLiteral("INSERT INTO Type (TypeID, TypeName, TypeFullName, TypeLevel, BottomType) VALUES ('0150', '新性质', '制造-新性质', 2, TRUE)")},
              QStringLiteral("错误：单位性质全称重复！"),
              {}});
    c.insert(QStringLiteral("frmCompanyType|保存改"),
             {{},
              [chooseNature](QWidget *w, WindowDriver &d) {
                  chooseNature(w);
                  typeInto(d, QStringLiteral("txtTypeID"), QStringLiteral("05"));
              },
              QStringLiteral("save"),
              {QStringLiteral("Type")},
              {QStringLiteral("INSERT INTO Type (TypeID, TypeName, TypeFullName, TypeLevel, BottomType) VALUES ('05', '别处的', '别处的', 1, TRUE)")},
              QStringLiteral("错误：单位性质代码重复！"),
              {}});
    return c;
}

// The windows of the registry whose writes are no rows here, and why.
const QMap<QString, QString> &elsewhere()
{
    static const QMap<QString, QString> m{
        {QStringLiteral("frmCompanyClass"), QStringLiteral("a flat list without a name test (frmScene's rows); keys: tst_proposedkeys")},
        {QStringLiteral("frmBusiness"), QStringLiteral("a flat list without a name test (frmScene's rows); keys: tst_proposedkeys")},
        {QStringLiteral("frmActive"), QStringLiteral("a new field's code is proposed again under the lock (tst_proposedkeys)")},
        {QStringLiteral("frmResource"), QStringLiteral("a new field's code is proposed again under the lock (tst_proposedkeys)")},
        {QStringLiteral("frmArea"), QStringLiteral("the code tree of frmCompanyType's rows; keys: tst_proposedkeys")},
        {QStringLiteral("frmSampleClass"), QStringLiteral("the code tree of frmCompanyType's rows; keys: tst_proposedkeys")},
        {QStringLiteral("frmCharge"), QStringLiteral("receipt and line numbers proposed again under the lock (tst_proposedkeys; a moved line below)")},
        {QStringLiteral("frmInvite"), QStringLiteral("a letter's number is proposed again under the lock (tst_proposedkeys)")},
        {QStringLiteral("frmSample"), QStringLiteral("a sample's number is proposed again under the lock (tst_proposedkeys)")},
        {QStringLiteral("frmOperatorPurview"), QStringLiteral("proposed and typed codes under the lock (tst_proposedkeys, tst_operators)")},
        {QStringLiteral("frmPersonal"), QStringLiteral("a visit's key is read under the save's lock (tst_operators, tst_parents)")},
    };
    return m;
}

// A table's rows as text, sorted: what a connection sees of it.
QStringList rowsOf(const QSqlDatabase &db, const QStringList &tables)
{
    QStringList out;
    for (const QString &table : tables) {
        const RecordSet rs = RecordSet::query(db, QStringLiteral("SELECT * FROM ") + table);
        if (!rs.ok()) {
            out << table + QStringLiteral(" unread: ") + rs.errorText();
            continue;
        }
        for (int r = 0; r < rs.count(); ++r) {
            QStringList cells{table};
            for (int c = 0; c < rs.columnCount(); ++c)
                cells << rs.value(r, c).toString();
            out << cells.join(u'|');
        }
    }
    out.sort();
    return out;
}

// No box showed a server's or engine's own words.
bool noServerText(const QStringList &messages)
{
    for (const QString &m : messages)
        if (m.contains(QLatin1String("duplicate"), Qt::CaseInsensitive) || m.contains(QLatin1String("UNIQUE"))
            || m.contains(QLatin1String("23505")) || m.contains(QLatin1String("constraint"), Qt::CaseInsensitive))
            return false;
    return true;
}

} // namespace

class TestWriteConflicts : public DbTestCase
{
    Q_OBJECT
    FakeWindowHost m_host;

private slots:
    void initTestCase()
    {
        registerAllWindows();
        setWindowHost(&m_host);
    }
    void cleanupTestCase() { setWindowHost(nullptr); }
    void init()
    {
        QVERIFY(freshDb(true));
        afx::base();
        // Fair 0001: company 1 takes part with its stand activity, with one line of stand A1, and
        // a 餐券 activity without lines; the stands A1 and B1 (their type with a field, so that
        // the resource window lists it); company 2 organises the fair.
        QVERIFY(afx::run(QStringLiteral("ALTER TABLE TableB01 ADD COLUMN Field0001 varchar(20)")));
        afx::resourceField(QStringLiteral("01"), QStringLiteral("0001"), QStringLiteral("展馆号"));
        afx::resource(QStringLiteral("01"), F, QStringLiteral("A1"), QStringLiteral("标准展位"), 5, QStringLiteral("100"));
        afx::resource(QStringLiteral("01"), F, QStringLiteral("B1"), QStringLiteral("空展位"), 5, QStringLiteral("100"));
        afx::participant(C1, F);
        afx::activity(C1, F, QStringLiteral("01"), QStringLiteral("100"));
        afx::type(QStringLiteral("03"), QStringLiteral("餐券"));
        afx::activity(C1, F, QStringLiteral("03"), QStringLiteral("50"));
        afx::line(QStringLiteral("01"), K1 + QStringLiteral("0001"), QStringLiteral("A1"), 1, QStringLiteral("100"));
        QVERIFY(afx::run(QStringLiteral("INSERT INTO manageinfo (FairID, CompanyID, jointype) VALUES ('0001', ?, '主办')"), {C2}));
        // A region, a level and a nature: company 1 is in the region at the level.
        QVERIFY(fxtest::runSql({
            QStringLiteral("INSERT INTO Area (AreaID, AreaName, AreaFullName, isLeaf, AreaFullID) VALUES ('310000', '上海', '上海', TRUE, '310000')"),
            QStringLiteral("INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES ('01', '一级')"),
            QStringLiteral("UPDATE Company SET AreaID = '310000', CompanyClassID = '01'"),
            QStringLiteral("INSERT INTO Type (TypeID, TypeName, TypeFullName, TypeLevel, BottomType) VALUES ('01', '制造', '制造', 1, TRUE)"),
        }));
        // The clerk signed in is operator 02, whom the administrator may delete meanwhile.
        QVERIFY(afx::run(QStringLiteral("INSERT INTO Operator (OperatorID, OperatorName) VALUES ('02', '录入员')")));
        gOperatorID = QStringLiteral("02");
        gOperatorName = QStringLiteral("录入员");
    }
    void cleanup()
    {
        DbTestCase::cleanup();
        fxtest::signInToSpringFair();
    }

    // Every window of the registry × its writing commands × the conflicting row or the
    // operator deleted.
    void refusedInItsOwnWords_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("operatorGone");
        const QMap<QString, Command> all = commands();
        for (const QString &name : registeredWindows()) {
            bool any = false;
            for (auto it = all.cbegin(); it != all.cend(); ++it) {
                if (it.key().section(u'|', 0, 0) != name)
                    continue;
                any = true;
                if (!it->conflict.isEmpty())
                    QTest::newRow(qPrintable(it.key() + QStringLiteral(" 另一工作站存入"))) << name << it.key() << false;
                if (!it.key().contains(QStringLiteral("已使用")))
                    QTest::newRow(qPrintable(it.key() + QStringLiteral(" 操作员已删除"))) << name << it.key() << true;
            }
            if (!any)
                QTest::newRow(qPrintable(name)) << name << QString() << false;
        }
    }
    void refusedInItsOwnWords()
    {
        QFETCH(QString, window);
        QFETCH(QString, command);
        QFETCH(bool, operatorGone);
        if (command.isEmpty()) {
            if (elsewhere().contains(window))
                QSKIP(qPrintable(elsewhere().value(window)));
            MdiWindow<QWidget> o(opened(window));
            bool writes = false;
            for (QAction *a : o.w->findChildren<QAction *>())
                writes = writes || a->objectName() == QLatin1String("save") || a->objectName() == QLatin1String("delete");
            if (!writes)
                QSKIP("writes no record");
            QFAIL(qPrintable(window + QStringLiteral(" writes: give its commands here, or say why they are tested elsewhere")));
        }
        const Command c = commands().value(command);
        MdiWindow<QWidget> o(opened(window));
        WindowDriver d(o.w);
        if (!c.tab.isEmpty())
            d.clickTab(QStringLiteral("SSTab1"), c.tab);
        c.act(o.w, d);
        if (QTest::currentTestFailed())
            return;
        for (const ScriptedDialogs::Call &call : std::as_const(scriptedDialogs().calls))
            QVERIFY2(call.buttons != MsgButtons::Ok, qPrintable(call.text)); // nothing told yet
        const QStringList statements = operatorGone ? QStringList{kOperatorDeleted} : c.conflict;
        // What the tables hold once the other workstation has done its part: all they may hold
        // after the command.
        auto expected = std::make_shared<QStringList>();
        {
            HeldTransaction other(
                *m_db,
                [statements, tables = c.tables, expected](const QSqlDatabase &con) {
                    for (const QString &s : statements)
                        if (!execSql(con, s))
                            return false;
                    *expected = rowsOf(con, tables);
                    return true;
                },
                800);
            QVERIFY2(other.waitBegun(), qPrintable(other.why()));
            d.clickToolbar(c.key);
            QVERIFY2(other.waitEnded(), qPrintable(other.why()));
        }
        // What the window told, its questions (a delete's, a name change's) answered aside.
        QStringList told;
        QString title;
        for (const ScriptedDialogs::Call &call : std::as_const(scriptedDialogs().calls))
            if (call.buttons == MsgButtons::Ok) {
                told << call.text;
                title = call.title;
            }
        QVERIFY2(noServerText(told), qPrintable(told.join(u'|')));
        QCOMPARE(told, QStringList{operatorGone ? WriteStep::kOperatorGone : c.told});
        QCOMPARE(title, operatorGone ? QStringLiteral("提示") : c.title);
        QCOMPARE(rowsOf(dataConnection(), c.tables), *expected);
        if (c.after && !operatorGone)
            c.after(o.w);
    }

    // A batch of resources meets a code that another workstation stores as the run starts:
    // the run waits for it, stores the codes before it and stops there with the check's words,
    // as it stops at any code already stored.
    void batchMeetsACodeStoredMeanwhile()
    {
        MdiWindow<QWidget> o(opened(QStringLiteral("frmActiveResource")));
        WindowDriver d(o.w);
        chooseStands(d);
        d.clickCell(QStringLiteral("gridList"), 1, QStringLiteral("资源名称")); // the model: B1
        frmBatch dialog(qobject_cast<frmActiveResource *>(o.w));
        WindowDriver b(&dialog);
        for (const auto &[box, text] : {std::pair{"txtFixed", "Z"}, std::pair{"txtBegin", "1"}, std::pair{"txtEnd", "5"}}) {
            b.mouseClick(QString::fromLatin1(box));
            b.typeText(QString::fromLatin1(text));
        }
        {
            HeldTransaction other(*m_db,
                                  {QStringLiteral("INSERT INTO TableB01 (FairID, ResourceID, ResourceName, MaxNo, Price, unit) "
                                                  "VALUES ('0001', 'Z3', '别处的展位', 1, 10, '个')")},
                                  800);
            QVERIFY2(other.waitBegun(), qPrintable(other.why()));
            b.mouseClick(QStringLiteral("cmdOk"));
            QVERIFY2(other.waitEnded(), qPrintable(other.why()));
        }
        const QStringList told = scriptedDialogs().messages();
        QVERIFY2(noServerText(told), qPrintable(told.join(u'|')));
        QCOMPARE(told, QStringList{QStringLiteral("资源代码重复!")});
        const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT ResourceID, ResourceName FROM TableB01 "
                                                                               "WHERE substr(ResourceID, 1, 1) = 'Z' ORDER BY ResourceID"));
        QStringList stored;
        for (int r = 0; r < rs.count(); ++r)
            stored << rs.text(r, QStringLiteral("ResourceID")) + QLatin1Char('|') + rs.text(r, QStringLiteral("ResourceName"));
        QCOMPARE(stored, (QStringList{QStringLiteral("Z1|空展位"), QStringLiteral("Z2|空展位"), QStringLiteral("Z3|别处的展位")}));
    }

    // The dialogs that write, confirmed by a session whose operator is deleted meanwhile:
    // refused with the reason, nothing written.
    void dialogsOfAnOperatorGone_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("批量生成资源") << QStringLiteral("批量生成资源");
        QTest::newRow("资源复制") << QStringLiteral("资源复制");
    }
    void dialogsOfAnOperatorGone()
    {
        QFETCH(QString, dialog);
        MdiWindow<QWidget> o(opened(QStringLiteral("frmActiveResource")));
        WindowDriver w(o.w);
        chooseStands(w);
        QPointer<QWidget> d;
        QString confirm;
        if (dialog == QLatin1String("批量生成资源")) {
            d = new frmBatch(qobject_cast<frmActiveResource *>(o.w), o.w);
            WindowDriver b(d);
            for (const auto &[box, text] : {std::pair{"txtFixed", "Z"}, std::pair{"txtBegin", "1"}, std::pair{"txtEnd", "5"}}) {
                b.mouseClick(QString::fromLatin1(box));
                b.typeText(QString::fromLatin1(text));
            }
            confirm = QStringLiteral("cmdOk");
        } else {
            d = new frmFairModule;
            WindowDriver b(d);
            b.choose(QStringLiteral("cboFairID1"), QStringLiteral("春季展"));
            b.choose(QStringLiteral("cboFairID2"), QStringLiteral("秋季展"));
            b.mouseClick(QStringLiteral("Command3")); // every type
            confirm = QStringLiteral("Command5");
        }
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join(u'|')));
        const QStringList before = rowsOf(dataConnection(), {QStringLiteral("TableB01")});
        {
            HeldTransaction admin(*m_db, {kOperatorDeleted}, 800);
            QVERIFY2(admin.waitBegun(), qPrintable(admin.why()));
            WindowDriver(d).mouseClick(confirm);
            QVERIFY2(admin.waitEnded(), qPrintable(admin.why()));
        }
        const QStringList told = scriptedDialogs().messages();
        QVERIFY2(told.size() == 1 && told.first().contains(WriteStep::kOperatorGone), qPrintable(told.join(u'|')));
        QCOMPARE(rowsOf(dataConnection(), {QStringLiteral("TableB01")}), before);
        delete d;
    }

    // A receipt's stored line moved to another activity takes a number proposed for that
    // activity, as a new line does; another receipt's line stored under it meanwhile is kept,
    // and the moved line is stored under the next number, with no word.
    void receiptLineMovedToAnotherActivity()
    {
        const QString r1 = C1 + F + QStringLiteral("0001"), r2 = C1 + F + QStringLiteral("0002");
        const QString other = C1 + F + QStringLiteral("03");
        rfx::receipt(r1);
        rfx::receipt(r2);
        rfx::line(r1, K1 + QStringLiteral("01"), QStringLiteral("10"), QStringLiteral("10"));
        MdiWindow<QWidget> o(opened(QStringLiteral("frmCharge")));
        WindowDriver d(o.w);
        d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("收款单明细"));
        d.chooseInCell(QStringLiteral("gridDetail"), 0, QStringLiteral("活动"), QStringLiteral("餐券"));
        d.clickCell(QStringLiteral("gridDetail"), 0, QStringLiteral("备注")); // the choice ends there
        QCOMPARE(d.cell(QStringLiteral("gridDetail"), 0, QStringLiteral("明细号")), other + QStringLiteral("01"));
        {
            HeldTransaction held(*m_db,
                                 {QStringLiteral("INSERT INTO receivedetail (ReceiveDetailID, ReceiveID, CompanyActiveID, MinusShould, "
                                                 "FactReceive) VALUES ('%1', '%2', '%3', 0, 0)")
                                      .arg(other + QStringLiteral("01"), r2, other)},
                                 800);
            QVERIFY2(held.waitBegun(), qPrintable(held.why()));
            d.clickToolbar(QStringLiteral("save"));
            QVERIFY2(held.waitEnded(), qPrintable(held.why()));
        }
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join(u'|')));
        QCOMPARE(d.cell(QStringLiteral("gridDetail"), 0, QStringLiteral("明细号")), other + QStringLiteral("02"));
        const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT ReceiveDetailID, ReceiveID FROM receivedetail "
                                                                               "ORDER BY ReceiveDetailID"));
        QStringList stored;
        for (int r = 0; r < rs.count(); ++r)
            stored << rs.text(r, QStringLiteral("ReceiveDetailID")) + QLatin1Char('|') + rs.text(r, QStringLiteral("ReceiveID"));
        QCOMPARE(stored, (QStringList{other + QStringLiteral("01|") + r2, other + QStringLiteral("02|") + r1}));
    }
};

FX_TEST_MAIN(TestWriteConflicts)
#include "tst_writeconflicts.moc"
