/*
 * Registers the operator rights window with the window host under its object name.
 */
#include "operators/Windows.h"
#include "operators/frmOperatorPurview.h"
#include "ui/WindowHost.h"

void registerOperatorsWindows()
{
    registerWindow(QStringLiteral("frmOperatorPurview"), [] { return new frmOperatorPurview; });
}
