/*
 * Checks the generated schema files against each other and against what the program expects of
 * them. initTestCase loads the SQLite template source into an in-memory database and keeps its
 * catalog in m_template, and every later test compares against that snapshot. sqliteCatalog and
 * postgresCatalog each normalise a live database into the same per-column text, so two catalogs
 * compare as plain string lists. bothEnginesBuildTheSameTables reads the engine of this run
 * through TestDb. The other tests build short-lived MemoryDb databases from the template, the
 * initial rows and the configuration script.
 */
#include "support/FxTest.h"
#include "support/TestDb.h"

#include "core/Sql.h"
#include "core/SqlScript.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

// Both engines' tables come from one definition (schema/tables.def): the build writes the
// PostgreSQL creation script and the SQLite template source from it. These tests load the
// generated files into real databases and compare what the engines report, and check the
// initial rows every new database starts with.

namespace {

// Reads a generated file as UTF-8. A file that cannot be opened gives an empty string, which
// MemoryDb::run then reports as missing or empty.
QString builtFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Both paths are fixed when compiled, from the build's own directories, so the tests read the
// files this build generated.
const QString kTemplateSource = QStringLiteral(FAIRDEX_BUILD_SCHEMA "/template.sql");
const QString kCreationScript = QStringLiteral(FAIRDEX_BUILD_HOME "/Fairdex.SQL");

// Tables, columns and indexes as a database reports them, in one spelling for both engines:
// a column is "name type", plus " not null" and " key" where they hold; types are written
// as SQLite declares them (PostgreSQL's date is SQLite's varchar(10), bytea is blob).
struct Catalog
{
    // A QMap keeps table names sorted, so two catalogs' keys() compare directly. Each column
    // reads, for example, "fairid varchar(10) not null key".
    QMap<QString, QStringList> tables; // lower-case name -> columns in order
    // Sorted by sqliteCatalog and postgresCatalog before returning, so the two engines' lists
    // compare element by element.
    QStringList indexes;               // lower-case names, sorted
    // Empty when every catalog query succeeded. Otherwise it holds the first failing query's error
    // text, and the tables and indexes read up to that point are incomplete.
    QString error;

    // Returns the first word of each column entry, in table order. An unknown table gives an empty
    // list.
    QStringList columnNames(const QString &table) const
    {
        QStringList out;
        for (const QString &c : tables.value(table.toLower()))
            out << c.section(QLatin1Char(' '), 0, 0);
        return out;
    }
    // Matches the column name without regard to case and returns the second word of its entry.
    // "fairdate varchar(10)" yields "varchar(10)". An unknown table or column yields an empty
    // string, which callers treat as "no such column".
    QString columnType(const QString &table, const QString &column) const
    {
        for (const QString &c : tables.value(table.toLower()))
            if (c.section(QLatin1Char(' '), 0, 0) == column.toLower())
                return c.section(QLatin1Char(' '), 1, 1);
        return {};
    }
};

// Lists tables and indexes from sqlite_master in name order. Indexes SQLite makes for keys and
// unique constraints have no sql text, so the sql IS NOT NULL filter leaves them out and only
// explicitly created indexes are compared.
Catalog sqliteCatalog(const QSqlDatabase &db)
{
    Catalog cat;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const RecordSet names = RecordSet::query(
        db, QStringLiteral("SELECT name, type FROM sqlite_master WHERE type IN ('table', 'index') AND sql IS NOT NULL "
                           "ORDER BY name"));
    if (!names.ok()) {
        cat.error = names.errorText();
        return cat;
    }
    for (int r = 0; r < names.count(); ++r) {
        const QString name = names.text(r, QStringLiteral("name")).toLower();
        if (names.text(r, QStringLiteral("type")) == QLatin1String("index")) {
            cat.indexes << name;
            continue;
        }
        QSqlQuery q(db);
        // table_info returns one row per column: 0 cid, 1 name, 2 declared type, 3 notnull, 4
        // default, 5 position in the primary key (0 when not a key column).
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(name))) {
            cat.error = q.lastError().text();
            return cat;
        }
        QStringList columns;
        while (q.next()) {
            // Removing all whitespace from the declared type makes "NUMERIC(19, 4)" read
            // "numeric(19,4)", the same spelling postgresCatalog builds.
            QString c = q.value(1).toString().toLower() + QLatin1Char(' ')
                + q.value(2).toString().toLower().remove(blanks);
            if (q.value(3).toInt())
                c += QStringLiteral(" not null");
            if (q.value(5).toInt())
                c += QStringLiteral(" key");
            columns << c;
        }
        cat.tables.insert(name, columns);
    }
    cat.indexes.sort();
    return cat;
}

// Reads every column of the public schema in table and ordinal order. A LEFT JOIN to the
// primary-key constraints marks key columns with iskey 1. Index names are read in a second query.
Catalog postgresCatalog(const QSqlDatabase &db)
{
    Catalog cat;
    const RecordSet cols = RecordSet::query(
        db, QStringLiteral("SELECT c.table_name, c.column_name, c.data_type, c.character_maximum_length, "
                           "c.numeric_precision, c.numeric_scale, c.is_nullable, "
                           "CASE WHEN k.column_name IS NULL THEN 0 ELSE 1 END AS iskey "
                           "FROM information_schema.columns c "
                           "LEFT JOIN (SELECT u.table_name, u.column_name FROM information_schema.table_constraints t "
                           "  JOIN information_schema.key_column_usage u ON u.constraint_name = t.constraint_name "
                           "  AND u.table_schema = t.table_schema "
                           "  WHERE t.constraint_type = 'PRIMARY KEY' AND t.table_schema = 'public') k "
                           "ON k.table_name = c.table_name AND k.column_name = c.column_name "
                           "WHERE c.table_schema = 'public' ORDER BY c.table_name, c.ordinal_position"));
    if (!cols.ok()) {
        cat.error = cols.errorText();
        return cat;
    }
    for (int r = 0; r < cols.count(); ++r) {
        const QString type = cols.text(r, QStringLiteral("data_type"));
        QString declared = type;
        // Rebuilds SQLite's spelling from information_schema's parts. For example, character
        // varying with maximum length 40 becomes "varchar(40)", and numeric with precision 19 and
        // scale 4 becomes "numeric(19,4)".
        if (type == QLatin1String("character varying"))
            declared = QStringLiteral("varchar(%1)").arg(cols.text(r, QStringLiteral("character_maximum_length")));
        else if (type == QLatin1String("numeric"))
            declared = QStringLiteral("numeric(%1,%2)")
                           .arg(cols.text(r, QStringLiteral("numeric_precision")),
                                cols.text(r, QStringLiteral("numeric_scale")));
        else if (type == QLatin1String("date"))
            declared = QStringLiteral("varchar(10)");
        else if (type == QLatin1String("bytea"))
            declared = QStringLiteral("blob");
        QString c = cols.text(r, QStringLiteral("column_name")).toLower() + QLatin1Char(' ') + declared;
        // information_schema reports nullability as "YES" or "NO", so only "NO" adds " not null".
        if (cols.text(r, QStringLiteral("is_nullable")) == QLatin1String("NO"))
            c += QStringLiteral(" not null");
        if (cols.value(r, QStringLiteral("iskey")).toInt())
            c += QStringLiteral(" key");
        // operator[] creates the table's list on its first column. Because rows arrive ordered by
        // ordinal_position, each list ends up in column order.
        cat.tables[cols.text(r, QStringLiteral("table_name")).toLower()] << c;
    }
    const RecordSet ix = RecordSet::query(
        db, QStringLiteral("SELECT i.indexname FROM pg_indexes i WHERE i.schemaname = 'public' AND NOT EXISTS "
                           "(SELECT 1 FROM pg_constraint k WHERE k.conname = i.indexname)"));
    if (!ix.ok()) {
        cat.error = ix.errorText();
        return cat;
    }
    for (int r = 0; r < ix.count(); ++r)
        cat.indexes << ix.text(r, QStringLiteral("indexname")).toLower();
    cat.indexes.sort();
    return cat;
}

Catalog catalogOf(const QSqlDatabase &db)
{
    // Any driver other than QPSQL is read as SQLite.
    return db.driverName() == QLatin1String("QPSQL") ? postgresCatalog(db) : sqliteCatalog(db);
}

// "varchar(50)" gives 50. Any other type, such as "numeric(19,4)" or "text", gives -1, so callers
// can skip the width check for it.
int varcharWidth(const QString &type)
{
    static const QRegularExpression varchar(QStringLiteral("^varchar\\((\\d+)\\)$"));
    const QRegularExpressionMatch m = varchar.match(type);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// An in-memory SQLite database for one test, removed again at the end.
class MemoryDb
{
public:
    // The connection name must be unique among the MemoryDb objects alive at one time, since Qt
    // keys connections by name. Each ":memory:" connection gets its own empty database.
    explicit MemoryDb(const QString &name)
        : m_name(name)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        db.open();
    }
    // Closes the connection before removing it, which releases the in-memory database along with
    // it.
    ~MemoryDb()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Passing false looks up the connection without reopening it.
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    // Runs a script: the generated template source, or a file of the source tree.
    bool run(const QString &sourcePath, QString *error) const
    {
        // Only the template source is read from the build directory. Every other path is read
        // through sourceFile.
        const QString script = sourcePath == kTemplateSource ? builtFile(sourcePath) : sourceFile(sourcePath);
        if (script.isEmpty()) {
            *error = sourcePath + QStringLiteral(" is missing or empty");
            return false;
        }
        // On failure, runSqlScript's message is kept and prefixed with the script's path, so the
        // test output names the file that broke.
        if (runSqlScript(db(), script, error))
            return true;
        *error = sourcePath + QStringLiteral(": ") + *error;
        return false;
    }

private:
    QString m_name;
};

// Lower-cases field names so the comparison ignores how the script spelled the column names.
QStringList lowerColumnNames(const QSqlRecord &record)
{
    QStringList out;
    for (int i = 0; i < record.count(); ++i)
        out << record.fieldName(i).toLower();
    return out;
}

} // namespace

// The test functions rely on m_template, which initTestCase fills. When initTestCase fails, QtTest
// runs none of them.
class TestSchema : public FxTestCase
{
    Q_OBJECT

    // The tables as the generated SQLite source makes them.
    Catalog m_template;

    // The initial rows every data database starts with, read from db.
    void verifyInitialRows(const QSqlDatabase &db)
    {
        // Every data database must start with exactly one Register row.
        const RecordSet reg = RecordSet::query(db, QStringLiteral("SELECT * FROM Register"));
        QVERIFY2(reg.ok(), qPrintable(reg.errorText()));
        QCOMPARE(reg.count(), 1);

        const RecordSet ops = RecordSet::query(db, QStringLiteral("SELECT * FROM Operator"));
        QVERIFY2(ops.ok(), qPrintable(ops.errorText()));
        QCOMPARE(ops.count(), 1);
        QCOMPARE(ops.text(0, QStringLiteral("OperatorID")), QStringLiteral("01"));
        QCOMPARE(ops.text(0, QStringLiteral("OperatorName")), QStringLiteral("管理员"));
        QVERIFY(ops.value(0, QStringLiteral("Password")).isNull());
        QVERIFY(flagValue(ops.value(0, QStringLiteral("Isdirector"))));
        // Every column whose name begins with "mnu", in any case, counts as a menu right and must
        // be granted. A menu-right column added to the schema therefore also changes the expected
        // count of 36 below.
        QStringList rights;
        for (int c = 0; c < ops.columnCount(); ++c) {
            const QString name = ops.columnName(c);
            if (!name.startsWith(QLatin1String("mnu"), Qt::CaseInsensitive))
                continue;
            rights << name;
            QVERIFY2(flagValue(ops.value(0, c)), qPrintable(name + QStringLiteral(" is not granted")));
        }
        QCOMPARE(rights.size(), 36);
    }

    // Used by tests that read only the generated files, which are the same on both engines, so
    // they are checked in the SQLite pass alone.
    static void sourceOnly()
    {
        if (fxtest::isPostgres())
            QSKIP("the sources are checked in the SQLite pass");
    }

private slots:
    void initTestCase()
    {
        // The MemoryDb is destroyed when this function returns. m_template keeps a copy of its
        // catalog, not the connection.
        MemoryDb mem(QStringLiteral("tst_schema_catalog"));
        QString error;
        QVERIFY2(mem.run(kTemplateSource, &error), qPrintable(error));
        // sqliteCatalog is called directly, not catalogOf: the template is SQLite even on a
        // PostgreSQL run.
        m_template = sqliteCatalog(mem.db());
        QVERIFY2(m_template.error.isEmpty(), qPrintable(m_template.error));
    }

    // The database this run's engine starts from (on SQLite the built template, on PostgreSQL
    // a database made from the generated creation script) has exactly the tables, columns,
    // types, keys and indexes that the generated SQLite source makes.
    void bothEnginesBuildTheSameTables()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        const Catalog here = catalogOf(db.db());
        QVERIFY2(here.error.isEmpty(), qPrintable(here.error));
        // Fixes the table count, so adding or dropping a table in the definition also means
        // updating this number.
        QCOMPARE(m_template.tables.size(), 26);
        // QMap keys come out sorted, so this checks that both engines have the same set of table
        // names.
        QCOMPARE(here.tables.keys(), m_template.tables.keys());
        for (auto it = m_template.tables.cbegin(); it != m_template.tables.cend(); ++it) {
            const QStringList got = here.tables.value(it.key());
            // On a mismatch the message prints this engine's columns first, then the template's,
            // one table at a time.
            QVERIFY2(got == it.value(), qPrintable(it.key() + QStringLiteral(":\n  ") + got.join(QStringLiteral(", "))
                                                   + QStringLiteral("\n<>\n  ") + it.value().join(QStringLiteral(", "))));
        }
        QCOMPARE(here.indexes, m_template.indexes);
        verifyInitialRows(db.db());
    }

    // The types stay what the program reads and binds: flags boolean, money numeric(19,4),
    // dates text 'yyyy-MM-dd' on SQLite.
    void typesAreTheOnesTheProgramExpects()
    {
        // Every column type must be one of the listed forms. "varchar(40)" and "boolean" pass,
        // while "double" or "datetime" would fail and name the column.
        sourceOnly();
        QSet<QString> seen;
        static const QRegularExpression known(
            QStringLiteral("^(varchar\\(\\d+\\)|numeric\\(\\d+,\\d+\\)|integer|boolean|text|blob)$"));
        for (const QStringList &columns : m_template.tables)
            for (const QString &c : columns) {
                const QString type = c.section(QLatin1Char(' '), 1, 1);
                QVERIFY2(known.match(type).hasMatch(), qPrintable(c));
                // seen records which types occur, so the last check can show that at least one
                // money column is numeric(19,4).
                seen.insert(type);
            }
        QCOMPARE(m_template.columnType(QStringLiteral("Operator"), QStringLiteral("Isdirector")), QStringLiteral("boolean"));
        // Dates are stored as varchar(10), wide enough for "yyyy-MM-dd".
        QCOMPARE(m_template.columnType(QStringLiteral("FairInfo"), QStringLiteral("FairDate")), QStringLiteral("varchar(10)"));
        QCOMPARE(m_template.columnType(QStringLiteral("FairInfo"), QStringLiteral("FairMark")), QStringLiteral("blob"));
        QVERIFY(seen.contains(QStringLiteral("numeric(19,4)")));
    }

    void templateLoadsWithItsInitialRows()
    {
        sourceOnly();
        MemoryDb mem(QStringLiteral("tst_schema_template"));
        QString error;
        QVERIFY2(mem.run(kTemplateSource, &error), qPrintable(error));
        // The initial rows run after the template, which creates the tables they fill.
        QVERIFY2(mem.run(QStringLiteral("schema/initial-rows.sql"), &error), qPrintable(error));
        verifyInitialRows(mem.db());
    }

    // Every dictionary row must describe a real column, since the record windows build
    // their SELECT, INSERT and UPDATE texts from it and find grid cells by caption.
    void fieldDictionaryDescribesRealColumns()
    {
        sourceOnly();
        MemoryDb mem(QStringLiteral("tst_schema_dictionary"));
        QString error;
        QVERIFY2(mem.run(kTemplateSource, &error), qPrintable(error));
        QVERIFY2(mem.run(QStringLiteral("schema/initial-rows.sql"), &error), qPrintable(error));

        const RecordSet rows = RecordSet::query(
            mem.db(), QStringLiteral("SELECT tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length "
                                     "FROM pub_fieldinfo ORDER BY tablecode, fieldno"));
        QVERIFY2(rows.ok(), qPrintable(rows.errorText()));
        QVERIFY(rows.count() > 0);

        // captions and numbers are keyed by table code, to catch a caption or a fieldno repeated
        // within one table. keyed collects the tables that have at least one key row.
        QHash<QString, QSet<QString>> captions, numbers;
        QSet<QString> keyed;
        for (int r = 0; r < rows.count(); ++r) {
            const QString code = rows.text(r, QStringLiteral("tablecode"));
            const QString field = rows.text(r, QStringLiteral("fieldcode"));
            const QString caption = rows.text(r, QStringLiteral("fieldname"));
            const QString where = code + QLatin1Char('.') + field;
            // The dictionary may spell table codes in any case; the catalog's keys are lower case.
            QVERIFY2(m_template.tables.contains(code.toLower()), qPrintable(code + QStringLiteral(" is no table")));
            const QString columnType = m_template.columnType(code, field);
            QVERIFY2(!columnType.isEmpty(), qPrintable(where + QStringLiteral(" is no column")));
            // The field code must be stored in upper case as well as naming a real column.
            QVERIFY2(field == field.toUpper(), qPrintable(where + QStringLiteral(" is not in upper case")));
            QVERIFY2(!caption.isEmpty() && !caption.contains(QLatin1Char(';')) && !caption.contains(QLatin1Char(']')),
                     qPrintable(where + QStringLiteral(" has the caption ") + caption));
            QVERIFY2(!captions[code].contains(caption), qPrintable(where + QStringLiteral(" repeats ") + caption));
            captions[code].insert(caption);
            const QString number = rows.text(r, QStringLiteral("fieldno"));
            QVERIFY2(!numbers[code].contains(number), qPrintable(where + QStringLiteral(" repeats fieldno ") + number));
            numbers[code].insert(number);
            // A row marked as key must not also allow an empty value.
            if (flagValue(rows.value(r, QStringLiteral("primarykey")))) {
                keyed.insert(code);
                QVERIFY2(!flagValue(rows.value(r, QStringLiteral("allownull"))),
                         qPrintable(where + QStringLiteral(" is a key that may be empty")));
            }
            // A text box may not accept more characters than its column holds.
            const int width = varcharWidth(columnType);
            // Only varchar columns are checked. For example, a column of varchar(20) rejects a
            // dictionary length of 30, while text and numeric columns give -1 and are skipped.
            if (width > 0)
                QVERIFY2(rows.value(r, QStringLiteral("length")).toInt() <= width,
                         qPrintable(where + QStringLiteral(" is longer than its column")));
        }
        // captions has one key for each table that has any dictionary row. So every table
        // described in the dictionary must have at least one key row.
        for (const QString &code : captions.keys())
            QVERIFY2(keyed.contains(code), qPrintable(code + QStringLiteral(" has no key row")));
    }

    // Windows that list a table through a fixed query of their own find the bound
    // controls' cells by these captions, and some read the key from a given column.
    void fieldDictionaryAgreesWithTheWindows_data()
    {
        QTest::addColumn<QString>("tableCode");
        QTest::addColumn<QStringList>("fields"); // leading rows by fieldno: "CODE" or "CODE caption"
        QTest::addColumn<bool>("complete");      // the rows above are all the rows
        QTest::addColumn<QStringList>("keys");

        // Splits an expectation on '|'. "FAIRID|SCENEID" becomes two entries.
        const auto l = [](const char *text) { return QString::fromUtf8(text).split(QLatin1Char('|')); };
        // complete false means only the leading rows listed here are compared. Further rows of the
        // table may follow.
        QTest::newRow("activity types") << "ActiveClass" << l("ACTIVECLASSID") << false << l("ACTIVECLASSID");
        QTest::newRow("activity fields")
            << "ActiveDef"
            << l("ACTIVECLASSID 活动类型代码|FIELDCODE 字段代码|FIELDNAME 字段名|DATATYPE 数据类型|MAXLENGTH 长度|"
                 "ALLOWNULL 是否可空|DEFAULTVALUE 默认值|ROWRESOURCE 行来源")
            << true << l("FIELDCODE");
        QTest::newRow("resource fields")
            << "Resource"
            << l("ACTIVECLASSID 活动类型代码|FIELDCODE 字段代码|FIELDNAME 字段名|DATATYPE 数据类型|MAXLENGTH 长度|"
                 "ALLOWNULL 是否可空|DEFAULTVALUE 默认值")
            << true << l("FIELDCODE");
        QTest::newRow("venues") << "SceneInfo" << l("SCENEID") << false << l("SCENEID");
        QTest::newRow("company levels") << "CompanyClass" << l("COMPANYCLASSID") << false << l("COMPANYCLASSID");
        QTest::newRow("business natures") << "Business" << l("BUSINESSID") << false << l("BUSINESSID");
        QTest::newRow("fairs") << "FairInfo" << l("FAIRID|SCENEID") << false << l("FAIRID");
        QTest::newRow("receipts")
            << "Receive"
            << l("RECEIVEID 收款单号|COMPANYID 单位|RECEIVEDATE 收款日期|OPERATOR 操作人|CHECKER 审核人|FAIRID 展会代码|"
                 "CHECKMARK 审核标记|VOUCHERID 会计凭证号|INVOICEID 发票号|INVOICEDATE 发票日期|RELATIONBILL 相关单据号|"
                 "REMARK 备注")
            << true << l("RECEIVEID");
        QTest::newRow("invitations")
            << "Invite"
            << l("INVITEID 邀请函序号|COMPANYID 单位|INVITEDATE 寄信日期|PEOPLEID 人员|RETURNDATE 回函日期|ISJOIN 是否参展|"
                 "REMARK 备注|FAIRID 展会|OPERATOR 操作员")
            << true << l("INVITEID");
        QTest::newRow("samples")
            << "SampleInfo"
            << l("FAIRID 展会代码|COMPANYID 单位代码|SAMPLEID 展品代码|SAMPLENAME 展品名称|MODEL 型号|STANDARD 规格|"
                 "SAMPLECLASSID 展品类别|BEGINDATE 进馆开始时间|ENDDATE 进馆结束时间|NUMBER 数量|TOTALVALUE 总价值|"
                 "TRANSMARK 运输标志|TRANSEXPLAIN 运输说明|REMARK 备注")
            << true << l("SAMPLEID");
        QTest::newRow("companies")
            << "Company"
            << l("COMPANYID 单位代码|COMPANYNAME 单位名称|COMPANYCLASSID 单位级别|AREAID 地区代码|ENGNAME 英文名称|"
                 "ADDRESS 地址|POSTCODE 邮编|EMAIL 电子邮件|IP 网址|OPERATION 业务和产品介绍|STAFFERNO 职员人数|"
                 "CAPITAL 注册资本|TURNOVER 年营业额|INTAUT 国际认证|REMARK 备注")
            << true << l("COMPANYID");
    }

    // Keys are compared for all of the table's rows, in fieldno order. The fields are compared
    // fully or only in their leading part, depending on complete.
    void fieldDictionaryAgreesWithTheWindows()
    {
        sourceOnly();
        QFETCH(QString, tableCode);
        QFETCH(QStringList, fields);
        QFETCH(bool, complete);
        QFETCH(QStringList, keys);

        MemoryDb mem(QStringLiteral("tst_schema_windows"));
        QString error;
        QVERIFY2(mem.run(kTemplateSource, &error), qPrintable(error));
        QVERIFY2(mem.run(QStringLiteral("schema/initial-rows.sql"), &error), qPrintable(error));
        const RecordSet rows = RecordSet::query(
            mem.db(), QStringLiteral("SELECT fieldcode, fieldname, primarykey FROM pub_fieldinfo WHERE tablecode = ? "
                                     "ORDER BY fieldno"),
            {tableCode});
        QVERIFY2(rows.ok(), qPrintable(rows.errorText()));

        QStringList got, gotKeys;
        for (int r = 0; r < rows.count(); ++r) {
            const QString code = rows.text(r, QStringLiteral("fieldcode"));
            // wanted is the position of this row among the expectations. For FairInfo, rows 0 and
            // 1 match "FAIRID" and "SCENEID", which have no space, so only the codes are kept.
            // Later rows carry their captions, but mid() drops them because that row is not
            // complete.
            const int wanted = got.size();
            // Compare the caption only where the expectation names one.
            if (wanted < fields.size() && !fields.at(wanted).contains(QLatin1Char(' ')))
                got << code;
            else
                got << code + QLatin1Char(' ') + rows.text(r, QStringLiteral("fieldname"));
            if (flagValue(rows.value(r, QStringLiteral("primarykey"))))
                gotKeys << code;
        }
        // The key list is compared in fieldno order too. A table with two key rows would need both
        // of them, in that order.
        QCOMPARE(gotKeys, keys);
        if (complete)
            QCOMPARE(got, fields);
        else
            QCOMPARE(got.mid(0, fields.size()), fields);
    }

    // Checks two things: the configuration script makes an empty SuitList whose flag columns are
    // not set when left out, and its SysTable lists exactly the tables that the initial rows fill.
    void configurationListsTheSeededTables()
    {
        sourceOnly();
        MemoryDb cfg(QStringLiteral("tst_schema_config"));
        QString error;
        QVERIFY2(cfg.run(QStringLiteral("schema/config.sql"), &error), qPrintable(error));
        // Compares names after lower-casing, so only the column names and their order matter.
        QCOMPARE(lowerColumnNames(cfg.db().record(QStringLiteral("SuitList"))),
                 QStringList({"suitid", "suitname", "connectstring", "isconnected", "dbname", "driver", "isdefault",
                              "isaccount"}));
        const RecordSet suits = RecordSet::query(cfg.db(), QStringLiteral("SELECT * FROM SuitList"));
        QVERIFY2(suits.ok(), qPrintable(suits.errorText()));
        QCOMPARE(suits.count(), 0);

        // Flags are integers there, tested "<> 0".
        QVERIFY(execSql(cfg.db(), QStringLiteral("INSERT INTO SuitList (SuitID, SuitName) VALUES (1, 'a')")));
        const RecordSet flags = RecordSet::query(
            cfg.db(), QStringLiteral("SELECT count(*) AS n FROM SuitList WHERE IsDefault <> 0 OR IsConnected <> 0 "
                                     "OR IsAccount <> 0"));
        QVERIFY2(flags.ok(), qPrintable(flags.errorText()));
        // A row inserted without its flag columns must not count as default, connected or account.
        // That holds whether the columns default to 0 or to NULL, since NULL <> 0 is not true.
        QCOMPARE(flags.value(0, 0).toInt(), 0);

        const RecordSet listed = RecordSet::query(cfg.db(), QStringLiteral("SELECT * FROM SysTable"));
        QVERIFY2(listed.ok(), qPrintable(listed.errorText()));
        QSet<QString> copied;
        // Lower-cased to match the catalog's table names.
        for (int r = 0; r < listed.count(); ++r)
            copied.insert(listed.text(r, QStringLiteral("TableName")).toLower());

        // A new server database must receive exactly the tables the template fills.
        MemoryDb data(QStringLiteral("tst_schema_config_data"));
        QVERIFY2(data.run(kTemplateSource, &error), qPrintable(error));
        QVERIFY2(data.run(QStringLiteral("schema/initial-rows.sql"), &error), qPrintable(error));
        QSet<QString> filled;
        // m_template's keys are already lower case. A table goes into filled when the initial rows
        // leave at least one row in it; a table left empty stays out.
        for (const QString &table : m_template.tables.keys()) {
            const RecordSet n = RecordSet::query(data.db(), QStringLiteral("SELECT count(*) FROM ") + table);
            QVERIFY2(n.ok(), qPrintable(n.errorText()));
            if (n.value(0, 0).toInt() > 0)
                filled.insert(table);
        }
        // Equal as sets: a table listed but never filled, or filled but not listed, fails this
        // test.
        QCOMPARE(copied, filled);
    }
};

FX_TEST_MAIN(TestSchema)
#include "tst_schema.moc"
