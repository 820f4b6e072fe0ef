#include "support/FxTest.h"
#include "support/TestDb.h"
#include "support/XlsxFixtures.h"

#include "core/Connection.h"
#include "core/Money.h"
#include "core/Sql.h"
#include "core/workbook/Workbook.h"
#include "ui/ExcelOutput.h"
#include "ui/GridCellDelegate.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QTableView>

// Typed grid columns: a flag, money, a date, numbers and a code shown by its name look and print
// the same whichever engine stored them.
class TestGridModel : public DbTestCase
{
    Q_OBJECT


    void makeRows()
    {
        const bool pg = fxtest::isPostgres();
        QVERIFY(fxtest::fixtureSql(dataConnection(),
                        QStringLiteral("CREATE TABLE gt (id integer, paid boolean, amount numeric(19,4), since ")
                            + (pg ? QStringLiteral("date") : QStringLiteral("varchar(10)"))
                            + QStringLiteral(", area numeric(12,2), kind varchar(4))")));
        const QVariantList rows[] = {
            {1, true, Money::parse(QStringLiteral("1234.5")).toVariant(), QDate(2026, 3, 1), QStringLiteral("120.50"),
             QStringLiteral("01")},
            {2, false, Money::parse(QStringLiteral("-200")).toVariant(), QDate(), QStringLiteral("7"),
             QStringLiteral("02")},
            {3, QVariant(QMetaType(QMetaType::Bool)), Money().toVariant(), QDate(1999, 12, 31), QVariant(),
             QStringLiteral("99")},
        };
        for (const QVariantList &r : rows) {
            QVariantList bound = r;
            bound[3] = dateParam(dataConnection(), r.at(3).toDate());
            QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO gt VALUES (?, ?, ?, ?, ?, ?)"), bound));
        }
    }

private slots:
    void init()
    {
        QVERIFY(freshDb());
        makeRows();
    }

    void typedColumnsShowAndPrintAlike()
    {
        QTableView grid;
        SelectList columns;
        columns.add(QStringLiteral("id"), QStringLiteral("序号"));
        columns.add(QStringLiteral("paid"), QStringLiteral("已付"));
        columns.add(QStringLiteral("amount"), QStringLiteral("金额"));
        columns.add(QStringLiteral("since"), QStringLiteral("日期"));
        columns.add(QStringLiteral("area"), QStringLiteral("面积"));
        columns.add(QStringLiteral("kind"), QStringLiteral("类别"));
        GridModel *model = gridModel(&grid);
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model->setCaptions(columns);
        QVERIFY(BindGrid(&grid, ListQuery{columns.sql(), QStringLiteral("gt"), {}, QStringLiteral("id")}.sql()));
        // Money and dates are declared alike on both engines only by the caller.
        model->setColumnKind(QStringLiteral("金额"), ColumnKind::Money);
        model->setColumnKind(QStringLiteral("日期"), ColumnKind::Date);
        model->setCodeNames(model->columnOf(QStringLiteral("类别")),
                            QHash<QString, QString>{{QStringLiteral("01"), QStringLiteral("展位")},
                                                    {QStringLiteral("02"), QStringLiteral("广告")}});
        QCOMPARE(model->captions(), columns.captions());
        QCOMPARE(model->columnKind(1), ColumnKind::Flag);
        QCOMPARE(model->columnKind(0), ColumnKind::Integer);
        QCOMPARE(model->columnKind(4), ColumnKind::Decimal);

        const QStringList shown[] = {
            {"1", "", "1,234.50", "2026-03-01", "120.5", "展位"},
            {"2", "", "-200.00", "", "7", "广告"},
            {"3", "", ".00", "1999-12-31", "", "99"},
        };
        const Qt::CheckState ticks[] = {Qt::Checked, Qt::Unchecked, Qt::Unchecked};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 6; ++c)
                QCOMPARE(model->data(model->index(r, c)).toString(), shown[r].at(c));
            QCOMPARE(model->data(model->index(r, 1), Qt::CheckStateRole).toInt(), int(ticks[r]));
        }
        // The code stays the cell's value; the name is only shown.
        QCOMPARE(model->cell(0, QStringLiteral("类别")).toString(), QStringLiteral("01"));
        QCOMPARE(model->cellText(0, QStringLiteral("类别")), QStringLiteral("展位"));
        QCOMPARE(Money::fromVariant(model->cell(0, QStringLiteral("金额"))), Money::parse(QStringLiteral("1234.5")));

        // A refresh keeps captions, kinds and names.
        QVERIFY(BindGrid(&grid, ListQuery{columns.sql(), QStringLiteral("gt"), {}, QStringLiteral("id DESC")}.sql()));
        QCOMPARE(model->data(model->index(2, 2)).toString(), QStringLiteral("1,234.50"));
        QCOMPARE(model->data(model->index(2, 5)).toString(), QStringLiteral("展位"));
        QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("日期"));
        QVERIFY(BindGrid(&grid, ListQuery{columns.sql(), QStringLiteral("gt"), {}, QStringLiteral("id")}.sql()));

        wb::Workbook book;
        BuildGridReport(book, &grid, QStringLiteral("清单"), QString());
        const wb::Worksheet &sheet = book.activeSheet();
        QCOMPARE(sheet.text(4, 3), QStringLiteral("已付"));
        // Row 5 on: columns B..G.
        QCOMPARE(sheet.type(5, 2), wb::CellType::Number);
        QCOMPARE(sheet.text(5, 3), QStringLiteral("√"));
        QCOMPARE(sheet.type(6, 3), wb::CellType::Empty);
        QCOMPARE(sheet.type(7, 3), wb::CellType::Empty);
        QCOMPARE(sheet.type(5, 4), wb::CellType::Number);
        QCOMPARE(sheet.value(5, 4).toDouble(), 1234.5);
        QCOMPARE(sheet.value(6, 4).toDouble(), -200.0);
        QCOMPARE(sheet.format(5, 4).numberFormat, QStringLiteral("##,###.00"));
        QCOMPARE(sheet.format(7, 4).numberFormat, QStringLiteral("##,###.00"));
        QCOMPARE(sheet.type(5, 5), wb::CellType::Text);
        QCOMPARE(sheet.text(5, 5), QStringLiteral("2026-03-01"));
        QCOMPARE(sheet.type(6, 5), wb::CellType::Empty);
        QCOMPARE(sheet.type(5, 6), wb::CellType::Number);
        QCOMPARE(sheet.value(5, 6).toDouble(), 120.5);
        QCOMPARE(sheet.type(7, 6), wb::CellType::Empty);
        QCOMPARE(sheet.text(5, 7), QStringLiteral("展位"));
        QCOMPARE(sheet.text(7, 7), QStringLiteral("99"));

        // The rows are read from the grid, not copied into the sheet; the file written from them
        // is the file written from a copy that holds every cell, read back cell by cell.
        QCOMPARE(sheet.streamedRange(), wb::CellRange(5, 2, 7, 7));
        const wb::Workbook held = book;
        QVERIFY(!held.activeSheet().streamedRange().isValid());
        compareSheets(held.activeSheet(), sheet);
        wb::Workbook streamedBack, heldBack;
        QVERIFY(writeAndReadBack(book, QStringLiteral("streamed.xlsx"), &streamedBack));
        QVERIFY(writeAndReadBack(held, QStringLiteral("held.xlsx"), &heldBack));
        compareSheets(heldBack.activeSheet(), streamedBack.activeSheet());
        QCOMPARE(streamedBack.activeSheet().format(6, 4).numberFormat, QStringLiteral("##,###.00"));
        QCOMPARE(streamedBack.activeSheet().text(7, 7), QStringLiteral("99"));
    }

    // Edits, added rows and removed rows are kept beside the record set's cells: the grid shows
    // them, the record set it came from stays as read, and its cells are not copied.
    void editsStayBesideTheSharedRows()
    {
        const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT id, kind FROM gt ORDER BY id"));
        QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
        GridModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRecordSet(rs);
        model.setEditable(true);
        QSignalSpy edited(&model, &GridModel::cellEdited);
        const auto rowsShown = [&model] {
            QStringList rows;
            for (int r = 0; r < model.rowCount(); ++r)
                rows << model.cellText(r, 0) + u':' + model.cellText(r, 1);
            return rows;
        };

        QVERIFY(model.setCell(1, 1, QStringLiteral("X")));
        QVERIFY(model.setData(model.index(2, 1), QStringLiteral("Y")));
        QCOMPARE(edited.count(), 1);
        const int added = model.appendRow();
        QCOMPARE(added, 3);
        QVERIFY(model.setCell(added, 0, 4));
        model.appendRows({{5, QStringLiteral("E")}, {6}});
        QCOMPARE(rowsShown(), QStringList({"1:01", "2:X", "3:Y", "4:", "5:E", "6:"}));
        // Removing rows renumbers the rows after them; their edits go with them.
        QVERIFY(model.removeRowAt(0));
        QVERIFY(model.removeRowAt(2));
        QVERIFY(!model.removeRowAt(4));
        QCOMPARE(rowsShown(), QStringList({"2:X", "3:Y", "5:E", "6:"}));
        QVERIFY(model.setCell(1, 0, 30));
        QVERIFY(model.setCell(3, 1, QStringLiteral("F")));
        const int last = model.appendRow();
        QVERIFY(model.setCell(last, 1, QStringLiteral("G")));
        QCOMPARE(rowsShown(), QStringList({"2:X", "30:Y", "5:E", "6:F", ":G"}));
        QCOMPARE(model.rowValues(1), QVector<QVariant>({30, QStringLiteral("Y")}));
        QCOMPARE(model.data(model.index(0, 1), Qt::EditRole), QVariant(QStringLiteral("X")));

        // The record set is as it was read, and the grid still shares its cells.
        QCOMPARE(rs.count(), 3);
        QCOMPARE(rs.value(0, 1).toString(), QStringLiteral("01"));
        QCOMPARE(rs.value(1, 1).toString(), QStringLiteral("02"));
        QCOMPARE(rs.value(2, 1).toString(), QStringLiteral("99"));
        QCOMPARE(rs.value(2, 0).toInt(), 3);
        QCOMPARE(rs.store().use_count(), 3); // the record set, the grid and this copy

        // A new load forgets the edits.
        model.setRecordSet(rs);
        QCOMPARE(rowsShown(), QStringList({"1:01", "2:02", "3:99"}));
    }

    // A code column's names are looked up in the rows as read: codes compared trimmed, a code
    // standing twice found at its first place, a stray code shown as itself, whatever the
    // engine or the type of the code.
    void codeNamesFromReadRows()
    {
        const QSqlDatabase db = dataConnection();
        QVERIFY(fxtest::fixtureSql(db, QStringLiteral("CREATE TABLE cn (pos integer, code varchar(8), name varchar(20))")));
        const QVariantList rows[] = {
            {1, QStringLiteral("01"), QStringLiteral("Alpha")},
            {2, QStringLiteral("02  "), QStringLiteral("Beta")},
            {3, QStringLiteral("01"), QStringLiteral("Alpha again")},
            {4, QStringLiteral(" 7"), QStringLiteral("𠀀 Seven")},
            {5, QVariant(QMetaType(QMetaType::QString)), QStringLiteral("No code")},
            {6, QStringLiteral("甲\u3000"), QStringLiteral("Jia")}, // an ideographic space is trimmed too
            {7, QStringLiteral("\t05\r\n"), QStringLiteral("Five")},
        };
        for (const QVariantList &r : rows)
            QVERIFY(fxtest::fixtureSql(db, QStringLiteral("INSERT INTO cn VALUES (?, ?, ?)"), r));
        // Enough codes that many share a start in the table that finds them.
        QVERIFY(fxtest::fixtureSql(db, QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < 3000) "
                                           "INSERT INTO cn SELECT 10 + g, 'C' || g, 'Name ' || g FROM s")));
        const auto lookup = CodeNameLookup::fromRecordSet(RecordSet::query(db, QStringLiteral("SELECT code, name FROM cn ORDER BY pos")));
        QCOMPARE(lookup->size(), 3007);
        const struct
        {
            const char *code;
            int row;
            const char *name;
        } cases[] = {
            {"01", 0, "Alpha"}, {"02", 1, "Beta"}, {" 02 ", 1, "Beta"}, {"7", 3, "𠀀 Seven"},
            {"C1", 7, "Name 1"}, {"C2999", 3005, "Name 2999"}, {"C3000", 3006, "Name 3000"},
            {"C3001", -1, "C3001"}, {"0", -1, "0"}, {"", 4, "No code"},
            {"甲", 5, "Jia"}, {" 甲　", 5, "Jia"}, {"甲乙", -1, "甲乙"}, {"05", 6, "Five"}, {"\v05 ", 6, "Five"},
        };
        for (const auto &c : cases) {
            const QString code = QString::fromUtf8(c.code);
            QCOMPARE(lookup->rowOf(code), c.row);
            QCOMPARE(lookup->contains(code), c.row >= 0);
            QCOMPARE(lookup->nameOf(code), QString::fromUtf8(c.name));
        }
        for (int g = 1; g <= 3000; g += 7)
            QCOMPARE(lookup->rowOf(QStringLiteral("C%1").arg(g)), 6 + g);
        // Read back as stored, padding and all.
        QCOMPARE(lookup->code(1), QStringLiteral("02  "));
        QCOMPARE(lookup->name(2), QStringLiteral("Alpha again"));
        QCOMPARE(lookup->codeOf(QStringLiteral("Alpha again")), QStringLiteral("01"));
        QCOMPARE(lookup->codeOf(QStringLiteral("Nobody")), QString());

        // A numeric code column, and a result too narrow to hold names.
        const auto numbers = CodeNameLookup::fromRecordSet(RecordSet::query(db, QStringLiteral("SELECT pos, name FROM cn WHERE pos < 5")));
        QCOMPARE(numbers->nameOf(QStringLiteral("3")), QStringLiteral("Alpha again"));
        const auto narrow = CodeNameLookup::fromRecordSet(RecordSet::query(db, QStringLiteral("SELECT code FROM cn")));
        QCOMPARE(narrow->size(), 0);
        QCOMPARE(narrow->nameOf(QStringLiteral("01")), QStringLiteral("01"));
    }

    // A flag is a flag whatever form the value has.
    // The grid's cell painter draws what the style's own item painter draws, pixel for pixel:
    // short and long texts (elided), Chinese and Latin, numbers to the right, empty cells, text
    // over two lines, a check column, the selected row, with and without word wrap.
    void cellsPaintAsTheStyleDoes_data()
    {
        QTest::addColumn<bool>("wrap");
        QTest::newRow("word wrap") << true;
        QTest::newRow("one line") << false;
    }
    void cellsPaintAsTheStyleDoes()
    {
        QFETCH(bool, wrap);
        QTableView grid;
        grid.resize(640, 220);
        grid.setWordWrap(wrap);
        GridModel *model = gridModel(&grid);
        QVERIFY(qobject_cast<GridCellDelegate *>(grid.itemDelegate()));
        const QString longName = QStringLiteral("上海国际展览中心有限公司第二分公司筹备处 Shanghai Exhibition Centre");
        model->setRows({QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("amount"), QStringLiteral("active"),
                        QStringLiteral("note")},
                       {{QStringLiteral("0001"), QStringLiteral("北京展览馆"), 1234.5, QStringLiteral("1"), QString()},
                        {QStringLiteral("0002"), longName, -7, QStringLiteral("0"), QStringLiteral("two\nlines")},
                        {QString(), QStringLiteral("Fair & Co."), 0, QVariant(), QStringLiteral("a b c d e f g h i j k")},
                        {QStringLiteral("0004"), QStringLiteral("广州"), QVariant(), QStringLiteral("1"), QStringLiteral("备注")}});
        model->setColumnKind(2, ColumnKind::Decimal);
        model->setCheckColumn(3);
        for (int c = 0; c < 5; ++c)
            grid.setColumnWidth(c, c == 1 ? 150 : 90);
        grid.selectRow(1);
        const QImage fast = grid.grab().toImage();
        grid.setItemDelegate(new QStyledItemDelegate(&grid));
        const QImage style = grid.grab().toImage();
        QCOMPARE(fast.size(), style.size());
        QVERIFY2(fast == style, "the grid's cells differ from the style's");
    }

    void flagForms_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("one") << QVariant(1) << true;
        QTest::newRow("minus one") << QVariant(-1) << true;
        QTest::newRow("zero") << QVariant(0) << false;
        QTest::newRow("t") << QVariant(QStringLiteral("t")) << true;
        QTest::newRow("f") << QVariant(QStringLiteral("f")) << false;
        QTest::newRow("null") << QVariant() << false;
    }
    void flagForms()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, ticked);
        GridModel model;
        model.setRows({QStringLiteral("f")}, {{value}});
        model.setCheckColumn(0);
        QCOMPARE(model.data(model.index(0, 0), Qt::CheckStateRole).toInt(), int(ticked ? Qt::Checked : Qt::Unchecked));
        QCOMPARE(model.data(model.index(0, 0)).toString(), QString());
        model.setCheckColumn(0, false);
        QVERIFY(!model.data(model.index(0, 0), Qt::CheckStateRole).isValid());
    }

    // A decimal column kept as text (a PostgreSQL numeric read exactly) prints as the number Qt
    // reads from the text, or as the text the grid shows when it is none.
    void decimalTextsPrintAsNumbers()
    {
        const QStringList texts = {"120.50", "-0.5", "0", ".5", "7.", "0.1", "2.675", "-1234567.891",
                                   "12345678901234567890.123456789", "0.3000000000000000444089209850062616169452667236328125",
                                   "123456789012345678901234567890123456789012345678901234567890", "1e3", " 7 ", "+3",
                                   "--1", "1.2.3", "-", ".", "NaN", "abc", "一"};
        QVector<QVector<QVariant>> rows;
        for (const QString &t : texts)
            rows.append({t});
        QTableView grid;
        GridModel *model = gridModel(&grid);
        model->setRows({QStringLiteral("n")}, rows);
        model->setColumnKind(0, ColumnKind::Decimal);
        const GridSheetWriter writer(&grid);
        QVector<wb::Cell> cells;
        for (int r = 0; r < texts.size(); ++r) {
            writer.readRow(r, cells);
            bool ok = false;
            const double number = texts[r].toDouble(&ok);
            if (ok && std::isfinite(number)) {
                QCOMPARE(cells[0].type, wb::CellType::Number);
                QCOMPARE(cells[0].value.toDouble(), number); // the very same double
            } else if (ok) {
                QCOMPARE(cells[0].type, wb::CellType::Empty);
            } else {
                QCOMPARE(cells[0].type, wb::CellType::Text);
                QCOMPARE(cells[0].value.toString(), model->cellText(r, 0));
            }
        }
    }
};

FX_TEST_MAIN(TestGridModel)
#include "tst_gridmodel.moc"
