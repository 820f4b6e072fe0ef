#include "fairs/Windows.h"
#include "core/WindowHost.h"

void registerFairsWindows()
{
}
