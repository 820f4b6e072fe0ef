#pragma once
// What the benchmarks share: building their data, the engine's own C fetch a window is compared
// with, and the fresh processes a first open is timed in.
#include "Bench.h"

#include "core/Sql.h"

#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>

#include <functional>

class QMdiArea;
class QWidget;
class TestDb;

// A FROM item that yields the numbers 1..n as column g, on either engine.
QString benchSeries(bool pg, int n);
// The text of a whole-number expression padded with zeros to a code of the given width.
QString benchPad(bool pg, const QString &expr, int width);
// Milliseconds since the timer started.
double benchMs(const QElapsedTimer &t);
// The CPU time of the whole process (every thread) so far, in milliseconds.
double benchCpuMs();
// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 when unreadable.
long benchStatusKb(const char *field);

// Statements with their bound values, in the order some work ran them.
using BenchStatements = QList<QPair<QString, QVariantList>>;
// The statements the work's record sets ran, in order.
BenchStatements benchStatementsOf(const std::function<void()> &work);

// The engine's own C library (sqlite3, libpq) running statements on the data connection's handle
// and reading every cell as text: the floor no grid fill can beat. A statement the engine
// refuses is counted and passed over, as the program that ran it passed over its failure.
struct BenchFetch
{
    double ms = -1;       // wall time of the whole fetch; -1 when it failed
    double cpuMs = 0;     // the process's CPU time over it
    int rows = 0;         // rows read, over all the statements
    qint64 bytes = 0;     // the UTF-8 bytes of every cell's text
    int failed = 0;       // statements the engine refused (the program met the same refusal)
    bool ok() const { return ms >= 0; }
};
BenchFetch benchCFetch(const BenchStatements &statements);
BenchFetch benchCFetch(const QString &sql, const QVariantList &params = {});
// The better (lower wall time) of `times` C fetches of the statements in this process, after one
// that reads the tables into the cache: the anchor of a warmed figure.
BenchFetch benchWarmCFetch(const BenchStatements &statements, int times = 3);

// In a step's fresh process: the run's database (FAIRDEX_BENCH_DATABASE) opened as the data
// connection, as a running program has it; false, with a line on stderr, when it cannot open.
bool benchOpenRunDatabase();
// In a step's fresh process: the program's main window shown (a menu bar, a status line, an
// empty window area) and its events processed, as a user sees it before opening a window. The
// area a window is opened in.
QMdiArea *benchShowMainWindow();
// Times the work: wall "ms", the process's "cpu" ms, and "rssMb", how much the resident memory
// grew over it.
BenchFigures benchTimed(const std::function<void()> &work);

// The most the resident memory grows while the work runs, in MB, over what it was just before
// (freed memory handed back first); -1 when it cannot be read.
double benchPeakGrowthMb(const std::function<void()> &work);

// The environment that hands the run's database to a step's process.
QStringList benchDatabaseEnvironment(const TestDb &db);
// The C fetch of the statements as the first fetch of a fresh process on a fresh connection to
// the run's database: ms, cpu, rssMb, rows, bytes; empty when it failed. `setUp` runs first,
// untimed, on that connection: what the program's process had made before it (a selection in a
// temporary table the statements read).
BenchFigures benchFreshCFetch(const TestDb &db, const BenchStatements &statements, const QStringList &setUp = {});

// Prints a first open beside its anchor, both taken in fresh processes and checked against the
// target; then the same in a warmed process beside the warmed anchor, unchecked, as
// "<measure>, warm" (not when warmMs is negative: not measured). A fresh side that failed
// counts as a miss.
void benchOpenLines(const char *measure, const char *engine, const BenchFigures &fresh, const BenchFigures &anchor,
                    double target, double warmMs, double warmAnchorMs);

// A query window's 确定 (ok) on a large result: its first fill in a fresh process (the step,
// with the arguments, opens the same window and times the same click) beside the fresh C fetch
// of the statements it ran, target 2; and in this process (the window), the second fill, a
// refresh's steady state, beside the warmed C fetch. The window shows its rows in a grid named
// "gridList", which lets go of its rows after each fill.
void benchFillBesideCFetch(const char *engine, const char *what, const TestDb &db, const char *step,
                           const QStringList &args, QWidget *window, const std::function<void()> &ok);
// In such a step's process: the window's fill timed, with the "rows" the grid shows.
BenchFigures benchTimedFill(QWidget *window, const std::function<void()> &ok);

struct lxw_workbook;
// A libxlsxwriter workbook in constant-memory mode (rows written in order, each row flushed
// when the next begins): the anchor of the program's prints and exports.
lxw_workbook *benchConstantMemoryWorkbook(const QString &path);

// Whether the engine's database was made; when not, prints a line saying why.
bool benchDatabaseReady(const TestDb &db, const char *engine);
