#include "receipts/Windows.h"
#include "ui/WindowHost.h"

void registerReceiptsWindows()
{
}
