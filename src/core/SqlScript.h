#pragma once
#include <QSqlDatabase>
#include <QStringList>

// Splits a script into statements at ";" outside quotes; "--" comments are dropped.
QStringList splitSqlStatements(const QString &script);
// Splits a creation script into batches at lines that hold only "GO" (any case).
QStringList splitGoBatches(const QString &script);
// Runs every statement of a ";"-separated script; stops at the first failure.
bool runSqlScript(const QSqlDatabase &db, const QString &script, QString *error = nullptr);
