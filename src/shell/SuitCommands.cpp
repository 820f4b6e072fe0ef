#include "shell/SystemCommands.h"

// Account sets, backup and restore.
void runSuitListDialog(QWidget *) {}
void runBackup(QWidget *) {}
void runRestore(QWidget *) {}
