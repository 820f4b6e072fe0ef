// Files made to freeze the program: label templates with a great many merges, merges over the
// whole sheet, a sheet of column entries each over the whole width, a hall plan with a huge
// stand text. The tests hold what each reads as, and that the work grows with what the file
// holds; here each is held to the seconds a user waits for it. Processor time of this process,
// the best of three runs: the neighbours of a busy machine do not lengthen it.
#include "Bench.h"
#include "support/DxfFixture.h"
#include "support/XlsxFixtures.h"

#include "core/drawing/BoothDrawing.h"
#include "core/drawing/DxfDocument.h"
#include "core/workbook/LabelSheet.h"
#include "core/workbook/XlsxReader.h"
#include "core/workbook/XlsxWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

#include <time.h>

namespace {

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + t.tv_nsec / 1e6;
}

// The best processor time of three runs of the work; false from the work ends the measure.
double bestCpuMs(const std::function<bool()> &work)
{
    double best = qInf();
    for (int run = 0; run < 3; ++run) {
        const double started = cpuMs();
        if (!work())
            return qInf();
        best = qMin(best, cpuMs() - started);
    }
    return best;
}

void measureTemplate(const char *what, const char *engine, const std::function<void(QByteArray &)> &addMerges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Invite.xlsx"));
    const QString measure = QStringLiteral("label template of %1, read (CPU) vs 3 s").arg(QString::fromUtf8(what));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(templateWithMerges(addMerges)) <= 0) {
        benchNotRun(engine, measure + QStringLiteral(": the template could not be written"));
        return;
    }
    f.close();
    const double ms = bestCpuMs([&] {
        wb::Workbook book;
        return wb::readLabelTemplate(path, book);
    });
    benchMeasureIn("ms", qPrintable(measure), engine, ms, 3000, 1.0);
}

void benchCraftedFiles(const char *engine)
{
    if (QByteArray(engine) != "sqlite") // no database: once is enough
        return;

    // A merge lookup must not walk every merge because one is tall, nor every earlier merge
    // when a new one overlaps.
    measureTemplate("a sheet-tall merge and 200,000 below its top", engine, [](QByteArray &m) {
        m += "<mergeCell ref=\"Z1:Z1048576\"/>";
        for (int r = 1; r <= 200000; ++r)
            mergeRow(m, "A", "B", r);
    });
    measureTemplate("200,000 merges and 200,000 overlapping them", engine, [](QByteArray &m) {
        for (int r = 1; r <= 200000; ++r)
            mergeRow(m, "A", "B", r);
        for (int r = 1; r <= 200000; ++r)
            mergeRow(m, "B", "C", r);
    });
    measureTemplate("60,000 overlapping pairs", engine, [](QByteArray &m) {
        for (int r = 1; r <= 60000; ++r) {
            mergeRow(m, "A", "B", r);
            mergeRow(m, "B", "D", r);
        }
    });

    // Column entries each over the whole width: each costs its own reading, not one step per
    // column it covers.
    {
        auto parts = templateParts();
        QByteArray &sheet = parts[6].second;
        QByteArray entries;
        for (int i = 0; i < 20000; ++i)
            entries += "<col min=\"1\" max=\"16384\" width=\"" + QByteArray::number(5 + i % 11) + "\" customWidth=\"1\"/>";
        const qsizetype from = sheet.indexOf("<cols>"), to = sheet.indexOf("</cols>");
        sheet.replace(from + 6, to - from - 6, entries);
        const QByteArray bytes = makeZip(parts, true);
        const double ms = bestCpuMs([&] {
            wb::Workbook book;
            return wb::readXlsxBytes(bytes, book);
        });
        benchMeasureIn("ms", "sheet of 20,000 whole-width column entries, read (CPU) vs 1 s", engine, ms, 1000, 1.0);
    }

    // Merges over the whole sheet, written and read back: the work of the merge, not of the
    // 17 billion cells it covers.
    {
        wb::Workbook book;
        wb::Worksheet &s = book.activeSheet();
        s.setText(1, 1, QStringLiteral("x"));
        s.setBold(wb::CellRange(1, 1));
        s.drawThinBorders(wb::CellRange(1, 1));
        s.merge(wb::CellRange(1, 1, wb::kMaxRows, wb::kMaxColumns));
        const double ms = bestCpuMs([&] {
            wb::Workbook back;
            return writeAndReadBack(book, QStringLiteral("merges.xlsx"), &back);
        });
        benchMeasureIn("ms", "whole-sheet merge, formatted, written and read (CPU) vs 3 s", engine, ms, 3000, 1.0);
    }
    {
        wb::Workbook book;
        wb::Worksheet &s = book.activeSheet();
        for (int row = 1; row <= 65536; ++row) {
            s.setText(row, 1, QStringLiteral("x"));
            s.merge(wb::CellRange(row, 1, row, 2));
        }
        const double ms = bestCpuMs([&] {
            wb::Workbook back;
            return writeAndReadBack(book, QStringLiteral("merges.xlsx"), &back);
        });
        benchMeasureIn("ms", "65,536 merges, written and read (CPU) vs 3 s", engine, ms, 3000, 1.0);
    }

    // A stand text of a million "(" that still ends in a booked code: found and coloured.
    {
        fxtest::DxfWriter w;
        w.header("AC1021");
        w.mtext(100, 5000, 250, QStringLiteral("{\\fSimSun;图号:2001样板博览会-1号馆-室内展位}").toUtf8());
        w.mtext(1000, 1000, 100, "{\\fSimSun;" + QByteArray(1000000, '(') + "x)}");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plan.dxf"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(w.finish()) <= 0) {
            benchNotRun(engine, QStringLiteral("the hall plan could not be written"));
            return;
        }
        f.close();
        const double ms = bestCpuMs([&] {
            dxf::Document plan;
            QString reason;
            if (!plan.load(path, &reason))
                return false;
            const booth::Result result =
                booth::annotate(plan, QStringLiteral("2001样板博览会"), [](const QString &) {
                    return std::optional(std::vector<booth::BookedStand>{
                        {QStringLiteral("x"), QStringLiteral("1号馆"), QStringLiteral("甲公司"), booth::PaymentState::Settled}});
                });
            return result.standsReset == 1;
        });
        benchMeasureIn("ms", "hall plan with a stand text of 1,000,000 \"(\", annotated (CPU) vs 1 s", engine, ms, 1000, 1.0);
    }
}

} // namespace

FAIRDEX_BENCH("crafted-files", benchCraftedFiles);
