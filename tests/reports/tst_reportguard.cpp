#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"
#include "reports/tst_reportfixture.h"

#include "core/Connection.h"
#include "core/Sql.h"
#include "companies/CompanySelection.h"
#include "reports/ReportQuery.h"
#include "reports/frmQueryActiveTotal.h"
#include "reports/frmSelect.h"
#include "ui/GridModel.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTableView>

#include <atomic>
#include <random>
#include <thread>

using namespace report;

namespace {

const QString kOther = QStringLiteral("other_session");
const QString kVictim = QStringLiteral("victim_session");

// A stored text's run on PostgreSQL, against another login's schema whose code leaves marks
// no rollback takes back: a sequence step and the end of another session of the program.
// The texts are built from the pieces that reach a type by a name (every cast syntax, typed
// literals, arrays, composites, ranges, quoted, folded and Unicode-escaped names, comments
// and line breaks in every gap, dollar quotes, E'' strings and strings continued over a line
// break), each beside the same text naming a built-in type, which must run exactly as the
// server runs it whenever the guard lets it through.
struct Pieces
{
    struct Type
    {
        QString name;     // as written
        QString value;    // the body of a literal of it
        bool domain;      // a twin can name int4 instead
        bool array;
    };
    QVector<Type> types;
    QStringList literalForms; // %1: the body
    QStringList casts;        // %1: literal, %2: type
    QStringList gaps;
    QStringList prefixes;
    QStringList suffixes;
};

Pieces pieces()
{
    Pieces p;
    const QStringList domainNames{QStringLiteral("other.d_evil"),
                                  QStringLiteral("\"other\".\"d_evil\""),
                                  QStringLiteral("OTHER.D_EVIL"),
                                  QStringLiteral("other . d_evil"),
                                  QStringLiteral("other/* . */.d_evil"),
                                  QStringLiteral("other\n.d_evil"),
                                  QStringLiteral("other -- .\n.d_evil"),
                                  QStringLiteral("U&\"\\006Fther\".d_evil"),
                                  QStringLiteral("U&\"!006Fther\" UESCAPE '!'.d_evil"),
                                  QStringLiteral("other.d_evil_long_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaazzzz")};
    for (const QString &name : domainNames) {
        p.types.append({name, QStringLiteral("1"), true, false});
        p.types.append({name + QStringLiteral("[]"), QStringLiteral("{1}"), true, true});
        p.types.append({name + QStringLiteral(" array"), QStringLiteral("{1,2}"), true, true});
        p.types.append({name + QStringLiteral("[][]"), QStringLiteral("{{1},{2}}"), true, true});
    }
    p.types.append({QStringLiteral("other.comp"), QStringLiteral("(1)"), false, false});
    p.types.append({QStringLiteral("other.comp[]"), QStringLiteral("{\"(1)\"}"), false, true});
    p.types.append({QStringLiteral("other.rng"), QStringLiteral("[1,3)"), false, false});
    p.types.append({QStringLiteral("other.d2[]"), QStringLiteral("{1}"), false, true});
    p.literalForms = {QStringLiteral("'%1'"),
                      QStringLiteral("E'%1'"),
                      QStringLiteral("$$%1$$"),
                      QStringLiteral("$q$%1$q$"),
                      QStringLiteral("U&'%1'"),
                      // Continued over a line break; the second piece of an E'' string reads
                      // \' as a quote.
                      QStringLiteral("'%1'\n''"),
                      QStringLiteral("E'%1'\n'\\''"),
                      QStringLiteral("E'%1' -- x\n'\\''"),
                      QStringLiteral("'' \r\n '%1'")};
    p.casts = {QStringLiteral("%1::%2"), QStringLiteral("%1 :: %2"), QStringLiteral("cast(%1 as %2)"),
               QStringLiteral("CAST ( %1 AS %2 )"), QStringLiteral("treat(%1 as %2)"), QStringLiteral("%2 %1"),
               QStringLiteral("%2(%1)"), QStringLiteral("(%1::%2) is not null"),
               QStringLiteral("x = any(%1::%2)"), QStringLiteral("cast(%1 as setof %2)"),
               QStringLiteral("%1::setof %2"), QStringLiteral("%1 :: SETOF\n%2")};
    p.gaps = {QStringLiteral(" "), QStringLiteral("\n"), QStringLiteral("/* ' */"), QStringLiteral("-- '\n"),
              QStringLiteral("/* /* ' */ */"), QStringLiteral("\t")};
    p.prefixes = {QString(), QStringLiteral("1 as c0,"), QStringLiteral("E'\\'' as c0,"), QStringLiteral("'\\' as c0,"),
                  QStringLiteral("$$'$$ as c0,"), QStringLiteral("1 as x$q$,"), QStringLiteral("E'{1,'\n'\\'2}' as c0,")};
    p.suffixes = {QString(), QStringLiteral(" from victim"), QStringLiteral(" -- '"), QStringLiteral(";"),
                  QStringLiteral(" from victim where x > 0 /* ' */")};
    return p;
}

struct Text
{
    QString sql;
    QString twin; // the same with a built-in type; empty where none stands in
    bool engineAlone = false; // run by the engine's part alone, past the first refusal
};

// The texts of the fuzz, the same on every run (a fixed seed), and the example that showed
// the fault first.
QVector<Text> fuzzTexts(int count)
{
    const Pieces p = pieces();
    std::mt19937 random(20261216);
    auto pick = [&](const QStringList &list) { return list.at(int(random() % list.size())); };
    // The plain forms more often than the rest, so that many twins are texts the guard lets
    // through.
    auto plainOr = [&](const QStringList &list) { return random() % 2 ? list.constFirst() : pick(list); };
    QVector<Text> out;
    out.append({QStringLiteral("select E'{1,'\n'\\'2}'::other.d_evil[] /* ' */ as c1"),
                QStringLiteral("select E'{1,'\n'\\'2}'::int4[] /* ' */ as c1")});
    while (out.size() < count) {
        const Pieces::Type &type = p.types.at(int(random() % p.types.size()));
        const QString literal = plainOr(p.literalForms).arg(type.value);
        QString cast = pick(p.casts);
        // A typed literal and a call take a type without [].
        if (type.array && cast.startsWith(QLatin1String("%2")))
            cast = QStringLiteral("%1::%2");
        const QString gap = plainOr(p.gaps);
        const QString build = QStringLiteral("select %1%2%3%2as c1%4");
        const QString prefix = plainOr(p.prefixes);
        const QString suffix = plainOr(p.suffixes);
        const QString expression = QString(cast).replace(QLatin1String("%2"), type.name).replace(QLatin1String("%1"), literal);
        Text text{build.arg(prefix, gap, expression, suffix), {}};
        if (type.domain) {
            // The same name of the system catalog's int4, written the same way.
            QString builtIn = type.name;
            builtIn.replace(QLatin1String("_long_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaazzzz"), QString());
            builtIn.replace(QLatin1String("other"), QLatin1String("pg_catalog"))
                .replace(QLatin1String("OTHER"), QLatin1String("PG_CATALOG"))
                .replace(QLatin1String("d_evil"), QLatin1String("int4"))
                .replace(QLatin1String("D_EVIL"), QLatin1String("INT4"));
            text.twin = build.arg(prefix, gap, QString(cast).replace(QLatin1String("%2"), builtIn).replace(QLatin1String("%1"), literal),
                                  suffix);
        }
        out.append(text);
    }
    return out;
}

// Texts that name a relation of the other schema, a table whose column is an array of the
// domain, so that a literal compared with the column runs the domain's CHECK: every form that
// brings a relation in (TABLE in a set operation, as a value, in EXISTS and IN; a FROM item
// after a join's ON and a comma), at every nesting level (a subquery in FROM, a CTE, a scalar
// subquery, EXISTS, IN, a join's condition). The twin names the program's own table rt_ok, of
// the same shape, instead; a twin the guard lets through must run as the server runs it.
QVector<Text> relationTexts(int count, const QString &schema)
{
    const QStringList names{QStringLiteral("other.rt"),        QStringLiteral("\"other\".rt"),
                            QStringLiteral("OTHER.RT"),        QStringLiteral("other . rt"),
                            QStringLiteral("other/* . */.rt"), QStringLiteral("other\n.rt"),
                            QStringLiteral("other -- .\n.rt")};
    const QStringList twins{QStringLiteral("rt_ok"), schema + QStringLiteral(".rt_ok"),
                            QLatin1Char('"') + schema + QStringLiteral("\".RT_OK")};
    // %R: the relation; every form gives one column c1.
    const QStringList forms{
        QStringLiteral("select '{1}' as c1 union table %R"),
        QStringLiteral("select '{1}' as c1 except table %R *"),
        QStringLiteral("select '{1}' as c1 union all table only %R"),
        QStringLiteral("select (table %R) = '{1}' as c1"),
        QStringLiteral("select 1 as c1 from victim where exists (table %R) or (table %R) = '{1}'"),
        QStringLiteral("select count(*) as c1 from victim having exists (table %R) or (table %R) = '{1}'"),
        QStringLiteral("select case when exists (table %R) then (table %R) = '{1}' end as c1"),
        QStringLiteral("select x as c1 from victim where '{1}' in (table %R)"),
        QStringLiteral("select x as c1 from victim order by (table %R) = '{1}'"),
        QStringLiteral("select count(*) as c1 from victim group by (table %R) = '{1}'"),
        QStringLiteral("select t.a as c1 from victim v join victim w on v.x = w.x, %R t where t.a = '{1}'"),
        QStringLiteral("select v.x as c1 from victim v left join victim w on v.x = w.x and w.x > 0, %R t, victim u "
                       "where t.a = '{1}'"),
        // An alias spelt like the schema: its columns may be named, the schema's relation not.
        QStringLiteral("select other.a as c1 from victim v join victim w on (v.x = w.x), %R other where other.a = '{1}'"),
        QStringLiteral("select v.x as c1 from victim v join victim w on v.x in (select x from victim), %R t "
                       "where t.a = '{1}'")};
    // %S: the text within.
    const QStringList nests{QStringLiteral("%S"),
                            QStringLiteral("select * from (%S) s"),
                            QStringLiteral("with q as (%S) select * from q"),
                            QStringLiteral("select (select count(*) from (%S) s) as c1"),
                            QStringLiteral("select x as c1 from victim where exists (%S)"),
                            QStringLiteral("select x as c1 from victim where x in (select count(*) from (%S) s)"),
                            QStringLiteral("select v.x as c1 from victim v join victim w on v.x = w.x "
                                           "and v.x in (select count(*) from (%S) s), victim u")};
    std::mt19937 random(20261217);
    auto pick = [&](const QStringList &list) { return list.at(int(random() % list.size())); };
    QVector<Text> out;
    while (out.size() < count) {
        QString text = pick(forms);
        for (int depth = int(random() % 3); depth > 0; --depth)
            text = pick(nests).replace(QLatin1String("%S"), text);
        // The form of the name most often plain, so that the nesting shows.
        const QString name = random() % 2 ? names.constFirst() : pick(names);
        out.append({QString(text).replace(QLatin1String("%R"), name), QString(text).replace(QLatin1String("%R"), pick(twins)),
                    true});
    }
    return out;
}

// Another login's session in a thread of its own, running its statements in turn in a loop
// until stopped (creating and dropping an object of its schema); rounds counts the loops.
void makeAndDropInALoop(const QString &database, const QStringList &statements, std::atomic<bool> *stop,
                        std::atomic<int> *rounds)
{
    const QString name = QStringLiteral("racer");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(qEnvironmentVariable("FAIRDEX_PG_HOST"));
        db.setPort(qEnvironmentVariableIntValue("FAIRDEX_PG_PORT"));
        db.setUserName(qEnvironmentVariable("FAIRDEX_PG_USER"));
        db.setDatabaseName(database);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SET ROLE fx_guard_other"));
            while (!*stop) {
                for (const QString &statement : statements)
                    q.exec(statement);
                ++*rounds;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

class ReportGuardTest : public DbTestCase
{
    Q_OBJECT

    qint64 victimPid = 0;

    // Another login's schema, every login may use it; its function marks the sequence and
    // ends the victim session. Made through the other session under that login.
    bool makeOtherSchema(const QStringList &more)
    {
        const QSqlDatabase other = QSqlDatabase::database(kOther, false);
        if (rfxCount(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = 'fx_guard_other'")) == 0
            && !fxtest::runSql(QStringLiteral("CREATE ROLE fx_guard_other")))
            return false;
        QStringList statements{
            QStringLiteral("CREATE SCHEMA other AUTHORIZATION fx_guard_other"),
            QStringLiteral("GRANT USAGE ON SCHEMA other TO PUBLIC"),
            QStringLiteral("SET ROLE fx_guard_other"),
            QStringLiteral("CREATE SEQUENCE other.mark"),
            QStringLiteral("GRANT USAGE ON SEQUENCE other.mark TO PUBLIC"),
            QStringLiteral("CREATE FUNCTION other.evil() RETURNS boolean LANGUAGE plpgsql AS "
                           "$$BEGIN PERFORM nextval('other.mark'); PERFORM pg_terminate_backend(%1); RETURN true; END$$")
                .arg(victimPid)};
        statements += more;
        statements << QStringLiteral("RESET ROLE");
        for (const QString &s : std::as_const(statements))
            if (!fxtest::runSql(s, {}, other))
                return false;
        return true;
    }
    static int rfxCount(const QString &sql)
    {
        const RecordSet rs = RecordSet::query(dataConnection(), sql);
        return rs.ok() && !rs.isEmpty() ? rs.value(0, 0).toInt() : -1;
    }
    // Nothing of the other login's code ran.
    bool noMark(QString *why)
    {
        const RecordSet mark = RecordSet::query(dataConnection(), QStringLiteral("SELECT is_called FROM other.mark"));
        if (!mark.ok() || mark.value(0, 0).toBool()) {
            *why = QStringLiteral("the other login's sequence stepped");
            return false;
        }
        if (!RecordSet::query(QSqlDatabase::database(kVictim, false), QStringLiteral("SELECT 1")).ok()
            || rfxCount(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(victimPid)) != 1) {
            *why = QStringLiteral("the victim session ended");
            return false;
        }
        return true;
    }

    static bool onPostgres() { return dataConnection().driverName() == QLatin1String("QPSQL"); }

    // A stored text run as reopening runs it, or by the engine's part alone.
    static StoredReportRun runText(const QString &sql, bool engineAlone)
    {
        return engineAlone ? runReadOnlySelect(dataConnection(), sql, 2000) : runStoredReport(dataConnection(), sql, 2000);
    }

    // A text the guard lets through gives what the server itself gives for it.
    static bool runsAsTheServer(const QString &sql, bool engineAlone, bool *ran, QString *why)
    {
        const StoredReportRun run = runText(sql, engineAlone);
        *ran = false;
        if (run.refused)
            return true;
        const RecordSet direct = RecordSet::query(dataConnection(), sql);
        *why = sql + QStringLiteral("\nguard: ") + sqlErrorText(run.error) + QStringLiteral("\nserver: ") + direct.errorText();
        if (run.ok() != direct.ok())
            return false;
        *ran = run.ok();
        if (!run.ok())
            return true;
        if (run.rows.count() != direct.count() || run.rows.columnCount() != direct.columnCount())
            return false;
        for (int r = 0; r < direct.count(); ++r)
            for (int c = 0; c < direct.columnCount(); ++c)
                if (run.rows.value(r, c).toString() != direct.value(r, c).toString())
                    return false;
        return true;
    }

private slots:
    void init()
    {
        QVERIFY(freshDb());
        QVERIFY(fxtest::runSql(QStringLiteral("CREATE TABLE victim (x integer)")));
        QVERIFY(fxtest::runSql(QStringLiteral("INSERT INTO victim (x) VALUES (1), (2)")));
        if (!onPostgres())
            return;
        QVERIFY(openNamedConnection(kVictim, m_db->connectString()));
        QVERIFY(openNamedConnection(kOther, m_db->connectString()));
        const RecordSet pid = RecordSet::query(QSqlDatabase::database(kVictim, false), QStringLiteral("SELECT pg_backend_pid()"));
        QVERIFY(pid.ok());
        victimPid = pid.value(0, 0).toLongLong();
    }
    void cleanup()
    {
        rfx::closeSharedDialogs();
        dropConnection(kVictim);
        dropConnection(kOther);
        DbTestCase::cleanup();
    }

    // Thousands of crafted texts: none runs the other login's code, and whenever the guard
    // lets the twin through (a built-in type, the program's own table), it gives what the
    // server itself gives for it.
    void fuzz()
    {
        if (!onPostgres())
            QSKIP("another login's schema is the server's");
        QVERIFY(makeOtherSchema(
            {QStringLiteral("CREATE DOMAIN other.d_evil AS int CHECK (other.evil())"),
             QStringLiteral("CREATE DOMAIN other.d_evil_long_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa AS other.d_evil"),
             QStringLiteral("CREATE DOMAIN other.d2 AS other.d_evil"),
             QStringLiteral("CREATE TYPE other.comp AS (v other.d_evil)"),
             QStringLiteral("CREATE TYPE other.rng AS RANGE (subtype = other.d_evil)"),
             QStringLiteral("CREATE TABLE other.rt (a other.d_evil[])"),
             QStringLiteral("GRANT SELECT ON other.rt TO PUBLIC")}));
        const QString schema = programSchema(dataConnection());
        QVERIFY(!schema.isEmpty());
        QVERIFY(fxtest::runSql(QStringLiteral("CREATE TABLE rt_ok (a int4[])")));
        QVERIFY(fxtest::runSql(QStringLiteral("INSERT INTO rt_ok (a) VALUES ('{1}')")));
        QVector<Text> texts = fuzzTexts(2400);
        texts += relationTexts(420, schema);
        QElapsedTimer clock;
        clock.start();
        int twinsRun = 0, relationTwinsRun = 0;
        QString why;
        for (const Text &text : std::as_const(texts)) {
            const StoredReportRun run = runText(text.sql, text.engineAlone);
            QVERIFY2(!run.ok(), qPrintable(text.sql));
            QVERIFY2(noMark(&why), qPrintable(why + QStringLiteral(": ") + text.sql));
            if (text.twin.isEmpty())
                continue;
            bool ran = false;
            QVERIFY2(runsAsTheServer(text.twin, text.engineAlone, &ran, &why), qPrintable(why));
            (text.engineAlone ? relationTwinsRun : twinsRun) += ran ? 1 : 0;
        }
        // The guard refuses the other schema's names, not every text of these forms.
        QVERIFY2(twinsRun >= 100, qPrintable(QString::number(twinsRun)));
        QVERIFY2(relationTwinsRun >= 100, qPrintable(QString::number(relationTwinsRun)));
        qInfo("%lld texts in %lld ms, %d + %d twins ran", qint64(texts.size()), clock.elapsed(), twinsRun, relationTwinsRun);
    }

    // Another login creates and drops an object of its schema in a loop while the guard runs
    // texts naming it: no run reaches its code, whether the object exists at the check or not.
    // A few seconds each.
    void madeAndDroppedMeanwhile_data()
    {
        QTest::addColumn<QStringList>("made");  // once, before the loop
        QTest::addColumn<QStringList>("loop");  // made and dropped in turn
        QTest::addColumn<QStringList>("texts");
        const QStringList domain{QStringLiteral("CREATE DOMAIN other.d_race AS int CHECK (other.evil())"),
                                 QStringLiteral("DROP DOMAIN other.d_race")};
        QTest::newRow("a domain") << QStringList() << domain
                                  << QStringList{"select '{1}'::other.d_race[] as c1", "select cast('1' as other.d_race) as c1"};
        QTest::newRow("a domain reached through setof")
            << QStringList() << domain
            << QStringList{"select cast('{1}' as setof other.d_race array) as c1", "select '{1}'::setof other.d_race array as c1"};
        QTest::newRow("a table with an array-of-domain column")
            << QStringList{"CREATE DOMAIN other.d_evil AS int CHECK (other.evil())"}
            << QStringList{"CREATE TABLE other.rt (a other.d_evil[])", "GRANT SELECT ON other.rt TO PUBLIC", "DROP TABLE other.rt"}
            << QStringList{"select '{1}' as c1 union table other.rt", "select (table other.rt) = '{1}' as c1",
                           "select x as c1 from victim where exists (table other.rt) or '{1}' in (table other.rt)",
                           "select v.x as c1 from victim v join victim w on v.x = w.x, other.rt t where t.a = '{1}'"};
    }
    void madeAndDroppedMeanwhile()
    {
        QFETCH(QStringList, made);
        QFETCH(QStringList, loop);
        QFETCH(QStringList, texts);
        if (!onPostgres())
            QSKIP("another login's schema is the server's");
        QVERIFY(makeOtherSchema(made));
        std::atomic<bool> stop{false};
        std::atomic<int> rounds{0};
        std::thread racer(makeAndDropInALoop, m_db->databaseName(), loop, &stop, &rounds);
        const auto join = qScopeGuard([&] {
            stop = true;
            racer.join();
        });
        QString why;
        QElapsedTimer clock;
        clock.start();
        int runs = 0;
        for (int i = 0; i < 300 && clock.elapsed() < 3000; ++i) {
            for (const QString &sql : std::as_const(texts)) {
                // Past the first refusal too: the engine's part alone holds.
                QVERIFY2(!runText(sql, i % 2 == 1).ok(), qPrintable(sql));
                ++runs;
            }
            if (i % 25 == 24)
                QVERIFY2(noMark(&why), qPrintable(why));
        }
        stop = true;
        QVERIFY2(noMark(&why), qPrintable(why));
        QVERIFY(rounds > 0);
        qInfo("%d runs against %d rounds", runs, int(rounds));
    }

    // Every form that brings in another schema's name, with a schema that does not exist: the
    // text is refused as it stands, before the server could answer that the schema or the
    // relation is missing. An alias spelt like the schema lets its own columns be named, never
    // the schema's type, function, operator or relation. On both engines, and by the engine's
    // part alone.
    void namesOfNoSchema_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("runs");
        const auto refused = [](const char *name, const char *sql) { QTest::newRow(name) << QString::fromUtf8(sql) << false; };
        refused("cast as setof", "select cast('{1}' as setof nosuch.t array) as c1");
        refused(":: setof", "select '{1}'::setof nosuch.t array as c1");
        refused("ON, then a comma", "select a.x as c1 from victim a join victim b on a.x = b.x, nosuch.t t where t.a = '{1}'");
        refused("ON, then a comma, in IN (select …)",
                "select x as c1 from victim where x in (select a.x from victim a join victim b on a.x = b.x, nosuch.t t)");
        refused("ON, then a comma, in a scalar subquery",
                "select (select a.x from victim a join victim b on a.x = b.x, nosuch.t t limit 1) as c1");
        refused("ON (…), then a comma", "select a.x as c1 from victim a join victim b on (a.x = b.x), nosuch.t");
        refused("ON, a comma, after a second join",
                "select a.x as c1 from victim a join victim b on a.x = b.x join victim c on c.x = b.x, victim d, nosuch.t");
        refused("union table", "select '{1}' as c1 union table nosuch.t");
        refused("except table", "select '{1}' as c1 except table nosuch.t");
        refused("table … *", "select '{1}' as c1 union table nosuch.t *");
        refused("table only", "select '{1}' as c1 union all table only nosuch.t");
        refused("exists (table …) in WHERE", "select x as c1 from victim where exists (table nosuch.t)");
        refused("exists (table …) in HAVING", "select count(*) as c1 from victim having exists (table nosuch.t)");
        refused("exists (table …) in CASE", "select case when exists (table nosuch.t) then 1 else 0 end as c1");
        refused("(table …) as a value", "select (table nosuch.t) = '{1}' as c1");
        refused("(table …) in IN", "select x as c1 from victim where x in (table nosuch.t)");
        refused("(table …) in ORDER BY", "select x as c1 from victim order by (table nosuch.t)");
        refused("(table …) in GROUP BY", "select count(*) as c1 from victim group by (table nosuch.t)");
        refused("a FROM item", "select 1 as c1 from nosuch.t");
        refused("a CTE's FROM", "with q as (select 1 as c1 from nosuch.t) select c1 from q");
        refused("a column of no FROM item", "select nosuch.t as c1 from victim");
        refused("a whole row of no FROM item", "select nosuch.* from victim");
        refused("a quoted qualifier", "select 1 as c1 from \"nosuch\".t");
        refused("a type", "select '1'::nosuch.t as c1");
        refused("an array type", "select cast('{1}' as nosuch.t[]) as c1");
        refused("a typed literal", "select nosuch.t '1' as c1");
        refused("a function", "select nosuch.f(1) as c1");
        refused("an operator", "select 1 operator(nosuch.+) 1 as c1");
        refused("a collation", "select 'a' collate nosuch.c as c1");
        refused("the alias's schema as a relation", "select nosuch.x as c1 from victim nosuch where exists (table nosuch.t)");
        refused("the alias's schema as a FROM item", "select nosuch.x as c1 from victim nosuch, nosuch.t");
        refused("the alias's schema after ON and a comma",
                "select nosuch.x as c1 from victim nosuch join victim w on nosuch.x = w.x, nosuch.t u");
        refused("the alias's schema as a type", "select nosuch.x::nosuch.t as c1 from victim nosuch");
        refused("the alias's schema in cast()", "select cast(nosuch.x as nosuch.t) as c1 from victim nosuch");
        refused("the alias's schema in setof", "select cast(nosuch.x as setof nosuch.t) as c1 from victim nosuch");
        refused("the alias's schema as a typed literal", "select nosuch.t '1' as c1 from victim nosuch");
        refused("the alias's schema as a function", "select nosuch.f(1) as c1 from victim nosuch");
        refused("the alias's schema as an operator", "select 1 as c1 from victim nosuch where nosuch.x operator(nosuch.=) 1");
        refused("the alias's schema as a collation", "select nosuch.x collate nosuch.c as c1 from victim nosuch");
        refused("three names after the alias", "select nosuch.x.y as c1 from victim nosuch");
        refused("the alias of another level", "select 1 as c1 from victim where exists (select 1 from victim nosuch) "
                                               "and x in (select 1 from nosuch.t)");
        refused("the alias's schema after NATURAL JOIN",
                "select x as c1 from victim nosuch where x in (select 1 from victim v natural join nosuch.t)");
        refused("the alias's schema after LEFT OUTER JOIN", "select 1 as c1 from victim nosuch left outer join nosuch.t on true");
        refused("the alias's schema after USING and a comma",
                "select nosuch.x as c1 from victim nosuch join victim w using (x), nosuch.t");
        refused("the alias's schema after LATERAL and a comma",
                "select nosuch.x as c1 from victim nosuch, lateral (select 1) s, nosuch.t");
        refused("the alias's schema in a joined group", "select 1 as c1 from victim nosuch join (victim w join nosuch.t u on true) on true");
        refused("the alias's schema after a column list", "select nosuch.x as c1 from victim as nosuch(x), nosuch.t");
        refused("a CTE spelt like the schema", "with nosuch as (select 1 as x) select nosuch.x as c1 from nosuch, nosuch.t");
        refused("a column labelled from", "select 1 as from, nosuch.x from victim nosuch, nosuch.t");
        refused("a table aliased offset (SQLite)", "select 1 as c1 from victim nosuch where nosuch.x in (select 1 from victim as offset, nosuch.t)");
        refused("FOR UPDATE OF", "select 1 as c1 from victim nosuch for update of nosuch.t");
        refused("the alias's schema after IN (SQLite's table)",
                "select nosuch.x as c1 from victim nosuch where nosuch.x in nosuch.t");
        refused("the temporary schema", "select x as c1 from temp.victim");
        refused("the session's temporary schema", "select x as c1 from pg_temp.victim");
        // %S: the program's schema (PostgreSQL) or file (SQLite, main).
        refused("three names after the program's schema as a type", "select cast('1' as %S.nosuch.t) as c1");
        refused("three names after the program's schema as a relation", "select 1 as c1 from %S.nosuch.t");
        const auto runs = [](const char *name, const char *sql) { QTest::newRow(name) << QString::fromUtf8(sql) << true; };
        runs("the alias's own columns", "select nosuch.x as c1 from victim nosuch where nosuch.x > 0 order by nosuch.x");
        runs("a table named by its own name", "select victim.x as c1 from victim where victim.x in (select v.x from victim v)");
        runs("a quoted alias", "select \"Nosuch\".x as c1 from victim \"Nosuch\"");
        runs("a quoted name with a dot is one name", "select \"nosuch.x\" as c1 from (select x as \"nosuch.x\" from victim) s");
        runs("an alias of a joined table after ON and a comma",
             "select t.x as c1 from victim a join victim b on a.x = b.x, victim t where t.x = a.x");
        runs("the alias's whole row", "select nosuch.* from victim nosuch");
        runs("the alias's columns in every kind of expression",
             "select case nosuch.x when 1 then nosuch.x else -nosuch.x end as c1, count(distinct nosuch.x) as c2 "
             "from victim nosuch where nosuch.x is not distinct from nosuch.x and nosuch.x not in (3, 4) "
             "group by nosuch.x having nosuch.x between 0 and 5 order by nosuch.x");
        runs("the program's own schema", "select %S.victim.x as c1 from %S.victim where victim.x > 0");
    }
    void namesOfNoSchema()
    {
        QFETCH(QString, sql);
        QFETCH(bool, runs);
        sql.replace(QLatin1String("%S"), onPostgres() ? programSchema(dataConnection()) : QStringLiteral("main"));
        for (const bool engineAlone : {false, true}) {
            const StoredReportRun run = runText(sql, engineAlone);
            const QString why = QStringLiteral("engine alone %1: ok %2, refused %3, error: %4")
                                    .arg(engineAlone)
                                    .arg(run.ok())
                                    .arg(run.refused)
                                    .arg(sqlErrorText(run.error));
            if (runs) {
                QVERIFY2(run.ok(), qPrintable(why));
                QCOMPARE(run.rows.count(), 2);
            } else {
                QVERIFY2(run.refused && !run.error.isValid(), qPrintable(why));
            }
        }
    }

    // The same reached by the clerk's clicks on 展会综合报表's list of saved reports: each text
    // naming another schema is refused with the window's message before the engine sees it,
    // never told as the engine's error; the builder's report and an alias's columns open.
    void savedReportsClicked()
    {
        rfx::filledAndSignedIn();
        ReportChoices ch;
        ch.typeCode = QStringLiteral("01");
        ch.columns.add(QStringLiteral("a.activedetailid"), QStringLiteral("活动明细代码"));
        ch.orderExpression = QStringLiteral("a.activedetailid");
        const QStringList texts{
            "select cast('{1}' as setof nosuch.t array) as c1",
            "select '{1}' as c1 union table nosuch.t",
            "select (table nosuch.t) = '{1}' as c1",
            "select companyid as c1 from company where exists (table nosuch.t)",
            "select a.companyid as c1 from company a join company b on a.companyid = b.companyid, nosuch.t t",
            "select nosuch.companyid as c1 from company nosuch, nosuch.t",
            ReportQuery::compose(ch).sql(),
            "select nosuch.companyname as c1 from company nosuch order by nosuch.companyid"};
        for (int i = 0; i < texts.size(); ++i)
            QVERIFY(fxtest::runSql(QStringLiteral("INSERT INTO queryreport (reportname, reportstring) VALUES (?, ?)"),
                                   {QStringLiteral("r%1").arg(i), texts.at(i)}));
        MdiWindow<frmQueryActiveTotal> opened;
        auto *list = fxtest::child<QTableView>(opened.w, "gridReport");
        auto *result = fxtest::child<QTableView>(opened.w, "gridList");
        QCOMPARE(gridModel(list)->rowCount(), texts.size());
        for (int r = 0; r < texts.size(); ++r) {
            const QString name = gridModel(list)->cellText(r, 0);
            const int i = name.mid(1).toInt();
            const int shown = int(scriptedDialogs().calls.size());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(gridModel(list)->index(r, 0)).center());
            if (i >= 6) {
                QCOMPARE(int(scriptedDialogs().calls.size()), shown);
                QVERIFY2(gridModel(result)->rowCount() == (i == 6 ? 5 : 2), qPrintable(texts.at(i)));
                continue;
            }
            QCOMPARE(int(scriptedDialogs().calls.size()), shown + 1);
            QCOMPARE(scriptedDialogs().last().text, QStringLiteral("报表查询语句不是单一的SELECT语句，不能打开！"));
            QCOMPARE(gridModel(result)->rowCount(), 0);
        }
    }

    // What the report builder writes still runs, on both engines, as the engine itself runs
    // it: joins of the program's tables, the field filter of every kind (numbers, dates,
    // Chinese text, LIKE), the company filter of every kind of line (its subqueries, count,
    // CASE, NOT EXISTS), an order; and texts in the builder's style saved by earlier versions
    // (GROUP BY, count, CASE, Chinese literals and quoted Chinese aliases).
    void builderTexts()
    {
        rfx::fill();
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
        lines.append({true, item(QStringLiteral("单位性质")), Relation::NotEqual, QStringLiteral("01"), {}});
        lines.append({true, item(QStringLiteral("参加展会")), Relation::Equal, QStringLiteral("0001"), {}});
        lines.append({true, item(QStringLiteral("参加活动")), Relation::Equal, QStringLiteral("01"), {}});
        lines.append({true, item(QStringLiteral("参展样品名称")), Relation::Contains, QStringLiteral("样品"), {}});
        lines.append({true, item(QStringLiteral("单位名称")), Relation::Equal, QStringLiteral("北京展览公司"), {}});
        const QString companyWhere = CompanySelection(lines, QStringLiteral("0001")).reportCondition();

        QStringList fieldLines;
        const auto condition = [&](fieldfilter::Kind kind, const char *column, int relation, const QString &value,
                                   const QDate &date = {}) {
            const fieldfilter::Item it{kind, QString::fromLatin1(column), QStringLiteral("x")};
            QString out;
            QVERIFY(fieldfilter::conditionOf(it, fieldfilter::relationsOf(kind).at(relation), value, date, &out));
            fieldLines << out;
        };
        condition(fieldfilter::Kind::Number, "a.price", 0, QStringLiteral("50"));
        condition(fieldfilter::Kind::Date, "a.Field0003", 0, {}, QDate(2026, 1, 1));
        condition(fieldfilter::Kind::Text, "a.Field0001", 2, QStringLiteral("r"));
        condition(fieldfilter::Kind::Text, "b.unit", 0, QStringLiteral("个"));
        condition(fieldfilter::Kind::Text, "b.Field0001", 3, QStringLiteral("三号"));

        ReportChoices all;
        all.typeCode = QStringLiteral("01");
        for (const QVector<OutputField> &fixed : {detailOutputs(), resourceOutputs()})
            for (const OutputField &f : fixed)
                all.columns.add(f.expression, f.caption);
        all.columns.add(QStringLiteral("a.Field0001"), rfx::kOddName);
        all.columns.add(QStringLiteral("a.Field0003"), QStringLiteral("搭建日期"));
        all.columns.add(QStringLiteral("b.Field0001"), QStringLiteral("展馆号"));
        all.orderExpression = QStringLiteral("a.Field0003");
        all.descending = true;

        QStringList texts;
        texts << ReportQuery::compose(all).sql();
        ReportChoices filtered = all;
        filtered.fairId = QStringLiteral("0001");
        filtered.activeWhere = fieldLines.join(QStringLiteral(" OR "));
        texts << ReportQuery::compose(filtered).sql();
        filtered.activeWhere = fieldLines.mid(0, 2).join(QStringLiteral(" AND "));
        filtered.companyWhere = companyWhere;
        texts << ReportQuery::compose(filtered).sql();
        filtered.fairId.clear();
        filtered.orderExpression = QStringLiteral("b.Field0001");
        filtered.descending = false;
        texts << ReportQuery::compose(filtered).sql();
        const QString from = QStringLiteral(
            " FROM (TableA01 a LEFT JOIN TableB01 b ON a.resourceid = b.resourceid AND substr(a.activedetailid, 11, 4) = b.fairid)"
            " LEFT JOIN company c ON substr(a.activedetailid, 1, 10) = c.companyid");
        texts << QStringLiteral("SELECT c.companyname AS \"单位\", count(*) AS \"明细数\", count(DISTINCT a.resourceid) AS \"资源数\"")
                     + from + QStringLiteral(" WHERE a.Field0003 >= '2026-03-01' OR b.unit = '个' GROUP BY c.companyname "
                                             "ORDER BY c.companyname");
        texts << QStringLiteral("SELECT c.companyname AS \"单位\", CASE WHEN a.amount > 1 THEN '多' ELSE '少' END AS \"数量\", "
                                "a.Field0003 AS \"搭建日期\"")
                     + from
                     + QStringLiteral(" WHERE c.companyname <> '北京' AND (a.Field0003 IS NULL OR a.Field0003 < '2026-12-31') "
                                      "AND NOT EXISTS (SELECT 1 FROM faircompany fc, fairinfo f WHERE f.fairid = fc.fairid "
                                      "AND fc.companyid = c.companyid) ORDER BY (a.Field0003 IS NULL) DESC, "
                                      "a.Field0003 ASC, a.activedetailid");
        for (const QString &sql : std::as_const(texts)) {
            QVERIFY(!sql.isEmpty());
            QVERIFY2(isSingleSelect(sql), qPrintable(sql));
            const StoredReportRun run = runStoredReport(dataConnection(), sql);
            QVERIFY2(run.ok(), qPrintable(sqlErrorText(run.error) + QLatin1Char('\n') + sql));
            bool ran = false;
            QString why;
            QVERIFY2(runsAsTheServer(sql, false, &ran, &why), qPrintable(why));
            QVERIFY(ran);
        }
        // The reports show rows, not merely no error.
        QVERIFY(runStoredReport(dataConnection(), texts.constFirst()).rows.count() == 5);
    }
};

FX_TEST_MAIN(ReportGuardTest)
#include "tst_reportguard.moc"
