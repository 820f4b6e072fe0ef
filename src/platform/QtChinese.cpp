/*
 * Loads Qt's own zh_CN translation from Qt's translations folder, parented to the application, and
 * installs it.
 */
#include "platform/QtChinese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool installQtChinese()
{
    // After a successful load, later calls return true at once; a failed load leaves this null, so
    // a later call tries again.
    static QTranslator *translator = nullptr;
    if (translator)
        return true;
    auto *t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}
