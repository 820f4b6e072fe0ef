#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/SecondWorkstation.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/ErrorBox.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "core/NativeFetch.h"
#include "core/WriteStep.h"
#include "invitations/frmInvite.h"
#include "receipts/PaymentQuery.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"

#include <QEventLoop>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <csignal>
#include <atomic>
#include <thread>

namespace {

// Runs a step the way the program runs a user's action: dispatched from the event loop.
void userAction(const std::function<void()> &action)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        action();
        loop.quit();
    });
    loop.exec();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// A count read on a connection of its own, straight to the test database (not through the
// program's connection or a proxy).
int countIn(const TestDb &db, const QString &sql)
{
    const QString name = uniqueConnectionName(QStringLiteral("tst_connections_read"));
    int n = -1;
    if (openNamedConnection(name, db.connectString())) {
        const RecordSet rs = RecordSet::query(QSqlDatabase::database(name, false), sql);
        n = rs.ok() && !rs.isEmpty() ? rs.value(0, 0).toInt() : -1;
    }
    dropConnection(name);
    return n;
}

} // namespace

class TestConnections : public DbTestCase
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(freshDb(true)); }

    // The kind of a failure comes from its code alone. A message that holds the words of a
    // lost connection (a user's value in a duplicate key) is no lost connection, and a
    // five-character SQLSTATE is never read as one of SQLite's numbers.
    void failuresAreSortedByTheirCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        const int other = int(DbFailureKind::Other), busy = int(DbFailureKind::Busy), lost = int(DbFailureKind::Lost);
        QTest::newRow("lock wait ran out") << "55P03" << "canceling statement due to lock timeout" << busy;
        QTest::newRow("deadlock") << "40P01" << "deadlock detected" << busy;
        QTest::newRow("server shutting down") << "57P01" << "terminating connection" << lost;
        QTest::newRow("connection failure") << "08006" << "" << lost;
        QTest::newRow("duplicate key naming a lost connection")
            << "23505" << "duplicate key value: Key (k)=(connection to server was lost) already exists." << other;
        QTest::newRow("a SQLSTATE that is 5 mod 256 as a number") << "22021" << "invalid byte sequence" << other;
        QTest::newRow("SQLite busy") << "5" << "database is locked" << busy;
        QTest::newRow("SQLite locked") << "6" << "database table is locked" << busy;
        QTest::newRow("SQLite busy snapshot") << "517" << "" << busy;
        QTest::newRow("SQLite constraint naming a lock") << "19" << "UNIQUE constraint failed: database is locked" << other;
        QTest::newRow("no code, words of a lost server") << "" << "server closed the connection unexpectedly" << other;
        QTest::newRow("the program's own: not open") << notOpenFailure().nativeErrorCode() << "" << lost;
    }
    void failuresAreSortedByTheirCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(int, kind);
        QCOMPARE(int(dbFailureKind(QSqlError(QStringLiteral("driver"), text, QSqlError::StatementError, code))), kind);
    }

    // A real duplicate key whose value holds "connection to server": told as the duplicate it
    // is; the connection is not closed and opened again, so the session's selection stays.
    void aDuplicateKeyNamingALostConnectionKeepsTheConnection()
    {
        QVERIFY(fxtest::runSql(QStringLiteral("INSERT INTO temp2 (CompanyID) VALUES ('0000000001')")));
        QVERIFY(fxtest::runSql(QStringLiteral("CREATE TABLE fxdup (k varchar(80) PRIMARY KEY)")));
        const QString value = QStringLiteral("connection to server was lost");
        QVERIFY(fxtest::runSql(QStringLiteral("INSERT INTO fxdup (k) VALUES (?)"), {value}));
        const quint64 opening = connectionOpening(dataConnection());
        SqlResult r;
        userAction([&] { r = fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO fxdup (k) VALUES (?)"), {value}); });
        QVERIFY(!r.ok);
        QCOMPARE(int(dbFailureKind(r.error)), int(DbFailureKind::Other));
        QVERIFY(!r.errorText().contains(lostFailureText()));
        QVERIFY(!r.errorText().contains(reconnectedFailureText()));
        QCOMPARE(connectionOpening(dataConnection()), opening);
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT count(*) FROM temp2")).value(0, 0).toInt(), 1);
    }

    // The server's answer to a write never comes back: the message says the change may or may
    // not have been stored, the row is there once, and nothing was sent twice. The connection
    // is opened again for the next action.
    void aLostAnswerIsToldAsUnknown_data()
    {
        QTest::addColumn<bool>("inTransaction");
        QTest::newRow("COMMIT of a write step") << true;
        QTest::newRow("a write of its own") << false;
    }
    void aLostAnswerIsToldAsUnknown()
    {
        QFETCH(bool, inTransaction);
        if (!fxtest::isPostgres())
            QSKIP("the answer is dropped between the program and a server");
        PgProxy proxy;
        QVERIFY(proxy.ok());
        QVERIFY(openDataConnection(proxy.connectString(m_db->databaseName())));
        QVERIFY(prepareDataConnection(dataConnection()));
        const QString insert = QStringLiteral("INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES ('77', 'lostanswer')");
        proxy.dropAnswerTo(inTransaction ? QByteArray("COMMIT") : QByteArray("lostanswer"));
        scriptedDialogs().clear();
        QSqlError error;
        userAction([&] {
            if (inTransaction) {
                WriteStep step(dataConnection());
                step.lock({QStringLiteral("CompanyClass")});
                step.exec(SqlStatement(insert));
                QCOMPARE(int(step.finish()), int(WriteStep::Outcome::Failed));
                error = step.error();
            } else {
                const SqlResult r = fxtest::fixtureSql(dataConnection(), insert);
                QVERIFY(!r.ok);
                error = r.error;
            }
            showDbFailure(QStringLiteral("提交没有取得成功，可能的原因是："), error, QStringLiteral("提示"));
        });
        QCOMPARE(proxy.dropped(), 1);
        QVERIFY(isUnknownOutcome(error));
        const QStringList shown = scriptedDialogs().messages();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(unknownOutcomeText()), qPrintable(shown.first()));
        QVERIFY(!shown.first().contains(QStringLiteral("没有完成")));
        QCOMPARE(countIn(*m_db, QStringLiteral("SELECT count(*) FROM CompanyClass WHERE CompanyClassName = 'lostanswer'")), 1);
        // The next action finds the connection working again.
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT count(*) FROM CompanyClass WHERE CompanyClassName = 'lostanswer'"))
                     .value(0, 0)
                     .toInt(),
                 1);
        dropConnection(QLatin1String(kDataConnection));
    }

    // A connection opened again has empty temporary tables. The payment query does not read
    // the empty table as the user's selection: it says the selection was lost.
    void aLostSelectionIsNotReadAsEmpty()
    {
        const QSqlDatabase db = dataConnection();
        QVERIFY(fxtest::runSql(QStringLiteral("INSERT INTO temp2 (CompanyID) VALUES ('0000000001')")));
        selection::made(db, QStringLiteral("temp2"));
        QVERIFY(PaymentQuery::fill(db, QStringLiteral("0001"), QString()).ok);
        QVERIFY(reopenDataConnection());
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT count(*) FROM temp2")).value(0, 0).toInt(), 0);
        scriptedDialogs().clear();
        PaymentQuery::Result result;
        userAction([&] { result = PaymentQuery::fill(dataConnection(), QStringLiteral("0001"), QString()); });
        QVERIFY(!result.ok);
        QCOMPARE(scriptedDialogs().messages(), QStringList{selection::lostText()});
        // Made again (a new filter): read as before.
        QVERIFY(fxtest::runSql(QStringLiteral("INSERT INTO temp2 (CompanyID) VALUES ('0000000001')")));
        selection::made(dataConnection(), QStringLiteral("temp2"));
        QVERIFY(PaymentQuery::fill(dataConnection(), QStringLiteral("0001"), QString()).ok);
        // A new sign-in starts a session of its own: nothing of it was lost.
        QVERIFY(openDataConnection(m_db->connectString()));
        QVERIFY(prepareDataConnection(dataConnection()));
        QVERIFY(!selection::lost(dataConnection(), QStringLiteral("temp2")));
    }

    // The invitation window's lists after a reopened connection: the companies they show are
    // put back into the emptied tables, so a move between lists moves what the user sees.
    // Another login's schema put first in the search path the database or the login gives:
    // every statement of the program that names no schema still reads the program's own
    // tables, after a reopen too.
    void theProgramsStatementsStayInItsSchema_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("the database's") << QStringLiteral("ALTER DATABASE %1 SET search_path = other, public");
        QTest::newRow("the login's in the database")
            << QStringLiteral("ALTER ROLE CURRENT_USER IN DATABASE %1 SET search_path = other, public");
    }
    void theProgramsStatementsStayInItsSchema()
    {
        QFETCH(QString, setting);
        if (dataConnection().driverName() != QLatin1String("QPSQL"))
            QSKIP("schemas are the server's");
        if (RecordSet::query(dataConnection(), QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = 'fx_decoy_owner'")).isEmpty())
            QVERIFY(fxtest::runSql(QStringLiteral("CREATE ROLE fx_decoy_owner")));
        QVERIFY(fxtest::runSql(QStringList{
            QStringLiteral("INSERT INTO company (companyid, companyname, engname) VALUES ('0000000001', '甲公司', 'A')"),
            QStringLiteral("CREATE SCHEMA other AUTHORIZATION fx_decoy_owner"),
            QStringLiteral("GRANT USAGE ON SCHEMA other TO PUBLIC"),
            QStringLiteral("SET ROLE fx_decoy_owner"),
            QStringLiteral("CREATE TABLE other.company (companyid varchar(10), companyname varchar(60))"),
            QStringLiteral("INSERT INTO other.company VALUES ('9999999999', '别人的')"),
            QStringLiteral("GRANT SELECT ON other.company TO PUBLIC"),
            QStringLiteral("RESET ROLE")}));
        QVERIFY(fxtest::runSql(setting.arg(SqlQuoteIdentifier(m_db->databaseName()))));
        QVERIFY(openDataConnection(m_db->connectString()));
        const auto reads = [] {
            const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT companyname, engname FROM company"));
            QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
            QCOMPARE(rs.count(), 1);
            QCOMPARE(rs.value(0, 0).toString(), QStringLiteral("甲公司"));
            QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT current_schema()")).value(0, 0).toString(),
                     programSchema(dataConnection()));
        };
        reads();
        QVERIFY(reopenDataConnection());
        reads();
    }

    void theInvitationListsAreRebuiltAfterAReopen()
    {
        fxtest::signInToSpringFair();
        QVERIFY(fxtest::runSql(QStringList{
            QStringLiteral("INSERT INTO fairinfo (fairid, fairname) VALUES ('0001', '春季展')"),
            QStringLiteral("INSERT INTO company (companyid, companyname, isactive) VALUES ('0000000001', '甲公司', '1')"),
            QStringLiteral("INSERT INTO company (companyid, companyname, isactive) VALUES ('0000000002', '乙公司', '1')"),
            QStringLiteral("INSERT INTO company (companyid, companyname, isactive) VALUES ('0000000003', '丙公司', '0')")}));
        MdiWindow<frmInvite> o;
        auto list = [&o](const char *name) { return gridModel(fxtest::child<QTableView>(o.w, name))->rowCount(); };
        // The candidates are taken when the user turns to them.
        fxtest::child<QTabWidget>(o.w, "SSTab1")->setCurrentIndex(frmInvite::SelectionTab);
        QCOMPARE(list("lst1"), 2);
        fxtest::child<QPushButton>(o.w, "cmdFirst")->click();
        QCOMPARE(list("lst2"), 2);
        QVERIFY(reopenDataConnection());
        scriptedDialogs().clear();
        userAction([&] { fxtest::child<QPushButton>(o.w, "cmdAdd")->click(); });
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(list("lst3"), 2);
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT count(*) FROM temp3")).value(0, 0).toInt(), 2);
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT count(*) FROM invtemp2")).value(0, 0).toInt(), 2);
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT count(*) FROM temp1")).value(0, 0).toInt(), 2);
    }

    // The server stops answering while its kernel still acknowledges what it is sent (its
    // backend stopped): the read is given up after the wait for an answer and treated as a lost
    // connection. Opened again, the read runs on the new connection; when the server cannot be
    // reached again either, the loss is told once, in the user's words.
    void aStalledServerIsGivenUpAsLost_data()
    {
        QTest::addColumn<bool>("reopens");
        QTest::newRow("reopened: the read runs again") << true;
        QTest::newRow("no new connection: told") << false;
    }
    void aStalledServerIsGivenUpAsLost()
    {
        QFETCH(bool, reopens);
        if (!fxtest::isPostgres())
            QSKIP("a server's backend is stopped");
        PgProxy proxy;
        QVERIFY(proxy.ok());
        QVERIFY(openDataConnection(proxy.connectString(m_db->databaseName())));
        QVERIFY(prepareDataConnection(dataConnection()));
        const RecordSet pid = RecordSet::query(dataConnection(), QStringLiteral("SELECT pg_backend_pid()"));
        QVERIFY(pid.ok() && !pid.isEmpty());
        const pid_t backend = pid_t(pid.value(0, 0).toLongLong());
        if (::kill(backend, SIGSTOP) != 0)
            QSKIP("the server's backend cannot be stopped from here");
        // Whatever happens, the backend runs on after a while (the old code would wait forever);
        // what ends before that ended while the backend still stood.
        std::atomic<bool> woken{false};
        std::thread wake([backend, &woken] {
            std::this_thread::sleep_for(std::chrono::seconds(20));
            woken = true;
            ::kill(backend, SIGCONT);
        });
        const int wait = nativefetch::answerWait();
        nativefetch::setAnswerWait(1500);
        proxy.setRefuseNew(!reopens);
        const quint64 opening = connectionOpening(dataConnection());
        scriptedDialogs().clear();
        RecordSet rs;
        userAction([&] {
            rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT CompanyClassID FROM CompanyClass WHERE CompanyClassID = ?"),
                                  {QStringLiteral("01")});
            if (!rs.ok())
                showListFailure(rs.error());
        });
        const bool wokenFirst = woken;
        nativefetch::setAnswerWait(wait);
        ::kill(backend, SIGCONT);
        wake.join();
        // Given up by the program's own wait for the answer, not ended by the backend running on.
        QVERIFY2(!wokenFirst, "the read ended only once the backend ran on");
        QVERIFY(connectionOpening(dataConnection()) != opening || !reopens);
        if (reopens) {
            QVERIFY2(rs.ok(), qPrintable(rs.error().text()));
            QVERIFY(scriptedDialogs().calls.isEmpty());
        } else {
            QVERIFY(!rs.ok());
            QCOMPARE(int(dbFailureKind(rs.error())), int(DbFailureKind::Lost));
            const QStringList shown = scriptedDialogs().messages();
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown.first().contains(lostFailureText()), qPrintable(shown.first()));
        }
        dropConnection(QLatin1String(kDataConnection));
    }
};

FX_TEST_MAIN(TestConnections)
#include "tst_connections.moc"
