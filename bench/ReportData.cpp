/*
 * Fills an empty data database with a large activity data set through generated SQL that works on
 * both PostgreSQL and SQLite, and opens that database for a benchmark step. build writes
 * companies, fairs, one activity type with its field rows, the two generated tables, then many
 * resource and detail lines. Every bulk fill goes through fill, which joins an INSERT, a SELECT
 * over the numbers 1..n and that engine's row source. run and made print the error of a failed
 * step and report it as false. buildForBench and openForStep both end by signing in to the first
 * fair.
 */
#include "ReportData.h"
#include "Bench.h"
#include "BenchData.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Dialect.h"
#include "core/Sql.h"
#include "fairs/GeneratedTables.h"
#include "support/FakeWindowHost.h"

#include <QElapsedTimer>

#include <cstdio>

namespace ReportData {

namespace {

// Numbers 1..n as the rows of s(g): PostgreSQL's series function, SQLite's recursive CTE.
struct Series
{
    // Text put before the whole statement: the recursive CTE on SQLite, empty on PostgreSQL.
    QString with;
    // The row source that follows FROM and yields the column g.
    QString from;
};

// For n = 3, PostgreSQL reads from generate_series(1, 3) AS s(g) with no prefix, while SQLite gets
// the CTE counting 1, 2, 3 as prefix and reads FROM s.
Series series(bool pg, qint64 n)
{
    if (pg)
        return {QString(), QStringLiteral("generate_series(1, %1) AS s(g)").arg(n)};
    return {QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < %1) ").arg(n),
            QStringLiteral("s")};
}

// Prints the statement's error text and returns false on failure, so callers can chain steps with
// &&.
bool run(const QSqlDatabase &db, const QString &sql)
{
    const SqlResult r = execSql(db, sql);
    if (!r)
        std::printf("  report data: %s\n", qPrintable(r.errorText()));
    return r.ok;
}

bool made(const GeneratedTables::Outcome &o)
{
    if (!o.ok())
        std::printf("  report data: %s\n", qPrintable(o.errorText()));
    return o.ok();
}

// INSERT ... SELECT over the numbers 1..n; %S in the statement stands for the series.
bool fill(const QSqlDatabase &db, bool pg, qint64 n, const QString &insert, const QString &select)
{
    const Series s = series(pg, n);
    return run(db, s.with + insert + QStringLiteral(" SELECT ") + select + QStringLiteral(" FROM ") + s.from);
}

// Signed in to the first fair, as the report windows expect.
void signIn()
{
    gFairID = kFirstFair;
    gFairName = QStringLiteral("展会 1");
}

} // namespace

// Zero-padded to four digits, e.g. 7 gives "0007" and 12345 stays "12345".
QString fairCode(int n)
{
    return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

bool build(const QSqlDatabase &db, const Size &size)
{
    const bool pg = SqlDialect(db).isPostgres();
    // With the default 5,000 resources over 10 fairs this gives 500 per fair; it is never below 1,
    // so the % and / below cannot divide by zero.
    const int perFair = qMax(1, size.resources / size.fairs);
    // Detail line g: company (g-1) % companies + 1; its k-th line, k = (g-1) / companies, books
    // at fair k % fairs + 1 under the number k / fairs + 1, so every key is distinct.
    const QString company = QStringLiteral("((g - 1) % %1 + 1)").arg(size.companies);
    // With the default 20,000 companies, g = 20001 gives company 1, k = 1, fair 2 and number 1; k
    // runs 0..49, so numbers run 1..5.
    const QString k = QStringLiteral("((g - 1) / %1)").arg(size.companies);
    const QString fair = QStringLiteral("(%1 % %2 + 1)").arg(k).arg(size.fairs);
    const QString number = QStringLiteral("(%1 / %2 + 1)").arg(k).arg(size.fairs);

    using namespace GeneratedTables;
    // The steps run in order and stop at the first failure, leaving earlier rows in place. Each
    // generated table is made only after its field rows are inserted and is filled only after it
    // is made. A detail line's resource number (g - 1) % perFair + 1 stays within the 1..perFair
    // that each fair's TableB01 rows use.
    const bool ok =
        fill(db, pg, size.companies, QStringLiteral("INSERT INTO Company (CompanyID, CompanyName, isactive)"),
             benchPad(pg, "g", 10) + QStringLiteral(", '单位 ' || g, '1'"))
        && fill(db, pg, size.fairs, QStringLiteral("INSERT INTO FairInfo (FairID, FairName)"),
                benchPad(pg, "g", 4) + QStringLiteral(", '展会 ' || g"))
        && run(db, QStringLiteral("INSERT INTO ActiveClass (ActiveClassID, ActiveClassName, Limited) VALUES ('01', '展位', FALSE)"))
        && run(db, QStringLiteral("INSERT INTO ActiveDef (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, AllowNull) "
                                  "VALUES ('01', '0001', '展馆', '字符', 20, TRUE), ('01', '0002', '面积', '数字', 0, TRUE)"))
        && run(db, QStringLiteral("INSERT INTO Resource (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, AllowNull) "
                                  "VALUES ('01', '0101', '位置', '字符', 20, TRUE), ('01', '0102', '层', '数字', 0, TRUE)"))
        && made(generate(db, Kind::Detail, kType)) && made(generate(db, Kind::Resource, kType))
        && fill(db, pg, qint64(perFair) * size.fairs,
                QStringLiteral("INSERT INTO TableB01 (FairID, MaxNo, ResourceID, ResourceName, Price, unit, Field0101, Field0102)"),
                benchPad(pg, QStringLiteral("(g - 1) / %1 + 1").arg(perFair), 4) + QStringLiteral(", 1000, 'R' || ")
                    + benchPad(pg, QStringLiteral("(g - 1) % %1 + 1").arg(perFair), 4)
                    + QStringLiteral(", '资源 ' || ((g - 1) % %1 + 1), 100 + (g % 7), 'm2', '区' || (g % 9), g % 3").arg(perFair))
        && fill(db, pg, size.details,
                QStringLiteral("INSERT INTO TableA01 (ActiveDetailID, ResourceID, Price, amount, volume, Field0001, Field0002)"),
                benchPad(pg, company, 10) + QStringLiteral(" || ") + benchPad(pg, fair, 4) + QStringLiteral(" || '01' || ")
                    + benchPad(pg, number, 4) + QStringLiteral(", 'R' || ") + benchPad(pg, QStringLiteral("(g - 1) % %1 + 1").arg(perFair), 4)
                    + QStringLiteral(", 100 + (g % 7), 1 + g % 5, (1 + g % 5) * (100 + (g % 7)), '馆' || (g % 4), g % 50"));
    if (!ok)
        return false;
    // Runs only once every fill has succeeded, so the statistics cover the full row counts.
    return run(db, QStringLiteral("ANALYZE"));
}

bool buildForBench(const char *engine)
{
    QElapsedTimer t;
    t.start();
    // Uses the default Size, i.e. a million detail lines.
    if (!build(dataConnection()))
        return false;
    benchInfo("report data, build 1,000,000 lines", engine, benchMs(t));
    // The fair is set only after a successful build.
    signIn();
    return true;
}

bool openForStep()
{
    // Left to the end of the process, as the program leaves its windows: nothing is torn down.
    setWindowHost(new FakeWindowHost);
    if (!benchOpenRunDatabase())
        return false;
    signIn();
    benchShowMainWindow();
    return true;
}

} // namespace ReportData
