#pragma once
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The queries behind the detail grid of an activity and its resource picker. Table and column
// names come only from checked codes (GeneratedTables); field names never enter the SQL: each
// query carries its column captions (and the field code of each user column) beside it.
namespace DetailQueries {

// One user-defined activity field of a type (a row of ActiveDef).
struct ActivityField
{
    QString code;          // "0003": the column Field0003
    QString name;          // the grid column's caption
    QString dataType;      // "字符", "数字", "日期"
    int maxLength = 0;
    bool allowNull = true;
    QVariant defaultValue; // Null for none
    QString rowResource;   // "单位人员": picked from the participant's people
};

// The type's activity fields in field-code order. *ok false when they cannot be read or a
// stored code fails its check.
QList<ActivityField> activityFields(const QSqlDatabase &db, const QString &typeCode, bool *ok = nullptr,
                                    QSqlError *error = nullptr);

// The fixed columns of the detail grid and of the resource picker, in order.
const QStringList &detailCaptions();   // 活动明细代码 资源代码 资源名称 数量 单价 金额
const QStringList &resourceCaptions(); // 资源代码 资源名称 最大数量 数量单位 已销售数量 价格
inline constexpr int kFixedColumns = 6;

// A query with its bound values and the captions of its columns.
struct Query
{
    bool ok = false;          // false: the type code fails its check, or the fields could not be read (no SQL)
    QSqlError error;          // why the user fields could not be read; invalid otherwise
    QString sql;
    QVariantList params;
    QStringList captions;     // the fixed captions, then one per field
    QStringList fieldCodes;   // the field code of each user column, in column order
};

// The detail lines of an activity (its key's range of line keys), each with its resource's
// name at the line's own fair, ordered by resource code. Fields that cannot be read give no
// query, with the failure in error: lines shown without their fields would be taken for all.
Query MakeActiveSQL(const QSqlDatabase &db, const QString &typeCode, const QString &activityKey);
// Every resource of the fair under the type with the quantity sold at that fair (Null when
// none), ordered by code. The resource fields, and the failure when they cannot be read, as
// MakeActiveSQL's.
Query MakeResourceSQL(const QSqlDatabase &db, const QString &typeCode, const QString &fairId);
// The fair's resources of the type that no detail line of that fair uses, with 0 sold, ordered
// by code; `keep` (when not empty) is listed as well (the current line's own resource).
Query RemainResource(const QSqlDatabase &db, const QString &typeCode, const QString &fairId,
                     const QString &keep = {});

// The range of line keys of an activity: [key‖'0000', key‖'9999'].
QVariantList lineKeyRange(const QString &activityKey);

} // namespace DetailQueries
