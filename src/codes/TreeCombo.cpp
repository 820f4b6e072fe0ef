#include "codes/TreeCombo.h"

#include "core/ErrorBox.h"
#include "core/Sql.h"
#include "ui/ReadParts.h"
#include "ui/WindowHelpers.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {
const QString kRootKey = QStringLiteral("R");
} // namespace

TreeCombo::TreeCombo(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TreeCombo"));
    setFocusPolicy(Qt::StrongFocus);

    m_txt = new QLineEdit(this);
    m_txt->setObjectName(QStringLiteral("txtName"));
    m_txt->setGeometry(0, 0, twips(1995), twips(315));
    m_txt->installEventFilter(this);
    setFocusProxy(m_txt);

    m_cmd = new QToolButton(this);
    m_cmd->setObjectName(QStringLiteral("cmd"));
    m_cmd->setArrowType(Qt::DownArrow);
    m_cmd->setFocusPolicy(Qt::NoFocus);
    QFont f(QStringLiteral("System"), 12);
    f.setBold(true);
    m_cmd->setFont(f);
    m_cmd->setGeometry(twips(1680), twips(30), twips(285), twips(270));
    connect(m_cmd, &QToolButton::clicked, this, &TreeCombo::dropDown);

    // The tree drops down as a popup window of its own below the text box, so no layout cell
    // or frame clips it. It never takes the focus: the text box keeps it while the tree is
    // open, so that leaving the box closes the tree; a click elsewhere closes it as any popup.
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tree"));
    m_tree->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    // A click on the drop button while the tree is open only closes it.
    m_tree->setAttribute(Qt::WA_NoMouseReplay);
    m_tree->setHeaderHidden(true);
    m_tree->setFocusPolicy(Qt::NoFocus);
    m_tree->resize(twips(1995), twips(2175));
    m_tree->hide();
    m_tree->installEventFilter(this);
    m_tree->viewport()->installEventFilter(this);
    // The node of the chosen code shows white on dark blue, also as the selected node.
    QPalette treePalette = m_tree->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        treePalette.setColor(g, QPalette::Highlight, QColor(0, 0, 128));
        treePalette.setColor(g, QPalette::HighlightedText, QColor(Qt::white));
    }
    m_tree->setPalette(treePalette);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { chooseNode(item); });

    resize(twips(2565), twips(3195));
    placeButton();
}

bool TreeCombo::setDataSource(const RecordSet &rs, std::function<void()> readAgain)
{
    if (!readstate::noteFill(this, rs.ok() ? QSqlError() : rs.error(), {}, std::move(readAgain))) {
        m_tree->clear();
        return false;
    }
    setDataSource(treeRows(rs));
    return true;
}

void TreeCombo::setDataSource(const QVector<TreeRow> &rows)
{
    m_tree->clear();
    auto *root = new QTreeWidgetItem;
    root->setText(0, QStringLiteral("汇总"));
    root->setData(0, TreeNode::KeyRole, kRootKey);
    setTreeNodeImage(root, QStringLiteral("root"));
    m_tree->addTopLevelItem(root);
    root->setExpanded(true);

    TreeLoadOptions o;
    o.segment = qMax(1, m_codeLength);
    o.root = root;
    o.missingParent = TreeLoadOptions::MissingParent::UnderRoot;
    o.stopOnBadRow = true;
    const TreeLoadResult r = addTreeRows(m_tree, rows, o);
    if (!r.ok) {
        showErrorBox(r.errorNumber, QStringLiteral("084"), r.errorText);
        return;
    }
    m_tree->setCurrentItem(root);
}

void TreeCombo::setValue(const QString &value)
{
    m_value = value;
}

void TreeCombo::setText(const QString &text)
{
    m_text = text;
    m_txt->setText(text);
}

void TreeCombo::setCodeLength(int length)
{
    m_codeLength = length;
}

void TreeCombo::setTextLeft(int left)
{
    m_textLeft = left;
    m_txt->move(twips(left), m_txt->y());
    placeButton();
}

void TreeCombo::setTextWidth(int width)
{
    m_textWidth = width;
    m_txt->resize(twips(width), m_txt->height());
    placeButton();
}

void TreeCombo::setAutoSize(bool on)
{
    m_autoSize = on;
}

void TreeCombo::placeButton()
{
    m_cmd->move(m_txt->x() + m_txt->width() - m_cmd->width() - twips(30), m_cmd->y());
}

void TreeCombo::ControlResize()
{
    m_tree->resize(width(), qMax(0, height() - m_txt->height()));
    if (m_autoSize)
        m_txt->setGeometry(0, m_txt->y(), width(), m_txt->height());
    else
        m_txt->setGeometry(twips(m_textLeft), m_txt->y(), twips(m_textWidth), m_txt->height());
    placeButton();
}

void TreeCombo::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ControlResize();
}

void TreeCombo::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    emit Initialize();
    ControlResize();
}

// The open tree lies below the text box, over the area the control spans there; a control
// laid out as one line gives it the tree's own design height.
void TreeCombo::placeTree()
{
    const int below = height() - m_txt->height();
    const QSize size(qMax(width(), m_txt->width()), below >= twips(300) ? below : twips(2175));
    m_tree->setGeometry(QRect(mapToGlobal(QPoint(0, m_txt->y() + m_txt->height())), size));
}

bool TreeCombo::isTreeOpen() const
{
    return !m_tree->isHidden();
}

void TreeCombo::dropDown()
{
    emit Click();
    m_txt->setFocus();
    placeTree();
    m_tree->show();
    emit OpenTree();
    m_txt->selectAll();
    const QColor navy(0, 0, 128);
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        QTreeWidgetItem *item = *it;
        if (!m_value.isEmpty() && treeNodeKey(item).right(m_codeLength) == m_value) {
            m_tree->setCurrentItem(item);
            item->setBackground(0, navy);
            item->setForeground(0, QColor(Qt::white));
        } else {
            item->setBackground(0, QColor(Qt::white));
            item->setForeground(0, QColor(Qt::black));
        }
    }
    if (QTreeWidgetItem *cur = m_tree->currentItem())
        m_tree->scrollToItem(cur);
}

void TreeCombo::chooseNode(QTreeWidgetItem *item)
{
    if (!item || item->childCount() > 0)
        return;
    const QString key = treeNodeKey(item);
    // The root is the tree's summary, not a code.
    if (key == kRootKey || key.size() <= 1)
        return;
    m_value = key.mid(1).right(m_codeLength);
    const QString text = item->text(0);
    const int blank = text.indexOf(QLatin1Char(' '));
    setText(blank < 0 ? text : text.mid(blank + 1));
    hideTree();
    emit Change();
    emit CloseTree();
}

void TreeCombo::hideTree()
{
    m_hidingTree = true;
    m_tree->hide();
    m_hidingTree = false;
}

// A click on the text box and the loss of the focus hide the tree and report it, open or not.
void TreeCombo::closeTree()
{
    hideTree();
    emit CloseTree();
}

bool TreeCombo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_txt) {
        switch (event->type()) {
        case QEvent::FocusIn:
            QTimer::singleShot(0, m_txt, [t = m_txt] { t->selectAll(); });
            break;
        case QEvent::FocusOut: {
            // Another application or a popup taking over is not a loss of the focus.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                closeTree();
            break;
        }
        case QEvent::MouseButtonPress:
            closeTree();
            break;
        default:
            break;
        }
    } else if (watched == m_tree->viewport() && event->type() == QEvent::DragEnter) {
        m_txt->setFocus();
    } else if (watched == m_tree && event->type() == QEvent::MouseButtonPress
               && !m_tree->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        // While the tree is open every click comes to it; one outside closes it. A tree view
        // takes no such click as a popup frame does (its scroll area drops it), so it is
        // closed here, and the click ends with it.
        m_tree->hide();
        return true;
    } else if (watched == m_tree && event->type() == QEvent::Hide && !m_hidingTree) {
        // Closed as a popup closes: a click outside it, or Escape.
        emit CloseTree();
    }
    return QWidget::eventFilter(watched, event);
}

QVariantMap TreeCombo::saveProperties() const
{
    QVariantMap bag;
    if (m_codeLength != 10)
        bag.insert(QStringLiteral("CodeLength"), m_codeLength);
    if (m_textLeft != 0)
        bag.insert(QStringLiteral("TextLeft"), m_textLeft);
    if (m_textWidth != 1200)
        bag.insert(QStringLiteral("TextWidth"), m_textWidth);
    if (m_autoSize)
        bag.insert(QStringLiteral("AutoSize"), true);
    return bag;
}

void TreeCombo::loadProperties(const QVariantMap &bag)
{
    m_codeLength = bag.value(QStringLiteral("CodeLength"), 10).toInt();
    m_autoSize = bag.value(QStringLiteral("AutoSize"), false).toBool();
    setTextLeft(bag.value(QStringLiteral("TextLeft"), 0).toInt());
    setTextWidth(bag.value(QStringLiteral("TextWidth"), 1200).toInt());
    ControlResize();
}
