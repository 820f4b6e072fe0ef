#include "reports/QueryOrder.h"

QString orderEmptyFirst(const QString &expression, bool descending)
{
    // "x IS NULL" is a boolean on PostgreSQL and 1/0 on SQLite: true sorts after false on both.
    return descending ? QStringLiteral("(%1 IS NULL) ASC, %1 DESC").arg(expression)
                      : QStringLiteral("(%1 IS NULL) DESC, %1 ASC").arg(expression);
}
