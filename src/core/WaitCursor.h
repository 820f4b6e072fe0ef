#pragma once
#include <QCursor>
#include <QList>

// The hourglass for as long as the object lives (or until release()), the usual pointer again
// on every way out. Nothing happens without a GUI application (the command-line tools).
// The hourglass reaches the screen before the work that follows starts: long work blocks the
// event loop, which would otherwise hand the pointer (and a window just opened, still unpainted)
// to the display only once the work is over.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor() { release(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

    // The usual pointer again before the end of the scope (before a message box, say).
    void release();

    // Hands the screen what waits to be shown, without the event loop: the windows' pending
    // paints are done and the requests queued for the display (a pointer change, a drawing) are
    // sent to it. No input is read and no other event is delivered, so nothing re-enters the
    // window that is busy.
    static void showNow();

private:
    bool m_active = false;
};

// The usual pointer while the object lives, whatever hourglasses are up (a message box in the
// middle of long work never shows one); the same pointers again afterwards.
class NoWaitCursor
{
public:
    NoWaitCursor();
    ~NoWaitCursor();
    NoWaitCursor(const NoWaitCursor &) = delete;
    NoWaitCursor &operator=(const NoWaitCursor &) = delete;

private:
    QList<QCursor> m_saved; // innermost first
};
