#pragma once
#include <QString>
#include <QStringList>

class QPixmap;

// What sign-in and the system windows ask of the main window (beyond WindowHost).
class MainWindowApi
{
public:
    virtual ~MainWindowApi() = default;
    // Menu items are named like the operators' rights columns ("mnuInitActiveClass"...).
    // Enables or disables one item (or a top menu with its shortcuts) by that name.
    virtual void setMenuEnabled(const QString &menuName, bool enabled) = 0;
    // The names of every menu item that a rights column governs.
    virtual QStringList rightsMenuNames() const = 0;
    // Status bar panels 1..4 ("staMDI").
    virtual void setStatusPanel(int panel, const QString &text) = 0;
    // The fair logo shown unscaled as the main window's picture; a null pixmap clears it.
    virtual void setLogo(const QPixmap &picture) = 0;
};

MainWindowApi *mainWindowApi();
void setMainWindowApi(MainWindowApi *api);
