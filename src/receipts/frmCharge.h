#pragma once
#include "core/Sql.h"
#include "receipts/Receipts.h"
#include "ui/RecordWindow.h"

#include <memory>

class CodeNameDelegate;
class CodeNameLookup;
class EditableGrid;
class CompanyCombo;
class NullableDateEdit;
class QCheckBox;
class QComboBox;
class QLineEdit;
class RecordBinding;

// The receipts of the login fair: the receipt headers (tab 0, a list and an edit area) and the
// lines of the current receipt (tab 1), which take amounts off the receivables of the company's
// activities. A receipt whose audit mark is stored is locked.
class frmCharge : public RecordWindow
{
    Q_OBJECT
public:
    explicit frmCharge(QWidget *parent = nullptr);
    ~frmCharge() override;

    void SaveRecord();
    void DeleteRecord();
    // Lines.
    bool CheckDetail();
    // Whether the receipt of the lines is stored; else "请先保存收款单！" is shown.
    bool headerSaved() const;
    void FillDetail();
    bool SaveDetail();
    void DeleteDetail();
    void DisplayTextShould();

    // The company combo's pick (the receipt number of a new receipt follows).
    void chooseCompany(int index);
    // Enter in the company combo: companies owing money at any fair whose name holds the text.
    // Enter in the name filter above the list.
    void filterByName();
    // The list as every activation shows it.
    void reloadList();

    QString currentDetailID() const { return sCurDetailID; }

protected:
    bool tabCommand(const QString &key, int tab) override;
    bool onNew() override;
    bool check() override;
    bool store() override;
    void onRefresh() override;
    void afterRowChange() override;
    void onActivate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildReceiptTab(QWidget *tab);
    void buildDetailTab(QWidget *tab);
    // False when the list could not be read: the user was told and the list stays as it was.
    bool bindList(const SqlStatement &query);
    void loadCompanyNames();
    void companyTextChanged();
    void fillActivities();
    void activityChosen(int row);
    void copyFactReceive(int row, int column, const QString &text);
    void afterLineCommit(int row);
    void showReceiptAmount();
    void refillCompanyCombo(const QString &companyId, const QString &name);
    void deleteOnReceiptTab();
    bool listRowMarked() const;
    Receipts::Line lineOfRow(int row) const;
    QString receiptId() const;

    std::unique_ptr<RecordBinding> m_binding;
    // Tab 0.
    QLineEdit *txtCompany;
    QLineEdit *TextShould;
    QLineEdit *TextHaven;
    QTableView *gridList;
    QLineEdit *txtReceiveID;
    CompanyCombo *cboCompanyID;
    QLineEdit *txtReceiveValue;
    NullableDateEdit *datReceiveDate;
    QComboBox *cboOperator;
    QComboBox *cboChecker;
    QCheckBox *chkCheckMark;
    NullableDateEdit *datInvoiceDate;
    QLineEdit *txtFairID;
    // Tab 1.
    QLineEdit *TextCompany;
    QLineEdit *TextBillNo;
    QLineEdit *txtSum;
    EditableGrid *gridDetail;
    CodeNameDelegate *dropCompanyActive;

    QString sCurDetailID;
    std::shared_ptr<const CodeNameLookup> m_companyNames;
    std::shared_ptr<const CodeNameLookup> m_operatorNames;
    bool m_justLoaded = true;
    int m_quietCombo = 0; // program writes to the company combo run no change handling
};
