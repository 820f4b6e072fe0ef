#pragma once
#include <QString>
#include <QVariant>
#include <QVariantList>

// Lookups on the shared data connection; values reach the SQL only as bound parameters.

// One value: "SELECT column FROM table WHERE keyColumn = ?" with the key bound. Gives the
// first value, 0 when it is Null, and an empty text when no row matches. *ok is false when
// the query fails (or a name is not a plain identifier).
QVariant GetFieldValue(const QString &table, const QString &keyColumn, const QString &column,
                       const QVariant &keyValue, bool *ok = nullptr);
// The sum of a column over the rows whose code column's first 10 characters equal the value
// (0 when none).
QVariant SumByCodePrefix(const QString &table, const QString &codeColumn, const QString &column,
                         const QString &prefix, bool *ok = nullptr);
// Whether the query gives a row. A read that fails is no answer: it is told (the box of a list
// that could not be read, once per action for a busy file or a lost server) and gives Failed,
// so that the caller refuses without giving a reason the data never showed.
enum class RowFound { No, Yes, Failed };
RowFound RecordExists(const QString &sql, const QVariantList &params = {});

// A name the program itself wrote (table or column): letters, digits, underscores.
bool isPlainIdentifier(const QString &name);
