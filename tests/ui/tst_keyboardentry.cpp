// Typing into the boxes a clerk types into, by the keyboard alone, in every window and every
// dialog the program can open: a company box narrowed by a part of a name and Enter, and a date
// typed whole after a click into its box, left by Tab or Enter. The rows are every registered
// window, the company filter and the main window. Each place is walked: the window as it opens
// and after 新增, then every dialog its commands open (the main window: its menus; a window: its
// toolbar's own commands and its buttons), each checked while it is open. The boxes are found by
// walking the widgets: every date box, and every company box (a box of companies by its name),
// so that a window or dialog that gains such a box is tested with it. A paste is typing: the same
// boxes take a pasted date and a name pasted into an open list as they take them typed. And a
// date half typed stays as it is typed when a toolbar command runs; whoever reads a date box
// takes what it shows or tells its refusal (the last table, every reader of every box).
#include "activities/ActivityFixture.h"
#include "support/CompanyFilter.h"
#include "support/FxTest.h"
#include "support/HeldTransaction.h"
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
#include "core/Money.h"
#include "core/Session.h"
#include "shell/MDIMain.h"
#include "ui/FieldBinding.h"
#include "ui/EditableGrid.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "ui/RecordWindow.h"
#include "ui/WindowHost.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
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
// tick). A box behind a choice (a page of a stacked value slot) is shown as the choice shows it.
QList<NullableDateEdit *> dateBoxes(QWidget *place)
{
    for (NullableDateEdit *b : place->findChildren<NullableDateEdit *>())
        for (QWidget *p = b; p && p != place; p = p->parentWidget())
            if (auto *stack = qobject_cast<QStackedWidget *>(p->parentWidget());
                stack && stack->currentWidget() != p && stack->isVisibleTo(place) && !qobject_cast<QTabWidget *>(stack->parentWidget()))
                stack->setCurrentWidget(p);
    QList<NullableDateEdit *> boxes;
    bool plain = false, checkable = false;
    for (NullableDateEdit *b : reachable<NullableDateEdit>(place)) {
        bool &seen = b->isCheckable() ? checkable : plain;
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

// The paste item of a box's own menu, known by its action (not by its text, which names keys
// only when no one else holds them).
QAction *menuPaste(QMenu *menu)
{
    for (QAction *a : menu->actions())
        if (a->objectName() == QLatin1String("edit-paste"))
            return a;
    return nullptr;
}

// Opens the box's own menu with a right click and clicks its paste item.
bool pasteByMenu(NullableDateEdit *box)
{
    const QPoint middle = box->rect().center();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, middle, box->mapToGlobal(middle));
    QCoreApplication::sendEvent(box, &rightClick);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QAction *paste = menu ? menuPaste(menu) : nullptr;
    if (!paste || !paste->isEnabled()) {
        if (menu)
            menu->close();
        return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(paste).center());
    QCoreApplication::processEvents();
    return true;
}

// Every date box: clicked, a date typed whole as users write it, then Tab or (in a window)
// Enter: the box shows exactly what was typed, holds that date, and the focus moved on where
// the key moves it. A date half typed, or one no calendar has, stays as typed when the box is
// left: nothing is finished, put back or told then (the reader of the box tells it). No key
// of a date typed leaves the box by itself. A paste (Ctrl+V, Shift+Insert, the menu's 粘贴)
// puts the clipboard's text in, as typed. (A dialog's Enter is its default button's.)
void checkDateBoxes(QWidget *place, const QString &where)
{
    WindowDriver d(place);
    const bool dialog = qobject_cast<QDialog *>(place) != nullptr;
    const bool enterMovesOn = place->property("fxKeyPreview").toBool();
    QVERIFY2(place->findChildren<QDateEdit *>().isEmpty(), qPrintable(where + QStringLiteral(" has a date box of another kind")));
    for (NullableDateEdit *box : dateBoxes(place)) {
        const QString name = box->objectName();
        const QString at = where + QLatin1Char(' ') + name;
        QVERIFY2(!name.isEmpty(), qPrintable(where + QStringLiteral(": a date box without a name")));
        auto typeAfresh = [&](const QString &text) {
            d.mouseClick(name);
            QCOMPARE(d.focusName(), name);
            d.press(Qt::Key_A, Qt::ControlModifier);
            d.typeText(text);
            // The focus never leaves the box by itself.
            QVERIFY2(d.focusName() == name, qPrintable(at + QStringLiteral(": typing ") + text + QStringLiteral(" left the box")));
        };

        QList<std::pair<Qt::Key, QString>> entries{{Qt::Key_Tab, QStringLiteral("2027-4-10")}};
        if (!dialog)
            entries.append({Qt::Key_Return, QStringLiteral("2026-12-31")});
        for (const auto &[key, typed] : entries) {
            typeAfresh(typed);
            if (QTest::currentTestFailed())
                return;
            const int mark = messageMark();
            d.press(key);
            QCoreApplication::processEvents();
            QCOMPARE(box->text(), typed);
            QVERIFY2(messagesSince(mark).isEmpty(), qPrintable(at + QStringLiteral(": ") + messagesSince(mark).join('|')));
            if (key == Qt::Key_Tab || enterMovesOn)
                QVERIFY2(d.focusName() != name, qPrintable(at + QStringLiteral(" kept the focus")));
            else
                QCOMPARE(d.focusName(), name);
        }

        // Half typed, impossible, a year of two digits: left as they are, nothing told.
        for (const QString &text : {QStringLiteral("2025-03-1"), QStringLiteral("2027-02-30"), QStringLiteral("26-3-1"),
                                    QStringLiteral("2026-1-2")}) {
            typeAfresh(text);
            if (QTest::currentTestFailed())
                return;
            const int mark = messageMark();
            d.press(Qt::Key_Tab);
            QCoreApplication::processEvents();
            QVERIFY2(box->text() == text && messagesSince(mark).isEmpty(),
                     qPrintable(at + QStringLiteral(" typed ") + text + QStringLiteral(" shows ") + box->text()
                                + QStringLiteral(", told: ") + messagesSince(mark).join('|')));
        }

        // Pasted over the whole text: the clipboard's text, as it is.
        const QList<std::pair<QString, QKeyCombination>> pastes{
            {QStringLiteral("2027-02-30"), QKeyCombination(Qt::ControlModifier, Qt::Key_V)},
            {QStringLiteral("2026-11-09"), QKeyCombination(Qt::ShiftModifier, Qt::Key_Insert)},
        };
        for (const auto &[pasted, keys] : pastes) {
            QGuiApplication::clipboard()->setText(pasted);
            d.mouseClick(name);
            d.press(Qt::Key_A, Qt::ControlModifier);
            d.press(keys.key(), keys.keyboardModifiers());
            QVERIFY2(box->text() == pasted, qPrintable(at + QStringLiteral(" pasted ") + pasted + QStringLiteral(": ") + box->text()));
        }
        QGuiApplication::clipboard()->setText(QStringLiteral("2026-10-02"));
        d.mouseClick(name);
        d.press(Qt::Key_A, Qt::ControlModifier);
        QVERIFY2(pasteByMenu(box), qPrintable(at + QStringLiteral(": the menu has no paste")));
        QVERIFY2(box->text() == QStringLiteral("2026-10-02"), qPrintable(at + QStringLiteral(": the menu's paste gave ") + box->text()));
        d.press(Qt::Key_Tab);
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

        // Dropped, a name pasted into the open list, Enter: the company pasted, never the
        // list's first row.
        d.type(name, QString());
        pressDropButton(box);
        QVERIFY(box->view()->isVisible());
        QGuiApplication::clipboard()->setText(QStringLiteral("乙"));
        QTest::keyClick(box->view(), Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QVERIFY2(box->currentText() == QStringLiteral("乙"),
                 qPrintable(at + QStringLiteral(": pasted 乙, the box shows ") + box->currentText()));
        d.press(Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY2(comboCode(box) == QStringLiteral("0000000002"),
                 qPrintable(at + QStringLiteral(": pasted 乙, chosen ") + box->currentText()));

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
        // The list offers only what the box's own Enter takes.
        QStringList offered;
        for (int i = 0; i < box->count(); ++i)
            offered << box->itemText(i);
        box->hidePopup();
        for (const QString &company : offered) {
            const int before = messageMark();
            d.type(name, company);
            d.press(name, Qt::Key_Return);
            QVERIFY2(!comboCode(box).isEmpty() && messagesSince(before).isEmpty(),
                     qPrintable(at + QStringLiteral(": the list offered ") + company + QStringLiteral(", which Enter does not take: ")
                                + messagesSince(before).join(QLatin1Char('|'))));
        }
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

// The places of this run's part of the tables (fxtest::inPart): a unit is a place.
void placeRows()
{
    QTest::addColumn<QString>("window");
    QStringList places = registeredWindows();
    places << kFilter << kMain;
    for (int i = 0; i < places.size(); ++i)
        if (fxtest::inPart(i))
            QTest::newRow(qPrintable(places.at(i))) << places.at(i);
}


// ---------------------------------------------------------------------------------------------
// Typing left in a box when a toolbar command runs.

// Every row of every table of the data database, as "table|cell|cell…" texts, sorted.
QStringList storedRows()
{
    QStringList rows;
    const QSqlDatabase db = dataConnection();
    for (const QString &table : db.tables()) {
        const RecordSet rs = RecordSet::query(db, QStringLiteral("SELECT * FROM ") + table);
        for (const auto &r : rs.rows()) {
            QStringList cells{table};
            for (const QVariant &v : r.toVector())
                cells << (v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString());
            rows << cells.join(QLatin1Char('|'));
        }
    }
    rows.sort();
    return rows;
}

// The rows of `after` that `before` does not hold (each row counted as often as it is there).
QStringList rowsNotIn(const QStringList &after, QStringList before)
{
    QStringList added;
    for (const QString &row : after)
        if (!before.removeOne(row))
            added << row;
    return added;
}

// The date box of the record a window shows: a reachable date box bound to a column.
NullableDateEdit *recordDateBox(QWidget *window)
{
    for (NullableDateEdit *b : reachable<NullableDateEdit>(window))
        if (b->property(kKindProperty).toString() == kKindDate && !b->isReadOnly())
            return b;
    return nullptr;
}

// Another field of the record: a bound text box that is no key, where a clerk types a remark.
QLineEdit *otherTextField(QWidget *window)
{
    for (QLineEdit *e : reachable<QLineEdit>(window))
        if (e->property(kKindProperty).toString() == kKindText && !e->isReadOnly() && !tipIsKey(e) && e->maxLength() >= 10)
            return e;
    return nullptr;
}
// Two records of each window that shows records with a date.
bool seedRecordsWithDates()
{
    return fxtest::runSql(QStringList{
        "UPDATE FairInfo SET FairDate = '2026-05-01', Remark = '' WHERE FairID = '0001'",
        "INSERT INTO FairInfo (FairID, FairName, FairDate, Remark) VALUES ('0003', '秋季展', '2026-09-01', '')",
        "INSERT INTO Invite (InviteID, CompanyID, InviteDate, FairID, Operator, Remark) "
        "VALUES ('0000000001', '0000000001', '2026-05-02', '0001', '01', '')",
        "INSERT INTO Invite (InviteID, CompanyID, InviteDate, FairID, Operator, Remark) "
        "VALUES ('0000000002', '0000000002', '2026-05-03', '0001', '01', '')",
        "INSERT INTO Receive (ReceiveID, CompanyID, ReceiveDate, Operator, FairID, CheckMark, Remark) "
        "VALUES ('000000000100010001', '0000000001', '2026-05-04', '01', '0001', FALSE, '')",
        "INSERT INTO Receive (ReceiveID, CompanyID, ReceiveDate, Operator, FairID, CheckMark, Remark) "
        "VALUES ('000000000200010001', '0000000002', '2026-05-05', '01', '0001', FALSE, '')",
        "INSERT INTO SampleInfo (FairID, CompanyID, SampleID, SampleName, BeginDate, Remark) "
        "VALUES ('0001', '0000000001', '0000000001', '样品甲', '2026-05-06', '')",
        "INSERT INTO SampleInfo (FairID, CompanyID, SampleID, SampleName, BeginDate, Remark) "
        "VALUES ('0001', '0000000002', '0000000002', '样品乙', '2026-05-07', '')",
    });
}

// ---------------------------------------------------------------------------------------------
// Every reader of every date box.

// What is put into a box, and what every reader must take of it: the date (2027-06-08), no date
// (empty, where the box allows it), or a refusal. Written out, not parsed: the rows test the
// box's one reading.
struct DateInput
{
    const char *name;
    QString text;
    enum How { Typed, PastedIntoPart, MenuPasted } how;
    QDate date;       // the date taken; invalid: refused (or, for an empty text, no date where allowed)
};
const QList<DateInput> &dateInputs()
{
    static const QList<DateInput> inputs{
        {"2027-6-8", QStringLiteral("2027-6-8"), DateInput::Typed, QDate(2027, 6, 8)},
        {"2026-1-2", QStringLiteral("2026-1-2"), DateInput::Typed, QDate(2026, 1, 2)},
        {"26-3-1", QStringLiteral("26-3-1"), DateInput::Typed, {}},
        {"2025-3-0", QStringLiteral("2025-3-0"), DateInput::Typed, {}},
        {"2027-02-30", QStringLiteral("2027-02-30"), DateInput::Typed, {}},
        {"2027年6月8日", QStringLiteral("2027年6月8日"), DateInput::Typed, {}},
        {"pasted into 2026-10-", QStringLiteral("2027-02-30"), DateInput::PastedIntoPart, {}},
        {"menu 粘贴", QStringLiteral("2027-06-08"), DateInput::MenuPasted, QDate(2027, 6, 8)},
        {"spaces", QStringLiteral(" 2027-06-08 "), DateInput::Typed, {}},
        {"inner space", QStringLiteral("2027- 6-8"), DateInput::Typed, {}},
        {"empty", QString(), DateInput::Typed, {}},
    };
    return inputs;
}

// Puts an input into a box as a clerk does; gives the text the box must show then.
QString enterDate(WindowDriver &d, NullableDateEdit *box, const DateInput &in)
{
    const QString name = box->objectName();
    d.mouseClick(name);
    if (box->isCheckable() && !box->checkBox()->isChecked())
        QTest::mouseClick(box->checkBox(), Qt::LeftButton);
    d.press(Qt::Key_A, Qt::ControlModifier);
    switch (in.how) {
    case DateInput::Typed:
        if (in.text.isEmpty())
            d.press(Qt::Key_Delete);
        else
            d.typeText(in.text);
        return in.text;
    case DateInput::PastedIntoPart:
        // A date partly deleted, then a paste where the deleted part was.
        d.typeText(QStringLiteral("2026-10-20"));
        d.press(Qt::Key_End);
        d.press(Qt::Key_Backspace);
        d.press(Qt::Key_Backspace);
        QGuiApplication::clipboard()->setText(in.text);
        d.press(Qt::Key_V, Qt::ControlModifier);
        return QStringLiteral("2026-10-") + in.text;
    case DateInput::MenuPasted:
        QGuiApplication::clipboard()->setText(in.text);
        if (!pasteByMenu(box))
            return QStringLiteral("(the menu has no paste)");
        return in.text;
    }
    return {};
}

// Where date boxes are: a window (on one page of its tabs), or a dialog one of its commands
// opens.
struct DatePlace
{
    QString tabs;   // the tab widget's name, and
    int tab = -1;   // the page; -1: none
    QString opener; // the command that opens the dialog ("" for the window itself)
    QString where;
};

// Rejects every modal dialog that comes up but the one in hand.
class ModalCloser : public QObject
{
public:
    explicit ModalCloser(std::function<bool(QDialog *)> take = {}) : m_take(std::move(take))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || m_busy || qobject_cast<QMessageBox *>(dialog))
                return;
            m_busy = true;
            QPointer<QDialog> p(dialog);
            if (!m_take || !m_take(dialog)) {
                if (p)
                    p->reject();
                if (p && p->isVisible())
                    p->hide();
            }
            m_busy = false;
        });
        m_timer.start(20);
    }

private:
    std::function<bool(QDialog *)> m_take;
    QTimer m_timer;
    bool m_busy = false;
};

// The commands of a window that may open a dialog, by name: its toolbar's own commands, its
// buttons, the main window's menu items.
QList<std::pair<QString, std::function<void()>>> openers(QWidget *window)
{
    QList<std::pair<QString, std::function<void()>>> out;
    if (auto *main = qobject_cast<QMainWindow *>(window)) {
        for (QAction *menu : main->menuBar()->actions())
            if (menu->menu() && menu->isEnabled())
                for (QAction *item : menu->menu()->actions())
                    if (!item->isSeparator() && !item->menu() && item->isEnabled() && !item->objectName().isEmpty()
                        && item->objectName() != QLatin1String("mnuQuit"))
                        out.append({item->objectName(), [item] { item->trigger(); }});
        return out;
    }
    if (auto *bar = window->findChild<QToolBar *>(QStringLiteral("Toolbar1")))
        for (QAction *a : bar->actions())
            if (!a->objectName().isEmpty() && !kRecordKeys.contains(a->objectName()) && a->isEnabled())
                out.append({a->objectName(), [window, name = a->objectName()] { WindowDriver(window).clickToolbar(name); }});
    for (QPushButton *b : reachable<QPushButton>(window))
        if (!b->objectName().isEmpty())
            out.append({b->objectName(), [window, name = b->objectName()] {
                            if (auto *button = window->findChild<QPushButton *>(name); button && button->isVisible() && button->isEnabled())
                                QTest::mouseClick(button, Qt::LeftButton);
                        }});
    return out;
}

// Chooses, in a place, what a clerk chooses before its commands: the first item of a list
// nothing is chosen from; and, where a date box stands behind a choice (a value slot), the
// first item of a list that shows it.
void chooseAsAClerk(QWidget *place)
{
    auto shown = [place] { return !reachable<NullableDateEdit>(place).isEmpty(); };
    for (QComboBox *c : reachable<QComboBox>(place)) {
        if (shown() || c->isEditable())
            break;
        for (int i = 0; i < c->count() && !shown(); ++i) {
            c->setCurrentIndex(i);
            emit c->activated(i);
        }
    }
    for (QComboBox *c : reachable<QComboBox>(place))
        if (!c->isEditable() && c->count() > 0 && c->currentIndex() < 0)
            c->setCurrentIndex(0);
}

// The commands that may read a box of a place: a window's toolbar buttons clicked (but print,
// help, return) and the same commands as the main window's menu and shortcuts run them; a
// place's buttons; Enter in the box (a dialog's default button).
QList<std::pair<QString, std::function<void(QWidget *, NullableDateEdit *)>>> candidateReaders(QWidget *place)
{
    QList<std::pair<QString, std::function<void(QWidget *, NullableDateEdit *)>>> out;
    if (auto *bar = place->findChild<QToolBar *>(QStringLiteral("Toolbar1")))
        for (QAction *a : bar->actions()) {
            const QString key = a->objectName();
            if (key.isEmpty() || key == QLatin1String("print") || key == QLatin1String("help") || key == QLatin1String("return"))
                continue;
            out.append({QStringLiteral("toolbar ") + key, [key](QWidget *p, NullableDateEdit *) {
                            if (WindowDriver(p).toolbarEnabled(key))
                                WindowDriver(p).clickToolbar(key);
                        }});
            out.append({QStringLiteral("menu/shortcut ") + key, [key](QWidget *p, NullableDateEdit *) {
                            if (WindowDriver(p).toolbarEnabled(key))
                                WindowDriver(p).toolbar(key);
                        }});
        }
    for (QPushButton *b : reachable<QPushButton>(place))
        if (!b->objectName().isEmpty())
            out.append({QStringLiteral("button ") + b->objectName(), [name = b->objectName()](QWidget *p, NullableDateEdit *) {
                            if (auto *button = p->findChild<QPushButton *>(name); button && button->isVisible() && button->isEnabled())
                                QTest::mouseClick(button, Qt::LeftButton);
                        }});
    if (qobject_cast<QDialog *>(place))
        out.append({QStringLiteral("Enter"), [](QWidget *p, NullableDateEdit *box) {
                        WindowDriver(p).press(box->objectName(), Qt::Key_Return);
                    }});
    return out;
}

} // namespace

class TestKeyboardEntry : public DbTestCase
{
    Q_OBJECT

private slots:
    void initTestCase() { registerAllWindows(); }
    void init()
    {
        // The functions that are no table of places run in the first part only.
        static const QList<QByteArray> tables{"boxesTakeWhatIsTyped", "typingEndsBeforeCommand", "datesReadAsShown"};
        if (!fxtest::firstPart() && !tables.contains(QByteArray(QTest::currentTestFunction())))
            QSKIP("the first part runs it");
        QVERIFY(freshDb(true));
        gFairID = QStringLiteral("0001");
        gFairName = QStringLiteral("春季展");
        gOperatorID = QStringLiteral("01");
        gLoginDate = QDate(2026, 5, 20);
        // 甲公司 is a whole name and a part of 甲公司分部; every company but 戊厂 has an amount
        // to pay, so that the receipt's box, which looks among those, finds each (and must not
        // offer 戊厂).
        QVERIFY(fxtest::runSql(QStringList{
            "INSERT INTO FairInfo (FairID, FairName) VALUES ('0001', '春季展')",
            "INSERT INTO Company (CompanyID, CompanyName) VALUES ('0000000001', '甲公司')",
            "INSERT INTO Company (CompanyID, CompanyName) VALUES ('0000000002', '乙公司')",
            "INSERT INTO Company (CompanyID, CompanyName) VALUES ('0000000003', '丙贸易')",
            "INSERT INTO Company (CompanyID, CompanyName) VALUES ('0000000004', '甲公司分部')",
            "INSERT INTO Company (CompanyID, CompanyName) VALUES ('0000000005', '戊厂')",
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

    // A date typed with a day or a month of one digit, then a toolbar command pressed while
    // the box still has the focus; then a remark typed into another field of the record shown
    // and 保存. A command that shows a record (the moves, 刷新, 放弃) replaces the text typed;
    // 新增 shows what it shows with nothing typed, or keeps the text where a new record keeps
    // the dates shown. The date typed is stored only while the box shows it, and only in the
    // record saved; every other stored row stays as it was. One bound date box of each window
    // that shows records.
    void typingEndsBeforeCommand_data() { placeRows(); }
    void typingEndsBeforeCommand()
    {
        QFETCH(QString, window);
        if (window == kFilter || window == kMain)
            QSKIP("no record window");
        // Two records of each window that shows records with a date.
        QVERIFY(seedRecordsWithDates());
        OpenedWindow o(window, *m_db);
        QVERIFY(!QTest::currentTestFailed());
        auto *records = qobject_cast<RecordWindow *>(o.window);
        NullableDateEdit *box = records ? recordDateBox(o.window) : nullptr;
        QLineEdit *remark = box ? otherTextField(o.window) : nullptr;
        if (!remark || !records->listGrid() || gridModel(records->listGrid())->rowCount() < 2)
            QSKIP("no list of records with a date box and a remark");
        WindowDriver d(o.window);
        const QString name = box->objectName();
        const QString remarkName = remark->objectName();
        const QString typed = QStringLiteral("2026-08-07");
        const QString mark = QStringLiteral("键入");
        // What a new record shows, nothing typed.
        QString newShown;
        if (d.toolbarEnabled(QStringLiteral("new"))) {
            runCommand([&] { d.clickToolbar(QStringLiteral("new")); });
            newShown = box->text();
            runCommand([&] { d.clickToolbar(QStringLiteral("undo")); });
        }
        // 保存 last: the record it stores keeps the date typed for it.
        const QStringList keys = {QStringLiteral("new"),      QStringLiteral("MoveFirst"), QStringLiteral("MovePrevious"),
                                  QStringLiteral("MoveNext"), QStringLiteral("MoveLast"),  QStringLiteral("refresh"),
                                  QStringLiteral("undo"),     QStringLiteral("save")};
        const QString listName = records->listGrid()->objectName();
        const QString firstCaption = gridModel(records->listGrid())->captions().value(0);
        for (int k = 0; k < keys.size(); ++k) {
            const QString &key = keys.at(k);
            const QString at = window + QLatin1Char(' ') + name + QLatin1Char(' ') + key;
            if (records->isAdding())
                runCommand([&] { d.clickToolbar(QStringLiteral("undo")); });
            // From the end a move leaves: the first record, or the last one for those that go back.
            const bool fromLast = key == QLatin1String("MoveFirst") || key == QLatin1String("MovePrevious");
            if (!d.toolbarEnabled(key))
                continue;
            d.clickCell(listName, fromLast ? gridModel(records->listGrid())->rowCount() - 1 : 0, firstCaption);
            const QStringList before = storedRows();
            // A day of one digit, or a month of one digit and a day of one.
            d.mouseClick(name);
            const QString typedText = k % 2 == 0 ? QStringLiteral("2026-08-7") : QStringLiteral("2026-8-7");
            d.press(Qt::Key_A, Qt::ControlModifier);
            d.typeText(typedText);
            QCOMPARE(d.focusName(), name);
            runCommand([&] { d.clickToolbar(key); });
            d.mouseClick(remarkName);
            if (key == QLatin1String("new"))
                QVERIFY2(box->text() == newShown || box->text() == typedText,
                         qPrintable(at + QStringLiteral(": the new record shows ") + box->text()));
            else if (key != QLatin1String("save"))
                QVERIFY2(box->text() != typedText, qPrintable(at + QStringLiteral(": the record shown kept the text typed")));
            const bool typedShown = box->text() == typedText;
            d.typeText(mark);
            runCommand([&] { d.clickToolbar(QStringLiteral("save")); });
            const QStringList after = storedRows();
            const QStringList added = rowsNotIn(after, before);
            const QStringList removed = rowsNotIn(before, after);
            const QStringList withTyped = added.filter(typed);
            const QString rows = QStringLiteral("\n  added: ") + added.join(QStringLiteral("\n  added: "))
                                 + QStringLiteral("\n  removed: ") + removed.join(QStringLiteral("\n  removed: "));
            // Stored only while the box showed it, and then in the record saved with the remark.
            QVERIFY2(withTyped.size() <= (typedShown || key == QLatin1String("save") ? 1 : 0),
                     qPrintable(at + QStringLiteral(": the date typed stored in") + rows));
            if (typedShown && !added.filter(mark).isEmpty())
                QVERIFY2(!added.filter(mark).filter(typed).isEmpty(), qPrintable(at + QStringLiteral(": the date shown not stored") + rows));
            // Only the records saved changed: the one shown (its remark), and the one the date
            // was typed for when it was saved.
            for (const QString &row : added)
                QVERIFY2(row.contains(mark) || (key == QLatin1String("save") && row.contains(typed)),
                         qPrintable(at + QStringLiteral(": another record changed") + rows));
            QVERIFY2(removed.size() <= added.size(), qPrintable(at + QStringLiteral(": records gone") + rows));
        }
        scriptedDialogs().calls.clear();
    }

    // Every date box of every window and dialog × every command that reads it × what a clerk
    // puts in (typed, pasted into a date partly deleted, pasted by the box's menu): the date
    // the box shows is the date used (stored, deleted by, signed in with), or the refusal is
    // told once in the box's words and every table is as it was. The readers are found by
    // running each command of the place with a date no calendar has in the box: a command that
    // tells the box's refusal reads it. Every box has one.
    void datesReadAsShown_data() { placeRows(); }
    void datesReadAsShown()
    {
        QFETCH(QString, window);
        QVERIFY(seedRecordsWithDates());
        // The places of the row: the window (each page of its tabs), and the dialogs its
        // commands open that hold a date box.
        QList<DatePlace> places;
        {
            OpenedWindow o(window, *m_db);
            QVERIFY(!QTest::currentTestFailed());
            QPointer<QWidget> w(o.window);
            auto *tabs = w->findChild<QTabWidget *>();
            if (tabs && tabs->isVisibleTo(w))
                for (int i = 0; i < tabs->count(); ++i)
                    places.append({tabs->objectName(), i, QString(), window + QStringLiteral(" tab ") + QString::number(i)});
            else
                places.append({QString(), -1, QString(), window});
            if (window != kFilter)
                for (const auto &[name, open] : openers(w)) {
                    if (!w)
                        break;
                    QString found;
                    {
                        ModalCloser closer([&found](QDialog *dialog) {
                            chooseAsAClerk(dialog);
                            if (!reachable<NullableDateEdit>(dialog).isEmpty())
                                found = QString::fromLatin1(dialog->metaObject()->className());
                            return false;
                        });
                        runCommand(open);
                    }
                    if (!found.isEmpty())
                        places.append({QString(), -1, name, window + QStringLiteral(" > ") + found});
                }
        }
        scriptedDialogs().calls.clear();

        // Runs `f` in the place freshly opened.
        auto inPlace = [&](const DatePlace &p, const std::function<void(QWidget *)> &f) {
            OpenedWindow o(window, *m_db);
            if (QTest::currentTestFailed())
                return;
            if (p.tab >= 0)
                if (auto *tabs = o.window->findChild<QTabWidget *>(p.tabs)) {
                    tabs->setCurrentIndex(p.tab);
                    QCoreApplication::processEvents();
                }
            if (p.opener.isEmpty()) {
                // A dialog a reader opens is closed unread.
                ModalCloser closer;
                f(o.window);
                return;
            }
            bool ran = false;
            ModalCloser closer([&](QDialog *dialog) {
                if (ran)
                    return false;
                ran = true;
                chooseAsAClerk(dialog);
                QPointer<QDialog> self(dialog);
                ModalCloser inner([self](QDialog *other) { return other == self; });
                f(dialog);
                return false;
            });
            for (const auto &[name, open] : openers(o.window))
                if (name == p.opener) {
                    runCommand(open);
                    break;
                }
            QVERIFY2(ran, qPrintable(p.where + QStringLiteral(": the dialog did not open again")));
        };

        int boxesSeen = 0;
        for (const DatePlace &p : places) {
            // The boxes of the place, by name.
            QStringList boxes;
            QStringList candidates;
            inPlace(p, [&](QWidget *place) {
                for (NullableDateEdit *b : reachable<NullableDateEdit>(place))
                    if (!b->isReadOnly() && !b->objectName().isEmpty())
                        boxes << b->objectName();
                for (const auto &c : candidateReaders(place))
                    candidates << c.first;
            });
            for (const QString &boxName : boxes) {
                ++boxesSeen;
                const QString at = p.where + QLatin1Char(' ') + boxName;
                // The readers: a command that tells the box's refusal of 2027-02-30.
                QStringList readers;
                const DateInput probe{"probe", QStringLiteral("2027-02-30"), DateInput::Typed, {}};
                for (const QString &candidate : candidates) {
                    inPlace(p, [&](QWidget *place) {
                        auto *box = place->findChild<NullableDateEdit *>(boxName);
                        if (!box || !box->isVisible())
                            return;
                        WindowDriver d(place);
                        enterDate(d, box, probe);
                        const QString refusal = box->caption() + kNotADate;
                        const int mark = messageMark();
                        for (const auto &c : candidateReaders(place))
                            if (c.first == candidate) {
                                for (int i = 0; i < 20; ++i)
                                    scriptedDialogs().answers.enqueue(MsgResult::No);
                                c.second(place, box);
                                QCoreApplication::processEvents();
                                scriptedDialogs().answers.clear();
                            }
                        if (messagesSince(mark).contains(refusal))
                            readers << candidate;
                    });
                    if (QTest::currentTestFailed())
                        return;
                }
                QVERIFY2(!readers.isEmpty(), qPrintable(at + QStringLiteral(": no command reads the box")));

                for (const QString &reader : readers)
                    for (const DateInput &in : dateInputs()) {
                        const QString row = at + QStringLiteral(" × ") + reader + QStringLiteral(" × ") + QString::fromUtf8(in.name);
                        inPlace(p, [&](QWidget *place) {
                            auto *box = place->findChild<NullableDateEdit *>(boxName);
                            QVERIFY2(box && box->isVisible(), qPrintable(row + QStringLiteral(": the box is not there")));
                            WindowDriver d(place);
                            const QString shown = enterDate(d, box, in);
                            QVERIFY2(box->text() == shown, qPrintable(row + QStringLiteral(": the box shows ") + box->text()));
                            const bool refused = !in.date.isValid() && !(in.text.isEmpty() && box->allowsEmpty());
                            const QString refusal = box->caption() + kNotADate;
                            const QStringList before = storedRows();
                            const QDate loginBefore = gLoginDate;
                            const int mark = messageMark();
                            for (const auto &c : candidateReaders(place))
                                if (c.first == reader) {
                                    for (int i = 0; i < 20; ++i)
                                        scriptedDialogs().answers.enqueue(MsgResult::No);
                                    c.second(place, box);
                                    QCoreApplication::processEvents();
                                    scriptedDialogs().answers.clear();
                                }
                            const QStringList told = messagesSince(mark);
                            const QStringList after = storedRows();
                            const QString what = row + QStringLiteral(": told ") + told.join('|') + QStringLiteral("\n  added: ")
                                                 + rowsNotIn(after, before).join(QStringLiteral("\n  added: "))
                                                 + QStringLiteral("\n  removed: ") + rowsNotIn(before, after).join(QStringLiteral("\n  removed: "));
                            if (refused) {
                                QVERIFY2(told.count(refusal) == 1 && told.filter(kNotADate).size() == 1, qPrintable(what));
                                QVERIFY2(after == before, qPrintable(what));
                                QVERIFY2(gLoginDate == loginBefore, qPrintable(what));
                                return;
                            }
                            QVERIFY2(told.filter(kNotADate).isEmpty(), qPrintable(what));
                            if (!in.date.isValid())
                                return;
                            const QStringList added = rowsNotIn(after, before);
                            QVERIFY2(added.isEmpty() || !added.filter(in.date.toString(Qt::ISODate)).isEmpty(), qPrintable(what));
                            QVERIFY2(gLoginDate == loginBefore || gLoginDate == in.date, qPrintable(what));
                        });
                        if (QTest::currentTestFailed())
                            return;
                    }
            }
        }
        if (boxesSeen == 0)
            QSKIP("no date box");
        scriptedDialogs().calls.clear();
    }

    // 收费管理: a company chosen by Enter, then typed over without Enter: 保存 tells the company
    // unknown in the box's own words, and stores nothing (the typed text is no code).
    void chargeCompanyTypedOver()
    {
        OpenedWindow o(QStringLiteral("frmCharge"), *m_db);
        QVERIFY(!QTest::currentTestFailed());
        WindowDriver d(o.window);
        d.clickToolbar(QStringLiteral("new"));
        d.type(QStringLiteral("cboCompanyID"), QStringLiteral("乙公司"));
        d.press(QStringLiteral("cboCompanyID"), Qt::Key_Return);
        QCOMPARE(comboCode(fxtest::child<QComboBox>(o.window, QStringLiteral("cboCompanyID"))), QStringLiteral("0000000002"));
        d.type(QStringLiteral("cboCompanyID"), QStringLiteral("丙"));
        const int mark = messageMark();
        d.clickToolbar(QStringLiteral("save"));
        QCOMPARE(messagesSince(mark), QStringList{QStringLiteral("没有此单位！")});
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM Receive")), 0);
        scriptedDialogs().calls.clear();
    }

    // 活动明细: a limited stand that another participant holds, typed by its code into a new
    // line (the window's list, of free stands only, gives it no name nor price): 保存 is
    // refused; the other workstation moves its line away; 保存 again books the stand at its own
    // price and shows its name.
    void heldStandTypedThenFreed()
    {
        const QString c1 = QStringLiteral("0000000001"), c2 = QStringLiteral("0000000002");
        afx::type(QStringLiteral("02"), QStringLiteral("广告"), true);
        afx::generate(QStringLiteral("02"));
        afx::resource(QStringLiteral("02"), QStringLiteral("0001"), QStringLiteral("A02"), QStringLiteral("灯箱"), 1, QStringLiteral("30"));
        afx::activity(c1, QStringLiteral("0001"), QStringLiteral("02"), QStringLiteral("0"));
        afx::activity(c2, QStringLiteral("0001"), QStringLiteral("02"), QStringLiteral("0"));
        const QString held = c2 + QStringLiteral("0001020001");
        afx::line(QStringLiteral("02"), held, QStringLiteral("A02"), 1, QStringLiteral("30"));
        OpenedWindow o(QStringLiteral("frmCompanyActive"), *m_db);
        QVERIFY(!QTest::currentTestFailed());
        WindowDriver d(o.window);
        QVERIFY(d.clickRow(QStringLiteral("gridList"), c1 + QStringLiteral("0001")));
        d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("单位活动"));
        QVERIFY(d.clickRow(QStringLiteral("gridActive"), c1 + QStringLiteral("000102")));
        d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("活动明细"));
        d.clickToolbar(QStringLiteral("new"));
        d.typeText(QStringLiteral("A02"));
        int mark = messageMark();
        d.clickToolbar(QStringLiteral("save"));
        QCOMPARE(messagesSince(mark), QStringList{QStringLiteral("该资源已被预订!")});
        {
            HeldTransaction other(*m_db, {QStringLiteral("UPDATE TableA02 SET ResourceID = 'A03' WHERE ActiveDetailID = '%1'").arg(held)}, 0);
            QVERIFY2(other.waitBegun() && other.waitEnded(), qPrintable(other.why()));
        }
        mark = messageMark();
        d.clickToolbar(QStringLiteral("save"));
        QCOMPARE(messagesSince(mark), QStringList());
        const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT ResourceID, Price, volume FROM TableA02 WHERE ActiveDetailID = ?"),
                                              {c1 + QStringLiteral("0001020001")});
        QCOMPARE(rs.count(), 1);
        QCOMPARE(rs.value(0, 0).toString().trimmed(), QStringLiteral("A02"));
        QCOMPARE(Money::fromVariant(rs.value(0, 1)).plainText(), QStringLiteral("30"));
        QCOMPARE(Money::fromVariant(rs.value(0, 2)).plainText(), QStringLiteral("30"));
        QCOMPARE(d.cell(QStringLiteral("gridDetail"), 0, QStringLiteral("资源名称")), QStringLiteral("灯箱"));
        QCOMPARE(Money::parse(d.cell(QStringLiteral("gridDetail"), 0, QStringLiteral("单价"))).plainText(), QStringLiteral("30"));
        scriptedDialogs().calls.clear();
    }

    // 单位活动管理's participants: 保存 on a new row without a company (nothing typed, or a name
    // that names none) is refused with the window's words, not dropped unsaid.
    void participantWithoutCompanyRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("nothing typed") << QString();
        QTest::newRow("a name naming none") << QStringLiteral("无此名");
    }
    void participantWithoutCompanyRefused()
    {
        QFETCH(QString, typed);
        OpenedWindow o(QStringLiteral("frmCompanyActive"), *m_db);
        QVERIFY(!QTest::currentTestFailed());
        WindowDriver d(o.window);
        auto *grid = fxtest::child<EditableGrid>(o.window, QStringLiteral("gridList"));
        const int stored = afx::count(QStringLiteral("SELECT count(*) FROM faircompany"));
        d.clickToolbar(QStringLiteral("new"));
        QVERIFY(grid->pendingNewRow() >= 0);
        if (!typed.isEmpty())
            d.typeText(typed);
        const int mark = messageMark();
        d.clickToolbar(QStringLiteral("save"));
        QCOMPARE(messagesSince(mark), QStringList{QStringLiteral("参展单位不能为空！")});
        WindowDriver::expectMessage(QStringLiteral("参展单位不能为空！"), QStringLiteral("提示"), MsgIcon::Warning);
        QVERIFY(grid->pendingNewRow() >= 0);
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM faircompany")), stored);
        scriptedDialogs().calls.clear();
    }
};

FX_TEST_MAIN(TestKeyboardEntry)
#include "tst_keyboardentry.moc"
