/*
 * Parses the compiled-in reference list once into Reference records. Each line names a writing
 * table and column, which may take a part, then the named table and column, and optionally a match
 * pair. Parsing stops at the first malformed line and keeps its message; the references read
 * before it stay in the list. of() picks one table's references, fills in the two-digit code of
 * "##" tables and caches the result under a mutex. parentTables reduces those references to
 * distinct named tables.
 */
#include "core/References.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>

namespace {

const char *const kDeclared =
#include "DeclaredReferences.inc"
    ;

struct Parsed
{
    QList<Reference> refs;
    QString fault;
};

// "column" or "column[start,length]" (start from 1): false when malformed.
bool parsePart(const QString &text, QString *column, int *start, int *length)
{
    // "code[3,2]" gives column "code", start 2 and length 2; plain "code" gives start 0 and length
    // 0, which codeOf reads as the whole value.
    static const QRegularExpression re(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)(?:\\[(\\d+),(\\d+)\\])?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    *column = m.captured(1).toLower();
    *start = 0;
    *length = 0;
    if (m.hasCaptured(2) && !m.captured(2).isEmpty()) {
        *start = m.captured(2).toInt() - 1;
        *length = m.captured(3).toInt();
        // "[0,5]" is refused because start becomes -1, and "[1,0]" because the length is 0; digits
        // too large for toInt give 0 and are refused the same way.
        if (*start < 0 || *length <= 0)
            return false;
    }
    return true;
}

Parsed parse()
{
    Parsed p;
    static const QRegularExpression name(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*(?:##)?)\\.(.+)$"));
    const QStringList lines = QString::fromUtf8(kDeclared).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("--")))
            continue;
        // The count runs over all lines, blank and comment lines included, so it matches the line
        // in the file.
        const QString where = QStringLiteral("references.def:%1: ").arg(i + 1);
        // Spaces around "=" dropped, the line is two names and perhaps a match.
        static const QRegularExpression aroundEq(QStringLiteral("\\s*=\\s*"));
        static const QRegularExpression space(QStringLiteral("\\s+"));
        // "a.x = b.y" becomes "a.x=b.y", so a match stays one token and a line has two or three
        // tokens.
        const QStringList parts = QString(line).replace(aroundEq, QStringLiteral("=")).split(space, Qt::SkipEmptyParts);
        // An '=' in either name token means spacing joined a name to the match.
        if (parts.size() < 2 || parts.size() > 3 || parts.at(0).contains(QLatin1Char('='))
            || parts.at(1).contains(QLatin1Char('='))) {
            p.fault = where + QStringLiteral("two names and perhaps a match expected");
            return p;
        }
        const QString matchText = parts.value(2);
        static const QRegularExpression generated(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*##$"));
        const QRegularExpressionMatch child = name.match(parts.at(0));
        const QRegularExpressionMatch parent = name.match(parts.at(1));
        Reference r;
        // A bare "name##" with no column and no match: the column stays empty, so the table's own
        // name carries the code.
        if (generated.match(parts.at(0)).hasMatch() && parent.hasMatch() && matchText.isEmpty()) {
            // A generated table named after its type's code.
            r.table = parts.at(0).toLower();
        } else if (!child.hasMatch() || !parent.hasMatch()
                   || !parsePart(child.captured(2), &r.column, &r.start, &r.length)) {
            p.fault = where + QStringLiteral("malformed name");
            return p;
        } else {
            r.table = child.captured(1).toLower();
        }
        r.parentTable = parent.captured(1).toLower();
        // Scratch values: the named column and the match column may not declare a part (l > 0 is
        // refused).
        int s = 0, l = 0;
        // A generated named table takes its type from the writing table.
        if (!parsePart(parent.captured(2), &r.parentColumn, &s, &l) || l > 0
            || (r.parentTable.endsWith(QLatin1String("##")) && !r.table.endsWith(QLatin1String("##")))) {
            p.fault = where + QStringLiteral("malformed named column");
            return p;
        }
        if (!matchText.isEmpty()) {
            // No '=' at all, or nothing before it.
            const int eq = matchText.indexOf(QLatin1Char('='));
            if (eq <= 0) {
                p.fault = where + QStringLiteral("malformed match");
                return p;
            }
            if (!parsePart(matchText.mid(eq + 1), &r.matchFrom, &r.matchStart, &r.matchLength)
                || !parsePart(matchText.left(eq), &r.matchColumn, &s, &l) || l > 0) {
                p.fault = where + QStringLiteral("malformed match");
                return p;
            }
        }
        p.refs << r;
    }
    return p;
}

const Parsed &parsed()
{
    // Built on first use; the static's initialisation runs once even when several threads call at
    // once.
    static const Parsed p = parse();
    return p;
}

QString part(const QString &value, int start, int length)
{
    // A start past the end gives an empty code.
    return length > 0 ? value.mid(start, length) : value;
}

} // namespace

QString Reference::codeOf(const QString &value) const
{
    return part(value, start, length);
}

QString Reference::matchOf(const QString &value) const
{
    return part(value, matchStart, matchLength);
}

namespace References {

const QList<Reference> &declared()
{
    return parsed().refs;
}

bool wellFormed(QString *fault)
{
    if (fault)
        *fault = parsed().fault;
    return parsed().fault.isEmpty();
}

QList<Reference> of(const QString &table)
{
    // The lock covers the lookup, the building and the insertion, so a table is built once and the
    // cache is never read while changing.
    static QMutex lock;
    static QHash<QString, QList<Reference>> known;
    const QString name = table.toLower();
    QMutexLocker hold(&lock);
    const auto it = known.constFind(name);
    if (it != known.constEnd())
        return *it;
    QList<Reference> refs;
    // Taken by copy, so filling in the code does not change the declared list.
    for (Reference r : declared()) {
        if (r.table.endsWith(QLatin1String("##"))) {
            // A generated table: the stem, then the type's two-digit code.
            const QString stem = r.table.chopped(2);
            // With stem "tablea", "tablea01" passes, while "tablea1" and "tableax1" are skipped.
            if (name.size() != stem.size() + 2 || !name.startsWith(stem) || !name.at(stem.size()).isDigit()
                || !name.at(stem.size() + 1).isDigit())
                continue;
            const QString code = name.right(2);
            r.table = name;
            // For "tablea01", a named "tableb##" becomes "tableb01".
            if (r.parentTable.endsWith(QLatin1String("##")))
                r.parentTable = r.parentTable.chopped(2) + code;
        } else if (r.table != name) {
            continue;
        }
        refs << r;
    }
    // A table with no references is cached as well, as an empty list.
    known.insert(name, refs);
    return refs;
}

QStringList parentTables(const QString &table)
{
    QStringList tables;
    for (const Reference &r : of(table))
        if (!r.column.isEmpty() && !tables.contains(r.parentTable))
            tables << r.parentTable;
    return tables;
}

} // namespace References
