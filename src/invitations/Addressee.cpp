#include "invitations/Addressee.h"
#include "core/Sql.h"

namespace addressee {

QString peopleIdSql(const QString &companyColumn)
{
    // Isleader is a flag, IsActive a one-character text; the lowest code makes the choice
    // the same on every engine and every run.
    return QStringLiteral("(SELECT min(ap.peopleid) FROM people ap WHERE ap.companyid = %1 "
                          "AND ap.isleader = TRUE AND ap.isactive = '1')")
        .arg(companyColumn);
}

QString joinSql(const QString &companyColumn, const QString &peopleAlias)
{
    return QStringLiteral("LEFT JOIN people %1 ON %1.peopleid = %2").arg(peopleAlias, peopleIdSql(companyColumn));
}

Person of(const QSqlDatabase &db, const QString &companyId)
{
    const RecordSet rs =
        RecordSet::query(db,
                         QStringLiteral("SELECT p.peopleid, p.peoplename FROM company c ") + joinSql(QStringLiteral("c.companyid"), QStringLiteral("p"))
                             + QStringLiteral(" WHERE c.companyid = ?"),
                         {companyId});
    Person person;
    person.ok = rs.ok();
    if (rs.ok() && !rs.isEmpty()) {
        person.peopleId = rs.text(0, QStringLiteral("peopleid"));
        person.peopleName = rs.text(0, QStringLiteral("peoplename"));
    }
    return person;
}

} // namespace addressee
