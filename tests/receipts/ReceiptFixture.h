#pragma once
// Receipts on the small fair of the activity tests: receipt headers and lines written directly.
#include "activities/ActivityFixture.h"

namespace rfx {

using afx::C1;
using afx::C2;
using afx::C3;
using afx::F;
using afx::F2;

// The seeded 管理员 (01) and a second operator.
inline void operators()
{
    QVERIFY(afx::run(QStringLiteral("INSERT INTO operator (OperatorID, OperatorName) VALUES ('02', '会计')")));
}

inline void receipt(const QString &id, bool marked = false, const QString &fair = F)
{
    QVERIFY(afx::run(QStringLiteral("INSERT INTO Receive (ReceiveID, CompanyID, ReceiveDate, Operator, FairID, CheckMark, Remark) "
                                    "VALUES (?, ?, '2026-05-01', '01', ?, ?, 'r')"),
                     {id, id.left(10), fair, marked}));
}

inline void line(const QString &receipt, const QString &lineId, const QString &minus, const QString &fact)
{
    QVERIFY(afx::run(QStringLiteral("INSERT INTO receivedetail (ReceiveDetailID, ReceiveID, CompanyActiveID, MinusShould, "
                                    "FactReceive, Remark) VALUES (?, ?, ?, ?, ?, '')"),
                     {lineId, receipt, lineId.left(16), minus, fact}));
}

// Makes every write of a table fail, the way a refusing server would (a trigger on both engines).
inline void refuseDeletes(const QString &table, bool postgres)
{
    if (postgres) {
        QVERIFY(afx::run(QStringLiteral("CREATE FUNCTION refuse_delete() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
                                        "'delete refused'; END $$ LANGUAGE plpgsql")));
        QVERIFY(afx::run(QStringLiteral("CREATE TRIGGER refuse_delete BEFORE DELETE ON ") + table
                         + QStringLiteral(" FOR EACH ROW EXECUTE FUNCTION refuse_delete()")));
    } else {
        QVERIFY(afx::run(QStringLiteral("CREATE TRIGGER refuse_delete BEFORE DELETE ON ") + table
                         + QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'delete refused'); END")));
    }
}

// Three companies: C1 and C2 at the login fair with activities, C3 only at the other fair.
inline void fair()
{
    afx::base();
    operators();
    afx::participant(C1, F);
    afx::participant(C2, F);
    afx::participant(C3, F2);
    afx::activity(C1, F, QStringLiteral("01"), QStringLiteral("1000"));
    afx::activity(C1, F, QStringLiteral("02"), QStringLiteral("0.30"));
    afx::activity(C2, F, QStringLiteral("01"), QStringLiteral("0"));
    afx::activity(C3, F2, QStringLiteral("01"), QStringLiteral("500"));
}

} // namespace rfx
