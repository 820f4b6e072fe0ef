/*
 * Checks the workbook model without a database: formatNumber against number-format strings and the
 * fifteen-significant-digit General form, isDateFormat, Worksheet::writeTable on a bordered block,
 * and a sheet fed by a RowSource against a sheet holding the same values. ListRows serves rows
 * from a vector through setRowSource. cellsInOrder flattens a sheet into address, text and
 * format-id strings, so two sheets can be compared as lists. The streamed test applies each change
 * to both sheets, compares them, then compares a copy of the streamed sheet after its source is
 * emptied.
 */
#include "support/FxTest.h"
#include "support/XlsxFixtures.h"

#include "core/workbook/TextMetrics.h"
#include "core/workbook/Workbook.h"

using namespace wb;

namespace {
// Rows kept elsewhere, as a grid keeps them: text, numbers, or nothing.
class ListRows : public RowSource
{
public:
    // Outer index is the row, inner the column; a missing row or a short row reads as invalid
    // QVariants through value(), which leaves those cells empty.
    QVector<QVector<QVariant>> rows;
    // Reported as columnCount and used as the number of slots readRow fills, so the cells vector
    // passed in must hold at least this many entries.
    int columns = 3;
    int rowCount() const override { return int(rows.size()); }
    int columnCount() const override { return columns; }
    // Each slot is reset first so nothing from a previously read row shows through; a double
    // becomes Number and any other valid value becomes Text, so an int or a date would come out as
    // Text.
    void readRow(int row, QVector<Cell> &cells) const override
    {
        for (int j = 0; j < columns; ++j) {
            const QVariant v = rows.value(row).value(j);
            cells[j] = Cell();
            if (v.isValid()) {
                cells[j].type = v.typeId() == QMetaType::Double ? CellType::Number : CellType::Text;
                cells[j].value = v;
            }
        }
    }
};

// Cells in row order as a writer meets them.
QStringList cellsInOrder(const Worksheet &s)
{
    QStringList out;
    // Each entry carries the address, the shown text and the format id, so equal lists mean the
    // same cells, visited in the same order, with the same formats.
    s.forEachCell([&](int row, int col, const Cell &c) { out << cellAddress(row, col) + u'=' + s.text(row, col) + u'#' + QString::number(c.formatId); });
    return out;
}
} // namespace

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
        // With no digit before the decimal point, zero prints as ".00", and -0.001 rounds to zero
        // and loses its sign.
        QTest::newRow("money zero") << 0.0 << money << QStringLiteral(".00");
        QTest::newRow("money half") << 0.5 << money << QStringLiteral(".50");
        QTest::newRow("money thousands") << 1234.5 << money << QStringLiteral("1,234.50");
        QTest::newRow("money negative") << -200.0 << money << QStringLiteral("-200.00");
        QTest::newRow("money millions, rounded") << 1234567.891 << money << QStringLiteral("1,234,567.89");
        QTest::newRow("money tiny negative shows no sign") << -0.001 << money << QStringLiteral(".00");
        QTest::newRow("fixed") << 3.0 << QStringLiteral("0.00") << QStringLiteral("3.00");
        QTest::newRow("grouped integer") << 1234.6 << QStringLiteral("#,##0") << QStringLiteral("1,235");
        QTest::newRow("percent") << 0.25 << QStringLiteral("0%") << QStringLiteral("25%");
        // Sections split by ';' are picked by sign: the second holds negatives and adds no minus
        // of its own, the third holds zero, and a quoted literal is copied as it stands.
        QTest::newRow("negative section") << -1.5 << QStringLiteral("0.00;(0.00)") << QStringLiteral("(1.50)");
        QTest::newRow("zero section") << 0.0 << QStringLiteral("0.00;-0.00;\"-\"") << QStringLiteral("-");
        QTest::newRow("literal text") << 12.0 << QStringLiteral("0.0\" 元\"") << QStringLiteral("12.0 元");
        // A bracketed colour adds no text.
        QTest::newRow("colour ignored") << 5.0 << QStringLiteral("[Red]0.0") << QStringLiteral("5.0");
        QTest::newRow("general") << 1.5 << QStringLiteral("General") << QStringLiteral("1.5");
        // An empty format falls back to General, so 1e8 prints as a plain integer.
        QTest::newRow("no format") << 100000000.0 << QString() << QStringLiteral("100000000");
        // formatNumber does not apply a date pattern: the serial prints in the General form.
        QTest::newRow("date format left to the date") << 2.0 << QStringLiteral("yyyy-mm-dd") << QStringLiteral("2");
    }
    void numberFormats()
    {
        QFETCH(double, value);
        QFETCH(QString, format);
        QFETCH(QString, shown);
        QCOMPARE(formatNumber(value, format), shown);
    }

    // The General form is the number's fifteen-significant-digit text, however it is reached:
    // whole numbers, amounts of a few decimals, their edges and values outside the short form.
    void generalFormIsFifteenDigits()
    {
        // Fixed values cover halves, binary rounding residues, the points where the 'g' form
        // switches to an exponent, a negative zero and a sixteen-digit integer past fifteen
        // significant digits.
        QList<double> values = {1,       -1,        0.5,         0.1 + 0.2,  1.0 / 3,     12345.67,      -200.05,
                                0.0001,  0.00012,   0.00009,     99999999999.9999, 1e11,  123456789012345.0,
                                1e15,    1e16,      -0.0,        2.5e-7,     1234.5678,   1234.56789,    0.30000000000000004,
                                7.1,     100000000, 4503599627370497.0};
        // Amounts as a list holds them: cents and four-decimal values over a wide range.
        quint64 seed = 12345;
        // A fixed seed makes the 20000 generated values the same on every run.
        for (int i = 0; i < 20000; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            const qint64 units = qint64(seed >> 20) % 100000000000000LL - 50000000000000LL;
            // Odd steps divide by 100 for cents and even steps by 10000 for four decimals; the
            // second value shifts the integer right by 0 to 39 bits, giving whole numbers of many
            // sizes.
            values << double(units) / (i % 2 ? 100.0 : 10000.0) << double(units >> (i % 40));
        }
        // For every value the reference is Qt's own 'g' text at precision 15.
        for (double v : values)
            QCOMPARE(formatNumber(v, QString()), QString::number(v, 'g', 15));
    }

    void dateFormats()
    {
        QVERIFY(isDateFormat(QStringLiteral("yyyy-mm-dd")));
        // A bracketed locale prefix and quoted literals still leave a year-month-day pattern
        // counted as a date.
        QVERIFY(isDateFormat(QStringLiteral("[$-804]yyyy\"年\"m\"月\"d\"日\"")));
        // Patterns with only time parts are not dates, even with an elapsed-hour bracket, and
        // neither are number formats with quoted text.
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
        // Column 8 lies outside the block; its width must survive the fitting.
        s.setColumnWidth(8, 30);
        // Borders over B5:E7 are drawn before writing, and the writes must keep them.
        s.drawThinBorders(CellRange(5, 2, 7, 5));
        // Header at row 5 from column 2, two data rows, and a format list whose second entry
        // applies to the second column; the returned range spans header and rows, 3 rows by 4
        // columns, so B5:E7.
        const CellRange block = s.writeTable(
            5, 2, {QStringLiteral("资源代码"), QStringLiteral("金额"), QStringLiteral("数量"), QStringLiteral("日期")},
            {{QStringLiteral("0012"), 1234567.5, 2, QDate(2001, 3, 1)}, {QStringLiteral("A2"), QVariant(), 10, QVariant()}},
            {QString(), QStringLiteral("##,###.00")});
        QCOMPARE(block, CellRange::parse(QStringLiteral("B5:E7")));
        QCOMPARE(s.type(6, 2), CellType::Text); // a code stays text
        QCOMPARE(s.type(6, 3), CellType::Number);
        QCOMPARE(s.shownText(6, 3), QStringLiteral("1,234,567.50"));
        QCOMPARE(s.type(6, 5), CellType::Date);
        // A null QVariant writes nothing, leaving the cell empty.
        QCOMPARE(s.type(7, 3), CellType::Empty);
        QCOMPARE(s.format(5, 3).numberFormat, QString()); // the header is no amount
        for (int row = 5; row <= 7; ++row)
            for (int col = 2; col <= 5; ++col)
                QCOMPARE(s.format(row, col).left.style, LineStyle::Thin);
        // The amount's column fits "1,234,567.50", not "1234567.5".
        QCOMPARE(s.columnWidth(3), fittedColumnWidth(textWidthUnits(QStringLiteral("1,234,567.50"))));
        QCOMPARE(s.columnWidth(8), 30.0);
        // No header and no rows give an invalid range.
        QVERIFY(!s.writeTable(1, 1, {}, {}).isValid());
        // A block with no rows is its header alone.
        QCOMPARE(s.writeTable(20, 2, {QStringLiteral("a"), QStringLiteral("b")}, {}),
                 CellRange::parse(QStringLiteral("B20:C20")));
    }

    // A sheet with streamed rows is, under every change, the sheet that holds the same rows:
    // same cells, formats, widths and order; changes that formats whole streamed columns, or
    // that only read the rows, keep them streamed, any other change to a streamed cell reads
    // them in first.
    void streamedRowsActAsHeldRows_data()
    {
        // The index selects a lambda from the changes array in the test body; staysStreamed is
        // whether streamedRange is still valid after that change.
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("staysStreamed");
        QTest::newRow("nothing") << 0 << true;
        QTest::newRow("number format over whole streamed columns") << 1 << true;
        QTest::newRow("borders around the block and beyond") << 2 << true;
        QTest::newRow("bold on part of a column") << 3 << false;
        QTest::newRow("a value into a streamed cell") << 4 << false;
        QTest::newRow("a value beside the block") << 5 << true;
        QTest::newRow("a range cleared across the block") << 6 << false;
        QTest::newRow("a merge over streamed cells") << 7 << false;
        QTest::newRow("the block copied elsewhere") << 8 << true;
        QTest::newRow("columns and rows fitted") << 9 << true;
        QTest::newRow("every border taken off") << 10 << false;
        QTest::newRow("a format on one streamed cell") << 11 << false;
    }
    void streamedRowsActAsHeldRows()
    {
        QFETCH(int, change);
        QFETCH(bool, staysStreamed);
        // The lambdas' order must match the index numbers in the data rows.
        const std::function<void(Worksheet &)> changes[] = {
            [](Worksheet &) {},
            [](Worksheet &s) { s.setNumberFormat(CellRange(3, 3, 5, 4), QStringLiteral("##,###.00")); },
            [](Worksheet &s) { s.drawThinBorders(CellRange(2, 1, 6, 6)); },
            [](Worksheet &s) { s.setBold(CellRange(4, 2, 5, 2)); },
            [](Worksheet &s) { s.setText(4, 3, QStringLiteral("x")); },
            [](Worksheet &s) { s.setText(4, 7, QStringLiteral("y")); },
            [](Worksheet &s) { s.clearRange(CellRange(3, 3, 9, 3)); },
            [](Worksheet &s) { s.merge(CellRange(3, 2, 3, 4)); },
            [](Worksheet &s) { s.copyRange(CellRange(3, 1, 5, 4), 20, 2); },
            [](Worksheet &s) {
                // Wrap on column 6 gives row fitting a wrapped cell to measure.
                s.setWrapText(CellRange(1, 6, 9, 6));
                s.autoFitColumns(CellRange(1, 1, 9, 6));
                s.autoFitRows(CellRange(1, 1, 9, 6));
            },
            [](Worksheet &s) {
                // Borders are drawn over the block and then all removed; per the data row the
                // sheet ends up no longer streamed.
                s.drawThinBorders(CellRange(3, 2, 5, 4));
                s.removeAllBorders();
            },
            [](Worksheet &s) { s.setFormat(5, 4, CellFormat{.bold = true}); },
        };
        // Shared so the test can empty the rows after copying; each of the three rows has one
        // invalid value in a different column, giving one empty cell per row.
        auto rows = std::make_shared<ListRows>();
        rows->rows = {{QStringLiteral("a"), 1.5, QVariant()},
                      {QVariant(), 22.0, QStringLiteral("bb")},
                      {QStringLiteral("长一些的文字"), QVariant(), 3.0}};
        // Held cells before the block, beside it in its rows, and after it.
        auto frame = [](Worksheet &s) {
            s.setText(1, 1, QStringLiteral("标题"));
            s.setText(4, 1, QStringLiteral("左"));
            s.setNumber(4, 6, 7);
            s.setText(9, 2, QStringLiteral("脚"));
        };
        Worksheet streamed, held;
        frame(streamed);
        frame(held);
        streamed.setRowSource(3, 2, rows);
        // The held sheet gets the same values cell by cell through setValue, invalid ones
        // included, so any difference between the sheets comes from streaming alone.
        for (int i = 0; i < rows->rows.size(); ++i)
            for (int j = 0; j < rows->columns; ++j)
                held.setValue(3 + i, 2 + j, rows->rows[i].value(j));
        QCOMPARE(streamed.streamedRange(), CellRange(3, 2, 5, 4));

        // The same change goes to both sheets before any comparison.
        changes[change](streamed);
        changes[change](held);
        QCOMPARE(streamed.streamedRange().isValid(), staysStreamed);
        compareSheets(held, streamed);
        QCOMPARE(cellsInOrder(streamed), cellsInOrder(held));
        QCOMPARE(streamed.cellCount(), held.cellCount());
        QCOMPARE(streamed.usedRange(), held.usedRange());

        // A copy holds its rows: it no longer needs the source.
        const Worksheet copy = streamed;
        QVERIFY(!copy.streamedRange().isValid());
        // Emptying the source after the copy shows the copy kept its own cells.
        rows->rows.clear();
        compareSheets(held, copy);
    }
};

FX_TEST_MAIN_NODB(TestWorkbookOps)
#include "tst_workbook_ops.moc"
