#pragma once
#include <QDialog>

class QPushButton;
class QStandardItemModel;
class QTableView;
class frmAddNewSuit;

// The account sets of this workstation (SuitList of the configuration database): create one,
// reconfigure one, or delete one and, when asked, its database.
class frmSuitList : public QDialog
{
    Q_OBJECT
public:
    explicit frmSuitList(QWidget *parent = nullptr);

    // Reloads the grid from SuitList.
    void RefreshData();

    QTableView *gridList;
    QPushButton *cmdAddNew;
    QPushButton *cmdLink;
    QPushButton *cmdDelete;
    QPushButton *cmdClose;

private:
    void addNew();
    void link();
    void remove();
    void setUpColumns();
    void dropDatabaseOf(const QString &connectString);
    QStandardItemModel *m_model;
};
