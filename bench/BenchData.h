#pragma once
// What the benchmarks share to build their data and to time the raw fetch a window is
// compared with.
#include <QElapsedTimer>
#include <QString>
#include <QVariantList>

// A FROM item that yields the numbers 1..n as column g, on either engine.
QString benchSeries(bool pg, int n);
// The text of a whole-number expression padded with zeros to a code of the given width.
QString benchPad(bool pg, const QString &expr, int width);
// Milliseconds since the timer started.
double benchMs(const QElapsedTimer &t);
// Milliseconds to run a query on the data connection and read every value of every row, as the
// floor a window's fill of the same rows is measured against; the row count goes to *count.
double benchRawFetch(const QString &sql, int *count, const QVariantList &params = {});

class TestDb;
// Whether the engine's database was made; when not, prints a line saying why.
bool benchDatabaseReady(const TestDb &db, const char *engine);
