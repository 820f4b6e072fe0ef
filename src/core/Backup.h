#pragma once
#include <QString>
#include <QStringList>

class QSqlDatabase;

// Backs the current account set's data database (gConnectString) up to a file the user
// chooses, and restores it from one. Server kind: pg_dump / pg_restore; file kind: an online
// copy of the SQLite file. A data-source account set cannot be backed up or restored.
void BackupDatabase();
void RestoreDatabase();

// The steps on their own (tests and the commands above). They show nothing.
// Backs up to path (replaced only when the whole backup succeeded).
bool backupTo(const QString &connectString, const QString &path, QString *error);
// Checks that path holds a backup that can be restored over connectString's database.
bool checkBackupFile(const QString &connectString, const QString &path, QString *error);
// Replaces the database of connectString by the backup in path. Nothing is changed when the
// file is bad. The caller closes the shared connection first.
bool restoreFrom(const QString &connectString, const QString &path, QString *error);

// Whether a backup may be written to path: never over the configuration database, the
// template or a file that an account set names (*why tells which).
bool isProtectedFile(const QString &path, QString *why);
// Whether a SQLite database file is held by another process (open in it, or locked). This
// process's own connections are not looked at.
bool databaseFileInUse(const QString &path);

// A file's path with links and "." / ".." resolved (its absolute path while it does not exist):
// two paths name one file when these agree.
QString canonicalFile(const QString &path);
// The file of a SQLite connection, as canonicalFile gives it; empty for another engine or an
// in-memory database.
QString sqliteFileOf(const QSqlDatabase &db);

// A PostgreSQL client program (pg_dump, pg_restore): the server version's own first.
QString pgProgram(const QString &name);
