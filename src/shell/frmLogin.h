#pragma once
#include <QDialog>

#include <QDate>
#include <QSqlDatabase>
class RecordSet;
class QComboBox;
class NullableDateEdit;
class QLineEdit;
class QPushButton;

// The sign-in dialog: account set, operator, password, business date and fair. It reads its
// lists on a connection of its own; the shared data connection moves to the chosen account
// set only when the sign-in succeeds, so a cancelled dialog changes nothing.
class frmLogin : public QDialog
{
    Q_OBJECT
public:
    explicit frmLogin(QWidget *parent = nullptr);
    ~frmLogin() override;

    // Wrong passwords over the whole run; from the third on each one closes the dialog.
    static int failCount();
    static void resetFailCount(); // tests

    void chooseSuit(int index);
    void cmdOk_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadLists();
    void readSuits();
    // The operators and fairs of the chosen account set (of the shared connection while none is).
    void readOperatorsAndFairs();
    void noteLists(const QSqlError &failure);
    QSqlDatabase listConnection() const;
    // `op` and `reg`: the operator's row and the Register row, read from the chosen set.
    bool signIn(const QString &operatorId, const QString &operatorName, const QDate &loginDate, const RecordSet &op,
                const RecordSet &reg);
    void DisplayMark();

    QComboBox *cboSuit = nullptr;
    QComboBox *CboOperatorID = nullptr;
    QLineEdit *TxtPassword = nullptr;
    NullableDateEdit *dateLogin = nullptr;
    QComboBox *cboFair = nullptr;
    QPushButton *CmdOK = nullptr;
    QPushButton *CmdCancel = nullptr;
    QString m_conn;        // the dialog's own connection
    bool m_ownOpen = false; // an account set was chosen and opened on it
    QString m_suitName;
    QString m_suitConnect;
};
