#include "support/CompanyFilter.h"
#include "support/FxTest.h"
#include "support/HeldTransaction.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "CompanyFixture.h"
#include "codes/TreeCombo.h"
#include "companies/frmCompany.h"
#include "companies/frmFind.h"
#include "core/BaseMdl.h"
#include "core/workbook/Workbook.h"
#include "ui/ExcelOutput.h"
#include "ui/GridModel.h"
#include "ui/RecordWindow.h"
#include "ui/TreeMdl.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

namespace {

using fxtest::child;

// The company window in a main window's MDI area, activated as the operator would.
struct Opened : MdiWindow<frmCompany>
{
    void press(const QString &key) { w->runCommand(key); }
    GridModel *list() const { return gridModel(child<QTableView>(w, "gridList")); }
    GridModel *people() const { return gridModel(child<QTableView>(w, "gridDetail")); }
    QString count() const { return child<QLabel>(w, "lblNo")->text(); }
    QLineEdit *box(const char *name) const { return child<QLineEdit>(w, name); }
    void tab(int i) { child<QTabWidget>(w, "SSTab1")->setCurrentIndex(i); }
    void row(int r) { setGridCurrentRow(child<QTableView>(w, "gridList"), r); }
    int currentRow() const { return gridCurrentRow(child<QTableView>(w, "gridList")); }
    QString codes() const
    {
        QStringList out;
        for (int r = 0; r < list()->rowCount(); ++r)
            out << QString::number(list()->cellText(r, 0).toInt());
        return out.join(QLatin1Char(','));
    }
    void filter(const QString &text)
    {
        box("txtSelectCompany")->setText(text);
        QTest::keyClick(box("txtSelectCompany"), Qt::Key_Return);
    }
    void pickArea(const QString &fullCode)
    {
        auto *t = child<TreeCombo>(w, "cboAreaID");
        t->chooseNode(findTreeNode(t->tree(), QLatin1Char('R') + fullCode));
    }
    void level(const QString &code)
    {
        auto *c = child<QComboBox>(w, "cboCompanyClassID");
        c->setCurrentIndex(c->findData(code));
    }
};

int rows(const QString &sql, const QVariantList &params = {})
{
    return RecordSet::query(dataConnection(), sql, params).count();
}

} // namespace

class TestCompanyWindow : public DbTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(freshDb(true));
        gFairID = QStringLiteral("0001");
        gSelectCompany = QStringLiteral("stale");
        fixture::companies();
        const QStringList sql = {
            "INSERT INTO people (CompanyID, PeopleID, PeopleName, EngName, Duty, OfficeTel, Isleader, IsActive) VALUES ('0000000001', '0000000001', 'Ann', 'Zhang', '经理', '111', TRUE, '1')",
            "INSERT INTO people (CompanyID, PeopleID, PeopleName, EngName, Duty, OfficeTel, Isleader, IsActive) VALUES ('0000000001', '0000000002', 'Bob', 'Zhang', '经理', '111', TRUE, '1')",
            "INSERT INTO people (CompanyID, PeopleID, PeopleName, EngName, Duty, OfficeTel, Isleader, IsActive) VALUES ('0000000002', '0000000003', '王五', 'Wang', '董事', '222', TRUE, '1')",
            "INSERT INTO people (CompanyID, PeopleID, PeopleName, EngName, Duty, OfficeTel, Isleader, IsActive) VALUES ('0000000002', '0000000004', '赵六', 'Zhao', '职员', '333', TRUE, '1')",
            "INSERT INTO people (CompanyID, PeopleID, PeopleName, Isleader, IsActive) VALUES ('0000000004', '0000000005', '钱七', FALSE, '0')",
            "INSERT INTO peoplebusiness (PeopleID, BusinessID) VALUES ('0000000003', '02')",
        };
        QVERIFY(fxtest::runSql(sql));
    }
    void cleanup()
    {
        FxTestCase::cleanup();
        closeCompanyFilter();
        m_db.reset();
    }

    // Activation loads the list in code order with names for codes; the name filter keeps
    // % and _ as wildcards and matches without regard to case; "refresh" lists all again at
    // the same position.
    void listActivationAndNameFilter()
    {
        Opened o;
        QCOMPARE(o.codes(), QStringLiteral("1,2,3,4,5"));
        QCOMPARE(o.count(), QStringLiteral("当前单位数:5"));
        QCOMPARE(gSelectCompany, QString());
        QCOMPARE(o.list()->captions().size(), 16);
        const int level = o.list()->columnOf(QStringLiteral("单位级别"));
        QCOMPARE(o.list()->cell(0, level).toString(), QStringLiteral("01"));
        QCOMPARE(o.list()->data(o.list()->index(0, level), Qt::DisplayRole).toString(), QStringLiteral("一级"));
        QCOMPARE(o.list()->data(o.list()->index(0, o.list()->columnOf("地区代码")), Qt::DisplayRole).toString(),
                 QStringLiteral("朝阳"));
        QVERIFY(o.list()->isCheckColumn(o.list()->columnOf(QStringLiteral("是否有效"))));
        QCOMPARE(o.box("txtCompanyName")->text(), QStringLiteral("Alpha 机械"));
        QCOMPARE(o.people()->rowCount(), 2);

        const QList<QPair<QString, QString>> cases = {
            {"'", "2,4"}, {"%", "1,2,3,4,5"}, {"50%o", "3"}, {"f_c", "3"}, {"\\", "3"}, {"ALPHA", "1"}, {"", "1,2,3,4,5"},
            {"order", ""},
        };
        for (const auto &c : cases) {
            o.filter(c.first);
            QCOMPARE(o.codes(), c.second);
            QCOMPARE(gSelectCompany, QStringLiteral("selectcompany"));
        }
        o.filter(QStringLiteral("a"));
        QCOMPARE(o.count(), QStringLiteral("当前单位数:4"));
        // Another window activated and back: the same filtered list, mode "".
        o.activate();
        QCOMPARE(o.codes(), QStringLiteral("1,2,4,5"));
        QCOMPARE(gSelectCompany, QString());
        o.row(2);
        o.press(QStringLiteral("refresh"));
        QCOMPARE(o.codes(), QStringLiteral("1,2,3,4,5"));
        QCOMPARE(o.currentRow(), 2);
        QCOMPARE(o.box("txtCompanyName")->text(), QStringLiteral("50% off_co\\x"));
        // A message box closing over the window is no activation: the list stays.
        o.filter(QStringLiteral("beta"));
        o.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&o.area, 30000));
        QApplication::processEvents();
        QCOMPARE(o.codes(), QStringLiteral("2"));
    }

    void toolbarGuards()
    {
        Opened o;
        o.filter(QStringLiteral("zzz"));
        QCOMPARE(o.count(), QStringLiteral("当前单位数:0"));
        QVERIFY(o.box("txtCompanyID")->text().isEmpty());
        o.tab(frmCompany::EditTab);
        QVERIFY(!child<QGroupBox>(o.w, "Frame1")->isEnabled());
        o.press(QStringLiteral("MoveNext"));
        o.press(QStringLiteral("undo"));
        QVERIFY(!child<QGroupBox>(o.w, "Frame1")->isEnabled());
        o.press(QStringLiteral("new"));
        QVERIFY(o.w->isAdding());
        QVERIFY(child<QGroupBox>(o.w, "Frame1")->isEnabled());
        QCOMPARE(o.box("txtCompanyID")->text(), QStringLiteral("0000000006"));
        QCOMPARE(o.box("txtCompanyName")->text(), QStringLiteral("zzz"));
        o.box("txtCompanyName")->setText(QStringLiteral("typed"));
        o.tab(frmCompany::BrowseTab);
        o.press(QStringLiteral("new"));
        QCOMPARE(child<QTabWidget>(o.w, "SSTab1")->currentIndex(), int(frmCompany::EditTab));
        QCOMPARE(o.box("txtCompanyName")->text(), QStringLiteral("typed"));
        o.press(QStringLiteral("MoveFirst")); // empty list: nothing, still adding
        QVERIFY(o.w->isAdding());
        o.press(QStringLiteral("delete"));
        QVERIFY(o.w->isAdding());
        QVERIFY(scriptedDialogs().calls.isEmpty());
        o.tab(frmCompany::PeopleTab);
        o.press(QStringLiteral("new"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{"请先保存该单位，然后再增加人员！"});
        QCOMPARE(child<QTabWidget>(o.w, "SSTab1")->currentIndex(), int(frmCompany::EditTab));
        o.press(QStringLiteral("undo"));
        QVERIFY(!o.w->isAdding());
        QVERIFY(o.box("txtCompanyName")->text().isEmpty());
        QVERIFY(!child<QGroupBox>(o.w, "Frame1")->isEnabled());
        // People "new" with no company shown only ticks 是否有效.
        o.tab(frmCompany::PeopleTab);
        child<QCheckBox>(o.w, "chkIsActive1")->setChecked(false);
        o.press(QStringLiteral("new"));
        QVERIFY(child<QCheckBox>(o.w, "chkIsActive1")->isChecked());
        QVERIFY(!o.w->isAddingPerson());
    }

    void saveChecks_data()
    {
        QTest::addColumn<QString>("staff");
        QTest::addColumn<QString>("turnover");
        QTest::addColumn<QString>("capital");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("region");
        QTest::addColumn<bool>("level");
        QTest::addColumn<QString>("message");
        QTest::newRow("letters in staff and capital") << "1a" << "" << "x" << "n" << true << true << "职工人数为数字型！";
        QTest::newRow("decimal staff") << "1.5" << "" << "" << "n" << true << true << "职工人数为数字型！";
        QTest::newRow("turnover") << "" << "12,5" << "" << "n" << true << true << "年营业额为数字型！";
        QTest::newRow("capital") << "" << "" << "1e3" << "n" << true << true << "注册资本为数字型！";
        QTest::newRow("blank name") << "" << "" << "" << "" << true << true << " 单位名称不能为空";
        QTest::newRow("no region") << "" << "" << "" << "n" << false << true << "地区代码不能为空";
        QTest::newRow("no level") << "" << "" << "" << "n" << true << false << "单位级别不能为空";
        QTest::newRow("duplicate, other case") << "" << "" << "" << "alpha 机械" << true << true << "单位名称不能重复!";
    }
    void saveChecks()
    {
        QFETCH(QString, staff);
        QFETCH(QString, turnover);
        QFETCH(QString, capital);
        QFETCH(QString, name);
        QFETCH(bool, region);
        QFETCH(bool, level);
        QFETCH(QString, message);
        Opened o;
        o.press(QStringLiteral("new"));
        o.box("txtCompanyName")->setText(name);
        o.box("txtStafferNo")->setText(staff);
        o.box("txtTurnOver")->setText(turnover);
        o.box("txtCapital")->setText(capital);
        if (region)
            o.pickArea(QStringLiteral("310000"));
        if (level)
            o.level(QStringLiteral("02"));
        o.press(QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{message});
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
        QVERIFY(o.w->isAdding());
        QCOMPARE(rows("SELECT * FROM Company"), 5);
        if (staff.isEmpty())
            QCOMPARE(o.box("txtStafferNo")->text(), QStringLiteral("0"));
    }

    // A new company is last, counted, stored with its natures under its code; renames are
    // tested against the other companies only; quotes and numbers round-trip.
    void saveNewAndRename()
    {
        Opened o;
        o.press(QStringLiteral("new"));
        o.box("txtCompanyName")->setText(QStringLiteral("O'Neil 公司"));
        o.box("txtRemark")->setText(QStringLiteral("it's"));
        o.box("txtCapital")->setText(QStringLiteral("0.1"));
        o.box("txtTurnOver")->setText(QStringLiteral("1234.5"));
        o.box("txtStafferNo")->setText(QStringLiteral("12"));
        child<QPlainTextEdit>(o.w, "txtOperation")->setPlainText(QString(600, QLatin1Char('x')));
        QCOMPARE(child<QPlainTextEdit>(o.w, "txtOperation")->toPlainText().size(), 500);
        o.pickArea(QStringLiteral("110000110100"));
        QCOMPARE(o.box("txtAddress")->text(), QStringLiteral("朝阳"));
        o.level(QStringLiteral("01"));
        auto *tree = child<QTreeWidget>(o.w, "treeList");
        findTreeNode(tree, QStringLiteral("R010101"))->setCheckState(0, Qt::Checked);
        findTreeNode(tree, QStringLiteral("R01"))->setCheckState(0, Qt::Checked);
        o.press(QStringLiteral("save"));
        QVERIFY(scriptedDialogs().calls.isEmpty());
        QVERIFY(!o.w->isAdding());
        QCOMPARE(o.count(), QStringLiteral("当前单位数:6"));
        QCOMPARE(o.currentRow(), 5);
        QCOMPARE(o.list()->cellText(5, 0), QStringLiteral("0000000006"));
        QCOMPARE(o.list()->data(o.list()->index(5, o.list()->columnOf("单位级别")), Qt::DisplayRole).toString(),
                 QStringLiteral("一级"));
        const RecordSet rs = RecordSet::query(dataConnection(),
                                              "SELECT CompanyName, Remark, StafferNo, Capital, TurnOver, AreaID, isactive "
                                              "FROM Company WHERE CompanyID = '0000000006'");
        QCOMPARE(rs.text(0, "CompanyName"), QStringLiteral("O'Neil 公司"));
        QCOMPARE(rs.text(0, "Remark"), QStringLiteral("it's"));
        QCOMPARE(rs.value(0, "StafferNo").toInt(), 12);
        QCOMPARE(rs.value(0, "Capital").toDouble(), 0.1);
        QCOMPARE(rs.value(0, "TurnOver").toDouble(), 1234.5);
        QCOMPARE(rs.text(0, "AreaID"), QStringLiteral("110100"));
        QCOMPARE(rs.text(0, "isactive"), QStringLiteral("1"));
        QCOMPARE(fixture::ids("SELECT TypeID FROM companytype WHERE CompanyID = '0000000006'"), QStringLiteral("1,10101"));

        // Case-only rename of itself passes; another company's name is refused.
        o.row(0);
        o.box("txtCompanyName")->setText(QStringLiteral("ALPHA 机械"));
        o.press(QStringLiteral("save"));
        QVERIFY(scriptedDialogs().calls.isEmpty());
        QCOMPARE(o.list()->cellText(0, 1), QStringLiteral("ALPHA 机械"));
        o.box("txtCompanyName")->setText(QStringLiteral("o'neil 公司"));
        o.press(QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{"单位名称不能重复!"});
        QCOMPARE(rows("SELECT * FROM Company WHERE CompanyName = 'ALPHA 机械'"), 1);
    }

    void renameQuestion()
    {
        Opened o;
        o.tab(frmCompany::EditTab);
        auto focusIn = [&](Qt::FocusReason reason) {
            QFocusEvent e(QEvent::FocusIn, reason);
            QApplication::sendEvent(o.box("txtCompanyName"), &e);
        };
        scriptedDialogs().answers.enqueue(MsgResult::No);
        focusIn(Qt::TabFocusReason);
        QCOMPARE(scriptedDialogs().messages(), QStringList{"修改名称须经主管同意,真的要修改吗？"});
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Question);
        QCOMPARE(o.area.focusWidget(), o.box("txtEngName"));
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        focusIn(Qt::MouseFocusReason);
        QCOMPARE(scriptedDialogs().calls.size(), 2);
        focusIn(Qt::ActiveWindowFocusReason);
        focusIn(Qt::PopupFocusReason);
        QCOMPARE(scriptedDialogs().calls.size(), 2);
        o.press(QStringLiteral("new"));
        focusIn(Qt::TabFocusReason);
        QCOMPARE(scriptedDialogs().calls.size(), 2);
    }

    // The question answered Yes, the name typed, then the program loses the focus to another
    // window and gets it back (the question box itself does that on a desktop): the MDI area
    // hands the focus back to the box as an ordinary move. That is still the same visit: no
    // second question, and the save clicked after it stores the name. Leaving the box for
    // another field and coming back is a new visit.
    void renameAgreedSurvivesLeavingTheProgram()
    {
        Opened o;
        WindowDriver d(o.w);
        d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("单位编辑"));
        scriptedDialogs().answers << MsgResult::Yes;
        d.mouseClick(QStringLiteral("txtCompanyName"));
        d.press(Qt::Key_A, Qt::ControlModifier);
        d.typeText(QStringLiteral("Alpha 改名"));
        QVERIFY(o.coverAndReturn());
        // On a desktop the reactivated window's focus first lands on the MDI frame, which
        // hands it on to the box it last held.
        o.sub->setFocus(Qt::ActiveWindowFocusReason);
        QCOMPARE(d.focusName(), QStringLiteral("txtCompanyName"));
        d.clickToolbar(QStringLiteral("保存"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{"修改名称须经主管同意,真的要修改吗？"});
        QCOMPARE(rows("SELECT * FROM Company WHERE CompanyName = 'Alpha 改名'"), 1);
        d.mouseClick(QStringLiteral("txtEngName"));
        scriptedDialogs().answers << MsgResult::No;
        d.mouseClick(QStringLiteral("txtCompanyName"));
        QCOMPARE(scriptedDialogs().messages().size(), 2);
        QCOMPARE(d.focusName(), QStringLiteral("txtEngName"));
    }

    // Natures: ticks stored exactly; an orphan code dropped at the next save; a refused save or
    // a failing insert leaves the stored natures as they were.
    void natures()
    {
        Opened o;
        QVERIFY(fixture::run("INSERT INTO companytype (CompanyID, TypeID) VALUES ('0000000004', '99')"));
        o.row(3);
        o.tab(frmCompany::EditTab);
        auto *tree = child<QTreeWidget>(o.w, "treeList");
        int ticked = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            ticked += (*it)->checkState(0) == Qt::Checked;
        QCOMPARE(ticked, 0);
        findTreeNode(tree, QStringLiteral("R0101"))->setCheckState(0, Qt::Checked);
        QCOMPARE(findTreeNode(tree, QStringLiteral("R01"))->checkState(0), Qt::Unchecked);
        o.press(QStringLiteral("save"));
        QCOMPARE(fixture::ids("SELECT TypeID FROM companytype WHERE CompanyID = '0000000004'"), QStringLiteral("101"));
        // A refused save writes no natures.
        findTreeNode(tree, QStringLiteral("R02"))->setCheckState(0, Qt::Checked);
        o.box("txtStafferNo")->setText(QStringLiteral("x"));
        o.press(QStringLiteral("save"));
        QCOMPARE(fixture::ids("SELECT TypeID FROM companytype WHERE CompanyID = '0000000004'"), QStringLiteral("101"));
        // A failing insert: all or nothing.
        QVERIFY(fixture::run("DROP TABLE companytype"));
        QVERIFY(fixture::run("CREATE TABLE companytype (CompanyID varchar(10) NOT NULL, TypeID varchar(50) NOT NULL "
                             "CHECK (TypeID <> '02'), PRIMARY KEY (CompanyID, TypeID))"));
        QVERIFY(fixture::run("INSERT INTO companytype (CompanyID, TypeID) VALUES ('0000000004', '0101')"));
        o.box("txtStafferNo")->setText(QStringLiteral("3"));
        scriptedDialogs().clear();
        o.press(QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("操作没能取得成功，可能的原因是：")));
        QCOMPARE(fixture::ids("SELECT TypeID FROM companytype WHERE CompanyID = '0000000004'"), QStringLiteral("101"));
        QCOMPARE(rows("SELECT * FROM Company WHERE CompanyID = '0000000004' AND StafferNo = 3"), 1);
    }

    void deletes()
    {
        Opened o;
        // C1: participations, people, natures, letters. C2 also a sample.
        o.row(1);
        o.press(QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().messages(),
                 QStringList{"已有参展活动、已有人员信息、已定义单位性质、已有邀请函信息、已有展品信息、不能删除!"});
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示 "));
        // A test that cannot be read stops the delete: its failure is told, no reason is.
        QVERIFY(fixture::run("DROP TABLE manageinfo"));
        scriptedDialogs().clear();
        o.row(4);
        o.press(QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("操作没有取得成功，可能的原因是：")));
        QVERIFY(!scriptedDialogs().last().text.contains(QStringLiteral("不能删除")));
        QCOMPARE(fixture::ids("SELECT CompanyID FROM Company WHERE CompanyID = '0000000005'"), QStringLiteral("5"));
        QVERIFY(fixture::run("CREATE TABLE manageinfo (CompanyID varchar(10))"));
        // Free companies 6..9: delete the first, a middle and the last row.
        for (int i = 6; i <= 9; ++i)
            fixture::company(QStringLiteral("000000000%1").arg(i), QStringLiteral("free %1").arg(i), QVariant(),
                             "01", "310000", "0", "1");
        o.filter(QStringLiteral("free"));
        QCOMPARE(o.codes(), QStringLiteral("6,7,8,9"));
        scriptedDialogs().clear();
        o.row(0);
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        o.press(QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{"真的要删除当前数据？"});
        QCOMPARE(o.codes(), QStringLiteral("7,8,9"));
        QCOMPARE(o.box("txtCompanyID")->text(), QStringLiteral("0000000007"));
        QCOMPARE(o.count(), QStringLiteral("当前单位数:3"));
        // The second delete takes the row now shown, not the one deleted before.
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        o.press(QStringLiteral("delete"));
        QCOMPARE(o.codes(), QStringLiteral("8,9"));
        QCOMPARE(rows("SELECT * FROM Company WHERE CompanyID IN ('0000000006', '0000000007')"), 0);
        o.row(1);
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        o.press(QStringLiteral("delete"));
        QCOMPARE(o.codes(), QStringLiteral("8"));
        QCOMPARE(o.box("txtCompanyID")->text(), QStringLiteral("0000000008"));
        scriptedDialogs().answers.enqueue(MsgResult::No);
        o.press(QStringLiteral("delete"));
        QCOMPARE(o.codes(), QStringLiteral("8"));
        // Deleted meanwhile at another workstation: reported, then the row leaves the list.
        QVERIFY(fixture::run("DELETE FROM Company WHERE CompanyID = '0000000008'"));
        scriptedDialogs().clear();
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        o.press(QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().calls.size(), 2);
        QCOMPARE(scriptedDialogs().last().text, RecordWindow::kStaleRecordText);
        QCOMPARE(o.codes(), QString());
        o.press(QStringLiteral("refresh"));
        o.filter(QStringLiteral("free"));
        o.press(QStringLiteral("delete"));
        QCOMPARE(o.count(), QStringLiteral("当前单位数:0"));
    }

    void people()
    {
        Opened o;
        o.row(1); // beta's: 王五 (with a nature), 赵六
        o.tab(frmCompany::PeopleTab);
        QCOMPARE(o.people()->rowCount(), 2);
        QCOMPARE(child<QLineEdit>(o.w, "txtCompany")->text(), QStringLiteral("beta's 贸易"));
        QVERIFY(child<QListWidget>(o.w, "lstBusiness")->count() == 0);
        child<QPushButton>(o.w, "cmdBusiness")->click();
        auto *natures = child<QListWidget>(o.w, "lstBusiness");
        QCOMPARE(natures->count(), 2);
        QCOMPARE(natures->item(0)->text(), QStringLiteral("01销售"));
        QCOMPARE(natures->item(1)->checkState(), Qt::Checked);
        // Delete refused while the person has natures.
        o.press(QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{"已定义人员性质、不能删除!"});
        // Edit the second person: stays current after the save.
        setGridCurrentRow(child<QTableView>(o.w, "gridDetail"), 1);
        o.box("txtPeopleName")->setText(QStringLiteral("赵'六"));
        natures->item(0)->setCheckState(Qt::Checked);
        o.press(QStringLiteral("save"));
        QCOMPARE(gridCurrentRow(child<QTableView>(o.w, "gridDetail")), 1);
        QCOMPARE(o.people()->cellText(1, 1), QStringLiteral("赵'六"));
        QCOMPARE(fixture::ids("SELECT BusinessID FROM peoplebusiness WHERE PeopleID = '0000000004'"), QStringLiteral("1"));
        // A new person: code over all companies, leader found by = TRUE, no natures ticked.
        scriptedDialogs().clear();
        o.press(QStringLiteral("new"));
        QCOMPARE(o.box("txtPeopleID")->text(), QStringLiteral("0000000006"));
        o.press(QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{"人员姓名不能为空"});
        o.box("txtPeopleName")->setText(QStringLiteral("Sun Ba"));
        child<QCheckBox>(o.w, "chkIsleader")->setChecked(true);
        o.press(QStringLiteral("save"));
        QVERIFY(!o.w->isAddingPerson());
        QCOMPARE(o.people()->rowCount(), 3);
        QCOMPARE(gridCurrentRow(child<QTableView>(o.w, "gridDetail")), 2);
        QCOMPARE(fixture::ids("SELECT PeopleID FROM people WHERE Isleader = TRUE AND CompanyID = '0000000002'"),
                 QStringLiteral("3,4,6"));
        QCOMPARE(rows("SELECT * FROM peoplebusiness WHERE PeopleID = '0000000006'"), 0);
        // A failing nature rewrite is reported; the person's other fields are stored.
        QVERIFY(fixture::run("DROP TABLE peoplebusiness"));
        o.box("txtDuty")->setText(QStringLiteral("顾问"));
        scriptedDialogs().clear();
        o.press(QStringLiteral("save"));
        // Then the natures shown again cannot be read either, and that is told too.
        QVERIFY2(scriptedDialogs().calls.size() == 2
                     && scriptedDialogs().calls.first().text.startsWith(QStringLiteral("操作没能取得成功，可能的原因是："))
                     && scriptedDialogs().last().text.contains(QStringLiteral("122")),
                 qPrintable(scriptedDialogs().messages().join(QLatin1Char('|'))));
        QCOMPARE(rows("SELECT * FROM people WHERE PeopleID = '0000000006' AND Duty = '顾问'"), 1);
        // The person deleted; the grid moves one row back.
        scriptedDialogs().clear();
        o.press(QStringLiteral("delete"));
        // The table is gone: its test cannot be read, which is told, and nothing is deleted.
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("操作没有取得成功，可能的原因是：")));
        QCOMPARE(o.people()->rowCount(), 3);
        QVERIFY(fixture::run("CREATE TABLE peoplebusiness (PeopleID varchar(10) NOT NULL, BusinessID varchar(2) NOT NULL)"));
        scriptedDialogs().clear();
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        o.press(QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{"真的要删除该记录？"});
        QCOMPARE(o.people()->rowCount(), 2);
        QCOMPARE(o.box("txtPeopleID")->text(), QStringLiteral("0000000004"));
    }

    // The address book by mode, and sorting by the last clicked header that the list has.
    void addressBookAndSort()
    {
        Opened o;
        auto *book = child<QPushButton>(o.w, "CmdConnection");
        book->click();
        // C1: two leaders with the same contact data -> one row, the greater name; C2 two rows.
        QCOMPARE(o.codes(), QStringLiteral("1,2,2"));
        QCOMPARE(o.list()->cellText(0, 3), QStringLiteral("Bob"));
        QCOMPARE(o.count(), QStringLiteral("当前单位数:3"));
        // An address-book row shows the company's own remaining fields.
        QVERIFY(fixture::run("UPDATE Company SET Remark = 'own' WHERE CompanyID = '0000000002'"));
        o.row(1);
        QCOMPARE(o.box("txtRemark")->text(), QStringLiteral("own"));
        // Sort by the person's English name (its header clicked), twice; then a caption the
        // company list lacks.
        WindowDriver(o.w).clickHeader(QStringLiteral("gridList"), QStringLiteral("英文名"));
        o.w->CmdIndex_Click();
        o.w->CmdIndex_Click();
        QCOMPARE(o.list()->cellText(0, 4), QStringLiteral("Wang"));
        QVERIFY(o.w->listQuery().endsWith(QStringLiteral("ORDER BY b.EngName")));
        QVERIFY(fixture::run("UPDATE Company SET EngName = 'e' || substr(CompanyID, 10, 1)"));
        QVERIFY(fixture::run("UPDATE Company SET EngName = 'e9' WHERE CompanyID = '0000000001'"));
        o.press(QStringLiteral("refresh"));
        o.w->CmdIndex_Click(); // 英文名 is no column of the company list: nothing happens
        QCOMPARE(o.codes(), QStringLiteral("1,2,3,4,5"));
        o.w->gridList_HeadClick(o.list()->columnOf(QStringLiteral("是否有效"))); // sorts nothing
        o.w->gridList_HeadClick(o.list()->columnOf(QStringLiteral("英文名称")));
        o.w->gridList_HeadClick(o.list()->columnOf(QStringLiteral("是否有效")));
        o.w->CmdIndex_Click();
        QCOMPARE(o.codes(), QStringLiteral("2,3,4,5,1"));
        // Name-filter mode, with a text holding "order", uses the box's text at the click.
        o.filter(QStringLiteral("order"));
        o.box("txtSelectCompany")->setText(QStringLiteral("BETA"));
        book->click();
        QCOMPARE(o.codes(), QStringLiteral("2,2"));
        o.w->CmdIndex_Click();
        QCOMPARE(o.codes(), QStringLiteral("2,2"));
        // No leader at all.
        QVERIFY(fixture::run("UPDATE people SET Isleader = FALSE"));
        book->click();
        QCOMPARE(o.count(), QStringLiteral("当前单位数:0"));
    }

    // "查找单位" fills the list through the filter; the address book then reads temp2 at the
    // click; "排序" re-sorts the found list.
    void findThenAddressBook()
    {
        Opened o;
        QTimer::singleShot(0, [] {
            frmFind *f = frmFind::existing();
            QVERIFY(f && f->isVisible());
            auto *item = child<QComboBox>(f, "cboItem");
            item->setCurrentIndex(10);
            emit item->activated(10);
            child<QComboBox>(f, "cboRelation")->setCurrentIndex(2); // 包含
            child<QLineEdit>(f, "txtValue")->setText(QStringLiteral("0"));
            child<QPushButton>(f, "cmdNext")->click();
            child<QPushButton>(f, "cmdFind")->click();
        });
        child<QPushButton>(o.w, "Command1")->click();
        QCOMPARE(o.codes(), QStringLiteral("1,2,3,4,5"));
        QVERIFY(gSelectCompany.contains(QStringLiteral("temp2")));
        QVERIFY(o.w->isTabStale(frmCompany::EditTab));
        QVERIFY(fixture::run("DELETE FROM temp2 WHERE CompanyID = '0000000001'"));
        child<QPushButton>(o.w, "CmdConnection")->click();
        QCOMPARE(o.codes(), QStringLiteral("2,2"));
    }

    void printShowsNames()
    {
        Opened o;
        wb::Workbook book;
        BuildGridReport(book, child<QTableView>(o.w, "gridList"), QStringLiteral("单位人员管理"), QString());
        const wb::Worksheet &sheet = book.activeSheet();
        QCOMPARE(sheet.text(4, 2 + 3), QStringLiteral("单位级别"));
        QCOMPARE(sheet.text(5, 2 + 3), QStringLiteral("一级"));
        QCOMPARE(sheet.text(5, 2 + 4), QStringLiteral("朝阳"));
        QCOMPARE(sheet.text(5, 2 + 15), QStringLiteral("√"));
        QCOMPARE(sheet.text(7, 2 + 15), QString()); // C3 is inactive
    }

    // A person added under a company that another workstation deleted after the window read
    // it: nothing is written under the missing company, and the user is told. A person changed
    // there keeps the company code it holds: writing it back is no new reference.
    void personUnderCompanyDeletedElsewhere_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::newRow("new person") << true;
        QTest::newRow("changed person") << false;
    }
    void personUnderCompanyDeletedElsewhere()
    {
        QFETCH(bool, adding);
        Opened o;
        WindowDriver d(o.w);
        d.clickCell(QStringLiteral("gridList"), 1, QStringLiteral("单位代码")); // beta's, with two people
        d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("人员管理"));
        QCOMPARE(d.rowCount(QStringLiteral("gridDetail")), 2);
        if (adding) {
            d.clickToolbar(QStringLiteral("new"));
            d.type(QStringLiteral("txtPeopleName"), QStringLiteral("Sun Ba"));
        } else {
            d.type(QStringLiteral("txtDuty"), QStringLiteral("adviser"));
        }
        {
            const QString name = uniqueConnectionName(QStringLiteral("other"));
            QVERIFY(openNamedConnection(name, m_db->connectString()));
            QVERIFY(fxtest::runSql(QStringLiteral("DELETE FROM Company WHERE CompanyID = '0000000002'"), {},
                                   QSqlDatabase::database(name, false)));
            dropConnection(name);
        }
        scriptedDialogs().clear();
        d.clickToolbar(QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().messages(), adding ? QStringList{RecordWindow::kStaleRecordText} : QStringList{});
        QCOMPARE(rows("SELECT * FROM people WHERE PeopleName = 'Sun Ba'"), 0);
        QCOMPARE(rows("SELECT * FROM people WHERE Duty = 'adviser' AND CompanyID = '0000000002'"), adding ? 0 : 1);
        QCOMPARE(rows("SELECT * FROM people WHERE CompanyID = '0000000002'"), 2);
    }

    // A business nature ticked for a person while another workstation deletes that nature and
    // commits as the save waits: nothing is stored under it, and the user is told.
    void personNatureDeletedWhileSaving()
    {
        Opened o;
        WindowDriver d(o.w);
        o.row(1); // beta's: 王五 (with a nature), 赵六
        o.tab(frmCompany::PeopleTab);
        setGridCurrentRow(child<QTableView>(o.w, "gridDetail"), 1);
        d.mouseClick(QStringLiteral("cmdBusiness"));
        auto *natures = child<QListWidget>(o.w, "lstBusiness");
        QCOMPARE(natures->item(0)->text(), QStringLiteral("01销售"));
        natures->item(0)->setCheckState(Qt::Checked);
        scriptedDialogs().clear();
        {
            HeldTransaction other(*m_db, {QStringLiteral("DELETE FROM Business WHERE BusinessID = '01'")}, 800);
            QVERIFY2(other.waitBegun(), qPrintable(other.why()));
            d.clickToolbar(QStringLiteral("save"));
            QVERIFY2(other.waitEnded(), qPrintable(other.why()));
        }
        QCOMPARE(scriptedDialogs().messages(), QStringList{RecordWindow::kStaleRecordText});
        QCOMPARE(rows("SELECT * FROM peoplebusiness WHERE PeopleID = '0000000004'"), 0);
    }

    // 新增 from the browse tab, the cursor in 筛选单位 or in the list: the new company starts on
    // the edit tab without the question about renaming the company shown before.
    void newFromTheBrowseTabAsksNothing_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("filter box") << "txtSelectCompany";
        QTest::newRow("list") << "gridList";
    }
    void newFromTheBrowseTabAsksNothing()
    {
        QFETCH(QString, from);
        Opened o;
        WindowDriver d(o.w);
        d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("单位浏览"));
        QVERIFY(!o.box("txtCompanyName")->text().isEmpty()); // the company shown has a name
        d.mouseClick(from);
        d.clickToolbar(QStringLiteral("新增"));
        QCOMPARE(scriptedDialogs().messages(), QStringList());
        auto *tabs = child<QTabWidget>(o.w, "SSTab1");
        QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("单位编辑"));
        QVERIFY(o.w->isAdding());
        QCOMPARE(d.focusName(), QStringLiteral("txtCompanyName"));
        d.typeText(QStringLiteral("新单位"));
        QCOMPARE(o.box("txtCompanyName")->text(), QStringLiteral("新单位"));
        QCOMPARE(scriptedDialogs().messages(), QStringList());
    }
};

FX_TEST_MAIN(TestCompanyWindow)
#include "tst_companywindow.moc"
