/*
 * Registers the two receipts windows by name, each with a lambda that creates a new instance.
 */
#include "receipts/Windows.h"
#include "receipts/frmCharge.h"
#include "receipts/frmQueryCharge.h"
#include "ui/WindowHost.h"

void registerReceiptsWindows()
{
    // The name matches the object name that frmCharge's constructor sets on itself.
    registerWindow(QStringLiteral("frmCharge"), [] { return new frmCharge; });
    registerWindow(QStringLiteral("frmQueryCharge"), [] { return new frmQueryCharge; });
}
