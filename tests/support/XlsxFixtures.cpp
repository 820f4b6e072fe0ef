/*
 * Builds xlsx inputs for workbook tests and checks what the workbook writer and reader do with
 * them. templateParts gives the XML parts of a workbook with many features. makeZip packs parts
 * into an archive, and templateWithMerges swaps sheet1's merge list for mergeRow output before
 * packing. writeAndReadBack writes a workbook to a temporary file and reads it into another,
 * compareSheets checks both models cell by cell, and malformedXmlPart checks the text of a written
 * file's parts. A ShownWorkbooks collects every workbook reported to the workbook observer while
 * it exists.
 */
#include "support/XlsxFixtures.h"

#include "core/workbook/Application.h"
#include "core/workbook/TextMetrics.h"
#include "core/workbook/XlsxReader.h"
#include "core/workbook/XlsxWriter.h"
#include "core/workbook/ZipReader.h"

#include <QSet>
#include <QTemporaryDir>
#include <QStringDecoder>
#include <QTest>
#include <QXmlStreamReader>

#include <zlib.h>

using namespace wb;

// A zip archive made here: members stored or deflated, as packaging programs write them.
QByteArray makeZip(const QList<std::pair<QString, QByteArray>> &members, bool deflated)
{
    // Zip headers store every number little-endian: le16 appends the low byte first, and le32
    // appends four bytes from the lowest up.
    auto le16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    auto le32 = [](QByteArray &b, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
    };
    QByteArray out, dir;
    for (const auto &[name, data] : members) {
        // The CRC is taken over the uncompressed data, as the zip format requires for both
        // methods.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        QByteArray packed = data;
        if (deflated) {
            z_stream zs{};
            // A negative window size asks zlib for raw deflate data with no zlib header or
            // trailer, the form a zip member holds.
            deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            // deflateBound gives an upper bound on the output, so the single Z_FINISH call below
            // has room to finish. The buffer is then cut to total_out.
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
        // What the member's local header and its central directory entry both say: version
        // needed, flags, method, time and date, CRC, sizes, name length, no extra field.
        auto member = [&](QByteArray &b) {
            // Method 8 is deflate and 0 is stored. The four zero bytes of time and date leave the
            // member without a timestamp.
            le16(b, 20);
            le16(b, 0);
            le16(b, deflated ? 8 : 0);
            le32(b, 0);
            le32(b, crc);
            le32(b, quint32(packed.size()));
            le32(b, quint32(data.size()));
            le16(b, quint16(n.size()));
            le16(b, 0);
        };
        // Offset of this member's local header, recorded before writing it, for its central
        // directory entry.
        const quint32 offset = quint32(out.size());
        le32(out, 0x04034b50);
        member(out);
        out += n + packed;
        // The central directory entry repeats the member fields after a "version made by". Its
        // comment length, disk number and internal attributes are zero, followed by zero external
        // attributes and the offset.
        le32(dir, 0x02014b50);
        le16(dir, 20);
        member(dir);
        le16(dir, 0);
        le16(dir, 0);
        le16(dir, 0);
        le32(dir, 0);
        le32(dir, offset);
        dir += n;
    }
    // The central directory follows all the member data. Its start and size go into the end
    // record.
    const quint32 dirOffset = quint32(out.size());
    out += dir;
    // End of central directory record: a single-disk archive (disk numbers 0), the member count
    // twice, the directory's size and offset, and no comment.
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
    // The drawing in sheet1 refers to rId9, which no relationship file among these parts names.
    // The inline-string cell of row 2 carries no r attribute.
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
    // True for a cell inside a merged area other than its first cell. Format comparison skips such
    // cells.
    auto inMergeTail = [](const Worksheet &s, int row, int col) {
        const CellRange m = s.mergeAt(row, col);
        return m.isValid() && !(m.firstRow == row && m.firstColumn == col);
    };
    auto check = [&](const Worksheet &from, const Worksheet &to) {
        // The check runs from each side to the other, so every cell of either sheet is looked up
        // in the other one. Value and type are compared for every cell, merged or not.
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
    // Widths are compared in pixels, so widths that differ only below a pixel are taken as the
    // same.
    QCOMPARE(b.columnWidths().keys().size(), a.columnWidths().keys().size());
    for (auto it = a.columnWidths().constBegin(); it != a.columnWidths().constEnd(); ++it)
        QCOMPARE(columnWidthToPixels(b.columnWidth(it.key())), columnWidthToPixels(it.value()));
    // Heights as the rows show them: a row set to the default height reads back as unset.
    QSet<int> rows;
    // The union of the rows that either side sets, so a height set only on one side is still
    // compared through rowHeight().
    for (const QHash<int, double> &h : {a.rowHeights(), b.rowHeights()})
        for (auto it = h.constBegin(); it != h.constEnd(); ++it)
            rows.insert(it.key());
    for (int row : std::as_const(rows))
        QVERIFY2(qFuzzyCompare(b.rowHeight(row), a.rowHeight(row)),
                 qPrintable(QStringLiteral("row %1: %2 read back as %3").arg(row).arg(a.rowHeight(row)).arg(b.rowHeight(row))));
    QCOMPARE(b.pageBreaks(), a.pageBreaks());
    QCOMPARE(b.columnBreaks(), a.columnBreaks());
    QVERIFY(b.pageSetup() == a.pageSetup());
    QCOMPARE(b.showGridlines(), a.showGridlines());
    QCOMPARE(b.selection(), a.selection());
}

QString malformedXmlPart(const QString &file)
{
    ZipReader zip;
    QString error;
    if (!zip.open(file, &error))
        return error;
    // Only parts ending in .xml or .rels are checked. The first problem found is returned, and an
    // empty string means every part passed.
    for (const QString &name : zip.names()) {
        if (!name.endsWith(QLatin1String(".xml")) && !name.endsWith(QLatin1String(".rels")))
            continue;
        QByteArray bytes;
        if (!zip.read(name, &bytes, &error))
            return name + QStringLiteral(": ") + error;
        // The character rules first: a parser may let some of them through.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // A stateless strict UTF-8 decoder: any invalid byte sequence sets hasError.
        const QString text = utf8(bytes);
        if (utf8.hasError())
            return name + QStringLiteral(": not UTF-8");
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char32_t c = text.at(i).unicode();
            // A high surrogate followed by a low one is one character outside the BMP, which XML
            // allows, so both code units are skipped.
            const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
            if (pair) {
                ++i;
                continue;
            }
            // XML 1.0 allows no control character but tab, LF and CR, no lone surrogate and
            // neither U+FFFE nor U+FFFF. The position is the index in the decoded UTF-16 text, not
            // a byte offset: "a", U+0001, "b" reports U+0001 at 1.
            if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || QChar::isSurrogate(c) || c == 0xFFFE || c == 0xFFFF)
                return name + QStringLiteral(": character U+%1 at %2").arg(uint(c), 4, 16, QLatin1Char('0')).arg(i);
        }
        // Reading the whole part through makes the reader report any well-formedness error.
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd())
            xml.readNext();
        if (xml.hasError())
            return name + QStringLiteral(": ") + xml.errorString();
    }
    return {};
}

bool writeAndReadBack(const Workbook &book, const QString &fileName, Workbook *back)
{
    // The temporary directory, and the file in it, are removed when the function returns. Only the
    // read-back workbook remains.
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    QString error;
    if (!writeXlsx(book, path, &error)) {
        qWarning("writing %s: %s", qPrintable(fileName), qPrintable(error));
        return false;
    }
    if (!readXlsx(path, *back, &error)) {
        qWarning("reading %s back: %s", qPrintable(fileName), qPrintable(error));
        return false;
    }
    return true;
}

ShownWorkbooks::ShownWorkbooks()
{
    // The observer appends the workbook and its path as each one is reported, in the order they
    // come.
    setWorkbookObserver([this](const Workbook &book, const QString &path) {
        books.append(book);
        files.append(path);
    });
}

ShownWorkbooks::~ShownWorkbooks()
{
    // An empty function replaces the observer, so nothing appends to this object once it is gone.
    setWorkbookObserver({});
}

QByteArray templateWithMerges(const std::function<void(QByteArray &)> &addMerges)
{
    auto parts = templateParts();
    QByteArray merges;
    addMerges(merges);
    // Only the one mergeCell element of sheet1 is replaced. The mergeCells count attribute around
    // it stays as written.
    for (auto &[name, data] : parts)
        if (name == QLatin1String("xl/worksheets/sheet1.xml"))
            data.replace("<mergeCell ref=\"A1:B1\"/>", merges);
    return makeZip(parts, true);
}

void mergeRow(QByteArray &out, const char *first, const char *last, int row)
{
    out += "<mergeCell ref=\"";
    // mergeRow(out, "A", "C", 5) appends <mergeCell ref="A5:C5"/>, an area spanning the two given
    // columns on a single row.
    out += first + QByteArray::number(row) + ':' + last + QByteArray::number(row);
    out += "\"/>";
}
