/*
 * Checks that addressee::of names, for one company, its active leader with the lowest people code,
 * and gives empty strings when no one qualifies. It also checks that the peopleIdSql and joinSql
 * fragments agree with it across all companies in one query. Qt Test calls init before each test
 * function and data row, so every case starts from the same five seeded companies.
 */
#include "support/FxTest.h"
#include "support/TestDb.h"

#include "core/Connection.h"
#include "core/Sql.h"
#include "invitations/Addressee.h"

class TestInviteAddressee : public DbTestCase
{
    Q_OBJECT
    static void person(const char *company, const char *id, const char *name, bool leader, const char *active)
    {
        QVERIFY(fxtest::runSql("INSERT INTO people (companyid, peopleid, peoplename, isleader, isactive) VALUES (?, ?, ?, ?, ?)",
                               {QString::fromUtf8(company), QString::fromUtf8(id), QString::fromUtf8(name), leader,
                                QString::fromUtf8(active)}));
    }

private slots:
    void init()
    {
        QVERIFY(freshDb());
        for (int i = 1; i <= 5; ++i)
            QVERIFY(fxtest::runSql(QStringLiteral("INSERT INTO company (companyid, companyname) VALUES ('000000000%1', '公司%1')").arg(i)));
        // 1: two active leaders (the lower code wins, whatever the order of entry) and a plain member.
        person("0000000001", "0000000009", "乙", true, "1");
        person("0000000001", "0000000007", "甲", true, "1");
        person("0000000001", "0000000003", "员工", false, "1");
        // 2: the lowest leader is inactive, so the next one is named.
        person("0000000002", "0000000004", "离职", true, "0");
        person("0000000002", "0000000005", "丙", true, "1");
        // 3: only an inactive leader and a member: nobody.
        person("0000000003", "0000000006", "旧", true, "0");
        person("0000000003", "0000000008", "员", false, "1");
        // 4: nobody at all. 5: a leader whose activity is not set (Null) is not active.
        QVERIFY(fxtest::runSql("INSERT INTO people (companyid, peopleid, peoplename, isleader, isactive) VALUES ('0000000005', '0000000010', '空', TRUE, NULL)"));
    }

    void oneCompany_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("peopleId");
        QTest::addColumn<QString>("name");
        QTest::newRow("lowest of two active leaders") << "0000000001" << "0000000007" << "甲";
        QTest::newRow("inactive leader skipped") << "0000000002" << "0000000005" << "丙";
        // Empty expected strings mean no addressee was found. The lookup itself must still report
        // ok.
        QTest::newRow("only inactive leader") << "0000000003" << "" << "";
        QTest::newRow("no people") << "0000000004" << "" << "";
        QTest::newRow("activity not set") << "0000000005" << "" << "";
        QTest::newRow("no such company") << "0000000099" << "" << "";
        // A quote in the code must reach the query as data. The lookup must stay ok and simply
        // find no one.
        QTest::newRow("quote in the code") << "0'1" << "" << "";
    }
    void oneCompany()
    {
        QFETCH(QString, company);
        QFETCH(QString, peopleId);
        QFETCH(QString, name);
        const addressee::Person p = addressee::of(dataConnection(), company);
        // ok is expected even when nobody qualifies, so it reports that the lookup ran and not
        // that someone was found.
        QVERIFY(p.ok);
        QCOMPARE(p.peopleId, peopleId);
        QCOMPARE(p.peopleName, name);
    }

    // The fragments over many companies give each company once, with the same person as the
    // single lookup.
    void manyCompanies()
    {
        const RecordSet rs = RecordSet::query(
            dataConnection(),
            "SELECT c.companyid, " + addressee::peopleIdSql("c.companyid") + " AS pid, p.peoplename FROM company c "
                + addressee::joinSql("c.companyid", "p") + " ORDER BY c.companyid");
        QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
        // Five rows for five companies means the join neither repeats a company nor drops
        // companies 3 to 5, which have no addressee.
        QCOMPARE(rs.count(), 5);
        for (int i = 0; i < rs.count(); ++i) {
            const addressee::Person p = addressee::of(dataConnection(), rs.text(i, "companyid"));
            // A NULL pid becomes a null QString, matching the empty peopleId that of returns for
            // the same company.
            QCOMPARE(rs.value(i, "pid").isNull() ? QString() : rs.text(i, "pid"), p.peopleId);
            QCOMPARE(rs.text(i, "peoplename"), p.peopleName);
        }
        // Ordering by companyid puts company 1 first, whose lower-coded leader is 甲.
        QCOMPARE(rs.text(0, "peoplename"), QStringLiteral("甲"));
    }
};

FX_TEST_MAIN(TestInviteAddressee)
#include "tst_invite_addressee.moc"
