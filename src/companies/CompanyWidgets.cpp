#include "companies/CompanyWidgets.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Sql.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"

#include <QListView>

CodeNameList *setLongListModel(QComboBox *combo, bool showCodes)
{
    auto *model = new CodeNameList(combo);
    if (showCodes)
        model->showCodes();
    combo->setModel(model);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMaxVisibleItems(20);
    if (showCodes) {
        setHeadedComboList(combo);
        combo->setModelColumn(1);
    } else if (auto *view = qobject_cast<QListView *>(combo->view())) {
        view->setUniformItemSizes(true);
    }
    return model;
}

CompanyCombo::CompanyCombo(QWidget *parent, bool showCodes) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Narrowing is Enter's work; a completer over every company would only slow typing.
    setCompleter(nullptr);
    m_companies = setLongListModel(this, showCodes);
    setCurrentIndex(-1);
}

bool CompanyCombo::narrow(const SqlStatement &nameCondition)
{
    const QString text = currentText();
    auto companies = CodeNameLookup::read({QStringLiteral("SELECT CompanyID, CompanyName FROM Company")
                                               + (nameCondition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + nameCondition.sql)
                                               + QStringLiteral(" ORDER BY CompanyID"),
                                           nameCondition.params});
    if (!companies)
        return false;
    m_companies->setLookup(std::move(companies));
    m_read = true;
    setCurrentIndex(-1);
    setEditText(text);
    return true;
}

void CompanyCombo::forget()
{
    const QString text = currentText();
    m_companies->setLookup(nullptr);
    m_read = false;
    setCurrentIndex(-1);
    setEditText(text);
}

void CompanyCombo::showPopup()
{
    if (!m_read && !narrow(SqlStatement()))
        return;
    QComboBox::showPopup();
}

void filterCompanyCombo(CompanyCombo *combo, const SqlStatement &nameCondition)
{
    const QString text = combo->currentText();
    if (!combo->narrow(nameCondition))
        return;
    if (combo->count() == 1) {
        combo->setCurrentIndex(0);
        combo->hidePopup();
        return;
    }
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
    combo->showPopup();
}
