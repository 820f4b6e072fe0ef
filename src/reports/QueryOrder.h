#pragma once
#include <QString>

// An ORDER BY term under which empty (Null) values count as the smallest, on every engine:
// first in ascending order, last in descending order. PostgreSQL on its own puts them last
// when ascending. `expression` is the program's own text (an offered sort column), never the
// user's.
QString orderEmptyFirst(const QString &expression, bool descending);
