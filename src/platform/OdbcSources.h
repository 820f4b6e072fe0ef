#pragma once
#include <QStringList>

// The data-source names the ODBC driver manager knows (user and system sources), in the
// order it enumerates them; blank names are left out. *ok is false when the driver
// manager could not be used at all (the list is then empty). *error tells of a failure in
// the middle of the enumeration (the names before it are returned).
QStringList odbcDataSourceNames(bool *ok = nullptr, QString *error = nullptr);
