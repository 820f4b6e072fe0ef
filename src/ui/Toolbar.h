#pragma once
#include <QString>
#include <QList>

class QAction;
class QToolBar;
class QWidget;

// A window's command toolbar "Toolbar1": one QAction per button, its objectName the
// button's key ("new", "save", ...). An empty key makes a separator.
struct ToolButtonSpec
{
    QString key;
    QString caption;
    QString tip;
};

QToolBar *makeToolbar(QWidget *parent, const QList<ToolButtonSpec> &buttons);
// The button of the key, or nullptr.
QAction *toolbarButton(const QToolBar *bar, const QString &key);
// Enables or disables the buttons themselves (a disabled QToolBar leaves its actions live).
void setToolbarEnabled(QToolBar *bar, bool enabled);

// The standard record-window set: new, undo, save, delete, refresh, print, help, return.
QList<ToolButtonSpec> standardToolButtons();
