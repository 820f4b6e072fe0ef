/*
 * Checks the start-up splash window, the about box, the percentage ProgressBar and the frmProcess
 * progress window, driving each through Qt Test and finding child widgets by object name. The
 * splash tests fill a temporary directory with start pictures and compare which file
 * frmSplash::loadPicture picks. The ProgressBar tests render the bar and count pixels of given
 * colours in a row or band with the helpers in the anonymous namespace. Messages and started
 * programs are read back from scriptedDialogs() and recordingLauncher(), which the tests reset so
 * each test sees only its own calls.
 */
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"

#include "core/BaseMdl.h"
#include "ui/ProgressBar.h"
#include "shell/frmAbout.h"
#include "ui/frmProcess.h"
#include "shell/frmSplash.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// A minimal 1x1 GIF.
const QByteArray kGif = QByteArray::fromHex(
    "47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");

// Saves an 8x6 dark-cyan image in the named Qt format; QVERIFY records a failed save as a test
// failure.
void writePicture(const QString &path, const char *format)
{
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QVERIFY(img.save(path, format));
}

// Counts pixels in area whose RGB equals colour. Masking with 0xFFFFFF drops the alpha byte, so
// opaque rendered pixels match a qRgb value. The loops include right() and bottom(), so QRect(0,
// 0, w, 1) scans exactly the w pixels of row 0.
int countColour(const QImage &img, QRgb colour, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                ++n;
    return n;
}

// Text pixels are smoothed at their edges: near-white counts as white.
int countWhitish(const QImage &img, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            // All three channels at 200 or above: white and the pale smoothed edge of white text
            // count, the blue bar does not.
            if (qRed(p) >= 200 && qGreen(p) >= 200 && qBlue(p) >= 200)
                ++n;
        }
    return n;
}

// Counts strongly blue pixels: red and green at most 100 and blue at least 200, so pure blue (0,
// 0, 255) counts while white and dark blue (0, 0, 128) do not.
int countBluish(const QImage &img, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qRed(p) <= 100 && qGreen(p) <= 100 && qBlue(p) >= 200)
                ++n;
        }
    return n;
}

} // namespace

class TestMainWindowControls : public FxTestCase
{
    Q_OBJECT
private slots:
    // Clears the recorded dialogs before each test, so last() and messages() reflect only that
    // test's calls.
    void init() { scriptedDialogs().clear(); }

    // Each row names the files to create and the name loadPicture should report, empty when none.
    // The rows expect a readable bitmap to win over JPEG and GIF, a later unreadable file never to
    // displace a readable one, and a .wmf file never to be chosen even when it holds a readable
    // picture.
    void splashPicturePrecedence_data()
    {
        // Files as "name:kind": kind "pic" a real picture, "junk" a file that is no picture.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << QStringList() << "";
        QTest::newRow("jpg") << QStringList{"startpic.jpg:pic"} << "startpic.jpg";
        QTest::newRow("gif") << QStringList{"startpic.gif:pic"} << "startpic.gif";
        QTest::newRow("jpg and bmp: the bitmap") << QStringList{"startpic.jpg:pic", "startpic.bmp:pic"}
                                                 << "startpic.bmp";
        QTest::newRow("all three: the bitmap")
            << QStringList{"startpic.jpg:pic", "startpic.gif:pic", "startpic.bmp:pic"} << "startpic.bmp";
        QTest::newRow("a broken later file keeps the earlier one")
            << QStringList{"startpic.jpg:pic", "startpic.gif:junk", "startpic.bmp:junk"} << "startpic.jpg";
        QTest::newRow("a metafile is never shown") << QStringList{"startpic.gif:pic", "startpic.wmf:pic"}
                                                   << "startpic.gif";
        QTest::newRow("only junk") << QStringList{"startpic.jpg:junk"} << "";
    }
    void splashPicturePrecedence()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        for (const QString &f : files) {
            // Splits an entry such as "startpic.gif:junk" into the file name "startpic.gif" and
            // the kind "junk".
            const QString name = f.section(QLatin1Char(':'), 0, 0);
            const QString kind = f.section(QLatin1Char(':'), 1, 1);
            const QString path = dir.filePath(name);
            if (kind == QLatin1String("junk")) {
                QFile out(path);
                QVERIFY(out.open(QIODevice::WriteOnly));
                out.write("not a picture at all");
            } else if (name.endsWith(QLatin1String(".gif"))) {
                QFile out(path);
                QVERIFY(out.open(QIODevice::WriteOnly));
                out.write(kGif);
            } else {
                // A metafile's name with a picture Qt could read: it still does not count.
                writePicture(path, name.endsWith(QLatin1String(".jpg")) ? "JPG" : "BMP");
            }
        }
        QString chosen;
        // loadPicture returns the picture and reports the name of the file it took through the
        // pointer.
        const QPixmap picture = frmSplash::loadPicture(dir.path(), &chosen);
        QCOMPARE(chosen, shown);
        // A null pixmap is expected exactly when no file is expected, so the "only junk" row needs
        // both an empty name and a null picture.
        QCOMPARE(picture.isNull(), shown.isEmpty());
    }

    void splashClosesOnTheMouse()
    {
        // Points FAIRDEX_HOME at an empty temporary directory so no start picture is found; the
        // old value is put back at the end.
        QTemporaryDir home;
        const QByteArray old = qgetenv("FAIRDEX_HOME");
        qputenv("FAIRDEX_HOME", home.path().toLocal8Bit());
        {
            // Without a picture the window still opens, with an empty frame.
            frmSplash splash;
            splash.show();
            QVERIFY(QTest::qWaitForWindowExposed(&splash));
            QVERIFY(splash.pictureFile().isEmpty());
            QCOMPARE(splash.findChild<QLabel *>(QStringLiteral("Label3"))->text(), QStringLiteral("Quorvix 3.0"));
            // Keys and the title's label do not close it.
            QTest::keyClick(&splash, Qt::Key_Escape);
            QTest::mouseClick(splash.findChild<QLabel *>(QStringLiteral("Label1")), Qt::LeftButton);
            QVERIFY(splash.isVisible());
            // A press of any button on its surface does.
            QTest::mousePress(&splash, Qt::RightButton, {}, QPoint(3, 300));
            // The press at (3, 300) lands on the window itself rather than on a label, and the
            // right button closes it as well as the left.
            QVERIFY(!splash.isVisible());
        }
        {
            frmSplash splash;
            splash.show();
            QVERIFY(QTest::qWaitForWindowExposed(&splash));
            // Image1, unlike Label1, closes the window when clicked.
            QTest::mouseClick(splash.findChild<QLabel *>(QStringLiteral("Image1")), Qt::LeftButton);
            QVERIFY(!splash.isVisible());
        }
        qputenv("FAIRDEX_HOME", old);
    }

    void aboutShowsTheOrganisation()
    {
        // frmAbout reads gCompanyName when it is built, as the second window below shows with the
        // changed name.
        gCompanyName = QStringLiteral("第一展览公司");
        {
            frmAbout about;
            QCOMPARE(about.windowTitle(), QStringLiteral("关于 展会管理系统"));
            QCOMPARE(about.findChild<QLabel *>(QStringLiteral("lblCompany"))->text(), QStringLiteral("第一展览公司"));
            QCOMPARE(about.findChild<QGroupBox *>(QStringLiteral("Frame1"))->title(), QStringLiteral("本软件的使用权属于"));
            QCOMPARE(about.findChild<QLabel *>(QStringLiteral("lblVersion"))->text(), QStringLiteral("版本  V3.0"));
            QVERIFY(about.findChild<QPushButton *>(QStringLiteral("cmdOK"))->isDefault());
        }
        // A name changed since shows in the next about window.
        gCompanyName = QStringLiteral("第二展览公司");
        frmAbout about;
        QCOMPARE(about.findChild<QLabel *>(QStringLiteral("lblCompany"))->text(), QStringLiteral("第二展览公司"));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // Esc presses 确定.
        QSignalSpy pressed(about.findChild<QPushButton *>(QStringLiteral("cmdOK")), &QPushButton::clicked);
        // The spy shows that Esc acts through the OK button, emitting clicked exactly once while
        // closing the dialog.
        QTest::keyClick(&about, Qt::Key_Escape);
        QVERIFY(!about.isVisible());
        QCOMPARE(pressed.count(), 1);
        // Empties the global so later tests do not inherit the name.
        gCompanyName.clear();
    }

    void systemInformationTool_data()
    {
        // setting is the FAIRDEX_SYSINFO value naming the tool, starts is what recordingLauncher
        // reports for the launch, and unavailable is whether the message box is expected. An empty
        // setting starts nothing and still shows the message.
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<bool>("unavailable");
        QTest::newRow("no tool named") << QByteArray("") << false << true;
        QTest::newRow("tool starts") << QByteArray("/usr/bin/sysinfo-tool") << true << false;
        QTest::newRow("tool fails to start") << QByteArray("/usr/bin/sysinfo-tool") << false << true;
    }
    void systemInformationTool()
    {
        QFETCH(QByteArray, setting);
        QFETCH(bool, starts);
        QFETCH(bool, unavailable);
        qputenv("FAIRDEX_SYSINFO", setting);
        recordingLauncher().started.clear();
        recordingLauncher().succeed = starts;
        frmAbout about;
        about.findChild<QPushButton *>(QStringLiteral("cmdSysInfo"))->click();
        // The launcher records the tool path once when one is set, and nothing otherwise, whether
        // or not the start succeeds.
        QCOMPARE(recordingLauncher().started,
                 setting.isEmpty() ? QStringList() : QStringList{QString::fromLatin1(setting)});
        QCOMPARE(scriptedDialogs().messages(),
                 unavailable ? QStringList{QStringLiteral("此时系统信息不可用")} : QStringList());
        if (unavailable) {
            // The message has no icon and an empty title.
            QCOMPARE(scriptedDialogs().last().icon, MsgIcon::None);
            QVERIFY(scriptedDialogs().last().title.isEmpty());
        }
        // Restores the launcher's default success and removes the variable for later tests.
        recordingLauncher().succeed = true;
        qunsetenv("FAIRDEX_SYSINFO");
    }

    void progressText_data()
    {
        // filled is the expected share of the width in the fore colour. The drawing clamps values
        // outside 0..100: 150 fills the whole width and -5 none, while the text shows the raw
        // number.
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("filled"); // share of the width in the fore colour
        QTest::newRow("0") << 0 << "0%" << 0.0;
        QTest::newRow("45") << 45 << "45%" << 0.45;
        QTest::newRow("100") << 100 << "100%" << 1.0;
        QTest::newRow("above 100") << 150 << "150%" << 1.0;
        QTest::newRow("below 0") << -5 << "-5%" << 0.0;
    }
    void progressText()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QFETCH(double, filled);
        ProgressBar bar;
        bar.resize(400, 30);
        // A new bar draws in pure blue, not the dark blue that progressSavedSettings shows to be
        // the saved-form default.
        QCOMPARE(bar.foreColor(), QColor(0, 0, 255));
        bar.setValue(qint16(value));
        QCOMPARE(bar.text(), text);
        const QImage img = bar.picture();
        QVERIFY(!img.isNull());
        const int w = img.width();
        // Along the top row, which the text does not reach.
        const int blue = countColour(img, qRgb(0, 0, 255), QRect(0, 0, w, 1));
        // Allows one pixel of rounding: at width 400 and value 45, int(400 * 0.45) is 180, so 179
        // to 181 blue pixels pass.
        QVERIFY2(qAbs(blue - int(w * filled)) <= 1, qPrintable(QString::number(blue)));
        // The text sits in the middle: blue where the bar leaves it, white under the bar.
        const QRect middle(0, img.height() / 2 - 4, w, 8);
        // The band is 8 rows around the middle, where the text lies. With no bar the text shows
        // blue on the background; with a full bar it shows white on blue.
        if (filled == 0.0)
            QVERIFY(countBluish(img, middle) > 0);
        if (filled == 1.0)
            QVERIFY(countWhitish(img, middle) > 0);
    }

    // A host's saved form keeps Value and ForeColor when they differ from their defaults;
    // reading them back draws nothing until the next value.
    void progressSavedSettings()
    {
        ProgressBar placed;
        QVariantMap bag = placed.saveProperties();
        QCOMPARE(bag.value(QStringLiteral("ForeColor")).value<QColor>(), QColor(0, 0, 255)); // differs from dark blue
        // A Value of 0 equals its default and is left out of the map.
        QVERIFY(!bag.contains(QStringLiteral("Value")));
        placed.setValue(45);
        placed.setForeColor(QColor(0, 0, 128));
        // After setting 45 and dark blue, the map holds Value and drops ForeColor, since dark blue
        // (0, 0, 128) is the default.
        bag = placed.saveProperties();
        QCOMPARE(bag.value(QStringLiteral("Value")).toInt(), 45);
        QVERIFY(!bag.contains(QStringLiteral("ForeColor")));

        ProgressBar loaded;
        loaded.resize(200, 20);
        // loadProperties restores both properties without drawing, so picture() stays null until
        // the next setValue.
        loaded.loadProperties(bag);
        QCOMPARE(loaded.value(), qint16(45));
        QCOMPARE(loaded.foreColor(), QColor(0, 0, 128));
        QVERIFY(loaded.picture().isNull());
        // An empty map gives Value 0 and the dark-blue fore colour, the defaults of the saved
        // form.
        loaded.loadProperties({});
        QCOMPARE(loaded.value(), qint16(0));
        QCOMPARE(loaded.foreColor(), QColor(0, 0, 128));
    }

    void progressRedrawsOnlyOnValue()
    {
        ProgressBar bar;
        bar.resize(300, 24);
        // Nothing is drawn before the first value.
        QVERIFY(bar.picture().isNull());
        QVERIFY(bar.text().isEmpty());
        bar.setValue(50);
        const QImage first = bar.picture();
        // The text straddles the bar's end: white on the bar, blue beyond it.
        const int end = first.width() / 2;
        // At 50 the bar ends at half the picture's width, so the two bands split the text band at
        // that column.
        const QRect underBar(0, first.height() / 2 - 4, end, 8);
        const QRect beyond(end + 1, first.height() / 2 - 4, first.width() - end - 1, 8);
        QVERIFY(countWhitish(first, underBar) > 0);
        QVERIFY(countBluish(first, beyond) > 0);

        // A colour change alone leaves the cached picture as it was. Only the next setValue, even
        // with the same value 50, redraws in red.
        bar.setForeColor(Qt::red);
        QCOMPARE(bar.picture(), first);
        bar.setValue(50);
        QVERIFY(bar.picture() != first);
        const QImage red = bar.picture();
        bar.setValue(80);
        bar.setValue(50);
        // The same value twice draws the same picture, nothing left over from 80.
        QCOMPARE(bar.picture(), red);
    }

    void progressWindow()
    {
        QWidget owner;
        // The window is given an owner widget; its flags make it a tool window that stays on top
        // and has no close button.
        frmProcess process(&owner);
        QCOMPARE(process.windowTitle(), QStringLiteral("系统正在处理中，请稍候..."));
        QVERIFY(process.windowFlags() & Qt::Tool);
        QVERIFY(process.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(process.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(process.label()->text(), QStringLiteral("正在处理"));
        process.setProgress(30, QStringLiteral("正在复制：A01展位"));
        QCOMPARE(process.label()->text(), QStringLiteral("正在复制：A01展位"));
        // setProgress widens the label to fit the new text, so its width reaches its size hint.
        QVERIFY(process.label()->width() >= process.label()->sizeHint().width());
        QCOMPARE(process.progressBar()->text(), QStringLiteral("30%"));
        // progressBar() returns the child named ProgressBar1, not a separate bar.
        QCOMPARE(process.findChild<ProgressBar *>(QStringLiteral("ProgressBar1")), process.progressBar());
    }
};

FX_TEST_MAIN_NODB(TestMainWindowControls)
#include "tst_mainwindow_controls.moc"
