#pragma once
// Driving a code-tree window in tests: choose a node as a user would, read its picture.
#include "codes/CodeTreeWindows.h"
#include "ui/TreeMdl.h"

#include <QTreeWidget>
#include <QtTest>

inline void select(CodeTreeWindow &w, const QString &code)
{
    QTreeWidgetItem *item = findTreeNode(w.tree(), QLatin1Char('R') + code);
    QVERIFY2(item, qPrintable(code));
    w.tree()->setCurrentItem(item);
    w.TreeView1_Click();
}

// The node's picture key; an empty code names the top-level node.
inline QString image(CodeTreeWindow &w, const QString &code)
{
    QTreeWidgetItem *item = code.isEmpty() ? w.tree()->topLevelItem(0) : findTreeNode(w.tree(), QLatin1Char('R') + code);
    return item ? treeNodeImage(item) : QStringLiteral("<none>");
}
