#include "core/ErrorBox.h"
#include "core/DbFailure.h"
#include "core/Sql.h"
#include "platform/Dialogs.h"

QString errorBoxText(const QString &number, const QString &place, const QString &description)
{
    return QStringLiteral("错误代码：") + number + QStringLiteral("  错误提示：") + place + description;
}

void showErrorBox(const QString &number, const QString &place, const QString &description)
{
    dialogs().message(errorBoxText(number, place, description), QStringLiteral("错误"), MsgIcon::Warning);
}

void showErrorBox(const QSqlError &error, const QString &place)
{
    if (!dbaction::tellOnce(error))
        return;
    showErrorBox(sqlErrorNumber(error), place, sqlErrorText(error));
}

void showDbFailure(const QString &prefix, const QSqlError &error, const QString &title)
{
    if (!dbaction::tellOnce(error))
        return;
    dialogs().message(prefix + sqlErrorText(error), title, MsgIcon::Warning);
}

void showListFailure(const QSqlError &error)
{
    showErrorBox(error, QStringLiteral("122"));
}
