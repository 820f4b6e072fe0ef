/*
 * Keeps typed server passwords in a process-wide map keyed by host and port. It runs the login
 * loop: the remembered password first, then prompts, until the server accepts, refuses for another
 * reason, or the user cancels.
 */
#include "platform/ServerLogin.h"
#include "platform/Dialogs.h"

#include <QHash>

#include <pwd.h>
#include <unistd.h>

namespace {
QHash<QString, QString> &passwords()
{
    // Built on first use and kept for the whole run.
    static QHash<QString, QString> map;
    return map;
}
}

QString ServerLogin::userName()
{
    const QByteArray env = qgetenv("PGUSER");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    if (const passwd *pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::fromLocal8Bit(qgetenv("USER"));
}

QString ServerLogin::serverKey(const QString &host, int port)
{
    // A port of zero or less means 5432, so host "DB1" with port 0 gives the key "db1:5432".
    return host.trimmed().toLower() + QLatin1Char(':') + QString::number(port > 0 ? port : 5432);
}

QString ServerLogin::password(const QString &key)
{
    return passwords().value(key);
}

void ServerLogin::forget(const QString &key)
{
    passwords().remove(key);
}

bool ServerLogin::logIn(const QString &key, QString *user, const QString &prompt, const Attempt &attempt)
{
    QString name = *user;
    QString typed = password(key);
    for (;;) {
        bool wantsPassword = false;
        if (attempt(name, typed, &wantsPassword)) {
            // An empty password means the client library's own sources served; nothing is
            // remembered then.
            if (!typed.isEmpty())
                passwords().insert(key, typed);
            *user = name;
            return true;
        }
        // Any refusal drops the remembered password, whatever its reason.
        forget(key);
        if (!wantsPassword)
            return false;
        typed.clear();
        // The dialog offers the name last tried, which the user may change; the password starts
        // empty.
        if (!dialogs().inputLogin(prompt, QString(), &name, &typed))
            return false;
        name = name.trimmed();
    }
}
