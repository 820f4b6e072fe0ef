#pragma once
#include "ui/FieldBinding.h"

#include <QMetaType>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVector>

// The company filter's condition lines as data, and the SQL built from them. The SQL comes
// from the program's own table of items below, never from the text a line shows; every value
// the operator typed or picked is bound, or written as a quoted literal where a statement must
// be kept as text (the report builder stores its SELECT).

namespace companyfilter {

// How an item's value is entered and compared.
enum class ItemKind {
    Text,     // C: typed text (the company name item: the company combo)
    Number,   // N: a typed decimal number
    CodeList, // L: a code from a code table, compared as a prefix
    CodeTree, // A: a leaf code picked in a tree, compared as a prefix
    YesNo     // B: 是 (-1) or 否 (0)
};

// The column or computed value an item tests.
enum class Field {
    CompanyName, CompanyType, CompanyClass, Area, FairCount, Fair, ActiveClass, Replied,
    SampleClass, SampleClassName, CompanyID, EngName, Address, PostCode, Email, IP, Operation,
    Capital, TurnOver, IntAut, Remark
};

struct FilterItem
{
    ItemKind kind;
    QChar letter;
    QString caption;
    int blanks;      // blanks after the caption in the item list
    QString column;  // the tested column as the item list names it
    Field field;
};

// The 21 items in list order.
const QVector<FilterItem> &filterItems();
// The item's entry in the item list: letter, blank, caption and its blanks.
QString itemText(const FilterItem &item);

enum class Relation { Equal, NotEqual, Contains, NotContains, Greater, Less };
// "等  于", "不等于", "包  含", "不包含", "大  于", "小  于".
QString relationWord(Relation r);
// The relations offered for a kind of item, in list order.
QVector<Relation> relationsOf(ItemKind kind);

struct ConditionLine
{
    bool orJoin = false;   // 或者; else 并且
    int item = 0;          // index into filterItems()
    Relation relation = Relation::Equal;
    // Text and number items: the text as typed; code items: the code ("" when none was
    // chosen); yes/no: "-1" or "0".
    QString value;
    QString shownValue;    // what the line shows for its value
};

// The text a line shows: connective (one blank for the first line), caption cut or padded
// to six characters, the relation's first four characters and the shown value.
QString shownText(const ConditionLine &line, bool first);

// A number as the filter takes it: blanks around, optional sign, digits with an optional
// decimal point (or a point and digits). An empty text counts as 0 and is valid.
bool isDecimalText(const QString &text);

class SqlBuilder;

// What the filter selects, built from its lines for one login fair (参展次数 and 是否回函 are
// computed in the query for that fair, not read from columns another workstation rewrites).
class CompanySelection
{
public:
    CompanySelection() = default;
    CompanySelection(QVector<ConditionLine> lines, QString loginFair)
        : m_lines(std::move(lines)), m_fair(std::move(loginFair))
    {
    }

    const QVector<ConditionLine> &lines() const { return m_lines; }
    const QString &loginFair() const { return m_fair; }

    // The condition with "?" and its values; "1=1" without lines. The lines keep their order
    // and no parentheses of their own, so AND binds before OR; the first line's connective is
    // dropped.
    SqlStatement condition() const;
    // The same condition with every value written as a literal.
    QString conditionText() const;
    // " FROM Company LEFT JOIN ...": only the related tables the lines test. everyTable gives
    // the full join of all ten related tables (the same companies are found).
    QString fromClause(bool everyTable = false) const;
    // SELECT DISTINCT Company.CompanyID of the matching companies (activeOnly: isactive '1').
    SqlStatement foundCompanies(bool activeOnly = false, bool everyTable = false) const;
    // The report builder's condition on its company alias c, self-contained text.
    QString reportCondition() const;
    // Code, name and number of participations of the matching companies.
    SqlStatement participationHistory() const;

private:
    void buildCondition(SqlBuilder &out) const;
    void buildFrom(SqlBuilder &out, bool everyTable) const;
    QVector<ConditionLine> m_lines;
    QString m_fair;
};

// The found-companies list of the company window over temp2 (the visitor list lacks 是否有效).
ListQuery foundListSql(bool withActive);
// Per company in temp2 with letters of the fair: the first three sending dates, the latest
// reply date and whether it joins, taken from the latest sending that has them.
SqlStatement invitationResponseQuery(const QString &loginFair);

// Company.FairNo := number of fairs each company took part in; Company.ReturnStatus := -1 for
// the companies that replied to a letter of the fair, 0 for the others. Each runs in its own
// transaction and writes only rows whose value changes.
bool refreshFairNo(const QSqlDatabase &db, QSqlError *error = nullptr);
bool refreshReturnStatus(const QSqlDatabase &db, const QString &fairId, QSqlError *error = nullptr);

} // namespace companyfilter

Q_DECLARE_METATYPE(companyfilter::ConditionLine)
