#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>

// The write step is the only writer of the data database. The SQL layer asks this guard before
// it runs a statement on the data connection: a statement that changes a stored table (an
// INSERT, UPDATE, DELETE, MERGE, TRUNCATE or REPLACE of one, a CREATE, ALTER or DROP of
// anything that is not the session's own temporary object, and whatever the guard cannot tell)
// is refused unless a write step is open on the connection. The temporary work tables of the
// searches and filters (CREATE TEMP TABLE, their rows, indexes and drops, the reports' TEMP
// VIEWs) are the session's own and stay writable everywhere. The kind is decided from the text
// alone: comments, quoting, letter case, several statements in one text and the data-changing
// parts of a WITH are all looked through.
namespace writeguard {

enum class Write {
    None,      // reads, transaction control, session settings
    Temporary, // the session's temporary tables and views only
    Stored,    // a stored table or the schema, or a statement the guard cannot tell
};

// What a statement text writes. `isTemporary` tells whether an unqualified table name is one of
// the session's temporary tables; a name qualified by temp or pg_temp always is one.
Write classify(const QString &sql, const std::function<bool(const QString &name)> &isTemporary);

// The refusal of a statement run on the data connection outside a write step; no error when it
// may run.
QSqlError refusal(const QSqlDatabase &db, const QString &sql);
// After a statement ran on a connection: a temporary table it made is one of that connection's
// own from now on.
void ran(const QSqlDatabase &db, const QString &sql);
// The text of a refusal.
QString refusalText();

// The write step's transaction level on a connection, from its begin to its end.
void stepBegun(const QSqlDatabase &db, int level);
void transactionLeft(const QSqlDatabase &db, int level);
bool inStep(const QSqlDatabase &db);

// Sees every refusal (the tests fail on one they did not expect); empty to stop.
void setRefusalObserver(std::function<void(const QString &sql)> observer);

// For the fixtures of the tests alone (the program never calls it): while allowed, the data
// connection lets a write outside a step through, so that a test lays out its rows. Nested
// calls count.
void allowOutsideStep(bool allow);

} // namespace writeguard
