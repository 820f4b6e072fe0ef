#include "operators/Windows.h"
#include "ui/WindowHost.h"

void registerOperatorsWindows()
{
}
