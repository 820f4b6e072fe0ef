#pragma once
// What the database benchmarks share: generating rows in SQL on either engine, and the C fetch
// of statements that an operation is measured beside.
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

// The engine's C library running the statements on the shared connection and reading every
// cell as text, in milliseconds: the floor an operation that needs those rows is compared with.
inline double raw(const BenchStatements &statements)
{
    return benchCFetch(statements).ms;
}

// The statements the work's record sets ran, in order, for a C fetch of exactly them.
inline BenchStatements statementsOf(const std::function<void()> &work)
{
    return benchStatementsOf(work);
}

// A fresh data database of the run's engine as the shared connection; null, with a line
// printed, when there is none.
inline std::unique_ptr<TestDb> openDatabase(const char *engine, bool *pg)
{
    auto db = std::make_unique<TestDb>();
    if (!db->ok()) {
        benchNotRun(engine, QStringLiteral("no database: %1").arg(db->error()));
        return nullptr;
    }
    prepareDataConnection(dataConnection());
    *pg = SqlDialect(dataConnection()).isPostgres();
    return db;
}

} // namespace bench
