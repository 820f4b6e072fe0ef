#pragma once
#include "core/Sql.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The pieces of a text between the occurrences of a delimiter, in order. The delimiter is
// found by exact, case-sensitive comparison wherever it stands (also inside a word); the
// pieces keep everything around it. No delimiter: one piece, the whole text. A delimiter at
// the start or the end gives an empty first or last piece, two in a row an empty piece
// between them. An empty delimiter never matches.
QStringList SplitString(const QString &text, const QString &delimiter);

// Creates the data database dbName on the PostgreSQL server serverName ("host", "host:port"
// or "socket-folder:port"), runs the creation script scriptPath in it (batches cut at "GO",
// all in one transaction) and copies the template's rows of the tables listed in SysTable of
// the configuration database (one second transaction). True: all of it happened. False: the
// failing step has shown its message, and a database created here has been dropped again.
bool CreateSqlDatabase(const QString &serverName, const QString &dbName, const QString &scriptPath,
                       const QString &user = {});

// Copies every row of the named tables from the template to the target database, in the
// given order, on the target's current transaction. Columns are matched by name without
// regard to case; a template column the target lacks is passed over. A Null value is
// replaced by the template column's kind (number 0, empty text, false; other kinds keep the
// target's default); a password column never receives the template's value.
bool copyTemplateTables(const QSqlDatabase &templ, const QSqlDatabase &target, const QStringList &tables,
                        QString *error);

// The connection string of a server's maintenance database, used to list, create and drop.
QString serverMaintenanceConnectString(const QString &serverName, const QString &user = {});
// A server name usable inside a connection string (host, host:port, [v6]:port or a socket
// folder): not blank, without ";", "=" or control characters.
bool isValidServerName(const QString &serverName);
// The databases the server lists (templates left out), in name order.
bool listServerDatabases(const QString &serverName, QStringList *names, QString *error, QString *user = nullptr);
// Drops a database (outside any transaction, the name as a quoted identifier).
bool dropServerDatabase(const QString &serverName, const QString &dbName, QString *error, const QString &user = {});
