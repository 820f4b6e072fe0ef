// The data connection takes no write of a stored table outside a write step: the statement's
// kind read from its text, and the refusal on every path the SQL layer runs statements by.
#include "support/FxTest.h"
#include "support/TestDb.h"

#include "core/Connection.h"
#include "core/Dialect.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "core/WriteGuard.h"
#include "core/WriteStep.h"

#include <QSqlQuery>

using writeguard::Write;
// Registers Write as a Qt metatype so that QTest can hold it in a data column and QFETCH can read
// it back.
Q_DECLARE_METATYPE(writeguard::Write)

namespace {

// Counts the rows of CompanyClass on the data connection. refusedOutsideAStep compares this count
// before and after to show that refused writes left nothing behind, and that the step added
// exactly one row.
int classes()
{
    return RecordSet::query(dataConnection(), QStringLiteral("SELECT count(*) FROM CompanyClass")).value(0, 0).toInt();
}

// Runs the dialect's table-exists query with the name bound as its value, and takes exactly one
// row back to mean the table is there. This lets a refused CREATE TABLE be checked by its effect
// as well as by the status it returned.
bool tableThere(const QString &name)
{
    return RecordSet::query(dataConnection(), SqlDialect(dataConnection()).tableExistsQuery(), {name}).count() == 1;
}

} // namespace

class TestWriteGuard : public DbTestCase
{
    Q_OBJECT

private slots:
    // What a text writes, read through its comments, quoting, case, WITH parts and several
    // statements; anything the guard cannot tell counts as a write of a stored table.
    void kinds_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<Write>("kind");
        // The short names keep each data row on one line.
        const Write none = Write::None, temp = Write::Temporary, stored = Write::Stored;
        const auto row = [](const char *name, const char *sql, Write kind) {
            QTest::newRow(name) << QString::fromUtf8(sql) << kind;
        };
        row("read", "SELECT * FROM Company", none);
        row("read after comments", "  -- why\n/* a /* nested */ note */ select 1", none);
        row("bracketed read", "(SELECT 1) UNION (SELECT 2)", none);
        row("locking read", "SELECT * FROM Company FOR UPDATE", none);
        row("empty", "  ", none);
        row("settings and transactions", "SET LOCAL lock_timeout = '5s'", none);
        row("pragma", "PRAGMA query_only = 1", none);
        row("begin", "BEGIN IMMEDIATE", none);
        row("lock", "LOCK TABLE Company IN SHARE MODE", none);
        row("explain", "EXPLAIN SELECT * FROM Company", none);
        row("insert", "INSERT INTO Company (CompanyID) VALUES ('1')", stored);
        row("lower case", "insert into company values (1)", stored);
        row("after comments", "/* c */ -- d\n\t  DeLeTe FROM Company", stored);
        row("update", "\nUPDATE Company SET FairNo = 1", stored);
        row("sqlite's or replace", "INSERT OR REPLACE INTO Company VALUES (1)", stored);
        row("replace", "REPLACE INTO Company VALUES (1)", stored);
        row("quoted name", "INSERT INTO \"Company\" VALUES (1)", stored);
        // A name qualified by a schema other than temp is expected as Stored, even though its last
        // part, temp1, is in the temporary list. Compare the "qualified temp" row below.
        row("other schema", "INSERT INTO public.temp1 VALUES (1)", stored);
        row("with ... insert", "WITH x AS (SELECT 1) INSERT INTO Company SELECT * FROM x", stored);
        row("delete inside with", "WITH gone AS (DELETE FROM Company RETURNING CompanyID) SELECT * FROM gone", stored);
        row("with read", "WITH x AS (SELECT * FROM Company FOR UPDATE) SELECT * FROM x", none);
        row("second statement", "SELECT 1; DELETE FROM Company", stored);
        // The semicolon inside a string literal must not split the text into a second statement,
        // unlike the row just above.
        row("semicolon in a literal", "SELECT ';DELETE FROM Company'", none);
        row("select into", "SELECT * INTO newtable FROM Company", stored);
        row("explain analyze", "EXPLAIN ANALYZE DELETE FROM Company", stored);
        row("create table", "CREATE TABLE Company2 (x int)", stored);
        row("index of a stored table", "CREATE UNIQUE INDEX uq ON Company (CompanyID)", stored);
        row("alter", "ALTER TABLE TableA01 ADD Field0001 float", stored);
        row("drop", "DROP TABLE IF EXISTS TableA01", stored);
        row("drop index", "DROP INDEX ix_temp1_companyid", stored);
        // One stored target among the truncated tables is enough to make the whole statement
        // Stored.
        row("truncate of both", "TRUNCATE temp1, Company", stored);
        // A statement kind the guard does not know counts as a stored write. A text with no
        // command word at all is expected as None.
        row("unknown statement", "VACUUM", stored);
        row("no command at all", "SELEC broken", none);
        row("grant", "GRANT SELECT ON Company TO PUBLIC", stored);
        row("anonymous block", "DO $$BEGIN DELETE FROM Company; END$$", stored);
        row("comment on", "COMMENT ON TABLE Company IS 'x'", stored);
        // temp1 and invtemp2 are temporary only because kinds() passes a predicate over that list.
        // Reading Company inside the same statement does not make it a stored write.
        row("temp insert", "INSERT INTO temp1 (CompanyID) SELECT CompanyID FROM Company", temp);
        row("temp delete", "DELETE FROM invtemp2 WHERE CompanyID IN (SELECT CompanyID FROM Company)", temp);
        row("temp truncate", "TRUNCATE temp1", temp);
        row("quoted temp", "INSERT INTO \"temp1\" VALUES (1)", temp);
        row("qualified temp", "INSERT INTO temp.anything VALUES (1)", temp);
        row("with ... temp insert", "WITH x AS (SELECT CompanyID FROM Company) INSERT INTO temp1 SELECT * FROM x", temp);
        row("create temp table", "CREATE TEMP TABLE fx_t (x int)", temp);
        row("create temp view", "create temporary view v AS SELECT 1", temp);
        row("index of a temp table", "CREATE INDEX IF NOT EXISTS ix_temp1_companyid ON temp1 (CompanyID)", temp);
        row("drop temp table", "DROP TABLE temp1", temp);
    }
    void kinds()
    {
        QFETCH(QString, sql);
        QFETCH(Write, kind);
        // The classifier learns which names are temporary from this callback, not from the
        // database, so these rows never need a connection.
        const QStringList temporary{QStringLiteral("temp1"), QStringLiteral("invtemp2")};
        QCOMPARE(writeguard::classify(sql, [&](const QString &name) { return temporary.contains(name); }), kind);
    }

    // On the data connection: refused outside a step on every path (a statement, a prepared one,
    // a record set, a plain transaction), nothing written; taken inside a step; the session's
    // temporary tables written anywhere.
    void refusedOutsideAStep()
    {
        prepareDataConnection(dataConnection());
        const QSqlDatabase db = dataConnection();
        const int before = classes();
        const fxtest::ExpectedRefusals refusals;
        const QString insert = QStringLiteral("INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES ('91', 'x')");

        // The plain statement path. Its error text must equal the guard's refusal text exactly.
        SqlResult r = execSql(db, insert);
        QVERIFY(!r.ok);
        QCOMPARE(r.errorText(), writeguard::refusalText());
        QSqlQuery q(db);
        // On the prepared path, preparing the insert succeeds and only its execution is refused.
        QVERIFY(q.prepare(insert));
        QVERIFY(!execPrepared(db, q).ok);
        // On the record-set path, a DELETE given as a query is refused too.
        QVERIFY(!RecordSet::query(db, QStringLiteral("DELETE FROM CompanyClass")).ok());
        {
            // An open plain transaction is not a write step, so the update inside it is still
            // refused. It is still recognised in lower case, after a comment.
            SqlTransaction t(db);
            QVERIFY(t.isOpen());
            QVERIFY(!execSql(db, QStringLiteral("/* x */ update companyclass SET CompanyClassName = 'y'")).ok);
        }
        // A refused CREATE TABLE must leave no table behind, which is checked through tableThere
        // rather than trusting ok alone.
        QVERIFY(!execSql(db, QStringLiteral("CREATE TABLE fxguard (x integer)")).ok);
        QVERIFY(!tableThere(QStringLiteral("fxguard")));
        QCOMPARE(classes(), before);

        // The session's temporary tables.
        QVERIFY(execSql(db, QStringLiteral("INSERT INTO temp1 (CompanyID) VALUES ('1')")).ok);
        // Creating, writing and dropping a table of the session's own is expected to succeed
        // outside a step.
        QVERIFY(execSql(db, QStringLiteral("CREATE TEMP TABLE fx_scratch (x integer)")).ok);
        QVERIFY(execSql(db, QStringLiteral("INSERT INTO fx_scratch VALUES (1)")).ok);
        QVERIFY(execSql(db, QStringLiteral("DROP TABLE fx_scratch")).ok);

        // Inside a step, and nowhere after it.
        {
            // The lock on CompanyClass is taken before the writes. finish() must report Done
            // before the new row and table are counted below.
            WriteStep step(db);
            QVERIFY(step.lock({QStringLiteral("CompanyClass")}));
            QVERIFY(step.exec({insert}).ok);
            QVERIFY(step.exec({QStringLiteral("CREATE TABLE fxguard (x integer)")}).ok);
            QCOMPARE(step.finish(), WriteStep::Outcome::Done);
        }
        // One more row and the new table being present show that the step's insert and create both
        // took effect.
        QCOMPARE(classes(), before + 1);
        QVERIFY(tableThere(QStringLiteral("fxguard")));
        // Once the step has ended, the guard refuses again. The delete of the same row and the
        // drop of the new table both fail, so the count stays at before + 1.
        QVERIFY(!execSql(db, QStringLiteral("DELETE FROM CompanyClass WHERE CompanyClassID = '91'")).ok);
        QVERIFY(!execSql(db, QStringLiteral("DROP TABLE fxguard")).ok);
        QCOMPARE(classes(), before + 1);
    }
};

// Runs the test class on a test database, which the DbTestCase base and the data connection it
// uses require.
FX_TEST_MAIN(TestWriteGuard)
#include "tst_writeguard.moc"
