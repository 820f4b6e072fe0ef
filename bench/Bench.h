#pragma once
// Benchmarks register themselves by name; the program runs every one (or those whose name
// contains an argument) once per engine: SQLite, then PostgreSQL when the test server's
// environment names one.
#include <functional>

using BenchFunction = std::function<void(const char *engine)>;

struct BenchRegistration
{
    BenchRegistration(const char *name, BenchFunction run);
};

#define FAIRDEX_BENCH(name, function) \
    static const BenchRegistration benchRegistration_##function(name, function)
