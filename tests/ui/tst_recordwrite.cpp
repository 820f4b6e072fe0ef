// Deletes and saves with two workstations on one database: the checks and the write under one
// lock, and every result read, so that no failed or empty write is shown as done.
#include "support/FakeWindowHost.h"
#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/SecondWorkstation.h"
#include "support/WindowDriver.h"

#include "activities/ActivityFixture.h"

#include "activities/frmCompanyActive.h"
#include "codes/frmScene.h"
#include "companies/frmCompany.h"
#include "core/Connection.h"
#include "core/Sql.h"
#include "fairs/frmFairdex.h"
#include "invitations/frmInvite.h"
#include "operators/frmOperatorPurview.h"
#include "ui/GridModel.h"
#include "ui/RecordWindow.h"
#include "ui/ReadParts.h"
#include "ui/RecordWrite.h"
#include "ui/WindowHelpers.h"

#include <QListWidget>
#include <QTabWidget>
#include <QTableView>
#include <functional>

using afx::C1;
using afx::C3;
using afx::F;
using afx::F2;

namespace {

// Another workstation, which waits only briefly for a lock held by this one.
using OtherWorkstation = SecondWorkstation;

// The dialogs of the test, with a step run when the user is asked a question, before the
// answer: what another workstation does while the question is open.
class RaceDialogs : public WatchingDialogs
{
public:
    // Step for another workstation to run while a question is open; it is cleared before it runs,
    // so one arming runs it at most once, and cleanup disarms it.
    std::function<void()> whileAsked;

    RaceDialogs()
    {
        // WatchingDialogs calls this for each box shown; only a box with buttons other than Ok (a
        // question, not a plain message) runs the step. std::exchange empties whileAsked before
        // the call, so a box raised by the step itself cannot start it again.
        whileShown = [this](const QString &, MsgButtons buttons) {
            if (buttons != MsgButtons::Ok && whileAsked)
                std::exchange(whileAsked, nullptr)();
        };
    }
};

// Callers pass the table plus an optional condition, e.g. "Company WHERE CompanyID = '0000000003'"
// becomes SELECT count(*) FROM Company WHERE CompanyID = '0000000003'.
int count(const QString &sql)
{
    return afx::count(QStringLiteral("SELECT count(*) FROM ") + sql);
}

// Makes the commit after any change of `table` fail, as a server refusing a deferred check
// does: the statements succeed, the commit does not.
bool failCommitsOn(const QString &table, bool postgres)
{
    // On PostgreSQL a constraint trigger declared INITIALLY DEFERRED fires only at commit, so each
    // statement succeeds and the commit raises 'refused at commit', the text deletes() looks for.
    if (postgres)
        return fxtest::runSql(
            {QStringLiteral("CREATE FUNCTION fx_refuse() RETURNS trigger LANGUAGE plpgsql AS "
                            "$$ BEGIN RAISE EXCEPTION 'refused at commit'; END $$"),
             QStringLiteral("CREATE CONSTRAINT TRIGGER fx_refuse AFTER INSERT OR UPDATE OR DELETE ON %1 "
                            "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION fx_refuse()")
                 .arg(table)});
    QStringList sql = {QStringLiteral("PRAGMA foreign_keys = ON"),
                       QStringLiteral("CREATE TABLE fx_parent (id INTEGER PRIMARY KEY)"),
                       QStringLiteral("CREATE TABLE fx_child (id INTEGER REFERENCES fx_parent (id) DEFERRABLE INITIALLY DEFERRED)")};
    // One SQLite trigger per event, since each trigger names a single event; %1 fills both the
    // trigger name and the event.
    for (const char *event : {"INSERT", "UPDATE", "DELETE"})
        sql << QStringLiteral("CREATE TRIGGER fx_refuse_%1 AFTER %1 ON %2 BEGIN INSERT INTO fx_child VALUES (1); END")
                   .arg(QLatin1String(event), table);
    return fxtest::runSql(sql);
}

// Chooses the window childAddedWhileAsked opens; Participant and Activity both open
// frmCompanyActive and differ in what they select.
enum class Window { Company, Fair, Scene, Participant, Activity };

} // namespace

// Lets QTest::addColumn<Window> and QFETCH carry the enum.
Q_DECLARE_METATYPE(Window)

class tst_recordwrite : public DbTestCase
{
    Q_OBJECT
    FakeWindowHost m_host;
    // Installed as the dialogs of every test in init, so any test can arm whileAsked.
    RaceDialogs m_race;


private slots:
    // The window host is set once for the whole case.
    void initTestCase() { setWindowHost(&m_host); }
    // Each test starts from a fresh database with the fixture's base rows, and with m_race
    // answering dialogs.
    void init()
    {
        QVERIFY(freshDb(true));
        afx::base();
        setDialogs(&m_race);
    }
    void cleanup()
    {
        // Disarm first, so a step left by a failed test cannot run in the next one, then restore
        // the scripted dialogs before the base cleanup.
        m_race.whileAsked = nullptr;
        setDialogs(&scriptedDialogs());
        DbTestCase::cleanup();
    }

    // While the write step holds its lock, another workstation cannot add the row its check
    // has just found absent: the insert waits and gives up, so no orphan can come of it.
    void lockKeepsOtherWorkstationOut()
    {
        OtherWorkstation other(*m_db);
        QVERIFY(other.ok());
        const QString orphan =
            QStringLiteral("INSERT INTO people (CompanyID, PeopleID, PeopleName) VALUES ('0000000003', '0000000031', '赵六')");
        {
            RecordWrite w(RecordWrite::Kind::Delete);
            // Each triple is table, column, message; true here means no people row names company
            // C3. From here on the step's lock is held.
            QVERIFY(w.checkBlockers({{QStringLiteral("people"), QStringLiteral("CompanyID"), QStringLiteral("已有人员信息、")}}, C3));
            // The orphan insert must fail while the step is open rather than wait for it; the
            // alias above says the other workstation waits only briefly.
            QVERIFY(!other.exec(orphan).ok);
            w.exec({QStringLiteral("DELETE FROM Company WHERE CompanyID = ?"), {C3}}, RecordWrite::Keyed);
            // finish reports whether the write was stored; leaving the block ends the step and
            // frees the lock the last insert needs.
            QVERIFY(w.finish());
        }
        // A step that succeeds shows no box.
        QVERIFY(scriptedDialogs().calls.isEmpty());
        QCOMPARE(count(QStringLiteral("Company WHERE CompanyID = '0000000003'")), 0);
        QCOMPARE(count(QStringLiteral("people WHERE CompanyID = '0000000003'")), 0);
        // Once the step is over the other workstation writes again.
        QVERIFY(other.exec(QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES ('0003', '冬季展')")).ok);
    }

    // A step that names the place of its error box tells a failure of data held elsewhere
    // once, in that box: asking whether to tell it must not swallow it.
    void failureToldInItsPlace()
    {
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        // The other workstation holds SceneInfo, so this step's lock or insert fails.
        QVERIFY(other.hold(QStringLiteral("SceneInfo")));
        scriptedDialogs().calls.clear();
        fxtest::userAction([] {
            RecordWrite w(RecordWrite::Kind::Save);
            // The one box shown must carry this place text.
            w.setErrorPlace(QStringLiteral("094"));
            w.lock({QStringLiteral("SceneInfo")});
            w.exec({QStringLiteral("INSERT INTO SceneInfo (SceneID, SceneName) VALUES ('0009', 'x')"), {}});
            QVERIFY(!w.finish());
        });
        // Released only after the step, so the count below can read the table.
        other.release();
        // Exactly one box: the failure is told once, not dropped nor repeated.
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY2(scriptedDialogs().calls.at(0).text.contains(QStringLiteral("094")), qPrintable(scriptedDialogs().calls.at(0).text));
        QCOMPARE(count(QStringLiteral("SceneInfo WHERE SceneID = '0009'")), 0);
    }

    // The blocking row arrives from another workstation after the window has loaded and while
    // the user is asked to confirm: the delete is refused with the check's message and
    // nothing is deleted.
    void childAddedWhileAsked_data()
    {
        // Columns: which window, the SQL the other workstation runs during the question, the
        // expected refusal, and the count query for the record that must survive.
        QTest::addColumn<Window>("window");
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("kept");
        QTest::newRow("company, a person")
            << Window::Company
            << "INSERT INTO people (CompanyID, PeopleID, PeopleName) VALUES ('0000000003', '0000000031', '赵六')"
            << "已有人员信息、不能删除!" << "Company WHERE CompanyID = '0000000003'";
        QTest::newRow("fair, a participant")
            << Window::Fair << "INSERT INTO faircompany (FairCompanyID, CompanyID, FairID) VALUES ('00000000030002', '0000000003', '0002')"
            << "已有参展活动、不能删除!" << "FairInfo WHERE FairID = '0002'";
        // For the venue the blocker is an update linking fair 0002 to venue 01, not a new row.
        QTest::newRow("venue, a fair") << Window::Scene << "UPDATE FairInfo SET SceneID = '01' WHERE FairID = '0002'"
                                       << "已有展会与之关联、不能删除!" << "SceneInfo WHERE SceneID = '01'";
        QTest::newRow("participant, an activity")
            << Window::Participant
            << "INSERT INTO companyactive (CompanyActiveID, ActiveClassID, FairCompanyID) VALUES ('0000000002000101', '01', '00000000020001')"
            << "该单位参加了活动，不能删除！" << "faircompany WHERE FairCompanyID = '00000000020001'";
        QTest::newRow("activity, a receipt line")
            << Window::Activity
            << "INSERT INTO receivedetail (ReceiveDetailID, ReceiveID, CompanyActiveID, MinusShould, FactReceive) "
               "VALUES ('000000000100010101', '000000000100010001', '0000000001000101', 0, 0)"
            << "已有收费明细、不能删除!" << "companyactive WHERE CompanyActiveID = '0000000001000101'";
    }
    void childAddedWhileAsked()
    {
        QFETCH(Window, window);
        QFETCH(QString, blocker);
        QFETCH(QString, refusal);
        QFETCH(QString, kept);
        OtherWorkstation other(*m_db);
        QVERIFY(other.ok());
        // Venue 01 gives the scene window a record and the venue case's update a target.
        QVERIFY(afx::run(QStringLiteral("INSERT INTO SceneInfo (SceneID, SceneName) VALUES ('01', '会展中心')")));
        // Participants of C1 and C2 at fair F, and an activity of C1, give the participant and
        // activity windows rows to select and delete.
        afx::participant(C1, F);
        afx::participant(afx::C2, F);
        afx::activity(C1, F, QStringLiteral("01"), QStringLiteral("100"));

        QWidget *w = nullptr;
        // The area owns the sub-windows and deletes the tested window with itself at the end of
        // the test.
        QMdiArea area;
        // Switching to a blank sub-window and back puts the tested window through an activation
        // while shown, as a user switching windows would.
        auto open = [&](QWidget *window) {
            w = window;
            QMdiSubWindow *sub = area.addSubWindow(window);
            QMdiSubWindow *otherSub = area.addSubWindow(new QWidget);
            area.resize(1400, 900);
            area.show();
            QVERIFY(QTest::qWaitForWindowExposed(&area));
            area.setActiveSubWindow(otherSub);
            area.setActiveSubWindow(sub);
        };
        switch (window) {
        case Window::Company:
        case Window::Fair:
            // The cast gives both branches of the conditional the same type.
            open(window == Window::Company ? static_cast<QWidget *>(new frmCompany) : new frmFairdex);
            break;
        case Window::Scene:
            open(new frmScene);
            break;
        case Window::Participant:
        case Window::Activity:
            open(new frmCompanyActive);
            break;
        }
        QVERIFY(w);
        WindowDriver d(w);
        // Select a record with no blocker yet: company C3, fair F2, participant C2 at F; the
        // activity case uses the row of its tab.
        if (window == Window::Company)
            QVERIFY(d.clickRow(QStringLiteral("gridList"), C3));
        if (window == Window::Fair)
            QVERIFY(d.clickRow(QStringLiteral("gridList"), F2));
        if (window == Window::Participant)
            QVERIFY(d.clickRow(QStringLiteral("gridList"), afx::C2 + F));
        if (window == Window::Activity)
            d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("单位活动"));
        scriptedDialogs().clear();
        // Yes answers the delete question; whileAsked runs while that question is open.
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        bool added = false;
        // The insert runs while the question is open; added records that it succeeded, so the
        // window held no lock that kept it out.
        m_race.whileAsked = [&] { added = other.exec(blocker).ok; };
        d.clickToolbar(QStringLiteral("delete"));
        QVERIFY2(added, "the other workstation could not add its row");
        // Two boxes: the question, then the check's refusal.
        QCOMPARE(scriptedDialogs().calls.size(), 2); // the question, then the refusal
        QCOMPARE(scriptedDialogs().last().text, refusal);
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
        // The record is still stored: the check ran again after the answer.
        QCOMPARE(count(kept), 1);
    }

    // Writes made to fail: another workstation deleted the record, or the commit fails. The
    // user is told, and the window shows what is stored.
    void operatorWrites_data()
    {
        // Columns: toolbar action, whether another workstation deletes the operator first, the
        // expected start of the last message, rows left in List1, and rows left in the table.
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("deletedElsewhere");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("stored");
        // Both stale cases leave neither a listed nor a stored operator.
        QTest::newRow("update of an operator deleted elsewhere") << "save" << true << RecordWindow::kStaleRecordText << 0 << 0;
        QTest::newRow("delete of an operator deleted elsewhere") << "delete" << true << RecordWindow::kStaleRecordText << 0 << 0;
        // A failed commit leaves the operator listed and stored, and the driver's error text
        // follows the prefix.
        QTest::newRow("update whose commit fails") << "save" << false << "错误" << 1 << 1;
        QTest::newRow("delete whose commit fails") << "delete" << false << "错误：" << 1 << 1;
    }
    void operatorWrites()
    {
        QFETCH(QString, key);
        QFETCH(bool, deletedElsewhere);
        QFETCH(QString, message);
        QFETCH(int, listed);
        QFETCH(int, stored);
        QVERIFY(afx::run(QStringLiteral("INSERT INTO Operator (OperatorID, OperatorName) VALUES ('55', '张三')")));
        MdiWindow<frmOperatorPurview> win;
        WindowDriver d(win.w);
        auto *list = d.find<QListWidget>(QStringLiteral("List1"));
        // The new operator is the only one listed.
        QCOMPARE(list->count(), 1);
        if (deletedElsewhere) {
            // The other workstation lives only in this block, so its connection is gone before the
            // click.
            OtherWorkstation other(*m_db);
            QVERIFY(other.ok());
            QVERIFY(other.exec(QStringLiteral("DELETE FROM Operator WHERE OperatorID = '55'")).ok);
        } else {
            QVERIFY(failCommitsOn(QStringLiteral("Operator"), m_db->isPostgres()));
        }
        scriptedDialogs().clear();
        // The delete question is answered Ok; a save asks nothing.
        if (key == QLatin1String("delete"))
            scriptedDialogs().answers.enqueue(MsgResult::Ok);
        d.clickToolbar(key);
        // On failure all messages shown are printed.
        QVERIFY2(scriptedDialogs().last().text.startsWith(message), qPrintable(scriptedDialogs().messages().join('|')));
        if (!deletedElsewhere)
            QVERIFY(scriptedDialogs().last().text.size() > message.size()); // the driver's text follows
        QCOMPARE(list->count(), listed);
        QCOMPARE(count(QStringLiteral("Operator WHERE OperatorID = '55'")), stored);
    }

    // An operator list that cannot be read is said, with the driver's text, as every list says
    // it, and marked not read (read again by 刷新 and activation, each time told again while it
    // fails): never shown as an empty list.
    void operatorListUnreadable()
    {
        // Renaming the table makes every read of Operator fail.
        QVERIFY(afx::run(QStringLiteral("ALTER TABLE Operator RENAME TO operator_gone")));
        scriptedDialogs().clear();
        MdiWindow<frmOperatorPurview> win;
        WindowDriver d(win.w);
        QVERIFY(!scriptedDialogs().calls.isEmpty());
        // Case is ignored so that either spelling of the table name in the driver's error matches.
        for (const QString &m : scriptedDialogs().messages())
            QVERIFY2(m.startsWith(QStringLiteral("错误代码：")) && m.contains(QStringLiteral("Operator"), Qt::CaseInsensitive),
                     qPrintable(m));
        auto *list = d.find<QListWidget>(QStringLiteral("List1"));
        QCOMPARE(list->count(), 0);
        // The list is marked unread, which tells a failed read apart from a list with no
        // operators.
        QVERIFY(!readstate::isRead(list));
    }

    // A person changed here and deleted elsewhere: nothing of the person is written again.
    void personSavedAfterDeletedElsewhere()
    {
        // Person 0000000011 is linked to business 01, so its business list opens with that
        // business ticked.
        QVERIFY(afx::run(QStringLiteral("INSERT INTO Business (BusinessID, BusinessName) VALUES ('01', '销售')")));
        QVERIFY(afx::run(QStringLiteral("INSERT INTO peoplebusiness (PeopleID, BusinessID) VALUES ('0000000011', '01')")));
        MdiWindow<frmCompany> win;
        WindowDriver d(win.w);
        QVERIFY(d.clickRow(QStringLiteral("gridList"), C1));
        d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("人员管理"));
        d.mouseClick(QStringLiteral("cmdBusiness"));
        QCOMPARE(d.find<QListWidget>(QStringLiteral("lstBusiness"))->item(0)->checkState(), Qt::Checked);
        {
            // The link goes before the person, as references require; the block ends the other
            // connection before the save.
            OtherWorkstation other(*m_db);
            QVERIFY(other.ok());
            QVERIFY(other.exec(QStringLiteral("DELETE FROM peoplebusiness WHERE PeopleID = '0000000011'")).ok);
            QVERIFY(other.exec(QStringLiteral("DELETE FROM people WHERE PeopleID = '0000000011'")).ok);
        }
        scriptedDialogs().clear();
        d.clickToolbar(QStringLiteral("save"));
        // Only the stale-record message is shown.
        QCOMPARE(scriptedDialogs().messages(), QStringList{RecordWindow::kStaleRecordText});
        // Neither the business link nor the person is written back.
        QCOMPARE(count(QStringLiteral("peoplebusiness WHERE PeopleID = '0000000011'")), 0);
        QCOMPARE(count(QStringLiteral("people WHERE PeopleID = '0000000011'")), 0);
        // The people list shows what is stored.
        QCOMPARE(d.rowCount(QStringLiteral("gridDetail")), 1);
    }

    // Deletes of records another workstation deleted first: the user is told, then the row
    // leaves the list; a failed commit leaves both list and table as they were.
    void deletes_data()
    {
        // Columns: which window, whether the commit fails instead of the record being deleted
        // elsewhere, and rows expected in the grid afterwards.
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("commitFails");
        QTest::addColumn<int>("listed");
        // The fair list starts with 2 rows and the others with 1; a stale delete drops one, e.g. 2
        // - 1 = 1 for the fair, while a failed commit keeps 2.
        QTest::newRow("fair deleted elsewhere") << "fair" << false << 1;
        QTest::newRow("fair, commit fails") << "fair" << true << 2;
        QTest::newRow("letter deleted elsewhere") << "letter" << false << 0;
        QTest::newRow("letter, commit fails") << "letter" << true << 1;
        QTest::newRow("activity deleted elsewhere") << "activity" << false << 0;
        QTest::newRow("activity, commit fails") << "activity" << true << 1;
    }
    void deletes()
    {
        QFETCH(QString, which);
        QFETCH(bool, commitFails);
        QFETCH(int, listed);
        // One invitation so the letter window has a row to delete.
        QVERIFY(afx::run(QStringLiteral("INSERT INTO Invite (InviteID, CompanyID, FairID) VALUES ('0000000001', '0000000001', '0001')")));
        afx::participant(C1, F);
        afx::activity(C1, F, QStringLiteral("01"), QStringLiteral("100"));
        QString table;
        QString gone;
        QString gridName = QStringLiteral("gridList");
        std::unique_ptr<QMdiArea> area = std::make_unique<QMdiArea>();
        QWidget *w = nullptr;
        if (which == QLatin1String("fair")) {
            w = new frmFairdex;
            table = QStringLiteral("FairInfo");
            gone = QStringLiteral("DELETE FROM FairInfo WHERE FairID = '0002'");
        } else if (which == QLatin1String("letter")) {
            w = new frmInvite;
            table = QStringLiteral("Invite");
            gone = QStringLiteral("DELETE FROM Invite WHERE InviteID = '0000000001'");
        } else {
            w = new frmCompanyActive;
            table = QStringLiteral("companyactive");
            gone = QStringLiteral("DELETE FROM companyactive WHERE CompanyActiveID = '0000000001000101'");
            gridName = QStringLiteral("gridActive");
        }
        // The same activation trick as in childAddedWhileAsked.
        QMdiSubWindow *sub = area->addSubWindow(w);
        QMdiSubWindow *otherSub = area->addSubWindow(new QWidget);
        area->resize(1400, 900);
        area->show();
        QVERIFY(QTest::qWaitForWindowExposed(area.get()));
        area->setActiveSubWindow(otherSub);
        area->setActiveSubWindow(sub);
        WindowDriver d(w);
        if (which == QLatin1String("fair"))
            QVERIFY(d.clickRow(gridName, F2));
        if (which == QLatin1String("activity"))
            d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("单位活动"));
        // Grid rows and stored rows before either failure is set up.
        const int before = d.rowCount(gridName);
        const int storedBefore = count(table);
        if (commitFails) {
            QVERIFY(failCommitsOn(table, m_db->isPostgres()));
        } else {
            // Scoped to the branch, so the other connection is closed before the delete.
            OtherWorkstation other(*m_db);
            QVERIFY(other.ok());
            QVERIFY(other.exec(gone).ok);
        }
        scriptedDialogs().clear();
        // Yes answers the delete question.
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        d.clickToolbar(QStringLiteral("delete"));
        const QStringList shown = scriptedDialogs().messages();
        QCOMPARE(shown.size(), 2); // the question, then what became of it
        if (commitFails) {
            // PostgreSQL reports the trigger's text and SQLite the foreign-key error.
            QVERIFY2(shown.last().contains(QStringLiteral("refused at commit")) || shown.last().contains(QStringLiteral("FOREIGN KEY")),
                     qPrintable(shown.last()));
            // Table and grid both keep what they had.
            QCOMPARE(count(table), storedBefore);
            QCOMPARE(d.rowCount(gridName), before);
        } else {
            // The stale message, then the row leaves the grid.
            QCOMPARE(shown.last(), RecordWindow::kStaleRecordText);
            QCOMPARE(d.rowCount(gridName), before - 1);
        }
        // Cross-checks the absolute count, e.g. fair deleted elsewhere: 2 before, 1 after.
        QCOMPARE(d.rowCount(gridName), listed);
    }

    // Whatever a window checked or failed to read, a write step never stores a row without its
    // key, nor sets a key empty: it refuses before the statement runs, tells why once the step
    // has ended, and leaves every table as it was.
    void emptyKeyRefused_data()
    {
        // Columns: the statement under test, its parameters, and whether the step is expected to
        // store.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<bool>("stored");
        const QString insertFair = QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES (?, ?)");
        // Empty, whitespace-only and null strings all count as an empty key.
        QTest::newRow("empty") << insertFair << QVariantList{QString(), QStringLiteral("冬季展")} << false;
        QTest::newRow("blank") << insertFair << QVariantList{QStringLiteral("  "), QStringLiteral("冬季展")} << false;
        QTest::newRow("null") << insertFair << QVariantList{QVariant(QMetaType(QMetaType::QString)), QStringLiteral("冬季展")} << false;
        // Leaving the key column out is refused like giving it empty.
        QTest::newRow("left out") << QStringLiteral("INSERT INTO FairInfo (FairName) VALUES (?)") << QVariantList{QStringLiteral("冬季展")}
                                  << false;
        // The empty key is written into the SQL text itself rather than passed as a parameter.
        QTest::newRow("empty text written in") << QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES ('', ?)")
                                               << QVariantList{QStringLiteral("冬季展")} << false;
        // The empty value is the third of two keys, found after an expression column.
        QTest::newRow("one of two keys, after an expression")
            << QStringLiteral("INSERT INTO manageinfo (jointype, FairID, CompanyID) VALUES (coalesce(?, ''), ?, ?)")
            << QVariantList{QStringLiteral("主办"), F, QString()} << false;
        // The first row is valid but is not stored either, as the whole step is refused.
        QTest::newRow("second row of several") << QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES (?, ?), (?, ?)")
                                               << QVariantList{QStringLiteral("0003"), QStringLiteral("冬季展"), QString(),
                                                               QStringLiteral("夏季展")}
                                               << false;
        // An update that sets the key empty is refused; one leaving the key alone is not.
        QTest::newRow("update sets it empty") << QStringLiteral("UPDATE FairInfo SET FairName = ?, FairID = ? WHERE FairID = ?")
                                              << QVariantList{QStringLiteral("春"), QString(), F} << false;
        // Control cases: a given key and an update without the key column are stored.
        QTest::newRow("given") << insertFair << QVariantList{QStringLiteral("0003"), QStringLiteral("冬季展")} << true;
        QTest::newRow("update keeps it") << QStringLiteral("UPDATE FairInfo SET FairName = ? WHERE FairID = ?")
                                         << QVariantList{QStringLiteral("冬季展"), F2} << true;
    }
    void emptyKeyRefused()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(bool, stored);
        // Counts before the step, so a refused step can be shown to change nothing.
        const int fairs = count(QStringLiteral("FairInfo"));
        const int named = count(QStringLiteral("FairInfo WHERE FairName = '冬季展'"));
        RecordWrite w(RecordWrite::Kind::Save);
        // Both tables the statements may touch are locked for the step.
        w.lock({QStringLiteral("FairInfo"), QStringLiteral("manageinfo")});
        // A statement before it in the same step is undone with it.
        w.exec({QStringLiteral("UPDATE FairInfo SET FairName = '春' WHERE FairID = ?"), {F}}, RecordWrite::Keyed);
        w.exec({sql, params});
        // finish returns whether the step was stored.
        QCOMPARE(w.finish(), stored);
        QCOMPARE(count(QStringLiteral("FairInfo WHERE FairName = '春'")), stored ? 1 : 0);
        if (stored) {
            QVERIFY(scriptedDialogs().calls.isEmpty());
            QCOMPARE(count(QStringLiteral("FairInfo WHERE FairName = '冬季展'")), named + 1);
            return;
        }
        // The refusal is told with the empty-key text, title 提示 and a warning icon, once the step
        // has ended.
        WindowDriver::expectMessage(WriteStep::kEmptyKey, QStringLiteral("提示"), MsgIcon::Warning);
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QCOMPARE(count(QStringLiteral("FairInfo")), fairs);
        // Nothing reaches manageinfo from the two-key case.
        QCOMPARE(count(QStringLiteral("manageinfo")), 0);
    }
};

FX_TEST_MAIN(tst_recordwrite)
#include "tst_recordwrite.moc"
