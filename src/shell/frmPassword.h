/*
 * Declares the dialog's three masked password boxes and its buttons; cmdOk_Click checks the boxes
 * and stores the new password.
 */
#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

// The signed-in operator changes their own password.
class frmPassword : public QDialog
{
    Q_OBJECT
public:
    explicit frmPassword(QWidget *parent = nullptr);
    void cmdOk_Click();

private:
    QLineEdit *txtOldPassword;
    QLineEdit *txtNewPassword;
    QLineEdit *txtSecondPassword;
    QPushButton *cmdOk;
    QPushButton *cmdCancel;
};
