#include "core/OutputFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString newOutputFile(const QString &folder, const QString &stem, const QString &suffix, QString *folderPath)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    dir += u'/' + folder;
    if (folderPath)
        *folderPath = dir;
    constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // Also a folder an earlier version left open to every user.
    if (!QDir().mkpath(dir) || !QFile::setPermissions(dir, ownerOnly | QFile::ExeOwner))
        return {};
    const QString base = stem + u'-' + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 10000; ++n) {
        const QString path = dir + u'/' + base + (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + suffix;
        QFile f(path);
        // Made with the owner's rights alone: never readable by others, not even for a moment.
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
            return path;
    }
    return {};
}
