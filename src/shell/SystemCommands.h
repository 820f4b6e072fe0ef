#pragma once
class QWidget;

// The system menu's modal dialogs, opened by the main window.
// Sign-in: returns true when an operator signed in.
bool runLoginDialog(QWidget *parent);
void runPasswordDialog(QWidget *parent);
void runRegisterDialog(QWidget *parent);
void runSuitListDialog(QWidget *parent);
void runBackup(QWidget *parent);
void runRestore(QWidget *parent);
