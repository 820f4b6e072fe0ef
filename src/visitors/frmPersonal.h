#pragma once
#include "companies/CompanyFilterReceiver.h"
#include "core/Sql.h"
#include "ui/ReadParts.h"
#include "ui/RecordWindow.h"
#include "visitors/VisitDocuments.h"

class CodeNameDelegate;
class EditableGrid;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;

// The visitor window "个人参观管理": the company list with its name filter and the company
// filter (tab 单位浏览) decides the current company; the visits of that company's people to any
// fair are added, changed and deleted in an editable grid (tab 个人参观), which also carries the
// badge, label and chart buttons.
class frmPersonal : public RecordWindow, public CompanyFilterReceiver
{
    Q_OBJECT
public:
    enum Tab { BrowseTab = 0, VisitTab = 1 };
    // The visit grid's columns.
    enum VisitColumn { ColPeople = 0, ColFair = 1, ColPrice = 2, ColRemark = 3, ColOperator = 4, ColDate = 5 };

    explicit frmPersonal(QWidget *parent = nullptr);
    ~frmPersonal() override;

    // The current visit row: its field checks and duplicate look-up; a refusal is shown.
    bool CheckVisit();
    // Stores the current visit row (insert, or update of the stored row); a failure is shown
    // and answers false, which keeps the row in editing.
    bool SaveVisit();
    // Asks, then deletes the stored visit of the current row, and loads the grid again.
    void DeleteVisit();
    // Loads the current company's visits of every fair.
    void FillVisit();

    // What the badge and label buttons read.
    EditableGrid *visitGrid() const { return grid; }
    QTableView *companyList() const { return gridList; }
    QProgressBar *progressBar() const { return ProgressBar1; }
    // The current company (the company list's current row); empty when the list has none.
    QString currentCompanyID() const;
    QString currentCompanyName() const;
    // The stored key of the current visit row (empty for a new row or none).
    QString oldFairID() const { return strOldFairID; }
    QString oldPeopleID() const { return strOldPeopleID; }
    // The statement activation and "refresh" bind the company list to.
    QString listQuery() const { return strSQL.sql; }

    // Delivery of the company filter (单位查询).
    QTableView *filterGrid(FilterPurpose purpose) override;
    bool foundListShowsActive() const override { return false; }
    void companyListChanged(FilterPurpose purpose, const QString &listSql) override;

public slots:
    void txtSelectCompany_Enter(); // 筛选单位
    void Command1_Click();         // 查找单位
    void Command8_Click();         // 个人参观情况分布图
    // The badge (所有参观人员胸卡, 当前单位参观人员胸卡, 当前参观人员胸卡) and invitation-label
    // (当前参观人员邀请函, 当前单位参观人员邀请函, 所有参观人员邀请函) buttons.
    void onCommand2() { visitdocs::allBadges(*this); }
    void onCommand3() { visitdocs::companyBadges(*this); }
    void onCommand4() { visitdocs::visitorBadge(*this); }
    void onCommand5() { visitdocs::visitorLabel(*this); }
    void onCommand6() { visitdocs::companyLabels(*this); }
    void onCommand7() { visitdocs::allLabels(*this); }

protected:
    bool tabCommand(const QString &key, int tab) override;
    void afterRowChange() override;
    void onActivate() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildBrowseTab(QWidget *page);
    void buildVisitTab(QWidget *page);
    // Binds the company list; a failing statement leaves it as it was.
    bool bindList(const SqlStatement &query);
    void decorateList();
    void writeCount();
    void setColumnWidths();
    // Makes the list's current company the one the visit tab shows.
    void followCurrentCompany();
    void fillPeople();
    // The names of a code column of the visits, as a lookup read again after a failure.
    void readNames(int column, const QString &name, const QString &sql);
    void addVisitRow();
    void visitRowChanged();
    // The visit row the checks and the store act on: the row being edited, else the current one.
    int visitRow() const;
    QString visitCell(int row, int column) const;
    // The duplicate message for a row whose key is taken.
    QString duplicateText(int row, bool isNew) const;
    void showDuplicate(int row, bool isNew);
    // Whether a stored visit has this fair and person.
    bool keyTaken(const QString &fair, const QString &people, bool *failed, QSqlError *error = nullptr);

    QTabWidget *SSTab1 = nullptr;
    // 单位浏览
    QLineEdit *txtSelectCompany = nullptr;
    QPushButton *Command1 = nullptr;
    QLabel *lblNo = nullptr;
    QTableView *gridList = nullptr;
    // 个人参观
    QLineEdit *txtCompany1 = nullptr;
    EditableGrid *grid = nullptr;
    CodeNameDelegate *dropPeople = nullptr;
    CodeNameDelegate *dropFair = nullptr;
    CodeNameDelegate *dropOperator = nullptr;
    QPushButton *Command8 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

    SqlStatement strSQL;      // the full company list, bound at activation and "refresh"
    QString m_company;        // the company the visit tab shows
    QString strOldFairID;     // the stored key of the current visit row
    QString strOldPeopleID;
    bool m_activating = false;
};
