/*
 * Reads the machine's host name, or FAIRDEX_WORKSTATION when that variable is set, trimmed and
 * upper-cased.
 */
#include "platform/Workstation.h"

#include <QSysInfo>

QString normaliseWorkstationName(const QString &raw)
{
    return raw.trimmed().toUpper();
}

bool readWorkstationName(QString *name)
{
    const QByteArray env = qgetenv("FAIRDEX_WORKSTATION"); // lets tests take the "unknown" path
    // A variable that is set but empty counts as set and gives no name.
    const QString raw = env.isNull() ? QSysInfo::machineHostName() : QString::fromLocal8Bit(env);
    if (raw.trimmed().isEmpty())
        return false;
    *name = normaliseWorkstationName(raw);
    return true;
}
