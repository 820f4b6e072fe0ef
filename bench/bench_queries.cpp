// Times the activity and resource queries on a million booked lines: the activity query for
// one fair and for all fairs, the resource query for all fairs, each beside the raw fetch of
// the same statement on the same connection (see benchFillBesideRaw).
#include "Bench.h"
#include "BenchData.h"
#include "BenchSql.h"
#include "ReportData.h"
#include "support/FakeWindowHost.h"
#include "support/TestDb.h"

#include "reports/frmActiveQuery.h"
#include "reports/frmResourceQuery.h"

#include <QComboBox>
#include <cstdio>

namespace {

void time(const char *engine, const char *what, TypeQueryWindow *w)
{
    benchFillBesideRaw(engine, what, w, [w] { w->cmdOk_Click(); }, [w] { return w->queryStatement(nullptr); });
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
        w.chooseType(ReportData::kType);
        w.chooseOrder(QStringLiteral("活动明细代码"));
        time(engine, "activity query, one fair", &w);
        w.findChild<QComboBox *>(QStringLiteral("cboFairID"))->setEditText(QString());
        time(engine, "activity query, all fairs", &w);
    }
    {
        frmResourceQuery w;
        w.findChild<QComboBox *>(QStringLiteral("cboFairID"))->setEditText(QString());
        w.chooseType(ReportData::kType);
        w.chooseOrder(QStringLiteral("资源代码"));
        time(engine, "resource query, all fairs", &w);
    }
    setWindowHost(nullptr);
}

} // namespace

FAIRDEX_BENCH("queries", benchQueries);
