/*
 * Backs up and restores an account set's database, which is either a SQLite file or a PostgreSQL
 * database on a server, and refuses ODBC data sources. For servers it runs pg_dump and pg_restore
 * as child processes, passing the connection and password through environment variables. For files
 * it uses SQLite's VACUUM INTO and file copies. Every new file is first written to an owner-only
 * temporary file in the target's directory and then renamed over the target, so a failure leaves
 * the old file as it was. BackupDatabase and RestoreDatabase are the menu entry points: they ask
 * for the path, confirm with the user, report the result, and reopen the data connection
 * afterwards.
 */
#include "core/Backup.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/DbCreate.h"
#include "core/DbFailure.h"
#include "core/ErrorBox.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "core/WaitCursor.h"
#include "platform/Dialogs.h"
#include "platform/Home.h"
#include "platform/ServerLogin.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Server restores connect here, because creating, renaming and dropping the account set's database
// cannot be done while connected to that database.
const char *kMaintenanceDb = "postgres";
// Mode 0600, set on every temporary and backup file, since these files hold all of the account
// set's data.
const QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// The tables without which a file is not a data database of this system.
const QStringList &requiredTables()
{
    // All names are lowercase, because sqliteHasSystemTables compares them against lower(name).
    // pub_fieldinfo is listed first, and backupSchema and serverProgramSchema name it as the
    // missing table when no better guess exists.
    static const QStringList tables{QStringLiteral("pub_fieldinfo"), QStringLiteral("register"),
                                    QStringLiteral("operator"), QStringLiteral("fairinfo")};
    return tables;
}

// The child's environment carries the connection: host, port, user, database and (only
// here) the password. Nothing of it is on the command line.
QProcessEnvironment pgEnvironment(const ConnectInfo &info, const QString &database)
{
    // Starts from the parent's environment so that PATH, locale and any PG* settings not replaced
    // here still reach the child.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGHOST"), info.host);
    // Port 0 removes an inherited PGPORT, so the client then falls back to its own default port
    // rather than to a stray value.
    if (info.port > 0)
        env.insert(QStringLiteral("PGPORT"), QString::number(info.port));
    else
        env.remove(QStringLiteral("PGPORT"));
    // No name in the account set: PGUSER, the service file or the system user, as the
    // client programs decide for themselves.
    if (!info.user.isEmpty())
        env.insert(QStringLiteral("PGUSER"), info.user);
    // This is set on every call: restoreFrom passes the new database's name here, while backup and
    // listing pass the account set's own database.
    env.insert(QStringLiteral("PGDATABASE"), database);
    // The libpq connect timeout is in seconds, so an unreachable host fails after 15 seconds
    // instead of hanging the modal wait.
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("15"));
    // The password is looked up under the host/port key; when none is stored, the client may still
    // use a .pgpass file or trust authentication.
    const QString password = ServerLogin::password(ServerLogin::serverKey(info.host, info.port));
    if (!password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), password);
    return env;
}

// Runs one PostgreSQL client program to completion. It returns true only on a normal exit with
// code 0; otherwise *error holds the reason. When output is given, it receives the whole stdout.
bool runPg(const QString &program, const QStringList &args, const QProcessEnvironment &env, QString *error,
           QByteArray *output = nullptr)
{
    // When the program is not found, the call fails before any process is created, and the error
    // names the bare program, e.g. "找不到程序 pg_dump".
    const QString exe = pgProgram(program);
    if (exe.isEmpty()) {
        *error = QStringLiteral("找不到程序 ") + program;
        return false;
    }
    QProcess p;
    p.setProgram(exe);
    p.setArguments(args);
    p.setProcessEnvironment(env);
    p.start(QIODevice::ReadOnly);
    // The child has 30 seconds to start; a failure here reports QProcess's text, e.g. a missing or
    // non-executable file.
    if (!p.waitForStarted(30000)) {
        *error = p.errorString();
        return false;
    }
    // Closing stdin gives EOF to any child that reads it, so a prompt (such as for a password)
    // cannot wait forever.
    p.closeWriteChannel();
    // Both pipes are drained while waiting, so a talkative child never blocks on a full one;
    // the windows keep painting meanwhile (the user's input waits: the command is running).
    QByteArray out, err;
    {
        QEventLoop loop;
        QObject::connect(&p, &QProcess::readyReadStandardOutput, &loop, [&] { out += p.readAllStandardOutput(); });
        QObject::connect(&p, &QProcess::readyReadStandardError, &loop, [&] { err += p.readAllStandardError(); });
        // finished is what normally ends the local loop; the errorOccurred handler below covers a
        // crash, or an error that leaves no process running.
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&p, &QProcess::errorOccurred, &loop, [&loop, &p](QProcess::ProcessError e) {
            if (e == QProcess::Crashed || p.state() == QProcess::NotRunning)
                loop.quit();
        });
        // The child may already have exited between start and here; running the loop then would
        // wait for a signal that already came.
        if (p.state() == QProcess::Running)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        // After the loop, this makes sure the exit status and code are final before they are read
        // below.
        p.waitForFinished(-1);
    }
    // Whatever arrived after the last readyRead signal is collected here so that nothing is lost.
    out += p.readAllStandardOutput();
    err += p.readAllStandardError();
    if (output)
        *output = out;
    // Both a crash and a nonzero exit count as failure.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString text = QString::fromLocal8Bit(err).trimmed();
        // The first message is the one that tells why.
        *error = text.section(QLatin1Char('\n'), 0, 0);
        if (error->isEmpty())
            *error = program + QStringLiteral(" 退出代码 ") + QString::number(p.exitCode());
        return false;
    }
    return true;
}

// The longest any command waits for another workstation's lock.
constexpr int kLockWaitMs = 5000;

// The schema of the program's tables in connectString's database: only it is backed up,
// whatever else the database holds (another login's tables, maybe unreadable to this one).
// Empty with *error when it cannot be told.
QString serverProgramSchema(const QString &connectString, QString *error)
{
    // A separate named connection is used, so the application's data connection is not touched. It
    // is dropped on every path below.
    const QString conn = uniqueConnectionName(QStringLiteral("fxBackupSchema"));
    QSqlError err;
    QString schema;
    if (!openNamedConnection(conn, connectString, &err))
        *error = sqlErrorText(err);
    else if ((schema = programSchema(QSqlDatabase::database(conn, false))).isEmpty())
        *error = QStringLiteral("数据库中没有表 ") + requiredTables().constFirst();
    dropConnection(conn);
    return schema;
}

// A schema's name as pg_dump's --schema reads it: a pattern, in which only double quotes keep
// every character as it is ("" for a quote).
QString pgDumpSchemaPattern(const QString &schema)
{
    // Example: the schema my"s becomes "my""s", and a plain public becomes "public", so wildcard
    // characters in a name are taken literally.
    return QLatin1Char('"') + QString(schema).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// Whether another session holds a lock on a table of the program's schema that a backup's
// reading would wait for; *held then has the server's failure (lock_not_available).
bool tablesHeld(const QString &connectString, const QString &schema, QSqlError *held)
{
    // This is asked after pg_dump has failed, to turn its message into the server's
    // lock_not_available error when a lock was the cause. If the connection cannot be opened, the
    // answer is simply false.
    const QString conn = uniqueConnectionName(QStringLiteral("fxBackupLocks"));
    bool busy = false;
    if (openNamedConnection(conn, connectString)) {
        const QSqlDatabase db = QSqlDatabase::database(conn, false);
        const RecordSet tables = RecordSet::query(
            db, QStringLiteral("SELECT tablename FROM pg_catalog.pg_tables WHERE schemaname = ? ORDER BY tablename"), {schema});
        QStringList names;
        // If the catalogue query fails, the name list stays empty and no lock is tried, so the
        // answer is false.
        for (int r = 0; tables.ok() && r < tables.count(); ++r)
            names << SqlQuoteIdentifier(schema) + QLatin1Char('.') + SqlQuoteIdentifier(tables.value(r, 0).toString());
        if (!names.isEmpty()) {
            SqlTransaction tx(db);
            // All tables are locked in one statement with NOWAIT. Any conflicting lock held by
            // another session then fails at once instead of waiting as pg_dump did.
            const SqlResult r = execSql(db, QStringLiteral("LOCK TABLE ") + names.join(QStringLiteral(", "))
                                                + QStringLiteral(" IN ACCESS SHARE MODE NOWAIT"));
            // Other failures, such as permissions or a missing table, do not count as held, so
            // pg_dump's own message is kept.
            busy = !r.ok && dbFailureKind(r.error) == DbFailureKind::Busy;
            if (busy)
                *held = r.error;
        }
    }
    dropConnection(conn);
    return busy;
}

// An empty file, readable by its owner only, beside path; the caller renames it into place.
QString sideFile(const QString &path, QString *error)
{
    // The file is created in the target's own directory, so the later rename stays on one
    // filesystem; std::rename cannot move a file across devices.
    QTemporaryFile tmp(QFileInfo(path).absolutePath() + QStringLiteral("/.fairdex-XXXXXX"));
    // Keeping the file on close preserves its name for the caller, which then owns removing or
    // renaming it.
    tmp.setAutoRemove(false);
    if (!tmp.open()) {
        *error = tmp.errorString();
        return {};
    }
    tmp.setPermissions(kOwnerOnly);
    tmp.close();
    return tmp.fileName();
}

// On POSIX, rename replaces an existing target atomically. On failure the source is removed so no
// temporary is left behind, and *error carries the errno text.
bool replaceFile(const QString &from, const QString &to, QString *error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(from);
        return false;
    }
    return true;
}

// Checks a SQLite file for integrity first, then for each required table. *error gets either the
// driver's error, or the first quick_check line when it is not "ok".
bool sqliteHasSystemTables(const QString &connName, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(connName, false);
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next()
            || q.value(0).toString() != QLatin1String("ok")) {
            *error = q.lastError().isValid() ? sqlErrorText(q.lastError()) : q.value(0).toString();
            return false;
        }
    }
    // lower(name) lets tables created as "Register" or "REGISTER" match the lowercase required
    // names.
    const RecordSet rs = RecordSet::query(db, QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type='table'"));
    if (!rs.ok()) {
        *error = rs.errorText();
        return false;
    }
    QStringList have;
    for (int r = 0; r < rs.count(); ++r)
        have << rs.value(r, 0).toString();
    for (const QString &t : requiredTables())
        if (!have.contains(t)) {
            *error = QStringLiteral("备份文件中没有表 ") + t;
            return false;
        }
    return true;
}

// The schema of a server backup that holds the program's tables, read from pg_restore's
// listing ("id; oid oid TABLE schema name owner"); public first where several do, empty
// where none holds them all (*error tells which table is missing).
QString backupSchema(const QByteArray &listing, QString *error)
{
    // Example listing line: "215; 1259 16390 TABLE public register fx" gives schema public
    // (capture 1) and table register (capture 2); the owner is ignored.
    static const QRegularExpression entry(QStringLiteral("^\\d+; \\d+ \\d+ TABLE (.+) (\\S+) (\\S+)$"));
    QHash<QString, QSet<QString>> tables;
    for (const QByteArray &line : listing.split('\n')) {
        const QRegularExpressionMatch m = entry.match(QString::fromUtf8(line).trimmed());
        if (m.hasMatch())
            tables[m.captured(1)].insert(m.captured(2));
    }
    QStringList schemas = tables.keys();
    // Puts public before all others and sorts the rest by name. For example, {sales, public, acct}
    // is tried as public, acct, sales, and the first schema holding all four tables wins.
    std::sort(schemas.begin(), schemas.end(), [](const QString &a, const QString &b) {
        return (a == QLatin1String("public")) != (b == QLatin1String("public")) ? a == QLatin1String("public") : a < b;
    });
    QString missing = requiredTables().constFirst();
    for (const QString &schema : std::as_const(schemas)) {
        const auto lacking = std::find_if(requiredTables().cbegin(), requiredTables().cend(),
                                          [&](const QString &t) { return !tables[schema].contains(t); });
        if (lacking == requiredTables().cend())
            return schema;
        // The reported missing table comes from a schema that at least has pub_fieldinfo. If
        // schema x has pub_fieldinfo and register but no operator, the error names operator; with
        // no such schema, it names pub_fieldinfo.
        if (tables[schema].contains(requiredTables().constFirst()))
            missing = *lacking;
    }
    *error = QStringLiteral("备份文件中没有表 ") + missing;
    return {};
}

// Checks a server backup; *schema receives the schema of the program's tables in it.
bool checkServerBackup(const ConnectInfo &info, const QString &source, QString *schema, QString *error)
{
    // pg_restore --list only reads the archive's table of contents; a file that is not a
    // custom-format archive makes it fail, and its first stderr line becomes the error.
    QByteArray listing;
    if (!runPg(QStringLiteral("pg_restore"), {QStringLiteral("--list"), source}, pgEnvironment(info, info.database),
               error, &listing))
        return false;
    *schema = backupSchema(listing, error);
    return !schema->isEmpty();
}

// Used as the default name the file dialogs open on, inside the user's documents folder.
QString documentsFile(const QString &name)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(name);
}

// Filter shown in both file dialogs; the extension does not decide anything else here.
const QString kFilter = QStringLiteral("备份文件 (*.bak)");

// Whether another process has the file open: its descriptors are links under /proc.
bool openInAnotherProcess(const QString &canonical)
{
    // Skips this process, whose own open descriptors would otherwise match, for example the data
    // file it still holds.
    const QString own = QString::number(QCoreApplication::applicationPid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        // Skips /proc entries that are not process IDs, such as self or sys.
        if (pid == own || pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        // Another user's fd directory cannot be listed, so the iterator yields nothing for it.
        // databaseFileInUse covers that case with a lock test.
        QDirIterator it(QStringLiteral("/proc/") + pid + QStringLiteral("/fd"), QDir::System | QDir::Files);
        while (it.hasNext()) {
            it.next();
            // Each fd entry is a symlink to the open file's resolved path, so it is compared with
            // the canonical path.
            if (it.fileInfo().symLinkTarget() == canonical)
                return true;
        }
    }
    return false;
}

} // namespace

// canonicalFilePath is empty for a file that does not exist yet (a new backup target), so the
// absolute path is used instead. Two spellings of one existing file, e.g. through a symlink, still
// compare equal.
QString canonicalFile(const QString &path)
{
    const QFileInfo fi(path);
    const QString c = fi.canonicalFilePath();
    return c.isEmpty() ? fi.absoluteFilePath() : c;
}

// Returns the canonical file behind a SQLite connection, or empty for other drivers and in-memory
// databases.
QString sqliteFileOf(const QSqlDatabase &db)
{
    if (db.driverName() != QLatin1String("QSQLITE"))
        return {};
    QString name = db.databaseName();
    // URI names are reduced to a local path, e.g. "file:/data/cfg.db?mode=ro" gives /data/cfg.db.
    if (name.startsWith(QLatin1String("file:"))) {
        const int q = name.indexOf(QLatin1Char('?'));
        name = QUrl(q < 0 ? name : name.left(q)).toLocalFile();
    }
    return name.isEmpty() || name == QLatin1String(":memory:") ? QString() : canonicalFile(name);
}


// Refuses paths that resolve to the configuration file, the configuration database, the template
// file, or any account set's database file. *why names which kind it was.
bool isProtectedFile(const QString &path, QString *why)
{
    const QString target = canonicalFile(path);
    // An empty candidate never matches, so an account set with no file path cannot block every
    // target.
    auto same = [&](const QString &other) { return !other.isEmpty() && canonicalFile(other) == target; };
    if (same(homeFile(QStringLiteral("Fairdex.cfg"))) || same(sqliteFileOf(configConnection()))) {
        *why = QStringLiteral("不能覆盖系统配置文件 ") + path;
        return true;
    }
    if (same(homeFile(QStringLiteral("Fairdex.dat")))) {
        *why = QStringLiteral("不能覆盖系统模板文件 ") + path;
        return true;
    }
    // The current connect string is included alongside every row of SuitList, so the current set's
    // file is protected even if it is not listed there.
    QStringList named{gConnectString};
    const RecordSet sets = RecordSet::query(configConnection(), QStringLiteral("SELECT ConnectString FROM SuitList"));
    for (int r = 0; r < sets.count(); ++r)
        named << sets.text(r, QStringLiteral("ConnectString"));
    for (const QString &cs : named) {
        const ConnectInfo info = parseConnectString(cs);
        if (info.kind == SuitKind::File && same(info.path)) {
            *why = QStringLiteral("不能覆盖账套的数据库文件 ") + path;
            return true;
        }
    }
    return false;
}

// Tells whether another process has the SQLite file open. A path that is not an existing file
// counts as not in use.
bool databaseFileInUse(const QString &path)
{
    const QString canonical = canonicalFile(path);
    if (!QFileInfo(canonical).isFile())
        return false;
    if (openInAnotherProcess(canonical))
        return true;
    // Descriptors of other users' processes cannot be read: their locks still tell while
    // they read or write.
    const QString conn = uniqueConnectionName(QStringLiteral("fxInUse"));
    bool inUse = false;
    {
        // The database handle lives in this inner block so that it and the query are destroyed
        // before dropConnection removes the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        // A busy timeout of 0 makes the exclusive lock fail at once instead of waiting while
        // another connection reads or writes.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=0"));
        // mode=rw opens only an existing file and never creates one.
        db.setDatabaseName(QUrl::fromLocalFile(canonical).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
        if (db.open()) {
            QSqlQuery q(db);
            // An exclusive transaction is refused while any other connection holds a lock on the
            // file. On success it is rolled back at once, so nothing changes.
            inUse = !q.exec(QStringLiteral("BEGIN EXCLUSIVE"));
            if (!inUse)
                q.exec(QStringLiteral("ROLLBACK"));
        }
    }
    dropConnection(conn);
    return inUse;
}

QString pgProgram(const QString &name)
{
    // The named PostgreSQL bin directory is searched first and PATH second; an empty result makes
    // runPg fail with "找不到程序".
    QString exe = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/lib/postgresql/15/bin")});
    if (exe.isEmpty())
        exe = QStandardPaths::findExecutable(name);
    return exe;
}

// Writes a backup of the account set named by connectString to path. It returns false with *error
// on any failure, in which case the target is left untouched.
bool backupTo(const QString &connectString, const QString &path, QString *error)
{
    const ConnectInfo info = parseConnectString(connectString);
    const QString target = QFileInfo(path).absoluteFilePath();
    if (info.kind == SuitKind::DataSource) {
        *error = QStringLiteral("ODBC数据源账套不能备份");
        return false;
    }
    // The check uses the absolute target, so a relative path cannot get past the protected-file
    // comparison.
    if (isProtectedFile(target, error))
        return false;
    const QString tmp = sideFile(target, error);
    if (tmp.isEmpty())
        return false;
    bool ok;
    if (info.kind == SuitKind::Server) {
        // Only the program's schema is dumped. If it cannot be found, pg_dump is not run and
        // *error already holds the reason.
        const QString schema = serverProgramSchema(connectString, error);
        // pg_dump waits for another workstation's table lock as long as any other command does.
        ok = !schema.isEmpty()
            && runPg(QStringLiteral("pg_dump"),
                     {QStringLiteral("--format=custom"), QStringLiteral("--lock-wait-timeout=%1").arg(kLockWaitMs),
                      QStringLiteral("--schema=") + pgDumpSchemaPattern(schema), QStringLiteral("--file=") + tmp},
                     pgEnvironment(info, info.database), error);
        // Its message is pg_dump's own text: whether a table was held is asked of the server.
        QSqlError held;
        // A table held by another workstation replaces pg_dump's timeout text with the server's
        // lock error.
        if (!ok && !schema.isEmpty() && tablesHeld(connectString, schema, &held))
            *error = sqlErrorText(held);
    } else {
        // VACUUM INTO takes an empty file and writes a consistent copy while others read.
        const QString conn = uniqueConnectionName(QStringLiteral("fxBackup"));
        QSqlError err;
        // openExistingSqlite is given the data file, not the temporary; the temporary is only the
        // VACUUM INTO destination.
        ok = openExistingSqlite(conn, info.path, &err);
        if (ok) {
            const SqlResult r = execSql(QSqlDatabase::database(conn, false), QStringLiteral("VACUUM INTO ?"), {tmp});
            ok = r.ok;
            err = r.error;
        }
        dropConnection(conn);
        if (!ok)
            *error = sqlErrorText(err);
    }
    // On any failure the temporary is removed, and an existing backup at the target stays as it
    // was.
    if (!ok) {
        QFile::remove(tmp);
        return false;
    }
    // Permissions are set again because the dump or the vacuum may have rewritten the file with
    // default ones.
    QFile::setPermissions(tmp, kOwnerOnly);
    return replaceFile(tmp, target, error);
}

// Validates a backup file for the kind of account set in connectString without changing anything.
bool checkBackupFile(const QString &connectString, const QString &path, QString *error)
{
    const ConnectInfo info = parseConnectString(connectString);
    const QString source = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo(source).isFile()) {
        *error = QStringLiteral("文件不存在：") + path;
        return false;
    }
    if (info.kind == SuitKind::Server) {
        QString schema;
        return checkServerBackup(info, source, &schema, error);
    }
    if (info.kind == SuitKind::File) {
        // Checked on a copy: the file itself is never opened for writing.
        QString tmp = sideFile(info.path, error);
        if (tmp.isEmpty())
            return false;
        QFile::remove(tmp);
        if (!QFile::copy(source, tmp)) {
            *error = QStringLiteral("不能读取文件：") + path;
            return false;
        }
        QFile::setPermissions(tmp, kOwnerOnly);
        const QString conn = uniqueConnectionName(QStringLiteral("fxCheckBackup"));
        QSqlError err;
        // Opening a copy means SQLite cannot write a journal or change anything beside the chosen
        // backup file.
        bool ok = openExistingSqlite(conn, tmp, &err);
        if (!ok)
            *error = sqlErrorText(err);
        else
            ok = sqliteHasSystemTables(conn, error);
        dropConnection(conn);
        QFile::remove(tmp);
        return ok;
    }
    *error = QStringLiteral("ODBC数据源账套不能恢复");
    return false;
}

// Replaces the account set's data with the backup at path. It returns false with *error, and the
// current data is intact, whenever a step before the final swap fails.
bool restoreFrom(const QString &connectString, const QString &path, QString *error)
{
    const ConnectInfo info = parseConnectString(connectString);
    const QString source = QFileInfo(path).absoluteFilePath();
    // These cases cannot be restored; checkBackupFile supplies their messages, either that ODBC
    // sets cannot be restored or that the file does not exist.
    if (info.kind == SuitKind::DataSource || !QFileInfo(source).isFile())
        return checkBackupFile(connectString, path, error);
    // Only the program's schema of a server backup is restored (a backup of the whole database,
    // as older ones are, may hold other logins' schemas too).
    QString schema;
    if (info.kind == SuitKind::Server && !checkServerBackup(info, source, &schema, error))
        return false;

    // File sets: the copy is checked, then renamed over the data file. The schema stays empty here
    // and is not used.
    if (info.kind == SuitKind::File) {
        // Swapping the file under another instance would leave it on a file that is gone.
        if (databaseFileInUse(info.path)) {
            *error = QStringLiteral("数据库正被其他用户或程序使用");
            return false;
        }
        // A checked copy beside the data file, then one rename over it.
        const QString tmp = sideFile(info.path, error);
        if (tmp.isEmpty())
            return false;
        QFile::remove(tmp);
        if (!QFile::copy(source, tmp)) {
            *error = QStringLiteral("不能读取文件：") + path;
            return false;
        }
        // The restored file keeps the data file's current permissions, or 0600 when there is none.
        // The copy stays owner-only while it is checked.
        const QFile::Permissions perms = QFileInfo(info.path).exists() ? QFile::permissions(info.path) : kOwnerOnly;
        QFile::setPermissions(tmp, kOwnerOnly);
        const QString conn = uniqueConnectionName(QStringLiteral("fxRestoreCheck"));
        QSqlError err;
        bool ok = openExistingSqlite(conn, tmp, &err) && sqliteHasSystemTables(conn, error);
        // sqliteHasSystemTables fills *error itself; only a failed open leaves it empty, and the
        // driver's error is used then.
        if (!ok && error->isEmpty())
            *error = sqlErrorText(err);
        dropConnection(conn);
        if (!ok) {
            QFile::remove(tmp);
            return false;
        }
        QFile::setPermissions(tmp, perms);
        if (!replaceFile(tmp, info.path, error))
            return false;
        // Journal and WAL files left by the replaced database are removed, so SQLite cannot apply
        // them to the restored file.
        QFile::remove(info.path + QStringLiteral("-journal"));
        QFile::remove(info.path + QStringLiteral("-wal"));
        QFile::remove(info.path + QStringLiteral("-shm"));
        return true;
    }

    // Server: restore into a new database, then swap names, so a failure destroys nothing.
    const QString stamp = QString::number(QCoreApplication::applicationPid()) + QLatin1Char('_')
        + QString::number(QDateTime::currentMSecsSinceEpoch());
    // A unique suffix from the process ID and the millisecond clock, e.g. pid 4242 and ms 123456
    // give fxrestore_4242_123456, keeps concurrent restores from colliding.
    const QString fresh = QStringLiteral("fxrestore_") + stamp;
    const QString old = QStringLiteral("fxreplaced_") + stamp;
    const QString server = info.server;
    const QString conn = uniqueConnectionName(QStringLiteral("fxRestoreMaster"));
    QSqlError err;
    // Connects with the account set's user to the maintenance database.
    if (!openNamedConnection(conn, serverConnectString(server, info.user, gWorkstation, QLatin1String(kMaintenanceDb)),
                             &err)) {
        *error = sqlErrorText(err);
        dropConnection(conn);
        return false;
    }
    QSqlDatabase master = QSqlDatabase::database(conn, false);
    // Every server failure goes through this: it records the reason, drops the half-built new
    // database, and releases the connection. The handle is cleared first so the connection can be
    // removed.
    auto fail = [&](const QString &why) {
        *error = why;
        execSql(master, QStringLiteral("DROP DATABASE IF EXISTS ") + SqlQuoteIdentifier(fresh));
        master = QSqlDatabase();
        dropConnection(conn);
        return false;
    };
    // CREATE DATABASE cannot run inside a transaction, so it runs here on its own.
    SqlResult r = execSql(master, QStringLiteral("CREATE DATABASE ") + SqlQuoteIdentifier(fresh));
    if (!r)
        return fail(r.errorText());
    // pg_restore --schema restores what is in the schema, not the schema itself.
    {
        const QString freshConn = uniqueConnectionName(QStringLiteral("fxRestoreSchema"));
        // IF NOT EXISTS lets public, which a new database already has, pass without error.
        if (openNamedConnection(freshConn, serverConnectString(server, info.user, gWorkstation, fresh), &err))
            r = execSql(QSqlDatabase::database(freshConn, false),
                        QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + SqlQuoteIdentifier(schema));
        else
            r = SqlResult{false, err};
        dropConnection(freshConn);
        if (!r)
            return fail(r.errorText());
    }
    // --single-transaction with --exit-on-error rolls back everything on the first error.
    // --no-owner makes the restoring user own the objects, even if the backup came from another
    // login.
    if (!runPg(QStringLiteral("pg_restore"),
               {QStringLiteral("--exit-on-error"), QStringLiteral("--single-transaction"), QStringLiteral("--no-owner"),
                QStringLiteral("--schema=") + schema, QStringLiteral("--dbname=") + fresh, source},
               pgEnvironment(info, fresh), error))
        return fail(*error);
    // Renaming is transactional: both renames happen, or neither.
    QString renameFailure;
    {
        // Renaming a database fails while anyone is connected to it, which is why RestoreDatabase
        // closes the data connection first.
        SqlTransaction tx(master);
        if (!tx.isOpen()) {
            renameFailure = sqlErrorText(tx.error());
        } else {
            r = execSql(master, QStringLiteral("ALTER DATABASE ") + SqlQuoteIdentifier(info.database)
                                    + QStringLiteral(" RENAME TO ") + SqlQuoteIdentifier(old));
            if (r)
                r = execSql(master, QStringLiteral("ALTER DATABASE ") + SqlQuoteIdentifier(fresh)
                                        + QStringLiteral(" RENAME TO ") + SqlQuoteIdentifier(info.database));
            QSqlError why;
            // A failed first rename skips the second, and finish then rolls back, leaving the old
            // database under its name.
            if (!tx.finish(r, &why))
                renameFailure = sqlErrorText(why).isEmpty() ? QStringLiteral("重命名数据库失败") : sqlErrorText(why);
        }
    }
    // On rename failure fail() also drops the restored copy, so only the original database
    // remains.
    if (!renameFailure.isEmpty())
        return fail(renameFailure);
    // The old database is removed only once the restored one holds the account set's name.
    execSql(master, QStringLiteral("DROP DATABASE IF EXISTS ") + SqlQuoteIdentifier(old));
    master = QSqlDatabase();
    dropConnection(conn);
    return true;
}

// Menu command: asks where to save, refuses ODBC or unset account sets and protected paths, asks
// before replacing an existing file, then reports the result.
void BackupDatabase()
{
    const QString path = dialogs().saveFileNameNoPrompt(QStringLiteral("当前数据备份到"), documentsFile(QStringLiteral("Fairdexbak")),
                                                kFilter);
    if (path.isEmpty())
        return;
    // The kind is parsed before the empty check; both lead to the same refusal.
    if (parseConnectString(gConnectString).kind == SuitKind::DataSource || gConnectString.isEmpty()) {
        showErrorBox(QStringLiteral("0"), QStringLiteral("096"), QStringLiteral("当前账套不能备份"));
        return;
    }
    QString error;
    if (isProtectedFile(path, &error)) {
        dialogs().message(QStringLiteral("备份没有取得成功，可能的原因是：") + error, QStringLiteral("提示"),
                          MsgIcon::Warning);
        return;
    }
    if (QFileInfo::exists(path)
        && dialogs().message(QStringLiteral("文件 ") + path + QStringLiteral(" 已经存在，要替换它吗？"),
                             QStringLiteral("提示"), MsgIcon::Question, MsgButtons::YesNoDefaultNo)
            != MsgResult::Yes)
        return;
    bool ok;
    {
        // The wait cursor covers only the backup itself and is restored before the result message
        // appears.
        WaitCursor wait;
        ok = backupTo(gConnectString, path, &error);
    }
    if (ok)
        dialogs().message(QStringLiteral("备份成功，文件所在路径及文件名为 ") + path, QStringLiteral("提示"),
                          MsgIcon::Warning);
    else
        dialogs().message(QStringLiteral("备份没有取得成功，可能的原因是：") + error, QStringLiteral("提示"),
                          MsgIcon::Warning);
}

// Menu command: asks for a backup file and a confirmation, retries as long as the user agrees, and
// always reopens the data connection at the end.
void RestoreDatabase()
{
    const QString path = dialogs().openFileName(QStringLiteral("备份数据来自"), documentsFile(QStringLiteral("Fairdexbak")),
                                                 kFilter);
    if (path.isEmpty())
        return;
    const ConnectInfo info = parseConnectString(gConnectString);
    if (info.kind == SuitKind::DataSource || gConnectString.isEmpty()) {
        showErrorBox(QStringLiteral("0"), QStringLiteral("097"), QStringLiteral("当前账套不能恢复"));
        return;
    }
    // Nothing of this program may hold the database while it is replaced.
    closeDataConnection();
    const MsgResult answer = dialogs().message(
        QStringLiteral("真的要覆盖到当前数据库吗？ 如果选择 <是(Y)> 那么当前数据库将被备份数据覆盖！ "),
        QStringLiteral("重要提示"), MsgIcon::Question, MsgButtons::YesNoDefaultNo);
    if (answer == MsgResult::Yes) {
        // Each attempt starts with a fresh error; the loop ends on success or on any answer other
        // than Yes.
        for (;;) {
            QString error;
            bool ok;
            {
                WaitCursor wait;
                ok = restoreFrom(gConnectString, path, &error);
            }
            if (ok) {
                dialogs().message(QStringLiteral("恢复取得圆满成功！"), QStringLiteral("提示"), MsgIcon::Warning);
                break;
            }
            if (dialogs().message(QStringLiteral("恢复操作没有取得成功，可能的原因是：") + error
                                      + QStringLiteral(",再试一次吗？"),
                                  QStringLiteral("提示"), MsgIcon::Question, MsgButtons::YesNoDefaultNo)
                != MsgResult::Yes)
                break;
        }
    }
    // The account set's database again, prepared the way sign-in leaves it.
    QSqlError err;
    // Reopened whether the restore succeeded, failed or was declined, and prepared as at sign-in.
    // A failed open is shown with its database error.
    if (openDataConnection(gConnectString, &err))
        prepareDataConnection(dataConnection());
    else
        showErrorBox(err, QStringLiteral("097"));
}
