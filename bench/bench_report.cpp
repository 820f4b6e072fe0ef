// Times the activity summary report on a million booked lines: every column ticked, for one
// fair and for all fairs (compose, run, fill the grid), beside the raw fetch of the same
// statement on the same connection (see benchFillBesideRaw).
#include "Bench.h"
#include "BenchData.h"
#include "ReportData.h"
#include "support/FakeWindowHost.h"
#include "support/TestDb.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Session.h"
#include "reports/frmQueryActiveTotal.h"

#include <QComboBox>
#include <QElapsedTimer>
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
    TestDb testDb;
    if (!testDb.ok()) {
        std::printf("  %s: no database: %s\n", engine, qPrintable(testDb.error()));
        return;
    }
    prepareDataConnection(dataConnection());
    QElapsedTimer t;
    t.start();
    if (!ReportData::build(dataConnection()))
        return;
    std::printf("  %s: %-28s %9.1f ms\n", engine, "build 1,000,000 lines", benchMs(t));
    gFairID = ReportData::kFirstFair;
    gFairName = QStringLiteral("展会 1");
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
