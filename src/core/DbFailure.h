#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// What a failed statement means for the user: another workstation holding the data a while
// (a lock wait that ran out, a deadlock, a busy SQLite file), the connection to the database
// lost, or anything else.
// Sorted by the error's code (PostgreSQL's SQLSTATE, SQLite's result codes), never by its text.
enum class DbFailureKind { Other, Busy, Lost };
DbFailureKind dbFailureKind(const QSqlError &e);
// The failure of a statement on db with a code that tells its kind: the client library's own
// failures come without one, and a connection it reports broken is given the code of a lost one.
QSqlError sortedFailure(const QSqlDatabase &db, const QSqlError &e);
// The failure of a statement given to a connection that is not open.
QSqlError notOpenFailure();
bool wasNotOpen(const QSqlError &e);

// A write whose answer never came back (the connection broke after the statement or the COMMIT
// was sent): it may or may not have been stored. Such a write is never repeated by the program.
QSqlError unknownOutcome(const QSqlError &e);
bool isUnknownOutcome(const QSqlError &e);
QString unknownOutcomeText();

// The words before the driver's text of such a failure.
QString busyFailureText();
QString lostFailureText();
// A lost connection that was opened again: the write that met it was not made.
QString reconnectedFailureText();

// One user action (a click, a key, a window opening) meets a busy file or a lost server once:
// the first failure is told, the reads after it in the same action give up at once instead of
// each waiting its own lock time and showing its own box. The action ends when control is back
// in the event loop it started from (a message box's own loop does not end it).
namespace dbaction {
// True the first time in an action that a busy or lost failure is to be told; later calls in
// the same action give false, so the caller stays quiet.
bool tellOnce(const QSqlError &e);
// Keeps a busy or lost failure of the connection for the rest of the action.
void remember(const QSqlDatabase &db, const QSqlError &e);
// The failure kept for the connection in this action, if any.
bool earlier(const QSqlDatabase &db, QSqlError *e);
// Ends the action now (tests, and code that starts a new action by itself).
void end();
}

// For tests: one read of a user action made to fail as if another workstation held its table
// or the server had gone, so that every read of every action can be tried failing. Inert (one
// test of a flag per read) until a test arms it.
namespace readfault {
// The k-th read (counted from 1) on the data connection in the next user action, outside a
// transaction, fails with this error code instead of running: "5" (a busy SQLite file), "55P03"
// (a PostgreSQL lock wait ran out), "08006" (the connection lost; the read is then run again
// on the reopened connection, as after a real loss). The reads after it give up as they do
// after any such failure.
void failInNextAction(int k, const QString &code);
// Counts the reads of the next user action, without failing any.
void countNextAction();
// How many reads the counted (or failed) action ran or gave up, so far.
int readsCounted();
// Stops failing and counting.
void disarm();
// Asked by each read before it runs: the failure it is to meet, or an invalid error.
QSqlError beforeRead(const QSqlDatabase &db);
}

// The shared data connection lost and opened again. The next statement that meets the loss
// (outside a transaction) tries once per action to open the connection of the current account
// set again, with the login it had; a read is then run again once. Whether the last attempt
// worked decides the words of the message.
namespace dbreconnect {
// Called with a failure on a connection: true when the connection was lost and has just been
// opened again (the caller may repeat a read).
bool recover(const QSqlDatabase &db, const QSqlError &e);
// A loss met inside a transaction: the connection is opened again once the transaction ends.
void afterTransaction(const QSqlDatabase &db);
// Whether the last attempt to open the lost connection again worked.
bool reopened();
}

// Opens a named connection again on the settings it had (login and password included), after
// the server dropped it, and sets it up as a fresh one is.
bool reopenConnection(const QString &name, QSqlError *error = nullptr);
// How long opening a lost server connection again waits for the server (whole seconds; 0 or
// less: deadline::kReconnectWaitS), so that tests of a stalled link take seconds.
void setReconnectWait(int seconds);
int reconnectWaitSeconds();
// Whether the data connection was closed by closeDataConnection() (not lost) since it was
// last opened.
bool dataConnectionClosedOnPurpose();
// Opens the shared data connection again after the server dropped it: the same account set
// and login (the password the server accepted is still in memory), prepared as sign-in
// prepares it. The company selection held in its temporary tables starts empty again.
bool reopenDataConnection(QSqlError *error = nullptr);

// A list or grid that could not be filled (it keeps what it showed): the error box of place
// 122, once per action for a busy file or a lost server.
void showListFailure(const QSqlError &error);
