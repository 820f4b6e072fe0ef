#pragma once
#include "core/Sql.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

class QTableView;

// The (code, name) pairs of a code column, in the order a picker lists them, with the name of
// each code looked up once. Shared between the grid model, its delegates and the exports.
// The pairs stay in the rows they were read into, decoded when one is asked for; beside them
// only a table of row numbers finds a code. A list of every company is built at a window's open,
// and a text and a hash entry per code cost more fresh memory than reading the list.
class CodeNameLookup
{
public:
    CodeNameLookup();
    explicit CodeNameLookup(QVector<QPair<QString, QString>> pairs);
    // The first two columns of a record set: code, name.
    static std::shared_ptr<const CodeNameLookup> fromRecordSet(const RecordSet &rs);
    // The list a query reads (code, name), under the hourglass: a long list such as every
    // company is read when a picker first needs it. A failed read is told, and gives null.
    static std::shared_ptr<const CodeNameLookup> read(const SqlStatement &query);
    static std::shared_ptr<const CodeNameLookup> fromHash(const QHash<QString, QString> &nameOfCode);

    int size() const { return m_count; }
    // The code and the name of a place in the list.
    QString code(int row) const;
    QString name(int row) const;
    bool contains(const QString &code) const { return rowOf(code) >= 0; }
    // The place of a code in the list (its first, where a code stands twice), or -1; codes
    // are compared after trimming: fixed-width codes may come padded.
    int rowOf(const QString &code) const;
    // The name of a code; the code itself when it is not in the list, so a stray value still
    // shows.
    QString nameOf(const QString &code) const;
    // The code of a name, empty when none has it.
    QString codeOf(const QString &name) const;

private:
    CodeNameLookup(std::shared_ptr<const CellStore> rows, int count);
    void index();
    // The trimmed code of a row in UTF-8 (in spare when it had to be converted).
    QByteArrayView key(int row, QByteArray *spare) const;

    std::shared_ptr<const CellStore> m_rows;
    int m_count = 0;
    // Open addressing on the trimmed code's hash: each slot a row + 1, 0 when free.
    std::vector<int> m_slots;
};

// A disconnected snapshot of a query's rows for a grid: the rows are shared with a record set
// (never written: edits, added and removed rows are kept beside them), and writing to the model
// changes no database row. No widget
// per cell, so a grid of 100,000 rows stays quick.
//
// Columns. Each column has its SQL name (the record set's column name, e.g. an alias "c3"), a
// caption (the header text; the SQL name unless a caption was set for it) and a kind, which
// decides how a value shows:
//   Text     as stored (Null empty, a date value yyyy-MM-dd)
//   Integer  whole number, right-aligned
//   Decimal  plain decimal without trailing zeros ("120.5"), right-aligned
//   Money    "##,###.00" through Money ("1,234.50", ".00", "-200.00"), right-aligned
//   Date     yyyy-MM-dd, whether the engine gives a date or text
//   Flag     a check box (ticked for true, non-zero, "t"/"true"), no text
// The kind comes from the record set; setColumnKind() overrides it (a SQLite money column
// arrives as a plain number).
// Captions, kinds and code->name lists are kept by SQL name and survive reloads of the same
// query (refresh, filter), so a window sets them once, after its first load or before it.
//
// Code->name columns: the stored value is a code, the grid shows (Qt::DisplayRole) its name
// from a CodeNameLookup given once for the column; Qt::EditRole, cell() and the row values keep
// the code, and the grid export prints the name.
//
// Roles: DisplayRole the shown text (empty for a flag), EditRole the stored value,
// CheckStateRole a flag's state, TextAlignmentRole numbers right and flags centred.
class GridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit GridModel(QObject *parent = nullptr);

    // Replaces columns and rows with a record set's (a failed record set empties the model).
    // Kinds come from the record set, captions and code lists from what was set for the names.
    void setRecordSet(const RecordSet &rs);
    // Columns by SQL name, all of kind Text unless set otherwise.
    void setRows(const QStringList &columns, QVector<QVector<QVariant>> rows);
    // The same over rows already kept in a store of as many columns, shared (a caller that makes
    // many rows writes them straight into a store instead of a QVariant per cell).
    void setStoredRows(const QStringList &columns, std::shared_ptr<const CellStore> rows);
    void clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Captions of the columns under neutral aliases (from SelectList), or one by SQL name.
    void setCaptions(const SelectList &list);
    void setCaption(const QString &columnName, const QString &caption);
    const QStringList &captions() const { return m_captions; }
    QString columnName(int column) const { return m_names.value(column); }
    // The column with this caption (exact match first, then without regard to letter case),
    // then the column with this SQL name; -1 when none.
    int columnOf(const QString &caption) const;

    ColumnKind columnKind(int column) const { return m_kinds.value(column, ColumnKind::Text); }
    void setColumnKind(int column, ColumnKind kind);
    void setColumnKind(const QString &caption, ColumnKind kind) { setColumnKind(columnOf(caption), kind); }

    // Makes a column a code->name column (nullptr makes it a plain column again).
    void setCodeNames(int column, std::shared_ptr<const CodeNameLookup> list);
    void setCodeNames(int column, const QHash<QString, QString> &nameOfCode)
    {
        setCodeNames(column, CodeNameLookup::fromHash(nameOfCode));
    }
    std::shared_ptr<const CodeNameLookup> codeNames(int column) const { return m_codeNames.value(column); }

    // The stored value of a cell (not its display text); invalid when out of range.
    QVariant cell(int row, int column) const;
    QVariant cell(int row, const QString &caption) const { return cell(row, columnOf(caption)); }
    // A cell as text the way the grid shows it (its kind's form, a code's name; a flag as
    // "True"/"False").
    QString cellText(int row, int column) const;
    QString cellText(int row, const QString &caption) const { return cellText(row, columnOf(caption)); }
    bool setCell(int row, int column, const QVariant &value);
    bool setCell(int row, const QString &caption, const QVariant &value)
    {
        return setCell(row, columnOf(caption), value);
    }
    // A copy of one row's stored values.
    QVector<QVariant> rowValues(int row) const;

    // Appends an empty row and returns its number.
    int appendRow();
    // Many rows at the end in one insertion (each resized to the columns).
    void appendRows(QVector<QVector<QVariant>> rows);
    bool removeRowAt(int row);

    // A check column shows a check box (ticked for a true or non-zero value) instead of text:
    // the Flag kind; off gives the column its record set's kind back.
    void setCheckColumn(int column, bool on = true);
    bool isCheckColumn(int column) const { return columnKind(column) == ColumnKind::Flag; }

    // How one value of a kind looks in a grid cell.
    static QString displayText(const QVariant &v, ColumnKind kind = ColumnKind::Text);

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
    void setColumns(const QStringList &names, const QVector<ColumnKind> &kinds);
    void columnsChanged(int column);

    QStringList m_names;
    QStringList m_captions;
    QVector<ColumnKind> m_sourceKinds; // as the record set gave them
    QVector<ColumnKind> m_kinds;
    QVector<std::shared_ptr<const CodeNameLookup>> m_codeNames;
    // The stored values: the record set's store, shared and never written, with the edits kept
    // beside it (a 100,000-row list is not copied for one changed cell). A row is a source
    // row: below the store's row count one of the store's, above it one of the added rows.
    std::shared_ptr<const CellStore> m_store = CellStore::empty();
    int m_storeRows = 0;
    QHash<qint64, QVariant> m_edits;          // by source row * columns + column
    QVector<QVector<QVariant>> m_added;       // appended rows, each one value per column
    QVector<int> m_order;                     // the source row of each row; empty: row = source row
    int m_rowCount = 0;
    int sourceRow(int row) const { return m_order.isEmpty() ? row : m_order.at(row); }
    QVariant stored(int row, int column) const;
    void store(int row, int column, const QVariant &value);
    void resetRows(std::shared_ptr<const CellStore> store, int rows);
    // Settings by lower-case SQL name, applied to every load.
    QHash<QString, QString> m_captionOf;
    QHash<QString, ColumnKind> m_kindOf;
    QHash<QString, std::shared_ptr<const CodeNameLookup>> m_codeNamesOf;
    QSet<int> m_lockedColumns;
    bool m_editable = false;
};

// The grid's snapshot model, creating one on the view when it has none of this kind.
GridModel *gridModel(QTableView *grid);
// The grid's current row, or -1.
int gridCurrentRow(const QTableView *grid);
// Makes a row current (and selects it); -1 clears the current row.
void setGridCurrentRow(QTableView *grid, int row);
