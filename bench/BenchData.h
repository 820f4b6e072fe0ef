#pragma once
// What the benchmarks share to build their data and to time the raw fetch a window is
// compared with.
#include "core/Sql.h"

#include <QElapsedTimer>
#include <QString>
#include <QVariantList>

#include <functional>

// A FROM item that yields the numbers 1..n as column g, on either engine.
QString benchSeries(bool pg, int n);
// The text of a whole-number expression padded with zeros to a code of the given width.
QString benchPad(bool pg, const QString &expr, int width);
// Milliseconds since the timer started.
double benchMs(const QElapsedTimer &t);
// Milliseconds to run a query on the data connection and read every value of every row, as the
// floor a window's fill of the same rows is measured against; the row count goes to *count.
double benchRawFetch(const QString &sql, int *count, const QVariantList &params = {});

// Times a window's fill of a large result beside the raw fetch of its statement and prints
// one line. The fill runs twice: the first in the process pays for growing the heap (page
// faults a raw fetch, which keeps nothing, never pays) and is shown as such; the second, the
// steady state a refresh or a new query meets, is the one compared. The raw fetch is the
// better of one before and one after it. fill() returns the grid's row count, clear() lets
// go of the rows, statement() gives the statement the window ran.
void benchFillBesideRaw(const char *engine, const char *what, const std::function<int()> &fill,
                        const std::function<void()> &clear, const std::function<SqlStatement()> &statement);

class TestDb;
// Whether the engine's database was made; when not, prints a line saying why.
bool benchDatabaseReady(const TestDb &db, const char *engine);
