/*
 * Drives the CmdCad button of frmCompanyActive against a seeded database and checks how a stand
 * plan in DXF is annotated and handed to a drawing viewer. Each test seeds the stands of kStands
 * in init, queues answers for the scripted file dialog, clicks through run(), then inspects the
 * collected messages, the global gDrawingFile and the paths FakeViewer was asked to open. textsOf
 * reads an annotated copy back, in entity order, so tests can check texts and colours by position.
 * The fake viewer is installed once for the whole case and reset before each test; desktopViewer
 * swaps in the real one for its own span.
 */
#include "support/DxfFixture.h"
#include "support/FakeWindowHost.h"
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "ActivityFixture.h"

#include "activities/frmCompanyActive.h"
#include "core/BaseMdl.h"
#include "core/Session.h"
#include "core/drawing/DxfDocument.h"
#include "platform/DrawingViewer.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

namespace {

using afx::F;
// The only message a successful run shows; every test that annotates compares the whole message
// list against it.
const QString kOpened = QStringLiteral("已打开/刷新 展位布置图");
// The drawing-number text the generated plan carries by default; refusals_data supplies variants
// of it that must be rejected.
const QString kNumber = QStringLiteral("{\\fSimSun;图号:春季展-1号馆-展位}");

// The viewer as a test sees it: what it was opened on, whether it still runs.
class FakeViewer : public DrawingViewer
{
public:
    // Every path passed to open, in order, so a test can count reopenings and read each annotated
    // copy.
    QStringList opened;
    // Counts only closes that found the viewer running, so a close on a stopped viewer leaves it
    // at its value.
    int ended = 0;
    bool running = false;
    // Reported by file(); tests set it directly to stand for a viewer already showing a copy.
    QString shown;
    bool open(const QString &path, QString *) override
    {
        opened << path;
        shown = path;
        running = true;
        return true;
    }
    bool isRunning() const override { return running; }
    void close() override
    {
        if (running)
            ++ended;
        running = false;
    }
    QString file() const override { return shown; }
};

// One booked stand: company id and name, stand code, its hall value, the activity's receivable,
// and the receipts against it.
struct Stand
{
    QString company, name, code, hall, receivable;
    QStringList receipts; // MinusShould of each receipt line
};

// Booked stands of the login fair: no receipt, owing, settled, over-paid with markup in the
// name, another hall, a missing company row, and a code with a longer one ending in it.
const QList<Stand> kStands = {
    {"0000000001", "甲公司", "A1", "1号馆", "1000", {}},
    {"0000000002", "乙公司", "A2", "1号馆", "1000", {"300"}},
    {"0000000003", "丙公司", "A3", "1号馆", "500", {"200", "300"}},
    {"0000000004", "丁{公司}\\", "BA1", "1号馆", "500", {"600"}},
    {"0000000005", "戊公司", "B1", "2号馆", "100", {}},
    {"0000000006", QString(), "A5", "1号馆", "100", {}},
};

// The version argument lets unreadableFiles build an AC1009 plan from otherwise the same content.
QByteArray plan(const QString &number = kNumber, const QByteArray &version = "AC1015")
{
    return fxtest::hallPlan(number, version);
}

struct Text
{
    QString text;
    int color;
    dxf::Point at;
    double height, width;
};

// A load failure is only logged and yields an empty list, which the callers' size checks then
// catch.
QList<Text> textsOf(const QString &path)
{
    dxf::Document doc;
    QString reason;
    if (!doc.load(path, &reason))
        qWarning() << path << reason;
    QList<Text> out;
    for (int i = 0; i < doc.count(); ++i) {
        const dxf::Entity &e = doc.entity(i);
        // Group 41 is read into width, the value the legend checks compare with 7000.
        if (e.hasText())
            out.append({e.text(), e.color(), e.insertionPoint(), e.height(), e.number(41)});
    }
    return out;
}

} // namespace

class tst_cmdcad : public DbTestCase
{
    Q_OBJECT
    FakeWindowHost m_host;
    std::unique_ptr<frmCompanyActive> m_w;
    FakeViewer m_viewer;
    QTemporaryDir m_dir;

    // Writes into the per-case temporary directory, truncating any earlier file of that name, and
    // returns the path even when writing failed, so the test goes on and fails on the content.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            qWarning() << "cannot write" << path;
        return path;
    }
    void run()
    {
        // The run goes through a click on the button rather than a method call, and the cursor
        // check shows no override cursor is left after the click returns.
        QPushButton *b = m_w->findChild<QPushButton *>(QStringLiteral("CmdCad"));
        QVERIFY(b);
        b->click();
        QVERIFY(!QApplication::overrideCursor());
    }
    // The messages of the last run, each checked for its title, buttons and icon.
    QStringList messages()
    {
        QStringList out;
        for (const auto &c : scriptedDialogs().calls) {
            if (c.kind != QLatin1String("message"))
                continue;
            out << c.text;
            // The comparisons sit in an immediately called lambda because QCOMPARE returns from
            // its enclosing function on failure, which needs a void function; the failure is still
            // recorded and the loop goes on.
            [&] {
                QCOMPARE(c.title, QStringLiteral("提示 "));
                QCOMPARE(int(c.icon), int(MsgIcon::None));
                QCOMPARE(int(c.buttons), int(MsgButtons::Ok));
            }();
        }
        return out;
    }
    // Counts file-open dialogs among the scripted calls, telling whether a run asked for a plan or
    // reused the remembered one.
    int dialogsShown() const
    {
        return int(std::count_if(scriptedDialogs().calls.begin(), scriptedDialogs().calls.end(),
                                 [](const auto &c) { return c.kind == QLatin1String("open"); }));
    }

private slots:
    void initTestCase()
    {
        // Keeps standard locations in test mode, so the program's copies and settings go to test
        // folders.
        QStandardPaths::setTestModeEnabled(true);
        setWindowHost(&m_host);
        setDrawingViewer(&m_viewer);
    }
    // Removes the fake before the test object, and with it m_viewer, is destroyed.
    void cleanupTestCase() { setDrawingViewer(nullptr); }
    void init()
    {
        QVERIFY(freshDb(true));
        afx::base();
        // Adds the hall column that each stand's UPDATE below fills.
        QVERIFY(afx::run(QStringLiteral("ALTER TABLE TableB01 ADD COLUMN Field0001 varchar(20)")));
        afx::resourceField(QStringLiteral("01"), QStringLiteral("0001"), QStringLiteral("展馆号"));
        for (const Stand &s : kStands) {
            // Companies up to 0000000003 come from the fixture's base data, and a stand without a
            // name gets no company row, which is how A5 ends up with an empty name in the legend.
            if (!s.name.isEmpty() && s.company.toInt() > 3)
                afx::company(s.company, s.name);
            afx::participant(s.company, F);
            afx::activity(s.company, F, QStringLiteral("01"), s.receivable);
            afx::resource(QStringLiteral("01"), F, s.code, s.code, 1, QStringLiteral("1"));
            QVERIFY(afx::run(QStringLiteral("UPDATE TableB01 SET Field0001 = ? WHERE ResourceID = ?"), {s.hall, s.code}));
            afx::line(QStringLiteral("01"), s.company + F + QStringLiteral("010001"), s.code, 1, QStringLiteral("1"));
            // Receipt line keys end in a two-digit index, so the stand with receipts 200 and 300
            // gets lines ending 01 and 02.
            for (int i = 0; i < s.receipts.size(); ++i)
                afx::receiptLine(s.company + F + QStringLiteral("0001"),
                                 s.company + F + QStringLiteral("01") + QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                                 s.company + F + QStringLiteral("01"), s.receipts[i]);
        }
        // The names of the fixture's own first three companies.
        QVERIFY(afx::run(QStringLiteral("UPDATE Company SET CompanyName = '丙公司' WHERE CompanyID = '0000000003'")));
        // A stand of another fair under a code of this one does not count.
        afx::resource(QStringLiteral("01"), QStringLiteral("0002"), QStringLiteral("C9"), QStringLiteral("C9"), 1, QStringLiteral("1"));
        // Company 0000000001 also joins fair 0002 and books C9 there, so C9 has a booking, but
        // none in the login fair.
        afx::participant(QStringLiteral("0000000001"), QStringLiteral("0002"));
        afx::line(QStringLiteral("01"), QStringLiteral("0000000001000201") + QStringLiteral("0001"), QStringLiteral("C9"), 1,
                  QStringLiteral("1"));
        // gDrawingFile is global and outlives a test, so each test starts with no remembered plan.
        gDrawingFile.clear();
        // Clears recorded paths, counts and running state in the same object the installed viewer
        // pointer refers to.
        m_viewer = FakeViewer();
        m_w = std::make_unique<frmCompanyActive>();
    }
    void cleanup()
    {
        FxTestCase::cleanup();
        m_w.reset();
        m_db.reset();
        gDrawingFile.clear();
    }

    void annotatedEndToEnd()
    {
        const QString path = write(QStringLiteral("一号馆.dxf"), plan());
        // Built a second time to compare with the chosen file's bytes after the run.
        const QByteArray original = plan();
        scriptedDialogs().files.enqueue(path);
        run();
        QCOMPARE(scriptedDialogs().calls.first().title, QStringLiteral("打开展位布置图"));
        QCOMPARE(messages(), QStringList{kOpened});
        QCOMPARE(gDrawingFile, path);
        QCOMPARE(m_viewer.opened.size(), 1);
        const QString copy = m_viewer.opened.first();
        // The viewer is given a working copy, never the chosen path.
        QVERIFY(copy != path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), original); // the plan itself is never changed

        const QList<Text> t = textsOf(copy);
        // Expected stand texts and colours in plan order: A1 with no receipt 5; A2, 300 paid of
        // 1000, 2; A3, 200 + 300 = 500 paid of 500, 1; BA1, 600 paid of 500, 2 by its own receipt
        // and not A1's; B1 in the other hall 7; C9, booked only in fair 0002, 256; both A5 texts
        // 5; A6 and A7 256.
        const QList<QPair<QString, int>> stands = {
            {"{\\fSimSun;\\C5;(A1)}", 5},   {"{\\fSimSun;\\C2;(A2)}", 2}, {"{\\fSimSun;\\C1;(A3)}", 1},
            {"{\\fSimSun;\\C2;(BA1)}", 2},  {"{\\fSimSun;\\C7;(B1)}", 7}, {"{\\fSimSun;;\\C1;(C9)}", 256},
            {"{\\fSimSun;\\C5;(A5)}", 5},   {"{\\fSimSun;\\C5;(A5)}", 5}, {"A6 (A6)X", 256},
            {"{\\fSimSun;(A7)}", 256}};
        // One drawing-number text, one per stand text, then six legend entries.
        QCOMPARE(t.size(), 1 + stands.size() + 6);
        for (int i = 0; i < stands.size(); ++i) {
            QCOMPARE(t[1 + i].text, stands[i].first);
            QCOMPARE(t[1 + i].color, stands[i].second);
        }
        // The legend in stand-pass order, 45 units apart below the number's lower edge.
        const QList<QPair<QString, int>> legend = {{"{\\fSimSun;\\C5;<>A1 甲公司}", 5},
                                                   {"{\\fSimSun;\\C2;<>A2 乙公司}", 2},
                                                   {"{\\fSimSun;\\C1;<>A3 丙公司}", 1},
                                                   {"{\\fSimSun;\\C2;<>BA1 丁\\{公司\\}\\\\}", 2},
                                                   {"{\\fSimSun;\\C5;<>A5 }", 5},
                                                   {"{\\fSimSun;\\C5;<>A5 }", 5}};
        // The legend leaves out B1 and C9, lists A5 once per text with the empty name, and escapes
        // the braces and backslash in BA1's company name. Its y for n = 0 is 4750 − 45 = 4705, for
        // the sixth entry 4750 − 270 = 4480.
        for (int n = 0; n < legend.size(); ++n) {
            const Text &l = t[1 + stands.size() + n];
            QCOMPARE(l.text, legend[n].first);
            QCOMPARE(l.color, legend[n].second);
            QCOMPARE(l.at.x, 100.0);
            QCOMPARE(l.at.y, 4750.0 - 45.0 * (n + 1));
            QCOMPARE(l.height, 250.0);
            QCOMPARE(l.width, 7000.0);
        }

        // The independent reader finds nothing wrong and reads the same texts.
        const QString py = fxtest::pythonWithEzdxf();
        if (py.isEmpty())
            QSKIP("python3-ezdxf is not installed: the independent reader was not run");
        const QString check = QStringLiteral(
            "import sys, json, ezdxf\n"
            "doc = ezdxf.readfile(sys.argv[1])\n"
            "auditor = doc.audit()\n"
            "out = {'errors': len(auditor.errors), 'texts': [[e.text, e.dxf.get('color', 256)] "
            "for e in doc.modelspace().query('MTEXT')]}\n"
            "print(json.dumps(out, ensure_ascii=False))\n");
        // The script prints the audit's error count and the text and colour of each MTEXT in
        // modelspace, 256 where no colour is stored.
        const QJsonObject out = QJsonDocument::fromJson(fxtest::runPython(py, check, {copy})).object();
        QCOMPARE(out.value(QStringLiteral("errors")).toInt(-1), 0);
        const QJsonArray texts = out.value(QStringLiteral("texts")).toArray();
        QCOMPARE(texts.size(), t.size() - 1); // all but the TEXT
        // Index 4 of the MTEXT list must be BA1's stand text, and the last one the last legend
        // entry, colour 5.
        QCOMPARE(texts.at(4).toArray().at(0).toString(), stands[3].first);
        QCOMPARE(texts.last().toArray().at(1).toInt(), 5);
    }

    // A run while the viewer runs annotates its working copy again without asking: the old
    // legend goes, stands are reset and coloured by the payments of now, and a stand whose
    // booking went keeps its last colour.
    void runOnTheLastCopy()
    {
        scriptedDialogs().files.enqueue(write(QStringLiteral("plan.dxf"), plan()));
        run();
        const QString first = m_viewer.opened.value(0);
        // A receipt of 1000 settles A1, whose receivable is 1000, so its colour goes from 5 to 1.
        afx::receiptLine(QStringLiteral("00000000010001") + QStringLiteral("0001"), QStringLiteral("000000000100010101"),
                         QStringLiteral("0000000001000101"), QStringLiteral("1000"));
        // With its booking line gone, A2 keeps colour 2 from the first run and drops out of the
        // legend, leaving five entries.
        QVERIFY(afx::run(QStringLiteral("DELETE FROM TableA01 WHERE ResourceID = 'A2'")));
        scriptedDialogs().clear();
        // The remembered plan and the still running fake viewer let this run skip the dialog.
        run();
        QCOMPARE(dialogsShown(), 0);
        QCOMPARE(messages(), QStringList{kOpened});
        // The viewer was closed once before the re-annotated copy was opened.
        QCOMPARE(m_viewer.ended, 1);
        QCOMPARE(m_viewer.opened.size(), 2);
        const QList<Text> t = textsOf(m_viewer.opened.last());
        QCOMPARE(t[1].text, QStringLiteral("{\\fSimSun;\\C1;(A1)}"));
        QCOMPARE(t[2].text, QStringLiteral("{\\fSimSun;\\C2;(A2)}")); // booking removed: last colour
        QStringList legend;
        for (const Text &x : t)
            if (x.text.contains(QStringLiteral("<>")))
                legend << x.text;
        QCOMPARE(legend.size(), 5);
        QCOMPARE(legend.first(), QStringLiteral("{\\fSimSun;\\C1;<>A1 甲公司}"));
        // The first run's copy is left on disk.
        QVERIFY(QFile::exists(first));
    }

    void cancelledDialog()
    {
        // No path is queued, so the scripted open dialog gives no choice and the run stops with no
        // message, plan or viewer.
        run();
        QCOMPARE(dialogsShown(), 1);
        QVERIFY(messages().isEmpty());
        QVERIFY(gDrawingFile.isEmpty());
        QVERIFY(m_viewer.opened.isEmpty());
    }

    // Each refusal ends the viewer this program started and forgets the plan.
    void refusals_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message");
        // The first row has no drawing number at all.
        QTest::newRow("no number") << QStringLiteral("{\\fSimSun;标题}")
                                   << QStringLiteral("未在展位布置图上定义图号,请在展位布置图上定义图号文本,格式如: "
                                                     "图号:2001样板博览会-1号馆-室内展位");
        QTest::newRow("other fair") << QStringLiteral("图号:秋季展-1号馆-展位") << QStringLiteral("与登录展会名称不符");
        // A blank after the colon already makes the fair name mismatch.
        QTest::newRow("blank after colon") << QStringLiteral("图号: 春季展-1号馆-展位") << QStringLiteral("与登录展会名称不符");
        // A blank inside the activity word gives the unknown-activity message instead.
        QTest::newRow("unknown activity") << QStringLiteral("图号:春季展-1号馆-展 位")
                                          << QStringLiteral("未在展位布置图上定义展位活动,请在展位布置图上定义活动文本,格式如: "
                                                            "图号:2001样板博览会-1号馆-室内展位");
    }
    void refusals()
    {
        QFETCH(QString, number);
        QFETCH(QString, message);
        // The viewer still shows a copy that has become a refused drawing.
        m_viewer.running = true;
        // The refused number is only in the viewer's copy while gDrawingFile names a valid plan,
        // so the refusal can only come from reading the shown copy.
        m_viewer.shown = write(QStringLiteral("copy.dxf"), plan(number));
        gDrawingFile = write(QStringLiteral("plan.dxf"), plan());
        run();
        // A remembered plan means no dialog even though the run is refused.
        QCOMPARE(dialogsShown(), 0);
        QCOMPARE(messages(), QStringList{message});
        QCOMPARE(m_viewer.ended, 1);
        QVERIFY(!m_viewer.running);
        QVERIFY(gDrawingFile.isEmpty());
        QCOMPARE(m_viewer.opened.size(), 0);
    }

    void unreadableFiles_data()
    {
        // Each row is a file the reader cannot take: a DWG header, a binary DXF sentinel and an
        // AC1009 text DXF.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("dwg") << QByteArray("AC1015\0\0\0\0\0\0", 12);
        QTest::newRow("binary dxf") << QByteArray("AutoCAD Binary DXF\r\n\x1a\0", 22);
        QTest::newRow("R12") << plan(kNumber, "AC1009");
    }
    void unreadableFiles()
    {
        QFETCH(QByteArray, bytes);
        const QString path = write(QStringLiteral("bad.dxf"), bytes);
        scriptedDialogs().files.enqueue(path);
        run();
        const QStringList shown = messages();
        QCOMPARE(shown.size(), 1);
        // The prefix is ten characters, so requiring more than path + 10 means a reason follows
        // the path.
        QVERIFY2(shown.first().startsWith(QStringLiteral("不能打开展位布置图：") + path) && shown.first().size() > path.size() + 10,
                 qPrintable(shown.first()));
        QVERIFY(m_viewer.opened.isEmpty());
        QVERIFY(gDrawingFile.isEmpty());
    }

    // The viewer runs but no plan was chosen in this run: told, and the next run asks again.
    void noPlanWhileTheViewerRuns()
    {
        m_viewer.running = true;
        m_viewer.shown = write(QStringLiteral("copy.dxf"), plan());
        // The viewer shows a file but gDrawingFile is empty: no dialog, a cannot-open message, and
        // the viewer is closed.
        run();
        QCOMPARE(dialogsShown(), 0);
        QVERIFY(messages().value(0).startsWith(QStringLiteral("不能打开展位布置图：")));
        QVERIFY(!m_viewer.running);
        scriptedDialogs().clear();
        // With nothing remembered and no viewer running, the next run asks for a plan.
        run();
        QCOMPARE(dialogsShown(), 1);
    }

    // The desktop viewer: started detached, known by its process, ended alone; one the user
    // started on the same file is left running.
    void desktopViewer()
    {
        // A shell script that sleeps 30 seconds stands in as the viewer program, long enough to
        // outlive the checks.
        const QString script = m_dir.filePath(QStringLiteral("viewer"));
        {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nsleep 30\n");
        }
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("FAIRDEX_DRAWING_VIEWER", script.toLocal8Bit());
        // Dropping the installed fake lets drawingViewer() hand out the desktop viewer, after the
        // environment variable naming the script is set.
        setDrawingViewer(nullptr);
        DrawingViewer &viewer = drawingViewer();
        const QString drawing = write(QStringLiteral("x.dxf"), plan());
        QVERIFY(!viewer.isRunning());
        QString reason;
        QVERIFY2(viewer.open(drawing, &reason), qPrintable(reason));
        qint64 foreign = 0;
        // A second copy of the script, started by the test itself on the same drawing, with its
        // pid kept for the check below.
        QVERIFY(QProcess::startDetached(script, {drawing}, QString(), &foreign));
        // Waits, because the detached start can take a moment before the viewer reports running.
        QTRY_VERIFY(viewer.isRunning());
        viewer.close();
        QVERIFY(!viewer.isRunning());
        // The foreign process still has its /proc entry after close, so close ended only the
        // viewer's own process; this check needs Linux.
        QVERIFY(QFile::exists(QStringLiteral("/proc/%1").arg(foreign)));
        ::kill(pid_t(foreign), SIGTERM);
        // Restores the environment and the fake for the tests that follow.
        qunsetenv("FAIRDEX_DRAWING_VIEWER");
        setDrawingViewer(&m_viewer);
    }
};

FX_TEST_MAIN(tst_cmdcad)
#include "tst_cmdcad.moc"
