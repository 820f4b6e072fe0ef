#include "invitations/Windows.h"
#include "core/WindowHost.h"

void registerInvitationsWindows()
{
}
