/*
 * Builds the SQL behind an activity type's detail grid and resource picker. Each builder first
 * names the detail and resource tables from the type code through startQuery, then lists the fixed
 * columns followed by one column per user field, which are activity fields from ActiveDef or
 * resource fields from Resources::fieldsOf. finishQuery then joins the columns into a SELECT with
 * its bound values. A field list that cannot be read leaves its error in the Query, and
 * finishQuery then builds no SQL. Columns, captions and field codes grow together, so result
 * column i belongs to captions[i].
 */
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
    // The query's status starts the result; error receives the query's error whether or not the
    // read failed.
    bool good = rs.ok();
    if (error)
        *error = rs.error();
    QList<ActivityField> out;
    // Rows are read only while good holds. A stored code that fails isFieldCode stops the loop
    // with a statement error naming it, since each code is later turned into a column name.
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
    // Any failure returns an empty list, so a caller never works with part of the fields.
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
    // A line key is the activity key followed by four digits, so string comparison between these
    // two bounds selects exactly that activity's lines, e.g. key K gives K0000 to K9999.
    return {activityKey + QStringLiteral("0000"), activityKey + QStringLiteral("9999")};
}

namespace {

// A user field's column, its caption and its code, added to a query's columns.
void addFieldColumn(const QString &prefix, const QString &code, const QString &name, QStringList *columns, Query *q)
{
    // A code that maps to no column adds nothing to any of the three lists, which keeps columns,
    // captions and field codes aligned.
    const QString column = GeneratedTables::columnName(code);
    if (column.isEmpty())
        return;
    *columns << prefix + column;
    q->captions << name;
    q->fieldCodes << code;
}

// The resource fields' columns with their captions; none when they cannot be read.
void resourceColumns(const QSqlDatabase &db, const QString &typeCode, const QString &prefix, QStringList *columns,
                     Query *q)
{
    bool ok = false;
    // The failure reason goes straight into q->error, and that alone makes finishQuery build
    // nothing.
    const QList<Resources::Field> fields = Resources::fieldsOf(db, typeCode, &ok, &q->error);
    if (!ok)
        return;
    for (const Resources::Field &f : fields)
        addFieldColumn(prefix, f.code, f.name, columns, q);
}

// What the queries of a type's two tables share: the tables named from the type code (a the
// one read, b the other) and the grid's captions. False, with the query left not ok, when the
// code names no table.
bool startQuery(Kind read, Kind other, const QString &typeCode, const QStringList &captions, Query *q, QString *a, QString *b)
{
    *a = GeneratedTables::tableName(read, typeCode);
    *b = GeneratedTables::tableName(other, typeCode);
    q->captions = captions;
    // Only the name of the table read is tested; the other table's name is used as it is returned.
    return !a->isEmpty();
}

void finishQuery(const QStringList &columns, const QString &rest, QVariantList params, Query *q)
{
    // Fields that could not be read leave no query: the fixed columns alone would pass for all.
    if (q->error.isValid())
        return;
    // Only here does ok become true, so a Query that returned early keeps ok false and its sql
    // empty.
    q->sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + rest;
    q->params = std::move(params);
    q->ok = true;
}

} // namespace

Query MakeActiveSQL(const QSqlDatabase &db, const QString &typeCode, const QString &activityKey)
{
    Query q;
    QString a, b;
    if (!startQuery(Kind::Detail, Kind::Resource, typeCode, detailCaptions(), &q, &a, &b))
        return q;
    // These six columns follow detailCaptions in order.
    QStringList columns = {QStringLiteral("a.ActiveDetailID"), QStringLiteral("a.ResourceID"), QStringLiteral("b.ResourceName"),
                           QStringLiteral("a.amount"),         QStringLiteral("a.Price"),      QStringLiteral("a.volume")};
    // activityFields is given no ok flag here; its failure shows only through q.error.
    for (const ActivityField &f : activityFields(db, typeCode, nullptr, &q.error))
        addFieldColumn(QStringLiteral("a."), f.code, f.name, &columns, &q);
    // Characters 11 to 14 of a line key carry its fair, so each line takes its resource name from
    // that fair's resource row. The LEFT JOIN keeps a line whose resource row is missing, with a
    // Null name.
    finishQuery(columns,
                a + QStringLiteral(" a LEFT JOIN ") + b
                    + QStringLiteral(" b ON a.ResourceID = b.ResourceID AND substr(a.ActiveDetailID, 11, 4) = b.FairID "
                                     "WHERE a.ActiveDetailID >= ? AND a.ActiveDetailID <= ? ORDER BY a.ResourceID, a.ActiveDetailID"),
                lineKeyRange(activityKey), &q);
    return q;
}

Query MakeResourceSQL(const QSqlDatabase &db, const QString &typeCode, const QString &fairId)
{
    Query q;
    QString a, b;
    if (!startQuery(Kind::Resource, Kind::Detail, typeCode, resourceCaptions(), &q, &a, &b))
        return q;
    // The fifth column sums the amount booked on lines of the same fair and resource, which is
    // Null when there are none.
    QStringList columns = {QStringLiteral("a.ResourceID"), QStringLiteral("a.ResourceName"), QStringLiteral("a.MaxNo"),
                           QStringLiteral("a.unit"),
                           QStringLiteral("(SELECT sum(b.amount) FROM ") + b
                               + QStringLiteral(" b WHERE substr(b.ActiveDetailID, 11, 4) = a.FairID AND b.ResourceID = a.ResourceID)"),
                           QStringLiteral("a.Price")};
    resourceColumns(db, typeCode, QStringLiteral("a."), &columns, &q);
    finishQuery(columns, a + QStringLiteral(" a WHERE a.FairID = ? ORDER BY a.ResourceID"), {fairId}, &q);
    return q;
}

Query RemainResource(const QSqlDatabase &db, const QString &typeCode, const QString &fairId, const QString &keep)
{
    Query q;
    QString a, b;
    if (!startQuery(Kind::Resource, Kind::Detail, typeCode, resourceCaptions(), &q, &a, &b))
        return q;
    // Sold is the constant 0, since no line of the fair uses a listed resource, apart from keep.
    QStringList columns = {QStringLiteral("ResourceID"), QStringLiteral("ResourceName"), QStringLiteral("MaxNo"),
                           QStringLiteral("unit"),       QStringLiteral("0"),            QStringLiteral("Price")};
    resourceColumns(db, typeCode, QString(), &columns, &q);
    // An anti-join: a NOT IN list turns quadratic on PostgreSQL once it outgrows the sort memory.
    QString unused = QStringLiteral("NOT EXISTS (SELECT 1 FROM ") + b + QStringLiteral(" d WHERE d.ResourceID = ") + a
                     + QStringLiteral(".ResourceID AND substr(d.ActiveDetailID, 11, 4) = ?)");
    // The first value binds FairID and the second binds the fair compared inside NOT EXISTS; keep,
    // when given, is bound last.
    QVariantList params = {fairId, fairId};
    if (!keep.isEmpty()) {
        // The parentheses keep the OR inside the FairID test, so the kept resource must still
        // belong to the fair.
        unused = QLatin1Char('(') + unused + QStringLiteral(" OR ResourceID = ?)");
        params << keep;
    }
    finishQuery(columns, a + QStringLiteral(" WHERE FairID = ? AND ") + unused + QStringLiteral(" ORDER BY ResourceID"),
                std::move(params), &q);
    return q;
}

} // namespace DetailQueries
