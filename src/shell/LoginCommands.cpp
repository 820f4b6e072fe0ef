#include "shell/SystemCommands.h"

// Sign-in, password change and organisation details.
bool runLoginDialog(QWidget *)
{
    return false;
}

void runPasswordDialog(QWidget *) {}
void runRegisterDialog(QWidget *) {}
