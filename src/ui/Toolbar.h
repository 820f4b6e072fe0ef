#pragma once
#include <QString>
#include <QList>

class QAction;
class QToolBar;
class QWidget;

// The keys of the standard toolbar buttons (each button's objectName).
namespace ToolKey {
inline const QString New = QStringLiteral("new");
inline const QString Undo = QStringLiteral("undo");
inline const QString Save = QStringLiteral("save");
inline const QString Delete = QStringLiteral("delete");
inline const QString Refresh = QStringLiteral("refresh");
inline const QString Print = QStringLiteral("print");
inline const QString Help = QStringLiteral("help");
inline const QString Return = QStringLiteral("return");
inline const QString Cut = QStringLiteral("cut");
inline const QString Paste = QStringLiteral("paste");
inline const QString MoveFirst = QStringLiteral("MoveFirst");
inline const QString MovePrevious = QStringLiteral("MovePrevious");
inline const QString MoveNext = QStringLiteral("MoveNext");
inline const QString MoveLast = QStringLiteral("MoveLast");
} // namespace ToolKey

// A window's command toolbar "Toolbar1": one QAction per button, its objectName the
// button's key ("new", "save", ...). An empty key makes a separator.
struct ToolButtonDescription
{
    QString key;
    QString caption;
    QString tip;
};

QToolBar *makeToolbar(QWidget *parent, const QList<ToolButtonDescription> &buttons);
// The button of the key, or nullptr.
QAction *toolbarButton(const QToolBar *bar, const QString &key);
// Enables or disables the buttons themselves (a disabled QToolBar leaves its actions live).
void setToolbarEnabled(QToolBar *bar, bool enabled);

// The standard record-window set: new, undo, save, delete, refresh, print, help, return,
// with their tips ("增加新记录", ...). With `withMoves` the four record moves "MoveFirst",
// "MovePrevious", "MoveNext", "MoveLast" ("第一条", "前一条", "下一条", "最后一条") come first.
QList<ToolButtonDescription> standardToolButtons(bool withMoves = false);
