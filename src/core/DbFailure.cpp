#include "core/DbFailure.h"
#include "core/Connection.h"
#include "core/Session.h"
#include "core/Sql.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>
#include <QTimer>

DbFailureKind dbFailureKind(const QSqlError &e)
{
    if (!e.isValid())
        return DbFailureKind::Other;
    const QString code = e.nativeErrorCode();
    // PostgreSQL: lock_not_available (a lock wait ran out), deadlock_detected.
    if (code == QLatin1String("55P03") || code == QLatin1String("40P01"))
        return DbFailureKind::Busy;
    // PostgreSQL: connection exceptions, and the server shutting down or restarting.
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") || code == QLatin1String("57P02")
        || code == QLatin1String("57P03"))
        return DbFailureKind::Lost;
    const QString text = e.databaseText() + QLatin1Char(' ') + e.driverText();
    // SQLite: SQLITE_BUSY and SQLITE_LOCKED, primary or extended codes.
    bool numeric = false;
    const int n = code.toInt(&numeric);
    if (numeric && ((n & 0xff) == 5 || (n & 0xff) == 6) && !code.isEmpty()
        && (text.contains(QLatin1String("locked"), Qt::CaseInsensitive) || text.contains(QLatin1String("busy"), Qt::CaseInsensitive)))
        return DbFailureKind::Busy;
    for (const char *busy : {"database is locked", "database table is locked", "lock timeout", "deadlock detected",
                             "could not obtain lock"})
        if (text.contains(QLatin1String(busy), Qt::CaseInsensitive))
            return DbFailureKind::Busy;
    for (const char *lost : {"server closed the connection", "no connection to the server", "terminating connection",
                             "connection to server", "could not receive data from server", "could not send data to server",
                             "connection is bad", "SSL SYSCALL error", "没有打开的数据库连接"})
        if (text.contains(QLatin1String(lost), Qt::CaseInsensitive) || text.contains(QString::fromUtf8(lost)))
            return DbFailureKind::Lost;
    // (The type of the error says nothing: both drivers give failed fetches ConnectionError.)
    return DbFailureKind::Other;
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
    const bool worked = reopenDataConnection(&error);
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
