#include "ui/CodeNameDelegate.h"
#include "ui/GridModel.h"
#include "core/Connection.h"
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

CodeNameList::CodeNameList(std::shared_ptr<const CodeNameLookup> lookup, QObject *parent)
    : QAbstractListModel(parent), m_lookup(lookup ? std::move(lookup) : std::make_shared<const CodeNameLookup>())
{
}

void CodeNameList::setLookup(std::shared_ptr<const CodeNameLookup> lookup)
{
    beginResetModel();
    m_lookup = lookup ? std::move(lookup) : std::make_shared<const CodeNameLookup>();
    endResetModel();
}

bool CodeNameList::fill(const QString &sql, const QVariantList &params)
{
    const RecordSet rs = RecordSet::query(dataConnection(), sql, params);
    if (!rs.ok())
        return false;
    setLookup(CodeNameLookup::fromRecordSet(rs));
    return true;
}

int CodeNameList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_lookup->size();
}

void CodeNameList::showCodes()
{
    beginResetModel();
    m_showCodes = true;
    endResetModel();
}

int CodeNameList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : (m_showCodes ? 2 : 1);
}

QVariant CodeNameList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_showCodes || orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractListModel::headerData(section, orientation, role);
    return section == 0 ? QStringLiteral("代码") : QStringLiteral("名称");
}

QVariant CodeNameList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lookup->size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        return m_showCodes && index.column() == 0 ? m_lookup->code(index.row()) : m_lookup->name(index.row());
    }
    if (role == Qt::UserRole || role == Qt::ToolTipRole)
        return m_lookup->code(index.row());
    return {};
}

int CodeNameList::rowOf(const QString &code) const
{
    return m_lookup->rowOf(code);
}

QString CodeNameList::code(int row) const
{
    return row >= 0 && row < m_lookup->size() ? m_lookup->code(row) : QString();
}

namespace {
// The editor's choices: the list the model holds for the cell's column.
CodeNameList *choices(QWidget *editor)
{
    return static_cast<CodeNameList *>(static_cast<QComboBox *>(editor)->model());
}
} // namespace

QWidget *CodeNameDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    if (m_beforeEdit)
        m_beforeEdit();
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
    const auto *grid = qobject_cast<const GridModel *>(index.model());
    combo->setModel(new CodeNameList(grid ? grid->codeNames(index.column()) : nullptr, combo));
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
    static_cast<QComboBox *>(editor)->setCurrentIndex(choices(editor)->rowOf(index.data(Qt::EditRole).toString()));
}

void CodeNameDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *combo = static_cast<QComboBox *>(editor);
    // Nothing chosen (a code not in the list): the cell keeps what it holds.
    if (combo->currentIndex() < 0)
        return;
    model->setData(index, choices(editor)->code(combo->currentIndex()), Qt::EditRole);
}
