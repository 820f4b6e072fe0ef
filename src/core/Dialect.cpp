/*
 * Works out which database engine a connection runs on and gives the SQL text that differs between
 * engines. QSQLITE and QPSQL are known from the Qt driver name. QODBC asks the ODBC driver for the
 * data source's DBMS name and matches it to PostgreSQL or SQLite. The constructor keeps the
 * engine, the reported name for an unknown engine and, on PostgreSQL, the program's schema. The
 * statement builders return empty text where the engine has no form of the statement.
 */
#include "core/Dialect.h"
#include "core/Connection.h"
#include "core/Sql.h"

#include <QSqlDriver>
#include <QVariant>

#include <sql.h>
#include <sqlext.h>

namespace {
// Matches by case-insensitive substring, so any reported name containing "PostgreSQL" counts as
// PostgreSQL.
SqlDialect::Engine engineOfName(const QString &dbms)
{
    if (dbms.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
        return SqlDialect::Engine::PostgreSQL;
    if (dbms.contains(QLatin1String("SQLite"), Qt::CaseInsensitive))
        return SqlDialect::Engine::SQLite;
    return SqlDialect::Engine::Other;
}
} // namespace

// The name is looked up only for Other, where unsupportedText needs it. The schema is looked up
// only on PostgreSQL, where schemaCondition uses it.
SqlDialect::SqlDialect(const QSqlDatabase &db) : m_engine(engineOf(db))
{
    if (m_engine == Engine::Other)
        m_dbmsName = dbmsName(db);
    if (m_engine == Engine::PostgreSQL)
        m_schema = programSchema(db);
}

// The schema name is bound in as a quoted literal.
QString SqlDialect::schemaCondition() const
{
    // Before the program's tables exist, the schema they are being made in.
    return QStringLiteral("table_schema = ") + (m_schema.isEmpty() ? QStringLiteral("current_schema()") : SqlQuote(m_schema));
}

QString SqlDialect::dbmsName(const QSqlDatabase &db)
{
    const QString d = db.driverName();
    if (d == QLatin1String("QSQLITE"))
        return QStringLiteral("SQLite");
    if (d == QLatin1String("QPSQL"))
        return QStringLiteral("PostgreSQL");
    // Other drivers, a closed connection or a missing driver give the Qt driver name itself.
    if (d != QLatin1String("QODBC") || !db.isOpen() || !db.driver())
        return d;
    // The data source's own engine, as its ODBC driver names it.
    const QVariant handle = db.driver()->handle();
    // The ODBC driver hands out its connection handle as a pointer (Qt names the type
    // "SQLHANDLE" or "void*" depending on the version).
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "SQLHANDLE") != 0 && qstrcmp(handle.typeName(), "void*") != 0))
        return d;
    // The variant stores the handle by value; its data is read as a pointer to the SQLHANDLE.
    SQLHANDLE hdbc = *static_cast<const SQLHANDLE *>(handle.constData());
    if (!hdbc)
        return d;
    // The buffer starts zeroed and the driver is allowed 255 bytes, so the last byte stays a
    // terminating zero.
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN r = SQLGetInfo(hdbc, SQL_DBMS_NAME, name, SQLSMALLINT(sizeof name - 1), &length);
    if (!SQL_SUCCEEDED(r))
        return d;
    return QString::fromUtf8(reinterpret_cast<const char *>(name)).trimmed();
}

SqlDialect::Engine SqlDialect::engineOf(const QSqlDatabase &db)
{
    const QString d = db.driverName();
    if (d == QLatin1String("QSQLITE"))
        return Engine::SQLite;
    if (d == QLatin1String("QPSQL"))
        return Engine::PostgreSQL;
    // An ODBC source is classed by the engine behind it, which can make it SQLite or PostgreSQL.
    if (d == QLatin1String("QODBC"))
        return engineOfName(dbmsName(db));
    return Engine::Other;
}

QString SqlDialect::unsupportedText() const
{
    // Names the data source's database type as unsupported; an empty name is shown as "未知"
    // (unknown).
    return QStringLiteral("数据源的数据库类型（%1）不受本系统支持，无法完成此操作。")
        .arg(m_dbmsName.isEmpty() ? QStringLiteral("未知") : m_dbmsName);
}

QString SqlDialect::today() const
{
    if (isPostgres())
        return QStringLiteral("CURRENT_DATE");
    if (isSqlite())
        return QStringLiteral("date('now','localtime')");
    // Other gets no expression, and the caller must refuse the step.
    return {};
}

QString SqlDialect::alterColumnType(const QString &table, const QString &column, const QString &type) const
{
    if (isPostgres())
        return QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3").arg(table, column, type);
    // SQLite and Other both get empty text.
    return {};
}

QString SqlDialect::createTempTable(const QString &name) const
{
    // The same statement is used on every engine.
    return QStringLiteral("CREATE TEMP TABLE %1 (CompanyID varchar(50))").arg(name);
}

QString SqlDialect::emptyTempTable(const QString &name) const
{
    // On PostgreSQL, TRUNCATE is used instead of DELETE.
    return (isPostgres() ? QStringLiteral("TRUNCATE ") : QStringLiteral("DELETE FROM ")) + name;
}

QString SqlDialect::tableExistsQuery() const
{
    // Views are excluded by 'BASE TABLE'. The name is compared through lower(), so the bound value
    // must be lower case.
    if (isPostgres())
        return QStringLiteral("SELECT 1 FROM information_schema.tables WHERE ") + schemaCondition()
            + QStringLiteral(" AND table_type = 'BASE TABLE' AND lower(table_name) = ?");
    if (isSqlite())
        return QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = ?");
    return {};
}

QString SqlDialect::tableListQuery() const
{
    if (isPostgres())
        return QStringLiteral("SELECT table_name FROM information_schema.tables WHERE ") + schemaCondition()
            + QStringLiteral(" AND table_type = 'BASE TABLE'");
    if (isSqlite())
        return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'");
    return {};
}
