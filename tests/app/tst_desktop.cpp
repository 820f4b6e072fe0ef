/*
 * Checks what the program shows of its desktop. After initTestCase installs the Chinese Qt
 * translation, message boxes and the non-native file dialog must show Chinese button texts. The
 * help viewer must open inside the main window, below its menu bar, and close on Esc. A
 * SingleInstance listening in a second thread must report the DISPLAY value it runs under to
 * another SingleInstance built with the same key. The translation is installed once for the whole
 * class, and QtTest runs initTestCase before every other slot.
 */
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"

#include "platform/HelpViewer.h"
#include "platform/QtChinese.h"
#include "platform/SingleInstance.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

// What the program shows of the desktop it runs on: Qt's own texts, the help window, a
// second start.
class TestDesktop : public FxTestCase
{
    Q_OBJECT

private slots:
    // A false return fails the whole case, since the button-text checks below all depend on the
    // installed translation.
    void initTestCase() { QVERIFY(installQtChinese()); }

    // Qt's own buttons speak Chinese whatever the system's language.
    void questionBoxButtons()
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("删除吗？"),
                        QMessageBox::Yes | QMessageBox::No);
        // startsWith rather than equality, so trailing characters after the expected word, such as
        // a mnemonic, still pass; the failure message prints the actual text.
        QVERIFY2(box.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("是")),
                 qPrintable(box.button(QMessageBox::Yes)->text()));
        QVERIFY(box.button(QMessageBox::No)->text().startsWith(QStringLiteral("否")));
        // A second box with no icon, title or text checks the Ok/Cancel pair on its own, apart
        // from the Yes/No pair above.
        QMessageBox ok(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Ok | QMessageBox::Cancel);
        QVERIFY(ok.button(QMessageBox::Ok)->text().startsWith(QStringLiteral("确定")));
        QVERIFY(ok.button(QMessageBox::Cancel)->text().startsWith(QStringLiteral("取消")));
    }

    void fileDialogButtons()
    {
        QFileDialog dialog(nullptr, QStringLiteral("备份数据来自"), QDir::tempPath());
        // The non-native dialog is a Qt widget tree, so its QDialogButtonBox and the fileNameLabel
        // child can be found with findChild; a native dialog has no such widgets.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        auto *buttons = dialog.findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QStringList texts;
        for (QAbstractButton *b : buttons->buttons())
            texts << b->text();
        QVERIFY2(texts.contains(QStringLiteral("取消")), qPrintable(texts.join('|')));
        // The open text is searched in all button texts joined together, so the check holds
        // whichever button carries it and in whatever order the box lists them.
        QVERIFY2(texts.join(QString()).contains(QStringLiteral("打开")), qPrintable(texts.join('|')));
        QVERIFY(dialog.findChild<QWidget *>(QStringLiteral("fileNameLabel")));
    }

    // The help window opens over the window it helps with, below its menu bar, and Esc
    // closes it.
    void helpWindowPlacementAndEsc()
    {
        QMainWindow main;
        main.menuBar()->addMenu(QStringLiteral("系统(&S)"));
        main.setGeometry(100, 100, 1200, 800);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Help::show must succeed and leave a viewer; the QPointer below lets the Esc check pass
        // even if closing deletes the viewer.
        QVERIFY(Help::show(QString::fromLatin1(Help::kMenuBook), 0, &main));
        QPointer<HelpViewer> viewer = HelpViewer::instance();
        QVERIFY(viewer);
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        // The menu bar's rectangle in global coordinates; the viewer's top must lie strictly below
        // its bottom edge.
        const QRect menu(main.menuBar()->mapToGlobal(QPoint()), main.menuBar()->size());
        QVERIFY2(viewer->geometry().top() > menu.bottom(),
                 qPrintable(QStringLiteral("%1 %2").arg(viewer->geometry().top()).arg(menu.bottom())));
        // Only the viewer's centre, not its whole rectangle, has to fall inside the main window's
        // geometry.
        QVERIFY(main.geometry().contains(viewer->geometry().center()));
        QTest::keyClick(viewer.data(), Qt::Key_Escape);
        // QTRY_VERIFY polls until the viewer is gone or hidden, since the close may be handled
        // after the key event returns.
        QTRY_VERIFY(!viewer || !viewer->isVisible());
    }

    // A second start learns where the running program shows itself, so that one on another
    // display can say so rather than end without a word.
    void runningInstanceAnswersWithItsDisplay()
    {
        // DISPLAY is saved and set to ":42" so that the running instance has a known value to
        // report; it is put back at the end.
        const QByteArray oldDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", ":42");
        // The process ID in the key keeps two test runs at once from finding each other's
        // instance.
        const QString key = QStringLiteral("FairdexTest-%1").arg(QCoreApplication::applicationPid());
        QThread thread;
        auto *first = new SingleInstance(key);
        // The first instance lives in its own thread, so its event loop can answer the second
        // one's query while this thread is busy in anotherIsRunning.
        first->moveToThread(&thread);
        thread.start();
        bool listening = false;
        // BlockingQueuedConnection runs listen in the first instance's thread and waits for it, so
        // listening is set before the check reads it.
        QMetaObject::invokeMethod(first, [&] { listening = first->listen(); }, Qt::BlockingQueuedConnection);
        QVERIFY(listening);

        SingleInstance second(key);
        // Seeded with a value that anotherIsRunning must overwrite, so a display left untouched
        // fails the comparison.
        QString display = QStringLiteral("unset");
        QVERIFY(second.anotherIsRunning(&display));
        QCOMPARE(display, QStringLiteral(":42"));

        // Deleted in its own thread, where it now lives, before that thread quits; afterwards a
        // fresh instance with the same key must find nothing running.
        QMetaObject::invokeMethod(first, [first] { delete first; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        QVERIFY(!SingleInstance(key).anotherIsRunning());
        qputenv("DISPLAY", oldDisplay);
    }
};

FX_TEST_MAIN_NODB(TestDesktop)
#include "tst_desktop.moc"
