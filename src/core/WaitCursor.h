#pragma once
#include "platform/UsualPointer.h"

// The hourglass for as long as the object lives (or until release()), the usual pointer again
// on every way out. Nothing happens without a GUI application (the command-line tools).
// The hourglass reaches the screen before the work that follows starts: long work blocks the
// event loop, which would otherwise hand the pointer to the display only once the work is over.
// A window just opened, still unpainted, is painted as it stands once the work has lasted a
// moment (stillWorking()): a short fill is painted once, filled, and a long one shows its frame
// instead of a grey area while it runs.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor() { release(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

    // The usual pointer again before the end of the scope. (A message box needs no release: the
    // dialogs layer takes every hourglass down while a box waits for the user.)
    void release();

    // Hands the screen what waits to be shown, without the event loop: the windows' pending
    // paints are done and the requests queued for the display (a pointer change, a drawing) are
    // sent to it. No input is read and no other event is delivered, so nothing re-enters the
    // window that is busy.
    static void showNow();

    // Called now and then by long work (the row reader, every thousand rows): while an hourglass
    // is up and has been for a moment, the pending paints are done, once per wait.
    static void stillWorking();

    // Called often by a wait in which nothing arrives (a statement the server has not answered
    // yet): while an hourglass is up and has been for a moment, the pending paints are done,
    // again and again (at most every tenth of a second), for as long as the wait lasts.
    static void stillWaiting();

    // Whether an hourglass is up now. Safe to ask from another thread (a measurement that
    // watches the pointer while the program works).
    static bool isUp();

private:
    bool m_active = false;
};
