#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// The three kinds of account set and their stored connection strings.
enum class SuitKind { File, Server, DataSource };

struct ConnectInfo
{
    SuitKind kind = SuitKind::DataSource;
    QString path;      // file kind: the database file
    QString server;    // server kind: as stored (host, host:port, or a socket folder)
    QString host;
    int port = -1;
    QString user;
    QString database;
    QString dsn;       // data-source kind
};

ConnectInfo parseConnectString(const QString &connectString);
QString fileConnectString(const QString &path);
QString serverConnectString(const QString &server, const QString &user, const QString &workstation,
                            const QString &database);
// The server kind's connection string with another login name (empty: the client library's
// default); other kinds unchanged.
QString withServerUser(const QString &connectString, const QString &user);
// A login name that can be stored in a connection string (no ";", "=" or control characters).
bool isValidLoginName(const QString &user);
// Splits "host:port" (or "host,port") into its parts; a socket folder keeps its colons.
void splitServerName(const QString &server, QString *host, int *port);

// Opens (or reopens) the named connection on an account set's connection string. The server
// login's password is supplied for the server kind. A missing file is never created.
bool openNamedConnection(const QString &name, const QString &connectString, QSqlError *error = nullptr);
// Opens a SQLite file that must already exist (mode=rw): a missing file fails.
bool openExistingSqlite(const QString &name, const QString &path, QSqlError *error = nullptr);
// Closes and removes a named connection.
void dropConnection(const QString &name);
// A connection name no other part of the program uses.
QString uniqueConnectionName(const QString &prefix);

// The shared data connection of the current account set.
inline constexpr const char *kDataConnection = "conFairdex";
// How long a connection opened from now on waits for another workstation's lock before it
// gives up (PostgreSQL's lock_timeout, SQLite's busy timeout), in milliseconds; 0 or less:
// deadline::kLockWaitMs. Tests, whose other workstations hold for a second or two at most,
// shorten it so that their busy cases do not idle.
void setLockWait(int ms);
int lockWaitMs();
// How long a window's statement on a server connection opened from now on may run before the
// server stops it (statement_timeout), in milliseconds; 0 or less: deadline::kStatementMs.
// Tests of that stop shorten it, so that a read slower than the bound takes seconds.
void setStatementWait(int ms);
int statementWaitMs();

QSqlDatabase dataConnection();
bool openDataConnection(const QString &connectString, QSqlError *error = nullptr);
void closeDataConnection();
// Moves the shared data connection to another account set. The new set is opened first; when
// it cannot be opened the shared connection stays on the old set (its settings and login kept;
// opened again when it was open) and false is returned with the new set's error.
bool replaceDataConnection(const QString &connectString, QSqlError *error = nullptr);
// Which opening of a connection name this is: it grows each time the name is opened or opened
// again, and with it the session's temporary tables start empty.
quint64 connectionOpening(const QSqlDatabase &db);
// Whether the connection was opened again (after a loss) since that opening, within the same
// session: what the opening's temporary tables held is gone.
bool openedAgainSince(const QSqlDatabase &db, quint64 opening);

// The schema the program's tables are in on a PostgreSQL connection (empty on other engines,
// and while the database holds none of them): the schema of the field dictionary made with the
// database, preferring the one its owner made, looked up when the connection is opened, so a
// login's search_path can neither pass another schema off as the program's nor hide its own.
// Once found, the connection's search_path is that schema alone, so every statement that
// names no schema stays in it.
QString programSchema(const QSqlDatabase &db);

// The configuration database of this workstation (Fairdex.cfg in the program's home).
inline constexpr const char *kConfigConnection = "gConfigConn";
QSqlDatabase configConnection();
// Opens it and reads it once, so a damaged file fails here rather than later.
bool openConfigConnection(const QString &path, QSqlError *error = nullptr);
