// Times the activity and resource queries on a million booked lines: the activity query for
// one fair and for all fairs, the resource query for all fairs, each first in a fresh process
// beside the C fetch of the statements it ran (see benchFillBesideCFetch).
#include "Bench.h"
#include "BenchData.h"
#include "BenchSql.h"
#include "ReportData.h"
#include "support/FakeWindowHost.h"
#include "support/TestDb.h"

#include "reports/frmActiveQuery.h"
#include "core/BaseMdl.h"
#include "reports/frmResourceQuery.h"

#include <QComboBox>
#include <cstdio>

namespace {

void allFairs(QWidget *w)
{
    w->findChild<QComboBox *>(QStringLiteral("cboFairID"))->setEditText(QString());
}

void setUpActivities(frmActiveQuery &w)
{
    w.chooseType(ReportData::kType);
    w.chooseOrder(QStringLiteral("活动明细代码"));
}

void setUpResources(frmResourceQuery &w)
{
    allFairs(&w);
    w.chooseType(ReportData::kType);
    w.chooseOrder(QStringLiteral("资源代码"));
}

// In a fresh process on the run's database: the first 确定 of the query window the argument
// names ("activity-one", "activity-all", "resource-all").
BenchFigures firstFillStep(const QStringList &args)
{
    if (!ReportData::openForStep())
        return {};
    const QString which = args.value(0);
    if (which.startsWith(QLatin1String("activity"))) {
        auto *w = new frmActiveQuery;
        setUpActivities(*w);
        if (which.endsWith(QLatin1String("all")))
            allFairs(w);
        return benchTimedFill(w, [w] { w->cmdOk_Click(); });
    }
    auto *w = new frmResourceQuery;
    setUpResources(*w);
    return benchTimedFill(w, [w] { w->cmdOk_Click(); });
}
FAIRDEX_BENCH_STEP("query-window-fill", firstFillStep);

void time(const char *engine, const TestDb &db, const char *what, const char *which, TypeQueryWindow *w)
{
    benchFillBesideCFetch(engine, what, db, "query-window-fill", {QString::fromLatin1(which)}, w, [w] { w->cmdOk_Click(); });
}

void benchQueries(const char *engine)
{
    FakeWindowHost host;
    setWindowHost(&host);
    bool pg = false;
    const std::unique_ptr<TestDb> testDb = bench::openDatabase(engine, &pg);
    if (!testDb || !ReportData::buildForBench(engine))
        return;
    {
        frmActiveQuery w;
        setUpActivities(w);
        time(engine, *testDb, "activity query, one fair", "activity-one", &w);
        allFairs(&w);
        time(engine, *testDb, "activity query, all fairs", "activity-all", &w);
    }
    {
        frmResourceQuery w;
        setUpResources(w);
        time(engine, *testDb, "resource query, all fairs", "resource-all", &w);
    }
    setWindowHost(nullptr);
}

} // namespace

FAIRDEX_BENCH("queries", benchQueries);
