/*
 * Tests the visitor chart window, which counts visits per top-level region under three fair
 * filters (every fair, one chosen fair, or a typed fair name). Each test seeds the same small data
 * set through seed(). The window is built either directly or from the visitor window's button,
 * where it runs as a modal dialog. Checks driven from timers run inside that dialog's own event
 * loop. The tests also cover a failed or held read at opening and in a later redraw, and switching
 * between pie and bar drawing without querying again.
 */
#include "support/FxTest.h"
#include "support/HeldReads.h"
#include "support/SecondWorkstation.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "core/Connection.h"
#include "core/Sql.h"
#include "visitors/frmPersonal.h"
#include "visitors/frmPersonalChart.h"
#include "ui/ReadParts.h"

#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QPieSlice>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPieSeries>
#include <QBarSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

using Counts = QList<QPair<QString, int>>;

// Each test calls seed() itself before building a chart, so the rows exist when the window first
// reads its counts.
class TestPersonalChart : public DbTestCase
{
    Q_OBJECT

    // Two top-level regions (north with a region two levels down, south without visits),
    // three companies: one in the deep region, one without a region, one with a missing
    // region; visits at two fairs and one of a fair that no longer exists.
    void seed()
    {
        // areafullid concatenates the six-digit codes of every ancestor, so the third area row's
        // full id begins with the first row's code; the counts expect visits there to add to that
        // top-level region.
        QVERIFY(fxtest::runSql("INSERT INTO area (areaid, areaname, areafullid) VALUES ('100000', '华北', '100000')"));
        QVERIFY(fxtest::runSql("INSERT INTO area (areaid, areaname, areafullid) VALUES ('100100', '北京', '100000100100')"));
        QVERIFY(fxtest::runSql("INSERT INTO area (areaid, areaname, areafullid) VALUES ('100101', '海淀', '100000100100100101')"));
        QVERIFY(fxtest::runSql("INSERT INTO area (areaid, areaname, areafullid) VALUES ('200000', '华南', '200000')"));
        QVERIFY(fxtest::runSql("INSERT INTO fairinfo (fairid, fairname) VALUES ('0001', 'O''Brien Expo')"));
        QVERIFY(fxtest::runSql("INSERT INTO fairinfo (fairid, fairname) VALUES ('0002', '春季展')"));
        // Only the first company resolves to a known area; the second has NULL and the third
        // points at an area code with no row, so visits of people B and C never add to any region.
        QVERIFY(fxtest::runSql("INSERT INTO company (companyid, companyname, areaid) VALUES ('0000000001', '甲', '100101')"));
        QVERIFY(fxtest::runSql("INSERT INTO company (companyid, companyname, areaid) VALUES ('0000000002', '乙', NULL)"));
        QVERIFY(fxtest::runSql("INSERT INTO company (companyid, companyname, areaid) VALUES ('0000000003', '丙', '999999')"));
        QVERIFY(fxtest::runSql("INSERT INTO people (peopleid, companyid, peoplename) VALUES ('0000000001', '0000000001', 'A')"));
        QVERIFY(fxtest::runSql("INSERT INTO people (peopleid, companyid, peoplename) VALUES ('0000000002', '0000000002', 'B')"));
        QVERIFY(fxtest::runSql("INSERT INTO people (peopleid, companyid, peoplename) VALUES ('0000000003', '0000000003', 'C')"));
        // One visitor at two fairs, and at a fair whose row is gone.
        QVERIFY(fxtest::runSql("INSERT INTO personal (fairid, peopleid) VALUES ('0001', '0000000001')"));
        QVERIFY(fxtest::runSql("INSERT INTO personal (fairid, peopleid) VALUES ('0002', '0000000001')"));
        // A visit to fair 0009, which has no fairinfo row; the "all" mode still counts it, the
        // name filter does not.
        QVERIFY(fxtest::runSql("INSERT INTO personal (fairid, peopleid) VALUES ('0009', '0000000001')"));
        QVERIFY(fxtest::runSql("INSERT INTO personal (fairid, peopleid) VALUES ('0001', '0000000002')"));
        QVERIFY(fxtest::runSql("INSERT INTO personal (fairid, peopleid) VALUES ('0001', '0000000003')"));
    }

private slots:
    // Every row expects both top-level regions to be listed, the southern one with 0, so regions
    // without visits are kept.
    void counts_data()
    {
        QTest::addColumn<QString>("mode"); // "all", "fair", "name"
        QTest::addColumn<QString>("value");
        QTest::addColumn<Counts>("expected");
        // Person A has three visits (0001, 0002, 0009) and is the only visitor with a region, so
        // the northern region gets 3.
        QTest::newRow("every fair, deep region, missing fair kept") << "all" << "" << Counts{{"华北", 3}, {"华南", 0}};
        // Only person A visited fair 0002, giving 1.
        QTest::newRow("chosen fair") << "fair" << "0002" << Counts{{"华北", 1}, {"华南", 0}};
        // The lowercase name with a quote still matches 'O''Brien Expo', so the match ignores case
        // and the quote survives the SQL; A's single visit to 0001 counts.
        QTest::newRow("name with quote, other case") << "name" << "o'brien" << Counts{{"华北", 1}, {"华南", 0}};
        // An empty name keeps only visits whose fair row exists: A's 0001 and 0002 give 2, and
        // 0009 drops out.
        QTest::newRow("empty name: fairs that exist") << "name" << "" << Counts{{"华北", 2}, {"华南", 0}};
        // A typed % matches no fair name, so it is taken as a plain character rather than a
        // wildcard and both regions get 0.
        QTest::newRow("wildcard typed is a letter") << "name" << "%" << Counts{{"华北", 0}, {"华南", 0}};
    }
    void counts()
    {
        QFETCH(QString, mode);
        QFETCH(QString, value);
        QFETCH(Counts, expected);
        seed();
        frmPersonalChart w;
        QVERIFY(w.findChild<QRadioButton *>("optAll")->isChecked());
        if (mode == "fair") {
            auto *fair = w.findChild<QComboBox *>("cboFair");
            // Items carry the fair id as data, so findData picks fair 0002 by id.
            fair->setCurrentIndex(fair->findData(value));
            QVERIFY(fair->currentIndex() >= 0);
            // setCurrentIndex does not emit activated, so the signal is emitted by hand to act as
            // the user's choice, which also selects optFair.
            emit fair->activated(fair->currentIndex());
            QVERIFY(w.findChild<QRadioButton *>("optFair")->isChecked());
        } else if (mode == "name") {
            auto *name = w.findChild<QLineEdit *>("txtFairName");
            name->setText(value);
            // Return in the name box redraws the chart by name while the radio buttons stay on
            // optAll.
            QTest::keyClick(name, Qt::Key_Return);
            QVERIFY(w.findChild<QRadioButton *>("optAll")->isChecked()); // options untouched
        }
        QCOMPARE(w.counts(), expected);
        QVERIFY(scriptedDialogs().calls.isEmpty());
        if (mode == "fair") {
            // Back to every fair.
            w.findChild<QRadioButton *>("optAll")->click();
            // Clicking optAll again redraws over every fair: A's three visits give 3 for the first
            // region.
            QCOMPARE(w.counts().value(0).second, 3);
        }
    }

    // The visitor window's button opens the chart as a modal dialog over the whole screen,
    // drawn for every fair; its 关闭 closes it.
    void opensMaximisedFromTheVisitorWindow()
    {
        seed();
        // The frmPersonal window is hosted in an MDI area of 1000x700 and driven by name through
        // WindowDriver.
        MdiWindow<frmPersonal> o(new frmPersonal, QSize(1000, 700));
        WindowDriver d(o.w);
        d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("个人参观"));
        QString title;
        bool modal = false, maximised = false, onVisitorWindow = false;
        QRect shown, screen;
        Counts counts;
        // Whatever happens, nothing is left open over the test.
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [] {
            if (QWidget *m = QApplication::activeModalWidget())
                m->close();
        });
        safety.start(60000);
        // A zero-delay timer fires only once an event loop runs, here the chart dialog's own loop
        // started by the click on Command8, so activeModalWidget is the chart.
        QTimer::singleShot(0, [&] {
            auto *chart = qobject_cast<frmPersonalChart *>(QApplication::activeModalWidget());
            if (!chart)
                return;
            // What it waited for is read below, where the test asserts it.
            (void)QTest::qWaitFor([&] { return chart->isMaximized() && chart->frameGeometry().size() == chart->screen()->availableGeometry().size(); }, 30000);
            title = chart->windowTitle();
            modal = chart->isModal();
            maximised = chart->isMaximized();
            onVisitorWindow = chart->parentWidget() == o.w;
            shown = chart->frameGeometry();
            screen = chart->screen()->availableGeometry();
            counts = chart->counts();
            // Command1 closes the chart, which ends the dialog's loop and lets the Command8 click
            // below return.
            QTest::mouseClick(chart->findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);
        });
        // This click blocks until the chart dialog is closed.
        d.mouseClick(QStringLiteral("Command8"));
        safety.stop();
        QCOMPARE(title, QStringLiteral("个人参观情况统计图"));
        QVERIFY(modal);
        QVERIFY(onVisitorWindow);
        QVERIFY(maximised);
        QCOMPARE(shown.size(), screen.size());
        QCOMPARE(counts, (Counts{{"华北", 3}, {"华南", 0}}));
        QVERIFY(!QApplication::activeModalWidget());
        // After closing, no chart is left as a child of the visitor window.
        QVERIFY(o.w->findChildren<frmPersonalChart *>().isEmpty());
        QCOMPARE(scriptedDialogs().messages(), QStringList());
    }

    // Once the personal table is dropped, the redraw's query fails: the counts are emptied, the
    // view is not marked read, and exactly one error dialog is shown.
    void failedQueryEmptiesChart()
    {
        seed();
        frmPersonalChart w;
        QCOMPARE(w.counts().size(), 2);
        QVERIFY(fxtest::runSql("DROP TABLE personal"));
        w.DisplayChart();
        QVERIFY(w.counts().isEmpty());
        QVERIFY(!readstate::isRead(w.chartView()));
        // Told as every list that cannot be read.
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("错误"));
        QVERIFY(scriptedDialogs().last().text.contains(QStringLiteral("错误提示：122")));
    }

    // The chart opened as the visitor window opens it (one click, then the dialog's own loop)
    // while a read of the opening fails: the fair list's (seam, read 1), the counts' (seam,
    // read 2), or every read, another workstation holding the visits. Told once, as data in
    // use; no counts shown and the chart not read. Each choice in the chart is then an action
    // of its own that reads again: 对历次展会 (with the fair list), then a fair.
    void failedOpeningToldOnceAndReadAgain_data()
    {
        // Values 1 and 2 make the first or second read of the opening fail through the read seam;
        // 0 has the second workstation hold the personal table instead.
        QTest::addColumn<int>("failAt"); // 0: a real hold of the visits
        QTest::newRow("fair list") << 1;
        QTest::newRow("counts") << 2;
        QTest::newRow("visits held by another workstation") << 0;
    }
    void failedOpeningToldOnceAndReadAgain()
    {
        QFETCH(int, failAt);
        seed();
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        if (failAt > 0)
            readfault::failInNextAction(failAt, fxtest::isPostgres() ? QStringLiteral("55P03") : QStringLiteral("5"));
        else
            QVERIFY(other.hold(QStringLiteral("personal"), true));
        QStringList toldOpening, toldAfter;
        Counts atOpening{{"x", 1}}, all, oneFair;
        bool readAtOpening = true, readAfter = false;
        fxtest::userAction([&] {
            frmPersonalChart chart;
            // Runs inside chart.exec()'s loop, after opening has finished and its failure has been
            // told.
            QTimer::singleShot(0, &chart, [&] {
                toldOpening = scriptedDialogs().messages();
                atOpening = chart.counts();
                readAtOpening = readstate::isRead(chart.chartView());
                // The failure or hold is ended before the optAll click, so that click's read
                // succeeds.
                heldreads::endFailure(other);
                chart.findChild<QRadioButton *>("optAll")->click();
                all = chart.counts();
                // Ends the current action, so choosing a fair below is an action of its own with
                // its own reads.
                fxtest::endAction();
                auto *fair = chart.findChild<QComboBox *>("cboFair");
                fair->setCurrentIndex(fair->findData(QStringLiteral("0002")));
                // Emitted only when fair 0002 is in the list; otherwise oneFair stays as the
                // previous counts and the comparison below fails.
                if (fair->currentIndex() >= 0)
                    emit fair->activated(fair->currentIndex());
                oneFair = chart.counts();
                readAfter = readstate::isRead(chart.chartView());
                toldAfter = scriptedDialogs().messages();
                chart.close();
            });
            chart.exec();
        });
        // Exactly one message at opening, and it contains the busy text whichever read failed.
        QVERIFY2(toldOpening.size() == 1 && toldOpening.first().contains(heldreads::kBusy), qPrintable(toldOpening.join('|')));
        QCOMPARE(atOpening, Counts());
        QVERIFY(!readAtOpening);
        QCOMPARE(all, (Counts{{"华北", 3}, {"华南", 0}}));
        QCOMPARE(oneFair, (Counts{{"华北", 1}, {"华南", 0}}));
        QVERIFY(readAfter);
        QCOMPARE(toldAfter, QStringList());
    }

    void rendersPieAndBarsWithoutQuery()
    {
        seed();
        // Person C gets a visit and a southern company, so the counts become northern 3 and
        // southern 1 and both slices or bars have a visible size and colour.
        QVERIFY(fxtest::runSql("INSERT INTO personal (fairid, peopleid) VALUES ('0002', '0000000003')"));
        QVERIFY(fxtest::runSql("UPDATE company SET areaid = '200000' WHERE companyid = '0000000003'"));
        frmPersonalChart w;
        w.resize(900, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Counts the queries after the first draw; toggling the chart type must not add to it.
        const int queries = w.queryCount();
        auto colours = [&w]() {
            QList<QColor> out;
            QChart *chart = w.chartView()->chart();
            if (auto *pie = qobject_cast<QPieSeries *>(chart->series().value(0))) {
                for (QPieSlice *s : pie->slices())
                    out << s->brush().color();
            } else if (auto *bars = qobject_cast<QBarSeries *>(chart->series().value(0))) {
                for (QBarSet *s : bars->barSets())
                    out << s->brush().color();
            }
            return out;
        };
        // Samples every second pixel of a grab of the view and accepts a colour within 11 in each
        // channel, which allows for antialiasing.
        auto shows = [&w](const QColor &c) {
            const QImage img = w.chartView()->grab().toImage();
            for (int y = 0; y < img.height(); y += 2)
                for (int x = 0; x < img.width(); x += 2)
                {
                    const QColor p = img.pixelColor(x, y);
                    if (qAbs(p.red() - c.red()) < 12 && qAbs(p.green() - c.green()) < 12 && qAbs(p.blue() - c.blue()) < 12)
                        return true;
                }
            return false;
        };
        // Pie first, then bars: each state must hold exactly one series with two coloured items,
        // both drawn.
        for (bool bar : {false, true}) {
            w.findChild<QCheckBox *>("chkBar")->setChecked(bar);
            QChart *chart = w.chartView()->chart();
            QCOMPARE(chart->series().size(), 1);
            QCOMPARE(chart->series().at(0)->type(), bar ? QAbstractSeries::SeriesTypeBar : QAbstractSeries::SeriesTypePie);
            const QList<QColor> c = colours();
            QCOMPARE(c.size(), 2);
            // The scene draws the new series on its next pass: each colour shows once it has.
            for (const QColor &colour : c)
                QTRY_VERIFY2(shows(colour), qPrintable(colour.name()));
        }
        // Switching between pie and bars redraws from the counts already read, with no new query.
        QCOMPARE(w.queryCount(), queries);
    }
};

// FX_TEST_MAIN provides main() for this test class.
FX_TEST_MAIN(TestPersonalChart)
#include "tst_personalchart.moc"
