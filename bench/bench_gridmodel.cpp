// Times a typed grid on a large list: the fill (money, date, flag and code->name columns) and
// drawing every cell's text once, as a scroll through the whole list or the grid export does.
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
    SelectList columns;
    columns.add(QStringLiteral("id"), QStringLiteral("序号"));
    columns.add(QStringLiteral("paid"), QStringLiteral("已付"));
    columns.add(QStringLiteral("amount"), QStringLiteral("金额"));
    columns.add(QStringLiteral("since"), QStringLiteral("日期"));
    columns.add(QStringLiteral("kind"), QStringLiteral("类别"));
    QHash<QString, QString> names;
    for (int i = 0; i < 50; ++i)
        names.insert(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("类别%1").arg(i));

    const ListQuery list{columns.sql(), QStringLiteral("BenchGrid"), {}, QStringLiteral("id")};
    int rows = 0;
    benchCFetch(list.sql(), &rows); // warm the cache
    const double anchor = benchCFetch(list.sql(), &rows);
    QElapsedTimer t;
    t.start();
    const RecordSet rs = list.query(con);
    GridModel model;
    model.setCaptions(columns);
    model.setRecordSet(rs);
    model.setColumnKind(2, ColumnKind::Money);
    model.setColumnKind(3, ColumnKind::Date);
    model.setCodeNames(4, names);
    const double fill = benchMs(t);
    t.restart();
    qint64 chars = 0;
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            chars += model.data(model.index(r, c)).toString().size()
                + model.data(model.index(r, c), Qt::CheckStateRole).toInt();
    const double texts = benchMs(t);
    benchMeasure("typed grid of 100k x 5, fill", engine, fill, anchor, 1.5);
    benchInfo("typed grid of 100k x 5, every cell's text", engine, texts);
    if (model.rowCount() != rows || chars == 0)
        std::printf("  %s: the grid holds %d rows of %d\n", engine, model.rowCount(), rows);
}

} // namespace

FAIRDEX_BENCH("gridmodel", runEngine);
