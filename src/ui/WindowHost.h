#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;
class QWidget;

// A child window that accepts the main window's forwarded commands: its toolbar
// "Toolbar1" buttons are found by key and run as if clicked.
class ToolbarCommands
{
public:
    virtual ~ToolbarCommands() = default;
    // The button with this key, or nullptr when the toolbar has none.
    virtual QAction *toolbarButton(const QString &key) const = 0;
    virtual void Toolbar1_ButtonClick(QAction *button) = 0;
};

// What child windows ask of the main window.
class WindowHost
{
public:
    virtual ~WindowHost() = default;
    // Shows the one instance of a registered window (creating it when needed) and brings it
    // to the front; nullptr when no such window is registered.
    virtual QWidget *showChild(const QString &className) = 0;
    // The open instance, or nullptr.
    virtual QWidget *findChild(const QString &className) const = 0;
    // Closes every child window in the order they were opened; each stores or drops what it
    // holds under its own close rules. False when one refused to close (it and the windows
    // after it stay open).
    virtual bool closeAllChildren() = 0;
    // The edit menu, which the code-tree windows use as their popup menu.
    virtual QMenu *editMenu() const = 0;
    virtual void setPasteEnabled(bool enabled) = 0;
    // The status bar's hint panel.
    virtual void setHint(const QString &text) = 0;
    // What the hint panel shows now (a host that cannot tell gives empty text).
    virtual QString currentHint() const { return {}; }
};

WindowHost *windowHost();
void setWindowHost(WindowHost *host);

// Child windows register a factory under their class name; the main window's menus show
// them by that name. A name without a factory opens nothing.
using WindowFactory = std::function<QWidget *()>;
void registerWindow(const QString &className, WindowFactory factory);
WindowFactory windowFactory(const QString &className);
// The class names registered, sorted.
QStringList registeredWindows();
