#pragma once
// Reading a query's rows through the engine's own client library (sqlite3, libpq) instead of
// one QSqlQuery::value() call per cell, which costs several times the engine's own fetch on a
// large list. The values are those the Qt driver would give for the same cells: the same
// types, Null kept apart from ''.
#include "core/CellStore.h"

#include <QMetaType>
#include <QSqlError>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

class QSqlDatabase;
class QSqlQuery;

namespace nativefetch {

enum class Outcome {
    Read,        // every row was read
    Failed,      // the engine failed part way; *error says why and the rows are incomplete
    NotNative,   // the driver is neither SQLite nor PostgreSQL: read through Qt
};

// A query's columns (names and the value types the driver reports) and every row, in a store
// that decodes each cell when it is read (null until a read made one).
struct Rows
{
    QStringList columns;
    QVector<QMetaType> types;
    std::shared_ptr<CellStore> store;
    int count = 0;
    // The rows a statement that is not a query changed (query() on PostgreSQL), else -1.
    int affected = -1;
    // The command tag of a statement that is not a query (PostgreSQL: "COMMIT", or "ROLLBACK"
    // for the COMMIT of a transaction that had failed).
    QByteArray command;
    QSqlError error;
};

// The columns and rows of a query that was just executed (nothing fetched from it yet): for
// SQLite a query of any mode, for PostgreSQL one that was not forward-only (its handle then
// holds every row). On NotNative nothing was read and *out is untouched.
Outcome readAll(QSqlQuery &q, Rows *out);

// Runs a statement the driver has prepared and not executed (SQLite; see runsPrepared): binds
// the values as the driver would, steps it and reads every row. The columns are read as the
// statement runs, so a statement that the engine prepared again after a change of the schema
// reads the columns the tables have now. The statement is left reset with no values bound, and
// stays the driver's (it is finalized when its connection closes). NotNative, with nothing
// run, for a statement that is not SQLite's.
Outcome runPrepared(QSqlQuery &q, const QVariantList &params, Rows *out);

// Whether reads of this connection are prepared by the driver and then run by runPrepared
// (SQLite). The driver's own execution of a statement is not used for them: it sizes the first
// row before the step that may prepare the statement again, and writes past that row when the
// statement's columns grew.
bool runsPrepared(const QSqlDatabase &db);

// Runs a query itself where the engine lets it do so in one round trip (PostgreSQL: libpq's
// PQexecParams with the values as the driver would send them, instead of PREPARE, EXECUTE and
// DEALLOCATE) and reads every row. NotNative, with nothing run, for other engines and for
// values it does not convert (the caller then runs the query through Qt and calls readAll).
// A statement that is no query (a write) runs the same way and reports the rows it changed:
// while the server works, the windows are painted once under the hourglass, as for a read.
Outcome query(const QSqlDatabase &db, const QString &sql, const QVariantList &params, Rows *out);

// Runs a text that carries no values as it is written (PostgreSQL): a "?" in it is the text's
// own (inside a literal, or the jsonb operator), never a placeholder, and the text is one
// statement. Its rows are read as query() reads them, one at a time under a Budget. NotNative,
// with nothing run, for other engines.
Outcome queryAsWritten(const QSqlDatabase &db, const QString &sql, Rows *out);

// A statement's "?" placeholders as $1, $2, ... outside quoted texts and names, as the
// PostgreSQL driver numbers them; the count of placeholders goes to *count.
QByteArray numberedPlaceholders(const QString &sql, int *count);

// Whether a query on this connection should be made forward-only before it runs for readAll:
// SQLite reads row by row either way, PostgreSQL needs the whole result in one handle.
bool wantsForwardOnly(const QSqlQuery &q);

// Whether rows of this connection are read natively (its engine is SQLite or PostgreSQL and
// its driver hands out the client library's handles).
bool available(const QSqlDatabase &db);

// Bounds on what the reads of this thread may hold while a Budget lives (a stored report's
// result, which nothing else bounds): a read that passes one stops as Failed, with the rows
// read so far dropped, and exceeded() tells so. A row costs its cells and the bytes of its
// texts and blobs. On PostgreSQL the rows then come one at a time, so that a result over the
// budget never lies whole in memory. Budgets nest; the innermost one counts.
class Budget
{
public:
    Budget(qint64 rows, qint64 bytes);
    ~Budget();
    Budget(const Budget &) = delete;
    Budget &operator=(const Budget &) = delete;

    bool exceeded() const { return m_exceeded; }
    qint64 rows() const { return m_rows; }
    qint64 bytes() const { return m_bytes; }

    // The reads' side: the budget in force on this thread (nullptr when none), a charge for
    // rows read (false, and exceeded() from then on, when it passes a bound), the error a read
    // stopped by the budget ends with.
    static Budget *current();
    bool charge(qint64 rows, qint64 bytes);
    QSqlError error() const;

private:
    Budget *m_outer;
    qint64 m_maxRows, m_maxBytes;
    qint64 m_rows = 0, m_bytes = 0;
    bool m_exceeded = false;
};

// Whether an error is that of a read that found no memory for its rows.
bool isOutOfMemory(const QSqlError &error);

// Makes the read's nth chunk of memory from now on (0: the next) fail as when memory runs out
// (-1: none), so tests can see such a read end in an error.
void failAllocationForTest(int chunk);

// How long a PostgreSQL read waits for the server to send anything before it is ended and
// reported as a lost connection (milliseconds): deadline::kAnswerWaitMs for a window's work, or
// deadline::kLongAnswerWaitMs while a LongWait lives on this thread. A working server sends
// nothing while it runs a statement, until its own statement_timeout cancels it: only a longer
// silence says that nobody is working on the read any more. setAnswerWait changes the window's
// bound (0 or less: the default), so that tests of a stalled link take seconds.
void setAnswerWait(int ms);
int answerWait();

// The long wait for the reads of this thread while it lives (a report the user asked to run).
// Nests.
class LongWait
{
public:
    LongWait();
    ~LongWait();
    LongWait(const LongWait &) = delete;
    LongWait &operator=(const LongWait &) = delete;
};

// Off: readAll always answers NotNative, so tests can compare both paths on the same rows.
void setEnabled(bool on);
bool isEnabled();

} // namespace nativefetch
