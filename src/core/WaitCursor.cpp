#include "core/WaitCursor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QThread>

#include <atomic>

namespace {
bool hasScreen()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

// The pointer and the windows belong to the application's thread.
bool onScreenThread()
{
    return hasScreen() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The hourglasses up, and when the outermost went up: the windows are painted once during a
// wait that lasts longer than a fill a user takes as immediate.
std::atomic<int> hourglasses = 0;
bool paintedThisWait = false;
QElapsedTimer waiting;
QElapsedTimer sincePaint;
constexpr qint64 kPaintAfterMs = 150;
constexpr qint64 kRepaintEveryMs = 100;
} // namespace

WaitCursor::WaitCursor() : m_active(onScreenThread())
{
    if (!m_active)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    flushDisplay();
    if (hourglasses++ == 0) {
        waiting.start();
        paintedThisWait = false;
    }
}

void WaitCursor::release()
{
    if (m_active) {
        QGuiApplication::restoreOverrideCursor();
        // The usual pointer at once too: what follows may still block (a message box does not).
        flushDisplay();
        --hourglasses;
    }
    m_active = false;
}

bool WaitCursor::isUp()
{
    return hourglasses.load() > 0;
}

void WaitCursor::stillWorking()
{
    if (hourglasses == 0 || paintedThisWait || waiting.elapsed() < kPaintAfterMs)
        return;
    paintedThisWait = true;
    showNow();
}

void WaitCursor::stillWaiting()
{
    if (hourglasses == 0 || !onScreenThread() || waiting.elapsed() < kPaintAfterMs
        || (paintedThisWait && sincePaint.isValid() && sincePaint.elapsed() < kRepaintEveryMs))
        return;
    paintedThisWait = true;
    sincePaint.start();
    showNow();
}

void WaitCursor::showNow()
{
    if (!hasScreen())
        return;
    // Only paint requests: a window opened just before the work shows its frame and contents
    // as they stand instead of a grey area for as long as the work lasts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    flushDisplay();
}
