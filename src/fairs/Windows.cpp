/*
 * Registers five window names with registerWindow. Each name is paired with a lambda that creates
 * a new window of that class every time it is called.
 */
#include "fairs/Windows.h"
#include "fairs/FieldDefWindow.h"
#include "fairs/frmActiveClass.h"
#include "fairs/frmActiveResource.h"
#include "fairs/frmFairdex.h"
#include "ui/WindowHost.h"

void registerFairsWindows()
{
    registerWindow(QStringLiteral("frmFairdex"), [] { return new frmFairdex; });
    registerWindow(QStringLiteral("frmActiveClass"), [] { return new frmActiveClass; });
    registerWindow(QStringLiteral("frmActive"), [] { return new frmActive; });
    registerWindow(QStringLiteral("frmResource"), [] { return new frmResource; });
    registerWindow(QStringLiteral("frmActiveResource"), [] { return new frmActiveResource; });
}
