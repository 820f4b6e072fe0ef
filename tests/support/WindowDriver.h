#pragma once
#include "platform/Dialogs.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;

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

    // Grid cells as shown, by row and column caption.
    int rowCount(const QString &gridName) const;
    QString cell(const QString &gridName, int row, const QString &caption) const;

    // The messages shown so far (text only), and a check that the last one shown had this
    // text, title and icon.
    static QStringList messages();
    static void expectMessage(const QString &text, const QString &title, MsgIcon icon);

    // ---- Real clicks for the picker and placement tests ----
    // A mouse click on the toolbar button of the key, so that the focus leaves the open
    // editor as it does for a user. Fails when the button is missing, hidden or disabled.
    void clickToolbarButton(const QString &key);

private:
    QPointer<QWidget> m_window;
};
