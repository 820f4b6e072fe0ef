/*
 * Builds a small contact database for the company tests and reads back which companies a query
 * returns. Rows go in through the fxtest SQL helpers, either one bound statement per company or
 * lists of literal statements. companies() calls codes() first, because its companies,
 * participations and samples use those code rows, so a test calls only companies() on a fresh
 * database. ids() turns any result whose first column is a company code into a short, sorted,
 * duplicate-free list that tests compare as text.
 */
#pragma once
// A small contact base for the company tests: five companies with natures, participations,
// activities, samples and letters, regions and code tables.
#include "support/TestDb.h"

#include "core/Connection.h"
#include "core/Session.h"
#include "core/Sql.h"

#include <QStringList>
#include <QtTest>

namespace fixture {

// Returns the helper's success flag so callers can wrap it in QVERIFY.
inline bool run(const QString &sql, const QVariantList &params = {})
{
    return fxtest::runSql(sql, params);
}

// Inserts one company with TurnOver, StafferNo, FairNo and ReturnStatus set to 0. EngName, class
// and region are QVariants so a caller can pass a typed null for them.
inline void company(const QString &id, const QString &name, const QVariant &eng, const QVariant &cls,
                    const QVariant &area, const QString &capital, const QString &active)
{
    // Capital is bound as text and cast to NUMERIC by the database, so a value such as "2000.5" is
    // converted there. A failed QVERIFY here returns only from this helper; the calling test goes
    // on and is still marked failed.
    QVERIFY(run(QStringLiteral("INSERT INTO Company (CompanyID, CompanyName, EngName, CompanyClassID, AreaID, "
                               "Capital, TurnOver, StafferNo, isactive, FairNo, ReturnStatus) "
                               "VALUES (?, ?, ?, ?, ?, CAST(? AS NUMERIC), 0, 0, ?, 0, 0)"),
                {id, name, eng, cls, area, capital, active}));
}

// Codes and names every test reads.
inline void codes()
{
    // Region and sample classes carry a leaf flag and a full ID made of the parent codes in order,
    // e.g. 朝阳 '110100' under 北京 '110000' has full ID '110000110100'. Natures nest by prefix:
    // '010101' lies under '0101', which lies under '01'.
    const QStringList sql = {
        "INSERT INTO Area (AreaID, AreaName, isLeaf, AreaFullID) VALUES ('110000', '北京', FALSE, '110000')",
        "INSERT INTO Area (AreaID, AreaName, isLeaf, AreaFullID) VALUES ('110100', '朝阳', TRUE, '110000110100')",
        "INSERT INTO Area (AreaID, AreaName, isLeaf, AreaFullID) VALUES ('310000', '上海', TRUE, '310000')",
        "INSERT INTO Type (TypeID, TypeName, BottomType) VALUES ('01', '制造', FALSE)",
        "INSERT INTO Type (TypeID, TypeName, BottomType) VALUES ('0101', '机械', FALSE)",
        "INSERT INTO Type (TypeID, TypeName, BottomType) VALUES ('010101', '机床', TRUE)",
        "INSERT INTO Type (TypeID, TypeName, BottomType) VALUES ('02', '贸易', TRUE)",
        "INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES ('01', '一级')",
        "INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES ('02', '二级')",
        "INSERT INTO FairInfo (FairID, FairName) VALUES ('0001', '春季展')",
        "INSERT INTO FairInfo (FairID, FairName) VALUES ('0002', '秋季展')",
        "INSERT INTO ActiveClass (ActiveClassID, ActiveClassName) VALUES ('01', '展位')",
        "INSERT INTO ActiveClass (ActiveClassID, ActiveClassName) VALUES ('02', '广告')",
        "INSERT INTO SampleClass (SampleClassID, SampleClassName, isLeaf, SampleClassFullID) VALUES ('000001', '电子', TRUE, '000001')",
        "INSERT INTO Business (BusinessID, BusinessName) VALUES ('01', '销售')",
        "INSERT INTO Business (BusinessID, BusinessName) VALUES ('02', '技术')",
    };
    // The list overload of runSql runs every statement and reports one flag for all of them.
    QVERIFY(fxtest::runSql(sql));
}

// C1 Alpha: natures 010101, at fairs 0001 (activity 01) and 0002 (activity 02), replied at 0001.
// C2 beta's: nature 02, at fair 0001 (activity 02), a sample of 电子, replied at 0002 only.
// C3 50% off_co\x: inactive, natures 0101 and 02.  C4: a hostile name, a letter at 0001 without
// reply.  C5: no level, no region.
inline void companies()
{
    codes();
    company("0000000001", "Alpha 机械", "ALPHA", "01", "110100", "100", "1");
    company("0000000002", "beta's 贸易", "BETA", "02", "310000", "2000.5", "1");
    // A null QVariant of string type binds as SQL NULL. Companies 3 to 5 use it for EngName, and
    // company 5 also uses it for class and region.
    const QVariant null(QMetaType(QMetaType::QString));
    // The C++ escape leaves one backslash in the stored name, which the backslash test rows search
    // for.
    company("0000000003", "50% off_co\\x", null, "01", "110100", "0", "0");
    company("0000000004", "Gamma ' or 1=1 --", null, "02", "310000", "0", "1");
    company("0000000005", "delta^caret", null, null, null, "0", "1");
    // Participation keys join company and fair codes, and activity keys add the activity code,
    // e.g. '0000000001000202' is company 0000000001, fair 0002, activity 02. Company 4's letter
    // has no return date, so it counts as no reply.
    const QStringList sql = {
        "INSERT INTO companytype (CompanyID, TypeID) VALUES ('0000000001', '010101')",
        "INSERT INTO companytype (CompanyID, TypeID) VALUES ('0000000002', '02')",
        "INSERT INTO companytype (CompanyID, TypeID) VALUES ('0000000003', '0101')",
        "INSERT INTO companytype (CompanyID, TypeID) VALUES ('0000000003', '02')",
        "INSERT INTO faircompany (FairCompanyID, CompanyID, FairID) VALUES ('00000000010001', '0000000001', '0001')",
        "INSERT INTO faircompany (FairCompanyID, CompanyID, FairID) VALUES ('00000000010002', '0000000001', '0002')",
        "INSERT INTO faircompany (FairCompanyID, CompanyID, FairID) VALUES ('00000000020001', '0000000002', '0001')",
        "INSERT INTO companyactive (CompanyActiveID, ActiveClassID, FairCompanyID) VALUES ('0000000001000101', '01', '00000000010001')",
        "INSERT INTO companyactive (CompanyActiveID, ActiveClassID, FairCompanyID) VALUES ('0000000001000202', '02', '00000000010002')",
        "INSERT INTO companyactive (CompanyActiveID, ActiveClassID, FairCompanyID) VALUES ('0000000002000102', '02', '00000000020001')",
        "INSERT INTO SampleInfo (SampleID, FairID, CompanyID, SampleName, SampleClassID) VALUES ('0000000001', '0001', '0000000002', 'x', '000001')",
        "INSERT INTO Invite (InviteID, CompanyID, FairID, InviteDate, ReturnDate, IsJoin) VALUES ('0000000001', '0000000001', '0001', '2026-01-05', '2026-01-20', 1)",
        "INSERT INTO Invite (InviteID, CompanyID, FairID, InviteDate, ReturnDate, IsJoin) VALUES ('0000000002', '0000000002', '0002', '2026-01-05', '2026-01-21', 1)",
        "INSERT INTO Invite (InviteID, CompanyID, FairID, InviteDate, ReturnDate, IsJoin) VALUES ('0000000003', '0000000004', '0001', '2026-01-05', NULL, 0)",
    };
    QVERIFY(fxtest::runSql(sql));
}

// The company codes a query gives, in code order, each once, as short numbers ("1,3").
inline QString ids(const QString &sql, const QVariantList &params = {})
{
    const RecordSet rs = RecordSet::query(dataConnection(), sql, params);
    // On failure this returns a marker holding the error text, so the QCOMPARE that fails shows
    // why.
    if (!rs.ok())
        return QStringLiteral("<error: ") + rs.errorText() + QLatin1Char('>');
    QList<int> out;
    for (int r = 0; r < rs.count(); ++r) {
        // Only the first column is read, as an int, so "0000000003" becomes 3. Rows repeated by
        // joins are added once.
        const int n = rs.value(r, 0).toString().toInt();
        if (!out.contains(n))
            out << n;
    }
    // Sorting makes the result independent of the query's row order, e.g. rows 3, 1, 3 give "1,3".
    // No rows gives an empty string.
    std::sort(out.begin(), out.end());
    QStringList s;
    for (int n : out)
        s << QString::number(n);
    return s.join(QLatin1Char(','));
}

} // namespace fixture
