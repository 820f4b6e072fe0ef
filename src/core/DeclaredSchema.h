#pragma once
#include "core/Sql.h"

#include <QString>
#include <QStringList>

#include <optional>

// The data database's tables as the program declares them (schema/tables.def, compiled in):
// what a column holds and which columns key a table, known without asking the server. A
// driver's catalogue read (QSqlDatabase::record, primaryIndex, tables) runs outside the
// program's wait for the server and hangs on a stalled link; the program's own tables need
// none. Names are matched without regard to case, as the server folds them.
namespace declaredschema {

// The kind of a declared column: Integer for integer, Flag for boolean, Decimal for numeric
// and float, Date for date, Text otherwise. None when the table or the column is not declared
// (a generated per-type table, a session's work table).
std::optional<ColumnKind> columnKind(const QString &table, const QString &column);
// The kind a declared type ("integer", "numeric(19,4)", "varchar(10)") gives a column; the
// generated tables' columns, written from the same types, are read with it too.
ColumnKind kindOfType(const QString &type);
// Whether the table is declared.
bool isDeclared(const QString &table);
// The key columns of a declared table, lower case, in key order; empty for a table without a
// key or one not declared.
QStringList keyColumns(const QString &table);
// Whether the compiled-in text could be read whole; the first fault found otherwise.
bool wellFormed(QString *fault = nullptr);

} // namespace declaredschema
