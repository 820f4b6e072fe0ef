/*
 * Shared pieces of the participant documents. DocumentRun ties a wait cursor and an optional
 * progress bar to one run and puts the bar back when the run ends. textOf turns database values
 * into display text. companyEntries and textByCompany turn query rows into per-company maps,
 * keeping the first row of each company, so their SQL's ORDER BY decides which row counts. StandNo
 * builds one participant's stand list from a detail and resource table pair, telling an unreadable
 * table apart from an undefined hall field.
 */
#include "activities/documents/Documents.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Lookups.h"
#include "core/Sql.h"
#include "fairs/GeneratedTables.h"

#include <QApplication>
#include <QProgressBar>

namespace documents {

// A null bar is allowed: every bar call below is then skipped, and only the wait cursor acts.
DocumentRun::DocumentRun(QProgressBar *bar) : m_bar(bar) {}

DocumentRun::~DocumentRun()
{
    // Hides the bar and returns it to its minimum, so the next run starts empty.
    if (m_bar) {
        m_bar->setVisible(false);
        m_bar->setValue(m_bar->minimum());
        m_bar->reset();
    }
}

void DocumentRun::showProgress(int minimum, int maximum)
{
    if (!m_bar)
        return;
    // The maximum is raised to the minimum when smaller: showProgress(0, 0) for a participant
    // without activities gives a 0..0 bar.
    m_bar->setRange(minimum, qMax(minimum, maximum));
    m_bar->setValue(minimum);
    m_bar->setVisible(true);
    m_bar->repaint();
}

void DocumentRun::step(int value)
{
    if (!m_bar)
        return;
    // Out-of-range values are clamped: step(5) on a 0..3 bar sets 3.
    m_bar->setValue(qBound(m_bar->minimum(), value, m_bar->maximum()));
    m_bar->repaint();
}

QString textOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    // Date and datetime values both print as dates through dateText, so any time part is dropped.
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
        return dateText(dateValue(value));
    return value.toString().trimmed();
}

QHash<QString, QString> textByCompany(const QString &sql, const QVariantList &params)
{
    QHash<QString, QString> texts;
    const RecordSet rs = RecordSet::query(dataConnection(), sql, params);
    // Only the first row of each company is kept, so the query's ORDER BY chooses which text
    // counts.
    for (const auto &row : rs.rows())
        if (const QString id = textOf(row.value(0)); !texts.contains(id))
            texts.insert(id, textOf(row.value(1)));
    return texts;
}

QString moneyFormat()
{
    return QStringLiteral("##,###.00");
}

QHash<QString, CompanyEntry> companyEntries(const QStringList &companyIds)
{
    QHash<QString, CompanyEntry> entries;
    // In slices, so the list of bound values stays within what every engine takes.
    constexpr int kSlice = 400;
    for (int from = 0; from < companyIds.size(); from += kSlice) {
        const QStringList slice = companyIds.mid(from, kSlice);
        QStringList marks;
        QVariantList params;
        for (const QString &id : slice) {
            marks << QStringLiteral("?");
            params << id;
        }
        // The leader flag stands in the join: in WHERE it would drop the companies without one.
        const RecordSet rs = RecordSet::query(
            dataConnection(),
            QStringLiteral("SELECT c.CompanyID, c.EngName, c.CompanyName, c.Address, c.PostCode, c.Email, c.IP, "
                           "c.Operation, p.OfficeTel, p.Fax, p.PeopleName FROM Company c "
                           "LEFT JOIN people p ON p.CompanyID = c.CompanyID AND p.Isleader = TRUE "
                           "WHERE c.CompanyID IN (")
                + marks.join(u',') + QStringLiteral(") ORDER BY c.CompanyID, p.PeopleID"),
            params);
        // A failed slice discards what earlier slices read: the result is empty rather than
        // partial.
        if (!rs.ok())
            return {};
        for (const auto &row : rs.rows()) {
            const QString id = textOf(row.value(0));
            // A company with no leader still yields one row, its person columns Null, so
            // officeTel, fax and peopleName end up empty.
            if (entries.contains(id))
                continue; // a second leader: the first one counts
            CompanyEntry e;
            e.engName = textOf(row.value(1));
            e.companyName = textOf(row.value(2));
            e.address = textOf(row.value(3));
            e.postCode = textOf(row.value(4));
            e.email = textOf(row.value(5));
            e.ip = textOf(row.value(6));
            e.operation = textOf(row.value(7));
            e.officeTel = textOf(row.value(8));
            e.fax = textOf(row.value(9));
            e.peopleName = textOf(row.value(10));
            entries.insert(id, e);
        }
    }
    return entries;
}

std::optional<QString> StandNo(const QString &detailTable, const QString &resourceTable, const QString &companyId)
{
    const QSqlDatabase db = dataConnection();
    // The hall column is the first field of type 01 named 展馆号, by FieldCode order.
    const RecordSet field = RecordSet::query(
        db, QStringLiteral("SELECT FieldCode FROM Resource WHERE ActiveClassID = '01' AND FieldName = ? ORDER BY FieldCode"),
        {QStringLiteral("展馆号")});
    if (!field.ok())
        return std::nullopt;
    if (field.isEmpty())
        return QString();
    const QString hall = GeneratedTables::columnName(textOf(field.value(0, 0)));
    // Table and column names come from the program's own codes, never from a user's text.
    if (!isPlainIdentifier(detailTable) || !isPlainIdentifier(resourceTable) || hall.isEmpty())
        return std::nullopt;
    // Each line's resource at the line's own fair; the stands of this participation only.
    const RecordSet rs = RecordSet::query(
        db, QStringLiteral("SELECT a.ResourceID, b.") + hall + QStringLiteral(" FROM ") + detailTable + QStringLiteral(" a LEFT JOIN ")
                + resourceTable
                + QStringLiteral(" b ON a.ResourceID = b.ResourceID AND b.FairID = substr(a.ActiveDetailID, 11, 4) "
                                 "WHERE substr(a.ActiveDetailID, 1, 14) = ? ORDER BY a.ActiveDetailID"),
        {companyId + gFairID});
    // The detail rows come from line keys whose first 14 characters are the company code plus the
    // fair id.
    if (!rs.ok())
        return std::nullopt;
    QString stands;
    for (const auto &row : rs.rows())
        stands += textOf(row.value(0)) + u'(' + textOf(row.value(1)) + QStringLiteral(") ");
    return stands;
}

} // namespace documents
