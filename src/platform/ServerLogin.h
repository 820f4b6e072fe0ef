#pragma once
#include <QString>

#include <functional>

// The database-server login used to list, create, drop, back up and restore databases and to
// open server connections. An account set may name the login (its user name is kept in the
// configuration database with the set; the password never is); when it names none, the
// client library's own rules pick it: PGUSER, a service file's user, or the operating-system
// user, and PGPASSWORD or the password file when no password was typed. A typed password
// lives only in memory for this run, one per server, and only once that server has accepted
// it. It is never written to disk, shown or logged.
namespace ServerLogin {
// The name the client library logs in with when none is given (for prompts and messages).
QString userName();
// The key under which a server's password is remembered: host (case-blind) and port.
QString serverKey(const QString &host, int port);
// The password the server of key accepted in this run, or empty.
QString password(const QString &key);
void forget(const QString &key);

// One login attempt as the user (empty: the client library's default) with the password
// (empty: the client library's own sources). It sets *wantsPassword when the server refused
// for want of a (right) password or login.
using Attempt = std::function<bool(const QString &user, const QString &password, bool *wantsPassword)>;
// Logs in to the server of key as *user: first with its remembered password, then, as long as
// the server refuses for the password, asks for the login name and the password (prompt) and
// tries them. A refused password is forgotten; one the server accepts is remembered for this
// server, and *user receives the name it accepted. False when the server refused for another
// reason or the user cancelled.
bool logIn(const QString &key, QString *user, const QString &prompt, const Attempt &attempt);
}
