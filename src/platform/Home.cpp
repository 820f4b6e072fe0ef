/*
 * Resolves the program's home: FAIRDEX_HOME made absolute when set, else the executable's folder,
 * and file paths within it.
 */
#include "platform/Home.h"

#include <QCoreApplication>
#include <QDir>

QString programHome()
{
    const QByteArray env = qgetenv("FAIRDEX_HOME");
    if (!env.isEmpty())
        return QDir(QString::fromLocal8Bit(env)).absolutePath();
    return QCoreApplication::applicationDirPath();
}

QString homeFile(const QString &fileName)
{
    return QDir(programHome()).filePath(fileName);
}
