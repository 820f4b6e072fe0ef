/*
 * Runs the account-set list dialog modally and hands backup and restore to the core routines,
 * ignoring the parent.
 */
#include "shell/SystemCommands.h"
#include "core/Backup.h"
#include "shell/frmSuitList.h"

// Account sets, backup and restore.
void runSuitListDialog(QWidget *parent)
{
    frmSuitList window(parent);
    window.exec();
}

void runBackup(QWidget *)
{
    BackupDatabase();
}

void runRestore(QWidget *)
{
    RestoreDatabase();
}
