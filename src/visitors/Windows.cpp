#include "visitors/Windows.h"
#include "visitors/frmPersonalChart.h"
#include "ui/WindowHost.h"

void registerVisitorsWindows()
{
    registerWindow(QStringLiteral("frmPersonalChart"), [] { return new frmPersonalChart; });
}
