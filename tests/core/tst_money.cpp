/*
 * Tests Money, a fixed-point amount kept as a 64-bit count of ten-thousandths ("1234.5" is
 * 12345000 units). Each `_data` slot fills a table of rows, and Qt Test runs the paired slot once
 * per row. The slots cover parsing with rounding to four decimals, the three text forms,
 * arithmetic and reading from a QVariant. A final slot round-trips amounts through a temporary
 * table on whichever engine TestDb opens.
 */
#include "support/FxTest.h"
#include "support/TestDb.h"

#include "core/Money.h"
#include "core/Sql.h"

class TestMoney : public FxTestCase
{
    Q_OBJECT
private slots:
    void parseAndFormat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("units");
        QTest::addColumn<QString>("formatted");
        QTest::addColumn<QString>("plain");
        // format() drops a zero whole part (".00"), while plainText() keeps "0"; failed parses
        // below also yield this zero.
        QTest::newRow("zero") << "0" << true << qint64(0) << ".00" << "0";
        // A signed zero parses to plain 0 units, so no "-" survives in any form.
        QTest::newRow("minus zero") << "-0.00" << true << qint64(0) << ".00" << "0";
        // 1234.5 × 10000 = 12345000 units; format() groups thousands and pads to two decimals, and
        // plainText() trims trailing zeros.
        QTest::newRow("grouped") << "1234.5" << true << qint64(12345000) << "1,234.50" << "1234.5";
        QTest::newRow("negative") << "-200" << true << qint64(-2000000) << "-200.00" << "-200";
        QTest::newRow("negative fraction") << "-0.5" << true << qint64(-5000) << "-.50" << "-0.5";
        QTest::newRow("leading point") << " +.25 " << true << qint64(2500) << ".25" << "0.25";
        QTest::newRow("trailing point") << "7." << true << qint64(70000) << "7.00" << "7";
        // One unit is the smallest amount: format() shows ".00" while plainText() keeps all four
        // decimals.
        QTest::newRow("four decimals") << "0.0001" << true << qint64(1) << ".00" << "0.0001";
        // Only the shown cents round: 20050 units display as 2.01.
        QTest::newRow("shown rounded up") << "2.005" << true << qint64(20050) << "2.01" << "2.005";
        // A fifth decimal is rounded into the units: 12345.5 becomes 12346, and 12345.4999 in the
        // next row becomes 12345.
        QTest::newRow("fifth decimal up") << "1.23455" << true << qint64(12346) << "1.23" << "1.2346";
        QTest::newRow("fifth decimal down") << "1.23454999" << true << qint64(12345) << "1.23" << "1.2345";
        // Half a unit below zero rounds away from zero, to -1 rather than 0.
        QTest::newRow("negative half away") << "-0.00005" << true << qint64(-1) << ".00" << "-0.0001";
        // 922337203685477.5807 × 10000 = 9223372036854775807, the qint64 maximum.
        QTest::newRow("15 integer digits") << "922337203685477.5807" << true
                                           << std::numeric_limits<qint64>::max() << "922,337,203,685,477.58"
                                           << "922337203685477.5807";
        QTest::newRow("15 digits negative") << "-123456789012345" << true << qint64(-1234567890123450000)
                                            << "-123,456,789,012,345.00" << "-123456789012345";
        // × 10000 this exceeds the qint64 maximum, so parse reports failure and returns zero.
        QTest::newRow("out of range") << "922337203685478" << false << qint64(0) << ".00" << "0";
        // The fifth decimal rounds .58075 up to .5808, one unit past the maximum.
        QTest::newRow("rounds out of range") << "922337203685477.58075" << false << qint64(0) << ".00" << "0";
        QTest::newRow("empty") << "" << false << qint64(0) << ".00" << "0";
        QTest::newRow("sign only") << "-" << false << qint64(0) << ".00" << "0";
        QTest::newRow("point only") << "." << false << qint64(0) << ".00" << "0";
        QTest::newRow("letters") << "12a" << false << qint64(0) << ".00" << "0";
        QTest::newRow("group separator") << "1,234" << false << qint64(0) << ".00" << "0";
        QTest::newRow("exponent") << "1e3" << false << qint64(0) << ".00" << "0";
        QTest::newRow("two points") << "1.2.3" << false << qint64(0) << ".00" << "0";
        // Only ASCII digits count, so full-width digits are rejected.
        QTest::newRow("full-width digits") << "１２" << false << qint64(0) << ".00" << "0";
    }
    void parseAndFormat()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, units);
        QFETCH(QString, formatted);
        QFETCH(QString, plain);
        // Starting the flag at the opposite of the expected value proves that parse() actually
        // writes it.
        bool parsed = !ok;
        const Money m = Money::parse(text, &parsed);
        QCOMPARE(parsed, ok);
        QCOMPARE(m.units(), units);
        QCOMPARE(m.format(), formatted);
        QCOMPARE(m.plainText(), plain);
        // The plain text and the SQL text read back to the same amount.
        QCOMPARE(Money::parse(m.plainText()), m);
        // toSqlText() must parse back as well, so its fixed four-decimal form stays within parse's
        // rules.
        QCOMPARE(Money::parse(m.toSqlText()), m);
    }

    void arithmetic()
    {
        const Money a = Money::parse(QStringLiteral("0.1"));
        const Money b = Money::parse(QStringLiteral("0.2"));
        // 1000 + 2000 units is exactly 3000, unlike the double sum 0.1 + 0.2.
        QCOMPARE(a + b, Money::parse(QStringLiteral("0.3")));
        QCOMPARE((a - b).format(), QStringLiteral("-.10"));
        // toSqlText() always writes four decimals: 1000 × 3 = 3000 units gives "0.3000".
        QCOMPARE((a * 3).toSqlText(), QStringLiteral("0.3000"));
        QVERIFY(a < b && b > a && -a < Money());
        Money sum;
        for (int i = 0; i < 10; ++i)
            sum += a;
        // Ten additions of 1000 units give exactly 10000, one whole.
        QCOMPARE(sum, Money::fromWhole(1));
        QCOMPARE(Money::fromWhole(-3).toSqlText(), QStringLiteral("-3.0000"));
    }

    void fromVariant_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("sql");
        // A null variant reads as zero and still counts as a success.
        QTest::newRow("null") << QVariant() << true << "0.0000";
        QTest::newRow("numeric text") << QVariant(QStringLiteral("1234.5000")) << true << "1234.5000";
        // The double 0.1 + 0.2 lands a little above 0.3, so it must be rounded to four decimals to
        // give 3000 units.
        QTest::newRow("double sum") << QVariant(0.1 + 0.2) << true << "0.3000";
        QTest::newRow("double large") << QVariant(123456789012.3456) << true << "123456789012.3456";
        // The fifth decimal rounds away from zero, here to -2.0001.
        QTest::newRow("double five decimals") << QVariant(-2.00005) << true << "-2.0001";
        QTest::newRow("double fifth decimal 5") << QVariant(2.00015) << true << "2.0002";
        QTest::newRow("double fifth decimal 4") << QVariant(2.000149) << true << "2.0001";
        QTest::newRow("double four decimals") << QVariant(-99999999.9999) << true << "-99999999.9999";
        QTest::newRow("whole number") << QVariant(qlonglong(-42)) << true << "-42.0000";
        // Non-numeric text fails and yields zero.
        QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << false << "0.0000";
    }
    void fromVariant()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, ok);
        QFETCH(QString, sql);
        bool read = !ok;
        QCOMPARE(Money::fromVariant(value, &read).toSqlText(), sql);
        QCOMPARE(read, ok);
    }

    // Amounts go in as exact text and come back exact; SQL compares them through round(x, 4).
    void databaseRoundTrip()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        // numeric(19,4) matches Money's four decimals and the 19 digits of a qint64.
        QVERIFY(execSql(db.db(), QStringLiteral("CREATE TEMP TABLE m (id integer, v numeric(19,4))")));
        const QStringList amounts = {QStringLiteral("0.1"), QStringLiteral("0.2"), QStringLiteral("-200"),
                                     QStringLiteral("123456789012345.6789"), QStringLiteral("0")};
        for (int i = 0; i < amounts.size(); ++i)
            QVERIFY(execSql(db.db(), QStringLiteral("INSERT INTO m VALUES (?, ?)"),
                            {i, Money::parse(amounts.at(i)).toVariant()}));
        const RecordSet rs = RecordSet::query(db.db(), QStringLiteral("SELECT v FROM m ORDER BY id"));
        QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
        for (int i = 0; i < amounts.size(); ++i) {
            if (i == 3 && !db.isPostgres())
                continue; // SQLite keeps a double: 19 significant digits do not survive it
            QCOMPARE(Money::fromVariant(rs.value(i, 0)), Money::parse(amounts.at(i)));
        }
        // Joins row 0 (0.1) with row 1 (0.2) and rounds both sides on the server, so the count is
        // 1 only if their sum equals 0.3.
        const RecordSet sum = RecordSet::query(
            db.db(), QStringLiteral("SELECT count(*) FROM m a, m b WHERE a.id = 0 AND b.id = 1 "
                                    "AND round(a.v + b.v, 4) = round(?, 4)"),
            {Money::parse(QStringLiteral("0.3")).toVariant()});
        QVERIFY2(sum.ok(), qPrintable(sum.errorText()));
        QCOMPARE(sum.value(0, 0).toInt(), 1);
        const RecordSet total = RecordSet::query(db.db(), QStringLiteral("SELECT sum(v) FROM m WHERE id < 3"));
        QVERIFY2(total.ok(), qPrintable(total.errorText()));
        // Rows 0 to 2 sum to 0.1 + 0.2 - 200 = -199.7, which format() shows as "-199.70".
        QCOMPARE(Money::fromVariant(total.value(0, 0)).format(), QStringLiteral("-199.70"));
    }
};

FX_TEST_MAIN(TestMoney)
#include "tst_money.moc"
