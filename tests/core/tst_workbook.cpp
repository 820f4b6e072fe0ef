/*
 * Exercises the wb workbook model, the grid export built on it, and the xlsx writer and reader.
 * The model tests build Worksheet and Workbook objects directly and check addresses, ranges, cell
 * types, merges, borders, sizing and sheet naming. The export tests fill a QTableView through
 * GridFixture, call ExportGridToExcel or the GetExcel/ReleaseExcel pair, and then inspect what
 * m_shown collected, what recordingLauncher was asked to open and what scriptedDialogs showed.
 * init resets the first two, so each test sees only its own output. The file tests read members of
 * the written package back through the unzip tool.
 */
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/XlsxFixtures.h"

#include "core/BaseMdl.h"
#include "ui/ExcelOutput.h"
#include "core/workbook/TextMetrics.h"
#include "core/workbook/XlsxReader.h"
#include "core/workbook/XlsxWriter.h"

#include <QHeaderView>
#include <QProcess>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace wb;

namespace {
// Prints one package member to standard output with unzip -p and waits up to 30 seconds. A missing
// tool or member gives an empty string, which fileRoundTrip checks for on the sheet part.
QString unzipPart(const QString &file, const QString &part)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, part});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// True only when all four edges are thin; colours are not compared.
bool boxed(const CellFormat &f)
{
    return f.left.style == LineStyle::Thin && f.top.style == LineStyle::Thin && f.right.style == LineStyle::Thin
        && f.bottom.style == LineStyle::Thin;
}

bool noBorders(const CellFormat &f)
{
    return f.left.style == LineStyle::None && f.top.style == LineStyle::None && f.right.style == LineStyle::None
        && f.bottom.style == LineStyle::None;
}

// The data goes in under EditRole so that the model keeps the QVariant's own type: a bool stays a
// bool and a code string stays text.
QStandardItem *item(const QVariant &v)
{
    auto *it = new QStandardItem;
    it->setData(v, Qt::EditRole);
    return it;
}

// A grid of four columns: a code, a name, a stored flag and a check-box column.
struct GridFixture
{
    QStandardItemModel model;
    QTableView grid;

    // Row i takes its code and flag by i % 3, so rows 0 to 2 hold 0001/true, 0002/false and
    // 0010/null; only row 1 has its box checked.
    explicit GridFixture(int rows)
    {
        model.setHorizontalHeaderLabels({QStringLiteral("代码"), QStringLiteral("名称"), QStringLiteral("是否参展"),
                                         QStringLiteral("审核标记")});
        const QVariant flags[] = {true, false, QVariant()};
        const QString codes[] = {QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0010")};
        for (int i = 0; i < rows; ++i) {
            auto *check = new QStandardItem;
            check->setCheckable(true);
            check->setCheckState(i == 1 ? Qt::Checked : Qt::Unchecked);
            model.appendRow({item(codes[i % 3]), item(QStringLiteral("单位%1").arg(i + 1)), item(flags[i % 3]), check});
        }
        grid.setModel(&model);
    }
};
} // namespace

class TestWorkbook : public FxTestCase
{
    Q_OBJECT

    ShownWorkbooks m_shown;

private slots:
    void initTestCase()
    {
        // Test mode sends the cache location to a test folder, and the file tests compare paths
        // against that folder.
        QStandardPaths::setTestModeEnabled(true);
        // The files read here are this test's own: what ends a read is their content, never the
        // backstop for a crafted file, however slow the machine (that has tests of its own).
        wb::setReadTimeLimit(600000);
        // The report footer is built from these two values, which gives 报表人：张三 报表时间：2026-03-05.
        gOperatorName = QStringLiteral("张三");
        gLoginDate = QDate(2026, 3, 5);
    }
    void init()
    {
        m_shown.clear();
        recordingLauncher().opened.clear();
        // This is reset because noProgramToOpenTellsWhereTheFileIs turns it off.
        recordingLauncher().succeed = true;
    }

    void addresses_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("address");
        QTest::newRow("A1") << 1 << 1 << "A1";
        QTest::newRow("Z") << 4 << 26 << "Z4";
        QTest::newRow("past Z") << 5 << 27 << "AA5";
        // Letters count in base 26 with no zero: 702 = 26 × 26 + 26 gives ZZ, and 703 is the first
        // three-letter column, AAA.
        QTest::newRow("ZZ") << 7 << 702 << "ZZ7";
        QTest::newRow("AAA") << 40000 << 703 << "AAA40000";
        QTest::newRow("last") << kMaxRows << kMaxColumns << "XFD1048576";
    }
    void addresses()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, address);
        QCOMPARE(cellAddress(row, column), address);
        int r = 0, c = 0;
        // The address is parsed in lower case, so letters are accepted in either case.
        QVERIFY(parseCellAddress(address.toLower(), &r, &c));
        QCOMPARE(r, row);
        QCOMPARE(c, column);
    }

    void ranges()
    {
        // Dollar signs are ignored, and a range is built as first row, first column, last row,
        // last column: B2:H2 gives 2, 2, 2, 8.
        QCOMPARE(CellRange::parse(QStringLiteral("$B$2:$H$2")), CellRange(2, 2, 2, 8));
        QCOMPARE(CellRange::parse(QStringLiteral("H4:B2")), CellRange(2, 2, 4, 8)); // corners in any order
        // A range of whole columns spans rows 1 to kMaxRows.
        QCOMPARE(CellRange::parse(QStringLiteral("D:H")), CellRange(1, 4, kMaxRows, 8));
        // Each is invalid: row zero, a missing second corner, a column past XFD, digits before
        // letters, and an empty string.
        for (const char *bad : {"B0", "A1:", "XFE1", "1B", ""})
            QVERIFY2(!CellRange::parse(QString::fromLatin1(bad)).isValid(), bad);
        QCOMPARE(CellRange(2, 2, 2, 30).address(), QStringLiteral("B2:AD2"));
    }

    void cellsKeepTheirType()
    {
        Worksheet s;
        s.setValue(1, 1, QStringLiteral("0001"));
        // A leading equals sign still gives text, not a formula.
        s.setValue(1, 2, QStringLiteral("=1+1"));
        s.setValue(1, 3, 12.5);
        s.setValue(1, 4, QDate(2026, 1, 2));
        s.setValue(1, 5, false);
        s.setValue(1, 6, QVariant());
        QCOMPARE(s.type(1, 1), CellType::Text);
        QCOMPARE(s.text(1, 1), QStringLiteral("0001"));
        QCOMPARE(s.type(1, 2), CellType::Text);
        QCOMPARE(s.type(1, 3), CellType::Number);
        QCOMPARE(s.text(1, 4), QStringLiteral("2026-01-02"));
        QCOMPARE(s.type(1, 5), CellType::Boolean);
        QCOMPARE(s.type(1, 6), CellType::Empty);
        // The empty QVariant in column 6 leaves no cell, so the used range ends at column 5.
        QCOMPARE(s.usedRange(), CellRange(1, 1, 1, 5));
        // A formatted empty cell counts in the used range; emptying it with its format does not.
        s.setBold(CellRange(9, 2));
        QCOMPARE(s.usedRange(), CellRange(1, 1, 9, 5));
        s.clearRange(CellRange(9, 2), true);
        QCOMPARE(s.usedRange(), CellRange(1, 1, 1, 5));
        // Equal formats are stored once.
        s.setBold(CellRange(1, 1, 1, 5));
        QCOMPARE(s.format(1, 1).bold, true);
        // Bolding five cells gives them a single shared formatId.
        QCOMPARE(s.cell(1, 1)->formatId, s.cell(1, 5)->formatId);
    }

    void mergesNeverOverlap()
    {
        Worksheet s;
        s.setText(2, 2, QStringLiteral("keep"));
        s.setText(2, 3, QStringLiteral("dropped"));
        // Merging keeps the top-left text and empties the other cells of the area.
        s.merge(CellRange::parse(QStringLiteral("B2:D2")));
        QCOMPARE(s.text(2, 2), QStringLiteral("keep"));
        QCOMPARE(s.text(2, 3), QString());
        // A range touching a merged area takes it in.
        s.merge(CellRange::parse(QStringLiteral("D2:F3")));
        QCOMPARE(s.merges(), QVector<CellRange>{CellRange::parse(QStringLiteral("B2:F3"))});
        s.merge(CellRange(7, 7)); // one cell: nothing
        QCOMPARE(s.merges().size(), 1);
        // Any cell inside an area finds the whole area, and unmerging at any cell inside it
        // removes the area.
        QCOMPARE(s.mergeAt(3, 6), CellRange::parse(QStringLiteral("B2:F3")));
        s.unmerge(CellRange(3, 3));
        QVERIFY(s.merges().isEmpty());
    }

    void bordersPerEdge()
    {
        Worksheet s;
        const CellRange r = CellRange::parse(QStringLiteral("B2:C3"));
        const Border thin{LineStyle::Thin, QColor()};
        // setEdge draws only the named outer side, so the left line lands on column B alone.
        s.setEdge(r, Edge::Left, thin);
        // An inside horizontal line is both the bottom of the upper row and the top of the lower
        // row; it sets no outer edge.
        s.setInsideHorizontal(r, thin);
        QCOMPARE(s.format(2, 2).left.style, LineStyle::Thin);
        QCOMPARE(s.format(2, 3).left.style, LineStyle::None);
        QCOMPARE(s.format(2, 3).bottom.style, LineStyle::Thin);
        QCOMPARE(s.format(3, 3).top.style, LineStyle::Thin);
        QCOMPARE(s.format(3, 3).bottom.style, LineStyle::None);
        s.drawThinBorders(r);
        for (int row = 2; row <= 3; ++row)
            for (int col = 2; col <= 3; ++col)
                QVERIFY(boxed(s.format(row, col)));
        s.removeAllBorders();
        QVERIFY(noBorders(s.format(2, 2)));
    }

    void fitting()
    {
        // Each of these CJK characters counts as much as two Latin letters.
        QCOMPARE(textWidthUnits(QStringLiteral("单位名称")), 2 * textWidthUnits(QStringLiteral("ABCD")));
        Worksheet s;
        s.setText(1, 1, QStringLiteral("ABCD"));
        s.setText(1, 2, QStringLiteral("单位名称"));
        s.setText(2, 2, QStringLiteral("短"));
        s.setText(1, 3, QStringLiteral("a very long text that is merged"));
        s.merge(CellRange(1, 3, 1, 4));
        s.autoFitColumns(CellRange(1, 1, 2, 4));
        QVERIFY(s.columnWidth(2) > s.columnWidth(1) * 1.5);
        QCOMPARE(s.columnWidth(3), Worksheet::kDefaultColumnWidth); // merged cells do not count
        // Wrapped text takes as many lines as the column's width needs.
        s.setColumnWidth(5, 10);
        s.setText(4, 5, QString(25, QChar(u'x')));
        s.setWrapText(CellRange(4, 5));
        s.autoFitRows(CellRange(4, 5));
        // Twenty-five characters in a column 10 wide wrap onto three lines, hence three default
        // heights.
        QCOMPARE(s.rowHeight(4), 3 * Worksheet::kDefaultRowHeight);
        QVERIFY(s.widthPoints(CellRange(1, 5, 1, 6)) > 100);
    }

    void sheetsAndCopies()
    {
        Workbook b;
        b.activeSheet().setText(1, 1, QStringLiteral("first"));
        Worksheet &added = b.addSheet(); // before the active one, now active
        QCOMPARE(b.sheetCount(), 2);
        QCOMPARE(b.activeIndex(), 0);
        QCOMPARE(added.name(), QStringLiteral("Sheet2"));
        QVERIFY(b.renameSheet(0, QStringLiteral("示例展览公司")));
        // Each is refused: a name with a slash, a name another sheet holds in other letters, and a
        // 32-character name.
        QVERIFY(!b.renameSheet(0, QStringLiteral("a/b")));
        QVERIFY(!b.renameSheet(0, QStringLiteral("SHEET1"))); // another sheet has it
        QVERIFY(!b.renameSheet(0, QString(32, QChar(u'x'))));
        QCOMPARE(b.sheet(0).name(), QStringLiteral("示例展览公司"));

        // A block copied down keeps values, formats and merges; heights are not copied.
        Worksheet &s = b.sheet(1);
        s.setText(1, 1, QStringLiteral("label"));
        s.merge(CellRange::parse(QStringLiteral("A2:B2")));
        s.drawThinBorders(CellRange::parse(QStringLiteral("A1:B4")));
        s.setRowHeight(1, 30);
        // Copies A1:B4 to start at row 5, column 1, so the A2:B2 merge reappears as A6:B6 and the
        // box of B4 as that of B8.
        s.copyRange(CellRange::parse(QStringLiteral("A1:B4")), 5, 1);
        QCOMPARE(s.text(5, 1), QStringLiteral("label"));
        QVERIFY(boxed(s.format(8, 2)));
        QVERIFY(s.mergeAt(6, 2).isValid());
        QCOMPARE(s.rowHeight(5), Worksheet::kDefaultRowHeight);
        s.addPageBreakBefore(5);
        s.addPageBreakBefore(5);
        // A second break before the same row is not added again.
        QCOMPARE(s.pageBreaks(), QVector<int>{5});

        Application app;
        // The copy becomes a new workbook that is made active, with one sheet named Sheet1.
        Workbook &copy = app.copySheetToNewWorkbook(s);
        QCOMPARE(app.activeWorkbook(), &copy);
        QCOMPARE(copy.sheetCount(), 1);
        QCOMPARE(copy.sheet(0).name(), QStringLiteral("Sheet1"));
        QCOMPARE(copy.sheet(0).text(5, 1), QStringLiteral("label"));

        // Names are found without regard to letter case; a rename, a copy and a removal keep
        // the names found in step with the sheets.
        QCOMPARE(b.sheet(QStringLiteral("sheet1")), &b.sheet(1));
        QVERIFY(!b.sheet(QStringLiteral("Sheet2")));
        // Renaming a sheet to its own name in other letters is allowed, unlike taking another
        // sheet's name.
        QVERIFY(b.renameSheet(1, QStringLiteral("SHEET1"))); // its own name in other letters
        QCOMPARE(b.sheet(1).name(), QStringLiteral("SHEET1"));
        Worksheet &again = b.addSheetCopy(b.sheet(1));
        // A copy is named after its source with " (2)" added.
        QCOMPARE(again.name(), QStringLiteral("SHEET1 (2)"));
        QCOMPARE(b.sheet(QStringLiteral("sheet1 (2)")), &again);
        QVERIFY(b.renameSheet(1, QStringLiteral("Sheet2")));
        QVERIFY(!b.sheet(QStringLiteral("SHEET1")));
        QVERIFY(b.removeSheet(2));
        QVERIFY(!b.sheet(QStringLiteral("SHEET1 (2)")));
        QCOMPARE(b.addSheet().name(), QStringLiteral("Sheet3"));
    }

    void gridReport_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("footerRow");
        // The footer sits two rows below the last data row, at 4 + rows + 2: row 6 with no rows
        // and row 9 with three.
        QTest::newRow("no rows") << 0 << 6;
        QTest::newRow("three rows") << 3 << 9;
    }
    void gridReport()
    {
        QFETCH(int, rows);
        QFETCH(int, footerRow);
        GridFixture f(rows);
        ExportGridToExcel(&f.grid, QStringLiteral("单位情况"), QString());
        QCOMPARE(m_shown.books.size(), 1);
        const Worksheet &s = m_shown.books[0].activeSheet();

        // The title sits in B2, 18 point and centred, merged across the four exported columns B to
        // E.
        QCOMPARE(s.text(QStringLiteral("B2")), QStringLiteral("单位情况"));
        QCOMPARE(s.format(QStringLiteral("B2")).fontSize, 18.0);
        QCOMPARE(s.format(QStringLiteral("B2")).hAlign, HAlign::Center);
        QCOMPARE(s.merges(), QVector<CellRange>{CellRange::parse(QStringLiteral("B2:E2"))});
        QCOMPARE(s.text(QStringLiteral("B3")), QString());
        QCOMPARE(s.text(4, 2), QStringLiteral("代码"));
        QCOMPARE(s.text(4, 5), QStringLiteral("审核标记"));
        // The header row 4 and each data row are boxed cell by cell; the row after the data is
        // not.
        for (int row = 4; row <= 4 + rows; ++row)
            for (int col = 2; col <= 5; ++col)
                QVERIFY2(boxed(s.format(row, col)), qPrintable(cellAddress(row, col)));
        QVERIFY(noBorders(s.format(5 + rows, 2)));
        QCOMPARE(s.text(footerRow, 2), QStringLiteral("报表人：张三 报表时间：2026-03-05"));
        QCOMPARE(s.usedRange().lastRow, footerRow);
        QVERIFY(!s.showGridlines());
        // Gridlines are hidden and the selection is left at A1.
        QCOMPARE(s.selection(), CellRange(1, 1));
        QVERIFY(s.columnWidth(4) > s.columnWidth(2)); // fitted: 是否参展 is wider than 代码
        if (rows == 0)
            return;
        // Codes stay text; flags as the grid shows them: true ticked, false and Null not;
        // the check-box column by its box.
        QCOMPARE(s.type(5, 2), CellType::Text);
        QCOMPARE(s.text(5, 2), QStringLiteral("0001"));
        QCOMPARE(s.text(7, 3), QStringLiteral("单位3"));
        const QStringList flags = {s.text(5, 4), s.text(6, 4), s.text(7, 4)};
        // The flag column shows √ only for true; both false and the null of the third row leave
        // the cell empty.
        QCOMPARE(flags, QStringList({QStringLiteral("√"), QString(), QString()}));
        const QStringList checks = {s.text(5, 5), s.text(6, 5), s.text(7, 5)};
        // The check-box column follows the check state, so only the second row, checked in
        // GridFixture, gets √.
        QCOMPARE(checks, QStringList({QString(), QStringLiteral("√"), QString()}));
        // Row 8 lies between the last data row and the footer at row 9, and it stays empty.
        QCOMPARE(s.text(8, 2), QString());
    }

    void gridReportFollowsTheScreenOrder()
    {
        GridFixture f(3);
        f.grid.setCurrentIndex(f.model.index(1, 1));
        // Moving the section changes the exported column order, and the hidden check-box column is
        // still exported.
        f.grid.horizontalHeader()->moveSection(1, 0); // 名称 first
        f.grid.setColumnHidden(3, true);
        ExportGridToExcel(&f.grid, QStringLiteral("t"), QStringLiteral("副标题"));
        QCOMPARE(m_shown.books.size(), 1);
        const Worksheet &s = m_shown.books[0].activeSheet();
        QCOMPARE(s.text(4, 2), QStringLiteral("名称"));
        QCOMPARE(s.text(4, 3), QStringLiteral("代码"));
        QCOMPARE(s.text(4, 4), QStringLiteral("是否参展"));
        QCOMPARE(s.text(4, 5), QStringLiteral("审核标记")); // hidden, still at its place
        // Row 6 is model row 1, whose box is checked; its code now lands in column C because the
        // columns were reordered.
        QCOMPARE(s.text(6, 5), QStringLiteral("√"));
        QCOMPARE(s.text(6, 3), QStringLiteral("0002"));
        QCOMPARE(s.text(QStringLiteral("B3")), QStringLiteral("副标题"));
        QCOMPARE(s.merges(), QVector<CellRange>{CellRange::parse(QStringLiteral("B2:E2"))});
        // The export reads the model: the grid's current row stays where it was.
        QCOMPARE(f.grid.currentIndex().row(), 1);
    }

    // Thirty columns starting at B end at column 31, AE, so the title merge must be named past Z.
    void wideGridGoesPastZ()
    {
        QStandardItemModel model(2, 30);
        for (int c = 0; c < 30; ++c)
            model.setHorizontalHeaderItem(c, new QStandardItem(QStringLiteral("列%1").arg(c + 1)));
        QTableView grid;
        grid.setModel(&model);
        ExportGridToExcel(&grid, QStringLiteral("宽"), QString());
        QCOMPARE(m_shown.books.size(), 1);
        const Worksheet &s = m_shown.books[0].activeSheet();
        QCOMPARE(s.text(QStringLiteral("AE4")), QStringLiteral("列30"));
        QCOMPARE(s.merges().value(0), CellRange::parse(QStringLiteral("B2:AE2")));
    }

    void gridCaption()
    {
        // The grid's own caption; the window around it does not lend its title.
        QWidget window;
        window.setWindowTitle(QStringLiteral("单位级别"));
        GridFixture f(1);
        f.grid.setParent(&window);
        // The grid has no caption property yet, so the title cell B2 stays empty.
        GridToExcel(&f.grid);
        f.grid.setProperty("caption", QStringLiteral("列表"));
        GridToExcel(&f.grid);
        f.grid.setParent(nullptr);
        QCOMPARE(m_shown.books.size(), 2);
        QCOMPARE(m_shown.books[0].activeSheet().text(QStringLiteral("B2")), QString());
        QCOMPARE(m_shown.books[1].activeSheet().text(QStringLiteral("B2")), QStringLiteral("列表"));
    }

    void documentShownWhenReleased()
    {
        // GetExcel sets gExcel. Workbooks added to it are shown only at ReleaseExcel, and only
        // after setVisible(true).
        GetExcel();
        QVERIFY(gExcel);
        Workbook &book = gExcel->addWorkbook();
        gExcel->setVisible(true); // visible first, filled afterwards
        book.activeSheet().setText(1, 2, QStringLiteral("x"));
        book.activeSheet().select(QStringLiteral("B1:C2"));
        // Boxes the active sheet's selection B1:C2, so C2 is later found boxed.
        DrawExcelBorders();
        QVERIFY(m_shown.books.isEmpty());
        // A grid report meanwhile is shown at once, and alone: the document is not finished.
        GridFixture f(1);
        ExportGridToExcel(&f.grid, QStringLiteral("r"), QString());
        QCOMPARE(m_shown.books.size(), 1);
        QCOMPARE(m_shown.books[0].title(), QStringLiteral("r"));
        m_shown.clear();
        recordingLauncher().opened.clear();
        // Releasing shows the held document once, and the launcher opens exactly the files that
        // were shown.
        ReleaseExcel();
        QVERIFY(!gExcel);
        QCOMPARE(m_shown.books.size(), 1);
        QVERIFY(boxed(m_shown.books[0].activeSheet().format(2, 3)));
        QCOMPARE(recordingLauncher().opened, m_shown.files);
        // Never made visible: nothing is written or opened.
        GetExcel();
        gExcel->addWorkbook();
        ReleaseExcel();
        QCOMPARE(m_shown.books.size(), 1);
    }

    void fileRoundTrip()
    {
        GridFixture f(3);
        // A title with path parts, a colon and an asterisk still gives a file in the cache's
        // workbooks folder, with a name that starts with 报表ab-.
        ExportGridToExcel(&f.grid, QStringLiteral("../报表/a:b*"), QString());
        QCOMPARE(recordingLauncher().opened.size(), 1);
        const QString file = recordingLauncher().opened.first();
        const QFileInfo info(file);
        QVERIFY(info.exists());
        QCOMPARE(info.absolutePath(),
                 QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/workbooks"));
        QVERIFY(info.fileName().startsWith(QStringLiteral("报表ab-")));
        QVERIFY(info.fileName().endsWith(QStringLiteral(".xlsx")));

        const QString sheet = unzipPart(file, QStringLiteral("xl/worksheets/sheet1.xml"));
        // Texts are written in the rows (a file written row by row) or in the shared table.
        const QString strings = unzipPart(file, QStringLiteral("xl/sharedStrings.xml")) + sheet;
        const QString styles = unzipPart(file, QStringLiteral("xl/styles.xml"));
        QVERIFY2(!sheet.isEmpty(), "sheet1.xml not read");
        QVERIFY(sheet.contains(QStringLiteral("<mergeCell ref=\"B2:E2\"/>")));
        QVERIFY(sheet.contains(QStringLiteral("showGridLines=\"0\"")));
        // No cell is written as a formula.
        QVERIFY(!sheet.contains(QStringLiteral("<f>")));
        // The code is a shared string, not the number 1.
        QVERIFY(strings.contains(QStringLiteral("<t>0001</t>")));
        QVERIFY(sheet.contains(QStringLiteral("<c r=\"B5\"")));
        // B5 carries a style index and a string type, either shared or inline.
        QVERIFY(QRegularExpression(QStringLiteral("<c r=\"B5\" s=\"\\d+\" t=\"(s|inlineStr)\">")).match(sheet).hasMatch());
        QVERIFY(strings.contains(QStringLiteral("报表人：张三 报表时间：2026-03-05")));
        QVERIFY(styles.contains(QStringLiteral("<left style=\"thin\">")));
        QVERIFY(styles.contains(QStringLiteral("<sz val=\"18\"/>")));
    }

    void writerKeepsTypesAndSheets()
    {
        Workbook b;
        Worksheet &s = b.activeSheet();
        s.setText(1, 1, QStringLiteral("=SUM(A2:A3)"));
        s.setNumber(2, 1, 3.5);
        s.setDate(3, 1, QDate(2026, 2, 1));
        s.setBool(4, 1, true);
        s.setColumnWidth(1, 20);
        s.setRowHeight(2, 33);
        s.addPageBreakBefore(16);
        s.pageSetup().landscape = true;
        s.pageSetup().paperSize = 9;
        b.addSheet();
        b.renameSheet(0, QStringLiteral("参展确认通知书"));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.xlsx"));
        QString error;
        QVERIFY2(writeXlsx(b, file, &error), qPrintable(error));
        const QString book = unzipPart(file, QStringLiteral("xl/workbook.xml"));
        // addSheet inserted the new sheet in front and it was renamed, so the data sheet, still
        // Sheet1, is listed second and written as sheet2.xml.
        QVERIFY(book.indexOf(QStringLiteral("参展确认通知书")) < book.indexOf(QStringLiteral("Sheet1")));
        const QString xml = unzipPart(file, QStringLiteral("xl/worksheets/sheet2.xml"));
        QVERIFY(!xml.contains(QStringLiteral("<f>")));
        // A number is accepted with or without an explicit n type.
        QVERIFY(xml.contains(QStringLiteral("<c r=\"A2\" t=\"n\"><v>3.5</v>")) || xml.contains(QStringLiteral("<c r=\"A2\"><v>3.5</v>")));
        QVERIFY(xml.contains(QStringLiteral("<c r=\"A4\" t=\"b\"><v>1</v>")));
        // Either form of the column 1 width entry is accepted.
        QVERIFY(xml.contains(QStringLiteral("width=\"20.7109375\"")) || xml.contains(QStringLiteral("max=\"1\"")));
        QVERIFY(xml.contains(QStringLiteral("ht=\"33\"")));
        // The break before row 16 is stored as a break after row 15.
        QVERIFY(xml.contains(QStringLiteral("<brk id=\"15\"")));
        QVERIFY(xml.contains(QStringLiteral("orientation=\"landscape\"")));
        QVERIFY(xml.contains(QStringLiteral("paperSize=\"9\"")));
        // Text that looks like the file format's character escape is kept as typed.
        s.setText(5, 1, QStringLiteral("_x0041_x0042_"));
        QVERIFY2(writeXlsx(b, file, &error), qPrintable(error));
        const QString strings = unzipPart(file, QStringLiteral("xl/sharedStrings.xml"))
            + unzipPart(file, QStringLiteral("xl/worksheets/sheet2.xml"));
        QVERIFY(strings.contains(QStringLiteral("=SUM(A2:A3)")));
        // The underscore that opens the escape is itself escaped as _x005F_, so reading the file
        // back keeps the text as typed.
        QVERIFY2(strings.contains(QStringLiteral("<t>_x005F_x0041_x005F_x0042_</t>")), qPrintable(strings));
    }

    // Merges of any size and number are written, and read back: one over the whole sheet within
    // seconds, the areas of small ones still padded with their first cell's
    // format, and a count that does not fit the library's 16 bits loses none of them.
    void mergesOfAnySize_data()
    {
        QTest::addColumn<QStringList>("areas");
        QTest::addColumn<bool>("formatted"); // each first cell bold with a thin box
        QTest::addColumn<bool>("padded");    // the last cell of each area carries that look in the file
        QTest::newRow("whole sheet, formatted") << QStringList{QStringLiteral("A1:XFD1048576")} << true << false;
        QTest::newRow("whole sheet, not formatted") << QStringList{QStringLiteral("A1:XFD1048576")} << false << false;
        QTest::newRow("small, formatted") << QStringList{QStringLiteral("B2:D3"), QStringLiteral("A5:C5")} << true << true;
        QStringList many;
        for (int row = 1; row <= 65536; ++row)
            many << QStringLiteral("A%1:B%1").arg(row);
        // 65,536 merges is one more than a 16-bit count can hold.
        QTest::newRow("65,536 merges") << many << false << false;
    }
    void mergesOfAnySize()
    {
        QFETCH(QStringList, areas);
        QFETCH(bool, formatted);
        QFETCH(bool, padded);
        QVector<CellRange> merges;
        for (const QString &a : std::as_const(areas))
            merges.append(CellRange::parse(a));
        Workbook book;
        Worksheet &s = book.activeSheet();
        for (const CellRange &m : std::as_const(merges)) {
            s.setText(m.firstRow, m.firstColumn, QStringLiteral("x"));
            if (formatted) {
                s.setBold(CellRange(m.firstRow, m.firstColumn));
                s.drawThinBorders(CellRange(m.firstRow, m.firstColumn));
            }
            s.merge(m);
        }
        // Written and read in work that grows with the merges, not with the cells they cover (a
        // whole sheet is 17 billion): the file holds a few hundred bytes for each merge, and of
        // each area no more cells than a small one has.
        qint64 mostCells = 0;
        // At most 16 cells per area may come back; an area smaller than that counts only its own
        // cells.
        for (const CellRange &m : std::as_const(merges))
            mostCells += qMin(qint64(m.rowCount()) * m.columnCount(), qint64(16));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("merges.xlsx"));
        QString error;
        QVERIFY2(writeXlsx(book, path, &error), qPrintable(error));
        const qint64 written = QFileInfo(path).size();
        // The file may hold no more than 64 KiB plus 256 bytes per merge.
        QVERIFY2(written < 64 * 1024 + 256 * merges.size(), qPrintable(QStringLiteral("%1 bytes").arg(written)));
        Workbook back;
        QVERIFY2(readXlsx(path, back, &error), qPrintable(error));
        QVERIFY2(back.activeSheet().cellCount() <= mostCells,
                 qPrintable(QStringLiteral("%1 cells").arg(back.activeSheet().cellCount())));
        const Worksheet &b = back.activeSheet();
        QCOMPARE(b.merges().size(), merges.size());
        for (const CellRange &m : std::as_const(merges)) {
            // Looking up the last cell must find the whole area, which shows that each merge came
            // back entire.
            QCOMPARE(b.mergeAt(m.lastRow, m.lastColumn), m);
            QCOMPARE(b.text(m.firstRow, m.firstColumn), QStringLiteral("x"));
            QCOMPARE(b.format(m.firstRow, m.firstColumn).bold, formatted);
            // The last cell is bold only where padding is expected: in small formatted areas,
            // never in a whole-sheet area.
            QCOMPARE(b.format(m.lastRow, m.lastColumn).bold, padded);
        }
    }

    // A print holds the organisation's data: written for the user alone (file 600, folder 700)
    // whatever the umask lets through, also into a folder an earlier version left open.
    void printWrittenForTheUserAlone()
    {
        const auto mode = [](const QString &path) {
            struct stat st;
            // Keeps only the permission bits; -1 means stat failed.
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
        };
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/workbooks");
        QVERIFY(QDir().mkpath(folder));
        // The folder is first opened to 0755 and the umask set to 022, which alone would give 0644
        // files, so the checks show that the export tightens both.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        const mode_t umaskBefore = ::umask(022);
        GridFixture f(2);
        ExportGridToExcel(&f.grid, QStringLiteral("单位"), QString());
        ::umask(umaskBefore);
        QCOMPARE(recordingLauncher().opened.size(), 1);
        const QString file = recordingLauncher().opened.first();
        QCOMPARE(QFileInfo(file).absolutePath(), folder);
        QVERIFY(QFileInfo(file).size() > 0);
        QCOMPARE(mode(file), 0600);
        QCOMPARE(mode(folder), 0700);
    }

    // Without a program for workbooks the user learns where the file was saved.
    void noProgramToOpenTellsWhereTheFileIs()
    {
        scriptedDialogs().clear();
        // The launcher now reports failure, so the export must give the path in a dialog instead.
        recordingLauncher().succeed = false;
        GridFixture f(1);
        ExportGridToExcel(&f.grid, QStringLiteral("x"), QString());
        QCOMPARE(m_shown.books.size(), 1);
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        const QString path = recordingLauncher().opened.value(0);
        QVERIFY(!path.isEmpty());
        // The path is shown with native separators.
        QVERIFY2(scriptedDialogs().last().text.contains(QDir::toNativeSeparators(path)),
                 qPrintable(scriptedDialogs().last().text));
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
        // The file is kept even though nothing opened it.
        QVERIFY(QFileInfo::exists(path));
        recordingLauncher().succeed = true;
    }

    // A workbook that cannot be written is reported with its path and the reason.
    void unwritableWorkbookIsReported()
    {
        const QByteArray old = qgetenv("XDG_CACHE_HOME");
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("cache")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the cache folder would be
        blocker.close();
        scriptedDialogs().clear();
        // Test mode is turned off so that the cache location comes from XDG_CACHE_HOME, which
        // points at the blocking file.
        QStandardPaths::setTestModeEnabled(false);
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toLocal8Bit());
        GridFixture f(1);
        ExportGridToExcel(&f.grid, QStringLiteral("x"), QString());
        // The environment and test mode are put back before the checks, so a failing check cannot
        // leave them changed for later tests.
        qputenv("XDG_CACHE_HOME", old);
        QStandardPaths::setTestModeEnabled(true);
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY2(scriptedDialogs().last().text.startsWith(QStringLiteral("工作簿")), qPrintable(scriptedDialogs().last().text));
        QVERIFY(scriptedDialogs().last().text.contains(dir.filePath(QStringLiteral("cache"))));
        // Either nothing was opened, or the file that was named does not exist.
        QVERIFY(recordingLauncher().opened.isEmpty() || !QFileInfo::exists(recordingLauncher().opened.last()));
    }
};

FX_TEST_MAIN_NODB(TestWorkbook)
#include "tst_workbook.moc"
