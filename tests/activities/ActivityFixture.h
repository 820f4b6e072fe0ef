/*
 * Test helpers that insert rows through the data connection and build fixed scenarios for the
 * activity tests. Each insert goes through run() inside QVERIFY, so a failed statement marks the
 * running test failed and returns from that helper only; the caller carries on. The scenario
 * builders bookedLine(), visit() and resourceWithField() each start by calling base(), so a test
 * calls one of them once, on an empty database. Within base(), activity types are inserted before
 * their tables are generated. Generation comes before any resource() or line() call for a type,
 * because those insert into tables named after the type code.
 */
#pragma once
// A small fair for the activity tests: companies, people, operators, two fairs, activity types
// with their generated tables, resources, participations, activities and receipt lines.
#include "support/FxTest.h"
#include "support/TestDb.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Sql.h"
#include "fairs/GeneratedTables.h"

#include <QStringList>
#include <QtTest>

namespace afx {

// The companies of base(), its login fair and its other fair.
inline const QString C1 = QStringLiteral("0000000001");
inline const QString C2 = QStringLiteral("0000000002");
inline const QString C3 = QStringLiteral("0000000003");
inline const QString F = QStringLiteral("0001");
inline const QString F2 = QStringLiteral("0002");

// Runs a statement on the data connection unless another database is given, and answers whether it
// succeeded.
inline bool run(const QString &sql, const QVariantList &params = {}, const QSqlDatabase &db = dataConnection())
{
    return fxtest::runSql(sql, params, db);
}

// Answers the first column of the first row as an int, or -1 when the query fails (with a warning
// naming it) or returns no row.
inline int count(const QString &sql, const QVariantList &params = {})
{
    const RecordSet rs = RecordSet::query(dataConnection(), sql, params);
    if (!rs.ok())
        qWarning() << sql << rs.errorText();
    return rs.ok() && !rs.isEmpty() ? rs.value(0, 0).toInt() : -1;
}

inline void company(const QString &id, const QString &name)
{
    QVERIFY(run(QStringLiteral("INSERT INTO Company (CompanyID, CompanyName) VALUES (?, ?)"), {id, name}));
}

inline void person(const QString &company, const QString &id, const QString &name)
{
    QVERIFY(run(QStringLiteral("INSERT INTO people (CompanyID, PeopleID, PeopleName) VALUES (?, ?, ?)"), {company, id, name}));
}

// An activity type; `limited` Null when invalid.
inline void type(const QString &code, const QString &name, const QVariant &limited = QVariant())
{
    // A typed null bool is bound when limited is not given, so the column receives SQL NULL rather
    // than false.
    QVERIFY(run(QStringLiteral("INSERT INTO ActiveClass (ActiveClassID, ActiveClassName, Limited) VALUES (?, ?, ?)"),
                {code, name, limited.isValid() ? limited : QVariant(QMetaType(QMetaType::Bool))}));
}

inline void activityField(const QString &type, const QString &code, const QString &name, const QString &dataType,
                          int maxLength, bool allowNull, const QVariant &def = {}, const QString &rowResource = {})
{
    // An invalid def binds a typed null string, and rowResource defaults to an empty string.
    QVERIFY(run(QStringLiteral("INSERT INTO ActiveDef (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, AllowNull, "
                               "DefaultValue, RowResource) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {type, code, name, dataType, maxLength, allowNull,
                 def.isValid() ? def : QVariant(QMetaType(QMetaType::QString)), rowResource}));
}

inline void resourceField(const QString &type, const QString &code, const QString &name)
{
    // Every resource field is declared as 字符 with length 20 and nulls allowed.
    QVERIFY(run(QStringLiteral("INSERT INTO Resource (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, AllowNull) "
                               "VALUES (?, ?, ?, '字符', 20, TRUE)"),
                {type, code, name}));
}

inline void generate(const QString &type)
{
    using namespace GeneratedTables;
    // Generation must follow type() for the same code and precede resource() and line() for it.
    QVERIFY2(GeneratedTables::generate(dataConnection(), Kind::Detail, type).ok(), "detail table");
    QVERIFY2(GeneratedTables::generate(dataConnection(), Kind::Resource, type).ok(), "resource table");
}

// A resource of a fair; maxNo Null when invalid.
inline void resource(const QString &type, const QString &fair, const QString &id, const QString &name,
                     const QVariant &maxNo, const QString &price)
{
    // The table name is built from the type code, e.g. "01" gives TableB01.
    QVERIFY(run(QStringLiteral("INSERT INTO TableB") + type
                    + QStringLiteral(" (FairID, MaxNo, ResourceID, ResourceName, Price, unit) VALUES (?, ?, ?, ?, ?, '个')"),
                {fair, maxNo.isValid() ? maxNo : QVariant(QMetaType(QMetaType::Double)), id, name, price}));
}

inline void line(const QString &type, const QString &key, const QString &resource, int amount, const QString &price)
{
    // volume is price × amount with four decimals, e.g. price "100" and amount 1 give "100.0000".
    QVERIFY(run(QStringLiteral("INSERT INTO TableA") + type
                    + QStringLiteral(" (ActiveDetailID, ResourceID, amount, Price, volume) VALUES (?, ?, ?, ?, ?)"),
                {key, resource, amount, price, QString::number(price.toDouble() * amount, 'f', 4)}));
}

inline void participant(const QString &company, const QString &fair)
{
    // The participation key is company plus fair, e.g. C1 and F give "00000000010001", which
    // activity() reuses.
    QVERIFY(run(QStringLiteral("INSERT INTO faircompany (FairCompanyID, CompanyID, FairID) VALUES (?, ?, ?)"),
                {company + fair, company, fair}));
}

inline void activity(const QString &company, const QString &fair, const QString &type, const QString &receivable)
{
    // The activity key is company + fair + type. Each activity is charged, nothing has been
    // received yet, and the operator is '01'.
    QVERIFY(run(QStringLiteral("INSERT INTO companyactive (CompanyActiveID, ActiveClassID, FairCompanyID, IsCharge, "
                               "ShouldReceive, AlreadyReceive, Operator) VALUES (?, ?, ?, TRUE, ?, 0, '01')"),
                {company + fair + type, type, company + fair, receivable}));
}

inline void receiptLine(const QString &receipt, const QString &lineId, const QString &activityKey, const QString &minus)
{
    // The same minus value fills both MinusShould and FactReceive.
    QVERIFY(run(QStringLiteral("INSERT INTO receivedetail (ReceiveDetailID, ReceiveID, CompanyActiveID, MinusShould, FactReceive) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {lineId, receipt, activityKey, minus, minus}));
}

// Two fairs, three companies with people, the stand type 01 (unlimited) and 02 (limited).
inline void base()
{
    company(C1, QStringLiteral("甲公司"));
    company(C2, QStringLiteral("乙公司"));
    // This name contains "_" and "%", which are LIKE wildcards.
    company(C3, QStringLiteral("丙_50%公司"));
    person(C1, QStringLiteral("0000000011"), QStringLiteral("张三"));
    person(C1, QStringLiteral("0000000012"), QStringLiteral("李四"));
    person(C2, QStringLiteral("0000000021"), QStringLiteral("王五"));
    QVERIFY(run(QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES ('0001', '春季展')")));
    QVERIFY(run(QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES ('0002', '秋季展')")));
    // Type 01 is stored as not limited and 02 as limited.
    type(QStringLiteral("01"), QStringLiteral("展位"), false);
    type(QStringLiteral("02"), QStringLiteral("广告"), true);
    generate(QStringLiteral("01"));
    generate(QStringLiteral("02"));
    // The sign-in comes last, after the fairs and types it may read exist.
    fxtest::signInToSpringFair();
}

// Company natures (a tree: 01 制造 > 0101 机械, and 02 贸易) held by the three companies of the
// base (1: 机械; 2: 贸易; 3: both), and the business natures 01 销售 and 02 技术.
inline void natures()
{
    // All nine inserts go through a single runSql call, and the check covers them as a whole.
    QVERIFY(fxtest::runSql({
        QStringLiteral("INSERT INTO Type (TypeID, TypeName, BottomType) VALUES ('01', '制造', FALSE)"),
        QStringLiteral("INSERT INTO Type (TypeID, TypeName, BottomType) VALUES ('0101', '机械', TRUE)"),
        QStringLiteral("INSERT INTO Type (TypeID, TypeName, BottomType) VALUES ('02', '贸易', TRUE)"),
        QStringLiteral("INSERT INTO companytype (CompanyID, TypeID) VALUES ('0000000001', '0101')"),
        QStringLiteral("INSERT INTO companytype (CompanyID, TypeID) VALUES ('0000000002', '02')"),
        QStringLiteral("INSERT INTO companytype (CompanyID, TypeID) VALUES ('0000000003', '0101')"),
        QStringLiteral("INSERT INTO companytype (CompanyID, TypeID) VALUES ('0000000003', '02')"),
        QStringLiteral("INSERT INTO Business (BusinessID, BusinessName) VALUES ('01', '销售')"),
        QStringLiteral("INSERT INTO Business (BusinessID, BusinessName) VALUES ('02', '技术')"),
    }));
}

// The base with company 1 taking part in fair 0001, its stand activity and one booked line of
// stand A1.
inline void bookedLine()
{
    base();
    participant(C1, F);
    resource(QStringLiteral("01"), F, QStringLiteral("A1"), QStringLiteral("标准展位"), 2, QStringLiteral("100"));
    activity(C1, F, QStringLiteral("01"), QStringLiteral("100"));
    // The line key is the activity key C1 + F + "01" followed by "0001", i.e.
    // "00000000010001010001".
    line(QStringLiteral("01"), C1 + F + QStringLiteral("010001"), QStringLiteral("A1"), 1, QStringLiteral("100"));
}

// The base with one visit of person 0000000011 to fair 0001.
inline void visit()
{
    base();
    // The visit has price 100, operator '01' and a fixed operate date.
    QVERIFY(run(QStringLiteral("INSERT INTO personal (FairID, PeopleID, Price, Operator, OperateDate) "
                               "VALUES (?, '0000000011', 100, '01', '2026-03-01')"),
                {F}));
}

// The base with stand A1 of fair 0001, its type having a resource field (the resource grid
// lists the types with fields only).
inline void resourceWithField()
{
    base();
    // The added column Field0001 matches field code 0001 given to resourceField, and TableB01
    // exists because base() generated it.
    QVERIFY(run(QStringLiteral("ALTER TABLE TableB01 ADD COLUMN Field0001 varchar(20)")));
    resourceField(QStringLiteral("01"), QStringLiteral("0001"), QStringLiteral("展馆号"));
    resource(QStringLiteral("01"), F, QStringLiteral("A1"), QStringLiteral("标准展位"), 2, QStringLiteral("100"));
}

} // namespace afx
