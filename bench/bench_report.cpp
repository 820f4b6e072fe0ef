// Times the activity summary report on a million booked lines: every column ticked, for one
// fair and for all fairs (compose, run, fill the grid), each first in a fresh process beside
// the C fetch of the statements it ran (see benchFillBesideCFetch).
#include "Bench.h"
#include "BenchData.h"
#include "BenchSql.h"
#include "ReportData.h"
#include "support/FakeWindowHost.h"
#include "support/TestDb.h"

#include "core/BaseMdl.h"
#include "reports/frmQueryActiveTotal.h"

#include <QComboBox>
#include <cstdio>

namespace {

void setUp(frmQueryActiveTotal &w)
{
    auto *type = w.findChild<QComboBox *>(QStringLiteral("cboActiveClass"));
    const int i = type->findData(ReportData::kType);
    type->setCurrentIndex(i);
    w.activeClassChosen(i);
    auto *order = w.findChild<QComboBox *>(QStringLiteral("cboOrder"));
    order->setCurrentIndex(order->findText(QStringLiteral("活动明细代码")));
}

void allFairs(frmQueryActiveTotal &w)
{
    w.findChild<QComboBox *>(QStringLiteral("cboFairID"))->setEditText(QString());
}

// In a fresh process on the run's database: the report's first run, for "one" fair or "all".
BenchFigures firstFillStep(const QStringList &args)
{
    if (!ReportData::openForStep())
        return {};
    auto *w = new frmQueryActiveTotal;
    setUp(*w);
    if (args.value(0) == QLatin1String("all"))
        allFairs(*w);
    return benchTimedFill(w, [w] { w->cmdOk_Click(); });
}
FAIRDEX_BENCH_STEP("report-fill", firstFillStep);

void time(const char *engine, const TestDb &db, const char *what, const char *which, frmQueryActiveTotal *w)
{
    benchFillBesideCFetch(engine, what, db, "report-fill", {QString::fromLatin1(which)}, w, [w] { w->cmdOk_Click(); });
}

void benchReport(const char *engine)
{
    FakeWindowHost host;
    setWindowHost(&host);
    bool pg = false;
    const std::unique_ptr<TestDb> testDb = bench::openDatabase(engine, &pg);
    if (!testDb || !ReportData::buildForBench(engine))
        return;
    {
        frmQueryActiveTotal w;
        setUp(w);
        time(engine, *testDb, "report, one fair", "one", &w);
        allFairs(w);
        time(engine, *testDb, "report, all fairs", "all", &w);
    }
    setWindowHost(nullptr);
}

} // namespace

FAIRDEX_BENCH("report", benchReport);
