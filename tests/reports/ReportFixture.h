#pragma once
// A small fair set-up for the query windows: two fairs, three companies, activity type 01 with
// two activity fields (展馆, 面积) and two resource fields (位置, 层) and its generated tables,
// and type 02 without fields or tables. Rows of the generated tables are added by each test.
#include "support/TestDb.h"

#include "core/Connection.h"
#include "core/Sql.h"
#include "fairs/GeneratedTables.h"

#include <QTest>

namespace reportfixture {

inline bool exec(const QString &sql, const QVariantList &params = {})
{
    return fxtest::runSql(sql, params);
}

inline bool build()
{
    using namespace GeneratedTables;
    const QSqlDatabase db = dataConnection();
    return exec(QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES ('0001', '春季展'), ('0002', '秋季展')"))
        && exec(QStringLiteral("INSERT INTO Company (CompanyID, CompanyName, isactive) VALUES "
                               "('0000000001', '甲公司', '1'), ('0000000002', '乙公司', '1'), "
                               "('0000000003', 'O''Neil 贸易', '1')"))
        && exec(QStringLiteral("INSERT INTO ActiveClass (ActiveClassID, ActiveClassName, Limited) VALUES "
                               "('01', '展位', FALSE), ('02', '广告', FALSE)"))
        && exec(QStringLiteral("INSERT INTO ActiveDef (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, AllowNull) "
                               "VALUES ('01', '0001', '展馆', '字符', 20, TRUE), ('01', '0002', '面积', '数字', 0, TRUE)"))
        && exec(QStringLiteral("INSERT INTO Resource (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, AllowNull) "
                               "VALUES ('01', '0101', '位置', '字符', 20, TRUE), ('01', '0102', '层', '数字', 0, TRUE)"))
        && generate(db, Kind::Detail, QStringLiteral("01")).ok() && generate(db, Kind::Resource, QStringLiteral("01")).ok();
}

// A resource row of type 01; maxNo and price may be Null (an invalid QVariant).
inline bool addResource(const QString &fair, const QString &id, const QString &name, const QVariant &maxNo,
                        const QVariant &price, const QString &unit = QStringLiteral("个"),
                        const QString &place = QString(), const QVariant &floor = {})
{
    return exec(QStringLiteral("INSERT INTO TableB01 (FairID, ResourceID, ResourceName, MaxNo, Price, unit, Field0101, Field0102) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {fair, id, name, maxNo.isValid() ? maxNo : QVariant(QMetaType(QMetaType::Double)),
                 price.isValid() ? price : QVariant(QMetaType(QMetaType::Double)), unit,
                 place.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(place),
                 floor.isValid() ? floor : QVariant(QMetaType(QMetaType::Double))});
}

// A detail line of type 01: key = company + fair + "01" + number.
inline bool addDetail(const QString &company, const QString &fair, const QString &number, const QString &resource,
                      double price, int amount, const QString &hall = QString(), const QVariant &area = {})
{
    return exec(QStringLiteral("INSERT INTO TableA01 (ActiveDetailID, ResourceID, Price, amount, volume, Field0001, Field0002) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {company + fair + QStringLiteral("01") + number, resource, price, amount, price * amount,
                 hall.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(hall),
                 area.isValid() ? area : QVariant(QMetaType(QMetaType::Double))});
}

} // namespace reportfixture
