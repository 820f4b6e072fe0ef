#include "codes/Windows.h"
#include "ui/WindowHost.h"

// Each family of windows registers itself from its own file.
void registerFlatListWindows();
void registerCodeTreeWindows();

void registerCodesWindows()
{
    registerFlatListWindows();
    registerCodeTreeWindows();
}
