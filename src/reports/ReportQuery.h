#pragma once
#include "core/Deadlines.h"
#include "core/Sql.h"
#include "reports/OutputFieldGrid.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVector>

// The activity summary report as one composed piece: the SELECT text and its output columns.
//
// The text is saved and run again later, maybe on the other engine, so it carries no bound
// values: literals go through SqlQuote, table and column names come only from GeneratedTables
// (validated codes), the columns get neutral aliases c1..cn (PostgreSQL cuts identifiers at 63
// bytes, and a caption may hold quotes or brackets), and the captions travel beside the text.
// Nothing in it depends on a temporary table or on the engine.
namespace report {

// The company name, always the first column; ToExcel finds the company blocks by it.
inline const QString kUnitExpression = QStringLiteral("c.companyname");
inline const QString kUnitCaption = QStringLiteral("单位");
// The detail's amount of money; ToExcel sums it.
inline const QString kAmountExpression = QStringLiteral("a.volume");

// The fixed rows of the two output-field grids: the detail's columns and the resource's.
QVector<OutputField> detailOutputs();
QVector<OutputField> resourceOutputs();
// The columns shown and summed as money: 单价, 金额 and 原始单价.
QStringList moneyExpressions();
// An expression the report builder offers: a fixed detail or resource column, or a user field
// column a.FieldNNNN / b.FieldNNNN with a four-digit code.
bool isReportExpression(const QString &expression);

// What the window's choices are when a report is composed.
struct ReportChoices
{
    QString typeCode;                 // two digits
    QString fairId;                   // empty: every fair
    OutputColumns columns;            // the ticked rows, detail grid first, top to bottom
    QString orderExpression;          // the order list's expression
    bool descending = false;
    QString activeWhere;              // the field filter ("" when none)
    QString companyWhere;             // the company filter ("" when none)
};

class ReportQuery
{
public:
    ReportQuery() = default;
    ReportQuery(QString sql, OutputColumns columns) : m_sql(std::move(sql)), m_columns(std::move(columns)) {}

    // The SELECT of the choices; empty when no column is ticked, or when the type code, the
    // order or a column is not one the program offers (nothing else may enter the text).
    static ReportQuery compose(const ReportChoices &choices);

    bool isEmpty() const { return m_sql.isEmpty(); }
    const QString &sql() const { return m_sql; }
    // Output columns in result order, 单位 first.
    const OutputColumns &columns() const { return m_columns; }
    QStringList captions() const { return m_columns.captions(); }
    // The result column of an expression, -1 when the report lacks it.
    int columnOf(const QString &expression) const { return m_columns.indexOf(expression); }

    // The columns as saved: one line per column, expression TAB caption (a backslash, tab or
    // line break inside a caption escaped as \\, \t, \n, \r).
    QString columnsText() const;
    static OutputColumns columnsFromText(const QString &text);

private:
    QString m_sql;
    OutputColumns m_columns;
};

// The names a composed report text follows with "(": the functions the builder writes. Any
// other name before "(" in a stored text refuses it.
QStringList builderFunctions();

// A first refusal of a stored text, before any engine sees it. It may be run only when it is
// one SELECT that calls only the builder's functions: it starts with "select"; both engines'
// lexers read it alike and as this reader does (only the forms the builder writes: words,
// "…" names, '…' strings with doubled quotes, numbers and symbols; anything else, a string
// continued by another, E'…', dollar quotes or a "$" among them, refuses it); no comment and
// no ";" but at the end stands outside quotes; and no name but the builder's functions or a
// keyword is followed by "(".
bool isSingleSelect(const QString &sql);

// How long a reopened report may run before the engine stops it.
inline constexpr int kStoredReportTimeoutMs = deadline::kSavedReportMs;
// The bound the report windows give a reopened report: kStoredReportTimeoutMs, unless a test of
// the result limits, whose rows a slow machine streams for longer, lifted it (ms <= 0 puts it back).
int storedReportTimeoutMs();
void setStoredReportTimeout(int ms);

// How much a reopened report's result may hold. A real report has a row per booked detail line
// of one activity type, a million at the most, and its cells take a few hundred MB; a stored
// text that would give more is refused before it can exhaust the memory. The longest single
// value bounds what SQLite builds for one cell or one sorted row.
struct ResultLimits
{
    qint64 rows = 2000000;
    qint64 bytes = qint64(1024) * 1024 * 1024;
    int longestValue = 16 * 1024 * 1024;
};

struct StoredReportRun
{
    RecordSet rows;
    bool refused = false;  // not one SELECT of the builder's kind: nothing of it was run
    bool tooLarge = false; // the result passed the limits: nothing of it is kept
    QSqlError error;       // the engine's reason when it failed or was stopped; the limits' own
                           // message (Chinese, for the user) when tooLarge, out of memory or
                           // past the time limit
    bool ok() const { return !refused && !tooLarge && !error.isValid(); }
};

// Runs a stored report text: refused unless isSingleSelect; refused from its text alone, before
// the engine sees any of it, when a qualified name a.b (a.b.c) has a qualifier other than the
// schemas a report may use (PostgreSQL: pg_catalog and the program's schema; SQLite: main) or,
// before a column alone, a table or alias the text brings in by a FROM or JOIN item; then the
// engine itself makes sure it is one statement that only reads the program's own tables
// (PostgreSQL: refused from its text alone when it is not read exactly as the server reads it;
// its names then looked up in the catalogue alone, on a search path of pg_catalog and the
// program's schema (programSchema(), not the login's), so that nothing of it reaches the
// parser while a name can lead a literal to a type whose input runs code that is not built
// in; then parsed on its
// own inside the run's transaction, so that a second statement fails the whole, naming no
// relation but the ordinary tables of the program's schema without row security, no type but
// the built-in ones and calling no function but the builder's and the built-in casts; SQLite:
// prepared under an authorizer that allows reading and the builder's functions only, and no
// virtual table or virtual generated column, read-only by its own account, with no
// placeholder and nothing but blanks after it), inside a read-only transaction on PostgreSQL
// and with query_only on SQLite, stopped after timeoutMs, its result held to the limits while
// it streams through the program's own reader (a "?" in it is its own text, never a value),
// on PostgreSQL its temporary files too, where the login may set that. Nothing it meets,
// running out of memory included, escapes as an exception. Another engine is refused.
StoredReportRun runStoredReport(const QSqlDatabase &db, const QString &sql, int timeoutMs = kStoredReportTimeoutMs,
                                const ResultLimits &limits = {});
// The engine's part of runStoredReport alone, without the first refusal (the schemas'
// allow-list is the engine's part).
StoredReportRun runReadOnlySelect(const QSqlDatabase &db, const QString &sql, int timeoutMs = kStoredReportTimeoutMs,
                                  const ResultLimits &limits = {});

// The saved reports (table queryreport). Names are bound values.
namespace saved {
// The list of saved reports: 报表名称 and 查询条件 (the text), in the table's order.
QString listSql();
// 1 when a report of this name exists, 0 when none, -1 when the test failed (*error).
int exists(const QSqlDatabase &db, const QString &name, QSqlError *error = nullptr);
SqlResult save(const QSqlDatabase &db, const QString &name, const ReportQuery &query);
// The stored report; *found false when no row has the name.
ReportQuery load(const QSqlDatabase &db, const QString &name, bool *found = nullptr, QSqlError *error = nullptr);
SqlResult remove(const QSqlDatabase &db, const QString &name);
// Whether the operator's stored row is named exactly "管理员".
bool isAdministrator(const QSqlDatabase &db, const QString &operatorId);
} // namespace saved

} // namespace report
