#pragma once
#include "companies/CompanyFilterReceiver.h"
#include "companies/CompanySelection.h"
#include "ui/ConditionDialog.h"

#include <QPointer>

class CompanyCombo;
class QComboBox;
class QLineEdit;
class TreeCombo;

// The company filter "筛选单位条件": condition lines over 21 company items joined by 并且/或者;
// "确定" delivers the matching companies to the window that opened it, for the purpose that
// window named, and hides, keeping its lines for the next opener; "关闭" discards it.
class frmFind : public ConditionDialog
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
    void chooseItem(int index) override;
    void cmdNext_Click() override;
    void cmdDelete_Click() override;
    void cmdFind_Click() override;
    void cmdCancel_Click() override; // the only way out besides 确定

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit frmFind(QWidget *parent = nullptr);
    void placeValueWidgets();
    void readTree(const QString &sql);
    bool deliver(const companyfilter::CompanySelection &sel, QSqlError *error);

    QWidget *m_slot = nullptr;
    QLineEdit *txtValue = nullptr;
    QComboBox *cboValue = nullptr;
    TreeCombo *cboTree = nullptr;
    CompanyCombo *cboCompany = nullptr;

    FilterPurpose m_purpose = FilterPurpose::Invitation;
    CompanyFilterReceiver *m_receiver = nullptr;
    QPointer<QObject> m_receiverObject; // guards m_receiver when it is a QObject
    bool m_receiverIsObject = false;
    bool m_closing = false;
};
