#pragma once
// Reading a query's rows through the engine's own client library (sqlite3, libpq) instead of
// one QSqlQuery::value() call per cell, which costs several times the engine's own fetch on a
// large list. The values are those the Qt driver would give for the same cells: the same
// types, Null kept apart from ''.
#include <QMetaType>
#include <QSqlError>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QSqlDatabase;
class QSqlQuery;

namespace nativefetch {

enum class Outcome {
    Read,        // every row was read
    Failed,      // the engine failed part way; *error says why and the rows are incomplete
    NotNative,   // the driver is neither SQLite nor PostgreSQL: read through Qt
};

// A query's columns (names and the value types the driver reports) and every row, its cells
// one run row after row (columns.size() per row).
struct Rows
{
    QStringList columns;
    QVector<QMetaType> types;
    QVector<QVariant> cells;
    int count = 0;
    QSqlError error;
};

// The columns and rows of a query that was just executed (nothing fetched from it yet): for
// SQLite a query of any mode, for PostgreSQL one that was not forward-only (its handle then
// holds every row). On NotNative nothing was read and *out is untouched.
Outcome readAll(QSqlQuery &q, Rows *out);

// Runs a query itself where the engine lets it do so in one round trip (PostgreSQL: libpq's
// PQexecParams with the values as the driver would send them, instead of PREPARE, EXECUTE and
// DEALLOCATE) and reads every row. NotNative, with nothing run, for other engines and for
// values it does not convert (the caller then runs the query through Qt and calls readAll).
Outcome query(const QSqlDatabase &db, const QString &sql, const QVariantList &params, Rows *out);

// A statement's "?" placeholders as $1, $2, ... outside quoted texts and names, as the
// PostgreSQL driver numbers them; the count of placeholders goes to *count.
QByteArray numberedPlaceholders(const QString &sql, int *count);

// Whether a query on this connection should be made forward-only before it runs for readAll:
// SQLite reads row by row either way, PostgreSQL needs the whole result in one handle.
bool wantsForwardOnly(const QSqlQuery &q);

// Whether rows of this connection are read natively (its engine is SQLite or PostgreSQL and
// its driver hands out the client library's handles).
bool available(const QSqlDatabase &db);

// Off: readAll always answers NotNative, so tests can compare both paths on the same rows.
void setEnabled(bool on);
bool isEnabled();

} // namespace nativefetch
