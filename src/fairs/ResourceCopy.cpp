#include "fairs/ResourceCopy.h"
#include "core/Sql.h"
#include "fairs/GeneratedTables.h"
#include "fairs/Resources.h"

#include <QElapsedTimer>
#include <QSet>
#include <QSqlQuery>
#include <cmath>

namespace ResourceCopy {

QString freeAutoCode(const QString &code, const QSet<QString> &taken)
{
    for (int n = 1;; ++n) {
        const QString candidate = code + QStringLiteral("-Auto") + QString::number(n).rightJustified(3, QLatin1Char('0'));
        if (!taken.contains(candidate))
            return candidate;
    }
}

namespace {

// Copies one type inside its own transaction; false with *error on a failure (rolled back).
bool copyType(const QSqlDatabase &db, const Request &req, const Type &type, const Progress &progress, int *copied,
              QSqlError *error)
{
    using namespace GeneratedTables;
    const QString table = tableName(Kind::Resource, type.code);
    if (table.isEmpty())
        return true;
    SqlTransaction tx(db);
    if (!tx.isOpen()) {
        *error = db.lastError();
        return false;
    }
    const Existence ex = exists(db, Kind::Resource, type.code);
    if (!ex.ok) {
        *error = ex.error;
        return false;
    }
    // A type without its table has nothing to copy.
    if (!ex.exists)
        return true;
    bool ok = false;
    const QList<Resources::Field> fields = Resources::fieldsOf(db, type.code, &ok, error);
    if (!ok)
        return false;
    QString userColumns;
    for (const Resources::Field &f : fields) {
        const QString column = columnName(f.code);
        if (column.isEmpty()) {
            *error = QSqlError(QString(), QStringLiteral("字段代码 ") + f.code + QStringLiteral(" 无效"),
                               QSqlError::StatementError);
            return false;
        }
        userColumns += QStringLiteral(", ") + column;
    }
    const QString codesSql = QStringLiteral("SELECT ResourceID FROM ") + table + QStringLiteral(" WHERE FairID = ? ORDER BY ResourceID");
    const RecordSet source = RecordSet::query(db, codesSql, {req.sourceFair});
    const RecordSet target = RecordSet::query(db, codesSql, {req.targetFair});
    if (!source.ok() || !target.ok()) {
        *error = source.ok() ? target.error() : source.error();
        return false;
    }
    QSet<QString> taken;
    for (int r = 0; r < target.count(); ++r)
        taken.insert(target.value(r, 0).toString());

    int done = 0;
    {
        QSqlQuery insert(db);
        if (!insert.prepare(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (ResourceID, FairID, ResourceName, MaxNo, Price, unit")
                            + userColumns + QStringLiteral(") SELECT ?, ?, ResourceName, MaxNo, Price, unit") + userColumns
                            + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE FairID = ? AND ResourceID = ?"))) {
            *error = insert.lastError();
            return false;
        }
        const int n = source.count();
        int lastPercent = -1;
        QElapsedTimer sinceShown;
        sinceShown.start();
        for (int k = 0; k < n; ++k) {
            const QString code = source.value(k, 0).toString();
            if (progress) {
                const int percent = int(std::lround(double(k) / double(n) * 100.0));
                if (percent != lastPercent || sinceShown.elapsed() >= 50) {
                    progress(percent, QStringLiteral("正在处理") + type.text + QStringLiteral("---") + code);
                    lastPercent = percent;
                    sinceShown.restart();
                }
            }
            QString newCode = code;
            if (taken.contains(code)) {
                if (!req.autoNumber)
                    continue;
                newCode = freeAutoCode(code, taken);
            }
            insert.bindValue(0, newCode);
            insert.bindValue(1, req.targetFair);
            insert.bindValue(2, req.sourceFair);
            insert.bindValue(3, code);
            if (!insert.exec()) {
                *error = insert.lastError();
                return false;
            }
            taken.insert(newCode);
            ++done;
        }
    }
    if (!tx.commit()) {
        *error = db.lastError();
        return false;
    }
    *copied += done;
    return true;
}

} // namespace

Result copy(const QSqlDatabase &db, const Request &request, const Progress &progress)
{
    Result result;
    for (const Type &type : request.types) {
        QSqlError error;
        if (!copyType(db, request, type, progress, &result.copied, &error))
            result.failures << sqlErrorText(error);
    }
    return result;
}

} // namespace ResourceCopy
