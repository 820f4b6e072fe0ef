#pragma once
#include "core/CellStore.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <functional>
#include <memory>

class QSqlQuery;
namespace nativefetch {
struct Rows;
enum class Outcome;
class LongWait;
}

// The one quoting helper: a text literal with single quotes doubled, quotes included.
// Use it only where a statement's text itself must be built; bind values otherwise.
QString SqlQuote(const QString &value);
// A free-text name (a database name) as a double-quoted identifier.
QString SqlQuoteIdentifier(const QString &name);
// Escapes %, _ and \ for "lower(col) LIKE lower(?) ESCAPE '\'".
QString SqlLikeEscape(const QString &value);

// What a column holds, so that grids, exports and checks treat a value alike on every engine
// (a flag is a flag whether the driver gives bool, 1/0 or "t"/"f"; money is shown "##,###.00").
enum class ColumnKind { Text, Integer, Decimal, Money, Date, Flag };
// The kind of a driver's value type (never Money: money is a column's meaning, not its type).
ColumnKind columnKindOf(QMetaType type);

// One row of a fully fetched result: a view of the record set's cells, each decoded when read.
class RecordRow
{
public:
    RecordRow(const CellStore *store, int row, int count) : m_store(store), m_row(row), m_count(count) {}
    int size() const { return m_count; }
    QVariant at(int col) const;
    QVariant operator[](int col) const { return at(col); }
    // Invalid when out of range.
    QVariant value(int col) const { return col >= 0 && col < m_count ? at(col) : QVariant(); }
    QVector<QVariant> toVector() const;
    bool operator==(const RecordRow &other) const { return toVector() == other.toVector(); }

private:
    const CellStore *m_store;
    int m_row;
    int m_count;
};

// The rows of a result, read in place from the record set's store, which a grid shares.
class RecordRows
{
public:
    RecordRows(const CellStore *store, int rows, int columns) : m_store(store), m_rows(rows), m_columns(columns) {}
    int size() const { return m_rows; }
    int count() const { return m_rows; }
    bool isEmpty() const { return m_rows == 0; }
    RecordRow at(int row) const { return RecordRow(m_store, row, m_columns); }
    RecordRow operator[](int row) const { return at(row); }
    // A copy of a row's values; empty when out of range.
    QVector<QVariant> value(int row) const { return row >= 0 && row < m_rows ? at(row).toVector() : QVector<QVariant>(); }

    class const_iterator
    {
    public:
        const_iterator(const CellStore *store, int row, int columns) : m_store(store), m_row(row), m_columns(columns) {}
        RecordRow operator*() const { return RecordRow(m_store, m_row, m_columns); }
        const_iterator &operator++()
        {
            ++m_row;
            return *this;
        }
        bool operator!=(const const_iterator &other) const { return m_row != other.m_row; }
        bool operator==(const const_iterator &other) const { return m_row == other.m_row; }

    private:
        const CellStore *m_store;
        int m_row;
        int m_columns;
    };
    const_iterator begin() const { return const_iterator(m_store, 0, m_columns); }
    const_iterator end() const { return const_iterator(m_store, m_rows, m_columns); }
    bool operator==(const RecordRows &other) const;

private:
    const CellStore *m_store;
    int m_rows;
    int m_columns;
};

// A fully fetched result: every row in memory, so the row count is exact on every
// driver, and the same snapshot can feed a grid.
class RecordSet
{
public:
    RecordSet() = default;
    static RecordSet query(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {});
    // A text that carries no values, run as it is written ("?" in it is the text's own, never a
    // placeholder) and read only by the program's own reader, which streams under a
    // nativefetch::Budget: a connection it cannot read natively fails, nothing falls back to
    // the driver's reading of the whole result.
    static RecordSet queryAsWritten(const QSqlDatabase &db, const QString &sql);

    bool ok() const { return m_ok; }
    const QSqlError &error() const { return m_error; }
    QString errorText() const;

    int count() const { return m_rowCount; }
    bool isEmpty() const { return m_rowCount == 0; }
    int columnCount() const { return int(m_columns.size()); }
    const QStringList &columns() const { return m_columns; }
    QString columnName(int col) const { return m_columns.value(col); }
    // Case-insensitive, since PostgreSQL folds names to lower case; -1 when absent.
    int column(const QString &name) const;

    // The column's kind as the driver reports it; a caller that knows better (a money column
    // SQLite reports as a float) sets it.
    ColumnKind kind(int col) const { return m_kinds.value(col, ColumnKind::Text); }
    void setKind(int col, ColumnKind kind);

    QVariant value(int row, int col) const;
    QVariant value(int row, const QString &name) const { return value(row, column(name)); }
    QString text(int row, const QString &name) const { return value(row, name).toString(); }
    RecordRows rows() const { return RecordRows(m_store.get(), m_rowCount, columnCount()); }
    // The cells, shared read-only (a grid keeps them without a copy); never null.
    std::shared_ptr<const CellStore> store() const { return m_store; }

private:
    static RecordSet run(const QSqlDatabase &db, const QString &sql, const QVariantList &params, bool asWritten);
    // The query run through the Qt driver; its rows read natively where the engine allows
    // (SQLite), else through QSqlQuery::value() into this record set (ODBC). False, with the
    // error set, when it failed to run.
    bool readThroughDriver(const QSqlDatabase &db, const QString &sql, const QVariantList &params,
                           nativefetch::Rows *fetched, nativefetch::Outcome *outcome);
    bool readThroughQt(QSqlQuery &q);

    bool m_ok = false;
    QSqlError m_error;
    QStringList m_columns;
    QVector<ColumnKind> m_kinds;
    std::shared_ptr<const CellStore> m_store = CellStore::empty();
    int m_rowCount = 0;
};

// Sees every statement a record set runs, before it runs (the benchmarks compare a window's
// work with the raw fetch of exactly the statements it ran); empty to stop.
void setRecordSetObserver(std::function<void(const QString &sql, const QVariantList &params)> observer);
// The same for the statements execSql runs (writes and the like).
void setStatementObserver(std::function<void(const QString &sql, const QVariantList &params)> observer);

struct SqlResult
{
    bool ok = false;
    QSqlError error;
    int rowsAffected = -1;
    explicit operator bool() const { return ok; }
    QString errorText() const;
};

// Runs a statement that returns no rows.
SqlResult execSql(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {});
// Runs a statement prepared on db with the values bound to it now, its failure handled as
// execSql handles one.
SqlResult execPrepared(const QSqlDatabase &db, QSqlQuery &q);

// A statement with its bound values ("?" placeholders, in order). Conditions compose: an empty
// side of sqlAnd/sqlOr gives the other, so optional filters need no special cases.
struct SqlStatement
{
    QString sql;
    QVariantList params;

    SqlStatement() = default;
    SqlStatement(QString text, QVariantList values = {}) : sql(std::move(text)), params(std::move(values)) {}
    bool isEmpty() const { return sql.isEmpty(); }
    SqlResult exec(const QSqlDatabase &db) const;
    RecordSet query(const QSqlDatabase &db) const;
};
SqlStatement sqlAnd(const SqlStatement &a, const SqlStatement &b);
SqlStatement sqlOr(const SqlStatement &a, const SqlStatement &b);

// Condition fragments. `column` is the program's own column or expression, never a user's text.
// A user's text contained in the column, without regard to letter case. With keepWildcards the
// user's % and _ still match any run / any one character (the name filters allow them); a
// backslash is always a plain character. Empty text gives an empty (always true) condition.
SqlStatement containsText(const QString &column, const QString &text, bool keepWildcards = false);
// The bound value of such a condition: "%" + text + "%" for LIKE ... ESCAPE '\'.
QString containsPattern(const QString &text, bool keepWildcards = false);
// The column's value begins with the code (the substr form: LIKE would treat _ and % as
// wildcards and ignore case on SQLite).
SqlStatement startsWith(const QString &column, const QString &code);

// A select list with neutral aliases c1...cn: the SQL never carries a caption as an identifier
// (PostgreSQL cuts identifiers at 63 bytes, about 21 Chinese characters), and the captions go
// to the grid model beside it (GridModel::setCaptions).
class SelectList
{
public:
    // Adds an expression shown under a caption and returns its alias.
    QString add(const QString &expression, const QString &caption);
    int count() const { return int(m_expressions.size()); }
    bool isEmpty() const { return m_expressions.isEmpty(); }
    // "expr1 AS c1, expr2 AS c2, ..."
    QString sql() const;
    const QStringList &aliases() const { return m_aliases; }
    const QStringList &captions() const { return m_captions; }
    // The alias under a caption (for an ORDER BY chosen by caption); empty when none.
    QString aliasOf(const QString &caption) const;

private:
    QStringList m_expressions;
    QStringList m_aliases;
    QStringList m_captions;
};

// A list query kept as its parts, so a re-sort replaces the ORDER BY and a filter replaces the
// WHERE instead of cutting and splicing text. Parts are written without their keywords.
struct ListQuery
{
    QString select;       // "c.CompanyID, c.CompanyName" or SelectList::sql()
    QString from;         // "Company c LEFT JOIN ..."
    SqlStatement where;   // empty: every row
    QString orderBy;      // empty: no order
    QString groupBy;      // empty: no grouping

    SqlStatement statement() const;
    QString sql() const { return statement().sql; }
    RecordSet query(const QSqlDatabase &db) const { return statement().query(db); }
};

// A transaction that is rolled back unless it is finished with success, so an early return
// or a failed step leaves the tables as they were. Transactions nest: the depth is counted
// per connection, and an inner level is a savepoint (SAVEPOINT / RELEASE / ROLLBACK TO) whose
// rollback undoes only its own steps; an outer rollback undoes everything, committed inner
// levels included. Every begin on a data connection goes through this class.
class SqlTransaction
{
public:
    enum class Mode {
        Normal,
        // Before DDL: SQLite takes the write lock at once (BEGIN IMMEDIATE); PostgreSQL waits
        // at most a few seconds for locks and locks the named tables that exist exclusively.
        SchemaChange,
    };

    explicit SqlTransaction(const QSqlDatabase &db, Mode mode = Mode::Normal, const QStringList &lockTables = {});
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;

    // False when the transaction could not be begun; error() says why.
    bool isOpen() const { return m_open; }
    const QSqlError &error() const { return m_error; }
    // 1 for the outermost level, 2 for the first savepoint inside it, ...
    int level() const { return m_level; }
    // Open levels on a connection.
    static int depth(const QSqlDatabase &db);

    // Ends the level: false when it could not be committed (it is then rolled back).
    bool commit();
    bool rollback();
    // Commits when the last step succeeded and rolls back otherwise; *error receives the
    // failing step's error, or the commit's.
    bool finish(const SqlResult &lastStep, QSqlError *error = nullptr);

private:
    // The locking form (SQLite: BEGIN IMMEDIATE; PostgreSQL: a plain BEGIN, the tables then
    // locked by the write step in its one order) is the write step's alone: a write that
    // locked on its own could take its locks in another order and deadlock with a step.
    friend class WriteStep;
    enum class Begin { Plain, SchemaChange, Locking };
    SqlTransaction(const QSqlDatabase &db, Begin begin, const QStringList &lockTables);

    bool beginOuter(Begin begin);
    bool lockTables(const QStringList &tables);
    QString savepoint() const;
    void leave();

    QSqlDatabase m_db;
    QSqlError m_error;
    int m_level = 0;
    bool m_open = false;
};

// The long bound for a report the user asked to run, while the object lives: its statements
// may run on the server for minutes and its reads wait that long for the answer; every other
// statement is held to a window's bound (core/Deadlines.h). On PostgreSQL the bound is set with
// SET LOCAL in a transaction of the report's own (a savepoint inside one already open), which
// ends with the object and is rolled back: whatever the report met (a held table, a lost
// link), nothing is left to set back, and the next statement has a window's bound again.
// Only for a report's reads: what its statements change is undone when it ends. SQLite holds a
// window's statement to no time on the server, so there is nothing there to raise.
class SqlLongWork
{
public:
    explicit SqlLongWork(const QSqlDatabase &db);
    ~SqlLongWork();
    SqlLongWork(const SqlLongWork &) = delete;
    SqlLongWork &operator=(const SqlLongWork &) = delete;

private:
    std::unique_ptr<nativefetch::LongWait> m_wait;
    std::unique_ptr<SqlTransaction> m_transaction;
};

// Reading stored values the same way on every engine.
bool flagValue(const QVariant &v);          // Null, 0, "false", "f" -> false; other numbers -> true
QDate dateValue(const QVariant &v);         // QDate, or text "yyyy-MM-dd[...]"
QString dateText(const QDate &d);           // "yyyy-MM-dd", empty for an invalid date
// A QDate bound as a parameter: date on PostgreSQL, text on SQLite.
QVariant dateParam(const QSqlDatabase &db, const QDate &d);

// The driver's text of an error: the database's message when it gives one.
QString sqlErrorText(const QSqlError &e);
// The error number shown in error boxes: the driver's native code when it is a number.
QString sqlErrorNumber(const QSqlError &e);
