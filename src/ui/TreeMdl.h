#pragma once
#include "ui/ReadParts.h"

#include <QIcon>
#include <QString>
#include <QVector>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class RecordSet;

// Nodes of a code tree carry their key ("R" followed by the full code) and the key of
// their picture ("close", "root", "open", "leaf", "cut") as item data.
namespace TreeNode {
enum Role { KeyRole = 0x0100 + 1, ImageRole = 0x0100 + 2 };
}

QString treeNodeKey(const QTreeWidgetItem *item);
QString treeNodeImage(const QTreeWidgetItem *item);
void setTreeNodeImage(QTreeWidgetItem *item, const QString &imageKey);
// The picture of a key; a null icon for an unknown key.
QIcon treeImage(const QString &imageKey);
// The node with this key, or nullptr.
QTreeWidgetItem *findTreeNode(const QTreeWidget *tree, const QString &key);
// The node's text: the last `segment` characters of the code, one blank, the name.
QString treeNodeText(const QString &code, const QString &name, int segment);

// One node of a code tree as a query delivers it.
struct TreeRow
{
    QString code;
    QString name;
    bool leaf = false;
};
// Columns by position: 0 the full code, 1 the name, 2 the leaf flag (Null reads false).
QVector<TreeRow> treeRows(const RecordSet &rs);

struct TreeLoadOptions
{
    int segment = 2;
    // The node under which top-level codes hang; nullptr: the tree's top level.
    QTreeWidgetItem *root = nullptr;
    // What a row whose parent node is missing does: stop the load with an error, be passed
    // over (its descendants then fail the same way), or hang under the root as "close".
    enum class MissingParent { Stop, Skip, UnderRoot } missingParent = MissingParent::Stop;
    // A duplicate key or a code shorter than one segment: stop, or pass the row over.
    bool stopOnBadRow = true;
    // Top-level nodes always show "close", whatever their leaf flag.
    bool topLevelClosed = false;
};

struct TreeLoadResult
{
    bool ok = true;
    int added = 0;
    QString errorNumber;
    QString errorText;
    QTreeWidgetItem *first = nullptr; // node of the first row added
};

// Adds rows (parents before children) to a tree that may already hold nodes; every added
// node is shown expanded.
TreeLoadResult addTreeRows(QTreeWidget *tree, const QVector<TreeRow> &rows, const TreeLoadOptions &options);

// Fills a tree from a query on the shared data connection whose rows are (full code, name,
// leaf flag) with two characters per level, ordered so that parents come first. True when
// at least one row was loaded and all were; a bad row shows the error box of place 110 and
// leaves the nodes loaded before it. A query that failed shows that box too (once per action
// for data in use or a lost server) and leaves the tree empty and marked not read, as every
// fill leaves its widget (see readstate); `readAgain` is how 刷新 and activation read it again
// (the same fill when none is given).
bool FillTree(const QString &sql, QTreeWidget *tree, const ReadPart &part = {}, std::function<void()> readAgain = {});
