#pragma once
#include "ui/ConditionDialog.h"

#include <QDate>
#include <QMetaType>
#include <QSqlError>
#include <QString>
#include <QVector>

#include <functional>

class NullableDateEdit;
class QLineEdit;
class QStackedWidget;

// The field filter's items, relations and lines as data. The SQL of a line is made here from
// the program's own column of the item and the value, never read back from what a list shows.
namespace fieldfilter {

enum class Kind { Text, Number, Date }; // C, N, D

// One entry of the item list: a column of the report's detail (a) or resource (b) alias.
struct Item
{
    Kind kind = Kind::Text;
    QString column;   // "a.price", "b.Field0003"
    QString caption;
};

// One entry of the relation list: its label and SQL operator.
struct Relation
{
    QString label;    // "大  于", "不等于", "包  含", ...
    QString op;       // ">", "<", "=", "<>", "LIKE", "NOT LIKE"
};

// One line of the condition list: what it shows, how it joins the lines before it (" AND " or
// " OR ") and its condition.
struct ConditionLine
{
    QString shown;
    QString join;
    QString condition;
};

QChar kindLetter(Kind kind);
// The kind of a field definition's data type; false for a type that gives no item.
bool kindOfDataType(const QString &dataType, Kind *kind);
// The relations of a kind, in list order.
QVector<Relation> relationsOf(Kind kind);
// The fixed items and the type's field items in list order; a field whose code is not four
// digits is left out. When a field query failed, *failure holds the first failure and the
// items are not all there: they stand for nothing.
QVector<Item> itemsOf(const QString &typeCode, QSqlError *failure = nullptr);

// A number in the C locale, written back in canonical form; empty text is 0. False for text
// that is no finite number.
bool canonicalNumber(const QString &text, QString *number);
// The condition of a line. A number item's value that is no number is refused (false).
bool conditionOf(const Item &item, const Relation &relation, const QString &text, const QDate &date,
                 QString *condition);
// The shown part: join label (five blanks for the only line), the caption's first six
// characters, the relation label and the value as entered.
QString shownPart(bool orJoin, bool onlyLine, const Item &item, const Relation &relation, const QString &value);
// The hand-over text of the lines: their conditions in list order, joined by the join word of
// each line after the first; " 1=1 " without lines. AND binds before OR.
QString handOver(const QVector<ConditionLine> &lines);

} // namespace fieldfilter

Q_DECLARE_METATYPE(fieldfilter::Item)
Q_DECLARE_METATYPE(fieldfilter::Relation)
Q_DECLARE_METATYPE(fieldfilter::ConditionLine)

// "筛选条件": conditions on the fields of one activity type for the report builder. 确定 hands
// the condition over and hides the dialog, which keeps its lines for the next showing; 关闭 and
// the close box discard it.
class frmSelect : public ConditionDialog
{
    Q_OBJECT
public:
    using Delivery = std::function<void(const QString &condition)>;

    static frmSelect *instance();
    static frmSelect *existing();
    // Shows the dialog modally for an activity type; `deliver` receives the condition on 确定.
    // True when it was confirmed.
    static bool showFor(QWidget *opener, const QString &typeCode, Delivery deliver);
    // Empties the lines (the report builder's 清除条件); nothing when the dialog is not loaded.
    static void clearConditions();

    // Each showing: the company counts refreshed, the items rebuilt for the type in Tag.
    void prepareShowing();
    // The items of the type in Tag. Fields that could not be read offer no item at all (never
    // the fixed ones as if the type had no fields): the failure is told once and the list is
    // read again before the next line is added or the lines are handed over.
    void readItems();
    QVector<fieldfilter::ConditionLine> lines() const;
    // ApplyFieldFilter: the hand-over text of the lines, delivered.
    QString ApplyFieldFilter();

    void chooseItem(int index) override;
    void cmdNext_Click() override;
    void cmdDelete_Click() override;
    void cmdFind_Click() override;
    void cmdCancel_Click() override;

protected:
    // The close box is a way out too: it unloads the dialog like 关闭.
    void closeEvent(QCloseEvent *event) override;

private:
    explicit frmSelect(QWidget *parent = nullptr);
    void unload();

    QStackedWidget *valueSlot = nullptr;
    QLineEdit *txtValue = nullptr;
    NullableDateEdit *dateValue = nullptr;
    Delivery m_deliver;
};
