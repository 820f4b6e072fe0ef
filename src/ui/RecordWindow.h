#pragma once
#include "ui/Toolbar.h"
#include "ui/WindowHost.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class EditableGrid;
class QLineEdit;
class QTabWidget;
class QTableView;
class QToolBar;
class RecordBinding;
class RecordWrite;
struct SqlResult;
struct SqlStatement;

// A property of an editable grid: 保存 checks its new row even when nothing was typed or picked
// into it (the row's check then says what is missing), where other commands drop such a row.
inline constexpr const char *kSaveChecksNewRow = "saveChecksNewRow";

// The base of every window with the standard toolbar: the record loop.
//
// A window builds its controls, calls createToolbar() with its buttons (usually
// standardToolButtons()), names its list grid with setListGrid() and, when it has tabs,
// its QTabWidget with setTabs(). Every toolbar command, whether clicked, forwarded by the
// main window (ToolbarCommands) or run from code (runCommand), goes through one dispatch:
//
//   "save", "delete" (not while adding), "paste"
//                first requireShownRead(): a grid, list, box or lookup a fill left not read
//                refuses the command before anything else runs
//   "refresh"    first the lookups left not read are read again (readstate)
//   any key      beforeCommand(key); with tabs, tabCommand(key, currentTab()) first: true
//                means the tab handled it and the dispatch below is skipped
//   "new"        nothing while adding; else onNew(), and adding begins when it returns true
//   "undo"       onUndo()  (default: leave adding and show the current row again)
//   "save"       check(), then store(); a true store() ends adding
//   "delete"     while adding: onAbandonNew() (default: as "undo"); else, with a current
//                record (hasCurrentRecord()): deleteBlockers() - the refusal reasons in
//                order, each ending in "、", shown joined and followed by "不能删除!" under
//                "提示 "; false when a test could not be read, told, and the delete stops -,
//                then confirmDelete(), then removeRecord(); a true removeRecord() is
//                followed by afterDelete()
//   "refresh"    onRefresh()
//   "print"      onPrint()   (default: the list grid to a workbook under its caption)
//   "help"       onHelp()    (default: the window's help topic)
//   "return"     closeWindow(): closes the window's MDI frame, or the window itself
//   "MoveFirst", "MovePrevious", "MoveNext", "MoveLast"
//                onMove(key) (default: moves the list grid; a move onto the row that is
//                already current still runs the row change)
//   other keys   onCommand(key)
//
// Typing: before any command the date box that has the focus ends its typing (taken into the
// record shown; "undo" and "new" give it up); a date refused then stops the command.
//
// Editable grids: before any command the open editors of the grids in sight give their text
// to their rows ("undo": the grids' open rows are dropped unchecked instead). Leaving a tab
// gives up the rows of its grids whose refusal was shown; closing the window stores the open
// rows, or drops them when their checks refuse (after the refusal's message): a window never
// stays stuck on a row. A click on what takes no focus leaves the focus where it is; Tab, and
// Enter where it moves on, go round every control and back to the first.
//
// A change of the list grid's current row runs rowChanged(): adding ends, then
// afterRowChange() shows the row. Rows filled or appended by the window itself run no row
// change while a QuietRows guard is alive.
//
// Activation is the MDI area's change of active child to this window (onMdiActivation): the
// lookups left not read are read again, and onActivate() runs then, after the window's hint (setHint) is put in the main window's
// status bar; the hint is taken away again when the window closes. A window whose activation
// reads its lists again keeps an entry in progress (hasUnsavedEntry) as it was typed.
class RecordWindow : public QWidget, public ToolbarCommands
{
    Q_OBJECT
public:
    // An update or delete that matched no row: another workstation changed the record.
    static const QString kStaleRecordText;

    explicit RecordWindow(QWidget *parent = nullptr);
    ~RecordWindow() override;

    QAction *toolbarButton(const QString &key) const override;
    // A click (or the main window's forwarded shortcut): a disabled button does nothing.
    void Toolbar1_ButtonClick(QAction *button) override;
    // Runs the command of a key from code, whatever its button's state; false when the
    // toolbar has no button of that key.
    bool runCommand(const QString &key);

    QToolBar *toolbar() const { return m_toolbar; }
    QTableView *listGrid() const { return m_grid; }
    QTabWidget *tabs() const { return m_tabs; }
    // The open tab, or -1 without tabs.
    int currentTab() const;
    bool isAdding() const { return m_adding; }
    // Whether the user is in the middle of entering something not stored yet: a new record, or
    // an open row of one of the window's editable grids (a new line, or edits to a stored one).
    // A window that reads its lists again when it is activated leaves what is being entered as
    // it is while this holds: coming back from another window (to add a missing code, say)
    // never clears the typing under a window that is still adding.
    bool hasUnsavedEntry() const;
    // The edit fields in their order (a record binding gives its bound controls). After "new"
    // and "undo" the focus goes to the first one that can be typed into, unless the window's
    // step put the focus somewhere itself.
    void setEntryFields(const QList<QWidget *> &fields);
    QWidget *firstEditableField() const;

protected:
    // Makes the toolbar "Toolbar1" (not placed in a layout: the caller does that).
    QToolBar *createToolbar(const QList<ToolButtonDescription> &buttons);
    // Lays out a window of tab pages: the toolbar over the tab control "SSTab1", which gets an
    // empty page for each caption and becomes the window's tabs. The pages are the caller's
    // to fill (tabs->widget(i)).
    QTabWidget *createToolbarAndTabs(const QList<ToolButtonDescription> &buttons, const QStringList &pageCaptions);
    void setListGrid(QTableView *grid);
    void setTabs(QTabWidget *tabs);
    void setAdding(bool adding) { m_adding = adding; }
    // During a 刷新: some part of the window was left not read when it was asked for (before
    // its lookups were read again). A tab whose own 刷新 reads less than the window's then
    // reads the window's record again, which those lookups show.
    bool refreshFindsUnread() const { return m_refreshFindsUnread; }
    // The status-bar hint shown while the window is active.
    void setHint(const QString &hint) { m_hint = hint; }
    QString hint() const { return m_hint; }

    // Error-box places of a step, by toolbar key (or any name the window gives a step).
    void setErrorPlace(const QString &step, const QString &place) { m_places.insert(step, place); }
    QString errorPlace(const QString &step) const { return m_places.value(step); }
    // Shows the standard error box of the step's place; false (and nothing shown) when the
    // step has no place.
    bool showStepError(const QString &step, const QString &number, const QString &description) const;

    // Makes a row of the list grid current and runs the row change even when the grid kept
    // the same row (its content may have changed).
    void moveToRow(int row);
    // The row-change step: ends adding, then afterRowChange().
    void rowChanged();
    // While alive, the list grid's row changes run no row change.
    class QuietRows
    {
    public:
        explicit QuietRows(RecordWindow *w) : m_w(w), m_was(w->m_quietRows) { w->m_quietRows = true; }
        ~QuietRows() { m_w->m_quietRows = m_was; }
        QuietRows(const QuietRows &) = delete;
        QuietRows &operator=(const QuietRows &) = delete;

    private:
        RecordWindow *m_w;
        bool m_was;
    };

    // Reports the result of a save's statement: a failure as "提交没有取得成功，可能的原因是："
    // with the driver's text under "提示"; an update that matched no row as kStaleRecordText.
    // True when the statement stored the record.
    static bool storeSucceeded(const SqlResult &result, bool isUpdate);
    // The same for a delete: a failure as "操作没有取得成功，可能的原因是：" under "提示 ".
    static bool deleteSucceeded(const SqlResult &result);
    // The key condition of a list row for its delete; empty, after the delete step's error box
    // "没有当前记录的主键值", when the row has none.
    SqlStatement keyForDelete(const RecordBinding &binding, int row) const;
    // A new record's row: appended to the list grid and made current, without a row change.
    void appendListRow();
    // A deleted record's row: taken out of the list grid without a row change; then the row
    // that took its place (the last row when it was the last) becomes current, with a row
    // change. Returns the rows left.
    int removeListRow(int row);
    // The whole save of a record bound to one table: the binding's insert while adding, else its
    // update of the current row, reported through storeSucceeded; a new record's row appended;
    // the row shown again from the controls, an empty number box as the 0 that the table holds. The record is written in one write step (writeBoundRecord); a new record
    // whose key the program proposes in keyBox is stored under the key proposed again under
    // the step's lock.
    // `checks`: the window's own tests under the step's lock (see writeBoundRecord).
    bool storeBoundRecord(RecordBinding &binding, const QString &table, QLineEdit *keyBox = nullptr, int keyWidth = 0,
                          const std::function<void(RecordWrite &)> &checks = {});
    // "return": closes the MDI frame the window sits in (however deep), else the window.
    void closeWindow();

    // The steps. Defaults do nothing unless said otherwise.
    virtual void beforeCommand(const QString &key) { Q_UNUSED(key) }
    virtual bool tabCommand(const QString &key, int tab)
    {
        Q_UNUSED(key)
        Q_UNUSED(tab)
        return false;
    }
    virtual bool onNew() { return false; }
    virtual void onUndo();
    virtual bool check() { return true; }
    virtual bool store() { return false; }
    virtual void onAbandonNew() { onUndo(); }
    // Default: the list grid has a current row.
    virtual bool hasCurrentRecord() const;
    // The reasons that refuse the delete; false (after telling why) when they could not be read.
    virtual bool deleteBlockers(QStringList *reasons)
    {
        Q_UNUSED(reasons)
        return true;
    }
    virtual bool confirmDelete() { return true; }
    virtual bool removeRecord() { return false; }
    virtual void afterDelete() {}
    virtual void onRefresh() {}
    virtual void onPrint();
    virtual void onHelp();
    virtual void onMove(const QString &key);
    virtual void onCommand(const QString &key) { Q_UNUSED(key) }
    virtual void afterRowChange() {}
    virtual void onActivate() {}

    void closeEvent(QCloseEvent *event) override;
    bool focusNextPrevChild(bool next) override;

    // Stores the open rows of the editable grids inside `within` (the window when null), or
    // drops the ones whose checks refuse.
    void settleGrids(QWidget *within);

private:
    void dispatch(const QString &key);
    void finishEditors(const QString &key);
    void focusEntryField(bool onlyFromAField);
    void deleteCommand();
    void activated();
    void takeHintAway();

    QToolBar *m_toolbar = nullptr;
    QTableView *m_grid = nullptr; // children of the window
    QTabWidget *m_tabs = nullptr;
    QHash<QString, QString> m_places;
    QString m_hint;
    QString m_hintBefore;
    bool m_hintShown = false;
    bool m_adding = false;
    bool m_refreshFindsUnread = false;
    bool m_quietRows = false;
    bool m_tabbing = false;
    int m_lastTab = -1;
    QList<QPointer<QWidget>> m_entryFields;
    QPointer<QWidget> m_lastFocus; // the control of the window that last had the focus
};
