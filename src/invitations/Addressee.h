#pragma once
#include <QSqlDatabase>
#include <QString>

// The addressee rule: an invitation letter and its address label name the company's active
// leading person (people.Isleader set, IsActive '1'); with several, the one with the lowest
// PeopleID, so a letter and its label always name the same person. A company without one
// gets no addressee (the empty text).
namespace addressee {

// An expression giving the addressee's PeopleID (Null when none) of the company whose code is
// the SQL expression `companyColumn` (the program's own column, e.g. "c.companyid"), usable in
// a select list or a join condition over many companies.
QString peopleIdSql(const QString &companyColumn);

// "LEFT JOIN people <peopleAlias> ON <peopleAlias>.peopleid = <addressee of companyColumn>":
// joins each company row to its addressee's people row, or to Nulls when it has none.
QString joinSql(const QString &companyColumn, const QString &peopleAlias);

struct Person
{
    QString peopleId;   // empty when the company has no addressee
    QString peopleName; // the addressee's name (may be empty)
    bool ok = true;     // false when the query failed
};

// The addressee of one company.
Person of(const QSqlDatabase &db, const QString &companyId);

} // namespace addressee
