/*
 * Exercises the code-tree maintenance windows frmArea, frmSampleClass and frmCompanyType against a
 * test database. It covers their layout, the code proposals, the checks a save makes, the rename
 * and recode cascades, deletes, mouse handling, activation, reads that another workstation blocks,
 * and printing. Area and sample-class rows carry a six-digit own ID, a full ID that joins the
 * ancestors' own IDs, and a parent ID; Type rows use two digits per level in TypeID. The helpers
 * insert fixture rows and read tables back as "a|b|c|d|leaf" strings. The windows report through a
 * FakeWindowHost set for the whole case and through scriptedDialogs, whose queued answers stand in
 * for the user.
 */
#include "codes/TreeTestSupport.h"
#include "support/FakeWindowHost.h"
#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/HeldReads.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "codes/CodeTreeWindows.h"
#include "core/Connection.h"
#include "core/Sql.h"
#include "ui/ReadParts.h"
#include "ui/TreeMdl.h"
#include "ui/WindowHelpers.h"
#include "ui/WindowHost.h"
#include "core/workbook/Application.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolBar>

using namespace heldreads;

namespace {

// Looks for a line edit and then a plain-text edit by object name; when neither exists it returns
// a "<no box …>" text, so a comparison fails with the name in its message.
QString boxText(QWidget *w, const QString &name)
{
    if (auto *e = w->findChild<QLineEdit *>(name))
        return e->text();
    if (auto *p = w->findChild<QPlainTextEdit *>(name))
        return p->toPlainText();
    return QStringLiteral("<no box %1>").arg(name);
}

// Sets a line edit's text directly; setText emits textChanged, and the checks after each call show
// the full-name box following it.
void type(QWidget *w, const QString &name, const QString &text)
{
    auto *e = w->findChild<QLineEdit *>(name);
    QVERIFY2(e, qPrintable(name));
    e->setText(text);
}

// The rows of a query as "a|b|c|d|leaf": four columns as text, the fifth a leaf flag.
QStringList flaggedRows(const QString &sql)
{
    const RecordSet rs = RecordSet::query(dataConnection(), sql);
    QStringList out;
    for (int i = 0; i < rs.count(); ++i)
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(rs.value(i, 0).toString(), rs.value(i, 1).toString(), rs.value(i, 2).toString(),
                        rs.value(i, 3).toString(), flagValue(rs.value(i, 4)) ? QStringLiteral("leaf") : QStringLiteral("node"));
    return out;
}

// Rows as "full ID|name|full name|parent|leaf", ordered by full ID.
QStringList areaRows(const QString &table = QStringLiteral("Area"), const QString &p = QStringLiteral("Area"))
{
    // With the defaults this reads Area's AreaFullID, AreaName, AreaFullName, UpAreaID and isLeaf;
    // the trailing AreaID is selected but not printed.
    return flaggedRows(
        QStringLiteral("SELECT %2FullID, %2Name, %2FullName, Up%2ID, isLeaf, %2ID FROM %1 ORDER BY %2FullID").arg(table, p));
}

// Rows as "code|name|full name|level|leaf", ordered by code.
QStringList typeRows()
{
    return flaggedRows(QStringLiteral("SELECT TypeID, TypeName, TypeFullName, TypeLevel, BottomType FROM Type ORDER BY TypeID"));
}

void addArea(const QString &own, const QString &fullId, const QString &name, const QString &fullName,
             const QString &up, bool leaf)
{
    // Writes the row directly, not through a window; the values follow the column list, so the
    // parameters are bound in the order own, name, fullName, leaf, fullId, up.
    QVERIFY(fxtest::fixtureSql(dataConnection(),
                    QStringLiteral("INSERT INTO Area (AreaID, AreaName, AreaFullName, isLeaf, AreaFullID, UpAreaID) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                    {own, name, fullName, leaf, fullId, up}));
}

void addType(const QString &code, const QString &name, const QString &fullName, bool leaf)
{
    // The level is derived from the code at two digits per level: "01" gives 1, "0101" gives 2 and
    // "010101" gives 3.
    QVERIFY(fxtest::fixtureSql(dataConnection(),
                    QStringLiteral("INSERT INTO Type (TypeID, TypeName, TypeFullName, TypeLevel, BottomType) VALUES (?, ?, ?, ?, ?)"),
                    {code, name, fullName, int(code.size() / 2), leaf}));
}

// A click on a node of the tree, as a user makes it.
void clickNode(CodeTreeWindow *w, const QString &code)
{
    // Scrolls the item into view first, so that visualItemRect gives a point inside the viewport;
    // the click then goes through the tree's own mouse handling, unlike select, which calls
    // TreeView1_Click directly.
    QTreeWidgetItem *item = findTreeNode(w->tree(), QLatin1Char('R') + code);
    QVERIFY2(item, qPrintable(code));
    w->tree()->scrollToItem(item);
    QTest::mouseClick(w->tree()->viewport(), Qt::LeftButton, {}, w->tree()->visualItemRect(item).center());
}

} // namespace

class TestCodeTree : public DbTestCase
{
    Q_OBJECT
    FakeWindowHost host;

private slots:
    // The fake host receives the hints and the popup menu of every window in this case, and is
    // removed after the last test.
    void initTestCase() { setWindowHost(&host); }
    void cleanupTestCase() { setWindowHost(nullptr); }

    void areaWindowLayout()
    {
        frmArea w;
        QCOMPARE(w.objectName(), QStringLiteral("frmArea"));
        QCOMPARE(w.windowTitle(), QStringLiteral("地区维护"));
        auto *bar = w.findChild<QToolBar *>(QStringLiteral("Toolbar1"));
        QVERIFY(bar);
        // Fourteen actions, with paste at index 7 and disabled when the window opens.
        QCOMPARE(bar->actions().size(), 14);
        QCOMPARE(bar->actions().at(7)->objectName(), QStringLiteral("paste"));
        QVERIFY(!bar->actions().at(7)->isEnabled());
        for (const char *key : {"new", "undo", "save", "delete", "cut", "paste", "refresh", "print", "help", "return"})
            QVERIFY2(w.toolbarButton(QLatin1String(key)), key);
        for (const char *name : {"txtThisID", "txtAreaName", "txtUpID", "txtAreaFullName", "txtAreaFullID"})
            QVERIFY2(w.findChild<QWidget *>(QLatin1String(name)), name);
        // The own-ID box is disabled; its value comes from the window's proposal on "new".
        QVERIFY(!w.findChild<QWidget *>(QStringLiteral("txtThisID"))->isEnabled());
        // Empty table: only the root, which is current.
        QCOMPARE(w.tree()->topLevelItemCount(), 1);
        QCOMPARE(w.tree()->topLevelItem(0)->text(0), QStringLiteral("地区汇总"));
        QCOMPARE(w.tree()->topLevelItem(0)->childCount(), 0);
        // With an empty table the root is current, and the root's code is the empty string.
        QCOMPARE(w.currentCode(), QString());
    }

    void areaAddAndCodeChoice()
    {
        frmArea w;
        // A save with only the root current is refused with a warning whose title is empty.
        w.runCommand(QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("错误：地区代码不能为空！"));
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
        QCOMPARE(scriptedDialogs().last().title, QString());

        w.runCommand(QStringLiteral("new"));
        QVERIFY(w.isAddingNew());
        // On an empty table the first own ID is 000001; with no parent the full ID equals it and
        // the parent box stays empty.
        QCOMPARE(boxText(&w, "txtThisID"), QStringLiteral("000001"));
        QCOMPARE(boxText(&w, "txtAreaFullID"), QStringLiteral("000001"));
        QCOMPARE(boxText(&w, "txtUpID"), QString());
        type(&w, "txtAreaName", QStringLiteral("华北"));
        QCOMPARE(boxText(&w, "txtAreaFullName"), QStringLiteral("华北"));
        w.runCommand(QStringLiteral("save"));
        QVERIFY(!w.isAddingNew());
        QCOMPARE(areaRows(), QStringList{QStringLiteral("000001|华北|华北||leaf")});
        // A node without children shows the "leaf" image; once it has a child it shows "close", as
        // checked below.
        QCOMPARE(image(w, "000001"), QStringLiteral("leaf"));
        // The parent (the root) stays current; saving again is refused as a changed code.
        scriptedDialogs().clear();
        w.runCommand(QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("错误：地区代码位数不正确，您可能把原代码改长了！"));

        // The proposal is the largest own ID plus one, whatever node is current.
        addArea("000007", "000007", QStringLiteral("华南"), QStringLiteral("华南"), QString(), true);
        w.runCommand(QStringLiteral("refresh"));
        select(w, "000001");
        w.runCommand(QStringLiteral("new"));
        // The largest own ID is 000007, so the proposal is 000008 although 000001 is current; the
        // full ID is the parent's 000001 followed by 000008.
        QCOMPARE(boxText(&w, "txtThisID"), QStringLiteral("000008"));
        QCOMPARE(boxText(&w, "txtAreaFullID"), QStringLiteral("000001000008"));
        QCOMPARE(boxText(&w, "txtUpID"), QStringLiteral("000001"));
        w.runCommand(QStringLiteral("new")); // while adding: nothing
        QCOMPARE(boxText(&w, "txtThisID"), QStringLiteral("000008"));
        type(&w, "txtAreaName", QStringLiteral("北京"));
        QCOMPARE(boxText(&w, "txtAreaFullName"), QStringLiteral("华北-北京"));
        w.runCommand(QStringLiteral("save"));
        // Ordered by full ID, so the child comes right after its parent, and the parent's stored
        // flag turned from leaf to node.
        QCOMPARE(areaRows(), (QStringList{QStringLiteral("000001|华北|华北||node"),
                                          QStringLiteral("000001000008|北京|华北-北京|000001|leaf"),
                                          QStringLiteral("000007|华南|华南||leaf")}));
        QCOMPARE(image(w, "000001"), QStringLiteral("close"));
        // After the save the parent, not the new child, stays current.
        QCOMPARE(w.currentCode(), QStringLiteral("000001"));

        // "undo" while adding shows the current node again.
        w.runCommand(QStringLiteral("new"));
        w.runCommand(QStringLiteral("undo"));
        QVERIFY(!w.isAddingNew());
        QCOMPARE(boxText(&w, "txtAreaName"), QStringLiteral("华北"));

        // After six nines the proposal has seven digits, which the save refuses.
        addArea("999999", "999999", QStringLiteral("海外"), QStringLiteral("海外"), QString(), true);
        w.runCommand(QStringLiteral("new"));
        // 999999 + 1 gives 1000000, seven digits: the proposal is not capped, and the save refuses
        // it by length, keeping the window in adding mode.
        QCOMPARE(boxText(&w, "txtThisID"), QStringLiteral("1000000"));
        type(&w, "txtAreaName", QStringLiteral("天津"));
        w.runCommand(QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("错误：地区代码字符长度不正确！"));
        QVERIFY(w.isAddingNew());
    }

    void areaFullNameCheck()
    {
        addArea("000001", "000001", QStringLiteral("A"), QStringLiteral("A"), QString(), false);
        addArea("000002", "000001000002", QStringLiteral("B"), QStringLiteral("A-B"), QStringLiteral("000001"), true);
        addArea("000003", "000003", QStringLiteral("C"), QStringLiteral("C"), QString(), true);
        frmArea w;
        select(w, "000001");
        w.runCommand(QStringLiteral("new"));
        // Under 000001 the name B gives the full name A-B, which 000001000002 already has.
        type(&w, "txtAreaName", QStringLiteral("B"));
        w.runCommand(QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("错误：地区全称重复！"));
        QVERIFY(w.isAddingNew());
        // The same name under another parent is accepted.
        select(w, "000003");
        w.runCommand(QStringLiteral("new"));
        type(&w, "txtAreaName", QStringLiteral("B"));
        scriptedDialogs().clear();
        w.runCommand(QStringLiteral("save"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('\n')));
        // The new own ID is 000004, one above the largest stored 000003, and its full ID joins
        // 000003 with it.
        QCOMPARE(areaRows().last(), QStringLiteral("000003000004|B|C-B|000003|leaf"));
        // An unchanged name makes no full-name test.
        select(w, "000001000002");
        // Selecting shows the stored values, so the save finds the name unchanged and shows
        // nothing.
        w.runCommand(QStringLiteral("save"));
        QVERIFY(scriptedDialogs().calls.isEmpty());
    }

    // A rename carries the descendants' full names by code: another node whose full name
    // merely begins with the same characters keeps its own.
    void renameCascadesByCode_data()
    {
        QTest::addColumn<bool>("natures");
        QTest::newRow("regions") << false;
        QTest::newRow("natures") << true;
    }
    void renameCascadesByCode()
    {
        QFETCH(bool, natures);
        // Held as a CodeTreeWindow, so the same checks drive either window.
        std::unique_ptr<CodeTreeWindow> w;
        QString a, b, c, ab;
        if (natures) {
            addType("01", "A", "A", false);
            addType("0101", "B", "A-B", false);
            addType("010101", "C", "A-B-C", true);
            addType("02", "AB", "AB", false);
            addType("0201", "X", "AB-X", true);
            // AB's full name begins with "A" as A's does, but AB is no descendant of A by code, so
            // it must keep "AB" after A is renamed.
            a = "01", b = "0101", c = "010101", ab = "02";
            w.reset(new frmCompanyType);
        } else {
            addArea("000001", "000001", "A", "A", QString(), false);
            addArea("000002", "000001000002", "B", "A-B", "000001", false);
            addArea("000003", "000001000002000003", "C", "A-B-C", "000002", true);
            addArea("000004", "000004", "AB", "AB", QString(), false);
            addArea("000005", "000004000005", "X", "AB-X", "000004", true);
            a = "000001", b = "000001000002", c = "000001000002000003", ab = "000004";
            w.reset(new frmArea);
        }
        const QString nameBox = natures ? QStringLiteral("txtTypeName") : QStringLiteral("txtAreaName");
        const QString fullBox = natures ? QStringLiteral("txtTypeFullName") : QStringLiteral("txtAreaFullName");
        select(*w, a);
        // The apostrophe has to be stored as typed, in this node's full name and in its
        // descendants' full names.
        type(w.get(), nameBox, QStringLiteral("A'新"));
        QCOMPARE(boxText(w.get(), fullBox), QStringLiteral("A'新"));
        w->runCommand(QStringLiteral("save"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('\n')));
        const RecordSet rs = RecordSet::query(
            dataConnection(),
            natures ? QStringLiteral("SELECT TypeID, TypeFullName FROM Type ORDER BY TypeID")
                    : QStringLiteral("SELECT AreaFullID, AreaFullName FROM Area ORDER BY AreaFullID"));
        QStringList got;
        for (int i = 0; i < rs.count(); ++i)
            got << rs.value(i, 0).toString() + QLatin1Char('=') + rs.value(i, 1).toString();
        // Each descendant's full name swaps the prefix A for A'新: A-B becomes A'新-B and A-B-C
        // becomes A'新-B-C, while AB and AB-X stay.
        QCOMPARE(got, (QStringList{a + "=A'新", b + "=A'新-B", c + "=A'新-B-C", ab + "=AB",
                                   (natures ? "0201" : "000004000005") + QString("=AB-X")}));
        // The edited node keeps its children in the tree and stays current.
        QCOMPARE(w->currentCode(), a);
        // Tree nodes are found by "R" followed by the full code.
        QTreeWidgetItem *node = findTreeNode(w->tree(), "R" + a);
        QVERIFY(node);
        // The node's label is the last part of its code (2 digits for natures, 6 for regions), a
        // space, and the new name.
        QCOMPARE(node->text(0), a.right(natures ? 2 : 6) + " A'新");
        // One child, B, with C still found below it, so the rename kept the whole subtree.
        QCOMPARE(node->childCount(), 1);
        QVERIFY(findTreeNode(w->tree(), "R" + c));
        QVERIFY(node->isExpanded());
        // A child's full name follows from the stored parent.
        select(*w, b);
        type(w.get(), nameBox, QStringLiteral("B2"));
        QCOMPARE(boxText(w.get(), fullBox), QStringLiteral("A'新-B2"));
    }

    void areaDelete()
    {
        addArea("000001", "000001", "A", "A", QString(), false);
        addArea("000002", "000001000002", "B", "A-B", "000001", true);
        addArea("000003", "000003", "C", "C", QString(), false);
        addArea("000004", "000003000004", "D", "C-D", "000003", true);
        // C1 refers to 000003, which also has a child, so the message shows which of the two
        // checks comes first.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO Company (CompanyID, CompanyName, AreaID) VALUES ('C1', 'x', '000003')")));
        frmArea w;
        auto &d = scriptedDialogs();
        // The root: nothing, also while adding.
        select(w, QString());
        w.runCommand(QStringLiteral("delete"));
        w.runCommand(QStringLiteral("new"));
        w.runCommand(QStringLiteral("delete"));
        QVERIFY(d.calls.isEmpty());
        QCOMPARE(areaRows().size(), 4);
        // While adding a child: the adding ends, nothing is deleted.
        select(w, "000001000002");
        w.runCommand(QStringLiteral("new"));
        w.runCommand(QStringLiteral("delete"));
        QVERIFY(!w.isAddingNew());
        QVERIFY(d.calls.isEmpty());
        QCOMPARE(boxText(&w, "txtAreaName"), QStringLiteral("B"));
        // A region that a company names: refused before the children test.
        select(w, "000003");
        w.runCommand(QStringLiteral("delete"));
        QCOMPARE(d.last().text, QStringLiteral("已有单位与之关联、不能删除!"));
        QCOMPARE(d.last().title, QStringLiteral("提示 "));
        QCOMPARE(d.last().icon, MsgIcon::Warning);
        // A node with children.
        d.clear();
        select(w, "000001");
        w.runCommand(QStringLiteral("delete"));
        QCOMPARE(d.messages(), QStringList{QStringLiteral("该地区有下级地区，不能直接删除，请先删除其所有的下级地区！")});
        QCOMPARE(d.last().title, QStringLiteral("错误"));
        // A leaf: asked first; No keeps it.
        d.clear();
        select(w, "000001000002");
        // answers is a queue: each confirmation takes the next entry, No here and Yes below.
        d.answers.enqueue(MsgResult::No);
        w.runCommand(QStringLiteral("delete"));
        QCOMPARE(d.last().text, QStringLiteral("真的要删除该地区吗？"));
        QCOMPARE(d.last().title, QStringLiteral("警告"));
        QCOMPARE(d.last().buttons, MsgButtons::YesNo);
        QCOMPARE(areaRows().size(), 4);
        // Yes: the only child goes, its parent becomes current and a leaf.
        d.answers.enqueue(MsgResult::Yes);
        w.runCommand(QStringLiteral("delete"));
        // 000001 lost its only child, so its stored isLeaf is now true.
        QCOMPARE(areaRows(), (QStringList{"000001|A|A||leaf", "000003|C|C||node", "000003000004|D|C-D|000003|leaf"}));
        QVERIFY(!findTreeNode(w.tree(), "R000001000002"));
        QCOMPARE(w.currentCode(), QStringLiteral("000001"));
        QCOMPARE(image(w, "000001"), QStringLiteral("leaf"));
        QCOMPARE(boxText(&w, "txtAreaName"), QStringLiteral("A"));
        // The only... top-level node deleted: the next sibling becomes current.
        d.answers.enqueue(MsgResult::Yes);
        // 000001 is now current and a leaf, so this Yes deletes it; 000003, its next top-level
        // sibling, becomes current and the root keeps the "root" image.
        w.runCommand(QStringLiteral("delete"));
        QCOMPARE(w.currentCode(), QStringLiteral("000003"));
        QCOMPARE(treeNodeImage(w.tree()->topLevelItem(0)), QStringLiteral("root"));
    }

    // Children decided from the stored rows: a child another workstation added refuses the delete.
    void deleteSeesStoredChildren()
    {
        addArea("000001", "000001", "A", "A", QString(), true);
        frmArea w;
        select(w, "000001");
        // Added after the window read the tree, so the window still shows 000001 as a leaf; the
        // refusal shows that the delete checks the table itself.
        addArea("000002", "000001000002", "B", "A-B", "000001", true);
        w.runCommand(QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("该地区有下级地区，不能直接删除，请先删除其所有的下级地区！"));
        QCOMPARE(areaRows().size(), 2);
    }

    void sampleClassTextsAndFailure()
    {
        QVERIFY(fxtest::fixtureSql(dataConnection(),
                        QStringLiteral("INSERT INTO SampleClass (SampleClassID, SampleClassName, SampleClassFullName, isLeaf, SampleClassFullID, UpSampleClassID) "
                                       "VALUES ('000001', '机械', '机械', TRUE, '000001', '')")));
        // SampleInfo S1 refers to class 000001, so its delete is refused.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO SampleInfo (SampleID, SampleName, SampleClassID) VALUES ('S1', 'x', '000001')")));
        frmSampleClass w;
        QCOMPARE(w.windowTitle(), QStringLiteral("展品类别"));
        QCOMPARE(w.tree()->topLevelItem(0)->text(0), QStringLiteral("展品类别汇总"));
        // With one stored node, that node and not the root is current when the window opens.
        QCOMPARE(w.currentCode(), QStringLiteral("000001"));
        QCOMPARE(boxText(&w, "txtSampleClassName"), QStringLiteral("机械"));
        w.runCommand(QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("已有展品与之关联、不能删除!"));

        // Another workstation takes the proposed own ID meanwhile: the node is stored under the
        // next one, proposed again under the save's lock, and nothing is told.
        w.runCommand(QStringLiteral("new"));
        QCOMPARE(boxText(&w, "txtThisID"), QStringLiteral("000002"));
        type(&w, "txtSampleClassName", QStringLiteral("电子"));
        // Stored between "new" and "save", so 000002 is taken: the save proposes again and stores
        // the node under 000003, with full ID 000001000003 below the current 000001.
        QVERIFY(fxtest::fixtureSql(dataConnection(),
                        QStringLiteral("INSERT INTO SampleClass (SampleClassID, SampleClassName, SampleClassFullName, isLeaf, SampleClassFullID, UpSampleClassID) "
                                       "VALUES ('000002', '其他', '其他', TRUE, '000002', '')")));
        scriptedDialogs().clear();
        w.runCommand(QStringLiteral("save"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(boxText(&w, "txtThisID"), QStringLiteral("000003"));
        QVERIFY(!w.isAddingNew());
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT count(*) FROM SampleClass WHERE SampleClassID = '000003' "
                                                                   "AND SampleClassFullID = '000001000003'"))
                     .value(0, 0)
                     .toInt(),
                 1);
    }

    void natureCodeChoice_data()
    {
        QTest::addColumn<QStringList>("children");
        QTest::addColumn<QString>("proposal");
        QTest::newRow("none") << QStringList{} << "0101";
        QTest::newRow("gap") << QStringList{"0101", "0103"} << "0102";
        QStringList all;
        // All 99 two-digit children 0101 to 0199 leave no free number.
        for (int n = 1; n <= 99; ++n)
            all << "01" + QString::number(n).rightJustified(2, '0');
        // The proposal becomes "01" followed by "100", five characters, which the save refuses by
        // length.
        QTest::newRow("full") << all << "01100";
    }
    void natureCodeChoice()
    {
        QFETCH(QStringList, children);
        QFETCH(QString, proposal);
        // The parent is stored as a leaf only when it has no children.
        addType("01", "A", "A", children.isEmpty());
        for (const QString &c : children)
            addType(c, "N" + c, "A-N" + c, true);
        frmCompanyType w;
        select(w, "01");
        w.runCommand(QStringLiteral("new"));
        QCOMPARE(boxText(&w, "txtTypeID"), proposal);
        QCOMPARE(boxText(&w, "txtTypelevel"), QStringLiteral("2"));
        // A new nature starts as a bottom type, so the checkbox is checked.
        QVERIFY(w.findChild<QCheckBox *>(QStringLiteral("chkBottomType"))->isChecked());
        type(&w, "txtTypeName", QStringLiteral("新"));
        QCOMPARE(boxText(&w, "txtTypeFullName"), QStringLiteral("A-新"));
        w.runCommand(QStringLiteral("save"));
        // Five characters is the "full" row: refused, with nothing further to check.
        if (proposal.size() == 5) {
            QCOMPARE(scriptedDialogs().last().text, QStringLiteral("错误：单位性质代码字符长度不正确！"));
            return;
        }
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('\n')));
        QVERIFY(typeRows().contains(proposal + "|新|A-新|2|leaf"));
        QVERIFY(typeRows().contains("01|A|A|1|node"));
        // The parent stays current: the next "new" proposes the next free number.
        QCOMPARE(w.currentCode(), QStringLiteral("01"));
        w.runCommand(QStringLiteral("new"));
        // The proposal just stored is taken now, so the next proposal differs.
        QVERIFY(boxText(&w, "txtTypeID") != proposal);
    }

    void natureEmptyTableAndDepth()
    {
        frmCompanyType w;
        // The labels by name: the full name's label is Label4, the level's Label3.
        const QList<std::pair<const char *, const char *>> labels = {
            {"Label1", "性质代码"}, {"Label2", "性质名称"}, {"Label3", "性质级次"}, {"Label4", "性质全称"}};
        for (const auto &[name, text] : labels) {
            auto *label = w.findChild<QLabel *>(QLatin1String(name));
            QVERIFY2(label, name);
            QCOMPARE(label->text(), QString::fromUtf8(text));
        }
        // The root is level 0.
        QCOMPARE(boxText(&w, "txtTypelevel"), QStringLiteral("0"));
        w.runCommand(QStringLiteral("save")); // the root: nothing
        QVERIFY(scriptedDialogs().calls.isEmpty());
        w.runCommand(QStringLiteral("new"));
        QCOMPARE(boxText(&w, "txtTypeID"), QStringLiteral("01"));
        QCOMPARE(boxText(&w, "txtTypelevel"), QStringLiteral("1"));
        type(&w, "txtTypeName", QStringLiteral("甲"));
        QCOMPARE(boxText(&w, "txtTypeFullName"), QStringLiteral("甲"));
        w.runCommand(QStringLiteral("save"));
        QCOMPARE(typeRows(), QStringList{"01|甲|甲|1|leaf"});
        // Down to level 5; "new" there does nothing.
        for (int level = 2; level <= 5; ++level) {
            // Each pass selects the deepest code so far ("01", "0101", …) and adds its first
            // child, ending with the ten-character code at level 5.
            select(w, QString("01").repeated(level - 1));
            w.runCommand(QStringLiteral("new"));
            type(&w, "txtTypeName", QStringLiteral("L%1").arg(level));
            w.runCommand(QStringLiteral("save"));
        }
        QCOMPARE(typeRows().last(), QStringLiteral("0101010101|L5|甲-L2-L3-L4-L5|5|leaf"));
        select(w, "0101010101");
        w.runCommand(QStringLiteral("new"));
        QVERIFY(!w.isAddingNew());
        // The boxes still show the selected node, so no proposal was written.
        QCOMPARE(boxText(&w, "txtTypeID"), QStringLiteral("0101010101"));
        QVERIFY(scriptedDialogs().calls.isEmpty());
    }

    void natureCodeTyping()
    {
        addType("01", "A", "A", false);
        addType("0102", "B", "A-B", true);
        addType("0105", "E", "A-E", true);
        frmCompanyType w;
        auto *code = w.findChild<QLineEdit *>(QStringLiteral("txtTypeID"));
        select(w, "0102");
        // The box keeps the parent's code in front: for 0102, whose parent is 01, the typed "02"
        // becomes "01".
        code->setText(QStringLiteral("02"));
        QCOMPARE(code->text(), QStringLiteral("01"));
        // Three refusals under the same prefix: an odd length, a code longer than the node's
        // level, and a code that 0105 already uses.
        const QList<std::pair<QString, QString>> refusals = {
            {"011", "单位性质代码字符长度不正确！"},
            {"010203", "单位性质代码位数不正确，您可能把原代码改长了！"},
            {"0105", "单位性质代码重复！"},
        };
        for (const auto &[typed, msg] : refusals) {
            scriptedDialogs().clear();
            code->setText(typed);
            w.runCommand(QStringLiteral("save"));
            QCOMPARE(scriptedDialogs().last().text, "错误：" + QString(msg));
        }
        // While adding, the parent's code stays in front.
        select(w, "0102");
        w.runCommand(QStringLiteral("new"));
        code->setText(QStringLiteral("01"));
        // While adding under 0102 the parent is 0102 itself, so the typed "01" becomes "0102".
        QCOMPARE(code->text(), QStringLiteral("0102"));
        type(&w, "txtTypeName", QStringLiteral("x"));
        scriptedDialogs().clear();
        w.runCommand(QStringLiteral("save"));
        // The box holds 0102, an existing code, so the save reports a duplicate.
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("错误：单位性质代码重复！"));
        // Unchanged code and name: nothing is written or asked.
        select(w, "0102");
        scriptedDialogs().clear();
        w.runCommand(QStringLiteral("save"));
        QVERIFY(scriptedDialogs().calls.isEmpty());
    }

    // A recode carries the descendants and the natures companies hold; levels and leaf flags stay.
    void natureRecode()
    {
        addType("01", "A", "A", false);
        addType("0102", "B", "A-B", false);
        addType("010201", "C", "A-B-C", true);
        addType("0103", "D", "A-D", true);
        addType("02", "F", "F", true);
        // The companies hold a descendant (010201), an unrelated sibling (0103) and the recoded
        // node itself (0102).
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO companytype (CompanyID, TypeID) VALUES ('C1', '010201'), ('C1', '0103'), ('C2', '0102')")));
        frmCompanyType w;
        select(w, "0102");
        // Recoding 0102 to 0105 must carry 010201 to 010501 and C2's 0102 to 0105, while 0103 and
        // its holder stay.
        w.findChild<QLineEdit *>(QStringLiteral("txtTypeID"))->setText(QStringLiteral("0105"));
        w.runCommand(QStringLiteral("save"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('\n')));
        QCOMPARE(typeRows(), (QStringList{"01|A|A|1|node", "0103|D|A-D|2|leaf", "0105|B|A-B|2|node",
                                          "010501|C|A-B-C|3|leaf", "02|F|F|1|leaf"}));
        // SQL's || joins each row into "company:type".
        const RecordSet held = RecordSet::query(dataConnection(), QStringLiteral("SELECT CompanyID || ':' || TypeID FROM companytype ORDER BY 1"));
        QStringList got;
        for (int i = 0; i < held.count(); ++i)
            got << held.value(i, 0).toString();
        QCOMPARE(got, (QStringList{"C1:0103", "C1:010501", "C2:0105"}));
        // The re-added node is current; "new" proposes a child of the new code.
        QCOMPARE(w.currentCode(), QStringLiteral("0105"));
        QVERIFY(findTreeNode(w.tree(), "R010501"));
        QVERIFY(!findTreeNode(w.tree(), "R0102"));
        w.runCommand(QStringLiteral("new"));
        // The first free child under 0105 is 010502, since 010501 is taken.
        QCOMPARE(boxText(&w, "txtTypeID"), QStringLiteral("010502"));
    }

    void natureDelete()
    {
        addType("01", "A", "A", false);
        addType("0101", "B", "A-B", true);
        addType("0102", "C", "A-C", true);
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO companytype (CompanyID, TypeID) VALUES ('C1', '0102')")));
        frmCompanyType w;
        auto &d = scriptedDialogs();
        select(w, "01");
        w.runCommand(QStringLiteral("delete"));
        // 01 has children, so the children check refuses it.
        QCOMPARE(d.last().text, QStringLiteral("该单位性质有下级单位性质，不能直接删除，请先删除其所有的下级单位性质！"));
        select(w, "0102");
        w.runCommand(QStringLiteral("delete"));
        // 0102 has no children but is held by C1.
        QCOMPARE(d.last().text, QStringLiteral("已有单位与之关联、不能删除!"));
        d.clear();
        d.answers << MsgResult::Yes;
        select(w, "0101");
        w.runCommand(QStringLiteral("delete"));
        QCOMPARE(d.last().text, QStringLiteral("真的要删除该单位性质吗？"));
        QCOMPARE(typeRows(), (QStringList{"01|A|A|1|node", "0102|C|A-C|2|leaf"}));
        // After 0101 is deleted, its next sibling 0102 becomes current.
        QCOMPARE(w.currentCode(), QStringLiteral("0102"));
    }

    // The right button neither selects nor makes current the node under the pointer; the
    // popup menu's commands act on the current node.
    void rightClickKeepsCurrentNode()
    {
        addType("01", "A", "A", true);
        addType("02", "B", "B", true);
        frmCompanyType w;
        w.resize(800, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        select(w, "01");
        // Added to the host's popup menu, so triggering it runs "new" on whichever node is
        // current.
        QAction *newItem = host.menu.addAction(QStringLiteral("新记录"));
        connect(newItem, &QAction::triggered, &w, [&w] { w.runCommand(QStringLiteral("new")); });
        QTreeWidgetItem *other = findTreeNode(w.tree(), "R02");
        const QPoint pos = w.tree()->visualItemRect(other).center();
        // Chosen in the menu's own loop, once the right click has opened it.
        connect(
            &host.menu, &QMenu::aboutToShow, &host.menu,
            [&] {
                // The zero-delay timer runs inside the menu's own event loop once it is shown; it
                // triggers the action and closes the menu, so the right-button press and release
                // return.
                QTimer::singleShot(0, &host.menu, [&] {
                    newItem->trigger();
                    host.menu.close();
                });
            },
            Qt::SingleShotConnection);
        QTest::mousePress(w.tree()->viewport(), Qt::RightButton, {}, pos);
        QTest::mouseRelease(w.tree()->viewport(), Qt::RightButton, {}, pos);
        QCOMPARE(w.currentCode(), QStringLiteral("01"));
        QVERIFY(w.isAddingNew());
        // "new" under 01 proposes 0101, showing the command acted on 01 and not on 02 under the
        // pointer.
        QCOMPARE(boxText(&w, "txtTypeID"), QStringLiteral("0101"));
        host.menu.clear();
        // A left click on the node that is already current still shows it again.
        const QPoint cur = w.tree()->visualItemRect(findTreeNode(w.tree(), "R01")).center();
        QTest::mouseClick(w.tree()->viewport(), Qt::LeftButton, {}, cur);
        QVERIFY(!w.isAddingNew());
        QCOMPARE(boxText(&w, "txtTypeID"), QStringLiteral("01"));
        QTest::mouseClick(w.tree()->viewport(), Qt::LeftButton, {}, pos);
        QCOMPARE(w.currentCode(), QStringLiteral("02"));
    }

    void activationAndHint()
    {
        addType("01", "A", "A", true);
        MdiWindow<frmCompanyType> m(new frmCompanyType, QSize(), false);
        QVERIFY(m.exposed);
        frmCompanyType *w = m.w;
        host.hint.clear();
        // Activating the window sets the host's hint for it.
        m.activate();
        QCOMPARE(host.hint, QStringLiteral("对单位性质编码进行增加、删除、修改"));
        w->runCommand(QStringLiteral("new"));
        QVERIFY(w->isAddingNew());
        // A second activation while adding ends the adding.
        m.activate();
        QVERIFY(!w->isAddingNew());
        // "return" closes the window.
        QPointer<QMdiSubWindow> guard(m.sub);
        w->runCommand(QStringLiteral("return"));
        QTRY_VERIFY(!guard || !guard->isVisible());
        // The hint does not outlive the window.
        QCOMPARE(host.hint, QString());
    }

    // With no node yet the root is current: a key or a click in the tree is no error, and
    // "new" starts the first record under it. Each window opens maximised.
    void emptyTreeStartsAtTheRoot_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("ownBox");
        QTest::newRow("regions") << "frmArea" << "txtThisID";
        QTest::newRow("samples") << "frmSampleClass" << "txtThisID";
        QTest::newRow("natures") << "frmCompanyType" << "txtTypeID";
    }
    void emptyTreeStartsAtTheRoot()
    {
        QFETCH(QString, window);
        QFETCH(QString, ownBox);
        // Windows are made by name through the factory registered here.
        registerCodeTreeWindows();
        std::unique_ptr<QWidget> made(windowFactory(window)());
        // The static_cast relies on each registered name making a CodeTreeWindow.
        auto *w = static_cast<CodeTreeWindow *>(made.get());
        QVERIFY(opensMaximised(w));
        QMdiArea area;
        // The area takes the window from the unique_ptr and owns it from here on.
        QMdiSubWindow *sub = area.addSubWindow(made.release());
        area.resize(900, 700);
        area.show();
        sub->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QVERIFY(sub->isMaximized());
        // Control, then Down, on a tree whose only item is the root; neither may show a message.
        QTest::keyClick(w->tree(), Qt::Key_Control);
        QTest::keyClick(w->tree(), Qt::Key_Down);
        const QPoint root = w->tree()->visualItemRect(w->tree()->topLevelItem(0)).center();
        QTest::mouseClick(w->tree()->viewport(), Qt::LeftButton, {}, root);
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(w->currentCode(), QString());
        w->runCommand(QStringLiteral("new"));
        QVERIFY(w->isAddingNew());
        // The first own ID is 01 for natures and 000001 for the six-digit kinds.
        QCOMPARE(boxText(w, ownBox), window == QLatin1String("frmCompanyType") ? QStringLiteral("01") : QStringLiteral("000001"));
    }

    // The whole tree read while another workstation holds the table: told once, the bare root
    // and nothing saved from it; the next activation reads the tree, and a save then stores.
    void heldTreeIsReadAgain()
    {
        addArea("000001", "000001", "甲", "甲", QString(), true);
        addArea("000002", "000002", "乙", "乙", QString(), true);
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        // Another connection holds Area, so the window's first read of the tree fails.
        QVERIFY(other.hold(QStringLiteral("Area"), true));
        // Opened beside another window, made and activated in one action.
        MdiWindow<QWidget> m(new QWidget, QSize(900, 700));
        frmArea *w = nullptr;
        QMdiSubWindow *sub = nullptr;
        // Creation, insertion and activation run as one user action; the failed read inside it
        // must be told exactly once.
        fxtest::userAction([&] {
            w = new frmArea;
            sub = m.area.addSubWindow(w);
            sub->show();
            m.area.setActiveSubWindow(sub);
        });
        QVERIFY2(toldBusyOnce(), qPrintable(told()));
        QCOMPARE(w->tree()->topLevelItem(0)->childCount(), 0);
        // readstate::unread is non-empty while the window has parts it could not read.
        QVERIFY(!readstate::unread(w).isEmpty());
        other.release();
        fxtest::endAction();
        scriptedDialogs().clear();
        WindowDriver d(w);
        fxtest::userAction([&] {
            d.type(QStringLiteral("txtAreaName"), QStringLiteral("丙"));
            d.clickToolbar(QStringLiteral("save"));
        });
        // The save is refused with the not-all-read text, and the table keeps its two rows.
        QCOMPARE(told(), notAllReadText());
        QCOMPARE(areaRows().size(), 2);
        scriptedDialogs().clear();
        fxtest::userAction([&] {
            // Activating the other sub-window and then this one again makes the window read the
            // tree, now that the lock is released.
            m.area.setActiveSubWindow(m.sub);
            m.area.setActiveSubWindow(sub);
        });
        QCOMPARE(told(), QString());
        QCOMPARE(w->tree()->topLevelItem(0)->childCount(), 2);
        QVERIFY(readstate::unread(w).isEmpty());
        // After the reread the first stored node is current, so the typed name goes to 000001.
        QCOMPARE(w->currentCode(), QStringLiteral("000001"));
        fxtest::userAction([&] {
            d.type(QStringLiteral("txtAreaName"), QStringLiteral("丙"));
            d.clickToolbar(QStringLiteral("save"));
        });
        QCOMPARE(told(), QString());
        QCOMPARE(areaRows(), (QStringList{"000001|丙|丙||leaf", "000002|乙|乙||leaf"}));
    }

    // A node's read fails (another workstation's lock, or the seam's failure): the boxes show
    // nothing of the node shown before, the failure is told once, a save stores nothing; 刷新
    // reads the tree and the node again, and a save then stores what was typed on that node.
    void failedNodeReadKeepsNothing_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("realLock");
        // Four rows: each window once with a lock held by a second workstation and once with the
        // failure made through the seam.
        for (const char *w : {"frmArea", "frmCompanyType"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, held").arg(w))) << w << true;
            QTest::newRow(qPrintable(QStringLiteral("%1, seam").arg(w))) << w << false;
        }
    }
    void failedNodeReadKeepsNothing()
    {
        QFETCH(QString, window);
        QFETCH(bool, realLock);
        const bool natures = window == QLatin1String("frmCompanyType");
        const QString table = natures ? QStringLiteral("Type") : QStringLiteral("Area");
        const QString nameBox = natures ? QStringLiteral("txtTypeName") : QStringLiteral("txtAreaName");
        const QString a = natures ? QStringLiteral("01") : QStringLiteral("000001");
        const QString b = natures ? QStringLiteral("02") : QStringLiteral("000002");
        if (natures) {
            addType(a, "甲", "甲", true);
            addType(b, "乙", "乙", true);
        } else {
            addArea(a, a, "甲", "甲", QString(), true);
            addArea(b, b, "乙", "乙", QString(), true);
        }
        // Reads whichever table the window edits, for the comparison before and after.
        const auto rows = [natures] { return natures ? typeRows() : areaRows(); };
        const QStringList before = rows();
        registerCodeTreeWindows();
        MdiWindow<CodeTreeWindow> m(static_cast<CodeTreeWindow *>(windowFactory(window)()), QSize(900, 700));
        CodeTreeWindow *w = m.w;
        WindowDriver d(w);
        fxtest::userAction([&] { clickNode(w, a); });
        QCOMPARE(boxText(w, nameBox), QStringLiteral("甲"));
        fxtest::endAction();
        scriptedDialogs().clear();

        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        // From here the reads of table fail until endFailure.
        QVERIFY(failNextReads(other, realLock, table));
        fxtest::userAction([&] { clickNode(w, b); });
        QVERIFY2(toldBusyOnce(), qPrintable(told()));
        // The clicked node becomes current though its read failed; its boxes are empty rather than
        // still showing the previous node's values.
        QCOMPARE(w->currentCode(), b);
        for (const QString &box : {nameBox, natures ? QStringLiteral("txtTypeFullName") : QStringLiteral("txtAreaFullName")})
            QCOMPARE(boxText(w, box), QString());
        QVERIFY(!readstate::unread(w).isEmpty());
        endFailure(other);
        // The lock is gone: a save and a delete of what was not read are refused.
        fxtest::userAction([&] {
            d.type(nameBox, QStringLiteral("丙"));
            d.clickToolbar(QStringLiteral("save"));
        });
        QCOMPARE(told(), notAllReadText());
        fxtest::endAction();
        scriptedDialogs().clear();
        fxtest::userAction([&] { d.clickToolbar(QStringLiteral("delete")); });
        QCOMPARE(told(), notAllReadText());
        // Neither the save nor the delete changed the table.
        QCOMPARE(rows(), before);
        fxtest::endAction();
        scriptedDialogs().clear();
        // 刷新 reads it all again; the node clicked shows its own values and a save stores them.
        fxtest::userAction([&] { d.clickToolbar(QStringLiteral("refresh")); });
        QCOMPARE(told(), QString());
        QVERIFY(readstate::unread(w).isEmpty());
        fxtest::userAction([&] { clickNode(w, b); });
        QCOMPARE(boxText(w, nameBox), QStringLiteral("乙"));
        fxtest::userAction([&] {
            d.type(nameBox, QStringLiteral("丙"));
            d.clickToolbar(QStringLiteral("save"));
        });
        QCOMPARE(told(), QString());
        QStringList after = before;
        // Row 1 is b's row in both tables, which are sorted by code; only its name and full name
        // change.
        after[1].replace(QStringLiteral("乙|乙"), QStringLiteral("丙|丙"));
        QCOMPARE(rows(), after);
    }

    void print_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("expected"); // title, captions, first row
        QTest::newRow("regions") << "frmArea" << QStringList{"地区清单", "地区编码", "地区名称", "000001", "A'1"};
        QTest::newRow("samples") << "frmSampleClass" << QStringList{"展品类别清单", "展品类别编码", "展品类别名称", "000001", "S1"};
        QTest::newRow("natures") << "frmCompanyType" << QStringList{"单位性质清单", "单位性质编码", "单位性质名称", "01", "T1"};
    }
    void print()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, expected);
        // Each table gets one row, so every window has a first row to print; the apostrophe in A'1
        // must reach the sheet as stored.
        addArea("000001", "000001", "A'1", "A'1", QString(), true);
        QVERIFY(fxtest::fixtureSql(dataConnection(),
                        QStringLiteral("INSERT INTO SampleClass (SampleClassID, SampleClassName, SampleClassFullName, isLeaf, SampleClassFullID, UpSampleClassID) "
                                       "VALUES ('000001', 'S1', 'S1', TRUE, '000001', '')")));
        addType("01", "T1", "T1", true);
        registerCodeTreeWindows();
        std::unique_ptr<QWidget> w(windowFactory(window)());
        QStringList seen;
        // Receives the workbook the print command builds; the test reads the title from B2, the
        // captions from B4 and C4, and the first row from B5 and C5.
        wb::setWorkbookObserver([&](const wb::Workbook &book, const QString &) {
            const wb::Worksheet &s = book.activeSheet();
            seen = {s.text("B2"), s.text("B4"), s.text("C4"), s.text("B5"), s.text("C5")};
        });
        recordingLauncher().opened.clear();
        static_cast<CodeTreeWindow *>(w.get())->runCommand(QStringLiteral("print"));
        // An empty function removes the observer, so later tests are not recorded.
        wb::setWorkbookObserver({});
        QCOMPARE(seen, expected);
        // Printing hands exactly one workbook to the recording launcher.
        QCOMPARE(recordingLauncher().opened.size(), 1);
    }
};

FX_TEST_MAIN(TestCodeTree)
#include "tst_codetree.moc"
