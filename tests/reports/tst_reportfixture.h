#pragma once
// A small fair for the report tests: two fairs, two companies, the activity type 01 with
// activity fields (one named with quotes, brackets and a semicolon, one of 30 Chinese
// characters, a number and a date) and a resource field, its generated tables with five
// detail lines, and the type 02 without fields.
#include "support/FxTest.h"
#include "support/TestDb.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Sql.h"
#include "companies/frmFind.h"
#include "fairs/GeneratedTables.h"
#include "reports/frmSelect.h"

#include <QStringList>
#include <QtTest>

namespace rfx {

// The time bound of a test about the result limits or the memory: long enough that on a slow,
// loaded or instrumented machine the limit under test, not the bound, ends the run (the tests of
// the bound itself give their own short one).
inline constexpr int kLimitsFirstMs = 600000;

inline bool run(const QString &sql, const QVariantList &params = {})
{
    return fxtest::runSql(sql, params);
}

inline int count(const QString &sql, const QVariantList &params = {})
{
    const RecordSet rs = RecordSet::query(dataConnection(), sql, params);
    return rs.ok() && !rs.isEmpty() ? rs.value(0, 0).toInt() : -1;
}

inline const QString kOddName = QStringLiteral("备注\"x];y");
inline const QString kLongName = QString(30, QChar(0x5C55)); // 30 × 展

inline void field(const QString &table, const QString &type, const QString &code, const QString &name,
                  const QString &dataType)
{
    QVERIFY(run(QStringLiteral("INSERT INTO ") + table
                    + QStringLiteral(" (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, AllowNull) "
                                     "VALUES (?, ?, ?, ?, 60, TRUE)"),
                {type, code, name, dataType}));
}

inline void detail(const QString &key, const QString &resource, const QString &price, int amount,
                   const QString &volume, const QVariant &note, const QVariant &area, const QVariant &date)
{
    QVERIFY(run(QStringLiteral("INSERT INTO TableA01 (ActiveDetailID, ResourceID, Price, amount, volume, Field0001, "
                               "Field0002, Field0003) VALUES (?, ?, CAST(? AS NUMERIC), ?, CAST(? AS NUMERIC), ?, ?, ?)"),
                {key, resource, price, amount, volume, note, area, date}));
}

// Detail keys: company (10) + fair (4) + type (2) + number (4).
inline QString key(int company, const QString &fair, int n)
{
    return QStringLiteral("%1").arg(company, 10, 10, QLatin1Char('0')) + fair + QStringLiteral("01")
           + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

//  d1  Alpha 0001 R1  100 x 2 = 200   note 'red'           area 12.5  date 2026-03-01
//  d2  Alpha 0001 R2  250 x 1 = 250   note "it's 50%_\"     area 40    date 2026-04-15
//  d3  Beta  0001 R1  100 x 3 = 300   note Null            area Null  date Null
//  d4  Beta  0002 R1  150 x 1 = 150   note 'RED'           area 8     date 2026-03-02
//  d5  Alpha 0002 R9   80 x 1 =  80   (no resource row R9 at 0002)
inline void fill()
{
    const QStringList sql = {
        "INSERT INTO FairInfo (FairID, FairName) VALUES ('0001', '春季展')",
        "INSERT INTO FairInfo (FairID, FairName) VALUES ('0002', '秋季展')",
        "INSERT INTO Company (CompanyID, CompanyName) VALUES ('0000000001', 'Alpha')",
        "INSERT INTO Company (CompanyID, CompanyName) VALUES ('0000000002', 'Beta')",
        "INSERT INTO ActiveClass (ActiveClassID, ActiveClassName) VALUES ('01', '展位')",
        "INSERT INTO ActiveClass (ActiveClassID, ActiveClassName) VALUES ('02', '广告')",
    };
    QVERIFY(fxtest::runSql(sql));
    field(QStringLiteral("ActiveDef"), "01", "0001", kOddName, QStringLiteral("字符"));
    field(QStringLiteral("ActiveDef"), "01", "0002", QStringLiteral("面积"), QStringLiteral("数字"));
    field(QStringLiteral("ActiveDef"), "01", "0003", QStringLiteral("搭建日期"), QStringLiteral("日期"));
    field(QStringLiteral("ActiveDef"), "01", "0004", kLongName, QStringLiteral("字符"));
    field(QStringLiteral("Resource"), "01", "0001", QStringLiteral("展馆号"), QStringLiteral("字符"));
    using namespace GeneratedTables;
    for (const QString t : {QStringLiteral("01"), QStringLiteral("02")}) {
        QVERIFY2(generate(dataConnection(), Kind::Detail, t).ok(), "detail table");
        QVERIFY2(generate(dataConnection(), Kind::Resource, t).ok(), "resource table");
    }
    // A definition whose code is no field code: its column cannot exist, so it is offered nowhere.
    field(QStringLiteral("ActiveDef"), "01", "X1", QStringLiteral("坏字段"), QStringLiteral("字符"));

    const QString resource = QStringLiteral(
        "INSERT INTO TableB01 (FairID, MaxNo, ResourceID, ResourceName, Price, unit, Field0001) "
        "VALUES (?, ?, ?, ?, CAST(? AS NUMERIC), ?, ?)");
    QVERIFY(run(resource, {"0001", 10.0, "R1", "展位A", "100", "个", "一号馆"}));
    QVERIFY(run(resource, {"0001", QVariant(QMetaType(QMetaType::Double)), "R2", "展位B", "250", "平方米", "二号馆"}));
    QVERIFY(run(resource, {"0002", 5.0, "R1", "展位A", "150", "个", "一号馆"}));

    const QVariant nullText(QMetaType(QMetaType::QString));
    const QVariant nullNumber(QMetaType(QMetaType::Double));
    auto date = [](const QString &d) { return dateParam(dataConnection(), QDate::fromString(d, Qt::ISODate)); };
    detail(key(1, "0001", 1), "R1", "100", 2, "200", "red", 12.5, date("2026-03-01"));
    detail(key(1, "0001", 2), "R2", "250", 1, "250", "it's 50%_\\", 40.0, date("2026-04-15"));
    detail(key(2, "0001", 1), "R1", "100", 3, "300", nullText, nullNumber, nullText);
    detail(key(2, "0002", 1), "R1", "150", 1, "150", "RED", 8.0, date("2026-03-02"));
    detail(key(1, "0002", 1), "R9", "80", 1, "80", nullText, nullNumber, nullText);
}

// The fixture's rows, signed in to fair 0001 as operator 01 on 2026-05-01.
inline void filledAndSignedIn()
{
    fill();
    fxtest::signInToSpringFair();
}

// Closes the single-instance dialogs a report window opens (the company filter, the report
// list), so that the next test starts without them.
inline void closeSharedDialogs()
{
    for (QWidget *d : {static_cast<QWidget *>(frmSelect::existing()), static_cast<QWidget *>(frmFind::existing())})
        delete d;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline QString d1() { return key(1, "0001", 1); }
inline QString d2() { return key(1, "0001", 2); }
inline QString d3() { return key(2, "0001", 1); }
inline QString d4() { return key(2, "0002", 1); }
inline QString d5() { return key(1, "0002", 1); }

} // namespace rfx
