/*
 * Runs one-row lookups on the data connection. Table and column names are pasted into the SQL only
 * after isPlainIdentifier accepts them, and every value is bound as a parameter.
 */
#include "core/Lookups.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Sql.h"

#include <QRegularExpression>

bool isPlainIdentifier(const QString &name)
{
    // For example, "Acct_1" passes, while "1abc", "a.b" and "" fail.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

namespace {
// The first value of a one-value query: empty text without a row, 0 for Null; an invalid
// QVariant and *ok false when the query fails.
QVariant firstValue(const QString &sql, const QVariant &param, bool *ok)
{
    const RecordSet rs = RecordSet::query(dataConnection(), sql, {param});
    if (ok)
        *ok = rs.ok();
    if (!rs.ok())
        return {};
    // No row gives empty text, so a caller can tell it apart from 0, which stands for Null.
    if (rs.isEmpty())
        return QString();
    const QVariant v = rs.value(0, 0);
    return v.isNull() ? QVariant(0) : v;
}
} // namespace

QVariant GetFieldValue(const QString &table, const QString &keyColumn, const QString &column,
                       const QVariant &keyValue, bool *ok)
{
    // Set before the name check, so a rejected name returns an invalid QVariant with *ok false.
    if (ok)
        *ok = false;
    if (!isPlainIdentifier(table) || !isPlainIdentifier(keyColumn) || !isPlainIdentifier(column))
        return {};
    return firstValue(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table
                          + QStringLiteral(" WHERE ") + keyColumn + QStringLiteral(" = ?"),
                      keyValue, ok);
}

QVariant SumByCodePrefix(const QString &table, const QString &codeColumn, const QString &column,
                         const QString &prefix, bool *ok)
{
    if (ok)
        *ok = false;
    if (!isPlainIdentifier(table) || !isPlainIdentifier(codeColumn) || !isPlainIdentifier(column))
        return {};
    // Compares the code column's first 10 characters. A sum over no rows is Null, which firstValue
    // turns into 0.
    return firstValue(QStringLiteral("SELECT sum(") + column + QStringLiteral(") FROM ") + table
                          + QStringLiteral(" WHERE substr(") + codeColumn + QStringLiteral(", 1, 10) = ?"),
                      prefix, ok);
}

RowFound RecordExists(const QString &sql, const QVariantList &params)
{
    const RecordSet rs = RecordSet::query(dataConnection(), sql, params);
    if (!rs.ok()) {
        // The failure is shown here, so callers only need to refuse the step on Failed.
        showListFailure(rs.error());
        return RowFound::Failed;
    }
    return rs.count() > 0 ? RowFound::Yes : RowFound::No;
}
