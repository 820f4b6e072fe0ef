#include "core/Session.h"
#include "core/DbFailure.h"
#include "core/Connection.h"
#include "core/Dialect.h"
#include "core/Sql.h"
#include "platform/Dialogs.h"

#include <QHash>
#include <QPair>
#include <QUuid>

bool prepareDataConnection(const QSqlDatabase &db)
{
    if (!db.isOpen())
        return false;
    // The connection keeps a window's statement limit (set when it was opened): only a report
    // the user runs raises it, while it runs.
    const SqlDialect dialect(db);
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

namespace selection {

namespace {
// The opening of the connection on which each table was last filled, by connection and table.
QHash<QPair<QString, QString>, quint64> &fills()
{
    static QHash<QPair<QString, QString>, quint64> table;
    return table;
}
} // namespace

void made(const QSqlDatabase &db, const QString &table)
{
    fills().insert({db.connectionName(), table.toLower()}, connectionOpening(db));
}

bool lost(const QSqlDatabase &db, const QString &table)
{
    const auto it = fills().constFind({db.connectionName(), table.toLower()});
    return it != fills().constEnd() && openedAgainSince(db, *it);
}

QString lostText()
{
    return QStringLiteral("与数据库的连接曾经断开，已选定的单位随之丢失，请重新选择单位。");
}

bool ensure(const QSqlDatabase &db, const QStringList &tables)
{
    for (const QString &t : tables) {
        if (!lost(db, t))
            continue;
        // Told as the loss itself is told: once in the user's action.
        if (dbaction::tellOnce(notOpenFailure()))
            dialogs().message(lostText(), QStringLiteral("提示"), MsgIcon::Warning);
        return false;
    }
    return true;
}

} // namespace selection

namespace sessionop {

namespace {
struct Mark
{
    bool known = false;
    QString stamp;
};
Mark &mark()
{
    static Mark m;
    return m;
}
const QString kColumn = QStringLiteral("OperatorStamp");
} // namespace

QString newStamp()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void signedIn(const RecordSet &row)
{
    if (row.ok() && !row.isEmpty() && row.column(kColumn) >= 0)
        remember(row.text(0, kColumn).trimmed());
    else
        forget();
}

void remember(const QString &stamp, bool known)
{
    mark() = Mark{known, known ? stamp : QString()};
}

void forget()
{
    mark() = Mark{};
}

bool known()
{
    return mark().known;
}

QString stamp()
{
    return mark().stamp;
}

bool sameRow(const RecordSet &row)
{
    if (!mark().known || row.isEmpty() || row.column(kColumn) < 0)
        return true;
    return row.text(0, kColumn).trimmed() == mark().stamp;
}

} // namespace sessionop
