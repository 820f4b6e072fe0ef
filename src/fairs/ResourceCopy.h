#pragma once
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

// Copies the resources of chosen activity types from one fair to another. Each type is one
// write step: a type that fails is rolled back whole and reported, and the others go on; a
// target fair deleted meanwhile stops the copy (the types copied before it stay).
namespace ResourceCopy {

struct Type
{
    QString code;  // "01"
    QString text;  // the list item, "01 展位", shown in the progress
};

struct Request
{
    QString sourceFair;
    QString targetFair;
    QList<Type> types;     // in the order they are copied
    bool autoNumber = true; // a taken code gets "-Auto001" (or the next free number); else it is left out
};

// Called with the percentage done of the current type and the text to show.
using Progress = std::function<void(int percent, const QString &text)>;

struct Result
{
    int copied = 0;
    QStringList failures; // the database's text of each type that failed
    bool targetGone = false; // the target fair was deleted elsewhere: the copy stopped there
};

Result copy(const QSqlDatabase &db, const Request &request, const Progress &progress = {});

// The code a taken code is copied under: code + "-Auto001", or the first number not taken.
QString freeAutoCode(const QString &code, const QSet<QString> &taken);

} // namespace ResourceCopy
