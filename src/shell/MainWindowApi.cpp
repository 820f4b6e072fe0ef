/*
 * Holds the process-wide main-window interface pointer, null until set.
 */
#include "shell/MainWindowApi.h"

namespace {
// Starts null, so mainWindowApi returns nullptr until setMainWindowApi is called; a later call
// replaces the earlier pointer without deleting it.
MainWindowApi *gApi = nullptr;
}

MainWindowApi *mainWindowApi()
{
    return gApi;
}

void setMainWindowApi(MainWindowApi *api)
{
    gApi = api;
}
