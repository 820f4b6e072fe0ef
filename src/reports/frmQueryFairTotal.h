#pragma once
#include "companies/CompanyFilterReceiver.h"

#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;

// "展会综合查询": companies picked with the company filter, with how often each took part in
// fairs (and in which), and how each answered the login fair's invitation letters. The
// filter fills both grids; the window only shows and exports them.
class frmQueryFairTotal : public QWidget, public CompanyFilterReceiver
{
    Q_OBJECT
public:
    explicit frmQueryFairTotal(QWidget *parent = nullptr);

    void Command1_Click(); // 筛选单位, participation history
    void Command4_Click(); // 筛选单位, invitation responses
    void Command2_Click(); // 输出到EXCEL, history
    void Command3_Click(); // 输出到EXCEL, responses

    // Fills txtDetail with the fairs of a company: one name a line.
    void showFairsOf(const QString &companyId);

    QTableView *filterGrid(FilterPurpose purpose) override;
    void companyListChanged(FilterPurpose purpose, const QString &listSql) override;

private:
    QTabWidget *SSTab1 = nullptr;
    QTableView *gridHistory = nullptr;
    QTableView *gridReturn = nullptr;
    QPlainTextEdit *txtDetail = nullptr;
};
