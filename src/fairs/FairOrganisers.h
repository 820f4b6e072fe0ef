#pragma once
#include "core/Lookups.h"
#include "core/Sql.h"

#include <QString>

// The organisers of a fair (table manageinfo): at most one row per fair and company. All
// values are bound; the statements run on the shared data connection.
struct FairOrganiser
{
    QString companyId;
    QString joinType;
    QString remark;
};

namespace FairOrganisers {

// The choices the 参加形式 cell offers (the column itself is free text).
QStringList joinTypes();

// companyid, jointype, remark of the fair's organisers, in the order the database gives them.
RecordSet load(const QString &fairId);
// Whether the company already organises the fair; a failed lookup is told and gives Failed, so
// that a duplicate is never stored on a guess nor refused for a reason the data never showed.
RowFound isTaken(const QString &fairId, const QString &companyId);
// Stores a new row, or rewrites the row stored under oldCompanyId (the company itself may
// change), in one write step under the fair and the company, which must still be there; a
// company that organises the fair already (read under the step's lock) refuses it with
// takenText. True when stored; otherwise the user has been told why and nothing was written.
bool save(const QString &fairId, const QString &oldCompanyId, const FairOrganiser &row, bool isNew, const QString &takenText);
// Deletes the row in one write step; true when deleted, otherwise the user has been told why
// (the row gone meanwhile, the session's operator deleted, the database failed).
bool remove(const QString &fairId, const QString &companyId);

} // namespace FairOrganisers
