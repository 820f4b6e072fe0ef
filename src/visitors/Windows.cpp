#include "visitors/Windows.h"
#include "ui/WindowHost.h"

void registerVisitorsWindows()
{
}
