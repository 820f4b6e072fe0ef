#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The stored codes that name a row of another table, as declared with the schema
// (schema/references.def, compiled in). Names are the program's own, in lower case.
struct Reference
{
    QString table;        // the writing table ("company"; "tablea##" for each type's table)
    QString column;       // the column that stores the code; empty: the table's own name does
                          // (a generated table "tablea##" is named after its type's code)
    int start = 0;        // the code is column[start, start + length) when length > 0 (0-based)
    int length = 0;
    QString parentTable;  // the table it names ("tableb##": the same type's table)
    QString parentColumn; // the column there that holds the code
    // Where the named table holds the code once per something else: the named row's other
    // column, and the part of the writing row's column that gives its value.
    QString matchColumn;
    QString matchFrom;
    int matchStart = 0;
    int matchLength = 0;

    // The part of a stored value that is the code (the whole value unless a part is declared).
    QString codeOf(const QString &value) const;
    QString matchOf(const QString &value) const;
};

namespace References {

// Every declared reference, as written in the list.
const QList<Reference> &declared();
// Whether the declared list could be read whole; the first fault found otherwise.
bool wellFormed(QString *fault = nullptr);
// The references of one table, with a generated table's type code put in place of "##" on both
// sides ("TableA01" gives the detail lines' resource in "tableb01").
QList<Reference> of(const QString &table);
// The tables the rows of `table` name, as of() gives them (lower case, each once); a table
// named after a code is no row's.
QStringList parentTables(const QString &table);

} // namespace References
