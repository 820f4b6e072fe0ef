#pragma once
#include "core/WaitCursor.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

class QProgressBar;

// The participant documents of the company-activity window: the confirmation notice, the
// badges, the catalogue sheet and the payment reminders. Each builds a new workbook in the
// spreadsheet application (gExcel) and leaves it visible; nothing is written to the database.
// They read the data, not the window's widgets: the participants as the window lists them,
// the rest from the database.
namespace documents {

// A participant as the participant list shows it.
struct Participant
{
    QString companyId;
    QString name; // as displayed
};

// The hourglass and the progress bar of one document run, put back on every way out.
class DocumentRun
{
public:
    explicit DocumentRun(QProgressBar *bar = nullptr);
    ~DocumentRun();
    DocumentRun(const DocumentRun &) = delete;
    DocumentRun &operator=(const DocumentRun &) = delete;

    void showProgress(int minimum, int maximum);
    // Sets the bar and paints it at once: the run does not return to the event loop, so no
    // click of the user gets in meanwhile.
    void step(int value);

private:
    WaitCursor m_wait;
    QProgressBar *m_bar;
};

// A company's catalogue entry: its own fields and its leader's, "" for Null.
struct CompanyEntry
{
    QString engName, companyName, address, postCode, email, ip, operation;
    QString officeTel, fax, peopleName; // the leader's; empty without a leader
};
// The entries of the given companies, read in one query; a company without a row is absent.
// Of several leaders the one with the first PeopleID counts. Empty when the query fails.
QHash<QString, CompanyEntry> companyEntries(const QStringList &companyIds);

// A query's rows as company → text: the first column the company code, the second the text;
// the first row of a company counts. Empty when the query fails.
QHash<QString, QString> textByCompany(const QString &sql, const QVariantList &params);

// A value as text: Null and absent as "", dates as yyyy-MM-dd, the rest trimmed.
QString textOf(const QVariant &value);

// The money format of the documents' amounts.
QString moneyFormat();

// The stands a company booked at the login fair, each "code(hall) ": none when the detail or
// resource table cannot be read, "" when the resource field "展馆号" of type 01 is not defined.
std::optional<QString> StandNo(const QString &detailTable, const QString &resourceTable, const QString &companyId);

// cmdConfirm: the confirmation notice of one participant. Returns the number of its activities
// (the window then shows the last one).
int ConfirmationNotice(const Participant &participant, QProgressBar *bar);
// cmdCard: two badges side by side per band of four rows.
void Badges(const QVector<Participant> &participants, QProgressBar *bar);
// Command1: one printed page per participant. False, and no workbook, for an empty list.
bool Catalogue(const QVector<Participant> &participants);
// cmdCharge: one sheet per participant that owes on an activity at the login fair.
void Reminders(const QVector<Participant> &participants);

} // namespace documents
