#pragma once
#include <QString>

// The database-server login used to list, create, drop, back up and restore databases
// and to open server connections. The user name is a setting; the password lives only in
// memory for this run (asked when needed) or is left empty so that PostgreSQL's own
// password file or environment apply. It is never written to disk, shown or logged.
namespace ServerLogin {
QString userName();
void setUserName(const QString &name);
QString password();
void setPassword(const QString &password);
bool passwordKnown();
}
