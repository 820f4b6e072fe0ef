#include "core/Session.h"
#include "core/Dialect.h"
#include "core/Sql.h"

bool prepareDataConnection(const QSqlDatabase &db)
{
    if (!db.isOpen())
        return false;
    const SqlDialect dialect(db);
    if (dialect.isPostgres())
        execSql(db, QStringLiteral("SET statement_timeout = 200000"));
    bool ok = true;
    // invtemp2: the invitation window's preliminary list, which the company filter appends to.
    for (const char *name : {"temp1", "temp2", "temp3", "invtemp2"}) {
        const QString table = QString::fromLatin1(name);
        execSql(db, QStringLiteral("DROP TABLE IF EXISTS ") + (dialect.isSqlite() ? QStringLiteral("temp.") : QString()) + table);
        ok = execSql(db, dialect.createTempTable(table)).ok && ok;
    }
    return ok;
}
