/*
 * Names, tests and changes the per-type generated tables, building every table and column name
 * only from codes that pass their digit checks. exists and existingTypeCodes read the engine's
 * catalogue through SqlDialect, and refuse any engine SqlDialect does not recognise. Each change
 * goes through inSchemaChange: it checks the name and the engine, locks the definition table and
 * the type's table, runs the change, and marks the WriteStep refused or failed so that its end
 * rolls everything back. changeDefinition runs the definition row's statement first, then acts on
 * the type's table only if that table exists. The database overloads wrap the WriteStep overloads
 * in a step of their own through ownStep.
 */
#include "fairs/GeneratedTables.h"
#include "core/Dialect.h"
#include "core/Sql.h"
#include "core/WriteStep.h"

#include <QRegularExpression>

namespace GeneratedTables {

namespace {

// Wraps a message made by this code as a statement error with no driver text, so callers report it
// the same way as a database error.
QSqlError programError(const QString &text)
{
    return QSqlError(QString(), text, QSqlError::StatementError);
}

// Each builder sets only the status (and the error, for failed), so rowsAffected stays at -1
// unless ran() sets it.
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

// Schema changes and existence tests need an engine that SqlDialect recognises; any other engine
// gets unsupported() before any SQL is sent.
bool engineKnown(const QSqlDatabase &db)
{
    return SqlDialect(db).engine() != SqlDialect::Engine::Other;
}

QSqlError unsupported()
{
    return programError(QStringLiteral("该数据库不支持生成和修改基本表"));
}

// These are the fixed columns each table of the kind has before its user columns. generate makes
// Detail's ActiveDetailID the primary key, and keyStatements makes FairID plus ResourceID unique
// for Resource.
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
    // Index names use the lowercased table name; for example, TableA07 gives ix_tablea07_resource
    // and ix_tablea07_fair.
    const QString t = table.toLower();
    if (kind == Kind::Detail)
        return {QStringLiteral("CREATE INDEX ix_%1_resource ON %2 (ResourceID)").arg(t, table),
                QStringLiteral("CREATE INDEX ix_%1_fair ON %2 (substr(ActiveDetailID, 11, 4), ResourceID)").arg(t, table)};
    return {QStringLiteral("CREATE UNIQUE INDEX uq_%1_resource ON %2 (FairID, ResourceID)").arg(t, table)};
}

// A table's column names, read through an empty result.
bool hasColumn(const QSqlDatabase &db, const QString &table, const QString &column, QSqlError *error)
{
    // The WHERE 1 = 0 clause returns no rows but still gives the column list. *error is set only
    // when the query fails, so callers test the error rather than the result alone.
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
    // The pattern is anchored, so "7", "007" and "7a" all fail, and tableName returns an empty
    // name for them.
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
    // For example, Detail with "07" gives "TableA07".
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
    // The declared length is twice the character count: maxLength 20 gives varchar(40), and 0 or
    // less gives varchar(50). The qint64 keeps the doubling from overflowing int.
    if (dataType == QStringLiteral("字符"))
        return maxLength >= 1 ? QStringLiteral("varchar(%1)").arg(qint64(maxLength) * 2) : QStringLiteral("varchar(50)");
    if (dataType == QStringLiteral("日期"))
        return SqlDialect(db).isPostgres() ? QStringLiteral("date") : QStringLiteral("varchar(10)");
    if (dataType == QStringLiteral("数字"))
        return QStringLiteral("float");
    // Any other data type gives an empty string, which every caller turns into a failure.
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
    // The catalogue is asked for the lowercased name, and existingTypeCodes also lowercases the
    // catalogue's names before matching them.
    const RecordSet rs = RecordSet::query(db, SqlDialect(db).tableExistsQuery(), {table.toLower()});
    if (!rs.ok()) {
        e.error = rs.error();
        return e;
    }
    e.ok = true;
    // Any returned row counts as existing. ok becomes true only here, after the query has
    // succeeded.
    e.exists = !rs.isEmpty();
    return e;
}

QStringList existingTypeCodes(const QSqlDatabase &db, Kind kind, bool *ok)
{
    // *ok is set to false first, so every early return reports a failure; a null ok is allowed.
    if (ok)
        *ok = false;
    if (!engineKnown(db))
        return {};
    const RecordSet rs = RecordSet::query(db, SqlDialect(db).tableListQuery());
    if (!rs.ok())
        return {};
    // For example, "tablea07" loses its prefix and "07" passes the check, while "tablea7x" is
    // skipped. The codes are sorted afterwards.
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

// One schema change, in a write step: the table named from valid codes, the engine known; the
// definition table and the type's table locked first, in the step's one order (the type's
// table exclusively on PostgreSQL: it is altered, dropped or read for rows before a drop), so
// that nobody writes between a test and the change. `step` does the work inside it; a failure
// or a refusal leaves the step refused or failed, and its end rolls everything back.
template <typename Step>
Outcome inSchemaChange(WriteStep &w, Kind kind, const QString &table, const QString &invalidCodes, Step step)
{
    if (table.isEmpty())
        return failed(programError(invalidCodes));
    if (!engineKnown(w.database()))
        return failed(unsupported());
    if (!w.lock({definitionTable(kind), table}, {table}))
        return failed(w.failure());
    Outcome o = step();
    if (o.status == Outcome::Refused)
        w.refuse();
    else if (o.status == Outcome::Failed)
        w.fail(o.error);
    return o;
}

// A statement of the change: its failure is the change's.
Outcome ran(WriteStep &w, const SqlResult &r)
{
    // Once the step has already failed, its own failure is reported instead of the statement's
    // error.
    if (!r)
        return failed(w.ok() ? r.error : w.failure());
    Outcome o = done();
    // This carries the statement's row count, so a definition change can report how many rows it
    // changed.
    o.rowsAffected = r.rowsAffected;
    return o;
}

// A change of one definition row: the row's statement, then, when the type's table exists,
// `onTable` on it.
template <typename OnTable>
Outcome changeDefinition(WriteStep &w, Kind kind, const QString &typeCode, bool codesValid, const QString &rowSql,
                         const QVariantList &rowParams, OnTable onTable)
{
    // Invalid codes leave the table name empty, so inSchemaChange fails before any SQL, with a
    // message that names both kinds of code.
    const QString table = codesValid ? tableName(kind, typeCode) : QString();
    const QString invalid = codesValid ? QStringLiteral("无效的活动类型代码") : QStringLiteral("无效的活动类型或字段代码");
    return inSchemaChange(w, kind, table, invalid, [&] {
        const Outcome row = ran(w, w.exec({rowSql, rowParams}));
        if (!row.ok())
            return row;
        // The existence test runs after the row statement but in the same locked step, so a
        // failure on the table also undoes the row.
        const Existence ex = exists(w.database(), kind, typeCode);
        if (!ex.ok)
            return failed(ex.error);
        if (ex.exists)
            if (Outcome o = onTable(table); o.status != Outcome::Done)
                return o;
        // The row's outcome is returned, not the table action's, so rowsAffected is the definition
        // statement's count.
        return row;
    });
}

// A change in a step of its own, ended here.
template <typename Change>
Outcome ownStep(const QSqlDatabase &db, Change change)
{
    WriteStep w(db);
    // A step that could not start never runs the change.
    Outcome o = w.ok() ? change(w) : failed(w.failure());
    w.finish();
    // Finishing the step can itself leave it failed; a Done outcome is then turned into that
    // failure, so the caller never sees success for work that was rolled back.
    if (o.status == Outcome::Done && !w.ok())
        o = failed(w.failure());
    return o;
}

} // namespace

Outcome generate(WriteStep &w, Kind kind, const QString &typeCode)
{
    const QString table = tableName(kind, typeCode);
    return inSchemaChange(w, kind, table, QStringLiteral("无效的活动类型代码"), [&] {
        const QSqlDatabase db = w.database();
        const Existence ex = exists(db, kind, typeCode);
        if (!ex.ok)
            return failed(ex.error);
        if (ex.exists) {
            // One row is enough to refuse, so generate never drops a table that holds data.
            const RecordSet rows = w.read({QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" LIMIT 1")});
            if (!w.ok())
                return failed(w.failure());
            if (!rows.isEmpty())
                return refused();
            // An empty table is dropped so that it can be made again from the current definitions.
            if (const Outcome o = ran(w, w.exec({QStringLiteral("DROP TABLE ") + table})); !o.ok())
                return o;
        }
        // The definitions as stored now, not as some window last showed them.
        const RecordSet defs = w.read({QStringLiteral("SELECT FieldCode, DataType, MaxLength, AllowNull FROM ")
                                           + definitionTable(kind) + QStringLiteral(" WHERE ActiveClassID = ? ORDER BY FieldCode"),
                                       {typeCode}});
        if (!w.ok())
            return failed(w.failure());
        // The fixed columns come first, then one column per definition in FieldCode order. For
        // example, "0007" with 字符, MaxLength 20 and AllowNull true gives "Field0007 varchar(40)
        // NULL".
        QStringList columns{head(kind)};
        for (int r = 0; r < defs.count(); ++r) {
            // The code is trimmed before its four-digit check, so surrounding spaces do not make a
            // stored code fail it.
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
        if (const Outcome o = ran(w, w.exec({create})); !o.ok())
            return o;
        // The indexes are made after the table; the first one that fails stops the change and
        // rolls back the table too.
        for (const QString &stmt : keyStatements(kind, table))
            if (const Outcome o = ran(w, w.exec({stmt})); !o.ok())
                return o;
        return done();
    });
}

Outcome addField(WriteStep &w, Kind kind, const QString &typeCode, const QString &rowSql, const QVariantList &rowParams,
                 const FieldSpec &field)
{
    // An invalid field code gives an empty column name, which makes codesValid false.
    const QString column = columnName(field.fieldCode);
    return changeDefinition(w, kind, typeCode, !column.isEmpty(), rowSql, rowParams, [&](const QString &table) {
        // The data type is checked only when the table exists; by then the row statement has run,
        // so a failure here rolls it back.
        const QString type = columnType(w.database(), field.dataType, field.maxLength);
        if (type.isEmpty())
            return failed(programError(QStringLiteral("字段 ") + column + QStringLiteral(" 的数据类型无效")));
        // An added column always allows nulls: the rows already there have no value for it.
        return ran(w, w.exec({QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD ") + column + QLatin1Char(' ')
                              + type + QStringLiteral(" NULL")}));
    });
}

// codesValid is true because no column is named here; only the type code goes through tableName.
Outcome changeField(WriteStep &w, Kind kind, const QString &typeCode, const QString &rowSql, const QVariantList &rowParams)
{
    // A field of a type whose table exists keeps its definition: the column would no longer
    // match it.
    return changeDefinition(w, kind, typeCode, true, rowSql, rowParams, [](const QString &) { return refused(); });
}

Outcome dropField(WriteStep &w, Kind kind, const QString &typeCode, const QString &rowSql, const QVariantList &rowParams,
                  const QString &fieldCode)
{
    const QString column = columnName(fieldCode);
    return changeDefinition(w, kind, typeCode, !column.isEmpty(), rowSql, rowParams, [&](const QString &table) {
        QSqlError err;
        // The column test reads through the step's database, inside the locks already taken.
        const bool present = hasColumn(w.database(), table, column, &err);
        if (err.isValid())
            return failed(err);
        // A table that lacks the column (made outside this program) still lets its definition go.
        if (present)
            return ran(w, w.exec({QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP COLUMN ") + column}));
        return done();
    });
}

// Each database overload opens its own step, runs the matching step overload and finishes the
// step; with the step overloads, the caller finishes the step.
Outcome generate(const QSqlDatabase &db, Kind kind, const QString &typeCode)
{
    return ownStep(db, [&](WriteStep &w) { return generate(w, kind, typeCode); });
}

Outcome addField(const QSqlDatabase &db, Kind kind, const QString &typeCode, const QString &rowSql,
                 const QVariantList &rowParams, const FieldSpec &field)
{
    return ownStep(db, [&](WriteStep &w) { return addField(w, kind, typeCode, rowSql, rowParams, field); });
}

Outcome changeField(const QSqlDatabase &db, Kind kind, const QString &typeCode, const QString &rowSql,
                    const QVariantList &rowParams)
{
    return ownStep(db, [&](WriteStep &w) { return changeField(w, kind, typeCode, rowSql, rowParams); });
}

Outcome dropField(const QSqlDatabase &db, Kind kind, const QString &typeCode, const QString &rowSql,
                  const QVariantList &rowParams, const QString &fieldCode)
{
    return ownStep(db, [&](WriteStep &w) { return dropField(w, kind, typeCode, rowSql, rowParams, fieldCode); });
}

} // namespace GeneratedTables
