#include "companies/CompanyWidgets.h"
#include "codes/TreeCombo.h"
#include "core/Connection.h"
#include "core/Sql.h"
#include "ui/GridModel.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QPointer>

namespace {

// Keeps a picker over its slot as the layout moves and sizes the slot and its ancestors.
class TreeComboPlacer : public QObject
{
public:
    TreeComboPlacer(TreeCombo *combo, QWidget *slot, int openHeight)
        : QObject(combo), m_combo(combo), m_slot(slot), m_openHeight(openHeight)
    {
        for (QWidget *w = slot; w && w != combo->parentWidget(); w = w->parentWidget())
            w->installEventFilter(this);
        QObject::connect(combo, &TreeCombo::OpenTree, this, [this] {
            place();
            m_combo->raise();
        });
        QObject::connect(combo, &TreeCombo::CloseTree, this, [this] { place(); });
        place();
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
            place();
        return false;
    }
    void place()
    {
        if (!m_slot || !m_combo->parentWidget())
            return;
        const QPoint at = m_slot->mapTo(m_combo->parentWidget(), QPoint(0, 0));
        const int height = m_combo->isTreeOpen() ? m_openHeight : m_slot->height();
        m_combo->setGeometry(at.x(), at.y(), m_slot->width(), height);
    }

private:
    TreeCombo *m_combo;
    QPointer<QWidget> m_slot;
    int m_openHeight;
};

} // namespace

void placeTreeComboOver(TreeCombo *combo, QWidget *slot, int openHeight)
{
    new TreeComboPlacer(combo, slot, openHeight);
}

CodeNameList *setLongListModel(QComboBox *combo)
{
    auto *model = new CodeNameList(combo);
    combo->setModel(model);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMaxVisibleItems(20);
    if (auto *view = qobject_cast<QListView *>(combo->view()))
        view->setUniformItemSizes(true);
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
