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
