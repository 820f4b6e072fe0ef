#include "support/FxTest.h"

#include "core/workbook/TextMetrics.h"
#include "core/workbook/Workbook.h"

using namespace wb;

class TestWorkbookOps : public FxTestCase
{
    Q_OBJECT

private slots:
    void numberFormats_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("shown");
        const QString money = QStringLiteral("##,###.00");
        QTest::newRow("money zero") << 0.0 << money << QStringLiteral(".00");
        QTest::newRow("money half") << 0.5 << money << QStringLiteral(".50");
        QTest::newRow("money thousands") << 1234.5 << money << QStringLiteral("1,234.50");
        QTest::newRow("money negative") << -200.0 << money << QStringLiteral("-200.00");
        QTest::newRow("money millions, rounded") << 1234567.891 << money << QStringLiteral("1,234,567.89");
        QTest::newRow("money tiny negative shows no sign") << -0.001 << money << QStringLiteral(".00");
        QTest::newRow("fixed") << 3.0 << QStringLiteral("0.00") << QStringLiteral("3.00");
        QTest::newRow("grouped integer") << 1234.6 << QStringLiteral("#,##0") << QStringLiteral("1,235");
        QTest::newRow("percent") << 0.25 << QStringLiteral("0%") << QStringLiteral("25%");
        QTest::newRow("negative section") << -1.5 << QStringLiteral("0.00;(0.00)") << QStringLiteral("(1.50)");
        QTest::newRow("zero section") << 0.0 << QStringLiteral("0.00;-0.00;\"-\"") << QStringLiteral("-");
        QTest::newRow("literal text") << 12.0 << QStringLiteral("0.0\" 元\"") << QStringLiteral("12.0 元");
        QTest::newRow("colour ignored") << 5.0 << QStringLiteral("[Red]0.0") << QStringLiteral("5.0");
        QTest::newRow("general") << 1.5 << QStringLiteral("General") << QStringLiteral("1.5");
        QTest::newRow("no format") << 100000000.0 << QString() << QStringLiteral("100000000");
        QTest::newRow("date format left to the date") << 2.0 << QStringLiteral("yyyy-mm-dd") << QStringLiteral("2");
    }
    void numberFormats()
    {
        QFETCH(double, value);
        QFETCH(QString, format);
        QFETCH(QString, shown);
        QCOMPARE(formatNumber(value, format), shown);
    }

    void dateFormats()
    {
        QVERIFY(isDateFormat(QStringLiteral("yyyy-mm-dd")));
        QVERIFY(isDateFormat(QStringLiteral("[$-804]yyyy\"年\"m\"月\"d\"日\"")));
        QVERIFY(!isDateFormat(QStringLiteral("h:mm")));
        QVERIFY(!isDateFormat(QStringLiteral("[h]:mm:ss")));
        QVERIFY(!isDateFormat(QStringLiteral("##,###.00")));
        QVERIFY(!isDateFormat(QStringLiteral("0.00\" days\"")));
    }

    // A result block: written over borders drawn before, typed, its money column formatted and
    // measured as shown, the block's columns fitted and nothing else.
    void resultBlock()
    {
        Worksheet s;
        s.setColumnWidth(8, 30);
        s.drawThinBorders(CellRange(5, 2, 7, 5));
        const CellRange block = s.writeTable(
            5, 2, {QStringLiteral("资源代码"), QStringLiteral("金额"), QStringLiteral("数量"), QStringLiteral("日期")},
            {{QStringLiteral("0012"), 1234567.5, 2, QDate(2001, 3, 1)}, {QStringLiteral("A2"), QVariant(), 10, QVariant()}},
            {QString(), QStringLiteral("##,###.00")});
        QCOMPARE(block, CellRange::parse(QStringLiteral("B5:E7")));
        QCOMPARE(s.type(6, 2), CellType::Text); // a code stays text
        QCOMPARE(s.type(6, 3), CellType::Number);
        QCOMPARE(s.shownText(6, 3), QStringLiteral("1,234,567.50"));
        QCOMPARE(s.type(6, 5), CellType::Date);
        QCOMPARE(s.type(7, 3), CellType::Empty);
        QCOMPARE(s.format(5, 3).numberFormat, QString()); // the header is no amount
        for (int row = 5; row <= 7; ++row)
            for (int col = 2; col <= 5; ++col)
                QCOMPARE(s.format(row, col).left.style, LineStyle::Thin);
        // The amount's column fits "1,234,567.50", not "1234567.5".
        QCOMPARE(s.columnWidth(3), fittedColumnWidth(textWidthUnits(QStringLiteral("1,234,567.50"))));
        QCOMPARE(s.columnWidth(8), 30.0);
        QVERIFY(!s.writeTable(1, 1, {}, {}).isValid());
        // A block with no rows is its header alone.
        QCOMPARE(s.writeTable(20, 2, {QStringLiteral("a"), QStringLiteral("b")}, {}),
                 CellRange::parse(QStringLiteral("B20:C20")));
    }
};

FX_TEST_MAIN_NODB(TestWorkbookOps)
#include "tst_workbook_ops.moc"
