#include "support/FxTest.h"
#include "support/TestDb.h"

#include "core/Sql.h"
#include "core/SqlScript.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlRecord>

// The data database is written twice: schema/Fairdex.SQL for PostgreSQL and
// schema/template.sql for SQLite (the template Fairdex.dat). These tests keep the
// two in step, and check the initial rows every new database starts with.

namespace {

struct ColumnDef
{
    QString name; // lower case
    QString type; // lower case, blanks removed
};

struct TableDef
{
    QString name; // lower case
    QList<ColumnDef> columns;
    QStringList primaryKey; // lower case

    QStringList columnNames() const
    {
        QStringList out;
        for (const ColumnDef &c : columns)
            out << c.name;
        return out;
    }
    const ColumnDef *column(const QString &name) const
    {
        for (const ColumnDef &c : columns)
            if (c.name == name.toLower())
                return &c;
        return nullptr;
    }
};

struct IndexDef
{
    QString name;
    QString table;
    QStringList columns;
    bool unique = false;

    QString text() const
    {
        return (unique ? QStringLiteral("unique ") : QString()) + name + QStringLiteral(" on ") + table
            + QLatin1Char('(') + columns.join(QLatin1Char(',')) + QLatin1Char(')');
    }
};

struct SchemaDef
{
    QList<TableDef> tables;
    QStringList indexes;    // IndexDef::text(), sorted
    QStringList otherStatements;
    QStringList problems;

    const TableDef *table(const QString &name) const
    {
        for (const TableDef &t : tables)
            if (t.name == name.toLower())
                return &t;
        return nullptr;
    }
    QStringList tableNames() const
    {
        QStringList out;
        for (const TableDef &t : tables)
            out << t.name;
        return out;
    }
};

// Drops "--" and "/* */" comments outside quoted text.
QString stripComments(const QString &sql)
{
    QString out;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < sql.size() ? sql.at(i + 1) : QChar();
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out += c;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            while (i < sql.size() && sql.at(i) != QLatin1Char('\n'))
                ++i;
            out += QLatin1Char('\n');
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? sql.size() : end + 1;
            out += QLatin1Char(' ');
        } else {
            out += c;
        }
    }
    return out;
}

QString unquoteIdentifier(QString s)
{
    s = s.trimmed();
    if (s.size() >= 2
        && ((s.front() == QLatin1Char('"') && s.back() == QLatin1Char('"'))
            || (s.front() == QLatin1Char('[') && s.back() == QLatin1Char(']'))
            || (s.front() == QLatin1Char('`') && s.back() == QLatin1Char('`'))))
        s = s.mid(1, s.size() - 2);
    return s.toLower();
}

// Splits at commas that are not inside parentheses or quotes.
QStringList splitTopLevel(const QString &body)
{
    QStringList parts;
    QString cur;
    int depth = 0;
    QChar quote;
    for (const QChar c : body) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            parts << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!cur.trimmed().isEmpty())
        parts << cur.trimmed();
    return parts;
}

QStringList identifierList(const QString &text)
{
    QStringList out;
    for (const QString &part : text.split(QLatin1Char(',')))
        out << unquoteIdentifier(part);
    return out;
}

void parseCreateTable(const QString &name, const QString &body, SchemaDef &schema)
{
    static const QRegularExpression primaryKey(QStringLiteral("^PRIMARY\\s+KEY\\s*\\((.*)\\)"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression constraintStart(QStringLiteral("^(PRIMARY|UNIQUE|CONSTRAINT|CHECK|FOREIGN)\\b"),
                                                    QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression column(
        QStringLiteral("^(\"[^\"]+\"|\\[[^\\]]+\\]|`[^`]+`|\\w+)\\s+(.*?)\\s*"
                       "(\\b(NOT|NULL|DEFAULT|PRIMARY|UNIQUE|CHECK|REFERENCES|COLLATE|CONSTRAINT)\\b.*)?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression inlineKey(QStringLiteral("\\bPRIMARY\\s+KEY\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));

    TableDef t;
    t.name = name;
    for (const QString &item : splitTopLevel(body)) {
        if (constraintStart.match(item).hasMatch()) {
            const QRegularExpressionMatch pk = primaryKey.match(item);
            if (pk.hasMatch())
                t.primaryKey = identifierList(pk.captured(1));
            continue;
        }
        const QRegularExpressionMatch m = column.match(item);
        if (!m.hasMatch()) {
            schema.problems << name + QStringLiteral(": cannot read column ") + item;
            continue;
        }
        ColumnDef c;
        c.name = unquoteIdentifier(m.captured(1));
        c.type = m.captured(2).toLower().remove(blanks);
        if (inlineKey.match(m.captured(3)).hasMatch())
            t.primaryKey = {c.name};
        t.columns << c;
    }
    schema.tables << t;
}

void parseStatement(const QString &statement, SchemaDef &schema)
{
    static const QRegularExpression createTable(
        QStringLiteral("^CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(\"[^\"]+\"|\\[[^\\]]+\\]|\\w+)\\s*\\((.*)\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression createIndex(
        QStringLiteral("^CREATE\\s+(UNIQUE\\s+)?INDEX\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(\\w+)\\s+ON\\s+(\"[^\"]+\"|\\w+)"
                       "\\s*\\(([^)]*)\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);

    const QString s = statement.trimmed();
    if (s.isEmpty())
        return;
    QRegularExpressionMatch m = createTable.match(s);
    if (m.hasMatch()) {
        parseCreateTable(unquoteIdentifier(m.captured(1)), m.captured(2), schema);
        return;
    }
    m = createIndex.match(s);
    if (m.hasMatch()) {
        IndexDef ix;
        ix.unique = !m.captured(1).isEmpty();
        ix.name = m.captured(2).toLower();
        ix.table = unquoteIdentifier(m.captured(3));
        ix.columns = identifierList(m.captured(4));
        schema.indexes << ix.text();
        return;
    }
    schema.otherStatements << s;
}

SchemaDef parseSchema(const QString &source, bool goBatches)
{
    SchemaDef schema;
    const QString text = stripComments(source);
    const QStringList batches = goBatches ? splitGoBatches(text) : QStringList{text};
    for (const QString &batch : batches)
        for (const QString &statement : splitSqlStatements(batch))
            parseStatement(statement, schema);
    schema.indexes.sort();
    return schema;
}

// Declared types differ between the engines only here; every other type is written alike.
QString sqliteTypeFor(const QString &postgresType)
{
    static const QHash<QString, QString> differing = {
        {QStringLiteral("date"), QStringLiteral("varchar(10)")}, // text 'yyyy-MM-dd'
        {QStringLiteral("bytea"), QStringLiteral("blob")},
    };
    return differing.value(postgresType, postgresType);
}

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
    explicit MemoryDb(const QString &name)
        : m_name(name)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        db.open();
    }
    ~MemoryDb()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    bool run(const QString &sourcePath, QString *error) const
    {
        const QString script = sourceFile(sourcePath);
        if (script.isEmpty()) {
            *error = sourcePath + QStringLiteral(" is missing or empty");
            return false;
        }
        if (runSqlScript(db(), script, error))
            return true;
        *error = sourcePath + QStringLiteral(": ") + *error;
        return false;
    }

private:
    QString m_name;
};

bool hasTable(const QSqlDatabase &db, const QString &name)
{
    for (const QString &t : db.tables())
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList lowerColumnNames(const QSqlRecord &record)
{
    QStringList out;
    for (int i = 0; i < record.count(); ++i)
        out << record.fieldName(i).toLower();
    return out;
}

} // namespace

class TestSchema : public QObject
{
    Q_OBJECT

    SchemaDef m_postgres;
    SchemaDef m_sqlite;

    // The initial rows every data database starts with, read from db.
    void verifyInitialRows(const QSqlDatabase &db)
    {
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

    static void sourceOnly()
    {
        if (fxtest::isPostgres())
            QSKIP("the sources are checked in the SQLite pass");
    }

private slots:
    void initTestCase()
    {
        m_postgres = parseSchema(sourceFile(QStringLiteral("schema/Fairdex.SQL")), true);
        m_sqlite = parseSchema(sourceFile(QStringLiteral("schema/template.sql")), false);
    }

    void sourcesDescribeTheSameTables()
    {
        sourceOnly();
        QVERIFY2(m_postgres.problems.isEmpty(), qPrintable(m_postgres.problems.join(QLatin1Char('\n'))));
        QVERIFY2(m_sqlite.problems.isEmpty(), qPrintable(m_sqlite.problems.join(QLatin1Char('\n'))));
        QVERIFY(!m_postgres.tables.isEmpty());

        QStringList pgNames = m_postgres.tableNames();
        QStringList liteNames = m_sqlite.tableNames();
        QCOMPARE(QSet<QString>(pgNames.begin(), pgNames.end()).size(), pgNames.size()); // no table twice
        pgNames.sort();
        liteNames.sort();
        QCOMPARE(liteNames, pgNames);

        for (const TableDef &pg : m_postgres.tables) {
            const TableDef *lite = m_sqlite.table(pg.name);
            QVERIFY(lite);
            const QByteArray where = pg.name.toUtf8();
            QVERIFY2(lite->columnNames() == pg.columnNames(),
                     qPrintable(pg.name + QStringLiteral(": ") + lite->columnNames().join(QLatin1Char(','))
                                + QStringLiteral(" <> ") + pg.columnNames().join(QLatin1Char(','))));
            for (int i = 0; i < pg.columns.size(); ++i) {
                const QString want = sqliteTypeFor(pg.columns.at(i).type);
                QVERIFY2(lite->columns.at(i).type == want,
                         qPrintable(pg.name + QLatin1Char('.') + pg.columns.at(i).name + QStringLiteral(": ")
                                    + lite->columns.at(i).type + QStringLiteral(" <> ") + want));
            }
            QVERIFY2(lite->primaryKey == pg.primaryKey, where.constData());
        }
        QCOMPARE(m_sqlite.indexes, m_postgres.indexes);
    }

    void creationScriptHoldsOnlyDefinitions()
    {
        sourceOnly();
        // The creation routine cuts the script at every "GO" wherever it stands, so the
        // two capital letters may appear only as the separator lines themselves.
        const QStringList lines = sourceFile(QStringLiteral("schema/Fairdex.SQL")).split(QLatin1Char('\n'));
        int separators = 0;
        for (int i = 0; i < lines.size(); ++i) {
            const QString line = lines.at(i).trimmed();
            if (line == QLatin1String("GO"))
                ++separators;
            else
                QVERIFY2(!lines.at(i).contains(QLatin1String("GO")),
                         qPrintable(QStringLiteral("line %1: ").arg(i + 1) + lines.at(i)));
        }
        QVERIFY(separators > 0);
        // A new server database takes its rows from the template, never from the script.
        QVERIFY2(m_postgres.otherStatements.isEmpty(), qPrintable(m_postgres.otherStatements.join(QLatin1Char('\n'))));
        QVERIFY2(m_sqlite.otherStatements.isEmpty(), qPrintable(m_sqlite.otherStatements.join(QLatin1Char('\n'))));
    }

    void templateLoadsWithItsInitialRows()
    {
        sourceOnly();
        MemoryDb mem(QStringLiteral("tst_schema_template"));
        QString error;
        QVERIFY2(mem.run(QStringLiteral("schema/template.sql"), &error), qPrintable(error));
        QVERIFY2(mem.run(QStringLiteral("schema/seed.sql"), &error), qPrintable(error));
        for (const TableDef &t : m_sqlite.tables) {
            QVERIFY2(hasTable(mem.db(), t.name), qPrintable(t.name));
            QCOMPARE(lowerColumnNames(mem.db().record(t.name)), t.columnNames());
        }
        verifyInitialRows(mem.db());
    }

    // Every dictionary row must describe a real column, since the record windows build
    // their SELECT, INSERT and UPDATE texts from it and find grid cells by caption.
    void fieldDictionaryDescribesRealColumns()
    {
        sourceOnly();
        MemoryDb mem(QStringLiteral("tst_schema_dictionary"));
        QString error;
        QVERIFY2(mem.run(QStringLiteral("schema/template.sql"), &error), qPrintable(error));
        QVERIFY2(mem.run(QStringLiteral("schema/seed.sql"), &error), qPrintable(error));

        const RecordSet rows = RecordSet::query(
            mem.db(), QStringLiteral("SELECT tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length "
                                     "FROM pub_fieldinfo ORDER BY tablecode, fieldno"));
        QVERIFY2(rows.ok(), qPrintable(rows.errorText()));
        QVERIFY(rows.count() > 0);

        QHash<QString, QSet<QString>> captions, numbers;
        QSet<QString> keyed;
        for (int r = 0; r < rows.count(); ++r) {
            const QString code = rows.text(r, QStringLiteral("tablecode"));
            const QString field = rows.text(r, QStringLiteral("fieldcode"));
            const QString caption = rows.text(r, QStringLiteral("fieldname"));
            const QString where = code + QLatin1Char('.') + field;
            const TableDef *table = m_sqlite.table(code);
            QVERIFY2(table, qPrintable(code + QStringLiteral(" is no table")));
            const ColumnDef *column = table->column(field);
            QVERIFY2(column, qPrintable(where + QStringLiteral(" is no column")));
            QVERIFY2(field == field.toUpper(), qPrintable(where + QStringLiteral(" is not in upper case")));
            QVERIFY2(!caption.isEmpty() && !caption.contains(QLatin1Char(';')) && !caption.contains(QLatin1Char(']')),
                     qPrintable(where + QStringLiteral(" has the caption ") + caption));
            QVERIFY2(!captions[code].contains(caption), qPrintable(where + QStringLiteral(" repeats ") + caption));
            captions[code].insert(caption);
            const QString number = rows.text(r, QStringLiteral("fieldno"));
            QVERIFY2(!numbers[code].contains(number), qPrintable(where + QStringLiteral(" repeats fieldno ") + number));
            numbers[code].insert(number);
            if (flagValue(rows.value(r, QStringLiteral("primarykey")))) {
                keyed.insert(code);
                QVERIFY2(!flagValue(rows.value(r, QStringLiteral("allownull"))),
                         qPrintable(where + QStringLiteral(" is a key that may be empty")));
            }
            // A text box may not accept more characters than its column holds.
            const int width = varcharWidth(column->type);
            if (width > 0)
                QVERIFY2(rows.value(r, QStringLiteral("length")).toInt() <= width,
                         qPrintable(where + QStringLiteral(" is longer than its column")));
        }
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

        const auto l = [](const char *text) { return QString::fromUtf8(text).split(QLatin1Char('|')); };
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

    void fieldDictionaryAgreesWithTheWindows()
    {
        sourceOnly();
        QFETCH(QString, tableCode);
        QFETCH(QStringList, fields);
        QFETCH(bool, complete);
        QFETCH(QStringList, keys);

        MemoryDb mem(QStringLiteral("tst_schema_windows"));
        QString error;
        QVERIFY2(mem.run(QStringLiteral("schema/template.sql"), &error), qPrintable(error));
        QVERIFY2(mem.run(QStringLiteral("schema/seed.sql"), &error), qPrintable(error));
        const RecordSet rows = RecordSet::query(
            mem.db(), QStringLiteral("SELECT fieldcode, fieldname, primarykey FROM pub_fieldinfo WHERE tablecode = ? "
                                     "ORDER BY fieldno"),
            {tableCode});
        QVERIFY2(rows.ok(), qPrintable(rows.errorText()));

        QStringList got, gotKeys;
        for (int r = 0; r < rows.count(); ++r) {
            const QString code = rows.text(r, QStringLiteral("fieldcode"));
            const int wanted = got.size();
            // Compare the caption only where the expectation names one.
            if (wanted < fields.size() && !fields.at(wanted).contains(QLatin1Char(' ')))
                got << code;
            else
                got << code + QLatin1Char(' ') + rows.text(r, QStringLiteral("fieldname"));
            if (flagValue(rows.value(r, QStringLiteral("primarykey"))))
                gotKeys << code;
        }
        QCOMPARE(gotKeys, keys);
        if (complete)
            QCOMPARE(got, fields);
        else
            QCOMPARE(got.mid(0, fields.size()), fields);
    }

    void configurationListsTheSeededTables()
    {
        sourceOnly();
        MemoryDb cfg(QStringLiteral("tst_schema_config"));
        QString error;
        QVERIFY2(cfg.run(QStringLiteral("schema/config.sql"), &error), qPrintable(error));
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
        QCOMPARE(flags.value(0, 0).toInt(), 0);

        const RecordSet listed = RecordSet::query(cfg.db(), QStringLiteral("SELECT * FROM SysTable"));
        QVERIFY2(listed.ok(), qPrintable(listed.errorText()));
        QSet<QString> copied;
        for (int r = 0; r < listed.count(); ++r)
            copied.insert(listed.text(r, QStringLiteral("TableName")).toLower());

        // A new server database must receive exactly the tables the template fills.
        MemoryDb data(QStringLiteral("tst_schema_config_data"));
        QVERIFY2(data.run(QStringLiteral("schema/template.sql"), &error), qPrintable(error));
        QVERIFY2(data.run(QStringLiteral("schema/seed.sql"), &error), qPrintable(error));
        QSet<QString> filled;
        for (const TableDef &t : m_sqlite.tables) {
            const RecordSet n = RecordSet::query(data.db(), QStringLiteral("SELECT count(*) FROM ") + t.name);
            QVERIFY2(n.ok(), qPrintable(n.errorText()));
            if (n.value(0, 0).toInt() > 0)
                filled.insert(t.name);
        }
        QCOMPARE(copied, filled);
        for (const QString &name : copied)
            QVERIFY2(m_postgres.table(name), qPrintable(name + QStringLiteral(" is not created on the server")));
    }

    // The database this run's engine starts from: on SQLite the built template, on
    // PostgreSQL a database made from the creation script and the seed rows.
    void newDatabaseOnThisEngine()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        for (const TableDef &t : m_postgres.tables) {
            QVERIFY2(hasTable(db.db(), t.name), qPrintable(t.name));
            QCOMPARE(lowerColumnNames(db.db().record(t.name)), t.columnNames());
        }
        verifyInitialRows(db.db());
    }
};

FX_TEST_MAIN(TestSchema)
#include "tst_schema.moc"
