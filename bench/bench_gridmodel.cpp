// Times a typed grid on a large list: the fill (money, date, flag and code->name columns), first
// in a fresh process, beside the C fetch of its query; and drawing every cell's text once, as a
// scroll through the whole list or the grid export does.
#include "Bench.h"
#include "BenchData.h"
#include "support/TestDb.h"

#include "core/Connection.h"
#include "core/Sql.h"
#include "ui/GridModel.h"

#include <QElapsedTimer>
#include <cstdio>

namespace {

constexpr int kRows = 100000;

// The grid's columns and its code->name list, as a window sets them up before its fill.
struct Columns
{
    SelectList columns;
    QHash<QString, QString> names;
    Columns()
    {
        columns.add(QStringLiteral("id"), QStringLiteral("序号"));
        columns.add(QStringLiteral("paid"), QStringLiteral("已付"));
        columns.add(QStringLiteral("amount"), QStringLiteral("金额"));
        columns.add(QStringLiteral("since"), QStringLiteral("日期"));
        columns.add(QStringLiteral("kind"), QStringLiteral("类别"));
        for (int i = 0; i < 50; ++i)
            names.insert(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("类别%1").arg(i));
    }
    ListQuery list() const { return {columns.sql(), QStringLiteral("BenchGrid"), {}, QStringLiteral("id")}; }

    // The fill: the list read and the typed grid set up on it.
    void fill(GridModel &model) const
    {
        const RecordSet rs = list().query(dataConnection());
        model.setCaptions(columns);
        model.setRecordSet(rs);
        model.setColumnKind(2, ColumnKind::Money);
        model.setColumnKind(3, ColumnKind::Date);
        model.setCodeNames(4, names);
    }
};

// In a fresh process on the run's database: the grid's first fill.
BenchFigures firstFillStep(const QStringList &)
{
    if (!benchOpenRunDatabase())
        return {};
    benchShowMainWindow();
    // Left to the end of the process, as the program leaves its windows: nothing is torn down.
    const auto *columns = new Columns;
    auto *model = new GridModel;
    BenchFigures figures = benchTimed([&] { columns->fill(*model); });
    figures.insert(QStringLiteral("rows"), model->rowCount());
    return figures;
}
FAIRDEX_BENCH_STEP("typed-grid-fill", firstFillStep);

void runEngine(const char *engine)
{
    TestDb db;
    if (!benchDatabaseReady(db, engine))
        return;
    const bool pg = db.isPostgres();
    const QSqlDatabase con = dataConnection();
    if (!execSql(con, QStringLiteral("CREATE TABLE BenchGrid (id integer, paid boolean, amount numeric(19,4), "
                                     "since varchar(10), kind varchar(4))"))
        || !execSql(con, QStringLiteral("INSERT INTO BenchGrid SELECT g, g % 2 = 0, g * 12.3456, '2026-01-02', %1 FROM %2")
                             .arg(benchPad(pg, QStringLiteral("g % 50"), 2), benchSeries(pg, kRows)))) {
        std::printf("%s: could not build the table\n", engine);
        return;
    }
    const Columns columns;
    const BenchStatements statements{{columns.list().sql(), {}}};
    const BenchFetch anchor = benchWarmCFetch(statements);
    {
        GridModel first; // this process's first fill grows its heap
        columns.fill(first);
    }
    QElapsedTimer t;
    t.start();
    GridModel model;
    columns.fill(model);
    const double fill = benchMs(t);
    t.restart();
    qint64 chars = 0;
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            chars += model.data(model.index(r, c)).toString().size()
                + model.data(model.index(r, c), Qt::CheckStateRole).toInt();
    const double texts = benchMs(t);
    const BenchFigures fresh = benchRunStep("typed-grid-fill", {}, benchDatabaseEnvironment(db));
    benchOpenLines("typed grid of 100k x 5, fill", engine, fresh, benchFreshCFetch(db, statements), 1.5, fill, anchor.ms);
    benchInfo("typed grid of 100k x 5, every cell's text", engine, texts);
    if (model.rowCount() != anchor.rows || chars == 0 || (!fresh.isEmpty() && fresh.value(QStringLiteral("rows")) != anchor.rows))
        std::printf("  %s: the grid holds %d rows of %d\n", engine, model.rowCount(), anchor.rows);
}

} // namespace

FAIRDEX_BENCH("gridmodel", runEngine);
