/*
 * Serves query results to the grids. GridModel shows a shared CellStore, from a RecordSet or from
 * rows given directly, as a Qt table. Edits to stored rows go into a sparse hash, appended rows
 * into a list of their own, and after the first removal an order vector maps view rows to source
 * rows. Captions, kinds and code-name lookups are remembered by lower-cased column name, so they
 * carry over to a later result with the same columns. CodeNameLookup maps codes to names through
 * an open-addressing table over trimmed UTF-8 keys. Free helpers attach the model and the cell
 * painter to a QTableView and read or move its current row.
 */
#include "ui/GridModel.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Money.h"
#include "core/Sql.h"
#include "core/WaitCursor.h"
#include "ui/GridCellDelegate.h"

#include <QDate>
#include <QDateTime>
#include <QItemSelectionModel>
#include <QTableView>

#include <numeric>

// An empty lookup is never indexed; with no slots, rowOf answers -1 and nameOf gives back the code
// it was asked for.
CodeNameLookup::CodeNameLookup() : m_rows(CellStore::empty()) {}

CodeNameLookup::CodeNameLookup(std::shared_ptr<const CellStore> rows, int count) : m_rows(std::move(rows)), m_count(count)
{
    index();
}

// Each pair becomes a two-cell row of code then name, the layout code() and name() read.
CodeNameLookup::CodeNameLookup(QVector<QPair<QString, QString>> pairs) : m_count(int(pairs.size()))
{
    QVector<QVector<QVariant>> rows;
    rows.reserve(pairs.size());
    for (auto &p : pairs)
        rows.append({std::move(p.first), std::move(p.second)});
    m_rows = CellStore::fromRows(2, std::move(rows));
    index();
}

std::shared_ptr<const CodeNameLookup> CodeNameLookup::fromRecordSet(const RecordSet &rs)
{
    // A failed read, or a result with fewer than two columns, gives an empty lookup rather than
    // null.
    if (!rs.ok() || rs.columnCount() < 2)
        return std::make_shared<const CodeNameLookup>();
    return std::shared_ptr<const CodeNameLookup>(new CodeNameLookup(rs.store(), rs.count()));
}

std::shared_ptr<const CodeNameLookup> CodeNameLookup::read(const SqlStatement &query)
{
    WaitCursor wait;
    const RecordSet rs = query.query(dataConnection());
    // Unlike fromRecordSet, a failed query gives nullptr, after the failure has been shown.
    if (!rs.ok()) {
        wait.release();
        showListFailure(rs.error());
        return nullptr;
    }
    return fromRecordSet(rs);
}

std::shared_ptr<const CodeNameLookup> CodeNameLookup::fromHash(const QHash<QString, QString> &nameOfCode)
{
    QVector<QPair<QString, QString>> pairs;
    pairs.reserve(nameOfCode.size());
    for (auto it = nameOfCode.cbegin(); it != nameOfCode.cend(); ++it)
        pairs.append({it.key(), it.value()});
    // Sorting fixes the row order, and so which row codeOf finds first for a repeated name,
    // whatever order the hash iterated in.
    std::sort(pairs.begin(), pairs.end());
    return std::make_shared<const CodeNameLookup>(std::move(pairs));
}

QString CodeNameLookup::code(int row) const
{
    return m_rows->value(row, 0).toString();
}

QString CodeNameLookup::name(int row) const
{
    return m_rows->value(row, 1).toString();
}

namespace {
// A code trimmed and in UTF-8, the form the index compares. Codes are nearly always plain
// ASCII, which is trimmed in place (ASCII's spaces are those QChar::isSpace knows there); any
// other is trimmed as a text and converted into spare.
QByteArrayView trimmedAscii(QByteArrayView bytes)
{
    // ' ' and the control characters tab through carriage return are the ASCII whitespace.
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    qsizetype from = 0, to = bytes.size();
    while (from < to && space(bytes[from]))
        ++from;
    while (to > from && space(bytes[to - 1]))
        --to;
    return bytes.sliced(from, to - from);
}

QByteArrayView keyOfCode(QStringView code, QByteArray *spare)
{
    *spare = code.trimmed().toUtf8();
    return *spare;
}
} // namespace

QByteArrayView CodeNameLookup::key(int row, QByteArray *spare) const
{
    QByteArrayView stored;
    // When the store can hand over the cell's bytes directly, they are trimmed without a copy;
    // otherwise the code is converted through keyOfCode.
    if (m_rows->asciiText(row, 0, &stored))
        return trimmedAscii(stored);
    return keyOfCode(code(row), spare);
}

void CodeNameLookup::index()
{
    // The table is the smallest power of two, at least 16, that is no less than twice the row
    // count, so at most half the slots fill and every probe meets an empty slot. Example: 100 rows
    // give 256 slots and mask 255.
    size_t size = 16;
    while (size < size_t(m_count) * 2)
        size *= 2;
    // Slots hold row + 1, so 0 marks an empty slot.
    m_slots.assign(size, 0);
    const size_t mask = size - 1;
    // Two buffers, because the key being placed and the key of a probed row may both need
    // converting at once; one buffer would overwrite the other's view.
    QByteArray spare, otherSpare;
    for (int row = 0; row < m_count; ++row) {
        const QByteArrayView code = key(row, &spare);
        size_t at = qHash(code) & mask;
        // A code standing twice keeps its first place.
        for (; m_slots[at] != 0; at = (at + 1) & mask)
            if (key(m_slots[at] - 1, &otherSpare) == code)
                break;
        // The probe stopped either at an empty slot, which takes the row, or at an equal key,
        // which is left to its earlier row.
        if (m_slots[at] == 0)
            m_slots[at] = row + 1;
    }
}

int CodeNameLookup::rowOf(const QString &code) const
{
    if (m_slots.empty())
        return -1;
    QByteArray spare, otherSpare;
    // The asked-for code is trimmed like the stored ones, so " 01 " finds "01"; the comparison
    // stays case-sensitive.
    const QByteArrayView wanted = keyOfCode(code, &spare);
    const size_t mask = m_slots.size() - 1;
    for (size_t at = qHash(wanted) & mask; m_slots[at] != 0; at = (at + 1) & mask) {
        const int row = m_slots[at] - 1;
        if (key(row, &otherSpare) == wanted)
            return row;
    }
    return -1;
}

QString CodeNameLookup::nameOf(const QString &code) const
{
    const int row = rowOf(code);
    // An unknown code is returned as it is, so a grid shows the raw code.
    return row < 0 ? code : name(row);
}

QString CodeNameLookup::codeOf(const QString &name) const
{
    // A linear scan on the exact name; the first matching row wins, and no match gives an empty
    // string.
    for (int row = 0; row < m_count; ++row)
        if (this->name(row) == name)
            return code(row);
    return {};
}

GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent) {}

void GridModel::setRecordSet(const RecordSet &rs)
{
    // A failed result empties the grid instead of leaving the old rows on view.
    if (!rs.ok()) {
        clear();
        return;
    }
    QVector<ColumnKind> kinds;
    kinds.reserve(rs.columnCount());
    for (int i = 0; i < rs.columnCount(); ++i)
        kinds << rs.kind(i);
    beginResetModel();
    setColumns(rs.columns(), kinds);
    resetRows(rs.store(), rs.count());
    endResetModel();
}

// Every new store drops edits, added rows and the removal order, because all three are numbered by
// source row.
void GridModel::resetRows(std::shared_ptr<const CellStore> store, int rows)
{
    m_store = std::move(store);
    m_storeRows = rows;
    m_rowCount = rows;
    m_edits.clear();
    m_added.clear();
    m_order.clear();
}

QVariant GridModel::stored(int row, int column) const
{
    const int source = sourceRow(row);
    // Source rows past the store's count index the appended rows.
    if (source >= m_storeRows)
        return m_added.at(source - m_storeRows).at(column);
    if (!m_edits.isEmpty()) {
        // The key is source row × column count + column: row 3 of a five-column grid, column 2, is
        // 17. Column counts change only through setColumns, which is always followed by resetRows,
        // so old keys never meet a new width.
        const auto it = m_edits.constFind(qint64(source) * m_names.size() + column);
        if (it != m_edits.constEnd())
            return *it;
    }
    return m_store->value(source, column);
}

void GridModel::store(int row, int column, const QVariant &value)
{
    const int source = sourceRow(row);
    // Edits never touch the shared store: appended rows change in place, stored rows through the
    // edit hash.
    if (source >= m_storeRows)
        m_added[source - m_storeRows][column] = value;
    else
        m_edits.insert(qint64(source) * m_names.size() + column, value);
}

void GridModel::setRows(const QStringList &columns, QVector<QVector<QVariant>> rows)
{
    // A short row is padded with empty cells, a long one cut to the columns.
    setStoredRows(columns, rows.isEmpty() ? CellStore::empty() : CellStore::fromRows(int(columns.size()), std::move(rows)));
}

void GridModel::setStoredRows(const QStringList &columns, std::shared_ptr<const CellStore> rows)
{
    if (!rows)
        rows = CellStore::empty();
    beginResetModel();
    // Directly given rows are all Text, unless a kind was remembered for a column name.
    setColumns(columns, QVector<ColumnKind>(columns.size(), ColumnKind::Text));
    const int count = rows->rowCount();
    resetRows(std::move(rows), count);
    endResetModel();
}

void GridModel::setColumns(const QStringList &names, const QVector<ColumnKind> &kinds)
{
    m_names = names;
    m_sourceKinds = kinds;
    const int n = int(names.size());
    m_captions.resize(n);
    m_kinds.resize(n);
    m_codeNames.resize(n);
    for (int i = 0; i < n; ++i) {
        // Lower-cased names are the keys, so a caption or kind set for "SceneID" also applies to a
        // later "sceneid" column.
        const QString key = names.at(i).toLower();
        m_captions[i] = m_captionOf.value(key, names.at(i));
        m_kinds[i] = m_kindOf.value(key, kinds.at(i));
        m_codeNames[i] = m_codeNamesOf.value(key);
    }
}

void GridModel::clear()
{
    setRows({}, {});
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

namespace {
// "120.5000" -> "120.5", "7.0" -> "7": the same text whether the engine gave numeric text or
// a double.
QString plainDecimal(const QVariant &v)
{
    QString t = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float
                    ? QString::number(v.toDouble(), 'f', 10)
                    : v.toString().trimmed();
    bool number = false;
    t.toDouble(&number);
    // Text that is no number, has no point or has an exponent is returned as is, except a double,
    // which is printed with 15 significant digits. Example: "12" stays "12"; "-0.000" strips to
    // "-0" and then shows as "0".
    if (!number || !t.contains(QLatin1Char('.')) || t.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return number && (v.typeId() == QMetaType::Double) ? QString::number(v.toDouble(), 'g', 15) : t;
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t == QLatin1String("-0") ? QStringLiteral("0") : t;
}

bool isNumberKind(ColumnKind k)
{
    return k == ColumnKind::Integer || k == ColumnKind::Decimal || k == ColumnKind::Money;
}
} // namespace

QString GridModel::displayText(const QVariant &v, ColumnKind kind)
{
    // Null and invalid values show as empty text whatever the kind.
    if (!v.isValid() || v.isNull())
        return {};
    switch (kind) {
    case ColumnKind::Money: {
        bool ok = false;
        const Money m = Money::fromVariant(v, &ok);
        // A money value that does not parse shows its raw text.
        return ok ? m.format() : v.toString();
    }
    case ColumnKind::Decimal:
        return plainDecimal(v);
    case ColumnKind::Integer:
        // An integer column delivered as a double goes through plainDecimal, so 7.0 shows as 7.
        return v.typeId() == QMetaType::Double ? plainDecimal(v) : v.toString().trimmed();
    case ColumnKind::Date: {
        const QDate d = dateValue(v);
        return d.isValid() ? dateText(d) : v.toString();
    }
    case ColumnKind::Flag:
        return flagValue(v) ? QStringLiteral("True") : QStringLiteral("False");
    case ColumnKind::Text:
        break;
    }
    // For Text columns the variant's own type decides; a date-time at exactly midnight shows as a
    // date only.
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
    if (!index.isValid() || index.row() >= m_rowCount || index.column() >= m_names.size())
        return {};
    const int column = index.column();
    const QVariant v = stored(index.row(), column);
    const ColumnKind kind = m_kinds.at(column);
    const bool check = kind == ColumnKind::Flag;
    switch (role) {
    case Qt::DisplayRole:
        // A Flag column shows no text; its value is carried by the check state.
        if (check)
            return {};
        // A column with a lookup shows the name of its code, or the code itself when the lookup
        // does not know it.
        if (const auto &names = m_codeNames.at(column); names && !v.isNull())
            return names->nameOf(v.toString());
        return displayText(v, kind);
    case Qt::EditRole:
        return v;
    case Qt::CheckStateRole:
        if (check)
            return flagValue(v) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (check)
            return int(Qt::AlignCenter);
        // Numbers align right, except in columns whose codes are shown as names.
        if (isNumberKind(kind) && !m_codeNames.at(column))
            return int(Qt::AlignRight | Qt::AlignVCenter);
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
        return m_captions.value(section);
    // The vertical header numbers rows from 1.
    return section + 1;
}

void GridModel::setCaptions(const SelectList &list)
{
    // Captions are remembered by lower-cased alias first, so the later setColumns calls apply them
    // too.
    for (int i = 0; i < list.count(); ++i)
        m_captionOf.insert(list.aliases().at(i).toLower(), list.captions().at(i));
    for (int i = 0; i < m_names.size(); ++i)
        m_captions[i] = m_captionOf.value(m_names.at(i).toLower(), m_names.at(i));
    if (!m_names.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, int(m_names.size()) - 1);
}

void GridModel::setCaption(const QString &columnName, const QString &caption)
{
    m_captionOf.insert(columnName.toLower(), caption);
    for (int i = 0; i < m_names.size(); ++i) {
        // Every column whose name matches, ignoring case, takes the caption.
        if (m_names.at(i).compare(columnName, Qt::CaseInsensitive) == 0) {
            m_captions[i] = caption;
            emit headerDataChanged(Qt::Horizontal, i, i);
        }
    }
}

int GridModel::columnOf(const QString &caption) const
{
    // Search order: exact caption, then caption ignoring case, then column name ignoring case; -1
    // when none matches.
    const int exact = int(m_captions.indexOf(caption));
    if (exact >= 0)
        return exact;
    for (int i = 0; i < m_captions.size(); ++i)
        if (m_captions.at(i).compare(caption, Qt::CaseInsensitive) == 0)
            return i;
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names.at(i).compare(caption, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void GridModel::columnsChanged(int column)
{
    emit headerDataChanged(Qt::Horizontal, column, column);
    // With no rows, index(-1, column) would be invalid, so only the header is announced.
    if (m_rowCount > 0)
        emit dataChanged(index(0, column), index(m_rowCount - 1, column));
}

void GridModel::setColumnKind(int column, ColumnKind kind)
{
    if (column < 0 || column >= m_names.size())
        return;
    // The kind is also remembered by name, so it carries over to the next result.
    m_kindOf.insert(m_names.at(column).toLower(), kind);
    m_kinds[column] = kind;
    columnsChanged(column);
}

void GridModel::setCodeNames(int column, std::shared_ptr<const CodeNameLookup> list)
{
    if (column < 0 || column >= m_names.size())
        return;
    // A null list also forgets the lookup for later results.
    if (list)
        m_codeNamesOf.insert(m_names.at(column).toLower(), list);
    else
        m_codeNamesOf.remove(m_names.at(column).toLower());
    m_codeNames[column] = std::move(list);
    columnsChanged(column);
}

QVariant GridModel::cell(int row, int column) const
{
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_names.size())
        return {};
    return stored(row, column);
}

QVector<QVariant> GridModel::rowValues(int row) const
{
    // The row must be valid; only debug builds check it.
    Q_ASSERT(row >= 0 && row < m_rowCount);
    const int source = sourceRow(row);
    // Appended rows are returned whole; stored rows are built cell by cell so that their edits
    // show.
    if (source >= m_storeRows)
        return m_added.at(source - m_storeRows);
    QVector<QVariant> values;
    values.reserve(m_names.size());
    for (int c = 0; c < m_names.size(); ++c)
        values.append(stored(row, c));
    return values;
}

QString GridModel::cellText(int row, int column) const
{
    const QVariant v = cell(row, column);
    if (column >= 0 && column < m_names.size() && m_codeNames.at(column) && !v.isNull())
        return m_codeNames.at(column)->nameOf(v.toString());
    return displayText(v, columnKind(column));
}

bool GridModel::setCell(int row, int column, const QVariant &value)
{
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_names.size())
        return false;
    store(row, column, value);
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i);
    return true;
}

int GridModel::appendRow()
{
    const int row = m_rowCount;
    beginInsertRows({}, row, row);
    // The new row's source number follows all stored and previously appended rows.
    const int source = m_storeRows + int(m_added.size());
    m_added.append(QVector<QVariant>(m_names.size()));
    // Before any removal, view row and source row are the same, so m_order stays empty and needs
    // no entry.
    if (!m_order.isEmpty())
        m_order.append(source);
    ++m_rowCount;
    endInsertRows();
    return row;
}

void GridModel::appendRows(QVector<QVector<QVariant>> rows)
{
    if (rows.isEmpty())
        return;
    const int first = m_rowCount;
    const qsizetype width = m_names.size();
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    m_added.reserve(m_added.size() + rows.size());
    for (QVector<QVariant> &r : rows) {
        // Each row is padded with empty cells or cut to the column count.
        r.resize(width);
        if (!m_order.isEmpty())
            m_order.append(m_storeRows + int(m_added.size()));
        m_added.append(std::move(r));
    }
    m_rowCount += int(rows.size());
    endInsertRows();
}

bool GridModel::removeRowAt(int row)
{
    if (row < 0 || row >= m_rowCount)
        return false;
    beginRemoveRows({}, row, row);
    if (m_order.isEmpty()) {
        // From the first removal on, each row says which source row it shows.
        m_order.resize(m_rowCount);
        std::iota(m_order.begin(), m_order.end(), 0);
    }
    // The source row stays (with its edits) unreachable: rows are not renumbered.
    m_order.remove(row);
    --m_rowCount;
    endRemoveRows();
    return true;
}

void GridModel::setCheckColumn(int column, bool on)
{
    if (column < 0 || column >= m_names.size())
        return;
    if (on) {
        setColumnKind(column, ColumnKind::Flag);
    } else {
        // Turning the style off forgets the remembered kind and goes back to the kind the result
        // gave, or Text.
        m_kindOf.remove(m_names.at(column).toLower());
        m_kinds[column] = m_sourceKinds.value(column, ColumnKind::Text);
        columnsChanged(column);
    }
}

void GridModel::setEditable(bool editable)
{
    m_editable = editable;
}

void GridModel::setColumnLocked(int column, bool locked)
{
    // A locked column refuses editing both in flags and in setData, even while the model is
    // editable.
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
    // Check columns are toggled rather than edited as text.
    return f | (isCheckColumn(index.column()) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_editable || !index.isValid() || index.row() >= m_rowCount || index.column() >= m_names.size()
        || m_lockedColumns.contains(index.column()))
        return false;
    QVariant v = value;
    if (role == Qt::CheckStateRole) {
        if (!isCheckColumn(index.column()))
            return false;
        // The check state is stored as a bool.
        v = value.toInt() == Qt::Checked;
    } else if (role != Qt::EditRole) {
        return false;
    }
    const QVariant old = stored(index.row(), index.column());
    // An empty box over an empty cell, or "1" typed over a stored 1, changes nothing.
    const bool changed = role == Qt::CheckStateRole ? flagValue(old) != v.toBool()
                                                    : displayText(old) != displayText(v);
    if (!changed)
        return true;
    store(index.row(), index.column(), v);
    emit dataChanged(index, index);
    // cellEdited fires only for a real change; a write of the same value still returns true,
    // silently.
    emit cellEdited(index.row(), index.column());
    return true;
}

GridModel *gridModel(QTableView *grid)
{
    if (!grid)
        return nullptr;
    // A grid that already has a GridModel keeps it.
    if (auto *m = qobject_cast<GridModel *>(grid->model()))
        return m;
    // The model is parented to the grid, so it lives as long as the grid; it replaces whatever
    // model the view had.
    auto *m = new GridModel(grid);
    // The view's own delegate, not one a window chose, gives way to the grid's cell painter.
    if (grid->itemDelegate() && grid->itemDelegate()->metaObject() == &QStyledItemDelegate::staticMetaObject)
        grid->setItemDelegate(new GridCellDelegate(grid));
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
    // A row out of range clears both the current index and the selection.
    if (row < 0 || row >= m->rowCount()) {
        grid->selectionModel()->clearCurrentIndex();
        grid->selectionModel()->clearSelection();
        return;
    }
    // The current column is kept, so moving to another row does not jump back to the first column.
    int col = 0;
    const QModelIndex cur = grid->selectionModel()->currentIndex();
    if (cur.isValid())
        col = cur.column();
    const QModelIndex target = m->index(row, col);
    // The whole row is selected and scrolled into view.
    grid->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->scrollTo(target);
}
