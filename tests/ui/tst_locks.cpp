// Two workstations on one database, one of them holding data the other needs: every action
// gives up within seconds with one message, writes nothing by halves and leaves the window
// usable; two deletes never deadlock; no box waits while a write holds its lock; and a server
// restarted between two actions costs one message at most.
#include "support/FakeWindowHost.h"
#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/SecondWorkstation.h"
#include "support/WindowDriver.h"

#include "activities/ActivityFixture.h"
#include "receipts/ReceiptFixture.h"

#include "activities/frmCompanyActive.h"
#include "codes/CodeTree.h"
#include "codes/SubtreeMove.h"
#include "companies/frmCompany.h"
#include "fairs/frmFairdex.h"
#include "core/Connection.h"
#include "core/Session.h"
#include "companies/CompanyFilterReceiver.h"
#include "core/Sql.h"
#include "invitations/frmInvite.h"
#include "operators/frmOperatorPurview.h"
#include "receipts/Receipts.h"
#include "receipts/frmCharge.h"
#include "ui/ReadParts.h"
#include "ui/EditableGrid.h"
#include "ui/ParentRows.h"
#include "ui/GridModel.h"
#include "ui/RecordWindow.h"
#include "ui/RecordWrite.h"
#include "ui/WindowHelpers.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTreeWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

using afx::C1;
using afx::C2;
using afx::C3;
using afx::F;

namespace {

const QString kBusy = QStringLiteral("数据正被其他用户使用，请稍后再试。");
const QString R1 = C1 + F + QStringLiteral("0001");
const QString K01 = C1 + F + QStringLiteral("01");

int count(const QString &where)
{
    return afx::count(QStringLiteral("SELECT count(*) FROM ") + where);
}

// Sessions of the test database that wait for a lock another session holds (PostgreSQL).
int lockWaiters()
{
    return afx::count(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                     "AND wait_event_type = 'Lock'"));
}

// Waits until a write begun in a thread of its own is where the test wants it: on PostgreSQL
// waiting for a lock, one of `waiters` sessions that wait (or it has ended); on SQLite, whose
// busy wait shows nowhere, it has begun. The bound is far beyond what a loaded machine takes.
bool writeWaits(bool postgres, int waiters, const std::atomic<bool> &begun, const QThread &thread)
{
    return QTest::qWaitFor([&] { return thread.isFinished() || (postgres ? lockWaiters() >= waiters : begun.load()); }, 60000);
}

using Opened = MdiWindow<QWidget>;

// One row of the table: the window, how it is brought to the action, the table the other
// workstation holds, the action, and what the database holds once the action went through.
struct Case
{
    std::function<QWidget *()> make;
    std::function<void(WindowDriver &)> prepare;
    QString held;
    std::function<void(WindowDriver &)> act;
    QString stored; // a count(*) condition: 0 while held, 1 after release
    // A list: the rows shown stay while the fill fails (a list the window keeps as it was), or
    // with `emptied` none are shown (a grid the shared fill empties: its rows were read for
    // what the window showed before, not now).
    QString listGrid;
    bool emptied = false;
};

enum class Action {
    CompanySave,
    PersonSave,
    OperatorSave,
    InvitationSave,
    ReceiptLineSave,
    ParticipantSave,
    CompanyList,
    ReceiptList,
    ParticipantList,
};

Case caseOf(Action a)
{
    auto save = [](WindowDriver &d) { d.clickToolbar(QStringLiteral("save")); };
    auto refresh = [](WindowDriver &d) { d.clickToolbar(QStringLiteral("refresh")); };
    switch (a) {
    case Action::CompanySave:
        return {[] { return new frmCompany; },
                [](WindowDriver &d) {
                    QVERIFY(d.clickRow(QStringLiteral("gridList"), C2));
                    // Entering the tab puts the focus in the name box, which asks first.
                    scriptedDialogs().answers.enqueue(MsgResult::No);
                    d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("单位编辑"));
                    d.type(QStringLiteral("txtRemark"), QStringLiteral("revised"));
                },
                QStringLiteral("Company"), save, QStringLiteral("Company WHERE CompanyID = '0000000002' AND Remark = 'revised'"), {}};
    case Action::PersonSave:
        return {[] { return new frmCompany; },
                [](WindowDriver &d) {
                    QVERIFY(d.clickRow(QStringLiteral("gridList"), C1));
                    d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("人员管理"));
                    d.type(QStringLiteral("txtDuty"), QStringLiteral("manager"));
                },
                QStringLiteral("people"), save, QStringLiteral("people WHERE PeopleID = '0000000011' AND Duty = 'manager'"), {}};
    case Action::OperatorSave:
        return {[] { return new frmOperatorPurview; },
                [](WindowDriver &d) {
                    auto *list = d.find<QListWidget>(QStringLiteral("List1"));
                    QVERIFY(list && list->count() > 0);
                    list->setCurrentRow(0);
                    for (QCheckBox *box : d.window()->findChildren<QCheckBox *>())
                        if (box->property("rightsColumn").toString() == QLatin1String("mnuInfo")) {
                            QVERIFY(!box->isChecked());
                            d.mouseClick(box->objectName());
                            return;
                        }
                    QFAIL("no box of the right mnuInfo");
                },
                QStringLiteral("Operator"), save, QStringLiteral("Operator WHERE OperatorID = '02' AND mnuInfo = TRUE"), {}};
    case Action::InvitationSave:
        return {[] { return new frmInvite; },
                [](WindowDriver &d) {
                    QVERIFY(d.clickRow(QStringLiteral("gridList"), QStringLiteral("0000000001")));
                    d.type(QStringLiteral("txtRemark"), QStringLiteral("revised"));
                },
                QStringLiteral("Invite"), save, QStringLiteral("Invite WHERE InviteID = '0000000001' AND Remark = 'revised'"), {}};
    case Action::ReceiptLineSave:
        return {[] { return new frmCharge; },
                [](WindowDriver &d) {
                    QVERIFY(d.clickRow(QStringLiteral("gridList"), R1));
                    d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("收款单明细"));
                    GridModel *m = fxtest::child<EditableGrid>(d.window(), QStringLiteral("gridDetail"))->gridModel();
                    QCOMPARE(m->rowCount(), 1);
                    m->setData(m->index(0, 4), QStringLiteral("500"), Qt::EditRole);
                },
                QStringLiteral("receivedetail"), save,
                QStringLiteral("receivedetail WHERE ReceiveDetailID = '") + K01 + QStringLiteral("01' AND round(MinusShould, 4) = 500"),
                {}};
    case Action::ParticipantSave:
        return {[] { return new frmCompanyActive; },
                [](WindowDriver &d) {
                    d.clickToolbar(QStringLiteral("new"));
                    auto *list = fxtest::child<EditableGrid>(d.window(), QStringLiteral("gridList"));
                    const int row = list->pendingNewRow();
                    QVERIFY(row >= 0);
                    list->gridModel()->setData(list->gridModel()->index(row, 1), C3, Qt::EditRole);
                },
                QStringLiteral("faircompany"), save, QStringLiteral("faircompany WHERE CompanyID = '0000000003' AND FairID = '0001'"), {}};
    case Action::CompanyList:
        return {[] { return new frmCompany; }, [](WindowDriver &) {}, QStringLiteral("Company"), refresh, {}, QStringLiteral("gridList")};
    case Action::ReceiptList:
        return {[] { return new frmCharge; }, [](WindowDriver &) {}, QStringLiteral("Receive"), refresh, {}, QStringLiteral("gridList"),
                true};
    case Action::ParticipantList:
        return {[] { return new frmCompanyActive; }, [](WindowDriver &) {}, QStringLiteral("faircompany"), refresh, {},
                QStringLiteral("gridList")};
    }
    return {};
}

using fxtest::endAction;
using fxtest::userAction;

// A write of the crossing pairs below, on a connection of its own: what became of it, in short.
using CrossingWrite = std::function<QString(const QSqlDatabase &db)>;

QString problemText(const std::optional<Receipts::Problem> &p)
{
    if (!p)
        return QStringLiteral("done");
    switch (p->kind) {
    case Receipts::Problem::Stale: return QStringLiteral("stale");
    case Receipts::Problem::Refused: return QStringLiteral("refused: ") + p->text;
    case Receipts::Problem::Failed: return QStringLiteral("failed: ") + p->text;
    case Receipts::Problem::Silent: return QStringLiteral("told");
    }
    return {};
}

QString outcomeText(RecordWrite::Outcome o)
{
    switch (o) {
    case RecordWrite::Outcome::Done: return QStringLiteral("done");
    case RecordWrite::Outcome::Stale: return QStringLiteral("stale");
    case RecordWrite::Outcome::Refused: return QStringLiteral("refused");
    case RecordWrite::Outcome::Failed: return QStringLiteral("failed");
    }
    return {};
}

const QString R2 = C1 + F + QStringLiteral("0002");

// The receipt delete of the receipt window.
QString deleteReceipt(const QSqlDatabase &db)
{
    return problemText(Receipts::removeReceipt(db, R2));
}

// A new line of the receipt, as the receipt window saves it.
QString saveLine(const QSqlDatabase &db)
{
    Receipts::Line line;
    line.activity = K01;
    line.id = K01 + QStringLiteral("05");
    line.minus = QStringLiteral("10");
    line.fact = QStringLiteral("10");
    return problemText(Receipts::save(db, R2, line, {}, false));
}

// The receipt header's save: the statements of the receipt window's write, under its parents.
QString saveHeader(const QSqlDatabase &db)
{
    RecordWrite w(RecordWrite::Kind::Save, db);
    requireParents(w,
                   {{QStringLiteral("company"), {QStringLiteral("CompanyID")}, {C1}},
                    {QStringLiteral("fairinfo"), {QStringLiteral("FairID")}, {F}}},
                   {QStringLiteral("Receive")});
    w.exec({QStringLiteral("UPDATE Receive SET Remark = ? WHERE ReceiveID = ?"), {QStringLiteral("revised"), R2}},
           RecordWrite::Keyed);
    // Ended quietly: a thread of the test shows no box.
    if (w.ok())
        w.step().finish();
    return outcomeText(w.outcome())
         + (w.outcome() == RecordWrite::Outcome::Failed ? QLatin1Char(' ') + sqlErrorText(w.step().error()) : QString());
}

// The nature window's delete of nature 0101: the statements of its write.
QString deleteNature(const QSqlDatabase &db)
{
    WriteStep w(db);
    w.lock({QStringLiteral("Type"), QStringLiteral("companytype")});
    if (w.exists({QStringLiteral("SELECT 1 FROM companytype WHERE TypeID = ?"), {QStringLiteral("0101")}}, {}))
        w.refuse();
    w.exec({QStringLiteral("DELETE FROM Type WHERE TypeID = ?"), {QStringLiteral("0101")}}, WriteStep::Keyed);
    w.exec({QStringLiteral("UPDATE Type SET BottomType = CASE WHEN EXISTS (SELECT 1 FROM Type c WHERE "
                           "substr(c.TypeID, 1, length(?)) = ? AND c.TypeID <> ?) THEN FALSE ELSE TRUE END WHERE TypeID = ?"),
            {QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("01")}});
    w.finish();
    return outcomeText(w.outcome()) + (w.outcome() == WriteStep::Outcome::Failed ? QLatin1Char(' ') + sqlErrorText(w.error()) : QString());
}

// The nature window's move of nature 0101 under 02.
QString moveNature(const QSqlDatabase &db)
{
    const SubtreeMoveResult r = moveSubtree(db, companyTypeTreeDescription().table, QStringLiteral("0101"), QStringLiteral("02"));
    switch (r.kind) {
    case SubtreeMoveResult::Moved: return QStringLiteral("moved");
    case SubtreeMoveResult::Vanished: return QStringLiteral("stale");
    case SubtreeMoveResult::Failed: return QStringLiteral("failed ") + sqlErrorText(r.error);
    default: return QStringLiteral("refused");
    }
}

// Two writes that once took their locks in crossing orders, the first made to pause half-way
// by a third workstation holding `held` for a moment, the second started meanwhile.
struct Crossing
{
    std::function<void()> seed;
    QString held;
    CrossingWrite first;
    CrossingWrite second;
    // What may become of the two ("first|second"): the first one in the one order, and on
    // SQLite, whose file lock goes to either, the other order too.
    QStringList outcomes;
    QString gone; // a count(*) condition that holds no row afterwards
};

} // namespace

Q_DECLARE_METATYPE(Action)

class tst_locks : public DbTestCase
{
    Q_OBJECT
    FakeWindowHost m_host;
    WatchingDialogs m_watch;

private slots:
    void initTestCase() { setWindowHost(&m_host); }
    void init()
    {
        QVERIFY(freshDb(true));
        rfx::fair();
        rfx::receipt(R1);
        rfx::line(R1, K01 + QStringLiteral("01"), QStringLiteral("400"), QStringLiteral("400"));
        QVERIFY(afx::run(QStringLiteral("INSERT INTO Invite (InviteID, CompanyID, PeopleID, FairID) "
                                        "VALUES ('0000000001', '0000000001', '0000000011', '0001')")));
        // What a company needs to be saved: its region and level.
        QVERIFY(fxtest::runSql({QStringLiteral("INSERT INTO Area (AreaID, AreaName, isLeaf, AreaFullID) VALUES ('310000', '上海', TRUE, '310000')"),
                                QStringLiteral("INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES ('01', '一级')"),
                                QStringLiteral("UPDATE Company SET AreaID = '310000', CompanyClassID = '01'")}));
        setDialogs(&m_watch);
    }
    void cleanup()
    {
        m_watch.whileShown = nullptr;
        setDialogs(&scriptedDialogs());
        endAction();
        DbTestCase::cleanup();
    }

    // The other workstation holds the table the action needs: the action gives up within
    // seconds with one message that says so, nothing is stored, the window still shows what
    // it showed; once the table is free the same action goes through.
    void heldByAnotherWorkstation_data()
    {
        QTest::addColumn<Action>("action");
        QTest::newRow("company save") << Action::CompanySave;
        QTest::newRow("person save") << Action::PersonSave;
        QTest::newRow("operator save") << Action::OperatorSave;
        QTest::newRow("invitation save") << Action::InvitationSave;
        QTest::newRow("receipt line save") << Action::ReceiptLineSave;
        QTest::newRow("participant save") << Action::ParticipantSave;
        QTest::newRow("company list") << Action::CompanyList;
        QTest::newRow("receipt list") << Action::ReceiptList;
        QTest::newRow("participant list") << Action::ParticipantList;
    }
    void heldByAnotherWorkstation()
    {
        QFETCH(Action, action);
        const Case c = caseOf(action);
        Opened o(c.make());
        WindowDriver d(o.w);
        c.prepare(d);
        if (QTest::currentTestFailed())
            return;
        const int listed = c.listGrid.isEmpty() ? -1 : d.rowCount(c.listGrid);
        auto *countLabel = o.w->findChild<QLabel *>(QStringLiteral("lblNo"));
        const QString countText = countLabel ? countLabel->text() : QString();
        endAction();

        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        QVERIFY(other.hold(c.held, !c.listGrid.isEmpty()));
        scriptedDialogs().clear();
        // Told busy while the other workstation still holds it: the program's lock wait ran out
        // (a wait without one would never come back).
        userAction([&] { c.act(d); });
        const QStringList shown = scriptedDialogs().messages();
        QVERIFY2(shown.size() == 1 && shown.first().contains(kBusy), qPrintable(shown.join(QLatin1Char('|'))));
        // The driver's text follows the words.
        QVERIFY(shown.first().size() > shown.first().indexOf(kBusy) + kBusy.size());
        other.release();
        endAction();
        if (!c.stored.isEmpty())
            QCOMPARE(count(c.stored), 0);
        if (listed >= 0)
            QCOMPARE(d.rowCount(c.listGrid), c.emptied ? 0 : listed);
        // A list kept from an earlier read says it was not read: never the count of that read
        // beside rows that may be old.
        if (countLabel && !c.listGrid.isEmpty())
            QVERIFY2(countLabel->text().endsWith(notReadCountText()), qPrintable(countLabel->text()));
        else if (countLabel)
            QCOMPARE(countLabel->text(), countText);

        // Free again: the same action goes through.
        scriptedDialogs().clear();
        userAction([&] { c.act(d); });
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join(QLatin1Char('|'))));
        if (!c.stored.isEmpty())
            QCOMPARE(count(c.stored), 1);
        if (listed >= 0)
            QCOMPARE(d.rowCount(c.listGrid), listed);
        if (countLabel)
            QCOMPARE(countLabel->text(), countText);
    }

    // The company list kept after a failed 刷新 is an old read: its count says it was not read,
    // and the company shown from it is not saved over what another workstation stored meanwhile
    // until a 刷新 reads the list again.
    void aKeptListIsNotSavedFrom()
    {
        Opened o(new frmCompany);
        WindowDriver d(o.w);
        QVERIFY(d.clickRow(QStringLiteral("gridList"), C2));
        endAction();
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        QVERIFY(other.exec(QStringLiteral("UPDATE Company SET Remark = 'elsewhere' WHERE CompanyID = '0000000002'")).ok);
        QVERIFY(other.hold(QStringLiteral("Company"), true));
        scriptedDialogs().clear();
        userAction([&] { d.clickToolbar(QStringLiteral("refresh")); });
        other.release();
        endAction();
        QCOMPARE(d.rowCount(QStringLiteral("gridList")), 3);
        QVERIFY(o.w->findChild<QLabel *>(QStringLiteral("lblNo"))->text().endsWith(notReadCountText()));
        scriptedDialogs().clear();
        // Entering the tab puts the focus in the name box, which asks first.
        scriptedDialogs().answers.enqueue(MsgResult::No);
        userAction([&] { d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("单位编辑")); });
        userAction([&] {
            d.type(QStringLiteral("txtAddress"), QStringLiteral("新址"));
            d.clickToolbar(QStringLiteral("save"));
        });
        QVERIFY2(scriptedDialogs().messages().contains(notAllReadText()), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(count(QStringLiteral("Company WHERE CompanyID = '0000000002' AND Remark = 'elsewhere'")), 1);
        // Read again, the list is the stored one, and the same save goes through.
        scriptedDialogs().clear();
        userAction([&] { d.clickToolbar(QStringLiteral("refresh")); });
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(o.w->findChild<QLabel *>(QStringLiteral("lblNo"))->text(), QStringLiteral("当前单位数:3"));
    }

    // The company window activated again (it reads all its lists anew) while another program
    // holds the data: one message, not one per list, and the window answers within seconds.
    void windowActivatedWhileHeld()
    {
        Opened o(new frmCompany);
        WindowDriver d(o.w);
        QCOMPARE(d.rowCount(QStringLiteral("gridList")), 3);
        endAction();
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        QVERIFY(other.hold(QStringLiteral("Company"), true));
        scriptedDialogs().clear();
        userAction([&] { o.activate(); });
        const QStringList shown = scriptedDialogs().messages();
        QVERIFY2(shown.size() == 1 && shown.first().contains(kBusy), qPrintable(shown.join(QLatin1Char('|'))));
        QCOMPARE(d.rowCount(QStringLiteral("gridList")), 3);
        other.release();
        scriptedDialogs().clear();
        userAction([&] { d.clickToolbar(QStringLiteral("refresh")); });
        QCOMPARE(scriptedDialogs().messages(), QStringList());
        QCOMPARE(d.rowCount(QStringLiteral("gridList")), 3);
    }

    // A check that reads before a save or a delete (is the company already an organiser of the
    // fair, has the participant activities) meets the other workstation's hold: the wait is
    // told, not the check's reason, nothing is written, and once free the check answers.
    void readChecksHeld_data()
    {
        QTest::addColumn<bool>("organiser");
        QTest::newRow("organiser added") << true;
        QTest::newRow("participant deleted") << false;
    }
    void readChecksHeld()
    {
        QFETCH(bool, organiser);
        Opened o(organiser ? static_cast<QWidget *>(new frmFairdex) : new frmCompanyActive);
        WindowDriver d(o.w);
        const QString held = organiser ? QStringLiteral("manageinfo") : QStringLiteral("companyactive");
        const QString stored = organiser ? QStringLiteral("manageinfo") : QStringLiteral("faircompany WHERE FairID = '0001'");
        const int before = count(stored);
        // Brought to the action as a user does: a tab clicked, a new row with its cells chosen
        // from their pickers; a participant's row clicked.
        if (organiser) {
            d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("组办信息"));
            d.clickToolbar(QStringLiteral("new"));
            const int row = fxtest::child<EditableGrid>(o.w, QStringLiteral("gridDetail"))->pendingNewRow();
            QVERIFY(row >= 0);
            d.chooseInCell(QStringLiteral("gridDetail"), row, QStringLiteral("单位"), QStringLiteral("乙公司"));
            d.chooseInCell(QStringLiteral("gridDetail"), row, QStringLiteral("参加形式"), QStringLiteral("主办"));
        } else {
            d.clickCell(QStringLiteral("gridList"), 1, QStringLiteral("参展单位"));
            QCOMPARE(d.cell(QStringLiteral("gridList"), 1, QStringLiteral("参展单位")), QStringLiteral("乙公司"));
        }
        const QString act = organiser ? QStringLiteral("save") : QStringLiteral("delete");
        endAction();

        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        QVERIFY(other.hold(held, true));
        scriptedDialogs().clear();
        userAction([&] { d.clickToolbar(act); });
        const QStringList shown = scriptedDialogs().messages();
        QVERIFY2(shown.size() == 1 && shown.first().contains(kBusy), qPrintable(shown.join(QLatin1Char('|'))));
        other.release();
        endAction();
        QCOMPARE(count(stored), before);

        // Free: the organiser is stored; the participant, who has activities, is kept for that.
        scriptedDialogs().clear();
        userAction([&] { d.clickToolbar(act); });
        if (organiser) {
            QCOMPARE(scriptedDialogs().messages(), QStringList());
            QCOMPARE(count(stored), before + 1);
        } else {
            QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("该单位参加了活动，不能删除！")});
            QCOMPARE(count(stored), before);
        }
    }

    // A company delete and a person delete of the same company, on two workstations at once,
    // the company delete made to pause half-way through its checks: both finish, one after
    // the other, and neither is chosen as a deadlock's victim.
    void deletesDoNotDeadlock()
    {
        const QList<DeleteBlocker> &companyBlockers = frmCompany::companyBlockers();
        const QList<DeleteBlocker> &personBlockers = frmCompany::personBlockers();
        // The person of C2 goes; C2 itself is a participant, so its delete is refused.
        const QString connectString = m_db->connectString();
        std::atomic<int> companyOutcome{-1}, personOutcome{-1};
        std::atomic<bool> companyBegun{false}, personBegun{false};
        auto run = [&](const QList<DeleteBlocker> &blockers, const QString &key, const QString &deletion,
                       std::atomic<int> *outcome, std::atomic<bool> *begun) {
            return QThread::create([=, &blockers] {
                const QString name = uniqueConnectionName(QStringLiteral("deleter"));
                {
                    if (!openNamedConnection(name, connectString)) {
                        outcome->store(-2);
                    } else {
                        begun->store(true);
                        RecordWrite w(RecordWrite::Kind::Delete, QSqlDatabase::database(name, false));
                        w.checkBlockers(blockers, key);
                        w.exec({deletion, {key}}, RecordWrite::Keyed);
                        outcome->store(int(w.outcome()));
                        // finish() tells nothing when all went well; its result is the outcome.
                        if (w.ok())
                            w.finish();
                    }
                }
                dropConnection(name);
            });
        };
        // The pause: a third workstation holds the receipts for a moment, so the company
        // delete stops at them with the tables before them already taken.
        SecondWorkstation pause(*m_db, 5000);
        QVERIFY(pause.ok());
        QVERIFY(pause.connection().transaction());
        QVERIFY(fxtest::runSql(m_db->isPostgres() ? QStringLiteral("LOCK TABLE Receive IN SHARE ROW EXCLUSIVE MODE")
                                                  : QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES ('0009', 'x')"),
                               {}, pause.connection()));
        std::unique_ptr<QThread> company(run(companyBlockers, C2, QStringLiteral("DELETE FROM Company WHERE CompanyID = ?"),
                                             &companyOutcome, &companyBegun));
        std::unique_ptr<QThread> person(run(personBlockers, QStringLiteral("0000000021"),
                                            QStringLiteral("DELETE FROM people WHERE PeopleID = ?"), &personOutcome, &personBegun));
        // The person delete starts once the company delete waits at the held table, and the
        // pause ends once the person delete waits too (or is through).
        company->start();
        const bool companyWaited = writeWaits(m_db->isPostgres(), 1, companyBegun, *company);
        person->start();
        const bool personWaited = writeWaits(m_db->isPostgres(), 2, personBegun, *person);
        pause.connection().rollback();
        QVERIFY(company->wait(60000));
        QVERIFY(person->wait(60000));
        QVERIFY2(companyWaited, "the company delete never waited for the held table");
        QVERIFY2(personWaited, "the person delete never began");
        const QString outcomes = QStringLiteral("company %1, person %2; shown: %3")
                                     .arg(companyOutcome.load())
                                     .arg(personOutcome.load())
                                     .arg(scriptedDialogs().messages().join(QLatin1Char('|')));
        QVERIFY2(companyOutcome == int(RecordWrite::Outcome::Refused) || companyOutcome == int(RecordWrite::Outcome::Done),
                 qPrintable(outcomes));
        QVERIFY2(personOutcome == int(RecordWrite::Outcome::Done), qPrintable(outcomes));
        QCOMPARE(count(QStringLiteral("people WHERE PeopleID = '0000000021'")), 0);
    }

    // Two writes whose table locks once crossed, replayed in two connections with a pause that
    // lets the second start while the first is half-way: both finish, one after the other, one
    // of them told that its record is gone; neither is chosen as a deadlock's victim, and no
    // line is stored under a receipt that is gone.
    void crossingWritesFinishInTurn_data()
    {
        QTest::addColumn<int>("pair");
        QTest::newRow("receipt delete x line save") << 0;
        QTest::newRow("receipt delete x header save") << 1;
        QTest::newRow("nature delete x nature move") << 2;
    }
    void crossingWritesFinishInTurn()
    {
        QFETCH(int, pair);
        auto receipt = [] { rfx::receipt(R2); };
        auto natures = [] {
            QVERIFY(afx::run(QStringLiteral("INSERT INTO Type (TypeID, TypeName, TypeFullName, BottomType, TypeLevel) VALUES "
                                            "('01', '制造', '制造', FALSE, 1), ('0101', '电子', '制造-电子', TRUE, 2), "
                                            "('02', '服务', '服务', TRUE, 1)")));
        };
        const Crossing crossings[] = {
            {receipt, QStringLiteral("receivedetail"), deleteReceipt, saveLine,
             {QStringLiteral("done|stale"), QStringLiteral("refused: ") + Receipts::kHasLines + QStringLiteral("|done")},
             QStringLiteral("receivedetail WHERE ReceiveID = '") + R2 + QStringLiteral("' AND NOT EXISTS (SELECT 1 FROM Receive r "
                                                                                          "WHERE r.ReceiveID = receivedetail.ReceiveID)")},
            {receipt, QStringLiteral("receivedetail"), deleteReceipt, saveHeader,
             {QStringLiteral("done|stale"), QStringLiteral("done|done")}, QStringLiteral("Receive WHERE ReceiveID = '") + R2 + QStringLiteral("'")},
            {natures, QStringLiteral("companytype"), deleteNature, moveNature,
             {QStringLiteral("done|stale"), QStringLiteral("stale|moved")}, QStringLiteral("Type WHERE TypeID = '0101'")},
        };
        const Crossing &c = crossings[pair];
        c.seed();
        if (QTest::currentTestFailed())
            return;
        const QString connectString = m_db->connectString();
        QString outcome[2];
        std::atomic<bool> begun[2] = {false, false};
        auto run = [&](const CrossingWrite &write, QString *result, std::atomic<bool> *started) {
            return QThread::create([=] {
                const QString name = uniqueConnectionName(QStringLiteral("crossing"));
                if (!openNamedConnection(name, connectString)) {
                    *result = QStringLiteral("no connection");
                } else {
                    started->store(true);
                    *result = write(QSqlDatabase::database(name, false));
                }
                dropConnection(name);
            });
        };
        SecondWorkstation pause(*m_db, 5000);
        QVERIFY(pause.ok());
        QVERIFY(pause.connection().transaction());
        QVERIFY(fxtest::runSql(m_db->isPostgres() ? QStringLiteral("LOCK TABLE ") + c.held + QStringLiteral(" IN SHARE ROW EXCLUSIVE MODE")
                                                  : QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES ('0009', 'x')"),
                               {}, pause.connection()));
        std::unique_ptr<QThread> first(run(c.first, &outcome[0], &begun[0]));
        std::unique_ptr<QThread> second(run(c.second, &outcome[1], &begun[1]));
        // The second starts once the first waits half-way, at the held table; the pause ends
        // once the second waits too (for the first, or is through).
        first->start();
        const bool firstWaited = writeWaits(m_db->isPostgres(), 1, begun[0], *first);
        second->start();
        const bool secondWaited = writeWaits(m_db->isPostgres(), 2, begun[1], *second);
        pause.connection().rollback();
        QVERIFY(first->wait(60000));
        QVERIFY(second->wait(60000));
        QVERIFY2(firstWaited, "the first write never waited for the held table");
        QVERIFY2(secondWaited, "the second write never began");
        const QString both = outcome[0] + QLatin1Char('|') + outcome[1];
        QVERIFY2(!both.contains(QStringLiteral("deadlock")), qPrintable(both));
        if (m_db->isPostgres())
            QCOMPARE(both, c.outcomes.first());
        else
            QVERIFY2(c.outcomes.contains(both), qPrintable(both));
        if (both == c.outcomes.first())
            QCOMPARE(count(c.gone), 0);
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
    }

    // The natures of a company cannot be stored: the company is, and the message comes only
    // once the write has ended, while another workstation can write again.
    void messageAfterTheWriteEnded()
    {
        QVERIFY(afx::run(QStringLiteral("INSERT INTO Type (TypeID, TypeName, BottomType) VALUES ('01', '制造', TRUE)")));
        if (m_db->isPostgres())
            QVERIFY(fxtest::runSql({QStringLiteral("CREATE FUNCTION fx_refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                                   "$$ BEGIN RAISE EXCEPTION 'natures refused'; END $$"),
                                    QStringLiteral("CREATE TRIGGER fx_refuse BEFORE INSERT ON companytype "
                                                   "FOR EACH ROW EXECUTE FUNCTION fx_refuse()")}));
        else
            QVERIFY(afx::run(QStringLiteral("CREATE TRIGGER fx_refuse BEFORE INSERT ON companytype "
                                            "BEGIN SELECT RAISE(ABORT, 'natures refused'); END")));
        Opened o(new frmCompany);
        WindowDriver d(o.w);
        QVERIFY(d.clickRow(QStringLiteral("gridList"), C2));
        scriptedDialogs().answers.enqueue(MsgResult::No);
        d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("单位编辑"));
        auto *tree = fxtest::child<QTreeWidget>(o.w, QStringLiteral("treeList"));
        QVERIFY(tree->topLevelItemCount() > 0);
        tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
        d.type(QStringLiteral("txtRemark"), QStringLiteral("revised"));
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        QStringList writableWhileShown;
        m_watch.whileShown = [&](const QString &, MsgButtons) {
            writableWhileShown << (other.exec(QStringLiteral("UPDATE Company SET EngName = 'x' WHERE CompanyID = '0000000002'")).ok
                                       ? QStringLiteral("free")
                                       : QStringLiteral("held"));
        };
        scriptedDialogs().clear();
        userAction([&] { d.clickToolbar(QStringLiteral("save")); });
        const QStringList shown = scriptedDialogs().messages();
        QVERIFY2(shown.size() == 1 && shown.first().contains(QStringLiteral("natures refused")), qPrintable(shown.join('|')));
        QCOMPARE(writableWhileShown, QStringList{QStringLiteral("free")});
        QCOMPARE(count(QStringLiteral("Company WHERE CompanyID = '0000000002' AND Remark = 'revised'")), 1);
        QCOMPARE(count(QStringLiteral("companytype WHERE CompanyID = '0000000002'")), 0);
    }

    // The server stops and starts again between two actions: a list read after it is read
    // again on a new connection without a word; a save after it is reported as not done, and
    // the next save goes through. Nobody signs in again.
    void serverRestartedBetweenActions()
    {
        if (!m_db->isPostgres())
            QSKIP("a server restart concerns PostgreSQL");
        QVERIFY(afx::run(QStringLiteral("INSERT INTO temp2 (CompanyID) VALUES ('0000000001')")));
        Opened o(new frmCompany);
        WindowDriver d(o.w);
        QCOMPARE(d.rowCount(QStringLiteral("gridList")), 3);
        endAction();
        QString why;
        QVERIFY2(fxtest::restartPgServer(&why), qPrintable(why));
        scriptedDialogs().clear();
        userAction([&] { d.clickToolbar(QStringLiteral("refresh")); });
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(d.rowCount(QStringLiteral("gridList")), 3);
        // The session's own tables are there again.
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM temp2")), 0);
        endAction();

        QVERIFY(d.clickRow(QStringLiteral("gridList"), C1));
        d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("人员管理"));
        d.type(QStringLiteral("txtDuty"), QStringLiteral("manager"));
        endAction();
        QVERIFY2(fxtest::restartPgServer(&why), qPrintable(why));
        scriptedDialogs().clear();
        userAction([&] { d.clickToolbar(QStringLiteral("save")); });
        const QStringList shown = scriptedDialogs().messages();
        QVERIFY2(shown.size() == 1 && shown.first().contains(QStringLiteral("重新连接")), qPrintable(shown.join('|')));
        QCOMPARE(count(QStringLiteral("people WHERE Duty = 'manager'")), 0);
        scriptedDialogs().clear();
        userAction([&] { d.clickToolbar(QStringLiteral("save")); });
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(count(QStringLiteral("people WHERE PeopleID = '0000000011' AND Duty = 'manager'")), 1);
    }

    // The server restarts while the found companies are shown: the next 排序 meets the lost
    // connection inside its read, which opens it again on an emptied selection. That is told as
    // the selection lost, never shown as an empty list read well.
    void selectionLostInsideTheRead()
    {
        if (!m_db->isPostgres())
            QSKIP("a server restart concerns PostgreSQL");
        QVERIFY(afx::run(QStringLiteral("INSERT INTO temp2 (CompanyID) VALUES ('0000000001')")));
        QVERIFY(afx::run(QStringLiteral("INSERT INTO temp2 (CompanyID) VALUES ('0000000002')")));
        selection::made(dataConnection(), QStringLiteral("temp2"));
        Opened o(new frmCompany);
        WindowDriver d(o.w);
        // The filter delivered the found companies; 排序 by name shows them.
        userAction([&] {
            static_cast<CompanyFilterReceiver *>(static_cast<frmCompany *>(o.w))
                ->companyListChanged(FilterPurpose::CompanyQuery, QStringLiteral("found"));
        });
        d.clickHeader(QStringLiteral("gridList"), QStringLiteral("单位名称"));
        userAction([&] { d.mouseClick(QStringLiteral("CmdIndex")); });
        QCOMPARE(d.rowCount(QStringLiteral("gridList")), 2);
        endAction();
        QString why;
        QVERIFY2(fxtest::restartPgServer(&why), qPrintable(why));
        scriptedDialogs().clear();
        userAction([&] { d.mouseClick(QStringLiteral("CmdIndex")); });
        const QStringList shown = scriptedDialogs().messages();
        QVERIFY2(shown.size() == 1 && shown.first().contains(selection::lostText()), qPrintable(shown.join('|')));
        QVERIFY(d.rowCount(QStringLiteral("gridList")) > 0);
    }
};

FX_TEST_MAIN(tst_locks)
#include "tst_locks.moc"
