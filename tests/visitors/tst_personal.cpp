#include "support/CompanyFilter.h"
#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "companies/frmFind.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Money.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "ui/EditableGrid.h"
#include "ui/GridModel.h"
#include "visitors/frmPersonal.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

namespace {
using fxtest::runSql;

int count(const QString &sql, const QVariantList &params = {})
{
    return RecordSet::query(dataConnection(), sql, params).count();
}

// Four companies: C1 with two people and visits at two fairs, C2 with one person, C3 and C4
// without people. Names carry a quote, a percent sign and an underscore.
void seed()
{
    const QStringList sql = {
        "INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES ('01', '一级')",
        "INSERT INTO Area (AreaID, AreaName, isLeaf, AreaFullID) VALUES ('110000', '北京', TRUE, '110000')",
        "INSERT INTO FairInfo (FairID, FairName) VALUES ('0001', '春季展')",
        "INSERT INTO FairInfo (FairID, FairName) VALUES ('0002', '秋季展')",
        "INSERT INTO FairInfo (FairID, FairName) VALUES ('0003', 'O''Brien 展')",
        "INSERT INTO Company (CompanyID, CompanyName, CompanyClassID, AreaID, Address, isactive) "
        "VALUES ('0000000001', 'Alpha 机械', '01', '110000', '长安街1号', '1')",
        "INSERT INTO Company (CompanyID, CompanyName, isactive) VALUES ('0000000002', 'beta''s 贸易', '1')",
        "INSERT INTO Company (CompanyID, CompanyName, isactive) VALUES ('0000000003', '50% off', '0')",
        "INSERT INTO Company (CompanyID, CompanyName, isactive) VALUES ('0000000004', 'gamma_x', '1')",
        "INSERT INTO people (PeopleID, CompanyID, PeopleName, IsActive) VALUES ('0000000001', '0000000001', '张三', '1')",
        "INSERT INTO people (PeopleID, CompanyID, PeopleName, IsActive) VALUES ('0000000002', '0000000001', '李四', '1')",
        "INSERT INTO people (PeopleID, CompanyID, PeopleName, IsActive) VALUES ('0000000003', '0000000002', '王五', '1')",
        "INSERT INTO personal (FairID, PeopleID, Price, Remark, Operator, OperateDate) "
        "VALUES ('0001', '0000000001', 10000, 'r''1', '01', '2026-03-01')",
        "INSERT INTO personal (FairID, PeopleID, Price, Remark, Operator, OperateDate) "
        "VALUES ('0002', '0000000001', 12.5, NULL, '01', '2026-03-02')",
        "INSERT INTO personal (FairID, PeopleID, Price, Operator, OperateDate) "
        "VALUES ('0001', '0000000003', 0, '01', '2026-03-03')",
    };
    QVERIFY(fxtest::runSql(sql));
}

// The visitor window in an MDI area beside another child, activated as the operator would.
struct Opened : MdiWindow<frmPersonal>
{
    WindowDriver d{w};
    Opened() : MdiWindow(new frmPersonal, QSize(1200, 800)) {}
    GridModel *list() const { return gridModel(w->companyList()); }
    EditableGrid *grid() const { return w->visitGrid(); }
    GridModel *visits() const { return w->visitGrid()->gridModel(); }
    QString countText() const { return d.find<QLabel>("lblNo")->text(); }
    void tab(int i) { d.find<QTabWidget>("SSTab1")->setCurrentIndex(i); }
    void company(int row) { setGridCurrentRow(w->companyList(), row); }
    QStringList codes() const
    {
        QStringList out;
        for (int r = 0; r < list()->rowCount(); ++r)
            out << QString::number(list()->cell(r, QStringLiteral("单位代码")).toInt());
        return out;
    }
    // The visits shown: person:fair per row.
    QStringList rows() const
    {
        QStringList out;
        for (int r = 0; r < visits()->rowCount(); ++r)
            out << QString::number(visits()->cell(r, 0).toInt()) + QLatin1Char(':')
                       + visits()->cell(r, 1).toString();
        return out;
    }
    void filter(const QString &text)
    {
        d.find<QLineEdit>("txtSelectCompany")->setText(text);
        QTest::keyClick(d.find<QLineEdit>("txtSelectCompany"), Qt::Key_Return);
    }
    // Edits a cell of the visit grid as the operator's editor does.
    void edit(int row, int column, const QString &value)
    {
        visits()->setData(visits()->index(row, column), value, Qt::EditRole);
    }
    void leaveTo(int row)
    {
        grid()->selectionModel()->setCurrentIndex(visits()->index(row, 0), QItemSelectionModel::ClearAndSelect);
    }
    int newVisit()
    {
        tab(frmPersonal::VisitTab);
        w->runCommand(QStringLiteral("new"));
        return grid()->pendingNewRow();
    }
};

// The stored visits as "person:fair:price:remark", in key order.
QStringList stored()
{
    const RecordSet rs = RecordSet::query(
        dataConnection(),
        QStringLiteral("SELECT PeopleID, FairID, Price, Remark FROM personal ORDER BY PeopleID, FairID"));
    QStringList out;
    for (int r = 0; r < rs.count(); ++r)
        out << QStringLiteral("%1:%2:%3:%4")
                   .arg(rs.value(r, 0).toInt())
                   .arg(rs.value(r, 1).toString(), Money::fromVariant(rs.value(r, 2)).plainText(),
                        rs.value(r, 3).toString());
    return out;
}

const QStringList kSeeded = {"1:0001:10000:r'1", "1:0002:12.5:", "3:0001:0:"};

} // namespace

class TestPersonal : public DbTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(freshDb(true));
        gFairID = QStringLiteral("0003");
        gFairName = QStringLiteral("O'Brien 展");
        gOperatorID = QStringLiteral("01");
        gLoginDate = QDate(2026, 5, 4);
        seed();
    }
    void cleanup()
    {
        FxTestCase::cleanup();
        closeCompanyFilter();
        m_db.reset();
    }

    // Activation shows every company with names for codes, and the current company's visits
    // of every fair as they can be saved again.
    void activationShowsCompaniesAndVisits()
    {
        Opened o;
        QCOMPARE(o.codes(), QStringList({"1", "2", "3", "4"}));
        QCOMPARE(o.countText(), QStringLiteral("当前单位数:4"));
        QCOMPARE(o.list()->captions().size(), 15);
        QCOMPARE(o.list()->columnOf(QStringLiteral("单位级别")), 2);
        QCOMPARE(o.list()->cellText(0, QStringLiteral("单位级别")), QStringLiteral("一级"));
        QCOMPARE(o.list()->cellText(0, QStringLiteral("地区代码")), QStringLiteral("北京"));
        QCOMPARE(o.d.find<QLineEdit>("txtCompany1")->text(), QStringLiteral("Alpha 机械"));
        QCOMPARE(o.rows(), QStringList({"1:0001", "1:0002"}));
        QCOMPARE(o.visits()->cellText(0, frmPersonal::ColPeople), QStringLiteral("张三"));
        QCOMPARE(o.visits()->cellText(0, frmPersonal::ColFair), QStringLiteral("春季展"));
        QCOMPARE(o.visits()->cellText(0, frmPersonal::ColOperator), QStringLiteral("管理员"));
        // Stored values come back writable: no trailing decimals, dates as yyyy-MM-dd.
        QCOMPARE(o.visits()->cell(0, frmPersonal::ColPrice).toString(), QStringLiteral("10000"));
        QCOMPARE(o.visits()->cell(1, frmPersonal::ColPrice).toString(), QStringLiteral("12.5"));
        QCOMPARE(o.visits()->cell(0, frmPersonal::ColDate).toString(), QStringLiteral("2026-03-01"));
        // The first visit is current as soon as the visits load (the documents and the delete
        // act on it without a click); the stored key follows the current row.
        QCOMPARE(o.grid()->currentRow(), 0);
        QCOMPARE(o.w->oldFairID(), QStringLiteral("0001"));
        QCOMPARE(o.w->oldPeopleID(), QStringLiteral("0000000001"));
        o.leaveTo(1);
        QCOMPARE(o.w->oldFairID(), QStringLiteral("0002"));
        o.leaveTo(0);
        QVERIFY(!o.w->progressBar()->isVisible());
        for (const char *name : {"Command2", "Command3", "Command4", "Command5", "Command6", "Command7", "Command8"})
            QVERIFY(o.d.find<QPushButton>(name));
        // Re-saving an unchanged stored row passes every rule.
        o.tab(frmPersonal::VisitTab);
        o.edit(0, frmPersonal::ColRemark, QStringLiteral("x"));
        QVERIFY(o.grid()->commit());
        QCOMPARE(stored().value(0), QStringLiteral("1:0001:10000:x"));

        o.company(2); // no people, no visits
        QCOMPARE(o.d.find<QLineEdit>("txtCompany1")->text(), QStringLiteral("50% off"));
        QCOMPARE(o.visits()->rowCount(), 0);
        QCOMPARE(o.w->oldFairID(), QString());
    }

    // The list modes: a name filter and the company filter narrow the list, "refresh" and a new
    // activation bring back every company; dialogs closing over the window change nothing.
    void companyListModes()
    {
        Opened o;
        const QList<QPair<QString, QStringList>> filters = {
            {"'", {"2"}}, {"%", {"3"}}, {"_", {"4"}}, {"ALPHA", {"1"}}, {"", {"1", "2", "3", "4"}}, {"none", {}},
        };
        for (const auto &f : filters) {
            o.filter(f.first);
            QCOMPARE(o.codes(), f.second);
            QCOMPARE(o.countText(), QStringLiteral("当前单位数:%1").arg(f.second.size()));
        }
        // An empty list: no current company, no visits.
        QCOMPARE(o.d.find<QLineEdit>("txtCompany1")->text(), QString());
        QCOMPARE(o.visits()->rowCount(), 0);
        // Enter stayed in the box: no move to the next control.
        o.d.activate();
        o.d.find<QLineEdit>("txtSelectCompany")->setFocus();
        o.filter(QStringLiteral("beta"));
        QApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), o.d.widget("txtSelectCompany"));
        QCOMPARE(o.rows(), QStringList({"3:0001"}));

        // The filter dialog delivers the found companies into this list.
        QTimer::singleShot(0, [] {
            frmFind *f = frmFind::existing();
            QVERIFY(f && f->isVisible());
            auto *item = f->findChild<QComboBox *>(QStringLiteral("cboItem"));
            item->setCurrentIndex(10); // 单位代码
            emit item->activated(10);
            f->findChild<QComboBox *>(QStringLiteral("cboRelation"))->setCurrentIndex(2); // 包含
            f->findChild<QLineEdit *>(QStringLiteral("txtValue"))->setText(QStringLiteral("0000000001"));
            f->cmdNext_Click();
            f->cmdFind_Click();
        });
        o.d.click(QStringLiteral("Command1"));
        QCOMPARE(o.codes(), QStringList({"1"}));
        QCOMPARE(o.list()->captions().size(), 15);
        QCOMPARE(o.list()->cellText(0, QStringLiteral("地区代码")), QStringLiteral("北京"));
        QCOMPARE(o.countText(), QStringLiteral("当前单位数:1"));
        QCOMPARE(o.d.find<QLineEdit>("txtCompany1")->text(), QStringLiteral("Alpha 机械"));
        QCOMPARE(o.rows(), QStringList({"1:0001", "1:0002"}));
        // Closed without confirming: the list stays.
        QTimer::singleShot(0, [] { frmFind::existing()->cmdCancel_Click(); });
        o.d.click(QStringLiteral("Command1"));
        QCOMPARE(o.codes(), QStringList({"1"}));

        // A row in editing survives a dialog opening and closing over the window.
        const int row = o.newVisit();
        o.edit(row, frmPersonal::ColPeople, QStringLiteral("0000000002"));
        QTimer::singleShot(0, [] {
            if (auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dlg->reject();
        });
        o.d.click(QStringLiteral("Command8"));
        QCOMPARE(o.codes(), QStringList({"1"}));
        QCOMPARE(o.grid()->pendingNewRow(), row);
        QCOMPARE(o.visits()->cell(row, frmPersonal::ColPeople).toString(), QStringLiteral("0000000002"));
        QCOMPARE(count("SELECT * FROM personal WHERE PeopleID = '0000000002'"), 0);
        o.w->runCommand(QStringLiteral("undo"));
        QCOMPARE(o.rows(), QStringList({"1:0001", "1:0002"}));

        // "refresh" on the browse tab: every company again, at the same row position.
        o.tab(frmPersonal::BrowseTab);
        o.filter(QStringLiteral("a"));
        QCOMPARE(o.codes(), QStringList({"1", "2", "4"}));
        o.company(2);
        o.w->runCommand(QStringLiteral("refresh"));
        QCOMPARE(o.codes(), QStringList({"1", "2", "3", "4"}));
        QCOMPARE(o.w->currentCompanyID(), QStringLiteral("0000000003"));
        QCOMPARE(o.countText(), QStringLiteral("当前单位数:4"));
        // A new activation does the same from the first row.
        o.filter(QStringLiteral("beta"));
        o.activate();
        QCOMPARE(o.codes(), QStringList({"1", "2", "3", "4"}));
        QCOMPARE(o.w->currentCompanyID(), QStringLiteral("0000000001"));
    }

    void moves()
    {
        Opened o;
        o.w->runCommand(QStringLiteral("MoveLast"));
        QCOMPARE(o.w->currentCompanyID(), QStringLiteral("0000000004"));
        o.tab(frmPersonal::VisitTab);
        o.w->runCommand(QStringLiteral("MovePrevious"));
        QCOMPARE(o.w->currentCompanyID(), QStringLiteral("0000000003"));
        o.w->runCommand(QStringLiteral("MoveFirst"));
        o.w->runCommand(QStringLiteral("MoveNext"));
        QCOMPARE(o.d.find<QLineEdit>("txtCompany1")->text(), QStringLiteral("beta's 贸易"));
        QCOMPARE(o.rows(), QStringList({"3:0001"}));
        o.filter(QStringLiteral("none"));
        o.w->runCommand(QStringLiteral("MoveNext")); // an empty list: nothing happens
        QCOMPARE(o.w->currentCompanyID(), QString());
    }

    // The row checks, in order, with their titles; what passes is stored.
    void checkVisit_data()
    {
        QTest::addColumn<bool>("existing"); // edit the stored 1:0001 row instead of a new row
        QTest::addColumn<QString>("fair");
        QTest::addColumn<QString>("people");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("message"); // empty: stored
        QTest::addColumn<QString>("title");

        const QString tip = QStringLiteral("提示");
        const QString p2 = QStringLiteral("0000000002");
        QTest::newRow("no fair before no person") << false << "" << "" << "1" << "" << "展会不能为空！" << tip;
        QTest::newRow("no person") << false << "0002" << "" << "x" << "" << "人员不能为空！" << tip;
        QTest::newRow("letter before length") << false << "0002" << p2 << "12345678a9" << "" << "价格数据类型，应为数字型！" << tip;
        QTest::newRow("ten characters") << false << "0002" << p2 << "1234567.89" << "" << "价格 应小于9位数！" << tip;
        QTest::newRow("remark 101") << false << "0002" << p2 << "" << QString(101, QLatin1Char('r')) << "备注 应小于100个字符！" << tip;
        QTest::newRow("duplicate new row") << false << "0001" << "0000000001" << "" << "" << "展会 [春季展] 已存在！" << "错误";
        QTest::newRow("duplicate changed key") << true << "0002" << "0000000001" << "" << "" << "该展会 [秋季展] 已存在！" << "错误";
        QTest::newRow("empty price, remark 100") << false << "0002" << p2 << "" << QString(100, QLatin1Char('r')) << "" << "";
        QTest::newRow("nine digits") << false << "0003" << p2 << "123456789" << "" << "" << "";
        QTest::newRow("quote in remark") << false << "0003" << p2 << "0.5" << "it's 50%_" << "" << "";
        QTest::newRow("price only, key unchanged") << true << "0001" << "0000000001" << "7" << "r'1" << "" << "";
    }
    void checkVisit()
    {
        QFETCH(bool, existing);
        QFETCH(QString, fair);
        QFETCH(QString, people);
        QFETCH(QString, price);
        QFETCH(QString, remark);
        QFETCH(QString, message);
        QFETCH(QString, title);

        Opened o;
        o.tab(frmPersonal::VisitTab);
        int row = 0;
        if (existing) {
            o.grid()->setFocus();
            o.leaveTo(0);
        } else {
            row = o.newVisit();
            QCOMPARE(row, 2);
            // The new row proposes the login fair, the operator and the business date.
            QCOMPARE(o.visits()->cellText(row, frmPersonal::ColFair), QStringLiteral("O'Brien 展"));
            QCOMPARE(o.visits()->cell(row, frmPersonal::ColOperator).toString(), QStringLiteral("01"));
            QCOMPARE(o.visits()->cell(row, frmPersonal::ColDate).toString(), QStringLiteral("2026-05-04"));
        }
        o.edit(row, frmPersonal::ColFair, fair);
        o.edit(row, frmPersonal::ColPeople, people);
        o.edit(row, frmPersonal::ColPrice, price);
        o.edit(row, frmPersonal::ColRemark, remark);
        scriptedDialogs().clear();
        o.w->runCommand(QStringLiteral("save"));
        if (message.isEmpty()) {
            QCOMPARE(scriptedDialogs().messages(), QStringList());
            QVERIFY(!o.grid()->isOpen());
            const QString shownPrice = price.isEmpty() ? QStringLiteral("0") : price;
            QVERIFY2(stored().contains(QStringLiteral("%1:%2:%3:%4").arg(people.toInt()).arg(fair, shownPrice, remark)),
                     qPrintable(stored().join(QLatin1Char('|'))));
            QCOMPARE(o.w->oldFairID(), fair);
            QCOMPARE(o.w->oldPeopleID(), people);
        } else {
            QCOMPARE(scriptedDialogs().messages().size(), 1);
            WindowDriver::expectMessage(message, title, MsgIcon::Warning);
            QCOMPARE(stored(), kSeeded);
            QCOMPARE(o.grid()->openRow(), row);
            QCOMPARE(o.visits()->cell(row, frmPersonal::ColPrice).toString(), price);
        }
    }

    // Commits: leaving the row, a refused commit, a key change, a second edit after an insert.
    void commits()
    {
        Opened o;
        o.tab(frmPersonal::VisitTab);
        o.grid()->setFocus();
        // Leaving the row commits it.
        o.leaveTo(0);
        o.edit(0, frmPersonal::ColPrice, QStringLiteral("300"));
        o.leaveTo(1);
        QCOMPARE(o.grid()->currentRow(), 1);
        QCOMPARE(stored().value(0), QStringLiteral("1:0001:300:r'1"));
        QCOMPARE(o.w->oldFairID(), QStringLiteral("0002"));
        // A refused commit keeps the row current with the typed values.
        o.edit(1, frmPersonal::ColPrice, QStringLiteral("abc"));
        o.leaveTo(0);
        WindowDriver::expectMessage(QStringLiteral("价格数据类型，应为数字型！"), QStringLiteral("提示"), MsgIcon::Warning);
        QCOMPARE(o.grid()->currentRow(), 1);
        QCOMPARE(o.visits()->cell(1, frmPersonal::ColPrice).toString(), QStringLiteral("abc"));
        o.w->runCommand(QStringLiteral("undo"));
        QCOMPARE(o.visits()->cell(1, frmPersonal::ColPrice).toString(), QStringLiteral("12.5"));
        // A key change moves the stored row.
        o.edit(1, frmPersonal::ColFair, QStringLiteral("0003"));
        o.leaveTo(0);
        QCOMPARE(stored(), QStringList({"1:0001:300:r'1", "1:0003:12.5:", "3:0001:0:"}));
        // A second edit after an insert updates the row just inserted.
        const int row = o.newVisit();
        o.edit(row, frmPersonal::ColPeople, QStringLiteral("0000000002"));
        o.w->runCommand(QStringLiteral("save"));
        QCOMPARE(o.w->oldPeopleID(), QStringLiteral("0000000002"));
        o.edit(row, frmPersonal::ColPrice, QStringLiteral("5"));
        o.edit(row, frmPersonal::ColFair, QStringLiteral("0001"));
        o.w->runCommand(QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().messages().size(), 1); // only the refusal above
        QCOMPARE(count("SELECT * FROM personal WHERE PeopleID = '0000000002'"), 1);
        QVERIFY(stored().contains(QStringLiteral("2:0001:5:")));
        // The grid reloads what is stored.
        o.w->runCommand(QStringLiteral("refresh"));
        QCOMPARE(o.rows(), QStringList({"1:0001", "2:0001", "1:0003"}));
    }

    // A statement the database refuses keeps the row in editing with the message; a key taken
    // meanwhile by another workstation shows the duplicate message.
    void failedSave()
    {
        QVERIFY(runSql("DROP TABLE personal"));
        QVERIFY(runSql("CREATE TABLE personal (FairID varchar(4) NOT NULL, PeopleID varchar(10) NOT NULL, "
                       "Price numeric(19,4), Remark varchar(100) CHECK (Remark <> 'boom'), Operator varchar(2), "
                       "OperateDate date, PRIMARY KEY (FairID, PeopleID))"));
        Opened o;
        const int row = o.newVisit();
        o.edit(row, frmPersonal::ColPeople, QStringLiteral("0000000002"));
        o.edit(row, frmPersonal::ColRemark, QStringLiteral("boom"));
        o.w->runCommand(QStringLiteral("save"));
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("操作没能取得成功，可能的原因是：")));
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
        QCOMPARE(o.grid()->pendingNewRow(), row);
        QCOMPARE(o.grid()->openRow(), row);
        QCOMPARE(count("SELECT * FROM personal"), 0);

        // Stored elsewhere after the check: the database refuses the key.
        o.edit(row, frmPersonal::ColRemark, QString());
        QVERIFY(runSql("INSERT INTO personal (FairID, PeopleID) VALUES ('0003', '0000000002')"));
        scriptedDialogs().clear();
        QVERIFY(!o.w->SaveVisit());
        WindowDriver::expectMessage(QStringLiteral("展会 [O'Brien 展] 已存在！"), QStringLiteral("错误"), MsgIcon::Warning);
        QCOMPARE(o.grid()->pendingNewRow(), row);
    }

    // Delete acts only on a stored current row of the company shown.
    void deletes()
    {
        Opened o;
        o.tab(frmPersonal::VisitTab);
        o.grid()->setFocus();
        o.leaveTo(1);
        scriptedDialogs().answers << MsgResult::No;
        o.w->runCommand(QStringLiteral("delete"));
        WindowDriver::expectMessage(QStringLiteral("真的要删除当前数据？"), QStringLiteral("提示"), MsgIcon::Question);
        QCOMPARE(stored(), kSeeded);
        scriptedDialogs().answers << MsgResult::Yes;
        o.w->runCommand(QStringLiteral("delete"));
        QCOMPARE(stored(), QStringList({"1:0001:10000:r'1", "3:0001:0:"}));
        QCOMPARE(o.rows(), QStringList({"1:0001"}));
        // A new row never stored: nothing removed, the row dropped.
        o.newVisit();
        scriptedDialogs().answers << MsgResult::Yes;
        o.w->runCommand(QStringLiteral("delete"));
        QCOMPARE(o.rows(), QStringList({"1:0001"}));
        QCOMPARE(stored().size(), 2);
        // A company without visits: nothing to delete, nothing asked.
        o.company(3);
        scriptedDialogs().clear();
        o.w->runCommand(QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().messages(), QStringList());
        QCOMPARE(stored().size(), 2);
    }

    // Commands that do nothing where they do not apply.
    void commandsOutsideTheirTab()
    {
        Opened o;
        o.tab(frmPersonal::BrowseTab);
        for (const char *key : {"new", "undo", "save", "delete"})
            o.w->runCommand(QString::fromLatin1(key));
        QCOMPARE(o.grid()->pendingNewRow(), -1);
        QCOMPARE(scriptedDialogs().messages(), QStringList());
        // A company without people: the person is missing (a visit with something typed into
        // it; an untouched new one is only given up).
        o.company(3);
        QCOMPARE(o.newVisit(), 0);
        o.edit(0, frmPersonal::ColRemark, QStringLiteral("首次"));
        o.w->runCommand(QStringLiteral("save"));
        WindowDriver::expectMessage(QStringLiteral("人员不能为空！"), QStringLiteral("提示"), MsgIcon::Warning);
        o.w->runCommand(QStringLiteral("undo"));
        // Without a login fair the fair must be chosen.
        gFairID.clear();
        o.company(0);
        const int row = o.newVisit();
        o.edit(row, frmPersonal::ColPeople, QStringLiteral("0000000002"));
        o.w->runCommand(QStringLiteral("save"));
        WindowDriver::expectMessage(QStringLiteral("展会不能为空！"), QStringLiteral("提示"), MsgIcon::Warning);
        // An empty name filter list leaves no company: "new" does nothing.
        o.w->runCommand(QStringLiteral("undo"));
        o.filter(QStringLiteral("none"));
        QCOMPARE(o.newVisit(), -1);
    }

    // Without dictionary rows for Company the toolbar stays off, also after activation.
    void missingDictionary()
    {
        QVERIFY(runSql("DELETE FROM pub_fieldinfo WHERE tablecode = 'Company'"));
        Opened o;
        WindowDriver::expectMessage(QStringLiteral("系统表pub_fieldinfo有误或没有Company相关数据，请与系统管理员联系！"),
                                    QStringLiteral("提示"), MsgIcon::Warning);
        o.activate();
        QVERIFY(!o.d.toolbarEnabled(QStringLiteral("new")));
        QVERIFY(!o.d.toolbarEnabled(QStringLiteral("refresh")));
    }
};

FX_TEST_MAIN(TestPersonal)
#include "tst_personal.moc"
