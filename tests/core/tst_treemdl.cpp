/*
 * Checks FillTree, which fills a QTreeWidget from a query returning a code, a name and a leaf
 * flag, using rows inserted into a fresh test database for each case. Each code is read as two
 * digits per level: a node's key is R plus its code, it hangs under the node whose code lacks the
 * last two digits, and it shows those two digits and the name. In the expected lists a top-level
 * node shows close even when its flag says leaf. A failed load is checked through the single
 * warning that the scripted dialogs record.
 */
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include "core/Connection.h"
#include "core/Sql.h"
#include "ui/TreeMdl.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {
// Every node as "key<parent key>text[image]", in tree order.
QStringList nodes(QTreeWidget &tree)
{
    QStringList out;
    // Walks depth-first, so a parent comes before its children; a top-level item's parent is null,
    // which gives the empty "<>" seen in the expected lists.
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        out << QStringLiteral("%1<%2>%3[%4]")
                   .arg(treeNodeKey(*it), treeNodeKey((*it)->parent()), (*it)->text(0), treeNodeImage(*it));
    return out;
}
} // namespace

class TestTreeMdl : public FxTestCase
{
    Q_OBJECT
private slots:
    // Without this, dialogs recorded by an earlier row would count toward this row's checks.
    void init() { scriptedDialogs().clear(); }

    // rows as "code,name,leaf"; the nodes expected; whether the load succeeds.
    void fillTree_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("order");
        QTest::newRow("empty") << QStringList{} << QStringList{} << false << "typeid";
        QTest::newRow("good")
            << QStringList{"01,甲,1", "02,乙 丙,0", "0201,乙一,0", "020101,乙一一,1", "0202,乙二,1"}
            << QStringList{"R01<>01 甲[close]", "R02<>02 乙 丙[close]", "R0201<R02>01 乙一[close]",
                           "R020101<R0201>01 乙一一[leaf]", "R0202<R02>02 乙二[leaf]"}
            << true << "typeid";
        // 0301 has no node 03 above it, so loading stops there: the nodes already made stay and 04
        // is never added.
        QTest::newRow("missing parent")
            << QStringList{"01,甲,0", "0101,甲一,1", "02,乙,1", "0301,丙一,1", "04,丁,1"}
            << QStringList{"R01<>01 甲[close]", "R0101<R01>01 甲一[leaf]", "R02<>02 乙[close]"} << false << "typeid";
        // Descending order gives 02, 0101, 01, so 0101 arrives before 01 exists and only R02
        // remains.
        QTest::newRow("parent after its child")
            << QStringList{"02,乙,1", "01,甲,0", "0101,甲一,1"} << QStringList{"R02<>02 乙[close]"} << false << "typeid desc";
        // A one-character code cannot be split into two-digit levels, so the load ends after R01.
        QTest::newRow("short code") << QStringList{"01,甲,1", "3,坏,1"} << QStringList{"R01<>01 甲[close]"} << false << "typeid";
    }
    void fillTree()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, expected);
        QFETCH(bool, ok);
        QFETCH(QString, order);
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        for (const QString &r : rows) {
            const QStringList f = r.split(',');
            QVERIFY(fxtest::fixtureSql(dataConnection(),
                            QStringLiteral("INSERT INTO Type (TypeID, TypeName, TypeFullName, TypeLevel, BottomType) VALUES (?, ?, ?, 1, ?)"),
                            {f[0], f[1], f[1], f[2] == "1"}));
        }
        QTreeWidget tree;
        // A stale node that the expected lists never contain, so FillTree must clear the tree
        // first.
        new QTreeWidgetItem(&tree, QStringList{QStringLiteral("old")});
        QCOMPARE(FillTree(QStringLiteral("select typeid,typename,bottomtype from type order by ") + order, &tree), ok);
        QCOMPARE(nodes(tree), expected);
        if (ok) {
            QVERIFY(scriptedDialogs().calls.isEmpty());
            QCOMPARE(tree.currentItem(), tree.topLevelItem(0));
            for (QTreeWidgetItemIterator it(&tree); *it; ++it)
                if ((*it)->childCount())
                    QVERIFY((*it)->isExpanded());
            // Loading again gives the same nodes.
            QVERIFY(FillTree(QStringLiteral("select typeid,typename,bottomtype from type order by typeid"), &tree));
            QCOMPARE(nodes(tree), expected);
        } else if (rows.isEmpty()) {
            QVERIFY(scriptedDialogs().calls.isEmpty());
            // An empty result counts as a failure but raises no message and leaves no current
            // item.
            QCOMPARE(tree.currentItem(), nullptr);
        } else {
            QCOMPARE(scriptedDialogs().calls.size(), 1);
            QVERIFY2(scriptedDialogs().last().text.contains(QStringLiteral("  错误提示：110")), qPrintable(scriptedDialogs().last().text));
            QCOMPARE(scriptedDialogs().last().title, QStringLiteral("错误"));
            QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
        }
    }

    void fillTreeFailingQuery()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QTreeWidget tree;
        // A query the database rejects fails with one dialog, whose text starts with the error
        // code.
        QVERIFY(!FillTree(QStringLiteral("select nothing from nowhere"), &tree));
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("错误代码：")));
        QVERIFY(scriptedDialogs().last().text.contains(QStringLiteral("  错误提示：110")));
    }
};

FX_TEST_MAIN(TestTreeMdl)
#include "tst_treemdl.moc"
