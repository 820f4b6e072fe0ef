#include "codes/CodeTree.h"

#include "codes/SubtreeMove.h"
#include "core/Connection.h"
#include "core/Dialect.h"
#include "core/ErrorBox.h"
#include "ui/ExcelOutput.h"
#include "ui/ReadParts.h"
#include "ui/RecordWrite.h"
#include "core/Sql.h"
#include "ui/Toolbar.h"
#include "ui/TreeMdl.h"
#include "ui/WindowHelpers.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSet>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kNotHere = QStringLiteral("不能这样粘贴！");
const QString kTooDeep = QStringLiteral("这样粘贴将导致数据丢失！");
const QString kClash = QStringLiteral("粘贴到目标节点中发生代码重名，无法粘贴！");
const QString kNoNodeNumber = QStringLiteral("35601");
const QString kNoNodeText = QStringLiteral("找不到指定的节点");

void expandSubtree(QTreeWidgetItem *item)
{
    if (item->childCount() == 0)
        return;
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i)
        expandSubtree(item->child(i));
}

} // namespace

// ---------------------------------------------------------------------------------------
// The tree

void CodeTreeView::mousePressEvent(QMouseEvent *event)
{
    emit pressed(event->button());
    // A right press must not move the current node: the popup menu acts on it.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void CodeTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::RightButton)
        QTreeWidget::mouseReleaseEvent(event);
    else
        event->accept();
    emit released(event->button(), event->globalPosition().toPoint());
}

void CodeTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void CodeTreeView::keyPressEvent(QKeyEvent *event)
{
    emit keyPressed();
    QTreeWidget::keyPressEvent(event);
}

void CodeTreeView::keyReleaseEvent(QKeyEvent *event)
{
    QTreeWidget::keyReleaseEvent(event);
    if (!event->isAutoRepeat())
        emit keyReleased();
}

// ---------------------------------------------------------------------------------------
// The window

CodeTreeWindow::CodeTreeWindow(const CodeTreeDescription &desc, QWidget *parent) : RecordWindow(parent), m_desc(desc)
{
    setObjectName(desc.className);
    setWindowTitle(desc.caption);
    buildUi();
    setHint(desc.hint);
    // Opens maximised inside the main window; set after the design size is given.
    openMaximised(this);
    if (desc.keyPreview)
        installKeyHandler(this);
    LoadTree();
    nodeSelection();
    setPasteEnabled(false);
}

QTreeWidget *CodeTreeWindow::tree() const
{
    return m_tree;
}

void CodeTreeWindow::buildUi()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);

    const QList<ToolButtonDescription> buttons = {
        {QStringLiteral("placeholder"), QString(), QString()},
        {QStringLiteral("new"), QStringLiteral("增加"), QStringLiteral("增加新记录")},
        {QStringLiteral("undo"), QStringLiteral("取消"), QStringLiteral("撤消键入")},
        {QStringLiteral("save"), QStringLiteral("保存"), QStringLiteral("保存记录")},
        {QStringLiteral("delete"), QStringLiteral("删除"), QStringLiteral("删除记录")},
        {QString(), QString(), QString()},
        {QStringLiteral("cut"), QStringLiteral("剪切"), QStringLiteral("剪切")},
        {QStringLiteral("paste"), QStringLiteral("粘贴"), QStringLiteral("粘贴")},
        {QString(), QString(), QString()},
        {QStringLiteral("refresh"), QStringLiteral("刷新"), QStringLiteral("刷新")},
        {QStringLiteral("print"), QStringLiteral("打印"), QStringLiteral("打印")},
        {QStringLiteral("help"), QStringLiteral("帮助"), QStringLiteral("帮助")},
        {QString(), QString(), QString()},
        {QStringLiteral("return"), QStringLiteral("返回"), QStringLiteral("返回上级菜单")},
    };
    QToolBar *bar = createToolbar(buttons);
    if (QAction *placeholder = toolbarButton(QStringLiteral("placeholder"))) {
        placeholder->setEnabled(false);
        placeholder->setToolTip(QString());
        if (QWidget *w = bar->widgetForAction(placeholder))
            w->setFixedWidth(twips(500));
    }
    outer->addWidget(bar);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(twips(m_desc.treeLeft), 0, 0, 0);
    body->setSpacing(twips(300));
    outer->addLayout(body, 1);

    m_tree = new CodeTreeView(this);
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setMinimumWidth(twips(m_desc.treeSize.width()));
    m_tree->setMaximumWidth(twips(m_desc.treeSize.width()) * 3 / 2);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setExpandsOnDoubleClick(true);
    body->addWidget(m_tree, 1);
    connect(m_tree, &CodeTreeView::pressed, this, &CodeTreeWindow::treePressed);
    connect(m_tree, &CodeTreeView::released, this, &CodeTreeWindow::treeReleased);
    connect(m_tree, &CodeTreeView::keyPressed, this, &CodeTreeWindow::treeKeyPressed);
    connect(m_tree, &CodeTreeView::keyReleased, this, &CodeTreeWindow::nodeSelection);

    auto *edit = new QWidget(this);
    edit->setObjectName(QStringLiteral("editArea"));
    m_editArea = edit;
    auto *grid = new QGridLayout(edit);
    grid->setContentsMargins(0, twips(300), 0, 0);
    grid->setVerticalSpacing(twips(240));
    int row = 0;
    int labelNo = 0;
    // Labels are numbered in the order they are placed unless a number is given.
    auto label = [&](const QString &text, QWidget *owner, int number = 0) {
        auto *l = new QLabel(text, owner);
        l->setObjectName(QStringLiteral("Label%1").arg(number > 0 ? number : ++labelNo));
        return l;
    };
    auto line = [&](const QString &name, int widthTwips) {
        auto *e = new QLineEdit(edit);
        e->setObjectName(name);
        e->setFixedWidth(twips(widthTwips));
        return e;
    };
    auto grey = [](QWidget *w) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Window));
        w->setPalette(p);
    };
    auto multi = [&](const QString &name, int widthTwips, int heightTwips, QWidget *owner) {
        auto *e = new QPlainTextEdit(owner);
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setFixedSize(twips(widthTwips), twips(heightTwips));
        grey(e);
        return e;
    };

    QLineEdit *nameBox = nullptr;
    QLineEdit *codeLine = nullptr;
    if (m_desc.frameCaption.isEmpty()) {
        // Regions and sample categories: own ID, name, parent ID, full name, full ID.
        QLineEdit *own = line(m_desc.ownIdBox, 1995);
        own->setEnabled(false);
        // The user cannot type the own ID: a light grey box whose text stays readable.
        QPalette ownPalette = own->palette();
        ownPalette.setColor(QPalette::Disabled, QPalette::Base, QColor(0xe3, 0xe3, 0xe3));
        ownPalette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x6d, 0x6d, 0x6d));
        own->setPalette(ownPalette);
        grid->addWidget(label(m_desc.ownIdLabel, edit), row, 0);
        grid->addWidget(own, row++, 1);
        nameBox = line(m_desc.nameBox, 5025);
        grid->addWidget(label(m_desc.nameLabel, edit), row, 0);
        grid->addWidget(nameBox, row++, 1);
        QLineEdit *up = line(m_desc.parentBox, 1995);
        // The parent follows from the node's place in the tree; a move changes it.
        up->setReadOnly(true);
        grey(up);
        grid->addWidget(label(m_desc.parentLabel, edit), row, 0);
        grid->addWidget(up, row++, 1);
        grid->addWidget(label(m_desc.fullNameLabel, edit), row, 0);
        grid->addWidget(multi(m_desc.fullNameBox, 5055, 660, edit), row++, 1);
        grid->addWidget(label(m_desc.codeLabel, edit), row, 0);
        grid->addWidget(multi(m_desc.codeBox, 5055, 660, edit), row++, 1);
        auto *leaf = new QCheckBox(m_desc.leafCaption, edit);
        leaf->setObjectName(m_desc.leafCheck);
        leaf->setVisible(false);
        grid->addWidget(leaf, row++, 1);
    } else {
        // Natures: code and name, then the derived values in a frame the user cannot change.
        codeLine = line(m_desc.codeBox, 2625);
        codeLine->setMaxLength(m_desc.table.maxDepth * m_desc.table.segment);
        grid->addWidget(label(m_desc.codeLabel, edit), row, 0);
        grid->addWidget(codeLine, row++, 1);
        nameBox = line(m_desc.nameBox, 2625);
        grid->addWidget(label(m_desc.nameLabel, edit), row, 0);
        grid->addWidget(nameBox, row++, 1);
        auto *frame = new QGroupBox(m_desc.frameCaption, edit);
        frame->setObjectName(QStringLiteral("Frame1"));
        frame->setEnabled(false);
        // The user cannot change what the frame holds, but reads it as clearly as the boxes.
        QPalette framePalette = frame->palette();
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            framePalette.setColor(QPalette::Disabled, role, framePalette.color(QPalette::Active, role));
        frame->setPalette(framePalette);
        auto *fl = new QVBoxLayout(frame);
        fl->addWidget(label(m_desc.fullNameLabel, frame, 4));
        fl->addWidget(multi(m_desc.fullNameBox, 3585, 855, frame));
        fl->addWidget(label(m_desc.levelLabel, frame, 3));
        auto *level = new QLineEdit(frame);
        level->setObjectName(m_desc.levelBox);
        level->setReadOnly(true);
        level->setFixedWidth(twips(2865));
        grey(level);
        fl->addWidget(level);
        auto *leaf = new QCheckBox(m_desc.leafCaption, frame);
        leaf->setObjectName(m_desc.leafCheck);
        fl->addWidget(leaf);
        grid->addWidget(frame, row++, 0, 1, 2);
    }
    nameBox->setMaxLength(30);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(2, 1);
    body->addWidget(edit, 2);

    connect(nameBox, &QLineEdit::textChanged, this, &CodeTreeWindow::nameTyped);
    if (codeLine && m_desc.codeEditable)
        connect(codeLine, &QLineEdit::textChanged, this, &CodeTreeWindow::codeTyped);

    resize(twips(m_desc.designSize.width()), twips(m_desc.designSize.height()));
}

void CodeTreeWindow::beforeCommand(const QString &)
{
    m_pasteMark = sCutCode;
    startCommand();
}

void CodeTreeWindow::onCommand(const QString &key)
{
    if (key == ToolKey::Cut)
        cmdCut();
    else if (key == ToolKey::Paste)
        cmdPaste(m_pasteMark);
}

// Every command first ends a pending cut: paste is disabled and the marked node looks
// normal again; only "paste" itself still works on the mark.
void CodeTreeWindow::startCommand()
{
    setPasteEnabled(false);
    if (!sCutCode.isEmpty()) {
        const QString code = sCutCode;
        sCutCode.clear();
        restoreLook(code);
    }
}

void CodeTreeWindow::restoreLook(const QString &code)
{
    QTreeWidgetItem *item = node(code);
    if (!item)
        return;
    item->setForeground(0, QBrush());
    const RecordSet rs = RecordSet::query(
        dataConnection(),
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(m_desc.table.leafCol, m_desc.table.table, m_desc.table.codeCol),
        {code});
    const bool ok = rs.ok() && !rs.isEmpty();
    setTreeNodeImage(item, ok && flagValue(rs.value(0, 0)) ? QStringLiteral("leaf") : QStringLiteral("close"));
}

void CodeTreeWindow::setPasteEnabled(bool enabled)
{
    const QList<QAction *> actions = toolbar()->actions();
    if (actions.size() > 7)
        actions.at(7)->setEnabled(enabled); // the eighth button is "paste"
    if (WindowHost *host = windowHost())
        host->setPasteEnabled(enabled);
}

// ---------------------------------------------------------------------------------------
// Loading and node selection

QTreeWidgetItem *CodeTreeWindow::rootNode() const
{
    return m_tree->topLevelItemCount() > 0 ? m_tree->topLevelItem(0) : nullptr;
}

QTreeWidgetItem *CodeTreeWindow::node(const QString &code) const
{
    if (code.isEmpty())
        return rootNode();
    return findTreeNode(m_tree, QLatin1Char('R') + code);
}

void CodeTreeWindow::LoadTree()
{
    auto *root = new QTreeWidgetItem;
    root->setText(0, m_desc.rootText);
    root->setData(0, TreeNode::KeyRole, QStringLiteral("R"));
    setTreeNodeImage(root, QStringLiteral("root"));
    m_tree->addTopLevelItem(root);
    root->setExpanded(true);

    const CodeTreeTable &t = m_desc.table;
    const RecordSet rs = RecordSet::query(
        dataConnection(),
        QStringLiteral("SELECT %1, %2, %3 FROM %4 ORDER BY %1").arg(t.codeCol, t.nameCol, t.leafCol, t.table));
    QTreeWidgetItem *first = nullptr;
    if (rs.ok()) {
        TreeLoadOptions o;
        o.segment = t.segment;
        o.root = root;
        o.missingParent = TreeLoadOptions::MissingParent::Skip;
        o.stopOnBadRow = false;
        first = addTreeRows(m_tree, treeRows(rs), o).first;
    }
    // A tree that could not be read is the bare root and counts as not read, told once: 刷新 and
    // the next activation read it again, and nothing is saved or deleted from it meanwhile.
    readstate::noteFill(m_tree, rs.ok() ? QSqlError() : rs.error());
    m_tree->setCurrentItem(first ? first : root);
}

void CodeTreeWindow::reloadTree()
{
    m_tree->clear();
    LoadTree();
    nodeSelection();
}

void CodeTreeWindow::addRows(const QString &prefix)
{
    const CodeTreeTable &t = m_desc.table;
    const RecordSet rs = RecordSet::query(
        dataConnection(),
        QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE substr(%1, 1, length(?)) = ? ORDER BY %1")
            .arg(t.codeCol, t.nameCol, t.leafCol, t.table),
        {prefix, prefix});
    if (!rs.ok()) {
        // The tree lacks the subtree now: it counts as not read until it is read again.
        readstate::mark(m_tree, false);
        reportDbFailure(rs.error());
        return;
    }
    TreeLoadOptions o;
    o.segment = t.segment;
    o.root = rootNode();
    o.missingParent = TreeLoadOptions::MissingParent::Skip;
    o.stopOnBadRow = false;
    addTreeRows(m_tree, treeRows(rs), o);
}

void CodeTreeWindow::TreeView1_Click()
{
    nodeSelection();
}

void CodeTreeWindow::nodeSelection()
{
    QTreeWidgetItem *sel = m_tree->currentItem();
    if (!sel)
        sel = rootNode();
    if (!sel)
        return;
    if (QTreeWidgetItem *prev = node(sCurCode))
        prev->setBackground(0, QBrush());
    sel->setBackground(0, palette().button());
    setAdding(false);
    closeCurrentPicture();

    const CodeTreeTable &t = m_desc.table;
    sCurCode = treeNodeKey(sel).mid(1);
    if (sCurCode.isNull())
        sCurCode = QStringLiteral("");
    // The root is a node like any other: with no node below it yet, it is the current one.
    sCurKey = treeNodeKey(sel);
    m_filling = true;
    if (!sCurCode.isEmpty()) {
        if (sel->childCount() > 0 && sCurCode != sCutCode)
            setTreeNodeImage(sel, QStringLiteral("open"));
        const RecordSet rs = RecordSet::query(
            dataConnection(), QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(t.table, t.codeCol), {sCurCode});
        // The boxes show this node or nothing, never the node shown before: a save would write
        // them onto this one. A node that could not be read counts as not read, told once.
        if (!readstate::noteFill(m_editArea, rs.ok() ? QSqlError() : rs.error(), sCurCode) || rs.isEmpty()) {
            clearBoxes();
        } else {
            sOldName = rs.text(0, t.nameCol);
            sOldFullName = rs.text(0, t.fullNameCol);
            iCurLevel = t.levelCol.isEmpty() ? int(sCurCode.size() / t.segment) : rs.value(0, t.levelCol).toInt();
            if (!m_desc.ownIdBox.isEmpty())
                setBox(m_desc.ownIdBox, rs.text(0, t.ownIdCol));
            if (!m_desc.parentBox.isEmpty())
                setBox(m_desc.parentBox, rs.text(0, t.parentCol));
            setBox(m_desc.codeBox, sCurCode);
            setBox(m_desc.nameBox, sOldName);
            setBox(m_desc.fullNameBox, sOldFullName);
            if (!m_desc.levelBox.isEmpty())
                setBox(m_desc.levelBox, QString::number(iCurLevel));
            setLeafBox(flagValue(rs.value(0, t.leafCol)));
        }
    } else {
        // The root: nothing stored to read.
        readstate::noteFill(m_editArea, QSqlError());
        clearBoxes();
        setLeafBox(true);
        if (!m_desc.levelBox.isEmpty())
            setBox(m_desc.levelBox, QStringLiteral("0"));
    }
    m_filling = false;
}

void CodeTreeWindow::clearBoxes()
{
    for (const QString &b : {m_desc.codeBox, m_desc.ownIdBox, m_desc.parentBox, m_desc.nameBox, m_desc.fullNameBox, m_desc.levelBox})
        setBox(b, QString());
    setLeafBox(false);
    sOldName.clear();
    sOldFullName.clear();
    iCurLevel = 0;
}

// The node that was current last shows "close" again until node selection opens the new one.
void CodeTreeWindow::closeCurrentPicture()
{
    QTreeWidgetItem *item = findTreeNode(m_tree, sCurKey);
    if (item && treeNodeImage(item) == QLatin1String("open") && treeNodeKey(item).mid(1) != sCutCode)
        setTreeNodeImage(item, QStringLiteral("close"));
}

void CodeTreeWindow::treePressed(Qt::MouseButton)
{
    if (!findTreeNode(m_tree, sCurKey)) {
        if (!m_desc.treeMousePlace.isEmpty())
            showErrorBox(kNoNodeNumber, m_desc.treeMousePlace, kNoNodeText);
        return;
    }
    closeCurrentPicture();
}

void CodeTreeWindow::treeKeyPressed()
{
    if (!findTreeNode(m_tree, sCurKey)) {
        if (!m_desc.treeKeyPlace.isEmpty())
            showErrorBox(kNoNodeNumber, m_desc.treeKeyPlace, kNoNodeText);
        return;
    }
    closeCurrentPicture();
}

void CodeTreeWindow::treeReleased(Qt::MouseButton button, const QPoint &globalPos)
{
    nodeSelection();
    if (button != Qt::RightButton)
        return;
    // The main window's edit menu is the popup menu; its commands act on the current node.
    if (WindowHost *host = windowHost())
        if (QMenu *menu = host->editMenu())
            menu->exec(globalPos);
}

void CodeTreeWindow::Form_Activate()
{
    if (!readstate::isRead(m_tree))
        reloadTree();
    else
        nodeSelection();
    m_tree->setFocus();
    if (WindowHost *host = windowHost())
        host->setPasteEnabled(!sCutCode.isEmpty());
}

// ---------------------------------------------------------------------------------------
// Boxes

void CodeTreeWindow::setBox(const QString &name, const QString &text)
{
    if (name.isEmpty())
        return;
    if (auto *e = findChild<QLineEdit *>(name))
        e->setText(text);
    else if (auto *p = findChild<QPlainTextEdit *>(name))
        p->setPlainText(text);
}

QString CodeTreeWindow::box(const QString &name) const
{
    if (name.isEmpty())
        return {};
    if (auto *e = findChild<QLineEdit *>(name))
        return e->text();
    if (auto *p = findChild<QPlainTextEdit *>(name))
        return p->toPlainText();
    return {};
}

void CodeTreeWindow::setLeafBox(bool leaf)
{
    if (auto *c = findChild<QCheckBox *>(m_desc.leafCheck))
        c->setChecked(leaf);
}

bool CodeTreeWindow::leafBox() const
{
    auto *c = findChild<QCheckBox *>(m_desc.leafCheck);
    return c && c->isChecked();
}

QString CodeTreeWindow::parentCodeOf(const QString &code) const
{
    const int seg = m_desc.table.segment;
    return code.size() > seg ? code.left(code.size() - seg) : QString();
}

// The full name of the node in the edit area: its parent's stored full name, "-" and the
// typed name; a top-level node's full name is its name.
bool CodeTreeWindow::computeFullName(QString *fullName, bool report)
{
    const QString name = box(m_desc.nameBox);
    if (sCurCode.isEmpty()) {
        *fullName = name;
        return true;
    }
    const QString parent = isAdding() ? sCurCode : parentCodeOf(sCurCode);
    const CodeTreeTable &t = m_desc.table;
    // The current node's row must still be there (another workstation may have deleted it).
    const RecordSet rs = RecordSet::query(
        dataConnection(),
        QStringLiteral("SELECT c.%1, p.%1 AS parentfull FROM %2 c LEFT JOIN %2 p ON p.%3 = ? WHERE c.%3 = ?")
            .arg(t.fullNameCol, t.table, t.codeCol),
        {parent, sCurCode});
    if (!rs.ok() || rs.isEmpty() || (!parent.isEmpty() && rs.value(0, 1).isNull())) {
        if (report && !m_desc.nameTypedPlace.isEmpty())
            showErrorBox(rs.ok() ? kNoNodeNumber : sqlErrorNumber(rs.error()), m_desc.nameTypedPlace,
                         rs.ok() ? QStringLiteral("找不到当前记录") : sqlErrorText(rs.error()));
        return false;
    }
    *fullName = parent.isEmpty() ? name : rs.value(0, 1).toString() + QLatin1Char('-') + name;
    return true;
}

void CodeTreeWindow::nameTyped()
{
    if (m_filling)
        return;
    QString full;
    if (!computeFullName(&full))
        return;
    m_filling = true;
    setBox(m_desc.fullNameBox, full);
    m_filling = false;
}

// Only the last segment of a nature's code can be typed over.
void CodeTreeWindow::codeTyped()
{
    if (m_filling || sCurCode.isEmpty())
        return;
    const QString text = box(m_desc.codeBox);
    QString fixed;
    if (isAdding()) {
        if (!text.startsWith(sCurCode))
            fixed = sCurCode;
    } else {
        const QString keep = parentCodeOf(sCurCode);
        if (text.left(keep.size()) != keep)
            fixed = keep;
    }
    if (fixed.isNull())
        return;
    m_filling = true;
    setBox(m_desc.codeBox, fixed);
    m_filling = false;
}

// ---------------------------------------------------------------------------------------
// Stored values

bool CodeTreeWindow::codeExists(const QString &code, bool *ok) const
{
    const RecordSet rs = RecordSet::query(
        dataConnection(), QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(m_desc.table.table, m_desc.table.codeCol),
        {code});
    if (ok)
        *ok = rs.ok();
    return !rs.ok() || !rs.isEmpty();
}

bool CodeTreeWindow::hasStoredChildren(const QString &code, QSqlError *failure) const
{
    const RecordSet rs = RecordSet::query(
        dataConnection(),
        QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(m_desc.table.table, descendantsCondition(m_desc.table)),
        {code, code, code});
    if (failure)
        *failure = rs.error();
    return !rs.ok() || !rs.isEmpty();
}

// ---------------------------------------------------------------------------------------
// Commands

namespace {
// The own code a new node under `parent` is proposed: the largest own ID plus one (regions), or
// the lowest child code free under the parent. Empty with *error set when it cannot be read.
QString proposedOwnCode(const QSqlDatabase &db, const CodeTreeDescription &d, const QString &parent, QSqlError *error)
{
    const CodeTreeTable &t = d.table;
    if (d.newCode == CodeTreeDescription::NewCode::LargestPlusOne) {
        const RecordSet rs = RecordSet::query(db, QStringLiteral("SELECT max(%1) FROM %2").arg(t.ownIdCol, t.table));
        if (!rs.ok()) {
            *error = rs.error();
            return {};
        }
        const qlonglong largest = rs.isEmpty() ? 0 : rs.value(0, 0).toLongLong();
        return QString::number(largest + 1).rightJustified(t.segment, QLatin1Char('0'));
    }
    const RecordSet rs = RecordSet::query(
        db,
        QStringLiteral("SELECT %1 FROM %2 WHERE substr(%1, 1, length(?)) = ? AND length(%1) = length(?) + %3")
            .arg(t.codeCol, t.table)
            .arg(t.segment),
        {parent, parent, parent});
    if (!rs.ok()) {
        *error = rs.error();
        return {};
    }
    QSet<QString> taken;
    for (int i = 0; i < rs.count(); ++i)
        taken.insert(rs.value(i, 0).toString());
    int n = 1;
    while (taken.contains(parent + QString::number(n).rightJustified(t.segment, QLatin1Char('0'))))
        ++n;
    return QString::number(n).rightJustified(t.segment, QLatin1Char('0'));
}
} // namespace

bool CodeTreeWindow::onNew()
{
    const CodeTreeTable &t = m_desc.table;
    if (t.maxDepth > 0 && sCurCode.size() >= t.maxDepth * t.segment)
        return false;
    QSqlError error;
    const QString own = proposedOwnCode(dataConnection(), m_desc, sCurCode, &error);
    if (error.isValid()) {
        reportDbFailure(error);
        return false;
    }
    setAdding(true);
    m_filling = true;
    if (auto *code = findChild<QLineEdit *>(m_desc.codeBox))
        showProposedKey(code, sCurCode + own);
    else
        setBox(m_desc.codeBox, sCurCode + own);
    if (!m_desc.ownIdBox.isEmpty())
        setBox(m_desc.ownIdBox, own);
    if (!m_desc.parentBox.isEmpty())
        setBox(m_desc.parentBox, sCurCode.size() >= t.segment ? sCurCode.right(t.segment) : QString());
    if (!m_desc.levelBox.isEmpty())
        setBox(m_desc.levelBox, QString::number(iCurLevel + 1));
    setLeafBox(true);
    setBox(m_desc.nameBox, QString());
    setBox(m_desc.fullNameBox, QString());
    m_filling = false;
    if (auto *name = findChild<QLineEdit *>(m_desc.nameBox))
        name->setFocus();
    return true;
}

void CodeTreeWindow::onUndo()
{
    setAdding(false);
    nodeSelection();
    m_tree->setFocus();
}

QString CodeTreeWindow::CheckNode()
{
    const CodeTreeTable &t = m_desc.table;
    const QString code = box(m_desc.codeBox);
    const QString name = box(m_desc.nameBox);
    if (code.trimmed().isEmpty())
        return m_desc.msgCodeEmpty;
    if (code.size() != sCurCode.size() + t.segment && code.size() != sCurCode.size())
        return m_desc.msgCodeLength;
    if (name.trimmed().isEmpty())
        return m_desc.msgNameEmpty;
    const RecordSet any =
        RecordSet::query(dataConnection(), QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(t.table));
    if (any.ok() && any.isEmpty())
        return {};
    if (isAdding()) {
        if (codeExists(code))
            return m_desc.msgCodeDup;
    } else {
        if (code.size() != sCurCode.size())
            return m_desc.msgCodeLonger;
        if (code != sCurCode && codeExists(code))
            return m_desc.msgCodeDup;
        if (name == sOldName)
            return {};
    }
    const RecordSet rs = RecordSet::query(
        dataConnection(), QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(t.table, t.fullNameCol),
        {box(m_desc.fullNameBox)});
    if (!rs.ok() || !rs.isEmpty())
        return m_desc.msgFullNameDup;
    return {};
}

bool CodeTreeWindow::check()
{
    if (m_desc.saveIgnoresRoot && !isAdding() && sCurCode.isEmpty())
        return false;
    // The full name as the stored parent gives it now; a failing lookup keeps the box as
    // typing left it (the name box reports such a failure, the save does not).
    QString full;
    if (!box(m_desc.nameBox).isEmpty() && (isAdding() || !sCurCode.isEmpty()) && computeFullName(&full, false)) {
        m_filling = true;
        setBox(m_desc.fullNameBox, full);
        m_filling = false;
    }
    const QString msg = CheckNode();
    if (!msg.isEmpty()) {
        msgBox(QStringLiteral("错误：") + msg, {}, MsgIcon::Warning);
        return false;
    }
    return true;
}

bool CodeTreeWindow::store()
{
    return isAdding() ? saveNew() : saveEdit();
}

// A write's failure is told as reportDbFailure() tells it, once the write has ended.
static void setFailureText(RecordWrite &w, const CodeTreeDescription &d)
{
    if (d.commandPlace.isEmpty())
        w.setFailureText(QStringLiteral("错误"), QString());
    else
        w.setErrorPlace(d.commandPlace);
}

void CodeTreeWindow::requireFreeFullName(RecordWrite &w, const QString &full) const
{
    const CodeTreeTable &t = m_desc.table;
    w.requireNone({QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(t.table, t.fullNameCol), {full}},
                  QStringLiteral("错误：") + m_desc.msgFullNameDup, {}, MsgIcon::Warning);
}

bool CodeTreeWindow::saveNew()
{
    const CodeTreeTable &t = m_desc.table;
    QString code = box(m_desc.codeBox);
    const QString name = box(m_desc.nameBox);
    const QString full = box(m_desc.fullNameBox);
    QSqlDatabase db = dataConnection();

    // The node and its parent's leaf flag together; the parent must still be there (another
    // workstation may have removed it): no node is added under a parent that is gone.
    RecordWrite w(RecordWrite::Kind::Save, db);
    setFailureText(w, m_desc);
    w.lock({t.table});
    auto *codeBox = findChild<QLineEdit *>(m_desc.codeBox);
    const bool ownIdProposed = m_desc.newCode == CodeTreeDescription::NewCode::LargestPlusOne && !t.ownIdCol.isEmpty();
    // A code box of several lines keeps no proposal: its code is the proposal while it is the
    // parent's code and the own ID proposed.
    const bool codeProposed =
        codeBox ? showsProposedKey(codeBox) : ownIdProposed && code == sCurCode + box(m_desc.ownIdBox);
    if (ownIdProposed || codeProposed) {
        // The code shown is a proposal (for regions, the own ID is too): another workstation
        // may have added a node under it. Proposed again under the lock, a code still the
        // proposal follows it.
        const QString own = w.proposeKey(
            {t.table},
            [&](const QSqlDatabase &on, QSqlError *error) { return proposedOwnCode(on, m_desc, sCurCode, error); },
            m_desc.msgCodeDup);
        m_filling = true;
        if (w.ok() && codeProposed) {
            code = sCurCode + own;
            if (codeBox)
                showProposedKey(codeBox, code);
            else
                setBox(m_desc.codeBox, code);
        }
        if (w.ok() && ownIdProposed)
            setBox(m_desc.ownIdBox, own);
        m_filling = false;
    }
    // A code the user typed, taken meanwhile on another workstation: told as the check tells it.
    if (!codeProposed && w.step().keyTaken(t.table, t.codeCol, code))
        w.refuse(QStringLiteral("错误：") + m_desc.msgCodeDup, {}, MsgIcon::Warning);
    requireFreeFullName(w, full);

    QStringList cols = {t.codeCol, t.nameCol, t.fullNameCol, t.leafCol};
    QStringList vals = {QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("TRUE")};
    QVariantList params = {code, name, full};
    if (!t.ownIdCol.isEmpty()) {
        cols << t.ownIdCol;
        vals << QStringLiteral("?");
        params << box(m_desc.ownIdBox);
    }
    if (!t.parentCol.isEmpty()) {
        // The parent's own ID as stored, empty at the top level: never a parent that does not exist.
        cols << t.parentCol;
        vals << QStringLiteral("coalesce((SELECT p.%1 FROM %2 p WHERE p.%3 = ?), '')").arg(t.ownIdCol, t.table, t.codeCol);
        params << sCurCode;
    }
    if (!t.levelCol.isEmpty()) {
        cols << t.levelCol;
        vals << QStringLiteral("length(?) / %1").arg(t.segment);
        params << code;
    }

    {
        w.exec({QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t.table, cols.join(QStringLiteral(", ")), vals.join(QStringLiteral(", "))),
                params});
        if (!sCurCode.isEmpty())
            w.exec({QStringLiteral("UPDATE %1 SET %2 = FALSE WHERE %3 = ?").arg(t.table, t.leafCol, t.codeCol), {sCurCode}},
                   RecordWrite::Keyed);
        if (!w.finish())
            return false;
    }

    QTreeWidgetItem *parent = node(sCurCode);
    if (parent && !sCurCode.isEmpty())
        setTreeNodeImage(parent, QStringLiteral("close"));
    if (parent) {
        auto *item = new QTreeWidgetItem;
        item->setText(0, treeNodeText(code, name, t.segment));
        item->setData(0, TreeNode::KeyRole, QString(QLatin1Char('R') + code));
        setTreeNodeImage(item, leafBox() ? QStringLiteral("leaf") : QStringLiteral("close"));
        parent->addChild(item);
        parent->setExpanded(true);
        m_tree->scrollToItem(item);
    }
    setAdding(false);
    return true;
}

bool CodeTreeWindow::saveEdit()
{
    const CodeTreeTable &t = m_desc.table;
    const QString code = box(m_desc.codeBox);
    const QString name = box(m_desc.nameBox);
    const QString full = box(m_desc.fullNameBox);
    if (m_desc.saveSkipsUnchanged && code == sCurCode && name == sOldName)
        return true;
    QSqlDatabase db = dataConnection();
    const QString old = sCurCode;

    // One write step: the node, its descendants and (for a nature) the natures companies hold
    // follow the new code together. Both tables are locked in the one order, so a delete of a
    // nature (which locks them too) waits or is waited for, never crosses it.
    RecordWrite w(RecordWrite::Kind::Save, db);
    setFailureText(w, m_desc);
    QStringList tables{t.table};
    if (!t.followTable.isEmpty())
        tables << t.followTable;
    w.lock(tables);
    const RecordSet stored = w.read({QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(t.fullNameCol, t.table, t.codeCol), {old}});
    // Another workstation removed the node: said once the step has ended, not taken as saved.
    if (w.ok() && stored.isEmpty())
        w.step().makeStale();
    // A new code, or a full name, given to another node on another workstation since the check:
    // told as the check tells it.
    if (code != old && w.step().keyTaken(t.table, t.codeCol, code))
        w.refuse(QStringLiteral("错误：") + m_desc.msgCodeDup, {}, MsgIcon::Warning);
    if (name != sOldName)
        requireFreeFullName(w, full);
    const QString oldFull = stored.isEmpty() ? QString() : stored.value(0, 0).toString();

    // The descendants follow by code: their full names keep what comes after the node's own.
    w.exec({QStringLiteral("UPDATE %1 SET %2 = ? || substr(%2, length(?) + 1) WHERE %3")
                .arg(t.table, t.fullNameCol, descendantsCondition(t)),
            {full, oldFull, old, old, old}});
    if (code != old)
        w.exec({QStringLiteral("UPDATE %1 SET %2 = ? || substr(%2, length(?) + 1) WHERE %3")
                    .arg(t.table, t.codeCol, descendantsCondition(t)),
                {code, old, old, old, old}});
    w.exec({QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ?, %4 = ? WHERE %2 = ?").arg(t.table, t.codeCol, t.nameCol, t.fullNameCol),
            {code, name, full, old}},
           RecordWrite::Keyed);
    // The natures companies hold follow once the node and its descendants have their new codes,
    // which the step finds there.
    if (code != old && !t.followTable.isEmpty())
        w.exec({QStringLiteral("UPDATE %1 SET %2 = ? || substr(%2, length(?) + 1) WHERE substr(%2, 1, length(?)) = ?")
                    .arg(t.followTable, t.followCol),
                {code, old, old, old}});
    if (!w.finish())
        return false;

    // Show the node again with its subtree as stored, at its place among its siblings.
    QTreeWidgetItem *item = node(old);
    QTreeWidgetItem *parent = item ? item->parent() : nullptr;
    const int index = parent ? parent->indexOfChild(item) : -1;
    if (item && item != rootNode())
        delete item;
    addRows(code);
    QTreeWidgetItem *again = node(code);
    if (again && parent && index >= 0 && again->parent() == parent) {
        parent->takeChild(parent->indexOfChild(again));
        parent->insertChild(qMin(index, parent->childCount()), again);
        expandSubtree(again);
    }
    if (again) {
        sCurCode = code;
        m_tree->setCurrentItem(again);
    }
    nodeSelection();
    return true;
}

void CodeTreeWindow::onAbandonNew()
{
    // While adding under the root nothing is shown that "delete" could go back to.
    if (sCurCode.isEmpty())
        return;
    nodeSelection();
    m_tree->setFocus();
    setAdding(false);
}

bool CodeTreeWindow::isLinked(const QString &code, QSqlError *failure) const
{
    if (m_desc.linkTable.isEmpty())
        return false;
    const CodeTreeTable &t = m_desc.table;
    QSqlDatabase db = dataConnection();
    QVariant key = code;
    if (!t.ownIdCol.isEmpty()) {
        const RecordSet own = RecordSet::query(
            db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(t.ownIdCol, t.table, t.codeCol), {code});
        if (!own.ok()) {
            if (failure)
                *failure = own.error();
            return true;
        }
        key = own.isEmpty() ? box(m_desc.ownIdBox) : own.value(0, 0).toString();
    }
    const RecordSet rs = RecordSet::query(
        db, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(m_desc.linkTable, m_desc.linkCol), {key});
    if (failure)
        *failure = rs.error();
    return !rs.ok() || !rs.isEmpty();
}

namespace {
// A delete test that could not be read: told as what it was, never as a reason.
bool testRead(const QSqlError &failure)
{
    if (!failure.isValid())
        return true;
    showDbFailure(QStringLiteral("操作没有取得成功，可能的原因是："), failure, QStringLiteral("提示 "));
    return false;
}
} // namespace

bool CodeTreeWindow::deleteBlockers(QStringList *reasons)
{
    QSqlError failure;
    const bool linked = isLinked(sCurCode, &failure);
    if (!testRead(failure))
        return false;
    if (linked)
        *reasons = {m_desc.linkReason};
    return true;
}

bool CodeTreeWindow::confirmDelete()
{
    QSqlError failure;
    const bool children = hasStoredChildren(sCurCode, &failure);
    if (!testRead(failure))
        return false;
    if (children) {
        msgBox(m_desc.msgHasChildren, QStringLiteral("错误"), MsgIcon::Warning);
        return false;
    }
    return msgBox(m_desc.msgConfirmDelete, QStringLiteral("警告"), MsgIcon::Warning, MsgButtons::YesNo) == MsgResult::Yes;
}

bool CodeTreeWindow::removeRecord()
{
    const CodeTreeTable &t = m_desc.table;
    QSqlDatabase db = dataConnection();
    const QString code = sCurCode;
    const QString parentCode = parentCodeOf(code);
    {
        // Decided again on the stored rows, under a lock: another workstation may have
        // linked the code or added below it meanwhile.
        RecordWrite w(RecordWrite::Kind::Delete);
        setFailureText(w, m_desc);
        QStringList locked = {t.table};
        if (!m_desc.linkTable.isEmpty())
            locked << m_desc.linkTable;
        w.lock(locked);
        // A test that could not be read fails the step as what it was, never as a reason.
        QSqlError failure;
        if (w.ok() && isLinked(code, &failure)) {
            if (failure.isValid())
                w.fail(failure);
            else
                w.refuse({m_desc.linkReason});
        }
        if (w.ok() && hasStoredChildren(code, &failure)) {
            if (failure.isValid())
                w.fail(failure);
            else
                w.refuse(m_desc.msgHasChildren, QStringLiteral("错误"));
        }
        w.exec({QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(t.table, t.codeCol), {code}}, RecordWrite::Keyed);
        if (!parentCode.isEmpty())
            w.exec({QStringLiteral("UPDATE %1 SET %2 = CASE WHEN EXISTS (SELECT 1 FROM %1 c WHERE %4) "
                                   "THEN FALSE ELSE TRUE END WHERE %3 = ?")
                        .arg(t.table, t.leafCol, t.codeCol, descendantsCondition(t, QStringLiteral("c"))),
                    {parentCode, parentCode, parentCode, parentCode}});
        if (!w.finishDelete())
            return false;
    }

    // The next current node: the next sibling, else the previous one, else the parent.
    QTreeWidgetItem *item = node(code);
    QTreeWidgetItem *next = nullptr;
    if (item && item->parent()) {
        QTreeWidgetItem *parent = item->parent();
        const int i = parent->indexOfChild(item);
        next = i + 1 < parent->childCount() ? parent->child(i + 1) : (i > 0 ? parent->child(i - 1) : parent);
        delete item;
        if (!parentCode.isEmpty() && parent->childCount() == 0) {
            const RecordSet leaf = RecordSet::query(
                db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(t.leafCol, t.table, t.codeCol), {parentCode});
            if (leaf.ok() && !leaf.isEmpty() && flagValue(leaf.value(0, 0)))
                setTreeNodeImage(parent, QStringLiteral("leaf"));
        }
    }
    m_tree->setCurrentItem(next ? next : rootNode());
    nodeSelection();
    m_tree->setFocus();
    return true;
}

void CodeTreeWindow::cmdCut()
{
    if (sCurCode.isEmpty())
        return;
    QTreeWidgetItem *item = node(sCurCode);
    if (!item)
        return;
    sCutCode = sCurCode;
    setPasteEnabled(true);
    item->setForeground(0, QColor(Qt::red));
    setTreeNodeImage(item, QStringLiteral("cut"));
}

void CodeTreeWindow::cmdPaste(const QString &mark)
{
    const QString target = sCurCode;
    auto refuse = [](const QString &text) { msgBox(text, QStringLiteral("错误"), MsgIcon::Warning); };
    if (mark.isEmpty() || target.left(mark.size()) == mark) {
        refuse(kNotHere);
        return;
    }
    const SubtreeMoveResult r = moveSubtree(dataConnection(), m_desc.table, mark, target);
    switch (r.kind) {
    case SubtreeMoveResult::Refused:
        if (r.refusal.isEmpty())
            refuse(kNotHere);
        else
            msgBox(r.refusal, QStringLiteral("提示"), MsgIcon::Warning);
        return;
    case SubtreeMoveResult::Vanished:
        return;
    case SubtreeMoveResult::TooDeep:
        refuse(kTooDeep);
        return;
    case SubtreeMoveResult::Clash:
        refuse(kClash);
        return;
    case SubtreeMoveResult::Failed:
        reportDbFailure(r.error);
        return;
    case SubtreeMoveResult::Moved:
        break;
    }
    if (r.oldParentLeaf)
        if (QTreeWidgetItem *oldParent = node(r.oldParentCode); oldParent && !r.oldParentCode.isEmpty())
            setTreeNodeImage(oldParent, QStringLiteral("leaf"));
    if (QTreeWidgetItem *moved = node(mark); moved && moved != rootNode())
        delete moved;
    addRows(r.newCode);
    if (!target.isEmpty())
        if (QTreeWidgetItem *t = node(target))
            setTreeNodeImage(t, QStringLiteral("close"));
    // The target stays current.
    if (QTreeWidgetItem *t = node(target))
        m_tree->setCurrentItem(t);
}

void CodeTreeWindow::onRefresh()
{
    reloadTree();
    setAdding(false);
}

void CodeTreeWindow::onPrint()
{
    GetExcel();
    if (!gExcel)
        return;
    gExcel->addWorkbook();
    ExcelQueryTable(QStringLiteral("B4"), m_desc.printQuery, m_desc.printTitle);
    gExcel->setVisible(true);
    ReleaseExcel();
}

void CodeTreeWindow::reportDbFailure(const QSqlError &error)
{
    if (!m_desc.commandPlace.isEmpty())
        showErrorBox(sqlErrorNumber(error), m_desc.commandPlace, sqlErrorText(error));
    else
        msgBox(QStringLiteral("错误") + sqlErrorText(error));
}
