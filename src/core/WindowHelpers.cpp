/*
 * Shared window helpers: KeyHandler reports every key as unhandled, and the other two calls change
 * nothing.
 */
#include "core/WindowHelpers.h"

bool KeyHandler(QWidget *, QKeyEvent *)
{
    return false;
}

void installKeyHandler(QWidget *) {}
void BringToFront(QWidget *) {}
