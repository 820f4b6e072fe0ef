#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariantList>

class WriteStep;

// The per-type tables: TableA<type> holds the booked detail lines of an activity type,
// TableB<type> the resources each fair offers under it. Their user columns are the type's
// field definitions (ActiveDef for TableA, Resource for TableB), one column Field<code> each.
//
// This is the only code that names, tests or changes these tables. Names are built only from
// codes that pass their format check (two digits for a type, four for a field); anything else
// is refused before any SQL text is made. Names are written unquoted, as every other identifier.
namespace GeneratedTables {

enum class Kind { Detail, Resource }; // TableA, TableB

bool isTypeCode(const QString &code);   // exactly two digits
bool isFieldCode(const QString &code);  // exactly four digits

// "TableA01" / "TableB01"; empty for a type code that fails its check.
QString tableName(Kind kind, const QString &typeCode);
// "Field0007"; empty for a field code that fails its check.
QString columnName(const QString &fieldCode);
// The table of the definitions behind a kind's user columns: "ActiveDef" or "Resource".
QString definitionTable(Kind kind);

// One field definition as far as its column is concerned.
struct FieldSpec
{
    QString fieldCode;
    QString dataType;   // "字符", "日期", "数字"
    int maxLength = 0;  // characters, for "字符"
    bool allowNull = true;
};

// The column type of a definition on this engine ("varchar(40)", "float", "date"/"varchar(10)");
// empty for a data type that is none of the three.
QString columnType(const QSqlDatabase &db, const QString &dataType, int maxLength);

// A test's answer: a failing test is an error, never "absent".
struct Existence
{
    bool ok = false;
    bool exists = false;
    QSqlError error;
};
Existence exists(const QSqlDatabase &db, Kind kind, const QString &typeCode);

// The type codes whose table of this kind exists, from one catalogue read. *ok false on failure.
QStringList existingTypeCodes(const QSqlDatabase &db, Kind kind, bool *ok = nullptr);

// What a change did.
struct Outcome
{
    enum Status { Done, Refused, Failed };
    Status status = Failed;
    QSqlError error;      // Failed: the database's (or the program's) reason
    int rowsAffected = -1; // rows the definition statement changed (add, change and drop)
    bool ok() const { return status == Done; }
    QString errorText() const;
};

// Each change below runs in a write step: the one given (the caller's save, ended by the
// caller), or one of its own. The step locks the definition table and the type's table first,
// in its one order (the type's table exclusively on PostgreSQL); a failure or a refusal leaves
// the step failed or refused, so its end rolls the rows and the schema back together.

// Generates the table of a type from the definitions stored for it (read inside the change,
// in field-code order). An existing empty table is dropped and made again; one with rows is
// left alone (Refused). A failure leaves the old table as it was.
Outcome generate(const QSqlDatabase &db, Kind kind, const QString &typeCode);
Outcome generate(WriteStep &step, Kind kind, const QString &typeCode);

// A new definition row and its column, as one change: the row statement runs, then the column
// is added (always nullable) when the table exists. Either both happen or neither.
Outcome addField(const QSqlDatabase &db, Kind kind, const QString &typeCode, const QString &rowSql,
                 const QVariantList &rowParams, const FieldSpec &field);
Outcome addField(WriteStep &step, Kind kind, const QString &typeCode, const QString &rowSql,
                 const QVariantList &rowParams, const FieldSpec &field);

// A change of a stored definition: refused while the type's table exists (a column's type never
// changes in place); otherwise the row statement runs.
Outcome changeField(const QSqlDatabase &db, Kind kind, const QString &typeCode, const QString &rowSql,
                    const QVariantList &rowParams);
Outcome changeField(WriteStep &step, Kind kind, const QString &typeCode, const QString &rowSql,
                    const QVariantList &rowParams);

// A deleted definition row and its column, as one change: the row statement runs, then the
// column is dropped with its values when the table exists.
Outcome dropField(const QSqlDatabase &db, Kind kind, const QString &typeCode, const QString &rowSql,
                  const QVariantList &rowParams, const QString &fieldCode);
Outcome dropField(WriteStep &step, Kind kind, const QString &typeCode, const QString &rowSql,
                  const QVariantList &rowParams, const QString &fieldCode);

} // namespace GeneratedTables
