#include "ui/CodeNameDelegate.h"
#include "ui/GridModel.h"
#include "core/Connection.h"
#include "core/Sql.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QProxyStyle>
#include <algorithm>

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

PickOnlyBox::PickOnlyBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    connect(this, &QComboBox::activated, this, [this] {
        m_typed.clear();
        setPlaceholderText(QString());
    });
}

void PickOnlyBox::showUnlisted(const QString &value)
{
    m_typed.clear();
    setPlaceholderText(value);
    setCurrentIndex(-1);
}

void PickOnlyBox::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (mods == Qt::NoModifier && event->key() == Qt::Key_Backspace && !m_typed.isEmpty()) {
        m_typed.chop(1);
        follow();
        event->accept();
        return;
    }
    const QString text = event->text();
    const bool printable = mods == Qt::NoModifier && !text.isEmpty()
                           && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
    // A blank before anything is typed opens the list, as in any closed drop-down.
    if (printable && !(m_typed.isEmpty() && text.trimmed().isEmpty())) {
        m_typed += text;
        follow();
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void PickOnlyBox::follow()
{
    setPlaceholderText(m_typed);
    setCurrentIndex(m_typed.isEmpty() ? -1 : rowNamed(m_typed));
}

int PickOnlyBox::rowNamed(const QString &text) const
{
    const QAbstractItemModel *m = model();
    const int rows = m ? m->rowCount(rootModelIndex()) : 0;
    // The best match found so far: 0 the code itself, 1 the code in another case, 2 the shown
    // text, 3 the shown text in another case, 4 a name that begins with the text.
    int best = -1;
    int bestRank = 5;
    for (int r = 0; r < rows && bestRank > 0; ++r) {
        const QModelIndex i = m->index(r, modelColumn(), rootModelIndex());
        const QString shown = i.data(Qt::DisplayRole).toString();
        const QVariant codeData = i.data(Qt::UserRole);
        const QString code = codeData.isValid() ? codeData.toString() : shown;
        int rank = 5;
        if (code == text)
            rank = 0;
        else if (code.compare(text, Qt::CaseInsensitive) == 0)
            rank = 1;
        else if (shown == text)
            rank = 2;
        else if (shown.compare(text, Qt::CaseInsensitive) == 0)
            rank = 3;
        else if (m_completeNames && shown.startsWith(text, Qt::CaseInsensitive))
            rank = 4;
        if (rank < bestRank) {
            best = r;
            bestRank = rank;
        }
    }
    return best;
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
    auto *combo = new PickOnlyBox(parent);
    combo->setObjectName(QStringLiteral("codeNameEditor"));
    // Pick-only: typing picks by a code, a name or the first letters of a name.
    combo->setCompleteNames(true);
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
    auto *box = static_cast<PickOnlyBox *>(editor);
    const QString code = index.data(Qt::EditRole).toString();
    const int row = choices(editor)->rowOf(code);
    if (row < 0)
        box->showUnlisted(code);
    else
        box->setCurrentIndex(row);
}

void CodeNameDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *box = static_cast<PickOnlyBox *>(editor);
    // Nothing chosen (a typed text that names no item, or a code not in the list): the cell
    // keeps what it holds. The window derives other cells from the code (a key, a line number),
    // so a text naming nothing is not written into it.
    if (box->currentIndex() < 0)
        return;
    model->setData(index, choices(editor)->code(box->currentIndex()), Qt::EditRole);
}
