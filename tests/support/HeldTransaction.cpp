/*
 * Runs another workstation's transaction on a worker thread that has a connection of its own, and
 * lets the test thread wait for each stage of it. The constructor starts the thread at once. State
 * is shared by both threads and holds the stage and the failure text under a mutex; waitBegun and
 * waitEnded block on its wait condition. The destructor joins the thread, so the transaction has
 * always ended before the object is gone.
 */
#include "support/HeldTransaction.h"

#include "core/Connection.h"
#include "core/Sql.h"

#include <QMutex>
#include <QSqlError>
#include <QThread>
#include <QWaitCondition>

struct HeldTransaction::State
{
    QMutex lock;
    QWaitCondition changed;
    // A stage moves forward or to -1. waitFor treats -1 as final, so a failure releases every
    // waiter at once.
    int stage = 0; // 0 beginning, 1 begun, 2 ended, -1 failed
    QString why;

    void set(int s, const QString &text = {})
    {
        QMutexLocker hold(&lock);
        stage = s;
        if (!text.isEmpty())
            why = text;
        changed.wakeAll();
    }
    // Waits until the stage is at least `s` (or failed): whether it reached it.
    bool waitFor(int s)
    {
        QMutexLocker hold(&lock);
        // Thirty seconds with no change of stage gives up and returns false, even if the thread is
        // still running.
        while (stage >= 0 && stage < s)
            if (!changed.wait(&lock, 30000))
                return false;
        return stage >= s;
    }
};

HeldTransaction::HeldTransaction(const TestDb &db, const QStringList &statements, int holdMs, bool commit)
    : HeldTransaction(
          db,
          [statements](const QSqlDatabase &con) {
              for (const QString &s : statements)
                  if (!execSql(con, s))
                      return false;
              return true;
          },
          holdMs, commit)
{
}

HeldTransaction::HeldTransaction(const TestDb &db, Work work, int holdMs, bool commit) : m_state(std::make_shared<State>())
{
    const QString connectString = db.connectString();
    // The thread captures this shared_ptr copy, not `this`, so it reaches State without touching
    // the HeldTransaction object.
    std::shared_ptr<State> state = m_state;
    m_thread.reset(QThread::create([=] {
        const QString name = uniqueConnectionName(QStringLiteral("held"));
        {
            QSqlError error;
            if (!openNamedConnection(name, connectString, &error)) {
                state->set(-1, QStringLiteral("no connection: ") + sqlErrorText(error));
            } else {
                QSqlDatabase con = QSqlDatabase::database(name, false);
                if (!con.transaction()) {
                    state->set(-1, QStringLiteral("no transaction: ") + sqlErrorText(con.lastError()));
                } else if (!work(con)) {
                    // The error text is taken before rollback(), which may replace lastError().
                    const QString text = sqlErrorText(con.lastError());
                    con.rollback();
                    state->set(-1, QStringLiteral("its part failed: ") + text);
                } else {
                    state->set(1);
                    // The locks taken by the work stay held for holdMs while the test thread runs
                    // the program's action.
                    QThread::msleep(holdMs);
                    const bool ended = commit ? con.commit() : con.rollback();
                    if (ended)
                        state->set(2);
                    else
                        state->set(-1, QStringLiteral("could not end: ") + sqlErrorText(con.lastError()));
                }
            }
        }
        dropConnection(name);
    }));
    m_thread->start();
}

HeldTransaction::~HeldTransaction()
{
    m_thread->wait();
}

bool HeldTransaction::waitBegun()
{
    return m_state->waitFor(1);
}

bool HeldTransaction::waitEnded()
{
    const bool ended = m_state->waitFor(2);
    m_thread->wait();
    return ended;
}

QString HeldTransaction::why() const
{
    QMutexLocker hold(&m_state->lock);
    return m_state->why;
}
