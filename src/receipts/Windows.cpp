#include "receipts/Windows.h"
#include "core/WindowHost.h"

void registerReceiptsWindows()
{
}
