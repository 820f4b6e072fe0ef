// Files made to freeze the program or exhaust its memory: label templates with a great many
// merges or with merges over the whole sheet, and floor plans with a huge stand text or over the
// size limit. Each is answered, read or refused with its message, in work that grows with what
// the file holds, not with what its merges cover (the benchmark's "crafted-files" measure holds
// them to seconds); a template is also printed on, in a process of its own, within bounds of
// memory and output.
//
// None of these cases touches a database: they run, unchanged, in the SQLite and in the
// PostgreSQL pass of this program.
#include "support/DxfFixture.h"
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/XlsxFixtures.h"

#include "core/drawing/BoothDrawing.h"
#include "core/drawing/DxfDocument.h"
#include "core/workbook/LabelSheet.h"
#include "core/workbook/XlsxReader.h"
#include "invitations/AddressLabels.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

#include <sys/resource.h>
#include <time.h>

using namespace wb;

namespace {

const QString kFair = QStringLiteral("2001样板博览会");

// A hall plan with the drawing number and one stand text as given.
QByteArray planWithStand(const QByteArray &standText)
{
    fxtest::DxfWriter w;
    w.header("AC1021");
    w.mtext(100, 5000, 250, QStringLiteral("{\\fSimSun;图号:2001样板博览会-1号馆-室内展位}").toUtf8());
    w.mtext(1000, 1000, 100, standText);
    return w.finish();
}

// What the program made of a file: read, or refused with the message the user was shown.
struct Answer
{
    bool read = false;
    QString message;
};

struct Case
{
    // Writes the crafted file at the path.
    std::function<void(const QString &path)> write;
    // Hands the file to the program as its user would.
    std::function<Answer(const QString &path)> answer;
    // The file as read: an empty string when it holds what it should, else what is wrong.
    std::function<QString()> check;
};

QByteArray g_bytes; // the bytes the next case writes

void writeBytes(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(g_bytes);
}

Workbook g_book;

// The label command's reading of its template.
Answer readTemplate(const QString &path)
{
    g_book = Workbook();
    scriptedDialogs().clear();
    const bool read = readLabelTemplate(path, g_book);
    return {read, scriptedDialogs().messages().join(u'\n')};
}

booth::Result g_result;

// The booth drawing command: the plan read, then its stands annotated; a plan that cannot be
// read is told as the command tells it.
Answer annotatePlan(const QString &path)
{
    dxf::Document plan;
    QString reason;
    if (!plan.load(path, &reason))
        return {false, booth::cannotOpenMessage(QDir::toNativeSeparators(path), reason)};
    g_result = booth::annotate(plan, kFair, [](const QString &) {
        return std::optional(std::vector<booth::BookedStand>{
            {QStringLiteral("x"), QStringLiteral("1号馆"), QStringLiteral("甲公司"), booth::PaymentState::Settled}});
    });
    return {true, g_result.message};
}

QString expectMerges(int count, const QList<std::pair<CellRange, CellRange>> &at)
{
    const Worksheet &s = g_book.sheet(0); // the template's merges stand on its first sheet
    if (s.merges().size() != count)
        return QStringLiteral("%1 merges, not %2").arg(s.merges().size()).arg(count);
    for (const auto &[cell, merged] : at)
        if (s.mergeAt(cell.firstRow, cell.firstColumn) != merged)
            return QStringLiteral("%1 is in %2, not %3")
                .arg(cell.address(), s.mergeAt(cell.firstRow, cell.firstColumn).address(), merged.address());
    return {};
}

CellRange range(const char *address)
{
    return CellRange::parse(QLatin1String(address));
}

QList<Case> g_cases;

qint64 cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// ---- printing on a crafted label template, in a process of its own

// Set in the environment of the process that prints (FAIRDEX_HOME names the folder holding its
// template): the test program then prints and tells how it went instead of running its tests.
constexpr char kPrintingChild[] = "FAIRDEX_CRAFTED_PRINT";

// The label page of a template (its first sheet made the active one) with these merges in place
// of its own, and with the format of its A1 (bold and boxed) on each of these cells.
QByteArray labelTemplate(const QByteArray &merges, const QStringList &formatted)
{
    auto parts = templateParts();
    for (auto &[name, data] : parts) {
        if (name == QLatin1String("xl/workbook.xml")) {
            data.replace("activeTab=\"1\"", "activeTab=\"0\"");
        } else if (name == QLatin1String("xl/worksheets/sheet1.xml")) {
            data.replace("<mergeCell ref=\"A1:B1\"/>", merges);
            // Row 1 is the template's own; the rows below row 4 come after its last.
            QByteArray rows;
            for (const QString &address : formatted) {
                int row = 0, column = 0;
                parseCellAddress(address, &row, &column);
                const QByteArray cell = "<c r=\"" + address.toLatin1() + "\" s=\"1\"/>";
                if (row == 1)
                    data.replace("<c r=\"B1\" s=\"1\"/></row>", "<c r=\"B1\" s=\"1\"/>" + cell + "</row>");
                else
                    rows += "<row r=\"" + QByteArray::number(row) + "\">" + cell + "</row>";
            }
            data.replace("</sheetData>", rows + "</sheetData>");
        }
    }
    return makeZip(parts, true);
}

// The label page of labelTemplate() with these <col> entries in place of its own, and one
// text of the longest length a cell holds shared by so many cells below the page block.
QByteArray labelTemplateOfWork(const QByteArray &cols, int longCells)
{
    auto parts = templateParts();
    for (auto &[name, data] : parts) {
        if (name == QLatin1String("xl/workbook.xml")) {
            data.replace("activeTab=\"1\"", "activeTab=\"0\"");
        } else if (name == QLatin1String("xl/sharedStrings.xml")) {
            data.replace("</sst>", "<si><t>" + QByteArray(32767, 'w') + "</t></si></sst>");
        } else if (name == QLatin1String("xl/worksheets/sheet1.xml")) {
            if (!cols.isEmpty()) {
                const qsizetype from = data.indexOf("<cols>"), to = data.indexOf("</cols>") + 7;
                data.replace(from, to - from, cols);
            }
            QByteArray rows;
            for (int i = 0; i < longCells; ++i) {
                const QByteArray row = QByteArray::number(100 + i / 10);
                if (i % 10 == 0)
                    rows += "<row r=\"" + row + "\">";
                rows += "<c r=\"" + QByteArray(1, char('A' + i % 10)) + row + "\" t=\"s\"><v>3</v></c>";
                if (i % 10 == 9 || i + 1 == longCells)
                    rows += "</row>";
            }
            data.replace("</sheetData>", rows + "</sheetData>");
        }
    }
    return makeZip(parts, true);
}

qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

constexpr int kLabels = 40; // three pages
// Three pages of labels on a template are some kilobytes, and each merge of the template adds
// less than one more; a print that wrote out the cells a merge or a column entry covers (a
// single row of the sheet's width is 16,384) would be far past this.
constexpr qint64 kMostFileBytes = 256 * 1024;
constexpr qint64 kMostBytesPerMerge = 1024;

// The printing process: the address labels on the template of its home, as the invitation
// window prints them. Tells on its standard output, tab-separated: the file written (empty when
// none was), the processor time and the growth of its peak memory (kB) while it printed, and
// what the user was told.
int printLabels()
{
    fxtest::installSeams();
    QStandardPaths::setTestModeEnabled(true);
    ShownWorkbooks shown;
    QVector<AddressLabel> labels;
    for (int i = 0; i < kLabels; ++i)
        labels.append({QStringLiteral("1000%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("北京市东路%1号").arg(i),
                       QStringLiteral("单位%1").arg(i), QVariant()});
    // The peak is measured from here (the kernel resets it on this write).
    QFile peak(QStringLiteral("/proc/self/clear_refs"));
    if (peak.open(QIODevice::WriteOnly))
        peak.write("5");
    peak.close();
    const qint64 before = statusKb("VmRSS:");
    const qint64 started = cpuMs();
    const bool printed = printAddressLabels(labels);
    const qint64 ms = cpuMs() - started;
    const qint64 grown = statusKb("VmHWM:") - before;
    QTextStream(stdout) << (printed ? shown.files.value(0) : QString()) << '\t' << ms << '\t' << grown << '\t'
                        << scriptedDialogs().messages().join(u' ') << '\n';
    return 0;
}

} // namespace

class TestCraftedFiles : public FxTestCase
{
    Q_OBJECT

private slots:
    // What each costs is the benchmark's "crafted-files" measure; here, that each is answered
    // and read as it should be.
    void answered_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("messageHolds");
        g_cases.clear();
        const auto add = [](const char *name, Case c, bool read, const QString &messageHolds) {
            g_cases.append(std::move(c));
            QTest::newRow(name) << int(g_cases.size() - 1) << read << messageHolds;
        };

        // One merge as tall as the sheet, then 200,000 small ones below its top: a lookup must
        // not walk every merge because one is tall.
        add("template: sheet-tall merge, then 200,000 merges",
            {[](const QString &path) {
                 g_bytes = templateWithMerges([](QByteArray &m) {
                     m += "<mergeCell ref=\"Z1:Z1048576\"/>";
                     for (int r = 1; r <= 200000; ++r)
                         mergeRow(m, "A", "B", r);
                 });
                 writeBytes(path);
             },
             readTemplate,
             [] {
                 return expectMerges(200001, {{range("Z77"), range("Z1:Z1048576")},
                                              {range("B150000"), range("A150000:B150000")},
                                              {range("C5"), CellRange()}});
             }},
            true, QString());

        // 200,000 merges, then 200,000 that each overlap one of them and take it in.
        add("template: 200,000 merges, then 200,000 overlapping them",
            {[](const QString &path) {
                 g_bytes = templateWithMerges([](QByteArray &m) {
                     for (int r = 1; r <= 200000; ++r)
                         mergeRow(m, "A", "B", r);
                     for (int r = 1; r <= 200000; ++r)
                         mergeRow(m, "B", "C", r);
                 });
                 writeBytes(path);
             },
             readTemplate,
             [] {
                 const QString wrong = expectMerges(200000, {{range("A7"), range("A7:C7")},
                                                             {range("C200000"), range("A200000:C200000")}});
                 if (!wrong.isEmpty())
                     return wrong;
                 // In the order the surviving merges were made.
                 const QVector<CellRange> &m = g_book.sheet(0).merges();
                 return m.first() == range("A1:C1") && m.last() == range("A200000:C200000")
                     ? QString()
                     : QStringLiteral("merges out of order: %1 … %2").arg(m.first().address(), m.last().address());
             }},
            true, QString());

        // 60,000 pairs: a merge, then one overlapping it, and so on.
        add("template: 60,000 overlapping pairs",
            {[](const QString &path) {
                 g_bytes = templateWithMerges([](QByteArray &m) {
                     for (int r = 1; r <= 60000; ++r) {
                         mergeRow(m, "A", "B", r);
                         mergeRow(m, "B", "D", r);
                     }
                 });
                 writeBytes(path);
             },
             readTemplate,
             [] { return expectMerges(60000, {{range("B60000"), range("A60000:D60000")}}); }},
            true, QString());

        // A stand text of a million "(" that still ends in a booked code: found and coloured.
        add("plan: stand text of 1,000,000 \"(\"",
            {[](const QString &path) {
                 g_bytes = planWithStand("{\\fSimSun;" + QByteArray(1000000, '(') + "x)}");
                 writeBytes(path);
             },
             annotatePlan,
             [] {
                 return g_result.standsReset == 1 && g_result.legendLines == 1
                     ? QString()
                     : QStringLiteral("%1 stands, %2 legend lines").arg(g_result.standsReset).arg(g_result.legendLines);
             }},
            true, QStringLiteral("已打开/刷新 展位布置图"));

        // A well-formed plan one byte over the limit: refused before it is read, the file named.
        add("plan: just over the size limit",
            {[](const QString &path) {
                 g_bytes = planWithStand("{\\fSimSun;(x)}");
                 const QByteArray end = g_bytes.mid(g_bytes.lastIndexOf("  0\nENDSEC"));
                 g_bytes.chop(end.size());
                 const QByteArray point = "  0\nPOINT\n  8\n0\n 10\n0.0\n 20\n0.0\n";
                 const qint64 room = dxf::Document::kMaxFileSize + 1 - g_bytes.size() - end.size();
                 g_bytes += point.repeated(room / point.size() - 1);
                 const qint64 left = room % point.size() + point.size();
                 g_bytes += "999\n" + QByteArray(left - 5, 'c') + '\n'; // a comment makes up the size
                 g_bytes += end;
                 writeBytes(path);
                 g_bytes.clear();
             },
             annotatePlan,
             [] { return QString(); }},
            false, QStringLiteral("（文件大于 64 MB，不是展位布置图）"));
    }

    // Templates whose merges reach over the sheet, printed on in a process of their own: the
    // labels are written within a few hundred MB and to a file of their size, the merge kept,
    // and the process lives to tell it. The process may not take more than 60 s of processor time or (outside the
    // sanitizers' build, which reserves far more address space) 3 GB: it is stopped, not the
    // machine.
    void labelTemplatePrintsWithinBounds_data()
    {
        QTest::addColumn<QByteArray>("merges");
        QTest::addColumn<QStringList>("formatted");
        QTest::addColumn<QString>("kept"); // a merge the printed sheet holds, if any
        const QByteArray wholeSheet = "<mergeCell ref=\"AA1:XFD1048576\"/>";
        QTest::newRow("whole-sheet merge, formatted") << wholeSheet << QStringList{QStringLiteral("AA1")} << "AA1:XFD1048576";
        QTest::newRow("whole-sheet merge, not formatted") << wholeSheet << QStringList() << "AA1:XFD1048576";
        // Over the label block too: the pasting of the second page undoes it.
        QTest::newRow("whole-sheet merge over the labels, formatted")
            << QByteArray("<mergeCell ref=\"A1:XFD1048576\"/>") << QStringList() << QString(); // A1 is bold and boxed
        QTest::newRow("tall wide merge, formatted")
            << QByteArray("<mergeCell ref=\"AA1:AZ1048576\"/>") << QStringList{QStringLiteral("AA1")} << "AA1:AZ1048576";
        // Each merge alone is one row's width; together they are 33 million cells.
        QByteArray rows;
        QStringList firsts;
        for (int r = 100; r < 2100; ++r) {
            mergeRow(rows, "A", "XFD", r);
            firsts << QStringLiteral("A%1").arg(r);
        }
        QTest::newRow("2,000 sheet-wide rows merged, formatted") << rows << firsts << "A2099:XFD2099";
    }
    void labelTemplatePrintsWithinBounds()
    {
        QFETCH(QByteArray, merges);
        QFETCH(QStringList, formatted);
        QFETCH(QString, kept);
        QString file, told;
        printInChild(labelTemplate(merges, formatted), &file, &told, int(merges.count("<mergeCell")));
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(!file.isEmpty(), qPrintable(told));

        const QString wrong = malformedXmlPart(file);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        Workbook back;
        QString error;
        QVERIFY2(readXlsx(file, back, &error), qPrintable(error));
        const Worksheet &labels = back.activeSheet();
        if (!kept.isEmpty()) {
            const CellRange merged = CellRange::parse(kept);
            QCOMPARE(labels.mergeAt(merged.lastRow, merged.lastColumn), merged);
        }
        // The first and the last label, on the first and the third page.
        QCOMPARE(labels.text(1, 1), QStringLiteral("100000"));
        QCOMPARE(labels.text(LabelSheet::firstRow(kLabels - 1) + 2, 4), QStringLiteral("单位%1").arg(kLabels - 1));
        QCOMPARE(labels.mergeAt(LabelSheet::firstRow(kLabels - 1) + 2, 5), CellRange(LabelSheet::firstRow(kLabels - 1) + 2, 4, LabelSheet::firstRow(kLabels - 1) + 2, 5));
    }

    // Templates that would make the print's work grow out of proportion to what it prints:
    // <col> entries each over the whole width (read as ranges, each column set once), and one
    // long shared text in many cells (what the document would write is reckoned before any of
    // the work, and a template past the bound is refused with a message). Printed in a
    // process of its own, held to the same processor time and memory.
    void labelTemplateWorkBounded_data()
    {
        QTest::addColumn<QByteArray>("cols");
        QTest::addColumn<int>("longCells");
        QTest::addColumn<bool>("printed");
        QByteArray wide = "<cols>";
        for (int i = 0; i < 300; ++i)
            wide += "<col min=\"1\" max=\"16384\" width=\"" + QByteArray::number(8 + i % 7) + "\" customWidth=\"1\"/>";
        wide += "<col min=\"1\" max=\"2\" width=\"20.7109375\" customWidth=\"true\"/></cols>";
        QTest::newRow("300 whole-width column entries") << wide << 0 << true;
        QTest::newRow("a 32,767-character text in 100 cells") << QByteArray() << 100 << true;
        QTest::newRow("a 32,767-character text in 3,000 cells") << QByteArray() << 3000 << false;
    }
    void labelTemplateWorkBounded()
    {
        QFETCH(QByteArray, cols);
        QFETCH(int, longCells);
        QFETCH(bool, printed);
        QString file, told;
        printInChild(labelTemplateOfWork(cols, longCells), &file, &told);
        if (QTest::currentTestFailed())
            return;
        if (!printed) {
            QVERIFY2(file.isEmpty(), qPrintable(file));
            QVERIFY2(told.startsWith(QStringLiteral("模板文件内容太多，不能打印：")), qPrintable(told));
            return;
        }
        QVERIFY2(!file.isEmpty(), qPrintable(told));
        Workbook back;
        QString error;
        QVERIFY2(readXlsx(file, back, &error), qPrintable(error));
        const Worksheet &labels = back.activeSheet();
        QCOMPARE(labels.text(1, 1), QStringLiteral("100000"));
        if (!cols.isEmpty()) // the last whole-width entry, past the columns the labels size
            QVERIFY2(labels.columnWidths().contains(16384) && labels.columnWidth(16384) == labels.columnWidth(100),
                     qPrintable(QString::number(labels.columnWidth(16384))));
        if (longCells > 0)
            QCOMPARE(labels.text(100 + (longCells - 1) / 10, 1 + (longCells - 1) % 10), QString(32767, u'w'));
    }

private:
    // Prints the address labels on the template in a process of its own, as the invitation
    // window prints them, and checks that it ended well within its processor time and memory:
    // *file the workbook written (empty when none was), *told what the user was told.
    void printInChild(const QByteArray &templateBytes, QString *file, QString *told, int merges = 1)
    {
        QTemporaryDir home;
        QFile templ(home.filePath(QStringLiteral("Invite.xlsx")));
        QVERIFY(templ.open(QIODevice::WriteOnly));
        templ.write(templateBytes);
        templ.close();

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FAIRDEX_HOME"), home.path());
        env.insert(QLatin1String(kPrintingChild), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setChildProcessModifier([] {
            const rlimit cpu{60, 60};
            setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__)
            const rlimit memory{rlim_t(3) << 30, rlim_t(3) << 30};
            setrlimit(RLIMIT_AS, &memory);
#endif
        });
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(600000));
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        const QString complaints = QString::fromUtf8(child.readAllStandardError()).right(2000);
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(QStringLiteral("the printing process ended: %1 %2\n%3")
                                .arg(child.exitStatus() == QProcess::NormalExit ? QStringLiteral("exit") : QStringLiteral("crash"))
                                .arg(child.exitCode())
                                .arg(complaints)));
        // The first field is empty when nothing was written: only the line's end goes.
        const QStringList fields = output.section(u'\n', 0, 0).split(u'\t');
        QVERIFY2(fields.size() >= 3, qPrintable(output));
        *file = fields.at(0);
        *told = fields.value(3);
        const qint64 ms = fields.at(1).toLongLong(), grownKb = fields.at(2).toLongLong();
        qInfo("printed in %lld ms of processor time, peak memory up %lld MB", ms, grownKb / 1024);
        // The work grows with the labels printed, not with the cells a merge or an entry of the
        // template covers: the file written stays the size of its labels.
        if (!file->isEmpty()) {
            const qint64 bytes = QFileInfo(*file).size();
            qInfo("wrote %lld bytes", bytes);
            QVERIFY2(bytes > 0 && bytes < kMostFileBytes + kMostBytesPerMerge * merges,
                     qPrintable(QStringLiteral("%1 bytes for %2 merges").arg(bytes).arg(merges)));
        }
#if defined(__SANITIZE_ADDRESS__)
        constexpr qint64 kMostKb = 1200 * 1024; // its quarantine and shadow memory come on top
#else
        constexpr qint64 kMostKb = 300 * 1024;
#endif
        QVERIFY2(grownKb < kMostKb, qPrintable(QStringLiteral("peak memory up %1 MB").arg(grownKb / 1024)));
    }

private slots:

    void answered()
    {
        QFETCH(int, index);
        QFETCH(bool, read);
        QFETCH(QString, messageHolds);
        const Case &c = g_cases.at(index);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("crafted"));
        c.write(path);
        QVERIFY(QFileInfo(path).size() > 0);

        const Answer answer = c.answer(path);
        QCOMPARE(answer.read, read);
        QVERIFY2(answer.message.contains(messageHolds), qPrintable(answer.message));
        if (!read)
            QVERIFY2(answer.message.contains(QDir::toNativeSeparators(path)), qPrintable(answer.message));
        const QString wrong = c.check();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The reader's wall-clock backstop is lifted: on a build sharing its cores, instrumented or not, the
    // wall says more about the neighbours than about the reader, and these cases are about what
    // is read, not how fast.
    wb::setReadTimeLimit(600000);
    if (qEnvironmentVariableIsSet(kPrintingChild))
        return printLabels();
    if (!fxtest::engineAvailable())
        return 77;
    fxtest::installSeams();
    TestCraftedFiles tc;
    return fxtest::finish(QTest::qExec(&tc, argc, argv));
}
#include "tst_craftedfiles.moc"
