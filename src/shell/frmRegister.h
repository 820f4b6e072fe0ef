#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

// The organisation's own details: the single row of Register.
class frmRegister : public QDialog
{
    Q_OBJECT
public:
    explicit frmRegister(QWidget *parent = nullptr);
    void cmdOk_Click();

private:
    // Fills the boxes with the stored registration, or, when it cannot be read, leaves them empty.
    void readStored();

    QLineEdit *txtRegisterID;
    QLineEdit *txtRegisterName;
    QLineEdit *txtBank;
    QLineEdit *txtAccount;
    QPushButton *cmdOk;
    QPushButton *cmdCancel;
};
