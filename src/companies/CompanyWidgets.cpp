#include "companies/CompanyWidgets.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Sql.h"
#include "ui/GridModel.h"
#include "platform/Dialogs.h"
#include "ui/Lists.h"

#include <QKeyEvent>
#include <QLineEdit>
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
    m_condition = [](const QString &text) { return containsText(QStringLiteral("CompanyName"), text); };
    // Enter narrows here; a window's key handling (Enter as Tab) leaves it to the box.
    setProperty("keyHandler", false);
    lineEdit()->setProperty("keyHandler", false);
}

void CompanyCombo::setNameCondition(std::function<SqlStatement(const QString &)> condition)
{
    m_condition = std::move(condition);
}

bool CompanyCombo::narrow(const SqlStatement &nameCondition)
{
    const QString text = currentText();
    auto companies = CodeNameLookup::read({QStringLiteral("SELECT CompanyID, CompanyName FROM Company")
                                               + (nameCondition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + nameCondition.sql)
                                               + (m_byName && !nameCondition.isEmpty()
                                                      ? QStringLiteral(" ORDER BY CompanyName, CompanyID")
                                                           : QStringLiteral(" ORDER BY CompanyID")),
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

bool CompanyCombo::chooseByText()
{
    const QString text = currentText();
    if (!narrow(m_condition(text)))
        return false;
    if (count() == 1) {
        setCurrentIndex(0);
        hidePopup();
        emit activated(0);
        return true;
    }
    setCurrentIndex(-1);
    setEditText(text);
    if (count() == 0) {
        // An empty list dropped under the text would say nothing.
        msgBox(QStringLiteral("没有此单位！"), QStringLiteral("提示"), MsgIcon::Warning);
        return false;
    }
    if (isVisible())
        showPopup();
    return false;
}

QString CompanyCombo::shownCode() const
{
    const int i = currentIndex();
    if (i < 0 || currentText() != itemText(i))
        return {};
    return comboCode(this);
}

void CompanyCombo::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !view()->isVisible()) {
        event->accept();
        chooseByText();
        return;
    }
    QComboBox::keyPressEvent(event);
}
