/*
 * Registers frmPersonal's factory so the main window's menus can open it by class name.
 */
#include "visitors/Windows.h"
#include "visitors/frmPersonal.h"
#include "ui/WindowHost.h"

void registerVisitorsWindows()
{
    registerWindow(QStringLiteral("frmPersonal"), [] { return new frmPersonal; });
}
