#include "BenchData.h"
#include "Bench.h"

#include "support/TestDb.h"

#include "core/Connection.h"
#include "core/NativeFetch.h"
#include "ui/GridModel.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <cstdio>

#include <libpq-fe.h>
#include <sqlite3.h>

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

namespace {
QByteArray paramText(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? "true" : "false";
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate).toUtf8();
    return v.toString().toUtf8();
}
} // namespace

double benchCFetch(const QString &sql, int *count, const QVariantList &params)
{
    const QVariant handle = dataConnection().driver()->handle();
    qint64 bytes = 0;
    int n = 0;
    QElapsedTimer t;
    if (qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        sqlite3 *db = *static_cast<sqlite3 *const *>(handle.constData());
        t.start();
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
            return -1;
        QVector<QByteArray> values;
        for (int i = 0; i < params.size(); ++i) {
            const QVariant &p = params.at(i);
            if (p.isNull())
                sqlite3_bind_null(stmt, i + 1);
            else if (p.typeId() == QMetaType::Int || p.typeId() == QMetaType::LongLong || p.typeId() == QMetaType::Bool)
                sqlite3_bind_int64(stmt, i + 1, p.toLongLong());
            else if (p.typeId() == QMetaType::Double)
                sqlite3_bind_double(stmt, i + 1, p.toDouble());
            else {
                values.append(paramText(p));
                sqlite3_bind_text(stmt, i + 1, values.constLast().constData(), int(values.constLast().size()), SQLITE_STATIC);
            }
        }
        const int cols = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < cols; ++c) {
                if (const unsigned char *v = sqlite3_column_text(stmt, c))
                    bytes += v[0] + sqlite3_column_bytes(stmt, c);
            }
            ++n;
        }
        sqlite3_finalize(stmt);
    } else if (qstrcmp(handle.typeName(), "pg_conn*") == 0 || qstrcmp(handle.typeName(), "PGconn*") == 0) {
        PGconn *con = *static_cast<PGconn *const *>(handle.constData());
        t.start();
        QVector<QByteArray> values;
        QVector<const char *> pointers;
        for (const QVariant &p : params)
            values.append(paramText(p));
        for (int i = 0; i < params.size(); ++i)
            pointers.append(params.at(i).isNull() ? nullptr : values.at(i).constData());
        int placeholders = 0;
        PGresult *res = PQexecParams(con, nativefetch::numberedPlaceholders(sql, &placeholders).constData(),
                                     int(params.size()), nullptr,
                                     pointers.constData(), nullptr, nullptr, 0);
        if (PQresultStatus(res) != PGRES_TUPLES_OK) {
            std::printf("  C fetch failed: %s\n", PQerrorMessage(con));
            PQclear(res);
            return -1;
        }
        n = PQntuples(res);
        const int cols = PQnfields(res);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < cols; ++c)
                bytes += PQgetvalue(res, r, c)[0] + PQgetlength(res, r, c);
        PQclear(res);
    } else {
        std::printf("  no C fetch on a %s connection\n", handle.typeName());
        *count = -1;
        return -1;
    }
    const double elapsed = benchMs(t);
    static volatile qint64 sink;
    sink = bytes; // every cell was read
    *count = n;
    return elapsed;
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
    benchInfo(qPrintable(QString::fromUtf8(what) + QStringLiteral(", first fill")), engine, first);
    benchMeasure(what, engine, shown, raw, 2.0);
    if (rows != gridRows)
        std::printf("  %s: %s: the grid shows %d rows, the query gives %d\n", engine, what, gridRows, rows);
}

bool benchDatabaseReady(const TestDb &db, const char *engine)
{
    if (db.ok())
        return true;
    std::printf("%s: no database (%s)\n", engine, qPrintable(db.error()));
    return false;
}
