/*
 * Checks that the XLSX reader recovers a two-sheet workbook model from two sources: a file this
 * program's writer has just produced, and a fixture saved by another spreadsheet program.
 * templateModel builds the model and checkTemplate asserts what must survive the read.
 * writtenAndRead writes the model into a temporary directory and reads it back. It also requires
 * the exact column width, which the shared check lets drift by under a character.
 * resavedByAnotherProgram only reads the fixture.
 */
#include "support/FxTest.h"

#include "core/workbook/XlsxReader.h"
#include "core/workbook/XlsxWriter.h"

#include <QTemporaryDir>

using namespace wb;

namespace {

// The template of the fixture file as this program wrote it, before another spreadsheet
// program (Gnumeric's ssconvert) opened and saved it again.
Workbook templateModel()
{
    // Rows and columns are 1-based here: setText(1, 1, …) is the cell that checkTemplate reads
    // back as text("A1").
    Workbook book;
    Worksheet &s = book.sheet(0);
    book.renameSheet(0, QStringLiteral("标签"));
    s.setText(1, 1, QStringLiteral("参展单位名录"));
    s.merge(CellRange::parse(QStringLiteral("A1:D1")));
    s.setBold(CellRange(1, 1));
    s.setFontSize(CellRange(1, 1), 16);
    s.setHorizontalAlignment(CellRange(1, 1), HAlign::Center);
    s.setText(2, 1, QStringLiteral("单位"));
    s.setText(2, 2, QStringLiteral("地址"));
    s.setText(2, 3, QStringLiteral("金额"));
    s.setText(3, 1, QStringLiteral("甲公司"));
    s.setText(3, 2, QStringLiteral("北京市朝阳区"));
    s.setNumber(3, 3, 1234.5);
    s.setText(4, 1, QStringLiteral("乙公司"));
    s.setText(4, 2, QStringLiteral("上海"));
    s.setNumber(4, 3, 0);
    // With this format, 1234.5 shows as "1,234.50". The zero in C4 shows as ".00", because '#'
    // prints no digit for a leading zero; checkTemplate expects both strings.
    s.setNumberFormat(CellRange::parse(QStringLiteral("C3:C4")), QStringLiteral("##,###.00"));
    s.setWrapText(CellRange(4, 1));
    // checkTemplate samples the diagonal A2, B3 and C4 of this range on all four edges. It also
    // checks that A1, which sits just above A2, gets no bottom border from it.
    s.drawThinBorders(CellRange::parse(QStringLiteral("A2:C4")));
    s.setColumnWidth(1, 20);
    s.setColumnWidth(2, 30);
    s.setRowHeight(1, 24);
    s.setRowHeight(4, 30);
    s.setShowGridlines(false);
    PageSetup &p = s.pageSetup();
    p.landscape = true;
    p.paperSize = 9;
    p.leftMargin = 0.5;
    p.rightMargin = 0.5;
    p.topMargin = 1;
    p.bottomMargin = 1;
    // The test edits the returned reference and later finds "其他" in book.sheet(1), so the
    // reference must point into the book.
    Worksheet &t = book.addSheetCopy(Worksheet(QStringLiteral("第二页")));
    t.setText(1, 1, QStringLiteral("其他"));
    book.setActiveSheet(0);
    return book;
}

// What a template must keep through the reader: names and order, texts, numbers and their
// format, the merge, borders, wrap, sizes, margins and gridlines. Widths as another program
// pads them may differ by a fraction of a character.
void checkTemplate(const Workbook &book)
{
    QCOMPARE(book.sheetCount(), 2);
    QCOMPARE(book.activeIndex(), 0);
    QCOMPARE(book.sheet(1).name(), QStringLiteral("第二页"));
    QCOMPARE(book.sheet(1).text(QStringLiteral("A1")), QStringLiteral("其他"));
    const Worksheet &s = book.sheet(0);
    QCOMPARE(s.name(), QStringLiteral("标签"));
    QCOMPARE(s.text(QStringLiteral("A1")), QStringLiteral("参展单位名录"));
    QCOMPARE(s.text(QStringLiteral("B3")), QStringLiteral("北京市朝阳区"));
    QCOMPARE(s.type(3, 3), CellType::Number);
    QCOMPARE(s.shownText(3, 3), QStringLiteral("1,234.50"));
    QCOMPARE(s.shownText(4, 3), QStringLiteral(".00"));
    QCOMPARE(s.merges(), QVector<CellRange>{CellRange::parse(QStringLiteral("A1:D1"))});
    QVERIFY(s.format(1, 1).bold);
    QCOMPARE(s.format(1, 1).fontSize, 16.0);
    QCOMPARE(s.format(1, 1).hAlign, HAlign::Center);
    QVERIFY(s.format(4, 1).wrap);
    // These pairs are (row, column): A2, B3 and C4, one cell from each row and column of the
    // bordered block.
    for (const auto &[row, column] : {std::pair{2, 1}, {3, 2}, {4, 3}})
        for (Edge e : {Edge::Left, Edge::Top, Edge::Right, Edge::Bottom})
            QCOMPARE(s.format(row, column).border(e).style, LineStyle::Thin);
    QCOMPARE(s.format(1, 1).bottom.style, LineStyle::None);
    // Up to a character of padding is allowed; writtenAndRead adds an exact check for files this
    // program wrote itself.
    QVERIFY(qAbs(s.columnWidth(1) - 20) < 1);
    QVERIFY(qAbs(s.columnWidth(2) - 30) < 1);
    QCOMPARE(s.rowHeight(1), 24.0);
    QCOMPARE(s.rowHeight(4), 30.0);
    QVERIFY(!s.showGridlines());
    const PageSetup &p = s.pageSetup();
    QVERIFY(p.landscape);
    QCOMPARE(p.paperSize, 9);
    QCOMPARE(p.leftMargin, 0.5);
    QCOMPARE(p.rightMargin, 0.5);
    QCOMPARE(p.topMargin, 1.0);
    QCOMPARE(p.bottomMargin, 1.0);
}

} // namespace

class tst_documents_reader : public FxTestCase
{
    Q_OBJECT

private slots:
    // Written here, read back: the model is kept.
    void writtenAndRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("模板.xlsx"));
        QString error;
        QVERIFY2(writeXlsx(templateModel(), path, &error), qPrintable(error));
        Workbook back;
        QVERIFY2(readXlsx(path, back, &error), qPrintable(error));
        checkTemplate(back);
        // The file came from this program's own writer, so the width must come back exactly 20
        // rather than within the tolerance checkTemplate allows.
        QCOMPARE(back.sheet(0).columnWidth(1), 20.0);
    }

    // The same template after another spreadsheet program saved it.
    void resavedByAnotherProgram()
    {
        Workbook book;
        QString error;
        // FAIRDEX_SOURCE_DIR is a string macro joined to the literal at compile time, so the
        // fixture is read from the source tree.
        QVERIFY2(readXlsx(QStringLiteral(FAIRDEX_SOURCE_DIR "/tests/activities/data/template-resaved.xlsx"), book, &error),
                 qPrintable(error));
        checkTemplate(book);
    }
};

FX_TEST_MAIN_NODB(tst_documents_reader)
#include "tst_documents_reader.moc"
