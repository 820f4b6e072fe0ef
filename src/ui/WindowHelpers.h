#pragma once
#include <QObject>
#include <QRect>
#include <QString>
#include <functional>

class QGridLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QComboBox;
class QTableView;
class QWidget;

// The shared key handling of the windows: Enter and Down move to the next control, Up to
// the previous one, F1 opens the window's help topic. Returns true when the key is used up
// (Enter, Down, F1), so that the focused control does not act on it; Up moves the focus
// once the control has had the key and returns false.
bool HandleFormKey(QWidget *window, QKeyEvent *event);
// The key handling of a window without key preview: HandleFormKey only for a key addressed
// to the window itself, none of its controls having the focus. A key that a control leaves
// unused (Enter or Down in a text box, which travel on to the window) keeps its ordinary,
// empty meaning there. For the window's keyPressEvent.
bool HandleOwnFormKey(QWidget *window, QKeyEvent *event);
// Makes a window pass its controls' keys to HandleFormKey before the controls see them. A
// control whose dynamic property "keyHandler" is false keeps its keys (an editable grid).
void installKeyHandler(QWidget *window);
// Runs `onEnter` when Return or Enter is pressed in the widget (an editable combo box: in its
// text box too) and uses the key up, so that neither the widget nor the window's key handling
// moves on with it. The widget is marked to keep its keys from a key preview (installKeyHandler).
void onEnterKey(QWidget *widget, std::function<void()> onEnter);
// Tells, when a control takes the focus, whether the user has come to it from elsewhere in
// its window or the focus is only coming back: from a message box, a popup or another
// program, through the window's activation (which the MDI frame hands on to the control as an
// ordinary focus change). A visit ends when the focus moves to another control of the
// control's window. Made as the control's child; ask from the control's FocusIn.
class FocusVisits : public QObject
{
public:
    explicit FocusVisits(QWidget *control);
    bool isNewVisit() const { return m_away; }

private:
    QWidget *m_control;
    bool m_away = true;
};
// The combo drops its list each time the user comes to it (a new visit, above), not when the
// focus only comes back to it, and on every press of the mouse into it (its text or its drop
// button); the list stays open after the press's release. `fill`, when given, runs first each
// time, told whether a mouse press drops the list: it fills the list or fills it again.
void dropListOnFocus(QComboBox *combo, std::function<void(bool byMouse)> fill = {});
// Marks a child window that opens maximised inside the main window, whatever child is active
// then; windows without the mark open at their own size.
void openMaximised(QWidget *window);
bool opensMaximised(const QWidget *window);
// Activates and raises a child window (its MDI subwindow when it has one). It never makes
// the window stay on top.
void BringToFront(QWidget *window);

// Runs `activated` each time the window becomes the MDI area's active child window (the
// area's subWindowActivated for the window's frame, not Qt's window activation): a dialog or
// message box closing over the window, or the program coming back from another application,
// is no activation. The watch starts when the window is first shown inside an MDI area; when
// it is already the active child then, that counts as its first activation.
void onMdiActivation(QWidget *window, std::function<void()> activated);

// Puts a control with its label in a grid: the label (the control's buddy, made beside it) in
// `column`, the control in the next column across `span` columns. An empty label makes none.
void addLabelled(QGridLayout *grid, const QString &label, QWidget *control, int row, int column, int span = 1);

// A box that shows a value the operator cannot change: read-only, on a grey ground; with
// rightAligned, an amount.
QLineEdit *lockedBox(const QString &name, QWidget *parent, bool rightAligned = false);

// The list grid of a record window: whole rows, one chosen at a time, not edited in place,
// each one text line high; `caption` titles it and heads its printout.
QTableView *makeListGrid(const QString &name, const QString &caption, QWidget *parent);
// A raised caption bar over a grid.
QLabel *captionBar(const QString &text, const QString &name, QWidget *parent);

// The question before a record is deleted, under "提示" with Yes and No; true for Yes.
bool confirmDeletion(const QString &question = QStringLiteral("真的要删除当前数据？"));

// The help context number of a window (its "HelpContextID" property; 0 when unset).
void setHelpContext(QWidget *window, int context);
int helpContext(const QWidget *window);
// Opens the window's help topic, as F1 does (the toolbar's "help" command).
void openWindowHelp(QWidget *window);

// Twips of the window designs to pixels, at 15 twips to a pixel.
constexpr int twips(int t)
{
    return t / 15;
}
inline QRect twips(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}
