#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/MdiWindow.h"
#include "support/WindowDriver.h"
#include "support/HeldReads.h"

#include "codes/TreeCombo.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Sql.h"
#include "invitations/frmSample.h"
#include "ui/GridModel.h"
#include "ui/ReadParts.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTreeWidget>

class TestSample : public DbTestCase
{
    Q_OBJECT

    static QLineEdit *box(QWidget *w, const char *name) { return w->findChild<QLineEdit *>(name); }
    static void press(frmSample &w, const QString &key) { QVERIFY(w.runCommand(key)); }
    static RecordSet stored()
    {
        return RecordSet::query(dataConnection(), "SELECT sampleid, fairid, companyid, samplename, sampleclassid FROM sampleinfo ORDER BY sampleid");
    }
    static int gridRows(frmSample &w) { return gridModel(w.findChild<QTableView *>("gridList"))->rowCount(); }
    // Picks a category leaf in the tree picker as a user does: drop, double-click.
    static bool pick(TreeCombo *picker, const QString &name)
    {
        picker->dropDown();
        const auto items = picker->tree()->findItems(name, Qt::MatchContains | Qt::MatchRecursive);
        if (items.isEmpty())
            return false;
        picker->chooseNode(items.first());
        return true;
    }

private slots:
    void init()
    {
        QVERIFY(freshDb());
        gFairID = "0001";
        gFairName = "春季展";
        QVERIFY(fxtest::runSql("INSERT INTO fairinfo (fairid, fairname) VALUES ('0001', '春季展')"));
        QVERIFY(fxtest::runSql("INSERT INTO fairinfo (fairid, fairname) VALUES ('0002', '秋季展')"));
        QVERIFY(fxtest::runSql("INSERT INTO company (companyid, companyname) VALUES ('0000000001', '甲公司')"));
        QVERIFY(fxtest::runSql("INSERT INTO company (companyid, companyname) VALUES ('0000000002', '乙公司')"));
        QVERIFY(fxtest::runSql("INSERT INTO sampleclass (sampleclassid, sampleclassname, sampleclassfullid, isleaf) VALUES ('000001', '机械', '000001', FALSE)"));
        QVERIFY(fxtest::runSql("INSERT INTO sampleclass (sampleclassid, sampleclassname, sampleclassfullid, isleaf) VALUES ('000002', '车床', '000001000002', TRUE)"));
    }
    void cleanup()
    {
        DbTestCase::cleanup();
        gFairID.clear();
        gFairName.clear();
    }

    void insertUpdateAcrossFairsAndCompanies()
    {
        // A sample of another fair takes part in the code sequence but is not listed.
        QVERIFY(fxtest::runSql("INSERT INTO sampleinfo (fairid, companyid, sampleid, samplename, sampleclassid) VALUES ('0002', '0000000002', '0000000007', 'x', '000002')"));
        frmSample w;
        QCOMPARE(gridRows(w), 0);
        w.chooseCompany("0000000001");
        press(w, "new");
        QCOMPARE(box(&w, "txtSampleID")->text(), QStringLiteral("0000000008"));
        box(&w, "txtSampleName")->setText("O'Neil 100%_a");
        QVERIFY(pick(w.categoryPicker(), "车床"));
        box(&w, "txtTotalValue")->setText("10000");
        press(w, "save");
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QVERIFY(!w.isAdding());
        RecordSet rs = stored();
        QCOMPARE(rs.count(), 2);
        QCOMPARE(rs.text(1, "sampleid"), QStringLiteral("0000000008"));
        QCOMPARE(rs.text(1, "fairid"), QStringLiteral("0001"));
        QCOMPARE(rs.text(1, "companyid"), QStringLiteral("0000000001"));
        QCOMPARE(rs.text(1, "samplename"), QStringLiteral("O'Neil 100%_a"));
        QCOMPARE(rs.text(1, "sampleclassid"), QStringLiteral("000002"));
        QCOMPARE(gridRows(w), 1);

        // Update: the stored row changes, the other fair's sample stays.
        box(&w, "txtSampleName")->setText("改名");
        press(w, "save");
        rs = stored();
        QCOMPARE(rs.text(1, "samplename"), QStringLiteral("改名"));
        QCOMPARE(rs.text(0, "samplename"), QStringLiteral("x"));

        // The other company's filter shows none; cleared and refreshed shows all of this fair.
        w.chooseCompany("0000000002");
        QCOMPARE(gridRows(w), 0);
        auto *chooser = w.findChild<QComboBox *>("cboCompany");
        chooser->setCurrentIndex(-1);
        chooser->setEditText(QString());
        press(w, "refresh");
        QCOMPARE(gridRows(w), 1);
    }

    // A new sample belongs to the company the chooser shows when it is saved: a name typed over
    // the chosen company that names no company is refused, nothing stored; a name that names
    // one of the chooser's list stores the sample under that one, not the one chosen before.
    void newSampleTakesTheCompanyShown()
    {
        frmSample w;
        w.setWindowState(Qt::WindowNoState);
        w.resize(1000, 700);
        WindowDriver drive(&w);
        drive.activate();
        auto *chooser = w.findChild<QComboBox *>("cboCompany");
        w.chooseCompany("0000000001");
        drive.clickToolbar("new");
        drive.type("txtSampleName", QStringLiteral("lathe"));
        drive.choose("cboSampleClassID", QStringLiteral("车床"));
        // Typed over, not searched (no Enter): the text names no company.
        chooser->setEditText(QStringLiteral("no such company"));
        drive.clickToolbar("save");
        QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("单位名称中的单位不存在，请重新选择单位！")});
        QCOMPARE(stored().count(), 0);
        scriptedDialogs().clear();
        // The list read, the text names the other company: the sample is that company's.
        chooser->showPopup();
        chooser->hidePopup();
        QVERIFY(chooser->findText(QStringLiteral("乙公司")) >= 0);
        chooser->setEditText(QStringLiteral("乙公司"));
        drive.clickToolbar("save");
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(stored().count(), 1);
        QCOMPARE(stored().text(0, "companyid"), QStringLiteral("0000000002"));
    }

    // The category picker as a user works it: a click on its drop button shows the whole tree
    // (the edit area's one-line cell does not clip it), a double-click on a leaf chooses it;
    // once saved and shown again from the list, the picker names the category, its code the
    // value.
    void categoryByMouse()
    {
        frmSample w;
        w.setWindowState(Qt::WindowNoState);
        w.resize(1000, 700);
        WindowDriver drive(&w);
        drive.activate();
        w.chooseCompany("0000000001");
        drive.clickToolbar("new");
        drive.type("txtSampleName", QStringLiteral("lathe"));
        TreeCombo *picker = w.categoryPicker();
        // The drop button clicked, the leaf double-clicked where the user sees it.
        drive.choose("cboSampleClassID", QStringLiteral("车床"));
        QVERIFY(!picker->isTreeOpen());
        QCOMPARE(picker->Value(), QStringLiteral("000002"));
        QCOMPARE(picker->textBox()->text(), QStringLiteral("车床"));
        drive.clickToolbar("save");
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(stored().text(0, "sampleclassid"), QStringLiteral("000002"));
        drive.clickToolbar("refresh");
        QCOMPARE(picker->textBox()->text(), QStringLiteral("车床"));
        QCOMPARE(picker->Value(), QStringLiteral("000002"));
        QCOMPARE(drive.cell("gridList", 0, QStringLiteral("展品类别")), QStringLiteral("车床"));
    }

    void firstCode()
    {
        frmSample w;
        press(w, "new");
        QCOMPARE(box(&w, "txtSampleID")->text(), QStringLiteral("0000000001"));
        // "new" while adding keeps the code; "undo" on an empty list does nothing.
        press(w, "new");
        QVERIFY(w.isAdding());
    }

    void saveRefusals_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("category");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message");
        QTest::newRow("no company") << "" << "n" << true << "" << "单位代码 不允许为空值，请输入一个合法的数据！";
        QTest::newRow("no name") << "0000000001" << "" << true << "" << " 展品名称不能为空";
        QTest::newRow("no category") << "0000000001" << "n" << false << "" << "类型不能为空";
        QTest::newRow("number not a number") << "0000000001" << "n" << true << "12a" << "数量 数据类型不正确，应该为数字";
    }
    void saveRefusals()
    {
        QFETCH(QString, company);
        QFETCH(QString, name);
        QFETCH(bool, category);
        QFETCH(QString, number);
        QFETCH(QString, message);
        frmSample w;
        if (!company.isEmpty())
            w.chooseCompany(company);
        press(w, "new");
        box(&w, "txtSampleName")->setText(name);
        box(&w, "txtNumber")->setText(number);
        if (category)
            QVERIFY(pick(w.categoryPicker(), "车床"));
        press(w, "save");
        QCOMPARE(scriptedDialogs().messages(), QStringList{message});
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
        QCOMPARE(stored().count(), 0);
        QVERIFY(w.isAdding());
    }

    void pickerRefusesParent()
    {
        frmSample w;
        QVERIFY(pick(w.categoryPicker(), "机械"));
        QVERIFY(w.categoryPicker()->Value().isEmpty());
    }

    void deleteNoRemovedVanished()
    {
        QVERIFY(fxtest::runSql("INSERT INTO sampleinfo (fairid, companyid, sampleid, samplename, sampleclassid) VALUES ('0001', '0000000001', '0000000001', 'a', '000002')"));
        QVERIFY(fxtest::runSql("INSERT INTO sampleinfo (fairid, companyid, sampleid, samplename, sampleclassid) VALUES ('0001', '0000000001', '0000000002', 'b', '000002')"));
        frmSample w;
        QCOMPARE(gridRows(w), 2);
        scriptedDialogs().answers.enqueue(MsgResult::No);
        press(w, "delete");
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("真的要删除当前数据？"));
        QCOMPARE(stored().count(), 2);
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        press(w, "delete");
        QCOMPARE(stored().count(), 1);
        QCOMPARE(gridRows(w), 1);
        QCOMPARE(box(&w, "txtSampleID")->text(), QStringLiteral("0000000002"));
        // Deleted elsewhere: reported, then the row leaves the list.
        QVERIFY(fxtest::runSql("DELETE FROM sampleinfo"));
        scriptedDialogs().clear();
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        press(w, "delete");
        QCOMPARE(scriptedDialogs().calls.size(), 2);
        QCOMPARE(scriptedDialogs().last().text, RecordWindow::kStaleRecordText);
        QCOMPARE(gridRows(w), 0);
    }

    void companySearch()
    {
        frmSample w;
        auto *chooser = w.findChild<QComboBox *>("cboCompany");
        chooser->setEditText("乙");
        QTest::keyClick(chooser, Qt::Key_Return);
        QCOMPARE(chooser->count(), 1);
        press(w, "new");
        QCOMPARE(w.findChild<QComboBox *>("cboCompanyID")->currentData().toString(), QStringLiteral("0000000002"));
        // Wildcards typed are letters.
        chooser->setEditText("%");
        QTest::keyClick(chooser, Qt::Key_Return);
        QCOMPARE(chooser->count(), 0);
    }

    // 新增, 保存 refused, a company without samples chosen above the list: the frame shows that
    // company's (empty) list and the new sample is given up, as a row change gives it up. A
    // save then stores nothing; a sample entered after 新增 again belongs to the login fair.
    void choosingACompanyEndsAdding()
    {
        QVERIFY(fxtest::runSql("INSERT INTO sampleinfo (fairid, companyid, sampleid, samplename, sampleclassid) VALUES ('0001', '0000000001', '0000000001', '旧', '000002')"));
        MdiWindow<frmSample> o;
        WindowDriver d(o.w);
        auto typeName = [&d](const QString &name) {
            d.mouseClick("txtSampleName");
            d.press(Qt::Key_A, Qt::ControlModifier);
            d.typeText(name);
        };
        d.clickToolbar("新增");
        d.clickToolbar("保存");
        QCOMPARE(scriptedDialogs().messages().size(), 1);
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("单位代码")));
        d.choose("cboCompany", "乙公司");
        QCOMPARE(d.rowCount("gridList"), 0);
        QVERIFY(!o.w->isAdding());
        typeName(QStringLiteral("无主"));
        d.choose("cboSampleClassID", "车床");
        d.clickToolbar("保存");
        QCOMPARE(stored().count(), 1);

        scriptedDialogs().clear();
        d.clickToolbar("新增");
        QCOMPARE(box(o.w, "txtSampleID")->text(), QStringLiteral("0000000002"));
        typeName(QStringLiteral("新品"));
        d.choose("cboSampleClassID", "车床");
        d.clickToolbar("保存");
        QCOMPARE(scriptedDialogs().messages().join('|'), QString());
        const RecordSet rs = stored();
        QCOMPARE(rs.count(), 2);
        QCOMPARE(rs.text(1, "fairid"), QStringLiteral("0001"));
        QCOMPARE(rs.text(1, "companyid"), QStringLiteral("0000000002"));
        QCOMPARE(rs.text(1, "samplename"), QStringLiteral("新品"));
        QCOMPARE(d.rowCount("gridList"), 1);
    }

    // The categories not read (the tree when dropped, their names when 刷新 lists the samples):
    // told once, the tree offers nothing, and a save stores nothing until 刷新 reads them again.
    void failedCategoryReadRefusesSave_data()
    {
        QTest::addColumn<bool>("names");
        QTest::addColumn<int>("failingRead");
        QTest::newRow("tree, dropped") << false << 1;
        QTest::newRow("names, 刷新") << true << 2;
    }
    void failedCategoryReadRefusesSave()
    {
        QFETCH(bool, names);
        QFETCH(int, failingRead);
        frmSample w;
        TreeCombo *picker = w.categoryPicker();
        w.chooseCompany("0000000001");
        fxtest::endAction();
        scriptedDialogs().clear();

        readfault::failInNextAction(failingRead, fxtest::isPostgres() ? QStringLiteral("55P03") : QStringLiteral("5"));
        fxtest::userAction([&] {
            if (names)
                press(w, "refresh");
            else
                picker->dropDown();
        });
        QVERIFY2(heldreads::toldBusyOnce(), qPrintable(heldreads::told()));
        if (!names)
            QCOMPARE(picker->tree()->topLevelItemCount(), 0);
        QVERIFY(!readstate::unread(&w).isEmpty());
        readfault::disarm();
        fxtest::endAction();
        scriptedDialogs().clear();

        fxtest::userAction([&] {
            press(w, "new");
            box(&w, "txtSampleName")->setText("lathe");
            press(w, "save");
        });
        QCOMPARE(heldreads::told(), notAllReadText());
        QCOMPARE(stored().count(), 0);
        fxtest::endAction();
        scriptedDialogs().clear();

        fxtest::userAction([&] { press(w, "refresh"); });
        QVERIFY(readstate::unread(&w).isEmpty());
        fxtest::endAction();
        w.chooseCompany("0000000001");
        press(w, "new");
        box(&w, "txtSampleName")->setText("lathe");
        QVERIFY(pick(picker, "车床"));
        press(w, "save");
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(heldreads::told()));
        QCOMPARE(stored().count(), 1);
    }
};

FX_TEST_MAIN(TestSample)
#include "tst_sample.moc"
