/*
 * Tests the creation of a new fair database: the splitting of a script on the literal "GO", the
 * copying of template rows into a target table, the building of a server database from a script
 * and the SQLite template, and that failed or refused creations leave no new database behind.
 * Server cases skip unless the pass runs on PostgreSQL. Each name a case creates comes from
 * newName, which records it so that cleanupTestCase drops it even when the case failed halfway.
 * openCreated and the cleanup share the fixed connection name "fx_created", so only one created
 * database is open at a time.
 */
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/DbCreate.h"
#include "core/Sql.h"
#include "platform/Home.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// A template table whose Nulls, blob and password show what the copy does with each kind.
const char *kTemplateFixture =
    "CREATE TABLE fxkinds (id integer, qty integer, name varchar(20), flag boolean, day varchar(10), "
    "pic blob, password varchar(10), onlyhere varchar(5))";
// The target side of the copy: qty, name, flag and day carry defaults the copy must not fall back
// on for a Null of the template, extra exists only here so it keeps its default 5, and onlyhere of
// the template has no column to go to.
const char *kServerFixture =
    "CREATE TABLE fxkinds (id integer, qty integer DEFAULT 7, name varchar(20) DEFAULT 'x', flag boolean DEFAULT TRUE, "
    "day date DEFAULT '2001-02-03', pic bytea, password varchar(10), extra integer DEFAULT 5)";

// All 256 byte values, then two NULs and "end": 261 bytes in all. The explicit length 5 is needed
// because the literal holds NULs and would otherwise end at the first one.
QByteArray everyByte()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b + QByteArray("\0\0end", 5);
}

// Row 1 is Null in every kind of column and row 2 fills them all, its blob bound as a parameter so
// every byte goes through unchanged. The && chain stops at the first failing statement, and the
// connection is dropped whether or not the steps succeeded.
bool fillTemplateFixture(const QString &path)
{
    const QString conn = QStringLiteral("fx_tpl_fixture");
    bool ok = openExistingSqlite(conn, path);
    if (ok) {
        QSqlDatabase db = QSqlDatabase::database(conn, false);
        ok = execSql(db, QString::fromLatin1(kTemplateFixture))
            && execSql(db, QStringLiteral("INSERT INTO fxkinds VALUES (1, NULL, NULL, NULL, NULL, NULL, NULL, 'gone')"))
            && execSql(db, QStringLiteral("INSERT INTO fxkinds VALUES (2, 4, 'b', 1, '2020-05-06', ?, 'secret', NULL)"),
                       {everyByte()})
            && execSql(db, QStringLiteral("UPDATE Operator SET Password='tplsecret'"));
    }
    dropConnection(conn);
    return ok;
}

} // namespace

class TestDbCreate : public FxTestCase
{
    Q_OBJECT

    QStringList m_created;
    // Joined with the process id in newName so that runs in parallel against one server never
    // choose the same database name.
    int m_counter = 0;

    // For example, process 4242 on its third call gives "fxc_4242_3" followed by the tail.
    QString newName(const QString &tail = {})
    {
        const QString name = QStringLiteral("fxc_%1_%2").arg(QCoreApplication::applicationPid()).arg(++m_counter) + tail;
        m_created << name;
        return name;
    }
    // Looks in the server's catalogue through the admin connection; a failed query counts as no
    // database.
    bool exists(const QString &name)
    {
        const RecordSet rs = RecordSet::query(TestDb::pgAdmin(), QStringLiteral("SELECT 1 FROM pg_database WHERE datname=?"),
                                              {name});
        return rs.ok() && rs.count() == 1;
    }
    // Opening under the fixed name replaces any connection left from an earlier call.
    QSqlDatabase openCreated(const QString &name)
    {
        openNamedConnection(QStringLiteral("fx_created"),
                            serverConnectString(TestDb::pgServer(), TestDb::pgUser(), QStringLiteral("T"), name));
        return QSqlDatabase::database(QStringLiteral("fx_created"), false);
    }
    void writeFile(const QString &path, const QByteArray &text)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

private slots:
    void initTestCase()
    {
        qputenv("PGUSER", TestDb::pgUser().toLocal8Bit());
        gWorkstation = QStringLiteral("TESTPC");
    }
    void init() { scriptedDialogs().clear(); }
    // The created database's connection is dropped after each case, so a later case or
    // cleanupTestCase can reopen or drop that database.
    void cleanup()
    {
        FxTestCase::cleanup();
        dropConnection(QStringLiteral("fx_created"));
    }
    // On SQLite nothing was created on the server. WITH (FORCE) drops a database even when
    // sessions are still open on it, and the name is quoted because some names hold quotes,
    // semicolons and spaces.
    void cleanupTestCase()
    {
        dropConnection(QStringLiteral("fx_created"));
        if (!fxtest::isPostgres())
            return;
        for (const QString &name : m_created)
            execSql(TestDb::pgAdmin(), QStringLiteral("DROP DATABASE IF EXISTS ") + SqlQuoteIdentifier(name)
                                           + QStringLiteral(" WITH (FORCE)"));
    }

    // These rows show the rules: "GO" splits wherever it stands, even inside a word, but only in
    // capitals; the delimiter itself goes and everything around it, blanks and newlines included,
    // stays; n delimiters give n+1 pieces, empty ones kept. For example, "GOaGO" gives "", "a",
    // "".
    void splitString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("no delimiter") << "select 1" << QStringList{"select 1"};
        QTest::newRow("empty text") << "" << QStringList{""};
        QTest::newRow("two batches") << "a\nGO\nb" << QStringList{"a\n", "\nb"};
        QTest::newRow("inside a word") << "GOTO xGOy" << QStringList{"", "TO x", "y"};
        QTest::newRow("at start and end") << "GOaGO" << QStringList{"", "a", ""};
        QTest::newRow("twice in a row") << "aGOGOb" << QStringList{"a", "", "b"};
        QTest::newRow("lower case is text") << "a\ngo\nb Go c" << QStringList{"a\ngo\nb Go c"};
        QTest::newRow("blanks kept") << "  GO \n" << QStringList{"  ", " \n"};
        QTest::newRow("only the delimiter") << "GO" << QStringList{"", ""};
    }
    void splitString()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, pieces);
        QCOMPARE(SplitString(text, QStringLiteral("GO")), pieces);
    }

    // The row copy on either engine: Nulls by kind, blob whole, password never copied,
    // columns matched by name, the target's defaults where nothing is written.
    void copyTemplateTables()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QTemporaryDir dir;
        // QFile::copy keeps the permissions of the source, so the copy is made writable before the
        // fixture is added to it.
        const QString tpl = dir.filePath(QStringLiteral("tpl.dat"));
        QVERIFY(QFile::copy(homeFile(QStringLiteral("Fairdex.dat")), tpl));
        QFile::setPermissions(tpl, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(fillTemplateFixture(tpl));
        QString target = QString::fromLatin1(kServerFixture);
        // SQLite has no date or bytea type; the target takes varchar and blob instead, which is
        // why the Null day reads back as empty text there.
        if (!db.isPostgres())
            target.replace(QStringLiteral("day date DEFAULT '2001-02-03'"), QStringLiteral("day varchar(10) DEFAULT '2001-02-03'"))
                .replace(QStringLiteral("bytea"), QStringLiteral("blob"));
        QVERIFY(fxtest::fixtureSql(db.db(), target));
        QVERIFY(openExistingSqlite(QStringLiteral("fx_tpl"), tpl));
        QString error;
        // The copy writes a new database through a connection of its own; here the data connection stands in for it.
        const fxtest::FixtureWrites newDatabase;
        const bool ok = ::copyTemplateTables(QSqlDatabase::database(QStringLiteral("fx_tpl")), db.db(),
                                             {QStringLiteral("fxkinds")}, &error);
        dropConnection(QStringLiteral("fx_tpl"));
        QVERIFY2(ok, qPrintable(error));

        const RecordSet rs = RecordSet::query(db.db(), QStringLiteral("SELECT * FROM fxkinds ORDER BY id"));
        QCOMPARE(rs.count(), 2);
        // Row 1 of the template was Null throughout: qty comes out 0 rather than the target's
        // DEFAULT 7, and name and flag come out as empty text and false, not Null.
        QCOMPARE(rs.value(0, QStringLiteral("qty")).toInt(), 0);
        QVERIFY(!rs.value(0, QStringLiteral("name")).isNull());
        QCOMPARE(rs.text(0, QStringLiteral("name")), QString());
        QVERIFY(!rs.value(0, QStringLiteral("flag")).isNull());
        QCOMPARE(flagValue(rs.value(0, QStringLiteral("flag"))), false);
        // Dates are text on SQLite, where a Null date of the template becomes empty text.
        if (db.isPostgres())
            QCOMPARE(dateValue(rs.value(0, QStringLiteral("day"))), QDate(2001, 2, 3));
        else
            QCOMPARE(rs.text(0, QStringLiteral("day")), QString());
        // A Null blob stays Null rather than becoming an empty one.
        QVERIFY(rs.value(0, QStringLiteral("pic")).isNull());
        QCOMPARE(rs.value(0, QStringLiteral("extra")).toInt(), 5);
        QCOMPARE(rs.value(1, QStringLiteral("qty")).toInt(), 4);
        QCOMPARE(flagValue(rs.value(1, QStringLiteral("flag"))), true);
        QCOMPARE(dateValue(rs.value(1, QStringLiteral("day"))), QDate(2020, 5, 6));
        QCOMPARE(rs.value(1, QStringLiteral("pic")).toByteArray(), everyByte());
        // The template row had 'secret' in password; the copy leaves it Null.
        QVERIFY(rs.value(1, QStringLiteral("password")).isNull());
    }

    // Runs the whole creation from the home script and template. Listing fxkinds in SysTable is
    // what makes its rows be copied, and the appended DO block checks that NOTICE and INFO from
    // the server open no dialog, unlike the WARNING of failuresLeaveNothing.
    void createOnServer()
    {
        if (!fxtest::isPostgres())
            QSKIP("server kind only");
        TempHome home;
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        QVERIFY(fillTemplateFixture(home.file(QStringLiteral("Fairdex.dat"))));
        QFile script(home.file(QStringLiteral("Fairdex.SQL")));
        QVERIFY(script.open(QIODevice::Append));
        // Each appended statement gets a GO on either side so it runs as a batch of its own.
        script.write("\nGO\n" + QByteArray(kServerFixture) + "\nGO\nDO $$BEGIN RAISE NOTICE 'just so'; RAISE INFO 'fyi'; END$$\nGO\n");
        script.close();
        QVERIFY(execSql(configConnection(), QStringLiteral("INSERT INTO SysTable(TableName) VALUES ('fxkinds')")));

        // Quotes, a semicolon and spaces stay part of the name.
        const QString name = newName(QStringLiteral("; DROP \"x' y"));
        QVERIFY(CreateSqlDatabase(TestDb::pgServer(), name, homeFile(QStringLiteral("Fairdex.SQL"))));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('\n')));
        QVERIFY(exists(name));

        QSqlDatabase db = openCreated(name);
        QVERIFY(db.isOpen());
        const RecordSet ops = RecordSet::query(db, QStringLiteral("SELECT OperatorID, Password FROM Operator"));
        QCOMPARE(ops.count(), 1);
        // The template set every operator's password to 'tplsecret'; the new database still holds
        // none.
        QVERIFY(ops.value(0, QStringLiteral("Password")).isNull());
        const RecordSet dict = RecordSet::query(db, QStringLiteral("SELECT count(*) FROM pub_fieldinfo"));
        QVERIFY(openExistingSqlite(QStringLiteral("fx_tpl"), homeFile(QStringLiteral("Fairdex.dat"))));
        const int tplCount = RecordSet::query(QSqlDatabase::database(QStringLiteral("fx_tpl")),
                                              QStringLiteral("SELECT count(*) FROM pub_fieldinfo")).value(0, 0).toInt();
        dropConnection(QStringLiteral("fx_tpl"));
        QVERIFY(tplCount > 0);
        QCOMPARE(dict.value(0, 0).toInt(), tplCount);
        QCOMPARE(RecordSet::query(db, QStringLiteral("SELECT * FROM Register")).count(), 1);
        const RecordSet kinds = RecordSet::query(db, QStringLiteral("SELECT * FROM fxkinds ORDER BY id"));
        QCOMPARE(kinds.count(), 2);
        QCOMPARE(kinds.value(1, QStringLiteral("pic")).toByteArray(), everyByte());
        QCOMPARE(dateValue(kinds.value(0, QStringLiteral("day"))), QDate(2001, 2, 3));
        // A table the script made but SysTable does not list stays empty.
        QCOMPARE(RecordSet::query(db, QStringLiteral("SELECT * FROM FairInfo")).count(), 0);
    }

    void failuresLeaveNothing_data()
    {
        // The message column is the prefix the one dialog must begin with; the missing-template
        // row expects an ASCII colon where the others expect a full-width one.
        QTest::addColumn<QByteArray>("script"); // empty: no script file
        QTest::addColumn<bool>("templateMissing");
        QTest::addColumn<QString>("message");
        QTest::newRow("failing batch") << QByteArray("CREATE TABLE a (x int)\nGO\nCREATE TABLE b (x nosuchtype)\nGO\n")
                                       << false << "错误：";
        QTest::newRow("warning") << QByteArray("CREATE TABLE a (x int)\nGO\nDO $$BEGIN RAISE WARNING 'careful'; END$$\nGO\n")
                                 << false << "错误：careful";
        // "CATEGORY" holds the capital delimiter, so the split cuts the statement in two and the
        // creation must fail.
        QTest::newRow("GO inside a word") << QByteArray("CREATE TABLE CATEGORY (x int)\n") << false << "错误：";
        QTest::newRow("no script") << QByteArray() << false << "错误：";
        QTest::newRow("no template") << QByteArray("CREATE TABLE Operator (OperatorID varchar(2))\n") << true
                                     << "错误:";
    }
    void failuresLeaveNothing()
    {
        if (!fxtest::isPostgres())
            QSKIP("server kind only");
        QFETCH(QByteArray, script);
        QFETCH(bool, templateMissing);
        QFETCH(QString, message);
        TempHome home;
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        const QString path = home.file(QStringLiteral("Fairdex.SQL"));
        // The home script is removed first, so the "no script" row really has none and the others
        // hold only what they write.
        QFile::remove(path);
        if (!script.isEmpty())
            writeFile(path, script);
        if (templateMissing)
            QFile::remove(home.file(QStringLiteral("Fairdex.dat")));
        const QString name = newName();
        // After each failure the named database must not exist and exactly one dialog must have
        // been shown; only the missing template gives it a Warning icon and a title.
        QVERIFY(!CreateSqlDatabase(TestDb::pgServer(), name, path));
        QVERIFY(!exists(name));
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY2(scriptedDialogs().last().text.startsWith(message), qPrintable(scriptedDialogs().last().text));
        if (templateMissing) {
            QVERIFY(scriptedDialogs().last().text.endsWith(QStringLiteral(",初始化数据失败!")));
            QCOMPARE(scriptedDialogs().last().title, QStringLiteral("错误"));
            QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
        } else {
            QCOMPARE(scriptedDialogs().last().icon, MsgIcon::None);
        }
    }

    // The database is made by hand and given a table beforehand; the creation must refuse the name
    // with a single error dialog and leave the table in place, so the existing database is neither
    // dropped nor written over.
    void existingNameIsRefusedAndUntouched()
    {
        if (!fxtest::isPostgres())
            QSKIP("server kind only");
        TempHome home;
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        const QString name = newName();
        QVERIFY(execSql(TestDb::pgAdmin(), QStringLiteral("CREATE DATABASE ") + SqlQuoteIdentifier(name)));
        QVERIFY(execSql(openCreated(name), QStringLiteral("CREATE TABLE keepme (x int)")));
        dropConnection(QStringLiteral("fx_created"));
        QVERIFY(!CreateSqlDatabase(TestDb::pgServer(), name, homeFile(QStringLiteral("Fairdex.SQL"))));
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("错误：")));
        QVERIFY(exists(name));
        QVERIFY(RecordSet::query(openCreated(name), QStringLiteral("SELECT * FROM keepme")).ok());
    }
};

FX_TEST_MAIN(TestDbCreate)
#include "tst_dbcreate.moc"
