#include "invitations/Windows.h"
#include "invitations/frmSample.h"
#include "ui/WindowHost.h"

void registerInvitationsWindows()
{
    registerWindow(QStringLiteral("frmSample"), [] { return new frmSample; });
}
