// Times opening a record window on a large table (the field descriptions, the list query and
// the grid fill), first in a fresh process, beside the C fetch of the statements it ran; and a
// save.
#include "Bench.h"
#include "BenchData.h"
#include "support/FxTest.h"
#include "support/TestDb.h"

#include "core/Connection.h"
#include "ui/FieldBinding.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "core/Sql.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <cstdio>

namespace {

constexpr int kRows = 100000;

bool makeTable(bool pg)
{
    const QSqlDatabase db = dataConnection();
    if (!execSql(db, QStringLiteral("CREATE TABLE BenchList (Code varchar(6) NOT NULL PRIMARY KEY, Name varchar(50), "
                                    "Address varchar(100), Amount numeric(12,2), Remark varchar(100))")))
        return false;
    const QString gen = QStringLiteral("INSERT INTO BenchList SELECT %1, 'Name ' || g, 'Address of row ' || g, g * 1.5, "
                                       "'remark' FROM %2")
                            .arg(benchPad(pg, QStringLiteral("g"), 6), benchSeries(pg, kRows));
    if (!execSql(db, gen))
        return false;
    const QString ins = QStringLiteral("INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, "
                                       "allownull, length) VALUES ('BenchList', ?, ?, ?, ?, ?, ?)");
    const QVariantList rows[] = {{1, "CODE", "代码", true, false, 6},
                                 {2, "NAME", "名称", false, false, 50},
                                 {3, "ADDRESS", "地址", false, true, 100},
                                 {4, "AMOUNT", "金额", false, true, 9},
                                 {5, "REMARK", "备注", false, true, 100}};
    for (const QVariantList &r : rows)
        if (!execSql(db, ins, r))
            return false;
    if (pg)
        execSql(db, QStringLiteral("ANALYZE BenchList"));
    return true;
}

// A record window on BenchList as the program builds one: a grid and a bound edit per field.
struct Window
{
    QWidget window;
    QTableView *grid = nullptr;
    QList<QWidget *> controls;

    Window()
    {
        grid = new QTableView(&window);
        grid->setObjectName(QStringLiteral("gridList"));
        for (const char *name : {"txtCode", "txtName", "txtAddress", "txtAmount", "txtRemark"}) {
            auto *e = new QLineEdit(&window);
            e->setObjectName(QLatin1String(name));
            bindAs(e, QLatin1String(name) == QLatin1String("txtAmount") ? kKindNumeric : kKindText);
            controls << e;
        }
        window.resize(1000, 700);
    }

    // The open: the field descriptions read, the list bound to the grid, the first row shown.
    void open(RecordBinding &binding)
    {
        binding.setControls(controls);
        const QString list = binding.InitFieldInfo(QStringLiteral("BenchList"));
        BindGrid(grid, list);
        setGridCurrentRow(grid, 0);
        binding.DisplayFromGrid();
        QCoreApplication::processEvents();
    }
};

// In a fresh process on the run's database: the window shown, then its first open timed.
BenchFigures firstOpenStep(const QStringList &)
{
    if (!benchOpenRunDatabase())
        return {};
    benchShowMainWindow();
    // Left to the end of the process, as the program leaves its windows: nothing is torn down.
    auto *w = new Window;
    w->window.show();
    QCoreApplication::processEvents();
    auto *binding = new RecordBinding(&w->window, w->grid);
    BenchFigures figures = benchTimed([&] { w->open(*binding); });
    figures.insert(QStringLiteral("rows"), gridModel(w->grid)->rowCount());
    return figures;
}
FAIRDEX_BENCH_STEP("record-window-open", firstOpenStep);

void runEngine(const char *engine)
{
    qputenv("FAIRDEX_TEST_ENGINE", engine);
    TestDb db;
    if (!benchDatabaseReady(db, engine))
        return;
    const bool pg = db.isPostgres();
    if (!makeTable(pg)) {
        std::printf("%s: could not build the table\n", engine);
        return;
    }

    Window w;
    w.window.show();
    // In this process: an open that records the statements, then three more, the best of them
    // the warmed figure, each with a save.
    BenchStatements statements;
    {
        RecordBinding first(&w.window, w.grid);
        statements = benchStatementsOf([&] { w.open(first); });
    }
    double fill = 1e18, save = 1e18;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        RecordBinding binding(&w.window, w.grid);
        w.open(binding);
        fill = qMin(fill, benchMs(t));

        setGridCurrentRow(w.grid, kRows / 2);
        binding.DisplayFromGrid();
        static_cast<QLineEdit *>(w.controls.at(1))->setText(QStringLiteral("Saved %1").arg(round));
        t.restart();
        bool ok = binding.CheckControls(QStringLiteral("BenchList"), false);
        const SqlStatement up = binding.MakeUpdateSQL(QStringLiteral("BenchList"));
        ok = ok && up.exec(dataConnection()).rowsAffected == 1;
        binding.UpdateGridRow();
        save = qMin(save, benchMs(t));
        if (!ok)
            std::printf("%s: save failed\n", engine);
    }
    const BenchFigures fresh = benchRunStep("record-window-open", {}, benchDatabaseEnvironment(db));
    benchOpenLines("record window open, 100k x 5, vs C fetch", engine, fresh, benchFreshCFetch(db, statements), 1.5, fill,
                   benchWarmCFetch(statements).ms);
    if (!fresh.isEmpty() && fresh.value(QStringLiteral("rows")) != kRows)
        std::printf("  %s: the first open shows %g rows\n", engine, fresh.value(QStringLiteral("rows")));
    benchInfo("record window, save one row of 100k", engine, save);
}

} // namespace

FAIRDEX_BENCH("recordwindow", runEngine);
