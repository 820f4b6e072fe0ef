#pragma once
// A generated contact base of any size, written by one INSERT ... SELECT per table from a
// counting query, so that a few hundred thousand companies take seconds on either engine.
#include "support/TestDb.h"

#include <QString>

namespace largebase {

// The code of generated company i (1-based): ten digits from 1000000001 on.
inline QString companyId(int i)
{
    return QString::number(1000000000 + i);
}

// The numbers 1..count as a query "n(i)" the statements below select from.
inline QString counting(int count)
{
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ").arg(count);
}

// Companies first..last, named "company <i>", with nothing else: a base that grows with no
// participation, sample or letter of its own.
inline bool addPlainCompanies(int first, int last)
{
    return fxtest::runSql(
        QStringLiteral("INSERT INTO Company (CompanyID, CompanyName, isactive, FairNo, ReturnStatus) "
                       "WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                       "SELECT CAST(1000000000 + i AS varchar(10)), 'company ' || CAST(i AS varchar(10)), '1', 0, 0 FROM n")
            .arg(first)
            .arg(last));
}

// Companies 1..count named "company <i>": level 01 for even i (02 otherwise), region 310000
// for every fourth (110100 otherwise), capital i % 10. Each has the nature 0101, every third
// also 02. Every even one is at fair 0001 with activity 01 (02 for every sixth), every fifth
// at fair 0002.
inline bool addCompanies(int count)
{
    const QString n = counting(count);
    const QString id = QStringLiteral("CAST(1000000000 + i AS varchar(10))");
    return fxtest::runSql(QStringList{
        QStringLiteral("INSERT INTO Company (CompanyID, CompanyName, CompanyClassID, AreaID, Capital, TurnOver, "
                       "StafferNo, isactive, FairNo, ReturnStatus) ")
            + n
            + QStringLiteral("SELECT %1, 'company ' || CAST(i AS varchar(10)), CASE WHEN i % 2 = 0 THEN '01' ELSE '02' END, "
                             "CASE WHEN i % 4 = 0 THEN '310000' ELSE '110100' END, i % 10, 0, 0, '1', 0, 0 FROM n")
                  .arg(id),
        QStringLiteral("INSERT INTO companytype (CompanyID, TypeID) ") + n + QStringLiteral("SELECT %1, '0101' FROM n").arg(id),
        QStringLiteral("INSERT INTO companytype (CompanyID, TypeID) ") + n
            + QStringLiteral("SELECT %1, '02' FROM n WHERE i % 3 = 0").arg(id),
        QStringLiteral("INSERT INTO faircompany (FairCompanyID, CompanyID, FairID) ") + n
            + QStringLiteral("SELECT %1 || '0001', %1, '0001' FROM n WHERE i % 2 = 0").arg(id),
        QStringLiteral("INSERT INTO faircompany (FairCompanyID, CompanyID, FairID) ") + n
            + QStringLiteral("SELECT %1 || '0002', %1, '0002' FROM n WHERE i % 5 = 0").arg(id),
        QStringLiteral("INSERT INTO companyactive (CompanyActiveID, ActiveClassID, FairCompanyID) ") + n
            + QStringLiteral("SELECT %1 || '0001' || CASE WHEN i % 6 = 0 THEN '02' ELSE '01' END, "
                             "CASE WHEN i % 6 = 0 THEN '02' ELSE '01' END, %1 || '0001' FROM n WHERE i % 2 = 0")
                  .arg(id),
    });
}

} // namespace largebase
