#include "support/FakeWindowHost.h"
#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/SecondWorkstation.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "receipts/ReceiptFixture.h"

#include "app/AllWindows.h"
#include "codes/frmScene.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Deadlines.h"
#include "core/NativeFetch.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "core/WaitCursor.h"
#include "ui/FieldBinding.h"
#include "ui/WindowHost.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTabWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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

// The bound controls whose column's kind a save reads (a number's check, a flag's stored
// form): numbers first, as the check meets them before the statement is made.
QList<QWidget *> kindControls(QWidget *window)
{
    QList<QWidget *> numbers, flags;
    for (QWidget *c : window->findChildren<QWidget *>()) {
        const QString kind = c->property(kKindProperty).toString();
        if (kind == kKindNumeric && qobject_cast<QLineEdit *>(c))
            numbers << c;
        else if (kind == kKindCheck && qobject_cast<QCheckBox *>(c))
            flags << c;
    }
    return numbers + flags;
}

bool hasSave(QWidget *window)
{
    for (const QAction *a : window->findChildren<QAction *>())
        if (a->objectName() == QLatin1String("save"))
            return true;
    return false;
}

// A record in every record window's table for the signed-in fair, so that each opens on one.
void recordsToSave()
{
    afx::base();
    afx::activityField(QStringLiteral("01"), QStringLiteral("0001"), QStringLiteral("联系人"), QStringLiteral("字符"), 10, true);
    afx::resourceField(QStringLiteral("01"), QStringLiteral("0002"), QStringLiteral("展馆号"));
    rfx::receipt(afx::C1 + afx::F + QStringLiteral("0001"));
    QVERIFY(fxtest::runSql({
        QStringLiteral("INSERT INTO SceneInfo (SceneID, SceneName, MaxArea, MaxStationNo) VALUES ('0001', '国际展览中心', 100, 10)"),
        QStringLiteral("INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES ('01', '一级')"),
        QStringLiteral("INSERT INTO Business (BusinessID, BusinessName) VALUES ('01', '销售')"),
        QStringLiteral("INSERT INTO SampleClass (SampleClassID, SampleClassName, SampleClassFullName, isLeaf, SampleClassFullID) "
                       "VALUES ('000001', '电子', '电子', TRUE, '000001')"),
        QStringLiteral("INSERT INTO SampleInfo (FairID, CompanyID, SampleID, SampleName, SampleClassID, Number) "
                       "VALUES ('0001', '0000000001', '0000000001', '甲样品', '000001', 1)"),
        QStringLiteral("INSERT INTO Invite (InviteID, CompanyID, PeopleID, InviteDate, IsJoin, FairID, Operator) "
                       "VALUES ('0000000001', '0000000001', '0000000012', '2026-03-01', 0, '0001', '01')"),
    }));
}

// Gives the paused link back after `ms` unless stopped first: a wait outside the program's own
// then fails the test on its time instead of hanging it.
class LinkBackLater
{
public:
    LinkBackLater(PgProxy &proxy, int ms)
        : m_thread([this, &proxy, ms] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_woken.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop; })) {
                  proxy.setPaused(false);
                  m_cameBack = true;
              }
          })
    {
    }
    // Whether the link came back by this: what ended before it, ended while the link stalled.
    bool cameBack() const { return m_cameBack; }
    ~LinkBackLater()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_woken.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_stop = false;
    std::atomic<bool> m_cameBack{false};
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

    FakeWindowHost m_host;

private slots:
    void initTestCase()
    {
        setWindowHost(&m_host);
        registerAllWindows();
    }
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
        bool linkCameBack = false;
        {
            const HourglassWatch hourglass(&ticker);
            // Long past every wait of the program's own; a step that outwaits them all (a
            // report's minutes, or no bound at all) ends only once the link is back.
            const LinkBackLater back(proxy, 60000 * fxtest::kSlowdown);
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
            linkCameBack = back.cameBack();
            QVERIFY2(hourglass.seen(), "no hourglass while the program waited");
        }
        ticker.counting = false;
        proxy.setPaused(false);

        QVERIFY(failed);
        // Given up by the program's own waits (the stalled statement's, then the short attempt
        // to open the connection again) while the link still stalled, not when it came back.
        QVERIFY2(!linkCameBack, "the step ended only once the link was back");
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

    // Every record window that has a 保存 and a bound number or check box, found by opening each
    // registered window once on the records below.
    void aStalledSaveIsToldWithinTheBound_data()
    {
        QTest::addColumn<QString>("window");
        QVERIFY(freshDb(true));
        recordsToSave();
        int rows = 0;
        for (const QString &cls : registeredWindows()) {
            std::unique_ptr<QWidget> w(windowFactory(cls)());
            if (w && hasSave(w.get()) && !kindControls(w.get()).isEmpty()) {
                QTest::newRow(qPrintable(cls)) << cls;
                ++rows;
            }
        }
        // One database at a time: each row's own takes the shared connection.
        m_db.reset();
        QVERIFY(rows > 0);
    }
    // 保存 of the record shown, a number changed or a box ticked, while the link is stalled: told
    // as a lost connection within the wait for the server's answer and one short attempt to
    // connect again. The check and the statement take the column's kind from what the program
    // declares, never from the driver's catalogue, whose read would wait for the link for ever.
    void aStalledSaveIsToldWithinTheBound()
    {
        QFETCH(QString, window);
        recordsToSave();
        if (QTest::currentTestFailed())
            return;
        PgProxy proxy;
        QVERIFY(proxy.ok());
        QVERIFY(openDataConnection(proxy.connectString(m_db->databaseName())));
        QVERIFY(prepareDataConnection(dataConnection()));
        nativefetch::setAnswerWait(kAnswerWaitMs);
        setReconnectWait(kReconnectWaitS);

        MdiWindow<QWidget> o(windowFactory(window)());
        QVERIFY(o.exposed);
        fxtest::endAction();
        WindowDriver drive(o.w);
        // A window that lists the fields of a chosen activity type shows a record once one is
        // chosen.
        if (o.w->findChild<QComboBox *>(QStringLiteral("cboSelectClass")))
            fxtest::userAction([&] { drive.choose(QStringLiteral("cboSelectClass"), QStringLiteral("展位")); });
        QVERIFY2(scriptedDialogs().messages().isEmpty(), qPrintable(scriptedDialogs().messages().join(QLatin1Char('|'))));
        // The first number or box a clerk can change on the record shown, its tab shown first.
        QWidget *changed = nullptr;
        for (QWidget *c : kindControls(o.w)) {
            for (QWidget *p = c; p && p != o.w; p = p->parentWidget())
                if (auto *tabs = qobject_cast<QTabWidget *>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr))
                    if (tabs->indexOf(p) >= 0)
                        tabs->setCurrentWidget(p);
            auto *line = qobject_cast<QLineEdit *>(c);
            if (!c->isVisibleTo(o.w) || !c->isEnabled() || (line && line->isReadOnly())) {
                continue;
            }
            fxtest::userAction([&] {
                if (line) {
                    QTest::mouseClick(line, Qt::LeftButton);
                    line->selectAll();
                    QTest::keyClicks(line, QStringLiteral("3"));
                } else {
                    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(4, c->height() / 2));
                }
            });
            changed = c;
            break;
        }
        QVERIFY2(changed, "no number or check box to change on the record shown");
        QVERIFY2(scriptedDialogs().messages().isEmpty(), qPrintable(scriptedDialogs().messages().join(QLatin1Char('|'))));

        scriptedDialogs().clear();
        proxy.setPaused(true);
        const auto resume = qScopeGuard([&] { proxy.setPaused(false); });
        bool linkCameBack = false;
        {
            const LinkBackLater back(proxy, 60000 * fxtest::kSlowdown);
            fxtest::userAction([&] { drive.clickToolbar(QStringLiteral("save")); });
            linkCameBack = back.cameBack();
        }
        proxy.setPaused(false);
        // Told by the program's own waits while the link still stalled, not once it came back.
        QVERIFY2(!linkCameBack, qPrintable(QStringLiteral("the save ended only once the link was back, %1 changed").arg(changed->objectName())));
        const QStringList shown = scriptedDialogs().messages();
        QVERIFY2(shown.size() == 1 && shown.first().contains(lostFailureText()), qPrintable(shown.join(QLatin1Char('|'))));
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
