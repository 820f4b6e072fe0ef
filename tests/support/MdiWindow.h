#pragma once
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSize>
#include <QTest>

// A child window in an MDI area beside another child, as the main window holds it. The
// windows load and refresh on the area's change of active child, so activate() moves the
// activation to the other child and back, as the operator switching windows does.
template<class W>
struct MdiWindow
{
    QMdiArea area;
    W *w;
    QMdiSubWindow *sub = nullptr;
    QMdiSubWindow *other = nullptr;
    bool exposed = false;

    // Shows the area at this size and, unless told not to, activates the window.
    explicit MdiWindow(W *window = new W, QSize size = QSize(1400, 900), bool activated = true)
        : w(window)
    {
        sub = area.addSubWindow(w);
        other = area.addSubWindow(new QWidget);
        if (size.isValid())
            area.resize(size);
        area.show();
        exposed = QTest::qWaitForWindowExposed(&area, 30000);
        if (activated)
            activate();
    }
    void activate()
    {
        area.setActiveSubWindow(other);
        area.setActiveSubWindow(sub);
    }
    // What is no activation: a window opens over the area and closes again, and the program
    // gets the focus back. False when that window could not be shown.
    bool coverAndReturn()
    {
        {
            QWidget dialog;
            dialog.show();
            if (!QTest::qWaitForWindowExposed(&dialog, 30000))
                return false;
            dialog.activateWindow();
        }
        area.activateWindow();
        QApplication::processEvents();
        return true;
    }
};
