#pragma once
#include "companies/CompanyFilterReceiver.h"
#include "companies/CompanySelection.h"

#include <QDialog>
#include <QPointer>

class CodeNameListModel;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class TreeCombo;

// The company filter "筛选单位条件": condition lines over 21 company items joined by 并且/或者;
// "确定" delivers the matching companies to the window that opened it, for the purpose that
// window named, and hides, keeping its lines for the next opener; "关闭" discards it.
class frmFind : public QDialog
{
    Q_OBJECT
public:
    // The one instance, created when needed.
    static frmFind *instance();
    // The instance when one exists.
    static frmFind *existing();
    // Shows the filter modally for an opener; true when it delivered.
    static bool showFor(QWidget *opener, FilterPurpose purpose, CompanyFilterReceiver *receiver);
    // Empties the condition lines from outside (the report builder's 清除条件).
    static void clearConditions();

    // The purpose and receiver of the next delivery (emptied after each delivery).
    void setTarget(FilterPurpose purpose, CompanyFilterReceiver *receiver);

    // The lines as they stand, for the login fair.
    companyfilter::CompanySelection selection() const;
    // Fills the item list (the 21 items, none chosen).
    void AddItem();
    // Runs the delivery; false (reported, nothing changed) when a statement failed.
    bool ApplyCompanyFilter();

    // What the operator does.
    void chooseItem(int index);
    void filterCompanies();       // Enter in cboCompany
    void cmdNext_Click();         // 添加条件
    void cmdDelete_Click();       // 删除一行
    void cmdClear_Click();        // 全部清除
    void cmdFind_Click();         // 确定
    void cmdCancel_Click();       // 关闭

public slots:
    void reject() override; // Esc: the dialog is left only by its two buttons

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit frmFind(QWidget *parent = nullptr);
    void placeValueWidgets();
    bool deliver(const companyfilter::CompanySelection &sel, QSqlError *error);

    QWidget *m_slot = nullptr;
    QRadioButton *optAnd = nullptr;
    QRadioButton *optOr = nullptr;
    QComboBox *cboItem = nullptr;
    QComboBox *cboRelation = nullptr;
    QLineEdit *txtValue = nullptr;
    QComboBox *cboValue = nullptr;
    TreeCombo *cboTree = nullptr;
    QComboBox *cboCompany = nullptr;
    CodeNameListModel *m_companies = nullptr;
    QListWidget *lstResult = nullptr;
    QPushButton *cmdNext = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdClear = nullptr;
    QPushButton *cmdFind = nullptr;
    QPushButton *cmdCancel = nullptr;

    FilterPurpose m_purpose = FilterPurpose::Invitation;
    CompanyFilterReceiver *m_receiver = nullptr;
    QPointer<QObject> m_receiverObject; // guards m_receiver when it is a QObject
    bool m_receiverIsObject = false;
    bool m_closing = false;
};
