#pragma once
#include "platform/Dialogs.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QAbstractItemView;
class QModelIndex;

namespace fxtest {
// The child control of this object name and type. A missing one means the test no longer
// matches the window: the program stops there with the name rather than later on a null.
template<class T = QWidget>
T *child(const QObject *parent, const QString &name)
{
    T *c = parent->findChild<T *>(name);
    if (!c)
        qFatal("no control %s (%s)", qPrintable(name), T::staticMetaObject.className());
    return c;
}
}

// Drives a window as a user would: finds controls by object name, types into them, presses
// keys and toolbar buttons, reads grid cells by row and caption, and checks the messages the
// scripted dialogs recorded. A control that cannot be found or used fails the running test
// (the call then does nothing), so a test reads as a list of steps.
class WindowDriver
{
public:
    explicit WindowDriver(QWidget *window);

    QWidget *window() const { return m_window; }

    // The child of this object name (nullptr and a failed test when there is none).
    QWidget *widget(const QString &name) const;
    QAction *action(const QString &name) const;
    template<class T>
    T *find(const QString &name) const
    {
        return qobject_cast<T *>(widget(name));
    }

    // Shows the window and waits until it is active (key presses need an active window).
    void activate();
    // Replaces a text box's text by typing it, as a user would (editing signals fire). Combo
    // boxes: editable ones take the typed text, others pick the item with that text.
    void type(const QString &name, const QString &text);
    // Puts the focus on the control, then presses the key.
    void press(const QString &name, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Presses the key where the focus is inside the window (the window itself when no child has it).
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void click(const QString &buttonName);
    // Runs the toolbar button of the key through the window's toolbar commands, as the
    // button and the main window's shortcuts do. Fails when the button is missing or disabled.
    void toolbar(const QString &key);
    bool toolbarEnabled(const QString &key) const;

    // Real input, as a user gives it with the mouse and the keyboard. Each shows and activates
    // the window first when it is not shown yet, and fails the test when the target is missing,
    // hidden or disabled.
    //
    // Clicks the toolbar button of this key ("save") or caption ("保存") with the mouse, on the
    // button's own widget, so that the focus and the open editors see what they see for a user.
    void clickToolbar(const QString &keyOrCaption);
    // Clicks a control with the mouse (a text box, a check box, a button) in its middle.
    void mouseClick(const QString &name);
    // Types into the control that has the focus, key by key.
    void typeText(const QString &text);
    // Clicks, or double-clicks (which opens the cell's editor), a grid cell by row and caption.
    void clickCell(const QString &gridName, int row, const QString &caption);
    void doubleClickCell(const QString &gridName, int row, const QString &caption);
    // Clicks a grid's column header of this caption with the mouse.
    void clickHeader(const QString &gridName, const QString &caption);
    // Clicks the list row whose first column shows `value` (trimmed), as the user picks a
    // record; false when no row shows it.
    bool clickRow(const QString &gridName, const QString &value);
    // Chooses the item of this text from the popup of a control: a combo box, a tree picker
    // (its drop button, then a double-click on the node) or, given a grid cell, the cell's
    // drop-down editor (opened by a double-click when it is not open).
    void choose(const QString &name, const QString &itemText);
    void chooseInCell(const QString &gridName, int row, const QString &caption, const QString &itemText);
    // Clicks the tab of this caption on the tab bar of a tab control.
    void clickTab(const QString &tabsName, const QString &caption);
    // The object name of the control that has the focus (empty when none in this window).
    QString focusName() const;

    // Grid cells as shown, by row and column caption.
    int rowCount(const QString &gridName) const;
    QString cell(const QString &gridName, int row, const QString &caption) const;

    // The messages shown so far (text only), and a check that the last one shown had this
    // text, title and icon.
    static QStringList messages();
    static void expectMessage(const QString &text, const QString &title, MsgIcon icon);

private:
    bool ensureShown();
    // The model index of a grid cell by row and caption; invalid (and a
    // failed test) when there is none.
    QModelIndex cellIndex(QAbstractItemView *view, int row, const QString &caption) const;
    // The grid and the centre of its cell, scrolled into view and reachable by a click; null
    // (and a failed test) otherwise.
    QAbstractItemView *cellTarget(const QString &gridName, int row, const QString &caption, QPoint *at);
    void choosePopupItem(QWidget *popupOwner, const QString &itemText);

    QPointer<QWidget> m_window;
};
