/*
 * Drives frmCharge, the receipt entry window, against a fresh database that rfx::fair() seeds
 * before every test, and checks both what the window shows and what ends up in Receive and
 * receivedetail. A test opens the window either as m_w through open() or inside an MdiWindow. It
 * presses toolbar keys through press(), or clicks and types through a WindowDriver. Message boxes
 * are recorded by scriptedDialogs(), and any answer they need must be enqueued before the press
 * that asks. Data-driven tests cover receipt numbering, the audit mark for clerks and directors,
 * and the checks on line amounts; others cover refused deletes, writes held open on another
 * connection, and operators deleted while a window is open.
 */
#include "support/FakeWindowHost.h"
#include "support/FxTest.h"
#include "support/HeldTransaction.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"
#include "ReceiptFixture.h"

#include "companies/CompanyWidgets.h"
#include "core/Session.h"
#include "receipts/Receipts.h"
#include "receipts/frmCharge.h"
#include "ui/FieldBinding.h"
#include "ui/RecordWindow.h"
#include "ui/EditableGrid.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>

#include <memory>

using namespace rfx;

namespace {

// Receipt ids are company, fair and a four-digit sequence. R1 and R2 are the first two numbers C1
// gets at the login fair, as largestNumberFreedByDelete shows by saving twice.
const QString R1 = C1 + F + QStringLiteral("0001");
const QString R2 = C1 + F + QStringLiteral("0002");
const QString K01 = C1 + F + QStringLiteral("01");
const QString K02 = C1 + F + QStringLiteral("02");

// Column indices of the line grid's model, used with setData, cellText and setCell; they must
// follow the grid's column order. ColOwed shows what is still owed: 1000 on a fresh K01, 550 after
// 450 is taken off.
enum { ColId, ColActivity, ColShould, ColOwed, ColMinus, ColFact, ColRemark };

using fxtest::child;

} // namespace

class tst_charge : public DbTestCase
{
    Q_OBJECT
    FakeWindowHost m_host;
    // Replaced by each open() and reset in cleanup() before m_db, so the window never outlives the
    // test that made it.
    std::unique_ptr<frmCharge> m_w;

    // Constructing the window already reads the fair and the receipt list; withoutFair sees its
    // warning at this point, before any press.
    frmCharge *open()
    {
        m_w = std::make_unique<frmCharge>();
        m_w->resize(1400, 800);
        return m_w.get();
    }
    QString text(const QString &name) { return child<QLineEdit>(m_w.get(), name)->text(); }
    QComboBox *companies() { return child<QComboBox>(m_w.get(), QStringLiteral("cboCompanyID")); }
    QTableView *list() { return child<QTableView>(m_w.get(), QStringLiteral("gridList")); }
    EditableGrid *lines() { return child<EditableGrid>(m_w.get(), QStringLiteral("gridDetail")); }
    QCheckBox *mark() { return child<QCheckBox>(m_w.get(), QStringLiteral("chkCheckMark")); }
    void tab(int t) { child<QTabWidget>(m_w.get(), QStringLiteral("SSTab1"))->setCurrentIndex(t); }
    // Calls the toolbar dispatch directly with the action found by key, so no mouse or focus is
    // involved. auditMatrix relies on this being the same path the shortcuts reach.
    void press(const QString &key) { m_w->Toolbar1_ButtonClick(m_w->toolbarButton(key)); }
    // Texts of every box shown since the last clear, in order; tests join them with '|' to compare
    // a whole sequence at once.
    QStringList messages() const { return scriptedDialogs().messages(); }
    // Enter in the company box on this text.
    void search(const QString &text)
    {
        auto *box = qobject_cast<CompanyCombo *>(companies());
        // QVERIFY and QFAIL inside a helper return from the helper only; the failure is recorded,
        // but the calling test keeps running.
        QVERIFY(box);
        box->setEditText(text);
        box->chooseByText();
    }
    void pickCompany(const QString &code)
    {
        // Fails with the code in the text when the box does not list it, for example C2, which
        // owes nothing.
        const int i = companies()->findData(code);
        QVERIFY2(i >= 0, qPrintable(code));
        companies()->setCurrentIndex(i);
        // Setting the index alone is not relied on: chooseCompany is called explicitly so the
        // window assigns the receipt number, just as a user's choice would.
        m_w->chooseCompany(i);
    }
    void selectReceipt(const QString &id)
    {
        // Scans by the 收款单号 column header, not by position, so a change in column order does not
        // break the lookup.
        GridModel *m = gridModel(list());
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->cellText(r, QStringLiteral("收款单号")) == id) {
                setGridCurrentRow(list(), r);
                return;
            }
        QFAIL(qPrintable(QStringLiteral("no receipt ") + id));
    }
    // A new line on the lines tab: the activity picked, the amounts typed.
    int newLine(const QString &activity, const QString &minus, const QString &fact)
    {
        // Tab 1 must be current so that "new" adds a line rather than a receipt.
        tab(1);
        press(QStringLiteral("new"));
        const int row = lines()->pendingNewRow();
        GridModel *m = lines()->gridModel();
        // An empty activity leaves the cell untouched, which the "no activity" row of checkDetail
        // needs.
        if (!activity.isEmpty())
            m->setData(m->index(row, ColActivity), activity, Qt::EditRole);
        // Fact is set before minus so that a copy from fact into minus, seen when typing in
        // numberingAcrossReceiptsAndAmounts, cannot overwrite the minus asked for.
        m->setData(m->index(row, ColFact), fact, Qt::EditRole);
        m->setData(m->index(row, ColMinus), minus, Qt::EditRole);
        return row;
    }
    QStringList storedLines(const QString &receipt)
    {
        // Reads the database, not the grid, so only what was really stored is counted.
        const RecordSet rs = RecordSet::query(dataConnection(),
                                              QStringLiteral("SELECT ReceiveDetailID, MinusShould, FactReceive FROM receivedetail "
                                                             "WHERE ReceiveID = ? ORDER BY ReceiveDetailID"),
                                              {receipt});
        QStringList out;
        // Each line becomes "id=minus/fact" in Money's plain text, which drops trailing zeros:
        // 0.20 becomes "0.2", and 1.00005 is stored as "1.0001".
        for (int r = 0; r < rs.count(); ++r)
            out << rs.text(r, QStringLiteral("ReceiveDetailID")) + QLatin1Char('=')
                       + Money::fromVariant(rs.value(r, 1)).plainText() + QLatin1Char('/')
                       + Money::fromVariant(rs.value(r, 2)).plainText();
        return out;
    }
    // Counts receipts of every fair, not only the login fair.
    int receipts() { return afx::count(QStringLiteral("SELECT count(*) FROM Receive")); }

private slots:
    void initTestCase() { setWindowHost(&m_host); }
    void init()
    {
        // Rebuilds the schema for each data row, so rows do not share receipts, lines or triggers.
        QVERIFY(freshDb(true));
        rfx::fair();
        // Every test starts as a clerk; the audit tests switch to director themselves.
        gIsDirector = false;
    }
    void cleanup()
    {
        // The base cleanup runs first; then the window is destroyed before the database is
        // released, and the recorded boxes and queued answers are dropped.
        FxTestCase::cleanup();
        m_w.reset();
        m_db.reset();
        scriptedDialogs().clear();
        gIsDirector = false;
    }

    // The company list drops when the user comes to it, not again when the focus only comes
    // back to it: from the list itself, or through the MDI frame after another window (a
    // refusal box, another program) had it.
    void companyListDropsOncePerVisit()
    {
        MdiWindow<frmCharge> o;
        WindowDriver d(o.w);
        auto *combo = child<QComboBox>(o.w, QStringLiteral("cboCompanyID"));
        // Starting a new receipt puts focus on the company box, which drops its list.
        d.clickToolbar(QStringLiteral("新增"));
        QVERIFY(combo->view()->isVisible());
        d.choose(QStringLiteral("cboCompanyID"), QStringLiteral("甲公司"));
        QVERIFY(!combo->view()->isVisible());
        // Another window covers this one and gives focus back; that return must not drop the list
        // again.
        QVERIFY(o.coverAndReturn());
        // Focus returning through the MDI frame arrives with ActiveWindowFocusReason, which counts
        // as the same visit.
        o.sub->setFocus(Qt::ActiveWindowFocusReason);
        QCOMPARE(d.focusName(), QStringLiteral("cboCompanyID"));
        QVERIFY(!combo->view()->isVisible());
        // Leaving for another field and coming back by the keyboard is a new visit.
        d.mouseClick(QStringLiteral("txtRemark"));
        // BacktabFocusReason after a click elsewhere stands for reaching the box again by the
        // keyboard.
        combo->setFocus(Qt::BacktabFocusReason);
        QVERIFY(combo->view()->isVisible());
    }

    void withoutFair()
    {
        // With no login fair the window warns once, disables "new" and lists nothing.
        gFairID.clear();
        open();
        QCOMPARE(messages(), QStringList{QStringLiteral("请登录到一个展会！ ")});
        QVERIFY(!m_w->toolbarButton(QStringLiteral("new"))->isEnabled());
        QCOMPARE(gridModel(list())->rowCount(), 0);
    }

    void receiptNumbers_data()
    {
        // Sequence numbers already stored for C1 at the login fair. The next number is the largest
        // plus one: gaps are not reused, so 0001 and 0003 give 0004.
        QTest::addColumn<QStringList>("existing"); // numbers of C1 at the login fair
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("message");
        QTest::newRow("first") << QStringList() << "0001" << "";
        QTest::newRow("after 0009") << QStringList{"0009"} << "0010" << "";
        QTest::newRow("gaps stay") << QStringList{"0001", "0003"} << "0004" << "";
        // 9999 leaves no number: the id stays empty, kFull is shown, and a save stores nothing.
        QTest::newRow("full") << QStringList{"9999"} << "" << Receipts::kFull;
    }
    void receiptNumbers()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        QFETCH(QString, message);
        for (const QString &n : existing)
            receipt(C1 + F + n);
        // C1's 0007 at F2 must not raise the count: the "first" row still expects 0001.
        receipt(C1 + F2 + QStringLiteral("0007"), false, F2); // another fair does not count
        open();
        press(QStringLiteral("new"));
        // The number appears only once a company is picked, not on "new".
        QVERIFY(text(QStringLiteral("txtReceiveID")).isEmpty());
        QVERIFY(companies()->isEnabled());
        pickCompany(C1);
        QCOMPARE(text(QStringLiteral("txtReceiveID")), expected.isEmpty() ? QString() : C1 + F + expected);
        QCOMPARE(messages().join(QLatin1Char('|')), message);
        // The save takes the number again; a full company stores nothing.
        const int before = receipts();
        press(QStringLiteral("save"));
        if (expected.isEmpty()) {
            // A full company leaves the receipt unsaved, so the count is unchanged.
            QCOMPARE(receipts(), before);
        } else {
            QCOMPARE(receipts(), before + 1);
            QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM Receive WHERE ReceiveID = ? AND FairID = ? AND Operator = '01'"),
                                {C1 + F + expected, F}),
                     1);
            // Once saved, the company of the receipt can no longer be changed.
            QVERIFY(!companies()->isEnabled());
        }
    }

    void newListsOwingCompaniesAndSearches()
    {
        open();
        press(QStringLiteral("new"));
        // C2 owes nothing, C3 takes part in another fair only.
        QCOMPARE(companies()->count(), 1);
        QCOMPARE(companies()->itemData(0).toString(), C1);
        // The search covers every fair; a single match is picked at once.
        search(QStringLiteral("丙"));
        // C3 is found although it is not in the list, because the search covers every fair; its
        // number restarts at 0001 at this fair.
        QCOMPARE(comboCode(companies()), C3);
        QCOMPARE(text(QStringLiteral("txtReceiveID")), C3 + F + QStringLiteral("0001"));
        QCOMPARE(text(QStringLiteral("TextBillNo")), C3 + F + QStringLiteral("0001"));
        QCOMPARE(text(QStringLiteral("TextCompany")), QStringLiteral("丙_50%公司"));
        search(QStringLiteral("公司"));
        QCOMPARE(companies()->count(), 2);
        // With two matches nothing is chosen, and the typed text stays in the box.
        QCOMPARE(companies()->currentText(), QStringLiteral("公司"));
        // Several found: the number of the company chosen before is gone with it.
        QCOMPARE(text(QStringLiteral("txtReceiveID")), QString());
        search(QStringLiteral("丙"));
        QCOMPARE(text(QStringLiteral("txtReceiveID")), C3 + F + QStringLiteral("0001"));
        // None found: told, and nothing of the company chosen before stays.
        search(QStringLiteral("无此名"));
        QCOMPARE(messages(), QStringList{QStringLiteral("没有此单位！")});
        // Clears the recorded boxes so later message checks start empty.
        scriptedDialogs().calls.clear();
        QCOMPARE(comboCode(companies()), QString());
        QCOMPARE(text(QStringLiteral("txtReceiveID")), QString());
        QCOMPARE(text(QStringLiteral("TextBillNo")), QString());
        search(QStringLiteral("公司"));
        // A second "new" changes nothing; "undo" with an empty list keeps the entry open.
        press(QStringLiteral("new"));
        QCOMPARE(companies()->count(), 2);
        press(QStringLiteral("undo"));
        // The window stays in adding mode after "undo" with an empty company list.
        QVERIFY(m_w->isAdding());
    }

    void largestNumberFreedByDelete()
    {
        open();
        for (int i = 0; i < 2; ++i) {
            // Each pass saves a new receipt for C1, giving R1 and then R2.
            press(QStringLiteral("new"));
            pickCompany(C1);
            press(QStringLiteral("save"));
        }
        QCOMPARE(messages(), QStringList());
        QCOMPARE(gridModel(list())->rowCount(), 2);
        QCOMPARE(gridModel(list())->cellText(1, QStringLiteral("单位")), QStringLiteral("甲公司"));
        selectReceipt(R2);
        // Delete asks for confirmation; the queued Yes answers it.
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        press(QStringLiteral("delete"));
        QCOMPARE(messages(), QStringList{QStringLiteral("真的要删除当前数据？")});
        QCOMPARE(receipts(), 1);
        QCOMPARE(gridModel(list())->rowCount(), 1);
        // After the delete the window shows the remaining receipt, R1.
        QCOMPARE(text(QStringLiteral("txtReceiveID")), R1);
        press(QStringLiteral("new"));
        pickCompany(C1);
        // Numbering is largest-plus-one, so deleting the last receipt makes its number, R2, free
        // again.
        QCOMPARE(text(QStringLiteral("txtReceiveID")), R2);
    }

    // Stored mark x director x action: what is said and whether anything is written.
    void auditMatrix_data()
    {
        // Stored mark, director flag and action are crossed: "written" is whether the database
        // changes, and "message" is the exact joined text of every box shown.
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("director");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("written");
        const QString headerLocked = QStringLiteral("该单据已审核，不能修改！");
        const QString listLocked = QStringLiteral("该单据已审核，不能删除！");
        for (bool director : {false, true}) {
            const QString who = director ? QStringLiteral(" director") : QString();
            // The " director" suffix keeps data tags unique across the two passes of the loop.
            auto row = [&](const char *name, bool stored, const QString &action, const QString &message, bool written) {
                QTest::newRow(qPrintable(QString::fromLatin1(name) + who)) << stored << director << action << message << written;
            };
            row("header save", false, "headerSave", "", true);
            // Only a director may save the header of a marked receipt, and does so without any
            // message.
            row("header save marked", true, "headerSave", director ? QString() : headerLocked, director);
            row("toolbar delete", false, "delete", "真的要删除当前数据？", true);
            // A marked receipt refuses the toolbar delete even for a director.
            row("toolbar delete marked", true, "delete", listLocked, false);
            // The receipt is stored unmarked, but the box is ticked on screen; the delete is
            // refused by what the window shows.
            row("delete box ticked", false, "deleteTicked", Receipts::kLockedDelete, false);
            row("line save", false, "lineSave", "", true);
            row("line save marked", true, "lineSave", Receipts::kLocked, false);
            row("line delete", false, "lineDelete", "真的要删除该记录？", true);
            row("line delete marked", true, "lineDelete", Receipts::kLockedDelete, false);
            // The stored mark is set and the box is unticked on screen; a line save is still
            // refused, so line saves go by the stored mark.
            row("line save box unticked", true, "lineSaveUnticked", Receipts::kLocked, false);
        }
    }
    void auditMatrix()
    {
        QFETCH(bool, stored);
        QFETCH(bool, director);
        QFETCH(QString, action);
        QFETCH(QString, message);
        QFETCH(bool, written);
        gIsDirector = director;
        receipt(R1, stored);
        // Only the line delete needs a stored line to act on.
        if (action == QStringLiteral("lineDelete"))
            line(R1, K01 + QStringLiteral("01"), QStringLiteral("100"), QStringLiteral("100"));
        open();
        // The window opens on the first receipt, R1, and shows its stored mark.
        QCOMPARE(mark()->isChecked(), stored);
        if (action == QStringLiteral("headerSave")) {
            child<QLineEdit>(m_w.get(), QStringLiteral("txtRemark"))->setText(QStringLiteral("changed"));
            mark()->setChecked(false); // a director may clear the mark
            press(QStringLiteral("save"));
            QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM Receive WHERE Remark = 'changed'")), written ? 1 : 0);
        } else if (action == QStringLiteral("delete") || action == QStringLiteral("deleteTicked")) {
            if (action == QStringLiteral("deleteTicked"))
                mark()->setChecked(true);
            // The Yes answer is queued only when the delete is expected to get as far as asking; a
            // refusal asks nothing.
            if (written)
                scriptedDialogs().answers.enqueue(MsgResult::Yes);
            press(QStringLiteral("delete"));
            QCOMPARE(receipts(), written ? 0 : 1);
        } else if (action.startsWith(QStringLiteral("lineSave"))) {
            if (action == QStringLiteral("lineSaveUnticked"))
                mark()->setChecked(false);
            const int row = newLine(K01, QStringLiteral("100"), QStringLiteral("100"));
            press(QStringLiteral("save"));
            QCOMPARE(storedLines(R1).size(), written ? 1 : 0);
            // A refused line save keeps the new row open in the grid; a stored line closes it.
            QCOMPARE(lines()->isOpen(), !written);
            Q_UNUSED(row);
        } else if (action == QStringLiteral("lineDelete")) {
            tab(1);
            QCOMPARE(lines()->gridModel()->rowCount(), 1);
            if (written)
                scriptedDialogs().answers.enqueue(MsgResult::Yes);
            press(QStringLiteral("delete"));
            QCOMPARE(storedLines(R1).size(), written ? 0 : 1);
        }
        QCOMPARE(messages().join(QLatin1Char('|')), message);
        if (!message.isEmpty() && !written)
            QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
        // The shortcut path reaches the same dispatch: still refused.
        if (!written && !message.isEmpty() && action != QStringLiteral("deleteTicked")) {
            scriptedDialogs().clear();
            // "elete" matches both "delete" and "lineDelete"; every other action re-sends "save".
            QAction *button = m_w->toolbarButton(action.contains(QStringLiteral("elete")) ? QStringLiteral("delete") : QStringLiteral("save"));
            m_w->Toolbar1_ButtonClick(button);
            // Only the first box is compared here, since it alone carries the refusal.
            QCOMPARE(messages().value(0), message);
        }
    }

    void receiptDeleteKeepsLinesAndHeader()
    {
        receipt(R1);
        open();
        // A line stored after the list was read still refuses the delete.
        line(R1, K01 + QStringLiteral("01"), QStringLiteral("100"), QStringLiteral("100"));
        press(QStringLiteral("delete"));
        QCOMPARE(messages(), QStringList{Receipts::kHasLines});
        QCOMPARE(receipts(), 1);

        // A delete the database refuses deletes nothing and says why under "提示 ".
        scriptedDialogs().clear();
        QVERIFY(afx::run(QStringLiteral("DELETE FROM receivedetail")));
        // From now on the database refuses every delete on Receive.
        refuseDeletes(QStringLiteral("Receive"), m_db->isPostgres());
        tab(1);
        // Refreshing on the lines tab rereads the lines, now removed; back on tab 0 the delete
        // targets the receipt itself.
        press(QStringLiteral("refresh"));
        tab(0);
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        press(QStringLiteral("delete"));
        // Two boxes: first the confirmation, then the failure starting with kFailedPrefix. The
        // title is compared with its trailing space.
        QCOMPARE(messages().size(), 2);
        QVERIFY(messages().at(1).startsWith(Receipts::kFailedPrefix));
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示 "));
        QCOMPARE(receipts(), 1);
        // The failed delete leaves both the row in the list and the stored receipt.
        QCOMPARE(gridModel(list())->rowCount(), 1);
    }

    void failedLineDeleteIsReported()
    {
        receipt(R1);
        line(R1, K01 + QStringLiteral("01"), QStringLiteral("100"), QStringLiteral("100"));
        // The trigger is created before open(), so the window loads the line normally and only its
        // delete fails.
        refuseDeletes(QStringLiteral("receivedetail"), m_db->isPostgres());
        open();
        tab(1);
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        press(QStringLiteral("delete"));
        QCOMPARE(messages().size(), 2);
        QVERIFY(messages().at(1).startsWith(Receipts::kFailedPrefix));
        QCOMPARE(storedLines(R1).size(), 1);
        QCOMPARE(receipts(), 1);
        // The grid keeps the line whose delete failed.
        QCOMPARE(lines()->gridModel()->rowCount(), 1);
    }

    void checkDetail_data()
    {
        QTest::addColumn<QString>("activity"); // "" none picked
        QTest::addColumn<QString>("minus");
        QTest::addColumn<QString>("fact");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("stored"); // lines of R1 afterwards
        const QString tip = QStringLiteral("提示");
        const QString err = QStringLiteral("错误");
        // Line numbers run per activity across receipts, so the first new line of K01 in R1 gets
        // 02.
        const QString id1 = K01 + QStringLiteral("02"); // K01 01 lies in receipt R2
        // Amounts typed on a line without an activity: refused with the reason (a line with nothing
        // typed into it never reaches the check).
        QTest::newRow("no activity") << "" << "1" << "1" << Receipts::kChooseActivity << tip << QStringList();
        // The reason names the field and uses the 提示 title, as the tip column expects.
        QTest::newRow("minus not a number") << K01 << "abc" << "1" << "应收金额 应为数字型！" << tip << QStringList();
        // "1,0" is not taken as a number: the comma is not accepted as a separator.
        QTest::newRow("fact not a number") << K01 << "1" << "1,0" << "实收金额 应为数字型！" << tip << QStringList();
        // K01 is 1000 and R2 already takes 100, so 900 is exactly what remains and is accepted.
        QTest::newRow("owed exactly") << K01 << "900" << "900" << "" << "" << QStringList{id1 + "=900/900"};
        // 900.01 exceeds the remaining 900 by a cent; the message quotes the activity's full 1000,
        // not what remains.
        QTest::newRow("one cent more") << K01 << "900.01" << "900.01" << "已经超过该应收账款的最大数量 1000" << tip << QStringList();
        QTest::newRow("negative") << K01 << "-50" << "-50" << "" << "" << QStringList{id1 + "=-50/-50"};
        QTest::newRow("empty amounts are 0") << K01 << "" << "" << "" << "" << QStringList{id1 + "=0/0"};
        // Amounts are kept to four decimals, so 1.00005 is stored as 1.0001.
        QTest::newRow("rounded to 4 decimals") << K01 << "1.00005" << "2" << "" << "" << QStringList{id1 + "=1.0001/2"};
        // K02 is 0.30 and R2 takes 0.10, so 0.20 must fit exactly, without floating-point error.
        QTest::newRow("decimals add up exactly") << K02 << "0.20" << "0.20" << "" << "" << QStringList{K02 + "02=0.2/0.2"};
        // C2's activity key, which the list never offers here; it is injected by checkDetail.
        QTest::newRow("another company's activity") << QStringLiteral("0000000002000101") << "1" << "1" << Receipts::kChooseActivity << tip << QStringList();
    }
    void checkDetail()
    {
        QFETCH(QString, activity);
        QFETCH(QString, minus);
        QFETCH(QString, fact);
        QFETCH(QString, message);
        QFETCH(QString, title);
        QFETCH(QStringList, stored);
        receipt(R1);
        receipt(R2);
        line(R2, K01 + QStringLiteral("01"), QStringLiteral("100"), QStringLiteral("100"));
        line(R2, K02 + QStringLiteral("01"), QStringLiteral("0.10"), QStringLiteral("0.10"));
        open();
        selectReceipt(R1);
        // The foreign activity is written with setCell, which goes around the grid's own choice of
        // activity, and is given a matching line id.
        if (activity.startsWith(C2)) {
            // Another company's activity put into the row as if the list offered it.
            newLine(QString(), minus, fact);
            const int row = lines()->pendingNewRow();
            lines()->setCell(row, ColActivity, activity);
            lines()->setCell(row, ColId, activity + QStringLiteral("01"));
        } else {
            newLine(activity, minus, fact);
        }
        press(QStringLiteral("save"));
        QCOMPARE(messages().join(QLatin1Char('|')), message);
        if (!message.isEmpty())
            QCOMPARE(scriptedDialogs().last().title, title);
        QCOMPARE(storedLines(R1), stored);
        // The new row stays open exactly when nothing was stored.
        QCOMPARE(lines()->isOpen(), stored.isEmpty());
    }

    void checkDetailOnStoredLines()
    {
        receipt(R1);
        receipt(R2);
        line(R2, K01 + QStringLiteral("01"), QStringLiteral("400"), QStringLiteral("400"));
        // R2 takes 400 of K01 and R1 takes 600, so the activity is fully owed: ColOwed shows 0.
        line(R1, K01 + QStringLiteral("02"), QStringLiteral("600"), QStringLiteral("600"));
        open();
        selectReceipt(R1);
        tab(1);
        GridModel *m = lines()->gridModel();
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(m->cellText(0, ColActivity), QStringLiteral("展位"));
        QCOMPARE(m->cellText(0, ColShould), QStringLiteral("1,000.00"));
        QCOMPARE(m->cellText(0, ColOwed), QStringLiteral("0"));
        // Lowered: measured against the other lines only.
        m->setData(m->index(0, ColMinus), QStringLiteral("500"), Qt::EditRole);
        press(QStringLiteral("save"));
        QCOMPARE(messages(), QStringList());
        QCOMPARE(storedLines(R1), QStringList{K01 + QStringLiteral("02=500/600")});
        QCOMPARE(m->cellText(0, ColOwed), QStringLiteral("100"));
        // Changed again at once: updated under its stored number.
        m->setData(m->index(0, ColMinus), QStringLiteral("550"), Qt::EditRole);
        press(QStringLiteral("save"));
        QCOMPARE(messages(), QStringList());
        QCOMPARE(storedLines(R1), QStringList{K01 + QStringLiteral("02=550/600")});
        // The same activity a second time in the receipt.
        newLine(K01, QStringLiteral("1"), QStringLiteral("1"));
        press(QStringLiteral("save"));
        // A second line for an activity already in the receipt is refused with the 错误 title.
        QCOMPARE(messages(), QStringList{QStringLiteral("活动重复！")});
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("错误"));
        press(QStringLiteral("undo"));
        // A new row numbered like a stored line of the receipt (one blank), and a stored line
        // renumbered onto it (two blanks).
        scriptedDialogs().clear();
        // This line is stored directly, after the grid was loaded, so the window does not know of
        // it yet.
        line(R1, K02 + QStringLiteral("01"), QStringLiteral("0.1"), QStringLiteral("0.1"));
        const int row = newLine(K02, QStringLiteral("0.1"), QStringLiteral("0.1"));
        lines()->setCell(row, ColId, K02 + QStringLiteral("01"));
        press(QStringLiteral("save"));
        // A new row taking a stored id gets the message with one blank before the bracket.
        QCOMPARE(messages(), QStringList{QStringLiteral("明细号 [") + K02 + QStringLiteral("01] 已存在！")});
        press(QStringLiteral("undo"));
        scriptedDialogs().clear();
        lines()->setCell(0, ColId, K02 + QStringLiteral("01"));
        lines()->setCell(0, ColActivity, K02);
        lines()->setCell(0, ColMinus, QStringLiteral("0"));
        press(QStringLiteral("save"));
        // A stored row renumbered onto an existing id gets two blanks, which tells the two checks
        // apart.
        QCOMPARE(messages(), QStringList{QStringLiteral("明细号  [") + K02 + QStringLiteral("01] 已存在！")});
    }

    void unsavedHeaderStoresNoLine()
    {
        open();
        press(QStringLiteral("new"));
        pickCompany(C1);
        newLine(K01, QStringLiteral("10"), QStringLiteral("10"));
        press(QStringLiteral("save"));
        // Lines need a stored header; the refusal leaves receivedetail empty.
        QCOMPARE(messages(), QStringList{Receipts::kSaveHeaderFirst});
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM receivedetail")), 0);
    }

    void numberingAcrossReceiptsAndAmounts()
    {
        receipt(R1);
        receipt(R2);
        open();
        selectReceipt(R1);
        // Amounts without an integer part are shown as ".00". TextShould is C1's two activities
        // added: 1000 + 0.30.
        QCOMPARE(text(QStringLiteral("txtReceiveValue")), QStringLiteral(".00"));
        QCOMPARE(text(QStringLiteral("TextShould")), QStringLiteral("1,000.30"));
        QCOMPARE(text(QStringLiteral("TextHaven")), QStringLiteral(".00"));
        // Typing in 实收金额 copies into 减应收; editing 减应收 afterwards keeps both.
        tab(1);
        press(QStringLiteral("new"));
        const int row = lines()->pendingNewRow();
        GridModel *m = lines()->gridModel();
        m->setData(m->index(row, ColActivity), K01, Qt::EditRole);
        // Picking the activity alone fills in the next line id and the full 1000 still owed.
        QCOMPARE(m->cellText(row, ColId), K01 + QStringLiteral("01"));
        QCOMPARE(m->cellText(row, ColOwed), QStringLiteral("1000"));
        lines()->setCurrentIndex(m->index(row, ColFact));
        static_cast<QAbstractItemView *>(lines())->edit(m->index(row, ColFact));
        // The editor is normally the focus widget; if it is not, it is looked up among the grid's
        // children.
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        if (!editor)
            editor = lines()->findChild<QLineEdit *>();
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("500"));
        // Typing into fact copies into minus at once, before any commit.
        QCOMPARE(m->cell(row, ColMinus).toString(), QStringLiteral("500"));
        // Committing the grid stores the line without a toolbar press.
        lines()->commit();
        QCOMPARE(messages(), QStringList());
        QCOMPARE(storedLines(R1), QStringList{K01 + QStringLiteral("01=500/500")});
        m->setData(m->index(row, ColMinus), QStringLiteral("450"), Qt::EditRole);
        press(QStringLiteral("save"));
        QCOMPARE(storedLines(R1), QStringList{K01 + QStringLiteral("01=450/500")});
        // txtSum and txtReceiveValue add the facts of the shown receipt (500). TextHaven adds the
        // minus amounts (450), and ColOwed is 1000 - 450 = 550.
        QCOMPARE(text(QStringLiteral("txtSum")), QStringLiteral("500.00"));
        QCOMPARE(text(QStringLiteral("txtReceiveValue")), QStringLiteral("500.00"));
        QCOMPARE(text(QStringLiteral("TextHaven")), QStringLiteral("450.00"));
        QCOMPARE(m->cellText(row, ColOwed), QStringLiteral("550"));
        // The next receipt's line of the same activity is numbered on.
        tab(0);
        selectReceipt(R2);
        newLine(K01, QStringLiteral("50"), QStringLiteral("50"));
        // Numbering continues across receipts: R1 has K01 01, so R2's line is 02.
        QCOMPARE(lines()->gridModel()->cellText(lines()->pendingNewRow(), ColId), K01 + QStringLiteral("02"));
        press(QStringLiteral("save"));
        QCOMPARE(storedLines(R2), QStringList{K01 + QStringLiteral("02=50/50")});
        // TextHaven covers the company's lines in both receipts: 450 + 50 = 500.
        QCOMPARE(text(QStringLiteral("TextHaven")), QStringLiteral("500.00"));
        // A delete refreshes the totals too.
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        press(QStringLiteral("delete"));
        QCOMPARE(storedLines(R2), QStringList());
        // After the delete TextHaven is back to 450, and R2's own txtSum is empty.
        QCOMPARE(text(QStringLiteral("TextHaven")), QStringLiteral("450.00"));
        QCOMPARE(text(QStringLiteral("txtSum")), QStringLiteral(".00"));
    }

    void lineNumbersFull()
    {
        receipt(R1);
        receipt(R2);
        line(R2, K01 + QStringLiteral("99"), QStringLiteral("1"), QStringLiteral("1"));
        open();
        selectReceipt(R1);
        newLine(K01, QStringLiteral("1"), QStringLiteral("1"));
        // The activity is refused at the moment it is picked, before any save.
        QCOMPARE(messages(), QStringList{Receipts::kFull});
        press(QStringLiteral("save"));
        QCOMPARE(storedLines(R1), QStringList());
    }

    void nameFilter()
    {
        receipt(R1);
        receipt(C2 + F + QStringLiteral("0001"));
        // A receipt whose company does not exist: it is listed at first, but it has no name for
        // the filter to match.
        receipt(QStringLiteral("9999999999") + F + QStringLiteral("0001")); // no such company
        open();
        QCOMPARE(gridModel(list())->rowCount(), 3);
        auto *filter = child<QLineEdit>(m_w.get(), QStringLiteral("txtCompany"));
        filter->setText(QString());
        // An empty filter still keeps only receipts that have a company, so two rows remain.
        m_w->filterByName();
        QCOMPARE(gridModel(list())->rowCount(), 2);
        filter->setText(QStringLiteral("乙"));
        m_w->filterByName();
        QCOMPARE(gridModel(list())->rowCount(), 1);
        // Filtering moves to the first matching receipt, C2's.
        QCOMPARE(text(QStringLiteral("txtReceiveID")), C2 + F + QStringLiteral("0001"));
        press(QStringLiteral("refresh"));
        // A refresh drops the filter and lists all three receipts again.
        QCOMPARE(gridModel(list())->rowCount(), 3);
    }

    // Every activation reads the list again and shows its first receipt, with a receipt saved
    // elsewhere meanwhile in its place.
    void activationShowsTheFirstReceipt()
    {
        receipt(R1);
        receipt(R2);
        MdiWindow<frmCharge> o;
        QCOMPARE(gridModel(child<QTableView>(o.w, QStringLiteral("gridList")))->rowCount(), 2);
        setGridCurrentRow(child<QTableView>(o.w, QStringLiteral("gridList")), 1);
        QCOMPARE(child<QLineEdit>(o.w, QStringLiteral("txtReceiveID"))->text(), R2);
        // Stored outside the window, so only the reread on activation can show it.
        receipt(C2 + F + QStringLiteral("0001"));
        o.activate();
        QCOMPARE(gridModel(child<QTableView>(o.w, QStringLiteral("gridList")))->rowCount(), 3);
        QCOMPARE(gridCurrentRow(child<QTableView>(o.w, QStringLiteral("gridList"))), 0);
        QCOMPARE(child<QLineEdit>(o.w, QStringLiteral("txtReceiveID"))->text(), R1);
    }
    // A director's audit and a clerk's edit of the header, on two workstations at once. The
    // other workstation's write is made and held open while this one saves, then committed:
    // the audit is never undone by the edit of one who may not change an audited receipt.
    void auditRaceWithHeaderEdit_data()
    {
        QTest::addColumn<bool>("auditFirst");
        QTest::newRow("audit held, clerk saves") << true;
        QTest::newRow("edit held, director audits") << false;
    }
    void auditRaceWithHeaderEdit()
    {
        QFETCH(bool, auditFirst);
        receipt(R1);
        // The other connection plays the opposite role: with the audit held, this workstation is
        // the clerk; otherwise it is the director.
        gIsDirector = !auditFirst; // this workstation: the clerk, or the director
        MdiWindow<frmCharge> o;
        WindowDriver d(o.w);
        QCOMPARE(child<QLineEdit>(o.w, QStringLiteral("txtReceiveID"))->text(), R1);
        d.mouseClick(QStringLiteral("txtRemark"));
        d.typeText(QStringLiteral("改"));
        if (!auditFirst)
            d.mouseClick(QStringLiteral("chkCheckMark"));
        const QString other = auditFirst
                                  ? QStringLiteral("UPDATE Receive SET CheckMark = TRUE, Checker = '01' WHERE ReceiveID = '%1'").arg(R1)
                                  : QStringLiteral("UPDATE Receive SET Remark = 'clerk' WHERE ReceiveID = '%1'").arg(R1);
        {
            HeldTransaction held(*m_db, {other}, 800);
            // The other transaction must hold its write before the save is pressed, and must have
            // ended by waitEnded; why() gives the reason if either wait fails.
            QVERIFY2(held.waitBegun(), qPrintable(held.why()));
            d.clickToolbar(QStringLiteral("保存"));
            QVERIFY2(held.waitEnded(), qPrintable(held.why()));
        }
        const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT CheckMark, Checker, Remark FROM Receive WHERE ReceiveID = ?"), {R1});
        // In both orders the receipt ends up audited.
        QVERIFY(flagValue(rs.value(0, 0)));
        if (auditFirst) {
            QCOMPARE(messages().join(u'|'), QStringLiteral("该单据已审核，不能修改！"));
            QCOMPARE(rs.text(0, QStringLiteral("Checker")).trimmed(), QStringLiteral("01"));
            // The clerk's save is refused, and the audit's checker and the fixture's remark "r"
            // both stay.
            QCOMPARE(rs.text(0, QStringLiteral("Remark")), QStringLiteral("r"));
        } else {
            QCOMPARE(messages().join(u'|'), QString());
        }
    }

    // Who wrote a receipt stays on it: a receipt of a deleted operator shows the stored codes
    // and keeps them through an edit; a window opened before the delete does not store the
    // deleted operator on another receipt.
    void deletedOperatorKeptOnItsReceipt()
    {
        // R1 is written by operator 02 and checked by 02, who is deleted below.
        QVERIFY(afx::run(QStringLiteral("INSERT INTO Receive (ReceiveID, CompanyID, ReceiveDate, Operator, Checker, FairID, CheckMark, Remark) "
                                        "VALUES (?, ?, '2026-05-01', '02', '02', ?, FALSE, 'r')"),
                         {R1, C1, F}));
        receipt(R2);
        {
            // This window loads the operator list while 02 still exists.
            MdiWindow<frmCharge> before; // opened while 02 is there
            QVERIFY(afx::run(QStringLiteral("DELETE FROM Operator WHERE OperatorID = '02'")));
            MdiWindow<frmCharge> o;
            WindowDriver d(o.w);
            auto *op = child<QComboBox>(o.w, QStringLiteral("cboOperator"));
            auto *checker = child<QComboBox>(o.w, QStringLiteral("cboChecker"));
            QCOMPARE(child<QLineEdit>(o.w, QStringLiteral("txtReceiveID"))->text(), R1);
            // A stored code that is no longer in the list is shown through missingCodeText rather
            // than left blank.
            QCOMPARE(op->currentText(), missingCodeText(QStringLiteral("02")));
            QCOMPARE(checker->currentText(), missingCodeText(QStringLiteral("02")));
            d.mouseClick(QStringLiteral("txtRemark"));
            d.typeText(QStringLiteral("改"));
            d.clickToolbar(QStringLiteral("保存"));
            QCOMPARE(messages().join(u'|'), QString());
            const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT Operator, Checker, Remark FROM Receive WHERE ReceiveID = ?"), {R1});
            // The edit keeps the stored codes even though 02 no longer exists.
            QCOMPARE(rs.text(0, QStringLiteral("Operator")).trimmed(), QStringLiteral("02"));
            QCOMPARE(rs.text(0, QStringLiteral("Checker")).trimmed(), QStringLiteral("02"));
            QVERIFY(rs.text(0, QStringLiteral("Remark")) != QStringLiteral("r"));
            // Another receipt: the kept code is not offered there.
            setGridCurrentRow(child<QTableView>(o.w, QStringLiteral("gridList")), 1);
            // On another receipt the deleted code is not offered.
            QCOMPARE(op->findData(QStringLiteral("02")), -1);

            // The window opened before the delete still lists 02: given to R2, it is refused.
            scriptedDialogs().clear();
            WindowDriver b(before.w);
            setGridCurrentRow(child<QTableView>(before.w, QStringLiteral("gridList")), 1);
            QCOMPARE(child<QLineEdit>(before.w, QStringLiteral("txtReceiveID"))->text(), R2);
            // The earlier window still offers 02 under its name 会计; storing it on R2 is refused
            // with kStaleRecordText.
            b.choose(QStringLiteral("cboOperator"), QStringLiteral("会计"));
            b.clickToolbar(QStringLiteral("保存"));
            QCOMPARE(messages().join(u'|'), RecordWindow::kStaleRecordText);
        }
        // Only R1 carries 02 at the end: the refused save wrote nothing.
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM Receive WHERE Operator = '02'")), 1);
    }
};

FX_TEST_MAIN(tst_charge)
#include "tst_charge.moc"
