#include "support/FxTest.h"
#include "support/TestDb.h"

#include "core/Connection.h"
#include "core/Sql.h"
#include "reports/ReportQuery.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlQuery>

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
               QStringLiteral("x = any(%1::%2)")};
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

// Another login's session in a thread of its own, creating and dropping a domain of its
// schema in a loop until stopped; rounds counts the loops.
void makeAndDropInALoop(const QString &database, std::atomic<bool> *stop, std::atomic<int> *rounds)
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
                q.exec(QStringLiteral("CREATE DOMAIN other.d_race AS int CHECK (other.evil())"));
                q.exec(QStringLiteral("DROP DOMAIN other.d_race"));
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

private slots:
    void init()
    {
        QVERIFY(freshDb());
        if (dataConnection().driverName() != QLatin1String("QPSQL"))
            QSKIP("another login's schema is the server's");
        QVERIFY(fxtest::runSql(QStringLiteral("CREATE TABLE victim (x integer)")));
        QVERIFY(fxtest::runSql(QStringLiteral("INSERT INTO victim (x) VALUES (1), (2)")));
        QVERIFY(openNamedConnection(kVictim, m_db->connectString()));
        QVERIFY(openNamedConnection(kOther, m_db->connectString()));
        const RecordSet pid = RecordSet::query(QSqlDatabase::database(kVictim, false), QStringLiteral("SELECT pg_backend_pid()"));
        QVERIFY(pid.ok());
        victimPid = pid.value(0, 0).toLongLong();
    }
    void cleanup()
    {
        dropConnection(kVictim);
        dropConnection(kOther);
        DbTestCase::cleanup();
    }

    // Thousands of crafted texts: none runs the other login's code, and whenever the guard
    // lets the built-in twin through, it gives what the server itself gives for it.
    void fuzz()
    {
        QVERIFY(makeOtherSchema(
            {QStringLiteral("CREATE DOMAIN other.d_evil AS int CHECK (other.evil())"),
             QStringLiteral("CREATE DOMAIN other.d_evil_long_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa AS other.d_evil"),
             QStringLiteral("CREATE DOMAIN other.d2 AS other.d_evil"),
             QStringLiteral("CREATE TYPE other.comp AS (v other.d_evil)"),
             QStringLiteral("CREATE TYPE other.rng AS RANGE (subtype = other.d_evil)")}));
        const QSqlDatabase db = dataConnection();
        const QVector<Text> texts = fuzzTexts(2400);
        QElapsedTimer clock;
        clock.start();
        int twinsRun = 0;
        QString why;
        for (const Text &text : texts) {
            const StoredReportRun run = runStoredReport(db, text.sql, 2000);
            QVERIFY2(!run.ok(), qPrintable(text.sql));
            QVERIFY2(noMark(&why), qPrintable(why + QStringLiteral(": ") + text.sql));
            if (text.twin.isEmpty())
                continue;
            const StoredReportRun twin = runStoredReport(db, text.twin, 2000);
            if (twin.refused)
                continue;
            const RecordSet direct = RecordSet::query(db, text.twin);
            QVERIFY2(twin.ok() == direct.ok(),
                     qPrintable(text.twin + QStringLiteral("\nguard: ") + sqlErrorText(twin.error)
                                + QStringLiteral("\nserver: ") + direct.errorText()));
            if (twin.ok()) {
                ++twinsRun;
                QCOMPARE(twin.rows.count(), direct.count());
                QCOMPARE(twin.rows.columnCount(), direct.columnCount());
                for (int c = 0; c < direct.columnCount() && direct.count() > 0; ++c)
                    QCOMPARE(twin.rows.value(0, c).toString(), direct.value(0, c).toString());
            }
        }
        // The guard refuses the other schema's names, not every text of these forms.
        QVERIFY2(twinsRun >= 100, qPrintable(QString::number(twinsRun)));
        qInfo("%lld texts in %lld ms, %d built-in twins ran", qint64(texts.size()), clock.elapsed(), twinsRun);
    }

    // Another login creates and drops a domain in a loop while the guard runs a text naming
    // it: no run reaches the domain's code, whether the domain exists at the check or not.
    void typeMadeAndDroppedMeanwhile()
    {
        QVERIFY(makeOtherSchema({}));
        std::atomic<bool> stop{false};
        std::atomic<int> rounds{0};
        std::thread loop(makeAndDropInALoop, m_db->databaseName(), &stop, &rounds);
        const auto join = qScopeGuard([&] {
            stop = true;
            loop.join();
        });
        QString why;
        for (int i = 0; i < 400; ++i) {
            for (const char *sql : {"select '{1}'::other.d_race[] as c1", "select cast('1' as other.d_race) as c1"}) {
                const StoredReportRun run = runStoredReport(dataConnection(), QString::fromLatin1(sql), 2000);
                QVERIFY2(!run.ok(), sql);
            }
            if (i % 50 == 49)
                QVERIFY2(noMark(&why), qPrintable(why));
        }
        stop = true;
        QVERIFY2(noMark(&why), qPrintable(why));
        QVERIFY(rounds > 0);
    }
};

FX_TEST_MAIN(ReportGuardTest)
#include "tst_reportguard.moc"
