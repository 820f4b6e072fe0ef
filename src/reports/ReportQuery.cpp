#include "reports/ReportQuery.h"
#include "core/Dialect.h"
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

StoredReportRun runOnPostgres(const QSqlDatabase &db, const QString &sql, int timeoutMs)
{
    PGconn *conn = nativeHandle<PGconn>(db, {"PGconn*", "pg_conn*"});
    if (!conn)
        return failedRun(kCannotOpen, QStringLiteral("no PostgreSQL connection"));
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
    StoredReportRun run = finishedRun(RecordSet::query(db, QStringLiteral("EXECUTE fx_stored_report")));
    t.rollback();
    return run;
}

// SQLite's read-only switch and its time limit for one run, both undone on every path.
class SqliteReadOnlyRun
{
public:
    SqliteReadOnlyRun(const QSqlDatabase &db, sqlite3 *handle, int timeoutMs) : m_db(db), m_handle(handle)
    {
        m_deadline.setRemainingTime(qMax(1, timeoutMs));
        m_on = execSql(db, QStringLiteral("PRAGMA query_only = 1")).ok;
        // Looked at every thousand steps of the engine's machine: a few microseconds.
        sqlite3_progress_handler(m_handle, 1000, &SqliteReadOnlyRun::stopWhenLate, this);
    }
    ~SqliteReadOnlyRun()
    {
        sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
        if (m_on)
            execSql(m_db, QStringLiteral("PRAGMA query_only = 0"));
    }
    SqliteReadOnlyRun(const SqliteReadOnlyRun &) = delete;
    SqliteReadOnlyRun &operator=(const SqliteReadOnlyRun &) = delete;
    bool isOn() const { return m_on; }

private:
    static int stopWhenLate(void *self)
    {
        return static_cast<SqliteReadOnlyRun *>(self)->m_deadline.hasExpired() ? 1 : 0;
    }
    QSqlDatabase m_db;
    sqlite3 *m_handle;
    QDeadlineTimer m_deadline;
    bool m_on = false;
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

StoredReportRun runOnSqlite(const QSqlDatabase &db, const QString &sql, int timeoutMs)
{
    sqlite3 *handle = nativeHandle<sqlite3>(db, {"sqlite3*"});
    if (!handle)
        return failedRun(kCannotOpen, QStringLiteral("no SQLite connection"));
    QSqlError error;
    if (!sqliteSingleReadingStatement(handle, sql, &error))
        return error.isValid() ? failedRun(error) : refusedRun();
    const SqliteReadOnlyRun readOnly(db, handle, timeoutMs);
    if (!readOnly.isOn())
        return failedRun(kCannotOpen, QStringLiteral("query_only"));
    return finishedRun(RecordSet::query(db, sql));
}

} // namespace

StoredReportRun runReadOnlySelect(const QSqlDatabase &db, const QString &sql, int timeoutMs)
{
    switch (SqlDialect::engineOf(db)) {
    case SqlDialect::Engine::PostgreSQL:
        if (db.driverName() == QLatin1String("QPSQL"))
            return runOnPostgres(db, sql, timeoutMs);
        break;
    case SqlDialect::Engine::SQLite:
        if (db.driverName() == QLatin1String("QSQLITE"))
            return runOnSqlite(db, sql, timeoutMs);
        break;
    default:
        break;
    }
    // Through ODBC the engine cannot be asked to hold the text to one statement.
    return refusedRun();
}

StoredReportRun runStoredReport(const QSqlDatabase &db, const QString &sql, int timeoutMs)
{
    if (!isSingleSelect(sql))
        return refusedRun();
    return runReadOnlySelect(db, sql, timeoutMs);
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
