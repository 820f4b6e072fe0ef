#pragma once
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

// The rules of a fair's resources (rows of TableB<type>), apart from any window: their
// columns, the checks of one row, the values stored, and the tests of use against the booked
// detail lines (TableA<type>).
namespace Resources {

// One resource field of a type (a row of Resource).
struct Field
{
    QString code;       // "0003": the column Field0003
    QString name;       // the column's caption
    QString dataType;   // "字符", "数字", "日期"
    int maxLength = 0;
    bool allowNull = true;
    QString defaultValue;
};

// The type's resource fields in field-code order. *ok false (and *error the reason) when they
// cannot be read.
QList<Field> fieldsOf(const QSqlDatabase &db, const QString &typeCode, bool *ok = nullptr, QSqlError *error = nullptr);

// The captions of the five fixed columns, in their order.
const QStringList &fixedCaptions();
inline constexpr int kFixedColumns = 5;

// The list of a fair's resources of a type: the fixed columns, then one per field, by position
// (no aliases). Empty when the type code fails its check.
QString listQuery(const QString &typeCode, const QList<Field> &fields);

struct Refusal
{
    QString text;
    QString title;
};

// The number test of the record forms: a finite decimal number, blanks around it allowed.
bool isNumber(const QString &text);
// A date in the program's one form, yyyy-MM-dd.
bool isDate(const QString &text);
// The whole number a text begins with (blanks skipped, digits up to the first other
// character, so a sign or a point ends it); -1 when it begins with no digit.
qint64 leadingWholeNumber(const QString &text);

// The checks of the fixed cells (code, name, maximum number, price, unit), in order.
std::optional<Refusal> checkFixedCells(const QStringList &cells);
// The checks of one user cell against its field.
std::optional<Refusal> checkUserCell(const Field &field, const QString &caption, const QString &text);
// The checks of a row's user cells (from position kFixedColumns on), field by field; captions
// and cells by grid position.
std::optional<Refusal> checkUserCells(const QList<Field> &fields, const QStringList &captions, const QStringList &cells);

// The value a cell is stored as: numbers as doubles (0 when empty), "字符" as text, "日期" as a
// date (Null when empty).
QVariant userValue(const QSqlDatabase &db, const Field &field, const QString &text);
// 最大数量 as a double, 0 when empty.
QVariant maxNoValue(const QString &text);

// A checked row (cells by grid position) as it is stored and then shown.
struct StoredRow
{
    // Code, name, maximum number, price, unit, then one per field.
    QVariantList values;
    // The stored maximum number and price as the grid shows them: zero as an empty cell, the
    // price to four places.
    QString maxNoShown;
    QString priceShown;
};
StoredRow storedRow(const QSqlDatabase &db, const QList<Field> &fields, const QStringList &cells);

// A test of use. A test that fails counts as booked (so nothing booked is lost), except that a
// type without a booking table has no bookings.
// The old code of a rename: booked under its own type at any fair.
bool bookedAnywhere(const QSqlDatabase &db, const QString &typeCode, const QString &code);
// A delete: booked at this fair under any type.
bool bookedAtFair(const QSqlDatabase &db, const QString &fairId, const QString &code);

// Deletes the fair's resources of a type that no detail line of the fair books, in one
// statement. *deleted receives the count.
bool deleteUnbooked(const QSqlDatabase &db, const QString &typeCode, const QString &fairId, QSqlError *error,
                    int *deleted = nullptr);

// The code the batch gives number n: the fixed part, then the number with at least 11 digits,
// cut to its last `width` characters.
QString batchCode(const QString &fixed, qint64 n, int width);

// Whether a failed write means the database itself failed (the connection lost, the disk full,
// the file read-only or locked, ...) rather than refusing the one row (a duplicate code, a
// value out of range, a rule of the table): a run of writes stops at the first such failure,
// where a refused row only costs that row.
bool databaseFailed(const QSqlDatabase &db, const QSqlError &error);

} // namespace Resources
