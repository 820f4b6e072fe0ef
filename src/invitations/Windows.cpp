/*
 * Registers the invitation windows by name, each with a factory that creates a frmSample or
 * frmInvite.
 */
#include "invitations/Windows.h"
#include "invitations/frmInvite.h"
#include "invitations/frmSample.h"
#include "ui/WindowHost.h"

void registerInvitationsWindows()
{
    registerWindow(QStringLiteral("frmSample"), [] { return new frmSample; });
    registerWindow(QStringLiteral("frmInvite"), [] { return new frmInvite; });
}
