#include "core/WaitCursor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <dlfcn.h>

namespace {
bool hasScreen()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

// The requests Qt queued on its display connection go out when the event loop next waits; a
// blocking fill must send them itself. The display library is the one Qt's own X11 support
// already loaded (looked up, not linked, so the program needs it only where X11 is used).
void flushDisplay()
{
#if QT_CONFIG(xcb)
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    using Flush = int (*)(xcb_connection_t *);
    static const Flush flush = [] {
        void *lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        return lib ? reinterpret_cast<Flush>(dlsym(lib, "xcb_flush")) : Flush(nullptr);
    }();
    if (flush)
        flush(x11->connection());
#endif
}
// The hourglasses up, and when the outermost went up: the windows are painted once during a
// wait that lasts longer than a fill a user takes as immediate.
int hourglasses = 0;
bool paintedThisWait = false;
QElapsedTimer waiting;
constexpr qint64 kPaintAfterMs = 150;
} // namespace

WaitCursor::WaitCursor() : m_active(hasScreen())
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

void WaitCursor::stillWorking()
{
    if (hourglasses == 0 || paintedThisWait || waiting.elapsed() < kPaintAfterMs)
        return;
    paintedThisWait = true;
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

NoWaitCursor::NoWaitCursor()
{
    if (!hasScreen())
        return;
    while (const QCursor *c = QGuiApplication::overrideCursor()) {
        m_saved.append(*c);
        QGuiApplication::restoreOverrideCursor();
    }
    if (!m_saved.isEmpty())
        flushDisplay();
}

NoWaitCursor::~NoWaitCursor()
{
    for (qsizetype i = m_saved.size() - 1; i >= 0; --i)
        QGuiApplication::setOverrideCursor(m_saved.at(i));
}
