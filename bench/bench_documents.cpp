// Times the document layers without a database: a hall plan of 2,000 stands among 20,000 other
// entities loaded, annotated and written, beside its plain load and write; and a workbook of
// 50,000 rows written and read back.
#include "Bench.h"

#include "core/drawing/BoothDrawing.h"
#include "core/drawing/DxfDocument.h"
#include "core/workbook/XlsxReader.h"
#include "core/workbook/XlsxWriter.h"
#include "support/DxfFixture.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QByteArray hallPlan(int stands, int others)
{
    fxtest::DxfWriter w;
    w.header("AC1024");
    w.mtext(0, 100000, 100, QStringLiteral("{\\fSimSun;图号:2001样板博览会-1号馆-室内展位}").toUtf8());
    const int every = qMax(1, others / qMax(1, stands));
    int stand = 0;
    for (int i = 0; i < others; ++i) {
        w.line(i, 0, i, 100);
        if (i % every == 0 && stand < stands) {
            w.mtext(i, 500, 100, QStringLiteral("{\\fSimSun;展位(S%1)}").arg(stand).toUtf8());
            ++stand;
        }
    }
    return w.finish();
}

void benchDrawing(const char *engine)
{
    if (QByteArray(engine) != "sqlite") // no database: once is enough
        return;
    constexpr int kStands = 2000, kOthers = 20000;
    const QByteArray plan = hallPlan(kStands, kOthers);
    std::vector<booth::BookedStand> booked;
    for (int i = 0; i < kStands; ++i)
        booked.push_back({QStringLiteral("S%1").arg(i), QStringLiteral("1号馆"), QStringLiteral("单位%1").arg(i),
                          booth::PaymentState(i % 3)});

    // The best of seven runs of each, so a busy machine does not decide the ratio.
    double plainMs = 1e9, annotateMs = 1e9;
    QByteArray same;
    dxf::Document plain;
    booth::Result r;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer t;
        t.start();
        plain.loadBytes(plan);
        same = plain.toBytes();
        plainMs = qMin(plainMs, t.nsecsElapsed() / 1e6);

        t.restart();
        dxf::Document doc;
        doc.loadBytes(plan);
        r = booth::annotate(doc, QStringLiteral("2001样板博览会"), [&](const QString &) { return std::optional(booked); });
        const QByteArray written = doc.toBytes();
        annotateMs = qMin(annotateMs, t.nsecsElapsed() / 1e6);
    }
    std::printf("drawing: %d entities, %d stands: plain load+write %.1f ms (%s), load+annotate+write %.1f ms "
                "(%d legend lines), ratio %.2f\n",
                plain.count(), kStands, plainMs, same == plan ? "same bytes" : "BYTES DIFFER", annotateMs,
                r.legendLines, annotateMs / plainMs);
}

void benchWorkbook(const char *engine)
{
    if (QByteArray(engine) != "sqlite")
        return;
    constexpr int kRows = 50000;
    wb::Workbook book;
    wb::Worksheet &s = book.sheet(0);
    for (int r = 1; r <= kRows; ++r) {
        s.setText(r, 1, QStringLiteral("单位%1").arg(r));
        s.setText(r, 2, QStringLiteral("地址 %1 号").arg(r));
        s.setNumber(r, 3, r * 1.25);
        s.setDate(r, 4, QDate(2024, 1, 1).addDays(r % 365));
        s.setBool(r, 5, r % 2);
    }
    s.setNumberFormat(wb::CellRange(1, 3, kRows, 3), QStringLiteral("##,###.00"));
    s.drawThinBorders(wb::CellRange(1, 1, kRows, 5));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.xlsx"));
    QElapsedTimer t;
    t.start();
    wb::writeXlsx(book, path);
    const double writeMs = t.nsecsElapsed() / 1e6;
    t.restart();
    wb::Workbook back;
    QString error;
    const bool ok = wb::readXlsx(path, back, &error);
    const double readMs = t.nsecsElapsed() / 1e6;
    std::printf("workbook: %d rows x 5 columns: write %.1f ms, read %.1f ms%s\n", kRows, writeMs, readMs,
                ok ? "" : qPrintable(QStringLiteral(" (read failed: %1)").arg(error)));
}

} // namespace

FAIRDEX_BENCH("drawing", benchDrawing);
FAIRDEX_BENCH("workbook-file", benchWorkbook);
