/*
 * Calls each area's window registration in a fixed order, once per process; runFairdex calls it
 * after making the QApplication and before startFairdex.
 */
#include "app/AllWindows.h"
#include "activities/Windows.h"
#include "codes/Windows.h"
#include "companies/Windows.h"
#include "fairs/Windows.h"
#include "invitations/Windows.h"
#include "operators/Windows.h"
#include "receipts/Windows.h"
#include "reports/Windows.h"
#include "shell/Windows.h"
#include "visitors/Windows.h"

void registerAllWindows()
{
    static bool done = false;
    if (done)
        return;
    // The flag is set before any area registers, so a repeated call returns at once and no area
    // registers twice.
    done = true;
    registerShellWindows();
    registerCodesWindows();
    registerFairsWindows();
    registerCompaniesWindows();
    registerActivitiesWindows();
    registerReceiptsWindows();
    registerInvitationsWindows();
    registerVisitorsWindows();
    registerReportsWindows();
    registerOperatorsWindows();
}
