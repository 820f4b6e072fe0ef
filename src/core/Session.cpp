#include "core/Session.h"
#include "core/DbFailure.h"
#include "core/Connection.h"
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
    // A selection made before a second sign-in on the same connection is kept: the tables
    // are only made where they are missing.
    for (const char *name : {"temp1", "temp2", "temp3", "invtemp2"}) {
        const QString table = QString::fromLatin1(name);
        ok = execSql(db, dialect.createTempTable(table).replace(QStringLiteral("CREATE TEMP TABLE "),
                                                                QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS ")))
                 .ok
            && ok;
        // The set operations of the invitation lists test membership row by row (NOT EXISTS);
        // without an index that is a scan of the other table for every row. The filter's
        // selection (temp2) is only joined whole, which needs none, and is refilled whole by
        // every filter: on 100,000 companies keeping an index costs most of the refill.
        if (table != QLatin1String("temp2"))
            ok = execSql(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1_companyid ON %1 (CompanyID)").arg(table)).ok
                && ok;
    }
    return ok;
}

bool reopenDataConnection(QSqlError *error)
{
    if (!reopenConnection(QLatin1String(kDataConnection), error))
        return false;
    return prepareDataConnection(dataConnection());
}
