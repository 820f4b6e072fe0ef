#include "companies/Windows.h"
#include "core/WindowHost.h"

void registerCompaniesWindows()
{
}
