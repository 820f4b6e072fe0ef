#include "fairs/ResourceCopy.h"
#include "core/Sql.h"
#include "core/WriteStep.h"
#include "fairs/GeneratedTables.h"
#include "fairs/Resources.h"

#include <QElapsedTimer>
#include <QSet>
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

enum class TypeOutcome { Copied, Failed, TargetGone };

// Copies one type in its own write step: the target fair is required under the lock of the
// resource table, so a fair deleted meanwhile gets no rows. On a failure the type is rolled
// back whole and *error says why.
TypeOutcome copyType(const QSqlDatabase &db, const Request &req, const Type &type, const Progress &progress,
                     int *copied, QSqlError *error)
{
    using namespace GeneratedTables;
    const QString table = tableName(Kind::Resource, type.code);
    if (table.isEmpty())
        return TypeOutcome::Copied;
    const Existence ex = exists(db, Kind::Resource, type.code);
    if (!ex.ok) {
        *error = ex.error;
        return TypeOutcome::Failed;
    }
    // A type without its table has nothing to copy.
    if (!ex.exists)
        return TypeOutcome::Copied;
    bool ok = false;
    const QList<Resources::Field> fields = Resources::fieldsOf(db, type.code, &ok, error);
    if (!ok)
        return TypeOutcome::Failed;
    QString userColumns;
    for (const Resources::Field &f : fields) {
        const QString column = columnName(f.code);
        if (column.isEmpty()) {
            *error = QSqlError(QString(), QStringLiteral("字段代码 ") + f.code + QStringLiteral(" 无效"),
                               QSqlError::StatementError);
            return TypeOutcome::Failed;
        }
        userColumns += QStringLiteral(", ") + column;
    }

    WriteStep step(db);
    step.lock({table, QStringLiteral("FairInfo")});
    step.requireParent({QStringLiteral("SELECT 1 FROM FairInfo WHERE FairID = ?"), {req.targetFair}}, {});
    const RecordSet target =
        step.read({QStringLiteral("SELECT ResourceID FROM ") + table + QStringLiteral(" WHERE FairID = ?"), {req.targetFair}});
    // The source rows are read once and written with one prepared INSERT: a SELECT per row
    // doubled the work of each. Each value keeps what the engine holds (SQLite its storage
    // class, PostgreSQL the exact text of a number: money is numeric there).
    const QString columns = QStringLiteral("ResourceName, MaxNo, Price, unit") + userColumns;
    const int valueCount = 4 + int(fields.size());
    const RecordSet source = step.read({QStringLiteral("SELECT ResourceID, ") + columns + QStringLiteral(" FROM ") + table
                                            + QStringLiteral(" WHERE FairID = ? ORDER BY ResourceID"),
                                        {req.sourceFair}});
    int done = 0;
    if (step.ok()) {
        // The set is sized up front: growing it while it was filled rehashed it several times.
        QSet<QString> taken;
        taken.reserve(target.count() + source.count());
        for (int r = 0; r < target.count(); ++r)
            taken.insert(target.value(r, 0).toString());
        QString marks;
        for (int c = 0; c < valueCount; ++c)
            marks += QStringLiteral(", ?");
        RepeatedStatement insert(db, QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (ResourceID, FairID, ") + columns
                                         + QStringLiteral(") VALUES (?, ?") + marks + QLatin1Char(')'));
        insert.bind(1, req.targetFair);
        const int n = source.count();
        // Shown per percent (or after 50 ms on one), not per row: a repaint costs more than a row.
        int lastPercent = -1;
        QElapsedTimer sinceShown;
        sinceShown.start();
        for (int k = 0; k < n && step.ok(); ++k) {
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
            insert.bind(0, newCode);
            for (int c = 1; c <= valueCount; ++c)
                insert.bind(c + 1, source.value(k, c));
            if (!step.exec(insert).ok)
                break;
            taken.insert(newCode);
            ++done;
        }
    }
    switch (step.finish()) {
    case WriteStep::Outcome::Done:
        *copied += done;
        return TypeOutcome::Copied;
    case WriteStep::Outcome::Stale:
        return TypeOutcome::TargetGone;
    default:
        *error = step.failure();
        return TypeOutcome::Failed;
    }
}

} // namespace

Result copy(const QSqlDatabase &db, const Request &request, const Progress &progress)
{
    Result result;
    for (const Type &type : request.types) {
        QSqlError error;
        switch (copyType(db, request, type, progress, &result.copied, &error)) {
        case TypeOutcome::Copied:
            break;
        case TypeOutcome::Failed:
            result.failures << sqlErrorText(error);
            break;
        case TypeOutcome::TargetGone:
            // No later type can be copied into a fair that is gone.
            result.targetGone = true;
            return result;
        }
    }
    return result;
}

} // namespace ResourceCopy
