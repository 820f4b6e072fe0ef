// Times the documents: the payment reminders and the catalogue sheet of 5,000 participants,
// each beside the C fetch of its data plus a raw libxlsxwriter write of the same cells; a hall
// plan of 2,000 stands among 20,000 other entities loaded, annotated and written, beside its
// plain load and write, each first in a fresh process; and a workbook of 50,000 rows written
// and read back.
#include "Bench.h"
#include "BenchData.h"
#include "BenchSql.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include "activities/documents/Documents.h"
#include "core/BaseMdl.h"
#include "core/Sql.h"
#include "core/workbook/Application.h"

#include "core/drawing/BoothDrawing.h"
#include "core/drawing/DxfDocument.h"
#include "core/workbook/XlsxReader.h"
#include "core/workbook/XlsxWriter.h"
#include "support/DxfFixture.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QFile>
#include <QStandardPaths>

#include <xlsxwriter.h>

#include <cstdio>

namespace {
using bench::ms;
using bench::numbers;
using bench::pad;

constexpr int kParticipants = 5000;

// 5,000 participants of fair 0001, each with an English name, an address, a description, two
// people (the first the leader) and three activities, one of them partly paid: all owe.
bool buildFair(bool pg)
{
    // The company ID for each value of g, built by pad the same way on both engines, is reused
    // below for faircompany and receivedetail, so every table joins on the same key text.
    const QString id = pad(pg, "g", 10);
    // Each numbered step is the text from numbers for that many rows followed by an INSERT that
    // reads g from s. In people, pairs of g share a company: g = 1 and 2 give company 1, g = 3 and
    // 4 give company 2, and the odd g of each pair is the leader. In companyactive, g = 4 gives
    // company 2 with activity class 1, padded to "01".
    const QStringList steps = {
        numbers(kParticipants)
            + QStringLiteral("INSERT INTO Company (CompanyID, CompanyName, EngName, Address, PostCode, Email, IP, Operation) "
                             "SELECT %1, '参展单位' || g, 'Exhibitor ' || g, '某市某路' || g || '号', '100000', "
                             "'c' || g || '@example.com', 'www.example.com', '机械设备与零部件的生产和销售' FROM s")
                  .arg(id),
        numbers(2 * kParticipants)
            + QStringLiteral("INSERT INTO people (CompanyID, PeopleID, PeopleName, OfficeTel, Fax, Isleader) "
                             "SELECT %1, %2, '联系人' || g, '010-' || g, '010-9' || g, g % 2 = 1 FROM s")
                  .arg(pad(pg, "(g + 1) / 2", 10), pad(pg, "g", 10)),
        QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES ('0001', '春季展')"),
        QStringLiteral("INSERT INTO ActiveClass (ActiveClassID, ActiveClassName, Limited) VALUES ('01', '展位', FALSE), "
                       "('02', '广告', TRUE), ('03', '会刊', FALSE)"),
        numbers(kParticipants)
            + QStringLiteral("INSERT INTO faircompany (FairCompanyID, CompanyID, FairID) SELECT %1 || '0001', %1, '0001' FROM s").arg(id),
        numbers(3 * kParticipants)
            + QStringLiteral("INSERT INTO companyactive (CompanyActiveID, ActiveClassID, FairCompanyID, IsCharge, ShouldReceive, "
                             "AlreadyReceive, Operator) SELECT %1 || '0001' || %2, %2, %1 || '0001', TRUE, 1234.5, 0, '01' FROM s")
                  .arg(pad(pg, "(g - 1) / 3 + 1", 10), pad(pg, "(g - 1) % 3 + 1", 2)),
        numbers(kParticipants)
            + QStringLiteral("INSERT INTO receivedetail (ReceiveDetailID, ReceiveID, CompanyActiveID, MinusShould, FactReceive) "
                             "SELECT %1 || '000101' || '01', %1 || '0001' || '0001', %1 || '000101', 500, 500 FROM s")
                  .arg(id),
    };
    // The steps run in order because later rows name IDs made by earlier ones; the first failure
    // reports the database's error, marks the engine not run and stops.
    for (const QString &sql : steps) {
        const SqlResult r = execSql(dataConnection(), sql);
        if (!r) {
            benchNotRun(pg ? "pg" : "sqlite", QStringLiteral("setup failed: ") + r.errorText());
            return false;
        }
    }
    // ANALYZE runs only on PostgreSQL, after all rows exist, and its result is not checked.
    if (pg)
        execSql(dataConnection(), QStringLiteral("ANALYZE"));
    return true;
}

// The cells of a workbook file written again with libxlsxwriter alone: values only, no formats.
double rawWrite(const QString &path)
{
    // The file is read back first so that only the libxlsxwriter write below is timed; a file that
    // cannot be read gives -1.
    wb::Workbook book;
    if (!wb::readXlsx(path, book))
        return -1;
    const QString out = path + QStringLiteral(".raw.xlsx");
    QElapsedTimer t;
    t.start();
    lxw_workbook *w = workbook_new(QFile::encodeName(out).constData());
    for (int i = 0; i < book.sheetCount(); ++i) {
        const wb::Worksheet &s = book.sheet(i);
        lxw_worksheet *ws = workbook_add_worksheet(w, s.name().toUtf8().constData());
        // Rows and columns here start at 1 and libxlsxwriter's start at 0, so row 1, column 1
        // becomes cell (0, 0). Only number and text cells are written; every other cell type is
        // skipped.
        s.forEachCell([&](int row, int column, const wb::Cell &c) {
            if (c.type == wb::CellType::Number)
                worksheet_write_number(ws, lxw_row_t(row - 1), lxw_col_t(column - 1), c.value.toDouble(), nullptr);
            else if (c.type == wb::CellType::Text)
                worksheet_write_string(ws, lxw_row_t(row - 1), lxw_col_t(column - 1), c.value.toString().toUtf8().constData(), nullptr);
        });
    }
    workbook_close(w);
    const double elapsed = ms(t);
    // The raw copy is removed once timed, so it never lands beside the user's files.
    QFile::remove(out);
    return elapsed;
}

// Each document is timed on its own against a baseline: the raw C fetch of its data plus rawWrite
// of the file the document produced.
void benchParticipantDocuments(const char *engine)
{
    bool pg = false;
    const std::unique_ptr<TestDb> testDb = bench::openDatabase(engine, &pg);
    if (!testDb)
        return;
    if (!buildFair(pg))
        return;
    // The files are written as for the user, but nothing opens them.
    setLauncher(&recordingLauncher());
    QStandardPaths::setTestModeEnabled(true);
    // Fair 0001 and its name match the FairInfo row that buildFair inserted.
    gFairID = QStringLiteral("0001");
    gFairName = QStringLiteral("春季展");
    gLoginDate = QDate(2026, 5, 1);
    QVector<documents::Participant> participants;
    for (int g = 1; g <= kParticipants; ++g)
        participants.append({QStringLiteral("%1").arg(g, 10, 10, QLatin1Char('0')), QStringLiteral("参展单位%1").arg(g)});
    QString written;
    // The observer records the path of each workbook written, so report must run right after its
    // document, before the next one replaces the path.
    wb::setWorkbookObserver([&](const wb::Workbook &, const QString &path) { written = path; });

    const auto report = [&](const char *what, double took, double fetch) {
        const double write = rawWrite(written);
        benchMeasure(qPrintable(QStringLiteral("%1 of 5,000 participants").arg(QString::fromUtf8(what))), engine, took,
                     fetch + write, 2.0);
        QFile::remove(written);
    };
    QElapsedTimer t;
    t.start();
    documents::Reminders(participants);
    const double reminders = ms(t);
    report("reminders", reminders,
           bench::raw({{QStringLiteral("SELECT a.*, t.ActiveClassName, (SELECT sum(r.MinusShould) FROM receivedetail r "
                                       "WHERE r.CompanyActiveID = a.CompanyActiveID) FROM companyactive a "
                                       "JOIN faircompany f ON f.FairCompanyID = a.FairCompanyID "
                                       "LEFT JOIN ActiveClass t ON t.ActiveClassID = a.ActiveClassID WHERE f.FairID = ?"),
                        {gFairID}},
                       {QStringLiteral("SELECT CompanyID, PeopleName FROM people"), {}}}));
    t.restart();
    documents::Catalogue(participants);
    const double catalogue = ms(t);
    report("catalogue", catalogue,
           bench::raw({{QStringLiteral("SELECT c.*, p.* FROM Company c LEFT JOIN people p ON p.CompanyID = c.CompanyID "
                                       "AND p.Isleader = TRUE"),
                        {}}}));
    // The observer and launcher are reset at the end so later benches neither record paths nor use
    // the recording launcher.
    wb::setWorkbookObserver({});
    setLauncher(nullptr);
}


QByteArray hallPlan(int stands, int others)
{
    fxtest::DxfWriter w;
    w.header("AC1024");
    // The title text names the fair and hall that annotate is given and that the bookings use.
    w.mtext(0, 100000, 100, QStringLiteral("{\\fSimSun;图号:2001样板博览会-1号馆-室内展位}").toUtf8());
    // Stands are spread evenly among the lines: with 20,000 lines and 2,000 stands, every is 10,
    // so stands S0 to S1999 sit at x = 0, 10, up to 19,990. If stands exceeded lines, every would
    // be 1 and only as many stands as lines would be placed.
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

constexpr int kStands = 2000, kOthers = 20000;

std::vector<booth::BookedStand> bookedStands()
{
    std::vector<booth::BookedStand> booked;
    for (int i = 0; i < kStands; ++i)
        booked.push_back({QStringLiteral("S%1").arg(i), QStringLiteral("1号馆"), QStringLiteral("单位%1").arg(i),
                          booth::PaymentState(i % 3)});
    return booked;
}

// The plan loaded and written again unchanged: the anchor.
QByteArray plainLoadAndWrite(const QByteArray &plan)
{
    dxf::Document plain;
    plain.loadBytes(plan);
    return plain.toBytes();
}

// The plan loaded, its stands annotated with their bookings and written, as the user's
// drawing command does.
QByteArray annotated(const QByteArray &plan, const std::vector<booth::BookedStand> &booked)
{
    dxf::Document doc;
    doc.loadBytes(plan);
    (void)booth::annotate(doc, QStringLiteral("2001样板博览会"), [&](const QString &) { return std::optional(booked); });
    return doc.toBytes();
}

// In a fresh process: the first "annotate" of the plan, or its first "plain" load and write.
BenchFigures hallPlanStep(const QStringList &args)
{
    const QByteArray plan = hallPlan(kStands, kOthers);
    const std::vector<booth::BookedStand> booked = bookedStands();
    // The main window is shown before timing starts, so its setup is not part of the figure.
    benchShowMainWindow();
    QByteArray written;
    // Only "annotate" selects the annotated run; any other argument, or none, times the plain load
    // and write.
    if (args.value(0) == QLatin1String("annotate"))
        return benchTimed([&] { written = annotated(plan, booked); });
    return benchTimed([&] { written = plainLoadAndWrite(plan); });
}
FAIRDEX_BENCH_STEP("hall-plan", hallPlanStep);

void benchDrawing(const char *engine)
{
    if (QByteArray(engine) != "sqlite") // no database: once is enough
        return;
    const QByteArray plan = hallPlan(kStands, kOthers);
    const std::vector<booth::BookedStand> booked = bookedStands();

    // In this process, the best of seven runs of each, so a busy machine does not decide.
    double plainMs = 1e9, annotateMs = 1e9;
    // Only the last plain output is kept, and it is compared with the input after all runs.
    QByteArray same;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer t;
        t.start();
        same = plainLoadAndWrite(plan);
        plainMs = qMin(plainMs, t.nsecsElapsed() / 1e6);

        t.restart();
        const QByteArray written = annotated(plan, booked);
        annotateMs = qMin(annotateMs, t.nsecsElapsed() / 1e6);
    }
    // The fresh-process figures come from two step runs, one annotated and one plain, and are
    // reported beside the in-process bests.
    benchOpenLines("hall plan, 2,000 stands annotated", engine, benchRunStep("hall-plan", {QStringLiteral("annotate")}),
                   benchRunStep("hall-plan", {QStringLiteral("plain")}), 2.0, annotateMs, plainMs);
    // A changed round trip is printed as a warning, but the timings above are still reported.
    if (same != plan)
        std::printf("  the hall plan's plain load and write changed its bytes\n");
}

void benchWorkbook(const char *engine)
{
    if (QByteArray(engine) != "sqlite")
        return;
    constexpr int kRows = 50000;
    wb::Workbook book;
    wb::Worksheet &s = book.sheet(0);
    // Row r holds two texts, r × 1.25 (row 4 gives 5.0), a date cycling through 365 days from
    // 2024-01-01, and a boolean that is true on odd rows.
    for (int r = 1; r <= kRows; ++r) {
        s.setText(r, 1, QStringLiteral("单位%1").arg(r));
        s.setText(r, 2, QStringLiteral("地址 %1 号").arg(r));
        s.setNumber(r, 3, r * 1.25);
        s.setDate(r, 4, QDate(2024, 1, 1).addDays(r % 365));
        s.setBool(r, 5, r % 2);
    }
    // The number format covers column 3 only, while the thin borders cover all five columns of
    // every row.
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
    // Reading is timed apart from writing, and both times are reported even when the read fails;
    // the error is printed after them.
    const bool ok = wb::readXlsx(path, back, &error);
    const double readMs = t.nsecsElapsed() / 1e6;
    benchInfo("workbook of 50,000 x 5: write", engine, writeMs);
    benchInfo("workbook of 50,000 x 5: read", engine, readMs);
    if (!ok)
        std::printf("  the workbook could not be read back: %s\n", qPrintable(error));
}

} // namespace

// The drawing and workbook-file benches return at once unless the engine is "sqlite"; documents
// runs on each engine whose database opens.
FAIRDEX_BENCH("documents", benchParticipantDocuments);
FAIRDEX_BENCH("drawing", benchDrawing);
FAIRDEX_BENCH("workbook-file", benchWorkbook);
