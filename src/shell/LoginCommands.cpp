/*
 * Runs the sign-in, password and organisation-details dialogs modally on the stack; only the
 * sign-in reports whether the user accepted it.
 */
#include "shell/SystemCommands.h"
#include "shell/frmLogin.h"
#include "shell/frmPassword.h"
#include "shell/frmRegister.h"

// Sign-in, password change and organisation details.
bool runLoginDialog(QWidget *parent)
{
    frmLogin dlg(parent);
    return dlg.exec() == QDialog::Accepted;
}

void runPasswordDialog(QWidget *parent)
{
    frmPassword dlg(parent);
    dlg.exec();
}

void runRegisterDialog(QWidget *parent)
{
    frmRegister dlg(parent);
    dlg.exec();
}
