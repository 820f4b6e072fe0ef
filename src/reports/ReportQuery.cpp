#include "reports/ReportQuery.h"
#include "core/Dialect.h"
#include "core/NativeFetch.h"
#include "fairs/GeneratedTables.h"
#include "reports/QueryOrder.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSqlDriver>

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

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

bool isNameStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c.unicode() >= 0x80;
}

bool isNamePart(QChar c, bool postgres)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || (postgres && c == u'$');
}

// One reading of the text, as PostgreSQL (with standard_conforming_strings on, which every
// connection of the program sets) or SQLite tokenises it.
bool readsAsSingleSelect(const QString &t, bool postgres)
{
    const qsizetype n = t.size();
    auto at = [&](qsizetype i) { return i < n ? t.at(i) : QChar(); };
    // Whether the next thing after i (blanks skipped) is "(".
    auto callFollows = [&](qsizetype i) {
        while (i < n && isBlank(t.at(i)))
            ++i;
        return at(i) == u'(';
    };
    // The end of a quoted run opened at i by `open` and closed by `close` (doubled: stays
    // inside); -1 when it never closes.
    auto quoted = [&](qsizetype i, QChar close, bool backslashEscapes) -> qsizetype {
        for (qsizetype j = i + 1; j < n; ++j) {
            const QChar c = t.at(j);
            if (backslashEscapes && c == u'\\') {
                ++j;
                continue;
            }
            if (c == close) {
                if (at(j + 1) == close && close != u']') {
                    ++j;
                    continue;
                }
                return j;
            }
        }
        return -1;
    };
    QChar previous; // the last character that is not blank
    for (qsizetype i = 0; i < n;) {
        const QChar c = t.at(i);
        if (isBlank(c)) {
            ++i;
            continue;
        }
        const QChar next = at(i + 1);
        if ((c == u'-' && next == u'-') || (c == u'/' && next == u'*'))
            return false;
        if (c == u';') {
            // A closing ";" (or several) and blanks only.
            for (qsizetype j = i; j < n; ++j)
                if (t.at(j) != u';' && !isBlank(t.at(j)))
                    return false;
            return true;
        }
        if (c == u'\'') {
            const qsizetype end = quoted(i, u'\'', false);
            if (end < 0)
                return false;
            i = end + 1;
            previous = c;
            continue;
        }
        const bool quotedName = c == u'"' || (!postgres && (c == u'[' || c == u'`'));
        if (quotedName) {
            const qsizetype end = quoted(i, c == u'[' ? QChar(u']') : c, false);
            // A quoted name may name any function: refused before "(".
            if (end < 0 || callFollows(end + 1))
                return false;
            i = end + 1;
            previous = c;
            continue;
        }
        if (postgres && c == u'$' && !(i > 0 && isNamePart(t.at(i - 1), true))) {
            // $tag$ ... $tag$ (a "$" after a name or a digit belongs to it; $1 is a parameter).
            qsizetype j = i + 1;
            while (j < n && isNamePart(t.at(j), false) && !(j == i + 1 && t.at(j).isDigit()))
                ++j;
            if (at(j) == u'$') {
                const QString tag = t.mid(i, j - i + 1);
                const qsizetype end = t.indexOf(tag, j + 1);
                if (end < 0)
                    return false;
                i = end + tag.size();
                previous = u'$';
                continue;
            }
        }
        if (isNameStart(c)) {
            qsizetype j = i;
            while (j < n && isNamePart(t.at(j), postgres))
                ++j;
            const QString word = t.mid(i, j - i).toLower();
            if (postgres && word == QLatin1String("e") && at(j) == u'\'') {
                // E'...': backslash escapes, a quote among them.
                const qsizetype end = quoted(j, u'\'', true);
                if (end < 0)
                    return false;
                i = end + 1;
                previous = u'\'';
                continue;
            }
            if (callFollows(j)) {
                // A qualified name (schema.function) is never the builder's.
                const bool builders = builderFunctions().contains(word) && previous != u'.';
                if (!builders && !isGroupingWord(word))
                    return false;
            }
            i = j;
            previous = t.at(j - 1);
            continue;
        }
        previous = c;
        ++i;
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
    return readsAsSingleSelect(text, true) && readsAsSingleSelect(text, false);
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

// Runs a query held to the limits: a result over them, or one that finds no memory, ends as
// an error with the user's message and keeps nothing.
StoredReportRun limitedRun(const QSqlDatabase &db, const QString &sql, const ResultLimits &limits)
{
    nativefetch::Budget budget(limits.rows, limits.bytes);
    StoredReportRun run = finishedRun(RecordSet::query(db, sql));
    if (budget.exceeded()) {
        run.rows = RecordSet();
        run.tooLarge = true;
        run.error = QSqlError(kCannotOpen,
                              QStringLiteral("报表结果超过%1行或%2MB，太大，不能打开！")
                                  .arg(limits.rows)
                                  .arg(limits.bytes / (1024 * 1024)),
                              QSqlError::StatementError, QStringLiteral("EFBIG"));
    } else if (nativefetch::isOutOfMemory(run.error)) {
        run.rows = RecordSet();
        run.error = outOfMemoryError();
    }
    return run;
}

// The statement the server keeps for one run, given up on every path (after the transaction
// ends: a prepared statement outlives a rollback, and an aborted transaction runs nothing).
class PreparedReport
{
public:
    static constexpr const char *kName = "fx_stored_report";
    explicit PreparedReport(PGconn *conn) : m_conn(conn) {}
    ~PreparedReport()
    {
        if (m_prepared)
            PQclear(PQexec(m_conn, "DEALLOCATE fx_stored_report"));
    }
    PreparedReport(const PreparedReport &) = delete;
    PreparedReport &operator=(const PreparedReport &) = delete;

    // Parses the text as one statement: the server refuses a second one, and runs nothing.
    QSqlError prepare(const QString &sql)
    {
        PGresult *r = PQprepare(m_conn, kName, sql.toUtf8().constData(), 0, nullptr);
        QSqlError error;
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            error = QSqlError(kCannotOpen, QString::fromUtf8(PQresultErrorMessage(r)).trimmed(),
                              QSqlError::StatementError, QString::fromLatin1(state ? state : ""));
        } else {
            m_prepared = true;
        }
        PQclear(r);
        return error;
    }

private:
    PGconn *m_conn;
    bool m_prepared = false;
};

// Whether the server resolves every function the text calls to one of the builder's, or to a
// type conversion, of the system catalog, and every operator to one of the catalog's. The
// server's own parser answers: the text becomes a temporary view (parsed, never run; one
// statement, as the extended protocol takes no more), whose stored query names each function
// it calls, however it was written (quoted, qualified, in a subquery or a FROM). The view goes
// with the rollback. *error receives the engine's reason when the text does not parse as a
// view.
bool pgCallsOnlyBuilderFunctions(const QSqlDatabase &db, PGconn *conn, const QString &sql, QSqlError *error)
{
    SqlTransaction probe(db);
    if (!probe.isOpen()) {
        *error = probe.error();
        return false;
    }
    const QByteArray view = QByteArrayLiteral("CREATE TEMP VIEW fx_stored_report_calls AS ") + sql.toUtf8();
    PGresult *r = PQexecParams(conn, view.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    const bool made = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!made) {
        const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        *error = QSqlError(kCannotOpen, QString::fromUtf8(PQresultErrorMessage(r)).trimmed(), QSqlError::StatementError,
                           QString::fromLatin1(state ? state : ""));
    }
    PQclear(r);
    if (!made)
        return false;
    // like_escape: the server's form of LIKE ... ESCAPE.
    QStringList allowed = builderFunctions();
    allowed.removeAll(QStringLiteral("cast"));
    allowed << QStringLiteral("like_escape");
    QString names;
    QVariantList params;
    for (const QString &name : std::as_const(allowed)) {
        names += names.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
        params << name;
    }
    // The view's query tree as the server stores it names every function it calls (:funcid,
    // :aggfnoid, :winfnoid) and every operator (:opno). Dependencies cannot tell: the server
    // records none on its own built-in functions. A name or text of the query never reads as
    // one of these (the tree escapes the blank in them; a text is stored as bytes), and a
    // false match could only refuse more.
    const RecordSet others = RecordSet::query(
        db,
        QStringLiteral(
            "SELECT m[1], m[2] FROM pg_rewrite w, "
            "regexp_matches(w.ev_action::text, ':(funcid|aggfnoid|winfnoid|opno) ([0-9]+)', 'g') m "
            "WHERE w.ev_class = 'pg_temp.fx_stored_report_calls'::regclass AND NOT CASE WHEN m[1] = 'opno' "
            "THEN EXISTS (SELECT 1 FROM pg_operator o WHERE o.oid = m[2]::oid AND o.oprnamespace = 'pg_catalog'::regnamespace) "
            "ELSE EXISTS (SELECT 1 FROM pg_proc p WHERE p.oid = m[2]::oid AND p.pronamespace = 'pg_catalog'::regnamespace "
            "AND (p.proname IN (%1) OR EXISTS (SELECT 1 FROM pg_cast c WHERE c.castfunc = p.oid))) END")
            .arg(names),
        params);
    probe.rollback();
    if (!others.ok()) {
        *error = others.error();
        return false;
    }
    return others.isEmpty();
}

StoredReportRun runOnPostgres(const QSqlDatabase &db, const QString &sql, int timeoutMs, const ResultLimits &limits)
{
    PGconn *conn = nativeHandle<PGconn>(db, {"PGconn*", "pg_conn*"});
    if (!conn)
        return failedRun(kCannotOpen, QStringLiteral("no PostgreSQL connection"));
    {
        QSqlError error;
        if (!pgCallsOnlyBuilderFunctions(db, conn, sql, &error))
            return error.isValid() ? failedRun(error) : refusedRun();
    }
    PreparedReport prepared(conn); // outlives the transaction below
    SqlTransaction t(db);
    if (!t.isOpen())
        return failedRun(t.error());
    for (const QString &setting : {QStringLiteral("SET TRANSACTION READ ONLY"),
                                   QStringLiteral("SET LOCAL statement_timeout = %1").arg(qMax(1, timeoutMs))}) {
        const SqlResult r = execSql(db, setting);
        if (!r)
            return failedRun(r.error);
    }
    const QSqlError parsed = prepared.prepare(sql);
    if (parsed.isValid())
        return failedRun(parsed);
    StoredReportRun run = limitedRun(db, QStringLiteral("EXECUTE fx_stored_report"), limits);
    if (!t.rollback()) {
        // A stopped result's cancel can reach the server after the rows ended and cancel the
        // rollback instead: the shared connection must not stay inside the transaction.
        QSqlDatabase again = db;
        if (!again.rollback())
            qWarning("stored report: %s", qPrintable(sqlErrorText(t.error())));
    }
    return run;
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

// SQLite's guards for one run, all set on the shared connection and all undone on every path:
// query_only; an authorizer that lets a statement only read tables and call the builder's
// functions (consulted when a statement is prepared, so anything else, BEGIN, ATTACH, PRAGMA
// or zeroblob() among it, is refused before it runs); the longest value it may build; and the
// time limit.
class SqliteReadOnlyRun
{
public:
    SqliteReadOnlyRun(const QSqlDatabase &db, sqlite3 *handle, int timeoutMs, int longestValue)
        : m_db(db), m_handle(handle)
    {
        m_deadline.setRemainingTime(qMax(1, timeoutMs));
        // Set before the authorizer, which would refuse it.
        m_on = execSql(db, QStringLiteral("PRAGMA query_only = 1")).ok;
        sqlite3_set_authorizer(m_handle, &SqliteReadOnlyRun::authorize, this);
        m_longest = sqlite3_limit(m_handle, SQLITE_LIMIT_LENGTH, qMax(1, longestValue));
        // Looked at every thousand steps of the engine's machine: a few microseconds.
        sqlite3_progress_handler(m_handle, 1000, &SqliteReadOnlyRun::stopWhenLate, this);
    }
    ~SqliteReadOnlyRun()
    {
        sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
        sqlite3_limit(m_handle, SQLITE_LIMIT_LENGTH, m_longest);
        // The program sets no authorizer of its own anywhere else.
        sqlite3_set_authorizer(m_handle, nullptr, nullptr);
        if (m_on)
            execSql(m_db, QStringLiteral("PRAGMA query_only = 0"));
    }
    SqliteReadOnlyRun(const SqliteReadOnlyRun &) = delete;
    SqliteReadOnlyRun &operator=(const SqliteReadOnlyRun &) = delete;
    bool isOn() const { return m_on; }
    // Whether the authorizer refused something since the run began.
    bool denied() const { return m_denied; }

private:
    static int authorize(void *self, int action, const char *, const char *function, const char *, const char *) noexcept
    {
        bool allowed = false;
        switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
            allowed = true;
            break;
        case SQLITE_FUNCTION:
            allowed = sqliteAllowsFunction(function);
            break;
        default:
            break;
        }
        if (!allowed)
            static_cast<SqliteReadOnlyRun *>(self)->m_denied = true;
        return allowed ? SQLITE_OK : SQLITE_DENY;
    }
    static int stopWhenLate(void *self)
    {
        return static_cast<SqliteReadOnlyRun *>(self)->m_deadline.hasExpired() ? 1 : 0;
    }
    QSqlDatabase m_db;
    sqlite3 *m_handle;
    QDeadlineTimer m_deadline;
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
            const bool reads = sqlite3_stmt_readonly(stmt) != 0;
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
    const SqliteReadOnlyRun readOnly(db, handle, timeoutMs, limits.longestValue);
    if (!readOnly.isOn())
        return failedRun(kCannotOpen, QStringLiteral("query_only"));
    QSqlError error;
    if (!sqliteSingleReadingStatement(handle, sql, &error))
        return error.isValid() && !readOnly.denied() ? failedRun(error) : refusedRun();
    return limitedRun(db, sql, limits);
}

} // namespace

StoredReportRun runReadOnlySelect(const QSqlDatabase &db, const QString &sql, int timeoutMs, const ResultLimits &limits)
{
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

SqlResult save(const QSqlDatabase &db, const QString &name, const ReportQuery &query)
{
    return execSql(db, QStringLiteral("INSERT INTO queryreport (reportname, reportstring, reportcolumns) VALUES (?, ?, ?)"),
                   {name, query.sql(), query.columnsText()});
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
    return execSql(db, QStringLiteral("DELETE FROM queryreport WHERE reportname = ?"), {name});
}

bool isAdministrator(const QSqlDatabase &db, const QString &operatorId)
{
    const RecordSet rs = RecordSet::query(db, QStringLiteral("SELECT OperatorName FROM Operator WHERE OperatorID = ?"),
                                          {operatorId});
    return rs.ok() && rs.count() == 1 && rs.value(0, 0).toString() == QStringLiteral("管理员");
}

} // namespace saved

} // namespace report
