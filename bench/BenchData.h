#pragma once
// What the benchmarks share to build their data and to time the raw fetch a window is
// compared with.
#include "core/Sql.h"

#include <QElapsedTimer>
#include <QString>
#include <QVariantList>

#include <functional>

class QWidget;

// A FROM item that yields the numbers 1..n as column g, on either engine.
QString benchSeries(bool pg, int n);
// The text of a whole-number expression padded with zeros to a code of the given width.
QString benchPad(bool pg, const QString &expr, int width);
// Milliseconds since the timer started.
double benchMs(const QElapsedTimer &t);
// Milliseconds to run a query on the data connection and read every value of every row, as the
// floor a window's fill of the same rows is measured against; the row count goes to *count.
double benchRawFetch(const QString &sql, int *count, const QVariantList &params = {});

// Milliseconds for the engine's own C library (sqlite3, libpq) to run the same query on the data
// connection's handle and read every cell as text: the floor no grid fill can beat. The row
// count goes to *count; -1 when the connection is neither SQLite nor PostgreSQL.
double benchCFetch(const QString &sql, int *count, const QVariantList &params = {});

// Times a query window's 确定 (ok) on a large result beside the raw fetch of the statement it
// ran and prints one line; the window shows its rows in a grid named "gridList". The fill runs
// twice: the first in the process pays for growing the heap (page faults a raw fetch, which
// keeps nothing, never pays) and is shown as such; the second, the steady state a refresh or a
// new query meets, is the one compared. The grid lets go of its rows after each fill; the raw
// fetch is the better of one before and one after the second.
void benchFillBesideRaw(const char *engine, const char *what, QWidget *window, const std::function<void()> &ok,
                        const std::function<SqlStatement()> &statement);

class TestDb;
// Whether the engine's database was made; when not, prints a line saying why.
bool benchDatabaseReady(const TestDb &db, const char *engine);
