// Times the company-activity window on a large fair: its first open in a fresh process, a
// participant row change and a line save, each beside the C fetch of its statements.
#include "Bench.h"
#include "BenchData.h"
#include "BenchSql.h"
#include "support/FakeWindowHost.h"
#include "support/TestDb.h"

#include "activities/DetailLines.h"
#include "activities/frmCompanyActive.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Dialect.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "fairs/GeneratedTables.h"
#include "ui/EditableGrid.h"
#include "ui/GridModel.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <cstdio>

namespace {
using bench::ms;
using bench::numbers;
using bench::pad;
using bench::raw;

// The fair's 5,000 participants among `companies` companies.
bool build(bool pg, int companies = 5000)
{
    const QSqlDatabase db = dataConnection();
    const QStringList steps = {
        numbers(companies) + QStringLiteral("INSERT INTO Company (CompanyID, CompanyName) SELECT %1, 'Company ' || g FROM s").arg(benchPad(pg, "g", 10)),
        QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES ('0001', 'Fair')"),
        QStringLiteral("INSERT INTO ActiveClass (ActiveClassID, ActiveClassName, Limited) VALUES ('01', 'Stand', FALSE), "
                       "('02', 'Ad', TRUE), ('03', 'Meal', FALSE)"),
        QStringLiteral("INSERT INTO ActiveDef (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, AllowNull) VALUES "
                       "('01', '0001', 'Hall', '字符', 20, TRUE), ('01', '0002', 'Count', '数字', 0, TRUE)"),
        numbers(5000) + QStringLiteral("INSERT INTO faircompany (FairCompanyID, CompanyID, FairID) SELECT %1 || '0001', %1, '0001' FROM s").arg(benchPad(pg, "g", 10)),
        numbers(15000) + QStringLiteral("INSERT INTO companyactive (CompanyActiveID, ActiveClassID, FairCompanyID, IsCharge, ShouldReceive, "
                                        "AlreadyReceive, Operator) SELECT %1 || '0001' || %2, %2, %1 || '0001', TRUE, 1000, 0, '01' FROM s")
            .arg(benchPad(pg, "(g - 1) / 3 + 1", 10), benchPad(pg, "(g - 1) % 3 + 1", 2)),
        numbers(500) + QStringLiteral("INSERT INTO TableB01 (FairID, MaxNo, ResourceID, ResourceName, Price, unit) "
                                      "SELECT '0001', 1000000, 'R' || %1, 'Resource ' || g, 100, 'm2' FROM s").arg(benchPad(pg, "g", 4)),
        numbers(50000) + QStringLiteral("INSERT INTO TableA01 (ActiveDetailID, ResourceID, amount, Price, volume, Field0001, Field0002) "
                                        "SELECT %1 || '000101' || %2, 'R' || %3, 1, 100, 100, 'Hall 1', 2 FROM s")
            .arg(benchPad(pg, "(g - 1) / 10 + 1", 10), benchPad(pg, "(g - 1) % 10 + 1", 4), benchPad(pg, "(g - 1) % 500 + 1", 4)),
        numbers(10000) + QStringLiteral("INSERT INTO receivedetail (ReceiveDetailID, ReceiveID, CompanyActiveID, MinusShould, FactReceive) "
                                        "SELECT %1 || '000101' || '01', %1 || '0001' || '0001', %1 || '000101', 50, 50 FROM s")
            .arg(benchPad(pg, "g", 10)),
    };
    for (int i = 0; i < steps.size(); ++i) {
        if (i == 4) {
            using namespace GeneratedTables;
            if (!generate(db, Kind::Detail, QStringLiteral("01")).ok() || !generate(db, Kind::Resource, QStringLiteral("01")).ok())
                return false;
        }
        const SqlResult r = execSql(db, steps.at(i));
        if (!r) {
            benchNotRun(pg ? "pg" : "sqlite", QStringLiteral("setup failed: ") + r.errorText());
            return false;
        }
    }
    if (pg)
        execSql(db, QStringLiteral("ANALYZE"));
    return true;
}

// The window's open as the user meets it: made and its participant list filled.
frmCompanyActive *openWindow()
{
    auto *w = new frmCompanyActive;
    w->FillList();
    return w;
}

// The window's first open in a fresh process beside the C fetch of every statement it ran, also
// the first of a fresh process; then in this process, a window made and dropped first (the first
// of a process pays for Qt's one-time set-up), beside the warmed C fetch. Returns the window
// opened in this process.
frmCompanyActive *measureOpen(const char *engine, TestDb &testDb, const char *measure)
{
    gFairID = QStringLiteral("0001");
    gOperatorID = QStringLiteral("01");
    delete openWindow();
    QElapsedTimer t;
    frmCompanyActive *w = nullptr;
    double open = 0;
    const BenchStatements opened = bench::statementsOf([&] {
        t.start();
        w = openWindow();
        open = benchMs(t);
    });
    const BenchFigures fresh = benchRunStep("company-activity-open", {}, benchDatabaseEnvironment(testDb));
    benchOpenLines(measure, engine, fresh, benchFreshCFetch(testDb, opened), 2.0, open, benchWarmCFetch(opened).ms);
    return w;
}

// In a fresh process on the run's database: the window's first open.
BenchFigures firstOpenStep(const QStringList &)
{
    // Left to the end of the process, as the program leaves its windows: nothing is torn down.
    setWindowHost(new FakeWindowHost);
    if (!benchOpenRunDatabase())
        return {};
    gFairID = QStringLiteral("0001");
    gOperatorID = QStringLiteral("01");
    benchShowMainWindow();
    return benchTimed([] { openWindow(); });
}
FAIRDEX_BENCH_STEP("company-activity-open", firstOpenStep);

void benchActivities(const char *engine)
{
    FakeWindowHost host;
    setWindowHost(&host);
    bool pg = false;
    const std::unique_ptr<TestDb> testDb = bench::openDatabase(engine, &pg);
    if (!testDb)
        return;
    if (!build(pg))
        return;
    frmCompanyActive *w = measureOpen(engine, *testDb, "company-activity window open, 5,000 participants");
    QElapsedTimer t;

    auto *list = w->findChild<EditableGrid *>(QStringLiteral("gridList"));
    // The activity tab is made when it first shows: shown once, as a user who works on the
    // activities has, so that each change fills it.
    auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("SSTab1"));
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(0);
    // Three changes, each a case of its own: to a participant whose first activity becomes
    // current (twice), then back to one whose last activity does (the activity key shown has
    // passed all of its activities).
    // Each change is timed beside the C fetch of the statements it ran, both the best of
    // three rounds, so that neither side alone is measured cold.
    const int rows[] = {2500, 2501, 2500};
    double changes[3] = {1e18, 1e18, 1e18};
    double raws[3] = {1e18, 1e18, 1e18};
    for (int round = 0; round < 3; ++round) {
        setGridCurrentRow(list, 0); // each round starts where the window opened
        for (int i = 0; i < 3; ++i) {
            const auto changed = bench::statementsOf([&] {
                t.restart();
                setGridCurrentRow(list, rows[i]);
                changes[i] = qMin(changes[i], benchMs(t));
            });
            raws[i] = qMin(raws[i], raw(changed));
        }
    }
    benchMeasure("company-activity participant row change", engine, changes[0] + changes[1] + changes[2],
                 raws[0] + raws[1] + raws[2], 2.0);
    const QString company = list->rowKey(2500).toString();
    const QString key = company + QStringLiteral("000101");

    DetailLines::Line line;
    line.key = key + QStringLiteral("0011");
    line.resourceId = QStringLiteral("R0007");
    line.amount = QStringLiteral("1");
    line.price = QStringLiteral("100");
    line.fields = {{QStringLiteral("0001"), QStringLiteral("Hall 2")}, {QStringLiteral("0002"), QStringLiteral("3")}};
    const DetailLines::Activity activity{QStringLiteral("01"), key, gFairID};
    t.restart();
    const bool checked = !DetailLines::check(dataConnection(), activity, line, true, {});
    const bool saved = !DetailLines::write(dataConnection(), activity, line, true, {});
    const double save = benchMs(t);
    line.key = key + QStringLiteral("0012");
    const double saveRaw = raw({{QStringLiteral("SELECT sum(amount) FROM TableA01 WHERE substr(ActiveDetailID, 11, 4) = ? AND ResourceID = ?"),
                                 {gFairID, line.resourceId}},
                                {QStringLiteral("INSERT INTO TableA01 (ActiveDetailID, ResourceID, amount, Price, volume, Field0001, Field0002) "
                                                "VALUES (?, ?, 1, 100, 100, 'Hall 2', 3)"),
                                 {line.key, line.resourceId}}});
    benchMeasure("company-activity line save", engine, save, saveRaw, 0);
    if (!checked || !saved)
        std::printf("  %s: the line save was refused\n", engine);
    delete w;
    setWindowHost(nullptr);
}

// The window's first open on a base of many more companies than take part: the same 5,000
// participants, so that what the open costs beyond them is what it reads of the rest.
void benchOpenAmong(const char *engine, int companies, const char *measure)
{
    FakeWindowHost host;
    setWindowHost(&host);
    bool pg = false;
    const std::unique_ptr<TestDb> testDb = bench::openDatabase(engine, &pg);
    if (!testDb || !build(pg, companies)) {
        setWindowHost(nullptr);
        return;
    }
    delete measureOpen(engine, *testDb, measure);
    setWindowHost(nullptr);
}

void benchActivities100k(const char *engine)
{
    benchOpenAmong(engine, 100000, "company-activity window open, 5,000 of 100k companies");
}

void benchActivities1m(const char *engine)
{
    benchOpenAmong(engine, 1000000, "company-activity window open, 5,000 of 1M companies");
}

} // namespace

FAIRDEX_BENCH("activities", benchActivities);
FAIRDEX_BENCH("activities-100k", benchActivities100k);
FAIRDEX_BENCH_ON_REQUEST("activities-1m", benchActivities1m);
