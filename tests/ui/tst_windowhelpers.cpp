/*
 * Checks the window helpers: the key handler that turns Enter, keypad Enter and Down into a move
 * to the next control and Up into a move back, F1 opening the help page of a window's context, and
 * BringToFront raising an MDI child. Each key test builds a fresh Form, shows it, waits until it
 * is active, sets the focus and then sends keys. Focus is compared by object name through
 * focusName. cleanup deletes the help viewer, so each F1 case and the missing-help case start with
 * none.
 */
#include "support/FxTest.h"

#include "ui/WindowHelpers.h"
#include "platform/HelpViewer.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// A small record window: three boxes, a number box and a multi-line box, in tab order.
struct Form
{
    // Owns the five controls as children, so they are destroyed with the Form.
    QWidget window;
    QLineEdit *a, *b, *c;
    QSpinBox *spin;
    QPlainTextEdit *memo;
    Form()
    {
        auto *layout = new QVBoxLayout(&window);
        a = new QLineEdit(&window);
        b = new QLineEdit(&window);
        c = new QLineEdit(&window);
        spin = new QSpinBox(&window);
        memo = new QPlainTextEdit(&window);
        a->setObjectName(QStringLiteral("a"));
        b->setObjectName(QStringLiteral("b"));
        c->setObjectName(QStringLiteral("c"));
        spin->setObjectName(QStringLiteral("spin"));
        memo->setObjectName(QStringLiteral("memo"));
        // Layout order is the tab order a, b, c, spin, memo. Moving on from memo wraps back to a.
        for (QWidget *w : {static_cast<QWidget *>(a), static_cast<QWidget *>(b), static_cast<QWidget *>(c),
                           static_cast<QWidget *>(spin), static_cast<QWidget *>(memo)})
            layout->addWidget(w);
        // Installed after the children exist, on the window, so their keys reach the handler.
        installKeyHandler(&window);
    }
    QWidget *named(const QString &name) { return window.findChild<QWidget *>(name); }
};

// Returns an empty string when nothing has focus.
QString focusName()
{
    QWidget *f = QApplication::focusWidget();
    // A number box hands its focus to its line edit inside.
    while (f && f->objectName().isEmpty() && f->parentWidget())
        f = f->parentWidget();
    return f ? f->objectName() : QString();
}

} // namespace

class TestWindowHelpers : public FxTestCase
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        FxTestCase::cleanup();
        // Deleting the singleton after each test means HelpViewer::instance() is null again for
        // the next one.
        delete HelpViewer::instance();
    }

    void keysMoveTheFocus_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("modifiers");
        const int none = Qt::NoModifier;
        QTest::newRow("Enter moves on") << "a" << int(Qt::Key_Return) << "b" << none;
        QTest::newRow("keypad Enter moves on") << "b" << int(Qt::Key_Enter) << "c" << int(Qt::KeypadModifier);
        QTest::newRow("Down moves on") << "a" << int(Qt::Key_Down) << "b" << none;
        QTest::newRow("Up moves back") << "c" << int(Qt::Key_Up) << "b" << none;
        // memo is last in tab order, so moving on wraps to the first box.
        QTest::newRow("Enter in the last control wraps to the first") << "memo" << int(Qt::Key_Return) << "a" << none;
        QTest::newRow("Down leaves a multi-line box") << "memo" << int(Qt::Key_Down) << "a" << none;
        QTest::newRow("Shift+Enter leaves a multi-line box") << "memo" << int(Qt::Key_Return) << "a"
                                                             << int(Qt::ShiftModifier);
        // Keys the handler does not take leave the focus where it was.
        QTest::newRow("another key stays") << "b" << int(Qt::Key_Left) << "b" << none;
    }
    void keysMoveTheFocus()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        QFETCH(int, modifiers);
        Form form;
        form.window.show();
        form.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.named(from)->setFocus();
        // QTRY waits because the focus change arrives through events.
        QTRY_COMPARE(focusName(), from);
        const QString memoBefore = form.memo->toPlainText();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(focusName(), to);
        // Enter and Down are used up: the multi-line box got no new line.
        QCOMPARE(form.memo->toPlainText(), memoBefore);
    }

    void enterIsUsedUpUpIsPassedOn()
    {
        Form form;
        form.window.show();
        form.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        // Enter is consumed before the line edit sees it, so returnPressed must not fire.
        QSignalSpy returns(form.a, &QLineEdit::returnPressed);
        form.a->setFocus();
        QTest::keyClick(form.a, Qt::Key_Return);
        QTRY_COMPARE(focusName(), QStringLiteral("b"));
        QCOMPARE(returns.count(), 0);

        // Up reaches the control before the focus moves: the number box steps up.
        form.spin->setValue(5);
        form.spin->setFocus();
        QTRY_COMPARE(focusName(), QStringLiteral("spin"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTRY_COMPARE(focusName(), QStringLiteral("c"));
        QCOMPARE(form.spin->value(), 6);

        // Typing is left alone.
        form.a->setFocus();
        QTest::keyClicks(form.a, QStringLiteral("xy"));
        QCOMPARE(form.a->text(), QStringLiteral("xy"));
    }

    void controlCanKeepItsKeys()
    {
        Form form;
        // The false keyHandler property makes the handler skip memo: Enter inserts a newline there
        // and the focus stays.
        form.memo->setProperty("keyHandler", false);
        form.window.show();
        form.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.memo->setFocus();
        QTest::keyClick(form.memo, Qt::Key_Return);
        // A move of the focus would be a posted Tab: whatever the key posted is delivered first.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(focusName(), QStringLiteral("memo"));
        QCOMPARE(form.memo->toPlainText(), QStringLiteral("\n"));
    }

    void f1OpensTheWindowsTopic_data()
    {
        QTest::addColumn<int>("context");
        QTest::addColumn<QString>("page");
        // Context 1 maps to main.html. 4711 has no mapping and falls back to index.html, the
        // contents.
        QTest::newRow("mapped context") << 1 << "main.html";
        QTest::newRow("unmapped context shows the contents") << 4711 << "index.html";
    }
    void f1OpensTheWindowsTopic()
    {
        QFETCH(int, context);
        QFETCH(QString, page);
        Form form;
        // The context is set on the window while F1 is pressed in b, so the lookup has to reach
        // the window from its child.
        setHelpContext(&form.window, context);
        form.window.show();
        form.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.b->setFocus();
        QTest::keyClick(form.b, Qt::Key_F1);
        QVERIFY(HelpViewer::instance());
        QCOMPARE(QFileInfo(HelpViewer::instance()->currentPage()).fileName(), page);
        QVERIFY(HelpViewer::instance()->isVisible());
    }

    void missingHelpShowsNothing()
    {
        QTemporaryDir empty;
        // The old value is saved and restored. The empty directory has no help files, so
        // Help::show returns false and creates no viewer.
        const QByteArray old = qgetenv("FAIRDEX_HOME");
        qputenv("FAIRDEX_HOME", empty.path().toLocal8Bit());
        QWidget w;
        QVERIFY(!Help::show(QStringLiteral("Fairdex"), 1, &w));
        QVERIFY(!HelpViewer::instance());
        qputenv("FAIRDEX_HOME", old);
    }

    void bringToFrontActivatesTheChild()
    {
        QMdiArea area;
        auto *first = new QWidget;
        auto *second = new QWidget;
        QMdiSubWindow *s1 = area.addSubWindow(first);
        QMdiSubWindow *s2 = area.addSubWindow(second);
        area.resize(600, 400);
        area.show();
        area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&area));
        area.setActiveSubWindow(s2);
        QCOMPARE(area.currentSubWindow(), s2);
        // Passed the content widget, not the sub-window. s1 becomes current and lies on top
        // without a stays-on-top flag.
        BringToFront(first);
        QCOMPARE(area.currentSubWindow(), s1);
        QVERIFY(!(s1->windowFlags() & Qt::WindowStaysOnTopHint));
        // The raised child lies above the other in stacking order.
        const QList<QMdiSubWindow *> order = area.subWindowList(QMdiArea::StackingOrder);
        QCOMPARE(order.last(), s1);
    }
};

FX_TEST_MAIN_NODB(TestWindowHelpers)
#include "tst_windowhelpers.moc"
