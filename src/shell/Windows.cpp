#include "shell/Windows.h"
#include "core/WindowHost.h"

void registerShellWindows()
{
}
