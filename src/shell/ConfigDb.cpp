/*
 * Reads the account-set list of the configuration database through the configuration connection,
 * which open() must have set up before either query runs. Each query reports a failed read through
 * its optional error out-parameter.
 */
#include "shell/ConfigDb.h"
#include "core/Connection.h"
#include "core/Sql.h"
#include "platform/Home.h"

QString ConfigDb::fileName()
{
    return homeFile(QStringLiteral("Fairdex.cfg"));
}

bool ConfigDb::open(QSqlError *error)
{
    return openConfigConnection(fileName(), error);
}

bool ConfigDb::defaultConnectString(QString *connectString, QSqlError *error)
{
    const RecordSet rs = RecordSet::query(configConnection(),
                                          QStringLiteral("SELECT ConnectString FROM SuitList WHERE IsDefault<>0"));
    if (!rs.ok()) {
        if (error)
            *error = rs.error();
        return false;
    }
    // No default row returns false with *error left as it was; only a failed read fills it.
    if (rs.isEmpty())
        return false;
    if (connectString)
        *connectString = rs.text(0, QStringLiteral("ConnectString"));
    return true;
}

bool ConfigDb::hasAccountSets(bool *ok, QSqlError *error)
{
    const RecordSet rs =
        RecordSet::query(configConnection(), QStringLiteral("SELECT SuitName,Driver,ConnectString FROM SuitList"));
    if (ok)
        *ok = rs.ok();
    if (!rs.ok() && error)
        *error = rs.error();
    return rs.ok() && !rs.isEmpty();
}
