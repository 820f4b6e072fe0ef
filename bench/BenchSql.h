#pragma once
// What the database benchmarks share: generating rows in SQL on either engine, and the raw
// fetch of statements that an operation is measured beside.
#include "support/TestDb.h"

#include "BenchData.h"
#include "core/Connection.h"
#include "core/Dialect.h"
#include "core/Session.h"

#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>

#include <cstdio>
#include <functional>
#include <memory>

namespace bench {

// An expression as text of a fixed width, zero-padded.
inline QString pad(bool pg, const QString &expr, int width)
{
    return benchPad(pg, expr, width);
}

// A row source "s(g)" of the numbers 1 to n, to put before an INSERT ... SELECT ... FROM s.
inline QString numbers(int n)
{
    return QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < %1) ").arg(n);
}

inline double ms(const QElapsedTimer &t)
{
    return benchMs(t);
}

// Runs the statements on the shared connection and reads every value: the floor an operation
// that needs those rows is compared with.
inline double raw(const QList<QPair<QString, QVariantList>> &statements)
{
    double total = 0;
    int rows = 0;
    for (const auto &[sql, params] : statements)
        total += benchRawFetch(sql, &rows, params);
    return total;
}

// The statements the work's record sets ran, in order, for a raw fetch of exactly them.
inline QList<QPair<QString, QVariantList>> statementsOf(const std::function<void()> &work)
{
    QList<QPair<QString, QVariantList>> statements;
    setRecordSetObserver([&](const QString &sql, const QVariantList &params) { statements.append({sql, params}); });
    work();
    setRecordSetObserver({});
    return statements;
}

// A fresh data database of the run's engine as the shared connection; null, with a line
// printed, when there is none.
inline std::unique_ptr<TestDb> openDatabase(const char *engine, bool *pg)
{
    auto db = std::make_unique<TestDb>();
    if (!db->ok()) {
        std::printf("  %s: no database: %s\n", engine, qPrintable(db->error()));
        return nullptr;
    }
    prepareDataConnection(dataConnection());
    *pg = SqlDialect(dataConnection()).isPostgres();
    return db;
}

} // namespace bench
