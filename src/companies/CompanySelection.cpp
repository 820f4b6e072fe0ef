/*
 * Turns the operator's condition lines from the company filter into SQL, and refreshes the stored
 * company counts those conditions read. SqlBuilder writes values either as bound "?" parameters or
 * as quoted literals. This lets the same buildCondition and buildFrom serve both executable
 * statements (condition, foundCompanies, participationHistory) and text to embed in other SQL
 * (conditionText, fromClause, reportCondition). Each line names an entry of filterItems by index,
 * and that entry's kind chooses the SQL shape. buildFrom joins only the tables the lines use,
 * unless every table is asked for. refreshFairNo and refreshReturnStatus rewrite Company.FairNo
 * and ReturnStatus inside one locked WriteStep.
 */
#include "companies/CompanySelection.h"
#include "core/Sql.h"
#include "core/WriteStep.h"

#include <QRegularExpression>

namespace companyfilter {

// Collects a statement: values either bound ("?") or written as literals.
class SqlBuilder
{
public:
    // With literals true, each value is quoted into the text via SqlQuote. With false, "?" is
    // written and the value appended to params. Placeholders and params stay in step only if every
    // value goes through text, integer or number.
    explicit SqlBuilder(bool literals) : m_literals(literals) {}
    SqlBuilder &operator<<(const QString &s)
    {
        sql += s;
        return *this;
    }
    SqlBuilder &operator<<(QLatin1Char c)
    {
        sql += c;
        return *this;
    }
    void text(const QString &v)
    {
        if (m_literals) {
            sql += SqlQuote(v);
        } else {
            sql += QLatin1Char('?');
            // An empty value is an empty text, not Null.
            params << (v.isNull() ? QStringLiteral("") : v);
        }
    }
    void integer(int v)
    {
        if (m_literals) {
            sql += QString::number(v);
        } else {
            sql += QLatin1Char('?');
            params << v;
        }
    }
    // A checked decimal, compared as a number on both engines (SQLite would otherwise compare
    // a bound text with a computed number as text).
    void number(const QString &decimal)
    {
        // The cast wraps the placeholder or quoted literal. For example, "12.5" bound gives CAST(?
        // AS NUMERIC) with the param "12.5".
        sql += QStringLiteral("CAST(");
        text(decimal);
        sql += QStringLiteral(" AS NUMERIC)");
    }

    QString sql;
    QVariantList params;

private:
    bool m_literals;
};

namespace {

// Counts distinct fairs per company from faircompany at query time, correlated on the outer
// Company row. lineCondition uses it for the FairCount item in place of that item's FairNo column,
// and participationHistory uses it too.
const QString kFairCount = QStringLiteral(
    "(SELECT count(DISTINCT fn.FairID) FROM faircompany fn WHERE fn.CompanyID = Company.CompanyID)");

// Gives -1 when the company has an invitation for the fair with a return date, else 0. These are
// the same values refreshReturnStatus stores. lineCondition uses it for the Replied item in place
// of the stored column.
void repliedExpression(SqlBuilder &b, const QString &fair)
{
    b << QStringLiteral("(CASE WHEN EXISTS (SELECT 1 FROM Invite iv WHERE iv.CompanyID = Company.CompanyID AND iv.FairID = ");
    b.text(fair);
    b << QStringLiteral(" AND iv.ReturnDate IS NOT NULL) THEN -1 ELSE 0 END)");
}

// Each operator carries its own surrounding spaces. The trailing return is reached only for a
// value outside the enum.
QString op(Relation r)
{
    switch (r) {
    case Relation::Equal: return QStringLiteral(" = ");
    case Relation::NotEqual: return QStringLiteral(" <> ");
    case Relation::Greater: return QStringLiteral(" > ");
    case Relation::Less: return QStringLiteral(" < ");
    case Relation::Contains: return QStringLiteral(" LIKE ");
    case Relation::NotContains: return QStringLiteral(" NOT LIKE ");
    }
    return QStringLiteral(" = ");
}

// Expects text shaped as isDecimalText accepts and reshapes it for the database cast. Empty gives
// 0, a leading + is dropped, a bare leading point gets a 0, and a trailing point is cut. For
// example, " +.5 " becomes "0.5", "-.25" becomes "-0.25", and "7." becomes "7".
QString normalisedNumber(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("0");
    if (t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    if (t.startsWith(QLatin1Char('.')))
        t.prepend(QLatin1Char('0'));
    else if (t.startsWith(QLatin1String("-.")))
        t.insert(1, QLatin1Char('0'));
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t;
}

// Appends one line's predicate. line.item indexes filterItems, so it must be in range. The fair is
// used only by the Replied item.
void lineCondition(SqlBuilder &b, const ConditionLine &line, const QString &fair)
{
    const FilterItem &item = filterItems().at(line.item);
    // Writes the compared expression. FairCount and Replied use a live subquery; every other item
    // uses its column name.
    auto column = [&] {
        if (item.field == Field::FairCount)
            b << kFairCount;
        else if (item.field == Field::Replied)
            repliedExpression(b, fair);
        else
            b << item.column;
    };
    switch (item.kind) {
    case ItemKind::Text:
        // Both sides are lowered, so every text relation ignores letter case. For example, Equal
        // on the name gives lower(Company.companyName) = lower(?).
        b << QStringLiteral("lower(");
        column();
        b << QLatin1Char(')') << op(line.relation) << QStringLiteral("lower(");
        if (line.relation == Relation::Contains || line.relation == Relation::NotContains) {
            // "%" and "_" stay wildcards: the name filters let the operator type them.
            b.text(containsPattern(line.value, true));
            b << QStringLiteral(") ESCAPE '\\'");
        } else {
            b.text(line.value);
            b << QLatin1Char(')');
        }
        break;
    case ItemKind::Number:
        // The value is normalised and cast on the database side. So "10" compares numerically with
        // FairNo, Capital or TurnOver, not as text.
        column();
        b << op(line.relation);
        b.number(normalisedNumber(line.value));
        break;
    case ItemKind::CodeList:
    case ItemKind::CodeTree:
        if (item.field == Field::CompanyType && line.relation == Relation::NotEqual) {
            // Excludes the companies holding exactly this nature, whatever their other rows. An
            // anti-join: a NOT IN list is re-read for every company on PostgreSQL once it no
            // longer fits the server's sort memory.
            b << QStringLiteral("NOT EXISTS (SELECT 1 FROM companytype nt WHERE nt.CompanyID = Company.CompanyID "
                                "AND nt.TypeID = ");
            b.text(line.value);
            b << QLatin1Char(')');
        } else {
            // Prefix match on the code. A line value "01" matches "01", "0105" and so on, so a
            // tree code takes in its whole branch. NotEqual excludes that whole branch.
            b << QStringLiteral("substr(");
            column();
            b << QStringLiteral(", 1, length(");
            b.text(line.value);
            b << QStringLiteral("))") << (line.relation == Relation::NotEqual ? QStringLiteral(" <> ") : QStringLiteral(" = "));
            b.text(line.value);
        }
        break;
    case ItemKind::YesNo:
        column();
        b << QStringLiteral(" = ");
        // Trimmed and read with toInt. Text that is not a whole number gives 0.
        b.integer(line.value.trimmed().toInt());
        break;
    }
}

// Tells whether any line is on one of the given fields. With joinedNatureOnly, a CompanyType
// NotEqual line does not count: it compiles to its own NOT EXISTS on companytype and needs no
// join.
bool uses(const QVector<ConditionLine> &lines, std::initializer_list<Field> fields, bool joinedNatureOnly = false)
{
    for (const ConditionLine &l : lines) {
        const Field f = filterItems().at(l.item).field;
        for (Field g : fields) {
            if (f != g)
                continue;
            if (joinedNatureOnly && f == Field::CompanyType && l.relation == Relation::NotEqual)
                continue;
            return true;
        }
    }
    return false;
}

} // namespace

// The fixed list of filterable items. A ConditionLine names one by index, so inserting or
// reordering entries changes what existing indexes mean. The joined columns use the table names
// buildFrom joins, which unquoted SQL matches regardless of case.
const QVector<FilterItem> &filterItems()
{
    static const QVector<FilterItem> items = {
        {ItemKind::Text, u'C', QStringLiteral("单位名称"), 15, QStringLiteral("Company.companyName"), Field::CompanyName},
        {ItemKind::CodeList, u'L', QStringLiteral("单位性质"), 15, QStringLiteral("CompanyType.TypeID"), Field::CompanyType},
        {ItemKind::CodeList, u'L', QStringLiteral("单位级别"), 15, QStringLiteral("Company.CompanyClassID"), Field::CompanyClass},
        {ItemKind::CodeTree, u'A', QStringLiteral("地区"), 19, QStringLiteral("Company.AreaID"), Field::Area},
        {ItemKind::Number, u'N', QStringLiteral("参展次数"), 15, QStringLiteral("Company.FairNo"), Field::FairCount},
        {ItemKind::CodeList, u'L', QStringLiteral("参加展会"), 15, QStringLiteral("FairCompany.FairID"), Field::Fair},
        {ItemKind::CodeList, u'L', QStringLiteral("参加活动"), 15, QStringLiteral("CompanyActive.ActiveClassID"), Field::ActiveClass},
        {ItemKind::YesNo, u'B', QStringLiteral("是否回函"), 15, QStringLiteral("Company.ReturnStatus"), Field::Replied},
        {ItemKind::CodeTree, u'A', QStringLiteral("参展样品类别"), 15, QStringLiteral("SampleInfo.SampleClassID"), Field::SampleClass},
        {ItemKind::Text, u'C', QStringLiteral("参展样品名称"), 15, QStringLiteral("SampleClass.SampleClassName"), Field::SampleClassName},
        {ItemKind::Text, u'C', QStringLiteral("单位代码"), 15, QStringLiteral("Company.companyID"), Field::CompanyID},
        {ItemKind::Text, u'C', QStringLiteral("英文名称"), 15, QStringLiteral("Company.EngName"), Field::EngName},
        {ItemKind::Text, u'C', QStringLiteral("单位地址"), 15, QStringLiteral("Company.Address"), Field::Address},
        {ItemKind::Text, u'C', QStringLiteral("单位邮编"), 15, QStringLiteral("Company.PostCode"), Field::PostCode},
        {ItemKind::Text, u'C', QStringLiteral("电子邮件"), 15, QStringLiteral("Company.Email"), Field::Email},
        {ItemKind::Text, u'C', QStringLiteral("单位网址"), 15, QStringLiteral("Company.IP"), Field::IP},
        {ItemKind::Text, u'C', QStringLiteral("主要业务"), 15, QStringLiteral("Company.Operation"), Field::Operation},
        {ItemKind::Number, u'N', QStringLiteral("注册资本"), 15, QStringLiteral("Company.Capital"), Field::Capital},
        {ItemKind::Number, u'N', QStringLiteral("营业额"), 17, QStringLiteral("Company.TurnOver"), Field::TurnOver},
        {ItemKind::Text, u'C', QStringLiteral("国际认证"), 15, QStringLiteral("Company.IntAut"), Field::IntAut},
        {ItemKind::Text, u'C', QStringLiteral("单位备注"), 15, QStringLiteral("Company.Remark"), Field::Remark},
    };
    return items;
}

QString itemText(const FilterItem &item)
{
    // Letter, space, caption, then item.blanks spaces. For example, the area item gives "A 地区"
    // followed by 19 spaces.
    return QString(item.letter) + QLatin1Char(' ') + item.caption + QString(item.blanks, QLatin1Char(' '));
}

QString relationWord(Relation r)
{
    switch (r) {
    case Relation::Equal: return QStringLiteral("等  于");
    case Relation::NotEqual: return QStringLiteral("不等于");
    case Relation::Contains: return QStringLiteral("包  含");
    case Relation::NotContains: return QStringLiteral("不包含");
    case Relation::Greater: return QStringLiteral("大  于");
    case Relation::Less: return QStringLiteral("小  于");
    }
    return {};
}

// The relations offered for each kind, in display order. YesNo offers only Equal, and
// lineCondition always writes " = " for that kind.
QVector<Relation> relationsOf(ItemKind kind)
{
    switch (kind) {
    case ItemKind::Text:
        return {Relation::Equal, Relation::NotEqual, Relation::Contains, Relation::NotContains, Relation::Greater,
                Relation::Less};
    case ItemKind::Number: return {Relation::Greater, Relation::Less, Relation::Equal, Relation::NotEqual};
    case ItemKind::CodeList:
    case ItemKind::CodeTree: return {Relation::Equal, Relation::NotEqual};
    case ItemKind::YesNo: return {Relation::Equal};
    }
    return {};
}

QString shownText(const ConditionLine &line, bool first)
{
    const FilterItem &item = filterItems().at(line.item);
    // The first line gets a single space instead of a connective. Caption and relation words are
    // padded or truncated to 6 and 4 characters so the shown lines align.
    const QString connective = first ? QStringLiteral(" ") : (line.orJoin ? QStringLiteral("或者 ") : QStringLiteral("并且 "));
    const QString caption = item.caption.leftJustified(6, QLatin1Char(' '), true);
    const QString relation = relationWord(line.relation).leftJustified(4, QLatin1Char(' '), true);
    return connective + caption + QLatin1Char(' ') + relation + QLatin1Char(' ') + line.shownValue;
}

bool isDecimalText(const QString &text)
{
    // Optional sign, then digits with an optional fraction, or a point followed by digits. "12",
    // "-3." and "+.5" pass; ".", "1e3" and "1,000" fail. Empty text also passes and later reads as
    // 0.
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    const QString t = text.trimmed();
    return t.isEmpty() || re.match(t).hasMatch();
}

void CompanySelection::buildCondition(SqlBuilder &b) const
{
    // With no lines the result is 1=1, so the " WHERE " callers already wrote stays valid.
    if (m_lines.isEmpty()) {
        b << QStringLiteral("1=1");
        return;
    }
    b << QLatin1Char('(');
    for (int i = 0; i < m_lines.size(); ++i) {
        if (i > 0)
            b << (m_lines.at(i).orJoin ? QStringLiteral(" OR ") : QStringLiteral(" AND "));
        lineCondition(b, m_lines.at(i), m_fair);
    }
    b << QLatin1Char(')');
}

void CompanySelection::buildFrom(SqlBuilder &b, bool everyTable) const
{
    if (everyTable) {
        b << QStringLiteral(
            " FROM Company LEFT JOIN area ON Company.AreaID = area.AreaID"
            " LEFT JOIN companyclass ON Company.CompanyClassID = companyclass.CompanyClassID"
            " LEFT JOIN faircompany ON Company.CompanyID = faircompany.CompanyID"
            " LEFT JOIN FairInfo ON faircompany.FairID = FairInfo.FairID"
            " LEFT JOIN companyactive ON faircompany.FairCompanyID = companyactive.FairCompanyID"
            " LEFT JOIN activeclass ON activeclass.ActiveClassID = companyactive.ActiveClassID"
            " LEFT JOIN sampleinfo ON Company.CompanyID = sampleinfo.CompanyID"
            " LEFT JOIN sampleclass ON sampleinfo.SampleClassID = sampleclass.SampleClassID"
            " LEFT JOIN companytype ON Company.CompanyID = companytype.CompanyID"
            " LEFT JOIN type ON companytype.TypeID = type.TypeID");
        return;
    }
    // The other tables of the full join have one row per key, so leaving them out finds the
    // same companies.
    b << QStringLiteral(" FROM Company");
    // companyactive joins through faircompany, so an ActiveClass line pulls in faircompany as
    // well. In the same way, sampleclass below needs sampleinfo.
    if (uses(m_lines, {Field::Fair, Field::ActiveClass}))
        b << QStringLiteral(" LEFT JOIN faircompany ON Company.CompanyID = faircompany.CompanyID");
    if (uses(m_lines, {Field::ActiveClass}))
        b << QStringLiteral(" LEFT JOIN companyactive ON faircompany.FairCompanyID = companyactive.FairCompanyID");
    if (uses(m_lines, {Field::SampleClass, Field::SampleClassName}))
        b << QStringLiteral(" LEFT JOIN sampleinfo ON Company.CompanyID = sampleinfo.CompanyID");
    if (uses(m_lines, {Field::SampleClassName}))
        b << QStringLiteral(" LEFT JOIN sampleclass ON sampleinfo.SampleClassID = sampleclass.SampleClassID");
    if (uses(m_lines, {Field::CompanyType}, true))
        b << QStringLiteral(" LEFT JOIN companytype ON Company.CompanyID = companytype.CompanyID");
}

SqlStatement CompanySelection::condition() const
{
    SqlBuilder b(false);
    buildCondition(b);
    return {b.sql, b.params};
}

QString CompanySelection::conditionText() const
{
    SqlBuilder b(true);
    buildCondition(b);
    return b.sql;
}

QString CompanySelection::fromClause(bool everyTable) const
{
    SqlBuilder b(true);
    buildFrom(b, everyTable);
    return b.sql;
}

SqlStatement CompanySelection::foundCompanies(bool activeOnly, bool everyTable) const
{
    SqlBuilder from(false);
    buildFrom(from, everyTable);
    // Without a joined table each company is one row: DISTINCT would only sort them all again.
    const bool joined = from.sql != QLatin1String(" FROM Company");
    SqlBuilder b(false);
    b << (joined ? QStringLiteral("SELECT DISTINCT Company.CompanyID") : QStringLiteral("SELECT Company.CompanyID"));
    b << from.sql;
    b << QStringLiteral(" WHERE ");
    if (activeOnly)
        b << QStringLiteral("Company.isactive = '1' AND ");
    buildCondition(b);
    return {b.sql, b.params};
}

QString CompanySelection::reportCondition() const
{
    SqlBuilder b(true);
    // A semi-join on the report's company, whatever the lines: the joined tables may give a
    // company several rows, which EXISTS never counts.
    b << QStringLiteral(" EXISTS (SELECT 1");
    buildFrom(b, false);
    // The inner Company is unaliased, and the report's company is c, which ties each report row to
    // its own semi-join. With no lines, the test reduces to the company existing, since the
    // condition is 1=1.
    b << QStringLiteral(" WHERE Company.CompanyID = c.companyid AND ");
    buildCondition(b);
    b << QLatin1Char(')');
    return b.sql;
}

SqlStatement CompanySelection::participationHistory() const
{
    SqlBuilder b(false);
    b << QStringLiteral("SELECT Company.CompanyID AS \"单位代码\", Company.CompanyName AS \"单位名称\", ") << kFairCount
      << QStringLiteral(" AS \"参展次数\"");
    buildFrom(b, false);
    b << QStringLiteral(" WHERE ");
    buildCondition(b);
    // GROUP BY folds the duplicate rows the joins may give. The count comes from the correlated
    // subquery, not from the joined rows, so the joins do not inflate it.
    b << QStringLiteral(" GROUP BY Company.CompanyID, Company.CompanyName ORDER BY Company.CompanyID");
    return {b.sql, b.params};
}

// Lists the companies held in temp2 under Chinese column headings. The 是否有效 column is added only
// when withActive is set.
ListQuery foundListSql(bool withActive)
{
    QString select = QStringLiteral(
        "a.CompanyID AS \"单位代码\", a.CompanyName AS \"单位名称\", a.CompanyClassID AS \"单位级别\", "
        "a.AreaID AS \"地区代码\", a.EngName AS \"英文名称\", a.Address AS \"地址\", a.PostCode AS \"邮编\", "
        "a.Email AS \"电子邮件\", a.IP AS \"网址\", a.Operation AS \"业务和产品介绍\", a.StafferNo AS \"职员人数\", "
        "a.Capital AS \"注册资本\", a.TurnOver AS \"年营业额\", a.IntAut AS \"国际认证\", a.Remark AS \"备注\"");
    if (withActive)
        select += QStringLiteral(", a.isactive AS \"是否有效\"");
    ListQuery l;
    l.select = select;
    l.from = QStringLiteral("Company a, temp2 b");
    l.where = SqlStatement(QStringLiteral("a.CompanyID = b.CompanyID"));
    l.orderBy = QStringLiteral("a.CompanyID");
    return l;
}

SqlStatement invitationResponseQuery(const QString &loginFair)
{
    // For each company in temp2 invited to the fair, a is any invitation, b a later one and c one
    // later than b. Their minima give the first, second and third invite dates. The return date
    // and join flag come from the c rows if any holds one, else from b, else from a.
    return {QStringLiteral(
                "SELECT a.CompanyID AS \"单位代码\", d.CompanyName AS \"单位名称\", min(a.InviteDate) AS \"寄信日期1\", "
                "min(b.InviteDate) AS \"寄信日期2\", min(c.InviteDate) AS \"寄信日期3\", "
                "CASE WHEN max(c.ReturnDate) IS NULL THEN "
                "(CASE WHEN max(b.ReturnDate) IS NULL THEN max(a.ReturnDate) ELSE max(b.ReturnDate) END) "
                "ELSE max(c.ReturnDate) END AS \"回函日期\", "
                "CASE WHEN max(c.IsJoin) IS NULL THEN "
                "(CASE WHEN max(b.IsJoin) IS NULL THEN max(a.IsJoin) ELSE max(b.IsJoin) END) "
                "ELSE max(c.IsJoin) END AS \"是否参加\" "
                "FROM Invite a LEFT JOIN Invite b ON a.CompanyID = b.CompanyID AND a.FairID = b.FairID "
                "AND a.InviteDate < b.InviteDate "
                "LEFT JOIN Invite c ON c.CompanyID = b.CompanyID AND c.FairID = b.FairID AND b.InviteDate < c.InviteDate "
                "LEFT JOIN Company d ON a.CompanyID = d.CompanyID "
                "WHERE a.FairID = ? AND a.CompanyID IN (SELECT CompanyID FROM temp2) "
                "GROUP BY a.CompanyID, d.CompanyName ORDER BY a.CompanyID"),
            {loginFair}};
}

namespace {

// The counts are written back in one write step: its tables locked (the companies and the rows
// the counts are read from, so that they cannot change between the read and the write), the
// session's operator read under the lock.
bool runInStep(const QSqlDatabase &db, const QStringList &tables, const QList<SqlStatement> &statements, QSqlError *error)
{
    WriteStep step(db);
    // A failed lock skips every statement, and a failed exec stops the rest. finish decides the
    // outcome; only Done is success, and the failure is copied to error when one is given.
    if (step.lock(tables))
        for (const SqlStatement &s : statements)
            if (!step.exec(s))
                break;
    if (step.finish() == WriteStep::Outcome::Done)
        return true;
    if (error)
        *error = step.failure();
    return false;
}

} // namespace

// Each refresh below writes only the companies whose stored value is wrong, in two passes that
// each touch few rows once the values are right: the companies named by the other table get
// their value, worked out for all of them at once; every other company's value must be the
// empty one, which a scan tests without looking anything up for a company already right. (One
// statement that works the value out company by company for every company, twice, takes
// seconds on a large base.)
bool refreshFairNo(const QSqlDatabase &db, QSqlError *error)
{
    // coalesce with -1 makes a Null FairNo differ from any count, so it is always rewritten. For
    // example, a company with rows for two distinct fairs gets 2, and one with no rows gets 0.
    return runInStep(
        db, {QStringLiteral("Company"), QStringLiteral("faircompany")},
        {SqlStatement(QStringLiteral("UPDATE Company SET FairNo = c.n FROM (SELECT CompanyID, count(DISTINCT FairID) AS n "
                                     "FROM faircompany GROUP BY CompanyID) c "
                                     "WHERE c.CompanyID = Company.CompanyID AND coalesce(Company.FairNo, -1) <> c.n")),
         SqlStatement(QStringLiteral("UPDATE Company SET FairNo = 0 WHERE coalesce(FairNo, -1) <> 0 AND NOT EXISTS "
                                     "(SELECT 1 FROM faircompany f WHERE f.CompanyID = Company.CompanyID)"))},
        error);
}

bool refreshReturnStatus(const QSqlDatabase &db, const QString &fairId, QSqlError *error)
{
    // Companies with a returned invitation for fairId get -1 and all others get 0. coalesce with 1
    // differs from both targets, so a Null ReturnStatus is always rewritten. The fair id is bound
    // separately in each statement.
    return runInStep(
        db, {QStringLiteral("Company"), QStringLiteral("Invite")},
        {SqlStatement(QStringLiteral("UPDATE Company SET ReturnStatus = -1 WHERE CompanyID IN (SELECT i.CompanyID FROM "
                                     "Invite i WHERE i.FairID = ? AND i.ReturnDate IS NOT NULL) "
                                     "AND coalesce(ReturnStatus, 1) <> -1"),
                      {fairId}),
         SqlStatement(QStringLiteral("UPDATE Company SET ReturnStatus = 0 WHERE coalesce(ReturnStatus, 1) <> 0 AND NOT "
                                     "EXISTS (SELECT 1 FROM Invite i WHERE i.CompanyID = Company.CompanyID "
                                     "AND i.FairID = ? AND i.ReturnDate IS NOT NULL)"),
                      {fairId})},
        error);
}

} // namespace companyfilter
