#pragma once
#include "activities/DetailQueries.h"
#include "core/Money.h"
#include "core/Sql.h"

#include <QPair>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVector>
#include <optional>

// The booked lines of a company activity (rows of TableA<type>): the check of one line, its
// write, the next line key and the delete test. Every operation runs on the connection it is
// given, so two workstations (or two test threads) can be set against each other.
namespace DetailLines {

// Which activity the lines belong to.
struct Activity
{
    QString type;        // 2-digit activity type
    QString key;         // 16-character company-activity key
    QString fair;        // the login fair
};

// One line as the grid holds it: the cells' texts, and each user column's field code with its
// text, in grid order.
struct Line
{
    QString key;
    QString resourceId;
    QString amount;
    QString price;
    QString volume;
    QVector<QPair<QString, QString>> fields; // (field code, cell text)
    // The price is no price of the user's own (none, or the one the window's list showed for
    // the resource): a line that books its resource now takes the resource's stored price.
    bool priceFromResource = false;
};

// What a written line holds of its resource, as stored: the resource's name and the price.
struct Booked
{
    QString resourceName;
    Money price;
};

// Why a line is not stored. A refusal is a message under "提示"; a failure is a database
// error (a check query that failed, or the write itself).
struct Problem
{
    enum Kind {
        Refused,
        CheckFailed,
        WriteFailed,
        Stale, // the line, or the activity it hangs under, is gone: another workstation
        Told,  // the write step failed and has told the user already
    };
    Kind kind = Refused;
    QString text;        // Refused: the message; WriteFailed: the reason after the prefix
    QSqlError error;
};

// The line's checks in order (key, resource, quantity, price, amount, the resource offered at
// the fair, the booking rule of the type, key uniqueness, the user fields). `storedKey` is the
// key the line is stored under (empty for a new line). The booking rule counts every other line
// of the fair: only the line's own stored row (when editing) is left out.
std::optional<Problem> check(const QSqlDatabase &db, const Activity &activity, const Line &line, bool isNew,
                             const QString &storedKey);

// Writes the line in one write step: the activity is required under the step's lock (gone:
// Stale), the resource row is locked, a new line whose proposed key was taken meanwhile is
// given the next free key, then the maximum rule (or, for a limited type, the test that no
// other line of the fair holds the resource) runs again for the key the line is stored under,
// then the INSERT (new) or the UPDATE of `storedKey`. Nothing is written on a problem.
// *keyWritten is the key stored. A line that books its resource (a new line, or one whose
// resource changed) with priceFromResource takes the resource's price as read under the lock;
// *booked is the resource's name from its row and the price stored.
std::optional<Problem> write(const QSqlDatabase &db, const Activity &activity, const Line &line, bool isNew,
                             const QString &storedKey, QString *keyWritten = nullptr, Booked *booked = nullptr);

// The key of the activity's next line: its key and a 4-digit number after the largest.
struct NextKey
{
    // Failed: the largest key could not be read, the data held elsewhere or the server gone
    // (error says why).
    enum Status { Ok, NoTable, Full, Failed };
    Status status = NoTable;
    QString key;
    QSqlError error;
};
NextKey nextKey(const QSqlDatabase &db, const Activity &activity);

// Whether the activity's type is limited (one line per resource and fair); Null counts as not.
bool isLimited(const QSqlDatabase &db, const QString &type, bool *ok = nullptr, QSqlError *error = nullptr);

// True when a receipt line refers to the activity, or the test fails.
bool hasReceiptLines(const QSqlDatabase &db, const QString &activityKey);

// The statement that deletes a stored line (empty for an invalid type code).
SqlStatement removal(const Activity &activity, const QString &storedKey);

// A cell's number as the line stores it: the quantity a whole number, the price and the amount
// money (four decimals); an empty cell is 0. *ok false when the text is no such number.
qint64 quantityOf(const QString &text, bool *ok);
Money moneyOf(const QString &text, bool *ok);
} // namespace DetailLines
