// Payment reminders: one sheet per listed participant that owes on an activity at the login fair.
#include "activities/documents/Documents.h"

#include "activities/Ledger.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Money.h"
#include "core/Sql.h"
#include "ui/ExcelOutput.h"

namespace documents {

namespace {

// The amounts of one activity. paid is derived from the owed amount, so unpaid() gives that owed
// amount back.
struct ActivityAmounts
{
    QString typeName;
    Money payable, paid;
    Money unpaid() const { return payable - paid; }
};

// Every activity of the login fair's participations, grouped by company, in type-code order;
// one query for the whole list, with the amounts by the one rule of what an activity owes.
QHash<QString, QVector<ActivityAmounts>> activitiesOfFair()
{
    QHash<QString, QVector<ActivityAmounts>> byCompany;
    const RecordSet rs = RecordSet::query(
        dataConnection(),
        QStringLiteral("SELECT f.CompanyID, t.ActiveClassName, coalesce(a.ShouldReceive, 0), ") + Ledger::owedExpression(QStringLiteral("a"))
            + QStringLiteral(" FROM companyactive a JOIN faircompany f ON f.FairCompanyID = a.FairCompanyID "
                             "LEFT JOIN ActiveClass t ON t.ActiveClassID = a.ActiveClassID "
                             "WHERE f.FairID = ? ORDER BY f.CompanyID, a.ActiveClassID"),
        {gFairID});
    // A failed read leaves the map empty: no participant then owes, and the workbook gets no
    // reminder sheet.
    if (!rs.ok())
        return byCompany;
    for (const auto &row : rs.rows()) {
        ActivityAmounts a;
        a.typeName = textOf(row.value(1));
        a.payable = Money::fromVariant(row.value(2));
        // With payable 1000 and owed 300, paid becomes 700 and unpaid() returns 300.
        a.paid = a.payable - Money::fromVariant(row.value(3));
        byCompany[textOf(row.value(0))].append(a);
    }
    return byCompany;
}

// The first person of each company, for the "联系人:" line.
QHash<QString, QString> firstPeopleOfFair()
{
    // The first row per company in PeopleID order gives the contact, through textByCompany's
    // first-row rule.
    return textByCompany(QStringLiteral("SELECT p.CompanyID, p.PeopleName FROM people p WHERE p.CompanyID IN "
                                        "(SELECT CompanyID FROM faircompany WHERE FairID = ?) ORDER BY p.CompanyID, p.PeopleID"),
                         {gFairID});
}

void writeSheet(wb::Workbook &book, const Participant &p, const QVector<ActivityAmounts> &activities,
                const QString &contact)
{
    book.addSheet();
    // A name the sheet cannot carry keeps the name the sheet was given.
    book.renameSheet(book.activeIndex(), p.name);
    wb::Worksheet &s = book.activeSheet();
    const QString money = moneyFormat();
    s.setText(7, 2, QStringLiteral("参加活动"));
    s.setText(7, 3, QStringLiteral("应付金额"));
    s.setText(7, 4, QStringLiteral("已付金额"));
    s.setText(7, 5, QStringLiteral("未付金额"));
    Money payable, paid, unpaid;
    // Activity rows start at row 8 under the header on row 7. The total row follows the last
    // activity.
    int row = 8;
    const auto amounts = [&](int r, Money a, Money b, Money c) {
        s.setNumber(r, 3, a.toDouble());
        s.setNumber(r, 4, b.toDouble());
        s.setNumber(r, 5, c.toDouble());
        s.setNumberFormat(wb::CellRange(r, 3, r, 5), money);
    };
    for (const ActivityAmounts &a : activities) {
        s.setText(row, 2, a.typeName);
        amounts(row, a.payable, a.paid, a.unpaid());
        payable += a.payable;
        paid += a.paid;
        unpaid += a.unpaid();
        ++row;
    }
    s.setText(row, 2, QStringLiteral("合计"));
    amounts(row, payable, paid, unpaid);
    // Taken before the letter lines of rows 1 to 6 are written, so only the header, activity and
    // total rows get borders and fitted columns.
    const wb::CellRange table = s.usedRange();
    s.select(table);
    s.autoFitColumns(table);
    s.drawThinBorders(table);

    s.setText(1, 2, QStringLiteral("致：") + p.name);
    s.setText(2, 2, QStringLiteral("联系人:") + contact);
    s.setText(3, 2, QStringLiteral("传真:"));
    s.setText(4, 2, QStringLiteral("日期:") + dateText(gLoginDate));
    s.setText(6, 2, QStringLiteral("贵单位参加展会：") + gFairName + QStringLiteral("，有如下款项未支付"));
    // The payee lines start two rows below the rows used so far.
    const int payee = s.usedRange().rowCount() + 2;
    s.setText(payee, 2, QStringLiteral("单位名称：") + gCompanyName);
    s.setText(payee + 1, 2, QStringLiteral("开户银行：") + gBankName);
    s.setText(payee + 2, 2, QStringLiteral("账    号：") + gBankAccount);
    s.setShowGridlines(false);
}

} // namespace

void Reminders(const QVector<Participant> &participants)
{
    DocumentRun run;
    GetExcel();
    wb::Workbook &book = gExcel->addWorkbook();
    book.setTitle(QStringLiteral("催款通知单"));
    gExcel->setVisible(true);
    // One query for every participant of the fair, instead of one per participant.
    const QHash<QString, QVector<ActivityAmounts>> activities = activitiesOfFair();
    QHash<QString, QString> contacts;
    // People are read only once some participant owes, so a list with no debtor never runs that
    // query.
    bool contactsRead = false;
    for (const Participant &p : participants) {
        const QVector<ActivityAmounts> mine = activities.value(p.companyId);
        // A participant gets a sheet when any activity has unpaid above zero. Its sheet then lists
        // all its activities, settled or overpaid ones included.
        const bool owes = std::any_of(mine.begin(), mine.end(), [](const ActivityAmounts &a) { return a.unpaid() > Money(); });
        if (!owes)
            continue;
        if (!contactsRead) {
            contacts = firstPeopleOfFair();
            contactsRead = true;
        }
        writeSheet(book, p, mine, contacts.value(p.companyId));
    }
    ReleaseExcel();
}

} // namespace documents
