#include "support/FxTest.h"
#include "support/XlsxFixtures.h"

#include "core/workbook/TextMetrics.h"
#include "core/workbook/XlsxReader.h"
#include "core/workbook/XlsxWriter.h"
#include "core/workbook/ZipReader.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <zlib.h>

#include <vector>

using ColumnWidths = QList<QPair<int, double>>;


using namespace wb;

namespace {

// Little-endian fields of the archives crafted below.
QByteArray le(quint64 v, int bytes)
{
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
    return b;
}

constexpr quint64 kNearTop = 0x7ffffffffffffff0ULL; // an offset near 2^63

// A member's local header and data, and its directory entry pointing at `offset`.
QByteArray localMember(const QByteArray &name, const QByteArray &packed, int method, quint32 crc, quint32 size)
{
    return le(0x04034b50, 4) + le(20, 2) + le(0, 2) + le(quint64(method), 2) + le(0, 4) + le(crc, 4)
        + le(quint64(packed.size()), 4) + le(size, 4) + le(quint64(name.size()), 2) + le(0, 2) + name + packed;
}
QByteArray directoryEntry(const QByteArray &name, int method, quint32 crc, quint32 packedSize, quint32 size,
                          quint32 offset, const QByteArray &extra = {})
{
    return le(0x02014b50, 4) + le(20, 2) + le(20, 2) + le(0, 2) + le(quint64(method), 2) + le(0, 4) + le(crc, 4)
        + le(packedSize, 4) + le(size, 4) + le(quint64(name.size()), 2) + le(quint64(extra.size()), 2) + le(0, 2)
        + le(0, 2) + le(0, 2) + le(0, 4) + le(offset, 4) + name + extra;
}
QByteArray endRecord(quint32 count, quint32 dirSize, quint32 dirOffset, quint16 commentLength = 0)
{
    return le(0x06054b50, 4) + le(0, 2) + le(0, 2) + le(count, 2) + le(count, 2) + le(dirSize, 4) + le(dirOffset, 4)
        + le(commentLength, 2);
}
QByteArray zip64Record(quint64 count, quint64 dirSize, quint64 dirOffset)
{
    return le(0x06064b50, 4) + le(44, 8) + le(45, 2) + le(45, 2) + le(0, 4) + le(0, 4) + le(count, 8) + le(count, 8)
        + le(dirSize, 8) + le(dirOffset, 8);
}
QByteArray zip64Locator(quint64 recordOffset)
{
    return le(0x07064b50, 4) + le(0, 4) + le(recordOffset, 8) + le(1, 4);
}

const QByteArray kPart = "xl/workbook.xml";
const QByteArray kData = "<workbook/>";
quint32 crcOf(const QByteArray &data)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}
QByteArray storedMember()
{
    return localMember(kPart, kData, 0, crcOf(kData), quint32(kData.size()));
}
QByteArray storedEntry(quint32 offset = 0, const QByteArray &extra = {})
{
    return directoryEntry(kPart, 0, crcOf(kData), quint32(kData.size()), quint32(kData.size()), offset, extra);
}

} // namespace


class TestXlsxReader : public FxTestCase
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Each file here is refused for its own reason, or read: never by the backstop for what
        // no bound foresaw, which a slow, loaded machine could reach first.
        wb::setReadTimeLimit(600000);
    }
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

    // Archives made to break the reader: each is refused with a reason, quickly, and without
    // reading outside the archive (the asan build watches that).
    void craftedArchives_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reasonHolds");
        const QByteArray member = storedMember();
        const QByteArray entry = storedEntry();
        const auto at = [&](const QByteArray &b) { return quint32(b.size()); };

        QTest::newRow("zip64 end record near 2^63")
            << member + entry + zip64Locator(kNearTop) + endRecord(0xffff, at(entry), at(member))
            << QStringLiteral("damaged zip64 directory");
        {
            QByteArray b = member + entry;
            const quint64 record = quint64(b.size());
            b += zip64Record(1, quint64(entry.size()), kNearTop) + zip64Locator(record)
                + endRecord(0xffff, 0xffffffff, 0xffffffff);
            QTest::newRow("zip64 directory offset near 2^63") << b << QStringLiteral("damaged zip directory");
        }
        {
            const QByteArray e = storedEntry(0xffffffff, le(1, 2) + le(8, 2) + le(kNearTop, 8));
            QTest::newRow("zip64 member offset near 2^63")
                << member + e + endRecord(1, at(e), at(member)) << QStringLiteral("workbook.xml is damaged");
        }
        {
            // The directory is the end record's comment, so the entry's extra field closes the
            // file: a zip64 field claiming 24 bytes there would be read past the archive.
            const QByteArray e = directoryEntry(kPart, 0, crcOf(kData), 0xffffffff, 0xffffffff, 0xffffffff,
                                                le(1, 2) + le(24, 2));
            QTest::newRow("extra field past the end")
                << member + endRecord(1, at(e), at(member) + 22, quint16(e.size())) + e
                << QStringLiteral("damaged zip directory");
        }
        {
            // Declares 40 MiB unpacked: refused before anything is allocated for it.
            const quint32 size = 40u << 20;
            const QByteArray packed = QByteArray::fromHex("0300"); // an empty deflate stream
            const QByteArray m = localMember(kPart, packed, 8, 0, size);
            const QByteArray e = directoryEntry(kPart, 8, 0, quint32(packed.size()), size, 0);
            QTest::newRow("member over the cap") << m + e + endRecord(1, at(e), at(m)) << QStringLiteral("too large");
        }
        {
            // Three sheets of 30 MiB each: each is under the cap, together they are over the
            // archive's budget.
            auto parts = templateParts();
            QByteArray sheet("<worksheet/>");
            sheet += QByteArray(30 << 20, ' ');
            QByteArray sheets, rels;
            for (int i = 1; i <= 3; ++i) {
                sheets += QStringLiteral("<sheet name=\"S%1\" sheetId=\"%1\" r:id=\"rS%1\"/>").arg(i).toUtf8();
                rels += QStringLiteral("<Relationship Id=\"rS%1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                                       "2006/relationships/worksheet\" Target=\"worksheets/big%1.xml\"/>")
                            .arg(i)
                            .toUtf8();
                parts.append({QStringLiteral("xl/worksheets/big%1.xml").arg(i), sheet});
            }
            for (auto &[name, data] : parts) {
                if (name == QLatin1String("xl/workbook.xml"))
                    data.replace(data.indexOf("<sheets>"), data.indexOf("</sheets>") - data.indexOf("<sheets>"),
                                 "<sheets>" + sheets);
                if (name == QLatin1String("xl/_rels/workbook.xml.rels"))
                    data.replace("</Relationships>", rels + "</Relationships>");
            }
            QTest::newRow("bomb over the budget") << makeZip(parts, true) << QStringLiteral("more than a workbook holds");
        }
        {
            QByteArray b = makeZip(templateParts(), false);
            const qsizetype end = b.lastIndexOf(le(0x06054b50, 4));
            const QByteArray more = le(quint64(templateParts().size() + 1), 2);
            b.replace(end + 8, 2, more);
            b.replace(end + 10, 2, more);
            QTest::newRow("directory shorter than its count") << b << QStringLiteral("damaged zip directory");
        }
    }
    void craftedArchives()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reasonHolds);
        // An exact copy of the bytes, so that a read one byte past them is a sanitizer report.
        std::vector<char> exact(bytes.begin(), bytes.end());
        const QByteArray raw = QByteArray::fromRawData(exact.data(), qsizetype(exact.size()));
        Workbook book;
        QString error;
        // Refused for the archive's own reason, which the reader decides from the directory's
        // figures before it inflates anything: a member it read whole first would be refused
        // for its size, not for what the directory says.
        QVERIFY(!readXlsxBytes(raw, book, &error));
        QVERIFY2(error.contains(reasonHolds), qPrintable(error));
    }

    // A merge of the whole sheet is read as one merge, at once, without touching 17 billion
    // cells: only the first cell keeps its value.
    void wholeSheetMerge()
    {
        auto parts = templateParts();
        parts[6].second.replace("<mergeCell ref=\"A1:B1\"/>", "<mergeCell ref=\"A1:XFD1048576\"/>");
        Workbook book;
        QString error;
        QVERIFY2(readXlsxBytes(makeZip(parts, true), book, &error), qPrintable(error));
        const Worksheet &s = book.sheet(0);
        QCOMPARE(s.merges(), QVector<CellRange>{CellRange(1, 1, kMaxRows, kMaxColumns)});
        QCOMPARE(s.text(1, 1), QStringLiteral("邮编"));
        QVERIFY(s.text(2, 1).isEmpty());
        QVERIFY(s.text(4, 2).isEmpty());
        QVERIFY(s.cellCount() < 20);
    }

    // <col> entries as ranges, a later one over an earlier one, in every way two ranges can
    // meet: each column reads the width of the last entry that covers it.
    void columnEntries_data()
    {
        QTest::addColumn<QByteArray>("cols");
        QTest::addColumn<ColumnWidths>("widths"); // column, stored width (0: none set)
        const auto col = [](int min, int max, int width) {
            return "<col min=\"" + QByteArray::number(min) + "\" max=\"" + QByteArray::number(max) + "\" width=\""
                   + QByteArray::number(width) + "\" customWidth=\"1\"/>";
        };
        using W = ColumnWidths;
        QTest::newRow("inside an earlier one") << col(1, 10, 9) + col(4, 6, 20) << W{{3, 9}, {4, 20}, {6, 20}, {7, 9}, {10, 9}, {11, 0}};
        QTest::newRow("over its end") << col(1, 5, 9) + col(4, 8, 20) << W{{3, 9}, {4, 20}, {8, 20}, {9, 0}};
        QTest::newRow("over its start") << col(4, 8, 9) + col(1, 5, 20) << W{{1, 20}, {5, 20}, {6, 9}, {8, 9}, {9, 0}};
        QTest::newRow("over several") << col(2, 3, 9) + col(5, 6, 10) + col(8, 9, 11) + col(3, 8, 20)
                                      << W{{1, 0}, {2, 9}, {3, 20}, {8, 20}, {9, 11}};
        QTest::newRow("the whole width, then one column") << col(1, 16384, 9) + col(16384, 16384, 20)
                                                          << W{{1, 9}, {16383, 9}, {16384, 20}};
        QTest::newRow("past the last column, backwards") << col(10, 99999, 9) + col(12, 5, 20) << W{{9, 0}, {10, 9}, {16384, 9}};
        QByteArray many;
        for (int i = 0; i < 20000; ++i)
            many += col(1, 16384, 5 + i % 11);
        QTest::newRow("20,000 whole-width entries") << many << W{{1, 5 + 19999 % 11}, {16384, 5 + 19999 % 11}};
    }
    void columnEntries()
    {
        QFETCH(QByteArray, cols);
        QFETCH(ColumnWidths, widths);
        // The first sheet of the template with these entries in place of its own.
        const auto read = [](const QByteArray &entries, Workbook *book) {
            auto parts = templateParts();
            QByteArray &sheet = parts[6].second;
            const qsizetype from = sheet.indexOf("<cols>"), to = sheet.indexOf("</cols>");
            sheet.replace(from + 6, to - from - 6, entries);
            QString error;
            if (!readXlsxBytes(makeZip(parts, true), *book, &error))
                qWarning("%s", qPrintable(error));
            return book->sheetCount() > 0;
        };
        Workbook book;
        // What many whole-width entries cost (each its own reading, not one step per column it
        // covers) is the benchmark's "crafted-files" measure; here, what they read as.
        QVERIFY(read(cols, &book));
        const Worksheet &s = book.sheet(0);
        for (const auto &[column, width] : widths) {
            if (width == 0) {
                QVERIFY2(!s.columnWidths().contains(column), qPrintable(QString::number(column)));
                continue;
            }
            // The width an entry of that stored width alone gives.
            Workbook alone;
            QVERIFY(read("<col min=\"1\" max=\"1\" width=\"" + QByteArray::number(width) + "\" customWidth=\"1\"/>", &alone));
            QVERIFY2(s.columnWidths().contains(column) && s.columnWidth(column) == alone.sheet(0).columnWidth(1),
                     qPrintable(QStringLiteral("column %1: %2, not %3").arg(column).arg(s.columnWidth(column)).arg(width)));
        }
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
