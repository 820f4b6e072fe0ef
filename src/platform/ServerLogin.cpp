#include "platform/ServerLogin.h"

#include <QSettings>

namespace {
QString gPassword;
bool gKnown = false;
}

QString ServerLogin::userName()
{
    const QByteArray env = qgetenv("FAIRDEX_SERVER_USER");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QSettings(QStringLiteral("Fairdex"), QStringLiteral("Fairdex"))
        .value(QStringLiteral("server/user"), QStringLiteral("postgres")).toString();
}

void ServerLogin::setUserName(const QString &name)
{
    QSettings(QStringLiteral("Fairdex"), QStringLiteral("Fairdex")).setValue(QStringLiteral("server/user"), name);
}

QString ServerLogin::password()
{
    return gPassword;
}

void ServerLogin::setPassword(const QString &password)
{
    gPassword = password;
    gKnown = true;
}

bool ServerLogin::passwordKnown()
{
    return gKnown;
}
