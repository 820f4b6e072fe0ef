#include "fairs/Windows.h"
#include "ui/WindowHost.h"

void registerFairsWindows()
{
}
