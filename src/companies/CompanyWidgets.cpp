#include "companies/CompanyWidgets.h"
#include "core/Connection.h"
#include "core/Sql.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"

#include <QComboBox>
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

void filterCompanyCombo(QComboBox *combo, CodeNameList *companies, const SqlStatement &nameCondition)
{
    const QString text = combo->currentText();
    companies->fill(QStringLiteral("SELECT CompanyID, CompanyName FROM Company")
                        + (nameCondition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + nameCondition.sql)
                        + QStringLiteral(" ORDER BY CompanyID"),
                    nameCondition.params);
    if (companies->rowCount() == 1) {
        combo->setCurrentIndex(0);
        combo->hidePopup();
        return;
    }
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
    combo->showPopup();
}
