#pragma once
#include <QSqlError>
#include <QString>

// The box of an unexpected failure: warning icon, title "错误", and
// "错误代码：<number>  错误提示：<place><description>".
void showErrorBox(const QString &number, const QString &place, const QString &description);
void showErrorBox(const QSqlError &error, const QString &place);
QString errorBoxText(const QString &number, const QString &place, const QString &description);

// A database failure after its fixed prefix, e.g. "提交没有取得成功，可能的原因是：".
void showDbFailure(const QString &prefix, const QSqlError &error, const QString &title = {});
// That message's text (a write of unknown outcome drops the prefix, which says it failed).
QString failureMessage(const QString &prefix, const QSqlError &error);
