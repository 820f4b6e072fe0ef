// Times the activity and resource queries on a million booked lines: the activity query for
// one fair and for all fairs, the resource query for all fairs, each beside the raw fetch of
// the same statement on the same connection (see benchFillBesideRaw).
#include "Bench.h"
#include "BenchData.h"
#include "ReportData.h"
#include "support/FakeWindowHost.h"
#include "support/TestDb.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Session.h"
#include "reports/frmActiveQuery.h"
#include "reports/frmResourceQuery.h"

#include <QComboBox>
#include <QElapsedTimer>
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
