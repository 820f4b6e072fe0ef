#include "core/DbFailure.h"
#include "core/WaitCursor.h"
#include "core/Connection.h"
#include "core/Session.h"
#include "core/Sql.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <libpq-fe.h>
#include <QHash>
#include <QThread>
#include <QTimer>

namespace {

// The codes the program gives its own failures and those it sorts before anyone reads them.
const QLatin1String kNotOpen("08003");       // connection_does_not_exist
const QLatin1String kConnectionFailed("08006"); // connection_failure
const QLatin1String kUnknownOutcome("08007"); // transaction_resolution_unknown

// A PostgreSQL error code (SQLSTATE) is five letters and digits; SQLite's result codes,
// extended ones included, are numbers of at most four digits. The two never meet.
bool isSqlState(const QString &code)
{
    return code.size() == 5;
}

bool sqliteCode(const QString &code, int *n)
{
    if (code.isEmpty() || code.size() > 4)
        return false;
    bool numeric = false;
    *n = code.toInt(&numeric);
    return numeric;
}

} // namespace

DbFailureKind dbFailureKind(const QSqlError &e)
{
    if (!e.isValid())
        return DbFailureKind::Other;
    const QString code = e.nativeErrorCode().trimmed();
    if (isSqlState(code)) {
        // lock_not_available (a lock wait ran out), deadlock_detected.
        if (code == QLatin1String("55P03") || code == QLatin1String("40P01"))
            return DbFailureKind::Busy;
        // Connection exceptions, and the server shutting down or restarting.
        if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") || code == QLatin1String("57P02")
            || code == QLatin1String("57P03"))
            return DbFailureKind::Lost;
        return DbFailureKind::Other;
    }
    // SQLITE_BUSY and SQLITE_LOCKED, primary or extended codes.
    int n = 0;
    if (sqliteCode(code, &n) && ((n & 0xff) == 5 || (n & 0xff) == 6))
        return DbFailureKind::Busy;
    // The message text is never searched: it holds the user's values ("connection to server"
    // may be a company's name in a duplicate key).
    return DbFailureKind::Other;
}

QSqlError sortedFailure(const QSqlDatabase &db, const QSqlError &e)
{
    if (!e.isValid() || !e.nativeErrorCode().trimmed().isEmpty())
        return e;
    // The client library's own failures carry no SQLSTATE: whether the connection is still
    // there is asked of the library itself.
    if (db.driverName() == QLatin1String("QPSQL")) {
        const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
        PGconn *conn = nullptr;
        if (handle.isValid() && (qstrcmp(handle.typeName(), "pg_conn*") == 0 || qstrcmp(handle.typeName(), "PGconn*") == 0))
            conn = *static_cast<PGconn *const *>(handle.constData());
        // A failure the library found on its own (no SQLSTATE) may come before it has marked the
        // connection broken: an empty statement, answered at once by a live server, settles it.
        if (db.isOpen() && conn && PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) != PQTRANS_ACTIVE)
            PQclear(PQexec(conn, ""));
        if (!db.isOpen() || !conn || PQstatus(conn) == CONNECTION_BAD)
            return QSqlError(e.driverText(), e.databaseText(), QSqlError::ConnectionError, kConnectionFailed);
    }
    return e;
}

QSqlError notOpenFailure()
{
    return QSqlError(QStringLiteral("没有打开的数据库连接"), QString(), QSqlError::ConnectionError, kNotOpen);
}

QSqlError unknownOutcome(const QSqlError &e)
{
    return QSqlError(e.driverText(), e.databaseText(), QSqlError::TransactionError, kUnknownOutcome);
}

bool isUnknownOutcome(const QSqlError &e)
{
    return e.isValid() && e.nativeErrorCode() == kUnknownOutcome;
}

bool wasNotOpen(const QSqlError &e)
{
    return e.isValid() && e.nativeErrorCode() == kNotOpen;
}

QString unknownOutcomeText()
{
    return QStringLiteral("与数据库的连接在操作过程中断开，刚才的修改可能已经保存，也可能没有保存，请刷新后检查。");
}

QString busyFailureText()
{
    return QStringLiteral("数据正被其他用户使用，请稍后再试。");
}

QString lostFailureText()
{
    return QStringLiteral("与数据库的连接已断开，请检查数据库服务器是否正常运行。");
}

QString reconnectedFailureText()
{
    return QStringLiteral("与数据库的连接曾经断开，现已重新连接，刚才的操作没有完成，请再做一次。");
}

namespace {

struct ActionState
{
    bool active = false;
    bool told = false;
    int loopLevel = 0;
    QHash<QString, QSqlError> failures; // by connection name
    bool reopenTried = false;
    bool reopenWorked = false;
    bool faultAction = false; // the action the armed read fault counts
};

ActionState &action()
{
    static ActionState state;
    return state;
}

// Actions are the user's: work dispatched by the event loop of the windows' thread. Code run
// outside any event loop (start-up, a test's own steps) is no action and is never cut short.
bool inUserThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()
        && QThread::currentThread()->loopLevel() > 0;
}

bool g_lastReopenWorked = false;

void armEnd(int ms);

void endIfBack()
{
    ActionState &a = action();
    if (!a.active)
        return;
    // Still inside a nested loop (a message box of the same action): look again a little later.
    if (QThread::currentThread()->loopLevel() > a.loopLevel) {
        armEnd(50);
        return;
    }
    a = ActionState();
}

void armEnd(int ms)
{
    if (QCoreApplication::instance())
        QTimer::singleShot(ms, QCoreApplication::instance(), endIfBack);
}

// Starts keeping the action's state; it is cleared when control is back in the event loop.
ActionState &inAction()
{
    ActionState &a = action();
    if (!a.active && inUserThread()) {
        a.active = true;
        a.loopLevel = QThread::currentThread()->loopLevel();
        armEnd(0);
    }
    return a;
}

bool g_reopening = false;
QHash<QString, bool> g_lostInTransaction;

bool isDataConnection(const QSqlDatabase &db)
{
    return db.connectionName() == QLatin1String(kDataConnection);
}

bool reopenOnce()
{
    const bool action = inUserThread();
    if (action) {
        ActionState &a = inAction();
        if (a.reopenTried)
            return false; // one attempt per action: a second would only wait again
        a.reopenTried = true;
    }
    g_reopening = true;
    QSqlError error;
    bool worked;
    {
        // Opening blocks until the server answers or the short wait for it is over: the window
        // is painted as it stands first, under the hourglass.
        WaitCursor wait;
        WaitCursor::showNow();
        worked = reopenDataConnection(&error);
    }
    g_reopening = false;
    g_lastReopenWorked = worked;
    if (action) {
        ActionState &after = inAction();
        after.reopenTried = true;
        after.reopenWorked = worked;
        if (worked)
            after.failures.remove(QLatin1String(kDataConnection));
    }
    return worked;
}

} // namespace

namespace dbaction {

bool tellOnce(const QSqlError &e)
{
    if (dbFailureKind(e) == DbFailureKind::Other || !inUserThread())
        return true;
    ActionState &a = inAction();
    if (a.told && a.active)
        return false;
    a.told = true;
    return true;
}

void remember(const QSqlDatabase &db, const QSqlError &e)
{
    if (dbFailureKind(e) == DbFailureKind::Other || !inUserThread())
        return;
    inAction().failures.insert(db.connectionName(), e);
}

bool earlier(const QSqlDatabase &db, QSqlError *e)
{
    const ActionState &a = action();
    if (!a.active || !inUserThread())
        return false;
    const auto it = a.failures.constFind(db.connectionName());
    if (it == a.failures.constEnd())
        return false;
    if (e)
        *e = *it;
    return true;
}

void end()
{
    action() = ActionState();
}

} // namespace dbaction

namespace readfault {

namespace {
enum class Mode { Off, Count, Fail };
Mode g_mode = Mode::Off;
bool g_started = false;
int g_failAt = 0;
int g_reads = 0;
QString g_code;

void arm(Mode mode, int k, const QString &code)
{
    g_mode = mode;
    g_started = false;
    g_failAt = k;
    g_reads = 0;
    g_code = code;
}
} // namespace

void failInNextAction(int k, const QString &code)
{
    arm(Mode::Fail, k, code);
}

void countNextAction()
{
    arm(Mode::Count, 0, {});
}

int readsCounted()
{
    return g_reads;
}

void disarm()
{
    g_mode = Mode::Off;
    g_started = false;
}

QSqlError beforeRead(const QSqlDatabase &db)
{
    if (g_mode == Mode::Off || g_reopening || !isDataConnection(db) || SqlTransaction::depth(db) > 0 || !inUserThread())
        return {};
    ActionState &a = inAction();
    if (!a.faultAction) {
        if (g_started)
            return {}; // a later action: only the next one after arming counts
        a.faultAction = true;
        g_started = true;
    }
    ++g_reads;
    if (g_mode != Mode::Fail || g_reads != g_failAt)
        return {};
    const bool lost = g_code.startsWith(QLatin1String("08"));
    const bool sqlite = g_code.size() < 5;
    const QString text = lost ? QStringLiteral("server closed the connection unexpectedly")
                       : sqlite ? QStringLiteral("database is locked")
                                : QStringLiteral("canceling statement due to lock timeout");
    return QSqlError(QString(), text, lost ? QSqlError::ConnectionError : QSqlError::StatementError, g_code);
}

} // namespace readfault

namespace dbreconnect {

bool recover(const QSqlDatabase &db, const QSqlError &e)
{
    if (g_reopening || !isDataConnection(db) || dbFailureKind(e) != DbFailureKind::Lost)
        return false;
    // Closed by the program itself (a restore, a change of account set), or never opened.
    if (!db.isOpen() && (dataConnectionClosedOnPurpose() || db.databaseName().isEmpty()))
        return false;
    if (SqlTransaction::depth(db) > 0) {
        afterTransaction(db);
        return false;
    }
    return reopenOnce();
}

void afterTransaction(const QSqlDatabase &db)
{
    if (isDataConnection(db))
        g_lostInTransaction.insert(db.connectionName(), true);
}

bool reopened()
{
    if (!inUserThread())
        return g_lastReopenWorked;
    const ActionState &a = action();
    return a.active && a.reopenTried && a.reopenWorked;
}

} // namespace dbreconnect

// Called by the transaction when its outermost level has ended.
void dbreconnectTransactionEnded(const QSqlDatabase &db)
{
    if (!g_lostInTransaction.take(db.connectionName()))
        return;
    reopenOnce();
}
