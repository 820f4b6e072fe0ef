// 发邀请函 writes every letter in one statement: its numbers, its addressees, the companies
// that are gone, the write step's check of the codes an INSERT ... SELECT computes, and another
// workstation's save made while the letters are written.
#include "support/FxTest.h"
#include "support/LargeBase.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/SecondWorkstation.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "core/Connection.h"
#include "core/Deadlines.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "core/WriteStep.h"
#include "invitations/Addressee.h"
#include "invitations/frmInvite.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>

namespace {
using fxtest::child;
using fxtest::runSql;

QString one(const QString &sql)
{
    const RecordSet rs = RecordSet::query(dataConnection(), sql);
    return rs.isEmpty() ? QStringLiteral("(none: %1)").arg(rs.errorText()) : rs.value(0, 0).toString();
}

// Companies 1..count of the generated base, and people for them: company i has a non-leader
// i*10, an active leader i*10+2 when i % 3 != 0, an inactive leader i*10+1 when i % 2 == 0
// (lower, so the rule must skip it) and a second active leader i*10+3 when i % 5 == 0
// (higher, so the rule must take the lower). A company of every third but not every fifth
// thus has no addressee.
bool addCompaniesWithPeople(int count)
{
    const QString id = QStringLiteral("CAST(1000000000 + i AS varchar(10))");
    const QString person = QStringLiteral("CAST(1000000000 + i * 10 + %1 AS varchar(12))");
    const QString insert = QStringLiteral("INSERT INTO people (CompanyID, PeopleID, PeopleName, Isleader, IsActive) ")
                           + largebase::counting(count);
    return largebase::addPlainCompanies(1, count)
           && runSql(QStringList{
               insert + QStringLiteral("SELECT %1, %2, 'p', FALSE, '1' FROM n").arg(id, person.arg(0)),
               insert + QStringLiteral("SELECT %1, %2, 'p', TRUE, '0' FROM n WHERE i % 2 = 0").arg(id, person.arg(1)),
               insert + QStringLiteral("SELECT %1, %2, 'p', TRUE, '1' FROM n WHERE i % 3 <> 0").arg(id, person.arg(2)),
               insert + QStringLiteral("SELECT %1, %2, 'p', TRUE, '1' FROM n WHERE i % 5 = 0").arg(id, person.arg(3)),
           });
}

struct Opened : MdiWindow<frmInvite>
{
    void send() { child<QPushButton>(w, "cmdUpdate")->click(); }
};
} // namespace

class TestInviteSend : public DbTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(freshDb(true));
        gFairID = "0001";
        gFairName = "春季展";
        gOperatorID = "02";
        gOperatorName = "张三";
        gLoginDate = QDate(2026, 4, 2);
        QVERIFY(runSql(QStringList{
            "INSERT INTO fairinfo (fairid, fairname) VALUES ('0001', '春季展')",
            "INSERT INTO operator (operatorid, operatorname) VALUES ('02', '张三')",
            // The largest number so far, of another fair's letter.
            "INSERT INTO invite (inviteid, companyid, peopleid, fairid, operator) VALUES ('0000000997', '', '', '0001', '02')",
        }));
    }
    void cleanup()
    {
        setLockWait(m_lockWait);
        FxTestCase::cleanup();
        m_db.reset();
        gFairID.clear();
        gFairName.clear();
    }

    // Each chosen company once, numbered on from the proposed key in company order with no
    // gap and no number twice (past the fourth digit), named as the addressee rule names it;
    // a company chosen but deleted on another workstation before the send gets none, and the
    // send tells no more than it did (the question about the labels).
    void numbersAddresseesAndGoneCompanies()
    {
        constexpr int count = 300;
        QVERIFY(addCompaniesWithPeople(count));
        Opened o;
        // Chosen twice over, in no order, with a code that never was a company's.
        QVERIFY(runSql("INSERT INTO temp3 (CompanyID) SELECT CompanyID FROM company"));
        QVERIFY(runSql("INSERT INTO temp3 (CompanyID) SELECT CompanyID FROM company WHERE CompanyID > '1000000150'"));
        QVERIFY(runSql("INSERT INTO temp3 (CompanyID) VALUES ('0000000099')"));
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        QVERIFY(other.exec("DELETE FROM people WHERE CompanyID = '1000000007'"));
        QVERIFY(other.exec("DELETE FROM company WHERE CompanyID = '1000000007'"));
        scriptedDialogs().answers.enqueue(MsgResult::No);
        o.send();
        QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("已将筛选单位添加到邀请函列表，是否打印邀请函标签？")});

        const RecordSet letters = RecordSet::query(dataConnection(),
                                                   "SELECT inviteid, companyid, peopleid, fairid, operator, invitedate "
                                                   "FROM invite WHERE inviteid > '0000000997' ORDER BY inviteid");
        QVERIFY2(letters.ok(), qPrintable(letters.errorText()));
        QCOMPARE(letters.count(), count - 1);
        QString previous;
        for (int r = 0; r < letters.count(); ++r) {
            QCOMPARE(letters.text(r, "inviteid"), QString::number(998 + r).rightJustified(10, QLatin1Char('0')));
            const QString company = letters.text(r, "companyid");
            QVERIFY2(company > previous, qPrintable(company));
            QVERIFY(company != QLatin1String("1000000007"));
            previous = company;
            const addressee::Person p = addressee::of(dataConnection(), company);
            QVERIFY(p.ok);
            QCOMPARE(letters.text(r, "peopleid"), p.peopleId);
            QCOMPARE(letters.text(r, "fairid") + letters.text(r, "operator"), QStringLiteral("000102"));
            QCOMPARE(dateValue(letters.value(r, "invitedate")), gLoginDate);
        }
        // The rule's cases are all there: none, the only active leader, the lower of two.
        QCOMPARE(one("SELECT count(*) FROM invite WHERE inviteid > '0000000997' AND peopleid = ''"), QStringLiteral("80"));
        QCOMPARE(one("SELECT peopleid FROM invite WHERE companyid = '1000000010'"), QStringLiteral("1000000102"));
        // The chosen list is kept.
        QCOMPARE(one("SELECT count(*) FROM temp3"), QString::number(count + count / 2 + 1));
    }

    // The codes an INSERT ... SELECT computes row by row, and those it gives every row as one
    // value, must name rows that are there: one code that names nothing stores no row at all.
    void insertSelectChecksEveryCode_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<int>("outcome");
        QTest::newRow("all there") << "SELECT '9' || substr(CompanyID, 2), CompanyID, '0001' FROM temp3"
                                   << int(WriteStep::Outcome::Done);
        QTest::newRow("one company gone") << "SELECT '9' || substr(CompanyID, 2), CompanyID, '0001' FROM temp3 UNION ALL "
                                             "SELECT '8000000001', '0000000099', '0001'"
                                          << int(WriteStep::Outcome::Stale);
        QTest::newRow("fair gone in a later branch") << "SELECT '9' || substr(CompanyID, 2), CompanyID, '0001' FROM temp3 UNION ALL "
                                                        "SELECT '8000000001', '1000000001', '0009'"
                                                     << int(WriteStep::Outcome::Stale);
        QTest::newRow("fair gone, bound once") << "SELECT '9' || substr(CompanyID, 2), CompanyID, ? FROM temp3"
                                               << int(WriteStep::Outcome::Stale);
        QTest::newRow("empty codes name nothing") << "SELECT '9' || substr(CompanyID, 2), '', '' FROM temp3"
                                                  << int(WriteStep::Outcome::Done);
    }
    void insertSelectChecksEveryCode()
    {
        QFETCH(QString, select);
        QFETCH(int, outcome);
        QVERIFY(largebase::addPlainCompanies(1, 50));
        QVERIFY(runSql("INSERT INTO temp3 (CompanyID) SELECT CompanyID FROM company"));
        WriteStep step(dataConnection());
        step.lock({"invite"});
        const SqlStatement s{"INSERT INTO invite (inviteid, companyid, fairid) " + select,
                             select.contains('?') ? QVariantList{QStringLiteral("0009")} : QVariantList{}};
        const SqlResult r = step.exec(s);
        QCOMPARE(int(step.finish()), outcome);
        const bool done = outcome == int(WriteStep::Outcome::Done);
        if (done)
            QCOMPARE(r.rowsAffected, 50);
        QCOMPARE(one("SELECT count(*) FROM invite"), QString::number(done ? 51 : 1));
    }

    // Another workstation saves a company while the letters are written: its save waits for
    // the send's one statement and is then stored, and the send's locks are held for a number
    // of statements that does not grow with the companies chosen. How long the save waits at
    // 100,000 companies against the program's 5 s lock wait is a figure of the machine's speed:
    // the benchmark measures it (invitations-send).
    void saveElsewhereDuringALargeSend()
    {
        constexpr int count = 20000;
        QVERIFY(largebase::addPlainCompanies(1, count));
        QVERIFY(runSql(QStringLiteral("INSERT INTO people (CompanyID, PeopleID, PeopleName, Isleader, IsActive) ")
                       + largebase::counting(count)
                       + QStringLiteral("SELECT CAST(1000000000 + i AS varchar(10)), CAST(1000000000 + i AS varchar(10)), 'p', "
                                        "i % 2 = 0, '1' FROM n")));
        Opened o;
        QVERIFY(runSql("INSERT INTO temp3 (CompanyID) SELECT CompanyID FROM company"));
        // Both workstations wait as long as a loaded test machine may need: this row is about
        // the order of things, not about how long they take.
        m_lockWait = lockWaitMs();
        setLockWait(deadline::kLockWaitMs * 12 * fxtest::kSlowdown);

        SaveWhileHeld other(*m_db, "invite", "company",
                            {"UPDATE company SET CompanyName = '改名' WHERE CompanyID = '1000000005'"});
        // The program's own writes, in order; once the step's locks are taken (its first
        // statement after them writes the letters into its own table), the send goes on only
        // when the other workstation has seen the table held, so its save is made while the
        // send holds it.
        QThread *const mine = QThread::currentThread();
        QStringList sent;
        bool heldSeen = false;
        setStatementObserver([&](const QString &sql, const QVariantList &) {
            if (QThread::currentThread() != mine)
                return;
            sent.append(sql.simplified().left(40));
            if (sql.startsWith(QLatin1String("CREATE TEMP TABLE fx_written")) && !heldSeen) {
                QElapsedTimer bound;
                bound.start();
                while (!other.seen() && bound.elapsed() < 60000 * fxtest::kSlowdown)
                    QThread::yieldCurrentThread();
                heldSeen = other.seen();
            }
        });
        other.start();
        scriptedDialogs().answers.enqueue(MsgResult::No);
        o.send();
        setStatementObserver({});
        const bool seen = other.finish();
        QVERIFY2(heldSeen && seen, qPrintable(QLatin1String("the other workstation never saw the letters' table held: ")
                                              + sent.join(QLatin1String(" | "))));
        QVERIFY2(other.outcome() == QLatin1String("stored"), qPrintable(other.outcome()));
        QCOMPARE(one("SELECT CompanyName FROM company WHERE CompanyID = '1000000005'"), QStringLiteral("改名"));
        QCOMPARE(one("SELECT count(*) FROM invite"), QString::number(count + 1));
        QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("已将筛选单位添加到邀请函列表，是否打印邀请函标签？")});
        // One statement per table, not one per company: the command writes 20,000 letters in
        // a handful of statements, one of them into the letters' table.
        QVERIFY2(sent.size() < 20, qPrintable(sent.join(QLatin1String(" | "))));
        QCOMPARE(sent.filter(QRegularExpression(QStringLiteral("^INSERT INTO invite "), QRegularExpression::CaseInsensitiveOption)).size(), 1);
    }

private:
    int m_lockWait = 3000;
};

FX_TEST_MAIN(TestInviteSend)
#include "tst_invite_send.moc"
