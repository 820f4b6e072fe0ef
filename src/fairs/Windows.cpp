#include "fairs/Windows.h"
#include "fairs/frmFairdex.h"
#include "ui/WindowHost.h"

void registerFairsWindows()
{
    registerWindow(QStringLiteral("frmFairdex"), [] { return new frmFairdex; });
}
