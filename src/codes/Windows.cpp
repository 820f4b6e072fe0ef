#include "codes/Windows.h"
#include "core/WindowHost.h"

// Each family of windows registers itself from its own file.
void registerFlatListWindows();
void registerCodeTreeWindows();

void registerCodesWindows()
{
    registerFlatListWindows();
    registerCodeTreeWindows();
}
