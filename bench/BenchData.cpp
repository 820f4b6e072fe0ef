/*
 * Shared helpers for the benchmarks: SQL fragments for both engines, timers and /proc memory
 * readings, a capture of the statements some work runs, and a replay of them through the engine's
 * C library on the data connection's own handle. A fresh-process anchor goes through the "c-fetch"
 * step: benchFreshCFetch writes the statements and set-up statements to a temporary file,
 * benchRunStep starts a new process, and cFetchStep reads them back, opens FAIRDEX_BENCH_DATABASE
 * and times benchCFetch. benchFillBesideCFetch ties these together: it captures a window's
 * statements, times a warm fill here, then a fresh fill step and a fresh C fetch, and prints both
 * through benchOpenLines.
 */
#include "BenchData.h"
#include "Bench.h"

#include "support/TestDb.h"

#include "core/Connection.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "ui/GridModel.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QSqlDriver>
#include <QSqlError>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryFile>
#include <cmath>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <ctime>
#include <malloc.h>
#include <thread>
#include <unistd.h>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

QString benchSeries(bool pg, int n)
{
    // SQLite has no generate_series, so a recursive CTE counts up from 1 while g < n: n = 3 gives
    // 1, 2, 3. Its anchor row means n below 1 still yields the row 1, where generate_series yields
    // none.
    return pg ? QStringLiteral("generate_series(1, %1) g").arg(n)
              : QStringLiteral("(WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < %1) SELECT g FROM s)")
                    .arg(n);
}

QString benchPad(bool pg, const QString &expr, int width)
{
    // substr with a negative start keeps the last `width` characters: 42 at width 5 becomes
    // '000000000042', then '00042'. Only ten zeros are supplied, so the width is reached only
    // while it is at most the number's digits plus ten.
    return pg ? QStringLiteral("lpad((%1)::text, %2, '0')").arg(expr).arg(width)
              : QStringLiteral("substr('0000000000' || (%1), -%2)").arg(expr).arg(width);
}

double benchMs(const QElapsedTimer &t)
{
    // Nanoseconds divided down keep fractions of a millisecond.
    return double(t.nsecsElapsed()) / 1e6;
}

double benchCpuMs()
{
    timespec ts{};
    // This clock sums every thread of the process, so a threaded read can show more CPU than wall
    // time.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

long benchStatusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // A line reads like "VmRSS:   12345 kB": the field name is cut off, the rest trimmed, and the
    // first word is the number. A field not found gives -1.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

BenchStatements benchStatementsOf(const std::function<void()> &work)
{
    BenchStatements statements;
    // Every record set the work opens reports its SQL and bound values here, in order. The
    // observer is cleared afterwards so later work is not recorded.
    setRecordSetObserver([&](const QString &sql, const QVariantList &params) { statements.append({sql, params}); });
    work();
    setRecordSetObserver({});
    return statements;
}

namespace {
// Every cell's first byte is added up into this, so that no read can be left out.
volatile unsigned touchedSink;

QByteArray paramText(const QVariant &v)
{
    // Booleans go as "true"/"false" and dates as ISO text, forms both engines accept in text
    // parameters.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? "true" : "false";
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate).toUtf8();
    return v.toString().toUtf8();
}

// The statement with its ? placeholders (outside quotes) numbered $1, $2 ... for libpq.
QByteArray numbered(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    QChar quote;
    for (const QChar ch : sql) {
        // Inside a quoted literal or name, a ? is left alone: "a = ? AND b = '?'" becomes "a = $1
        // AND b = '?'". A doubled quote closes and reopens the quote, so it stays correct.
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
        } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            quote = ch;
        } else if (ch == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++n);
            continue;
        }
        out += ch;
    }
    return out.toUtf8();
}

bool sqliteFetch(sqlite3 *db, const QString &sql, const QVariantList &params, BenchFetch *f)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        return false;
    QVector<QByteArray> values;
    values.reserve(params.size());
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &p = params.at(i);
        if (p.isNull())
            sqlite3_bind_null(stmt, i + 1);
        else if (p.typeId() == QMetaType::Int || p.typeId() == QMetaType::LongLong || p.typeId() == QMetaType::Bool)
            sqlite3_bind_int64(stmt, i + 1, p.toLongLong());
        else if (p.typeId() == QMetaType::Double)
            sqlite3_bind_double(stmt, i + 1, p.toDouble());
        else {
            // SQLITE_STATIC makes SQLite use the bytes without copying them, so `values` holds
            // each text until the statement is finalized.
            values.append(paramText(p));
            sqlite3_bind_text(stmt, i + 1, values.constLast().constData(), int(values.constLast().size()), SQLITE_STATIC);
        }
    }
    const int cols = sqlite3_column_count(stmt);
    int rc;
    unsigned touched = 0;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < cols; ++c)
            if (const unsigned char *v = sqlite3_column_text(stmt, c)) {
                touched += v[0];
                f->bytes += sqlite3_column_bytes(stmt, c);
            }
        ++f->rows;
    }
    // The volatile store keeps the compiler from dropping the reads of every cell.
    touchedSink = touched;
    sqlite3_finalize(stmt);
    // Only SQLITE_DONE is success; an error partway through still leaves the rows already read
    // counted.
    return rc == SQLITE_DONE;
}

bool pgFetch(PGconn *con, const QString &sql, const QVariantList &params, BenchFetch *f)
{
    QVector<QByteArray> values;
    QVector<const char *> pointers;
    for (const QVariant &p : params)
        values.append(paramText(p));
    for (int i = 0; i < params.size(); ++i)
        pointers.append(params.at(i).isNull() ? nullptr : values.at(i).constData());
    // The last argument asks for text results; libpq holds the whole result in memory before the
    // loop reads it.
    PGresult *res = PQexecParams(con, numbered(sql).constData(), int(params.size()), nullptr, pointers.constData(),
                                 nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(res);
    // COMMAND_OK is accepted as well, so a statement that returns no rows still counts as run.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        PQclear(res);
        return false;
    }
    const int n = PQntuples(res);
    const int cols = PQnfields(res);
    unsigned touched = 0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < cols; ++c) {
            // For NULL, PQgetvalue gives an empty string, so byte 0 is its terminator and adds
            // nothing.
            touched += static_cast<unsigned char>(PQgetvalue(res, r, c)[0]);
            f->bytes += PQgetlength(res, r, c);
        }
    touchedSink = touched;
    f->rows += n;
    PQclear(res);
    return true;
}
} // namespace

BenchFetch benchCFetch(const BenchStatements &statements)
{
    const QVariant handle = dataConnection().driver()->handle();
    const bool lite = qstrcmp(handle.typeName(), "sqlite3*") == 0;
    // The engine is chosen from the type name of the driver's handle; either spelling of the libpq
    // connection type is taken.
    const bool pg = qstrcmp(handle.typeName(), "pg_conn*") == 0 || qstrcmp(handle.typeName(), "PGconn*") == 0;
    BenchFetch f;
    if (!lite && !pg) {
        // With no C fetch, ms stays -1, so ok() is false and callers see a failure.
        std::printf("  no C fetch on a %s connection\n", handle.typeName());
        return f;
    }
    const double cpu = benchCpuMs();
    QElapsedTimer t;
    t.start();
    for (const auto &[sql, params] : statements) {
        const bool ok = lite ? sqliteFetch(*static_cast<sqlite3 *const *>(handle.constData()), sql, params, &f)
                             : pgFetch(*static_cast<PGconn *const *>(handle.constData()), sql, params, &f);
        // A refused statement is counted and the rest still run; ms is set anyway, so the fetch
        // stays ok().
        f.failed += ok ? 0 : 1;
    }
    f.ms = benchMs(t);
    f.cpuMs = benchCpuMs() - cpu;
    return f;
}

BenchFetch benchCFetch(const QString &sql, const QVariantList &params)
{
    return benchCFetch(BenchStatements{{sql, params}});
}

BenchFetch benchWarmCFetch(const BenchStatements &statements, int times)
{
    // The first fetch reads the tables into the cache. i == 0 always replaces it, so the result is
    // the best of `times` later fetches: with times = 3, four run and the best of the last three
    // is kept. A failed first fetch ends the loop and is returned.
    BenchFetch best = benchCFetch(statements);
    for (int i = 0; i < times && best.ok(); ++i) {
        const BenchFetch now = benchCFetch(statements);
        if (i == 0 || (now.ok() && now.ms < best.ms))
            best = now;
    }
    return best;
}

bool benchOpenRunDatabase()
{
    QSqlError error;
    if (!openDataConnection(qEnvironmentVariable("FAIRDEX_BENCH_DATABASE"), &error)) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(error.text()));
        return false;
    }
    prepareDataConnection(dataConnection());
    return true;
}

QMdiArea *benchShowMainWindow()
{
    // Built once per process; later calls return the same window area. processEvents lets the show
    // and layout finish before anything is timed.
    static QMainWindow *main = nullptr;
    if (!main) {
        main = new QMainWindow;
        main->menuBar()->addMenu(QStringLiteral("文件(&F)"))->addAction(QStringLiteral("退出(&X)"));
        main->menuBar()->addMenu(QStringLiteral("单位管理(&C)"));
        main->menuBar()->addMenu(QStringLiteral("帮助(&H)"));
        main->statusBar()->addWidget(new QLabel(QStringLiteral("操作员：管理员")));
        main->setCentralWidget(new QMdiArea);
        main->resize(1400, 900);
        main->show();
        QCoreApplication::processEvents();
    }
    return static_cast<QMdiArea *>(main->centralWidget());
}

BenchFigures benchTimed(const std::function<void()> &work)
{
    const long rss = benchStatusKb("VmRSS:");
    const double cpu = benchCpuMs();
    QElapsedTimer t;
    t.start();
    work();
    const double wall = benchMs(t);
    const double cpuMs = benchCpuMs() - cpu;
    const long grown = benchStatusKb("VmRSS:") - rss;
    // The growth in kB is divided by 1024 to give MB.
    return {{QStringLiteral("ms"), wall}, {QStringLiteral("cpu"), cpuMs}, {QStringLiteral("rssMb"), grown / 1024.0}};
}

namespace {
// The resident memory now, in kB, from the cheap statm (pages).
long residentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The second field of statm is resident pages; multiplying by the page size in kB (4 for
    // 4096-byte pages) gives kB.
    return f.readAll().split(' ').value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}
} // namespace

double benchPeakGrowthMb(const std::function<void()> &work)
{
    // malloc_trim hands freed heap back first, so the starting size does not include it. Writing
    // "5" to clear_refs resets the kernel's VmHWM peak to the current resident size, and failing
    // that gives -1.
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    const long before = residentKb();
    // The kernel's high-water mark misses memory handed back before it is read, so the resident
    // size is also sampled every millisecond while the work runs.
    std::atomic<bool> done{false};
    std::atomic<long> peak{before};
    std::thread sampler([&] {
        while (!done.load()) {
            const long now = residentKb();
            if (now > peak.load())
                peak.store(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    work();
    done.store(true);
    sampler.join();
    // The higher of the sampled peak and the kernel's peak counts: 200000 kB before and 302400 kB
    // at most gives 100 MB.
    const long high = qMax(peak.load(), benchStatusKb("VmHWM:"));
    return before > 0 ? (high - before) / 1024.0 : -1;
}

QStringList benchDatabaseEnvironment(const TestDb &db)
{
    return {QStringLiteral("FAIRDEX_BENCH_DATABASE=") + db.connectString()};
}

namespace {
// The step behind benchFreshCFetch: the statements read from the file named by the argument.
BenchFigures cFetchStep(const QStringList &args)
{
    QFile file(args.value(0));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    BenchStatements statements;
    QStringList setUp;
    // The read order must match what benchFreshCFetch writes: the statements, then the set-up
    // statements.
    QDataStream in(&file);
    in >> statements >> setUp;
    if (statements.isEmpty() || !benchOpenRunDatabase())
        return {};
    // The connection's own state the statements read (a selection in a temporary table), made
    // before the clock starts, as the program's process made it before its fill.
    for (const QString &sql : std::as_const(setUp))
        if (!execSql(dataConnection(), sql))
            return {};
    BenchFetch fetched;
    // Only the C fetch is timed; opening the database and running the set-up come before the
    // clock.
    BenchFigures figures = benchTimed([&] { fetched = benchCFetch(statements); });
    if (!fetched.ok())
        return {};
    figures.insert(QStringLiteral("rows"), fetched.rows);
    figures.insert(QStringLiteral("bytes"), double(fetched.bytes));
    figures.insert(QStringLiteral("failed"), fetched.failed);
    return figures;
}
// Registered at start-up under the name benchFreshCFetch runs.
FAIRDEX_BENCH_STEP("c-fetch", cFetchStep);
} // namespace

BenchFigures benchFreshCFetch(const TestDb &db, const BenchStatements &statements, const QStringList &setUp)
{
    QTemporaryFile file;
    if (statements.isEmpty() || !file.open())
        return {};
    {
        QDataStream out(&file);
        out << statements << setUp;
    }
    file.close();
    return benchRunStep("c-fetch", {file.fileName()}, benchDatabaseEnvironment(db));
}

void benchOpenLines(const char *measure, const char *engine, const BenchFigures &fresh, const BenchFigures &anchor,
                    double target, double warmMs, double warmAnchorMs)
{
    const QString ms = QStringLiteral("ms");
    // A side not measured is a miss, not a pass.
    const bool measured = fresh.contains(ms) && anchor.value(ms) > 0;
    // An unmeasured side prints an infinite time against an anchor of 1: the ratio is infinite and
    // misses any target instead of showing "-" and passing unchecked.
    benchMeasure(measure, engine, measured ? fresh.value(ms) : qInf(), measured ? anchor.value(ms) : 1, target);
    if (warmMs >= 0)
        benchMeasure(qPrintable(QString::fromUtf8(measure) + QStringLiteral(", warm")), engine, warmMs, warmAnchorMs, 0);
    if (const int failed = int(anchor.value(QStringLiteral("failed"))))
        std::printf("  %s: %s: %d statement(s) failed in the C fetch, as they did in the program\n", engine, measure, failed);
}

BenchFigures benchTimedFill(QWidget *window, const std::function<void()> &ok)
{
    GridModel *model = gridModel(window->findChild<QTableView *>(QStringLiteral("gridList")));
    BenchFigures figures = benchTimed(ok);
    // The row count is read after the work, from the grid's model.
    figures.insert(QStringLiteral("rows"), model->rowCount());
    return figures;
}

void benchFillBesideCFetch(const char *engine, const char *what, const TestDb &db, const char *step,
                           const QStringList &args, QWidget *window, const std::function<void()> &ok)
{
    GridModel *model = gridModel(window->findChild<QTableView *>(QStringLiteral("gridList")));
    // The first fill here grows this process's heap; the second is the steady state.
    const BenchStatements statements = benchStatementsOf(ok);
    model->clear();
    QElapsedTimer t;
    t.start();
    ok();
    const double warm = benchMs(t);
    const int gridRows = model->rowCount();
    // The rows are let go again before the warm anchor runs in this process.
    model->clear();
    const BenchFetch warmAnchor = benchWarmCFetch(statements);

    // Each side runs in its own fresh process: the window's step first, then the C fetch of the
    // same statements.
    const BenchFigures fresh = benchRunStep(step, args, benchDatabaseEnvironment(db));
    const BenchFigures anchor = benchFreshCFetch(db, statements);
    benchOpenLines(what, engine, fresh, anchor, 2.0, warm, warmAnchor.ms);
    // Rows are compared only with a single statement, as with several the C fetch sums rows over
    // all of them. The fresh count is checked only when the step returned figures.
    if (statements.size() == 1 && (warmAnchor.rows != gridRows || (!fresh.isEmpty() && fresh.value(QStringLiteral("rows")) != gridRows)))
        std::printf("  %s: %s: the grid shows %d rows (%g in a fresh process), the query gives %d\n", engine, what, gridRows,
                    fresh.value(QStringLiteral("rows")), warmAnchor.rows);
}

lxw_workbook *benchConstantMemoryWorkbook(const QString &path)
{
    lxw_workbook_options options{};
    // In constant-memory mode each row is written to disk when the next one begins; encodeName
    // gives the path in the local file-name encoding.
    options.constant_memory = LXW_TRUE;
    return workbook_new_opt(QFile::encodeName(path).constData(), &options);
}

bool benchDatabaseReady(const TestDb &db, const char *engine)
{
    if (db.ok())
        return true;
    // benchNotRun prints the reason and makes the whole run end non-zero.
    benchNotRun(engine, QStringLiteral("no database (%1)").arg(db.error()));
    return false;
}
