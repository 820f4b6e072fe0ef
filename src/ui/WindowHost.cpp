/*
 * Keeps one process-wide WindowHost pointer and a registry that maps class names to window
 * factories.
 */
#include "ui/WindowHost.h"

#include <QHash>

namespace {
WindowHost *gHost = nullptr;
QHash<QString, WindowFactory> &factories()
{
    static QHash<QString, WindowFactory> f;
    return f;
}
} // namespace

WindowHost *windowHost()
{
    return gHost;
}

void setWindowHost(WindowHost *host)
{
    gHost = host;
}

void registerWindow(const QString &className, WindowFactory factory)
{
    factories().insert(className, std::move(factory));
}

WindowFactory windowFactory(const QString &className)
{
    // An unregistered name yields an empty factory.
    return factories().value(className);
}

QStringList registeredWindows()
{
    QStringList names = factories().keys();
    // Sorting makes the list order independent of hash order.
    names.sort();
    return names;
}
