/*
 * Provides the output-field grid of the query windows, the OutputColumns pairing of a select list
 * with its expressions, and helpers for user-defined fields, the common condition widgets, the
 * sort combo and result display. A window fills the grid with setFields (for instance from
 * typeFields), collects the ticked rows into an OutputColumns with appendTicked and queries with
 * its sql(). It then hands the result to showOutputResult, which finds money columns through
 * indexOf on the expressions. Ticks live in the model's check column; the expression column is
 * kept but hidden.
 */
#include "reports/OutputFieldGrid.h"
#include "ui/GridModel.h"

#include "ui/Lists.h"
#include "ui/MeasuredHeader.h"

#include <QComboBox>
#include <QRadioButton>
#include <QHeaderView>

namespace {
// The column order of each row built in setFields. Every cell read and write below indexes by it.
enum Column { ExpressionColumn, TickColumn, CaptionColumn };
}

void OutputColumns::add(const QString &expression, const QString &caption)
{
    // m_list and m_expressions grow together, so position i in both is the same result column,
    // which indexOf relies on.
    m_list.add(expression, caption);
    m_expressions << expression;
}

int OutputColumns::indexOf(const QString &expression) const
{
    // This is a linear scan in which the first match wins. For example, with "a.X" added before
    // "A.x", indexOf("a.x") returns 0.
    for (int i = 0; i < m_expressions.size(); ++i)
        if (m_expressions.at(i).compare(expression, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

OutputFieldGrid::OutputFieldGrid(QWidget *parent) : QTableView(parent)
{
    useMeasuredHeaders(this);
    m_model = gridModel(this);
    m_model->setEditable(true);
    // Locking the expression and caption columns leaves the tick column as the only one that
    // changes.
    m_model->setColumnLocked(ExpressionColumn);
    m_model->setColumnLocked(CaptionColumn);
    // An empty fill sets the headers before any field arrives.
    setFields({});
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setStretchLastSection(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A tick is one click on the box; nothing else in the grid is edited.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void OutputFieldGrid::setFields(const QVector<OutputField> &fields)
{
    QVector<QVector<QVariant>> rows;
    rows.reserve(fields.size());
    for (const OutputField &f : fields)
        rows.append({f.expression, f.ticked, f.caption});
    m_model->setRows({QStringLiteral("字段名"), QStringLiteral("选中"), QStringLiteral("输出信息")}, std::move(rows));
    // The check column, the hidden expression and the tick width are reapplied each time the rows
    // are replaced.
    m_model->setCheckColumn(TickColumn);
    setColumnHidden(ExpressionColumn, true);
    // The tick column is as wide as its header text plus 16 pixels.
    setColumnWidth(TickColumn, fontMetrics().horizontalAdvance(QStringLiteral("选中")) + 16);
}

QVector<OutputField> OutputFieldGrid::fields() const
{
    QVector<OutputField> out;
    for (int r = 0; r < m_model->rowCount(); ++r)
        out.append({m_model->cell(r, ExpressionColumn).toString(), m_model->cell(r, CaptionColumn).toString(), isTicked(r)});
    return out;
}

int OutputFieldGrid::fieldCount() const
{
    return m_model->rowCount();
}

bool OutputFieldGrid::isTicked(int row) const
{
    return flagValue(m_model->cell(row, TickColumn));
}

void OutputFieldGrid::setTicked(int row, bool ticked)
{
    // Writes the check state as Qt::Checked or Qt::Unchecked through CheckStateRole, the same role
    // that a click uses.
    m_model->setData(m_model->index(row, TickColumn), int(ticked ? Qt::Checked : Qt::Unchecked), Qt::CheckStateRole);
}

bool OutputFieldGrid::hasTicked() const
{
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (isTicked(r))
            return true;
    return false;
}

void OutputFieldGrid::appendTicked(OutputColumns &columns) const
{
    // Rows are added after any columns already present, in grid order.
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (isTicked(r))
            columns.add(m_model->cell(r, ExpressionColumn).toString(), m_model->cell(r, CaptionColumn).toString());
}

QVector<OutputField> typeFields(const QSqlDatabase &db, GeneratedTables::Kind kind, const QString &typeCode,
                                const QString &tableAlias, bool *ok, QSqlError *error)
{
    const RecordSet rs = RecordSet::query(
        db,
        QStringLiteral("SELECT FieldCode, FieldName FROM %1 WHERE ActiveClassID = ? ORDER BY FieldCode")
            .arg(GeneratedTables::definitionTable(kind)),
        {typeCode});
    if (ok)
        *ok = rs.ok();
    if (error)
        *error = rs.ok() ? QSqlError() : rs.error();
    QVector<OutputField> fields;
    for (int r = 0; r < rs.count(); ++r) {
        // A code that columnName cannot map gives an empty name and the row is skipped. A kept row
        // reads "alias.column", e.g. alias "d" gives "d.<column>".
        const QString column = GeneratedTables::columnName(rs.value(r, 0).toString().trimmed());
        if (column.isEmpty())
            continue;
        fields.append({tableAlias + QLatin1Char('.') + column, rs.value(r, 1).toString()});
    }
    return fields;
}

void makeTypeConditions(QWidget *frame, QComboBox *&cboFairID, QComboBox *&cboActiveClass, QComboBox *&cboOrder,
                        QRadioButton *&optASC, QRadioButton *&optDESC)
{
    cboFairID = new QComboBox(frame);
    cboFairID->setObjectName(QStringLiteral("cboFairID"));
    cboFairID->setEditable(true);
    cboFairID->setInsertPolicy(QComboBox::NoInsert);
    cboActiveClass = new QComboBox(frame);
    cboActiveClass->setObjectName(QStringLiteral("cboActiveClass"));
    // Both lists drop down as code and name side by side.
    setCodeNameColumns(cboFairID);
    setCodeNameColumns(cboActiveClass);
    cboOrder = new QComboBox(frame);
    cboOrder->setObjectName(QStringLiteral("cboOrder"));
    optASC = new QRadioButton(QStringLiteral("升序"), frame);
    optASC->setObjectName(QStringLiteral("optASC"));
    optASC->setChecked(true);
    optDESC = new QRadioButton(QStringLiteral("降序"), frame);
    optDESC->setObjectName(QStringLiteral("optDESC"));
}

void fillOrderCombo(QComboBox *combo, const QVector<OutputField> &fields)
{
    combo->clear();
    for (const OutputField &f : fields)
        combo->addItem(f.caption, f.expression);
    // Clearing both the index and the edit text leaves no sort column chosen.
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
}

void showOutputResult(QTableView *grid, const OutputColumns &columns, RecordSet rs,
                      const QStringList &moneyExpressions, int moneyWidth)
{
    GridModel *model = gridModel(grid);
    // The kind goes with this result only: the same alias may hold another column next time.
    QVector<int> money;
    for (const QString &e : moneyExpressions)
        if (const int c = columns.indexOf(e); c >= 0 && c < rs.columnCount()) {
            rs.setKind(c, ColumnKind::Money);
            money << c;
        }
    model->setCaptions(columns.selectList());
    model->setRecordSet(rs);
    // Widths are set after the record set, once the columns exist.
    for (int c : money)
        grid->setColumnWidth(c, moneyWidth);
}
