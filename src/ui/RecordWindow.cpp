#include "ui/RecordWindow.h"
#include "ui/ParentRows.h"

#include "core/Connection.h"
#include "core/ErrorBox.h"
#include "core/Sql.h"
#include "platform/Dialogs.h"
#include "ui/EditableGrid.h"
#include "ui/ExcelOutput.h"
#include "ui/FieldBinding.h"
#include "ui/GridModel.h"
#include "ui/ReadParts.h"
#include "ui/WindowHelpers.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
// Whether the focus moved while a step ran.
class FocusWatch
{
public:
    FocusWatch()
    {
        m_connection = QObject::connect(qApp, &QApplication::focusChanged, qApp, [this] { m_moved = true; });
    }
    ~FocusWatch() { QObject::disconnect(m_connection); }
    bool moved() const { return m_moved; }

private:
    QMetaObject::Connection m_connection;
    bool m_moved = false;
};

// The control around `control` that keeps Tab for itself, inside `window`: a grid moving
// between its cells (the control itself or, for an open cell editor, the grid it edits in) or
// a multi-line box that types a tab; null when there is none.
QWidget *tabKeeper(QWidget *control, const QWidget *window)
{
    for (QWidget *w = control; w && w != window; w = w->parentWidget()) {
        if (auto *view = qobject_cast<QAbstractItemView *>(w))
            return view->tabKeyNavigation() ? view : nullptr;
        if (auto *text = qobject_cast<QPlainTextEdit *>(w))
            return text->tabChangesFocus() ? nullptr : text;
        if (auto *text = qobject_cast<QTextEdit *>(w))
            return text->tabChangesFocus() ? nullptr : text;
    }
    return nullptr;
}

// Ctrl+Tab and Ctrl+Shift+Tab take the focus out of a control that keeps Tab for itself (a
// grid, a multi-line box) to the record window's next or previous control, so that the
// keyboard can leave it without the mouse. The MDI area claims Ctrl+Tab first for cycling its
// child windows, through a filter on the application; this filter is put in front of it
// whenever such a control of a record window takes the focus.
class TabKeeperOut : public QObject
{
public:
    using QObject::QObject;

    static void putInFront()
    {
        static QPointer<TabKeeperOut> filter;
        if (!filter)
            filter = new TabKeeperOut(qApp);
        // Installed again, it moves in front of every filter installed since.
        qApp->installEventFilter(filter);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (!(key->modifiers() & Qt::ControlModifier) || (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab))
            return false;
        QWidget *focus = QApplication::focusWidget();
        if (!focus || watched != focus)
            return false;
        RecordWindow *window = nullptr;
        for (QWidget *w = focus->parentWidget(); w && !window; w = w->parentWidget())
            window = qobject_cast<RecordWindow *>(w);
        QWidget *keeper = window ? tabKeeper(focus, window) : nullptr;
        if (!keeper)
            return false;
        // From the control itself (a grid's open editor gives its text to the cell as the focus
        // leaves it), as the window's own Tab: the next control after it, or the one before.
        if (focus != keeper)
            keeper->setFocus(Qt::OtherFocusReason);
        const bool next = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        QKeyEvent tab(QEvent::KeyPress, next ? Qt::Key_Tab : Qt::Key_Backtab, next ? Qt::NoModifier : Qt::ShiftModifier);
        QApplication::sendEvent(window, &tab);
        return true;
    }
};
} // namespace

const QString RecordWindow::kStaleRecordText =
    QStringLiteral("提交没有取得成功，可能的原因是：该记录已被其他用户修改或删除，请刷新后再试。");

RecordWindow::RecordWindow(QWidget *parent) : QWidget(parent)
{
    onMdiActivation(this, [this] { activated(); });
    // A click on what takes no focus here (a toolbar button, a tab, a label) makes Qt give the
    // focus to the nearest parent that takes it: in the main window that is the MDI frame,
    // which hands it straight back to the control that had it. The control sees its focus go
    // and come back (an open grid row commits, a box that asks on entry asks again). With the
    // control as the window's focus proxy, Qt sees the focus already here and leaves it. The
    // proxy stands only while the focus is inside the window, and is set aside for Tab
    // (focusNextPrevChild): the way in from outside and the wrap from the last control must
    // reach the first control, not the one that had the focus. (When the focus goes nowhere,
    // as when the MDI frame clears it for another child window, the proxy stays on the control
    // that had it; a Tab the window then receives would land on that control again.)
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && isAncestorOf(now) && tabKeeper(now, this))
            TabKeeperOut::putInFront();
        const bool inside = now && now != this && isAncestorOf(now) && now->window() == window();
        if (inside)
            m_lastFocus = now;
        if (m_tabbing)
            return;
        if (inside)
            setFocusProxy(now);
        else if (now && focusProxy())
            setFocusProxy(nullptr);
    });
}

RecordWindow::~RecordWindow()
{
    // QWidget's destructor clears the focus, which reports a focus change: by then this is no
    // longer a RecordWindow, so the proxy handler must not hear it.
    QObject::disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    takeHintAway();
}

bool RecordWindow::focusNextPrevChild(bool next)
{
    QWidget *proxy = focusProxy();
    bool moved = false;
    {
        const QScopedValueRollback tabbing(m_tabbing, true);
        setFocusProxy(nullptr);
        moved = QWidget::focusNextPrevChild(next);
    }
    QWidget *now = QApplication::focusWidget();
    if (now && now != this && isAncestorOf(now))
        setFocusProxy(now);
    else if (!moved && proxy && isAncestorOf(proxy))
        setFocusProxy(proxy);
    return moved;
}

QToolBar *RecordWindow::createToolbar(const QList<ToolButtonDescription> &buttons)
{
    delete m_toolbar;
    m_toolbar = makeToolbar(this, buttons);
    connect(m_toolbar, &QToolBar::actionTriggered, this, [this](QAction *a) { Toolbar1_ButtonClick(a); });
    return m_toolbar;
}

QAction *RecordWindow::toolbarButton(const QString &key) const
{
    return ::toolbarButton(m_toolbar, key);
}

void RecordWindow::Toolbar1_ButtonClick(QAction *button)
{
    if (!button || !button->isEnabled() || button->isSeparator())
        return;
    dispatch(button->objectName());
}

bool RecordWindow::runCommand(const QString &key)
{
    if (!toolbarButton(key))
        return false;
    dispatch(key);
    return true;
}

int RecordWindow::currentTab() const
{
    return m_tabs ? m_tabs->currentIndex() : -1;
}

void RecordWindow::setTabs(QTabWidget *tabs)
{
    m_tabs = tabs;
    m_lastTab = tabs ? tabs->currentIndex() : -1;
    if (tabs)
        connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
            // A row whose refusal the user has seen is given up by leaving its tab, and so is a
            // new row with nothing typed in it; a row still being entered waits there,
            // unchecked, for the user to come back.
            const int left = std::exchange(m_lastTab, index);
            if (left < 0 || !m_tabs)
                return;
            for (EditableGrid *grid : m_tabs->widget(left)->findChildren<EditableGrid *>()) {
                if (grid->isRefused())
                    grid->cancel();
                else
                    grid->dropUntouchedNewRow();
            }
        });
}

void RecordWindow::setEntryFields(const QList<QWidget *> &fields)
{
    m_entryFields.clear();
    for (QWidget *w : fields)
        m_entryFields << w;
}

QWidget *RecordWindow::firstEditableField() const
{
    for (const QPointer<QWidget> &w : m_entryFields) {
        if (!w || !w->isVisible() || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus)
            continue;
        if (auto *line = qobject_cast<QLineEdit *>(w.data()); line && line->isReadOnly())
            continue;
        return w;
    }
    return nullptr;
}

void RecordWindow::focusEntryField(bool onlyFromAField)
{
    QWidget *field = firstEditableField();
    if (!field)
        return;
    if (onlyFromAField) {
        // "undo" moves the focus only out of the fields it has just shown again, never out
        // of the list or a grid the user works in.
        QWidget *focus = QApplication::focusWidget();
        bool inField = !focus || !isAncestorOf(focus);
        for (const QPointer<QWidget> &w : m_entryFields)
            if (w && focus && (w == focus || w->isAncestorOf(focus)))
                inField = true;
        if (!inField)
            return;
    }
    field->setFocus(Qt::OtherFocusReason);
}

void RecordWindow::settleGrids(QWidget *within)
{
    for (EditableGrid *grid : (within ? within : this)->findChildren<EditableGrid *>()) {
        grid->finishEditor();
        if (grid->dropUntouchedNewRow())
            continue;
        if (grid->isOpen() && (grid->isRefused() || !grid->commit()))
            grid->cancel();
    }
}

void RecordWindow::finishEditors(const QString &key)
{
    // Toolbar buttons take no focus, so an open editor is still open when a command runs:
    // "undo" drops it with its row unchecked, every other command first takes its text. A new
    // row with nothing typed in it goes, unchecked, before any command but "delete" (which
    // removes it itself, and must not fall on the stored row under it instead).
    const QList<EditableGrid *> grids = findChildren<EditableGrid *>();
    for (EditableGrid *grid : grids) {
        if (!grid->isVisible())
            continue;
        if (key == ToolKey::Undo) {
            grid->cancel();
        } else {
            grid->finishEditor();
            // A grid whose save checks an empty new row (its check tells what is missing)
            // keeps it for the save.
            if (key != ToolKey::Delete && !(key == ToolKey::Save && grid->property(kSaveChecksNewRow).toBool()))
                grid->dropUntouchedNewRow();
        }
    }
}

void RecordWindow::setListGrid(QTableView *grid)
{
    m_grid = grid;
    gridModel(grid);
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!m_quietRows)
            rowChanged();
    });
}

void RecordWindow::dispatch(const QString &key)
{
    // A command asked for while a refusal box of a commit is up (a forwarded shortcut) waits
    // for no one: it would run over a row half checked.
    if (EditableGrid::anyCommitRunning())
        return;
    finishEditors(key);
    // A save, a delete or a paste takes keys, codes and rows from what the fills left: nothing
    // of it may stand for a record it was not read for. 刷新 reads the lookups not read again
    // first; the window's own 刷新 then reads what belongs to the record it shows.
    const bool writes = key == ToolKey::Save || key == ToolKey::Paste || (key == ToolKey::Delete && !m_adding);
    if (writes && !requireShownRead(this))
        return;
    m_refreshFindsUnread = key == ToolKey::Refresh && !readstate::unread(this).isEmpty();
    if (key == ToolKey::Refresh)
        readstate::readAgainUnread(this);
    beforeCommand(key);
    if (m_tabs && tabCommand(key, currentTab()))
        return;
    if (key == ToolKey::New) {
        if (!m_adding) {
            FocusWatch watch;
            if (onNew()) {
                m_adding = true;
                if (!watch.moved())
                    focusEntryField(false);
            }
        }
    } else if (key == ToolKey::Undo) {
        FocusWatch watch;
        onUndo();
        if (!watch.moved())
            focusEntryField(true);
    } else if (key == ToolKey::Save) {
        if (check() && store())
            m_adding = false;
    } else if (key == ToolKey::Delete) {
        deleteCommand();
    } else if (key == ToolKey::Refresh) {
        onRefresh();
    } else if (key == ToolKey::Print) {
        onPrint();
    } else if (key == ToolKey::Help) {
        onHelp();
    } else if (key == ToolKey::Return) {
        closeWindow();
    } else if (key == ToolKey::MoveFirst || key == ToolKey::MovePrevious || key == ToolKey::MoveNext
               || key == ToolKey::MoveLast) {
        onMove(key);
    } else {
        onCommand(key);
    }
}

void RecordWindow::deleteCommand()
{
    if (m_adding) {
        onAbandonNew();
        return;
    }
    if (!hasCurrentRecord())
        return;
    QStringList reasons;
    if (!deleteBlockers(&reasons))
        return;
    if (!reasons.isEmpty()) {
        msgBox(reasons.join(QString()) + QStringLiteral("不能删除!"), QStringLiteral("提示 "), MsgIcon::Warning);
        return;
    }
    if (!confirmDelete())
        return;
    if (removeRecord())
        afterDelete();
}

bool RecordWindow::hasCurrentRecord() const
{
    return m_grid && gridCurrentRow(m_grid) >= 0;
}

void RecordWindow::onUndo()
{
    m_adding = false;
    afterRowChange();
}

void RecordWindow::onPrint()
{
    if (m_grid)
        GridToExcel(m_grid);
}

void RecordWindow::onHelp()
{
    openWindowHelp(this);
}

void RecordWindow::onMove(const QString &key)
{
    if (!m_grid)
        return;
    const int count = gridModel(m_grid)->rowCount();
    if (count == 0)
        return;
    const int row = gridCurrentRow(m_grid);
    int to = row;
    if (key == ToolKey::MoveFirst)
        to = 0;
    else if (key == ToolKey::MoveLast)
        to = count - 1;
    else if (key == ToolKey::MovePrevious)
        to = qMax(0, row - 1);
    else if (key == ToolKey::MoveNext)
        to = qMin(count - 1, row + 1);
    moveToRow(to);
}

void RecordWindow::moveToRow(int row)
{
    if (!m_grid)
        return;
    const int before = gridCurrentRow(m_grid);
    {
        QuietRows quiet(this);
        setGridCurrentRow(m_grid, row);
    }
    if (gridCurrentRow(m_grid) == before && before < 0)
        return;
    rowChanged();
}

void RecordWindow::rowChanged()
{
    m_adding = false;
    afterRowChange();
}

bool RecordWindow::showStepError(const QString &step, const QString &number, const QString &description) const
{
    const QString place = errorPlace(step);
    if (place.isEmpty())
        return false;
    showErrorBox(number, place, description);
    return true;
}

bool RecordWindow::storeSucceeded(const SqlResult &result, bool isUpdate)
{
    if (!result.ok) {
        showDbFailure(QStringLiteral("提交没有取得成功，可能的原因是："), result.error, QStringLiteral("提示"));
        return false;
    }
    if (isUpdate && result.rowsAffected == 0) {
        msgBox(kStaleRecordText, QStringLiteral("提示"), MsgIcon::Warning);
        return false;
    }
    return true;
}

bool RecordWindow::deleteSucceeded(const SqlResult &result)
{
    if (!result.ok) {
        showDbFailure(QStringLiteral("操作没有取得成功，可能的原因是："), result.error, QStringLiteral("提示 "));
        return false;
    }
    if (result.rowsAffected == 0) {
        msgBox(kStaleRecordText, QStringLiteral("提示"), MsgIcon::Warning);
        return false;
    }
    return true;
}

QTabWidget *RecordWindow::createToolbarAndTabs(const QList<ToolButtonDescription> &buttons,
                                               const QStringList &pageCaptions)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(createToolbar(buttons));
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("SSTab1"));
    layout->addWidget(tabs, 1);
    for (const QString &caption : pageCaptions)
        tabs->addTab(new QWidget, caption);
    setTabs(tabs);
    return tabs;
}

SqlStatement RecordWindow::keyForDelete(const RecordBinding &binding, int row) const
{
    const SqlStatement key = binding.keyCondition(row);
    if (key.isEmpty())
        showStepError(ToolKey::Delete, QStringLiteral("0"), QStringLiteral("没有当前记录的主键值"));
    return key;
}

void RecordWindow::appendListRow()
{
    QuietRows quiet(this);
    setGridCurrentRow(m_grid, gridModel(m_grid)->appendRow());
}

int RecordWindow::removeListRow(int row)
{
    GridModel *model = gridModel(m_grid);
    {
        QuietRows quiet(this);
        model->removeRowAt(row);
    }
    const int count = model->rowCount();
    moveToRow(count == 0 ? -1 : qMin(row, count - 1));
    return count;
}

bool RecordWindow::storeBoundRecord(RecordBinding &binding, const QString &table, QLineEdit *keyBox, int keyWidth,
                                    const std::function<void(RecordWrite &)> &checks)
{
    if (!writeBoundRecord(binding, table, isAdding(), {}, keyBox, keyWidth, checks))
        return false;
    if (isAdding())
        appendListRow();
    binding.UpdateGridRow();
    const int row = gridCurrentRow(m_grid);
    GridModel *model = gridModel(m_grid);
    for (QWidget *c : binding.controls()) {
        auto *e = qobject_cast<QLineEdit *>(c);
        if (e && c->property(kKindProperty).toString() == kKindNumeric && e->text().trimmed().isEmpty())
            model->setCell(row, tipCaption(c), 0);
    }
    return true;
}

void RecordWindow::closeWindow()
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w)) {
            sub->close();
            return;
        }
    close();
}

bool RecordWindow::hasUnsavedEntry() const
{
    if (m_adding)
        return true;
    const QList<EditableGrid *> grids = findChildren<EditableGrid *>();
    return std::any_of(grids.cbegin(), grids.cend(), [](const EditableGrid *g) { return g->isOpen(); });
}

void RecordWindow::activated()
{
    if (!m_hint.isEmpty())
        if (WindowHost *host = windowHost()) {
            const QString before = host->currentHint();
            if (!m_hintShown || before != m_hint)
                m_hintBefore = before;
            host->setHint(m_hint);
            m_hintShown = true;
        }
    QWidget *const focusBefore = QApplication::focusWidget();
    readstate::readAgainUnread(this);
    onActivate();
    // The frame clears the focus when another child window is activated, and gives it back to
    // the first control of its chain (a tab bar, say), not to the one the user left. Unless the
    // window moved the focus itself, it goes back there. As a window activation, so that a box
    // that asks on entry or drops its list does not take it for a new visit.
    QWidget *last = m_lastFocus;
    QWidget *now = QApplication::focusWidget();
    if (last && now != last && now == focusBefore && isAncestorOf(last) && last->isVisible() && last->isEnabled())
        last->setFocus(Qt::ActiveWindowFocusReason);
}

void RecordWindow::takeHintAway()
{
    if (!m_hintShown)
        return;
    m_hintShown = false;
    if (WindowHost *host = windowHost()) {
        // Only when the panel still shows this window's hint: another window may have put
        // its own there since.
        const QString now = host->currentHint();
        if (now.isEmpty() || now == m_hint)
            host->setHint(m_hintBefore);
    }
}

void RecordWindow::closeEvent(QCloseEvent *event)
{
    // A window always closes (the sign-in closes every window for the next operator): a
    // pending row is stored when it passes its checks and dropped when it does not.
    settleGrids(this);
    QWidget::closeEvent(event);
    if (event->isAccepted())
        takeHintAway();
}
