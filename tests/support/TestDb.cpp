#include "support/TestDb.h"
#include "core/WriteGuard.h"
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"

#include "core/Connection.h"
#include "core/Sql.h"
#include "core/SqlScript.h"

#include <QCoreApplication>
#include <QTest>
#include <QCryptographicHash>
#include <QFile>
#include <QSet>
#include <QSqlQuery>

QString fxtest::engine()
{
    const QByteArray e = qgetenv("FAIRDEX_TEST_ENGINE");
    return e.isEmpty() ? QStringLiteral("sqlite") : QString::fromLatin1(e);
}

bool fxtest::isPostgres()
{
    return engine() == QLatin1String("pg");
}

bool fxtest::engineAvailable()
{
    return !isPostgres() || !qgetenv("FAIRDEX_PG_PORT").isEmpty();
}

namespace {
int expectedRefusals = 0;
}

void fxtest::installSeams()
{
    setDialogs(&scriptedDialogs());
    setLauncher(&recordingLauncher());
    // The tests' other workstations hold for 1.5 s at most when the program is to wait them
    // out; a busy case then waits 3 s (with room for a slow, loaded machine), not the program's
    // own 5.
    setLockWait(3000);
    // Every window's writes run with the SQL layer's check on: a write of the data database
    // outside a write step fails the test that made it.
    writeguard::setRefusalObserver([](const QString &sql) {
        if (expectedRefusals == 0)
            QTest::qFail(qPrintable(QStringLiteral("a write of the data database outside a write step: ") + sql.left(200)),
                         __FILE__, __LINE__);
    });
}

fxtest::ExpectedRefusals::ExpectedRefusals()
{
    ++expectedRefusals;
}

fxtest::ExpectedRefusals::~ExpectedRefusals()
{
    --expectedRefusals;
}

bool fxtest::inPart(int unit)
{
    const QStringList part = qEnvironmentVariable("FAIRDEX_TEST_PART").split(QLatin1Char('/'));
    const int i = part.value(0).toInt();
    const int n = part.value(1).toInt();
    if (part.size() != 2 || n < 1 || i < 1 || i > n)
        return true;
    return unit % n == i - 1;
}

int fxtest::finish(int status)
{
    const QString left = scriptedDialogs().leftOver();
    if (left.isEmpty())
        return status;
    qWarning("FAIL: scripted but never asked: %s", qPrintable(left));
    return status ? status : 1;
}

QString sourceFile(const QString &relativePath)
{
    QFile f(QStringLiteral(FAIRDEX_SOURCE_DIR "/") + relativePath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QString TestDb::pgServer()
{
    return QString::fromLocal8Bit(qgetenv("FAIRDEX_PG_HOST")) + QLatin1Char(':')
        + QString::fromLocal8Bit(qgetenv("FAIRDEX_PG_PORT"));
}

QString TestDb::pgUser()
{
    return QString::fromLocal8Bit(qgetenv("FAIRDEX_PG_USER"));
}

QSqlDatabase TestDb::pgAdmin()
{
    const QString name = QStringLiteral("fxtest_admin");
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name);
        if (db.isOpen())
            return db;
    }
    openNamedConnection(name, serverConnectString(pgServer(), pgUser(), QStringLiteral("TEST"),
                                                  QStringLiteral("postgres")));
    return QSqlDatabase::database(name, false);
}

namespace {
// The databases of finished tests. Dropping one right after its last session closed waits for
// the server to end that session (in steps of a tenth of a second), so each is dropped when
// the next test database is made, or when the program ends.
QStringList &finishedPgDatabases()
{
    static QStringList names;
    return names;
}

void dropFinishedPgDatabases()
{
    QSqlDatabase admin = TestDb::pgAdmin();
    for (const QString &name : std::as_const(finishedPgDatabases()))
        execSql(admin, QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)"));
    finishedPgDatabases().clear();
}

// The creation script and the seed rows every test database starts from.
QString pgScript()
{
    QFile f(QStringLiteral(FAIRDEX_BUILD_HOME "/Fairdex.SQL"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool loadPgDatabase(const QString &connectString, const QString &script, QString *error)
{
    const QString loader = QStringLiteral("fxtest_loader");
    QSqlError err;
    if (!openNamedConnection(loader, connectString, &err)) {
        *error = err.text();
        return false;
    }
    {
        QSqlDatabase db = QSqlDatabase::database(loader);
        for (const QString &batch : splitGoBatches(script)) {
            const SqlResult b = execSql(db, batch);
            if (!b) {
                *error = b.errorText() + QStringLiteral(" in ") + batch.left(120);
                break;
            }
        }
        if (error->isEmpty())
            runSqlScript(db, sourceFile(QStringLiteral("schema/initial-rows.sql")), error);
    }
    dropConnection(loader);
    return error->isEmpty();
}
} // namespace

QString TestDb::pgTemplate(QString *error)
{
    // One template per server and schema: the test programs of a run share it, and a run
    // against a server that outlived a schema change builds a new one. Copying a template
    // is much faster than replaying the script for every test.
    static QString name;
    if (!name.isEmpty())
        return name;
    const QString script = pgScript();
    if (script.isEmpty()) {
        *error = QStringLiteral("the built creation script is missing");
        return {};
    }
    const QByteArray hash = QCryptographicHash::hash((script + sourceFile(QStringLiteral("schema/initial-rows.sql"))).toUtf8(),
                                                     QCryptographicHash::Sha1)
                                .toHex()
                                .left(12);
    const QString wanted = QStringLiteral("fxt_template_") + QString::fromLatin1(hash);
    QSqlDatabase admin = pgAdmin();
    // Test programs start in parallel: one builds the template while the others wait.
    const qint64 lockKey = 0x46786454;
    if (!execSql(admin, QStringLiteral("SELECT pg_advisory_lock(?)"), {lockKey})) {
        *error = QStringLiteral("cannot lock the template");
        return {};
    }
    const RecordSet exists = RecordSet::query(admin, QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {wanted});
    bool ok = exists.ok() && exists.count() == 1;
    if (exists.ok() && !ok) {
        // Built under a scratch name and renamed, so a half-built template is never used.
        const QString scratch = wanted + QStringLiteral("_new");
        execSql(admin, QStringLiteral("DROP DATABASE IF EXISTS ") + scratch);
        const SqlResult created = execSql(admin, QStringLiteral("CREATE DATABASE ") + scratch);
        if (!created)
            *error = created.errorText();
        else if (loadPgDatabase(serverConnectString(pgServer(), pgUser(), QStringLiteral("TEST"), scratch), script, error)) {
            const SqlResult renamed = execSql(admin, QStringLiteral("ALTER DATABASE ") + scratch
                                                         + QStringLiteral(" RENAME TO ") + wanted);
            ok = renamed.ok;
            if (!ok)
                *error = renamed.errorText();
        }
    } else if (!exists.ok()) {
        *error = exists.errorText();
    }
    execSql(admin, QStringLiteral("SELECT pg_advisory_unlock(?)"), {lockKey});
    if (ok)
        name = wanted;
    return ok ? name : QString();
}

namespace {
// The databases that opened the shared connection: only those drop it when they end.
QSet<const TestDb *> &sharedOpeners()
{
    static QSet<const TestDb *> openers;
    return openers;
}
} // namespace

TestDb::TestDb(bool openShared)
{
    if (fxtest::isPostgres()) {
        static int counter = 0;
        m_dbName = QStringLiteral("fxt_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        QSqlDatabase admin = pgAdmin();
        if (!admin.isOpen()) {
            m_error = QStringLiteral("no PostgreSQL server: ") + admin.lastError().text();
            return;
        }
        const QString source = pgTemplate(&m_error);
        if (source.isEmpty())
            return;
        dropFinishedPgDatabases();
        // A plain file copy of the small template is several times quicker than the WAL-logged
        // copy PostgreSQL 15 makes by default; its checkpoint costs little on a server that
        // does not sync (older servers only copy files).
        static const bool fileCopy = [&admin] {
            const RecordSet v = RecordSet::query(admin, QStringLiteral("SHOW server_version_num"));
            return v.ok() && v.count() == 1 && v.value(0, 0).toInt() >= 150000;
        }();
        execSql(admin, QStringLiteral("DROP DATABASE IF EXISTS ") + m_dbName);
        const SqlResult r = execSql(admin, QStringLiteral("CREATE DATABASE ") + m_dbName + QStringLiteral(" TEMPLATE ") + source
                                               + (fileCopy ? QStringLiteral(" STRATEGY FILE_COPY") : QString()));
        if (!r) {
            m_error = r.errorText();
            return;
        }
        m_connectString = serverConnectString(pgServer(), pgUser(), QStringLiteral("TEST"), m_dbName);
    } else {
        const QString path = m_dir.filePath(QStringLiteral("data.db"));
        if (!QFile::copy(QStringLiteral(FAIRDEX_BUILD_HOME "/Fairdex.dat"), path)) {
            m_error = QStringLiteral("cannot copy the template");
            return;
        }
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        m_connectString = fileConnectString(path);
    }
    if (openShared) {
        sharedOpeners().insert(this);
        QSqlError err;
        if (!openDataConnection(m_connectString, &err)) {
            m_error = err.text();
            return;
        }
    }
    m_ok = true;
}

TestDb::~TestDb()
{
    // A database made beside the shared one leaves the shared connection be, unless the
    // program moved it onto this database (a sign-in to a second account set).
    const QString shared = QSqlDatabase::database(QLatin1String(kDataConnection), false).databaseName();
    const bool onThis = !shared.isEmpty() && shared == (isPostgres() ? m_dbName : m_dir.filePath(QStringLiteral("data.db")));
    if (sharedOpeners().remove(this) || onThis)
        dropConnection(QLatin1String(kDataConnection));
    if (fxtest::isPostgres() && !m_dbName.isEmpty()) {
        static const bool atExit = [] {
            qAddPostRoutine(dropFinishedPgDatabases);
            return true;
        }();
        Q_UNUSED(atExit);
        finishedPgDatabases().append(m_dbName);
    }
}

bool TestDb::isPostgres() const
{
    return fxtest::isPostgres();
}

QSqlDatabase TestDb::db() const
{
    return dataConnection();
}

TempHome::TempHome()
{
    m_oldHome = qgetenv("FAIRDEX_HOME");
    const QString build = QStringLiteral(FAIRDEX_BUILD_HOME);
    QFile::copy(build + QStringLiteral("/Fairdex.dat"), file(QStringLiteral("Fairdex.dat")));
    QFile::copy(build + QStringLiteral("/Fairdex.SQL"), file(QStringLiteral("Fairdex.SQL")));
    const QString name = QStringLiteral("fxtest_home_cfg");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file(QStringLiteral("Fairdex.cfg")));
        db.open();
        runSqlScript(db, sourceFile(QStringLiteral("schema/config.sql")));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    qputenv("FAIRDEX_HOME", path().toLocal8Bit());
}

TempHome::~TempHome()
{
    dropConnection(QLatin1String(kConfigConnection));
    qputenv("FAIRDEX_HOME", m_oldHome);
}

bool TempHome::addSuit(int id, const QString &name, const QString &connectString, const QString &driver,
                       bool isDefault, const QString &dbName)
{
    const QString conn = QStringLiteral("fxtest_home_cfg");
    bool ok;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setDatabaseName(file(QStringLiteral("Fairdex.cfg")));
        db.open();
        ok = execSql(db,
                     QStringLiteral("INSERT INTO SuitList(SuitID,SuitName,ConnectString,IsConnected,DBName,Driver,"
                                    "IsDefault,IsAccount) VALUES(?,?,?,0,?,?,?,0)"),
                     {id, name, connectString, dbName, driver, isDefault ? 1 : 0})
                 .ok;
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return ok;
}

fxtest::FixtureWrites::FixtureWrites()
{
    writeguard::allowOutsideStep(true);
}

fxtest::FixtureWrites::~FixtureWrites()
{
    writeguard::allowOutsideStep(false);
}

SqlResult fxtest::fixtureSql(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    const FixtureWrites allowed;
    return execSql(db, sql, params);
}

SqlResult fxtest::fixtureSql(const QSqlDatabase &db, const SqlStatement &statement)
{
    return fixtureSql(db, statement.sql, statement.params);
}

bool fxtest::runSql(const QString &sql, const QVariantList &params, const QSqlDatabase &db)
{
    const SqlResult r = fixtureSql(db, sql, params);
    if (!r.ok)
        qWarning("%s: %s", qPrintable(sql), qPrintable(r.errorText()));
    return r.ok;
}

bool fxtest::runSql(const QStringList &statements)
{
    for (const QString &sql : statements)
        if (!runSql(sql))
            return false;
    return true;
}

HeldTable::HeldTable(const TestDb &db, const QString &table)
    : m_connection(uniqueConnectionName(QStringLiteral("holder")))
{
    if (!openNamedConnection(m_connection, db.connectString())) {
        qWarning("the holding session could not open");
        return;
    }
    QSqlDatabase holder = QSqlDatabase::database(m_connection);
    if (db.isPostgres())
        m_ok = holder.transaction() && RecordSet::query(holder, QStringLiteral("SELECT * FROM ") + table).ok();
    else
        m_ok = fxtest::runSql(QStringLiteral("BEGIN IMMEDIATE"), {}, holder);
}

HeldTable::~HeldTable()
{
    {
        QSqlDatabase holder = QSqlDatabase::database(m_connection, false);
        if (holder.isOpen())
            holder.rollback();
    }
    dropConnection(m_connection);
}
