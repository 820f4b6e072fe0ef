#pragma once
#include <QCursor>
#include <QList>

// Sends the requests queued for the display (a pointer change, a drawing) at once. Long work
// blocks the event loop, which would otherwise send them only once the work is over.
void flushDisplay();

// The usual pointer while the object lives, whatever hourglasses are up; the same pointers
// again afterwards. Every box that waits for the user (a message, a question, a file dialog)
// is shown under it by the dialogs layer: the hourglass is never over a box waiting for 确定.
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
