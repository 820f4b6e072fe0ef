#include "companies/Windows.h"
#include "ui/WindowHost.h"

void registerCompaniesWindows()
{
}
