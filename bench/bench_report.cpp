// Times the activity summary report on a million booked lines: every column ticked, for one
// fair and for all fairs (compose, run, fill the grid), beside the raw fetch of the same
// statement on the same connection (see benchFillBesideRaw).
#include "Bench.h"
#include "BenchData.h"
#include "BenchSql.h"
#include "ReportData.h"
#include "support/FakeWindowHost.h"
#include "support/TestDb.h"

#include "reports/frmQueryActiveTotal.h"

#include <QComboBox>
#include <cstdio>

namespace {

void time(const char *engine, const char *what, frmQueryActiveTotal *w)
{
    benchFillBesideRaw(engine, what, w, [w] { w->cmdOk_Click(); }, [w] { return SqlStatement(w->shownReport().sql()); });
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
        auto *type = w.findChild<QComboBox *>(QStringLiteral("cboActiveClass"));
        const int i = type->findData(ReportData::kType);
        type->setCurrentIndex(i);
        w.activeClassChosen(i);
        auto *order = w.findChild<QComboBox *>(QStringLiteral("cboOrder"));
        order->setCurrentIndex(order->findText(QStringLiteral("活动明细代码")));
        time(engine, "report, one fair", &w);
        w.findChild<QComboBox *>(QStringLiteral("cboFairID"))->setEditText(QString());
        time(engine, "report, all fairs", &w);
    }
    setWindowHost(nullptr);
}

} // namespace

FAIRDEX_BENCH("report", benchReport);
