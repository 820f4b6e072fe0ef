#pragma once
// What the database benchmarks share: generating rows in SQL on either engine, and the raw
// fetch of statements that an operation is measured beside.
#include "support/TestDb.h"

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
#include <memory>

namespace bench {

// An expression as text of a fixed width, zero-padded.
inline QString pad(bool pg, const QString &expr, int width)
{
    return pg ? QStringLiteral("lpad((%1)::text, %2, '0')").arg(expr).arg(width)
              : QStringLiteral("substr('0000000000' || (%1), -%2)").arg(expr).arg(width);
}

// A row source "s(g)" of the numbers 1 to n, to put before an INSERT ... SELECT ... FROM s.
inline QString numbers(int n)
{
    return QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < %1) ").arg(n);
}

inline double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Runs the statements on the shared connection and reads every value: the floor an operation
// that needs those rows is compared with.
inline double raw(const QList<QPair<QString, QVariantList>> &statements)
{
    QElapsedTimer t;
    t.start();
    for (const auto &[sql, params] : statements) {
        QSqlQuery q(dataConnection());
        q.setForwardOnly(true);
        q.prepare(sql);
        for (const QVariant &p : params)
            q.addBindValue(p);
        q.exec();
        const int cols = q.record().count();
        while (q.next())
            for (int c = 0; c < cols; ++c)
                q.value(c);
    }
    return ms(t);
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
