#include "activities/DetailQueries.h"
#include "core/Sql.h"
#include "fairs/GeneratedTables.h"
#include "fairs/Resources.h"

using GeneratedTables::Kind;

namespace DetailQueries {

QList<ActivityField> activityFields(const QSqlDatabase &db, const QString &typeCode, bool *ok, QSqlError *error)
{
    const RecordSet rs = RecordSet::query(db,
                                          QStringLiteral("SELECT FieldCode, FieldName, DataType, MaxLength, AllowNull, "
                                                         "DefaultValue, RowResource FROM ActiveDef "
                                                         "WHERE ActiveClassID = ? ORDER BY FieldCode"),
                                          {typeCode});
    bool good = rs.ok();
    if (error)
        *error = rs.error();
    QList<ActivityField> out;
    for (int r = 0; good && r < rs.count(); ++r) {
        ActivityField f;
        f.code = rs.text(r, QStringLiteral("FieldCode")).trimmed();
        if (!GeneratedTables::isFieldCode(f.code)) {
            good = false;
            if (error)
                *error = QSqlError(QString(), QStringLiteral("字段代码 ") + f.code + QStringLiteral(" 无效"),
                                   QSqlError::StatementError);
            break;
        }
        f.name = rs.text(r, QStringLiteral("FieldName"));
        f.dataType = rs.text(r, QStringLiteral("DataType")).trimmed();
        f.maxLength = rs.value(r, QStringLiteral("MaxLength")).toInt();
        f.allowNull = flagValue(rs.value(r, QStringLiteral("AllowNull")));
        f.defaultValue = rs.value(r, QStringLiteral("DefaultValue"));
        f.rowResource = rs.text(r, QStringLiteral("RowResource")).trimmed();
        out << f;
    }
    if (ok)
        *ok = good;
    return good ? out : QList<ActivityField>();
}

const QStringList &detailCaptions()
{
    static const QStringList c = {QStringLiteral("活动明细代码"), QStringLiteral("资源代码"), QStringLiteral("资源名称"),
                                  QStringLiteral("数量"),         QStringLiteral("单价"),     QStringLiteral("金额")};
    return c;
}

const QStringList &resourceCaptions()
{
    static const QStringList c = {QStringLiteral("资源代码"), QStringLiteral("资源名称"),   QStringLiteral("最大数量"),
                                  QStringLiteral("数量单位"), QStringLiteral("已销售数量"), QStringLiteral("价格")};
    return c;
}

QVariantList lineKeyRange(const QString &activityKey)
{
    return {activityKey + QStringLiteral("0000"), activityKey + QStringLiteral("9999")};
}

namespace {

// The resource fields' columns with their captions; none when they cannot be read.
void resourceColumns(const QSqlDatabase &db, const QString &typeCode, const QString &prefix, QStringList *columns,
                     Query *q)
{
    bool ok = false;
    const QList<Resources::Field> fields = Resources::fieldsOf(db, typeCode, &ok);
    if (!ok)
        return;
    for (const Resources::Field &f : fields) {
        const QString column = GeneratedTables::columnName(f.code);
        if (column.isEmpty())
            continue;
        *columns << prefix + column;
        q->captions << f.name;
        q->fieldCodes << f.code;
    }
}

} // namespace

Query MakeActiveSQL(const QSqlDatabase &db, const QString &typeCode, const QString &activityKey)
{
    Query q;
    const QString a = GeneratedTables::tableName(Kind::Detail, typeCode);
    const QString b = GeneratedTables::tableName(Kind::Resource, typeCode);
    q.captions = detailCaptions();
    if (a.isEmpty())
        return q;
    QStringList columns = {QStringLiteral("a.ActiveDetailID"), QStringLiteral("a.ResourceID"), QStringLiteral("b.ResourceName"),
                           QStringLiteral("a.amount"),         QStringLiteral("a.Price"),      QStringLiteral("a.volume")};
    bool ok = false;
    for (const ActivityField &f : activityFields(db, typeCode, &ok)) {
        columns << QStringLiteral("a.") + GeneratedTables::columnName(f.code);
        q.captions << f.name;
        q.fieldCodes << f.code;
    }
    q.sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + a
            + QStringLiteral(" a LEFT JOIN ") + b
            + QStringLiteral(" b ON a.ResourceID = b.ResourceID AND substr(a.ActiveDetailID, 11, 4) = b.FairID "
                             "WHERE a.ActiveDetailID >= ? AND a.ActiveDetailID <= ? ORDER BY a.ResourceID, a.ActiveDetailID");
    q.params = lineKeyRange(activityKey);
    q.ok = true;
    return q;
}

Query MakeResourceSQL(const QSqlDatabase &db, const QString &typeCode, const QString &fairId)
{
    Query q;
    const QString a = GeneratedTables::tableName(Kind::Resource, typeCode);
    const QString b = GeneratedTables::tableName(Kind::Detail, typeCode);
    q.captions = resourceCaptions();
    if (a.isEmpty())
        return q;
    QStringList columns = {QStringLiteral("a.ResourceID"), QStringLiteral("a.ResourceName"), QStringLiteral("a.MaxNo"),
                           QStringLiteral("a.unit"),
                           QStringLiteral("(SELECT sum(b.amount) FROM ") + b
                               + QStringLiteral(" b WHERE substr(b.ActiveDetailID, 11, 4) = a.FairID AND b.ResourceID = a.ResourceID)"),
                           QStringLiteral("a.Price")};
    resourceColumns(db, typeCode, QStringLiteral("a."), &columns, &q);
    q.sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + a
            + QStringLiteral(" a WHERE a.FairID = ? ORDER BY a.ResourceID");
    q.params = {fairId};
    q.ok = true;
    return q;
}

Query RemainResource(const QSqlDatabase &db, const QString &typeCode, const QString &fairId, const QString &keep)
{
    Query q;
    const QString a = GeneratedTables::tableName(Kind::Resource, typeCode);
    const QString b = GeneratedTables::tableName(Kind::Detail, typeCode);
    q.captions = resourceCaptions();
    if (a.isEmpty())
        return q;
    QStringList columns = {QStringLiteral("ResourceID"), QStringLiteral("ResourceName"), QStringLiteral("MaxNo"),
                           QStringLiteral("unit"),       QStringLiteral("0"),            QStringLiteral("Price")};
    resourceColumns(db, typeCode, QString(), &columns, &q);
    QString unused = QStringLiteral("ResourceID NOT IN (SELECT ResourceID FROM ") + b
                     + QStringLiteral(" WHERE substr(ActiveDetailID, 11, 4) = ?)");
    q.params = {fairId, fairId};
    if (!keep.isEmpty()) {
        unused = QLatin1Char('(') + unused + QStringLiteral(" OR ResourceID = ?)");
        q.params << keep;
    }
    q.sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + a
            + QStringLiteral(" WHERE FairID = ? AND ") + unused + QStringLiteral(" ORDER BY ResourceID");
    q.ok = true;
    return q;
}

} // namespace DetailQueries
