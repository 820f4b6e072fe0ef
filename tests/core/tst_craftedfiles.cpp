// Files made to freeze the program or exhaust its memory: label templates with a great many
// merges and floor plans with a huge stand text or over the size limit. Each is answered, read
// or refused with its message, within seconds.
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

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <time.h>

using namespace wb;

namespace {

// A label template whose sheet carries these merges, in this order, in place of its own.
QByteArray templateWithMerges(const std::function<void(QByteArray &)> &addMerges)
{
    auto parts = templateParts();
    QByteArray merges;
    addMerges(merges);
    for (auto &[name, data] : parts)
        if (name == QLatin1String("xl/worksheets/sheet1.xml"))
            data.replace("<mergeCell ref=\"A1:B1\"/>", merges);
    return makeZip(parts, true);
}

void mergeRow(QByteArray &out, const char *first, const char *last, int row)
{
    out += "<mergeCell ref=\"";
    out += first + QByteArray::number(row) + ':' + last + QByteArray::number(row);
    out += "\"/>";
}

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

} // namespace

class TestCraftedFiles : public FxTestCase
{
    Q_OBJECT

private slots:
    void answeredInSeconds_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("messageHolds");
        QTest::addColumn<int>("withinMs");
        g_cases.clear();
        const auto add = [](const char *name, Case c, bool read, const QString &messageHolds, int withinMs) {
            g_cases.append(std::move(c));
            QTest::newRow(name) << int(g_cases.size() - 1) << read << messageHolds << withinMs;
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
            true, QString(), 3000);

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
            true, QString(), 3000);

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
            true, QString(), 3000);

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
            true, QStringLiteral("已打开/刷新 展位布置图"), 1000);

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
            false, QStringLiteral("（文件大于 64 MB，不是展位布置图）"), 1000);
    }

    void answeredInSeconds()
    {
        QFETCH(int, index);
        QFETCH(bool, read);
        QFETCH(QString, messageHolds);
        QFETCH(int, withinMs);
        const Case &c = g_cases.at(index);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("crafted"));
        c.write(path);
        QVERIFY(QFileInfo(path).size() > 0);

        // The bound is on the processor time the answer took: on a busy build machine the clock
        // on the wall says more about the neighbours than about the reader.
        QElapsedTimer wall;
        wall.start();
        const qint64 before = cpuMs();
        const Answer answer = c.answer(path);
        const qint64 ms = cpuMs() - before;
        qInfo("answered in %lld ms of processor time (%lld ms on the wall)", ms, wall.elapsed());
        QVERIFY2(ms < withinMs * fxtest::kSlowdown, qPrintable(QStringLiteral("answered in %1 ms of processor time (%2 ms on the wall)")
                                               .arg(ms).arg(wall.elapsed())));
        QCOMPARE(answer.read, read);
        QVERIFY2(answer.message.contains(messageHolds), qPrintable(answer.message));
        if (!read)
            QVERIFY2(answer.message.contains(QDir::toNativeSeparators(path)), qPrintable(answer.message));
        const QString wrong = c.check();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
};

FX_TEST_MAIN(TestCraftedFiles)
#include "tst_craftedfiles.moc"
