#pragma once
#include "support/TestDb.h"
#include "support/ScriptedDialogs.h"

#include "core/Sql.h"

#include <QSqlDatabase>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QThread;

// Another workstation: a connection of its own to the test database, with a short lock wait
// of its own, so that a check of whether it can write answers at once.
class SecondWorkstation
{
public:
    explicit SecondWorkstation(const TestDb &db, int lockWaitMs = 300);
    ~SecondWorkstation();
    SecondWorkstation(const SecondWorkstation &) = delete;
    SecondWorkstation &operator=(const SecondWorkstation &) = delete;

    bool ok() const { return m_ok; }
    QSqlDatabase connection() const;
    SqlResult exec(const QString &sql) const;

    // Holds the table until release(), as another workstation writing it does (its rows can
    // still be read; SQLite: the file's write lock), or, with readsToo, as a program that
    // rebuilds it does (nothing can read it either; SQLite: the whole file).
    bool hold(const QString &table, bool readsToo = false);
    void release();

private:
    QString m_name;
    bool m_postgres = false;
    bool m_ok = false;
    bool m_holding = false;
};

// Another workstation that saves while the program writes: from a thread of its own it watches
// until a write step of the program holds `table` (PostgreSQL: a write lock on it granted to
// another session; SQLite: the file's write lock), then runs `save` in a write step of its own
// that locks `savedTable`,
// which waits for the program's lock wait (as set when start() is called) at most. It tells
// whether it saw the table held, how its save ended and how long the save took.
class SaveWhileHeld
{
public:
    SaveWhileHeld(const TestDb &db, const QString &heldTable, const QString &savedTable, const SqlStatement &save);
    ~SaveWhileHeld();
    SaveWhileHeld(const SaveWhileHeld &) = delete;
    SaveWhileHeld &operator=(const SaveWhileHeld &) = delete;

    void start();
    // Once the program's action is over: stops the watch when it never saw the table held, and
    // waits for the save to end. True when the save ran (whatever its outcome).
    bool finish();
    bool seen() const { return m_seen; }
    // "stored", or why the save stored nothing.
    QString outcome() const { return m_outcome; }
    qint64 saveMs() const { return m_saveMs; }

private:
    QString m_connectString;
    bool m_postgres = false;
    QString m_table;
    QString m_savedTable;
    SqlStatement m_save;
    std::atomic<bool> m_over = false;
    std::atomic<bool> m_seen = false;
    QString m_outcome;
    qint64 m_saveMs = -1;
    std::unique_ptr<QThread> m_thread;
};

// The test dialogs with a step run at every message, before it is recorded: what another
// workstation sees while the box is up.
class WatchingDialogs : public Dialogs
{
public:
    std::function<void(const QString &text, MsgButtons buttons)> whileShown;

    MsgResult message(const QString &text, const QString &title, MsgIcon icon, MsgButtons buttons) override;
    bool inputText(const QString &prompt, const QString &title, const QString &defaultText, QString *answer) override;
    bool inputPassword(const QString &prompt, const QString &title, QString *answer) override;
    bool inputLogin(const QString &prompt, const QString &title, QString *user, QString *password) override;
    QString openFileName(const QString &title, const QString &dir, const QString &filter) override;
    QString saveFileName(const QString &title, const QString &dir, const QString &filter) override;
};

// A stand-in for the network between the program and the private PostgreSQL server: it listens
// on TCP loopback and forwards each connection to the server's Unix socket. It can drop the
// server's answer to one chosen statement (the statement itself reaches the server and runs;
// then both ends are cut), and it can play a server that is down.
class PgProxy
{
public:
    PgProxy();
    ~PgProxy();
    PgProxy(const PgProxy &) = delete;
    PgProxy &operator=(const PgProxy &) = delete;

    bool ok() const;
    int port() const;
    // "127.0.0.1:<port>", as an account set names its server.
    QString server() const;
    // A server account set's connection string for a database of the private server, through
    // the proxy.
    QString connectString(const QString &database) const;

    // The next simple query whose text holds `marker` is passed on, the server's answer to it
    // read and thrown away, and the connection cut.
    void dropAnswerTo(const QByteArray &marker);
    // How many answers were dropped so far.
    int dropped() const;
    // Down: every open connection is cut and new ones are closed at once. refuseNew: only new
    // connections are closed; those open go on.
    void setDown(bool down);
    void setRefuseNew(bool refuse);
    // Paused: a stalled link. Nothing is passed on either way, yet every connection stays open
    // and new ones are taken (the far end's kernel still acknowledges), so the program sees
    // neither an answer nor an error.
    void setPaused(bool paused);

private:
    struct State;
    State *d;
};

namespace fxtest {
// Lets the user's action that just ran end, as the event loop does between two clicks.
void endAction();
// Runs a step the way the program runs a user's action: dispatched from the event loop, so
// that a busy or lost failure is told once per action and later reads of it give up at once.
void userAction(const std::function<void()> &action);

// Stops the test run's private PostgreSQL server at once (as a crash does) and starts it
// again; every open connection of the program is then broken. False, with *why, when it
// could not be done.
bool restartPgServer(QString *why);
}
