#pragma once
#include "companies/CompanyFilterReceiver.h"
#include "companies/CompanySelection.h"
#include "core/Sql.h"
#include "core/WriteStep.h"
#include "ui/ReadParts.h"
#include "ui/RecordWindow.h"

#include <memory>

class CodeNameLookup;
class FocusVisits;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTreeWidget;
class TreeCombo;

// The company window "单位人员管理": the company list with its name filter, the company
// filter, the address book and re-sorting (tab 单位浏览); one company's fields and natures
// (单位编辑); its people with their business natures (人员管理).
class RecordWrite;

class frmCompany : public RecordWindow, public CompanyFilterReceiver
{
    Q_OBJECT
public:
    enum Tab { BrowseTab = 0, EditTab = 1, PeopleTab = 2 };

    explicit frmCompany(QWidget *parent = nullptr);
    ~frmCompany() override;

    // The rows that refuse the delete of a company and of a person, in the order of their
    // reasons.
    static const QList<DeleteBlocker> &companyBlockers();
    static const QList<DeleteBlocker> &personBlockers();

    // Company record.
    void DisplayRecord();
    // 刷新 on the edit tab: the record shown read again from the database.
    void refreshShownRecord();
    bool CheckRecord();
    bool SaveRecord();
    void UpdateGrid();
    // Company natures.
    void DisplayCompanyType();
    void ClearCompanyType();
    bool SaveCompanyType(RecordWrite &w);
    // People and their business natures.
    void FillDetail();
    void DisplayDetail();
    bool CheckDetail();
    void SaveDetail();
    void DeleteDetail();
    void ClearDetail();
    void DisplayBusiness();
    bool SaveBusiness(RecordWrite &w);
    void ClearBusiness();
    void cmdBusiness_Click();
    // Browse tab.
    void txtSelectCompany_Enter();
    void Command1_Click();      // 查找单位
    void CmdConnection_Click(); // 单位通讯录
    void gridList_HeadClick(int column);
    void CmdIndex_Click();      // 排序

    // The statement the list is bound to when the window is activated, as text.
    QString listQuery() const { return m_strSQL.sql(); }
    bool isAddingPerson() const { return bNewPeople; }
    bool isTabStale(int tab) const { return tab == EditTab ? m_staleEdit : tab == PeopleTab ? m_stalePeople : false; }

    // Delivery of the company filter (单位查询).
    QTableView *filterGrid(FilterPurpose purpose) override;
    void companyListChanged(FilterPurpose purpose, const QString &listSql) override;

protected:
    bool tabCommand(const QString &key, int tab) override;
    bool onNew() override;
    void onUndo() override;
    bool store() override;
    void onAbandonNew() override {}
    bool deleteBlockers(QStringList *reasons) override;
    bool confirmDelete() override;
    bool removeRecord() override;
    void afterDelete() override;
    void onRefresh() override;
    void afterRowChange() override;
    void onActivate() override;

    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildBrowseTab(QWidget *page);
    void buildEditTab(QWidget *page);
    void buildPeopleTab(QWidget *page);
    void tabEntered(int index);
    void loadLookups();
    void loadEditLists();
    void loadAreaTree();
    void loadNatureTree();
    void fillBusinessList();
    // Reads again every part of the window that could not be read (refresh, row change).
    void readAgainWhatWasNotRead();
    // The parts a company save writes back, or a person save; false after telling the
    // failure that kept one of them from being read.
    bool companyPartsRead(bool adding);
    bool personPartsRead(bool adding);
    bool bindList(const ListQuery &list);
    void decorateList();
    void selectFirstRow(int row = 0);
    void showCurrentCompany();
    void writeCount();
    void setColumnWidths();
    void reloadList();
    QString currentCode() const;
    void clearCompanyFields();
    bool peopleTabCommand(const QString &key);
    void makeBusinessItemsCheckable();

    QTabWidget *SSTab1 = nullptr;
    // 单位浏览
    QLineEdit *txtSelectCompany = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *CmdConnection = nullptr;
    QPushButton *CmdIndex = nullptr;
    QLabel *lblNo = nullptr;
    QTableView *gridList = nullptr;
    // 单位编辑
    QGroupBox *Frame1 = nullptr;
    QLineEdit *txtCompanyID = nullptr;
    QLineEdit *txtCompanyName = nullptr;
    QLineEdit *txtEngName = nullptr;
    QLineEdit *txtIP = nullptr;
    QLineEdit *txtEmail = nullptr;
    QComboBox *cboCompanyClassID = nullptr;
    TreeCombo *cboAreaID = nullptr;
    QLineEdit *txtPostCode = nullptr;
    QLineEdit *txtAddress = nullptr;
    QLineEdit *txtStafferNo = nullptr;
    QLineEdit *txtIntAut = nullptr;
    QLineEdit *txtTurnOver = nullptr;
    QLineEdit *txtCapital = nullptr;
    QLineEdit *txtRemark = nullptr;
    QCheckBox *chkIsActive = nullptr;
    QPlainTextEdit *txtOperation = nullptr;
    QTreeWidget *treeList = nullptr;
    // 人员管理
    QLineEdit *txtCompany = nullptr;
    QPushButton *cmdBusiness = nullptr;
    QListWidget *lstBusiness = nullptr;
    QTableView *gridDetail = nullptr;
    QGroupBox *Frame2 = nullptr;
    QLineEdit *txtPeopleID = nullptr;
    QLineEdit *txtPeopleName = nullptr;
    QLineEdit *txtDuty = nullptr;
    QLineEdit *txtTitle = nullptr;
    QCheckBox *chkIsleader = nullptr;
    QLineEdit *txtEngName1 = nullptr;
    QLineEdit *txtHomeTel = nullptr;
    QLineEdit *txtEmail1 = nullptr;
    QCheckBox *chkIsActive1 = nullptr;
    QLineEdit *txtOfficeTel = nullptr;
    QLineEdit *txtFax1 = nullptr;
    QLineEdit *txtMobile = nullptr;
    QLineEdit *txtBP = nullptr;
    QLineEdit *txtRemark1 = nullptr;

    ListQuery m_strSQL;                // bound again at each activation
    ListQuery m_shown;                 // what the list shows now
    QString m_sortCaption;             // the caption of the header clicked last
    bool bNewPeople = false;
    // The rename question is asked once per visit of the name box.
    FocusVisits *m_nameVisits = nullptr;
    bool m_startingNew = false; // "new" is moving to the edit tab
    QString strPeopleID;
    bool m_staleEdit = false;
    bool m_stalePeople = false;
    bool m_ready = false;
    bool m_inRowChange = false;
    bool m_quietPeople = false;
    std::shared_ptr<const CodeNameLookup> m_classNames; // level code -> name
    std::shared_ptr<const CodeNameLookup> m_areaNames;  // region code -> name
    // The list, lookups, pickers, nature tree and the sets shown for the current company and
    // person: what was read, for which record.
    ReadParts m_read;
};
