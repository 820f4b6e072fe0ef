// Typing into the boxes a clerk types into, by the keyboard alone, in every window and every
// dialog the program can open: a company box narrowed by a part of a name and Enter, and a date
// typed whole after a click into its box, left by Tab or Enter. The rows are every registered
// window, the company filter and the main window. Each place is walked: the window as it opens
// and after 新增, then every dialog its commands open (the main window: its menus; a window: its
// toolbar's own commands and its buttons), each checked while it is open. The boxes are found by
// walking the widgets: every date box, and every company box (a box of companies by its name),
// so that a window or dialog that gains such a box is tested with it.
#include "activities/ActivityFixture.h"
#include "support/CompanyFilter.h"
#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "app/AllWindows.h"
#include "companies/CompanySelection.h"
#include "companies/CompanyWidgets.h"
#include "companies/frmFind.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Session.h"
#include "shell/MDIMain.h"
#include "ui/FieldBinding.h"
#include "ui/Lists.h"
#include "ui/WindowHost.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include <memory>

namespace {

const QString kFilter = QStringLiteral("筛选单位条件");
const QString kMain = QStringLiteral("主窗口");
const QString kNotADate = QStringLiteral(" 数据类型不正确，应该为日期型如 2000-06-07");

// The window of a row, opened as the main window opens it (the company filter with its
// company-name line chosen, which shows its company box; the main window with an account set
// to sign in to).
struct OpenedWindow
{
    std::unique_ptr<MdiWindow<QWidget>> mdi;
    std::unique_ptr<TempHome> home;
    std::unique_ptr<MDIMain> main;
    QWidget *window = nullptr;

    OpenedWindow(const QString &name, const TestDb &db)
    {
        if (name == kFilter) {
            frmFind *f = frmFind::instance();
            f->show();
            QVERIFY(QTest::qWaitForWindowExposed(f));
            window = f;
            for (const auto &item : companyfilter::filterItems())
                if (item.field == companyfilter::Field::CompanyName)
                    WindowDriver(f).choose(QStringLiteral("cboItem"), companyfilter::itemText(item));
            return;
        }
        if (name == kMain) {
            home = std::make_unique<TempHome>();
            QVERIFY(home->addSuit(1, QStringLiteral("main"), db.connectString(), QStringLiteral("SQL"), true));
            QVERIFY(openConfigConnection(home->file(QStringLiteral("Fairdex.cfg"))));
            main = std::make_unique<MDIMain>();
            main->show();
            QVERIFY(QTest::qWaitForWindowExposed(main.get()));
            window = main.get();
            return;
        }
        const WindowFactory make = windowFactory(name);
        QVERIFY2(make, qPrintable(name));
        QWidget *w = make();
        QVERIFY2(w, qPrintable(name));
        mdi = std::make_unique<MdiWindow<QWidget>>(w);
        QCoreApplication::processEvents();
        window = w;
    }
    ~OpenedWindow()
    {
        mdi.reset();
        main.reset();
        closeCompanyFilter();
    }
};

// The boxes of a kind that the user can reach in a place as it stands.
template<class Box>
QList<Box *> reachable(QWidget *place)
{
    QList<Box *> boxes;
    for (Box *b : place->findChildren<Box *>())
        if (b->isVisibleTo(place) && b->isEnabled() && b->focusPolicy() != Qt::NoFocus)
            boxes << b;
    return boxes;
}

// A box where the user chooses a company: the shared company box, or an editable box named
// for the company it holds.
QList<QComboBox *> companyBoxes(QWidget *place)
{
    QList<QComboBox *> boxes;
    for (QComboBox *c : reachable<QComboBox>(place))
        if (qobject_cast<CompanyCombo *>(c) || (c->isEditable() && c->objectName().startsWith(QLatin1String("cboCompany"))))
            boxes << c;
    return boxes;
}

// The date boxes of a place: one of each kind (plain, and one that can be left empty by its
// tick), of any class. A box behind a choice (a page of a stacked value slot) is shown as the
// choice shows it.
QList<QDateEdit *> dateBoxes(QWidget *place)
{
    for (QDateEdit *b : place->findChildren<QDateEdit *>())
        for (QWidget *p = b; p && p != place; p = p->parentWidget())
            if (auto *stack = qobject_cast<QStackedWidget *>(p->parentWidget());
                stack && stack->currentWidget() != p && stack->isVisibleTo(place) && !qobject_cast<QTabWidget *>(stack->parentWidget()))
                stack->setCurrentWidget(p);
    QList<QDateEdit *> boxes;
    bool plain = false, checkable = false;
    for (QDateEdit *b : reachable<QDateEdit>(place)) {
        auto *shared = qobject_cast<NullableDateEdit *>(b);
        bool &seen = shared && shared->isCheckable() ? checkable : plain;
        if (!seen && !b->isReadOnly())
            boxes << b;
        seen = true;
    }
    return boxes;
}

int messageMark()
{
    return int(scriptedDialogs().calls.size());
}
QStringList messagesSince(int mark)
{
    QStringList texts;
    for (int i = mark; i < scriptedDialogs().calls.size(); ++i)
        texts << scriptedDialogs().calls.at(i).text;
    return texts;
}

// Every date box: clicked (in its middle, not at the year), the whole date typed as users write
// it, then Tab: the date typed, and the focus on the next field. A date that does not exist is
// told, and the box keeps its date. In a window the same with Enter, which moves on where the
// window moves on with Enter (and takes the date everywhere), after a date typed, clicked into
// again and typed over; where Enter stays, a date typed next replaces the whole date. (A
// dialog's Enter is its default button's.)
void checkDateBoxes(QWidget *place, const QString &where)
{
    WindowDriver d(place);
    const bool dialog = qobject_cast<QDialog *>(place) != nullptr;
    const bool enterMovesOn = place->property("fxKeyPreview").toBool();
    for (QDateEdit *box : dateBoxes(place)) {
        const QString name = box->objectName();
        const QString at = where + QLatin1Char(' ') + name;
        QVERIFY2(!name.isEmpty(), qPrintable(where + QStringLiteral(": a date box without a name")));
        QVERIFY2(qobject_cast<NullableDateEdit *>(box), qPrintable(at + QStringLiteral(" is not the shared date box")));
        auto valueOf = [box] {
            auto *shared = qobject_cast<NullableDateEdit *>(box);
            return shared ? shared->value() : box->date();
        };

        QList<std::pair<Qt::Key, QDate>> entries{{Qt::Key_Tab, QDate(2027, 4, 10)}};
        if (!dialog)
            entries.append({Qt::Key_Return, QDate(2026, 12, 31)});
        for (const auto &[key, typed] : entries) {
            d.mouseClick(name);
            QCOMPARE(d.focusName(), name);
            if (key == Qt::Key_Return) {
                d.typeText(QStringLiteral("2025-01-02"));
                d.mouseClick(name);
            }
            d.typeText(typed.toString(QStringLiteral("yyyy-MM-dd")));
            d.press(key);
            QCoreApplication::processEvents();
            QVERIFY2(valueOf() == typed, qPrintable(at + QStringLiteral(": ") + valueOf().toString(Qt::ISODate)));
            if (key == Qt::Key_Tab || enterMovesOn) {
                QVERIFY2(d.focusName() != name, qPrintable(at + QStringLiteral(" kept the focus")));
            } else {
                QCOMPARE(d.focusName(), name);
                d.typeText(QStringLiteral("2028-02-29"));
                d.press(Qt::Key_Tab);
                QCOMPARE(valueOf(), QDate(2028, 2, 29));
            }
        }

        // A day and a month that no calendar has (the month is refused as it is typed).
        for (const QString &impossible : {QStringLiteral("2027-02-30"), QStringLiteral("2027-13")}) {
            const int mark = messageMark();
            d.mouseClick(name);
            const QDate before = valueOf();
            d.typeText(impossible);
            d.press(Qt::Key_Tab);
            QCoreApplication::processEvents();
            const QStringList told = messagesSince(mark);
            QVERIFY2(told.size() == 1 && told.first().endsWith(kNotADate),
                     qPrintable(at + QStringLiteral(" took ") + impossible + QStringLiteral(" as ")
                                + valueOf().toString(Qt::ISODate) + QStringLiteral(", told: ") + told.join(QLatin1Char('|'))));
            QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
            QVERIFY2(valueOf() == before, qPrintable(at + QStringLiteral(" kept ") + valueOf().toString(Qt::ISODate)));
        }
    }
}

// Presses the mouse on a combo's drop button, as a user drops its list.
void pressDropButton(QComboBox *box)
{
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    const QRect arrow = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, arrow.center());
    QCoreApplication::processEvents();
}

// Every company box: a part of a name and Enter chooses the one company that has it, and so
// does a whole name that is also a part of another; a part that several names have drops the
// list of them, nothing chosen; one that no name has is told, nothing chosen, and the drop
// button still drops the list. The list dropped, closed by Escape, a click into the box drops it
// again: what is typed then goes to the box, and Enter chooses the company typed.
void checkCompanyBoxes(QWidget *place, const QString &where)
{
    WindowDriver d(place);
    for (QComboBox *box : companyBoxes(place)) {
        const QString name = box->objectName();
        const QString at = where + QLatin1Char(' ') + name;
        QVERIFY2(!name.isEmpty(), qPrintable(where + QStringLiteral(": a company box without a name")));
        QVERIFY2(qobject_cast<CompanyCombo *>(box), qPrintable(at + QStringLiteral(" is not the shared company box")));

        d.type(name, QStringLiteral("贸易"));
        d.press(name, Qt::Key_Return);
        QCOMPARE(box->currentText(), QStringLiteral("丙贸易"));
        QCOMPARE(comboCode(box), QStringLiteral("0000000003"));
        QVERIFY(!box->view()->isVisible());

        d.type(name, QStringLiteral("甲公司"));
        d.press(name, Qt::Key_Return);
        QVERIFY2(comboCode(box) == QStringLiteral("0000000001"), qPrintable(at + QStringLiteral(": 甲公司 not chosen")));
        QVERIFY(!box->view()->isVisible());

        d.type(name, QStringLiteral("公司"));
        d.press(name, Qt::Key_Return);
        QCOMPARE(box->count(), 3);
        QVERIFY(box->view()->isVisible());
        QCOMPARE(comboCode(box), QString());
        box->hidePopup();

        // Dropped, Escape, a click into the text, a name's first letter typed, Enter.
        d.type(name, QString());
        pressDropButton(box);
        QVERIFY2(box->view()->isVisible(), qPrintable(at + QStringLiteral(": the drop button dropped nothing")));
        QTest::keyClick(box->view(), Qt::Key_Escape);
        QVERIFY(!box->view()->isVisible());
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton, Qt::NoModifier, box->lineEdit()->rect().center());
        QCoreApplication::processEvents();
        d.typeText(QStringLiteral("丙"));
        QVERIFY2(box->currentText() == QStringLiteral("丙"),
                 qPrintable(at + QStringLiteral(": typed 丙, the box shows ") + box->currentText()));
        d.press(Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY2(comboCode(box) == QStringLiteral("0000000003"),
                 qPrintable(at + QStringLiteral(": typed 丙, chosen ") + box->currentText()));
        QVERIFY(!box->view()->isVisible());

        const int mark = messageMark();
        d.type(name, QStringLiteral("无此名"));
        d.press(name, Qt::Key_Return);
        QCOMPARE(messagesSince(mark), QStringList{QStringLiteral("没有此单位！")});
        WindowDriver::expectMessage(QStringLiteral("没有此单位！"), QStringLiteral("提示"), MsgIcon::Warning);
        QCOMPARE(comboCode(box), QString());
        QCOMPARE(box->currentText(), QStringLiteral("无此名"));
        pressDropButton(box);
        QVERIFY2(box->view()->isVisible() && box->count() > 0,
                 qPrintable(at + QStringLiteral(": after 没有此单位！ the drop button dropped nothing")));
        box->hidePopup();
    }
}

void checkPlace(QWidget *place, const QString &where)
{
    checkDateBoxes(place, where);
    if (!QTest::currentTestFailed())
        checkCompanyBoxes(place, where);
}

// Takes each modal dialog that comes up while a command runs (not a message box: the scripted
// dialogs stand in for those), checks it while it is open, and closes it.
class DialogWalk : public QObject
{
public:
    explicit DialogWalk(const QString &where) : m_where(where)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { take(); });
        m_timer.start(20);
    }
    QStringList seen;

private:
    void take()
    {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || m_busy || qobject_cast<QMessageBox *>(dialog))
            return;
        m_busy = true;
        const QString name = QString::fromLatin1(dialog->metaObject()->className());
        QPointer<QDialog> p(dialog);
        if (!seen.contains(name)) {
            seen << name;
            if (QTest::qWaitForWindowExposed(p))
                checkPlace(p, m_where + QStringLiteral(" > ") + name);
        }
        if (p)
            p->reject();
        if (p && p->isVisible())
            p->hide();
        m_busy = false;
    }
    QString m_where;
    QTimer m_timer;
    bool m_busy = false;
};

const QStringList kRecordKeys = {QStringLiteral("new"),       QStringLiteral("undo"),         QStringLiteral("save"),
                                 QStringLiteral("delete"),    QStringLiteral("refresh"),      QStringLiteral("print"),
                                 QStringLiteral("help"),      QStringLiteral("return"),       QStringLiteral("MoveFirst"),
                                 QStringLiteral("MovePrevious"), QStringLiteral("MoveNext"), QStringLiteral("MoveLast")};

// Runs one command with every question answered No, its messages kept apart from the checks'.
void runCommand(const std::function<void()> &command)
{
    for (int i = 0; i < 20; ++i)
        scriptedDialogs().answers.enqueue(MsgResult::No);
    command();
    QCoreApplication::processEvents();
    scriptedDialogs().answers.clear();
    closeCompanyFilter();
}

// The commands of a place that may open a dialog: the main window's menu items (but the one
// that ends the program), a window's toolbar commands of its own and its buttons. A list of
// choices with nothing chosen gets its first item first, as a user chooses before a command
// that needs a choice.
void walkCommands(QWidget *window, const QString &where)
{
    DialogWalk walk(where);
    QPointer<QWidget> w(window);
    if (auto *main = qobject_cast<QMainWindow *>(window)) {
        for (QAction *menu : main->menuBar()->actions()) {
            if (!menu->menu() || !menu->isEnabled())
                continue;
            for (QAction *item : menu->menu()->actions())
                if (!item->isSeparator() && !item->menu() && item->isEnabled()
                    && item->objectName() != QLatin1String("mnuQuit"))
                    runCommand([item] { item->trigger(); });
        }
        return;
    }
    for (QComboBox *c : reachable<QComboBox>(window))
        if (!c->isEditable() && c->count() > 0 && c->currentIndex() < 0)
            c->setCurrentIndex(0);
    if (auto *bar = window->findChild<QToolBar *>(QStringLiteral("Toolbar1")))
        for (QAction *a : bar->actions())
            if (!a->objectName().isEmpty() && !kRecordKeys.contains(a->objectName()) && a->isEnabled())
                runCommand([&] { WindowDriver(window).clickToolbar(a->objectName()); });
    for (QPushButton *b : reachable<QPushButton>(window)) {
        if (!w)
            return;
        QPointer<QPushButton> button(b);
        if (button && button->isVisible() && button->isEnabled())
            runCommand([button] { QTest::mouseClick(button, Qt::LeftButton); });
    }
}

void placeRows()
{
    QTest::addColumn<QString>("window");
    for (const QString &name : registeredWindows())
        QTest::newRow(qPrintable(name)) << name;
    QTest::newRow(qPrintable(kFilter)) << kFilter;
    QTest::newRow(qPrintable(kMain)) << kMain;
}

} // namespace

class TestKeyboardEntry : public DbTestCase
{
    Q_OBJECT

private slots:
    void initTestCase() { registerAllWindows(); }
    void init()
    {
        QVERIFY(freshDb(true));
        gFairID = QStringLiteral("0001");
        gFairName = QStringLiteral("春季展");
        gOperatorID = QStringLiteral("01");
        gLoginDate = QDate(2026, 5, 20);
        // 甲公司 is a whole name and a part of 甲公司分部; every company has an amount to pay,
        // so that the receipt's box, which looks among those, finds each.
        QVERIFY(fxtest::runSql(QStringList{
            "INSERT INTO FairInfo (FairID, FairName) VALUES ('0001', '春季展')",
            "INSERT INTO Company (CompanyID, CompanyName) VALUES ('0000000001', '甲公司')",
            "INSERT INTO Company (CompanyID, CompanyName) VALUES ('0000000002', '乙公司')",
            "INSERT INTO Company (CompanyID, CompanyName) VALUES ('0000000003', '丙贸易')",
            "INSERT INTO Company (CompanyID, CompanyName) VALUES ('0000000004', '甲公司分部')",
        }));
        afx::type(QStringLiteral("01"), QStringLiteral("展位"), false);
        afx::generate(QStringLiteral("01"));
        for (const char *company : {"0000000001", "0000000002", "0000000003", "0000000004"}) {
            const QString c = QString::fromLatin1(company);
            QVERIFY(fxtest::runSql(QStringLiteral("INSERT INTO faircompany (FairCompanyID, CompanyID, FairID) VALUES (?, ?, '0001')"),
                                   {c + QStringLiteral("0001"), c}));
            QVERIFY(fxtest::runSql(QStringLiteral("INSERT INTO companyactive (CompanyActiveID, ActiveClassID, FairCompanyID, "
                                                  "IsCharge, ShouldReceive, AlreadyReceive, Operator) "
                                                  "VALUES (?, '01', ?, TRUE, 100, 0, '01')"),
                                   {c + QStringLiteral("000101"), c + QStringLiteral("0001")}));
        }
    }
    void cleanup()
    {
        closeCompanyFilter();
        scriptedDialogs().answers.clear();
        DbTestCase::cleanup();
        gFairID.clear();
        gFairName.clear();
        gOperatorID.clear();
    }

    // Every place of the row: the window as it opens, after 新增 (a box that takes input only
    // for a new record), and every dialog its commands open.
    void boxesTakeWhatIsTyped_data() { placeRows(); }
    void boxesTakeWhatIsTyped()
    {
        QFETCH(QString, window);
        OpenedWindow o(window, *m_db);
        QVERIFY(!QTest::currentTestFailed());
        checkPlace(o.window, window);
        if (QTest::currentTestFailed())
            return;
        if (auto *bar = o.window->findChild<QToolBar *>(QStringLiteral("Toolbar1"))) {
            QAction *add = nullptr;
            for (QAction *a : bar->actions())
                if (a->objectName() == QLatin1String("new") && a->isEnabled())
                    add = a;
            if (add) {
                runCommand([&] { WindowDriver(o.window).clickToolbar(QStringLiteral("new")); });
                checkPlace(o.window, window + QStringLiteral(" 新增"));
                if (QTest::currentTestFailed())
                    return;
            }
        }
        if (window != kFilter) // a dialog itself, its commands deliver its conditions
            walkCommands(o.window, window);
        scriptedDialogs().calls.clear();
    }
};

FX_TEST_MAIN(TestKeyboardEntry)
#include "tst_keyboardentry.moc"
