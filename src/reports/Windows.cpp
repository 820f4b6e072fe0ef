#include "reports/Windows.h"
#include "core/WindowHost.h"

void registerReportsWindows()
{
}
