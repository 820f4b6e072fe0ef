/*
 * Test helper that drives one window by the object names of its controls. It offers two kinds of
 * input. Direct calls (type, click, toolbar) act on the widgets and need no shown window. Real
 * input (clickToolbar, mouseClick, the cell, popup and tab clicks, typeText) first goes through
 * ensureShown, checks with reachable() that a user could hit the point, clicks its centre, then
 * settles the event queue. Every problem goes through fail(), and the method then returns without
 * acting. The window is held in a QPointer, so a destroyed window reads as null and fails as
 * "gone".
 */
#include "support/WindowDriver.h"
#include "support/ScriptedDialogs.h"

#include "codes/TreeCombo.h"
#include "ui/GridModel.h"
#include "ui/WindowHost.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {
// Records a failure of the running test against this file, not the caller's line. qFail does not
// leave the test function, so every caller returns on its own right after it.
void fail(const QString &what)
{
    QTest::qFail(qPrintable(what), __FILE__, __LINE__);
}
// Whether a user could click this point of the widget: shown, enabled, and the point inside
// every parent up to the window (a child reaching outside its parent is cut off there).
bool reachable(QWidget *w, const QPoint &pos, const QString &what)
{
    if (!w || !w->isVisible()) {
        fail(what + QStringLiteral(" is not shown"));
        return false;
    }
    if (!w->isEnabled()) {
        fail(what + QStringLiteral(" is disabled"));
        return false;
    }
    // The walk goes up through the parents, and the window itself is the last one checked. pos is
    // in w's own coordinates and is mapped into each parent in turn. A button whose middle lies at
    // x = 150 inside a parent 100 pixels wide fails at that parent.
    for (QWidget *a = w->parentWidget(); a; a = a->isWindow() ? nullptr : a->parentWidget())
        if (!a->rect().contains(w->mapTo(a, pos))) {
            fail(what + QStringLiteral(" cannot be reached by the mouse (outside its parent %1)").arg(a->objectName()));
            return false;
        }
    return true;
}

QPoint middle(const QWidget *w)
{
    return w->rect().center();
}

// Lets posted events (a focus move, a deferred close, a queued slot) run as they would
// between two user actions.
void settle()
{
    // Two passes, so that events posted while the first pass runs also get their turn before the
    // next step.
    QApplication::processEvents();
    QApplication::processEvents();
}

} // namespace

WindowDriver::WindowDriver(QWidget *window)
    : m_window(window)
{
}

QWidget *WindowDriver::widget(const QString &name) const
{
    if (!m_window) {
        fail(QStringLiteral("the window is gone"));
        return nullptr;
    }
    // The window itself can be named, so a test may address it like any control. findChild then
    // searches all descendants and takes the first match.
    if (m_window->objectName() == name)
        return m_window;
    QWidget *w = m_window->findChild<QWidget *>(name);
    if (!w)
        fail(QStringLiteral("no control named ") + name);
    return w;
}

QAction *WindowDriver::action(const QString &name) const
{
    QAction *a = m_window ? m_window->findChild<QAction *>(name) : nullptr;
    if (!a)
        fail(QStringLiteral("no action named ") + name);
    return a;
}

void WindowDriver::activate()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->window()->activateWindow();
    // Waits up to 30 seconds. On a timeout the test fails, but the window stays shown.
    if (!QTest::qWaitForWindowActive(m_window->window(), 30000))
        fail(QStringLiteral("the window did not become active"));
}

namespace {
// Keys typed into a widget; a character beyond ASCII (a Chinese name) as an input method
// delivers it, a key event with that text.
void typeKeys(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        // An ASCII character goes through keyClick, which turns it into its key code. Any other
        // character goes as Key_unknown carrying the character as its text.
        if (c.unicode() < 0x80)
            QTest::keyClick(target, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}
} // namespace

void WindowDriver::type(const QString &name, const QString &text)
{
    QWidget *w = widget(name);
    if (!w)
        return;
    if (!w->isEnabled()) {
        fail(name + QStringLiteral(" is disabled"));
        return;
    }
    // A combo box that takes no text gets its item set directly. No keys are sent, and a missing
    // item fails the test and leaves the current index as it was.
    if (auto *combo = qobject_cast<QComboBox *>(w); combo && !combo->isEditable()) {
        const int i = combo->findText(text);
        if (i < 0)
            fail(name + QStringLiteral(" has no item ") + text);
        else
            combo->setCurrentIndex(i);
        return;
    }
    // Focus, then select all, so the typed text replaces what was there. An editable combo reaches
    // here and selects its line edit's text.
    w->setFocus();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->selectAll();
    else if (auto *combo = qobject_cast<QComboBox *>(w))
        combo->lineEdit()->selectAll();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        plain->selectAll();
    else if (auto *rich = qobject_cast<QTextEdit *>(w))
        rich->selectAll();
    else {
        fail(name + QStringLiteral(" takes no typing"));
        return;
    }
    // Empty text still changes the control: Delete removes the selected text, so the box ends up
    // empty.
    if (text.isEmpty())
        QTest::keyClick(w, Qt::Key_Delete);
    else
        typeKeys(w, text);
}

void WindowDriver::press(const QString &name, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (QWidget *w = widget(name)) {
        w->setFocus();
        QTest::keyClick(w, key, modifiers);
    }
}

void WindowDriver::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (!m_window)
        return;
    QWidget *top = m_window->window();
    QWidget *focus = QApplication::focusWidget();
    // The key goes to the focused widget only when it sits in this window's top-level window.
    // Otherwise the top-level window takes it.
    QTest::keyClick(focus && focus->window() == top ? focus : top, key, modifiers);
}

void WindowDriver::click(const QString &buttonName)
{
    QWidget *w = widget(buttonName);
    if (!w)
        return;
    if (!w->isEnabled()) {
        fail(buttonName + QStringLiteral(" is disabled"));
        return;
    }
    // Any other widget gets a synthetic mouse click at its centre, which QTest uses when no
    // position is given.
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        button->click(); // also while the window is not shown
    else
        QTest::mouseClick(w, Qt::LeftButton);
}

void WindowDriver::toolbar(const QString &key)
{
    // The window must also be a ToolbarCommands. The command runs through Toolbar1_ButtonClick
    // without any mouse event, so focus and open editors do not see a click.
    auto *commands = dynamic_cast<ToolbarCommands *>(m_window.data());
    if (!commands) {
        fail(QStringLiteral("the window has no toolbar commands"));
        return;
    }
    QAction *button = commands->toolbarButton(key);
    if (!button) {
        fail(QStringLiteral("no toolbar button ") + key);
        return;
    }
    if (!button->isEnabled()) {
        fail(QStringLiteral("the toolbar button ") + key + QStringLiteral(" is disabled"));
        return;
    }
    commands->Toolbar1_ButtonClick(button);
}

bool WindowDriver::toolbarEnabled(const QString &key) const
{
    auto *commands = dynamic_cast<ToolbarCommands *>(m_window.data());
    QAction *button = commands ? commands->toolbarButton(key) : nullptr;
    // False, without failing the test, when the window has no toolbar commands or no button for
    // the key.
    return button && button->isEnabled();
}

int WindowDriver::rowCount(const QString &gridName) const
{
    auto *view = qobject_cast<QAbstractItemView *>(widget(gridName));
    // -1 when the control is not an item view or has no model. A missing control has already
    // failed the test in widget().
    return view && view->model() ? view->model()->rowCount() : -1;
}

QString WindowDriver::cell(const QString &gridName, int row, const QString &caption) const
{
    auto *view = qobject_cast<QAbstractItemView *>(widget(gridName));
    if (!view || !view->model()) {
        fail(gridName + QStringLiteral(" is no grid"));
        return {};
    }
    return cellIndex(view, row, caption).data().toString();
}

QStringList WindowDriver::messages()
{
    return scriptedDialogs().messages();
}

void WindowDriver::expectMessage(const QString &text, const QString &title, MsgIcon icon)
{
    const QList<ScriptedDialogs::Call> &calls = scriptedDialogs().calls;
    // Walks the recorded dialog calls newest first and skips every kind but "message". Only the
    // most recent message is compared, so an earlier matching one does not count.
    for (auto it = calls.crbegin(); it != calls.crend(); ++it) {
        if (it->kind != QLatin1String("message"))
            continue;
        if (it->text != text || it->title != title || it->icon != icon)
            fail(QStringLiteral("the last message was \"%1\" (%2, icon %3), not \"%4\" (%5, icon %6)")
                     .arg(it->text, it->title)
                     .arg(int(it->icon))
                     .arg(text, title)
                     .arg(int(icon)));
        return;
    }
    fail(QStringLiteral("no message was shown; expected \"%1\"").arg(text));
}

bool WindowDriver::ensureShown()
{
    if (!m_window) {
        fail(QStringLiteral("the window is gone"));
        return false;
    }
    // Activates the window when it is hidden or not the active window. The result tells only
    // whether the window is visible; a failed activation has already failed the test.
    if (!m_window->isVisible() || !m_window->window()->isActiveWindow())
        activate();
    return m_window->isVisible();
}

void WindowDriver::clickToolbar(const QString &keyOrCaption)
{
    if (!ensureShown())
        return;
    const QList<QToolBar *> bars = m_window->findChildren<QToolBar *>();
    for (QToolBar *bar : bars)
        for (QAction *a : bar->actions()) {
            // Matches the action's object name or its text. Separators are skipped, and the first
            // match over all toolbars, in findChildren order, is the one clicked.
            if (a->isSeparator() || (a->objectName() != keyOrCaption && a->text() != keyOrCaption))
                continue;
            QWidget *button = bar->widgetForAction(a);
            // A disabled action fails here, before reachability is checked, so the message names
            // the real cause.
            if (!a->isEnabled()) {
                fail(QStringLiteral("the toolbar button ") + keyOrCaption + QStringLiteral(" is disabled"));
                return;
            }
            if (!button || !reachable(button, middle(button), QStringLiteral("the toolbar button ") + keyOrCaption))
                return;
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, middle(button));
            settle();
            return;
        }
    fail(QStringLiteral("no toolbar button ") + keyOrCaption);
}

void WindowDriver::mouseClick(const QString &name)
{
    if (!ensureShown())
        return;
    QWidget *w = widget(name);
    if (!w || !reachable(w, middle(w), name))
        return;
    // The middle of a spin box (a date box) is its text, a box of its own that takes the click
    // (the spin box itself would read a click there as one on its step-down button).
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(w); spin && spin->findChild<QLineEdit *>()) {
        QLineEdit *text = spin->findChild<QLineEdit *>();
        // The spin box's centre is mapped into the line edit's coordinates, so the click lands on
        // the same screen point.
        QTest::mouseClick(text, Qt::LeftButton, Qt::NoModifier, text->mapFrom(spin, middle(spin)));
        settle();
        return;
    }
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, middle(w));
    settle();
}

void WindowDriver::typeText(const QString &text)
{
    if (!ensureShown())
        return;
    QWidget *focus = QApplication::focusWidget();
    if (!focus) {
        fail(QStringLiteral("nothing has the focus to type \"%1\" into").arg(text));
        return;
    }
    // Key by key to whatever has the focus then.
    for (const QChar c : text) {
        // The focus is read again for each character, because a key may move it to another
        // control. Typing stops silently when nothing has the focus any more.
        QWidget *target = QApplication::focusWidget();
        if (!target)
            break;
        typeKeys(target, QString(c));
    }
    settle();
}

QString WindowDriver::focusName() const
{
    QWidget *focus = QApplication::focusWidget();
    // Empty when the focus lies outside this window, so a test can tell that a dialog or another
    // window took it.
    if (!focus || !m_window || (focus != m_window && !m_window->isAncestorOf(focus)))
        return {};
    return focus->objectName();
}

QModelIndex WindowDriver::cellIndex(QAbstractItemView *view, int row, const QString &caption) const
{
    const QAbstractItemModel *model = view->model();
    // The first column whose horizontal header text equals the caption wins. The row is checked
    // only after the column is found. With three rows, row 3 fails as "has no row 3", and row -1
    // fails the same way.
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == caption) {
            if (row < 0 || row >= model->rowCount()) {
                fail(QStringLiteral("%1 has no row %2").arg(view->objectName()).arg(row));
                return {};
            }
            return model->index(row, c);
        }
    fail(view->objectName() + QStringLiteral(" has no column ") + caption);
    return {};
}

QAbstractItemView *WindowDriver::cellTarget(const QString &gridName, int row, const QString &caption, QPoint *at)
{
    if (!ensureShown())
        return nullptr;
    auto *view = qobject_cast<QAbstractItemView *>(widget(gridName));
    if (!view) {
        fail(gridName + QStringLiteral(" is no grid"));
        return nullptr;
    }
    const QModelIndex index = cellIndex(view, row, caption);
    if (!index.isValid())
        return nullptr;
    // Scrolling first puts the cell inside the viewport, so its visual rectangle gives a point
    // that can be clicked. *at is in viewport coordinates and is written only for a valid index.
    view->scrollTo(index);
    *at = view->visualRect(index).center();
    return reachable(view->viewport(), *at, gridName) ? view : nullptr;
}

void WindowDriver::clickCell(const QString &gridName, int row, const QString &caption)
{
    QPoint at;
    QAbstractItemView *view = cellTarget(gridName, row, caption, &at);
    if (!view)
        return;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    settle();
}

void WindowDriver::clickHeader(const QString &gridName, const QString &caption)
{
    QPoint at;
    // cellTarget is used with row 0 to find the grid and the column, so a grid with no rows fails
    // before its header can be clicked.
    QAbstractItemView *view = cellTarget(gridName, 0, caption, &at);
    auto *table = qobject_cast<QTableView *>(view);
    if (!table)
        return;
    QHeaderView *header = table->horizontalHeader();
    const int column = cellIndex(view, 0, caption).column();
    // The section's centre in the header viewport. A section at position 120 that is 80 wide is
    // clicked at x = 160, at half the header's height.
    at = QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    if (!reachable(header->viewport(), at, gridName))
        return;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    settle();
}

bool WindowDriver::clickRow(const QString &gridName, const QString &value)
{
    // Looked up without widget(), so a missing grid gives false rather than a failed test.
    auto *view = m_window ? m_window->findChild<QTableView *>(gridName) : nullptr;
    if (!view)
        return false;
    GridModel *m = gridModel(view);
    // Compares the trimmed text of column 0 row by row. The first match is clicked in the column
    // of the first caption.
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->cellText(r, 0).trimmed() == value) {
            clickCell(gridName, r, m->captions().value(0));
            return true;
        }
    return false;
}

void WindowDriver::doubleClickCell(const QString &gridName, int row, const QString &caption)
{
    QPoint at;
    QAbstractItemView *view = cellTarget(gridName, row, caption, &at);
    if (!view)
        return;
    // A user's double-click: a click (which moves the current cell), then the second press
    // that Qt reports as the double-click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    settle();
}

void WindowDriver::choosePopupItem(QWidget *owner, const QString &itemText)
{
    if (auto *tree = qobject_cast<TreeCombo *>(owner)) {
        QToolButton *drop = nullptr;
        // The last direct QToolButton child of the picker is taken as its drop button.
        for (QToolButton *b : tree->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
            drop = b;
        if (!drop || !reachable(drop, middle(drop), QStringLiteral("the drop button of ") + owner->objectName()))
            return;
        QTest::mouseClick(drop, Qt::LeftButton, Qt::NoModifier, middle(drop));
        settle();
        QTreeWidget *nodes = tree->tree();
        QTreeWidgetItem *found = nullptr;
        for (QTreeWidgetItemIterator it(nodes); *it && !found; ++it) {
            const QString t = (*it)->text(0);
            // A node matches by its whole text or by a space-separated ending, so a node "01 Cash"
            // is found by "Cash". The first match in iterator order wins.
            if (t == itemText || t.endsWith(QLatin1Char(' ') + itemText))
                found = *it;
        }
        if (!found) {
            fail(owner->objectName() + QStringLiteral(" has no node ") + itemText);
            return;
        }
        // Every ancestor is expanded, otherwise the node has no visual rectangle to click.
        for (QTreeWidgetItem *p = found->parent(); p; p = p->parent())
            p->setExpanded(true);
        nodes->scrollToItem(found);
        const QPoint at = nodes->visualItemRect(found).center();
        if (!reachable(nodes->viewport(), at, QStringLiteral("the tree of ") + owner->objectName()))
            return;
        // A click that makes the node current, then the double-click that the picker takes as the
        // choice.
        QTest::mouseClick(nodes->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(nodes->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
        return;
    }
    auto *combo = qobject_cast<QComboBox *>(owner);
    if (!combo) {
        fail(owner->objectName() + QStringLiteral(" has no popup to choose from"));
        return;
    }
    // A list read when it first drops down has its items once it has been opened.
    const auto openList = [&] {
        if (!reachable(combo, middle(combo), owner->objectName()))
            return false;
        // An editable combo opens its list from its arrow, at the right end.
        const QPoint arrow = combo->isEditable() ? QPoint(combo->width() - 6, combo->height() / 2) : middle(combo);
        QTest::mouseClick(combo, Qt::LeftButton, Qt::NoModifier, arrow);
        settle();
        return true;
    };
    int i = combo->findText(itemText);
    // The list is opened only when the item is not known yet and the list is not already showing.
    if (i < 0 && !combo->view()->isVisible()) {
        if (!openList())
            return;
        i = combo->findText(itemText);
    }
    if (i < 0) {
        fail(owner->objectName() + QStringLiteral(" has no item ") + itemText);
        return;
    }
    // A user whose click on the list came too soon after it opened (the combo takes no release
    // within a double-click time of the opening) clicks again.
    for (int attempt = 0; attempt < 3 && combo->currentIndex() != i; ++attempt) {
        if (!combo->view()->isVisible() && !openList())
            return;
        QAbstractItemView *list = combo->view();
        // Waits out the double-click interval plus 20 ms after the list opens, so the click's
        // release is not ignored.
        QTest::qWait(QApplication::doubleClickInterval() + 20);
        if (!list->isVisible()) {
            fail(QStringLiteral("the list of ") + owner->objectName() + QStringLiteral(" did not open"));
            return;
        }
        // The index is built in the combo's model column and root, the same place the list view
        // shows.
        const QModelIndex index = combo->model()->index(i, combo->modelColumn(), combo->rootModelIndex());
        list->scrollTo(index);
        // A long list lays its items out in batches: the item is clickable once it has its place
        // (reachable() below says so when it never gets one).
        (void)QTest::qWaitFor([&] { return list->viewport()->rect().contains(list->visualRect(index).center()); }, 2000);
        const QPoint at = list->visualRect(index).center();
        if (!reachable(list->viewport(), at, QStringLiteral("the list of ") + owner->objectName()))
            return;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }
    // Fails with the text actually chosen when three attempts did not select the item.
    if (combo->currentIndex() != i)
        fail(QStringLiteral("the click on %1 in the list of %2 chose \"%3\"").arg(itemText, owner->objectName(), combo->currentText()));
}

void WindowDriver::choose(const QString &name, const QString &itemText)
{
    if (!ensureShown())
        return;
    if (QWidget *w = widget(name))
        choosePopupItem(w, itemText);
}

void WindowDriver::chooseInCell(const QString &gridName, int row, const QString &caption, const QString &itemText)
{
    if (!ensureShown())
        return;
    auto *view = qobject_cast<QAbstractItemView *>(widget(gridName));
    if (!view) {
        fail(gridName + QStringLiteral(" is no grid"));
        return;
    }
    const QModelIndex index = cellIndex(view, row, caption);
    if (!index.isValid())
        return;
    // An editor already open on the cell is used as it is. Only when there is none does a
    // double-click open one.
    QWidget *editor = view->indexWidget(index);
    if (!editor) {
        doubleClickCell(gridName, row, caption);
        editor = view->indexWidget(index);
    }
    if (!editor) {
        fail(QStringLiteral("the cell %1 of row %2 of %3 opens no editor").arg(caption).arg(row).arg(gridName));
        return;
    }
    choosePopupItem(editor, itemText);
}

void WindowDriver::clickTab(const QString &tabsName, const QString &caption)
{
    if (!ensureShown())
        return;
    auto *tabs = qobject_cast<QTabWidget *>(widget(tabsName));
    if (!tabs) {
        fail(tabsName + QStringLiteral(" is no tab control"));
        return;
    }
    QTabBar *bar = tabs->tabBar();
    // The first tab whose caption matches exactly is clicked at the centre of its rectangle.
    for (int i = 0; i < bar->count(); ++i)
        if (bar->tabText(i) == caption) {
            const QPoint at = bar->tabRect(i).center();
            if (!reachable(bar, at, QStringLiteral("the tab ") + caption))
                return;
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, at);
            settle();
            return;
        }
    fail(tabsName + QStringLiteral(" has no tab ") + caption);
}
