/*
 * Builds and shows warning boxes for failures. The QSqlError overloads show a box only when
 * dbaction::tellOnce(error) returns true; otherwise they return silently.
 */
#include "core/ErrorBox.h"
#include "core/DbFailure.h"
#include "core/Sql.h"
#include "platform/Dialogs.h"

QString errorBoxText(const QString &number, const QString &place, const QString &description)
{
    // For example, number "17", place "A", description "x" gives "错误代码：17  错误提示：Ax"; place and
    // description are joined with nothing between them.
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

QString failureMessage(const QString &prefix, const QSqlError &error)
{
    // The prefix says the change was not made: a write whose outcome is unknown cannot say so.
    return isUnknownOutcome(error) ? sqlErrorText(error) : prefix + sqlErrorText(error);
}

void showDbFailure(const QString &prefix, const QSqlError &error, const QString &title)
{
    if (!dbaction::tellOnce(error))
        return;
    dialogs().message(failureMessage(prefix, error), title, MsgIcon::Warning);
}

void showListFailure(const QSqlError &error)
{
    // The error number comes from the error itself; "122" is passed as the place.
    showErrorBox(error, QStringLiteral("122"));
}
