#pragma once
class QKeyEvent;
class QWidget;

// The shared key handling of the windows: Enter and Down move to the next control, Up to
// the previous one, F1 opens the active window's help topic. Returns true when handled.
bool KeyHandler(QWidget *window, QKeyEvent *event);
// Makes a window pass its controls' keys to KeyHandler.
void installKeyHandler(QWidget *window);
// Activates and raises a child window.
void BringToFront(QWidget *window);
