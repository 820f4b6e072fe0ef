#include "companies/CompanyWidgets.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Sql.h"
#include "core/WaitCursor.h"
#include "ui/GridModel.h"
#include "platform/Dialogs.h"
#include "ui/Lists.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>

#include <optional>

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
    // Typing into the open list goes to the text (see keys of the list, eventFilter).
    view()->installEventFilter(this);
}

void CompanyCombo::setList(std::shared_ptr<const CodeNameLookup> companies)
{
    // Letting go of a long list takes as long as reading one.
    std::optional<WaitCursor> wait;
    if (count() > 1000)
        wait.emplace();
    m_companies->setLookup(std::move(companies));
}

void CompanyCombo::setNameCondition(std::function<SqlStatement(const QString &)> condition)
{
    m_condition = std::move(condition);
}

bool CompanyCombo::narrow(const SqlStatement &nameCondition)
{
    const QString text = currentText();
    const WaitCursor wait;
    auto companies = CodeNameLookup::read({QStringLiteral("SELECT CompanyID, CompanyName FROM Company")
                                               + (nameCondition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + nameCondition.sql)
                                               + (m_byName && !nameCondition.isEmpty()
                                                      ? QStringLiteral(" ORDER BY CompanyName, CompanyID")
                                                           : QStringLiteral(" ORDER BY CompanyID")),
                                           nameCondition.params});
    if (!companies)
        return false;
    // A narrowing that found none keeps no empty list: the drop-down reads every company.
    m_read = companies->size() > 0;
    setList(std::move(companies));
    setCurrentIndex(-1);
    setEditText(text);
    return true;
}

void CompanyCombo::forget()
{
    const QString text = currentText();
    setList(nullptr);
    m_read = false;
    setCurrentIndex(-1);
    setEditText(text);
}

bool CompanyCombo::showCompany(const QString &code, const QString &name)
{
    auto one = CodeNameLookup::read({QStringLiteral("SELECT CompanyID, CompanyName FROM Company WHERE CompanyID = ?"), {code}});
    if (!one)
        return false;
    if (one->size() == 0)
        one = std::make_shared<const CodeNameLookup>(QVector<QPair<QString, QString>>{{code, name}});
    setList(std::move(one));
    m_read = true;
    setCurrentIndex(0);
    return true;
}

void CompanyCombo::showPopup()
{
    // The list offers what Enter accepts: the box's condition, for no text.
    if (!m_read && !narrow(m_condition(QString())))
        return;
    QComboBox::showPopup();
}

bool CompanyCombo::chooseByText()
{
    const QString text = currentText();
    if (!narrow(m_condition(text)))
        return false;
    // One company, or among several the one whose whole name is the text (甲公司 beside
    // 甲公司分部); two of that very name are for the user to choose between.
    int chosen = count() == 1 ? 0 : -1;
    for (int i = 0; count() > 1 && i < count(); ++i) {
        if (itemText(i) != text)
            continue;
        if (chosen >= 0) {
            chosen = -1;
            break;
        }
        chosen = i;
    }
    if (chosen >= 0) {
        setCurrentIndex(chosen);
        hidePopup();
        emit activated(chosen);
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

bool CompanyCombo::eventFilter(QObject *watched, QEvent *event)
{
    // A character typed while the list is open is text typed into the box: the list closes and
    // the text takes it, where a list would jump to a row (which Enter then took).
    if (watched == view() && view()->isVisible() && lineEdit()) {
        bool typed = false;
        if (event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(event);
            // A paste is typing too.
            typed = (!k->text().isEmpty() && k->text().at(0).isPrint()
                     && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
                    || k->matches(QKeySequence::Paste);
        } else if (event->type() == QEvent::InputMethod) {
            typed = !static_cast<QInputMethodEvent *>(event)->commitString().isEmpty();
        }
        if (typed) {
            hidePopup();
            lineEdit()->setFocus(Qt::OtherFocusReason);
            QCoreApplication::sendEvent(lineEdit(), event);
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void CompanyCombo::keyPressEvent(QKeyEvent *event)
{
    // Enter in the text is the box's own, though its list is open under it (the list's own
    // Enter, on a row the user moved to, reaches the list, not the box).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        hidePopup();
        chooseByText();
        return;
    }
    QComboBox::keyPressEvent(event);
}
