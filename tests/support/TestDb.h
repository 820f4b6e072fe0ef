#pragma once
#include "core/Connection.h"
#include "core/Sql.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

// A fresh data database for one test, on the engine of this run (SQLite: a copy of the
// template; PostgreSQL: a copy of a template database made once per server from the built
// creation script and the seed rows), dropped again at the end. By default the shared
// connection is opened on it.
class TestDb
{
public:
    explicit TestDb(bool openShared = true);
    ~TestDb();
    TestDb(const TestDb &) = delete;
    TestDb &operator=(const TestDb &) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString connectString() const { return m_connectString; }
    QString databaseName() const { return m_dbName; }
    bool isPostgres() const;
    QSqlDatabase db() const;

    // The PostgreSQL server of the test run ("host:port" or "socketdir:port") and a
    // connection string to another database on it.
    static QString pgServer();
    static QString pgUser();
    // An administrative connection to the server's "postgres" database.
    static QSqlDatabase pgAdmin();
    // The name of this run's template database on the server, built on first use; empty
    // with *error set when it cannot be made.
    static QString pgTemplate(QString *error);

private:
    bool m_ok = false;
    QString m_error;
    QString m_connectString;
    QString m_dbName;
    QTemporaryDir m_dir;
};

// A program home of its own for a test: Fairdex.cfg (empty SuitList), the template and the
// creation script; FAIRDEX_HOME points at it until destroyed.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    // Adds an account set row to Fairdex.cfg.
    bool addSuit(int id, const QString &name, const QString &connectString, const QString &driver,
                 bool isDefault, const QString &dbName = {});

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};

// Reads a file of the source tree (schema, resources).
QString sourceFile(const QString &relativePath);

// Another workstation's session on the same database, holding a table from construction until
// destruction: on PostgreSQL a transaction that has read it, on SQLite the database's write lock.
class HeldTable
{
public:
    HeldTable(const TestDb &db, const QString &table);
    ~HeldTable();
    HeldTable(const HeldTable &) = delete;
    HeldTable &operator=(const HeldTable &) = delete;
    // False, with the reason logged, when the session could not open or take hold.
    bool ok() const { return m_ok; }

private:
    QString m_connection;
    bool m_ok = false;
};

namespace fxtest {
// The program changes the data database only in write steps, and the data connection refuses
// any other write of a stored table. A test's fixture lays out its rows before the program is
// driven: while a FixtureWrites lives, the data connection takes writes outside a step.
class FixtureWrites
{
public:
    FixtureWrites();
    ~FixtureWrites();
    FixtureWrites(const FixtureWrites &) = delete;
    FixtureWrites &operator=(const FixtureWrites &) = delete;
};
// A test of the refusal itself: while one lives, a refused write does not fail the test.
class ExpectedRefusals
{
public:
    ExpectedRefusals();
    ~ExpectedRefusals();
    ExpectedRefusals(const ExpectedRefusals &) = delete;
    ExpectedRefusals &operator=(const ExpectedRefusals &) = delete;
};
// execSql for a fixture's rows: run under FixtureWrites.
SqlResult fixtureSql(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {});
SqlResult fixtureSql(const QSqlDatabase &db, const SqlStatement &statement);

// Runs a statement (on the shared connection unless told) as a fixture's write; a failure is
// logged with the statement and gives false, for the caller's QVERIFY.
bool runSql(const QString &sql, const QVariantList &params = {}, const QSqlDatabase &db = dataConnection());
// Runs the statements in turn, stopping at the first that fails.
bool runSql(const QStringList &statements);
}
