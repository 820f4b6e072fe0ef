#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/SecondWorkstation.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "codes/frmScene.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Deadlines.h"
#include "core/NativeFetch.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "core/WaitCursor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlQuery>

#include <atomic>
#include <chrono>
#include <thread>

// A link to the server that stalls: the far end's kernel still acknowledges what it is sent, so
// that no keepalive notices, but nothing is passed on and nothing comes back. Whatever the
// program asks of the server then (a window's read, a transaction's BEGIN or COMMIT, a batch
// statement) is given up within a clerk's patience and told as a lost connection, and while it
// waits the hourglass is up and the windows go on being painted.
namespace {

// A widget that has something new to show at every update request to its window, as a busy
// indicator does; the watch below posts such requests now and then, as the window system would.
// How often it is painted while the program waits tells whether the windows are painted.
class Ticker : public QWidget
{
public:
    std::atomic<bool> counting{false};
    int paints = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::UpdateRequest)
            update();
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent *) override
    {
        if (counting)
            ++paints;
    }
};

// Samples from another thread whether an hourglass is up, and asks for the ticker's window to
// be brought up to date every 20 ms.
class HourglassWatch
{
public:
    explicit HourglassWatch(QWidget *ticker)
        : m_thread([this, ticker] {
              while (!m_stop) {
                  if (WaitCursor::isUp())
                      m_seen = true;
                  QCoreApplication::postEvent(ticker, new QEvent(QEvent::UpdateRequest));
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          })
    {
    }
    ~HourglassWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    bool seen() const { return m_seen; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_seen{false};
    std::thread m_thread;
};

} // namespace

class TestStalledLink : public DbTestCase
{
    Q_OBJECT

    // The bounds of the test: a stalled read is given up after this, and opening the connection
    // again waits this long for the server (libpq's shortest).
    static constexpr int kAnswerWaitMs = 1500;
    static constexpr int kReconnectWaitS = 2;

private slots:
    void init() { QVERIFY(freshDb(true)); }
    void cleanup()
    {
        nativefetch::setAnswerWait(0);
        setReconnectWait(0);
        dropConnection(QLatin1String(kDataConnection));
        DbTestCase::cleanup();
    }

    // A window's read waits the lock wait and about half a minute more, not minutes; only a
    // report the user runs gets the long bound, on the server too, and the window's limit is
    // back once the report is over.
    void windowsWaitAClerksWhileReportsTheLongBound()
    {
        QVERIFY(nativefetch::answerWait() <= deadline::kLockWaitMs + 30000);
        const auto limit = [] {
            return RecordSet::query(dataConnection(), QStringLiteral("SHOW statement_timeout")).text(0, QStringLiteral("statement_timeout"));
        };
        QCOMPARE(limit(), QStringLiteral("%1s").arg(deadline::kStatementMs / 1000));
        {
            const SqlLongWork report(dataConnection());
            QCOMPARE(nativefetch::answerWait(), deadline::kLongAnswerWaitMs);
            QCOMPARE(limit(), QStringLiteral("%1s").arg(deadline::kLongStatementMs / 1000));
        }
        QVERIFY(nativefetch::answerWait() <= deadline::kLockWaitMs + 30000);
        QCOMPARE(limit(), QStringLiteral("%1s").arg(deadline::kStatementMs / 1000));
    }

    void aStalledLinkIsToldWithinTheBound_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("venue window's 刷新") << "refresh";
        QTest::newRow("BEGIN") << "begin";
        QTest::newRow("COMMIT") << "commit";
        QTest::newRow("ROLLBACK") << "rollback";
        QTest::newRow("batch statement") << "batch";
    }
    void aStalledLinkIsToldWithinTheBound()
    {
        QFETCH(QString, what);
        PgProxy proxy;
        QVERIFY(proxy.ok());
        QVERIFY(openDataConnection(proxy.connectString(m_db->databaseName())));
        QVERIFY(prepareDataConnection(dataConnection()));
        nativefetch::setAnswerWait(kAnswerWaitMs);
        setReconnectWait(kReconnectWaitS);
        QSqlDatabase db = dataConnection();

        frmScene window;
        WindowDriver drive(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Ticker ticker;
        ticker.resize(40, 40);
        ticker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ticker));

        // The statements below stand for what a write step runs: the deadlines, not the step, are
        // under test here.
        const fxtest::FixtureWrites writes;
        // What stands before the stalled step, on a working link.
        std::unique_ptr<SqlTransaction> t;
        QSqlQuery batch(db);
        if (what == QLatin1String("commit") || what == QLatin1String("rollback")) {
            t = std::make_unique<SqlTransaction>(db);
            QVERIFY(t->isOpen());
            QVERIFY(execSql(db, QStringLiteral("INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES ('91', 'stalled')")));
        } else if (what == QLatin1String("batch")) {
            QVERIFY(batch.prepare(QStringLiteral("INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES (?, ?)")));
            batch.addBindValue(QStringLiteral("92"));
            batch.addBindValue(QStringLiteral("stalled"));
        }

        proxy.setPaused(true);
        // A failed check must not leave the link stalled under the clean-up that follows.
        const auto resume = qScopeGuard([&] { proxy.setPaused(false); });
        scriptedDialogs().clear();
        ticker.counting = true;
        bool failed = false;
        QSqlError error;
        QElapsedTimer clock;
        clock.start();
        {
            const HourglassWatch hourglass(&ticker);
            fxtest::userAction([&] {
                if (what == QLatin1String("refresh")) {
                    drive.clickToolbar(QStringLiteral("refresh"));
                    failed = !scriptedDialogs().messages().isEmpty();
                } else if (what == QLatin1String("begin")) {
                    SqlTransaction begun(db);
                    failed = !begun.isOpen();
                    error = begun.error();
                } else if (what == QLatin1String("commit")) {
                    failed = !t->commit();
                    error = t->error();
                } else if (what == QLatin1String("rollback")) {
                    failed = !t->rollback();
                    error = t->error();
                } else {
                    const SqlResult r = execPrepared(db, batch);
                    failed = !r;
                    error = r.error;
                }
            });
            QVERIFY2(hourglass.seen(), "no hourglass while the program waited");
        }
        const qint64 took = clock.elapsed();
        ticker.counting = false;
        proxy.setPaused(false);

        QVERIFY(failed);
        // The stalled statement's wait, the short attempt to open the connection again, and
        // room for a slow machine; never the minutes a report may take.
        QVERIFY2(took < kAnswerWaitMs + kReconnectWaitS * 1000 + 3000 * fxtest::kSlowdown, qPrintable(QString::number(took)));
        // Painted again and again while it waited, not once.
        QVERIFY2(ticker.paints >= 3, qPrintable(QString::number(ticker.paints)));
        if (what == QLatin1String("refresh")) {
            const QStringList shown = scriptedDialogs().messages();
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown.first().contains(lostFailureText()), qPrintable(shown.first()));
        } else {
            QCOMPARE(int(dbFailureKind(error)), int(DbFailureKind::Lost));
        }
        if (what == QLatin1String("commit"))
            QVERIFY2(isUnknownOutcome(error), qPrintable(error.text()));
        batch.finish();
        t.reset();
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // A link to a server: PostgreSQL only.
    if (!fxtest::isPostgres() || !fxtest::engineAvailable())
        return 77;
    fxtest::installSeams();
    TestStalledLink tc;
    return fxtest::finish(QTest::qExec(&tc, argc, argv));
}

#include "tst_stalledlink.moc"
