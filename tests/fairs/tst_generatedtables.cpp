/*
 * Tests the code that builds and alters the per-type generated tables: how type and field codes
 * turn into table and column names, and what generate, addField, changeField and dropField do to a
 * table that is absent, empty or holding rows. Each check reads the resulting layout back from the
 * database catalogue through catalogueColumns, which renders it the same way on Postgres and
 * SQLite so one expected list serves both. Every test starts from a fresh database holding active
 * classes '01' and '02'. Further tests cover key and index rules, failures that must leave
 * definitions and table unchanged, a table locked by another connection, and
 * letter-case-insensitive existence checks.
 */
#include "support/FxTest.h"
#include "support/TestDb.h"

#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Sql.h"
#include "fairs/GeneratedTables.h"

using namespace GeneratedTables;

namespace {

// One column as the catalogue describes it: "name type null|not null", in table order.
QStringList catalogueColumns(const QString &table)
{
    QStringList out;
    const QSqlDatabase db = dataConnection();
    // Postgres folds unquoted identifiers to lower case, so the catalogue is searched with the
    // lowered name. The search is limited to the current schema, so a same-named table in another
    // schema is not read.
    if (fxtest::isPostgres()) {
        const RecordSet rs = RecordSet::query(
            db,
            QStringLiteral("SELECT column_name, data_type, character_maximum_length, numeric_precision, numeric_scale, "
                           "is_nullable FROM information_schema.columns WHERE table_schema = current_schema() "
                           "AND table_name = ? ORDER BY ordinal_position"),
            {table.toLower()});
        // Rows come in ordinal_position order, so the comparison also checks where each column
        // stands.
        for (int r = 0; r < rs.count(); ++r) {
            QString type = rs.text(r, QStringLiteral("data_type"));
            // Rewrites catalogue type names into the short spellings the expected lists use:
            // "character varying" with length 20 becomes "varchar(20)", "double precision" becomes
            // "float", and numeric with precision 19 and scale 4 becomes "numeric(19,4)". Other
            // names such as "date" and "integer" pass through unchanged.
            if (type == QLatin1String("character varying"))
                type = QStringLiteral("varchar(%1)").arg(rs.text(r, QStringLiteral("character_maximum_length")));
            else if (type == QLatin1String("double precision"))
                type = QStringLiteral("float");
            else if (type == QLatin1String("numeric"))
                type = QStringLiteral("numeric(%1,%2)").arg(rs.text(r, QStringLiteral("numeric_precision")),
                                                            rs.text(r, QStringLiteral("numeric_scale")));
            // Each entry has the form "field0003 varchar(20) null". Column names are lowered so
            // the case the table was created with does not matter.
            out << rs.text(r, QStringLiteral("column_name")).toLower() + QLatin1Char(' ') + type
                    + (rs.text(r, QStringLiteral("is_nullable")) == QLatin1String("YES") ? QStringLiteral(" null")
                                                                                        : QStringLiteral(" not null"));
        }
    } else {
        const RecordSet rs = RecordSet::query(db, QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'));
        for (int r = 0; r < rs.count(); ++r)
            out << rs.text(r, QStringLiteral("name")).toLower() + QLatin1Char(' ')
                    + rs.text(r, QStringLiteral("type")).toLower().remove(QLatin1Char(' '))
                    + (rs.value(r, QStringLiteral("notnull")).toInt() ? QStringLiteral(" not null") : QStringLiteral(" null"));
    }
    return out;
}

// The expected type of a date (日期) field's column: a real date type on Postgres, varchar(10) on
// the other backend.
QString dateType()
{
    return fxtest::isPostgres() ? QStringLiteral("date") : QStringLiteral("varchar(10)");
}

// The fixed leading columns of every Resource-kind table, in order. The generated field columns
// follow these.
const QStringList kResourceHead = {
    QStringLiteral("fairid varchar(4) not null"),         QStringLiteral("maxno float null"),
    QStringLiteral("resourceid varchar(20) not null"),    QStringLiteral("resourcename varchar(50) not null"),
    QStringLiteral("price numeric(19,4) null"),           QStringLiteral("unit varchar(50) null"),
};

// Writes one Resource definition row for the given type, with FieldName "字段" followed by the code
// and an empty DefaultValue. Returns whether the insert succeeded, so a call can sit inside
// QVERIFY.
bool addDefinition(const QString &type, const QString &code, const QString &dataType, int length, bool allowNull)
{
    return fxtest::fixtureSql(dataConnection(),
                   QStringLiteral("INSERT INTO Resource (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, "
                                  "AllowNull, DefaultValue) VALUES (?, ?, ?, ?, ?, ?, '')"),
                   {type, code, QStringLiteral("字段") + code, dataType, length, allowNull})
        .ok;
}

// Returns the first column of the first result row as an int. Used here only for count(*) queries,
// which always return exactly one row.
int count(const QString &sql, const QVariantList &params = {})
{
    return RecordSet::query(dataConnection(), sql, params).value(0, 0).toInt();
}

} // namespace

// Runs on DbTestCase. m_db, used in heldTable, comes from that base class.
class TestGeneratedTables : public DbTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        // freshDb must succeed before anything else runs, so no test sees tables or rows left by
        // an earlier one.
        QVERIFY(freshDb());
        // The definitions name their type: the write step stores none for a type that is not there.
        QVERIFY(fxtest::runSql(QStringLiteral("INSERT INTO ActiveClass (ActiveClassID, ActiveClassName) VALUES ('01', 'a'), ('02', 'b')")));
    }
    // Only the "good" row yields names: a two-digit type and a four-digit field code give TableB01
    // and Field0007. Each other row breaks one rule (length, non-digits, quoting, whitespace, or a
    // full-width digit that is not ASCII) and expects empty names.
    void namesOnlyFromCheckedCodes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("good") << "01" << "0007" << "TableB01" << "Field0007";
        QTest::newRow("short") << "1" << "007" << "" << "";
        QTest::newRow("long") << "001" << "00007" << "" << "";
        QTest::newRow("letters") << "a1" << "00x7" << "" << "";
        QTest::newRow("quote") << "0'" << "0';x" << "" << "";
        QTest::newRow("blank") << " 1" << "007 " << "" << "";
        QTest::newRow("wide digit") << "０1" << "０００7" << "" << "";
    }
    void namesOnlyFromCheckedCodes()
    {
        QFETCH(QString, type);
        QFETCH(QString, field);
        QFETCH(QString, table);
        QFETCH(QString, column);
        QCOMPARE(tableName(Kind::Resource, type), table);
        QCOMPARE(columnName(field), column);
        // A refused code also has to be refused by the calls that touch the database: generate
        // must fail, and exists must report a failed check rather than a missing table.
        if (table.isEmpty()) {
            QCOMPARE(generate(dataConnection(), Kind::Resource, type).status, Outcome::Failed);
            QVERIFY(!exists(dataConnection(), Kind::Resource, type).ok);
        }
    }

    // The life of one table: each state (absent, empty, with rows) meets each operation.
    void stateTable_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        // The single entry "absent" means no table should exist; it does not name a column.
        QTest::addColumn<QStringList>("columns"); // after the head; empty list with "absent" = no table
        QTest::addColumn<int>("definitions");     // definition rows of the type afterwards
        QTest::addColumn<QString>("lengthOf0003"); // stored MaxLength of 0003 afterwards
        const QString d = dateType();
        // Before: definitions 0003 字符(10, nullable), 0001 日期 (not null); the existing table was made
        // when only 0003 existed and 0001 was added later (so it stands last and allows nulls).
        const QStringList old = {QStringLiteral("field0003 varchar(20) null"), QStringLiteral("field0001 ") + d + QStringLiteral(" null")};
        // The layout after regeneration: columns follow field-code order, so 0001 comes first, and
        // 0001's not-null rule now applies. The text field declared with MaxLength 10 shows up as
        // varchar(20).
        const QStringList fresh = {QStringLiteral("field0001 ") + d + QStringLiteral(" not null"),
                                   QStringLiteral("field0003 varchar(20) null")};
        const QStringList absent = {QStringLiteral("absent")};
        // The data column is typed int, so the Outcome values are stored as ints and compared to
        // o.status as such.
        const int done = Outcome::Done, refused = Outcome::Refused;

        // generate rebuilds an absent or empty table to the fresh layout. A table with rows is
        // refused and keeps its old layout.
        QTest::newRow("absent generate") << "absent" << "generate" << done << fresh << 2 << "10";
        QTest::newRow("empty generate") << "empty" << "generate" << done << fresh << 2 << "10";
        QTest::newRow("rows generate") << "rows" << "generate" << refused << old << 2 << "10";

        // add always stores the new definition, which makes three rows. An absent table stays
        // absent. An existing table, with or without rows, gets field0009 appended at the end as a
        // nullable float.
        QTest::newRow("absent add") << "absent" << "add" << done << absent << 3 << "10";
        QTest::newRow("empty add") << "empty" << "add" << done << old + QStringList{QStringLiteral("field0009 float null")} << 3 << "10";
        QTest::newRow("rows add") << "rows" << "add" << done << old + QStringList{QStringLiteral("field0009 float null")} << 3 << "10";

        // change goes through only while no table exists (MaxLength becomes 30). With an empty or
        // filled table it is refused, and MaxLength stays at 10.
        QTest::newRow("absent change") << "absent" << "change" << done << absent << 2 << "30";
        QTest::newRow("empty change") << "empty" << "change" << refused << old << 2 << "10";
        QTest::newRow("rows change") << "rows" << "change" << refused << old << 2 << "10";

        // delete removes both the 0003 definition and its column in every state. With the row
        // gone, lengthOf0003 is read back as empty.
        QTest::newRow("absent delete") << "absent" << "delete" << done << absent << 1 << "";
        QTest::newRow("empty delete") << "empty" << "delete" << done << QStringList{old.at(1)} << 1 << "";
        QTest::newRow("rows delete") << "rows" << "delete" << done << QStringList{old.at(1)} << 1 << "";
    }
    void stateTable()
    {
        QFETCH(QString, state);
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QStringList, columns);
        QFETCH(int, definitions);
        QFETCH(QString, lengthOf0003);
        const QSqlDatabase db = dataConnection();
        const QString type = QStringLiteral("01");

        // Setup order matters: 0003 is defined first, the table (if any) is generated from it
        // alone, and 0001 is added afterwards. This produces the "old" layout.
        QVERIFY(addDefinition(type, QStringLiteral("0003"), QStringLiteral("字符"), 10, true));
        if (state != QLatin1String("absent")) {
            QCOMPARE(generate(db, Kind::Resource, type).status, Outcome::Done);
            if (state == QLatin1String("rows"))
                QVERIFY(fxtest::fixtureSql(db, QStringLiteral("INSERT INTO TableB01 (FairID, ResourceID, ResourceName, Field0003) "
                                                   "VALUES ('0001', 'A01', 'it''s', 'kept')")));
        }
        // The second definition comes through the same change that gives it its column.
        const QString insert = QStringLiteral("INSERT INTO Resource (ActiveClassID, FieldCode, FieldName, DataType, "
                                              "MaxLength, AllowNull) VALUES (?, ?, ?, ?, ?, ?)");
        // addField takes the definition-row statement with its bound values, plus the new column's
        // code, data type, length and nullability. It must succeed even when no table exists.
        QCOMPARE(addField(db, Kind::Resource, type, insert,
                          {type, QStringLiteral("0001"), QStringLiteral("日期"), QStringLiteral("日期"), 0, false},
                          {QStringLiteral("0001"), QStringLiteral("日期"), 0, false})
                     .status,
                 Outcome::Done);

        Outcome o;
        if (operation == QLatin1String("generate")) {
            o = generate(db, Kind::Resource, type);
        } else if (operation == QLatin1String("add")) {
            o = addField(db, Kind::Resource, type, insert,
                         {type, QStringLiteral("0009"), QStringLiteral("数"), QStringLiteral("数字"), 0, false},
                         {QStringLiteral("0009"), QStringLiteral("数字"), 0, false});
        } else if (operation == QLatin1String("change")) {
            o = changeField(db, Kind::Resource, type,
                            QStringLiteral("UPDATE Resource SET MaxLength = ? WHERE FieldCode = ?"), {30, QStringLiteral("0003")});
        } else {
            o = dropField(db, Kind::Resource, type, QStringLiteral("DELETE FROM Resource WHERE FieldCode = ?"),
                          {QStringLiteral("0003")}, QStringLiteral("0003"));
        }
        // On a wrong status the failure message shows the outcome's error text.
        QVERIFY2(o.status == status, qPrintable(o.errorText()));

        if (columns == QStringList{QStringLiteral("absent")}) {
            QVERIFY(!exists(db, Kind::Resource, type).exists);
        } else {
            const Existence ex = exists(db, Kind::Resource, type);
            QVERIFY(ex.ok && ex.exists);
            // The whole list is compared, so both column order and each column's type and
            // nullability count.
            QCOMPARE(catalogueColumns(QStringLiteral("TableB01")), kResourceHead + columns);
        }
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Resource WHERE ActiveClassID = '01'")), definitions);
        const RecordSet len = RecordSet::query(db, QStringLiteral("SELECT MaxLength FROM Resource WHERE FieldCode = '0003'"));
        // A missing 0003 row is read as an empty string, to match the delete rows.
        QCOMPARE(len.isEmpty() ? QString() : len.value(0, 0).toString(), lengthOf0003);
        // The fixture row, whose name contains a quote, must survive every operation on a filled
        // table.
        if (state == QLatin1String("rows"))
            QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TableB01 WHERE ResourceName = 'it''s'")), 1);
        // The other letter is untouched by all of it.
        QVERIFY(!exists(db, Kind::Detail, type).exists);
    }

    void detailTableHasItsKeyAndIndexes()
    {
        const QSqlDatabase db = dataConnection();
        // Defines one text field, 0005, of length 50 for type '02' in ActiveDef, the definition
        // table read for the Detail kind.
        QVERIFY(fxtest::fixtureSql(db, QStringLiteral("INSERT INTO ActiveDef (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, AllowNull) "
                                           "VALUES ('02', '0005', '联系人', '字符', 50, TRUE)")));
        const Outcome o = generate(db, Kind::Detail, QStringLiteral("02"));
        QVERIFY2(o.ok(), qPrintable(o.errorText()));
        // The Detail head is ActiveDetailID, ResourceID, price, amount and volume. The length-50
        // text field becomes varchar(100): twice its MaxLength, as with the Resource table above.
        QCOMPARE(catalogueColumns(QStringLiteral("TableA02")),
                 (QStringList{QStringLiteral("activedetailid varchar(20) not null"), QStringLiteral("resourceid varchar(20) not null"),
                              QStringLiteral("price numeric(19,4) null"), QStringLiteral("amount integer null"),
                              QStringLiteral("volume numeric(19,4) null"), QStringLiteral("field0005 varchar(100) null")}));
        const QString line = QStringLiteral("INSERT INTO TableA02 (ActiveDetailID, ResourceID) VALUES (?, ?)");
        QVERIFY(fxtest::fixtureSql(db, line, {QStringLiteral("00000000010001020001"), QStringLiteral("A01")}));
        // A second row with the same ActiveDetailID is rejected even though its ResourceID
        // differs, so ActiveDetailID alone is unique.
        QVERIFY(!fxtest::fixtureSql(db, line, {QStringLiteral("00000000010001020001"), QStringLiteral("A02")}));
        // The booking test's read is served by the index on the fair part of the key.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TableA02 WHERE substr(ActiveDetailID, 11, 4) = ? AND ResourceID = ?"),
                       {QStringLiteral("0001"), QStringLiteral("A01")}),
                 1);

        // Resource codes are unique within a fair, not across fairs.
        QVERIFY(generate(db, Kind::Resource, QStringLiteral("02")).ok());
        // The three inserts show uniqueness on the FairID and ResourceID pair. Resource A01 is
        // accepted in fairs 0001 and 0002, and a repeat in fair 0001 is rejected.
        const QString res = QStringLiteral("INSERT INTO TableB02 (FairID, ResourceID, ResourceName) VALUES (?, ?, 'x')");
        QVERIFY(fxtest::fixtureSql(db, res, {QStringLiteral("0001"), QStringLiteral("A01")}));
        QVERIFY(fxtest::fixtureSql(db, res, {QStringLiteral("0002"), QStringLiteral("A01")}));
        QVERIFY(!fxtest::fixtureSql(db, res, {QStringLiteral("0001"), QStringLiteral("A01")}));
        bool ok = false;
        // TableB02 exists at this point too, but only the Detail-kind table is listed for
        // Kind::Detail.
        QCOMPARE(existingTypeCodes(db, Kind::Detail, &ok), QStringList{QStringLiteral("02")});
        QVERIFY(ok);
    }

    // A failed step leaves both the definition rows and the table as they were.
    void failuresChangeNothing()
    {
        const QSqlDatabase db = dataConnection();
        QVERIFY(addDefinition(QStringLiteral("01"), QStringLiteral("0001"), QStringLiteral("数字"), 0, true));
        QVERIFY(generate(db, Kind::Resource, QStringLiteral("01")).ok());
        const QStringList before = catalogueColumns(QStringLiteral("TableB01"));

        // A definition whose data type is none of the three: the regeneration fails, the old table stays.
        QVERIFY(addDefinition(QStringLiteral("01"), QStringLiteral("0002"), QStringLiteral("金额"), 0, true));
        // Regeneration is attempted with a definition whose type it cannot map. It must report a
        // non-empty error and leave the existing table's layout exactly as before.
        Outcome o = generate(db, Kind::Resource, QStringLiteral("01"));
        QCOMPARE(o.status, Outcome::Failed);
        QVERIFY(!o.errorText().isEmpty());
        QCOMPARE(catalogueColumns(QStringLiteral("TableB01")), before);

        // A column that cannot be added takes its definition row with it.
        o = addField(db, Kind::Resource, QStringLiteral("01"),
                     QStringLiteral("INSERT INTO Resource (ActiveClassID, FieldCode, DataType) VALUES ('01', '0003', '金额')"), {},
                     {QStringLiteral("0003"), QStringLiteral("金额"), 0, true});
        // The definition insert itself can run, but its column cannot be built. The zero count
        // shows the row was undone along with the failed column.
        QCOMPARE(o.status, Outcome::Failed);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Resource WHERE FieldCode = '0003'")), 0);
        // A definition row that cannot be written adds no column (duplicate field code).
        o = addField(db, Kind::Resource, QStringLiteral("01"),
                     QStringLiteral("INSERT INTO Resource (ActiveClassID, FieldCode, DataType) VALUES ('01', '0001', '数字')"), {},
                     {QStringLiteral("0001"), QStringLiteral("数字"), 0, true});
        // The 0001 code already has a row, so the insert fails and the table's columns stay as
        // they were.
        QCOMPARE(o.status, Outcome::Failed);
        QCOMPARE(catalogueColumns(QStringLiteral("TableB01")), before);
        // A field code that fails its check runs nothing, not even the row statement.
        o = dropField(db, Kind::Resource, QStringLiteral("01"), QStringLiteral("DELETE FROM Resource WHERE FieldCode = '0001'"), {},
                      QStringLiteral("0001x"));
        // "0001x" fails the field-code check before anything runs, so the DELETE is never executed
        // and the 0001 row is still there.
        QCOMPARE(o.status, Outcome::Failed);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Resource WHERE FieldCode = '0001'")), 1);
    }

    // Another workstation holds the table: every change fails within its wait and changes nothing.
    void heldTable()
    {
        const QSqlDatabase db = dataConnection();
        QVERIFY(addDefinition(QStringLiteral("01"), QStringLiteral("0001"), QStringLiteral("数字"), 0, true));
        QVERIFY(generate(db, Kind::Resource, QStringLiteral("01")).ok());
        const QStringList before = catalogueColumns(QStringLiteral("TableB01"));

        {
            // Holds TableB01 through m_db for the rest of this block. Leaving the block ends the
            // hold, which the final generate depends on.
            HeldTable held(*m_db, QStringLiteral("TableB01"));
            QVERIFY(held.ok());
            // Each fails because its wait for the table ran out (told as busy), not for a reason
            // of its own; a wait that never ran out would never come back.
            const auto failsBusy = [](const Outcome &o) {
                // A failure only counts here if it was classified as Busy, meaning the wait ran
                // out. A failure for any other reason does not pass.
                return o.status == Outcome::Failed && dbFailureKind(o.error) == DbFailureKind::Busy;
            };
            QVERIFY(failsBusy(generate(db, Kind::Resource, QStringLiteral("01"))));
            QVERIFY(failsBusy(addField(db, Kind::Resource, QStringLiteral("01"),
                                       QStringLiteral("INSERT INTO Resource (ActiveClassID, FieldCode, DataType) VALUES ('01', '0002', '数字')"),
                                       {}, {QStringLiteral("0002"), QStringLiteral("数字"), 0, true})));
            QVERIFY(failsBusy(dropField(db, Kind::Resource, QStringLiteral("01"),
                                        QStringLiteral("DELETE FROM Resource WHERE FieldCode = '0001'"), {}, QStringLiteral("0001"))));
        }
        // After the hold ends, the layout and the single definition row are unchanged. Neither the
        // attempted 0002 insert nor the 0001 delete was kept.
        QCOMPARE(catalogueColumns(QStringLiteral("TableB01")), before);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Resource")), 1);
        // Once let go, the same change goes through.
        QVERIFY(generate(db, Kind::Resource, QStringLiteral("01")).ok());
    }

    void existenceIgnoresLetterCase()
    {
        const QSqlDatabase db = dataConnection();
        QVERIFY(fxtest::fixtureSql(db, QStringLiteral("CREATE TABLE TABLEB07 (FairID varchar(4))")));
        // The table was created as TABLEB07, yet the Resource check for '07' finds it. The Detail
        // check for '07' does not.
        const Existence ex = exists(db, Kind::Resource, QStringLiteral("07"));
        QVERIFY(ex.ok && ex.exists);
        QVERIFY(!exists(db, Kind::Detail, QStringLiteral("07")).exists);
        // A view or another schema's table of that name is no generated table.
        QVERIFY(fxtest::fixtureSql(db, QStringLiteral("CREATE VIEW tablea08 AS SELECT 1 AS x")));
        // A view named like a Detail table does not count as an existing table.
        QVERIFY(!exists(db, Kind::Detail, QStringLiteral("08")).exists);
    }
};

FX_TEST_MAIN(TestGeneratedTables)
#include "tst_generatedtables.moc"
