/*
 * Splits SQL script text into runnable pieces and runs them. splitSqlStatements cuts at semicolons
 * outside single-quoted literals and drops "--" comments. splitGoBatches cuts at lines holding
 * only GO. runSqlScript sends each semicolon-split statement through execSql in order and stops at
 * the first failure.
 */
#include "core/SqlScript.h"
#include "core/Sql.h"

#include <QRegularExpression>

QStringList splitSqlStatements(const QString &script)
{
    QStringList out;
    QString cur;
    bool inQuote = false;
    for (int i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        if (inQuote) {
            cur += c;
            // A doubled quote, as in 'it''s', closes here and the next character reopens it at
            // once, so the literal stays whole and a semicolon inside it never splits.
            if (c == QLatin1Char('\''))
                inQuote = false; // a doubled quote re-enters at once below
            continue;
        }
        if (c == QLatin1Char('\'')) {
            inQuote = true;
            cur += c;
        } else if (c == QLatin1Char('-') && i + 1 < script.size() && script.at(i + 1) == QLatin1Char('-')) {
            // The comment is replaced by one newline so the words around it stay apart; the loop's
            // ++i then steps over the newline itself.
            while (i < script.size() && script.at(i) != QLatin1Char('\n'))
                ++i;
            cur += QLatin1Char('\n');
        } else if (c == QLatin1Char(';')) {
            if (!cur.trimmed().isEmpty())
                out << cur.trimmed();
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

QStringList splitGoBatches(const QString &script)
{
    static const QRegularExpression goLine(QStringLiteral("^\\s*GO\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList batches;
    QString cur;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (goLine.match(line).hasMatch()) {
            if (!cur.trimmed().isEmpty())
                batches << cur;
            cur.clear();
        } else {
            cur += line;
            cur += QLatin1Char('\n');
        }
    }
    if (!cur.trimmed().isEmpty())
        batches << cur;
    return batches;
}

bool runSqlScript(const QSqlDatabase &db, const QString &script, QString *error)
{
    for (const QString &stmt : splitSqlStatements(script)) {
        const SqlResult r = execSql(db, stmt);
        if (!r) {
            if (error)
                *error = r.errorText() + QStringLiteral("\n") + stmt.left(200);
            return false;
        }
    }
    return true;
}
