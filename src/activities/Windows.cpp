#include "activities/Windows.h"
#include "core/WindowHost.h"

void registerActivitiesWindows()
{
}
