#pragma once
#include "companies/CompanyFilterReceiver.h"
#include "reports/ReportQuery.h"

#include <QWidget>

class OutputFieldGrid;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;

// "展会综合报表": builds a report of one activity type's booked details from the chosen fair,
// columns, order and filters; saves it under a name, reopens saved reports and exports the
// shown one with amount subtotals per company.
class frmQueryActiveTotal : public QWidget, public CompanyFilterReceiver
{
    Q_OBJECT
public:
    explicit frmQueryActiveTotal(QWidget *parent = nullptr);

    // The filters in force: the company filter (a term on the company alias c) and the field
    // filter (conditions on the aliases a and b), each "" when none.
    QString strCompanyWhere;
    QString strActiveWhere;

    // CompanyFilterReceiver: the company filter's delivery (报表综合查询).
    void setCompanyWhere(const QString &condition) override;
    // The field filter's delivery: the condition, and 清除条件 shows it is in force.
    void setActiveWhere(const QString &condition);

    // The report shown in gridList (built or reopened); empty before the first.
    const report::ReportQuery &shownReport() const { return m_shown; }
    // The choices of the window as a report; empty when nothing is ticked.
    // The report of the window's choices. Empty with nothing ticked (no message: there is
    // nothing to show); a choice the builder refuses is told, and the query is empty too.
    report::ReportQuery composeReport() const;

    void activeClassChosen(int index);   // cboActiveClass ItemChosen
    void cmdOk_Click();                  // 预览报表内容
    void Command1_Click();               // 把本次查询条件存为报表
    void Command2_Click();               // 删除报表
    void cmdSelect_Click();              // 活动及资源字段筛选条件
    void cmdSelectCompany_Click();       // 单位筛选条件
    void cmdClear1_Click();
    void cmdClear2_Click();
    void cmdExcel_Click();               // 输出到EXCEL
    // Reopens the saved report of a row of the list; false when it could not be shown.
    bool reopen(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void activated();
    void bindReportList();
    bool checkChoices();
    void clearResult();
    void showResult(const RecordSet &rs, const report::ReportQuery &query, const QString &caption);
    void setLoginFair();
    QString fairValue() const;

    QTabWidget *SSTab1 = nullptr;
    QTableView *gridReport = nullptr;
    QLineEdit *TxtRepoName = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *cmdOk = nullptr;
    QComboBox *cboFairID = nullptr;
    QComboBox *cboActiveClass = nullptr;
    QComboBox *cboOrder = nullptr;
    QRadioButton *optASC = nullptr;
    QRadioButton *optDESC = nullptr;
    OutputFieldGrid *gridOut = nullptr;
    OutputFieldGrid *gridOut1 = nullptr;
    QPushButton *cmdSelectCompany = nullptr;
    QPushButton *cmdClear1 = nullptr;
    QPushButton *cmdSelect = nullptr;
    QPushButton *cmdClear2 = nullptr;
    QLabel *gridListCaption = nullptr;
    QTableView *gridList = nullptr;
    QCheckBox *chkNoSum = nullptr;
    QPushButton *cmdExcel = nullptr;
    report::ReportQuery m_shown;
    QString m_openedName; // the saved report shown, when one is
    bool m_listTakingFocus = false;
};
