#include "ui/EditableGrid.h"
#include "core/CellStore.h"
#include "ui/CodeNameDelegate.h"
#include "ui/GridCellDelegate.h"
#include "ui/GridModel.h"
#include "ui/MeasuredHeader.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

// The grid's selection model: a change of the current row first asks the grid, which commits
// the row being left and may refuse the change. The view moves the current index through
// here for clicks, keys and code alike.
class EditableGridSelection : public QItemSelectionModel
{
public:
    EditableGridSelection(QAbstractItemModel *model, EditableGrid *grid) : QItemSelectionModel(model, grid), m_grid(grid) {}
    void setCurrentIndex(const QModelIndex &index, QItemSelectionModel::SelectionFlags command) override
    {
        if (!m_grid->mayLeaveRowFor(index.isValid() ? index.row() : -1))
            return;
        QItemSelectionModel::setCurrentIndex(index, command);
    }

private:
    EditableGrid *m_grid;
};

namespace {

// A column of fixed choices that also takes typed text.
class FixedComboDelegate : public GridCellDelegate
{
public:
    FixedComboDelegate(QStringList items, QObject *parent) : GridCellDelegate(parent), m_items(std::move(items)) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *combo = new QComboBox(parent);
        combo->setEditable(true);
        // Enter must not add the typed text to the choices.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(m_items);
        return combo;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QComboBox *>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
    }

private:
    QStringList m_items;
};

} // namespace

void GridDropDown::setColumns(const QStringList &captions)
{
    beginResetModel();
    m_captions = captions;
    m_rows.clear();
    endResetModel();
}

void GridDropDown::setRows(QVector<QStringList> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int GridDropDown::rowOf(const QString &value) const
{
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows.at(r).value(0) == value)
            return r;
    return -1;
}

int GridDropDown::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int GridDropDown::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_captions.size());
}

QVariant GridDropDown::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_rows.value(index.row()).value(index.column());
}

QVariant GridDropDown::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_captions.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The editor of a drop-down column: a closed combo (typing picks the row whose column 0 is the
// typed value) whose list is a table of every column of the drop-down.
class GridDropDownDelegate : public GridCellDelegate
{
public:
    GridDropDownDelegate(GridDropDown *dropDown, EditableGrid *grid) : GridCellDelegate(grid), m_dropDown(dropDown), m_grid(grid) {}
    GridDropDown *dropDown() const { return m_dropDown; }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *combo = new PickOnlyBox(parent);
        combo->setObjectName(QStringLiteral("dropDownEditor"));
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(8);
        auto *view = new QTableView(combo);
        useMeasuredHeaders(view);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->verticalHeader()->hide();
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->verticalHeader()->setDefaultSectionSize(combo->fontMetrics().height() + 6);
        view->horizontalHeader()->setStretchLastSection(true);
        combo->setModel(m_dropDown);
        combo->setView(view);
        combo->setModelColumn(0);
        view->setMinimumWidth(qMax(300, 90 * m_dropDown->columnCount()));
        combo->setMaxVisibleItems(20);
        return combo;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *box = static_cast<PickOnlyBox *>(editor);
        const QString value = index.data(Qt::EditRole).toString();
        const int row = m_dropDown->rowOf(value);
        if (row < 0)
            box->showUnlisted(value);
        else
            box->setCurrentIndex(row);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *box = static_cast<PickOnlyBox *>(editor);
        // A typed value the list does not hold goes in as typed, with no row of the list chosen:
        // the row's check tells it.
        if (const QString typed = box->unlistedText(); !typed.isEmpty()) {
            if (typed != index.data(Qt::EditRole).toString()) {
                m_grid->m_chosen.remove(index.column());
                model->setData(index, typed, Qt::EditRole);
            }
            return;
        }
        const int picked = box->currentIndex();
        // Nothing picked, or the cell's own value again: nothing changes.
        if (picked < 0 || m_dropDown->row(picked).value(0) == index.data(Qt::EditRole).toString())
            return;
        m_grid->chooseItem(index.row(), index.column(), picked);
    }

private:
    GridDropDown *m_dropDown;
    EditableGrid *m_grid;
};

int EditableGrid::s_committing = 0;

EditableGrid::EditableGrid(QWidget *parent) : QTableView(parent), m_model(new GridModel(this))
{
    useMeasuredHeaders(this);
    m_model->setEditable(true);
    setModel(m_model);
    QItemSelectionModel *standard = selectionModel();
    setSelectionModel(new EditableGridSelection(m_model, this));
    delete standard;
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                    | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    // The window's key handling (Enter as the next control) leaves the grid's keys alone.
    setProperty("keyHandler", false);

    connect(m_model, &GridModel::cellEdited, this, [this](int row, int) {
        // A new edit of a refused row is a new attempt.
        if (row == m_refusedRow && !m_committing)
            m_refusedRow = -1;
        if (row == m_newRow && !m_committing)
            m_newRowEdited = true;
        opened(row);
    });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        if (m_openRow < 0 && current.isValid())
            m_original = m_model->rowValues(current.row());
    });
    connect(qApp, &QApplication::focusChanged, this, &EditableGrid::focusMoved);
}

void EditableGrid::resetState()
{
    m_openRow = -1;
    m_newRow = -1;
    m_newRowEdited = false;
    m_refusedRow = -1;
    m_original.clear();
    if (QWidget *editor = m_editor) {
        m_editor = nullptr;
        if (indexWidget(m_editorIndex) == editor)
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
}

void EditableGrid::setColumns(const QStringList &captions)
{
    resetState();
    m_model->setRows(captions, {});
    m_keys.clear();
    m_keyStore.reset();
}

void EditableGrid::setRows(QVector<QVector<QVariant>> rows, const QVariantList &keys)
{
    resetState();
    const int count = int(rows.size());
    for (QVector<QVariant> &r : rows)
        r.resize(m_model->columnCount());
    m_model->setRows(m_model->captions(), std::move(rows));
    m_keyStore.reset();
    m_keys = keys;
    while (m_keys.size() < count)
        m_keys.append(QVariant());
    m_keys = m_keys.mid(0, count);
    selectFirstRow();
}

void EditableGrid::setStoredRows(std::shared_ptr<const CellStore> rows, int keyColumn)
{
    resetState();
    m_keys.clear();
    m_keyStore = rows && rows->rowCount() > 0 ? rows : nullptr;
    m_keyColumn = keyColumn;
    m_model->setStoredRows(m_model->captions(), std::move(rows));
    selectFirstRow();
}

void EditableGrid::selectFirstRow()
{
    // Loaded rows have a current one, the first, so that the commands on "the current row"
    // work before any click.
    if (m_model->rowCount() > 0 && !currentIndex().isValid()) {
        int first = 0;
        while (first < m_model->columnCount() - 1 && isColumnHidden(first))
            ++first;
        selectionModel()->setCurrentIndex(m_model->index(0, first), QItemSelectionModel::ClearAndSelect);
    }
}

QVariant EditableGrid::rowKey(int row) const
{
    if (m_keyStore)
        return row >= 0 && row < m_keyStore->rowCount() ? m_keyStore->value(row, m_keyColumn) : QVariant();
    return m_keys.value(row);
}

void EditableGrid::ownKeys()
{
    if (!m_keyStore)
        return;
    const int count = m_keyStore->rowCount();
    m_keys.clear();
    m_keys.reserve(count);
    for (int row = 0; row < count; ++row)
        m_keys.append(m_keyStore->value(row, m_keyColumn));
    m_keyStore.reset();
}

bool EditableGrid::appendRows(QVector<QVector<QVariant>> rows, const QVariantList &keys)
{
    if (m_newRow >= 0 && !commit())
        return false;
    const int count = int(rows.size());
    ownKeys();
    m_model->appendRows(std::move(rows));
    for (int i = 0; i < count; ++i)
        m_keys.append(keys.value(i));
    return true;
}

void EditableGrid::setRowKey(int row, const QVariant &key)
{
    ownKeys();
    if (row >= 0 && row < m_keys.size())
        m_keys[row] = key;
}

void EditableGrid::setReadOnly(bool readOnly)
{
    if (readOnly)
        resetState();
    m_readOnly = readOnly;
    m_model->setEditable(!readOnly);
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                                   | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
}

void EditableGrid::setColumnLocked(int column, bool locked)
{
    m_model->setColumnLocked(column, locked);
}

void EditableGrid::setCodeNameColumn(int column, std::shared_ptr<const CodeNameLookup> names)
{
    m_model->setCodeNames(column, std::move(names));
    if (!qobject_cast<CodeNameDelegate *>(itemDelegateForColumn(column)))
        setCodeNameColumn(column, new CodeNameDelegate(this));
}

void EditableGrid::setCodeNameColumn(int column, CodeNameDelegate *delegate)
{
    if (delegate && !delegate->parent())
        delegate->setParent(this);
    setItemDelegateForColumn(column, delegate);
}

void EditableGrid::setComboColumn(int column, const QStringList &items)
{
    setItemDelegateForColumn(column, new FixedComboDelegate(items, this));
}

void EditableGrid::setDropDownColumn(int column, GridDropDown *dropDown)
{
    auto *old = dynamic_cast<GridDropDownDelegate *>(itemDelegateForColumn(column));
    setItemDelegateForColumn(column, dropDown ? new GridDropDownDelegate(dropDown, this) : nullptr);
    if (old)
        old->deleteLater();
    m_chosen.remove(column);
}

GridDropDown *EditableGrid::dropDown(int column) const
{
    auto *d = dynamic_cast<GridDropDownDelegate *>(itemDelegateForColumn(column));
    return d ? d->dropDown() : nullptr;
}

bool EditableGrid::chooseItem(int row, int column, int dropDownRow)
{
    GridDropDown *dd = dropDown(column);
    if (!dd || dropDownRow < 0 || dropDownRow >= dd->rowCount() || row < 0 || row >= m_model->rowCount())
        return false;
    const QStringList chosen = dd->row(dropDownRow);
    m_chosen.insert(column, chosen);
    // As a user's edit: the row opens and the cell reports its change.
    if (!m_committing && m_openRow < 0) {
        m_original = m_model->rowValues(row);
        m_openRow = row;
    }
    m_model->setData(m_model->index(row, column), chosen.value(0), Qt::EditRole);
    if (m_itemChosenHook)
        m_itemChosenHook(row, column, chosen);
    return true;
}

int EditableGrid::currentRow() const
{
    const QModelIndex cur = currentIndex();
    return cur.isValid() ? cur.row() : -1;
}

void EditableGrid::opened(int row)
{
    if (m_committing || m_openRow >= 0)
        return;
    m_openRow = row;
}

bool EditableGrid::mayLeaveRowFor(int row)
{
    // The window's own steps may move the grid while its row is being stored.
    if (m_committing)
        return true;
    const int current = currentRow();
    if (current < 0 || row == current)
        return true;
    // The view closes an open editor only after the current index has changed: take its
    // text into the model now, so that the check sees it.
    commitEditor();
    if (m_openRow < 0 || row == m_openRow || dropUntouchedNewRow())
        return true;
    return commitOpenRow();
}

void EditableGrid::commitEditor()
{
    QWidget *editor = m_editor;
    m_editor = nullptr;
    if (!editor || indexWidget(m_editorIndex) != editor)
        return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool EditableGrid::commitOpenRow()
{
    if (m_openRow < 0)
        return true;
    // A commit inside another (a refusal box's focus change, a hook moving rows) would run
    // the checks again over the same row, and again, until the stack runs out.
    if (m_committing || s_committing > 0)
        return false;
    const int row = m_openRow;
    const bool isNew = row == m_newRow;
    m_committing = true;
    ++s_committing;
    const bool ok = !m_commitHook || m_commitHook(row, isNew);
    --s_committing;
    m_committing = false;
    if (!ok) {
        refused(row);
        return false;
    }
    m_refusedRow = -1;
    if (m_openRow == row) {
        m_openRow = -1;
        m_newRow = -1;
        m_newRowEdited = false;
    }
    if (row < m_model->rowCount())
        m_original = m_model->rowValues(row);
    if (m_afterCommitHook)
        m_afterCommitHook(row, isNew);
    return true;
}

void EditableGrid::refused(int row)
{
    m_refusedRow = row;
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The focus goes back to the refused row's cell, where the user corrects it or gives up.
    const QModelIndex cur = currentIndex();
    if (!cur.isValid() || cur.row() != row) {
        const bool was = m_committing;
        m_committing = true; // no commit for this move: the row stays the one being edited
        selectionModel()->setCurrentIndex(m_model->index(row, cur.isValid() ? cur.column() : 0),
                                          QItemSelectionModel::ClearAndSelect);
        m_committing = was;
    }
    if (isVisible())
        setFocus(Qt::OtherFocusReason);
}

bool EditableGrid::commit()
{
    commitEditor();
    return commitOpenRow();
}

void EditableGrid::finishEditor()
{
    commitEditor();
}

int EditableGrid::addRow()
{
    if (m_newRow >= 0) {
        const QModelIndex cur = currentIndex();
        selectionModel()->setCurrentIndex(m_model->index(m_newRow, cur.isValid() ? cur.column() : 0),
                                          QItemSelectionModel::ClearAndSelect);
        return currentRow() == m_newRow ? m_newRow : -1;
    }
    if (!commit())
        return -1;
    ownKeys();
    const int row = m_model->appendRow();
    m_keys.append(QVariant());
    m_newRow = row;
    m_newRowEdited = false;
    m_openRow = row;
    m_original = m_model->rowValues(row);
    if (m_bulkAdding)
        return row;
    const QModelIndex first = m_model->index(row, 0);
    selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
    scrollTo(first);
    return row;
}

void EditableGrid::beginTyping(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const auto takesTyping = [&](int column) {
        return !isColumnHidden(column) && (m_model->index(row, column).flags() & Qt::ItemIsEditable);
    };
    int column = m_typingStartColumn;
    if (column < 0 || column >= m_model->columnCount() || !takesTyping(column)) {
        column = 0;
        while (column < m_model->columnCount() - 1 && !takesTyping(column))
            ++column;
    }
    const QModelIndex cell = m_model->index(row, column);
    selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
    scrollTo(cell);
    setFocus(Qt::OtherFocusReason);
}

bool EditableGrid::isUntouchedNewRow() const
{
    return m_newRow >= 0 && !m_newRowEdited && !m_committing;
}

bool EditableGrid::dropUntouchedNewRow()
{
    if (!isUntouchedNewRow())
        return false;
    // An open editor may hold typing the model has not seen yet.
    commitEditor();
    if (!isUntouchedNewRow())
        return false;
    // The grid stays where it is: the user is pointing at a cell of it (a click's second half,
    // a double-click), and the current row moving off the dropped row would scroll it.
    const int across = horizontalScrollBar()->value(), down = verticalScrollBar()->value();
    cancel();
    horizontalScrollBar()->setValue(across);
    verticalScrollBar()->setValue(down);
    return true;
}

void EditableGrid::setBulkAdding(bool on)
{
    if (m_bulkAdding == on)
        return;
    m_bulkAdding = on;
    if (on || m_model->rowCount() == 0)
        return;
    const QModelIndex last = m_model->index(m_model->rowCount() - 1, 0);
    selectionModel()->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect);
    scrollTo(last);
}

bool EditableGrid::setCell(int row, int column, const QVariant &value)
{
    if (row < 0 || row >= m_model->rowCount())
        return false;
    if (!m_committing && m_openRow < 0) {
        m_original = m_model->rowValues(row);
        m_openRow = row;
    }
    return m_model->setCell(row, column, value);
}

void EditableGrid::cancel()
{
    if (QWidget *editor = m_editor) {
        m_editor = nullptr;
        if (indexWidget(m_editorIndex) == editor)
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
    if (m_openRow < 0)
        return;
    const int row = m_openRow;
    const bool isNew = row == m_newRow;
    const QVector<QVariant> original = m_original;
    m_openRow = -1;
    m_newRow = -1;
    m_newRowEdited = false;
    m_refusedRow = -1;
    if (isNew) {
        ownKeys();
        m_model->removeRowAt(row);
        m_keys.removeAt(row);
        return;
    }
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_model->setCell(row, c, original.value(c));
}

bool EditableGrid::removeCurrentRow()
{
    const int row = currentRow();
    if (row < 0)
        return false;
    if (row == m_newRow) {
        cancel();
        return true;
    }
    if (m_deleteHook && !m_deleteHook(row))
        return false;
    if (m_openRow == row)
        cancel();
    ownKeys();
    m_model->removeRowAt(row);
    m_keys.removeAt(row);
    return true;
}

void EditableGrid::moveToNextCell()
{
    const bool wasEditing = m_editor;
    commitEditor();
    const QModelIndex cur = currentIndex();
    if (!cur.isValid())
        return;
    int next = cur.column() + 1;
    while (next < m_model->columnCount() && isColumnHidden(next))
        ++next;
    if (next < m_model->columnCount()) {
        const QModelIndex to = m_model->index(cur.row(), next);
        selectionModel()->setCurrentIndex(to, QItemSelectionModel::ClearAndSelect);
        if (wasEditing && (to.flags() & Qt::ItemIsEditable))
            edit(to);
        return;
    }
    // Enter in the last column stores the row, then goes on to the next one.
    if (!commitOpenRow())
        return;
    if (cur.row() + 1 < m_model->rowCount()) {
        int first = 0;
        while (first < m_model->columnCount() && isColumnHidden(first))
            ++first;
        selectionModel()->setCurrentIndex(m_model->index(cur.row() + 1, first), QItemSelectionModel::ClearAndSelect);
    }
}

void EditableGrid::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        moveToNextCell();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void EditableGrid::mousePressEvent(QMouseEvent *event)
{
    // A refused commit keeps the row: the click neither moves nor selects.
    const QModelIndex target = indexAt(event->position().toPoint());
    if (target.isValid() && !mayLeaveRowFor(target.row())) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

bool EditableGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (m_readOnly)
        return false;
    // No editor on another row while the row being edited cannot be left: its edits would
    // belong to no open row.
    if (index.isValid() && !m_committing && m_openRow >= 0 && index.row() != m_openRow
        && !mayLeaveRowFor(index.row()))
        return false;
    const bool editing = QTableView::edit(index, trigger, event);
    QWidget *editor = editing ? indexWidget(index) : nullptr;
    if (editor && editor != m_editor) {
        m_editor = editor;
        m_editorIndex = index;
        // Installed after the delegate's filter, so it sees Enter first.
        editor->installEventFilter(this);
        QLineEdit *line = qobject_cast<QLineEdit *>(editor);
        if (!line)
            if (auto *combo = qobject_cast<QComboBox *>(editor))
                line = combo->lineEdit();
        if (line) {
            const QPersistentModelIndex at(index);
            connect(line, &QLineEdit::textEdited, this, [this, at](const QString &text) {
                if (m_textChangeHook && at.isValid())
                    m_textChangeHook(at.row(), at.column(), text);
            });
        }
    }
    return editing;
}

bool EditableGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            moveToNextCell();
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

void EditableGrid::focusMoved(QWidget *old, QWidget *now)
{
    if (!old || !now || m_committing || s_committing > 0)
        return;
    auto inside = [this](QWidget *w) { return w == this || isAncestorOf(w); };
    if (!inside(old) || inside(now))
        return;
    // A dialog, a message box or a drop-down taking the focus is no leaving of the grid.
    if (now->window() != window() || QApplication::activePopupWidget())
        return;
    // The grid going out of sight (its tab left, its window closing) is the window's to settle.
    if (!isVisible())
        return;
    commitEditor();
    // A new row with nothing typed into it goes even after its refusal (a save that checks it).
    if (m_openRow >= 0 && !dropUntouchedNewRow() && !isRefused())
        commitOpenRow();
}
