#include "reports/ReportQuery.h"
#include "core/Dialect.h"
#include "fairs/GeneratedTables.h"
#include "reports/QueryOrder.h"

#include <QRegularExpression>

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

bool isSingleSelect(const QString &sql)
{
    const QString text = sql.trimmed();
    static const QRegularExpression start(QStringLiteral("^select(?![A-Za-z0-9_])"), QRegularExpression::CaseInsensitiveOption);
    if (!start.match(text).hasMatch())
        return false;
    QChar quote; // the open quote character, null outside quotes
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            // A doubled quote closes and reopens, which leaves the state inside.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        if (c == QLatin1Char(';'))
            return false;
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        if ((c == QLatin1Char('-') && next == QLatin1Char('-')) || (c == QLatin1Char('/') && next == QLatin1Char('*')))
            return false;
    }
    return quote.isNull();
}

RecordSet runStoredReport(const QSqlDatabase &db, const QString &sql, bool *refused)
{
    const SqlDialect::Engine engine = SqlDialect::engineOf(db);
    const bool single = isSingleSelect(sql);
    if (refused)
        *refused = !single;
    if (!single)
        return {};
    if (engine == SqlDialect::Engine::SQLite) {
        if (!execSql(db, QStringLiteral("PRAGMA query_only = 1")))
            return {};
        RecordSet rs = RecordSet::query(db, sql);
        execSql(db, QStringLiteral("PRAGMA query_only = 0"));
        return rs;
    }
    if (engine == SqlDialect::Engine::PostgreSQL) {
        SqlTransaction t(db);
        if (!t.isOpen() || !execSql(db, QStringLiteral("SET TRANSACTION READ ONLY")))
            return {};
        RecordSet rs = RecordSet::query(db, sql);
        t.rollback();
        return rs;
    }
    if (refused)
        *refused = true;
    return {};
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
