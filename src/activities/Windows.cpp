/*
 * Registers the company-activity window by name with a factory that creates it.
 */
#include "activities/Windows.h"
#include "activities/frmCompanyActive.h"
#include "ui/WindowHost.h"

void registerActivitiesWindows()
{
    registerWindow(QStringLiteral("frmCompanyActive"), [] { return new frmCompanyActive; });
}
