#pragma once
#include <QSqlDatabase>
#include <QString>

// What still differs between the engines, in one place. Everything else is written once.
// An ODBC data source takes the dialect of the engine behind it, as its driver names it
// (SQL_DBMS_NAME); for an engine the program does not know (Other) the dialect-specific
// statements below are empty, and the caller refuses the step with unsupportedText().
class SqlDialect
{
public:
    enum class Engine { SQLite, PostgreSQL, Other };

    explicit SqlDialect(const QSqlDatabase &db);
    static Engine engineOf(const QSqlDatabase &db);
    // The engine's name: "SQLite", "PostgreSQL", or what an ODBC driver reports.
    static QString dbmsName(const QSqlDatabase &db);

    Engine engine() const { return m_engine; }
    bool isPostgres() const { return m_engine == Engine::PostgreSQL; }
    bool isSqlite() const { return m_engine == Engine::SQLite; }
    bool isKnown() const { return m_engine != Engine::Other; }
    // The message for a step this engine cannot take.
    QString unsupportedText() const;

    // Today's date as an SQL expression giving 'yyyy-MM-dd' text or a date.
    QString today() const;
    // Statement that changes a column's type; empty when the engine need not or cannot (SQLite
    // keeps any value in any column, so widening there is not needed).
    QString alterColumnType(const QString &table, const QString &column, const QString &type) const;
    // Creates one of the per-connection company selection tables.
    QString createTempTable(const QString &name) const;
    // Empties one of them before it is filled again. On PostgreSQL a DELETE leaves every row
    // behind, dead, for the refill and each later read to step over until a vacuum.
    QString emptyTempTable(const QString &name) const;
    // Existence of a table, as a query returning a row when it exists (one bound name, lower case).
    // Only base tables of the program's schema (programSchema) count.
    QString tableExistsQuery() const;
    // The names of the program's schema's base tables, one per row.
    QString tableListQuery() const;

private:
    QString schemaCondition() const;
    Engine m_engine;
    QString m_dbmsName;
    QString m_schema; // PostgreSQL: the program's schema, when the database holds it
};
