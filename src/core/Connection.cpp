#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Deadlines.h"
#include "core/BaseMdl.h"
#include "core/Dialect.h"
#include "core/NativeFetch.h"
#include "core/Sql.h"
#include "platform/Dialogs.h"
#include "platform/Home.h"
#include "platform/ServerLogin.h"

#include <QAtomicInt>
#include <QHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUrl>

namespace {

QString partOf(const QString &cs, const QString &key)
{
    // key=value; pairs, keys without regard to case; a value runs to the next ";".
    const QStringList parts = cs.split(QLatin1Char(';'));
    for (const QString &p : parts) {
        const int eq = p.indexOf(QLatin1Char('='));
        if (eq > 0 && p.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return p.mid(eq + 1);
    }
    return {};
}

// A refusal that another login name or password may mend: the prompt asks for both.
bool needsLogin(const QSqlError &e)
{
    static const QRegularExpression missingRole(QStringLiteral("role \"[^\"]*\" does not exist"));
    const QString t = e.text();
    return t.contains(QLatin1String("no password supplied"), Qt::CaseInsensitive)
        || t.contains(QLatin1String("password authentication failed"), Qt::CaseInsensitive)
        || t.contains(missingRole);
}

// The schema of the program's tables per connection name, as found at its opening.
QHash<QString, QString> &programSchemas()
{
    static QHash<QString, QString> table;
    return table;
}

// A statement of a server connection's set-up, run through the engine's own client where
// there is one (PostgreSQL), under the wait for the server's answer: a link that stalls right
// after it opened is given up, not waited on for ever as the driver's own run would. Through
// ODBC the driver runs it. The first value of its first row, if any, goes to *first.
bool setUpStatement(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {},
                    QVariant *first = nullptr, QSqlError *error = nullptr)
{
    nativefetch::Rows rows;
    const nativefetch::Outcome outcome = nativefetch::query(db, sql, params, &rows);
    if (outcome != nativefetch::Outcome::NotNative) {
        if (outcome == nativefetch::Outcome::Failed) {
            if (error)
                *error = rows.error;
            return false;
        }
        if (first)
            *first = rows.count > 0 && rows.store ? rows.store->value(0, 0) : QVariant();
        return true;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    for (int i = 0; ok && i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    ok = ok && q.exec();
    if (ok && first)
        *first = q.next() ? q.value(0) : QVariant();
    if (!ok && error)
        *error = q.lastError();
    q.finish();
    return ok;
}

// Where the database keeps the program's tables: the schema of its field dictionary; where
// several schemas hold a table of that name, the one the database's owner made.
QString findProgramSchema(const QSqlDatabase &db)
{
    QVariant schema;
    if (!setUpStatement(
            db,
            QStringLiteral(
                "SELECT n.nspname FROM pg_catalog.pg_class c "
                "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                "JOIN pg_catalog.pg_database d ON d.datname = pg_catalog.current_database() "
                "WHERE c.relname = 'pub_fieldinfo' AND c.relkind = 'r' AND n.nspname NOT LIKE 'pg\\_%' "
                "ORDER BY c.relowner = d.datdba DESC, n.nspowner = d.datdba DESC, n.nspname = 'public' DESC, n.nspname "
                "LIMIT 1"),
            {}, &schema))
        return {};
    return schema.toString();
}

// Every statement the program writes without a schema names the program's own objects: the
// search path is the program's schema alone (with the session's temporary tables before it,
// as always), whatever the login's or the database's default puts first.
void pinSearchPath(const QSqlDatabase &db, const QString &schema)
{
    if (schema.isEmpty())
        return;
    QSqlError error;
    if (!setUpStatement(db, QStringLiteral("SELECT pg_catalog.set_config('search_path', pg_catalog.quote_ident(?), false)"),
                        {schema}, nullptr, &error))
        qWarning("search_path: %s", qPrintable(error.text()));
}
} // namespace

QString withServerUser(const QString &connectString, const QString &user)
{
    const ConnectInfo info = parseConnectString(connectString);
    if (info.kind != SuitKind::Server)
        return connectString;
    return serverConnectString(info.server, user, partOf(connectString, QStringLiteral("WSID")), info.database);
}

bool isValidLoginName(const QString &user)
{
    // The name is a part of the stored connection string, whose parts end at ";" and "=".
    for (const QChar c : user)
        if (c == QLatin1Char(';') || c == QLatin1Char('=') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

// A login name that the user gave at the password prompt stays with every account set of
// this connection string, and with the current one, so that the next sign-in proposes it.
static void keepServerUser(const QString &connectString, const QString &user)
{
    if (!isValidLoginName(user))
        return;
    const QString updated = withServerUser(connectString, user);
    const QSqlDatabase cfg = configConnection();
    if (cfg.isOpen())
        execSql(cfg, QStringLiteral("UPDATE SuitList SET ConnectString = ? WHERE ConnectString = ?"),
                {updated, connectString});
    if (gConnectString == connectString)
        gConnectString = updated;
}

static bool openNamedConnectionAs(const QString &name, const QString &connectString, QSqlError *error);

void splitServerName(const QString &server, QString *host, int *port)
{
    *host = server.trimmed();
    *port = -1;
    int sep = host->lastIndexOf(QLatin1Char(','));
    if (sep < 0)
        sep = host->lastIndexOf(QLatin1Char(':'));
    if (sep > 0) {
        bool ok = false;
        const int p = host->mid(sep + 1).toInt(&ok);
        if (ok && p > 0 && p < 65536) {
            *port = p;
            host->truncate(sep);
        }
    }
}

ConnectInfo parseConnectString(const QString &connectString)
{
    ConnectInfo info;
    const QString driver = partOf(connectString, QStringLiteral("Driver"));
    const QString dbq = partOf(connectString, QStringLiteral("DBQ"));
    if (!dbq.isEmpty() || driver.contains(QLatin1String("Access"), Qt::CaseInsensitive)) {
        info.kind = SuitKind::File;
        // A relative file is in the program's home, so a moved or copied home still opens.
        info.path = !dbq.isEmpty() && QFileInfo(dbq).isRelative() ? homeFile(dbq) : dbq;
        return info;
    }
    if (driver.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive)
        || connectString.contains(QLatin1String("SERVER="), Qt::CaseInsensitive)) {
        info.kind = SuitKind::Server;
        info.server = partOf(connectString, QStringLiteral("SERVER"));
        splitServerName(info.server, &info.host, &info.port);
        info.user = partOf(connectString, QStringLiteral("UID"));
        // The database name is everything after the first "DATABASE=": it is the last part.
        const int at = connectString.indexOf(QLatin1String("DATABASE="), 0, Qt::CaseInsensitive);
        if (at >= 0)
            info.database = connectString.mid(at + 9);
        return info;
    }
    info.kind = SuitKind::DataSource;
    info.dsn = connectString.trimmed();
    return info;
}

QString fileConnectString(const QString &path)
{
    return QStringLiteral("DBQ=") + path
        + QStringLiteral(";Driver={Microsoft Access Driver (*.mdb)};DriverId=281;FIL=MS Access;"
                         "MaxBufferSize=2048;MaxScanRows=8;PageTimeout=5;SafeTransactions=0;Threads=3;"
                         "UID=admin;UserCommitSync=Yes;");
}

QString serverConnectString(const QString &server, const QString &user, const QString &workstation,
                            const QString &database)
{
    return QStringLiteral("DRIVER={SQL Server};SERVER=") + server + QStringLiteral(";UID=") + user
        + QStringLiteral(";PWD=;WSID=") + workstation + QStringLiteral(";DATABASE=") + database;
}

QString uniqueConnectionName(const QString &prefix)
{
    static QAtomicInt counter;
    return prefix + QLatin1Char('_') + QString::number(counter.fetchAndAddRelaxed(1) + 1);
}

void dropConnection(const QString &name)
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool openExistingSqlite(const QString &name, const QString &path, QSqlError *error)
{
    dropConnection(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(lockWaitMs()));
    db.setDatabaseName(QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
    if (!db.open()) {
        if (error)
            *error = db.lastError();
        return false;
    }
    // A file that is not a database opens without complaint; reading tells.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        if (error)
            *error = probe.lastError();
        probe.finish();
        db.close();
        return false;
    }
    probe.finish();
    QSqlQuery(db).exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    return true;
}

// What every freshly opened connection gets before its first statement.
static bool setUpOpened(QSqlDatabase db, QSqlError *error)
{
    // Literals the program writes double their quotes and nothing else: on PostgreSQL a
    // backslash must stay an ordinary character whatever the server's configuration says. The
    // direct driver asks for it when it connects (it reads the setting once, at the start, to
    // escape bound values); a data source's driver follows the server's reports of it.
    if (SqlDialect::engineOf(db) == SqlDialect::Engine::PostgreSQL) {
        if (db.driverName() != QLatin1String("QPSQL"))
            setUpStatement(db, QStringLiteral("SET standard_conforming_strings = on"));
        QVariant conforming;
        QSqlError failed;
        if (!setUpStatement(db, QStringLiteral("SHOW standard_conforming_strings"), {}, &conforming, &failed)
            || conforming.toString() != QLatin1String("on")) {
            if (error)
                *error = failed.isValid() ? failed
                                          : QSqlError(QStringLiteral("standard_conforming_strings is not on"), QString(),
                                                      QSqlError::ConnectionError);
            db.close();
            return false;
        }
        // Keep NOTICE chatter off the console and dates in the one form the program writes.
        setUpStatement(db, QStringLiteral("SET client_min_messages TO WARNING"));
        setUpStatement(db, QStringLiteral("SET DateStyle TO ISO, YMD"));
        // A window's statement gives up within a clerk's patience; a report the user runs
        // raises the limit for its own statements only (SqlLongWork).
        setUpStatement(db, QStringLiteral("SET statement_timeout = %1").arg(statementWaitMs()));
        // No statement waits more than 5 seconds for another workstation's lock, reads
        // included: the user is told the data is in use instead of facing a frozen window.
        setUpStatement(db, QStringLiteral("SET lock_timeout = %1").arg(lockWaitMs()));
        const QString schema = findProgramSchema(db);
        programSchemas()[db.connectionName()] = schema;
        pinSearchPath(db, schema);
    } else if (SqlDialect::engineOf(db) == SqlDialect::Engine::SQLite) {
        QSqlQuery(db).exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    }
    // Numeric columns come back as their decimal text, so money is read without loss
    // (SQLite still hands over a double, which Money rounds to four places).
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return true;
}

static bool g_dataClosedOnPurpose = false;

namespace {
// How often each connection name was opened: a session's temporary tables live as long as
// one opening.
QHash<QString, quint64> &openings()
{
    static QHash<QString, quint64> table;
    return table;
}
// The opening that began the name's current session (not an opening again after a loss).
QHash<QString, quint64> &sessionStarts()
{
    static QHash<QString, quint64> table;
    return table;
}
} // namespace

QString programSchema(const QSqlDatabase &db)
{
    if (SqlDialect::engineOf(db) != SqlDialect::Engine::PostgreSQL || !db.isOpen())
        return {};
    QString &kept = programSchemas()[db.connectionName()];
    // A database opened before its tables were made finds them on first use.
    if (kept.isEmpty()) {
        kept = findProgramSchema(db);
        pinSearchPath(db, kept);
    }
    return kept;
}

quint64 connectionOpening(const QSqlDatabase &db)
{
    return openings().value(db.connectionName());
}

bool openedAgainSince(const QSqlDatabase &db, quint64 opening)
{
    const QString name = db.connectionName();
    return opening >= sessionStarts().value(name) && opening < openings().value(name);
}

bool openNamedConnection(const QString &name, const QString &connectString, QSqlError *error)
{
    if (name == QLatin1String(kDataConnection))
        g_dataClosedOnPurpose = false;
    // The old opening's tables are gone from here on, whatever follows; what was held in them
    // belonged to another session.
    sessionStarts()[name] = ++openings()[name];
    return openNamedConnectionAs(name, connectString, error) && setUpOpened(QSqlDatabase::database(name, false), error);
}

bool reopenConnection(const QString &name, QSqlError *error)
{
    if (!QSqlDatabase::contains(name))
        return false;
    QSqlDatabase db = QSqlDatabase::database(name, false);
    db.close();
    ++openings()[name];
    // A server that was just lost is given a short while to answer again: the clerk has already
    // waited for the statement that met the loss.
    const QString options = db.connectOptions();
    if (db.driverName() == QLatin1String("QPSQL")) {
        static const QRegularExpression connectTimeout(QStringLiteral("connect_timeout=\\d+"));
        db.setConnectOptions(QString(options).replace(
            connectTimeout, QStringLiteral("connect_timeout=%1").arg(qMax(2, reconnectWaitSeconds()))));
    }
    const bool opened = db.open();
    db.setConnectOptions(options);
    if (!opened) {
        if (error)
            *error = db.lastError();
        return false;
    }
    return setUpOpened(db, error);
}

bool replaceDataConnection(const QString &connectString, QSqlError *error)
{
    const QString data = QLatin1String(kDataConnection);
    if (!QSqlDatabase::contains(data))
        return openDataConnection(connectString, error);
    // The old connection's settings (its login and password included) are kept aside: the
    // shared connection's name can only be taken over by closing it.
    const QString kept = uniqueConnectionName(QStringLiteral("conFairdexKept"));
    QSqlDatabase::cloneDatabase(data, kept);
    const bool wasOpen = QSqlDatabase::database(data, false).isOpen();
    const bool closedOnPurpose = g_dataClosedOnPurpose;
    const quint64 sessionStart = sessionStarts().value(data);
    if (openDataConnection(connectString, error)) {
        QSqlDatabase::removeDatabase(kept);
        return true;
    }
    // Back on the old set: its settings under the shared name, opened again where it was open.
    dropConnection(data);
    QSqlDatabase::cloneDatabase(kept, data);
    QSqlDatabase::removeDatabase(kept);
    g_dataClosedOnPurpose = closedOnPurpose;
    // The old session goes on: what it held in its temporary tables is lost, not never made.
    sessionStarts()[data] = sessionStart;
    if (wasOpen)
        reopenDataConnection();
    return false;
}

static bool openNamedConnectionAs(const QString &name, const QString &connectString, QSqlError *error)
{
    const ConnectInfo info = parseConnectString(connectString);
    switch (info.kind) {
    case SuitKind::File:
        return openExistingSqlite(name, info.path, error);
    case SuitKind::Server: {
        dropConnection(name);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(info.host);
        if (info.port > 0)
            db.setPort(info.port);
        db.setDatabaseName(info.database);
        // A link that dies without a word (a pulled cable, a router that forgot the connection) is
        // told within about a minute: the kernel probes an idle link after 20 seconds, every 10
        // seconds, three times, and gives up on data unacknowledged for 45 seconds.
        db.setConnectOptions(QStringLiteral("connect_timeout=15;keepalives=1;keepalives_idle=20;keepalives_interval=10;"
                                            "keepalives_count=3;tcp_user_timeout=45000;"
                                            "options='-c standard_conforming_strings=on'"));
        // No name in the account set: the client library's own rules pick the login.
        QString user = info.user;
        const bool opened = ServerLogin::logIn(
            ServerLogin::serverKey(info.host, info.port), &user,
            QStringLiteral("请输入数据库服务器 ") + info.server + QStringLiteral(" 的登录名和密码："),
            [&db](const QString &name, const QString &password, bool *wantsPassword) {
                db.setUserName(name);
                db.setPassword(password);
                if (db.open())
                    return true;
                *wantsPassword = needsLogin(db.lastError());
                return false;
            });
        if (!opened) {
            if (error)
                *error = db.lastError();
            return false;
        }
        if (user != info.user)
            keepServerUser(connectString, user);
        return true;
    }
    case SuitKind::DataSource: {
        dropConnection(name);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(info.dsn);
        if (!db.open()) {
            if (error)
                *error = db.lastError();
            return false;
        }
        return true;
    }
    }
    return false;
}

namespace {
int g_reconnectWaitS = deadline::kReconnectWaitS;
int g_lockWaitMs = deadline::kLockWaitMs;
int g_statementWaitMs = deadline::kStatementMs;
}

void setStatementWait(int ms)
{
    g_statementWaitMs = ms > 0 ? ms : deadline::kStatementMs;
}

int statementWaitMs()
{
    return g_statementWaitMs;
}

void setLockWait(int ms)
{
    g_lockWaitMs = ms > 0 ? ms : deadline::kLockWaitMs;
}

int lockWaitMs()
{
    return g_lockWaitMs;
}

void setReconnectWait(int seconds)
{
    g_reconnectWaitS = seconds > 0 ? seconds : deadline::kReconnectWaitS;
}

int reconnectWaitSeconds()
{
    return g_reconnectWaitS;
}

QSqlDatabase dataConnection()
{
    return QSqlDatabase::database(QLatin1String(kDataConnection), false);
}

bool openDataConnection(const QString &connectString, QSqlError *error)
{
    return openNamedConnection(QLatin1String(kDataConnection), connectString, error);
}

void closeDataConnection()
{
    g_dataClosedOnPurpose = true;
    if (QSqlDatabase::contains(QLatin1String(kDataConnection)))
        QSqlDatabase::database(QLatin1String(kDataConnection), false).close();
}

bool dataConnectionClosedOnPurpose()
{
    return g_dataClosedOnPurpose;
}

QSqlDatabase configConnection()
{
    return QSqlDatabase::database(QLatin1String(kConfigConnection), false);
}

bool openConfigConnection(const QString &path, QSqlError *error)
{
    if (!openExistingSqlite(QLatin1String(kConfigConnection), path, error))
        return false;
    QSqlQuery q(configConnection());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM SuitList"))) {
        if (error)
            *error = q.lastError();
        q.finish();
        configConnection().close();
        return false;
    }
    return true;
}
