// Times opening a record window on a large table (the list query and the grid fill) and a
// save, beside the raw fetch of the same query on the same connection.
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

    QWidget window;
    auto *grid = new QTableView(&window);
    grid->setObjectName(QStringLiteral("gridList"));
    QList<QWidget *> controls;
    for (const char *name : {"txtCode", "txtName", "txtAddress", "txtAmount", "txtRemark"}) {
        auto *e = new QLineEdit(&window);
        e->setObjectName(QLatin1String(name));
        bindAs(e, QLatin1String(name) == QLatin1String("txtAmount") ? kKindNumeric : kKindText);
        controls << e;
    }
    window.resize(1000, 700);
    window.show();

    // Warm the cache once so both timings read from memory.
    RecordBinding warm(&window, grid);
    warm.setControls(controls);
    const QString sql = warm.InitFieldInfo(QStringLiteral("BenchList"));
    int rows = 0;
    benchCFetch(sql, &rows);

    double raw = 1e18, fill = 1e18, save = 1e18;
    for (int round = 0; round < 3; ++round) {
        raw = qMin(raw, benchCFetch(sql, &rows));
        QElapsedTimer t;
        t.start();
        RecordBinding binding(&window, grid);
        binding.setControls(controls);
        const QString list = binding.InitFieldInfo(QStringLiteral("BenchList"));
        BindGrid(grid, list);
        setGridCurrentRow(grid, 0);
        binding.DisplayFromGrid();
        QCoreApplication::processEvents();
        fill = qMin(fill, benchMs(t));

        setGridCurrentRow(grid, kRows / 2);
        binding.DisplayFromGrid();
        static_cast<QLineEdit *>(controls.at(1))->setText(QStringLiteral("Saved %1").arg(round));
        t.restart();
        bool ok = binding.CheckControls(QStringLiteral("BenchList"), false);
        const SqlStatement up = binding.MakeUpdateSQL(QStringLiteral("BenchList"));
        ok = ok && up.exec(dataConnection()).rowsAffected == 1;
        binding.UpdateGridRow();
        save = qMin(save, benchMs(t));
        if (!ok)
            std::printf("%s: save failed\n", engine);
    }
    benchMeasure("record window open, 100k x 5, vs C fetch", engine, fill, raw, 1.5);
    benchInfo("record window, save one row of 100k", engine, save);
}

} // namespace

FAIRDEX_BENCH("recordwindow", runEngine);
