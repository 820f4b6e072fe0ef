/*
 * Registers, under the name "frmCompany", a factory that returns a new frmCompany each time it is
 * called.
 */
#include "companies/Windows.h"
#include "companies/frmCompany.h"
#include "ui/WindowHost.h"

void registerCompaniesWindows()
{
    registerWindow(QStringLiteral("frmCompany"), [] { return new frmCompany; });
}
