#pragma once
#include <QSqlDatabase>

// Prepares a freshly opened data connection the way sign-in leaves it: the per-connection
// company selection tables temp1..temp3 and invtemp2 and the statement time-out of 200 seconds.
// Safe to call again on the same connection.
bool prepareDataConnection(const QSqlDatabase &db);
