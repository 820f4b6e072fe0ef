#include "fairs/GeneratedTables.h"
#include "core/Dialect.h"
#include "core/Sql.h"

#include <QRegularExpression>

namespace GeneratedTables {

namespace {

QSqlError programError(const QString &text)
{
    return QSqlError(QString(), text, QSqlError::StatementError);
}

// A schema change runs in one transaction with the definition rows that describe it. SQLite
// takes the write lock at once (BEGIN IMMEDIATE), so nobody writes between a test and the
// change; PostgreSQL locks the table itself before it is tested for rows or altered, and waits
// at most five seconds for a table another workstation holds.
class SchemaChange
{
public:
    explicit SchemaChange(const QSqlDatabase &db)
        : m_db(db), m_pg(SqlDialect(db).isPostgres()), m_tx(db, SqlTransaction::Mode::SchemaChange)
    {
    }
    bool ready() const { return m_tx.isOpen(); }
    const QSqlError &error() const { return m_tx.error(); }

    SqlResult lock(const QString &table)
    {
        if (!m_pg)
            return SqlResult{true, {}, 0};
        return execSql(m_db, QStringLiteral("LOCK TABLE ") + table + QStringLiteral(" IN ACCESS EXCLUSIVE MODE"));
    }
    bool commit(QSqlError *error)
    {
        if (m_tx.commit())
            return true;
        *error = m_tx.error();
        return false;
    }

private:
    QSqlDatabase m_db;
    bool m_pg = false;
    SqlTransaction m_tx;
};

Outcome failed(const QSqlError &e)
{
    Outcome o;
    o.status = Outcome::Failed;
    o.error = e;
    return o;
}

Outcome refused()
{
    Outcome o;
    o.status = Outcome::Refused;
    return o;
}

Outcome done()
{
    Outcome o;
    o.status = Outcome::Done;
    return o;
}

bool engineKnown(const QSqlDatabase &db)
{
    return SqlDialect(db).engine() != SqlDialect::Engine::Other;
}

QSqlError unsupported()
{
    return programError(QStringLiteral("该数据库不支持生成和修改基本表"));
}

QString head(Kind kind)
{
    if (kind == Kind::Detail)
        return QStringLiteral("ActiveDetailID varchar(20) NOT NULL, ResourceID varchar(20) NOT NULL, "
                              "Price numeric(19,4) NULL, amount integer NULL, volume numeric(19,4) NULL");
    return QStringLiteral("FairID varchar(4) NOT NULL, MaxNo float NULL, ResourceID varchar(20) NOT NULL, "
                          "ResourceName varchar(50) NOT NULL, Price numeric(19,4) NULL, unit varchar(50) NULL");
}

// Keys and indexes, named from the table's own name so that each type's are its own.
QStringList keyStatements(Kind kind, const QString &table)
{
    const QString t = table.toLower();
    if (kind == Kind::Detail)
        return {QStringLiteral("CREATE INDEX ix_%1_resource ON %2 (ResourceID)").arg(t, table),
                QStringLiteral("CREATE INDEX ix_%1_fair ON %2 (substr(ActiveDetailID, 11, 4), ResourceID)").arg(t, table)};
    return {QStringLiteral("CREATE UNIQUE INDEX uq_%1_resource ON %2 (FairID, ResourceID)").arg(t, table)};
}

// A table's column names, read through an empty result.
bool hasColumn(const QSqlDatabase &db, const QString &table, const QString &column, QSqlError *error)
{
    const RecordSet rs = RecordSet::query(db, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1 = 0"));
    if (!rs.ok()) {
        *error = rs.error();
        return false;
    }
    return rs.column(column) >= 0;
}

} // namespace

bool isTypeCode(const QString &code)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{2}$"));
    return re.match(code).hasMatch();
}

bool isFieldCode(const QString &code)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{4}$"));
    return re.match(code).hasMatch();
}

QString tableName(Kind kind, const QString &typeCode)
{
    if (!isTypeCode(typeCode))
        return {};
    return (kind == Kind::Detail ? QStringLiteral("TableA") : QStringLiteral("TableB")) + typeCode;
}

QString columnName(const QString &fieldCode)
{
    if (!isFieldCode(fieldCode))
        return {};
    return QStringLiteral("Field") + fieldCode;
}

QString definitionTable(Kind kind)
{
    return kind == Kind::Detail ? QStringLiteral("ActiveDef") : QStringLiteral("Resource");
}

QString columnType(const QSqlDatabase &db, const QString &dataType, int maxLength)
{
    if (dataType == QStringLiteral("字符"))
        return maxLength >= 1 ? QStringLiteral("varchar(%1)").arg(qint64(maxLength) * 2) : QStringLiteral("varchar(50)");
    if (dataType == QStringLiteral("日期"))
        return SqlDialect(db).isPostgres() ? QStringLiteral("date") : QStringLiteral("varchar(10)");
    if (dataType == QStringLiteral("数字"))
        return QStringLiteral("float");
    return {};
}

QString Outcome::errorText() const
{
    return sqlErrorText(error);
}

Existence exists(const QSqlDatabase &db, Kind kind, const QString &typeCode)
{
    Existence e;
    const QString table = tableName(kind, typeCode);
    if (table.isEmpty()) {
        e.error = programError(QStringLiteral("无效的活动类型代码"));
        return e;
    }
    if (!engineKnown(db)) {
        e.error = unsupported();
        return e;
    }
    const RecordSet rs = RecordSet::query(db, SqlDialect(db).tableExistsQuery(), {table.toLower()});
    if (!rs.ok()) {
        e.error = rs.error();
        return e;
    }
    e.ok = true;
    e.exists = !rs.isEmpty();
    return e;
}

QStringList existingTypeCodes(const QSqlDatabase &db, Kind kind, bool *ok)
{
    if (ok)
        *ok = false;
    if (!engineKnown(db))
        return {};
    const RecordSet rs = RecordSet::query(db, SqlDialect(db).tableListQuery());
    if (!rs.ok())
        return {};
    const QString prefix = kind == Kind::Detail ? QStringLiteral("tablea") : QStringLiteral("tableb");
    QStringList codes;
    for (int r = 0; r < rs.count(); ++r) {
        const QString name = rs.value(r, 0).toString().toLower();
        if (name.startsWith(prefix) && isTypeCode(name.mid(prefix.size())))
            codes << name.mid(prefix.size());
    }
    codes.sort();
    if (ok)
        *ok = true;
    return codes;
}

namespace {

// One schema change: the table named from valid codes, the engine known, the schema-change
// transaction open; `step` does the work inside it and is committed when it is done (a failure
// or a refusal rolls everything back).
template <typename Step>
Outcome inSchemaChange(const QSqlDatabase &db, const QString &table, const QString &invalidCodes, Step step)
{
    if (table.isEmpty())
        return failed(programError(invalidCodes));
    if (!engineKnown(db))
        return failed(unsupported());
    SchemaChange change(db);
    if (!change.ready())
        return failed(change.error());
    Outcome o = step(change);
    if (o.status != Outcome::Done)
        return o;
    QSqlError err;
    if (!change.commit(&err))
        return failed(err);
    return o;
}

// A change of one definition row: the row's statement, then, when the type's table exists,
// `onTable` on it (which locks what it alters).
template <typename OnTable>
Outcome changeDefinition(const QSqlDatabase &db, Kind kind, const QString &typeCode, bool codesValid,
                         const QString &rowSql, const QVariantList &rowParams, OnTable onTable)
{
    const QString table = codesValid ? tableName(kind, typeCode) : QString();
    const QString invalid = codesValid ? QStringLiteral("无效的活动类型代码") : QStringLiteral("无效的活动类型或字段代码");
    return inSchemaChange(db, table, invalid, [&](SchemaChange &change) {
        const SqlResult row = execSql(db, rowSql, rowParams);
        if (!row)
            return failed(row.error);
        const Existence ex = exists(db, kind, typeCode);
        if (!ex.ok)
            return failed(ex.error);
        if (ex.exists)
            if (Outcome o = onTable(change, table); o.status != Outcome::Done)
                return o;
        Outcome o = done();
        o.rowsAffected = row.rowsAffected;
        return o;
    });
}

} // namespace

Outcome generate(const QSqlDatabase &db, Kind kind, const QString &typeCode)
{
    const QString table = tableName(kind, typeCode);
    return inSchemaChange(db, table, QStringLiteral("无效的活动类型代码"), [&](SchemaChange &change) {
        const Existence ex = exists(db, kind, typeCode);
        if (!ex.ok)
            return failed(ex.error);
        if (ex.exists) {
            if (const SqlResult r = change.lock(table); !r)
                return failed(r.error);
            const RecordSet rows = RecordSet::query(db, QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" LIMIT 1"));
            if (!rows.ok())
                return failed(rows.error());
            if (!rows.isEmpty())
                return refused();
            if (const SqlResult r = execSql(db, QStringLiteral("DROP TABLE ") + table); !r)
                return failed(r.error);
        }
        // The definitions as stored now, not as some window last showed them.
        const RecordSet defs = RecordSet::query(db,
                                                QStringLiteral("SELECT FieldCode, DataType, MaxLength, AllowNull FROM ")
                                                    + definitionTable(kind)
                                                    + QStringLiteral(" WHERE ActiveClassID = ? ORDER BY FieldCode"),
                                                {typeCode});
        if (!defs.ok())
            return failed(defs.error());
        QStringList columns{head(kind)};
        for (int r = 0; r < defs.count(); ++r) {
            const QString code = defs.text(r, QStringLiteral("FieldCode")).trimmed();
            const QString column = columnName(code);
            if (column.isEmpty())
                return failed(programError(QStringLiteral("字段代码 ") + code + QStringLiteral(" 无效")));
            const QString type = columnType(db, defs.text(r, QStringLiteral("DataType")).trimmed(),
                                            defs.value(r, QStringLiteral("MaxLength")).toInt());
            if (type.isEmpty())
                return failed(programError(QStringLiteral("字段 ") + column + QStringLiteral(" 的数据类型无效")));
            const bool nullable = flagValue(defs.value(r, QStringLiteral("AllowNull")));
            columns << column + QLatin1Char(' ') + type + (nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
        }
        QString create = QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (") + columns.join(QStringLiteral(", "));
        if (kind == Kind::Detail)
            create += QStringLiteral(", CONSTRAINT pk_") + table.toLower() + QStringLiteral(" PRIMARY KEY (ActiveDetailID)");
        create += QLatin1Char(')');
        if (const SqlResult r = execSql(db, create); !r)
            return failed(r.error);
        for (const QString &stmt : keyStatements(kind, table))
            if (const SqlResult r = execSql(db, stmt); !r)
                return failed(r.error);
        return done();
    });
}

Outcome addField(const QSqlDatabase &db, Kind kind, const QString &typeCode, const QString &rowSql,
                 const QVariantList &rowParams, const FieldSpec &field)
{
    const QString column = columnName(field.fieldCode);
    return changeDefinition(db, kind, typeCode, !column.isEmpty(), rowSql, rowParams,
                            [&](SchemaChange &change, const QString &table) {
                                const QString type = columnType(db, field.dataType, field.maxLength);
                                if (type.isEmpty())
                                    return failed(programError(QStringLiteral("字段 ") + column
                                                               + QStringLiteral(" 的数据类型无效")));
                                if (const SqlResult r = change.lock(table); !r)
                                    return failed(r.error);
                                // An added column always allows nulls: the rows already there
                                // have no value for it.
                                if (const SqlResult r = execSql(db, QStringLiteral("ALTER TABLE ") + table
                                                                        + QStringLiteral(" ADD ") + column
                                                                        + QLatin1Char(' ') + type + QStringLiteral(" NULL"));
                                    !r)
                                    return failed(r.error);
                                return done();
                            });
}

Outcome changeField(const QSqlDatabase &db, Kind kind, const QString &typeCode, const QString &rowSql,
                    const QVariantList &rowParams)
{
    // A field of a type whose table exists keeps its definition: the column would no longer
    // match it.
    return changeDefinition(db, kind, typeCode, true, rowSql, rowParams,
                            [](SchemaChange &, const QString &) { return refused(); });
}

Outcome dropField(const QSqlDatabase &db, Kind kind, const QString &typeCode, const QString &rowSql,
                  const QVariantList &rowParams, const QString &fieldCode)
{
    const QString column = columnName(fieldCode);
    return changeDefinition(db, kind, typeCode, !column.isEmpty(), rowSql, rowParams,
                            [&](SchemaChange &change, const QString &table) {
                                if (const SqlResult r = change.lock(table); !r)
                                    return failed(r.error);
                                QSqlError err;
                                const bool present = hasColumn(db, table, column, &err);
                                if (err.isValid())
                                    return failed(err);
                                // A table that lacks the column (made outside this program)
                                // still lets its definition go.
                                if (present)
                                    if (const SqlResult r = execSql(db, QStringLiteral("ALTER TABLE ") + table
                                                                            + QStringLiteral(" DROP COLUMN ") + column);
                                        !r)
                                        return failed(r.error);
                                return done();
                            });
}

} // namespace GeneratedTables
