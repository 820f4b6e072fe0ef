#pragma once
#include "core/Money.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <optional>

// Receipts and their lines: numbering, the checks and writes of one line, the delete of a
// receipt and the amounts shown beside them. Every operation runs on the connection it is
// given, so two workstations (or a test's second connection) can be set against each other.
namespace Receipts {

// A new number: a receipt's (company + fair + 4 digits) or a line's (activity + 2 digits).
struct Number
{
    enum Status { Ok, Full, Failed };
    Status status = Failed;
    QString id;
    QSqlError error;
};
// The receipt number after the largest of the company at the fair ("0001" for the first).
Number nextReceiptNumber(const QSqlDatabase &db, const QString &companyId, const QString &fairId);
// The line number after the largest line of the activity, in any receipt ("01" for the first).
Number nextLineNumber(const QSqlDatabase &db, const QString &activityKey);

// One line as the grid holds it.
struct Line
{
    QString id;        // 明细号 (18 characters)
    QString activity;  // the CompanyActiveID picked in 活动
    QString minus;     // 减应收 as typed
    QString fact;      // 实收金额 as typed
    QString remark;
};

// Why a line (or a receipt) was not written.
struct Problem
{
    enum Kind {
        Silent,   // nothing more to say (a new row without an activity; a failed write step
                  // that has told the user itself)
        Refused,  // a message under its title
        Failed,   // a statement failed: the driver's text follows the fixed prefix
        Stale,    // the stored row is gone: another workstation changed it
    };
    Kind kind = Refused;
    QString text;
    QString title;
    QSqlError error;
};

// The line's checks in order, reading the stored rows: number, the receipt header, activity,
// the two amounts, the receivable, the line number and the activity within the receipt.
// `storedId` is the number the row is stored under (empty for a new row).
std::optional<Problem> check(const QSqlDatabase &db, const QString &receiptId, const Line &line, const QString &storedId);

// Checks and writes a line in one write step: the receipt and the line's activity are required
// under the step's lock (either gone: Stale; the caller has made sure the receipt was saved),
// the stored audit mark is read, then the checks run, then the lock (the stored mark, or
// `boxTicked`, the edit area's unsaved mark) and the INSERT or the UPDATE of `storedId`.
// Nothing is written on a problem. A new line's number is a proposal: it is proposed again under
// the step's lock (another workstation may have stored a line of the activity under it) and
// the line stored under the number given there, *idStored.
std::optional<Problem> save(const QSqlDatabase &db, const QString &receiptId, const Line &line, const QString &storedId,
                            bool boxTicked, QString *idStored = nullptr);

// Deletes a stored line unless the receipt is locked (stored mark or `boxTicked`).
std::optional<Problem> removeLine(const QSqlDatabase &db, const QString &receiptId, const QString &storedId,
                                  bool boxTicked);

// Deletes a receipt with its lines in one transaction; refused while lines are stored.
std::optional<Problem> removeReceipt(const QSqlDatabase &db, const QString &receiptId);

// Whether lines of the receipt are stored (true also when the test fails, *ok then false).
bool hasLines(const QSqlDatabase &db, const QString &receiptId, bool *ok = nullptr, QSqlError *error = nullptr);

// The receipt's amount: the sum of its lines' FactReceive (none: 0).
// *error: the read's failure, when it failed.
Money receiptAmount(const QSqlDatabase &db, const QString &receiptId, bool *ok = nullptr, QSqlError *error = nullptr);

// The company's receivable at the fair (no activity: none) and what its receipt lines took
// off (none: 0), for the participation key company + fair.
struct CompanyTotals
{
    bool ok = false;
    QSqlError error; // the first read's failure, when one failed
    bool hasActivities = false;
    Money should;
    Money taken;
};
CompanyTotals companyTotals(const QSqlDatabase &db, const QString &participationKey);

// A money cell as stored: an empty cell is 0; *ok false when the text is no number.
Money amountOf(const QString &text, bool *ok);

// The messages of the lines and receipts.
inline const QString kLocked = QStringLiteral("该收款单已经审核,不能修改!");
inline const QString kLockedDelete = QStringLiteral("该收款单已经审核,不能删除!");
inline const QString kHasLines = QStringLiteral("该收款单已有明细，不能删除！");
inline const QString kSaveHeaderFirst = QStringLiteral("请先保存收款单！");
inline const QString kChooseActivity = QStringLiteral("请选择一项活动");
inline const QString kFull = QStringLiteral("编号已满，不能再增加！");
inline const QString kFailedPrefix = QStringLiteral("操作没有取得成功，可能的原因是：");

} // namespace Receipts
