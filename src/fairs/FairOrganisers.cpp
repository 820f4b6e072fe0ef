#include "fairs/FairOrganisers.h"
#include "core/Connection.h"
#include "core/Lookups.h"
#include "ui/ParentRows.h"
#include "ui/RecordWrite.h"

namespace {

// An empty cell is stored as an empty text, never as Null.
QVariant text(const QString &s)
{
    return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s);
}

} // namespace

namespace FairOrganisers {

QStringList joinTypes()
{
    return {QStringLiteral("主办"), QStringLiteral("承办"), QStringLiteral("协办"), QStringLiteral("赞助")};
}

RecordSet load(const QString &fairId)
{
    return RecordSet::query(dataConnection(),
                            QStringLiteral("SELECT companyid, jointype, remark FROM manageinfo WHERE fairid = ?"),
                            {fairId});
}

RowFound isTaken(const QString &fairId, const QString &companyId)
{
    return RecordExists(QStringLiteral("SELECT companyid FROM manageinfo WHERE fairid = ? AND companyid = ?"),
                        {fairId, companyId});
}

bool save(const QString &fairId, const QString &oldCompanyId, const FairOrganiser &row, bool isNew, const QString &takenText)
{
    // The fair and the company are checked by the step: another workstation may have deleted
    // either since the window read them.
    RecordWrite w(RecordWrite::Kind::Save);
    w.lock({QStringLiteral("manageinfo")});
    // One row per fair and company: a row another workstation stored since the window's check
    // is told here, under the lock, in the check's words.
    if (isNew || row.companyId != oldCompanyId)
        w.requireNone({QStringLiteral("SELECT 1 FROM manageinfo WHERE FairID = ? AND CompanyID = ?"), {fairId, text(row.companyId)}},
                      takenText, QStringLiteral("错误"));
    if (isNew)
        w.exec({QStringLiteral("INSERT INTO manageinfo (FairID, CompanyID, jointype, Remark) VALUES (?, ?, ?, ?)"),
                {fairId, text(row.companyId), text(row.joinType), text(row.remark)}});
    else
        w.exec({QStringLiteral("UPDATE manageinfo SET CompanyID = ?, jointype = ?, Remark = ? "
                               "WHERE FairID = ? AND CompanyID = ?"),
                {text(row.companyId), text(row.joinType), text(row.remark), fairId, text(oldCompanyId)}},
               RecordWrite::Keyed);
    return w.finish();
}

bool remove(const QString &fairId, const QString &companyId)
{
    // A write step like any other: its operator must still be there.
    RecordWrite w(RecordWrite::Kind::Delete);
    w.lock({QStringLiteral("manageinfo")});
    w.exec({QStringLiteral("DELETE FROM manageinfo WHERE FairID = ? AND CompanyID = ?"), {fairId, companyId}}, RecordWrite::Keyed);
    return w.finish();
}

} // namespace FairOrganisers
