/*
 * Runs ExcelQueryTable against a test database and checks the workbook that gets shown. The
 * query's column aliases form a header at the given cell, every header and result cell is boxed
 * with thin borders, a bold merged title sits two rows above, gridlines are off, and codes stay
 * text. The failure cases check that a missing application, a bad query or a bad cell address
 * return false and write nothing. m_shown gathers the workbooks shown, so a test calls setVisible
 * and ReleaseExcel before reading it.
 */
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/XlsxFixtures.h"

#include "ui/ExcelOutput.h"
#include "core/Sql.h"

#include <QStandardPaths>

using namespace wb;

namespace {
// True only when all four edges are thin; any other style on any edge counts as unboxed.
bool boxed(const CellFormat &f)
{
    return f.left.style == LineStyle::Thin && f.top.style == LineStyle::Thin && f.right.style == LineStyle::Thin
        && f.bottom.style == LineStyle::Thin;
}

// The aliases become the header texts checked at B4 and C4.
const QString kQuery = QStringLiteral(
    "SELECT AreaID AS \"地区代码\", AreaName AS \"地区名称\" FROM Area WHERE substr(AreaFullID, 1, 2) = '00' "
    "ORDER BY AreaFullID");
} // namespace

class TestWorkbookQuery : public FxTestCase
{
    Q_OBJECT

    ShownWorkbooks m_shown;

private slots:
    // Test mode keeps standard paths away from the user's own locations.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Each test starts with no recorded workbooks, so the counts below are per test.
    void init() { m_shown.clear(); }

    void queryList_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("two rows") << 2;
        QTest::newRow("no rows") << 0;
    }
    void queryList()
    {
        QFETCH(int, rows);
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        const QStringList names = {QStringLiteral("北京"), QStringLiteral("一个很长的地区名称用来加宽这一列")};
        // Inserts ids 000001 and 000002; their leading zeros are what the text check at B5 relies
        // on.
        for (int i = 0; i < rows; ++i)
            QVERIFY(fxtest::fixtureSql(db.db(),
                            QStringLiteral("INSERT INTO Area (AreaID, AreaName, AreaFullName, isLeaf, AreaFullID, UpAreaID) "
                                           "VALUES (?, ?, ?, TRUE, ?, '')"),
                            {QStringLiteral("00000%1").arg(i + 1), names[i], names[i], QStringLiteral("00000%1").arg(i + 1)}));

        GetExcel();
        gExcel->addWorkbook();
        QVERIFY(ExcelQueryTable(QStringLiteral("B4"), kQuery, QStringLiteral("地区列表")));
        gExcel->setVisible(true);
        ReleaseExcel();
        QCOMPARE(m_shown.books.size(), 1);
        const Worksheet &s = m_shown.books[0].activeSheet();

        QCOMPARE(s.text(QStringLiteral("B4")), QStringLiteral("地区代码"));
        QCOMPARE(s.text(QStringLiteral("C4")), QStringLiteral("地区名称"));
        // The header row and each data row, in columns B and C, must be boxed; the row after the
        // block and column D must not.
        for (int row = 4; row <= 4 + rows; ++row)
            for (int col = 2; col <= 3; ++col)
                QVERIFY2(boxed(s.format(row, col)), qPrintable(cellAddress(row, col)));
        QVERIFY(!boxed(s.format(5 + rows, 2)));
        QVERIFY(!boxed(s.format(4, 4)));

        // The title goes two rows above the header, merged across the block's two columns.
        QCOMPARE(s.text(QStringLiteral("B2")), QStringLiteral("地区列表"));
        QCOMPARE(s.merges(), QVector<CellRange>{CellRange::parse(QStringLiteral("B2:C2"))});
        const CellFormat &title = s.format(QStringLiteral("B2"));
        QVERIFY(title.bold);
        QCOMPARE(title.fontName, QStringLiteral("隶书"));
        QCOMPARE(title.fontSize, 16.0);
        QCOMPARE(title.hAlign, HAlign::Center);
        QCOMPARE(title.vAlign, VAlign::Center);
        QVERIFY(!s.showGridlines());
        // The used range starts at the title row: with two rows it is B2:C6, with none B2:C4.
        QCOMPARE(s.usedRange(), CellRange(2, 2, 4 + rows, 3));
        if (rows == 0)
            return;
        // Codes stay text; the long name widens its column.
        QCOMPARE(s.type(5, 2), CellType::Text);
        QCOMPARE(s.text(5, 2), QStringLiteral("000001"));
        QCOMPARE(s.text(6, 3), names[1]);
        QVERIFY(s.columnWidth(3) > 30);
    }

    void failures()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        // Released first so the call finds no application.
        ReleaseExcel();
        QVERIFY(!ExcelQueryTable(QStringLiteral("B4"), kQuery, QStringLiteral("t"))); // no application
        GetExcel();
        gExcel->addWorkbook();
        // Neither an unknown table nor a malformed address may write anything.
        QVERIFY(!ExcelQueryTable(QStringLiteral("B4"), QStringLiteral("SELECT nothing FROM nowhere"), QStringLiteral("t")));
        QVERIFY(!ExcelQueryTable(QStringLiteral("4B"), kQuery, QStringLiteral("t")));
        QVERIFY(!gExcel->activeSheet()->usedRange().isValid()); // nothing written
        gExcel->setVisible(true);
        ReleaseExcel();
        QCOMPARE(m_shown.books.size(), 1); // the callers still show the workbook
        QVERIFY(scriptedDialogs().calls.isEmpty());
    }
};

FX_TEST_MAIN(TestWorkbookQuery)
#include "tst_workbook_query.moc"
