#pragma once
#include <QCoreApplication>
#include <QGuiApplication>

// The hourglass for as long as the object lives (or until release()), the usual pointer again
// on every way out. Nothing happens without a GUI application (the command-line tools).
class WaitCursor
{
public:
    WaitCursor() : m_active(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (m_active)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor() { release(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

    // The usual pointer again before the end of the scope (before a message box, say).
    void release()
    {
        if (m_active)
            QGuiApplication::restoreOverrideCursor();
        m_active = false;
    }

private:
    bool m_active = false;
};
