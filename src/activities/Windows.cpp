#include "activities/Windows.h"
#include "ui/WindowHost.h"

void registerActivitiesWindows()
{
}
