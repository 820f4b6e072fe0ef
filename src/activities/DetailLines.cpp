#include "activities/DetailLines.h"
#include "core/DbFailure.h"
#include "core/Dialect.h"
#include "core/Sql.h"
#include "fairs/GeneratedTables.h"
#include "fairs/Resources.h"
#include "ui/ParentRows.h"
#include "ui/RecordWrite.h"

#include <QHash>
#include <QSet>
#include <QRegularExpression>

using GeneratedTables::Kind;

namespace DetailLines {

namespace {

Problem refused(const QString &text)
{
    Problem p;
    p.kind = Problem::Refused;
    p.text = text;
    return p;
}

Problem checkFailed(const QSqlError &e)
{
    Problem p;
    p.kind = Problem::CheckFailed;
    p.error = e;
    return p;
}

Problem writeFailed(const QString &reason, const QSqlError &e = {})
{
    Problem p;
    p.kind = Problem::WriteFailed;
    p.text = reason;
    p.error = e;
    return p;
}

// A failed write step's message, as the window shows a failed write.
const QString kWriteFailedPrefix = QStringLiteral("操作没有取得成功，可能的原因是：");

Problem told()
{
    Problem p;
    p.kind = Problem::Told;
    return p;
}

// A write step that went stale or failed, ended: a stale one is the caller's to tell, a
// failure is told by the step itself.
Problem endedStep(RecordWrite &w)
{
    if (w.outcome() == RecordWrite::Outcome::Stale) {
        Problem p;
        p.kind = Problem::Stale;
        return p;
    }
    w.finish();
    return told();
}

bool isKeyOf(const QString &key, const QString &activityKey)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{4}$"));
    return key.size() == 20 && key.startsWith(activityKey) && activityKey.size() == 16
           && digits.match(key.mid(16)).hasMatch();
}

QString maxNoText(const QVariant &v)
{
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return {};
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? QString::number(d, 'g', 15) : v.toString().trimmed();
}

// The rules below count the lines other than the line itself. `ownKey` is the key the line is
// stored under when it is edited (its stored quantity is not counted twice), empty for a new
// line: a new line excludes no stored line, not even one that holds the key proposed to it (a
// line another workstation has just stored under that key is another booking).
QString otherLines(const QString &ownKey, QVariantList *params)
{
    if (ownKey.isEmpty())
        return {};
    *params << ownKey;
    return QStringLiteral(" AND ActiveDetailID <> ?");
}

// The maximum rule of an unlimited type: what the other lines of the fair book of the resource
// and this line's quantity must stay within its maximum.
std::optional<Problem> maximumRule(const QSqlDatabase &db, const Activity &a, const Line &line, qint64 quantity,
                                   const QString &ownKey)
{
    const QString tb = GeneratedTables::tableName(Kind::Resource, a.type);
    const QString ta = GeneratedTables::tableName(Kind::Detail, a.type);
    const RecordSet max = RecordSet::query(db, QStringLiteral("SELECT MaxNo FROM ") + tb
                                                   + QStringLiteral(" WHERE FairID = ? AND ResourceID = ?"),
                                           {a.fair, line.resourceId});
    if (!max.ok())
        return checkFailed(max.error());
    const QVariant maxNo = max.isEmpty() ? QVariant() : max.value(0, 0);
    QVariantList params{a.fair, line.resourceId};
    const QString others = otherLines(ownKey, &params);
    const RecordSet sold = RecordSet::query(db, QStringLiteral("SELECT sum(amount) FROM ") + ta
                                                    + QStringLiteral(" WHERE substr(ActiveDetailID, 11, 4) = ? AND ResourceID = ?")
                                                    + others,
                                            params);
    if (!sold.ok())
        return checkFailed(sold.error());
    const double m = maxNo.isNull() ? 0.0 : maxNo.toDouble();
    const qint64 s = sold.isEmpty() ? 0 : qint64(sold.value(0, 0).toDouble());
    if (double(s + quantity) > m)
        return refused(QStringLiteral("已经超过该资源的最大数量 ") + maxNoText(maxNo));
    return std::nullopt;
}

// A limited type: no other line of the fair may hold the resource.
std::optional<Problem> limitedRule(const QSqlDatabase &db, const Activity &a, const Line &line, const QString &ownKey)
{
    const QString ta = GeneratedTables::tableName(Kind::Detail, a.type);
    QVariantList params{a.fair, line.resourceId};
    const QString others = otherLines(ownKey, &params);
    const RecordSet rs = RecordSet::query(db, QStringLiteral("SELECT 1 FROM ") + ta
                                                  + QStringLiteral(" WHERE substr(ActiveDetailID, 11, 4) = ? AND ResourceID = ?")
                                                  + others + QStringLiteral(" LIMIT 1"),
                                          params);
    if (!rs.ok())
        return checkFailed(rs.error());
    if (!rs.isEmpty())
        return refused(QStringLiteral("该资源已被预订!"));
    return std::nullopt;
}

// The rule about the other lines of the fair that the line's type has.
std::optional<Problem> bookingRule(const QSqlDatabase &db, const Activity &a, const Line &line, bool limited,
                                   qint64 quantity, const QString &ownKey)
{
    return limited ? limitedRule(db, a, line, ownKey) : maximumRule(db, a, line, quantity, ownKey);
}

std::optional<Problem> fieldRule(const DetailQueries::ActivityField &f, const QString &text)
{
    const QString &c = f.name;
    if (f.dataType == QStringLiteral("字符") && text.size() > f.maxLength)
        return refused(c + QStringLiteral(" 不应超过") + QString::number(f.maxLength) + QStringLiteral("个字符!"));
    if (f.dataType == QStringLiteral("数字")) {
        if (!text.isEmpty() && !Resources::isNumber(text))
            return refused(c + QStringLiteral(" 应为数字类型!"));
        if (text.size() > 9)
            return refused(c + QStringLiteral(" 不应超过 9 个字符!"));
    }
    if (f.dataType == QStringLiteral("日期") && !text.isEmpty() && !Resources::isDate(text))
        return refused(c + QStringLiteral(" 应为标准日期类型! 如: yyyy-MM-dd "));
    if (!f.allowNull && text.isEmpty())
        return refused(c + QStringLiteral(" 不能为空!"));
    return std::nullopt;
}

// The type's definitions by field code, and whether the line's columns are exactly those.
struct Definitions
{
    bool ok = false;
    QSqlError error;
    QList<DetailQueries::ActivityField> fields;
    QHash<QString, int> indexOf;
};

Definitions definitions(const QSqlDatabase &db, const QString &type)
{
    Definitions d;
    d.fields = DetailQueries::activityFields(db, type, &d.ok, &d.error);
    for (int i = 0; i < d.fields.size(); ++i)
        d.indexOf.insert(d.fields.at(i).code, i);
    return d;
}

// Every definition has its column in the line and every column its definition: a grid built
// before the fields changed would write values under the wrong columns.
bool sameColumns(const Definitions &defs, const Line &line)
{
    if (line.fields.size() != defs.fields.size())
        return false;
    QSet<QString> seen;
    for (const auto &field : line.fields) {
        if (!defs.indexOf.contains(field.first) || seen.contains(field.first))
            return false;
        seen.insert(field.first);
    }
    return true;
}

const QString kStaleColumns = QStringLiteral("活动的自定义字段已被修改，请刷新后再输入。");
const QString kNoSuchResource = QStringLiteral("没有此资源!");

} // namespace

qint64 quantityOf(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    *ok = true;
    if (t.isEmpty())
        return 0;
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    if (!whole.match(t).hasMatch()) {
        *ok = false;
        return 0;
    }
    return t.toLongLong();
}

Money moneyOf(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    *ok = true;
    if (t.isEmpty())
        return {};
    return Money::parse(t, ok);
}

std::optional<Problem> check(const QSqlDatabase &db, const Activity &a, const Line &line, bool isNew,
                             const QString &storedKey)
{
    if (line.key.isEmpty())
        return refused(QStringLiteral("活动明细代码不能为空!"));
    if (!isKeyOf(line.key, a.key))
        return refused(QStringLiteral("活动明细代码不正确!"));
    if (isNew && line.resourceId.isEmpty())
        return refused(QStringLiteral("资源代码不能为空!"));
    bool ok = true;
    if (!line.amount.isEmpty() && (moneyOf(line.amount, &ok), !ok))
        return refused(QStringLiteral("数量 应为数字型!"));
    if (line.amount.size() > 9)
        return refused(QStringLiteral("数量 应小于9位数!"));
    const qint64 quantity = quantityOf(line.amount, &ok);
    if (!ok)
        return refused(QStringLiteral("数量 应为整数!"));
    if (!line.price.isEmpty() && (moneyOf(line.price, &ok), !ok))
        return refused(QStringLiteral("单价 应为数字型!"));
    if (line.price.size() > 9)
        return refused(QStringLiteral("单价 应小于9位数!"));
    if (!line.volume.isEmpty() && (moneyOf(line.volume, &ok), !ok))
        return refused(QStringLiteral("金额 应为数字型!"));
    QSqlError limitError;
    const bool limited = isLimited(db, a.type, &ok, &limitError);
    if (!ok)
        return checkFailed(limitError);
    // A code typed into the cell rather than picked may name no resource of the fair, or (a
    // limited type) one booked already.
    if (!line.resourceId.isEmpty()) {
        const RecordSet offered = RecordSet::query(db, QStringLiteral("SELECT 1 FROM ") + GeneratedTables::tableName(Kind::Resource, a.type)
                                                           + QStringLiteral(" WHERE FairID = ? AND ResourceID = ?"),
                                                   {a.fair, line.resourceId});
        if (!offered.ok())
            return checkFailed(offered.error());
        if (offered.isEmpty())
            return refused(kNoSuchResource);
    }
    if (auto p = bookingRule(db, a, line, limited, quantity, isNew ? QString() : storedKey))
        return p;
    // A new line's key is the program's proposal: taken meanwhile on another workstation, the
    // write gives the line the next free one under its lock.
    if (!isNew && line.key != storedKey) {
        const RecordSet rs = RecordSet::query(db, QStringLiteral("SELECT 1 FROM ")
                                                      + GeneratedTables::tableName(Kind::Detail, a.type)
                                                      + QStringLiteral(" WHERE ActiveDetailID = ?"),
                                              {line.key});
        if (!rs.ok())
            return checkFailed(rs.error());
        if (!rs.isEmpty())
            return refused(QStringLiteral("活动明细代码重复!"));
    }
    const Definitions defs = definitions(db, a.type);
    if (!defs.ok)
        return writeFailed(defs.error.text().isEmpty() ? kStaleColumns : sqlErrorText(defs.error), defs.error);
    if (!sameColumns(defs, line))
        return writeFailed(kStaleColumns);
    for (const auto &[code, text] : line.fields)
        if (auto p = fieldRule(defs.fields.at(defs.indexOf.value(code)), text))
            return p;
    return std::nullopt;
}

std::optional<Problem> write(const QSqlDatabase &db, const Activity &a, const Line &line, bool isNew,
                             const QString &storedKey, QString *keyWritten, Booked *booked)
{
    const QString ta = GeneratedTables::tableName(Kind::Detail, a.type);
    const QString tb = GeneratedTables::tableName(Kind::Resource, a.type);
    if (ta.isEmpty())
        return writeFailed(QStringLiteral("活动类型代码无效"));
    if (!isKeyOf(line.key, a.key))
        return refused(QStringLiteral("活动明细代码不正确!"));
    bool ok = true;
    const qint64 quantity = quantityOf(line.amount, &ok);
    if (!ok)
        return refused(QStringLiteral("数量 应为整数!"));
    Money price = moneyOf(line.price, &ok);
    if (!ok)
        return refused(QStringLiteral("单价 应为数字型!"));

    const Definitions defs = definitions(db, a.type);
    if (!defs.ok)
        return writeFailed(sqlErrorText(defs.error), defs.error);
    if (!sameColumns(defs, line))
        return writeFailed(kStaleColumns);
    QStringList columns = {QStringLiteral("ActiveDetailID"), QStringLiteral("ResourceID"), QStringLiteral("amount"),
                           QStringLiteral("Price"), QStringLiteral("volume")};
    // Money through its exact text, so no amount passes through binary floating point.
    QVariantList values = {line.key, line.resourceId, quantity, price.toVariant(), (price * quantity).toVariant()};
    for (const auto &[code, text] : line.fields) {
        const int i = defs.indexOf.value(code);
        const DetailQueries::ActivityField &f = defs.fields.at(i);
        columns << GeneratedTables::columnName(code);
        if (f.dataType == QStringLiteral("数字"))
            values << (text.trimmed().isEmpty() ? 0.0 : text.trimmed().toDouble());
        else if (f.dataType == QStringLiteral("日期"))
            values << (text.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                                : dateParam(db, QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"))));
        else
            values << text;
    }

    // One write step: the activity the line hangs under and its resource at the fair are
    // checked by the step under its lock (another workstation may have deleted either).
    RecordWrite w(RecordWrite::Kind::Save, db);
    w.setFailureText(kWriteFailedPrefix, QStringLiteral("提示"));
    w.lock({tb, ta});
    if (!w.ok())
        return endedStep(w);
    // Whoever holds the resource row books it: a second workstation waits here and then sees
    // the first one's line.
    if (SqlDialect(db).isPostgres()) {
        const RecordSet lock = RecordSet::query(db, QStringLiteral("SELECT ResourceID FROM ") + tb
                                                        + QStringLiteral(" WHERE FairID = ? AND ResourceID = ? FOR UPDATE"),
                                                {a.fair, line.resourceId});
        if (!lock.ok())
            return writeFailed(sqlErrorText(lock.error()), lock.error());
    }
    if (isNew) {
        // Two workstations proposed the same key: whoever writes second, having waited for
        // the first one's lock, takes the next free key.
        const RecordSet taken = w.read({QStringLiteral("SELECT 1 FROM ") + ta + QStringLiteral(" WHERE ActiveDetailID = ?"), {line.key}});
        if (!w.ok())
            return endedStep(w);
        if (!taken.isEmpty()) {
            const NextKey next = nextKey(db, a);
            if (next.status == NextKey::Failed)
                return checkFailed(next.error);
            if (next.status != NextKey::Ok)
                return refused(QStringLiteral("编号已满，不能再增加！"));
            values[0] = next.key;
        }
    }
    // The booking rules run here, under the lock, for the key the line is stored under: the
    // lines another workstation stored meanwhile count, whatever key they took.
    QSqlError limitError;
    const bool limited = isLimited(db, a.type, &ok, &limitError);
    if (!ok)
        return checkFailed(limitError);
    if (auto p = bookingRule(db, a, line, limited, quantity, isNew ? QString() : storedKey))
        return p;
    // A stored line given another key: a line stored under it meanwhile on another workstation
    // is told in the check's words, never as the table's key error.
    if (!isNew && line.key != storedKey) {
        const RecordSet taken = w.read({QStringLiteral("SELECT 1 FROM ") + ta + QStringLiteral(" WHERE ActiveDetailID = ?"), {line.key}});
        if (!w.ok())
            return endedStep(w);
        if (!taken.isEmpty())
            return refused(QStringLiteral("活动明细代码重复!"));
    }
    // The resource as stored now, whatever the window's list held of it (a resource typed
    // rather than picked, held elsewhere when the list was read, shows no name nor price there).
    const RecordSet resource = w.read({QStringLiteral("SELECT ResourceName, Price FROM ") + tb
                                           + QStringLiteral(" WHERE FairID = ? AND ResourceID = ?"),
                                       {a.fair, line.resourceId}});
    if (!w.ok())
        return endedStep(w);
    bool booking = isNew;
    if (!isNew && line.priceFromResource) {
        const RecordSet stored = w.read({QStringLiteral("SELECT ResourceID FROM ") + ta + QStringLiteral(" WHERE ActiveDetailID = ?"),
                                         {storedKey}});
        if (!w.ok())
            return endedStep(w);
        booking = stored.isEmpty() || stored.value(0, 0).toString().trimmed() != line.resourceId;
    }
    if (booking && line.priceFromResource && !resource.isEmpty()) {
        price = Money::fromVariant(resource.value(0, 1));
        values[3] = price.toVariant();
        values[4] = (price * quantity).toVariant();
    }

    QString sql;
    if (isNew) {
        sql = QStringLiteral("INSERT INTO ") + ta + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
              + QStringLiteral(") VALUES (") + QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))
              + QLatin1Char(')');
    } else {
        QStringList sets;
        for (const QString &c : columns)
            sets << c + QStringLiteral(" = ?");
        sql = QStringLiteral("UPDATE ") + ta + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
              + QStringLiteral(" WHERE ActiveDetailID = ?");
        values << storedKey;
    }
    w.exec({sql, values}, isNew ? RecordWrite::Any : RecordWrite::Keyed);
    if (!w.ok())
        return endedStep(w);
    if (!w.finish())
        return told();
    if (keyWritten)
        *keyWritten = values.at(0).toString();
    if (booked)
        *booked = {resource.isEmpty() ? QString() : resource.value(0, 0).toString().trimmed(), price};
    return std::nullopt;
}

NextKey nextKey(const QSqlDatabase &db, const Activity &a)
{
    NextKey n;
    const QString ta = GeneratedTables::tableName(Kind::Detail, a.type);
    if (ta.isEmpty())
        return n;
    const RecordSet rs = RecordSet::query(db, QStringLiteral("SELECT max(ActiveDetailID) FROM ") + ta
                                                  + QStringLiteral(" WHERE ActiveDetailID >= ? AND ActiveDetailID <= ?"),
                                          DetailQueries::lineKeyRange(a.key));
    if (!rs.ok()) {
        // A type whose tables were never made has no lines to number (NoTable); data held
        // elsewhere or a server gone is a failure to tell.
        if (dbFailureKind(rs.error()) != DbFailureKind::Other) {
            n.status = NextKey::Failed;
            n.error = rs.error();
        }
        return n;
    }
    int seq = 1;
    const QString max = rs.isEmpty() ? QString() : rs.value(0, 0).toString().trimmed();
    if (!max.isEmpty())
        seq = max.right(4).toInt() + 1;
    if (seq > 9999) {
        n.status = NextKey::Full;
        return n;
    }
    n.status = NextKey::Ok;
    n.key = a.key + QStringLiteral("%1").arg(seq, 4, 10, QLatin1Char('0'));
    return n;
}

bool isLimited(const QSqlDatabase &db, const QString &type, bool *ok, QSqlError *error)
{
    const RecordSet rs = RecordSet::query(db, QStringLiteral("SELECT Limited FROM ActiveClass WHERE ActiveClassID = ?"), {type});
    if (ok)
        *ok = rs.ok();
    if (error)
        *error = rs.error();
    return rs.ok() && !rs.isEmpty() && flagValue(rs.value(0, 0));
}

bool hasReceiptLines(const QSqlDatabase &db, const QString &activityKey)
{
    const RecordSet rs = RecordSet::query(db, QStringLiteral("SELECT 1 FROM receivedetail WHERE CompanyActiveID = ? LIMIT 1"),
                                          {activityKey});
    return !rs.ok() || !rs.isEmpty();
}

SqlStatement removal(const Activity &a, const QString &storedKey)
{
    const QString ta = GeneratedTables::tableName(Kind::Detail, a.type);
    if (ta.isEmpty())
        return {};
    return {QStringLiteral("DELETE FROM ") + ta + QStringLiteral(" WHERE ActiveDetailID = ?"), {storedKey}};
}

} // namespace DetailLines
