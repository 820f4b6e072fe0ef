/*
 * Tests frmCompanyActive's three tabs: the participant list, a participant's activities and an
 * activity's lines, driven through toolbar keys, grid models and, in some tests, real mouse clicks
 * in an MDI window. init gives fair F two participants, C1 and C2, and puts C3 in fair 0002, so C3
 * exists but can still join F; each test adds activities, lines, resources and receipts through
 * afx before opening the window. Results are read from the scripted message dialogs, the window's
 * text boxes and direct counts on the database. Some tests let a SecondWorkstation hold tables, to
 * check how failed reads are reported and read again.
 */
#include "support/FakeWindowHost.h"
#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/HeldReads.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"
#include "ActivityFixture.h"

#include "activities/DetailQueries.h"
#include "activities/frmCompanyActive.h"
#include "ui/FieldBinding.h"
#include "core/Session.h"
#include "ui/EditableGrid.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "ui/WindowHelpers.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>

#include <memory>

namespace {

using afx::C1;
using afx::C2;
using afx::C3;
using afx::F;

using fxtest::child;
using namespace heldreads;

// Text of the named line edit found under w.
QString text(QWidget *w, const QString &name)
{
    return child<QLineEdit>(w, name)->text();
}

} // namespace

class tst_companyactive : public DbTestCase
{
    Q_OBJECT
    FakeWindowHost m_host;
    std::unique_ptr<frmCompanyActive> m_w;

    // FillList loads the participant grid; windows made this way are then steered by calls rather
    // than clicks.
    frmCompanyActive *open()
    {
        m_w = std::make_unique<frmCompanyActive>();
        m_w->resize(1400, 800);
        m_w->FillList();
        return m_w.get();
    }
    EditableGrid *list() { return child<EditableGrid>(m_w.get(), QStringLiteral("gridList")); }
    EditableGrid *detail() { return child<EditableGrid>(m_w.get(), QStringLiteral("gridDetail")); }
    QTableView *activities() { return child<QTableView>(m_w.get(), QStringLiteral("gridActive")); }
    // Tab 0 is the participants, 1 the activities, 2 the lines.
    void tab(int t) { child<QTabWidget>(m_w.get(), QStringLiteral("SSTab1"))->setCurrentIndex(t); }
    // Calls the toolbar handler directly with the button found by key, so the call is made even
    // when the button is disabled.
    void press(const QString &key) { m_w->Toolbar1_ButtonClick(m_w->toolbarButton(key)); }
    // A company picked into a participant row, as the drop-down does.
    void pick(int row, const QString &company)
    {
        // Column 1 of the participant grid holds the company id.
        GridModel *m = list()->gridModel();
        m->setData(m->index(row, 1), company, Qt::EditRole);
    }
    // Texts of every scripted message so far; cleanup clears them.
    QStringList messages() const { return scriptedDialogs().messages(); }

private slots:
    void initTestCase() { setWindowHost(&m_host); }
    void init()
    {
        QVERIFY(freshDb(true));
        afx::base();
        // C1 and C2 join fair F; C3 joins fair 0002, so it stays free to join F.
        afx::participant(C1, F);
        afx::participant(C2, F);
        afx::participant(C3, QStringLiteral("0002"));
    }
    void cleanup()
    {
        // Base cleanup first, then the window, then the database, then the scripted dialog record.
        FxTestCase::cleanup();
        m_w.reset();
        m_db.reset();
        scriptedDialogs().clear();
    }

    void participantCheck_data()
    {
        QTest::addColumn<int>("row");        // -1: a new row
        QTest::addColumn<QString>("company");
        QTest::addColumn<bool>("hasActivity");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("stored"); // participants of fair 0001 afterwards
        const QStringList both = {C1, C2};
        // A new row with no company, an unknown id or C2 again is refused and storage stays C1,
        // C2; C3 is accepted and added.
        QTest::newRow("empty") << -1 << "" << false << "参展单位不能为空！" << both;
        QTest::newRow("unknown") << -1 << "9999999999" << false << "没有此单位！" << both;
        QTest::newRow("duplicate") << -1 << C2 << false << "该单位已存在" << both;
        QTest::newRow("free company") << -1 << C3 << false << "" << QStringList{C1, C2, C3};
        // Row 0 is C1: keeping C1 passes even with an activity; changing it to C2 is a duplicate;
        // changing it to C3 replaces C1 in storage only when C1 has no activity.
        QTest::newRow("own company kept") << 0 << C1 << true << "" << both;
        QTest::newRow("change to a registered one") << 0 << C2 << false << "该单位已存在" << both;
        QTest::newRow("change without activities") << 0 << C3 << false << "" << QStringList{C2, C3};
        QTest::newRow("change with activities") << 0 << C3 << true << "该单位参加了活动，不能修改！" << both;
    }
    void participantCheck()
    {
        QFETCH(int, row);
        QFETCH(QString, company);
        QFETCH(bool, hasActivity);
        QFETCH(QString, message);
        QFETCH(QStringList, stored);
        // The activity belongs to C1, the company in row 0.
        if (hasActivity)
            afx::activity(C1, F, QStringLiteral("01"), QStringLiteral("100"));
        open();
        // Only C1 and C2; C3 is in fair 0002.
        QCOMPARE(list()->gridModel()->rowCount(), 2);
        if (row < 0) {
            press(QStringLiteral("new"));
            row = list()->pendingNewRow();
            QVERIFY(row >= 0);
        }
        if (!company.isEmpty())
            pick(row, company);
        else
            list()->setCell(row, 1, QString());
        press(QStringLiteral("save"));
        // Joined with '|', so no message matches the empty expectation and two messages would not
        // match one.
        QCOMPARE(messages().join(QLatin1Char('|')), message);
        if (!message.isEmpty()) {
            QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
            // After a refusal the row stays open for editing.
            QVERIFY(list()->isOpen()); // the row stays in editing
        }
        const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT CompanyID, FairCompanyID FROM faircompany WHERE FairID = ? ORDER BY CompanyID"), {F});
        QStringList got;
        // Each stored FairCompanyID is its CompanyID followed by F.
        for (int r = 0; r < rs.count(); ++r) {
            got << rs.text(r, QStringLiteral("CompanyID"));
            QCOMPARE(rs.text(r, QStringLiteral("FairCompanyID")), got.last() + F);
        }
        QCOMPARE(got, stored);
    }

    void dispatcher()
    {
        // No participants: the moves do nothing.
        QVERIFY(afx::run(QStringLiteral("DELETE FROM faircompany")));
        // With no rows, the move keys on every tab neither show a message nor set a current row.
        open();
        for (int t = 0; t < 3; ++t) {
            tab(t);
            for (const char *k : {"MoveFirst", "MovePrevious", "MoveNext", "MoveLast"})
                press(QString::fromLatin1(k));
        }
        QVERIFY(messages().isEmpty());
        QCOMPARE(gridCurrentRow(list()), -1);
        // "print" on every tab gives the participant list.
        afx::participant(C1, F);
        m_w->FillList();
        // Each tab's print opens exactly one document through the recording launcher.
        for (int t = 0; t < 3; ++t) {
            tab(t);
            const int before = recordingLauncher().opened.size();
            press(QStringLiteral("print"));
            QCOMPARE(recordingLauncher().opened.size(), before + 1);
        }
        // The document's caption is the participant list's, whichever tab printed it.
        QCOMPARE(list()->property("caption").toString(), QStringLiteral("参展单位清单"));
        // "delete" on tab 1 while adding does nothing.
        afx::activity(C1, F, QStringLiteral("01"), QStringLiteral("100"));
        m_w->FillList();
        tab(1);
        // new on tab 1 starts adding and enables the type box; delete leaves that state and the
        // one stored activity alone, and undo ends it and disables the box again.
        press(QStringLiteral("new"));
        QVERIFY(m_w->isAddingActivity());
        QVERIFY(child<QComboBox>(m_w.get(), QStringLiteral("cboActiveClassID"))->isEnabled());
        press(QStringLiteral("delete"));
        QVERIFY(messages().isEmpty());
        QVERIFY(m_w->isAddingActivity());
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM companyactive")), 1);
        press(QStringLiteral("undo"));
        QVERIFY(!m_w->isAddingActivity());
        QVERIFY(!child<QComboBox>(m_w.get(), QStringLiteral("cboActiveClassID"))->isEnabled());
    }

    void withoutFairNothingIsWritten()
    {
        // With no login fair the window warns once on opening and loads no participants.
        gFairID.clear();
        open();
        QCOMPARE(messages(), QStringList{QStringLiteral("请登录到一个展会！ ")});
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
        QVERIFY(!m_w->toolbarButton(QStringLiteral("new"))->isEnabled());
        QCOMPARE(list()->gridModel()->rowCount(), 0);
        for (int t = 0; t < 3; ++t) {
            tab(t);
            // The main window's shortcuts press the buttons whatever their state.
            for (const char *k : {"new", "save", "delete", "undo", "refresh"})
                press(QString::fromLatin1(k));
        }
        // Direct calls too: the list and detail saves return false.
        m_w->SaveActive();
        QVERIFY(!m_w->SaveList());
        QVERIFY(!m_w->SaveDetail());
        // Still the three rows from init and no activity.
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM faircompany")), 3);
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM companyactive")), 0);
    }

    void deletingParticipants()
    {
        // The list holds C1, C2 and C3 in that order.
        afx::participant(C3, F);
        open();
        // The first: the next one becomes the first and is shown.
        setGridCurrentRow(list(), 0);
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        press(QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("真的要删除当前数据？"));
        QCOMPARE(list()->gridModel()->rowCount(), 2);
        // After C1 goes, row 0 is C2, and the activity tab shows C2's name.
        QCOMPARE(gridCurrentRow(list()), 0);
        QCOMPARE(m_w->currentCompanyID(), C2);
        tab(1);
        QCOMPARE(text(m_w.get(), QStringLiteral("txtCompany")), QStringLiteral("乙公司"));
        tab(0);
        // The last: the new last one.
        setGridCurrentRow(list(), 1);
        // Row 1 is now C3, the last; after it goes, row 0, C2, is current.
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        press(QStringLiteral("delete"));
        QCOMPARE(gridCurrentRow(list()), 0);
        QCOMPARE(m_w->currentCompanyID(), C2);
        // One with activities stays, in the database and in the list.
        afx::activity(C2, F, QStringLiteral("01"), QStringLiteral("1"));
        // No answer is queued; the message list holding only the refusal shows no confirmation was
        // asked.
        scriptedDialogs().clear();
        press(QStringLiteral("delete"));
        QCOMPARE(messages(), QStringList{QStringLiteral("该单位参加了活动，不能删除！")});
        QCOMPARE(list()->gridModel()->rowCount(), 1);
        // The database still has C2 in fair F.
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM faircompany WHERE FairID = ?"), {F}), 1);
    }

    // The activity tab is made when it first shows: the participants open without it, and it
    // then shows the participant chosen meanwhile, and follows the next choices.
    // The lines tab first shown while the type's fields or its lines are held: told once, no
    // line shown and none counted as read; a save and a delete are refused, and 刷新 reads the
    // lines with their fields.
    void linesFirstShownWhileHeld_data()
    {
        QTest::addColumn<bool>("realLock");
        QTest::newRow("held by another workstation") << true;
        QTest::newRow("seam") << false;
    }
    void linesFirstShownWhileHeld()
    {
        QFETCH(bool, realLock);
        // A field 联系人 for type 01; the type's tables are dropped and generated again so the lines
        // table carries it.
        afx::activityField(QStringLiteral("01"), QStringLiteral("0001"), QStringLiteral("联系人"), QStringLiteral("字符"), 10, true,
                           QStringLiteral("待定"), QString());
        QVERIFY(afx::run(QStringLiteral("DROP TABLE TableA01")));
        QVERIFY(afx::run(QStringLiteral("DROP TABLE TableB01")));
        afx::generate(QStringLiteral("01"));
        // One resource A1 with maximum 2, one activity of C1, and one line booking A1.
        afx::resource(QStringLiteral("01"), F, QStringLiteral("A1"), QStringLiteral("标准展位"), 2, QStringLiteral("100"));
        afx::activity(C1, F, QStringLiteral("01"), QStringLiteral("200"));
        afx::line(QStringLiteral("01"), C1 + F + QStringLiteral("010001"), QStringLiteral("A1"), 1, QStringLiteral("100"));
        MdiWindow<frmCompanyActive> o(new frmCompanyActive);
        WindowDriver d(o.w);
        // The first participant is current as the window opens: a click on its selected cell
        // would open the cell's editor after the double-click time, in the middle of the
        // action below, and that editor reads too.
        QCOMPARE(gridCurrentRow(child<QTableView>(o.w, QStringLiteral("gridList"))), 0);
        // Showing the activity tab before anything is held reads without a message.
        fxtest::userAction([&] { d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("单位活动")); });
        QCOMPARE(told(), QString());
        fxtest::endAction();
        // A second connection on the same database.
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        // The next reads of ActiveDef fail, by a real lock from the other workstation or through
        // the test seam, as the row says.
        QVERIFY(failNextReads(other, realLock, QStringLiteral("ActiveDef")));
        fxtest::userAction([&] { d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("活动明细")); });
        // The lines tab reports busy exactly once.
        QVERIFY2(toldBusyOnce(), qPrintable(told()));
        auto *lines = child<EditableGrid>(o.w, QStringLiteral("gridDetail"));
        QCOMPARE(lines->gridModel()->rowCount(), 0);
        // The lines grid is left not marked as read, which the save and delete below check.
        QVERIFY(!readstate::isRead(lines->gridModel()));
        endFailure(other);
        // Save and delete each answer with the not-all-read text instead of acting, so the one
        // line stays.
        for (const QString &key : {QStringLiteral("save"), QStringLiteral("delete")}) {
            fxtest::userAction([&] { d.clickToolbar(key); });
            QCOMPARE(told(), notAllReadText());
            fxtest::endAction();
            scriptedDialogs().clear();
        }
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM TableA01")), 1);
        // Once free, 刷新 reads the line and the grid gets the generated field's caption last.
        fxtest::userAction([&] { d.clickToolbar(QStringLiteral("refresh")); });
        QCOMPARE(told(), QString());
        QCOMPARE(lines->gridModel()->rowCount(), 1);
        QCOMPARE(lines->gridModel()->captions().last(), QStringLiteral("联系人"));
        QVERIFY(readstate::unread(o.w).isEmpty());
    }

    // A participant without an activity, its activity tab first shown while the types are held:
    // once they are free, 刷新 or the next activation reads all that a new activity's save asks
    // for, and the save stores it.
    void newActivityAfterHeldTypes_data()
    {
        QTest::addColumn<bool>("realLock");
        QTest::addColumn<bool>("byActivation");
        QTest::newRow("held, 刷新") << true << false;
        QTest::newRow("held, activation") << true << true;
        QTest::newRow("seam, 刷新") << false << false;
    }
    void newActivityAfterHeldTypes()
    {
        QFETCH(bool, realLock);
        QFETCH(bool, byActivation);
        MdiWindow<frmCompanyActive> o(new frmCompanyActive);
        WindowDriver d(o.w);
        // The first participant is current as the window opens (no click on its selected cell:
        // that opens the cell's editor a moment later, which reads too).
        QCOMPARE(gridCurrentRow(child<QTableView>(o.w, QStringLiteral("gridList"))), 0);
        QCOMPARE(told(), QString());
        fxtest::endAction();
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        // The activity types are held when the activity tab first shows.
        QVERIFY(failNextReads(other, realLock, QStringLiteral("ActiveClass")));
        fxtest::userAction([&] { d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("单位活动")); });
        QVERIFY2(toldBusyOnce(), qPrintable(told()));
        endFailure(other);
        // After release, the window's activation or 刷新 has to read what was missed; the seam row
        // uses 刷新 only.
        if (byActivation)
            fxtest::userAction([&] { o.activate(); });
        else
            fxtest::userAction([&] { d.clickToolbar(QStringLiteral("refresh")); });
        QCOMPARE(told(), QString());
        QVERIFY(readstate::unread(o.w).isEmpty());
        fxtest::endAction();
        // A new type-01 activity with receivable 700 then saves with no message, as C1 + F + "01".
        fxtest::userAction([&] {
            d.clickToolbar(QStringLiteral("new"));
            d.choose(QStringLiteral("cboActiveClassID"), QStringLiteral("展位"));
            d.type(QStringLiteral("txtShouldReceive"), QStringLiteral("700"));
            d.clickToolbar(QStringLiteral("save"));
        });
        QCOMPARE(told(), QString());
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM companyactive WHERE CompanyActiveID = ?"),
                            {C1 + F + QStringLiteral("01")}),
                 1);
    }

    void activityTabMadeWhenShown()
    {
        afx::activity(C2, F, QStringLiteral("01"), QStringLiteral("100"));
        open();
        // The activity grid does not exist before its tab first shows.
        QVERIFY(!m_w->findChild<QTableView *>(QStringLiteral("gridActive")));
        // C2 is chosen while the tab is absent, and the tab made afterwards shows C2 and its one
        // activity.
        setGridCurrentRow(list(), 1);
        tab(1);
        QCOMPARE(text(m_w.get(), QStringLiteral("txtCompany")), QStringLiteral("乙公司"));
        QCOMPARE(text(m_w.get(), QStringLiteral("txtCompanyActiveID")), C2 + F + QStringLiteral("01"));
        QCOMPARE(gridModel(activities())->rowCount(), 1);
        tab(0);
        // Back to C1, which has no activity: no rows and an empty ID, with the activity tab not
        // showing.
        setGridCurrentRow(list(), 0);
        QCOMPARE(gridModel(activities())->rowCount(), 0);
        QCOMPARE(text(m_w.get(), QStringLiteral("txtCompanyActiveID")), QString());
        QVERIFY(messages().isEmpty());
    }

    void nameFilter()
    {
        afx::participant(C3, F);
        open();
        auto *box = child<QLineEdit>(m_w.get(), QStringLiteral("txtSelectCompany"));
        // "_" and "%" are wildcards of the pattern.
        const QList<QPair<QString, int>> cases = {{"乙", 1}, {"公司", 3}, {"丙_5", 1}, {"甲%司", 1}, {"\\", 0}, {"'", 0}};
        // Each pattern with the rows it leaves of three participants; the backslash and the quote
        // match none and raise no message.
        for (const auto &[pattern, rows] : cases) {
            box->setText(pattern);
            emit box->returnPressed();
            QCOMPARE(list()->gridModel()->rowCount(), rows);
        }
        // "refresh" shows everyone again.
        tab(0);
        // 刷新 on tab 0 shows all three although the box still holds the last pattern.
        press(QStringLiteral("refresh"));
        QCOMPARE(list()->gridModel()->rowCount(), 3);
        QVERIFY(messages().isEmpty());
    }

    void activityEditing()
    {
        open();
        setGridCurrentRow(list(), 0);
        tab(1);
        auto *type = child<QComboBox>(m_w.get(), QStringLiteral("cboActiveClassID"));
        auto *receivable = child<QLineEdit>(m_w.get(), QStringLiteral("txtShouldReceive"));
        // A new activity: becomes current after the save.
        for (const QString &code : {QStringLiteral("02"), QStringLiteral("01")}) {
            // 02 first, then 01: each save makes the saved activity current in the ID box and in
            // the grid.
            press(QStringLiteral("new"));
            setComboCode(type, code);
            emit type->activated(type->currentIndex());
            receivable->setText(QStringLiteral("700"));
            press(QStringLiteral("save"));
            QVERIFY2(messages().isEmpty(), qPrintable(messages().join('|')));
            QCOMPARE(text(m_w.get(), QStringLiteral("txtCompanyActiveID")), C1 + F + code);
            QCOMPARE(gridModel(activities())->cellText(gridCurrentRow(activities()), 0), C1 + F + code);
        }
        // The same type again is refused, and an empty receivable.
        press(QStringLiteral("new"));
        // A second 01 is refused with the title 错误.
        setComboCode(type, QStringLiteral("01"));
        receivable->setText(QStringLiteral("5"));
        press(QStringLiteral("save"));
        QCOMPARE(messages(), QStringList{QStringLiteral("活动 [展位] 已存在！")});
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("错误"));
        scriptedDialogs().clear();
        // undo returns to the shown activity; an empty receivable is refused as a wrong type,
        // while a negative decimal is accepted and stored as -1.5.
        press(QStringLiteral("undo"));
        receivable->clear();
        press(QStringLiteral("save"));
        QCOMPARE(messages(), QStringList{QStringLiteral("应收帐款数据类型不正确！")});
        scriptedDialogs().clear();
        receivable->setText(QStringLiteral("-1.5"));
        press(QStringLiteral("save"));
        QVERIFY(messages().isEmpty());
        QCOMPARE(Money::fromVariant(RecordSet::query(dataConnection(), QStringLiteral("SELECT ShouldReceive FROM companyactive WHERE CompanyActiveID = ?"), {C1 + F + "01"}).value(0, 0)).plainText(),
                 QStringLiteral("-1.5"));

        // Delete refusals in order: receipt line, detail line, then the confirmation.
        afx::line(QStringLiteral("01"), C1 + F + QStringLiteral("010001"), QStringLiteral("A1"), 1, QStringLiteral("1"));
        // A line and a receipt line for activity 01, so each refusal can be removed in turn.
        afx::receiptLine(C1 + F + QStringLiteral("0001"), C1 + F + QStringLiteral("0101"), C1 + F + QStringLiteral("01"), QStringLiteral("1"));
        setGridCurrentRow(activities(), 0); // type 01
        press(QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("已有收费明细、不能删除!"));
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示 "));
        QVERIFY(afx::run(QStringLiteral("DELETE FROM receivedetail")));
        press(QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("存在活动明细，不能删除！"));
        QVERIFY(afx::run(QStringLiteral("DELETE FROM TableA01")));
        // No at the confirmation keeps both activities.
        scriptedDialogs().answers.enqueue(MsgResult::No);
        press(QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("真的要删除当前数据？"));
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM companyactive")), 2);
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        press(QStringLiteral("delete"));
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM companyactive")), 1);
        // The activity that followed the deleted one is current.
        QCOMPARE(text(m_w.get(), QStringLiteral("txtCompanyActiveID")), C1 + F + QStringLiteral("02"));

        // No stored participant current (a new one being entered, left for the activities tab
        // unchecked): nothing is saved.
        scriptedDialogs().clear();
        // A new participant row with a name that is no company, left unsaved for tab 1: the
        // activity save reports the empty participant and writes nothing.
        tab(0);
        press(QStringLiteral("new"));
        list()->gridModel()->setData(list()->gridModel()->index(list()->pendingNewRow(), 1), QStringLiteral("未知"),
                                     Qt::EditRole);
        tab(1);
        press(QStringLiteral("new"));
        setComboCode(type, QStringLiteral("01"));
        receivable->setText(QStringLiteral("1"));
        press(QStringLiteral("save"));
        QVERIFY(messages().contains(QStringLiteral("参展单位不能为空！")));
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM companyactive")), 1);
    }

    void moneySummary_data()
    {
        QTest::addColumn<QStringList>("lines");     // volumes of the detail lines (quantity 1)
        QTest::addColumn<QString>("receivable");
        QTest::addColumn<QStringList>("receipts");  // MinusShould of receipt lines, each in its own receipt
        QTest::addColumn<QStringList>("expected");  // txtVolume, txtDiscount, txtAlreadyReceive, txtNotReceive, txtSum
        // In this row volume is 500 + 300 = 800, discount 800 − 700 = 100, received 100 + 200 =
        // 300, not received 700 − 300 = 400, and the sum is the receivable with two decimals,
        // 700.00.
        QTest::newRow("discount and owed") << QStringList{"500", "300"} << "700" << QStringList{"100", "200"}
                                           << QStringList{"800", "100", "300", "400", "700.00"};
        // Discount is volume minus receivable (0 − 0.5 = −0.5), the sum drops the leading zero
        // (.50) and groups thousands with commas (1,234,567.80).
        QTest::newRow("nothing") << QStringList() << "0" << QStringList() << QStringList{"0", "0", "0", "0", ".00"};
        QTest::newRow("half") << QStringList() << "0.5" << QStringList() << QStringList{"0", "-0.5", "0", "0.5", ".50"};
        QTest::newRow("negative") << QStringList() << "-200" << QStringList() << QStringList{"0", "200", "0", "-200", "-200.00"};
        QTest::newRow("thousands") << QStringList{"1234.5"} << "1234567.8" << QStringList() << QStringList{"1234.5", "-1233333.3", "0", "1234567.8", "1,234,567.80"};
    }
    void moneySummary()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, receivable);
        QFETCH(QStringList, receipts);
        QFETCH(QStringList, expected);
        afx::activity(C1, F, QStringLiteral("01"), receivable);
        const QString key = C1 + F + QStringLiteral("01");
        // Line ids end in 000 plus the index, which stays four digits only up to nine lines.
        for (int i = 0; i < lines.size(); ++i)
            afx::line(QStringLiteral("01"), key + QStringLiteral("000%1").arg(i + 1), QStringLiteral("A1"), 1, lines.at(i));
        for (int i = 0; i < receipts.size(); ++i)
            afx::receiptLine(C1 + F + QStringLiteral("000%1").arg(i + 1), key + QStringLiteral("0%1").arg(i + 1), key, receipts.at(i));
        open();
        setGridCurrentRow(list(), 0);
        tab(1);
        QStringList got;
        for (const char *n : {"txtVolume", "txtDiscount", "txtAlreadyReceive", "txtNotReceive", "txtSum"})
            got << text(m_w.get(), QString::fromLatin1(n));
        QCOMPARE(got, expected);
        // A participant without activities.
        setGridCurrentRow(list(), 1);
        // Row 1 is C2, with no activity: every box is zero and the sum .00.
        got.clear();
        for (const char *n : {"txtVolume", "txtDiscount", "txtAlreadyReceive", "txtNotReceive", "txtSum"})
            got << text(m_w.get(), QString::fromLatin1(n));
        QCOMPARE(got, (QStringList{"0", "0", "0", "0", ".00"}));
    }

    // An activity of a type whose fields were never defined has no lines table: its volume is
    // nothing, not the volume of the activity shown before it.
    void volumeOfATypeWithoutLines()
    {
        // Type 03 has no lines table; C3 joins F with an activity of it, receivable 50, while C1's
        // type-01 activity has one line of 300.
        afx::type(QStringLiteral("03"), QStringLiteral("餐饮"), false);
        afx::participant(C3, F);
        afx::activity(C1, F, QStringLiteral("01"), QStringLiteral("100"));
        afx::line(QStringLiteral("01"), C1 + F + QStringLiteral("010001"), QStringLiteral("A1"), 1, QStringLiteral("300"));
        afx::activity(C3, F, QStringLiteral("03"), QStringLiteral("50"));
        open();
        // The activity tab, once seen, follows the participant picked on the list.
        tab(1);
        // Showing the activity tab once, then leaving it, so it exists and follows the list.
        tab(0);
        // Participants picked with the mouse on the list.
        WindowDriver drive(m_w.get());
        drive.clickCell(QStringLiteral("gridList"), 0, QStringLiteral("参展单位"));
        QCOMPARE(text(m_w.get(), QStringLiteral("txtVolume")), QStringLiteral("300"));
        drive.clickCell(QStringLiteral("gridList"), 2, QStringLiteral("参展单位"));
        QCOMPARE(text(m_w.get(), QStringLiteral("txtCompanyActiveID")), C3 + F + QStringLiteral("03"));
        // C3's volume is 0, not C1's 300, and its discount 0 − 50 = −50.
        QCOMPARE(text(m_w.get(), QStringLiteral("txtVolume")), QStringLiteral("0"));
        QCOMPARE(text(m_w.get(), QStringLiteral("txtDiscount")), QStringLiteral("-50"));
        // The participant between them, without activities, removed by a click on 删除: the row
        // after it keeps its own company.
        drive.clickCell(QStringLiteral("gridList"), 1, QStringLiteral("参展单位"));
        QCOMPARE(m_w->currentCompanyID(), C2);
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        drive.clickToolbar(QStringLiteral("delete"));
        // Two rows are left; row 1 now holds C3 and its key is C3.
        QCOMPARE(list()->gridModel()->rowCount(), 2);
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM faircompany WHERE CompanyID = ? AND FairID = ?"), {C2, F}), 0);
        QCOMPARE(list()->rowKey(1).toString(), C3);
        drive.clickCell(QStringLiteral("gridList"), 1, QStringLiteral("参展单位"));
        QCOMPARE(m_w->currentCompanyID(), C3);
        QCOMPARE(text(m_w.get(), QStringLiteral("txtCompanyActiveID")), C3 + F + QStringLiteral("03"));
    }

    void detailLines()
    {
        // The field 联系人 takes its picker from 单位人员; the tables are generated again to carry it.
        afx::activityField(QStringLiteral("01"), QStringLiteral("0001"), QStringLiteral("联系人"), QStringLiteral("字符"), 10, true,
                           QStringLiteral("待定"), QStringLiteral("单位人员"));
        QVERIFY(afx::run(QStringLiteral("DROP TABLE TableA01")));
        QVERIFY(afx::run(QStringLiteral("DROP TABLE TableB01")));
        afx::generate(QStringLiteral("01"));
        // A1 at most 2 for 100, A2 at most 5 for 150; C1's activity has receivable 200.
        afx::resource(QStringLiteral("01"), F, QStringLiteral("A1"), QStringLiteral("标准展位"), 2, QStringLiteral("100"));
        afx::resource(QStringLiteral("01"), F, QStringLiteral("A2"), QStringLiteral("角位"), 5, QStringLiteral("150"));
        afx::activity(C1, F, QStringLiteral("01"), QStringLiteral("200"));
        open();
        setGridCurrentRow(list(), 0);
        tab(2);
        QCOMPARE(text(m_w.get(), QStringLiteral("txtActiveClass")), QStringLiteral("展位"));
        QCOMPARE(detail()->gridModel()->captions().last(), QStringLiteral("联系人"));
        press(QStringLiteral("new"));
        const int row = detail()->pendingNewRow();
        QCOMPARE(row, 0);
        GridModel *m = detail()->gridModel();
        // The new line's id is the activity id + "0001", quantity 1, and the field value 待定.
        QCOMPARE(m->cellText(row, 0), C1 + F + QStringLiteral("010001"));
        QCOMPARE(m->cellText(row, 3), QStringLiteral("1"));
        QCOMPARE(m->cellText(row, 6), QStringLiteral("待定"));
        QVERIFY(detail()->dropDown(6)); // the person picker
        QVERIFY(detail()->chooseItem(row, 6, 1));
        // Item 1 of the person picker is 李四.
        QCOMPARE(m->cellText(row, 6), QStringLiteral("李四"));
        // Picking a resource fills price, name and amount.
        QVERIFY(detail()->chooseItem(row, 1, 1));
        // Item 1 of the resources is A2: name 角位, price 150, amount 150; quantity 2 then gives 2 ×
        // 150 = 300.
        QCOMPARE(detail()->chosenRow(1).value(0), QStringLiteral("A2"));
        QCOMPARE(m->cellText(row, 2), QStringLiteral("角位"));
        QCOMPARE(m->cellText(row, 4), QStringLiteral("150"));
        QCOMPARE(m->cellText(row, 5), QStringLiteral("150"));
        m->setData(m->index(row, 3), QStringLiteral("2"), Qt::EditRole);
        QCOMPARE(m->cellText(row, 5), QStringLiteral("300"));
        press(QStringLiteral("save"));
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join('|')));
        QCOMPARE(afx::count(QStringLiteral("SELECT amount FROM TableA01")), 2);
        // Volume 300, discount 300 − 200 = 100.
        QCOMPARE(text(m_w.get(), QStringLiteral("txtVolume")), QStringLiteral("300"));
        QCOMPARE(text(m_w.get(), QStringLiteral("txtDiscount")), QStringLiteral("100"));
        QCOMPARE(m_w->currentDetailID(), C1 + F + QStringLiteral("010001"));
        // Beyond the maximum: refused, kept in editing, nothing written.
        press(QStringLiteral("new"));
        const int second = detail()->pendingNewRow();
        // Item 0 is A1, and quantity 3 exceeds its maximum 2.
        QVERIFY(detail()->chooseItem(second, 1, 0));
        m->setData(m->index(second, 3), QStringLiteral("3"), Qt::EditRole);
        press(QStringLiteral("save"));
        QCOMPARE(messages(), QStringList{QStringLiteral("已经超过该资源的最大数量 2")});
        QVERIFY(detail()->isOpen());
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM TableA01")), 1);
        press(QStringLiteral("undo"));
        // No line delete once the activity has a receipt line.
        scriptedDialogs().clear();
        // A receipt line on the activity blocks line deletion until it is removed.
        setGridCurrentRow(detail(), 0);
        afx::receiptLine(C1 + F + QStringLiteral("0001"), C1 + F + QStringLiteral("0101"), C1 + F + QStringLiteral("01"), QStringLiteral("1"));
        press(QStringLiteral("delete"));
        QCOMPARE(messages(), QStringList{QStringLiteral("已有收费明细、不能删除!")});
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM TableA01")), 1);
        QVERIFY(afx::run(QStringLiteral("DELETE FROM receivedetail")));
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        press(QStringLiteral("delete"));
        // With the only line gone, TableA01 is empty and the volume 0.
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM TableA01")), 0);
        QCOMPARE(text(m_w.get(), QStringLiteral("txtVolume")), QStringLiteral("0"));

        // A type without a generated table.
        scriptedDialogs().clear();
        // Type 05 has no generated table; on C2's activity of it, new on the lines tab is refused
        // and the grid stays empty.
        afx::type(QStringLiteral("05"), QStringLiteral("餐券"));
        afx::activity(C2, F, QStringLiteral("05"), QStringLiteral("1"));
        setGridCurrentRow(list(), 1);
        press(QStringLiteral("new"));
        QCOMPARE(messages(), QStringList{QStringLiteral("请在活动定义中选择生成基表！")});
        QCOMPARE(detail()->gridModel()->rowCount(), 0);

        // The document buttons are in place.
        for (const char *b : {"cmdConfirm", "cmdCard", "Command1", "cmdCharge", "CmdCad"})
            QVERIFY(child<QPushButton>(m_w.get(), QString::fromLatin1(b)));
    }

    // After 新增 on the activity tab, whatever leaves the new activity (刷新, another
    // participant, the window's activation, 放弃) shows the stored activity with its lines and
    // the resources to pick, and new lines save against it.
    void activityAfterNew_data()
    {
        QTest::addColumn<QString>("leave");
        for (const char *way : {"refresh", "other participant", "activation", "undo"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }
    void activityAfterNew()
    {
        QFETCH(QString, leave);
        afx::resource(QStringLiteral("01"), F, QStringLiteral("A1"), QStringLiteral("标准展位"), 5, QStringLiteral("100"));
        afx::activity(C1, F, QStringLiteral("01"), QStringLiteral("200"));
        afx::line(QStringLiteral("01"), C1 + F + QStringLiteral("010001"), QStringLiteral("A1"), 1, QStringLiteral("100"));
        // A real activated MDI window, so mouse clicks reach the widgets.
        MdiWindow<frmCompanyActive> o;
        o.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&o.area));
        WindowDriver drive(o.w);
        const QString tabs[] = {QStringLiteral("参展单位"), QStringLiteral("单位活动"), QStringLiteral("活动明细")};
        const auto clickTab = [&](int t) { drive.clickTab(QStringLiteral("SSTab1"), tabs[t]); };
        auto *participants = child<EditableGrid>(o.w, QStringLiteral("gridList"));
        // Clicks the centre of column 1 in the given participant row.
        const auto clickParticipant = [&](int row) {
            QTest::mouseClick(participants->viewport(), Qt::LeftButton, {},
                              participants->visualRect(participants->model()->index(row, 1)).center());
        };
        QCOMPARE(participants->currentRow(), 0);
        clickTab(1);
        drive.clickToolbar(QStringLiteral("new"));
        // The type list drops for the new activity; the user closes it first.
        drive.press(Qt::Key_Escape);
        // Four ways out of the new activity, one per data row.
        if (leave == QLatin1String("refresh")) {
            drive.clickToolbar(QStringLiteral("refresh"));
        } else if (leave == QLatin1String("other participant")) {
            clickTab(0);
            // Another participant first, then back to C1.
            clickParticipant(1);
            clickParticipant(0);
            clickTab(1);
        } else if (leave == QLatin1String("activation")) {
            // The activation alone; the window stays on its tab. (A click on the participant
            // already chosen would open its cell for typing a double-click time later, whenever
            // that falls: on a loaded machine in the middle of the steps below.)
            o.activate();
        } else {
            drive.clickToolbar(QStringLiteral("undo"));
        }
        // Each way out shows C1's stored activity, C1 + F + "01".
        QCOMPARE(text(o.w, QStringLiteral("txtCompanyActiveID")), C1 + F + QStringLiteral("01"));
        clickTab(2);
        auto *lines = child<EditableGrid>(o.w, QStringLiteral("gridDetail"));
        QCOMPARE(lines->gridModel()->rowCount(), 1);
        // The resource picker is filled for the new line.
        QVERIFY(child<GridDropDown>(o.w, QStringLiteral("dropResource"))->rowCount() > 0);
        drive.clickToolbar(QStringLiteral("new"));
        const int row = lines->pendingNewRow();
        QVERIFY(row >= 0);
        // Resource item 0 chosen and saved: two lines.
        QVERIFY(lines->chooseItem(row, 1, 0));
        drive.clickToolbar(QStringLiteral("save"));
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join('|')));
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM TableA01")), 2);
    }

    // The resource picker of a limited type offers the resources nobody holds and the current
    // line's own, as they stand when the detail tab shows: for the participant chosen on the
    // first tab, and with a line another workstation booked meanwhile.
    void resourcePickerFollowsTheParticipant()
    {
        const QString ad = QStringLiteral("02");
        // Three type-02 resources, each with maximum 1; C1 holds B1, C2 holds B2, B3 is free.
        for (const char *code : {"B1", "B2", "B3"})
            afx::resource(ad, F, QString::fromLatin1(code), QStringLiteral("广告位"), 1, QStringLiteral("80"));
        afx::activity(C1, F, ad, QStringLiteral("80"));
        afx::activity(C2, F, ad, QStringLiteral("80"));
        afx::line(ad, C1 + F + ad + QStringLiteral("0001"), QStringLiteral("B1"), 1, QStringLiteral("80"));
        afx::line(ad, C2 + F + ad + QStringLiteral("0001"), QStringLiteral("B2"), 1, QStringLiteral("80"));
        MdiWindow<frmCompanyActive> o;
        o.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&o.area));
        WindowDriver drive(o.w);
        const QString tabs[] = {QStringLiteral("参展单位"), QStringLiteral("单位活动"), QStringLiteral("活动明细")};
        auto *participants = child<EditableGrid>(o.w, QStringLiteral("gridList"));
        auto *picker = child<GridDropDown>(o.w, QStringLiteral("dropResource"));
        // Picks the participant on tab 0 by a click, opens the lines tab, and returns the codes
        // the picker offers.
        const auto offeredFor = [&](int participant) {
            drive.clickTab(QStringLiteral("SSTab1"), tabs[0]);
            QTest::mouseClick(participants->viewport(), Qt::LeftButton, {},
                              participants->visualRect(participants->model()->index(participant, 1)).center());
            drive.clickTab(QStringLiteral("SSTab1"), tabs[2]);
            QStringList codes;
            for (const QStringList &row : picker->rows())
                codes << row.value(0);
            return codes;
        };
        // C1 sees its own B1 and the free B3; C2 its own B2 and B3.
        QCOMPARE(offeredFor(0), (QStringList{"B1", "B3"}));
        QCOMPARE(offeredFor(1), (QStringList{"B2", "B3"}));
        // A second line of C1 takes B3 directly in the database; C1 is now offered B1 only.
        afx::line(ad, C1 + F + ad + QStringLiteral("0002"), QStringLiteral("B3"), 1, QStringLiteral("80"));
        QCOMPARE(offeredFor(0), QStringList{"B1"});
        QCOMPARE(picker->captions(), DetailQueries::resourceCaptions());
    }

    void screenshot()
    {
        afx::activity(C1, F, QStringLiteral("01"), QStringLiteral("700"));
        afx::line(QStringLiteral("01"), C1 + F + QStringLiteral("010001"), QStringLiteral("A1"), 1, QStringLiteral("800"));
        afx::resource(QStringLiteral("01"), F, QStringLiteral("A1"), QStringLiteral("标准展位"), 2, QStringLiteral("800"));
        open();
        m_w->show();
        setGridCurrentRow(list(), 0);
        // Runs only when FAIRDEX_SHOTS names a folder, writing companyactive0.png to
        // companyactive2.png, one per tab.
        const QString dir = qEnvironmentVariable("FAIRDEX_SHOTS");
        if (dir.isEmpty())
            QSKIP("no folder for screenshots");
        for (int t = 0; t < 3; ++t) {
            tab(t);
            QCoreApplication::processEvents();
            m_w->grab().save(dir + QStringLiteral("/companyactive%1.png").arg(t));
        }
    }

    // The confirmer of the activity shown after a change of participant is the stored one, and
    // a save of another field keeps it; so does a confirmer who is not one of the participant's
    // people.
    void confirmerKeptAcrossParticipants()
    {
        afx::activity(C1, F, QStringLiteral("01"), QStringLiteral("200"));
        afx::activity(C2, F, QStringLiteral("01"), QStringLiteral("100"));
        // Both activities get confirmer 0000000021.
        QVERIFY(afx::run(QStringLiteral("UPDATE companyactive SET PeopleID = '0000000021'")));
        MdiWindow<frmCompanyActive> o;
        o.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&o.area));
        WindowDriver drive(o.w);
        auto *participants = child<EditableGrid>(o.w, QStringLiteral("gridList"));
        // Gives "PeopleID|rounded receivable" of the participant's single activity, with 'null'
        // for no confirmer, or the error text when the query fails or finds other than one row.
        const auto stored = [](const QString &company) {
            const RecordSet rs = RecordSet::query(dataConnection(),
                                                  QStringLiteral("SELECT coalesce(PeopleID, 'null') || '|' || "
                                                                 "CAST(round(ShouldReceive, 0) AS integer) FROM companyactive "
                                                                 "WHERE FairCompanyID = ?"),
                                                  {company + F});
            return rs.ok() && rs.count() == 1 ? rs.value(0, 0).toString() : rs.errorText();
        };
        // C2 first, then C1, so the second pass shows an activity after a change of participant.
        for (int participant : {1, 0}) {
            drive.clickTab(QStringLiteral("SSTab1"), QStringLiteral("参展单位"));
            QTest::mouseClick(participants->viewport(), Qt::LeftButton, {},
                              participants->visualRect(participants->model()->index(participant, 1)).center());
            QCOMPARE(participants->currentRow(), participant);
            drive.clickTab(QStringLiteral("SSTab1"), QStringLiteral("单位活动"));
            // 王五 is 乙公司's: beside 甲公司's people he shows as not in the list.
            QCOMPARE(child<QComboBox>(o.w, QStringLiteral("cboPeopleID"))->currentText(),
                     participant == 0 ? missingCodeText(QStringLiteral("王五")) : QStringLiteral("王五"));
            // Ctrl+A selects the whole receivable so typing replaces it with 300.
            drive.mouseClick(QStringLiteral("txtShouldReceive"));
            drive.press(Qt::Key_A, Qt::ControlModifier);
            drive.typeText(QStringLiteral("300"));
            drive.clickToolbar(QStringLiteral("保存"));
            QVERIFY2(messages().isEmpty(), qPrintable(messages().join('|')));
            // The confirmer is unchanged and the receivable is 300.
            QCOMPARE(stored(participant == 0 ? C1 : C2), QStringLiteral("0000000021|300"));
        }
    }
};

FX_TEST_MAIN(tst_companyactive)
#include "tst_companyactive.moc"
