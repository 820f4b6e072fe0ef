#include "core/Dialect.h"

SqlDialect::SqlDialect(const QSqlDatabase &db) : m_engine(engineOf(db)) {}

SqlDialect::Engine SqlDialect::engineOf(const QSqlDatabase &db)
{
    const QString d = db.driverName();
    if (d == QLatin1String("QSQLITE"))
        return Engine::SQLite;
    if (d == QLatin1String("QPSQL"))
        return Engine::PostgreSQL;
    return Engine::Other;
}

QString SqlDialect::today() const
{
    return isPostgres() ? QStringLiteral("CURRENT_DATE") : QStringLiteral("date('now','localtime')");
}

QString SqlDialect::alterColumnType(const QString &table, const QString &column, const QString &type) const
{
    if (isPostgres())
        return QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3").arg(table, column, type);
    if (isSqlite())
        return {};
    return QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 %3").arg(table, column, type);
}

QString SqlDialect::createTempTable(const QString &name) const
{
    return QStringLiteral("CREATE TEMP TABLE %1 (CompanyID varchar(50))").arg(name);
}

QString SqlDialect::tableExistsQuery() const
{
    if (isPostgres())
        return QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                              "AND table_type = 'BASE TABLE' AND lower(table_name) = ?");
    return QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = ?");
}

QString SqlDialect::tableListQuery() const
{
    if (isPostgres())
        return QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                              "AND table_type = 'BASE TABLE'");
    return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'");
}
