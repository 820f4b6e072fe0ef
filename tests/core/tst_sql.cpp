#include "support/FxTest.h"
#include "support/TestDb.h"

#include "core/Connection.h"
#include "core/Sql.h"
#include "core/SqlScript.h"

class TestSql : public FxTestCase
{
    Q_OBJECT
private slots:
    void quoting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "abc" << "'abc'";
        QTest::newRow("quote") << "O'Brien" << "'O''Brien'";
        QTest::newRow("two quotes") << "''" << "''''''";
        QTest::newRow("empty") << "" << "''";
    }
    void quoting()
    {
        QFETCH(QString, value);
        QFETCH(QString, quoted);
        QCOMPARE(SqlQuote(value), quoted);
    }

    void quotedValuesRoundTrip()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(execSql(db.db(), QStringLiteral("CREATE TEMP TABLE t (v varchar(50))")));
        const QStringList values = {QStringLiteral("O'Brien"), QStringLiteral("50%_off\\"), QStringLiteral("中文；'")};
        for (const QString &v : values)
            QVERIFY(execSql(db.db(), QStringLiteral("INSERT INTO t VALUES (") + SqlQuote(v) + QLatin1Char(')')));
        const RecordSet rs = RecordSet::query(db.db(), QStringLiteral("SELECT v AS \"值\" FROM t ORDER BY v"));
        QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
        QCOMPARE(rs.count(), 3);
        QCOMPARE(rs.columnName(0), QStringLiteral("值"));
        QStringList got;
        for (int i = 0; i < rs.count(); ++i)
            got << rs.text(i, QStringLiteral("值"));
        QStringList want = values;
        want.sort();
        got.sort();
        QCOMPARE(got, want);
        // A LIKE on a user's text matches the characters, not wildcards.
        const RecordSet like = RecordSet::query(
            db.db(), QStringLiteral("SELECT v FROM t WHERE lower(v) LIKE lower(?) ESCAPE '\\'"),
            {QLatin1Char('%') + SqlLikeEscape(QStringLiteral("%_")) + QLatin1Char('%')});
        QVERIFY2(like.ok(), qPrintable(like.errorText()));
        QCOMPARE(like.count(), 1);
    }

    void recordSetCountsAndNames()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        const RecordSet rs = RecordSet::query(db.db(), QStringLiteral("SELECT OperatorID, OperatorName FROM Operator"));
        QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
        QCOMPARE(rs.count(), 1);
        QCOMPARE(rs.text(0, QStringLiteral("OPERATORNAME")), QStringLiteral("管理员"));
        const RecordSet bad = RecordSet::query(db.db(), QStringLiteral("SELECT nothing FROM nowhere"));
        QVERIFY(!bad.ok());
        QVERIFY(!bad.errorText().isEmpty());
    }

    void flagsAndDates_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("flag");
        QTest::newRow("null") << QVariant() << false;
        QTest::newRow("minus one") << QVariant(-1) << true;
        QTest::newRow("one") << QVariant(1) << true;
        QTest::newRow("zero") << QVariant(0) << false;
        QTest::newRow("true text") << QVariant(QStringLiteral("true")) << true;
        QTest::newRow("f") << QVariant(QStringLiteral("f")) << false;
        QTest::newRow("bool") << QVariant(true) << true;
    }
    void flagsAndDates()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, flag);
        QCOMPARE(flagValue(value), flag);
        QCOMPARE(dateValue(QStringLiteral("2026-03-04")), QDate(2026, 3, 4));
        QCOMPARE(dateText(QDate(2026, 3, 4)), QStringLiteral("2026-03-04"));
    }

    void connectStrings_data()
    {
        QTest::addColumn<QString>("cs");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::newRow("file") << fileConnectString(QStringLiteral("/a b/x;y.db")) << int(SuitKind::File) << "" << -1 << "";
        QTest::newRow("server") << serverConnectString(QStringLiteral("db1"), QStringLiteral("sa"), QStringLiteral("WS"), QStringLiteral("Fair"))
                                << int(SuitKind::Server) << "db1" << -1 << "Fair";
        QTest::newRow("server with port") << serverConnectString(QStringLiteral("/tmp/s:5433"), QStringLiteral("u"), QStringLiteral("WS"), QStringLiteral("x;y"))
                                          << int(SuitKind::Server) << "/tmp/s" << 5433 << "x;y";
        QTest::newRow("dsn") << "MyData" << int(SuitKind::DataSource) << "" << -1 << "";
    }
    void connectStrings()
    {
        QFETCH(QString, cs);
        QFETCH(int, kind);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        const ConnectInfo info = parseConnectString(cs);
        QCOMPARE(int(info.kind), kind);
        QCOMPARE(info.host, host);
        QCOMPARE(info.port, port);
        QCOMPARE(info.database, database);
    }

    void missingSqliteFileIsNotCreated()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("none.cfg"));
        QSqlError err;
        QVERIFY(!openExistingSqlite(QStringLiteral("t_missing"), path, &err));
        QVERIFY(!QFile::exists(path));
        dropConnection(QStringLiteral("t_missing"));
        QFile junk(dir.filePath(QStringLiteral("junk.cfg")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        QVERIFY(!openConfigConnection(junk.fileName(), &err));
        QVERIFY(!sqlErrorText(err).isEmpty());
    }

    void scriptSplitting()
    {
        QCOMPARE(splitSqlStatements(QStringLiteral("a;'x;y''z';-- c;\nb")),
                 QStringList({QStringLiteral("a"), QStringLiteral("'x;y''z'"), QStringLiteral("b")}));
        QCOMPARE(splitGoBatches(QStringLiteral("create a\nGO\n go \ncreate b\n")).size(), 2);
    }
};

FX_TEST_MAIN(TestSql)
#include "tst_sql.moc"
