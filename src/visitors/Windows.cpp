#include "visitors/Windows.h"
#include "visitors/frmPersonal.h"
#include "visitors/frmPersonalChart.h"
#include "ui/WindowHost.h"

void registerVisitorsWindows()
{
    registerWindow(QStringLiteral("frmPersonal"), [] { return new frmPersonal; });
    registerWindow(QStringLiteral("frmPersonalChart"), [] { return new frmPersonalChart; });
}
