#include "reports/Windows.h"
#include "ui/WindowHost.h"

void registerReportsWindows()
{
}
