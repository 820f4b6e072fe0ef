#include "fairs/ResourceCopy.h"
#include "core/Dialect.h"
#include "core/NativeFetch.h"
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
    // One string per call, its number rewritten in place: a copy of 10,000 taken codes tries
    // at least one candidate each, and building every candidate from pieces cost more than
    // the row's INSERT.
    static constexpr QStringView infix = u"-Auto";
    QString candidate;
    candidate.reserve(code.size() + infix.size() + 10);
    candidate.append(code).append(infix);
    const qsizetype stem = candidate.size();
    for (int n = 1;; ++n) {
        candidate.truncate(stem);
        char16_t digits[10];
        int len = 0;
        for (int v = n; v > 0; v /= 10)
            digits[len++] = char16_t(u'0' + v % 10);
        for (int pad = len; pad < 3; ++pad)
            candidate.append(QLatin1Char('0'));
        while (len > 0)
            candidate.append(QChar(digits[--len]));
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
    const RecordSet target = RecordSet::query(
        db, QStringLiteral("SELECT ResourceID FROM ") + table + QStringLiteral(" WHERE FairID = ?"), {req.targetFair});
    if (!target.ok()) {
        *error = target.error();
        return false;
    }
    // The set is sized up front (here and once the source rows are known): growing it while
    // it was filled rehashed it several times over.
    QSet<QString> taken;
    taken.reserve(target.count());
    for (int r = 0; r < target.count(); ++r)
        taken.insert(target.value(r, 0).toString());

    // The source rows are read once and written with one prepared INSERT: a SELECT per row
    // doubled the work of each. On SQLite each value keeps its storage class (integer, real,
    // text); elsewhere numbers are read as their exact text (money is numeric there).
    const QString columns = QStringLiteral("ResourceName, MaxNo, Price, unit") + userColumns;
    const int valueCount = 4 + int(fields.size());
    QSqlQuery rows(db);
    rows.setForwardOnly(nativefetch::wantsForwardOnly(rows));
    rows.setNumericalPrecisionPolicy(SqlDialect(db).isSqlite() ? QSql::LowPrecisionDouble : QSql::HighPrecision);
    if (!rows.prepare(QStringLiteral("SELECT ResourceID, ") + columns + QStringLiteral(" FROM ") + table
                      + QStringLiteral(" WHERE FairID = ? ORDER BY ResourceID"))) {
        *error = rows.lastError();
        return false;
    }
    rows.addBindValue(req.sourceFair);
    if (!rows.exec()) {
        *error = rows.lastError();
        return false;
    }
    nativefetch::Rows read;
    const nativefetch::Outcome outcome = nativefetch::readAll(rows, &read);
    if (outcome == nativefetch::Outcome::Failed) {
        *error = read.error;
        return false;
    }
    if (outcome == nativefetch::Outcome::NotNative) {
        read.store = std::make_shared<CellStore>(valueCount + 1);
        while (rows.next()) {
            read.store->beginRow();
            for (int c = 0; c <= valueCount; ++c)
                read.store->addVariant(rows.value(c));
            read.store->endRow();
            ++read.count;
        }
        if (rows.lastError().isValid()) {
            *error = rows.lastError();
            return false;
        }
    }
    rows.finish();
    taken.reserve(taken.size() + read.count);
    // One row after another, the code first.
    if (!read.store)
        read.store = std::make_shared<CellStore>(valueCount + 1);
    const CellStore &source = *read.store;

    int done = 0;
    {
        QSqlQuery insert(db);
        QString marks;
        for (int c = 0; c < valueCount; ++c)
            marks += QStringLiteral(", ?");
        if (!insert.prepare(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (ResourceID, FairID, ") + columns
                            + QStringLiteral(") VALUES (?, ?") + marks + QLatin1Char(')'))) {
            *error = insert.lastError();
            return false;
        }
        const int n = read.count;
        // Shown per percent (or after 50 ms on one), not per row: a repaint costs more than a row.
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
            for (int c = 1; c <= valueCount; ++c)
                insert.bindValue(c + 1, source.value(k, c));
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
