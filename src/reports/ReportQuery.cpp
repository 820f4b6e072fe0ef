#include "reports/ReportQuery.h"
#include "core/Connection.h"
#include "core/Dialect.h"
#include "core/NativeFetch.h"
#include "core/WriteStep.h"
#include "fairs/GeneratedTables.h"
#include "reports/QueryOrder.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>

#include <limits>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace report {

namespace {

QString escapeCaption(const QString &caption)
{
    QString out;
    out.reserve(caption.size());
    for (const QChar c : caption) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

QString unescapeCaption(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar n = text.at(++i);
        if (n == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (n == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (n == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else
            out += n;
    }
    return out;
}

} // namespace

QVector<OutputField> detailOutputs()
{
    return {{QStringLiteral("a.activedetailid"), QStringLiteral("活动明细代码")},
            {QStringLiteral("a.resourceid"), QStringLiteral("资源代码")},
            {QStringLiteral("b.resourcename"), QStringLiteral("资源名称")},
            {QStringLiteral("a.price"), QStringLiteral("单价")},
            {QStringLiteral("a.amount"), QStringLiteral("数量")},
            {kAmountExpression, QStringLiteral("金额")}};
}

QVector<OutputField> resourceOutputs()
{
    return {{QStringLiteral("b.maxno"), QStringLiteral("最大数量")},
            {QStringLiteral("b.unit"), QStringLiteral("数量单位")},
            {QStringLiteral("b.price"), QStringLiteral("原始单价")}};
}

QStringList moneyExpressions()
{
    return {QStringLiteral("a.price"), kAmountExpression, QStringLiteral("b.price")};
}

bool isReportExpression(const QString &expression)
{
    for (const QVector<OutputField> &fixed : {detailOutputs(), resourceOutputs()})
        for (const OutputField &f : fixed)
            if (f.expression.compare(expression, Qt::CaseInsensitive) == 0)
                return true;
    static const QRegularExpression field(QStringLiteral("^[ab]\\.Field(.*)$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = field.match(expression);
    return m.hasMatch() && GeneratedTables::isFieldCode(m.captured(1));
}

ReportQuery ReportQuery::compose(const ReportChoices &ch)
{
    using namespace GeneratedTables;
    const QString tableA = tableName(Kind::Detail, ch.typeCode);
    const QString tableB = tableName(Kind::Resource, ch.typeCode);
    if (tableA.isEmpty() || tableB.isEmpty() || ch.columns.isEmpty() || !isReportExpression(ch.orderExpression))
        return {};

    OutputColumns columns;
    columns.add(kUnitExpression, kUnitCaption);
    for (int i = 0; i < ch.columns.count(); ++i) {
        const QString &expression = ch.columns.expressions().at(i);
        if (!isReportExpression(expression))
            return {};
        columns.add(expression, ch.columns.captions().at(i));
    }

    // The detail key holds the company (characters 1-10) and the fair (11-14): each detail
    // meets the resource row of its own fair and its company.
    QString sql = QStringLiteral("SELECT ") + columns.sql() + QStringLiteral(" FROM (") + tableA
                  + QStringLiteral(" a LEFT JOIN ") + tableB
                  + QStringLiteral(" b ON a.resourceid = b.resourceid AND substr(a.activedetailid, 11, 4) = b.fairid)"
                                   " LEFT JOIN company c ON substr(a.activedetailid, 1, 10) = c.companyid");
    QStringList where;
    if (!ch.fairId.isEmpty())
        where << QStringLiteral("b.fairid = ") + SqlQuote(ch.fairId);
    // The field filter is one term, so its OR lines never loosen the fair or company terms.
    if (!ch.activeWhere.trimmed().isEmpty())
        where << QLatin1Char('(') + ch.activeWhere + QLatin1Char(')');
    if (!ch.companyWhere.trimmed().isEmpty())
        where << ch.companyWhere.trimmed();
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY ") + orderEmptyFirst(ch.orderExpression, ch.descending);
    return ReportQuery(sql, columns);
}

QString ReportQuery::columnsText() const
{
    QStringList lines;
    for (int i = 0; i < m_columns.count(); ++i)
        lines << m_columns.expressions().at(i) + QLatin1Char('\t') + escapeCaption(m_columns.captions().at(i));
    return lines.join(QLatin1Char('\n'));
}

OutputColumns ReportQuery::columnsFromText(const QString &text)
{
    OutputColumns out;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            out.add(line, line);
        else
            out.add(line.left(tab), unescapeCaption(line.mid(tab + 1)));
    }
    return out;
}

QStringList builderFunctions()
{
    // substr and length: joins and code prefixes; lower: text filters; count: the company
    // filter's fair count; cast: its numbers.
    return {QStringLiteral("substr"), QStringLiteral("length"), QStringLiteral("lower"), QStringLiteral("count"),
            QStringLiteral("cast")};
}

namespace {

// Words after which "(" only opens a group or a subquery.
bool isGroupingWord(const QString &lower)
{
    static const QStringList words = {QStringLiteral("select"), QStringLiteral("from"), QStringLiteral("where"),
                                      QStringLiteral("and"),    QStringLiteral("or"),   QStringLiteral("not"),
                                      QStringLiteral("in"),     QStringLiteral("exists"), QStringLiteral("by"),
                                      QStringLiteral("on"),     QStringLiteral("when"), QStringLiteral("then"),
                                      QStringLiteral("else")};
    return words.contains(lower);
}

// Which engine's lexer a reading follows: PostgreSQL's (standard_conforming_strings on, which
// every connection of the program sets and the report run sets again) or SQLite's.
enum class Reading { Postgres, Sqlite };

struct Token
{
    enum Kind { Word, QuotedName, String, Number, Symbol };
    Kind kind;
    QString text; // a word as written, a quoted name with its quotes undoubled, a symbol; else empty
    bool is(const char *symbol) const { return kind == Symbol && text == QLatin1String(symbol); }
    bool isWord(const char *lower) const { return kind == Word && text.compare(QLatin1String(lower), Qt::CaseInsensitive) == 0; }
    bool isName() const { return kind == Word || kind == QuotedName; }
};

struct Lexed
{
    QVector<Token> tokens;
    bool comment = false; // a comment stands outside quotes
};

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The text cut into tokens as the engine's lexer cuts it. Only the forms whose reading the two
// engines and this reader agree on are read; everything else makes the whole text unreadable
// (false), and an unreadable text is refused, never guessed at. The program's own reports
// write nothing but these: plain ASCII words, "…" names, '…' strings with doubled quotes,
// plain numbers, one-character symbols and "::". Not read, among others: a string directly
// after a string (PostgreSQL joins '…' pieces over a line break, a piece after E'…' with
// backslash escapes), E'…', B'…', X'…', N'…', U&'…' and U&"…", "$" but in a dollar quote
// on PostgreSQL (SQLite has none; parameters, names holding it), "`", a comment inside a
// comment (nested on PostgreSQL only), a "--" comment ended by a lone carriage return
// (SQLite reads on), a number run into a letter (0x1F: hex on SQLite, 0 AS x1F on
// PostgreSQL), letters outside ASCII in a word, and control characters other than tab and
// line breaks.
bool lexText(const QString &t, Reading reading, Lexed *out)
{
    const qsizetype n = t.size();
    auto at = [&](qsizetype i) { return i < n ? t.at(i) : QChar(); };
    // The end (one past the closing quote) of a run quoted by q from i, doubled quotes inside.
    auto quotedEnd = [&](qsizetype i, QChar q, QString *body) -> qsizetype {
        for (qsizetype j = i + 1; j < n; ++j) {
            if (t.at(j) != q) {
                *body += t.at(j);
                continue;
            }
            if (q != u']' && at(j + 1) == q) {
                *body += q;
                ++j;
                continue;
            }
            return j + 1;
        }
        return -1;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = t.at(i);
        const QChar next = at(i + 1);
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            ++i;
            continue;
        }
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
        if (c == u'-' && next == u'-') {
            out->comment = true;
            while (i < n && t.at(i) != u'\n') {
                if (t.at(i) == u'\r' && at(i + 1) != u'\n')
                    return false;
                ++i;
            }
            continue;
        }
        if (c == u'/' && next == u'*') {
            out->comment = true;
            const qsizetype end = t.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0 || t.mid(i + 2, end - i - 2).contains(QLatin1String("/*")))
                return false;
            i = end + 2;
            continue;
        }
        if (c == u'\'') {
            QString body;
            const qsizetype end = quotedEnd(i, c, &body);
            if (end < 0 || (!out->tokens.isEmpty() && out->tokens.constLast().kind == Token::String))
                return false;
            out->tokens.append(Token{Token::String, {}});
            i = end;
            continue;
        }
        if (c == u'"' || (reading == Reading::Sqlite && c == u'[')) {
            QString body;
            const qsizetype end = quotedEnd(i, c == u'[' ? QChar(u']') : c, &body);
            if (end < 0 || body.isEmpty())
                return false;
            out->tokens.append(Token{Token::QuotedName, body});
            i = end;
            continue;
        }
        if (isDigit(c) || (c == u'.' && isDigit(next))) {
            qsizetype j = i;
            while (isDigit(at(j)))
                ++j;
            if (at(j) == u'.') {
                ++j;
                while (isDigit(at(j)))
                    ++j;
            }
            if (at(j) == u'e' || at(j) == u'E') {
                qsizetype k = j + 1;
                if (at(k) == u'+' || at(k) == u'-')
                    ++k;
                if (!isDigit(at(k)))
                    return false;
                j = k;
                while (isDigit(at(j)))
                    ++j;
            }
            const QChar after = at(j);
            if (isAsciiLetter(after) || isDigit(after) || after == u'_' || after == u'.' || after == u'$'
                || after.unicode() >= 0x80)
                return false;
            out->tokens.append(Token{Token::Number, {}});
            i = j;
            continue;
        }
        if (isAsciiLetter(c) || c == u'_') {
            qsizetype j = i;
            while (isAsciiLetter(at(j)) || isDigit(at(j)) || at(j) == u'_')
                ++j;
            const QString word = t.mid(i, j - i);
            const QChar after = at(j);
            if (after == u'$' || after.unicode() >= 0x80)
                return false;
            // E'…', B'…', X'…', N'…' and U&'…' / U&"…": strings and names of other kinds.
            if (word.size() == 1 && QStringLiteral("eEbBxXnN").contains(word.at(0)) && after == u'\'')
                return false;
            if ((word == QLatin1String("u") || word == QLatin1String("U")) && after == u'&'
                && (at(j + 1) == u'\'' || at(j + 1) == u'"'))
                return false;
            out->tokens.append(Token{Token::Word, word});
            i = j;
            continue;
        }
        if (c == u'$' && reading == Reading::Postgres) {
            // $tag$…$tag$ (the tag ASCII letters, digits and "_", not starting with a digit;
            // or none). A "$" run into a word or a number was refused with it; $1 is a
            // parameter, which a stored text has none of.
            qsizetype j = i + 1;
            if (isAsciiLetter(at(j)) || at(j) == u'_')
                while (isAsciiLetter(at(j)) || isDigit(at(j)) || at(j) == u'_')
                    ++j;
            if (at(j) != u'$')
                return false;
            const QString tag = t.mid(i, j - i + 1);
            const qsizetype end = t.indexOf(tag, j + 1);
            if (end < 0 || (!out->tokens.isEmpty() && out->tokens.constLast().kind == Token::String))
                return false;
            out->tokens.append(Token{Token::String, {}});
            i = end + tag.size();
            continue;
        }
        if (c == u'$' || c == u'`' || c == u'\\' || c.unicode() >= 0x80)
            return false;
        if (c == u':' && next == u':') {
            out->tokens.append(Token{Token::Symbol, QStringLiteral("::")});
            i += 2;
            continue;
        }
        out->tokens.append(Token{Token::Symbol, QString(c)});
        ++i;
    }
    return true;
}

// The first refusal's rules on one reading.
bool readsAsSingleSelect(const QString &t, Reading reading)
{
    Lexed lexed;
    if (!lexText(t, reading, &lexed) || lexed.comment)
        return false;
    const QVector<Token> &tokens = lexed.tokens;
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        const Token &token = tokens.at(k);
        if (token.is(";")) {
            // A closing ";" (or several) only.
            for (qsizetype j = k; j < tokens.size(); ++j)
                if (!tokens.at(j).is(";"))
                    return false;
            return true;
        }
        if (k + 1 == tokens.size() || !tokens.at(k + 1).is("("))
            continue;
        // A quoted name may name any function; a qualified name (schema.function) is never the
        // builder's.
        if (token.kind == Token::QuotedName)
            return false;
        if (token.kind == Token::Word) {
            const QString word = token.text.toLower();
            const bool builders = builderFunctions().contains(word) && !(k > 0 && tokens.at(k - 1).is("."));
            if (!builders && !isGroupingWord(word))
                return false;
        }
    }
    return true;
}

} // namespace

bool isSingleSelect(const QString &sql)
{
    const QString text = sql.trimmed();
    static const QRegularExpression start(QStringLiteral("^select(?![A-Za-z0-9_$])"), QRegularExpression::CaseInsensitiveOption);
    if (!start.match(text).hasMatch())
        return false;
    // Both readings must agree: the text is judged the same whichever engine it meets.
    return readsAsSingleSelect(text, Reading::Postgres) && readsAsSingleSelect(text, Reading::Sqlite);
}

namespace {

// The driver's native connection, when it is of one of the named types (Qt's name for the
// C type differs between versions: "PGconn*" or "pg_conn*").
template <typename T> T *nativeHandle(const QSqlDatabase &db, std::initializer_list<const char *> typeNames)
{
    const QVariant h = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid())
        return nullptr;
    for (const char *name : typeNames)
        if (qstrcmp(h.typeName(), name) == 0)
            return *static_cast<T *const *>(h.constData());
    return nullptr;
}

StoredReportRun failedRun(const QString &driverText, const QString &engineText, const QString &code = {})
{
    StoredReportRun run;
    run.error = QSqlError(driverText, engineText, QSqlError::StatementError, code);
    return run;
}

StoredReportRun failedRun(const QSqlError &error)
{
    StoredReportRun run;
    run.error = error;
    return run;
}

StoredReportRun refusedRun()
{
    StoredReportRun run;
    run.refused = true;
    return run;
}

StoredReportRun finishedRun(RecordSet rows)
{
    StoredReportRun run;
    if (!rows.ok())
        run.error = rows.error();
    run.rows = std::move(rows);
    return run;
}

const QString kCannotOpen = QStringLiteral("不能打开报表");

QSqlError outOfMemoryError()
{
    return QSqlError(kCannotOpen, QStringLiteral("内存不足，不能打开报表！"), QSqlError::StatementError,
                     QStringLiteral("ENOMEM"));
}

// Whether a run's temporary files passed the limit the run set from the byte limit
// (PostgreSQL's configuration_limit_exceeded).
bool passedTempFileLimit(const QSqlError &error)
{
    return error.nativeErrorCode() == QLatin1String("53400");
}

// Whether a run found no memory: for its rows, or inside SQLite (the run's cap on SQLite's
// own memory, or the machine's).
bool ranOutOfMemory(const QSqlError &error)
{
    return nativefetch::isOutOfMemory(error) || error.nativeErrorCode() == QString::number(SQLITE_NOMEM);
}

// Whether the engine stopped a run at its time limit: PostgreSQL's statement timeout, or
// SQLite's interrupt, which only the run's deadline makes.
bool passedTimeLimit(const QSqlError &error)
{
    return (error.nativeErrorCode() == QLatin1String("57014") && error.databaseText().contains(QLatin1String("timeout")))
        || error.nativeErrorCode() == QString::number(SQLITE_INTERRUPT);
}

// Runs a query held to the limits: a result over them, or one that finds no memory, ends as
// an error with the user's message and keeps nothing; one stopped at the time limit is told
// so in the user's words (a sort of a large result ends there before any row could count).
StoredReportRun limitedRun(const QSqlDatabase &db, const QString &sql, int timeoutMs, const ResultLimits &limits)
{
    nativefetch::Budget budget(limits.rows, limits.bytes);
    StoredReportRun run = finishedRun(RecordSet::queryAsWritten(db, sql));
    if (!budget.exceeded() && passedTimeLimit(run.error)) {
        run.rows = RecordSet();
        run.error = QSqlError(kCannotOpen,
                              QStringLiteral("报表运行超过%1秒，太慢，不能打开！").arg(qMax(1, (timeoutMs + 999) / 1000)),
                              QSqlError::StatementError, QStringLiteral("ETIME"));
    } else if (budget.exceeded() || passedTempFileLimit(run.error)) {
        run.rows = RecordSet();
        run.tooLarge = true;
        run.error = QSqlError(kCannotOpen,
                              QStringLiteral("报表结果超过%1行或%2MB，太大，不能打开！")
                                  .arg(limits.rows)
                                  .arg(limits.bytes / (1024 * 1024)),
                              QSqlError::StatementError, QStringLiteral("EFBIG"));
    } else if (ranOutOfMemory(run.error)) {
        run.rows = RecordSet();
        run.error = outOfMemoryError();
    }
    return run;
}

QSqlError pgResultError(PGresult *r)
{
    const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    return QSqlError(kCannotOpen, QString::fromUtf8(PQresultErrorMessage(r)).trimmed(), QSqlError::StatementError,
                     QString::fromLatin1(state ? state : ""));
}

// The names of a text as PostgreSQL keeps them: every identifier, plain (ASCII letters folded
// to lower case, as for a UTF-8 database) or quoted, each also cut to the 63 bytes the server
// keeps of a name. Keywords are read as names too, which only makes the catalogue test look at
// more.
struct TextNames
{
    QSet<QString> names;
};

QString pgName(const Token &token)
{
    return token.kind == Token::Word ? token.text.toLower() : token.text;
}

// A name as written and as the server keeps it: at most 63 bytes, cut at a whole character.
QStringList pgNameForms(const QString &name)
{
    const QByteArray bytes = name.toUtf8();
    QStringList both{name};
    if (bytes.size() > 63) {
        qsizetype cut = 63;
        while (cut > 0 && (uchar(bytes.at(cut)) & 0xC0) == 0x80)
            --cut;
        both << QString::fromUtf8(bytes.left(cut));
    }
    return both;
}

// The allow-list of a stored text's qualified names, decided from the text alone, before the
// engine sees any part of it, so that nothing another login creates or drops meanwhile can
// change the answer. A name a.b (or a.b.c, a.*) passes only
// - where a is one of the schemas a stored report may use (PostgreSQL: pg_catalog and the
//   program's schema; SQLite: main), a.b anywhere, a.b.c as a column only (in any other
//   position three names mean database.schema.name, which may reach another schema);
// - or where a is a table name or alias the text itself brings in by a FROM or JOIN item
//   (at any level of it), and a.b stands where only a column can stand: in an expression,
//   after a word or symbol that an expression follows, not before "(" (a call), a string (a
//   typed literal) or a further "." (schema.table.column). An alias spelt like a schema so
//   never lets that schema's type, function, collation or relation through: after "::", AS,
//   SETOF, COLLATE, TABLE or ONLY, or among the items of a FROM list, a.b is refused.
// Any other qualifier, anywhere, refuses the text, and so do OPERATOR(…), which names an
// operator of any schema, and a text this reader cannot read exactly as the engine does.
// Where the reading is unsure whether a place is a FROM item or an expression (a FROM inside
// a call, a keyword used as a label), it takes the FROM item: that can only refuse more.
// Names are compared as the engine keeps them (PostgreSQL: a plain name folded to lower case
// and cut to 63 bytes, a quoted one as written; SQLite: any name, case-blind in ASCII). The
// names read are given in *out, when asked, for the catalogue test.
bool namesStayInOwnSchemas(const QString &sql, Reading reading, const QStringList &schemas, TextNames *out)
{
    Lexed lexed;
    if (!lexText(sql, reading, &lexed))
        return false;
    const QVector<Token> &tokens = lexed.tokens;
    const qsizetype n = tokens.size();
    auto kept = [&](const Token &token) {
        if (reading == Reading::Postgres)
            return pgNameForms(pgName(token)).constLast();
        QString folded = token.text;
        for (QChar &c : folded)
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + 32);
        return folded;
    };
    auto word = [&](qsizetype k) {
        // A word next to a "." is a name (t.from is a column), never a keyword.
        if (k < 0 || k >= n || tokens.at(k).kind != Token::Word || (k > 0 && tokens.at(k - 1).is("."))
            || (k + 1 < n && tokens.at(k + 1).is(".")))
            return QString();
        return tokens.at(k).text.toLower();
    };
    // Words that begin a FROM item or a join; words that end a FROM list, reserved on both
    // engines, so that none can be a relation, an alias or a column of a FROM item (SQLite
    // takes OFFSET, FOR, WINDOW or RETURNING after a table for its alias: they end nothing
    // here); and the words of a FROM item's syntax, which name nothing the text brings in.
    static const QSet<QString> joins{QStringLiteral("join"),  QStringLiteral("inner"),   QStringLiteral("left"),
                                     QStringLiteral("right"), QStringLiteral("full"),    QStringLiteral("cross"),
                                     QStringLiteral("natural"), QStringLiteral("outer"), QStringLiteral("lateral")};
    static const QSet<QString> clauses{QStringLiteral("select"), QStringLiteral("where"),  QStringLiteral("group"),
                                       QStringLiteral("having"), QStringLiteral("order"),  QStringLiteral("limit"),
                                       QStringLiteral("union"),  QStringLiteral("intersect"), QStringLiteral("except"),
                                       QStringLiteral("into")};
    static const QSet<QString> itemWords{QStringLiteral("as"),   QStringLiteral("only"),       QStringLiteral("tablesample"),
                                         QStringLiteral("with"), QStringLiteral("ordinality"), QStringLiteral("rows"),
                                         QStringLiteral("repeatable")};
    // The words an expression, and so a column, may follow. Not IN: SQLite reads x IN t as
    // a table.
    static const QSet<QString> beforeExpression{
        QStringLiteral("select"),  QStringLiteral("distinct"), QStringLiteral("all"),     QStringLiteral("where"),
        QStringLiteral("and"),     QStringLiteral("or"),       QStringLiteral("not"),     QStringLiteral("on"),
        QStringLiteral("having"),  QStringLiteral("by"),       QStringLiteral("when"),    QStringLiteral("then"),
        QStringLiteral("else"),    QStringLiteral("case"),     QStringLiteral("between"), QStringLiteral("symmetric"),
        QStringLiteral("asymmetric"), QStringLiteral("like"),  QStringLiteral("ilike"),   QStringLiteral("similar"),
        QStringLiteral("to"),      QStringLiteral("escape"),   QStringLiteral("from"),
        QStringLiteral("for"),     QStringLiteral("placing"),  QStringLiteral("both"),    QStringLiteral("leading"),
        QStringLiteral("trailing"), QStringLiteral("limit"),   QStringLiteral("offset"),  QStringLiteral("returning"),
        QStringLiteral("zone")};

    // One level per parenthesis or bracket: whether it is inside a FROM list (its items and
    // their join conditions), and whether at a FROM item (not in a join condition).
    struct Level
    {
        bool fromList = false;
        bool items = false;
        bool bracket = false;
    };
    QVector<Level> levels{Level{}};
    // Each qualified name, to be decided once the whole text has told what it brings in.
    struct Qualified
    {
        qsizetype first, last; // its first and last token
        int parts;             // names, and a closing "*"
        bool column;           // stands where only a column can
    };
    QVector<Qualified> qualified;
    QSet<QString> broughtIn;
    for (qsizetype k = 0; k < n; ++k) {
        const Token &token = tokens.at(k);
        Level &level = levels.last();
        // Keywords are read as names too: a keyword may be a function's name (left, right).
        if (out && token.isName())
            for (const QString &form : pgNameForms(pgName(token)))
                out->names.insert(form);
        if (token.is("(") || token.is("[")) {
            // A parenthesis among FROM items stays among them (a joined group, a function's
            // arguments, a column list) until its own words say otherwise.
            levels.append(Level{level.items, level.items, token.is("[")});
            continue;
        }
        if (token.is(")") || token.is("]")) {
            if (levels.size() == 1 || level.bracket != token.is("]"))
                return false;
            levels.removeLast();
            continue;
        }
        if (token.is(",")) {
            if (level.fromList)
                level.items = true;
            continue;
        }
        const QString w = word(k);
        if (w == QLatin1String("operator") && k + 1 < n && tokens.at(k + 1).is("("))
            return false;
        if (w == QLatin1String("from")) {
            // IS [NOT] DISTINCT FROM compares; any other FROM may begin a list of items.
            if (word(k - 1) != QLatin1String("distinct"))
                level.fromList = level.items = true;
            continue;
        }
        if (joins.contains(w)) {
            level.fromList = level.items = true;
            continue;
        }
        if (w == QLatin1String("on")) {
            // A join's condition; DISTINCT ON ( … ) is an expression list already.
            if (level.fromList)
                level.items = false;
            continue;
        }
        if (w == QLatin1String("using")) {
            if (level.fromList)
                level.items = true;
            continue;
        }
        if (clauses.contains(w)) {
            level.fromList = level.items = false;
            continue;
        }
        if (!token.isName())
            continue;
        // A chain of names joined by "." starts here; a name after "(x)." is a field of a
        // value, not a chain.
        if (k > 0 && tokens.at(k - 1).is("."))
            continue;
        qsizetype last = k;
        while (last + 2 < n && tokens.at(last + 1).is(".") && tokens.at(last + 2).isName())
            last += 2;
        int parts = int((last - k) / 2) + 1;
        qsizetype end = last;
        if (end + 2 < n && tokens.at(end + 1).is(".") && tokens.at(end + 2).is("*")) {
            ++parts;
            end += 2;
        } else if (end + 1 < n && tokens.at(end + 1).is(".")) {
            return false; // a "." before neither a name nor "*"
        }
        if (out)
            for (qsizetype j = k + 2; j <= last; j += 2)
                for (const QString &form : pgNameForms(pgName(tokens.at(j))))
                    out->names.insert(form);
        const Token *before = k > 0 ? &tokens.at(k - 1) : nullptr;
        const Token *after = end + 1 < n ? &tokens.at(end + 1) : nullptr;
        // Among FROM items: the relation's own name, a function's (which names its rows) and
        // the alias, with or without its column list, count as brought in; the schema before
        // "." and the syntax's words do not.
        if (level.items && !(last == k && itemWords.contains(word(k))))
            broughtIn.insert(kept(tokens.at(last)));
        if (parts > 1) {
            const bool afterExpressionStart = before
                && ((before->kind == Token::Symbol && !before->is("::") && !before->is(")") && !before->is("]"))
                    || beforeExpression.contains(word(k - 1)));
            const bool column = !level.items && afterExpressionStart
                && !(after && (after->is("(") || after->kind == Token::String));
            qualified.append({k, last, parts, column});
        }
        k = end;
    }
    if (levels.size() != 1)
        return false;
    for (const Qualified &q : std::as_const(qualified)) {
        const QString qualifier = kept(tokens.at(q.first));
        if (schemas.contains(qualifier) ? q.parts == 2 || (q.parts == 3 && q.column)
                                        : q.parts == 2 && q.column && broughtIn.contains(qualifier))
            continue;
        return false;
    }
    return true;
}

// A list of texts as PostgreSQL reads an array literal of text: every element quoted.
QString pgTextArray(const QStringList &items)
{
    QString out = QStringLiteral("{");
    for (const QString &item : items) {
        if (out.size() > 1)
            out += QLatin1Char(',');
        out += QLatin1Char('"');
        for (const QChar c : item) {
            if (c == u'"' || c == u'\\')
                out += QLatin1Char('\\');
            out += c;
        }
        out += QLatin1Char('"');
    }
    return out + QLatin1Char('}');
}

// Whether no name of the text can bring the server to run code that is not built in while it
// merely parses the text. Parsing converts a quoted literal to its target type at once, and
// the input of a type that is not built in runs code: a domain's CHECK (also for an array, a
// composite or a range of the domain), another type's input function. A literal gets its type
// from a name the text writes (a cast in any of its forms, a typed literal), from a column of a
// relation it names, or from an argument or result of a function or operator it calls. Asked
// of the catalogue alone, before anything of the text reaches the parser, with the search path
// already set to pg_catalog, the program's schema and the session's own temporary schema, so
// that a name without a schema can only find those. The text is refused when:
// - it is not read exactly as the server reads it, or a qualifier is neither pg_catalog nor
//   the program's schema, nor, before a column alone, a table or alias the text brings in:
//   decided from the text alone (namesStayInOwnSchemas), so nothing another login creates or
//   drops meanwhile can change the answer; another schema can be reached only by writing its
//   name before a ".", so no name of the text leads there;
// - a name names a type of the search path that is not built in, other than the row type of a
//   table there;
// - a name names a relation of the search path with a column of a type not built in, or a
//   domain;
// - a name names a function of the search path, not built in, taking or giving such a type;
// - the search path holds an operator taking or giving such a type (operators carry no name
//   the text must write in a form of its own).
// Built in means made with the server (an identifier below 16384), which no login can add to.
// The names are read as the server reads them (lexText); any name a keyword or an alias
// shares with such an object refuses more, never less. *error receives the engine's reason
// when the catalogue cannot be asked.
bool pgNamesReachOnlyBuiltIns(const QSqlDatabase &db, const QString &sql, const QString &schema, QSqlError *error)
{
    TextNames found;
    if (!namesStayInOwnSchemas(sql, Reading::Postgres, {QStringLiteral("pg_catalog"), schema}, &found))
        return false;
    const RecordSet refused = RecordSet::query(
        db,
        QStringLiteral(
            "WITH names(name) AS (SELECT DISTINCT x FROM pg_catalog.unnest(CAST(? AS text[])) x), "
            "here(ns) AS (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname IN ('pg_catalog', ?) "
            "UNION SELECT pg_catalog.pg_my_temp_schema()), "
            "loose(t) AS (SELECT oid FROM pg_catalog.pg_type WHERE oid >= 16384 OR typtype = 'd') "
            "SELECT 1 WHERE EXISTS (SELECT 1 FROM names n JOIN pg_catalog.pg_type y ON y.typname = n.name "
            "WHERE y.typnamespace IN (SELECT ns FROM here) AND y.oid >= 16384 AND NOT (y.typtype = 'c' AND EXISTS ("
            "SELECT 1 FROM pg_catalog.pg_class c WHERE c.oid = y.typrelid AND c.relkind = 'r'))) "
            "OR EXISTS (SELECT 1 FROM names n JOIN pg_catalog.pg_class c ON c.relname = n.name "
            "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid WHERE c.relnamespace IN (SELECT ns FROM here) "
            "AND a.attnum > 0 AND NOT a.attisdropped AND a.atttypid IN (SELECT t FROM loose)) "
            "OR EXISTS (SELECT 1 FROM names n JOIN pg_catalog.pg_proc f ON f.proname = n.name "
            "WHERE f.pronamespace IN (SELECT ns FROM here) AND f.oid >= 16384 AND EXISTS (SELECT 1 FROM pg_catalog.unnest("
            "CAST(f.proargtypes AS oid[]) || coalesce(f.proallargtypes, '{}') || f.prorettype) g(t) "
            "WHERE g.t IN (SELECT t FROM loose))) "
            "OR EXISTS (SELECT 1 FROM pg_catalog.pg_operator o WHERE o.oprnamespace IN (SELECT ns FROM here) "
            "AND (o.oprleft IN (SELECT t FROM loose) OR o.oprright IN (SELECT t FROM loose) "
            "OR o.oprresult IN (SELECT t FROM loose)))"),
        {pgTextArray(QStringList(found.names.cbegin(), found.names.cend())), schema});
    if (!refused.ok()) {
        *error = refused.error();
        return false;
    }
    return refused.isEmpty();
}

// Whether the text reads nothing but the program's own tables through the builder's
// functions, as the server itself resolves it. The text becomes a temporary view inside the
// run's transaction (parsed, never run; one statement, as the extended protocol takes no
// more), whose stored query names, however the text wrote them (quoted, qualified, in a
// subquery or a FROM):
// - each function it calls (:funcid, :aggfnoid, :winfnoid): only the builder's, and the
//   functions of the casts the server was created with;
// - each operator (:opno, and :sortop and :eqop of an ORDER BY, DISTINCT or GROUP BY): only
//   those of the system catalog;
// - each relation (:relid): only ordinary tables of the database's own schema with no row
//   security, no policy and no child tables. A view is named as itself, not expanded, so a
//   view's body, a foreign table, a table whose policy calls a function, another schema and
//   the system catalogs are all refused here;
// - each type of a value (every key ending in type, typid or typeid, but the kinds of a join
//   or a test): only types of the system catalog that are no domain, whose CHECK would run
//   when a value is cast to it. A type that is not found (dropped since the parse) is refused
//   too; 0 stands for none.
// Nothing else a query can name runs code of its own. Dependencies cannot tell: the server
// records none on its built-in objects. A name or text of the query never reads as one of
// these keys (the tree escapes the blank in them; a text is stored as bytes), and a false
// match could only refuse more. The view's lock on each table it reads holds until the run's
// rollback, so no table can become something else between this check and the run.
// *error receives the engine's reason when the text does not parse as a view.
bool pgReadsOnlyOwnTables(const QSqlDatabase &db, PGconn *conn, const QString &sql, QSqlError *error)
{
    // The program's schema as the database was found to hold it, whatever the login's
    // search_path says; the text's names are looked up there for the rest of the run.
    const QString schema = programSchema(db);
    if (schema.isEmpty())
        return false;
    const RecordSet path = RecordSet::query(
        db,
        QStringLiteral("SELECT pg_catalog.set_config('search_path', 'pg_catalog, ' || pg_catalog.quote_ident(?) || ', pg_temp', true), "
                       "pg_catalog.set_config('standard_conforming_strings', 'on', true)"),
        {schema});
    if (!path.ok()) {
        *error = path.error();
        return false;
    }
    if (!pgNamesReachOnlyBuiltIns(db, sql, schema, error))
        return false;
    const QByteArray view = QByteArrayLiteral("CREATE TEMP VIEW fx_stored_report_calls AS ") + sql.toUtf8();
    PGresult *r = PQexecParams(conn, view.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    const bool made = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!made)
        *error = pgResultError(r);
    PQclear(r);
    if (!made)
        return false;
    // like_escape: the server's form of LIKE ... ESCAPE.
    QStringList allowed = builderFunctions();
    allowed.removeAll(QStringLiteral("cast"));
    allowed << QStringLiteral("like_escape");
    QString names;
    QVariantList params{schema};
    for (const QString &name : std::as_const(allowed)) {
        names += names.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
        params << name;
    }
    // Objects the server was created with have identifiers below 16384; a cast another role
    // made may name a built-in function, so only the server's own casts count.
    const RecordSet others = RecordSet::query(
        db,
        QStringLiteral(
            "SELECT m[1], m[2] FROM pg_rewrite w, "
            "regexp_matches(w.ev_action::text, "
            "':(funcid|aggfnoid|winfnoid|opno|sortop|eqop|relid|[A-Za-z_]*typ[eiI]*d?) ([0-9]+)', 'g') m "
            "WHERE w.ev_class = 'pg_temp.fx_stored_report_calls'::regclass AND NOT CASE "
            "WHEN m[1] IN ('opno', 'sortop', 'eqop') "
            "THEN EXISTS (SELECT 1 FROM pg_operator o WHERE o.oid = m[2]::oid AND o.oprnamespace = 'pg_catalog'::regnamespace) "
            "WHEN m[1] = 'relid' THEN m[2]::oid = w.ev_class OR EXISTS (SELECT 1 FROM pg_class c WHERE c.oid = m[2]::oid "
            "AND c.relkind = 'r' AND c.relnamespace = (SELECT n.oid FROM pg_namespace n WHERE n.nspname = ?) "
            "AND NOT c.relrowsecurity AND NOT c.relforcerowsecurity "
            "AND NOT EXISTS (SELECT 1 FROM pg_inherits i WHERE i.inhparent = c.oid) "
            "AND NOT EXISTS (SELECT 1 FROM pg_policy p WHERE p.polrelid = c.oid)) "
            "WHEN m[1] IN ('funcid', 'aggfnoid', 'winfnoid') "
            "THEN EXISTS (SELECT 1 FROM pg_proc p WHERE p.oid = m[2]::oid AND p.pronamespace = 'pg_catalog'::regnamespace "
            "AND (p.proname IN (%1) OR EXISTS (SELECT 1 FROM pg_cast c WHERE c.castfunc = p.oid AND c.oid < 16384))) "
            "WHEN m[1] IN ('jointype', 'nulltesttype', 'booltesttype', 'rctype') THEN true "
            "ELSE m[2] = '0' OR EXISTS (SELECT 1 FROM pg_type t WHERE t.oid = m[2]::oid "
            "AND t.typnamespace = 'pg_catalog'::regnamespace AND t.typtype <> 'd') END")
            .arg(names),
        params);
    if (!others.ok()) {
        *error = others.error();
        return false;
    }
    return others.isEmpty();
}

// What the run of a stored text may do on the server, set for its own transaction only.
SqlResult pgLimitRun(const QSqlDatabase &db, const ResultLimits &limits)
{
    const SqlResult readOnly = execSql(db, QStringLiteral("SET LOCAL transaction_read_only = on"));
    if (!readOnly)
        return readOnly;
    // A sort or a hash of a result past the limits would otherwise write its temporary files
    // until the time limit ends it: they may take about as much as the result itself. Only a
    // login the server lets set it can (a superuser, or one granted SET on it); for another
    // the rows' own limits and the time limit remain.
    const qint64 kilobytes = qBound(qint64(1), limits.bytes / 1024, qint64(std::numeric_limits<int>::max()));
    SqlTransaction attempt(db);
    if (attempt.isOpen()) {
        if (execSql(db, QStringLiteral("SET LOCAL temp_file_limit = %1").arg(kilobytes)))
            attempt.commit();
        else
            attempt.rollback();
    }
    return {true, {}};
}

StoredReportRun runOnPostgres(const QSqlDatabase &db, const QString &sql, int timeoutMs, const ResultLimits &limits)
{
    PGconn *conn = nativeHandle<PGconn>(db, {"PGconn*", "pg_conn*"});
    if (!conn)
        return failedRun(kCannotOpen, QStringLiteral("no PostgreSQL connection"));
    // The check and the run in one transaction: the tables checked are the tables read.
    SqlTransaction t(db);
    if (!t.isOpen())
        return failedRun(t.error());
    const auto run = [&]() -> StoredReportRun {
        const SqlResult timeout =
            execSql(db, QStringLiteral("SET LOCAL statement_timeout = %1").arg(qMax(1, timeoutMs)));
        if (!timeout)
            return failedRun(timeout.error);
        QSqlError error;
        if (!pgReadsOnlyOwnTables(db, conn, sql, &error))
            return error.isValid() ? failedRun(error) : refusedRun();
        const SqlResult limited = pgLimitRun(db, limits);
        if (!limited)
            return failedRun(limited.error);
        // Its rows come one at a time over the extended protocol, straight from the executor,
        // so that the limits stop a large result at once.
        return limitedRun(db, sql, timeoutMs, limits);
    };
    StoredReportRun result = run();
    if (!t.rollback()) {
        // A stopped result's cancel can reach the server after the rows ended and cancel the
        // rollback instead: the shared connection must not stay inside the transaction.
        QSqlDatabase again = db;
        if (!again.rollback())
            qWarning("stored report: %s", qPrintable(sqlErrorText(t.error())));
    }
    return result;
}

// The functions a stored text may call on SQLite: the builder's (builderFunctions() less cast,
// which is no function there), and like(), which SQLite calls for LIKE.
bool sqliteAllowsFunction(const char *name) noexcept
{
    // Called from inside SQLite: nothing here may throw, so the names are plain C texts.
    static const char *const allowed[] = {"substr", "length", "lower", "count", "like"};
    if (!name)
        return false;
    for (const char *a : allowed)
        if (qstricmp(a, name) == 0)
            return true;
    return false;
}

// What the file holds that runs code when it is merely read, where the authorizer sees no
// function: a virtual table (its module's code) and a virtual generated column (its
// expression, whatever functions it calls). Views and triggers need no list: a view's body is
// prepared inside the statement, so the authorizer sees each function it calls, and a trigger
// fires only on a write, which the run never makes. Each entry is "schema.table" or
// "schema.table.column", lower case (SQLite's names are case-blind in ASCII); a virtual table
// is also "*.table", for a read that names no column, which SQLite reports without a schema.
QSet<QByteArray> sqliteCodeOnRead(const QSqlDatabase &db, QSqlError *error)
{
    const RecordSet rs = RecordSet::query(
        db, QStringLiteral("SELECT t.schema, t.name, c.name FROM pragma_table_list t "
                           "LEFT JOIN pragma_table_xinfo(CASE WHEN t.type = 'table' THEN t.name END, t.schema) c "
                           "ON c.hidden = 2 WHERE t.type = 'virtual' OR c.name IS NOT NULL"));
    QSet<QByteArray> out;
    if (!rs.ok()) {
        *error = rs.error();
        return out;
    }
    for (int r = 0; r < rs.count(); ++r) {
        QByteArray entry = rs.value(r, 0).toString().toUtf8() + '.' + rs.value(r, 1).toString().toUtf8();
        if (rs.value(r, 2).isNull())
            out.insert("*." + rs.value(r, 1).toString().toUtf8().toLower()); // read without a column
        else
            entry += '.' + rs.value(r, 2).toString().toUtf8();
        out.insert(entry.toLower());
    }
    return out;
}

// More than this of SQLite's own memory a run may not take beyond what the program's SQLite
// connections held when it began. A builder's report needs a few megabytes (a page cache, a
// sorter that spills to temporary files, one row); a stored text that builds wide rows of
// long values, or holds a large set in memory, ends as out of memory.
constexpr qint64 kSqliteRunHeap = qint64(64) << 20;

// SQLite's guards for one run, all set on the shared connection and all undone on every path:
// query_only; an authorizer that lets a statement only read tables and call the builder's
// functions (consulted when a statement is prepared, so anything else, BEGIN, ATTACH, PRAGMA
// or zeroblob() among it, is refused before it runs) and read nothing that runs code of its
// own; the longest value it may build; the memory it may take; and the time limit.
class SqliteReadOnlyRun
{
public:
    SqliteReadOnlyRun(const QSqlDatabase &db, sqlite3 *handle, int timeoutMs, int longestValue)
        : m_db(db), m_handle(handle)
    {
        m_deadline.setRemainingTime(qMax(1, timeoutMs));
        QSqlError error;
        m_codeOnRead = sqliteCodeOnRead(db, &error);
        if (error.isValid())
            return;
        // Set before the authorizer, which would refuse it.
        m_on = execSql(db, QStringLiteral("PRAGMA query_only = 1")).ok;
        if (!m_on)
            return;
        sqlite3_set_authorizer(m_handle, &SqliteReadOnlyRun::authorize, this);
        m_longest = sqlite3_limit(m_handle, SQLITE_LIMIT_LENGTH, qMax(1, longestValue));
        // The cap is the whole process's; SQLite counts its memory only when its statistics
        // are on (used is then never 0). Setting it lowers the soft limit too: both go back.
        m_heapBefore = sqlite3_hard_heap_limit64(-1);
        m_softHeapBefore = sqlite3_soft_heap_limit64(-1);
        if (const sqlite3_int64 used = sqlite3_memory_used(); used > 0) {
            sqlite3_int64 cap = used + kSqliteRunHeap;
            if (m_heapBefore > 0)
                cap = qMin(cap, m_heapBefore);
            sqlite3_hard_heap_limit64(cap);
        }
        // Looked at every thousand steps of the engine's machine: a few microseconds.
        sqlite3_progress_handler(m_handle, 1000, &SqliteReadOnlyRun::stopWhenLate, this);
    }
    ~SqliteReadOnlyRun()
    {
        if (!m_on)
            return;
        sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
        sqlite3_hard_heap_limit64(m_heapBefore);
        sqlite3_soft_heap_limit64(m_softHeapBefore);
        sqlite3_limit(m_handle, SQLITE_LIMIT_LENGTH, m_longest);
        // The program sets no authorizer of its own anywhere else.
        sqlite3_set_authorizer(m_handle, nullptr, nullptr);
        execSql(m_db, QStringLiteral("PRAGMA query_only = 0"));
    }
    SqliteReadOnlyRun(const SqliteReadOnlyRun &) = delete;
    SqliteReadOnlyRun &operator=(const SqliteReadOnlyRun &) = delete;
    bool isOn() const { return m_on; }
    // Whether the authorizer refused something since the run began.
    bool denied() const { return m_denied; }

private:
    static int authorize(void *self, int action, const char *table, const char *argument, const char *schema,
                         const char *) noexcept
    {
        auto *run = static_cast<SqliteReadOnlyRun *>(self);
        bool allowed = false;
        switch (action) {
        case SQLITE_SELECT:
            allowed = true;
            break;
        case SQLITE_READ:
            allowed = run->readsNoCode(schema, table, argument);
            break;
        case SQLITE_FUNCTION:
            allowed = sqliteAllowsFunction(argument);
            break;
        default:
            break;
        }
        if (!allowed)
            run->m_denied = true;
        return allowed ? SQLITE_OK : SQLITE_DENY;
    }
    // Whether reading the column runs nothing but SQLite's reading of stored values.
    bool readsNoCode(const char *schema, const char *table, const char *column) const noexcept
    {
        if (m_codeOnRead.isEmpty())
            return true;
        try {
            if (!schema)
                return !m_codeOnRead.contains(("*." + QByteArray(table)).toLower());
            const QByteArray name = (QByteArray(schema) + '.' + QByteArray(table)).toLower();
            return !m_codeOnRead.contains(name)
                && !m_codeOnRead.contains(name + '.' + QByteArray(column ? column : "").toLower());
        } catch (...) {
            return false;
        }
    }
    static int stopWhenLate(void *self)
    {
        return static_cast<SqliteReadOnlyRun *>(self)->m_deadline.hasExpired() ? 1 : 0;
    }
    QSqlDatabase m_db;
    sqlite3 *m_handle;
    QDeadlineTimer m_deadline;
    QSet<QByteArray> m_codeOnRead;
    sqlite3_int64 m_heapBefore = 0;
    sqlite3_int64 m_softHeapBefore = 0;
    int m_longest = 0;
    bool m_on = false;
    bool m_denied = false;
};

// Whether SQLite reads the text as one statement that writes nothing, with nothing after it
// but blanks, comments and ";". *error receives the engine's text when it cannot read it.
bool sqliteSingleReadingStatement(sqlite3 *handle, const QString &sql, QSqlError *error)
{
    const QByteArray text = sql.toUtf8();
    const char *at = text.constData();
    const char *const end = at + text.size();
    bool found = false;
    while (at < end) {
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        const int rc = sqlite3_prepare_v2(handle, at, int(end - at), &stmt, &tail);
        if (rc != SQLITE_OK) {
            *error = QSqlError(kCannotOpen, QString::fromUtf8(sqlite3_errmsg(handle)), QSqlError::StatementError,
                               QString::number(rc));
            return false;
        }
        if (stmt) {
            // A stored text carries no values: a placeholder in it is refused, not run as Null.
            const bool reads = sqlite3_stmt_readonly(stmt) != 0 && sqlite3_bind_parameter_count(stmt) == 0;
            sqlite3_finalize(stmt);
            if (found || !reads)
                return false;
            found = true;
        }
        if (!tail || tail <= at)
            break;
        at = tail;
    }
    return found;
}

StoredReportRun runOnSqlite(const QSqlDatabase &db, const QString &sql, int timeoutMs, const ResultLimits &limits)
{
    sqlite3 *handle = nativeHandle<sqlite3>(db, {"sqlite3*"});
    if (!handle)
        return failedRun(kCannotOpen, QStringLiteral("no SQLite connection"));
    // The schemas' allow-list, from the text alone, before SQLite prepares any of it: a
    // stored text reads the program's file (main) only, never the temporary schema or a
    // database attached beside it.
    if (!namesStayInOwnSchemas(sql, Reading::Sqlite, {QStringLiteral("main")}, nullptr))
        return refusedRun();
    // One read from the guards' look at the file to the last row: no other tool can change
    // what the guards saw before the run reads it.
    SqlTransaction t(db);
    if (!t.isOpen())
        return failedRun(t.error());
    const SqliteReadOnlyRun readOnly(db, handle, timeoutMs, limits.longestValue);
    if (!readOnly.isOn())
        return failedRun(kCannotOpen, QStringLiteral("query_only"));
    QSqlError error;
    if (!sqliteSingleReadingStatement(handle, sql, &error))
        return error.isValid() && !readOnly.denied() ? failedRun(error) : refusedRun();
    StoredReportRun run = limitedRun(db, sql, timeoutMs, limits);
    // A table-valued pragma asks the authorizer only when it runs.
    return readOnly.denied() ? refusedRun() : run;
}

} // namespace

StoredReportRun runReadOnlySelect(const QSqlDatabase &db, const QString &sql, int timeoutMs, const ResultLimits &limits)
{
    // A report the user runs: its reads wait for the server as long as its own time limit.
    const nativefetch::LongWait longWait;
    // Whatever a stored text makes the program meet ends here as a message, never as the end
    // of the program (the guards' destructors have undone every setting by then).
    try {
        switch (SqlDialect::engineOf(db)) {
        case SqlDialect::Engine::PostgreSQL:
            if (db.driverName() == QLatin1String("QPSQL"))
                return runOnPostgres(db, sql, timeoutMs, limits);
            break;
        case SqlDialect::Engine::SQLite:
            if (db.driverName() == QLatin1String("QSQLITE"))
                return runOnSqlite(db, sql, timeoutMs, limits);
            break;
        default:
            break;
        }
    } catch (const std::bad_alloc &) {
        return failedRun(outOfMemoryError());
    } catch (const std::exception &e) {
        return failedRun(kCannotOpen, QString::fromLocal8Bit(e.what()));
    }
    // Through ODBC the engine cannot be asked to hold the text to one statement.
    return refusedRun();
}

static int g_storedReportTimeoutMs = kStoredReportTimeoutMs;

int storedReportTimeoutMs()
{
    return g_storedReportTimeoutMs;
}

void setStoredReportTimeout(int ms)
{
    g_storedReportTimeoutMs = ms > 0 ? ms : kStoredReportTimeoutMs;
}

StoredReportRun runStoredReport(const QSqlDatabase &db, const QString &sql, int timeoutMs, const ResultLimits &limits)
{
    try {
        if (!isSingleSelect(sql))
            return refusedRun();
    } catch (const std::bad_alloc &) {
        return failedRun(outOfMemoryError());
    }
    return runReadOnlySelect(db, sql, timeoutMs, limits);
}

namespace saved {

QString listSql()
{
    return QStringLiteral("SELECT reportname AS \"报表名称\", reportstring AS \"查询条件\" FROM queryreport");
}

int exists(const QSqlDatabase &db, const QString &name, QSqlError *error)
{
    const RecordSet rs = RecordSet::query(db, QStringLiteral("SELECT 1 FROM queryreport WHERE reportname = ?"), {name});
    if (!rs.ok()) {
        if (error)
            *error = rs.error();
        return -1;
    }
    return rs.isEmpty() ? 0 : 1;
}

// A stored report's write, in one write step of its own (the session's operator read under its
// lock); the step's result as a statement's, its refusal's text as the error.
template<typename Body>
SqlResult inStep(const QSqlDatabase &db, Body body)
{
    WriteStep step(db);
    SqlResult r;
    if (step.lock({QStringLiteral("queryreport")}))
        r = body(step);
    step.finish();
    if (!step.ok()) {
        r.ok = false;
        r.error = step.failure();
    }
    return r;
}

SqlResult save(const QSqlDatabase &db, const QString &name, const ReportQuery &query)
{
    return inStep(db, [&](WriteStep &step) {
        // A report stored under the name on another workstation meanwhile is told in words.
        if (step.keyTaken(QStringLiteral("queryreport"), QStringLiteral("reportname"), name))
            step.refuseWith(QStringLiteral("报表名称有重复，请重新输入！"));
        return step.exec({QStringLiteral("INSERT INTO queryreport (reportname, reportstring, reportcolumns) VALUES (?, ?, ?)"),
                          {name, query.sql(), query.columnsText()}});
    });
}

ReportQuery load(const QSqlDatabase &db, const QString &name, bool *found, QSqlError *error)
{
    const RecordSet rs = RecordSet::query(
        db, QStringLiteral("SELECT reportstring, reportcolumns FROM queryreport WHERE reportname = ?"), {name});
    if (found)
        *found = rs.ok() && !rs.isEmpty();
    if (!rs.ok() && error)
        *error = rs.error();
    if (!rs.ok() || rs.isEmpty())
        return {};
    return ReportQuery(rs.value(0, 0).toString(), ReportQuery::columnsFromText(rs.value(0, 1).toString()));
}

SqlResult remove(const QSqlDatabase &db, const QString &name)
{
    return inStep(db, [&](WriteStep &step) {
        return step.exec({QStringLiteral("DELETE FROM queryreport WHERE reportname = ?"), {name}});
    });
}

bool isAdministrator(const QSqlDatabase &db, const QString &operatorId)
{
    const RecordSet rs = RecordSet::query(db, QStringLiteral("SELECT OperatorName FROM Operator WHERE OperatorID = ?"),
                                          {operatorId});
    return rs.ok() && rs.count() == 1 && rs.value(0, 0).toString() == QStringLiteral("管理员");
}

} // namespace saved

} // namespace report
