#include "support/CompanyFilter.h"
#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/DateBoxes.h"
#include "support/ScriptedDialogs.h"
#include "support/SecondWorkstation.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "companies/frmFind.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "invitations/frmDelBatch.h"
#include "invitations/frmInvite.h"
#include "platform/Clock.h"
#include "ui/FieldBinding.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "ui/ReadParts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QAbstractItemView>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QWindow>

namespace {
using fxtest::runSql;
using fxtest::child;

QString column(const QString &sql)
{
    const RecordSet rs = RecordSet::query(dataConnection(), sql);
    QStringList out;
    for (int r = 0; r < rs.count(); ++r)
        out << (rs.value(r, 0).isNull() ? QStringLiteral("null") : rs.value(r, 0).toString());
    return out.join(QLatin1Char(','));
}

// Company codes are shown without their leading zeros in the expectations.
// Waits until the events already queued (a press's, a focus change's, and whatever they posted)
// have been handled: a marker posted behind them has run. What they would have done is done.
bool queuedEventsHandled()
{
    bool ran = false;
    QTimer::singleShot(0, qApp, [&ran] { ran = true; });
    return QTest::qWaitFor([&ran] { return ran; });
}

QString shortCodes(GridModel *m, int col)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << QString::number(m->cell(r, col).toString().toLongLong());
    return out.join(QLatin1Char(','));
}

// The invitation window inside an MDI area, so activation is the area's, as in the program.
struct Opened : MdiWindow<frmInvite>
{
    QTableView *grid() const { return child<QTableView>(w, "gridList"); }
    GridModel *letters() const { return gridModel(grid()); }
    QString ids() const { return shortCodes(letters(), 0); }
    QString list(const char *name) const { return shortCodes(gridModel(child<QTableView>(w, name)), 0); }
    void press(const char *button) { child<QPushButton>(w, button)->click(); }
    bool key(const QString &k) { return w->runCommand(k); }
    void row(int r) { setGridCurrentRow(grid(), r); }
    int currentRow() const { return gridCurrentRow(grid()); }
    NullableDateEdit *date(const char *name) const { return child<NullableDateEdit>(w, name); }
    void selectionTab() { child<QTabWidget>(w, "SSTab1")->setCurrentIndex(frmInvite::SelectionTab); }
    QLineEdit *box(const char *name) const { return child<QLineEdit>(w, name); }
};
} // namespace

class TestInvite : public DbTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(freshDb(true));
        gFairID = "0001";
        gFairName = "春季展";
        gOperatorID = "02";
        gOperatorName = "张三";
        gLoginDate = QDate(2026, 3, 15);
        const QStringList sql = {
            "INSERT INTO fairinfo (fairid, fairname) VALUES ('0001', '春季展')",
            "INSERT INTO fairinfo (fairid, fairname) VALUES ('0002', '秋季展')",
            "INSERT INTO operator (operatorid, operatorname) VALUES ('02', '张三')",
            "INSERT INTO company (companyid, companyname, isactive) VALUES ('0000000001', '甲公司', '1')",
            "INSERT INTO company (companyid, companyname, isactive) VALUES ('0000000002', 'O''Neil 100%_x', '1')",
            "INSERT INTO company (companyid, companyname, isactive) VALUES ('0000000003', '丙公司', '0')",
            "INSERT INTO company (companyid, companyname, isactive) VALUES ('0000000004', '丁公司', '1')",
            "INSERT INTO company (companyid, companyname, isactive) VALUES ('0000000005', '乙公司', '1')",
            "INSERT INTO people (companyid, peopleid, peoplename, isleader, isactive) VALUES ('0000000001', '0000000005', '李四', TRUE, '1')",
            "INSERT INTO people (companyid, peopleid, peoplename, isleader, isactive) VALUES ('0000000001', '0000000002', '王五', TRUE, '1')",
            "INSERT INTO people (companyid, peopleid, peoplename, isleader, isactive) VALUES ('0000000001', '0000000001', '职员', FALSE, '1')",
            "INSERT INTO people (companyid, peopleid, peoplename, isleader, isactive) VALUES ('0000000004', '0000000004', '离职', TRUE, '0')",
            "INSERT INTO invite (inviteid, companyid, peopleid, invitedate, fairid, operator) VALUES ('0000000001', '0000000001', '0000000002', '2026-03-01', '0001', '02')",
            "INSERT INTO invite (inviteid, companyid, peopleid, invitedate, fairid, operator) VALUES ('0000000002', '0000000002', '', '2026-03-10', '0001', '02')",
            "INSERT INTO invite (inviteid, companyid, peopleid, invitedate, fairid, operator) VALUES ('0000000003', '0000000004', '', '2026-03-20', '0001', '02')",
            // A letter of a company deleted since.
            "INSERT INTO invite (inviteid, companyid, peopleid, invitedate, fairid, operator) VALUES ('0000000004', '0000000099', '', '2026-03-10', '0001', '02')",
            // Another fair's letter holds the largest number.
            "INSERT INTO invite (inviteid, companyid, peopleid, invitedate, fairid, operator) VALUES ('0000000041', '0000000001', '', '2026-03-10', '0002', '02')",
        };
        QVERIFY(fxtest::runSql(sql));
    }
    void cleanup()
    {
        FxTestCase::cleanup();
        closeCompanyFilter();
        m_db.reset();
        gFairID.clear();
        gFairName.clear();
    }

    // Without a login fair: the message, every command disabled and refusing to write.
    void withoutLoginFair()
    {
        gFairID.clear();
        Opened o;
        QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("请登录到一个展会！ ")});
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
        for (const char *key : {"new", "save", "delete", "delbatch", "refresh"})
            QVERIFY2(!o.w->toolbarButton(QString::fromLatin1(key))->isEnabled(), key);
        for (const char *b : {"cmdUpdate", "cmdJoin", "cmdNotJoin", "cmdOrderbyCompany", "cmdAdd", "Command8", "cmdAllCompany"})
            QVERIFY2(!child<QPushButton>(o.w, b)->isEnabled(), b);
        QCOMPARE(o.letters()->rowCount(), 0);
        QCOMPARE(o.list("lst1"), QString());
        // The forwarded shortcuts obey the disabled buttons; the commands refuse from code too.
        QVERIFY(runSql("INSERT INTO temp3 (CompanyID) VALUES ('0000000001')"));
        o.w->Toolbar1_ButtonClick(o.w->toolbarButton("new"));
        o.w->Toolbar1_ButtonClick(o.w->toolbarButton("save"));
        o.key("new");
        o.key("save");
        o.w->cmdUpdate_Click();
        o.w->cmdJoin_Click();
        QCOMPARE(column("SELECT count(*) FROM invite"), QStringLiteral("5"));
        QCOMPARE(column("SELECT count(*) FROM faircompany"), QStringLiteral("0"));
        QCOMPARE(scriptedDialogs().calls.size(), 1);
    }

    // With a login fair: the letters of the fair in number order with names, the count, the
    // candidates in code order and two empty lists.
    void opening()
    {
        QVERIFY(runSql("INSERT INTO invtemp2 (CompanyID) VALUES ('0000000001')"));
        Opened o;
        QVERIFY(scriptedDialogs().calls.isEmpty());
        QCOMPARE(o.ids(), QStringLiteral("1,2,3,4"));
        QCOMPARE(o.letters()->cellText(0, QStringLiteral("单位")), QStringLiteral("甲公司"));
        QCOMPARE(o.letters()->cell(0, QStringLiteral("单位")).toString(), QStringLiteral("0000000001"));
        QCOMPARE(o.letters()->cellText(0, QStringLiteral("人员")), QStringLiteral("王五"));
        QCOMPARE(o.letters()->cellText(0, QStringLiteral("展会")), QStringLiteral("春季展"));
        QCOMPARE(o.letters()->cellText(0, QStringLiteral("操作员")), QStringLiteral("张三"));
        QCOMPARE(child<QLabel>(o.w, "lblNo")->text(), QStringLiteral("当前记录数4"));
        // The candidates, every active company, are taken when the user turns to them.
        QCOMPARE(o.list("lst1"), QString());
        o.selectionTab();
        QCOMPARE(o.list("lst1"), QStringLiteral("1,2,4,5"));
        QCOMPARE(column("SELECT count(*) FROM temp1"), QStringLiteral("4"));
        QCOMPARE(o.list("lst2"), QString());
        QCOMPARE(o.list("lst3"), QString());
        QCOMPARE(column("SELECT count(*) FROM invtemp2"), QStringLiteral("0"));
        // The edit area shows the first letter; the search has no bounds yet.
        QCOMPARE(o.box("txtInviteID")->text(), QStringLiteral("0000000001"));
        QCOMPARE(child<QComboBox>(o.w, "cboCompanyID")->currentText(), QStringLiteral("甲公司"));
        QCOMPARE(comboCode(child<QComboBox>(o.w, "cboPeopleID")), QStringLiteral("0000000002"));
        QVERIFY(!o.date("datBegin")->checkBox()->isChecked());
        QVERIFY(!o.date("datEnd")->checkBox()->isChecked());
    }

    // With no letter to show, both dates start from today, as at the opening.
    void emptyListShowsToday()
    {
        Clock::setFixed(QDateTime(QDate(2026, 5, 6), QTime(9, 0)));
        QVERIFY(runSql("DELETE FROM invite"));
        Opened o;
        Clock::setFixed(QDateTime());
        QCOMPARE(o.letters()->rowCount(), 0);
        QCOMPARE(takenDate(o.date("datInviteDate")), QDate(2026, 5, 6));
        // No reply yet: today's date, unticked.
        QVERIFY(!o.date("datReturnDate")->checkBox()->isChecked());
        QCOMPARE(o.date("datReturnDate")->text(), QStringLiteral("2026-05-06"));
    }

    // The company box drops its list when the user clicks into it; the list closing hands the
    // focus back without dropping it again.
    void companyBoxDropsOnFocus()
    {
        Opened o;
        o.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&o.area));
        auto *company = child<QComboBox>(o.w, "cboCompanyID");
        QVERIFY(company->count() > 0);
        o.box("txtRemark")->setFocus();
        QVERIFY(!company->view()->isVisible());
        QTest::mouseClick(company->lineEdit(), Qt::LeftButton);
        QTRY_VERIFY(company->view()->isVisible());
        company->hidePopup();
        QTRY_VERIFY(!company->view()->isVisible());
        QApplication::processEvents();
        QVERIFY(!company->view()->isVisible());
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("begin");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<bool>("enter");
        QTest::addColumn<QString>("ids");
        QTest::newRow("empty text: companies that exist") << "" << QDate() << QDate() << false << "1,2,3";
        QTest::newRow("quote") << "'" << QDate() << QDate() << false << "2";
        QTest::newRow("percent is plain") << "%" << QDate() << QDate() << false << "2";
        QTest::newRow("underscore is plain") << "_x" << QDate() << QDate() << false << "2";
        QTest::newRow("letter case") << "o'neil" << QDate() << QDate() << false << "2";
        QTest::newRow("chinese") << "甲" << QDate() << QDate() << false << "1";
        QTest::newRow("from, inclusive") << "" << QDate(2026, 3, 10) << QDate() << false << "2,3";
        QTest::newRow("until, inclusive") << "" << QDate() << QDate(2026, 3, 10) << false << "1,2";
        QTest::newRow("both") << "" << QDate(2026, 3, 10) << QDate(2026, 3, 10) << false << "2";
        QTest::newRow("enter ignores the bounds") << "" << QDate(2026, 3, 10) << QDate(2026, 3, 10) << true << "1,2,3";
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QDate, begin);
        QFETCH(QDate, end);
        QFETCH(bool, enter);
        QFETCH(QString, ids);
        Opened o;
        o.box("txtSelectCompany")->setText(text);
        o.date("datBegin")->setValue(begin);
        o.date("datEnd")->setValue(end);
        if (enter)
            QTest::keyClick(o.box("txtSelectCompany"), Qt::Key_Return);
        else
            QVERIFY(o.key("refresh"));
        QCOMPARE(o.ids(), ids);
    }

    // Activation shows every letter again in the last chosen order; a dialog closing over the
    // window is no activation and keeps the search.
    void activationAndOrder()
    {
        Opened o;
        o.press("cmdOrderByDate");
        QCOMPARE(o.ids(), QStringLiteral("1,2,4,3"));
        o.box("txtSelectCompany")->setText(QStringLiteral("甲"));
        QVERIFY(o.key("refresh"));
        QCOMPARE(o.ids(), QStringLiteral("1"));
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<frmDelBatch *>(QApplication::activeModalWidget());
            seen = d != nullptr;
            if (d)
                child<QPushButton>(d, "cmdCancel")->click();
        });
        QVERIFY(o.key("delbatch"));
        QVERIFY(seen);
        QCOMPARE(o.ids(), QStringLiteral("1"));
        o.activate();
        QCOMPARE(o.ids(), QStringLiteral("1,2,4,3"));
        // The order by company puts the letter of the deleted company last.
        o.press("cmdOrderbyCompany");
        QCOMPARE(o.letters()->rowCount(), 4);
        QCOMPARE(o.ids().section(',', 3), QStringLiteral("4"));
        o.activate();
        QCOMPARE(o.ids().section(',', 3), QStringLiteral("4"));
    }

    void saveNewAndUpdate()
    {
        Opened o;
        QVERIFY(o.key("new"));
        QVERIFY(o.w->isAdding());
        QCOMPARE(o.box("txtInviteID")->text(), QStringLiteral("0000000042"));
        QCOMPARE(comboCode(child<QComboBox>(o.w, "cboFairID")), QStringLiteral("0001"));
        QCOMPARE(comboCode(child<QComboBox>(o.w, "cboOperator")), QStringLiteral("02"));
        QCOMPARE(takenDate(o.date("datInviteDate")), gLoginDate);
        // A letter saved elsewhere meanwhile: the number is taken again at save.
        QVERIFY(runSql("INSERT INTO invite (inviteid, companyid, fairid) VALUES ('0000000042', '0000000005', '0002')"));
        auto *company = child<QComboBox>(o.w, "cboCompanyID");
        company->setEditText(QStringLiteral("乙"));
        QTest::keyClick(company->lineEdit(), Qt::Key_Return);
        QCOMPARE(comboCode(company), QStringLiteral("0000000005"));
        o.date("datReturnDate")->setNull();
        o.box("txtRemark")->setText(QStringLiteral("手写"));
        QVERIFY(o.key("save"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QVERIFY(!o.w->isAdding());
        QCOMPARE(column("SELECT inviteid || '|' || companyid || '|' || fairid || '|' || operator || '|' || remark || '|' || "
                        "coalesce(CAST(isjoin AS varchar(5)), 'null') FROM invite WHERE inviteid = '0000000043'"),
                 QStringLiteral("0000000043|0000000005|0001|02|手写|null"));
        QCOMPARE(o.letters()->rowCount(), 5);
        QCOMPARE(o.currentRow(), 4);
        QCOMPARE(o.letters()->cellText(4, QStringLiteral("单位")), QStringLiteral("乙公司"));

        // An update is keyed by the row's number.
        o.row(1);
        o.box("txtRemark")->setText(QStringLiteral("改"));
        QVERIFY(o.key("save"));
        QCOMPARE(column("SELECT inviteid FROM invite WHERE remark = '改'"), QStringLiteral("0000000002"));
        QCOMPARE(o.letters()->cellText(1, QStringLiteral("备注")), QStringLiteral("改"));
    }

    void saveRefusals_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty company") << "" << "" << " 单位不能为空,或没有此单位！";
        QTest::newRow("typed name of no company") << "无此单位" << "" << " 单位不能为空,或没有此单位！";
        // The largest code is not in number order: the next number is one that exists.
        QTest::newRow("duplicate number") << "乙" << "INSERT INTO invite (inviteid, fairid) VALUES ('9', '0002')"
                                          << "主键重复！";
    }
    void saveRefusals()
    {
        QFETCH(QString, company);
        QFETCH(QString, extra);
        QFETCH(QString, message);
        QVERIFY(runSql("DELETE FROM invite WHERE inviteid = '0000000041'"));
        QVERIFY(runSql("INSERT INTO invite (inviteid, fairid) VALUES ('0000000010', '0002')"));
        Opened o;
        QVERIFY(o.key("new"));
        if (!extra.isEmpty())
            QVERIFY(runSql(extra));
        auto *box = child<QComboBox>(o.w, "cboCompanyID");
        box->setEditText(company);
        if (company == QStringLiteral("乙"))
            QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        const QString before = column("SELECT count(*) FROM invite");
        QVERIFY(o.key("save"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{message});
        QCOMPARE(column("SELECT count(*) FROM invite"), before);
        QVERIFY(o.w->isAdding());
        QCOMPARE(o.letters()->rowCount(), 4);
    }

    void deleteRows_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("current");
        QTest::addColumn<MsgResult>("answer");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("left");
        QTest::addColumn<int>("currentAfter");
        QTest::newRow("current only") << QList<int>{} << 1 << MsgResult::Yes << false << "1,3,4" << 1;
        QTest::newRow("current and selected") << QList<int>{0, 3} << 1 << MsgResult::Yes << false << "3" << 0;
        QTest::newRow("last row") << QList<int>{} << 3 << MsgResult::Yes << false << "1,2,3" << 2;
        QTest::newRow("answered no") << QList<int>{0} << 1 << MsgResult::No << false << "1,2,3,4" << 1;
        QTest::newRow("failing delete keeps the rows") << QList<int>{0} << 1 << MsgResult::Yes << true << "1,2,3,4" << 1;
    }
    void deleteRows()
    {
        QFETCH(QList<int>, selected);
        QFETCH(int, current);
        QFETCH(MsgResult, answer);
        QFETCH(bool, fails);
        QFETCH(QString, left);
        QFETCH(int, currentAfter);
        Opened o;
        o.row(current);
        for (int r : selected)
            o.grid()->selectionModel()->select(o.letters()->index(r, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (fails)
            QVERIFY(runSql("ALTER TABLE invite RENAME TO invite_gone"));
        scriptedDialogs().answers.enqueue(answer);
        QVERIFY(o.key("delete"));
        QCOMPARE(scriptedDialogs().calls.first().text, QStringLiteral("真的要删除当前数据？"));
        if (fails) {
            QCOMPARE(scriptedDialogs().calls.size(), 2);
            QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("部分操作没有取得成功，可能的原因是：")));
            QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示 "));
            QVERIFY(runSql("ALTER TABLE invite_gone RENAME TO invite"));
        }
        QCOMPARE(o.ids(), left);
        QCOMPARE(column("SELECT inviteid FROM invite WHERE fairid = '0001' ORDER BY inviteid").split(',').size(),
                 left.split(',').size());
        QCOMPARE(o.currentRow(), currentAfter);
        QCOMPARE(o.box("txtInviteID")->text(), o.letters()->cell(currentAfter, QStringLiteral("邀请函序号")).toString());
    }

    void refreshKeepsPosition()
    {
        Opened o;
        o.row(2);
        QVERIFY(o.key("new"));
        QVERIFY(o.key("refresh"));
        QVERIFY(!o.w->isAdding());
        QCOMPARE(o.currentRow(), 2);
        QCOMPARE(o.box("txtInviteID")->text(), QStringLiteral("0000000003"));
    }

    void lists_data()
    {
        QTest::addColumn<QStringList>("temp1");
        QTest::addColumn<QStringList>("invtemp2");
        QTest::addColumn<QStringList>("temp3");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("lst1");
        QTest::addColumn<QString>("lst2");
        QTest::addColumn<QString>("lst3");
        const QStringList none;
        QTest::newRow("union into list 2") << QStringList{"1", "1", "2"} << QStringList{"2"} << none << "cmdFirst"
                                           << "1,2" << "1,2" << "";
        QTest::newRow("union into list 3") << none << QStringList{"1", "1", "2"} << QStringList{"2", "99"} << "cmdAdd"
                                           << "" << "1,2" << "1,2";
        QTest::newRow("difference") << none << QStringList{"1", "null"} << QStringList{"1", "2", "2"} << "cmdMinus"
                                    << "" << "1" << "2";
        QTest::newRow("difference with list 2 empty") << none << none << QStringList{"1", "2"} << "cmdMinus" << ""
                                                      << "" << "1,2";
        QTest::newRow("intersection despite a null") << none << QStringList{"2", "null"} << QStringList{"1", "2", "2"}
                                                     << "cmdAnd" << "" << "2" << "2";
        QTest::newRow("intersection with list 2 empty") << none << none << QStringList{"1", "2"} << "cmdAnd" << ""
                                                        << "" << "";
        QTest::newRow("list 2 replaces list 1") << QStringList{"1", "2"} << QStringList{"4", "4"} << none << "cmdList"
                                                << "4" << "4" << "";
        QTest::newRow("list 3 replaces list 1") << QStringList{"1"} << none << QStringList{"5", "99"} << "cmdList1"
                                                << "5" << "" << "5";
        QTest::newRow("list 3 replaces list 2") << none << QStringList{"2"} << QStringList{"1", "1"} << "cmdFirst1"
                                                << "" << "1" << "1";
        QTest::newRow("clear list 2") << none << QStringList{"2"} << QStringList{"1"} << "cmdClear" << "" << "" << "1";
        QTest::newRow("clear list 3") << none << QStringList{"2"} << QStringList{"1"} << "cmdClear1" << "" << "2" << "";
        QTest::newRow("all active companies again") << QStringList{"3"} << none << none << "cmdAllCompany"
                                                    << "1,2,4,5" << "" << "";
    }
    void lists()
    {
        QFETCH(QStringList, temp1);
        QFETCH(QStringList, invtemp2);
        QFETCH(QStringList, temp3);
        QFETCH(QString, button);
        QFETCH(QString, lst1);
        QFETCH(QString, lst2);
        QFETCH(QString, lst3);
        Opened o;
        o.selectionTab();
        QVERIFY(runSql("DELETE FROM temp1"));
        auto fill = [](const char *table, const QStringList &codes) {
            for (const QString &c : codes)
                QVERIFY(runSql(QStringLiteral("INSERT INTO %1 (CompanyID) VALUES (?)").arg(QLatin1String(table)),
                               {c == QStringLiteral("null") ? QVariant() : QVariant(c.rightJustified(10, QLatin1Char('0')))}));
        };
        fill("temp1", temp1);
        fill("invtemp2", invtemp2);
        fill("temp3", temp3);
        o.w->DisplayLst1();
        o.w->DisplayLst2();
        o.w->DisplayLst3();
        o.press(button.toLatin1().constData());
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(o.list("lst1"), lst1);
        QCOMPARE(o.list("lst2"), lst2);
        QCOMPARE(o.list("lst3"), lst3);
    }

    // "删除" takes every repeat of the selected companies out of their table; with nothing
    // selected nothing changes.
    void candidatesTakenByACommand()
    {
        // The list of candidates never shown: moving them on takes every active company first.
        Opened o;
        o.press("cmdFirst");
        QCOMPARE(o.list("lst2"), QStringLiteral("1,2,4,5"));
        QCOMPARE(o.list("lst1"), QStringLiteral("1,2,4,5"));
        // Turning to the tab afterwards takes them no second time: what the user chose stays.
        o.press("cmdList1");
        o.selectionTab();
        QCOMPARE(o.list("lst1"), QString());
        QCOMPARE(column("SELECT count(*) FROM temp1"), QStringLiteral("0"));
    }

    void deleteFromLists()
    {
        Opened o;
        for (const char *c : {"0000000001", "0000000001", "0000000002", "0000000004"}) {
            QVERIFY(runSql("INSERT INTO invtemp2 (CompanyID) VALUES (?)", {QString::fromLatin1(c)}));
            QVERIFY(runSql("INSERT INTO temp3 (CompanyID) VALUES (?)", {QString::fromLatin1(c)}));
        }
        o.w->DisplayLst2();
        o.w->DisplayLst3();
        o.press("cmdDel");
        QCOMPARE(o.list("lst2"), QStringLiteral("1,2,4"));
        auto *lst2 = child<QTableView>(o.w, "lst2");
        lst2->selectionModel()->select(gridModel(lst2)->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        lst2->selectionModel()->select(gridModel(lst2)->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        o.press("cmdDel");
        QCOMPARE(o.list("lst2"), QStringLiteral("2"));
        QCOMPARE(column("SELECT CompanyID FROM invtemp2"), QStringLiteral("0000000002"));
        auto *lst3 = child<QTableView>(o.w, "lst3");
        lst3->selectionModel()->select(gridModel(lst3)->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        o.press("cmdDel2");
        QCOMPARE(o.list("lst3"), QStringLiteral("2,4"));
    }

    // A list read meets a lost connection: the reopened connection has lost every list's table.
    // The list that failed shows nothing; 刷新 puts the tables back as the lists were last read
    // (not from a list left empty by the failure) and shows them again.
    void listsPutBackAfterALostRead()
    {
        if (!fxtest::isPostgres())
            QSKIP("a lost connection is opened again on PostgreSQL");
        Opened o;
        fxtest::userAction([&] { o.selectionTab(); });
        fxtest::userAction([&] { o.press("cmdFirst"); });
        QCOMPARE(o.list("lst2"), QStringLiteral("1,2,4,5"));
        scriptedDialogs().clear();
        readfault::failInNextAction(1, QStringLiteral("08006"));
        fxtest::userAction([&] { o.press("cmdAdd"); });
        readfault::disarm();
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QCOMPARE(o.list("lst3"), QString());
        QVERIFY(!readstate::isRead(gridModel(child<QTableView>(o.w, "lst3"))));
        fxtest::userAction([&] { o.key(QStringLiteral("refresh")); });
        QCOMPARE(o.list("lst1"), QStringLiteral("1,2,4,5"));
        QCOMPARE(o.list("lst2"), QStringLiteral("1,2,4,5"));
        QCOMPARE(o.list("lst3"), QString());
        QCOMPARE(column("SELECT count(*) FROM temp1"), QStringLiteral("4"));
        QCOMPARE(column("SELECT count(*) FROM invtemp2"), QStringLiteral("4"));
        QVERIFY(readstate::unread(o.w).isEmpty());
    }

    // The company filter delivers to this window into invtemp2; another window's use of it
    // (temp2) never reaches the letters.
    void filterDelivery()
    {
        Opened o;
        QVERIFY(runSql("INSERT INTO invtemp2 (CompanyID) VALUES ('0000000001')"));
        frmFind *f = frmFind::instance();
        f->setTarget(FilterPurpose::CompanyQuery, nullptr);
        QVERIFY(f->ApplyCompanyFilter());
        QVERIFY(column("SELECT count(*) FROM temp2") != QStringLiteral("0"));
        QCOMPARE(o.list("lst2"), QString());
        o.press("cmdAdd");
        QCOMPARE(o.list("lst3"), QStringLiteral("1"));
        // The invitation's own delivery appends the active companies and shows them once each.
        f->setTarget(FilterPurpose::Invitation, o.w);
        QVERIFY(f->ApplyCompanyFilter());
        QCOMPARE(o.list("lst2"), QStringLiteral("1,2,4,5"));
    }

    void sending_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("letters"); // number:company:addressee
        QTest::addColumn<QString>("names");   // the new rows' companies and addressees, as the list shows them
        QTest::newRow("none") << QStringList{} << "" << "";
        // 丙公司 and 乙公司 were named by no letter when the window opened.
        QTest::newRow("code order, once each, deleted company left out")
            << QStringList{"5", "1", "1", "99", "3", "4"}
            << "42:1:0000000002,43:3:,44:4:,45:5:" << "甲公司 王五,丙公司 ,丁公司 ,乙公司 ";
    }
    void sending()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QString, letters);
        QFETCH(QString, names);
        gLoginDate = QDate(2026, 4, 2);
        Opened o;
        for (const QString &c : chosen)
            QVERIFY(runSql("INSERT INTO temp3 (CompanyID) VALUES (?)", {c.rightJustified(10, QLatin1Char('0'))}));
        // The edit area plays no part.
        QVERIFY(o.key("new"));
        scriptedDialogs().answers.enqueue(MsgResult::No);
        // One statement writes the letters: the bar runs without a maximum while it works,
        // then shows every letter written, of all of them, and returns to 0.
        auto *bar = child<QProgressBar>(o.w, "ProgressBar1");
        QList<int> progress;
        QList<int> maxima;
        connect(bar, &QProgressBar::valueChanged, [&](int v) {
            progress.append(v);
            maxima.append(bar->maximum());
        });
        o.press("cmdUpdate");
        const int n = letters.isEmpty() ? 0 : int(letters.count(',')) + 1;
        QCOMPARE(bar->maximum(), n);
        QCOMPARE(progress, n > 0 ? QList<int>({0, n, 0}) : QList<int>({0}));
        if (n > 0)
            QCOMPARE(maxima.at(1), n);
        QVERIFY(bar->isHidden());
        QCOMPARE(scriptedDialogs().messages(),
                 QStringList{QStringLiteral("已将筛选单位添加到邀请函列表，是否打印邀请函标签？")});
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Question);
        const QString stored = column(
            "SELECT CAST(CAST(inviteid AS integer) AS varchar(10)) || ':' || CAST(CAST(companyid AS integer) AS varchar(10)) "
            "|| ':' || peopleid FROM invite WHERE inviteid > '0000000041' ORDER BY inviteid");
        QCOMPARE(stored, letters);
        if (!letters.isEmpty()) {
            QCOMPARE(column("SELECT DISTINCT fairid || '|' || operator || '|' || CAST(invitedate AS varchar(10)) || '|' || "
                            "coalesce(CAST(isjoin AS varchar(5)), 'null') || coalesce(CAST(returndate AS varchar(10)), 'null') "
                            "FROM invite WHERE inviteid > '0000000041'"),
                     QStringLiteral("0001|02|2026-04-02|nullnull"));
        }
        // The list was reloaded (the letter of the deleted company has no name to match); temp3
        // keeps its companies.
        QCOMPARE(o.letters()->rowCount(), 3 + (letters.isEmpty() ? 0 : letters.count(',') + 1));
        QStringList shown;
        for (int r = 3; r < o.letters()->rowCount(); ++r)
            shown << o.letters()->cellText(r, QStringLiteral("单位")) + QLatin1Char(' ')
                         + o.letters()->cellText(r, QStringLiteral("人员"));
        QCOMPARE(shown.join(QLatin1Char(',')), names);
        QCOMPARE(column("SELECT count(*) FROM temp3"), QString::number(chosen.size()));
        QVERIFY(!child<QLabel>(o.w, "lblInfo")->isVisible());

        // Sending again continues the numbers.
        scriptedDialogs().clear();
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        o.press("cmdUpdate");
        if (!letters.isEmpty())
            QCOMPARE(column("SELECT max(inviteid) FROM invite"), QStringLiteral("0000000049"));
    }

    // The second number is taken already: the first letter goes too, the failure is shown, the label question is not asked.
    void sendingConflictRollsBack()
    {
        QVERIFY(runSql("DELETE FROM invite WHERE inviteid = '0000000041'"));
        QVERIFY(runSql("INSERT INTO invite (inviteid, fairid) VALUES ('9', '0002')"));
        QVERIFY(runSql("INSERT INTO invite (inviteid, companyid, fairid) VALUES ('0000000011', '0000000005', '0002')"));
        Opened o;
        for (const char *c : {"0000000001", "0000000002"})
            QVERIFY(runSql("INSERT INTO temp3 (CompanyID) VALUES (?)", {QString::fromLatin1(c)}));
        o.press("cmdUpdate");
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("提交没有取得成功，可能的原因是：")));
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
        QCOMPARE(column("SELECT count(*) FROM invite"), QStringLiteral("6"));
        QVERIFY(!child<QLabel>(o.w, "lblInfo")->isVisible());
    }

    void replies_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("joins");
        QTest::addColumn<QDate>("boxDate");
        const QDate set(2026, 4, 1);
        for (bool registered : {false, true})
            for (bool joins : {true, false})
                for (const QDate &d : {QDate(), set})
                    QTest::addRow("%s, %s, %s", registered ? "registered" : "not registered", joins ? "yes" : "no",
                                  d.isValid() ? "date set" : "no date")
                        << registered << joins << d;
    }
    void replies()
    {
        QFETCH(bool, registered);
        QFETCH(bool, joins);
        QFETCH(QDate, boxDate);
        if (registered)
            QVERIFY(runSql("INSERT INTO faircompany (faircompanyid, fairid, companyid) VALUES ('00000000010001', '0001', '0000000001')"));
        Opened o;
        o.row(0);
        o.date("datReturnDate")->setValue(boxDate);
        // Edits not saved stay out of the list and the table.
        o.box("txtRemark")->setText(QStringLiteral("未保存"));
        o.press(joins ? "cmdJoin" : "cmdNotJoin");
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        const QDate stored = boxDate.isValid() ? boxDate : gLoginDate;
        QCOMPARE(column("SELECT CAST(returndate AS varchar(10)) || '|' || CAST(isjoin AS varchar(5)) || '|' || "
                        "coalesce(remark, '') FROM invite WHERE inviteid = '0000000001'"),
                 dateText(stored) + (joins ? "|1|" : "|0|"));
        QCOMPARE(takenDate(o.date("datReturnDate")), stored);
        QCOMPARE(child<QCheckBox>(o.w, "chkIsJoin")->isChecked(), joins);
        QCOMPARE(o.letters()->cellText(0, QStringLiteral("回函日期")), dateText(stored));
        QCOMPARE(flagValue(o.letters()->cell(0, QStringLiteral("是否参展"))), joins);
        QCOMPARE(o.letters()->cellText(0, QStringLiteral("备注")), QString());
        QCOMPARE(column("SELECT faircompanyid FROM faircompany WHERE fairid = '0001' AND companyid = '0000000001'"),
                 registered || joins ? QStringLiteral("00000000010001") : QString());
    }

    // While adding, or with a registration that fails, nothing pretends to have worked.
    void replyRefusalsAndFailures()
    {
        Opened o;
        QVERIFY(o.key("new"));
        o.press("cmdJoin");
        QCOMPARE(column("SELECT count(*) FROM invite WHERE returndate IS NOT NULL"), QStringLiteral("0"));
        QCOMPARE(column("SELECT count(*) FROM faircompany"), QStringLiteral("0"));
        QVERIFY(o.key("undo"));

        // The participation key is taken by a row of another fair: the reply stays stored,
        // the failed registration is reported.
        QVERIFY(runSql("INSERT INTO faircompany (faircompanyid, fairid, companyid) VALUES ('00000000010001', '0002', '0000000001')"));
        o.row(0);
        o.press("cmdJoin");
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("操作失败，可能的原因是：")));
        QCOMPARE(column("SELECT isjoin FROM invite WHERE inviteid = '0000000001'"), QStringLiteral("1"));

        // A letter deleted elsewhere: the reply changes no row and says so.
        scriptedDialogs().clear();
        QVERIFY(runSql("DELETE FROM invite WHERE inviteid = '0000000002'"));
        o.row(1);
        o.press("cmdNotJoin");
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("操作失败，可能的原因是：")));
        QVERIFY(o.letters()->cell(1, QStringLiteral("是否参展")).isNull());
    }

    // The company box under the mouse: a press into its text drops the list, as coming to it by
    // the keyboard does, and the list stays open after the release. In a window without letters
    // the box holds no name to narrow by: nothing is read (every company may be a million) until
    // the user drops the list by its own key or button. Press and release go through the
    // window, as the user's do (the release reaches the open list).
    void companyBoxDropsOnAMousePress_data()
    {
        QTest::addColumn<bool>("letters");
        QTest::newRow("letters shown") << true;
        QTest::newRow("no letters") << false;
    }
    void companyBoxDropsOnAMousePress()
    {
        QFETCH(bool, letters);
        if (!letters)
            QVERIFY(runSql("DELETE FROM invite"));
        Opened o;
        o.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&o.area));
        auto *company = child<QComboBox>(o.w, "cboCompanyID");
        QLineEdit *text = company->lineEdit();
        QWindow *window = o.area.windowHandle();
        const QPoint at = text->mapTo(&o.area, text->rect().center());
        if (!letters) {
            o.box("txtRemark")->setFocus(Qt::MouseFocusReason);
            QTest::mousePress(window, Qt::LeftButton, {}, at);
            // The press drops the list, if at all, while the box takes it and the focus: once the
            // box has the focus and the press and release are handled, nothing dropped.
            QTRY_VERIFY(company->hasFocus());
            QTest::mouseRelease(window, Qt::LeftButton, {}, at);
            QVERIFY(queuedEventsHandled());
            QVERIFY(!company->view()->isVisible());
            QCOMPARE(company->count(), 0);
            QTest::keyClick(company, Qt::Key_F4);
            QTRY_VERIFY(company->view()->isVisible());
            QCOMPARE(company->count(), 5);
            company->hidePopup();
            QTRY_VERIFY(!company->view()->isVisible());
        }
        for (int round = 0; letters && round < 2; ++round) {
            o.box("txtRemark")->setFocus(Qt::MouseFocusReason);
            QVERIFY(!company->view()->isVisible());
            QTest::mousePress(window, Qt::LeftButton, {}, at);
            QTRY_VERIFY(company->view()->isVisible());
            // The companies whose names hold the box's text: the letter's company.
            QCOMPARE(company->count(), 1);
            QTest::mouseRelease(window, Qt::LeftButton, {}, at);
            // What is checked is that the release does not close the list: the release and what
            // it posted are handled, and the list still shows.
            QVERIFY(queuedEventsHandled());
            QVERIFY(company->view()->isVisible());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(company->view()));
            company->hidePopup();
            QTRY_VERIFY(!company->view()->isVisible());
        }
        // By the keyboard in a fresh window: the list filled, then dropped (without letters,
        // nothing to drop: nothing read).
        Opened fresh;
        fresh.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&fresh.area));
        auto *box = child<QComboBox>(fresh.w, "cboCompanyID");
        fresh.box("txtRemark")->setFocus(Qt::MouseFocusReason);
        box->setFocus(Qt::TabFocusReason);
        // The list drops as the box takes the focus (the open list then has it): once the box
        // has the focus and the focus change is handled, an empty list has stayed closed.
        QTRY_VERIFY(letters ? box->view()->isVisible() : box->hasFocus());
        QVERIFY(queuedEventsHandled());
        QCOMPARE(box->view()->isVisible(), letters);
        QCOMPARE(box->count(), letters ? 1 : 0);
        box->hidePopup();
        QVERIFY(scriptedDialogs().calls.isEmpty());
    }

    // A letter entered by hand has no reply until one is recorded: 回函日期 unticked after 新增
    // (also after showing an answered letter), Null stored with IsJoin; the reply buttons then
    // record it with the business date, or with the date the user ticked.
    void newLetterHasNoReply()
    {
        Opened o;
        WindowDriver d(o.w);
        d.mouseClick(QStringLiteral("cmdJoin")); // the first letter answered
        QCOMPARE(column("SELECT CAST(returndate AS varchar(10)) FROM invite WHERE inviteid = '0000000001'"),
                 QStringLiteral("2026-03-15"));
        QCOMPARE(takenDate(o.date("datReturnDate")), gLoginDate);
        d.clickToolbar(QStringLiteral("新增"));
        QVERIFY(!o.date("datReturnDate")->checkBox()->isChecked());
        QVERIFY(!child<QCheckBox>(o.w, "chkdatReturnDate")->isChecked());
        QCOMPARE(takenDate(o.date("datInviteDate")), gLoginDate);
        d.mouseClick(QStringLiteral("cboCompanyID"));
        if (QWidget *popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
        d.press(Qt::Key_A, Qt::ControlModifier);
        d.typeText(QStringLiteral("乙"));
        d.press(Qt::Key_Return);
        d.clickToolbar(QStringLiteral("保存"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(column("SELECT companyid || '|' || coalesce(CAST(returndate AS varchar(10)), 'null') || '|' || "
                        "coalesce(CAST(isjoin AS varchar(5)), 'null') FROM invite WHERE inviteid = '0000000042'"),
                 QStringLiteral("0000000005|null|null"));
        const int row = o.currentRow();
        QCOMPARE(o.letters()->cellText(row, QStringLiteral("回函日期")), QString());
        QVERIFY(o.letters()->cell(row, QStringLiteral("是否参展")).isNull());

        d.mouseClick(QStringLiteral("cmdNotJoin"));
        QCOMPARE(column("SELECT CAST(returndate AS varchar(10)) || '|' || CAST(isjoin AS varchar(5)) FROM invite "
                        "WHERE inviteid = '0000000042'"),
                 QStringLiteral("2026-03-15|0"));
        QVERIFY(o.date("datReturnDate")->checkBox()->isChecked());

        // A date the user ticks is the one stored with the edit.
        o.row(1);
        QVERIFY(!o.date("datReturnDate")->checkBox()->isChecked());
        d.mouseClick(QStringLiteral("chkdatReturnDate"));
        QVERIFY(o.date("datReturnDate")->checkBox()->isChecked());
        const QDate ticked = takenDate(o.date("datReturnDate"));
        d.clickToolbar(QStringLiteral("保存"));
        QCOMPARE(column("SELECT CAST(returndate AS varchar(10)) || '|' || CAST(isjoin AS varchar(5)) FROM invite "
                        "WHERE inviteid = '0000000002'"),
                 dateText(ticked) + QStringLiteral("|0"));
    }
};

FX_TEST_MAIN(TestInvite)
#include "tst_invite.moc"
