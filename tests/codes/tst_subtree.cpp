/*
 * Tests cutting a subtree in a code-tree window and pasting it elsewhere, for regions (frmArea)
 * and for natures (frmCompanyType). A region's full ID chains six-digit own IDs; a nature's code
 * grows by two digits per level. Each test seeds rows, builds the window, selects nodes and runs
 * "cut" and "paste". It then checks the recorded dialogs, the stored rows, the tree's parent links
 * and pictures, and the company rows that refer to codes. A FakeWindowHost is installed for the
 * whole case, so host.pasteEnabled exposes the paste state the window reports. One test calls
 * moveSubtree directly to show that a failing statement leaves every table as it was.
 */
#include "codes/TreeTestSupport.h"
#include "support/FakeWindowHost.h"
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include "codes/CodeTreeWindows.h"
#include "codes/SubtreeMove.h"
#include "core/Connection.h"
#include "core/Sql.h"
#include "ui/TreeMdl.h"
#include "ui/WindowHost.h"

#include <QMenu>
#include <QToolBar>

namespace {

// Each row becomes its cells joined by '|', with the last column turned into "leaf" or "node" by
// flagValue; e.g. ("000004", "D", "", true) gives "000004|D||leaf". Queries without a flag add a
// constant last column for this.
QStringList rows(const QString &sql)
{
    const RecordSet rs = RecordSet::query(dataConnection(), sql);
    QStringList out;
    for (int i = 0; i < rs.count(); ++i) {
        QStringList cells;
        for (int c = 0; c < rs.columnCount(); ++c) {
            const QVariant v = rs.value(i, c);
            cells << (c == rs.columnCount() - 1 ? (flagValue(v) ? QStringLiteral("leaf") : QStringLiteral("node")) : v.toString());
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QStringList areaRows()
{
    // Ordered by full ID, which is the order the expected lists are written in.
    return rows(QStringLiteral("SELECT AreaFullID, AreaFullName, UpAreaID, isLeaf FROM Area ORDER BY AreaFullID"));
}

QStringList typeRows()
{
    return rows(QStringLiteral("SELECT TypeID, TypeFullName, TypeLevel, BottomType FROM Type ORDER BY TypeID"));
}

// Regions (own IDs in brackets):
//   A(1) - B(2) - C(3)
//        - E(6)
//   D(4)
//   F(5) - B(7)
void areaFixture()
{
    // Each row: own ID, full ID (the parent's full ID plus the own ID), name, full name, parent's
    // own ID (empty at the top), and the leaf flag.
    const QList<QStringList> data = {
        {"000001", "000001", "A", "A", "", "0"},
        {"000002", "000001000002", "B", "A-B", "000001", "0"},
        {"000003", "000001000002000003", "C", "A-B-C", "000002", "1"},
        {"000006", "000001000006", "E", "A-E", "000001", "1"},
        {"000004", "000004", "D", "D", "", "1"},
        {"000005", "000005", "F", "F", "", "0"},
        {"000007", "000005000007", "B", "F-B", "000005", "1"},
    };
    for (const QStringList &r : data)
        QVERIFY(fxtest::fixtureSql(dataConnection(),
                        QStringLiteral("INSERT INTO Area (AreaID, AreaFullID, AreaName, AreaFullName, UpAreaID, isLeaf) VALUES (?, ?, ?, ?, ?, ?)"),
                        {r[0], r[1], r[2], r[3], r[4], r[5] == "1"}));
}

// Natures:
//   01 甲 - 0101 甲一
//         - 0102 甲二
//   02 乙 - 0201 乙一 - 020101 乙一一 - 02010101 乙一一一
//   03 丙 - 0302 丙二
//   04 丁 - 0405 丁五 - 040501 丁五一
void typeFixture()
{
    const QList<QStringList> data = {
        {"01", "甲", "甲", "0"},           {"0101", "甲一", "甲-甲一", "1"},
        {"0102", "甲二", "甲-甲二", "1"},  {"02", "乙", "乙", "0"},
        {"0201", "乙一", "乙-乙一", "0"},  {"020101", "乙一一", "乙-乙一-乙一一", "0"},
        {"02010101", "乙一一一", "乙-乙一-乙一一-乙一一一", "1"},
        {"03", "丙", "丙", "0"},           {"0302", "丙二", "丙-丙二", "1"},
        {"04", "丁", "丁", "0"},           {"0405", "丁五", "丁-丁五", "0"},
        {"040501", "丁五一", "丁-丁五-丁五一", "1"},
    };
    for (const QStringList &r : data)
        QVERIFY(fxtest::fixtureSql(dataConnection(),
                        QStringLiteral("INSERT INTO Type (TypeID, TypeName, TypeFullName, TypeLevel, BottomType) VALUES (?, ?, ?, ?, ?)"),
                        {r[0], r[1], r[2], int(r[0].size() / 2), r[3] == "1"}));
}

} // namespace

class TestSubtree : public DbTestCase
{
    Q_OBJECT
    FakeWindowHost host;

private slots:
    // The host is set for every test and cleared at the end of the case.
    void initTestCase() { setWindowHost(&host); }
    void cleanupTestCase() { setWindowHost(nullptr); }

    // mark, target ("" = root), the message expected ("" = moved or silent), and the stored
    // rows that change (full ID|full name|parent ID|leaf) after the move.
    void areaPaste_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("expected");
        // The fixture as rows() formats it; each refusal must leave it exactly like this.
        const QStringList before = {"000001|A||node", "000001000002|A-B|000001|node", "000001000002000003|A-B-C|000002|leaf",
                                    "000001000006|A-E|000001|leaf", "000004|D||leaf", "000005|F||node",
                                    "000005000007|F-B|000005|leaf"};
        QTest::newRow("onto itself") << "000001000002" << "000001000002" << "不能这样粘贴！" << before;
        QTest::newRow("onto a descendant") << "000001000002" << "000001000002000003" << "不能这样粘贴！" << before;
        // B's own ID put under A again rebuilds its current full ID, which is reported as a code
        // clash.
        QTest::newRow("onto its own parent") << "000001000002" << "000001" << "粘贴到目标节点中发生代码重名，无法粘贴！" << before;
        QTest::newRow("top-level onto the root") << "000004" << "" << "粘贴到目标节点中发生代码重名，无法粘贴！" << before;
        // With no mark, paste is refused with the same message as a paste onto itself.
        QTest::newRow("nothing marked") << "" << "000004" << "不能这样粘贴！" << before;
        // The prefix 000001 becomes 000004 in B and C, D becomes a node, C's parent ID stays B's
        // own ID 000002, and A stays a node because E remains.
        QTest::newRow("under a leaf")
            << "000001000002" << "000004" << ""
            << QStringList{"000001|A||node", "000001000006|A-E|000001|leaf", "000004|D||node",
                           "000004000002|D-B|000004|node", "000004000002000003|D-B-C|000002|leaf",
                           "000005|F||node", "000005000007|F-B|000005|leaf"};
        // At the top level the full ID is the own ID alone, with an empty parent.
        QTest::newRow("to the top level")
            << "000001000002" << "" << ""
            << QStringList{"000001|A||node", "000001000006|A-E|000001|leaf", "000002|B||node",
                           "000002000003|B-C|000002|leaf", "000004|D||leaf", "000005|F||node",
                           "000005000007|F-B|000005|leaf"};
        // F already has a child named B, but the clash check compares codes only: 000002 and
        // 000007 differ.
        QTest::newRow("a name clash is no refusal")
            << "000001000002" << "000005" << ""
            << QStringList{"000001|A||node", "000001000006|A-E|000001|leaf", "000004|D||leaf", "000005|F||node",
                           "000005000002|F-B|000005|node", "000005000002000003|F-B-C|000002|leaf",
                           "000005000007|F-B|000005|leaf"};
        // Once C leaves, B has no children and is stored as a leaf.
        QTest::newRow("the only child leaves")
            << "000001000002000003" << "000004" << ""
            << QStringList{"000001|A||node", "000001000002|A-B|000001|leaf", "000001000006|A-E|000001|leaf",
                           "000004|D||node", "000004000003|D-C|000004|leaf", "000005|F||node",
                           "000005000007|F-B|000005|leaf"};
    }
    void areaPaste()
    {
        QFETCH(QString, mark);
        QFETCH(QString, target);
        QFETCH(QString, message);
        QFETCH(QStringList, expected);
        areaFixture();
        // The company refers to C by its own ID, which a move never changes.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO Company (CompanyID, CompanyName, AreaID) VALUES ('C1', 'x', '000003')")));
        frmArea w;
        auto *bar = w.findChild<QToolBar *>(QStringLiteral("Toolbar1"));
        if (!mark.isEmpty()) {
            select(w, mark);
            w.runCommand(QStringLiteral("cut"));
            // The toolbar action at index 7 is expected enabled exactly while a mark exists.
            QVERIFY(bar->actions().at(7)->isEnabled());
            QVERIFY(host.pasteEnabled);
            QCOMPARE(image(w, mark), QStringLiteral("cut"));
            // A cut node shows the "cut" picture and red text until the mark ends.
            QCOMPARE(findTreeNode(w.tree(), "R" + mark)->foreground(0).color(), QColor(Qt::red));
        }
        select(w, target);
        w.runCommand(QStringLiteral("paste"));
        // Either exactly one message or none at all.
        QCOMPARE(scriptedDialogs().messages(), message.isEmpty() ? QStringList() : QStringList{message});
        if (!message.isEmpty()) {
            QCOMPARE(scriptedDialogs().last().title, QStringLiteral("错误"));
            QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
        }
        QCOMPARE(areaRows(), expected);
        // The mark is gone either way; paste is disabled; the target stays current.
        QCOMPARE(w.cutCode(), QString());
        QVERIFY(!bar->actions().at(7)->isEnabled());
        QVERIFY(!host.pasteEnabled);
        QCOMPARE(w.currentCode(), target);
        // The tree shows the stored rows with their pictures.
        for (const QString &row : expected) {
            const QStringList f = row.split('|');
            QTreeWidgetItem *item = findTreeNode(w.tree(), "R" + f[0]);
            QVERIFY2(item, qPrintable(f[0]));
            // The parent's key is "R" plus the full ID minus its last six digits; top-level nodes
            // hang under the root, whose key is "R".
            QCOMPARE(item->parent() ? treeNodeKey(item->parent()) : QString(), "R" + (f[0].size() > 6 ? f[0].left(f[0].size() - 6) : QString()));
            QCOMPARE(item->foreground(0).color() == QColor(Qt::red), false);
            // The target and the current node are left out of the picture check.
            if (f[0] != target && f[0] != w.currentCode())
                QCOMPARE(treeNodeImage(item), f[3] == "leaf" ? QStringLiteral("leaf") : QStringLiteral("close"));
        }
        // The root's child count equals the expected rows whose first '|' is at index 6, i.e.
        // six-digit top-level full IDs.
        QCOMPARE(w.tree()->topLevelItem(0)->childCount(), int(std::count_if(expected.begin(), expected.end(), [](const QString &r) { return r.indexOf('|') == 6; })));
        // A company keeps its region by its own ID.
        QCOMPARE(rows("SELECT AreaID, 1 FROM Company"), QStringList{"000003|leaf"});
        // Later commands work as usual on the moved nodes.
        if (message.isEmpty() && !mark.isEmpty()) {
            select(w, target);
            QCOMPARE(w.currentCode(), target);
        }
    }

    void cutEndsWithTheNextCommand()
    {
        areaFixture();
        frmArea w;
        select(w, QString());
        // Selecting the root and cutting marks nothing and leaves paste disabled.
        w.runCommand(QStringLiteral("cut")); // the root: nothing marked
        QCOMPARE(w.cutCode(), QString());
        QVERIFY(!host.pasteEnabled);
        select(w, "000001000002");
        w.runCommand(QStringLiteral("cut"));
        QCOMPARE(w.cutCode(), QStringLiteral("000001000002"));
        // Any next command ends the mark, restoring the picture and colour, and still does its own
        // work.
        w.runCommand(QStringLiteral("new"));
        QCOMPARE(w.cutCode(), QString());
        QVERIFY(!host.pasteEnabled);
        QCOMPARE(image(w, "000001000002"), QStringLiteral("close"));
        QCOMPARE(findTreeNode(w.tree(), "R000001000002")->foreground(0).color() == QColor(Qt::red), false);
        // "new" kept working: the edit area holds a new child.
        QVERIFY(w.isAddingNew());
        // "undo" leaves adding; with no mark left, paste is refused.
        w.runCommand(QStringLiteral("undo"));
        select(w, "000004");
        w.runCommand(QStringLiteral("paste"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("不能这样粘贴！")});
    }

    void vanishedMarkDoesNothing()
    {
        areaFixture();
        frmArea w;
        select(w, "000001000006");
        w.runCommand(QStringLiteral("cut"));
        // The marked row is deleted behind the window.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("DELETE FROM Area WHERE AreaID = '000006'")));
        const QStringList before = areaRows();
        select(w, "000004");
        // Paste of a vanished mark shows nothing, changes nothing and disables paste.
        w.runCommand(QStringLiteral("paste"));
        QVERIFY(scriptedDialogs().calls.isEmpty());
        QCOMPARE(areaRows(), before);
        QVERIFY(!host.pasteEnabled);
    }

    void typePaste_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("changed"); // rows expected after; only these are checked besides the count
        QTest::addColumn<QStringList>("held");    // companytype codes afterwards
        // Pairs of CompanyID:TypeID as stored, sorted; a move must rename the held codes of moved
        // types.
        const QStringList held = {"C1:02010101", "C1:0405", "C2:0201"};
        QTest::newRow("onto a descendant") << "02" << "020101" << "不能这样粘贴！" << QStringList{} << held;
        QTest::newRow("onto its own parent") << "0102" << "01" << "粘贴到目标节点中发生代码重名，无法粘贴！" << QStringList{} << held;
        // 0102 under 03 would become 0302, which exists.
        QTest::newRow("new code exists") << "0102" << "03" << "粘贴到目标节点中发生代码重名，无法粘贴！" << QStringList{} << held;
        // 0201 has two levels below it; under level-3 040501 its deepest row would reach level 6,
        // so the paste is refused.
        QTest::newRow("too deep") << "0201" << "040501" << "这样粘贴将导致数据丢失！" << QStringList{} << held;
        // Under level-2 0101, 0201 becomes 010101 and 02010101 becomes 0101010101 at level 5,
        // which is accepted. 0101 becomes a node, and 02 becomes a leaf.
        QTest::newRow("deepest lands on level 5")
            << "0201" << "0101" << ""
            << QStringList{"0101|甲-甲一|2|node", "010101|甲-甲一-乙一|3|node", "01010101|甲-甲一-乙一-乙一一|4|node",
                           "0101010101|甲-甲一-乙一-乙一一-乙一一一|5|leaf", "02|乙|1|leaf"}
            << QStringList{"C1:0101010101", "C1:0405", "C2:010101"};
        // 0405 becomes 05 and 040501 becomes 0501; 04 loses its only child and becomes a leaf.
        QTest::newRow("to the top level")
            << "0405" << "" << ""
            << QStringList{"04|丁|1|leaf", "05|丁五|1|node", "0501|丁五-丁五一|2|leaf"}
            << QStringList{"C1:02010101", "C1:05", "C2:0201"};
    }
    void typePaste()
    {
        QFETCH(QString, mark);
        QFETCH(QString, target);
        QFETCH(QString, message);
        QFETCH(QStringList, changed);
        QFETCH(QStringList, held);
        typeFixture();
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO companytype (CompanyID, TypeID) VALUES ('C1', '02010101'), ('C1', '0405'), ('C2', '0201')")));
        const QStringList before = typeRows();
        frmCompanyType w;
        select(w, mark);
        w.runCommand(QStringLiteral("cut"));
        select(w, target);
        w.runCommand(QStringLiteral("paste"));
        QCOMPARE(scriptedDialogs().messages(), message.isEmpty() ? QStringList() : QStringList{message});
        const QStringList after = typeRows();
        // A move renames rows; it never adds or removes any.
        QCOMPARE(after.size(), before.size());
        if (!message.isEmpty())
            QCOMPARE(after, before);
        for (const QString &row : changed)
            QVERIFY2(after.contains(row) || !message.isEmpty(), qPrintable(row + "\n" + after.join('\n')));
        // The concatenated code pair plus a constant 1 passes through rows(), and the "|leaf"
        // suffix is stripped off again.
        QCOMPARE(rows("SELECT CompanyID || ':' || TypeID, 1 FROM companytype ORDER BY CompanyID, TypeID").replaceInStrings("|leaf", ""), held);
        // Every stored row hangs in the tree under the node of its parent code.
        for (const QString &row : after) {
            const QString code = row.section('|', 0, 0);
            QTreeWidgetItem *item = findTreeNode(w.tree(), "R" + code);
            QVERIFY2(item, qPrintable(code));
            // The parent's key is the code minus its last two digits; top-level codes hang under
            // "R".
            QCOMPARE(treeNodeKey(item->parent()), "R" + (code.size() > 2 ? code.left(code.size() - 2) : QString()));
        }
    }

    // The algorithm by itself: a failing statement rolls the whole move back.
    void moveRollsBackOnFailure()
    {
        typeFixture();
        // A held code that already exists at the destination makes the follow update fail.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO companytype (CompanyID, TypeID) VALUES ('C1', '0201'), ('C1', '010301')")));
        const QStringList before = typeRows();
        CodeTreeTable t = companyTypeTreeDescription().table;
        const SubtreeMoveResult r = moveSubtree(dataConnection(), t, QStringLiteral("0201"), QStringLiteral("0103"));
        // 0103 does not exist yet, so nothing is done.
        QCOMPARE(r.kind, SubtreeMoveResult::Vanished); // 0103 does not exist: nothing moves
        QCOMPARE(typeRows(), before);
        // 0103 is added as a level-2 leaf, so the second attempt reaches the company update.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO Type (TypeID, TypeName, TypeFullName, TypeLevel, BottomType) VALUES ('0103', '甲三', '甲-甲三', 2, TRUE)")));
        const QStringList before2 = typeRows();
        const SubtreeMoveResult r2 = moveSubtree(dataConnection(), t, QStringLiteral("0201"), QStringLiteral("0103"));
        QCOMPARE(r2.kind, SubtreeMoveResult::Failed);
        QCOMPARE(typeRows(), before2);
        // Both companytype rows are still there after the rollback.
        QCOMPARE(rows("SELECT TypeID, 1 FROM companytype ORDER BY TypeID").size(), 2);
        // And the window shows the failure in a plain box.
        frmCompanyType w;
        select(w, "0201");
        w.runCommand(QStringLiteral("cut"));
        select(w, "0103");
        w.runCommand(QStringLiteral("paste"));
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        // The failure is shown as one message box with no icon, its text starting with the error
        // word.
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("错误")));
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::None);
        QCOMPARE(typeRows(), before2);
        // The failed move leaves 0201 where it was in the tree.
        QVERIFY(findTreeNode(w.tree(), "R0201"));
    }
};

FX_TEST_MAIN(TestSubtree)
#include "tst_subtree.moc"
