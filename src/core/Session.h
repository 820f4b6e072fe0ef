#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Prepares a freshly opened data connection the way sign-in leaves it: the per-connection
// company selection tables temp1..temp3 and invtemp2 and the statement time-out of 200 seconds.
// Safe to call again on the same connection.
bool prepareDataConnection(const QSqlDatabase &db);

// The company selections held in the session's temporary tables (temp1..temp3, invtemp2).
// When the connection is lost and opened again, the tables are made again, empty: a selection
// filled before that is gone, and a read that needs it must not take the empty table for the
// user's selection.
namespace selection {
// The table was filled (or emptied on purpose) on this opening of the connection.
void made(const QSqlDatabase &db, const QString &table);
// Whether the table held a selection of this session that a reopened connection lost (until
// it is made again).
bool lost(const QSqlDatabase &db, const QString &table);
// "The selection was lost; make it again."
QString lostText();
// True when none of the tables was lost; otherwise tells lostText once in the action (as a
// busy or lost failure is told) and gives false.
bool ensure(const QSqlDatabase &db, const QStringList &tables);
} // namespace selection

class RecordSet;

// The operator the session signed in as, told apart from any operator added later under the
// same name and code: the mark its row was given when it was added (Operator.OperatorStamp).
// Sign-in remembers the mark of the row it read; a write step compares it with the stored one.
namespace sessionop {
// The mark of a new operator's row: made once, never given again.
QString newStamp();
// Remembers the mark of the signed-in operator's row (`row` read by sign-in, its first row);
// a row that could not be read, or a database without marks, leaves the mark unknown.
void signedIn(const RecordSet &row);
// The mark as text (empty for a row without one); `known` false when sign-in did not read one.
void remember(const QString &stamp, bool known = true);
void forget();
bool known();
QString stamp();
// Whether a stored operator row (its first row) is the one the session signed in as, by its
// mark: true when the mark is unknown or the set has no such column.
bool sameRow(const RecordSet &row);
} // namespace sessionop
