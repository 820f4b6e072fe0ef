/*
 * Provides the shell's window registration entry point, whose body does nothing.
 */
#include "shell/Windows.h"
#include "ui/WindowHost.h"

void registerShellWindows()
{
}
