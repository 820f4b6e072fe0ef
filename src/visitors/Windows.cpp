#include "visitors/Windows.h"
#include "core/WindowHost.h"

void registerVisitorsWindows()
{
}
