/*
 * Checks the SQL layer through Qt Test slots, each run against a fresh TestDb unless it needs no
 * database: literal quoting, RecordSet reads and their error state, connection-string parsing,
 * script splitting, nested SqlTransaction levels, text filters and composed ListQuery conditions.
 * A slot whose name ends in _data builds a table of rows, and Qt Test runs the slot of the same
 * name once per row, reading each row back with QFETCH. Reads go through RecordSet::query, on
 * db.db() or on the shared dataConnection(), and writes go through execSql or fxtest::fixtureSql.
 * Extra connections opened by name ("second", "otherSet") stand for other workstations or
 * databases, and each test drops them again before it ends. SqlTransaction keeps a depth per
 * connection, which the transaction tests read back after every level opens and ends.
 */
#include "support/FxTest.h"
#include "support/TestDb.h"

#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Dialect.h"
#include "core/Sql.h"
#include "core/SqlScript.h"

// Qt Test runs each private slot as one test function, in the order they are declared.
class TestSql : public FxTestCase
{
    Q_OBJECT
private slots:
    // Each expected literal wraps the text in single quotes and doubles every quote inside it:
    // O'Brien becomes 'O''Brien', and the two-quote row becomes six quotes (two around, each inner
    // quote doubled to two).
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
        // SqlQuote is checked as a pure string function here, so no database is opened.
        QCOMPARE(SqlQuote(value), quoted);
    }

    // The values cover an embedded quote, the LIKE wildcards % and _ with a trailing backslash,
    // and non-Latin text with a full-width semicolon. They go into the table as SqlQuote literals,
    // not bound values, so reading them back proves the quoting survives the engine.
    void quotedValuesRoundTrip()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(execSql(db.db(), QStringLiteral("CREATE TEMP TABLE t (v varchar(50))")));
        const QStringList values = {QStringLiteral("O'Brien"), QStringLiteral("50%_off\\"), QStringLiteral("中文；'")};
        for (const QString &v : values)
            QVERIFY(execSql(db.db(), QStringLiteral("INSERT INTO t VALUES (") + SqlQuote(v) + QLatin1Char(')')));
        // The alias is a double-quoted non-Latin identifier, so columnName and text-by-name must
        // both accept it as written.
        const RecordSet rs = RecordSet::query(db.db(), QStringLiteral("SELECT v AS \"值\" FROM t ORDER BY v"));
        QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
        QCOMPARE(rs.count(), 3);
        QCOMPARE(rs.columnName(0), QStringLiteral("值"));
        QStringList got;
        for (int i = 0; i < rs.count(); ++i)
            got << rs.text(i, QStringLiteral("值"));
        // Both lists are sorted on the client, so the comparison does not rest on the server's
        // collation, which orders ORDER BY v.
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

    // The test expects TestDb to hold exactly one Operator row, named 管理员.
    void recordSetCountsAndNames()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        const RecordSet rs = RecordSet::query(db.db(), QStringLiteral("SELECT OperatorID, OperatorName FROM Operator"));
        QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
        QCOMPARE(rs.count(), 1);
        // The column is asked for as OPERATORNAME but selected as OperatorName, so the test
        // expects name lookup in text() to ignore letter case.
        QCOMPARE(rs.text(0, QStringLiteral("OPERATORNAME")), QStringLiteral("管理员"));
        // A failing statement does not abort; it yields a RecordSet whose ok() is false and whose
        // errorText() is not empty.
        const RecordSet bad = RecordSet::query(db.db(), QStringLiteral("SELECT nothing FROM nowhere"));
        QVERIFY(!bad.ok());
        QVERIFY(!bad.errorText().isEmpty());
    }

    // A read run again meets what happened between the runs: another workstation's write, its
    // table dropped and made again with another column, the connection closed and opened again.
    void repeatedReadMeetsChanges()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        // The table is made through dataConnection(), the same connection the shown() read below
        // uses.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("CREATE TABLE pr (k varchar(4), v integer)")));
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO pr VALUES ('a', 1), ('b', 2)")));
        // Renders a read as one line of lowercased column names joined by '|', then one line per
        // row. A failed read returns its error text alone, so the failure appears in the QCOMPARE
        // message. Each call runs the same statement text and parameter, so a later call meets
        // whatever an earlier one kept.
        const auto shown = [] {
            const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM pr WHERE k >= ? ORDER BY k"),
                                                  {QStringLiteral("a")});
            if (!rs.ok())
                return QStringList{rs.errorText()};
            // Names are lowercased so the comparison does not depend on the case in which the
            // engine reports them.
            QStringList out{rs.columns().join(QLatin1Char('|')).toLower()};
            for (int r = 0; r < rs.count(); ++r) {
                QStringList cells;
                for (int c = 0; c < rs.columnCount(); ++c)
                    cells << rs.value(r, c).toString();
                out << cells.join(QLatin1Char('|'));
            }
            return out;
        };
        QCOMPARE(shown(), QStringList({"k|v", "a|1", "b|2"}));
        // A second connection on the same database stands for another workstation; its writes
        // happen outside the data connection.
        QVERIFY(openNamedConnection(QStringLiteral("second"), db.connectString()));
        {
            // Fetched without opening it again, and held only inside this block so no copy of the
            // handle is still alive when "second" is dropped below.
            const QSqlDatabase other = QSqlDatabase::database(QStringLiteral("second"), false);
            QVERIFY(execSql(other, QStringLiteral("UPDATE pr SET v = 3 WHERE k = 'a'")));
            // The other connection's committed update shows at the very next run of the same read.
            QCOMPARE(shown(), QStringList({"k|v", "a|3", "b|2"}));
            QVERIFY(execSql(other, QStringLiteral("DROP TABLE pr")));
            QVERIFY(execSql(other, QStringLiteral("CREATE TABLE pr (k varchar(4), v integer, w varchar(4))")));
            QVERIFY(execSql(other, QStringLiteral("INSERT INTO pr VALUES ('c', 5, 'x')")));
        }
        // After the drop and re-create, the same statement text returns three columns. A read that
        // kept the old column list would show "k|v" here instead of "k|v|w".
        QCOMPARE(shown(), QStringList({"k|v|w", "c|5|x"}));
        dropConnection(QStringLiteral("second"));
        // Closing and opening the data connection again must leave the same read working on the
        // new connection.
        closeDataConnection();
        QVERIFY(openDataConnection(db.connectString()));
        QCOMPARE(shown(), QStringList({"k|v|w", "c|5|x"}));
    }

    // Reads kept for their next run, with a connection closed and opened again in the middle of
    // them (the same connection opened again as after a lost server, a new one under the same
    // name, another account set's database) while another workstation gives the table many more
    // columns: every read runs on the connection as it is now and reads the table as it is now,
    // before the reopen and after it.
    void keptReadsAcrossReopen_data()
    {
        // "reopen" reopens the same connection in place; "close and open" closes it and opens a
        // new one under the same name; "other database" opens it on the second TestDb's database.
        QTest::addColumn<QString>("reopen");
        QTest::newRow("same connection opened again") << "reopen";
        QTest::newRow("new connection, same name") << "close and open";
        QTest::newRow("another account set") << "other database";
    }
    void keptReadsAcrossReopen()
    {
        QFETCH(QString, reopen);
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        // A second database, reached through "otherSet", holds the wide table with its own last
        // value, so a read that lands on the wrong database shows.
        TestDb other(false);
        QVERIFY2(other.ok(), qPrintable(other.error()));
        // Forty columns in all: k and v, then c3 to c40, which are the 38 columns gained below.
        const int wide = 40;
        QStringList columns{QStringLiteral("k varchar(4)"), QStringLiteral("v integer")};
        QStringList values{QStringLiteral("'c'"), QStringLiteral("5")};
        for (int c = 3; c <= wide; ++c) {
            columns << QStringLiteral("c%1 varchar(8)").arg(c);
            values << QStringLiteral("'x%1'").arg(c);
        }
        const QString narrow = QStringLiteral("CREATE TABLE pr (k varchar(4), v integer)");
        // The loop above fills these in: for c = 3 the column is "c3 varchar(8)" and the value
        // 'x3', up to c40 and 'x40'.
        const QString widened = QStringLiteral("CREATE TABLE pr (%1)").arg(columns.join(u','));
        const QString wideRow = QStringLiteral("INSERT INTO pr VALUES (%1)").arg(values.join(u','));
        QVERIFY(fxtest::fixtureSql(dataConnection(), narrow));
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO pr VALUES ('a', 1), ('b', 2)")));
        QVERIFY(openNamedConnection(QStringLiteral("otherSet"), other.connectString()));
        const auto otherSet = [] { return QSqlDatabase::database(QStringLiteral("otherSet"), false); };
        QVERIFY(execSql(otherSet(), widened));
        QVERIFY(execSql(otherSet(), wideRow));
        // In the other database only the last column, c40, differs ('other' instead of 'x40'), so
        // a read from the wrong database differs in its last cell.
        QVERIFY(execSql(otherSet(), QStringLiteral("UPDATE pr SET c%1 = 'other'").arg(wide)));

        // Each read as "columns; first row; rows", so that a wrong width or a wrong database shows.
        const auto rows = [] {
            const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM pr WHERE k >= ? ORDER BY k"),
                                                  {QStringLiteral("a")});
            if (!rs.ok())
                return rs.errorText();
            QStringList first;
            // The count() > 0 test stops an empty result from reading row 0; the first-row part is
            // then left empty.
            for (int c = 0; c < rs.columnCount() && rs.count() > 0; ++c)
                first << rs.value(0, c).toString();
            // On the narrow table this gives "2; a|1; 2": two columns, first row a and 1, two
            // rows.
            return QStringLiteral("%1; %2; %3").arg(rs.columnCount()).arg(first.join(u'|')).arg(rs.count());
        };
        // A second kept read. It returns -1 on failure, so a failed read never compares equal to a
        // count; k <> 'z' matches every row in these tables.
        const auto count = [] {
            const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT count(*) AS n FROM pr WHERE k <> ?"),
                                                  {QStringLiteral("z")});
            return rs.ok() ? rs.value(0, 0).toInt() : -1;
        };
        QStringList wideFirst{QStringLiteral("c"), QStringLiteral("5")};
        for (int c = 3; c <= wide; ++c)
            wideFirst << QStringLiteral("x%1").arg(c);
        // For example "40; c|5|x3|...|x40; 1": forty columns, the single row 'c', and one row in
        // all.
        const QString wideRead = QStringLiteral("%1; %2; 1").arg(wide).arg(wideFirst.join(u'|'));
        QStringList otherFirst = wideFirst;
        // The same read as seen from the other database: only the last cell turns into "other".
        otherFirst.last() = QStringLiteral("other");
        const QString otherRead = QStringLiteral("%1; %2; 1").arg(wide).arg(otherFirst.join(u'|'));

        QCOMPARE(rows(), QStringLiteral("2; a|1; 2"));
        QCOMPARE(count(), 2);
        QCOMPARE(rows(), QStringLiteral("2; a|1; 2")); // now run again from the kept statement
        // "second" opens on the first database, the one the data connection uses before the
        // reopen.
        QVERIFY(openNamedConnection(QStringLiteral("second"), db.connectString()));
        const auto second = [] { return QSqlDatabase::database(QStringLiteral("second"), false); };
        // Between two runs of the kept reads, the table gains 38 columns.
        QVERIFY(execSql(second(), QStringLiteral("DROP TABLE pr")));
        QVERIFY(execSql(second(), widened));
        QVERIFY(execSql(second(), wideRow));
        // With no reopen in between, both kept reads follow the widened table: 40 columns, and
        // only the row 'c' left.
        QCOMPARE(rows(), wideRead);
        QCOMPARE(count(), 1);

        // The reopen and a read; then, between two runs of the reads, the table back to two columns.
        if (reopen == QLatin1String("reopen")) {
            QSqlError error;
            // reopenConnection takes the data connection's registered name and fills error when it
            // fails.
            QVERIFY2(reopenConnection(QLatin1String(kDataConnection), &error), qPrintable(error.text()));
        } else {
            closeDataConnection();
            // For the "other database" row the data connection now points at the second database;
            // the other rows reopen on the first.
            QVERIFY(openDataConnection(reopen == QLatin1String("other database") ? other.connectString() : db.connectString()));
        }
        // Reads now see the second database's row, ending in "other". The data connection is then
        // opened on the first database again, here without a close first, so the reads after it go
        // back to the table that "second" changes.
        if (reopen == QLatin1String("other database")) {
            QCOMPARE(rows(), otherRead);
            QCOMPARE(count(), 1);
            QVERIFY(openDataConnection(db.connectString()));
        }
        // Whichever way the connection was reopened, the reads now see the wide table in the first
        // database.
        QCOMPARE(rows(), wideRead);
        QVERIFY(execSql(second(), QStringLiteral("DROP TABLE pr")));
        QVERIFY(execSql(second(), narrow));
        QVERIFY(execSql(second(), QStringLiteral("INSERT INTO pr VALUES ('d', 7), ('e', 8), ('f', 9)")));
        // Narrowed again with rows d, e and f, so the read gives "2; d|7; 3" and the count gives
        // 3.
        QCOMPARE(rows(), QStringLiteral("2; d|7; 3"));
        QCOMPARE(count(), 3);
        dropConnection(QStringLiteral("second"));
        // What each database holds: the reads saw exactly that.
        const RecordSet mine = RecordSet::query(db.db(), QStringLiteral("SELECT k FROM pr ORDER BY k"));
        QVERIFY2(mine.ok(), qPrintable(mine.errorText()));
        QCOMPARE(mine.count(), 3);
        const RecordSet theirs = RecordSet::query(otherSet(), QStringLiteral("SELECT k, c%1 FROM pr").arg(wide));
        QVERIFY2(theirs.ok(), qPrintable(theirs.errorText()));
        QCOMPARE(theirs.count(), 1);
        QCOMPARE(theirs.value(0, 1).toString(), QStringLiteral("other"));
        // "otherSet" is dropped last because the check above still reads through it.
        dropConnection(QStringLiteral("otherSet"));
    }

    void recordSetKeepsNullApartFromEmptyText()
    {
        // Texts repeated down a column are shared with the row above; Null and '' must not be.
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        // Five rows ordered by k: t is NULL, '', NULL, 'a', 'a'.
        const RecordSet rs = RecordSet::query(
            db.db(), QStringLiteral("SELECT t FROM (SELECT 1 AS k, NULL AS t UNION ALL SELECT 2, '' UNION ALL SELECT 3, NULL "
                                    "UNION ALL SELECT 4, 'a' UNION ALL SELECT 5, 'a') x ORDER BY k"));
        QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
        QCOMPARE(rs.count(), 5);
        // Only rows 1 and 3 (zero-based 0 and 2) hold NULL; the '' row must not inherit NULL from
        // the row above it, nor the third row '' from the second.
        const QList<bool> nulls{true, false, true, false, false};
        for (int r = 0; r < rs.count(); ++r)
            QCOMPARE(rs.value(r, 0).isNull(), nulls.at(r));
        // QCOMPARE treats an empty and a null QString as equal, so this checks only that the text
        // is empty; value().isNull() above is what tells the two apart.
        QCOMPARE(rs.text(1, QStringLiteral("t")), QString());
        // Row 5 repeats row 4's 'a', the case where text is shared with the row above, and still
        // reads 'a'.
        QCOMPARE(rs.text(4, QStringLiteral("t")), QStringLiteral("a"));
    }

    // Any nonzero number counts as set (-1 and 1 alike); NULL and 0 count as clear, the text
    // "true" as set and "f" as clear.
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
        // The date checks do not depend on the row and run with each one; the text form is
        // yyyy-MM-dd both ways.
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
        // A file path with a space and a semicolon still parses as a file, with no host, port -1
        // and an empty database.
        QTest::newRow("file") << fileConnectString(QStringLiteral("/a b/x;y.db")) << int(SuitKind::File) << "" << -1 << "";
        QTest::newRow("server") << serverConnectString(QStringLiteral("db1"), QStringLiteral("sa"), QStringLiteral("WS"), QStringLiteral("Fair"))
                                << int(SuitKind::Server) << "db1" << -1 << "Fair";
        // The host part is split at its last colon into "/tmp/s" and port 5433, and the database
        // name keeps its semicolon. The user and workstation arguments are not checked.
        QTest::newRow("server with port") << serverConnectString(QStringLiteral("/tmp/s:5433"), QStringLiteral("u"), QStringLiteral("WS"), QStringLiteral("x;y"))
                                          << int(SuitKind::Server) << "/tmp/s" << 5433 << "x;y";
        // A bare name with no file or server markers is taken as a data source.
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
        // Opening a missing SQLite file fails and must not leave a new file behind at that path.
        QVERIFY(!openExistingSqlite(QStringLiteral("t_missing"), path, &err));
        QVERIFY(!QFile::exists(path));
        // The named registration is dropped even though the open failed.
        dropConnection(QStringLiteral("t_missing"));
        QFile junk(dir.filePath(QStringLiteral("junk.cfg")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' are not an SQLite database, so opening them as the configuration must
        // fail and give a readable error.
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        QVERIFY(!openConfigConnection(junk.fileName(), &err));
        QVERIFY(!sqlErrorText(err).isEmpty());
    }

    void scriptSplitting()
    {
        // A ';' inside quotes does not split, a doubled quote stays inside its string, and "-- c;"
        // is dropped up to the newline together with its ';', which leaves three statements.
        QCOMPARE(splitSqlStatements(QStringLiteral("a;'x;y''z';-- c;\nb")),
                 QStringList({QStringLiteral("a"), QStringLiteral("'x;y''z'"), QStringLiteral("b")}));
        // "GO" and " go " separate batches whatever their case or surrounding spaces. They stand
        // back to back, and the size of 2 shows the empty batch between them is not counted.
        QCOMPARE(splitGoBatches(QStringLiteral("create a\nGO\n go \ncreate b\n")).size(), 2);
    }

    // Each row: what the inner level does, what the outer does, the rows left.
    void nestedTransactions_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("innerFails");
        QTest::addColumn<bool>("innerCommits");
        QTest::addColumn<bool>("outerCommits");
        QTest::addColumn<QStringList>("left");
        const QStringList both = {QStringLiteral("inner"), QStringLiteral("outer")};
        const QStringList outer = {QStringLiteral("outer")};
        // Each of the five cases below is added once per mode, with row names such as "normal:
        // both commit".
        const struct { const char *name; SqlTransaction::Mode mode; } modes[] = {
            {"normal", SqlTransaction::Mode::Normal},
            {"schema change", SqlTransaction::Mode::SchemaChange},
        };
        for (const auto &m : modes) {
            const int mode = int(m.mode);
            QTest::addRow("%s: both commit", m.name) << mode << false << true << true << both;
            // The inner commit only hands its row to the outer level, so the outer rollback still
            // removes both rows.
            QTest::addRow("%s: inner commit, outer rollback", m.name) << mode << false << true << false << QStringList();
            QTest::addRow("%s: inner rollback, outer commit", m.name) << mode << false << false << true << outer;
            QTest::addRow("%s: both roll back", m.name) << mode << false << false << false << QStringList();
            // On PostgreSQL a failed statement spoils the whole transaction unless its level is
            // rolled back to the savepoint.
            QTest::addRow("%s: failed inner step rolled back", m.name) << mode << true << false << true << outer;
        }
    }
    void nestedTransactions()
    {
        QFETCH(int, mode);
        QFETCH(bool, innerFails);
        QFETCH(bool, innerCommits);
        QFETCH(bool, outerCommits);
        QFETCH(QStringList, left);
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        const QSqlDatabase con = db.db();
        QVERIFY(fxtest::fixtureSql(con, QStringLiteral("CREATE TABLE txt (v varchar(20) PRIMARY KEY)")));
        {
            // The test expects the transaction to open even with a table name in its list that
            // does not exist.
            SqlTransaction tx(con, SqlTransaction::Mode(mode), {QStringLiteral("txt"), QStringLiteral("nosuchtable")});
            QVERIFY2(tx.isOpen(), qPrintable(sqlErrorText(tx.error())));
            // depth counts the open levels on this connection: 1 here, 2 while inner is open, 1
            // again once inner ends, 0 after tx is gone.
            QCOMPARE(SqlTransaction::depth(con), 1);
            QVERIFY(fxtest::fixtureSql(con, QStringLiteral("INSERT INTO txt VALUES ('outer')")));
            {
                SqlTransaction inner(con);
                QVERIFY2(inner.isOpen(), qPrintable(sqlErrorText(inner.error())));
                // Levels count from 1, so the first nested transaction is level 2.
                QCOMPARE(inner.level(), 2);
                QCOMPARE(SqlTransaction::depth(con), 2);
                // This step's result is what finish() is given below; in the failing case it is
                // replaced by the failed one.
                SqlResult step = fxtest::fixtureSql(con, QStringLiteral("INSERT INTO txt VALUES ('inner')"));
                QVERIFY(step.ok);
                if (innerFails) {
                    // 'outer' is already in the primary key, so this insert fails inside the inner
                    // level.
                    step = fxtest::fixtureSql(con, QStringLiteral("INSERT INTO txt VALUES ('outer')"));
                    QVERIFY(!step.ok);
                }
                // A good step committed through finish(); a plain rollback; or finish() given the
                // failed step, which returns false and undoes the inner level, its successful
                // insert included.
                if (innerCommits)
                    QVERIFY(inner.finish(step));
                else if (!innerFails)
                    QVERIFY(inner.rollback());
                else
                    QVERIFY(!inner.finish(step));
                // The depth drops when finish() or rollback() returns, before inner's destructor
                // runs.
                QCOMPARE(SqlTransaction::depth(con), 1);
            }
            // The outer level still works after its inner one ended either way.
            QVERIFY(RecordSet::query(con, QStringLiteral("SELECT v FROM txt")).ok());
            if (outerCommits)
                QVERIFY(tx.commit());
            // otherwise the destructor rolls back
        }
        // tx's destructor has ended the outer level, by rollback when it was not committed.
        QCOMPARE(SqlTransaction::depth(con), 0);
        const RecordSet rs = RecordSet::query(con, QStringLiteral("SELECT v FROM txt ORDER BY v"));
        QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
        QStringList got;
        for (int i = 0; i < rs.count(); ++i)
            got << rs.text(i, QStringLiteral("v"));
        // ORDER BY v puts "inner" before "outer", matching the order of the expected lists.
        QCOMPARE(got, left);
    }

    // Three levels: rolling back the middle one undoes the innermost, committed or not.
    void middleRollbackUndoesInnermost()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        const QSqlDatabase con = db.db();
        QVERIFY(fxtest::fixtureSql(con, QStringLiteral("CREATE TABLE txt (v varchar(20))")));
        // Rows '1', '2' and '3' go in at levels 1, 2 and 3 in turn.
        SqlTransaction outer(con);
        QVERIFY(fxtest::fixtureSql(con, QStringLiteral("INSERT INTO txt VALUES ('1')")));
        {
            SqlTransaction middle(con);
            QVERIFY(fxtest::fixtureSql(con, QStringLiteral("INSERT INTO txt VALUES ('2')")));
            SqlTransaction inner(con);
            QCOMPARE(inner.level(), 3);
            QVERIFY(fxtest::fixtureSql(con, QStringLiteral("INSERT INTO txt VALUES ('3')")));
            // Committing level 3 only folds '3' into level 2.
            QVERIFY(inner.commit());
            // Rolling back level 2 removes both '2' and the already committed '3'. inner and
            // middle are destroyed at the end of the block with both levels already ended.
            QVERIFY(middle.rollback());
        }
        QVERIFY(outer.commit());
        const RecordSet rs = RecordSet::query(con, QStringLiteral("SELECT count(*) FROM txt"));
        // Only '1', written at the outer level, is left.
        QCOMPARE(rs.value(0, 0).toInt(), 1);
        QVERIFY(!outer.commit()); // ended: a second commit is refused
    }

    // The same rows on both engines for quotes, wildcards, backslashes and letter case.
    void containsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wildcards");
        QTest::addColumn<QStringList>("rows");
        // The rows in byte order, the order the sorted result is compared in.
        const QStringList all = {QStringLiteral("50%_off"), QStringLiteral("MiXed Case"), QStringLiteral("O'Brien"),
                                 QStringLiteral("a\\b"), QStringLiteral("a_b"), QStringLiteral("plain")};
        QTest::newRow("quote") << "'" << false << QStringList{QStringLiteral("O'Brien")};
        QTest::newRow("percent plain") << "%" << false << QStringList{QStringLiteral("50%_off")};
        // With wildcards on, '%' and '_' keep their LIKE meaning and match every row.
        QTest::newRow("percent wildcard") << "%" << true << all;
        QTest::newRow("underscore plain") << "_" << false << QStringList{QStringLiteral("50%_off"), QStringLiteral("a_b")};
        QTest::newRow("underscore wildcard") << "_" << true << all;
        QTest::newRow("backslash") << "\\" << false << QStringList{QStringLiteral("a\\b")};
        // Even with wildcards on, a backslash stays a literal character and matches only a\b.
        QTest::newRow("backslash with wildcards") << "\\" << true << QStringList{QStringLiteral("a\\b")};
        QTest::newRow("wildcard between") << "a%b" << true << QStringList{QStringLiteral("a\\b"), QStringLiteral("a_b")};
        // Without wildcards, "a%b" is searched as those three characters, and no row holds them.
        QTest::newRow("no wildcard between") << "a%b" << false << QStringList();
        QTest::newRow("lower finds mixed") << "mixed" << false << QStringList{QStringLiteral("MiXed Case")};
        QTest::newRow("upper finds mixed") << "CASE" << false << QStringList{QStringLiteral("MiXed Case")};
        // An empty text adds no condition, so all six rows return.
        QTest::newRow("empty is no filter") << "" << false << all;
    }
    void containsText()
    {
        QFETCH(QString, text);
        QFETCH(bool, wildcards);
        QFETCH(QStringList, rows);
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(fxtest::fixtureSql(db.db(), QStringLiteral("CREATE TABLE names (v varchar(20))")));
        // The fixture rows are bound as parameters, so their quotes and backslashes need no
        // escaping.
        for (const char *v : {"50%_off", "MiXed Case", "O'Brien", "a\\b", "a_b", "plain"})
            QVERIFY(fxtest::fixtureSql(db.db(), QStringLiteral("INSERT INTO names VALUES (?)"), {QString::fromLatin1(v)}));
        ListQuery list;
        list.select = QStringLiteral("v");
        list.from = QStringLiteral("names");
        // The leading :: reaches the free function, since the unqualified name inside this slot
        // finds the member containsText first.
        list.where = ::containsText(QStringLiteral("v"), text, wildcards);
        list.orderBy = QStringLiteral("v");
        const RecordSet rs = list.query(db.db());
        QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
        QStringList got;
        for (int i = 0; i < rs.count(); ++i)
            got << rs.text(i, QStringLiteral("v"));
        got.sort(); // byte order, whatever the server's collation
        QCOMPARE(got, rows);
    }

    void composedConditions()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(fxtest::fixtureSql(db.db(), QStringLiteral("CREATE TABLE codes (c varchar(10), n varchar(10))")));
        for (const char *c : {"01", "0101", "0102", "02", "0_1", "1"})
            QVERIFY(fxtest::fixtureSql(db.db(), QStringLiteral("INSERT INTO codes VALUES (?, ?)"),
                            {QString::fromLatin1(c), QStringLiteral("n") + QString::fromLatin1(c)}));
        // In field order select, from, where and orderBy, the same fields set one by one in the
        // test above; where starts empty.
        ListQuery list{QStringLiteral("c"), QStringLiteral("codes"), {}, QStringLiteral("c")};
        // Prefix '01' together with n containing '2' keeps only 0102, since n01 and n0101 hold no
        // '2'. Prefix '0_' matches only 0_1, so two rows return.
        list.where = sqlOr(sqlAnd(startsWith(QStringLiteral("c"), QStringLiteral("01")),
                                  ::containsText(QStringLiteral("n"), QStringLiteral("2"))),
                           startsWith(QStringLiteral("c"), QStringLiteral("0_")));
        // startsWith compares a substring instead of using LIKE, so the '_' in "0_" is literal.
        // Each operand is wrapped in parentheses, and the five values go in as ? placeholders in
        // the order they appear.
        QCOMPARE(list.sql(), QStringLiteral("SELECT c FROM codes WHERE ((substr(c, 1, length(?)) = ?) AND "
                                            "(lower(n) LIKE lower(?) ESCAPE '\\')) OR (substr(c, 1, length(?)) = ?) "
                                            "ORDER BY c"));
        RecordSet rs = list.query(db.db());
        QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
        QCOMPARE(rs.count(), 2);
        // In byte order '1' sorts before '_', so 0102 comes before 0_1.
        QCOMPARE(rs.text(0, QStringLiteral("c")), QStringLiteral("0102"));
        QCOMPARE(rs.text(1, QStringLiteral("c")), QStringLiteral("0_1"));
        // A re-sort replaces the order, the filter and its values stay.
        list.orderBy = QStringLiteral("c DESC");
        rs = list.query(db.db());
        QCOMPARE(rs.text(0, QStringLiteral("c")), QStringLiteral("0_1"));
        // With the condition cleared, all six codes come back.
        list.where = {};
        QCOMPARE(list.query(db.db()).count(), 6);
    }

    // A caption longer than PostgreSQL's identifiers stays whole: it never enters the SQL.
    void longCaptionThroughSelectList()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        // Thirty characters are 90 bytes in UTF-8, more than PostgreSQL's 63-byte identifier
        // limit.
        const QString caption = QStringLiteral("参展单位联系人姓名及其所在部门的详细名称和电话号码还有传号码");
        QCOMPARE(caption.size(), 30);
        SelectList columns;
        // add returns aliases numbered in the order the columns are added, c1 then c2, and aliasOf
        // maps a caption back to its alias.
        QCOMPARE(columns.add(QStringLiteral("OperatorID"), QStringLiteral("操作员代码")), QStringLiteral("c1"));
        QCOMPARE(columns.add(QStringLiteral("OperatorName"), caption), QStringLiteral("c2"));
        QCOMPARE(columns.aliasOf(caption), QStringLiteral("c2"));
        // The list is ordered by the caption's alias, so only c1 and c2 reach the SQL.
        const ListQuery list{columns.sql(), QStringLiteral("Operator"), {}, columns.aliasOf(caption)};
        QVERIFY(!list.sql().contains(caption));
        const RecordSet rs = list.query(db.db());
        QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
        // The result's column names are the aliases, and captions never stand in for them.
        QCOMPARE(rs.columns(), columns.aliases());
        QCOMPARE(rs.text(0, QStringLiteral("c2")), QStringLiteral("管理员"));
    }

    // A data source takes the dialect of the engine behind it; savepoints work through it.
    void dataSourceTakesItsEnginesDialect()
    {
        // The ODBC check runs only in the SQLite pass, since the data source is a SQLite file
        // either way.
        if (fxtest::isPostgres())
            QSKIP("one pass is enough: the data source is a SQLite file");
        QTemporaryDir dir;
        const QString name = QStringLiteral("fx_odbc_probe");
        {
            // A QODBC connection to a SQLite file through the SQLite3 ODBC driver; the test is
            // skipped where that driver is not installed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
            db.setDatabaseName(QStringLiteral("Driver=SQLite3;Database=") + dir.filePath(QStringLiteral("ds.db")));
            if (!db.open())
                QSKIP(qPrintable(QStringLiteral("no SQLite ODBC driver: ") + db.lastError().text()));
            // The dialect is read from the open connection and must find SQLite behind ODBC, not
            // take ODBC for the engine.
            const SqlDialect dialect(db);
            QCOMPARE(dialect.engine(), SqlDialect::Engine::SQLite);
            QVERIFY(!dialect.tableExistsQuery().isEmpty());
            // For SQLite, a date is bound as its yyyy-MM-dd text.
            QCOMPARE(dateParam(db, QDate(2026, 1, 2)), QVariant(QStringLiteral("2026-01-02")));
            QVERIFY(execSql(db, QStringLiteral("CREATE TABLE t (v integer)")));
            {
                // Nested levels over ODBC: rolling back the inner one removes row 2, and the outer
                // commit keeps row 1, so one row is left.
                SqlTransaction outer(db);
                QVERIFY2(outer.isOpen(), qPrintable(sqlErrorText(outer.error())));
                QVERIFY(execSql(db, QStringLiteral("INSERT INTO t VALUES (1)")));
                SqlTransaction inner(db);
                QVERIFY2(inner.isOpen(), qPrintable(sqlErrorText(inner.error())));
                QVERIFY(execSql(db, QStringLiteral("INSERT INTO t VALUES (2)")));
                QVERIFY(inner.rollback());
                QVERIFY(outer.commit());
            }
            QCOMPARE(RecordSet::query(db, QStringLiteral("SELECT count(*) FROM t")).value(0, 0).toInt(), 1);
        }
        // The connection is removed only after the block, once the QSqlDatabase copy inside it has
        // been destroyed, because Qt warns when a connection is removed while a copy of it is
        // still in use.
        QSqlDatabase::removeDatabase(name);
    }
};

FX_TEST_MAIN(TestSql)
#include "tst_sql.moc"
