#pragma once
#include "core/Money.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// What a company activity owes: its receivable less what every receipt line of the activity
// has taken off it (audited or not, in whatever receipt), an activity without lines owing its
// whole receivable. The one rule for the activity window, the receipts, the booth drawing, the
// reminders and the payment query.
namespace Ledger {

struct Balance
{
    bool ok = false;         // false when the activity could not be read
    bool found = false;      // the activity exists
    Money shouldReceive;     // ShouldReceive (Null as 0)
    Money taken;             // sum of MinusShould of its receipt lines (none: 0)
    Money owed() const { return shouldReceive - taken; }
    QSqlError error;
};

// Sum of MinusShould over the activity's receipt lines; 0 when it has none. *ok false when
// the query fails.
Money taken(const QSqlDatabase &db, const QString &companyActiveId, bool *ok = nullptr, QSqlError *error = nullptr);

// Receivable and receipts of one activity, in one read.
Balance balance(const QSqlDatabase &db, const QString &companyActiveId);

// An SQL expression giving what the activity of the row `alias` (a companyactive alias of the
// caller's query) owes, for lists that show many activities at once. The alias is the caller's
// own fixed text, never a user's.
QString owedExpression(const QString &alias);

} // namespace Ledger
