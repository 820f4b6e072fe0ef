#include "ui/GridModel.h"
#include "core/Sql.h"

#include <QDate>
#include <QDateTime>
#include <QItemSelectionModel>
#include <QTableView>

GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent) {}

void GridModel::setRecordSet(const RecordSet &rs)
{
    if (!rs.ok()) {
        clear();
        return;
    }
    setRows(rs.columns(), rs.rows());
}

void GridModel::setRows(const QStringList &columns, QVector<QVector<QVariant>> rows)
{
    beginResetModel();
    m_columns = columns;
    m_rows = std::move(rows);
    m_checkColumns.clear();
    endResetModel();
}

void GridModel::clear()
{
    setRows({}, {});
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString GridModel::displayText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate: return dateText(v.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dateText(dt.date()) : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
    default: return v.toString();
    }
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return {};
    const QVariant &v = m_rows.at(index.row()).at(index.column());
    const bool check = m_checkColumns.contains(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return check ? QVariant() : QVariant(displayText(v));
    case Qt::EditRole:
        return v;
    case Qt::CheckStateRole:
        if (check)
            return flagValue(v) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (check)
            return int(Qt::AlignCenter);
        return {};
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_columns.value(section);
    return section + 1;
}

int GridModel::columnOf(const QString &caption) const
{
    const int exact = int(m_columns.indexOf(caption));
    if (exact >= 0)
        return exact;
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).compare(caption, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant GridModel::cell(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    return m_rows.at(row).at(column);
}

QString GridModel::cellText(int row, int column) const
{
    return displayText(cell(row, column));
}

bool GridModel::setCell(int row, int column, const QVariant &value)
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return false;
    m_rows[row][column] = value;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i);
    return true;
}

int GridModel::appendRow()
{
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.append(QVector<QVariant>(m_columns.size()));
    endInsertRows();
    return row;
}

bool GridModel::removeRowAt(int row)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    beginRemoveRows({}, row, row);
    m_rows.remove(row);
    endRemoveRows();
    return true;
}

void GridModel::setCheckColumn(int column, bool on)
{
    if (column < 0 || column >= m_columns.size())
        return;
    if (on)
        m_checkColumns.insert(column);
    else
        m_checkColumns.remove(column);
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, column), index(int(m_rows.size()) - 1, column));
}

void GridModel::setEditable(bool editable)
{
    m_editable = editable;
}

void GridModel::setColumnLocked(int column, bool locked)
{
    if (locked)
        m_lockedColumns.insert(column);
    else
        m_lockedColumns.remove(column);
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!m_editable || !index.isValid() || m_lockedColumns.contains(index.column()))
        return f;
    return f | (m_checkColumns.contains(index.column()) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_editable || !index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size()
        || m_lockedColumns.contains(index.column()))
        return false;
    QVariant v = value;
    if (role == Qt::CheckStateRole) {
        if (!m_checkColumns.contains(index.column()))
            return false;
        v = value.toInt() == Qt::Checked;
    } else if (role != Qt::EditRole) {
        return false;
    }
    QVariant &stored = m_rows[index.row()][index.column()];
    // An empty box over an empty cell, or "1" typed over a stored 1, changes nothing.
    const bool changed = role == Qt::CheckStateRole ? flagValue(stored) != v.toBool()
                                                    : displayText(stored) != displayText(v);
    if (!changed)
        return true;
    stored = v;
    emit dataChanged(index, index);
    emit cellEdited(index.row(), index.column());
    return true;
}

GridModel *gridModel(QTableView *grid)
{
    if (!grid)
        return nullptr;
    if (auto *m = qobject_cast<GridModel *>(grid->model()))
        return m;
    auto *m = new GridModel(grid);
    grid->setModel(m);
    return m;
}

int gridCurrentRow(const QTableView *grid)
{
    if (!grid || !grid->selectionModel())
        return -1;
    const QModelIndex cur = grid->selectionModel()->currentIndex();
    return cur.isValid() ? cur.row() : -1;
}

void setGridCurrentRow(QTableView *grid, int row)
{
    if (!grid || !grid->model() || !grid->selectionModel())
        return;
    QAbstractItemModel *m = grid->model();
    if (row < 0 || row >= m->rowCount()) {
        grid->selectionModel()->clearCurrentIndex();
        grid->selectionModel()->clearSelection();
        return;
    }
    int col = 0;
    const QModelIndex cur = grid->selectionModel()->currentIndex();
    if (cur.isValid())
        col = cur.column();
    const QModelIndex target = m->index(row, col);
    grid->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->scrollTo(target);
}
