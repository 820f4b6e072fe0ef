/*
 * Builds code trees in a QTreeWidget from rows of full code, name and leaf flag, where each level
 * adds `segment` characters to its parent's code. Each node keeps its key ("R" plus the code) and
 * its picture key as item data, and treeImage turns picture keys into cached style icons.
 * addTreeRows finds a row's parent by cutting the last segment off its code and looking it up in a
 * key map seeded from the tree's existing nodes, so parents must come before their children.
 * FillTree runs the query, clears and marks the tree, then loads the rows with two-character
 * levels and stops at the first bad row.
 */
#include "ui/TreeMdl.h"

#include "core/Connection.h"
#include "core/ErrorBox.h"
#include "core/Sql.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

QString treeNodeKey(const QTreeWidgetItem *item)
{
    return item ? item->data(0, TreeNode::KeyRole).toString() : QString();
}

QString treeNodeImage(const QTreeWidgetItem *item)
{
    return item ? item->data(0, TreeNode::ImageRole).toString() : QString();
}

void setTreeNodeImage(QTreeWidgetItem *item, const QString &imageKey)
{
    if (!item)
        return;
    item->setData(0, TreeNode::ImageRole, imageKey);
    // The icon is set together with the data so the shown picture matches treeNodeImage; an
    // unknown key is still stored but shows a null icon.
    item->setIcon(0, treeImage(imageKey));
}

static QIcon cutMark()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.drawLine(3, 2, 12, 13);
    p.drawLine(12, 2, 3, 13);
    p.drawEllipse(QPointF(3.5, 12.5), 2.5, 2.5);
    p.drawEllipse(QPointF(12.5, 12.5), 2.5, 2.5);
    return QIcon(pm);
}

QIcon treeImage(const QString &imageKey)
{
    // The cache lasts for the whole program; unknown keys are never cached, so each lookup of one
    // repeats the comparisons and returns a null icon.
    static QHash<QString, QIcon> cache;
    // Without a QApplication there is no style to ask, so a null icon is returned and nothing is
    // cached.
    if (!qApp)
        return {};
    auto it = cache.constFind(imageKey);
    if (it != cache.constEnd())
        return *it;
    QStyle *st = QApplication::style();
    QIcon icon;
    if (imageKey == QLatin1String("close"))
        icon = st->standardIcon(QStyle::SP_DirClosedIcon);
    else if (imageKey == QLatin1String("open"))
        icon = st->standardIcon(QStyle::SP_DirOpenIcon);
    else if (imageKey == QLatin1String("root"))
        icon = st->standardIcon(QStyle::SP_DriveHDIcon);
    else if (imageKey == QLatin1String("leaf") || imageKey == QLatin1String("lt"))
        icon = st->standardIcon(QStyle::SP_FileIcon);
    else if (imageKey == QLatin1String("cut"))
        icon = cutMark();
    else
        return {};
    cache.insert(imageKey, icon);
    return icon;
}

QTreeWidgetItem *findTreeNode(const QTreeWidget *tree, const QString &key)
{
    if (!tree || key.isEmpty())
        return nullptr;
    // The const_cast is needed because QTreeWidgetItemIterator takes a non-const tree; the walk
    // visits every node, nested ones included, and returns the first match.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it)
        if (treeNodeKey(*it) == key)
            return *it;
    return nullptr;
}

QString treeNodeText(const QString &code, const QString &name, int segment)
{
    // Example: code "0102", name "Tools" and segment 2 give "02 Tools"; a code shorter than the
    // segment is shown whole.
    return code.right(segment) + QLatin1Char(' ') + name;
}

QVector<TreeRow> treeRows(const RecordSet &rs)
{
    QVector<TreeRow> rows;
    rows.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i)
        rows.append({rs.value(i, 0).toString(), rs.value(i, 1).toString(), flagValue(rs.value(i, 2))});
    return rows;
}

TreeLoadResult addTreeRows(QTreeWidget *tree, const QVector<TreeRow> &rows, const TreeLoadOptions &options)
{
    TreeLoadResult result;
    // A segment below 1 counts as 1, so the parent cut below always removes at least one
    // character.
    const int seg = qMax(1, options.segment);
    QHash<QString, QTreeWidgetItem *> byKey;
    // Seeding from existing nodes lets rows hang under nodes added by an earlier call; if two
    // existing nodes share a key, the one visited last wins.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        byKey.insert(treeNodeKey(*it), *it);

    auto fail = [&](const QString &number, const QString &text) {
        result.ok = false;
        result.errorNumber = number;
        result.errorText = text;
    };

    for (const TreeRow &row : rows) {
        const QString key = QLatin1Char('R') + row.code;
        if (row.code.size() < seg) {
            if (options.stopOnBadRow) {
                fail(QStringLiteral("5"), QStringLiteral("代码“%1”短于一级代码的长度").arg(row.code));
                break;
            }
            continue;
        }
        if (byKey.contains(key)) {
            if (options.stopOnBadRow) {
                fail(QStringLiteral("35602"), QStringLiteral("节点关键字“%1”重复").arg(key));
                break;
            }
            continue;
        }
        // With segment 2, "01" is top level, "0102" looks for parent "R01" and "010203" looks for
        // "R0102".
        const bool topLevel = row.code.size() == seg;
        QTreeWidgetItem *parent = options.root;
        QString image = row.leaf ? QStringLiteral("leaf") : QStringLiteral("close");
        if (topLevel) {
            if (options.topLevelClosed)
                image = QStringLiteral("close");
        } else {
            const QString parentKey = QLatin1Char('R') + row.code.left(row.code.size() - seg);
            parent = byKey.value(parentKey);
            if (!parent) {
                if (options.missingParent == TreeLoadOptions::MissingParent::Stop) {
                    fail(QStringLiteral("35601"), QStringLiteral("找不到上级节点“%1”").arg(parentKey));
                    break;
                }
                if (options.missingParent == TreeLoadOptions::MissingParent::Skip)
                    continue;
                // UnderRoot: the orphan goes where top-level nodes go and is always shown closed.
                parent = options.root;
                image = QStringLiteral("close");
            }
        }
        auto *item = new QTreeWidgetItem;
        item->setText(0, treeNodeText(row.code, row.name, seg));
        item->setData(0, TreeNode::KeyRole, key);
        setTreeNodeImage(item, image);
        if (parent) {
            parent->addChild(item);
            // The parent is expanded on each child, so every node that gains children ends up
            // expanded.
            parent->setExpanded(true);
        } else {
            tree->addTopLevelItem(item);
        }
        // Registering the new node lets later rows find it as their parent and be caught as
        // duplicates.
        byKey.insert(key, item);
        if (!result.first)
            result.first = item;
        ++result.added;
    }
    return result;
}

bool FillTree(const QString &sql, QTreeWidget *tree, const ReadPart &part, std::function<void()> readAgain)
{
    const RecordSet rs = RecordSet::query(dataConnection(), sql);
    // The tree is cleared before the query result is checked, so a failed read never leaves old
    // nodes behind.
    tree->clear();
    readstate::mark(tree, part.note(rs), part.key());
    if (!rs.ok()) {
        if (!readAgain)
            readAgain = [t = QPointer<QTreeWidget>(tree), sql, part] {
                if (t)
                    FillTree(sql, t, part);
            };
        readstate::setReadAgain(tree, std::move(readAgain));
        showErrorBox(rs.error(), QStringLiteral("110"));
        return false;
    }
    // An empty result returns false without an error box.
    if (rs.isEmpty())
        return false;
    TreeLoadOptions options;
    options.segment = 2;
    options.missingParent = TreeLoadOptions::MissingParent::Stop;
    options.topLevelClosed = true;
    const TreeLoadResult r = addTreeRows(tree, treeRows(rs), options);
    if (!r.ok) {
        showErrorBox(r.errorNumber, QStringLiteral("110"), r.errorText);
        return false;
    }
    // This line is reached only when every row loaded, so the first top-level node is selected.
    tree->setCurrentItem(tree->topLevelItem(0));
    return true;
}
