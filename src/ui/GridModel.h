#pragma once
#include <QAbstractTableModel>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QVector>

class RecordSet;
class QTableView;

// A disconnected snapshot of a query's rows for a grid: the rows are copied from a record set,
// the column headers are the query's column names (the captions), and writing to the model
// changes no database row. No widget per cell, so a grid of 100,000 rows stays quick.
class GridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit GridModel(QObject *parent = nullptr);

    // Replaces columns and rows with a record set's (a failed record set empties the model).
    void setRecordSet(const RecordSet &rs);
    void setRows(const QStringList &columns, QVector<QVector<QVariant>> rows);
    void clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const QStringList &captions() const { return m_columns; }
    // The column with this caption (exact match first, then without regard to letter case), or -1.
    int columnOf(const QString &caption) const;
    // The stored value of a cell (not its display text); invalid when out of range.
    QVariant cell(int row, int column) const;
    QVariant cell(int row, const QString &caption) const { return cell(row, columnOf(caption)); }
    // A cell as text the way the grid shows it (Null as empty, dates as yyyy-MM-dd).
    QString cellText(int row, int column) const;
    QString cellText(int row, const QString &caption) const { return cellText(row, columnOf(caption)); }
    bool setCell(int row, int column, const QVariant &value);
    bool setCell(int row, const QString &caption, const QVariant &value)
    {
        return setCell(row, columnOf(caption), value);
    }
    const QVector<QVariant> &rowValues(int row) const { return m_rows.at(row); }

    // Appends an empty row and returns its number.
    int appendRow();
    bool removeRowAt(int row);

    // A check column shows a check box (ticked for a true or non-zero value) instead of text.
    void setCheckColumn(int column, bool on = true);
    bool isCheckColumn(int column) const { return m_checkColumns.contains(column); }

    // How one value looks in a grid cell.
    static QString displayText(const QVariant &v);

    // Editable mode (the editable row grid): cells take edits through setData unless their
    // column is locked; a check column is ticked and unticked. A snapshot model stays the
    // default: not editable. Locked columns keep their setting across setRows.
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    void setColumnLocked(int column, bool locked = true);
    bool isColumnLocked(int column) const { return m_lockedColumns.contains(column); }
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // An edit (EditRole, or CheckStateRole in a check column): stores the value and reports
    // cellEdited when it differs from the stored one. setCell is the program's own write and
    // reports nothing.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    void cellEdited(int row, int column);

private:
    QStringList m_columns;
    QVector<QVector<QVariant>> m_rows;
    QSet<int> m_checkColumns;
    QSet<int> m_lockedColumns;
    bool m_editable = false;
};

// The grid's snapshot model, creating one on the view when it has none of this kind.
GridModel *gridModel(QTableView *grid);
// The grid's current row, or -1.
int gridCurrentRow(const QTableView *grid);
// Makes a row current (and selects it); -1 clears the current row.
void setGridCurrentRow(QTableView *grid, int row);
