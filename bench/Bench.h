#pragma once
// Benchmarks register themselves by name; the program runs every one (or those whose name
// contains an argument) once per engine: SQLite, then PostgreSQL when the test server's
// environment names one. With --check it runs each three times and exits non-zero when the
// best ratio of a measure misses its target.
//
// Every measure prints one line in one format:
//     measure  engine  here ms  anchor ms  ratio  target  ok|MISSED
// The anchor is the floor the work is compared with (the engine's own C fetch of the same
// rows, raw inserts, libxlsxwriter writing the same cells); a measure without one shows "-"
// and is not checked.
#include <QStringList>

#include <functional>

using BenchFunction = std::function<void(const char *engine)>;

struct BenchRegistration
{
    BenchRegistration(const char *name, BenchFunction run);
};

#define FAIRDEX_BENCH(name, function) \
    static const BenchRegistration benchRegistration_##function(name, function)

// A measure beside its anchor, checked against the target ratio (here / anchor).
void benchMeasure(const char *measure, const char *engine, double hereMs, double anchorMs, double target);
// A measure shown for information: no anchor, no target.
void benchInfo(const char *measure, const char *engine, double hereMs);
// A measure whose figures are not times (a peak memory in MB, say), with its own unit.
void benchMeasureIn(const char *unit, const char *measure, const char *engine, double here, double anchor, double target);

// A step of a benchmark that runs in a fresh process of its own, so that what it measures (a
// peak of memory, say) starts from the same state whichever side of a comparison it runs:
// fairdex_bench runs itself again with a hidden argument naming the step, the step returns a
// number, and benchRunStep hands it back to the caller. The environment (engine, server) is
// the caller's.
using BenchStep = std::function<double(const QStringList &args)>;

struct BenchStepRegistration
{
    BenchStepRegistration(const char *name, BenchStep step);
};

#define FAIRDEX_BENCH_STEP(name, function) \
    static const BenchStepRegistration benchStepRegistration_##function(name, function)

// Runs a registered step in a new process of this program with the arguments and extra
// environment variables ("NAME=value"); -1 when the step failed or gave no number.
double benchRunStep(const char *name, const QStringList &args, const QStringList &environment = {});
