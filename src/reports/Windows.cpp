/*
 * Registers the four report windows under their object names, each with a factory that builds a
 * new, parentless window when the host asks for that name.
 */
#include "reports/Windows.h"
#include "reports/frmActiveQuery.h"
#include "reports/frmQueryActiveTotal.h"
#include "reports/frmQueryFairTotal.h"
#include "reports/frmResourceQuery.h"
#include "ui/WindowHost.h"

void registerReportsWindows()
{
    registerWindow(QStringLiteral("frmQueryFairTotal"), [] { return new frmQueryFairTotal; });
    registerWindow(QStringLiteral("frmActiveQuery"), [] { return new frmActiveQuery; });
    registerWindow(QStringLiteral("frmResourceQuery"), [] { return new frmResourceQuery; });

    registerWindow(QStringLiteral("frmQueryActiveTotal"), [] { return new frmQueryActiveTotal; });
}
