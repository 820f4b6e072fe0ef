/*
 * Checks how BuildReportWorkbook lays a shown report grid out as a worksheet. The sheet has a
 * title, a subtitle, a header row at row 4, the data rows, optional amount subtotals, a grand
 * total, a blank line and a footer. ReportGrid fills a view's model with 单位 first and the given
 * columns after it, and gives a ReportQuery whose columnOf supplies the unit and amount column
 * indexes. Each test builds a workbook and reads its cells back, mostly through sheetLines.
 * endToEnd goes through ToExcel instead, with an observer catching the written file and the
 * recording launcher catching what was opened.
 */
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"

#include "core/BaseMdl.h"
#include "core/Money.h"
#include "core/workbook/Application.h"
#include "reports/ReportExport.h"
#include "reports/ReportQuery.h"
#include "ui/GridModel.h"

#include <QFile>
#include <QTableView>

using namespace report;
using wb::Worksheet;

namespace {

using Column = QPair<QString, QString>; // expression, caption

// A shown report: 单位, then the given columns; `rows` are (company, code, amount) lines.
struct ReportGrid
{
    QTableView view;
    GridModel *model = nullptr;
    ReportQuery query;

    // The unit column is always column 0 of the model. Money kind is set by expression, not
    // caption, so only an amount column shows two decimals, for example "12.5" as "12.50".
    ReportGrid(const QList<Column> &columns, const QVector<QVector<QVariant>> &rows)
    {
        OutputColumns all;
        all.add(kUnitExpression, kUnitCaption);
        for (const Column &c : columns)
            all.add(c.first, c.second);
        query = ReportQuery(QStringLiteral("SELECT ..."), all);
        model = gridModel(&view);
        // Each row vector must have one value per output column, in the order of the aliases, unit
        // first.
        model->setRows(all.selectList().aliases(), rows);
        model->setCaptions(all.selectList());
        for (const QString &e : moneyExpressions())
            if (all.indexOf(e) >= 0)
                model->setColumnKind(all.indexOf(e), ColumnKind::Money);
    }
};

const Column kCode{QStringLiteral("a.activedetailid"), QStringLiteral("活动明细代码")};
const Column kAmount{kAmountExpression, QStringLiteral("金额")};

// Builds a (unit, code, amount) line for the three-column grid of layout and noAmountColumn.
QVector<QVariant> row(const QString &unit, const QString &code, const QVariant &amount)
{
    return {unit, code, amount};
}

// Column B and C of each sheet row from 4 to the last used one, "B|C".
QStringList sheetLines(const Worksheet &sheet)
{
    QStringList out;
    // Row 4 is the header, after the title in row 2 and the subtitle in row 3. Column B is read as
    // raw text and column C as shown text, so money in C appears formatted.
    for (int r = 4; r <= sheet.usedRange().lastRow; ++r)
        out << sheet.text(r, 2) + QLatin1Char('|') + sheet.shownText(r, 3);
    return out;
}

} // namespace

class ReportExportTest : public FxTestCase
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The fixed operator and login date make the footer line of layout_data predictable.
        gOperatorName = QStringLiteral("张三");
        gLoginDate = QDate(2026, 5, 1);
    }

    void layout_data()
    {
        QTest::addColumn<bool>("subtotals");
        QTest::addColumn<QVector<QVector<QVariant>>>("rows");
        QTest::addColumn<QStringList>("lines");
        const QString footer = QStringLiteral("报表人：张三 报表时间：2026-05-01|");
        // The amounts mix strings, ints and a null, and the null adds nothing. Company A sums
        // 100.5 + 200 = 300.50, B sums 0.25, and the total is 300.75.
        const QVector<QVector<QVariant>> two = {row("A", "1", "100.5"), row("A", "2", 200), row("B", "3", "0.25"),
                                                row("B", "4", QVariant())};
        QTest::newRow("subtotals off") << false << two
                                       << QStringList{"单位|活动明细代码", "A|1", "A|2", "B|3", "B|4", "金额总计|300.75",
                                                      "|", footer};
        QTest::newRow("two companies of two rows")
            << true << two
            << QStringList{"单位|活动明细代码", "A|1",           "A|2", "金额小计|300.50", "B|3", "B|4",
                           "金额小计|.25",      "金额总计|300.75", "|",   footer};
        // Even with no rows, one zero subtotal and the total are written.
        QTest::newRow("empty result") << true << QVector<QVector<QVariant>>{}
                                      << QStringList{"单位|活动明细代码", "金额小计|.00", "金额总计|.00", "|", footer};
        // A subtotal is written at each change of unit, not once per company. Here A, B, A gives
        // three subtotals (1, 2, 4) and a total of 7.
        QTest::newRow("one company in two blocks")
            << true << QVector<QVector<QVariant>>{row("A", "1", 1), row("B", "2", 2), row("A", "3", 4)}
            << QStringList{"单位|活动明细代码", "A|1", "金额小计|1.00", "B|2", "金额小计|2.00", "A|3", "金额小计|4.00",
                           "金额总计|7.00", "|", footer};
    }
    void layout()
    {
        QFETCH(bool, subtotals);
        QFETCH(QVector<QVector<QVariant>>, rows);
        QFETCH(QStringList, lines);
        ReportGrid g({kCode, kAmount}, rows);
        wb::Workbook book;
        BuildReportWorkbook(book, &g.view, g.query.columnOf(kUnitExpression), g.query.columnOf(kAmountExpression),
                            QStringLiteral("报表甲"), QStringLiteral("副标题"), subtotals);
        const Worksheet &sheet = book.activeSheet();
        QCOMPARE(sheetLines(sheet), lines);
        QCOMPARE(sheet.text(2, 2), QStringLiteral("报表甲"));
        QCOMPARE(sheet.format(2, 2).fontSize, 18.0);
        QCOMPARE(sheet.text(3, 2), QStringLiteral("副标题"));
        QVERIFY(!sheet.showGridlines());
        QVERIFY(sheet.merges().contains(wb::CellRange(2, 2, 2, 4)));
        // Each sum stands in C, merged over C to the last column, and the table is boxed.
        const int totalRow = 3 + int(lines.size()) - 2;
        QVERIFY(sheet.merges().contains(wb::CellRange(totalRow, 3, totalRow, 4)));
        QCOMPARE(sheet.format(totalRow, 4).bottom.style, wb::LineStyle::Thin);
        QCOMPARE(sheet.format(4, 2).top.style, wb::LineStyle::Thin);
        // Amounts stay numbers in their column.
        if (!rows.isEmpty())
            QCOMPARE(sheet.value(5, 4).toDouble(), Money::fromVariant(rows.first().at(2)).toDouble());
    }

    // The amount is found by its expression: without a.volume every sum is zero even when a user
    // field is captioned 金额.
    void noAmountColumn()
    {
        const Column userAmount{QStringLiteral("a.Field0001"), QStringLiteral("金额")};
        ReportGrid g({kCode, userAmount}, {row("A", "1", "5"), row("B", "2", "6")});
        wb::Workbook book;
        BuildReportWorkbook(book, &g.view, g.query.columnOf(kUnitExpression), g.query.columnOf(kAmountExpression),
                            QStringLiteral("t"), {}, true);
        QCOMPARE(sheetLines(book.activeSheet()).mid(1, 6),
                 (QStringList{"A|1", "金额小计|.00", "B|2", "金额小计|.00", "金额总计|.00", "|"}));
    }

    // Only 单位 and one more column: B and C; merging a single cell does nothing.
    void twoColumns()
    {
        // Only two values per row, because the grid has just 单位 and 金额.
        ReportGrid g({kAmount}, {{"A", "12.5"}, {"B", "1"}});
        wb::Workbook book;
        BuildReportWorkbook(book, &g.view, g.query.columnOf(kUnitExpression), g.query.columnOf(kAmountExpression),
                            QStringLiteral("t"), {}, true);
        const Worksheet &sheet = book.activeSheet();
        QCOMPARE(sheetLines(sheet).mid(0, 6),
                 (QStringList{"单位|金额", "A|12.50", "金额小计|12.50", "B|1.00", "金额小计|1.00", "金额总计|13.50"}));
        // The title spans B to C. A sum spans from C to the last column, C itself, so none of the
        // sums adds a merge outside row 2.
        QVERIFY(sheet.merges().contains(wb::CellRange(2, 2, 2, 3)));
        for (const wb::CellRange &m : sheet.merges())
            QVERIFY2(m.firstRow == 2, qPrintable(m.address()));
    }

    // More than 25 columns go on past Z.
    void wideGrid()
    {
        QList<Column> columns;
        QVector<QVariant> values{"A"};
        for (int i = 0; i < 30; ++i) {
            columns.append({QStringLiteral("a.Field%1").arg(i + 1, 4, 10, QLatin1Char('0')), QStringLiteral("列%1").arg(i)});
            values << QString::number(i);
        }
        ReportGrid g(columns, {values});
        wb::Workbook book;
        // No amount column is given (-1) and subtotals are off. The 31 columns run from B to AF,
        // column 32.
        BuildReportWorkbook(book, &g.view, 0, -1, QStringLiteral("t"), {}, false);
        QCOMPARE(book.activeSheet().text(4, 32), QStringLiteral("列29"));
        QCOMPARE(book.activeSheet().text(5, 32), QStringLiteral("29"));
        // Row 6 is the total row after the header and the single data row, merged from C to the
        // last column.
        QVERIFY(book.activeSheet().merges().contains(wb::CellRange(6, 3, 6, 32)));
    }

    void moneyFormat_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("shown");
        // Money is shown with no leading zero before the point.
        QTest::newRow("zero") << "0" << ".00";
        QTest::newRow("half") << "0.5" << ".50";
        QTest::newRow("thousands") << "1234.5" << "1,234.50";
        // Rounded to two decimals, with thousands separators.
        QTest::newRow("rounded") << "1234567.891" << "1,234,567.89";
        QTest::newRow("negative") << "-1234.5" << "-1,234.50";
    }
    void moneyFormat()
    {
        QFETCH(QString, amount);
        QFETCH(QString, shown);
        ReportGrid g({kAmount}, {{"A", amount}});
        wb::Workbook book;
        // Amount column 1 is passed directly. With subtotals off, row 6 holds the total right
        // after the single data row.
        BuildReportWorkbook(book, &g.view, 0, 1, QStringLiteral("t"), {}, false);
        QCOMPARE(book.activeSheet().text(6, 2), QStringLiteral("金额总计"));
        QCOMPARE(book.activeSheet().text(6, 3), shown);
    }

    // ToExcel writes one workbook file and shows it.
    void endToEnd()
    {
        ReportGrid g({kCode, kAmount}, {row("A", "1", "100"), row("B", "2", "50")});
        QStringList files;
        // The observer records every path a workbook is written to. It is reset at 196 so that
        // later tests do not append to this list.
        wb::setWorkbookObserver([&](const wb::Workbook &, const QString &path) { files << path; });
        // Clearing the launcher's record lets the comparison at 200 see only what this export
        // opened.
        recordingLauncher().opened.clear();
        ToExcel(&g.view, g.query, QStringLiteral("展会报表"), QString(), false);
        wb::setWorkbookObserver({});
        QCOMPARE(files.size(), 1);
        QVERIFY(QFile::exists(files.first()));
        QVERIFY(QFile(files.first()).size() > 0);
        QCOMPARE(recordingLauncher().opened, files);
        // Deletes the written file so it does not stay behind after the test.
        QFile::remove(files.first());
    }
};

FX_TEST_MAIN_NODB(ReportExportTest)
#include "tst_reportexport.moc"
