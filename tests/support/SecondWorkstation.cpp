/*
 * Test helpers that play other parties against the program's database. SecondWorkstation keeps a
 * named connection of its own and can hold a lock inside an open transaction. SaveWhileHeld waits
 * on a thread until another connection holds a write lock, then saves through WriteStep.
 * WatchingDialogs calls a hook on each message and passes every call to the scripted dialogs.
 * PgProxy forwards loopback TCP connections to the PostgreSQL Unix socket and can drop an answer,
 * stall, refuse or cut them; the fxtest functions restart that server and run user actions in an
 * event loop.
 */
#include "support/SecondWorkstation.h"

#include "core/Connection.h"
#include "core/WriteStep.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QProcess>
#include <QStandardPaths>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

SecondWorkstation::SecondWorkstation(const TestDb &db, int lockWaitMs)
    : m_name(uniqueConnectionName(QStringLiteral("second"))), m_postgres(db.isPostgres())
{
    if (!openNamedConnection(m_name, db.connectString())) {
        qWarning("the second workstation could not connect");
        return;
    }
    // When the connection cannot open, or the wait cannot be set, m_ok stays false. lockWaitMs
    // bounds how long this connection waits for another's locks: lock_timeout on PostgreSQL,
    // busy_timeout on SQLite, both in milliseconds.
    m_ok = fxtest::runSql(m_postgres ? QStringLiteral("SET lock_timeout = %1").arg(lockWaitMs)
                                     : QStringLiteral("PRAGMA busy_timeout = %1").arg(lockWaitMs),
                          {}, connection());
}

// The held table name is lowercased to match pg_class.relname, where PostgreSQL stores unquoted
// names in lower case. The saved table keeps its case for WriteStep.
SaveWhileHeld::SaveWhileHeld(const TestDb &db, const QString &heldTable, const QString &savedTable, const SqlStatement &save)
    : m_connectString(db.connectString()), m_postgres(db.isPostgres()), m_table(heldTable.toLower()), m_savedTable(savedTable),
      m_save(save)
{
}

SaveWhileHeld::~SaveWhileHeld()
{
    // finish() joins the thread, so the thread's `this` capture never outlives the object.
    finish();
}

void SaveWhileHeld::start()
{
    m_thread.reset(QThread::create([this] {
        const QString name = uniqueConnectionName(QStringLiteral("saving"));
        {
            if (!openNamedConnection(name, m_connectString)) {
                m_outcome = QStringLiteral("no connection");
            } else {
                const QSqlDatabase db = QSqlDatabase::database(name, false);
                // This wait is restored as busy_timeout after each SQLite probe, so the save
                // itself waits as the connection normally would.
                const int wait = lockWaitMs();
                // The loop polls every 2 ms until another connection's lock is seen or finish()
                // sets m_over. When m_over comes first, no save is made.
                while (!m_over && !m_seen) {
                    if (m_postgres) {
                        // On PostgreSQL, the lock counts as held when another backend in this
                        // database has been granted a table lock of one of these write-taking
                        // modes on the table.
                        m_seen = !RecordSet::query(db,
                                                   QStringLiteral("SELECT 1 FROM pg_locks l JOIN pg_class c ON c.oid = l.relation "
                                                                  "WHERE c.relname = ? AND l.granted AND l.pid <> pg_backend_pid() "
                                                                  "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                                                                  "AND l.mode IN ('ShareRowExclusiveLock', 'ExclusiveLock', "
                                                                  "'AccessExclusiveLock', 'RowExclusiveLock')"),
                                                   {m_table})
                                        .isEmpty();
                    } else {
                        // The file's write lock is held when a write cannot begin at once.
                        execSql(db, QStringLiteral("PRAGMA busy_timeout = 0"));
                        const SqlResult probe = execSql(db, QStringLiteral("BEGIN IMMEDIATE"));
                        // A probe that succeeds is rolled back at once, so the probe never keeps
                        // the lock it tests for.
                        if (probe)
                            execSql(db, QStringLiteral("ROLLBACK"));
                        execSql(db, QStringLiteral("PRAGMA busy_timeout = %1").arg(wait));
                        m_seen = !probe;
                    }
                    if (!m_seen)
                        QThread::msleep(2);
                }
                if (m_seen) {
                    // The time covers the whole save, including any wait for the held lock, so
                    // m_saveMs shows how long the save was blocked.
                    QElapsedTimer t;
                    t.start();
                    WriteStep step(db);
                    step.lock({m_savedTable});
                    step.exec(m_save, WriteStep::Keyed);
                    // m_outcome becomes "stored" on Done; otherwise it holds the step's error
                    // text.
                    const bool stored = step.finish() == WriteStep::Outcome::Done;
                    m_saveMs = t.elapsed();
                    m_outcome = stored ? QStringLiteral("stored") : sqlErrorText(step.failure());
                }
            }
        }
        dropConnection(name);
    }));
    m_thread->start();
}

bool SaveWhileHeld::finish()
{
    // With no thread (never started, or already finished) this returns false, so a second call, or
    // the destructor after an explicit finish, does nothing.
    if (!m_thread)
        return false;
    // This is set before the join so that a thread still polling for the lock leaves its loop. A
    // save already under way runs to its end.
    m_over = true;
    m_thread->wait();
    m_thread.reset();
    // True when the other lock was seen, whether or not the save then stored.
    return m_seen;
}

SecondWorkstation::~SecondWorkstation()
{
    // The hold is released before the connection is dropped, since release() needs the open
    // connection to roll back.
    release();
    dropConnection(m_name);
}

QSqlDatabase SecondWorkstation::connection() const
{
    return QSqlDatabase::database(m_name, false);
}

SqlResult SecondWorkstation::exec(const QString &sql) const
{
    return execSql(connection(), sql);
}

bool SecondWorkstation::hold(const QString &table, bool readsToo)
{
    if (m_postgres) {
        QSqlDatabase db = connection();
        // On PostgreSQL the lock lives inside a transaction. readsToo takes ACCESS EXCLUSIVE,
        // which also blocks plain reads; EXCLUSIVE still lets reads through.
        m_holding = db.transaction();
        return m_holding
            && fxtest::runSql(QStringLiteral("LOCK TABLE %1 IN %2 MODE").arg(table, readsToo ? QStringLiteral("ACCESS EXCLUSIVE") : QStringLiteral("EXCLUSIVE")),
                              {}, db);
    }
    // SQLite has no table lock, so the transaction takes the database's lock instead and `table`
    // is not used. readsToo asks for BEGIN EXCLUSIVE rather than BEGIN IMMEDIATE.
    m_holding = fxtest::runSql(readsToo ? QStringLiteral("BEGIN EXCLUSIVE") : QStringLiteral("BEGIN IMMEDIATE"), {}, connection());
    return m_holding;
}

void SecondWorkstation::release()
{
    QSqlDatabase db = connection();
    // With no hold, or with the connection already closed, nothing is rolled back. So release()
    // may run twice, as it does in the destructor after an explicit release.
    if (!m_holding || !db.isOpen())
        return;
    m_holding = false;
    if (m_postgres)
        db.rollback();
    else
        execSql(db, QStringLiteral("ROLLBACK"));
}

MsgResult WatchingDialogs::message(const QString &text, const QString &title, MsgIcon icon, MsgButtons buttons)
{
    // whileShown runs before the scripted answer, while the program waits on the message, so a
    // test can act at exactly that moment.
    if (whileShown)
        whileShown(text, buttons);
    return scriptedDialogs().message(text, title, icon, buttons);
}

bool WatchingDialogs::inputText(const QString &prompt, const QString &title, const QString &defaultText, QString *answer)
{
    // The other calls reach the scripted dialogs unchanged and are recorded there.
    return scriptedDialogs().inputText(prompt, title, defaultText, answer);
}

bool WatchingDialogs::inputPassword(const QString &prompt, const QString &title, QString *answer)
{
    return scriptedDialogs().inputPassword(prompt, title, answer);
}

bool WatchingDialogs::inputLogin(const QString &prompt, const QString &title, QString *user, QString *password)
{
    return scriptedDialogs().inputLogin(prompt, title, user, password);
}

QString WatchingDialogs::openFileName(const QString &title, const QString &dir, const QString &filter)
{
    return scriptedDialogs().openFileName(title, dir, filter);
}

QString WatchingDialogs::saveFileName(const QString &title, const QString &dir, const QString &filter)
{
    return scriptedDialogs().saveFileName(title, dir, filter);
}

bool fxtest::restartPgServer(QString *why)
{
    // The server's data folder is taken to be "data" inside the socket folder named by
    // FAIRDEX_PG_HOST.
    const QString socketDir = qEnvironmentVariable("FAIRDEX_PG_HOST");
    const QString data = socketDir + QStringLiteral("/data");
    if (socketDir.isEmpty() || !QDir(data).exists()) {
        *why = QStringLiteral("no private server folder: ") + data;
        return false;
    }
    QStringList bins = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (bins.isEmpty()) {
        *why = QStringLiteral("no PostgreSQL programs");
        return false;
    }
    // The folders are sorted by name, and pg_ctl is taken from the last one.
    const QString pgCtl = QStringLiteral("/usr/lib/postgresql/") + bins.last() + QStringLiteral("/bin/pg_ctl");
    QStringList args{pgCtl, QStringLiteral("-D"), data, QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
                     QStringLiteral("restart")};
    QString program = args.takeFirst();
    // As root, pg_ctl is started through runuser as the postgres user, since PostgreSQL refuses to
    // run as root. The command becomes runuser -u postgres -- <pg_ctl> -D <data> -m immediate -w
    // restart.
    if (::getuid() == 0) {
        args.prepend(program);
        args.prepend(QStringLiteral("--"));
        args.prepend(QStringLiteral("postgres"));
        args.prepend(QStringLiteral("-u"));
        program = QStringLiteral("runuser");
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // With -w, pg_ctl waits until the server is up again. A minute without finishing, a crash or a
    // nonzero exit counts as failure, and the merged output becomes the reason.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *why = QStringLiteral("pg_ctl restart failed: ") + QString::fromLocal8Bit(p.readAll());
        return false;
    }
    // The test's own connections (the administrative one that drops the test database) are
    // opened again; the program's data connection is left to the program.
    for (const QString &name : QSqlDatabase::connectionNames()) {
        if (name == QLatin1String(kDataConnection))
            continue;
        QSqlDatabase db = QSqlDatabase::database(name, false);
        // Only open QPSQL connections are reopened, since an immediate restart has ended their
        // server sessions.
        if (db.driverName() == QLatin1String("QPSQL") && db.isOpen()) {
            db.close();
            db.open();
        }
    }
    return true;
}

// ---- PgProxy ----------------------------------------------------------------------------------

struct PgProxy::State
{
    // One forwarded connection. The client's bytes are read as the protocol's messages, so that
    // a chosen simple query ('Q') is recognised; after it the server's messages are read up to
    // ReadyForQuery ('Z') and dropped.
    struct Pair
    {
        int client = -1;
        int server = -1;
        QByteArray fromClient; // not yet whole messages
        bool startup = true;   // the first messages have no type byte
        // Set once the marked query has been passed on. From then on the server's bytes are held
        // back until ReadyForQuery.
        bool dropping = false;
        QByteArray fromServer; // while dropping
    };

    int listener = -1;
    int port = 0;
    std::thread thread;
    std::atomic<bool> stop{false};
    // down cuts every pair and refuses new clients; refuseNew only refuses new clients; paused
    // leaves both ends unread.
    std::atomic<bool> down{false};
    std::atomic<bool> refuseNew{false};
    std::atomic<bool> paused{false};
    // Counts the answers thrown away, each of which ends with a cut pair.
    std::atomic<int> dropped{0};
    std::atomic<int> rounds{0}; // turns of the forwarding loop
    // Guards only marker, which the test thread sets while the loop reads it. The flags are
    // atomics, and only the loop thread touches pairs.
    std::mutex lock;
    QByteArray marker;
    std::string socketPath;
    std::vector<Pair> pairs;

    static void closePair(Pair &p)
    {
        if (p.client >= 0)
            ::close(p.client);
        if (p.server >= 0)
            ::close(p.server);
        p.client = p.server = -1;
    }

    // Connects to the server's Unix socket at socketPath; returns -1 when that fails.
    int connectServer() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // strncpy into the zeroed address, with one byte held back, keeps the path terminated; a
        // longer path is cut short.
        std::strncpy(addr.sun_path, socketPath.c_str(), sizeof(addr.sun_path) - 1);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    static bool sendAll(int fd, const char *data, qsizetype n)
    {
        while (n > 0) {
            // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. A short
            // write carries on from where it stopped.
            const ssize_t w = ::send(fd, data, size_t(n), MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            data += w;
            n -= w;
        }
        return true;
    }

    static quint32 be32(const char *p)
    {
        // Reads a big-endian 32-bit value; the bytes 00 00 00 08 give 8.
        return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8) | quint32(quint8(p[3]));
    }

    // Passes the client's whole messages on; false when the pair is to be cut.
    bool fromClient(Pair &p, const char *data, qsizetype n)
    {
        p.fromClient.append(data, n);
        for (;;) {
            if (p.startup) {
                // A start-up message is a length that counts itself, followed by a 4-byte code.
                // Eight bytes are needed before both can be read.
                if (p.fromClient.size() < 8)
                    return true;
                const quint32 len = be32(p.fromClient.constData());
                if (quint32(p.fromClient.size()) < len)
                    return true;
                const quint32 code = be32(p.fromClient.constData() + 4);
                // SSL and GSS requests come before the real start-up message.
                if (code != 80877103u && code != 80877104u)
                    p.startup = false;
                if (!sendAll(p.server, p.fromClient.constData(), len))
                    return false;
                p.fromClient.remove(0, len);
                continue;
            }
            if (p.fromClient.size() < 5)
                return true;
            // After start-up, each message is a type byte and then a length that counts itself but
            // not the type byte, hence the +1. A 'Q' with length 13 takes 14 bytes.
            const quint32 len = be32(p.fromClient.constData() + 1) + 1;
            if (quint32(p.fromClient.size()) < len)
                return true;
            const QByteArray message = p.fromClient.left(len);
            p.fromClient.remove(0, len);
            bool drop = false;
            {
                std::lock_guard<std::mutex> g(lock);
                // Only a simple query holding the marker matches, and the marker is cleared on the
                // first match, so each dropAnswerTo drops the answer to one query.
                if (message.at(0) == 'Q' && !marker.isEmpty() && message.contains(marker)) {
                    drop = true;
                    marker.clear();
                }
            }
            // The marked query still reaches the server; only its answer is held back.
            if (!sendAll(p.server, message.constData(), message.size()))
                return false;
            if (drop) {
                p.dropping = true;
                p.fromServer.clear();
            }
        }
    }

    // Passes the server's bytes on, or reads them to the end of the dropped answer; false when
    // the pair is to be cut.
    bool fromServer(Pair &p, const char *data, qsizetype n)
    {
        if (!p.dropping)
            return sendAll(p.client, data, n);
        p.fromServer.append(data, n);
        qsizetype at = 0;
        // Walks whole messages from the start of the kept bytes, looking for ReadyForQuery. An
        // incomplete message waits for more bytes.
        while (p.fromServer.size() - at >= 5) {
            const quint32 len = be32(p.fromServer.constData() + at + 1) + 1;
            if (quint32(p.fromServer.size() - at) < len)
                break;
            if (p.fromServer.at(at) == 'Z') {
                ++dropped;
                return false; // answered in full, and thrown away: cut both ends
            }
            at += len;
        }
        return true;
    }

    void run()
    {
        char buffer[65536];
        while (!stop) {
            ++rounds;
            // The list is rebuilt each turn. Index 0 is the listener, and pair i has its client at
            // 1+2i and its server at 2+2i.
            std::vector<pollfd> fds;
            fds.push_back({listener, POLLIN, 0});
            // Paused: what either end sends waits unread.
            if (!paused) {
                for (const Pair &p : pairs) {
                    fds.push_back({p.client, POLLIN, 0});
                    fds.push_back({p.server, POLLIN, 0});
                }
            }
            // The 50 ms timeout makes the loop turn even when nothing arrives, so stop and the
            // other flags are seen and rounds advances.
            if (::poll(fds.data(), nfds_t(fds.size()), 50) < 0)
                continue;
            // The pairs are cut after poll, so bytes already waiting on them are thrown away, not
            // forwarded.
            if (down) {
                for (Pair &p : pairs)
                    closePair(p);
                pairs.clear();
            }
            if (fds[0].revents & POLLIN) {
                const int c = ::accept(listener, nullptr, nullptr);
                if (c >= 0) {
                    // A client accepted while down or refusing is closed at once, so its
                    // connection attempt fails.
                    const int srv = down || refuseNew ? -1 : connectServer();
                    if (srv < 0) {
                        ::close(c);
                    } else {
                        Pair p;
                        p.client = c;
                        p.server = srv;
                        pairs.push_back(p);
                    }
                }
            }
            // The bound on fds.size() skips a pair accepted this turn, and every pair while
            // paused, since their descriptors were not polled.
            for (size_t i = 0; i < pairs.size() && 1 + 2 * i + 1 < fds.size(); ++i) {
                Pair &p = pairs[i];
                bool alive = true;
                if (fds[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t r = ::recv(p.client, buffer, sizeof(buffer), 0);
                    // A recv of 0 (the peer closed) or an error cuts the pair, as a failed forward
                    // does.
                    alive = r > 0 && fromClient(p, buffer, r);
                }
                if (alive && (fds[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t r = ::recv(p.server, buffer, sizeof(buffer), 0);
                    alive = r > 0 && fromServer(p, buffer, r);
                }
                if (!alive)
                    closePair(p);
            }
            // closePair set client to -1, which marks the pair for removal here.
            pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const Pair &p) { return p.client < 0; }), pairs.end());
        }
        for (Pair &p : pairs)
            closePair(p);
    }
};

PgProxy::PgProxy() : d(new State)
{
    // The proxy forwards to the private server's socket, named .s.PGSQL.<port> in the
    // FAIRDEX_PG_HOST folder, as PostgreSQL names its sockets.
    d->socketPath = (qEnvironmentVariable("FAIRDEX_PG_HOST") + QStringLiteral("/.s.PGSQL.") + qEnvironmentVariable("FAIRDEX_PG_PORT"))
                        .toStdString();
    d->listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back.
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    if (d->listener < 0 || ::bind(d->listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0
        || ::listen(d->listener, 16) != 0 || ::getsockname(d->listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return;
    d->port = ntohs(addr.sin_port);
    d->thread = std::thread([this] { d->run(); });
}

PgProxy::~PgProxy()
{
    // stop ends the loop within one poll timeout. The listener is closed only after the join,
    // because the loop still polls it.
    d->stop = true;
    if (d->thread.joinable())
        d->thread.join();
    if (d->listener >= 0)
        ::close(d->listener);
    delete d;
}

bool PgProxy::ok() const
{
    return d->port > 0;
}

int PgProxy::port() const
{
    return d->port;
}

QString PgProxy::server() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(d->port);
}

QString PgProxy::connectString(const QString &database) const
{
    // Clients reach the server through the proxy's loopback port, using the tests' PostgreSQL
    // user.
    return serverConnectString(server(), TestDb::pgUser(), QStringLiteral("TEST"), database);
}

void PgProxy::dropAnswerTo(const QByteArray &marker)
{
    std::lock_guard<std::mutex> g(d->lock);
    // Replaces any marker not yet matched. An empty marker matches nothing.
    d->marker = marker;
}

int PgProxy::dropped() const
{
    return d->dropped;
}

// Returns once the forwarding loop has seen the change (the cut connections are closed): two
// turns of the loop, each at most 50 ms on a quiet machine; the bound is for a stuck loop.
static void settle(const std::atomic<int> &rounds)
{
    const int seen = rounds;
    const QDeadlineTimer bound(60000);
    // Two turns are needed because the first may have begun before the flag changed.
    while (rounds < seen + 2 && !bound.hasExpired())
        QThread::msleep(5);
    if (rounds < seen + 2)
        qWarning("the proxy's forwarding loop did not turn within a minute");
}

void PgProxy::setDown(bool down)
{
    d->down = down;
    // Each setter returns only after the loop has seen the new value, so the test's next step
    // meets the changed proxy.
    settle(d->rounds);
}

void PgProxy::setRefuseNew(bool refuse)
{
    d->refuseNew = refuse;
    settle(d->rounds);
}

void PgProxy::setPaused(bool paused)
{
    d->paused = paused;
    settle(d->rounds);
}

void fxtest::endAction()
{
    QCoreApplication::processEvents();
    // A second pass handles events that the handlers of the first pass posted.
    QCoreApplication::processEvents();
}

void fxtest::userAction(const std::function<void()> &action)
{
    QEventLoop loop;
    // The action runs inside a running event loop, as a user's click does, so code that checks for
    // or nests event loops behaves as it does in the program. endAction then handles what the
    // action left queued.
    QTimer::singleShot(0, &loop, [&] {
        action();
        loop.quit();
    });
    loop.exec();
    endAction();
}
