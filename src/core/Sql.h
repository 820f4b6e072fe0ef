#pragma once
#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <QVector>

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

// A fully fetched result: every row in memory, so the row count is exact on every
// driver, and the same snapshot can feed a grid.
class RecordSet
{
public:
    RecordSet() = default;
    static RecordSet query(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {});

    bool ok() const { return m_ok; }
    const QSqlError &error() const { return m_error; }
    QString errorText() const;

    int count() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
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
    const QVector<QVector<QVariant>> &rows() const { return m_rows; }

private:
    bool m_ok = false;
    QSqlError m_error;
    QStringList m_columns;
    QVector<ColumnKind> m_kinds;
    QVector<QVector<QVariant>> m_rows;
};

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

// A transaction that is rolled back unless it is finished with success, so an early return
// or a failed step leaves the tables as they were.
class SqlTransaction
{
public:
    explicit SqlTransaction(const QSqlDatabase &db);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;

    // False when the transaction could not be begun.
    bool isOpen() const { return m_open; }
    bool commit();
    // Commits when the last step succeeded and rolls back otherwise; *error receives the
    // failing step's error, or the commit's.
    bool finish(const SqlResult &lastStep, QSqlError *error = nullptr);

private:
    QSqlDatabase m_db;
    bool m_open = false;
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
