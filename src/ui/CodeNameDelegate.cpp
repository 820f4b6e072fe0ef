#include "ui/CodeNameDelegate.h"
#include "core/Sql.h"

#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QProxyStyle>

namespace {

// The plain list drop-down: the menu-like one measures every item's text to size itself,
// which a list of 100,000 names makes slow.
class PlainDropDownStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void CodeNameList::setItems(QVector<std::pair<QString, QString>> items)
{
    beginResetModel();
    m_items = std::move(items);
    m_rowOfCode.clear();
    m_rowOfCode.reserve(m_items.size());
    for (int i = 0; i < m_items.size(); ++i)
        m_rowOfCode.insert(m_items.at(i).first, i);
    endResetModel();
}

int CodeNameList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant CodeNameList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_items.at(index.row()).second;
    if (role == Qt::UserRole)
        return m_items.at(index.row()).first;
    return {};
}

QString CodeNameList::nameOf(const QString &code) const
{
    const int row = rowOf(code);
    return row < 0 ? QString() : m_items.at(row).second;
}

CodeNameDelegate::CodeNameDelegate(QObject *parent) : QStyledItemDelegate(parent), m_list(new CodeNameList(this)) {}

void CodeNameDelegate::setItems(QVector<std::pair<QString, QString>> items)
{
    m_list->setItems(std::move(items));
}

void CodeNameDelegate::setItems(const RecordSet &rs)
{
    QVector<std::pair<QString, QString>> items;
    items.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i)
        items.append({rs.value(i, 0).toString(), rs.value(i, 1).toString()});
    setItems(std::move(items));
}

QString CodeNameDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    const QString text = QStyledItemDelegate::displayText(value, locale);
    const int row = m_list->rowOf(text);
    return row < 0 ? text : m_list->nameOf(text);
}

QWidget *CodeNameDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("codeNameEditor"));
    // Pick-only: a closed combo picks by the typed first letters of a name.
    combo->setEditable(false);
    // A long list must not be measured item by item: fixed item height, width from the cell.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(8);
    auto *view = new QListView(combo);
    view->setUniformItemSizes(true);
    view->setLayoutMode(QListView::Batched);
    combo->setView(view);
    combo->setModel(m_list);
    combo->setMaxVisibleItems(20);
    static PlainDropDownStyle *plain = [] {
        auto *style = new PlainDropDownStyle;
        style->setParent(qApp);
        return style;
    }();
    combo->setStyle(plain);
    return combo;
}

void CodeNameDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = static_cast<QComboBox *>(editor);
    combo->setCurrentIndex(m_list->rowOf(index.data(Qt::EditRole).toString()));
}

void CodeNameDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *combo = static_cast<QComboBox *>(editor);
    // Nothing chosen (a code not in the list): the cell keeps what it holds.
    if (combo->currentIndex() < 0)
        return;
    model->setData(index, m_list->code(combo->currentIndex()), Qt::EditRole);
}
