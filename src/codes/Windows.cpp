#include "codes/Windows.h"
#include "core/WindowHost.h"

void registerCodesWindows()
{
}
