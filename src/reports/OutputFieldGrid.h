#pragma once
#include "core/Sql.h"
#include "fairs/GeneratedTables.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QVector>

class GridModel;
class QComboBox;
class QRadioButton;
class QTableView;

// One offered output column of a query window: the SQL expression (the program's own text,
// never the user's), whether it is included, and the caption that heads it.
struct OutputField
{
    QString expression;
    QString caption;
    bool ticked = true;
};

// The output columns of one query, in order: a select list with neutral aliases (c1...cn) and,
// beside it, the expression of each column, so a window finds a column by what it holds (a
// user field may well be captioned 单价) and never by its caption.
class OutputColumns
{
public:
    void add(const QString &expression, const QString &caption);
    int count() const { return m_list.count(); }
    bool isEmpty() const { return m_list.isEmpty(); }
    // "expr1 AS c1, expr2 AS c2, ..."
    QString sql() const { return m_list.sql(); }
    const SelectList &selectList() const { return m_list; }
    const QStringList &expressions() const { return m_expressions; }
    const QStringList &captions() const { return m_list.captions(); }
    // The result column of an expression (compared without regard to letter case); -1 when
    // the query does not have it.
    int indexOf(const QString &expression) const;

private:
    SelectList m_list;
    QStringList m_expressions;
};

// The output-field grid: three columns "字段名" (the expression, hidden), "选中" (a check box) and
// "输出信息" (the caption, read-only: an edited caption would only rename a header). Every row is
// ticked when added.
class OutputFieldGrid : public QTableView
{
    Q_OBJECT
public:
    explicit OutputFieldGrid(QWidget *parent = nullptr);

    // Replaces the rows; each row is ticked as its field says.
    void setFields(const QVector<OutputField> &fields);
    void clearFields() { setFields({}); }
    // The rows as they stand (ticks as the operator left them).
    QVector<OutputField> fields() const;
    int fieldCount() const;
    bool isTicked(int row) const;
    void setTicked(int row, bool ticked);
    bool hasTicked() const;
    // Appends the ticked rows, top to bottom.
    void appendTicked(OutputColumns &columns) const;

    GridModel *fieldModel() const { return m_model; }

private:
    GridModel *m_model = nullptr;
};

// The user-defined fields of an activity type as output rows: one per definition (ActiveDef
// for the detail table, Resource for the resource table) in field-code order, the expression
// tableAlias + "." + its column, the caption its name. A definition whose code is not four
// digits names no column and is left out. *ok is false when the definitions cannot be read,
// *error then holds the failure.
QVector<OutputField> typeFields(const QSqlDatabase &db, GeneratedTables::Kind kind, const QString &typeCode,
                                const QString &tableAlias, bool *ok = nullptr, QSqlError *error = nullptr);

// The conditions every query over an activity type starts with, made in this order inside the
// condition frame: the fair "cboFairID" (editable, so that erasing its text drops the fair
// condition; a typed text adds no row), the type "cboActiveClass", the sort column "cboOrder"
// and its direction "optASC" (checked) / "optDESC". The caller lays them out.
void makeTypeConditions(QWidget *frame, QComboBox *&cboFairID, QComboBox *&cboActiveClass, QComboBox *&cboOrder,
                        QRadioButton *&optASC, QRadioButton *&optDESC);

// The sort-column list: each row shows its caption and holds its expression as the value
// (comboCode gives it). Emptied first; nothing is chosen afterwards.
void fillOrderCombo(QComboBox *combo, const QVector<OutputField> &fields);

// Shows a query's result in a grid headed by the columns' captions. The columns showing one of
// moneyExpressions (found by expression, when the query has them) show as money and are
// moneyWidth pixels wide. A failed result empties the grid.
void showOutputResult(QTableView *grid, const OutputColumns &columns, RecordSet rs,
                      const QStringList &moneyExpressions = {}, int moneyWidth = 0);
