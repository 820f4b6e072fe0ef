#pragma once
#include <QSqlError>
#include <QString>

// Reading the configuration database (Fairdex.cfg in the program's home) for start-up and
// the main window. Flags there are integers written 1/0 and tested "<> 0".
namespace ConfigDb {
QString fileName(); // the full path of Fairdex.cfg
// Opens the configuration connection; a missing or damaged file fails.
bool open(QSqlError *error = nullptr);
// The connection string of the first account set marked as default; false when none is
// marked or the table cannot be read.
bool defaultConnectString(QString *connectString, QSqlError *error = nullptr);
// Whether any account set exists; *ok is false when the table cannot be read.
bool hasAccountSets(bool *ok = nullptr, QSqlError *error = nullptr);
}
