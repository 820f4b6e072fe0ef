/*
 * Checks that WindowDriver's real input acts as a user's would. A Probe window holds a toolbar,
 * two line edits, a combo, a tree picker, a tab widget and an editable grid, each with an object
 * name the driver finds it by. The first test clicks and types, and logs which widget held the
 * focus each time a toolbar button fired. The second test picks popup items, switches a tab, and
 * opens, fills and leaves grid cells.
 */
#include "support/FxTest.h"
#include "support/WindowDriver.h"

#include "codes/TreeCombo.h"
#include "ui/EditableGrid.h"
#include "ui/GridModel.h"
#include "ui/Toolbar.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

// The driver's real input must do what a user's does: a click moves the focus (or, on the
// toolbar, leaves it where it is, as Qt's tool buttons take none), a double-click opens a
// cell's editor, a popup item is chosen by a click on it.
namespace {

class Probe : public QWidget
{
public:
    // Each entry is the fired action's object name, '@', then the focus widget's object name. The
    // part after '@' is empty when nothing has the focus.
    QStringList log;
    QLineEdit *first = new QLineEdit(this);
    QLineEdit *second = new QLineEdit(this);
    QComboBox *combo = new QComboBox(this);
    TreeCombo *picker = new TreeCombo(this);
    QTabWidget *tabs = new QTabWidget(this);
    EditableGrid *grid = new EditableGrid(this);

    Probe()
    {
        auto *layout = new QVBoxLayout(this);
        QToolBar *bar = makeToolbar(this, standardToolButtons());
        // The focus is read while the action runs. An entry such as "save@txtSecond" therefore
        // shows that the button click left the focus on the line edit.
        connect(bar, &QToolBar::actionTriggered, this, [this](QAction *a) {
            QWidget *focus = QApplication::focusWidget();
            log << a->objectName() + QLatin1Char('@') + (focus ? focus->objectName() : QString());
        });
        layout->addWidget(bar);
        first->setObjectName(QStringLiteral("txtFirst"));
        second->setObjectName(QStringLiteral("txtSecond"));
        combo->setObjectName(QStringLiteral("cboPick"));
        combo->addItems({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        picker->setObjectName(QStringLiteral("tvwClass"));
        // With code length 6, the twelve-character code "000001000002" nests under "000001".
        // Choosing 电脑 is expected to give Value "000002", its last six characters.
        picker->setCodeLength(6);
        picker->setDataSource(QVector<TreeRow>{{QStringLiteral("000001"), QStringLiteral("电子"), false},
                                               {QStringLiteral("000001000002"), QStringLiteral("电脑"), true}});
        picker->setAutoSize(true);
        picker->setMinimumHeight(200);
        tabs->setObjectName(QStringLiteral("SSTab1"));
        tabs->addTab(new QWidget, QStringLiteral("一"));
        tabs->addTab(new QWidget, QStringLiteral("二"));
        grid->setObjectName(QStringLiteral("gridDetail"));
        grid->setColumns({QStringLiteral("名称"), QStringLiteral("类型")});
        grid->setRows({{QStringLiteral("a"), QStringLiteral("甲")}});
        // Column 1 edits through a combo offering 甲 and 乙, which chooseInCell picks from.
        grid->setComboColumn(1, {QStringLiteral("甲"), QStringLiteral("乙")});
        for (QWidget *w : QList<QWidget *>{first, second, combo, picker, tabs, grid})
            layout->addWidget(w);
        resize(600, 700);
    }
};

} // namespace

class tst_windowdriver : public FxTestCase
{
    Q_OBJECT
private slots:
    void clicksMoveTheFocusAndToolbarButtonsTakeNone()
    {
        Probe p;
        WindowDriver d(&p);
        // In Qt, focus follows clicks only in an active window, so the window is activated before
        // any click.
        d.activate();
        d.mouseClick(QStringLiteral("txtFirst"));
        QCOMPARE(d.focusName(), QStringLiteral("txtFirst"));
        d.typeText(QStringLiteral("abc"));
        QCOMPARE(p.first->text(), QStringLiteral("abc"));
        d.mouseClick(QStringLiteral("txtSecond"));
        QCOMPARE(d.focusName(), QStringLiteral("txtSecond"));
        // One button is given by its caption and the other by its object name. The log shows both
        // by object name, and neither moved the focus off txtSecond.
        d.clickToolbar(QStringLiteral("保存"));
        d.clickToolbar(QStringLiteral("undo"));
        QCOMPARE(p.log, (QStringList{QStringLiteral("save@txtSecond"), QStringLiteral("undo@txtSecond")}));
    }

    void popupsTabsAndCells()
    {
        Probe p;
        WindowDriver d(&p);
        d.choose(QStringLiteral("cboPick"), QStringLiteral("丙"));
        QCOMPARE(p.combo->currentText(), QStringLiteral("丙"));
        // The popup must be closed again once the item is chosen, as a user's click would leave
        // it.
        QVERIFY(!p.combo->view()->isVisible());

        d.choose(QStringLiteral("tvwClass"), QStringLiteral("电脑"));
        QCOMPARE(p.picker->Value(), QStringLiteral("000002"));

        d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("二"));
        QCOMPARE(p.tabs->currentIndex(), 1);

        d.doubleClickCell(QStringLiteral("gridDetail"), 0, QStringLiteral("名称"));
        // A double-click counts as opening the editor only when the cell has an editor widget in
        // place.
        QVERIFY(p.grid->indexWidget(p.grid->model()->index(0, 0)));
        d.typeText(QStringLiteral("xyz"));
        // Choosing in another column of the same row must commit the "xyz" typed into 名称 and leave
        // row 0 as the open row.
        d.chooseInCell(QStringLiteral("gridDetail"), 0, QStringLiteral("类型"), QStringLiteral("乙"));
        QCOMPARE(d.cell(QStringLiteral("gridDetail"), 0, QStringLiteral("名称")), QStringLiteral("xyz"));
        QCOMPARE(p.grid->openRow(), 0);
    }
};

FX_TEST_MAIN_NODB(tst_windowdriver)
#include "tst_windowdriver.moc"
