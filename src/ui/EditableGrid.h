#pragma once
#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <utility>

class CodeNameDelegate;
class CellStore;
class CodeNameLookup;
class GridModel;

// The rows of a multi-column pick-only drop-down of a grid column: every column shown, column 0
// the value the grid cell takes. The row last chosen can be read back (its other columns fill
// other cells: a price, a name).
class GridDropDown : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setColumns(const QStringList &captions);
    void setRows(QVector<QStringList> rows);
    void clear() { setRows({}); }
    const QStringList &captions() const { return m_captions; }
    const QVector<QStringList> &rows() const { return m_rows; }
    QStringList row(int r) const { return m_rows.value(r); }
    // The row whose column 0 is this value, or -1.
    int rowOf(const QString &value) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_captions;
    QVector<QStringList> m_rows;
};

// An editable row grid over a GridModel in editable mode. It knows no window's rules: the
// window gives it a commit hook (its check and store of one row) and it calls that hook
// whenever the row being edited is to be left.
//
// - Columns: setColumns() lays out the captions; setRows() fills rows (with each row's stored
//   key, read back by rowKey()). Filling forgets any row being edited.
// - A row is "open" when a cell of it was edited (by the user or setCell) or when it is the
//   pending new row (at most one: addRow() while one is pending makes it current again).
// - The commit hook runs for the open row on: leaving the row (click, keys, or code making
//   another row current), the grid losing the focus to another control of its window (not to a
//   dialog, a message box or a drop-down), commit() (the window's "save", or code), and Enter
//   in the last column. The open editor's text is put into the model first. When the hook
//   answers false the row stays current and open, the move is cancelled and the focus goes
//   back to the grid's current cell. A refused row is not committed again by the focus leaving
//   the grid until it is edited again: only an explicit commit or a row change asks again, so
//   that the click after a refusal box (on the toolbar's "undo", say) does not repeat the box.
//   A refused new row with nothing typed into it is dropped when the focus leaves the grid.
// - A pending new row into which the user has typed or picked nothing is dropped, unchecked,
//   where it would be committed by leaving it (another row, another control, another command
//   of the window); an explicit commit() still checks it.
// - One commit at a time in the whole program: while a commit hook runs (and its refusal box
//   is up), no grid starts another one; a commit asked for then is refused without a box.
// - Enter moves to the next cell as Tab does; in the last column it commits the row and then
//   moves to the next row's first cell when there is one.
// - cancel() drops the open row's edits (a pending new row goes away).
// - removeCurrentRow() removes a row without asking anything (the delete hook, when set,
//   removes the stored row first and may refuse).
// - Code->name columns (setCodeNameColumn) store the code and show the name, picked only from
//   the list; combo columns (setComboColumn) offer fixed items and take typed text.
class EditableGrid : public QTableView
{
    Q_OBJECT
public:
    // (row, isNew) -> the row was stored; false keeps it open.
    using CommitHook = std::function<bool(int row, bool isNew)>;
    using AfterCommitHook = std::function<void(int row, bool wasNew)>;
    // (row, column, text): each keystroke in an open text editor.
    using TextChangeHook = std::function<void(int row, int column, const QString &text)>;
    // (row) -> the stored row was removed (or there was none); false keeps it.
    using DeleteHook = std::function<bool(int row)>;
    // (row, column, chosen): a row of a column's drop-down was picked; the cell holds its value.
    using ItemChosenHook = std::function<void(int row, int column, const QStringList &chosen)>;

    explicit EditableGrid(QWidget *parent = nullptr);

    GridModel *gridModel() const { return m_model; }

    void setColumns(const QStringList &captions);
    // Replaces the rows; `keys` (when given) holds each row's stored key.
    void setRows(QVector<QVector<QVariant>> rows, const QVariantList &keys = {});
    // Stored rows added after the last one in one insertion (no row of the grid moves): a
    // pending new row, which must stay last, is committed first; false when it was refused.
    bool appendRows(QVector<QVector<QVariant>> rows, const QVariantList &keys);
    // Replaces the rows with a read result's, its columns in the grid's order; each row's stored
    // key is its cell in `keyColumn`. The rows are shown from the result as read, not copied.
    void setStoredRows(std::shared_ptr<const CellStore> rows, int keyColumn);
    QVariant rowKey(int row) const;
    void setRowKey(int row, const QVariant &key);

    // Read-only: nothing can be edited, added or removed by the user.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    void setColumnLocked(int column, bool locked = true);
    // A code->name column: the grid model shows and prints the names of `names` and a pick-only
    // drop-down of them edits the codes. Given again (a reloaded list), the editor stays.
    void setCodeNameColumn(int column, std::shared_ptr<const CodeNameLookup> names);
    // The same with an editor of the caller's, for a column whose list the model holds already.
    void setCodeNameColumn(int column, CodeNameDelegate *delegate);
    void setComboColumn(int column, const QStringList &items);
    // A pick-only drop-down of several columns (nullptr detaches it); the cell takes column 0 of
    // the chosen row, and the chosen row stays readable through chosenRow().
    void setDropDownColumn(int column, GridDropDown *dropDown);
    GridDropDown *dropDown(int column) const;
    // The drop-down row last picked in a column (empty when none since the rows were set).
    QStringList chosenRow(int column) const { return m_chosen.value(column); }
    void setItemChosenHook(ItemChosenHook hook) { m_itemChosenHook = std::move(hook); }
    // Takes a drop-down row for a cell as a pick does (code and tests).
    bool chooseItem(int row, int column, int dropDownRow);

    void setCommitHook(CommitHook hook) { m_commitHook = std::move(hook); }
    void setAfterCommitHook(AfterCommitHook hook) { m_afterCommitHook = std::move(hook); }
    void setTextChangeHook(TextChangeHook hook) { m_textChangeHook = std::move(hook); }
    void setDeleteHook(DeleteHook hook) { m_deleteHook = std::move(hook); }

    int currentRow() const;
    // The row being edited (with unstored edits, or the pending new row), or -1.
    int openRow() const { return m_openRow; }
    int pendingNewRow() const { return m_newRow; }
    bool isOpen() const { return m_openRow >= 0; }

    // Adds the pending new row at the end (after committing the open row) and makes it
    // current; returns its number, or -1 when the open row could not be committed.
    int addRow();
    // Makes the row's start cell (below) current and gives the grid the keyboard focus, so that
    // the user's typing goes there: used on the new row after addRow and its defaults.
    void beginTyping(int row);
    // The column the typing starts in: the first cell the user fills, when an earlier column
    // holds a value the program proposes (a line's key). Unset, or not editable on the row, it
    // is the row's first editable column.
    void setTypingStartColumn(int column) { m_typingStartColumn = column; }
    // Whether the pending new row has had nothing typed or picked into it by the user (values the
    // program put there, its defaults, do not count).
    bool isUntouchedNewRow() const;
    // Drops such a row without any check; true when one was dropped. Leaving it for another row
    // or control, or for another command of the window, does this before any commit.
    bool dropUntouchedNewRow();
    // Many rows added from code in a row: while on, addRow leaves the current row and the
    // scroll position alone (moving them makes the view lay out its rows again for every added
    // row); turning it off makes the last row current.
    void setBulkAdding(bool on);
    // A value from code: opens the row like a user's edit.
    bool setCell(int row, int column, const QVariant &value);
    // Commits the open row (if any): true when nothing is left open.
    bool commit();
    // Takes an open editor's text into the model and closes the editor, without committing
    // the row (the row opens when the text changed a cell).
    void finishEditor();
    // Drops the open row's edits without any check: a pending new row goes away, an edited
    // stored row shows its values as they were before the edits.
    void cancel();
    // Whether the open row was refused and not edited since.
    bool isRefused() const { return m_openRow >= 0 && m_refusedRow == m_openRow; }
    // Whether some grid's commit hook is running now.
    static bool anyCommitRunning() { return s_committing > 0; }
    bool removeCurrentRow();
    // The row a save or a check concerns: the edited row, else the current one.
    int activeRow() const { return m_openRow >= 0 ? m_openRow : currentRow(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    using QTableView::edit;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class EditableGridSelection;
    // Whether the current row may be left for `row`: commits the open row when needed.
    bool mayLeaveRowFor(int row);
    bool commitOpenRow();
    void commitEditor();
    void moveToNextCell();
    void opened(int row);
    void focusMoved(QWidget *old, QWidget *now);
    void refused(int row);
    void resetState();

    GridModel *m_model;
    QVariantList m_keys;
    // The keys of rows filled from a read result: read from it until a row is added or
    // removed, when they are copied into m_keys.
    std::shared_ptr<const CellStore> m_keyStore;
    int m_keyColumn = -1;
    void ownKeys();
    void selectFirstRow();
    QPointer<QWidget> m_editor;
    QPersistentModelIndex m_editorIndex;
    QVector<QVariant> m_original; // the open row as it was before its edits
    int m_openRow = -1;
    int m_newRow = -1;
    bool m_newRowEdited = false; // the user typed or picked something into the pending new row
    int m_refusedRow = -1;
    static int s_committing;
    bool m_readOnly = false;
    bool m_committing = false;
    bool m_bulkAdding = false;
    int m_typingStartColumn = -1;
    CommitHook m_commitHook;
    AfterCommitHook m_afterCommitHook;
    TextChangeHook m_textChangeHook;
    DeleteHook m_deleteHook;
    ItemChosenHook m_itemChosenHook;
    QHash<int, QStringList> m_chosen;
    friend class GridDropDownDelegate;
};
