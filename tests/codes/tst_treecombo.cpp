#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"

#include "codes/TreeCombo.h"
#include "ui/TreeMdl.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {
QVector<TreeRow> regions()
{
    return {
        {"000001", QStringLiteral("华北"), false},
        {"000001000002", QStringLiteral("北京 市"), true},
        {"000001000003", QStringLiteral("天津"), true},
        {"000004", QStringLiteral("华南"), true},
        {"000009000005", QStringLiteral("孤儿"), true}, // its parent is missing
    };
}

QTreeWidgetItem *node(TreeCombo &c, const QString &code)
{
    return findTreeNode(c.tree(), QLatin1Char('R') + code);
}

// Records the order of the control's events.
struct EventLog
{
    QStringList events;
    explicit EventLog(TreeCombo &c)
    {
        QObject::connect(&c, &TreeCombo::Click, [this] { events << "Click"; });
        QObject::connect(&c, &TreeCombo::Initialize, [this] { events << "Initialize"; });
        QObject::connect(&c, &TreeCombo::Change, [this] { events << "Change"; });
        QObject::connect(&c, &TreeCombo::OpenTree, [this] { events << "OpenTree"; });
        QObject::connect(&c, &TreeCombo::CloseTree, [this] { events << "CloseTree"; });
    }
};
} // namespace

class TestTreeCombo : public FxTestCase
{
    Q_OBJECT
private slots:
    void init() { scriptedDialogs().clear(); }

    void buildsTheTree()
    {
        TreeCombo c;
        c.setCodeLength(6);
        c.setDataSource(regions());
        QCOMPARE(c.tree()->topLevelItemCount(), 1);
        QTreeWidgetItem *root = c.tree()->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("汇总"));
        QCOMPARE(treeNodeImage(root), QStringLiteral("root"));
        QCOMPARE(c.tree()->currentItem(), root);
        QCOMPARE(node(c, "000001")->parent(), root);
        QCOMPARE(node(c, "000001000002")->parent(), node(c, "000001"));
        QCOMPARE(node(c, "000001000002")->text(0), QStringLiteral("000002 北京 市"));
        QCOMPARE(treeNodeImage(node(c, "000001000002")), QStringLiteral("leaf"));
        QCOMPARE(treeNodeImage(node(c, "000001")), QStringLiteral("close"));
        // A row without its parent hangs under the root as "close".
        QCOMPARE(node(c, "000009000005")->parent(), root);
        QCOMPARE(treeNodeImage(node(c, "000009000005")), QStringLiteral("close"));
        QVERIFY(scriptedDialogs().calls.isEmpty());
        // Loading again replaces the nodes.
        c.setDataSource(QVector<TreeRow>{});
        QCOMPARE(c.tree()->topLevelItemCount(), 1);
        QCOMPARE(c.tree()->topLevelItem(0)->childCount(), 0);
    }

    void brokenRowsStopTheLoad_data()
    {
        QTest::addColumn<QString>("bad");
        QTest::newRow("code shorter than one level") << "00001";
        QTest::newRow("key twice") << "000004";
    }
    void brokenRowsStopTheLoad()
    {
        QFETCH(QString, bad);
        TreeCombo c;
        c.setCodeLength(6);
        QVector<TreeRow> rows = regions();
        rows.insert(4, TreeRow{bad, QStringLiteral("坏"), true});
        c.setDataSource(rows);
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY(scriptedDialogs().last().text.contains(QStringLiteral("  错误提示：084")));
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("错误"));
        QVERIFY(node(c, "000004"));
        QVERIFY(!node(c, "000009000005"));
    }

    void choosesOnlyLeaves()
    {
        TreeCombo c;
        c.setCodeLength(6);
        c.setDataSource(regions());
        EventLog log(c);
        c.dropDown();
        QVERIFY(c.isTreeOpen());
        QCOMPARE(log.events, (QStringList{"Click", "OpenTree"}));
        log.events.clear();
        // A node with children, and the root, choose nothing.
        c.chooseNode(node(c, "000001"));
        c.chooseNode(c.tree()->topLevelItem(0));
        QVERIFY(log.events.isEmpty());
        QVERIFY(c.isTreeOpen());
        QCOMPARE(c.Value(), QString());
        // A leaf: its own code and its name, blanks in the name kept.
        c.chooseNode(node(c, "000001000002"));
        QCOMPARE(c.Value(), QStringLiteral("000002"));
        QCOMPARE(c.Text(), QStringLiteral("北京 市"));
        QCOMPARE(c.textBox()->text(), QStringLiteral("北京 市"));
        QVERIFY(!c.isTreeOpen());
        QCOMPARE(log.events, (QStringList{"Change", "CloseTree"}));
        // A double-click in the tree chooses as well.
        c.dropDown();
        QTreeWidgetItem *tianjin = node(c, "000001000003");
        emit c.tree()->itemDoubleClicked(tianjin, 0);
        QCOMPARE(c.Value(), QStringLiteral("000003"));
    }

    void valueAndTextAreIndependent()
    {
        TreeCombo c;
        QCOMPARE(c.CodeLength(), 10);
        c.setCodeLength(6);
        c.setDataSource(regions());
        c.setValue(QStringLiteral("000003"));
        QCOMPARE(c.textBox()->text(), QString());
        QCOMPARE(c.Text(), QString());
        c.setText(QStringLiteral("天津"));
        QCOMPARE(c.Value(), QStringLiteral("000003"));
        QCOMPARE(c.textBox()->text(), QStringLiteral("天津"));
        // Typing changes only the box.
        c.textBox()->setText(QStringLiteral("乱写"));
        QCOMPARE(c.Text(), QStringLiteral("天津"));
        // Opening marks the node of the value white on dark blue and selects it.
        c.dropDown();
        QCOMPARE(c.tree()->currentItem(), node(c, "000001000003"));
        QCOMPARE(node(c, "000001000003")->background(0).color(), QColor(0, 0, 128));
        QCOMPARE(node(c, "000001000003")->foreground(0).color(), QColor(Qt::white));
        QCOMPARE(node(c, "000004")->background(0).color(), QColor(Qt::white));
        // A value that matches nothing paints every node black on white; the selection stays.
        c.setValue(QStringLiteral("999999"));
        c.dropDown();
        QCOMPARE(c.tree()->currentItem(), node(c, "000001000003"));
        for (QTreeWidgetItemIterator it(c.tree()); *it; ++it)
            QCOMPARE((*it)->background(0).color(), QColor(Qt::white));
    }

    void focusAndLayout()
    {
        QWidget host;
        auto *c = new TreeCombo(&host);
        auto *other = new QLineEdit(&host);
        other->move(0, 300);
        EventLog log(*c);
        host.resize(400, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(log.events, QStringList{"Initialize"});
        // A newly placed control: text box width 0 until AutoSize or TextWidth is set.
        QCOMPARE(c->textBox()->width(), 0);
        QCOMPARE(c->saveProperties(), (QVariantMap{{"TextWidth", 0}}));
        c->setAutoSize(true);
        c->resize(2895 / 15, 2565 / 15);
        QCOMPARE(c->textBox()->width(), c->width());
        QCOMPARE(c->tree()->height(), c->height() - c->textBox()->height());
        c->setCodeLength(6);
        c->setDataSource(regions());
        host.activateWindow();
        c->dropDown();
        QVERIFY(c->isTreeOpen());
        log.events.clear();
        // Leaving the text box closes the tree.
        other->setFocus();
        QTRY_VERIFY(!c->isTreeOpen());
        QCOMPARE(log.events, QStringList{"CloseTree"});
        // A click on the text box hides the tree and reports it, also when it was closed.
        log.events.clear();
        QTest::mouseClick(c->textBox(), Qt::LeftButton);
        QVERIFY(!c->isTreeOpen());
        QCOMPARE(log.events, QStringList{"CloseTree"});
        // A click outside the open tree closes it as any popup closes: once, with its report,
        // and the click does not reach what lies under it. A click inside it closes nothing.
        c->dropDown();
        QVERIFY(c->isTreeOpen());
        log.events.clear();
        QTest::mouseClick(c->tree()->viewport(), Qt::LeftButton, {}, QPoint(5, c->tree()->viewport()->height() - 5));
        QVERIFY(c->isTreeOpen());
        QTest::mouseClick(c->tree(), Qt::LeftButton, {}, c->tree()->mapFromGlobal(other->mapToGlobal(QPoint(5, 5))));
        QVERIFY(!c->isTreeOpen());
        QCOMPARE(log.events, QStringList{"CloseTree"});
        // The drop button of an open tree only closes it.
        c->dropDown();
        log.events.clear();
        QWidget *button = c->findChild<QWidget *>(QStringLiteral("cmd"));
        QTest::mouseClick(c->tree(), Qt::LeftButton, {}, c->tree()->mapFromGlobal(button->mapToGlobal(QPoint(3, 3))));
        QVERIFY(!c->isTreeOpen());
        QCOMPARE(log.events, QStringList{"CloseTree"});
        // Settings round-trip through the host's saved form.
        TreeCombo d;
        d.loadProperties(c->saveProperties());
        QCOMPARE(d.CodeLength(), 6);
        QVERIFY(d.AutoSize());
        QCOMPARE(d.TextWidth(), 0);
        TreeCombo e;
        e.loadProperties({});
        QCOMPARE(e.TextWidth(), 1200);
        QCOMPARE(e.CodeLength(), 10);
    }
};

FX_TEST_MAIN_NODB(TestTreeCombo)
#include "tst_treecombo.moc"
