/*
 * Reads what receipt lines have taken off a company activity and what it still owes. taken sums
 * MinusShould on its own; balance reads the receivable and the same sum in one statement;
 * owedExpression gives the difference as SQL for lists of many activities.
 */
#include "activities/Ledger.h"
#include "core/Sql.h"

namespace Ledger {

namespace {
const QString kTakenSql = QStringLiteral("SELECT sum(MinusShould) FROM receivedetail WHERE CompanyActiveID = ?");
}

Money taken(const QSqlDatabase &db, const QString &companyActiveId, bool *ok, QSqlError *error)
{
    const RecordSet rs = RecordSet::query(db, kTakenSql, {companyActiveId});
    if (ok)
        *ok = rs.ok();
    if (!rs.ok()) {
        if (error)
            *error = rs.error();
        return {};
    }
    bool valid = true;
    // A conversion that fails sets *ok false but still returns the converted value.
    const Money m = rs.isEmpty() ? Money() : Money::fromVariant(rs.value(0, 0), &valid);
    if (ok && !valid)
        *ok = false;
    return m;
}

Balance balance(const QSqlDatabase &db, const QString &companyActiveId)
{
    Balance b;
    const RecordSet rs = RecordSet::query(
        db,
        QStringLiteral("SELECT a.ShouldReceive, (SELECT sum(r.MinusShould) FROM receivedetail r "
                       "WHERE r.CompanyActiveID = a.CompanyActiveID) FROM companyactive a WHERE a.CompanyActiveID = ?"),
        {companyActiveId});
    if (!rs.ok()) {
        b.error = rs.error();
        return b;
    }
    b.ok = true;
    // found stays false and shouldReceive keeps its default, while taken's own read overwrites ok
    // and error.
    if (rs.isEmpty()) {
        // No such activity: nothing receivable, but receipt lines may still name the key.
        b.taken = taken(db, companyActiveId, &b.ok, &b.error);
        return b;
    }
    b.found = true;
    bool ok1 = true, ok2 = true;
    b.shouldReceive = Money::fromVariant(rs.value(0, 0), &ok1);
    b.taken = Money::fromVariant(rs.value(0, 1), &ok2);
    b.ok = ok1 && ok2;
    return b;
}

QString owedExpression(const QString &alias)
{
    // coalesce counts a Null receivable and an activity with no receipt lines as 0, and the result
    // is rounded to four decimals. For example, 1000 receivable less 300.5 and 200 taken gives
    // 499.5.
    return QStringLiteral("round(coalesce(%1.ShouldReceive, 0) - coalesce((SELECT sum(r.MinusShould) FROM receivedetail r "
                          "WHERE r.CompanyActiveID = %1.CompanyActiveID), 0), 4)")
        .arg(alias);
}

} // namespace Ledger
