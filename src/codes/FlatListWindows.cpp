/*
 * Adds three window factories to the host's registry, each keyed by its class name and building a
 * new window on every call.
 */
#include "codes/frmBusiness.h"
#include "codes/frmCompanyClass.h"
#include "codes/frmScene.h"
#include "ui/WindowHost.h"

// Venues, company levels and business natures.
void registerFlatListWindows()
{
    registerWindow(QStringLiteral("frmScene"), [] { return new frmScene; });
    registerWindow(QStringLiteral("frmCompanyClass"), [] { return new frmCompanyClass; });
    registerWindow(QStringLiteral("frmBusiness"), [] { return new frmBusiness; });
}
