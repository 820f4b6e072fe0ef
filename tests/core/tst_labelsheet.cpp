#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"

#include "core/workbook/Application.h"
#include "core/workbook/LabelSheet.h"
#include "core/workbook/TextMetrics.h"
#include "core/workbook/XlsxWriter.h"
#include "invitations/AddressLabels.h"
#include "visitors/Badges.h"
#include "visitors/VisitorLabels.h"

#include <QTemporaryDir>

using namespace wb;
using Layout = LabelSheet::Layout;

Q_DECLARE_METATYPE(wb::LabelSheet::Layout)

namespace {
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A template page whose every block cell names itself ("B7"), at 20 points a row, boxed, so a
// pasted page and a slot left unfilled show where their cells came from.
Worksheet markedTemplate(int lastColumn)
{
    Worksheet s(QStringLiteral("标签"));
    for (int row = 1; row <= LabelSheet::kPageRows; ++row) {
        s.setRowHeight(row, 20);
        for (int col = 1; col <= lastColumn; ++col)
            s.setText(row, col, cellAddress(row, col));
    }
    s.drawThinBorders(CellRange(1, 1, LabelSheet::kPageRows, lastColumn));
    return s;
}

// Writes n labels of the layout's document into its sheet.
void writeDocument(Layout layout, Worksheet &sheet, int n)
{
    QVector<AddressLabel> address;
    QVector<VisitorLabel> visitors;
    QVector<Badge> badges;
    for (int i = 0; i < n; ++i) {
        const QString k = QString::number(i);
        address.append({QStringLiteral("0100") + k, QStringLiteral("地址") + k, QStringLiteral("单位") + k,
                        QStringLiteral("姓名") + k});
        visitors.append({QStringLiteral("0100") + k, QStringLiteral("地址") + k, QStringLiteral("单位") + k,
                         QStringLiteral("姓名") + k});
        badges.append({QStringLiteral("姓名") + k, QStringLiteral("Name ") + k, QStringLiteral("单位") + k,
                       QStringLiteral("Company ") + k});
    }
    switch (layout) {
    case Layout::Invite:
        writeAddressLabels(sheet, address);
        break;
    case Layout::PersonalInvite:
        writeVisitorLabels(sheet, visitors, QDate(2001, 3, 5), VisitorLabelKind::AllVisitors);
        break;
    case Layout::Badge:
        writeBadges(sheet, badges);
        break;
    }
}
} // namespace

class TestLabelSheet : public FxTestCase
{
    Q_OBJECT

private slots:
    // Each document on its layout, for a page that stays short, full pages and one label more:
    // the pages pasted, where each label stands and what it merges, and the slots left as the
    // template has them.
    void layouts_data()
    {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("pages");
        const std::pair<const char *, Layout> layouts[] = {
            {"Invite", Layout::Invite}, {"PersonalInvite", Layout::PersonalInvite}, {"Badge", Layout::Badge}};
        for (const auto &[name, layout] : layouts) {
            for (const auto &[n, pages] : {std::pair{0, 1}, {1, 1}, {5, 1}, {16, 1}, {17, 2}})
                QTest::addRow("%s %d", name, n) << layout << n << (layout == Layout::Badge ? 0 : pages);
        }
    }
    void layouts()
    {
        QFETCH(Layout, layout);
        QFETCH(int, n);
        QFETCH(int, pages);
        const int lastColumn = layout == Layout::Invite ? 5 : 4;
        Worksheet sheet = layout == Layout::Badge ? Worksheet() : markedTemplate(lastColumn);
        // A break of the template's own print settings.
        sheet.addPageBreakBefore(17);
        writeDocument(layout, sheet, n);
        LabelSheet page(sheet, layout);

        // Pages: the pasted page's rows at 21.75 points, its cells a copy; the breaks stay the
        // template's, none added.
        QCOMPARE(sheet.pageBreaks(), QVector<int>{17});
        if (layout != Layout::Badge) {
            QCOMPARE(page.block(), CellRange(1, 1, 32, lastColumn));
            QCOMPARE(sheet.hasRowHeight(33), pages > 1);
            if (pages > 1) {
                QCOMPARE(sheet.rowHeight(64), 21.75);
                QCOMPARE(sheet.text(64, lastColumn), cellAddress(32, lastColumn));
                QCOMPARE(sheet.format(64, lastColumn).left.style, LineStyle::Thin);
            }
            QVERIFY(!sheet.hasRowHeight(pages * 32 + 1));
            QCOMPARE(sheet.text(pages * 32 + 1, 1), QString());
        } else {
            QVERIFY(!page.block().isValid());
        }

        const int span = layout == Layout::Badge ? 3 : 2;
        const int right = layout == Layout::PersonalInvite ? 3 : 4;
        for (int i = 0; i < n; ++i) {
            const int row = 4 * (i / 2) + 1;
            const int x = i % 2 == 0 ? 1 : right;
            const QString k = QString::number(i);
            QCOMPARE(page.line(i, 0), CellRange(row, x, row, x + span - 1));
            if (layout == Layout::Badge) {
                QCOMPARE(sheet.text(row, x + 2), QStringLiteral("姓名") + k);
                QCOMPARE(sheet.text(row + 1, x + 2), QStringLiteral("Name ") + k);
                QCOMPARE(sheet.text(row + 2, x), QStringLiteral("单位") + k);
                QCOMPARE(sheet.text(row + 3, x), QStringLiteral("Company ") + k);
                QVERIFY(!sheet.mergeAt(row, x).isValid());
                for (int line = 2; line <= 3; ++line)
                    QCOMPARE(sheet.mergeAt(row + line, x), CellRange(row + line, x, row + line, x + 2));
            } else {
                QCOMPARE(sheet.text(row, x), QStringLiteral("0100") + k);
                QCOMPARE(sheet.type(row, x), CellType::Text);
                QCOMPARE(sheet.text(row + 1, x), QStringLiteral("地址") + k);
                QCOMPARE(sheet.text(row + 2, x), QStringLiteral("单位") + k);
                QCOMPARE(sheet.text(row + 3, x), QStringLiteral("姓名") + k + QStringLiteral("  收"));
                QVERIFY(!sheet.mergeAt(row, x).isValid());
                for (int line = 1; line <= 3; ++line) {
                    QCOMPARE(sheet.mergeAt(row + line, x), CellRange(row + line, x, row + line, x + 1));
                    QCOMPARE(sheet.text(row + line, x + 1), QString()); // the merge keeps one value
                }
            }
            if (layout == Layout::Invite && i % 2 == 0) {
                QCOMPARE(sheet.rowHeight(row), 18.0);
                QCOMPARE(sheet.rowHeight(row + 1), 28.0);
                QCOMPARE(sheet.rowHeight(row + 2), 28.0);
                QCOMPARE(sheet.rowHeight(row + 3), 16.0);
            }
        }
        // The first slot left unfilled on the last page keeps the template's text; badges have
        // nothing after their last one.
        if (layout != Layout::Badge && n < pages * 16) {
            const int row = 4 * (n / 2) + 1;
            const int x = n % 2 == 0 ? 1 : right;
            const int templateRow = (row - 1) % 32 + 1;
            for (int line = 0; line < 4; ++line)
                QCOMPARE(sheet.text(row + line, x), cellAddress(templateRow + line, x));
            QVERIFY(!sheet.mergeAt(row + 1, x).isValid());
        } else if (layout == Layout::Badge) {
            QCOMPARE(sheet.usedRange().lastRow, n == 0 ? 0 : 4 * ((n - 1) / 2) + 4);
        }
        // The seventeenth label opens the second page.
        if (n == 17)
            QCOMPARE(page.line(16, 0).firstRow, 33);
    }

    // Fitting a row shared by two labels: the row holds whichever needs more, in either order,
    // measured in the label's first column alone.
    void sharedRowFitsTheLarger_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        const QString longText = QStringLiteral("内蒙古自治区呼和浩特市新城区中山东路某某大厦十八层一八零八室");
        QTest::newRow("long left, short right") << longText << QStringLiteral("北京");
        QTest::newRow("short left, long right") << QStringLiteral("北京") << longText;
        QTest::newRow("both short") << QStringLiteral("北京") << QStringLiteral("上海");
    }
    void sharedRowFitsTheLarger()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        Worksheet sheet;
        sheet.setColumnWidth(1, 10);
        sheet.setColumnWidth(3, 10);
        LabelSheet page(sheet, Layout::PersonalInvite);
        auto need = [](const QString &text) {
            Worksheet probe;
            probe.setColumnWidth(1, 10);
            probe.setText(1, 1, text);
            probe.setWrapText(CellRange(1, 1));
            return probe.contentHeight(1, 1);
        };
        for (int n : {0, 1}) {
            const CellRange line = page.line(n, 1);
            page.put(line.firstRow, line.firstColumn, n == 0 ? left : right);
            sheet.setWrapText(line);
            page.fitRow(line.firstRow, line.firstColumn);
            sheet.merge(line);
        }
        const double expected = qMax(need(left), need(right));
        QCOMPARE(sheet.rowHeight(2), expected);
        QVERIFY(expected >= lineHeightPoints());
    }

    // Values as labels show them: codes stay text, a date is a date cell, and an empty value
    // clears what the template had in the cell.
    void values_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("postcode keeps its zero") << QVariant(QStringLiteral("010020")) << int(CellType::Text)
                                                 << QStringLiteral("010020");
        QTest::newRow("Null clears") << QVariant(QMetaType(QMetaType::QString)) << int(CellType::Empty) << QString();
        QTest::newRow("empty text clears") << QVariant(QString()) << int(CellType::Empty) << QString();
        QTest::newRow("date") << QVariant(QDate(2001, 3, 5)) << int(CellType::Date) << QStringLiteral("2001-03-05");
    }
    void values()
    {
        QFETCH(QVariant, value);
        QFETCH(int, type);
        QFETCH(QString, text);
        Worksheet sheet = markedTemplate(2);
        LabelSheet::put(sheet, 1, 1, value);
        QCOMPARE(int(sheet.type(1, 1)), type);
        QCOMPARE(sheet.text(1, 1), text);
    }

    void pageCount()
    {
        QCOMPARE(LabelSheet::pageCount(0), 1);
        QCOMPARE(LabelSheet::pageCount(16), 1);
        QCOMPARE(LabelSheet::pageCount(17), 2);
        QCOMPARE(LabelSheet::pageCount(32), 2);
        QCOMPARE(LabelSheet::pageCount(LabelSheet::kMaxLabels), kMaxRows / 32);
    }

    // The document is a copy of the filled sheet without borders; the template file is never
    // written. A template that cannot be read says so and gives nothing.
    void templateFrame()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("PersonalInvite.xlsx"));
        Workbook tpl;
        tpl.addSheet().setText(1, 1, QStringLiteral("另一页"));
        tpl.sheet(1) = markedTemplate(4);
        tpl.setActiveSheet(1);
        QVERIFY(writeXlsx(tpl, path));
        const QByteArray before = readAll(path);

        Application app;
        Workbook *doc = makeTemplateDocument(app, path, QStringLiteral("标签"), LabelSheet::Layout::Invite, 1, [](Worksheet &s) {
            QCOMPARE(s.text(1, 1), QStringLiteral("A1")); // the active sheet is the one filled
            s.setText(1, 1, QStringLiteral("填写"));
        });
        QVERIFY(doc);
        QCOMPARE(app.workbookCount(), 1);
        QCOMPARE(doc->sheetCount(), 1);
        QCOMPARE(doc->title(), QStringLiteral("标签"));
        QCOMPARE(doc->activeSheet().name(), QStringLiteral("标签"));
        QCOMPARE(doc->activeSheet().text(1, 1), QStringLiteral("填写"));
        QCOMPARE(doc->activeSheet().text(32, 4), QStringLiteral("D32"));
        QCOMPARE(doc->activeSheet().rowHeight(32), 20.0);
        QCOMPARE(doc->activeSheet().format(1, 1).left.style, LineStyle::None);
        QCOMPARE(readAll(path), before);
        QVERIFY(scriptedDialogs().calls.isEmpty());

        const QString missing = dir.filePath(QStringLiteral("Invite.xlsx"));
        bool filled = false;
        QVERIFY(!makeTemplateDocument(app, missing, QStringLiteral("标签"), LabelSheet::Layout::Invite, 1, [&](Worksheet &) { filled = true; }));
        QVERIFY(!filled);
        QCOMPARE(app.workbookCount(), 1);
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("无法读取模板文件：") + missing);
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
        QFile junk(missing);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a workbook");
        junk.close();
        Workbook book;
        QVERIFY(!readLabelTemplate(missing, book));
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("无法读取模板文件：") + missing);
        scriptedDialogs().clear();
    }

    // What a document would print is reckoned before any of the work, pages pasted included: a
    // template whose page block holds the longest text a cell takes prints a few pages, and is
    // refused, with a message and nothing filled, for every page a sheet holds.
    void printBound()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Invite.xlsx"));
        Workbook tpl;
        tpl.sheet(0) = markedTemplate(5);
        tpl.sheet(0).setText(2, 2, QString(32767, u'w'));
        QVERIFY(writeXlsx(tpl, path));
        Application app;
        bool filled = false;
        QVERIFY(makeTemplateDocument(app, path, QStringLiteral("标签"), Layout::Invite, 4 * LabelSheet::kLabelsPerPage,
                                     [&](Worksheet &) { filled = true; }));
        QVERIFY(filled);
        filled = false;
        scriptedDialogs().clear();
        QVERIFY(!makeTemplateDocument(app, path, QStringLiteral("标签"), Layout::Invite, LabelSheet::kMaxLabels,
                                      [&](Worksheet &) { filled = true; }));
        QVERIFY(!filled);
        QCOMPARE(app.workbookCount(), 1);
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("模板文件内容太多，不能打印：") + QDir::toNativeSeparators(path));
    }

    // The templates the build writes: A4, a page of eight bands of 720 points that fits between
    // the margins, a CJK font on the block and columns wide enough for a label's lines.
    void defaultTemplates_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("lastColumn");
        QTest::newRow("Invite") << QStringLiteral("Invite.xlsx") << 5;
        QTest::newRow("PersonalInvite") << QStringLiteral("PersonalInvite.xlsx") << 4;
    }
    void defaultTemplates()
    {
        QFETCH(QString, file);
        QFETCH(int, lastColumn);
        Workbook book;
        QVERIFY(readLabelTemplate(QStringLiteral(FAIRDEX_BUILD_HOME "/") + file, book));
        const Worksheet &s = book.activeSheet();
        QCOMPARE(s.pageSetup().paperSize, 9);
        double height = 0;
        for (int row = 1; row <= 32; ++row)
            height += s.rowHeight(row);
        QCOMPARE(height, 720.0);
        const double a4 = 842, room = a4 - 72 * (s.pageSetup().topMargin + s.pageSetup().bottomMargin);
        QVERIFY2(room >= height, qPrintable(QString::number(room)));
        QVERIFY(s.widthPoints(CellRange(1, 1, 1, lastColumn)) <= 595 - 72 * (s.pageSetup().leftMargin + s.pageSetup().rightMargin));
        for (int col = 1; col <= lastColumn; ++col)
            QVERIFY(s.format(32, col).fontName.contains(QStringLiteral("CJK")));
        // A label's lines: six-digit postcode and date side by side, an address in two lines.
        QVERIFY(s.columnWidth(1) >= fittedColumnWidth(textWidthUnits(QStringLiteral("010020"))));
        QVERIFY(s.columnWidth(2) >= fittedColumnWidth(textWidthUnits(QStringLiteral("2001-03-05"))));
    }
};

FX_TEST_MAIN_NODB(TestLabelSheet)
#include "tst_labelsheet.moc"
