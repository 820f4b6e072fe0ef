#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// Creates a new account set or reconfigures one: its name, its kind (a SQLite file, a
// PostgreSQL database, an ODBC data source) and its database, created when it does not
// exist yet. Writes the set's row of SuitList in the configuration database.
class frmAddNewSuit : public QDialog
{
    Q_OBJECT
public:
    explicit frmAddNewSuit(QWidget *parent = nullptr);

    bool bIsAddNew = true;
    int mSuitID = 0;

    // Fills the data-source list from the ODBC driver manager.
    void GetDSNsAndDrivers();
    // Lists the server's databases in cboDBName, keeping its text (what leaving the server box does).
    void listDatabases();
    // Chooses a kind as a click on its option does.
    void chooseAccess();
    void chooseSql();
    void chooseDsn();

    // The controls, for the account-set list that fills them before showing the dialog.
    QLineEdit *txtSuitName;
    QRadioButton *OptAccess;
    QGroupBox *FrameAccess;
    QLabel *lblMDBName;
    QPlainTextEdit *txtMDBName;
    QPushButton *cmdSelectMDB;
    QRadioButton *OptSQL;
    QLabel *lblServerName;
    QLineEdit *txtServerName;
    // The server login's user name; empty logs in by the client library's rules.
    QLabel *lblLoginName;
    QLineEdit *txtLoginName;
    QLabel *lblDBName;
    QComboBox *cboDBName;
    QRadioButton *OptDSN;
    QLabel *lblDSN;
    QComboBox *cboDSN;
    QCheckBox *chkIsDefault;
    QPushButton *cmdOk;
    QPushButton *cmdCancel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void selectFile();
    void confirm();
    void enableKind();
    // False (after its message) when the server cannot be listed.
    bool fillDatabaseList();
};
