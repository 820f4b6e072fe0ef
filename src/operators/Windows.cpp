#include "operators/Windows.h"
#include "core/WindowHost.h"

void registerOperatorsWindows()
{
}
