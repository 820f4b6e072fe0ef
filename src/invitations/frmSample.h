#pragma once
#include "core/Sql.h"
#include "ui/RecordWindow.h"

#include <memory>

class CompanyCombo;
class QComboBox;
class QLineEdit;
class RecordBinding;
class TreeCombo;

// The samples that companies show at the login fair.
class frmSample : public RecordWindow
{
    Q_OBJECT
public:
    explicit frmSample(QWidget *parent = nullptr);
    ~frmSample() override;

    void SaveRecord();
    void DeleteRecord();
    // The list query for the current company filter, with its bound values.
    SqlStatement strQuery() const;
    // The company chosen above the list (its code); empty shows every company.
    void chooseCompany(const QString &companyId);
    TreeCombo *categoryPicker() const { return m_category; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool onNew() override;
    void onUndo() override;
    void onAbandonNew() override {}
    bool check() override;
    bool store() override;
    bool confirmDelete() override;
    bool removeRecord() override;
    void onRefresh() override;
    void afterRowChange() override;
    void showCurrentRow();

private:
    void bindList();
    void reloadCategories();
    void setLoginFair();
    // Makes a company current in the hidden company box, adding it when the box lacks it.
    bool chooseHiddenCompany(const QString &companyId);

    std::unique_ptr<RecordBinding> m_binding;
    CompanyCombo *m_company = nullptr; // cboCompany, the chooser
    QComboBox *m_companyId = nullptr;  // cboCompanyID, hidden: the companies of the rows listed
    QComboBox *m_fairId = nullptr;     // cboFairID, hidden
    TreeCombo *m_category = nullptr;
    QLineEdit *m_sampleId = nullptr;
    QLineEdit *m_sampleName = nullptr;
    QString m_companyFilter;
};
