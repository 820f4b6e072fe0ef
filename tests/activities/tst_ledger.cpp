/*
 * Tests how Ledger computes what an activity still owes: its receivable less the receipt lines
 * taken against it. Each data row of owed creates an activity and its receipt lines, plus a line
 * for another activity. It then requires that Ledger::balance and the SQL from
 * Ledger::owedExpression give the same plain-text amount. missingActivityAndFailure covers an
 * unknown activity key, and queries that fail after the receipt-line table is dropped.
 */
#include "support/FxTest.h"
#include "support/TestDb.h"
#include "ActivityFixture.h"

#include "activities/Ledger.h"

#include <memory>

class tst_ledger : public DbTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each test function and each data row starts from a new database holding only company
        // 0000000001 and its participant 0001.
        QVERIFY(freshDb());
        afx::company(QStringLiteral("0000000001"), QStringLiteral("甲"));
        afx::participant(QStringLiteral("0000000001"), QStringLiteral("0001"));
    }

    void owed_data()
    {
        QTest::addColumn<QString>("receivable");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("owed");
        QTest::newRow("no receipts") << "700" << QStringList() << "700";
        QTest::newRow("two receipts") << "700" << QStringList{"100", "200"} << "400";
        // Expects exactly "0", where binary double arithmetic would leave a tiny remainder, so the
        // amounts must be summed as exact decimals.
        QTest::newRow("decimals exact") << "0.3" << QStringList{"0.1", "0.2"} << "0";
        // Receipts above the receivable give a negative owed amount rather than being clamped at
        // zero.
        QTest::newRow("overpaid") << "100" << QStringList{"150"} << "-50";
    }
    void owed()
    {
        QFETCH(QString, receivable);
        QFETCH(QStringList, taken);
        QFETCH(QString, owed);
        afx::activity(QStringLiteral("0000000001"), QStringLiteral("0001"), QStringLiteral("01"), receivable);
        // The activity key is company "0000000001", then participant "0001", then activity "01",
        // as passed to afx::activity above.
        const QString key = QStringLiteral("0000000001000101");
        // Lines of two receipts, and a line of another activity that must not count.
        for (int i = 0; i < taken.size(); ++i)
            afx::receiptLine(QStringLiteral("00000000010001%1").arg(i + 1, 4, 10, QLatin1Char('0')),
                             key + QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')), key, taken.at(i));
        // Belongs to activity "0000000001000102". Its 999 would show in every expected result if
        // lines were not filtered by activity.
        afx::receiptLine(QStringLiteral("000000000100010009"), QStringLiteral("000000000100010201"),
                         QStringLiteral("0000000001000102"), QStringLiteral("999"));
        const Ledger::Balance b = Ledger::balance(dataConnection(), key);
        QVERIFY(b.ok);
        QVERIFY(b.found);
        QCOMPARE(b.owed().plainText(), owed);
        bool ok = false;
        // Only the success flag is checked; the amount is covered by balance above.
        Ledger::taken(dataConnection(), key, &ok);
        QVERIFY(ok);
        // The expression for lists agrees with the one-activity read.
        const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT ") + Ledger::owedExpression(QStringLiteral("a"))
                                                                    + QStringLiteral(" FROM companyactive a WHERE a.CompanyActiveID = ?"),
                                              {key});
        QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
        QCOMPARE(Money::fromVariant(rs.value(0, 0)).plainText(), owed);
    }

    void missingActivityAndFailure()
    {
        const Ledger::Balance none = Ledger::balance(dataConnection(), QStringLiteral("0000000009000101"));
        QVERIFY(none.ok);
        QVERIFY(!none.found);
        // An activity that is not found still reports success and owes zero.
        QVERIFY(none.owed().isZero());
        // Without receivedetail, both reads must report failure through ok rather than return a
        // zero amount.
        QVERIFY(afx::run(QStringLiteral("DROP TABLE receivedetail")));
        bool ok = true;
        Ledger::taken(dataConnection(), QStringLiteral("0000000001000101"), &ok);
        QVERIFY(!ok);
        QVERIFY(!Ledger::balance(dataConnection(), QStringLiteral("0000000001000101")).ok);
    }
};

FX_TEST_MAIN(tst_ledger)
#include "tst_ledger.moc"
