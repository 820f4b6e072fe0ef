#pragma once
// Benchmarks register themselves by name; the program runs every one (or those whose name
// contains an argument) once per engine: SQLite, then PostgreSQL when the test server's
// environment names one. With --check it runs each three times and exits non-zero when the
// best ratio of a checked measure misses its target. A benchmark registered on request (a long
// one) runs only when an argument names it exactly.
//
// Every measure prints one line in one format:
//     measure  engine  here  anchor  ratio  target  ok|MISSED
// What counts is what a user meets: a window's first open (a list's first fill) is timed in a
// fresh process of its own, with only what a running program already has set up before it (the
// data connection, Qt, a shown main area), and its anchor is the engine's own C library
// (sqlite3, libpq) running the same statements and reading every cell as text, also as the first
// fetch of a fresh process. The same work repeated in one warmed process is printed beside, on a
// line of its own ending in ", warm", and is not checked. A print is compared with libxlsxwriter
// writing the same cells in its constant-memory mode. Where the program reads with threads, a
// line ending in ", CPU" compares the process's CPU time with the C fetch's. A measure without an
// anchor shows "-" and is not checked; nor is one whose target shows "-".
#include <QMap>
#include <QStringList>

#include <functional>

using BenchFunction = std::function<void(const char *engine)>;

struct BenchRegistration
{
    // onRequest: run only when an argument is exactly the name (a long benchmark).
    BenchRegistration(const char *name, BenchFunction run, bool onRequest = false);
};

#define FAIRDEX_BENCH(name, function) \
    static const BenchRegistration benchRegistration_##function(name, function)
#define FAIRDEX_BENCH_ON_REQUEST(name, function) \
    static const BenchRegistration benchRegistration_##function(name, function, true)

// A measure beside its anchor, checked against the target ratio (here / anchor); a target of 0
// shows the ratio without checking it.
void benchMeasure(const char *measure, const char *engine, double hereMs, double anchorMs, double target);
// A measure shown for information: no anchor, no target.
void benchInfo(const char *measure, const char *engine, double hereMs);
// A measure whose figures are not times (a memory in MB, say), with its own unit.
void benchInfoIn(const char *unit, const char *measure, const char *engine, double here);
void benchMeasureIn(const char *unit, const char *measure, const char *engine, double here, double anchor, double target);
// A benchmark that could not set up what it measures (its database, its rows): the line is
// printed and the run ends non-zero, with or without --check; nothing measured is no pass.
void benchNotRun(const char *engine, const QString &why);

// A step of a benchmark that runs in a fresh process of its own, so that what it measures (a
// first open, a peak of memory) starts from the state a user's program is in: fairdex_bench
// runs itself again with a hidden argument naming the step, the step returns its figures by
// name (wall "ms", "cpu" ms, "rssMb" ...), and benchRunStep hands them back to the caller. The
// environment (engine, server) is the caller's. Every step's process runs on one processor,
// the same for the whole run, so that the two sides of a comparison meet the same processor.
// Empty figures mean the step failed.
using BenchFigures = QMap<QString, double>;
using BenchStep = std::function<BenchFigures(const QStringList &args)>;

struct BenchStepRegistration
{
    BenchStepRegistration(const char *name, BenchStep step);
};

#define FAIRDEX_BENCH_STEP(name, function) \
    static const BenchStepRegistration benchStepRegistration_##function(name, function)

// Runs a registered step in a new process of this program with the arguments and extra
// environment variables ("NAME=value"); empty (and a line printed) when the step failed.
BenchFigures benchRunStep(const char *name, const QStringList &args, const QStringList &environment = {});
