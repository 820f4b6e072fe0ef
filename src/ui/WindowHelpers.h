#pragma once
class QKeyEvent;
class QWidget;

// The shared key handling of the windows: Enter and Down move to the next control, Up to
// the previous one, F1 opens the window's help topic. Returns true when the key is used up
// (Enter, Down, F1), so that the focused control does not act on it; Up moves the focus
// once the control has had the key and returns false.
bool HandleFormKey(QWidget *window, QKeyEvent *event);
// Makes a window pass its controls' keys to HandleFormKey before the controls see them. A
// control whose dynamic property "keyHandler" is false keeps its keys (an editable grid).
void installKeyHandler(QWidget *window);
// Activates and raises a child window (its MDI subwindow when it has one). It never makes
// the window stay on top.
void BringToFront(QWidget *window);

// The help context number of a window (its "HelpContextID" property; 0 when unset).
void setHelpContext(QWidget *window, int context);
int helpContext(const QWidget *window);
// Opens the window's help topic, as F1 does (the toolbar's "help" command).
void openWindowHelp(QWidget *window);
