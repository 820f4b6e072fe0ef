#include "support/FxTest.h"

#include "core/workbook/TextMetrics.h"
#include "core/workbook/XlsxReader.h"
#include "core/workbook/XlsxWriter.h"
#include "core/workbook/ZipReader.h"

#include <QTemporaryDir>

#include <zlib.h>

using namespace wb;

namespace {
// A zip archive made here: members stored or deflated, as packaging programs write them.
QByteArray makeZip(const QList<std::pair<QString, QByteArray>> &members, bool deflated)
{
    auto le16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    auto le32 = [](QByteArray &b, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
    };
    QByteArray out, dir;
    for (const auto &[name, data] : members) {
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        QByteArray packed = data;
        if (deflated) {
            z_stream zs{};
            deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            packed.resize(int(deflateBound(&zs, uLong(data.size()))));
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
            zs.avail_in = uInt(data.size());
            zs.next_out = reinterpret_cast<Bytef *>(packed.data());
            zs.avail_out = uInt(packed.size());
            ::deflate(&zs, Z_FINISH);
            packed.resize(int(zs.total_out));
            deflateEnd(&zs);
        }
        const QByteArray n = name.toUtf8();
        const quint32 offset = quint32(out.size());
        le32(out, 0x04034b50);
        le16(out, 20);
        le16(out, 0);
        le16(out, deflated ? 8 : 0);
        le32(out, 0);
        le32(out, crc);
        le32(out, quint32(packed.size()));
        le32(out, quint32(data.size()));
        le16(out, quint16(n.size()));
        le16(out, 0);
        out += n + packed;
        le32(dir, 0x02014b50);
        le16(dir, 20);
        le16(dir, 20);
        le16(dir, 0);
        le16(dir, deflated ? 8 : 0);
        le32(dir, 0);
        le32(dir, crc);
        le32(dir, quint32(packed.size()));
        le32(dir, quint32(data.size()));
        le16(dir, quint16(n.size()));
        le16(dir, 0);
        le16(dir, 0);
        le16(dir, 0);
        le16(dir, 0);
        le32(dir, 0);
        le32(dir, offset);
        dir += n;
    }
    const quint32 dirOffset = quint32(out.size());
    out += dir;
    le32(out, 0x06054b50);
    le16(out, 0);
    le16(out, 0);
    le16(out, quint16(members.size()));
    le16(out, quint16(members.size()));
    le32(out, quint32(dir.size()));
    le32(out, dirOffset);
    le16(out, 0);
    return out;
}

// A template as another spreadsheet program saves one: absolute and relative part names,
// shared strings with runs and phonetic text, inline strings, formula results, a 1904 date
// system, built-in and custom number formats, "true"/"false" flags, breaks and margins.
QList<std::pair<QString, QByteArray>> templateParts()
{
    return {
        {QStringLiteral("[Content_Types].xml"), "<?xml version=\"1.0\"?><Types/>"},
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
         "</Relationships>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
         "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"/xl/sharedStrings.xml\"/>"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"./worksheets/../worksheets/sheet2.xml\"/>"
         "</Relationships>"},
        {QStringLiteral("xl/workbook.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><workbookPr date1904=\"true\"/>"
         "<bookViews><workbookView activeTab=\"1\"/></bookViews><sheets>"
         "<sheet name=\"标签\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"第二页\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
        {QStringLiteral("xl/sharedStrings.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"3\" uniqueCount=\"3\">"
         "<si><t>邮编</t></si>"
         "<si><r><rPr><b val=\"true\"/></rPr><t xml:space=\"preserve\">负责人 </t></r><r><t>收</t></r><rPh sb=\"0\" eb=\"1\"><t>フリ</t></rPh></si>"
         "<si><t>a_x000D_b _x005F_x0041_</t></si></sst>"},
        {QStringLiteral("xl/styles.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"##,###.00\"/></numFmts>"
         "<fonts count=\"3\"><font><sz val=\"10\"/><name val=\"Arial\"/></font>"
         "<font><b val=\"true\"/><sz val=\"16\"/><color rgb=\"FFFF0000\"/><name val=\"宋体\"/></font>"
         "<font><i/><u/><sz val=\"10\"/><color theme=\"1\"/><name val=\"Arial\"/></font></fonts>"
         "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
         "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/><bgColor indexed=\"64\"/></patternFill></fill></fills>"
         "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
         "<border><left style=\"thin\"><color indexed=\"64\"/></left><right style=\"medium\"><color rgb=\"FF0000FF\"/></right>"
         "<top style=\"hair\"/><bottom style=\"double\"/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"6\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
         "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"1\" xfId=\"0\" applyFont=\"true\"><alignment horizontal=\"center\" vertical=\"top\" wrapText=\"true\" textRotation=\"135\"/></xf>"
         "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
         "<xf numFmtId=\"164\" fontId=\"2\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
         "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\"><alignment horizontal=\"right\" indent=\"2\" shrinkToFit=\"1\"/></xf>"
         "<xf numFmtId=\"21\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
         "<dxfs count=\"1\"><dxf><font><b/></font></dxf></dxfs></styleSheet>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<sheetPr><pageSetUpPr fitToPage=\"true\"/></sheetPr>"
         "<sheetViews><sheetView showGridLines=\"false\" workbookViewId=\"0\"><selection activeCell=\"B2\" sqref=\"B2:C3 E5\"/></sheetView></sheetViews>"
         "<sheetFormatPr defaultRowHeight=\"12.8\"/>"
         "<cols><col min=\"1\" max=\"2\" width=\"20.7109375\" customWidth=\"true\"/><col min=\"3\" max=\"1024\" width=\"11.52\" customWidth=\"false\"/></cols>"
         "<sheetData>"
         "<row r=\"1\" ht=\"18\" customHeight=\"true\"><c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"/></row>"
         "<row r=\"2\" ht=\"12.8\" customHeight=\"false\"><c r=\"A2\" t=\"s\"><v>1</v></c><c t=\"inlineStr\"><is><t>内联</t></is></c>"
         "<c r=\"D2\" t=\"str\"><f>A1&amp;\"x\"</f><v>邮编x</v></c><c r=\"E2\" t=\"b\"><v>1</v></c><c r=\"F2\" t=\"e\"><v>#DIV/0!</v></c></row>"
         "<row r=\"4\"><c r=\"A4\" s=\"2\"><v>0</v></c><c r=\"B4\" s=\"3\"><v>1234.5</v></c><c r=\"C4\" s=\"5\"><v>0.5</v></c>"
         "<c r=\"D4\" s=\"4\"/><c r=\"E4\"><f>1+1</f><v>2</v></c><c r=\"F4\" t=\"s\"><v>2</v></c></row>"
         "</sheetData>"
         "<mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells>"
         "<printOptions horizontalCentered=\"true\"/>"
         "<pageMargins left=\"0.5\" right=\"0.7\" top=\"1\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
         "<pageSetup paperSize=\"9\" orientation=\"landscape\" fitToWidth=\"1\" fitToHeight=\"0\"/>"
         "<rowBreaks count=\"2\" manualBreakCount=\"2\"><brk id=\"32\" max=\"16383\" man=\"true\"/><brk id=\"64\" max=\"16383\" man=\"1\"/></rowBreaks>"
         "<drawing r:id=\"rId9\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"/>"
         "</worksheet>"},
        {QStringLiteral("xl/worksheets/sheet2.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<sheetData><row r=\"3\"><c r=\"C3\"><v>7</v></c></row></sheetData></worksheet>"},
    };
}

// The model as written and as read back hold the same: values with their types, formats (a
// merged area's other cells carry the writer's copy of its first cell's format, which shows
// the same), merges, sizes to the pixel, breaks, page set-up, gridlines and selection.
void compareSheets(const Worksheet &a, const Worksheet &b)
{
    QCOMPARE(b.name(), a.name());
    auto inMergeTail = [](const Worksheet &s, int row, int col) {
        const CellRange m = s.mergeAt(row, col);
        return m.isValid() && !(m.firstRow == row && m.firstColumn == col);
    };
    auto check = [&](const Worksheet &from, const Worksheet &to) {
        from.forEachCell([&](int row, int col, const Cell &c) {
            const QString where = cellAddress(row, col) + QStringLiteral(" of ") + from.name();
            QVERIFY2(to.type(row, col) == c.type, qPrintable(where));
            QVERIFY2(to.value(row, col) == c.value, qPrintable(where + QStringLiteral(": ") + to.text(row, col)));
            if (!inMergeTail(from, row, col)) {
                const CellFormat &f = from.format(row, col), &g = to.format(row, col);
                QVERIFY2(g == f, qPrintable(where + QStringLiteral(": %1/%2 %3/%4 %5/%6 %7/%8 [%9]/[%10]")
                                                .arg(int(f.hAlign)).arg(int(g.hAlign)).arg(f.rotation).arg(g.rotation)
                                                .arg(f.indent).arg(g.indent).arg(f.fontSize).arg(g.fontSize)
                                                .arg(f.numberFormat, g.numberFormat)));
            }
        });
    };
    check(a, b);
    check(b, a);
    QCOMPARE(b.merges().size(), a.merges().size());
    for (const CellRange &m : a.merges())
        QVERIFY(b.merges().contains(m));
    QCOMPARE(b.columnWidths().keys().size(), a.columnWidths().keys().size());
    for (auto it = a.columnWidths().constBegin(); it != a.columnWidths().constEnd(); ++it)
        QCOMPARE(columnWidthToPixels(b.columnWidth(it.key())), columnWidthToPixels(it.value()));
    QCOMPARE(b.rowHeights(), a.rowHeights());
    QCOMPARE(b.pageBreaks(), a.pageBreaks());
    QCOMPARE(b.columnBreaks(), a.columnBreaks());
    QVERIFY(b.pageSetup() == a.pageSetup());
    QCOMPARE(b.showGridlines(), a.showGridlines());
    QCOMPARE(b.selection(), a.selection());
}
} // namespace

class TestXlsxReader : public FxTestCase
{
    Q_OBJECT

private slots:
    void writtenAndReadBack()
    {
        Workbook book;
        Worksheet &notice = book.sheet(0);
        QVERIFY(book.renameSheet(0, QStringLiteral("参展确认通知书")));
        notice.setText(2, 2, QStringLiteral("致:某某公司"));
        notice.setText(3, 2, QStringLiteral("第一行\n第二行"));
        notice.setText(4, 2, QStringLiteral("_x0041_ stays as typed"));
        notice.setText(5, 2, QStringLiteral("0012")); // text that looks like a number stays text
        notice.setText(6, 2, QStringLiteral("=SUM(A1)"));
        notice.setNumber(7, 3, 1234.5);
        notice.setNumber(7, 4, -0.125);
        notice.setBool(7, 5, true);
        notice.setBool(7, 6, false);
        notice.setDate(8, 2, QDate(2001, 3, 1));
        notice.setDate(8, 3, QDate(1900, 1, 15));
        notice.setNumberFormat(CellRange(7, 3, 7, 4), QStringLiteral("##,###.00"));
        notice.setDate(8, 4, QDate(2024, 2, 29));
        notice.setNumberFormat(CellRange(8, 4), QStringLiteral("yyyy\"年\"m\"月\"d\"日\""));
        notice.setFontSize(CellRange(2, 2), 18);
        notice.setBold(CellRange(2, 2));
        notice.setFontName(CellRange(2, 2), QStringLiteral("隶书"));
        notice.modifyFormat(CellRange(3, 2), [](CellFormat &f) {
            f.italic = f.underline = f.wrap = true;
            f.fontColor = QColor(200, 0, 0);
            f.fillColor = QColor(255, 255, 0);
            f.hAlign = HAlign::Left; // an indent goes with a left or right alignment in the file
            f.vAlign = VAlign::Top;
            f.rotation = -30;
            f.indent = 1;
        });
        notice.drawThinBorders(CellRange(10, 2, 12, 6)); // a bordered table with empty rows
        notice.setText(10, 2, QStringLiteral("资源代码"));
        notice.setEdge(CellRange(10, 2, 12, 6), Edge::Bottom, Border{LineStyle::Medium, QColor(0, 0, 255)});
        notice.setText(20, 2, QStringLiteral("业务和产品介绍很长的一段文字"));
        notice.merge(CellRange(20, 2, 20, 8));
        notice.setVerticalAlignment(CellRange(20, 2, 20, 8), VAlign::Top);
        notice.merge(CellRange(22, 2, 23, 3)); // a merge without a value
        notice.setColumnWidth(2, 68);
        notice.autoFitColumns(CellRange(7, 3, 7, 4));
        notice.setColumnWidth(9, 0.5);
        notice.setRowHeight(6, 33);
        notice.setRowHeight(33, 21.75);
        notice.setShowGridlines(false);
        for (int r : {16, 30, 44})
            notice.addPageBreakBefore(r);
        notice.addColumnBreakBefore(5);
        notice.select(QStringLiteral("B10:F12"));
        notice.pageSetup().landscape = true;
        notice.pageSetup().paperSize = 9;
        notice.pageSetup().leftMargin = 0.5;
        notice.pageSetup().topMargin = 1.25;
        notice.pageSetup().centerHorizontally = true;
        notice.pageSetup().fitToPagesWide = 1;
        notice.pageSetup().fitToPagesTall = 0;

        Worksheet &second = book.addSheet(); // before the active sheet, now active
        QVERIFY(book.renameSheet(book.activeIndex(), QStringLiteral("乙公司")));
        second.setText(1, 1, QStringLiteral("只有一格"));
        book.addSheet();
        book.setActiveSheet(1);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("往返.xlsx"));
        QString error;
        QVERIFY2(writeXlsx(book, path, &error), qPrintable(error));
        Workbook back;
        QVERIFY2(readXlsx(path, back, &error), qPrintable(error));
        QCOMPARE(back.title(), QStringLiteral("往返"));
        QCOMPARE(back.sheetCount(), book.sheetCount());
        QCOMPARE(back.activeIndex(), 1);
        for (int i = 0; i < book.sheetCount(); ++i)
            compareSheets(book.sheet(i), back.sheet(i));
        // Read again and written again: a template opened, filled and saved keeps what it had.
        Workbook again;
        const QString path2 = dir.filePath(QStringLiteral("again.xlsx"));
        QVERIFY(writeXlsx(back, path2, &error));
        QVERIFY(readXlsx(path2, again, &error));
        for (int i = 0; i < book.sheetCount(); ++i)
            compareSheets(back.sheet(i), again.sheet(i));
        // A new sheet after reading gets a name of its own.
        const QString added = again.addSheet().name();
        QCOMPARE(again.sheet(added), &again.activeSheet());
    }

    // A template from another program: every kind of cell, style and sheet setting it may hold.
    void foreignTemplate_data()
    {
        QTest::addColumn<bool>("deflated");
        QTest::newRow("stored") << false;
        QTest::newRow("deflated") << true;
    }
    void foreignTemplate()
    {
        QFETCH(bool, deflated);
        Workbook book;
        QString error;
        QVERIFY2(readXlsxBytes(makeZip(templateParts(), deflated), book, &error), qPrintable(error));
        QCOMPARE(book.sheetCount(), 2);
        QCOMPARE(book.activeIndex(), 1);
        QCOMPARE(book.sheet(1).name(), QStringLiteral("第二页"));
        QCOMPARE(book.sheet(1).value(3, 3), QVariant(7.0));
        const Worksheet &s = book.sheet(0);
        QCOMPARE(s.name(), QStringLiteral("标签"));

        QCOMPARE(s.text(QStringLiteral("A1")), QStringLiteral("邮编"));
        QCOMPARE(s.text(QStringLiteral("A2")), QStringLiteral("负责人 收"));
        QCOMPARE(s.text(QStringLiteral("B2")), QStringLiteral("内联"));
        QCOMPARE(s.text(QStringLiteral("D2")), QStringLiteral("邮编x"));
        QCOMPARE(s.type(2, 5), CellType::Boolean);
        QCOMPARE(s.value(2, 5), QVariant(true));
        QCOMPARE(s.text(QStringLiteral("F2")), QStringLiteral("#DIV/0!"));
        QCOMPARE(s.type(4, 1), CellType::Date);
        QCOMPARE(s.value(4, 1).toDate(), QDate(1904, 1, 1)); // the 1904 date system
        QCOMPARE(s.format(4, 1).numberFormat, QStringLiteral("m/d/yy"));
        QCOMPARE(s.type(4, 2), CellType::Number);
        QCOMPARE(s.shownText(4, 2), QStringLiteral("1,234.50"));
        QCOMPARE(s.type(4, 3), CellType::Number); // a time is not a date
        QCOMPARE(s.value(4, 5), QVariant(2.0));   // a formula's cached value
        QCOMPARE(s.text(QStringLiteral("F4")), QStringLiteral("a\rb _x0041_"));

        const CellFormat &title = s.format(1, 1);
        QCOMPARE(title.fontName, QStringLiteral("宋体"));
        QCOMPARE(title.fontSize, 16.0);
        QVERIFY(title.bold);
        QCOMPARE(title.fontColor, QColor(255, 0, 0));
        QCOMPARE(title.fillColor, QColor(255, 255, 0));
        QCOMPARE(title.hAlign, HAlign::Center);
        QCOMPARE(title.vAlign, VAlign::Top);
        QVERIFY(title.wrap);
        QCOMPARE(title.rotation, -45);
        QCOMPARE(title.left, (Border{LineStyle::Thin, QColor()}));
        QCOMPARE(title.right, (Border{LineStyle::Medium, QColor(0, 0, 255)}));
        QCOMPARE(title.top.style, LineStyle::Hair);
        QCOMPARE(title.bottom.style, LineStyle::Double);
        const CellFormat &amount = s.format(4, 2);
        QVERIFY(amount.fontName.isEmpty()); // the workbook's own font is the default
        QCOMPARE(amount.fontSize, 0.0);
        QVERIFY(amount.italic && amount.underline);
        QVERIFY(!amount.fontColor.isValid());
        const CellFormat &empty = s.format(4, 4); // formatted, without a value
        QCOMPARE(s.type(4, 4), CellType::Empty);
        QCOMPARE(empty.hAlign, HAlign::Right);
        QCOMPARE(empty.indent, 2);
        QVERIFY(empty.shrinkToFit);

        QCOMPARE(s.merges(), QVector<CellRange>{CellRange::parse(QStringLiteral("A1:B1"))});
        QCOMPARE(s.columnWidth(1), 20.0);
        QCOMPARE(s.columnWidth(2), 20.0);
        QVERIFY(!s.hasColumnWidth(3)); // not a width of its own
        QCOMPARE(s.rowHeight(1), 18.0);
        QVERIFY(!s.hasRowHeight(2));
        QVERIFY(!s.showGridlines());
        QCOMPARE(s.selection(), CellRange::parse(QStringLiteral("B2:C3")));
        QCOMPARE(s.pageBreaks(), (QVector<int>{33, 65}));
        const PageSetup &p = s.pageSetup();
        QVERIFY(p.landscape);
        QCOMPARE(p.paperSize, 9);
        QCOMPARE(p.leftMargin, 0.5);
        QCOMPARE(p.rightMargin, -1.0);
        QCOMPARE(p.topMargin, 1.0);
        QVERIFY(p.centerHorizontally);
        QCOMPARE(p.fitToPagesWide, 1);
        QCOMPARE(p.fitToPagesTall, 0);
        QVERIFY(book.sheet(1).pageSetup() == PageSetup());
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reasonHolds");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("not a zip");
        QTest::newRow("not a zip") << QByteArray("<html>not a workbook</html>") << QStringLiteral("not a zip");
        auto parts = templateParts();
        parts.removeAt(3);
        QTest::newRow("no workbook part") << makeZip(parts, true) << QStringLiteral("workbook.xml is missing");
        QByteArray damaged = makeZip(templateParts(), false);
        const qsizetype at = damaged.indexOf("邮编");
        damaged[at + 1] = 'X';
        QTest::newRow("damaged member") << damaged << QStringLiteral("checksum");
        const QByteArray whole = makeZip(templateParts(), true);
        QTest::newRow("cut short") << whole.left(whole.size() / 2) << QStringLiteral("not a zip");
        parts = templateParts();
        parts[6].second.replace("</sheetData>", "");
        QTest::newRow("broken XML") << makeZip(parts, true) << QStringLiteral("sheet1.xml");
    }
    void refusals()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reasonHolds);
        Workbook book;
        book.sheet(0).setText(1, 1, QStringLiteral("kept"));
        QString error;
        QVERIFY(!readXlsxBytes(bytes, book, &error));
        QVERIFY2(error.contains(reasonHolds), qPrintable(error));
        QCOMPARE(book.sheet(0).text(1, 1), QStringLiteral("kept")); // unchanged on failure
    }

    void missingFile()
    {
        Workbook book;
        QString error;
        QVERIFY(!readXlsx(QStringLiteral("/nonexistent/Invite.xlsx"), book, &error));
        QVERIFY(!error.isEmpty());
    }

    // A large sheet reads quickly and whole.
    void largeSheet()
    {
        Workbook book;
        Worksheet &s = book.sheet(0);
        for (int r = 1; r <= 50000; ++r) {
            s.setText(r, 1, QStringLiteral("单位%1").arg(r));
            s.setNumber(r, 2, r * 1.5);
            s.setDate(r, 3, QDate(2024, 1, 1).addDays(r % 365));
        }
        s.setNumberFormat(CellRange(1, 2, 50000, 2), QStringLiteral("##,###.00"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("large.xlsx"));
        QVERIFY(writeXlsx(book, path));
        QElapsedTimer t;
        t.start();
        Workbook back;
        QString error;
        QVERIFY2(readXlsx(path, back, &error), qPrintable(error));
        qInfo("read 50,000 rows in %lld ms", t.elapsed());
        QCOMPARE(back.sheet(0).text(50000, 1), QStringLiteral("单位50000"));
        QCOMPARE(back.sheet(0).shownText(50000, 2), QStringLiteral("75,000.00"));
        QCOMPARE(back.sheet(0).value(50000, 3).toDate(), QDate(2024, 1, 1).addDays(50000 % 365));
    }
};

FX_TEST_MAIN_NODB(TestXlsxReader)
#include "tst_xlsxreader.moc"
