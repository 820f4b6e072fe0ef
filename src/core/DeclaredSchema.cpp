/*
 * Reads the table declarations compiled into the program and answers questions about them without
 * asking the server. The text is parsed once, on the first question, into tables keyed by
 * lower-case name. Each table holds its columns' kinds and its key columns. The public lookups
 * lower-case the name they are given and consult that one parse. wellFormed() reports the first
 * line the parse could not read.
 */
#include "core/DeclaredSchema.h"

#include <QHash>
#include <QRegularExpression>

namespace declaredschema {

namespace {

// The declaration text: a "TABLE name" line opens a table, each following line is "column type
// ...", a "PRIMARY KEY (a, b)" line gives the key, and "END" closes the table; blank lines and
// "--" lines are skipped.
const char *const kDeclared =
#include "DeclaredTables.inc"
    ;

struct Table
{
    QHash<QString, ColumnKind> kinds; // by lower-case column name
    QStringList key;
};

// Only the first fault found is kept; later ones leave it unchanged, so the message points at the
// earliest bad line.
struct Parsed
{
    QHash<QString, Table> tables; // by lower-case table name
    QString fault;
};

// "PRIMARY KEY (a, b)" -> {"a", "b"}
QStringList keyOf(const QString &line)
{
    // The first '(' and the last ')' bound the list, so "PRIMARY KEY ()" gives an empty key.
    const qsizetype open = line.indexOf(QLatin1Char('('));
    const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
    QStringList columns;
    // Without both parentheses, in order, the table gets no key.
    if (open < 0 || close < open)
        return columns;
    for (const QString &c : line.mid(open + 1, close - open - 1).split(QLatin1Char(',')))
        if (!c.trimmed().isEmpty())
            columns << c.trimmed().toLower();
    return columns;
}

Parsed parse()
{
    Parsed out;
    const QStringList lines = QString::fromUtf8(kDeclared).split(QLatin1Char('\n'));
    // Points into out.tables only while a table is open; no other table is added until END, so the
    // pointer stays valid.
    Table *current = nullptr;
    QString currentName;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("--")))
            continue;
        const QStringList words = line.split(blanks);
        if (!current) {
            if (words.first() == QLatin1String("TABLE") && words.size() == 2) {
                currentName = words.at(1).toLower();
                // A name declared twice reuses the same entry: its columns merge and a later key
                // replaces the earlier one.
                current = &out.tables[currentName];
            } else if (words.first() != QLatin1String("INDEX") && out.fault.isEmpty()) {
                // i + 1 makes the reported line number 1-based.
                out.fault = QStringLiteral("line %1: %2").arg(i + 1).arg(line);
            }
            continue;
        }
        if (words.first() == QLatin1String("END")) {
            current = nullptr;
            continue;
        }
        if (words.first() == QLatin1String("PRIMARY") && words.value(1) == QLatin1String("KEY")) {
            current->key = keyOf(line);
            continue;
        }
        // A one-word line inside a table is a fault, but the parse goes on to the end.
        if (words.size() < 2) {
            if (out.fault.isEmpty())
                out.fault = QStringLiteral("line %1: %2").arg(i + 1).arg(line);
            continue;
        }
        // Only the second word sets the kind; a repeated column name keeps the last kind read.
        current->kinds.insert(words.at(0).toLower(), kindOfType(words.at(1)));
    }
    // A file ending inside a table is a fault only if nothing earlier already failed.
    if (current && out.fault.isEmpty())
        out.fault = QStringLiteral("table %1 has no END").arg(currentName);
    return out;
}

const Parsed &parsed()
{
    // Built once, on first use; C++ makes that first initialisation thread-safe.
    static const Parsed p = parse();
    return p;
}

} // namespace

ColumnKind kindOfType(const QString &type)
{
    const QString t = type.trimmed().toLower();
    // indexOf gives -1 without '(', and left(-1) keeps the whole text. For example,
    // "numeric(19,4)" cuts at 7 to "numeric", giving Decimal, and "varchar(10)" gives Text.
    const QString name = t.left(t.indexOf(QLatin1Char('('))).trimmed();
    if (name == QLatin1String("integer") || name == QLatin1String("int") || name == QLatin1String("smallint")
        || name == QLatin1String("bigint"))
        return ColumnKind::Integer;
    if (name == QLatin1String("boolean") || name == QLatin1String("bool"))
        return ColumnKind::Flag;
    if (name == QLatin1String("numeric") || name == QLatin1String("decimal") || name == QLatin1String("float")
        || name == QLatin1String("real") || name == QLatin1String("double"))
        return ColumnKind::Decimal;
    if (name == QLatin1String("date"))
        return ColumnKind::Date;
    return ColumnKind::Text;
}

std::optional<ColumnKind> columnKind(const QString &table, const QString &column)
{
    const auto t = parsed().tables.constFind(table.toLower());
    if (t == parsed().tables.constEnd())
        return std::nullopt;
    const auto c = t->kinds.constFind(column.toLower());
    if (c == t->kinds.constEnd())
        return std::nullopt;
    return *c;
}

bool isDeclared(const QString &table)
{
    return parsed().tables.contains(table.toLower());
}

QStringList keyColumns(const QString &table)
{
    // An undeclared table yields a default Table, so its key is empty.
    return parsed().tables.value(table.toLower()).key;
}

bool wellFormed(QString *fault)
{
    if (fault)
        *fault = parsed().fault;
    // An empty declaration has no fault text yet still counts as not well formed.
    return parsed().fault.isEmpty() && !parsed().tables.isEmpty();
}

} // namespace declaredschema
