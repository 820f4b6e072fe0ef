/*
 * Holds the rules for a fair's resource rows, apart from any window. It reads a type's field
 * definitions from Resource and builds the list query by column position. It checks a row's cells,
 * fixed cells first and then each user field, and converts them into the values stored. The
 * booking tests and deleteUnbooked query a type's generated detail tables, and databaseFailed
 * decides whether a failed write refused only its row or means the database failed. storedRow
 * rejects nothing, so callers run the checks first.
 */
#include "fairs/Resources.h"
#include "core/WriteStep.h"
#include "core/Money.h"
#include "core/Dialect.h"
#include "core/Sql.h"
#include "fairs/GeneratedTables.h"

#include <cmath>

namespace Resources {

namespace {
// These are the data-type names stored in Resource.DataType. fieldsOf trims DataType so they
// compare equal. A field whose type matches none of them gets only the null check.
const QString kText = QStringLiteral("字符");
const QString kDate = QStringLiteral("日期");
const QString kNumber = QStringLiteral("数字");

// Fixed-cell refusals and user-cell refusals carry titles that differ only by a trailing blank.
Refusal fixedRefusal(const QString &text)
{
    return {text, QStringLiteral("提示 ")};
}

Refusal userRefusal(const QString &text)
{
    return {text, QStringLiteral("提示")};
}

double numberOf(const QString &text)
{
    return text.trimmed().isEmpty() ? 0.0 : text.trimmed().toDouble();
}
} // namespace

// *ok and *error are written only when their pointers are given. The rows come in FieldCode order,
// which is also the order of the user columns in the grid, the list query and the insert.
QList<Field> fieldsOf(const QSqlDatabase &db, const QString &typeCode, bool *ok, QSqlError *error)
{
    const RecordSet rs = RecordSet::query(db,
                                          QStringLiteral("SELECT FieldCode, FieldName, DataType, MaxLength, AllowNull, "
                                                         "DefaultValue FROM Resource WHERE ActiveClassID = ? ORDER BY FieldCode"),
                                          {typeCode});
    if (ok)
        *ok = rs.ok();
    if (error)
        *error = rs.error();
    QList<Field> out;
    for (int r = 0; r < rs.count(); ++r) {
        Field f;
        // The code and data type are trimmed. The code feeds columnName and code comparisons, and
        // the type feeds the comparisons with kText, kNumber and kDate.
        f.code = rs.text(r, QStringLiteral("FieldCode")).trimmed();
        f.name = rs.text(r, QStringLiteral("FieldName"));
        f.dataType = rs.text(r, QStringLiteral("DataType")).trimmed();
        f.maxLength = rs.value(r, QStringLiteral("MaxLength")).toInt();
        f.allowNull = flagValue(rs.value(r, QStringLiteral("AllowNull")));
        f.defaultValue = rs.text(r, QStringLiteral("DefaultValue"));
        out << f;
    }
    return out;
}

const QStringList &fixedCaptions()
{
    // The list is built once, on the first call. Its five captions belong to grid columns 0 to 4,
    // which is why kFixedColumns is 5.
    static const QStringList c = {QStringLiteral("资源代码"), QStringLiteral("资源名称"), QStringLiteral("最大数量"),
                                  QStringLiteral("价格"), QStringLiteral("数量单位")};
    return c;
}

QString listQuery(const QString &typeCode, const QList<Field> &fields)
{
    // An empty table name means the type code failed its check. An empty column name for any field
    // does the same, so no partial query is ever returned.
    const QString table = GeneratedTables::tableName(GeneratedTables::Kind::Resource, typeCode);
    if (table.isEmpty())
        return {};
    // The select order is the grid's column order: the fixed columns at 0 to 4, then field k at
    // column 5 + k. The one parameter is the fair id.
    QString sql = QStringLiteral("SELECT ResourceID, ResourceName, MaxNo, Price, unit");
    for (const Field &f : fields) {
        const QString column = GeneratedTables::columnName(f.code);
        if (column.isEmpty())
            return {};
        sql += QStringLiteral(", ") + column;
    }
    return sql + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE FairID = ?");
}

bool isNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    t.toLongLong(&ok);
    if (ok)
        return true;
    const double d = t.toDouble(&ok);
    return ok && std::isfinite(d);
}

bool isDate(const QString &text)
{
    return QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd")).isValid();
}

qint64 leadingWholeNumber(const QString &text)
{
    // n starts at -1, so a text without a leading digit returns -1. The first digit turns it into
    // 0 before adding: "  042x" gives 42, and "-5" gives -1.
    qint64 n = -1;
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        // Reading stops once n exceeds fourteen nines, so at most 15 digits are read and n stays
        // far below the qint64 limit. Any further digits are ignored.
        if (n > 99999999999999LL) // beyond any code a batch can make
            break;
        n = (n < 0 ? 0 : n) * 10 + (c.unicode() - '0');
    }
    return n;
}

std::optional<Refusal> checkFixedCells(const QStringList &cells)
{
    // Only the code is trimmed before its tests. The name, maximum number, price and unit are
    // measured as typed, blanks included, so " 12345678 " (10 characters) fails the 9-digit limit.
    // Missing cells read as empty.
    const QString code = cells.value(0).trimmed();
    const QString name = cells.value(1);
    const QString maxNo = cells.value(2);
    const QString price = cells.value(3);
    const QString unit = cells.value(4);
    if (code.isEmpty())
        return fixedRefusal(QStringLiteral("资源代码不能为空"));
    if (code.size() > 10)
        return fixedRefusal(QStringLiteral("资源代码 应小于10个字符"));
    if (name.trimmed().isEmpty())
        return fixedRefusal(QStringLiteral("资源名称 不能为空"));
    if (name.size() > 50)
        return fixedRefusal(QStringLiteral("资源名称 应小于50个字符"));
    // An empty maximum number or price passes, and storedRow stores it as 0. Each test returns at
    // once, so only the first failing cell is told.
    if (!maxNo.isEmpty() && !isNumber(maxNo))
        return fixedRefusal(QStringLiteral("最大数量 应该为数字型！"));
    if (maxNo.size() > 9)
        return fixedRefusal(QStringLiteral("最大数量 应小于9位数！"));
    if (!price.isEmpty() && !isNumber(price))
        return fixedRefusal(QStringLiteral("价格 应该为数字型！"));
    if (price.size() > 9)
        return fixedRefusal(QStringLiteral("价格 应小于9位数！"));
    if (unit.size() > 50)
        return fixedRefusal(QStringLiteral("数量单位 应小于50字符！"));
    return std::nullopt;
}

std::optional<Refusal> checkUserCell(const Field &field, const QString &caption, const QString &text)
{
    // The type checks run before the null check, so a bad number in a required field is told as a
    // bad number.
    if (field.dataType == kText) {
        if (text.size() > field.maxLength)
            return userRefusal(caption + QStringLiteral(" 不应超过") + QString::number(field.maxLength)
                               + QStringLiteral("个字符!"));
    } else if (field.dataType == kNumber) {
        if (!text.isEmpty() && !isNumber(text))
            return userRefusal(caption + QStringLiteral(" 应为数字类型!"));
        if (text.size() > 9)
            return userRefusal(caption + QStringLiteral(" 不应超过 9 位数!"));
    } else if (field.dataType == kDate) {
        if (!text.trimmed().isEmpty() && !isDate(text))
            return userRefusal(caption + QStringLiteral(" 应为标准日期类型! 如: yyyy-MM-dd "));
    }
    // A field that does not allow null refuses blank text whatever its type, including a type none
    // of the three names match.
    if (!field.allowNull && text.trimmed().isEmpty())
        return userRefusal(caption + QStringLiteral(" 不能为空!"));
    return std::nullopt;
}

std::optional<Refusal> checkUserCells(const QList<Field> &fields, const QStringList &captions, const QStringList &cells)
{
    for (int k = 0; k < fields.size(); ++k) {
        // User fields sit after the fixed columns: field 0 is at grid column 5, field 2 at column
        // 7. A missing caption or cell reads as empty.
        const int column = kFixedColumns + k;
        if (auto r = checkUserCell(fields.at(k), captions.value(column), cells.value(column)))
            return r;
    }
    return std::nullopt;
}

QVariant userValue(const QSqlDatabase &db, const Field &field, const QString &text)
{
    if (field.dataType == kNumber)
        return numberOf(text);
    if (field.dataType == kDate) {
        // An empty date is no date: Null, shown empty.
        const QDate d = text.trimmed().isEmpty() ? QDate() : QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
        return dateParam(db, d);
    }
    // Text is stored as given, blanks kept; only a null string is replaced by an empty one.
    return text.isNull() ? QStringLiteral("") : text;
}

QVariant maxNoValue(const QString &text)
{
    return numberOf(text);
}

StoredRow storedRow(const QSqlDatabase &db, const QList<Field> &fields, const QStringList &cells)
{
    // An empty maximum number or price is stored as 0.
    auto numberText = [&cells](int column) {
        const QString t = cells.value(column);
        return t.trimmed().isEmpty() ? QStringLiteral("0") : t;
    };
    const QString maxNo = numberText(2);
    const QString priceText = numberText(3);
    // The price as typed, to four places (half away from zero); a number the check took in
    // another form (an exponent) through its value.
    bool exact = false;
    Money price = Money::parse(priceText, &exact);
    if (!exact)
        price = Money::fromDouble(priceText.trimmed().toDouble());
    StoredRow out;
    const QVariant maxNoStored = maxNoValue(maxNo);
    out.values = {cells.value(0), cells.value(1), maxNoStored, price.toVariant(), cells.value(4)};
    for (int k = 0; k < fields.size(); ++k)
        out.values << userValue(db, fields.at(k), cells.value(kFixedColumns + k));
    // The shown value is empty when the stored value is 0, which includes a typed "0.00".
    // Otherwise it is the text as typed, for example "5".
    out.maxNoShown = maxNoStored.toDouble() == 0 ? QString() : maxNo;
    out.priceShown = price.isZero() ? QString() : price.plainText();
    return out;
}

bool bookedAnywhere(const QSqlDatabase &db, const QString &typeCode, const QString &code)
{
    const GeneratedTables::Existence ex = GeneratedTables::exists(db, GeneratedTables::Kind::Detail, typeCode);
    // A failed existence test counts as booked, so a possibly booked code is never renamed. A type
    // with no detail table has no bookings.
    if (!ex.ok)
        return true;
    if (!ex.exists)
        return false;
    const RecordSet rs = RecordSet::query(db,
                                          QStringLiteral("SELECT 1 FROM ")
                                              + GeneratedTables::tableName(GeneratedTables::Kind::Detail, typeCode)
                                              + QStringLiteral(" WHERE ResourceID = ? LIMIT 1"),
                                          {code});
    // A failed query also counts as booked.
    return !rs.ok() || !rs.isEmpty();
}

bool bookedAtFair(const QSqlDatabase &db, const QString &fairId, const QString &code)
{
    bool ok = false;
    const QStringList types = GeneratedTables::existingTypeCodes(db, GeneratedTables::Kind::Detail, &ok);
    if (!ok)
        return true;
    if (types.isEmpty())
        return false;
    QStringList parts;
    QVariantList params;
    // One select per detail table is joined with UNION ALL, and code and fair are bound per part
    // in that order. Each part compares the four characters from position 11 of ActiveDetailID
    // with the fair id. The trailing LIMIT 1 applies to the whole union, so one hit in any table
    // answers.
    for (const QString &t : types) {
        parts << QStringLiteral("SELECT 1 FROM ") + GeneratedTables::tableName(GeneratedTables::Kind::Detail, t)
                     + QStringLiteral(" WHERE ResourceID = ? AND substr(ActiveDetailID, 11, 4) = ?");
        params << code << fairId;
    }
    const RecordSet rs = RecordSet::query(db, parts.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" LIMIT 1"), params);
    return !rs.ok() || !rs.isEmpty();
}

bool deleteUnbooked(const QSqlDatabase &db, const QString &typeCode, const QString &fairId, QSqlError *error, int *deleted)
{
    using namespace GeneratedTables;
    const QString resources = tableName(Kind::Resource, typeCode);
    // error is dereferenced without a null test, so callers must pass one. It is written only on
    // the failure paths.
    if (resources.isEmpty()) {
        *error = QSqlError(QString(), QStringLiteral("无效的活动类型代码"), QSqlError::StatementError);
        return false;
    }
    const Existence ex = exists(db, Kind::Detail, typeCode);
    if (!ex.ok) {
        *error = ex.error;
        return false;
    }
    QString sql = QStringLiteral("DELETE FROM ") + resources + QStringLiteral(" WHERE FairID = ?");
    QVariantList params{fairId};
    // When the type has a detail table, a resource is kept if any detail line of the same fair
    // books its ResourceID. The fair id is then bound twice, once for the delete and once for the
    // subquery.
    if (ex.exists) {
        sql += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM ") + tableName(Kind::Detail, typeCode)
            + QStringLiteral(" d WHERE d.ResourceID = ") + resources
            + QStringLiteral(".ResourceID AND substr(d.ActiveDetailID, 11, 4) = ?)");
        params << fairId;
    }
    // The bookings are held with the resources: a line booked on another workstation while the
    // delete runs either comes first (and keeps its resource) or waits for it.
    WriteStep step(db);
    // The detail table is locked only when it exists. Otherwise an empty name takes its place in
    // the lock list.
    step.lock({resources, ex.exists ? tableName(Kind::Detail, typeCode) : QString()});
    const SqlResult r = step.exec({sql, params});
    if (step.finish() != WriteStep::Outcome::Done) {
        *error = step.failure();
        return false;
    }
    // The count comes from the statement's result and is written only after the step finished
    // Done.
    if (deleted)
        *deleted = r.rowsAffected;
    return true;
}

QString batchCode(const QString &fixed, qint64 n, int width)
{
    // The number is padded with zeros to 11 digits and its last width characters are kept: fixed
    // "A", n 42 and width 3 give "A042". A width larger than the padded number keeps the whole
    // number.
    return fixed + QString::number(n).rightJustified(11, QLatin1Char('0')).right(width);
}

bool databaseFailed(const QSqlDatabase &db, const QSqlError &error)
{
    // A closed connection always counts as a database failure.
    if (!db.isOpen())
        return true;
    const QString code = error.nativeErrorCode().trimmed();
    if (SqlDialect(db).isPostgres()) {
        // No state: the server never answered. Data exceptions (22), integrity violations (23)
        // and a trigger's own refusal (P0) concern the row; anything else the database.
        if (code.size() != 5)
            return true;
        const QString cls = code.left(2);
        return cls != QLatin1String("22") && cls != QLatin1String("23") && cls != QLatin1String("P0");
    }
    bool ok = false;
    // A code that is not a number counts as a database failure, as does any result code not listed
    // below.
    const int n = code.toInt(&ok);
    if (!ok)
        return true;
    // SQLite's primary result code: a constraint (19, a trigger's RAISE too), a type mismatch
    // (20), a value too big (18) or out of range (25) concern the row.
    switch (n & 0xff) {
    case 18:
    case 19:
    case 20:
    case 25:
        return false;
    default:
        return true;
    }
}

} // namespace Resources
