#include "platform/UsualPointer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <dlfcn.h>

namespace {
bool hasScreen()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}
} // namespace

// The display library is the one Qt's own X11 support already loaded (looked up, not linked, so
// the program needs it only where X11 is used).
void flushDisplay()
{
#if QT_CONFIG(xcb)
    if (!hasScreen())
        return;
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
    if (!m_saved.isEmpty())
        flushDisplay();
}
