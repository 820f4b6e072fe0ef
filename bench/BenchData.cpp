#include "BenchData.h"

#include "support/TestDb.h"

#include "core/Connection.h"
#include "ui/GridModel.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <cstdio>

QString benchSeries(bool pg, int n)
{
    return pg ? QStringLiteral("generate_series(1, %1) g").arg(n)
              : QStringLiteral("(WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < %1) SELECT g FROM s)")
                    .arg(n);
}

QString benchPad(bool pg, const QString &expr, int width)
{
    return pg ? QStringLiteral("lpad((%1)::text, %2, '0')").arg(expr).arg(width)
              : QStringLiteral("substr('0000000000' || (%1), -%2)").arg(expr).arg(width);
}

double benchMs(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

double benchRawFetch(const QString &sql, int *count, const QVariantList &params)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q(dataConnection());
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant &p : params)
        q.addBindValue(p);
    q.exec();
    int n = 0;
    const int cols = q.record().count();
    while (q.next()) {
        for (int c = 0; c < cols; ++c)
            (void)q.value(c);
        ++n;
    }
    *count = n;
    return benchMs(t);
}

void benchFillBesideRaw(const char *engine, const char *what, QWidget *window, const std::function<void()> &ok,
                        const std::function<SqlStatement()> &statement)
{
    GridModel *model = gridModel(window->findChild<QTableView *>(QStringLiteral("gridList")));
    QElapsedTimer t;
    t.start();
    ok();
    const double first = benchMs(t);
    model->clear();
    const SqlStatement s = statement();
    int rows = 0;
    double raw = benchRawFetch(s.sql, &rows, s.params);
    t.restart();
    ok();
    const double shown = benchMs(t);
    const int gridRows = model->rowCount();
    model->clear();
    raw = qMin(raw, benchRawFetch(s.sql, &rows, s.params));
    std::printf("  %s: %-26s %8.1f ms (first %8.1f ms)   raw fetch %8.1f ms   %7d rows   ratio %.2f%s\n", engine, what, shown,
                first, raw, rows, shown / raw, rows == gridRows ? "" : "   (row counts differ!)");
}

bool benchDatabaseReady(const TestDb &db, const char *engine)
{
    if (db.ok())
        return true;
    std::printf("%s: no database (%s)\n", engine, qPrintable(db.error()));
    return false;
}
