#pragma once
#include "companies/CompanyFilterReceiver.h"
#include "receipts/PaymentQuery.h"

#include <QWidget>
#include <optional>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

// The payment status of the selected companies at the login fair, per company activity, with
// its totals and its export to a workbook.
class frmQueryCharge : public QWidget, public CompanyFilterReceiver
{
    Q_OBJECT
public:
    explicit frmQueryCharge(QWidget *parent = nullptr);

    // Rebuilds the grid and the totals from temp2, the type box and the login fair.
    void FillList();
    // The grid to a new workbook under a title and a subtitle.
    void ToExcel(QTableView *grid, const QString &sHead, const QString &sInfo);
    // "筛选单位": the company filter, then the list.
    void Command1_Click();

    const std::optional<PaymentQuery::Totals> &totals() const { return m_totals; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showTotals();

    QComboBox *cboActiveClass;
    QTableView *gridList;
    QLineEdit *TxtTotal;
    QLineEdit *TxtShould;
    QLineEdit *TxtAlready;
    QLineEdit *TxtReal;
    QLineEdit *TxtNotpay;
    QProgressBar *ProgressBar1;
    std::optional<PaymentQuery::Totals> m_totals; // none until the list is first filled
};
