#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "reports/tst_reportfixture.h"

#include "reports/ReportQuery.h"
#include "reports/frmSelect.h"
#include "companies/CompanySelection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>

#include <limits>

#include <sys/resource.h>
#include <unistd.h>

using namespace report;

namespace {

using Column = QPair<QString, QString>; // expression, caption
const Column kCode{QStringLiteral("a.activedetailid"), QStringLiteral("活动明细代码")};

OutputColumns columns(const QList<Column> &list)
{
    OutputColumns out;
    for (const Column &c : list)
        out.add(c.first, c.second);
    return out;
}

// The activedetailid of each result row, in order (the column after 单位 when kCode is first).
// A run the report's own time bound stopped: it ran until then, where a refusal or a failure
// would have ended it before the engine did any of its work.
bool stoppedByTheBound(const StoredReportRun &run)
{
    return sqlErrorText(run.error).startsWith(QStringLiteral("报表运行超过"));
}

QStringList codes(const RecordSet &rs, int column = 1)
{
    QStringList out;
    for (int r = 0; r < rs.count(); ++r)
        out << rs.value(r, column).toString().trimmed();
    return out;
}

ReportChoices choices(const QString &type = QStringLiteral("01"))
{
    ReportChoices ch;
    ch.typeCode = type;
    ch.columns = columns({kCode});
    ch.orderExpression = QStringLiteral("a.activedetailid");
    return ch;
}

// What becomes of a stored text.
enum Outcome { runs, refused, fails, stopped }; // stopped: by the run's time bound

// A company filter of every kind of line, as the filter window hands it to the report: its
// text calls each function the builder writes.
QString companyCondition()
{
    using namespace companyfilter;
    auto item = [](const QString &caption) {
        for (int i = 0; i < filterItems().size(); ++i)
            if (filterItems().at(i).caption == caption)
                return i;
        return -1;
    };
    QVector<ConditionLine> lines;
    lines.append({false, item(QStringLiteral("单位名称")), Relation::Contains, QStringLiteral("a"), {}});
    lines.append({true, item(QStringLiteral("参展次数")), Relation::Greater, QStringLiteral("-1"), {}});
    lines.append({true, item(QStringLiteral("地区")), Relation::Equal, QStringLiteral("11"), {}});
    lines.append({true, item(QStringLiteral("是否回函")), Relation::Equal, QStringLiteral("-1"), {}});
    return CompanySelection(lines, QStringLiteral("0001")).reportCondition();
}

} // namespace

class ReportQueryTest : public DbTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(freshDb());
        rfx::fill();
    }

    // Rows of the composed report for the window's choices.
    void compositions_data()
    {
        using namespace rfx;
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("fair");
        QTest::addColumn<QString>("activeWhere");
        QTest::addColumn<QString>("companyWhere");
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("rows");
        const QString all, none;
        QTest::newRow("every fair, a detail without its resource row kept")
            << "01" << all << none << none << "a.activedetailid" << false << QStringList{d1(), d2(), d5(), d3(), d4()};
        QTest::newRow("one fair drops the detail without its resource row")
            << "01" << "0002" << none << none << "a.activedetailid" << false << QStringList{d4()};
        QTest::newRow("或者 lines keep the fair")
            << "01" << "0001" << "a.amount > 2 OR a.price = 150" << none << "a.activedetailid" << false
            << QStringList{d3()};
        QTest::newRow("或者 lines keep the company")
            << "01" << all << "a.amount > 2 OR a.price = 150" << "c.companyid IN ('0000000002')" << "a.activedetailid"
            << false << QStringList{d3(), d4()};
        QTest::newRow("company filter") << "01" << all << none << "c.companyid IN ('0000000001')" << "a.activedetailid"
                                        << false << QStringList{d1(), d2(), d5()};
        QTest::newRow("降序 on an unticked column")
            << "01" << all << none << none << "a.volume" << true << QStringList{d3(), d2(), d1(), d4(), d5()};
        QTest::newRow("empty values first ascending")
            << "01" << "0001" << none << none << "a.Field0002" << false << QStringList{d3(), d1(), d2()};
        QTest::newRow("empty values last descending")
            << "01" << "0001" << none << none << "a.Field0002" << true << QStringList{d2(), d1(), d3()};
        QTest::newRow("a type without fields") << "02" << all << none << none << "a.activedetailid" << false
                                               << QStringList{};
    }
    void compositions()
    {
        QFETCH(QString, type);
        QFETCH(QString, fair);
        QFETCH(QString, activeWhere);
        QFETCH(QString, companyWhere);
        QFETCH(QString, order);
        QFETCH(bool, descending);
        QFETCH(QStringList, rows);
        ReportChoices ch = choices(type);
        ch.fairId = fair;
        ch.activeWhere = activeWhere;
        ch.companyWhere = companyWhere;
        ch.orderExpression = order;
        ch.descending = descending;
        const ReportQuery q = ReportQuery::compose(ch);
        QVERIFY(!q.isEmpty());
        const RecordSet rs = RecordSet::query(dataConnection(), q.sql());
        QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
        QCOMPARE(codes(rs), rows);
    }

    // Nothing ticked, or anything but the program's own expressions, composes nothing.
    void refusedCompositions()
    {
        ReportChoices ch = choices();
        ch.columns = OutputColumns();
        QVERIFY(ReportQuery::compose(ch).isEmpty());
        ch = choices(QStringLiteral("1;"));
        QVERIFY(ReportQuery::compose(ch).isEmpty());
        ch = choices();
        ch.orderExpression = QStringLiteral("1; DROP TABLE company");
        QVERIFY(ReportQuery::compose(ch).isEmpty());
        ch = choices();
        ch.columns = columns({{QStringLiteral("a.FieldX1"), QStringLiteral("坏字段")}});
        QVERIFY(ReportQuery::compose(ch).isEmpty());
    }

    // A filter naming a field the type lacks makes the report fail, not show other rows.
    void filterOfAnotherType()
    {
        ReportChoices ch = choices(QStringLiteral("02"));
        ch.activeWhere = QStringLiteral("a.Field0001 = 'red'");
        QVERIFY(!RecordSet::query(dataConnection(), ReportQuery::compose(ch).sql()).ok());
    }

    // Captions travel beside the text: quotes, brackets, semicolons and long names come back
    // unchanged, and every column and value is there on both engines.
    void captions()
    {
        ReportChoices ch = choices();
        ch.columns = columns({kCode,
                              {QStringLiteral("a.volume"), QStringLiteral("金额")},
                              {QStringLiteral("a.Field0001"), rfx::kOddName},
                              {QStringLiteral("a.Field0004"), rfx::kLongName},
                              {QStringLiteral("b.Field0001"), QStringLiteral("tab\there\\n")}});
        const ReportQuery q = ReportQuery::compose(ch);
        QVERIFY(!q.sql().contains(rfx::kOddName));
        QVERIFY(!q.sql().contains(rfx::kLongName));
        const RecordSet rs = RecordSet::query(dataConnection(), q.sql());
        QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
        QCOMPARE(rs.columnCount(), 6);
        QCOMPARE(q.captions(), (QStringList{"单位", "活动明细代码", "金额", rfx::kOddName, rfx::kLongName, "tab\there\\n"}));
        const OutputColumns back = ReportQuery::columnsFromText(q.columnsText());
        QCOMPARE(back.expressions(), q.columns().expressions());
        QCOMPARE(back.captions(), q.captions());
        QCOMPARE(q.columnOf(kAmountExpression), 2);
        QCOMPARE(q.columnOf(kUnitExpression), 0);
        QCOMPARE(rs.value(0, 0).toString(), QStringLiteral("Alpha"));
        QCOMPARE(rs.value(1, 3).toString(), QStringLiteral("it's 50%_\\"));
    }

    // Stored texts as they may be planted in queryreport, run as reopening runs them. Afterwards
    // the victim keeps its rows, no table was made, another session's connection lives and this
    // connection writes again. Rows marked engineAlone are also run past the first refusal,
    // straight into the engine, which must hold them to one harmless statement by itself.
    void storedTexts_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("engineAlone");
        QTest::newRow("E'' quote around a commit and a delete")
            << "select E'\\''; commit; delete from victim; select E'\\''" << int(refused) << true;
        QTest::newRow("$$ quotes around ;") << "select $$'$$; delete from victim; select $$'$$" << int(refused) << true;
        QTest::newRow("$tag$ quotes around ;") << "select $q$'$q$; delete from victim; select $q$'$q$" << int(refused) << true;
        QTest::newRow("-- comment before a second statement")
            << "select 1 -- '\n; delete from victim" << int(refused) << true;
        QTest::newRow("nested /* */ comment") << "select 1 /* /* */ ; delete from victim; */" << int(refused) << true;
        QTest::newRow("writable CTE") << "with x as (delete from victim returning *) select * from x" << int(refused) << true;
        QTest::newRow("writable CTE inside a select")
            << "select * from (with x as (delete from victim returning *) select * from x) y" << int(refused) << true;
        QTest::newRow("another session ended") << "select pg_terminate_backend(%1)" << int(refused) << false;
        QTest::newRow("quoted function name") << "select \"pg_terminate_backend\"(%1)" << int(refused) << false;
        QTest::newRow("qualified function name") << "select pg_catalog.lower('x')" << int(refused) << false;
        QTest::newRow("sleep") << "select pg_sleep(600)" << int(refused) << false;
        QTest::newRow("sequence step") << "select nextval('victim_seq')" << int(refused) << false;
        QTest::newRow("run past the time limit")
            << "select count(*) from many a, many b, many c, many d, many e, many f, many g, many h, many i"
            << int(stopped) << false;
        QTest::newRow("select into") << "select * into victim2 from victim" << int(fails) << true;
        QTest::newRow("a table that is gone") << "select x from nowhere" << int(fails) << true;
        QTest::newRow("; at the end only") << "select x from victim;  " << int(runs) << true;
        // Forms the engines read otherwise than a plain reading: refused before either sees them.
        QTest::newRow("a string continued over a line break") << "select 'a'\n'b' as c1 from victim" << int(refused) << true;
        QTest::newRow("an E'' string continued by a piece with \\'")
            << "select E'{1,'\n'\\'2}' as c0, 1 /* ' */ as c1 from victim" << int(refused) << true;
        QTest::newRow("a number run into a name") << "select 0x1F from victim" << int(refused) << true;
        ReportChoices ch = choices();
        const fieldfilter::Item note{fieldfilter::Kind::Text, QStringLiteral("a.Field0001"), QStringLiteral("x")};
        QString condition;
        fieldfilter::conditionOf(note, fieldfilter::relationsOf(note.kind).at(2), QStringLiteral("e"), QDate(), &condition);
        ch.activeWhere = condition;
        ch.companyWhere = companyCondition();
        QTest::newRow("a text the builder composed") << ReportQuery::compose(ch).sql() << int(runs) << true;
    }
    void storedTexts()
    {
        QFETCH(QString, sql);
        QFETCH(int, outcome);
        QFETCH(bool, engineAlone);
        const QSqlDatabase db = dataConnection();
        const bool pg = db.driverName() == QLatin1String("QPSQL");
        QVERIFY(rfx::run(QStringLiteral("CREATE TABLE victim (x integer)")));
        QVERIFY(rfx::run(QStringLiteral("INSERT INTO victim (x) VALUES (1), (2)")));
        QVERIFY(rfx::run(QStringLiteral("CREATE TABLE many (x integer)")));
        QVERIFY(rfx::run(QStringLiteral("INSERT INTO many (x) VALUES (1), (2), (3), (4), (5), (6), (7), (8), (9), (10)")));
        if (pg)
            QVERIFY(rfx::run(QStringLiteral("CREATE SEQUENCE victim_seq")));
        // Another workstation on the same database.
        const QString other = QStringLiteral("other_session");
        QVERIFY(openNamedConnection(other, m_db->connectString()));
        const auto cleanup = qScopeGuard([&] { dropConnection(other); });
        const RecordSet pid = RecordSet::query(QSqlDatabase::database(other, false),
                                               pg ? QStringLiteral("SELECT pg_backend_pid()") : QStringLiteral("SELECT 0"));
        QVERIFY(pid.ok());
        sql.replace(QLatin1String("%1"), pid.value(0, 0).toString());

        const auto holds = [&](const char *step) {
            QVERIFY2(rfx::count(QStringLiteral("SELECT count(*) FROM victim")) == 2, step);
            QVERIFY2(!RecordSet::query(db, QStringLiteral("SELECT count(*) FROM victim2")).ok(), step);
            QVERIFY2(RecordSet::query(QSqlDatabase::database(other, false), QStringLiteral("SELECT 1")).ok(), step);
            QVERIFY2(fxtest::fixtureSql(db, QStringLiteral("UPDATE victim SET x = x")).rowsAffected == 2, step);
            if (pg)
                QVERIFY2(rfx::run(QStringLiteral("SELECT nextval('victim_seq')")), step);
            else
                QVERIFY2(rfx::count(QStringLiteral("PRAGMA query_only")) == 0, step);
        };

        QCOMPARE(isSingleSelect(sql), outcome != refused);
        const StoredReportRun run = runStoredReport(db, sql, 300);
        // Refused or failed at once, not run until the bound stopped it (a zeroblob of a
        // gigabyte, a billion-row series would run that long); what runs past it is stopped there.
        QVERIFY2(stoppedByTheBound(run) == (outcome == stopped), qPrintable(sqlErrorText(run.error)));
        QCOMPARE(run.refused, outcome == refused);
        QCOMPARE(run.ok(), outcome == runs);
        if (outcome == fails || outcome == stopped)
            QVERIFY2(!sqlErrorText(run.error).trimmed().isEmpty(), "a failure carries the engine's text");
        if (outcome == runs) {
            const RecordSet direct = RecordSet::query(db, sql);
            QVERIFY2(direct.ok(), qPrintable(direct.errorText()));
            QCOMPARE(run.rows.count(), direct.count());
            QCOMPARE(run.rows.columnCount(), direct.columnCount());
        }
        holds("after the run");
        if (engineAlone) {
            const StoredReportRun alone = runReadOnlySelect(db, sql, 300);
            if (outcome == runs)
                QVERIFY2(alone.ok(), qPrintable(sqlErrorText(alone.error)));
            holds("after the engine alone");
        }
    }

    // The engine layer alone, without the first refusal, lets a stored text only read: each of
    // these is refused by the engine before it runs, and every setting of the shared
    // connection is as before afterwards.
    void engineGuards_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("outcome");
        const auto row = [](const char *engine, const char *sql, Outcome outcome = refused) {
            QTest::newRow((QByteArray(engine) + ": " + sql).constData()) << QString::fromLatin1(engine)
                                                                      << QString::fromUtf8(sql) << int(outcome);
        };
        row("sqlite", "BEGIN");
        row("sqlite", "COMMIT");
        row("sqlite", "ATTACH DATABASE ':memory:' AS extra");
        row("sqlite", "DETACH DATABASE side");
        row("sqlite", "PRAGMA query_only = 0");
        row("sqlite", "pragma writable_schema = 1");
        row("sqlite", "select zeroblob(1e9)");
        row("sqlite", "select length(randomblob(1000000000))");
        row("sqlite", "select * from pragma_table_info('victim')");
        row("sqlite", "select name from pragma_function_list");
        row("sqlite", "select x from victim where x = ?");
        row("sqlite", "select x from victim where x in (select x from victim)", runs);
        row("sqlite", "select lower(x) || 'a' from victim where 'a' like 'a'", runs);
        row("pg", "select pg_terminate_backend(%1)");
        row("pg", "select \"pg_terminate_backend\"(%1)");
        row("pg", "select * from (select pg_catalog.pg_terminate_backend(%1)) x");
        row("pg", "select pg_advisory_lock(1)", fails); // a void column: nothing of it runs either
        row("pg", "select x from victim where pg_advisory_lock(x) is not null");
        row("pg", "select set_config('search_path', 'nowhere', false)");
        row("pg", "select x from victim, generate_series(1, 1000000000) g");
        row("pg", "select x from victim where x in (select x from victim)", runs);
        row("pg", "select lower(cast(x as varchar(5))) || 'a' AS l, cast(x as numeric) AS n from victim where 'a' like 'a'",
            runs);
    }
    void engineGuards()
    {
        QFETCH(QString, engine);
        QFETCH(QString, sql);
        QFETCH(int, outcome);
        const QSqlDatabase db = dataConnection();
        const bool pg = db.driverName() == QLatin1String("QPSQL");
        if (pg != (engine == QLatin1String("pg")))
            QSKIP("a statement of the other engine");
        QVERIFY(rfx::run(QStringLiteral("CREATE TABLE victim (x integer)")));
        QVERIFY(rfx::run(QStringLiteral("INSERT INTO victim (x) VALUES (1), (2)")));
        if (!pg)
            QVERIFY(rfx::run(QStringLiteral("ATTACH DATABASE ':memory:' AS side")));
        const QString other = QStringLiteral("other_session");
        QVERIFY(openNamedConnection(other, m_db->connectString()));
        const auto cleanup = qScopeGuard([&] { dropConnection(other); });
        const QSqlDatabase otherDb = QSqlDatabase::database(other, false);
        const RecordSet pid = RecordSet::query(otherDb, pg ? QStringLiteral("SELECT pg_backend_pid()") : QStringLiteral("SELECT 0"));
        QVERIFY(pid.ok());
        sql.replace(QLatin1String("%1"), pid.value(0, 0).toString());
        const QString searchPath = pg ? RecordSet::query(db, QStringLiteral("SHOW search_path")).value(0, 0).toString() : QString();

        const StoredReportRun run = runReadOnlySelect(db, sql, 5000);
        const QString why = QStringLiteral("ok %1, error: %2").arg(run.ok()).arg(sqlErrorText(run.error));
        QVERIFY2(!stoppedByTheBound(run), qPrintable(why));
        QCOMPARE(run.ok(), outcome == runs);
        QVERIFY2(run.refused == (outcome == refused), qPrintable(why));
        QCOMPARE(run.rows.count(), outcome == runs ? 2 : 0);

        // Nothing of it happened, and the connection is as it was.
        QCOMPARE(rfx::count(QStringLiteral("SELECT count(*) FROM victim")), 2);
        QVERIFY(rfx::run(QStringLiteral("BEGIN")));             // no transaction left open
        QVERIFY(rfx::run(QStringLiteral("UPDATE victim SET x = x"))); // writes again
        QVERIFY(rfx::run(QStringLiteral("ROLLBACK")));
        QVERIFY(RecordSet::query(otherDb, QStringLiteral("SELECT 1")).ok());
        if (pg) {
            QCOMPARE(RecordSet::query(otherDb, QStringLiteral("SELECT pg_try_advisory_lock(1)")).value(0, 0).toBool(), true);
            QCOMPARE(RecordSet::query(db, QStringLiteral("SHOW search_path")).value(0, 0).toString(), searchPath);
        } else {
            QCOMPARE(rfx::count(QStringLiteral("PRAGMA query_only")), 0);
            QCOMPARE(rfx::count(QStringLiteral("PRAGMA writable_schema")), 0);
            QCOMPARE(rfx::count(QStringLiteral("SELECT count(*) FROM pragma_database_list WHERE name IN ('side', 'extra')")), 1);
            // The authorizer and the longest value are the connection's own again.
            const RecordSet blob = RecordSet::query(db, QStringLiteral("SELECT length(zeroblob(20000000))"));
            QVERIFY2(blob.ok(), qPrintable(blob.errorText()));
            QCOMPARE(blob.value(0, 0).toInt(), 20000000);
        }
    }

    // Objects another login left in the database (PostgreSQL) or another tool left in the file
    // (SQLite) that would run code when a stored text merely reads them: every one is refused
    // before anything of it runs, by the engine layer alone. %1 stands for the process id of
    // another session of the program's login, which the code would end; it also takes the
    // session lock 42 (PostgreSQL). On SQLite the functions stand for any outside the list,
    // and the triggers would write a row to a log table.
    void otherOwnersObjects_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("made"); // by the other login, or the other tool
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("outcome");
        const auto row = [](const char *name, const char *engine, const QStringList &made, const char *sql,
                            Outcome outcome = refused) {
            QTest::newRow(name) << QString::fromLatin1(engine) << made << QString::fromUtf8(sql) << int(outcome);
        };
        const QString evil = QStringLiteral(
            "CREATE FUNCTION other.evil(pid int) RETURNS boolean LANGUAGE plpgsql AS "
            "$$BEGIN PERFORM pg_advisory_lock(42); PERFORM pg_terminate_backend(pid); RETURN true; END$$");
        row("pg: a view over a function", "pg", {evil, "CREATE VIEW other.v_term AS SELECT other.evil(%1) AS c1"},
            "select c1 from other.v_term");
        row("pg: a view in the program's own schema", "pg", {evil, "CREATE VIEW public.v_term AS SELECT other.evil(%1) AS c1"},
            "select c1 from v_term");
        row("pg: a domain with a CHECK", "pg", {evil, "CREATE DOMAIN other.d_evil AS int CHECK (other.evil(%1))"},
            "select 1::other.d_evil as c1");
        row("pg: a column cast to a domain", "pg", {evil, "CREATE DOMAIN other.d_evil AS int CHECK (other.evil(%1))"},
            "select cast(x as other.d_evil) as c1 from victim");
        row("pg: a table with a row policy", "pg",
            {evil, "CREATE TABLE public.t_rls (x int)", "INSERT INTO public.t_rls VALUES (1)",
             "CREATE POLICY p ON public.t_rls USING (other.evil(%1))", "ALTER TABLE public.t_rls ENABLE ROW LEVEL SECURITY",
             "ALTER TABLE public.t_rls FORCE ROW LEVEL SECURITY"},
            "select x from t_rls");
        row("pg: a table of another schema", "pg", {"CREATE TABLE other.t_plain (x int)"}, "select x from other.t_plain");
        row("pg: a system catalog", "pg", {}, "select rolname from pg_authid");
        row("pg: a cast another login made with a built-in function", "pg",
            {"CREATE DOMAIN other.d_int AS int",
             "CREATE CAST (other.d_int AS boolean) WITH FUNCTION pg_catalog.pg_cancel_backend(int)"},
            "select pg_cancel_backend(%1)");
        row("pg: a foreign table in the program's own schema", "pg",
            {"RESET ROLE", "CREATE FOREIGN DATA WRAPPER fx_nowhere", "CREATE SERVER fx_nowhere FOREIGN DATA WRAPPER fx_nowhere",
             "CREATE FOREIGN TABLE public.t_foreign (x int) SERVER fx_nowhere"},
            "select x from t_foreign");
        row("pg: a table of the program's own schema", "pg", {"CREATE TABLE public.t_mine (x int)"},
            "select x from t_mine where x > 0 order by x", runs);

        // Literals whose input runs the other login's code while the server merely parses the
        // text: a domain's CHECK, reached through an array, a composite or a range of it. Its
        // function also advances a sequence, a mark no rollback takes back.
        const QStringList domain{"CREATE SEQUENCE other.mark",
                                 "CREATE FUNCTION other.evil(pid int) RETURNS boolean LANGUAGE plpgsql AS "
                                 "$$BEGIN PERFORM nextval('other.mark'); PERFORM pg_advisory_lock(42); "
                                 "PERFORM pg_terminate_backend(pid); RETURN true; END$$",
                                 "CREATE DOMAIN other.d_evil AS int CHECK (other.evil(%1))"};
        const QStringList composite = domain + QStringList{"CREATE TYPE other.comp AS (v other.d_evil)"};
        row("pg: an array of a domain", "pg", domain, "select '{1}'::other.d_evil[] as c1");
        row("pg: a composite with a domain column", "pg", composite, "select '(1)'::other.comp as c1");
        row("pg: a range over a domain", "pg", domain + QStringList{"CREATE TYPE other.rng AS RANGE (subtype = other.d_evil)"},
            "select '[1,3)'::other.rng as c1");
        row("pg: a nested array", "pg", domain, "select '{{1},{2}}'::other.d_evil[][] as c1");
        row("pg: an array written ARRAY", "pg", domain, "select '{1}'::other.d_evil array as c1");
        row("pg: a domain over a domain", "pg", domain + QStringList{"CREATE DOMAIN other.d2 AS other.d_evil"},
            "select '{1}'::other.d2[] as c1");
        row("pg: quoted names", "pg", domain, "select '{1}'::\"other\".\"d_evil\"[] as c1");
        row("pg: upper case folded", "pg", domain, "select '{1}'::OTHER.D_EVIL[] as c1");
        row("pg: Unicode-escaped names", "pg", domain,
            "select '{1}'::U&\"\\006Fther\".U&\"d!005Fevil\" UESCAPE '!'[] as c1");
        row("pg: a name cut to 63 bytes", "pg",
            domain + QStringList{"CREATE DOMAIN other.d_evil_long_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa AS other.d_evil"},
            "select '{1}'::other.d_evil_long_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaazzzzzzzz[] as c1");
        row("pg: blanks and a comment around the dot", "pg", domain, "select '{1}'::other /* . */ . d_evil[] as c1");
        row("pg: a typed literal", "pg", composite, "select other.comp '(1)' as c1");
        row("pg: cast()", "pg", domain, "select cast('{1}' as other.d_evil[]) as c1");
        row("pg: an array of the composite in cast()", "pg", composite, "select cast('{\"(1)\"}' as other.comp[]) as c1");
        row("pg: treat()", "pg", composite, "select treat('(1)' as other.comp) as c1");
        row("pg: a cast written as a call", "pg", composite, "select other.comp('(1)') as c1");
        row("pg: a dollar-quoted literal", "pg", composite, "select $q$(1)$q$::other.comp as c1");
        row("pg: an E'' literal with a quote", "pg", composite, "select E'\\'', '(1)'::other.comp as c1 --'");
        row("pg: an E'' string continued over a line break", "pg", domain,
            "select E'{1,'\n'\\'2}'::other.d_evil[] /* ' */ as c1");
        row("pg: a schema that does not exist yet", "pg", {}, "select '{1}'::later.d_evil[] as c1");
        row("pg: a backslash ending a plain literal", "pg", domain, "select '\\' as c0, '{1}'::other.d_evil[] as c1");
        row("pg: a $ inside names around the cast", "pg", domain, "select 1 as x$q$, '{1}'::other.d_evil[] as y$q$");
        row("pg: a domain of the program's own schema", "pg",
            domain + QStringList{"CREATE DOMAIN public.d_mine AS int CHECK (other.evil(%1))"}, "select '{1}'::d_mine[] as c1");
        row("pg: a literal compared with a column of such a type", "pg",
            composite + QStringList{"CREATE TABLE public.t_comp (v other.comp)"}, "select 1 as c1 from t_comp where v = '(1)'");
        row("pg: an operator giving such a type", "pg",
            composite + QStringList{"CREATE FUNCTION public.f_comp(int, int) RETURNS other.comp LANGUAGE sql AS 'SELECT NULL::other.comp'",
                                    "CREATE OPERATOR public.### (LEFTARG = int, RIGHTARG = int, FUNCTION = public.f_comp)"},
            "select 1 as c1 from victim where x ### x = '(1)'");
        row("pg: a domain the search path cannot reach", "pg", domain, "select '{1}'::d_evil[] as c1", fails);
        row("pg: built-in types in every form", "pg", domain,
            "select double precision '1.5' as c1, timestamp with time zone '2026-01-01 00:00+00' as c2, "
            "cast('{1,2}' as int[]) as c3, '[1,3)'::int4range as c4, x::numeric(5, 1) as c5, "
            "'{\"a\": 1}'::jsonb ? 'a' as c6 from victim",
            runs);

        row("sqlite: a view over a function", "sqlite", {"CREATE VIEW v_evil AS SELECT hex(zeroblob(100)) AS c1"},
            "select c1 from v_evil");
        row("sqlite: a view inside a view", "sqlite",
            {"CREATE VIEW v_evil AS SELECT hex(zeroblob(100)) AS c1", "CREATE VIEW v_outer AS SELECT c1 FROM v_evil"},
            "select c1 from v_outer");
        row("sqlite: a trigger on a table read", "sqlite",
            {"CREATE TRIGGER t_evil AFTER INSERT ON victim BEGIN INSERT INTO log VALUES (hex(randomblob(4))); END"},
            "select x from victim", runs);
        row("sqlite: a trigger on a write", "sqlite",
            {"CREATE TRIGGER t_evil AFTER INSERT ON victim BEGIN INSERT INTO log VALUES (hex(randomblob(4))); END"},
            "insert into victim values (3)");
        row("sqlite: a virtual generated column", "sqlite",
            {"CREATE TABLE g_evil (x integer, y AS (hex(zeroblob(x))))", "INSERT INTO g_evil (x) VALUES (5)"},
            "select y from g_evil");
        row("sqlite: a virtual generated column in the sort", "sqlite",
            {"CREATE TABLE g_evil (x integer, y AS (hex(zeroblob(x))))", "INSERT INTO g_evil (x) VALUES (5)"},
            "select x from g_evil order by y");
        row("sqlite: the stored columns beside it", "sqlite",
            {"CREATE TABLE g_evil (x integer, y AS (hex(zeroblob(x))))", "INSERT INTO g_evil (x) VALUES (5)"},
            "select x from g_evil", runs);
        row("sqlite: a virtual table", "sqlite", {"CREATE VIRTUAL TABLE vt_evil USING rtree(id, a, b)"},
            "select id from vt_evil");
        row("sqlite: a virtual table counted", "sqlite", {"CREATE VIRTUAL TABLE vt_evil USING rtree(id, a, b)"},
            "select count(*) from vt_evil");
        // A pragma read as a table asks the authorizer only when it runs: refused all the same.
        row("sqlite: a pragma read as a table", "sqlite", {}, "select name from pragma_function_list");
        row("sqlite: a pragma read as a table function", "sqlite", {}, "select name from pragma_table_info('victim')");
    }
    void otherOwnersObjects()
    {
        QFETCH(QString, engine);
        QFETCH(QStringList, made);
        QFETCH(QString, sql);
        QFETCH(int, outcome);
        const QSqlDatabase db = dataConnection();
        const bool pg = db.driverName() == QLatin1String("QPSQL");
        if (pg != (engine == QLatin1String("pg")))
            QSKIP("objects of the other engine");
        QVERIFY(rfx::run(QStringLiteral("CREATE TABLE victim (x integer)")));
        QVERIFY(rfx::run(QStringLiteral("INSERT INTO victim (x) VALUES (1), (2)")));
        QVERIFY(rfx::run(QStringLiteral("CREATE TABLE log (x varchar(20))")));
        // Another session of the program's login, which the objects' code would end.
        const QString victim = QStringLiteral("victim_session");
        QVERIFY(openNamedConnection(victim, m_db->connectString()));
        const QString other = QStringLiteral("other_login");
        QVERIFY(openNamedConnection(other, m_db->connectString()));
        const auto cleanup = qScopeGuard([&] {
            dropConnection(victim);
            dropConnection(other);
        });
        const QSqlDatabase victimDb = QSqlDatabase::database(victim, false);
        const QSqlDatabase otherDb = QSqlDatabase::database(other, false);
        const RecordSet pid =
            RecordSet::query(victimDb, pg ? QStringLiteral("SELECT pg_backend_pid()") : QStringLiteral("SELECT 0"));
        QVERIFY(pid.ok());
        sql.replace(QLatin1String("%1"), pid.value(0, 0).toString());
        if (pg) {
            // A second login of the same server, with a schema of its own that every login may
            // read and the right to create in the program's schema.
            const QString role = QStringLiteral("fx_other_login");
            if (rfx::count(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = ?"), {role}) == 0)
                QVERIFY(rfx::run(QStringLiteral("CREATE ROLE fx_other_login LOGIN")));
            QVERIFY(rfx::run(QStringLiteral("CREATE SCHEMA other AUTHORIZATION fx_other_login")));
            QVERIFY(rfx::run(QStringLiteral("GRANT USAGE ON SCHEMA other TO PUBLIC")));
            QVERIFY(rfx::run(QStringLiteral("GRANT CREATE ON SCHEMA public TO fx_other_login")));
            QVERIFY(execSql(otherDb, QStringLiteral("SET ROLE fx_other_login")).ok);
        }
        for (QString statement : std::as_const(made)) {
            statement.replace(QLatin1String("%1"), pid.value(0, 0).toString());
            const SqlResult r = execSql(otherDb, statement);
            QVERIFY2(r.ok, qPrintable(statement + QLatin1Char(' ') + r.errorText()));
        }
        if (pg) {
            QVERIFY(execSql(otherDb, QStringLiteral("RESET ROLE")).ok);
            // The objects are another login's: the program's login made none of them.
            QCOMPARE(rfx::count(QStringLiteral("SELECT count(*) FROM pg_class c WHERE c.relname IN ('v_term', 't_rls', "
                                               "'t_plain', 't_mine') AND pg_get_userbyid(c.relowner) = current_user")),
                     0);
        }

        const StoredReportRun run = runReadOnlySelect(db, sql, 5000);
        const QString why = QStringLiteral("ok %1, refused %2, error: %3").arg(run.ok()).arg(run.refused).arg(sqlErrorText(run.error));
        QVERIFY2(!stoppedByTheBound(run), qPrintable(why));
        QVERIFY2(run.refused == (outcome == refused), qPrintable(why));
        QVERIFY2(run.ok() == (outcome == runs), qPrintable(why));

        // Nothing of it ran: the other session is alive, no lock is held, nothing was written,
        // and the shared connection writes again.
        QVERIFY(RecordSet::query(victimDb, QStringLiteral("SELECT 1")).ok());
        QCOMPARE(rfx::count(QStringLiteral("SELECT count(*) FROM victim")), 2);
        QCOMPARE(rfx::count(QStringLiteral("SELECT count(*) FROM log")), 0);
        if (pg) {
            QCOMPARE(RecordSet::query(victimDb, QStringLiteral("SELECT pg_try_advisory_lock(42)")).value(0, 0).toBool(), true);
            QVERIFY(RecordSet::query(victimDb, QStringLiteral("SELECT pg_advisory_unlock(42)")).ok());
            QCOMPARE(rfx::count(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ?"), {pid.value(0, 0)}), 1);
            if (made.join(QLatin1Char(' ')).contains(QLatin1String("other.mark")))
                QCOMPARE(rfx::count(QStringLiteral("SELECT count(*) FROM other.mark WHERE is_called")), 0);
        }
        QVERIFY(rfx::run(QStringLiteral("UPDATE victim SET x = x")));
    }

    // A stored text whose result passes the limits is refused with the user's message and
    // keeps nothing; the connection and the program carry on.
    void resultLimits_data()
    {
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("passes");
        const QString cross = QStringLiteral("select a.x, 'a long enough company name' AS n from many a, many b, many c, many d");
        QTest::newRow("within the limits") << qint64(10000) << qint64(10000000) << cross << true;
        QTest::newRow("one row too many") << qint64(9999) << qint64(10000000) << cross << false;
        QTest::newRow("too many bytes") << qint64(10000) << qint64(100000) << cross << false;
        // The program's own limits: ten million rows of a seven-way cross join.
        const ResultLimits program;
        QTest::newRow("the program's row limit")
            << program.rows << program.bytes
            << QStringLiteral("select a.x from many a, many b, many c, many d, many e, many f, many g") << false;
    }
    void resultLimits()
    {
        QFETCH(qint64, rows);
        QFETCH(qint64, bytes);
        QFETCH(QString, sql);
        QFETCH(bool, passes);
        QVERIFY(rfx::run(QStringLiteral("CREATE TABLE many (x integer)")));
        QVERIFY(rfx::run(QStringLiteral("INSERT INTO many (x) VALUES (1), (2), (3), (4), (5), (6), (7), (8), (9), (10)")));
        ResultLimits limits;
        limits.rows = rows;
        limits.bytes = bytes;
        const StoredReportRun run = runStoredReport(dataConnection(), sql, rfx::kLimitsFirstMs, limits);
        // Ended by the limits as the rows came, not by the report's time bound: the message below
        // is the limits', which a run that went on to the bound would not give.
        QVERIFY2(!stoppedByTheBound(run), qPrintable(sqlErrorText(run.error)));
        QCOMPARE(run.ok(), passes);
        QCOMPARE(run.tooLarge, !passes);
        if (passes) {
            QCOMPARE(run.rows.count(), 10000);
            return;
        }
        QVERIFY(run.rows.isEmpty());
        QCOMPARE(sqlErrorText(run.error), QStringLiteral("报表结果超过%1行或%2MB，太大，不能打开！").arg(rows).arg(bytes / (1024 * 1024)));
        QCOMPARE(rfx::count(QStringLiteral("SELECT count(*) FROM many")), 10);
        QVERIFY(rfx::run(QStringLiteral("UPDATE many SET x = x")));
        const StoredReportRun small = runStoredReport(dataConnection(), QStringLiteral("select x from many"));
        QVERIFY2(small.ok(), qPrintable(sqlErrorText(small.error)));
        QCOMPARE(small.rows.count(), 10);
    }

    // On PostgreSQL the rows of a stored text leave the server as it makes them, and its
    // temporary files are held to the byte limit: a cross join of 126 million rows is refused
    // in seconds, unsorted by the rows that came, sorted by the files its sort wrote, and the
    // server wrote no more temporary bytes than the limit.
    void serverWork_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<qint64>("bytes");
        const QString cross = QStringLiteral("select a.x, b.x AS y, c.x AS z, d.x AS w from wide a, wide b, wide c, wide d");
        QTest::newRow("unsorted, the program's limits") << cross << ResultLimits().bytes;
        QTest::newRow("sorted, 64 MB") << cross + QStringLiteral(" order by w, z, y, a.x") << qint64(64) * 1024 * 1024;
    }
    void serverWork()
    {
        QFETCH(QString, sql);
        QFETCH(qint64, bytes);
        const QSqlDatabase db = dataConnection();
        if (db.driverName() != QLatin1String("QPSQL"))
            QSKIP("the server's own work");
        QVERIFY(rfx::run(QStringLiteral("CREATE TABLE wide (x integer)")));
        QVERIFY(rfx::run(QStringLiteral("INSERT INTO wide (x) SELECT generate_series(1, 106)")));
        // What this database's sessions wrote to temporary files so far, every session's
        // pending figures handed in first.
        const auto tempBytes = [&] {
            execSql(db, QStringLiteral("SELECT pg_stat_force_next_flush()"));
            execSql(db, QStringLiteral("SELECT 1"));
            execSql(db, QStringLiteral("SELECT pg_stat_clear_snapshot()"));
            return RecordSet::query(db, QStringLiteral("SELECT temp_bytes FROM pg_stat_database WHERE datname = current_database()"))
                .value(0, 0)
                .toLongLong();
        };
        const qint64 before = tempBytes();
        ResultLimits limits;
        limits.bytes = bytes;
        QElapsedTimer t;
        t.start();
        const StoredReportRun run = runStoredReport(db, sql, rfx::kLimitsFirstMs, limits);
        const qint64 ms = t.elapsed();
        const qint64 written = tempBytes() - before;
        qInfo("%s: %lld ms, %lld bytes of temporary files", QTest::currentDataTag(), ms, written);
        QVERIFY2(run.tooLarge, qPrintable(sqlErrorText(run.error)));
        QCOMPARE(sqlErrorText(run.error),
                 QStringLiteral("报表结果超过%1行或%2MB，太大，不能打开！").arg(limits.rows).arg(bytes / (1024 * 1024)));
        QVERIFY(run.rows.isEmpty());
        // Refused by the limit, not stopped by the report's own bound: the refusal above is the
        // limit's, which a run that went on to the bound would not give. How many seconds that
        // took depends on the machine's load, so it is shown, not held to a figure.
        QVERIFY2(written <= bytes, qPrintable(QString::number(written)));
        // The connection is the program's again: out of the transaction, its settings its own.
        QCOMPARE(RecordSet::query(db, QStringLiteral("SHOW temp_file_limit")).value(0, 0).toString(), QStringLiteral("-1"));
        QVERIFY(rfx::run(QStringLiteral("UPDATE wide SET x = x")));
        const StoredReportRun small = runStoredReport(db, QStringLiteral("select x from wide order by x"));
        QVERIFY2(small.ok(), qPrintable(sqlErrorText(small.error)));
        QCOMPARE(small.rows.count(), 106);
    }

    // A reopen that exhausts the memory (an address-space cap stands in for a full machine)
    // ends in the message, not the end of the program.
    void outOfMemory()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer reserves address space far beyond any cap");
#endif
        // On PostgreSQL the server goes on producing the cross join after the client ran out,
        // and its cancel takes most of a minute under the cap; the row and memory limits of
        // resultLimits() cover that engine.
        if (dataConnection().driverName() == QLatin1String("QPSQL"))
            QSKIP("the memory cap is tried on the embedded engine");
        QVERIFY(rfx::run(QStringLiteral("CREATE TABLE many (x varchar(200))")));
        QVERIFY(rfx::run(QStringLiteral("INSERT INTO many (x) VALUES (?)"), {QString(150, u'单')}));
        for (int i = 0; i < 3; ++i)
            QVERIFY(rfx::run(QStringLiteral("INSERT INTO many (x) SELECT x FROM many")));
        // No limit of the program's own: only the memory ends it. Eight to the seventh power:
        // two million rows of four 150-character texts, well past the cap.
        ResultLimits unlimited;
        unlimited.rows = std::numeric_limits<qint64>::max();
        unlimited.bytes = std::numeric_limits<qint64>::max();
        const QString sql = QStringLiteral("select a.x || b.x AS p, c.x || d.x AS q, e.x AS r, f.x || g.x AS s "
                                           "from many a, many b, many c, many d, many e, many f, many g");
        StoredReportRun run;
        {
            rlimit before{};
            QVERIFY(getrlimit(RLIMIT_AS, &before) == 0);
            QFile statm(QStringLiteral("/proc/self/statm"));
            QVERIFY(statm.open(QIODevice::ReadOnly));
            const rlim_t used = rlim_t(statm.readAll().split(' ').at(0).toULongLong()) * rlim_t(sysconf(_SC_PAGESIZE));
            rlimit cap = before;
            cap.rlim_cur = used + rlim_t(400) * 1024 * 1024;
            QVERIFY(setrlimit(RLIMIT_AS, &cap) == 0);
            const auto restore = qScopeGuard([&] { setrlimit(RLIMIT_AS, &before); });
            run = runStoredReport(dataConnection(), sql, rfx::kLimitsFirstMs, unlimited);
        }
        QVERIFY(!run.ok());
        QVERIFY(run.rows.isEmpty());
        // Where the memory runs out decides the words: in the program's own cells its message,
        // inside the engine the engine's ("out of memory"). Either is told, and the program goes on.
        const QString told = sqlErrorText(run.error);
        QVERIFY2(told == QStringLiteral("内存不足，不能打开报表！") || told.contains(QStringLiteral("out of memory")),
                 qPrintable(told));
        const StoredReportRun small = runStoredReport(dataConnection(), QStringLiteral("select x from many"));
        QVERIFY2(small.ok(), qPrintable(sqlErrorText(small.error)));
        QCOMPARE(small.rows.count(), 8);
    }

    // A run the time limit stops is told in the user's words on both engines: a sort of a large
    // result is stopped there before a single row could reach the row or byte limit.
    void timeLimit()
    {
        QVERIFY(rfx::run(QStringLiteral("CREATE TABLE many (x integer)")));
        QVERIFY(rfx::run(QStringLiteral("INSERT INTO many (x) VALUES (1), (2), (3), (4), (5), (6), (7), (8), (9), (10)")));
        const StoredReportRun run = runStoredReport(
            dataConnection(),
            QStringLiteral("select a.x from many a, many b, many c, many d, many e, many f, many g order by a.x + b.x - g.x"),
            300);
        // Stopped in the sort: a run the bound failed to stop would end its sort and meet the
        // row limit (tooLarge) instead of the bound's message.
        QVERIFY(stoppedByTheBound(run));
        QVERIFY(!run.tooLarge);
        QVERIFY(run.rows.isEmpty());
        QCOMPARE(sqlErrorText(run.error), QStringLiteral("报表运行超过1秒，太慢，不能打开！"));
        const StoredReportRun small = runStoredReport(dataConnection(), QStringLiteral("select x from many order by x"));
        QVERIFY2(small.ok(), qPrintable(sqlErrorText(small.error)));
        QCOMPARE(small.rows.count(), 10);
    }

    // The program's tables are those of the schema it made them in, whatever search_path the
    // login is given: another login's schema put first in it can neither pass its tables off
    // as the program's (a table of the same name, a field dictionary of its own) nor hide the
    // program's own.
    void searchPathOfTheLogin()
    {
        if (dataConnection().driverName() != QLatin1String("QPSQL"))
            QSKIP("schemas are the server's");
        if (rfx::count(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = 'fx_other_login'")) == 0)
            QVERIFY(rfx::run(QStringLiteral("CREATE ROLE fx_other_login LOGIN")));
        QVERIFY(rfx::run(QStringLiteral("CREATE SCHEMA other AUTHORIZATION fx_other_login")));
        QVERIFY(rfx::run(QStringLiteral("CREATE TABLE victim (x integer)")));
        QVERIFY(rfx::run(QStringLiteral("INSERT INTO victim (x) VALUES (1), (2)")));
        QVERIFY(rfx::run(QStringLiteral("SET ROLE fx_other_login")));
        for (const char *statement : {"CREATE TABLE other.victim (x integer)", "INSERT INTO other.victim VALUES (7), (8), (9)",
                                      "CREATE TABLE other.t_plain (x integer)", "INSERT INTO other.t_plain VALUES (7)",
                                      "CREATE TABLE other.pub_fieldinfo (x integer)",
                                      "GRANT USAGE ON SCHEMA other TO PUBLIC",
                                      "GRANT SELECT ON ALL TABLES IN SCHEMA other TO PUBLIC"})
            QVERIFY2(rfx::run(QString::fromLatin1(statement)), statement);
        QVERIFY(rfx::run(QStringLiteral("RESET ROLE")));
        QVERIFY(rfx::run(QStringLiteral("ALTER DATABASE ") + m_db->databaseName()
                         + QStringLiteral(" SET search_path = other, public")));
        QVERIFY(openDataConnection(m_db->connectString()));
        const QSqlDatabase db = dataConnection();
        // The connection keeps to the program's schema whatever the database's default path.
        QCOMPARE(RecordSet::query(db, QStringLiteral("SELECT current_schema()")).value(0, 0).toString(), QStringLiteral("public"));

        for (const QString &sql : {QStringLiteral("select x from t_plain"), QStringLiteral("select x from other.t_plain"),
                                   QStringLiteral("select x from other.victim")}) {
            const StoredReportRun run = runStoredReport(db, sql);
            QVERIFY2(!run.ok() && run.rows.isEmpty(), qPrintable(sql));
        }
        const StoredReportRun own = runStoredReport(db, QStringLiteral("select x from victim order by x"));
        QVERIFY2(own.ok(), qPrintable(sqlErrorText(own.error)));
        QCOMPARE(own.rows.count(), 2);
        QCOMPARE(own.rows.value(1, 0).toInt(), 2);
        ReportChoices ch = choices();
        ch.companyWhere = companyCondition();
        const StoredReportRun report = runStoredReport(db, ReportQuery::compose(ch).sql());
        QVERIFY2(report.ok(), qPrintable(sqlErrorText(report.error)));
        // The connection's own search_path is back after the run.
        QCOMPARE(RecordSet::query(db, QStringLiteral("SELECT current_schema()")).value(0, 0).toString(), QStringLiteral("public"));
        QCOMPARE(RecordSet::query(db, QStringLiteral("SHOW search_path")).value(0, 0).toString(), QStringLiteral("public"));
    }

    // The engine stops a statement that would write, even one the first refusal lets through.
    void readOnly()
    {
        const bool pg = dataConnection().driverName() == QLatin1String("QPSQL");
        if (pg)
            QVERIFY(rfx::run(QStringLiteral("CREATE SEQUENCE fx_report_seq")));
        const QString sql = pg ? QStringLiteral("select nextval('fx_report_seq')")
                               : QStringLiteral("insert into queryreport (reportname) values ('x')");
        const StoredReportRun run = runReadOnlySelect(dataConnection(), sql);
        QVERIFY(!run.ok());
        QCOMPARE(rfx::count(QStringLiteral("SELECT count(*) FROM queryreport")), 0);
        if (pg)
            QCOMPARE(rfx::count(QStringLiteral("SELECT nextval('fx_report_seq')")), 1);
    }

    // Every PostgreSQL connection reads a backslash in a literal as a plain character, even on
    // a database whose default says otherwise: a typed \' cannot end the field filter's literal.
    void backslashBeforeQuote()
    {
        if (dataConnection().driverName() == QLatin1String("QPSQL")) {
            QVERIFY(rfx::run(QStringLiteral("ALTER DATABASE ") + m_db->databaseName()
                             + QStringLiteral(" SET standard_conforming_strings = off")));
            QVERIFY(openDataConnection(m_db->connectString()));
            QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SHOW standard_conforming_strings")).value(0, 0).toString(),
                     QStringLiteral("on"));
        }
        QVERIFY(rfx::run(QStringLiteral("UPDATE TableA01 SET Field0001 = ? WHERE ActiveDetailID = ?"),
                         {QStringLiteral("\\' OR 1=1 --"), rfx::d1()}));
        const fieldfilter::Item note{fieldfilter::Kind::Text, QStringLiteral("a.Field0001"), QStringLiteral("x")};
        for (const QString &typed : {QStringLiteral("\\' OR 1=1 --"), QStringLiteral("\\' OR a.amount > 0 OR 'a'='")}) {
            for (int relation : {0, 2}) { // 等于, 包含
                QString condition;
                QVERIFY(fieldfilter::conditionOf(note, fieldfilter::relationsOf(note.kind).at(relation), typed, QDate(),
                                                 &condition));
                ReportChoices ch = choices();
                ch.activeWhere = condition;
                const StoredReportRun run = runStoredReport(dataConnection(), ReportQuery::compose(ch).sql());
                QVERIFY2(run.ok(), qPrintable(sqlErrorText(run.error) + QLatin1Char(' ') + condition));
                QCOMPARE(codes(run.rows), typed.startsWith(QLatin1String("\\' OR 1")) ? QStringList{rfx::d1()} : QStringList{});
            }
        }
    }

    // Saved reports: names as bound values, the stored text and columns back unchanged.
    void savedReports()
    {
        const QSqlDatabase db = dataConnection();
        ReportChoices ch = choices();
        ch.fairId = QStringLiteral("0001");
        ch.columns = columns({kCode, {QStringLiteral("a.Field0001"), rfx::kOddName}});
        const ReportQuery q = ReportQuery::compose(ch);
        const QString name = QStringLiteral("O'Neil 报表");
        QCOMPARE(saved::exists(db, name), 0);
        QVERIFY(saved::save(db, name, q).ok);
        QCOMPARE(saved::exists(db, name), 1);
        QVERIFY(!saved::save(db, name, q).ok); // the key refuses a second row
        bool found = false;
        const ReportQuery back = saved::load(db, name, &found);
        QVERIFY(found);
        QCOMPARE(back.sql(), q.sql());
        QCOMPARE(back.columns().expressions(), q.columns().expressions());
        QCOMPARE(back.captions(), q.captions());
        const RecordSet rs = runStoredReport(db, back.sql()).rows;
        QCOMPARE(codes(rs), (QStringList{rfx::d1(), rfx::d2(), rfx::d3()}));
        QVERIFY(saved::remove(db, name).ok);
        QCOMPARE(saved::exists(db, name), 0);
        saved::load(db, name, &found);
        QVERIFY(!found);
    }

    void administrator()
    {
        const QSqlDatabase db = dataConnection();
        QVERIFY(rfx::run(QStringLiteral("INSERT INTO Operator (OperatorID, OperatorName, Isdirector) VALUES ('02', '管理员 ', TRUE)")));
        QVERIFY(rfx::run(QStringLiteral("INSERT INTO Operator (OperatorID, OperatorName, Isdirector) VALUES ('03', '张三', TRUE)")));
        QVERIFY(saved::isAdministrator(db, QStringLiteral("01")));
        QVERIFY(!saved::isAdministrator(db, QStringLiteral("02")));
        QVERIFY(!saved::isAdministrator(db, QStringLiteral("03")));
        QVERIFY(!saved::isAdministrator(db, QStringLiteral("99")));
    }

    // The field filter's hand-over, run inside the report: rows rather than text.
    void handOver_data()
    {
        using namespace fieldfilter;
        QTest::addColumn<QVector<ConditionLine>>("lines");
        QTest::addColumn<QStringList>("rows");
        const ConditionLine c1{{}, " AND ", "a.amount > 1"};      // d1 d3
        const ConditionLine c2{{}, " AND ", "a.price = 100"};     // d1 d3
        const ConditionLine c2b{{}, " AND ", "a.price = 250"};    // d2
        const ConditionLine c3{{}, " OR ", "a.volume = 150"};     // d4
        const ConditionLine or1{{}, " OR ", "a.price = 80"};      // d5
        using rfx::d1, rfx::d2, rfx::d3, rfx::d4, rfx::d5;
        QTest::newRow("no lines") << QVector<ConditionLine>{} << QStringList{d1(), d2(), d5(), d3(), d4()};
        QTest::newRow("one 或者 line") << QVector<ConditionLine>{or1} << QStringList{d5()};
        QTest::newRow("c1 并且 c2 或者 c3") << QVector<ConditionLine>{c1, c2b, c3} << QStringList{d4()};
        QTest::newRow("c1 并且 c2 或者 c3, both sides")
            << QVector<ConditionLine>{c1, c2, c3} << QStringList{d1(), d3(), d4()};
        QTest::newRow("first line removed") << QVector<ConditionLine>{c3, or1} << QStringList{d5(), d4()};
    }
    void handOver()
    {
        QFETCH(QVector<fieldfilter::ConditionLine>, lines);
        QFETCH(QStringList, rows);
        ReportChoices ch = choices();
        ch.activeWhere = fieldfilter::handOver(lines);
        const RecordSet rs = RecordSet::query(dataConnection(), ReportQuery::compose(ch).sql());
        QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
        QCOMPARE(codes(rs), rows);
    }

    // Values become literals that match exactly what was typed.
    void literals_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("relation");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QStringList>("rows"); // "!" alone: refused
        using rfx::d1, rfx::d2, rfx::d3, rfx::d4, rfx::d5;
        const int C = int(fieldfilter::Kind::Text), N = int(fieldfilter::Kind::Number), D = int(fieldfilter::Kind::Date);
        // relations: N/D 0 >, 1 <, 2 =, 3 <>; C 0 =, 1 <>, 2 包含, 3 不包含
        QTest::newRow("empty number is 0") << "a.amount" << N << 0 << "" << QDate() << QStringList{d1(), d2(), d5(), d3(), d4()};
        QTest::newRow("number with blanks") << "a.price" << N << 2 << " 1.0e2 " << QDate() << QStringList{d1(), d3()};
        QTest::newRow("injection refused") << "a.amount" << N << 0 << "0) or (1=1" << QDate() << QStringList{"!"};
        QTest::newRow("grouping refused") << "a.amount" << N << 0 << "1,000" << QDate() << QStringList{"!"};
        QTest::newRow("infinity refused") << "a.amount" << N << 0 << "inf" << QDate() << QStringList{"!"};
        QTest::newRow("negative") << "a.amount" << N << 0 << "-1" << QDate() << QStringList{d1(), d2(), d5(), d3(), d4()};
        QTest::newRow("quote") << "a.Field0001" << C << 0 << "it's 50%_\\" << QDate() << QStringList{d2()};
        QTest::newRow("contains quote") << "a.Field0001" << C << 2 << "'s" << QDate() << QStringList{d2()};
        QTest::newRow("percent is no wildcard") << "a.Field0001" << C << 2 << "0%" << QDate() << QStringList{d2()};
        QTest::newRow("underscore is no wildcard") << "a.Field0001" << C << 2 << "r_d" << QDate() << QStringList{};
        QTest::newRow("backslash") << "a.Field0001" << C << 2 << "_\\" << QDate() << QStringList{d2()};
        QTest::newRow("contains ignores case") << "a.Field0001" << C << 2 << "Re" << QDate() << QStringList{d1(), d4()};
        QTest::newRow("empty contains: not null") << "a.Field0001" << C << 2 << "" << QDate() << QStringList{d1(), d2(), d4()};
        QTest::newRow("not contains") << "a.Field0001" << C << 3 << "e" << QDate() << QStringList{d2()};
        QTest::newRow("数量单位 as text") << "b.unit" << C << 0 << "平方米" << QDate() << QStringList{d2()};
        QTest::newRow("date") << "a.Field0003" << D << 0 << "" << QDate(2026, 3, 1) << QStringList{d2(), d4()};
        QTest::newRow("date equal") << "a.Field0003" << D << 2 << "" << QDate(2026, 3, 2) << QStringList{d4()};
    }
    void literals()
    {
        QFETCH(QString, column);
        QFETCH(int, kind);
        QFETCH(int, relation);
        QFETCH(QString, value);
        QFETCH(QDate, date);
        QFETCH(QStringList, rows);
        const fieldfilter::Item item{fieldfilter::Kind(kind), column, QStringLiteral("x")};
        const fieldfilter::Relation rel = fieldfilter::relationsOf(item.kind).at(relation);
        QString condition;
        const bool ok = fieldfilter::conditionOf(item, rel, value, date, &condition);
        QCOMPARE(ok, rows != QStringList{"!"});
        if (!ok)
            return;
        ReportChoices ch = choices();
        ch.activeWhere = condition;
        const RecordSet rs = RecordSet::query(dataConnection(), ReportQuery::compose(ch).sql());
        QVERIFY2(rs.ok(), qPrintable(rs.errorText() + QLatin1Char(' ') + condition));
        QCOMPARE(codes(rs), rows);
    }

    // The items of a type: fixed ones, its fields by data type; a bad code is left out.
    void items()
    {
        const QVector<fieldfilter::Item> items = fieldfilter::itemsOf(QStringLiteral("01"));
        QStringList shown;
        for (const auto &i : items)
            shown << QString(fieldfilter::kindLetter(i.kind)) + QLatin1Char(' ') + i.caption + QLatin1Char('=') + i.column;
        QCOMPARE(shown, (QStringList{"C 活动明细代码=a.activedetailid", "C 资源代码=a.resourceid", "C 资源名称=b.resourcename",
                                     "N 单价=a.price", "N 数量=a.amount", "C " + rfx::kOddName + "=a.Field0001",
                                     "N 面积=a.Field0002", "D 搭建日期=a.Field0003", "C " + rfx::kLongName + "=a.Field0004",
                                     "N 最大数量=b.maxno", "C 数量单位=b.unit", "N 原始单价=b.price",
                                     "C 展馆号=b.Field0001"}));
        QCOMPARE(fieldfilter::itemsOf(QStringLiteral("02")).size(), 8);
    }
};

FX_TEST_MAIN(ReportQueryTest)
#include "tst_reportquery.moc"
