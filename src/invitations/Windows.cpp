#include "invitations/Windows.h"
#include "ui/WindowHost.h"

void registerInvitationsWindows()
{
}
