#pragma once
// A large data set for the report and query windows: one activity type ("01") with two
// activity and two resource fields, its generated tables filled with booked detail lines
// over several fairs and many companies. Built on the shared data connection of an empty
// data database (a TestDb), so any benchmark can time its queries on it.
#include <QSqlDatabase>
#include <QString>

namespace ReportData {

struct Size
{
    int fairs = 10;             // fairs 0001...; the first is the login fair
    int companies = 20000;      // companies 0000000001...
    int resources = 5000;       // rows of TableB01, spread evenly over the fairs
    int details = 1000000;      // rows of TableA01, spread over companies and fairs
};

inline const QString kType = QStringLiteral("01");
inline const QString kFirstFair = QStringLiteral("0001");

// The code of fair n (1-based): "0001".
QString fairCode(int n);

// Fills the database; false (and a line printed) when a step failed. Ends with ANALYZE so the
// planner knows the tables' sizes.
bool build(const QSqlDatabase &db, const Size &size = {});
// Builds the default size on the shared connection, prints how long it took, and makes the
// first fair the login fair; false when a step failed.
bool buildForBench(const char *engine);
// In a benchmark step's fresh process: the run's database opened, signed in to the first fair,
// the main window shown and windows hosted as the program hosts them; false when it cannot open.
bool openForStep();

} // namespace ReportData
