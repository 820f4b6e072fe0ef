/*
 * Checks frmActiveResource, the grid of one activity type's resources for one fair, together with
 * the batch dialog frmBatch. init rebuilds the database and seeds two fairs, three types with
 * different field definitions and generated tables, and the login-fair globals; cleanup resets
 * those globals. Tests drive the form through runCommand, chooseType, chooseFair and cell edits on
 * its EditableGrid. They compare the messages recorded by scriptedDialogs with the rows in
 * TableB01, read by codes. The concurrency tests use HeldTransaction and SecondWorkstation to hold
 * locks or make reads fail on another connection while the form saves or reads.
 */
#include "support/FxTest.h"
#include "support/HeldReads.h"
#include "support/HeldTransaction.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "core/Connection.h"
#include "core/BaseMdl.h"
#include "core/Sql.h"
#include "fairs/GeneratedTables.h"
#include "fairs/Resources.h"
#include "fairs/frmActiveResource.h"
#include "fairs/frmBatch.h"
#include "ui/EditableGrid.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "ui/RecordWindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace {
using fxtest::runSql;

int count(const QString &sql, const QVariantList &params = {})
{
    return RecordSet::query(dataConnection(), sql, params).value(0, 0).toInt();
}

// Returns one fair's ResourceIDs from the given resource table, sorted by code; the table name is
// spliced into the SQL, so only fixed names are passed.
QStringList codes(const QString &fair = QStringLiteral("0001"), const QString &table = QStringLiteral("TableB01"))
{
    const RecordSet rs = RecordSet::query(dataConnection(),
                                          QStringLiteral("SELECT ResourceID FROM ") + table + QStringLiteral(" WHERE FairID = ? ORDER BY ResourceID"),
                                          {fair});
    QStringList out;
    for (int r = 0; r < rs.count(); ++r)
        out << rs.value(r, 0).toString();
    return out;
}

// Reads a grid column as displayed text, top to bottom, so it reflects the grid's own order rather
// than a query's.
QStringList column(EditableGrid *g, int col)
{
    QStringList out;
    for (int r = 0; r < g->gridModel()->rowCount(); ++r)
        out << g->gridModel()->cellText(r, col);
    return out;
}

// A booking line of a fair: characters 11 to 14 of its key are the fair.
bool book(const QString &type, const QString &fair, const QString &code, int n = 1)
{
    // The key is "0000000001", then the fair, the type and n padded to four digits; for example
    // fair "0001", type "01" and n 1 give "00000000010001010001", the same key the held insert
    // below uses.
    return runSql(QStringLiteral("INSERT INTO TableA") + type + QStringLiteral(" (ActiveDetailID, ResourceID) VALUES (?, ?)"),
                  {QStringLiteral("0000000001") + fair + type + QString::number(n).rightJustified(4, QLatin1Char('0')), code});
}

} // namespace

class TestActiveResource : public DbTestCase
{
    Q_OBJECT

    // Two fairs (0001 the login fair); type 01 with the fields 0007, 0003 and 0012 and both
    // tables; type 02 with neither fields nor tables; type 03 with fields and a resource table only.
    void seed()
    {
        QVERIFY(runSql(QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES ('0001', '春季展'), ('0002', '秋季展')")));
        QVERIFY(runSql(QStringLiteral("INSERT INTO ActiveClass (ActiveClassID, ActiveClassName) VALUES ('01', '展位'), ('02', '广告'), ('03', '酒会')")));
        const QString def = QStringLiteral("INSERT INTO Resource (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, AllowNull, DefaultValue) "
                                           "VALUES (?, ?, ?, ?, ?, ?, ?)");
        // Field 0007 is text with a maximum length of 5, may not be empty, and has a default.
        QVERIFY(runSql(def, {QStringLiteral("01"), QStringLiteral("0007"), QStringLiteral("展馆号"), QStringLiteral("字符"), 5, false, QStringLiteral("1号馆")}));
        // Field 0003 is a nullable number whose default is "9".
        QVERIFY(runSql(def, {QStringLiteral("01"), QStringLiteral("0003"), QStringLiteral("面积"), QStringLiteral("数字"), 0, true, QStringLiteral("9")}));
        // Field 0012 is a nullable date with no default.
        QVERIFY(runSql(def, {QStringLiteral("01"), QStringLiteral("0012"), QStringLiteral("开放日"), QStringLiteral("日期"), 0, true, QString()}));
        // Type 03 gets one field but, below, only a resource table, so booking it needs its Detail
        // table generated first.
        QVERIFY(runSql(def, {QStringLiteral("03"), QStringLiteral("0020"), QStringLiteral("人数"), QStringLiteral("数字"), 0, true, QString()}));
        using namespace GeneratedTables;
        QVERIFY(generate(dataConnection(), Kind::Resource, QStringLiteral("01")).ok());
        QVERIFY(generate(dataConnection(), Kind::Detail, QStringLiteral("01")).ok());
        QVERIFY(generate(dataConnection(), Kind::Resource, QStringLiteral("03")).ok());
        // Fair 0001 becomes the login fair, read by the form when it opens; cleanup resets these
        // globals through resetGlobals.
        gFairID = QStringLiteral("0001");
        gFairName = QStringLiteral("春季展");
    }

    static bool addResource(const QString &fair, const QString &code, const QString &price = QStringLiteral("10"))
    {
        // Every row gets Field0003 = 9 and Field0007 = '1号馆', so a new row's defaults match what
        // is stored; price is the only varying value.
        return runSql(QStringLiteral("INSERT INTO TableB01 (FairID, ResourceID, ResourceName, MaxNo, Price, unit, Field0003, Field0007) "
                                     "VALUES (?, ?, '标准展位', 1, ?, '个', 9, '1号馆')"),
                      {fair, code, price});
    }

    // A new row typed in full: code, name, max, price, unit, 面积, 展馆号, 开放日.
    static void type(EditableGrid *g, int row, const QStringList &cells)
    {
        // Cells are set by column index, so a shorter list fills only the leading columns and
        // leaves the rest as they were.
        for (int c = 0; c < cells.size(); ++c)
            g->setCell(row, c, cells.at(c));
    }

private slots:
    void init()
    {
        // Each test starts from a fresh database, so seed's fixed keys never collide with an
        // earlier test's rows.
        QVERIFY(freshDb());
        seed();
    }
    void cleanup()
    {
        DbTestCase::cleanup();
        resetGlobals();
    }

    void layout()
    {
        QVERIFY(addResource(QStringLiteral("0001"), QStringLiteral("C"), QStringLiteral("10")));
        QVERIFY(addResource(QStringLiteral("0001"), QStringLiteral("B"), QStringLiteral("5")));
        // A price of 10.00001 equals 10 to four places, so A and C tie on price and are ordered by
        // code.
        QVERIFY(addResource(QStringLiteral("0001"), QStringLiteral("A"), QStringLiteral("10.00001")));
        frmActiveResource w;
        QCOMPARE(w.windowTitle(), QStringLiteral("展会活动资源定义"));
        QCOMPARE(w.grid()->property("caption").toString(), QStringLiteral("活动资源列表"));
        QCOMPARE(w.fairCode(), QStringLiteral("0001"));
        // Fields 0007, 0003, 0012 stand in code order after the five fixed columns.
        w.chooseType(QStringLiteral("01"));
        QCOMPARE(w.grid()->gridModel()->captions(),
                 (QStringList{"资源代码", "资源名称", "最大数量", "价格", "数量单位", "面积", "展馆号", "开放日"}));
        QCOMPARE(column(w.grid(), 0), (QStringList{"A", "B", "C"}));
        // Column 6 is 展馆号, filled from each row's stored Field0007.
        QCOMPARE(column(w.grid(), 6), (QStringList{"1号馆", "1号馆", "1号馆"}));
        w.sortByPrice();
        // B (5) first, then A and C, which tie on price and are ordered by code.
        QCOMPARE(column(w.grid(), 0), (QStringList{"B", "A", "C"})); // equal prices (to four places) by code
        w.sortByCode();
        QCOMPARE(column(w.grid(), 0), (QStringList{"A", "B", "C"}));
        // A type without fields or tables: the fixed columns and no rows.
        w.chooseType(QStringLiteral("02"));
        QCOMPARE(w.grid()->gridModel()->captions(), (QStringList{"资源代码", "资源名称", "最大数量", "价格", "数量单位"}));
        QCOMPARE(w.grid()->gridModel()->rowCount(), 0);
        // Its new row is refused by the check: there is no table.
        w.runCommand(QStringLiteral("new"));
        // Only the code and name are typed; the refusal comes from the missing table, not from the
        // field checks.
        type(w.grid(), w.grid()->pendingNewRow(), {QStringLiteral("X1"), QStringLiteral("x")});
        w.runCommand(QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{"该活动资源还没有生成基表，请先生成基表"});
    }

    void check_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        // Messages about the fixed columns use a title with a trailing space; messages about the
        // type's own fields use the title without it.
        const QString t1 = QStringLiteral("提示 "), t2 = QStringLiteral("提示");
        const QString ok;
        auto row = [](const QString &code, const QString &name, const QString &max, const QString &price, const QString &unit,
                      const QString &area, const QString &hall, const QString &day) {
            return QStringList{code, name, max, price, unit, area, hall, day};
        };
        // Ten characters are accepted for a code; eleven are refused.
        QTest::newRow("code 10") << row("ABCDEFGHIJ", "n", "", "", "", "", "1号", "") << ok << ok;
        QTest::newRow("code 11") << row("ABCDEFGHIJK", "n", "", "", "", "", "1号", "") << "资源代码 应小于10个字符" << t1;
        // A code of blanks only counts as empty.
        QTest::newRow("code empty") << row("  ", "n", "", "", "", "", "1号", "") << "资源代码不能为空" << t1;
        QTest::newRow("name empty") << row("A1", "", "", "", "", "", "1号", "") << "资源名称 不能为空" << t1;
        QTest::newRow("name 50") << row("A1", QString(50, 'n'), "", "", "", "", "1号", "") << ok << ok;
        QTest::newRow("name 51") << row("A1", QString(51, 'n'), "", "", "", "", "1号", "") << "资源名称 应小于50个字符" << t1;
        QTest::newRow("max letters") << row("A1", "n", "abc", "", "", "", "1号", "") << "最大数量 应该为数字型！" << t1;
        // Nine digits are accepted for the maximum; ten are refused.
        QTest::newRow("max 9") << row("A1", "n", "123456789", "", "", "", "1号", "") << ok << ok;
        QTest::newRow("max 10") << row("A1", "n", "1234567890", "", "", "", "1号", "") << "最大数量 应小于9位数！" << t1;
        // A negative decimal price passes the check.
        QTest::newRow("price -3.5") << row("A1", "n", "", "-3.5", "", "", "1号", "") << ok << ok;
        QTest::newRow("price letters") << row("A1", "n", "", "12元", "", "", "1号", "") << "价格 应该为数字型！" << t1;
        QTest::newRow("price 10") << row("A1", "n", "", "1234567.89", "", "", "1号", "") << "价格 应小于9位数！" << t1;
        QTest::newRow("unit 51") << row("A1", "n", "", "", QString(51, 'u'), "", "1号", "") << "数量单位 应小于50字符！" << t1;
        // Field 0007 allows 5 characters; "1号" passes and "123456" is refused.
        QTest::newRow("text field long") << row("A1", "n", "", "", "", "", "123456", "") << "展馆号 不应超过5个字符!" << t2;
        QTest::newRow("number field letters") << row("A1", "n", "", "", "", "x", "1号", "") << "面积 应为数字类型!" << t2;
        QTest::newRow("number field 10") << row("A1", "n", "", "", "", "1234567890", "1号", "") << "面积 不应超过 9 位数!" << t2;
        // February 30 is not a real date, so a well-formed string is still refused.
        QTest::newRow("bad date") << row("A1", "n", "", "", "", "", "1号", "2003-02-30") << "开放日 应为标准日期类型! 如: yyyy-MM-dd " << t2;
        QTest::newRow("date") << row("A1", "n", "", "", "", "", "1号", "2003-04-15") << ok << ok;
        // Leaving 展馆号 empty is refused because its definition forbids empty values.
        QTest::newRow("empty may not be") << row("A1", "n", "", "", "", "", "", "") << "展馆号 不能为空!" << t2;
        // "A" already exists at fair 0001, the fair being edited.
        QTest::newRow("taken") << row("A", "n", "", "", "", "", "1号", "") << "资源代码重复!" << t2;
    }
    void check()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, message);
        QFETCH(QString, title);
        QVERIFY(addResource(QStringLiteral("0001"), QStringLiteral("A")));
        // "A1" exists only at fair 0002, so the duplicate check is limited to the current fair.
        QVERIFY(addResource(QStringLiteral("0002"), QStringLiteral("A1"))); // another fair's code is no duplicate
        frmActiveResource w;
        w.chooseType(QStringLiteral("01"));
        w.runCommand(QStringLiteral("new"));
        type(w.grid(), w.grid()->pendingNewRow(), cells);
        w.runCommand(QStringLiteral("save"));
        if (message.isEmpty()) {
            QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
            // A passing row is stored next to "A", and the grid no longer holds an open edit.
            QCOMPARE(codes().size(), 2);
            QVERIFY(!w.grid()->isOpen());
        } else {
            QCOMPARE(scriptedDialogs().messages(), QStringList{message});
            QCOMPARE(scriptedDialogs().last().title, title);
            QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
            QCOMPARE(codes().size(), 1);
            // A refused row stays open in the grid and is not stored.
            QVERIFY(w.grid()->isOpen());
        }
    }

    void commits()
    {
        QVERIFY(addResource(QStringLiteral("0001"), QStringLiteral("A")));
        QVERIFY(addResource(QStringLiteral("0001"), QStringLiteral("B")));
        frmActiveResource w;
        // The window is shown and exposed so that key clicks and focus changes reach the grid.
        w.resize(900, 500);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.chooseType(QStringLiteral("01"));
        EditableGrid *g = w.grid();
        // "new" twice makes one new row, with the fields' defaults.
        w.runCommand(QStringLiteral("new"));
        w.runCommand(QStringLiteral("new"));
        // Two stored rows and a single pending new row: the second "new" adds nothing.
        QCOMPARE(g->gridModel()->rowCount(), 3);
        const int row = g->pendingNewRow();
        // The new row's cells 5 and 6 carry the defaults of 面积 and 展馆号.
        QCOMPARE(g->gridModel()->cellText(row, 5), QStringLiteral("9"));
        QCOMPARE(g->gridModel()->cellText(row, 6), QStringLiteral("1号馆"));
        // An invalid row is neither stored nor left: by a click from code, by a key, by a commit.
        g->gridModel()->setData(g->gridModel()->index(row, 1), QStringLiteral("缺代码"), Qt::EditRole);
        // Clicking row 0 from code, pressing Up and calling commit each try to commit the row with
        // no code; each is refused, the current row stays on it, and three identical messages are
        // recorded.
        g->setCurrentIndex(g->gridModel()->index(0, 0));
        QCOMPARE(g->currentRow(), row);
        QTest::keyClick(g, Qt::Key_Up);
        QCOMPARE(g->currentRow(), row);
        QVERIFY(!g->commit());
        QCOMPARE(scriptedDialogs().messages(), (QStringList{"资源代码不能为空", "资源代码不能为空", "资源代码不能为空"}));
        QCOMPARE(codes(), (QStringList{"A", "B"}));
        scriptedDialogs().clear();
        // Enter in the last column stores the row and moves on.
        g->setCell(row, 0, QStringLiteral("C"));
        // The current cell is the last column, where Return stores the row.
        g->setCurrentIndex(g->gridModel()->index(row, g->gridModel()->columnCount() - 1));
        QTest::keyClick(g, Qt::Key_Return);
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(codes(), (QStringList{"A", "B", "C"}));
        QVERIFY(!g->isOpen());
        // Losing the focus to another control commits.
        g->setFocus();
        g->setCurrentIndex(g->gridModel()->index(0, 1));
        g->setCell(0, 1, QStringLiteral("改名"));
        // Moving the focus to the fair combo box commits the rename; QTRY waits because the commit
        // follows the focus event rather than the setFocus call itself.
        w.findChild<QComboBox *>(QStringLiteral("cboFairID"))->setFocus();
        QTRY_COMPARE(count(QStringLiteral("SELECT count(*) FROM TableB01 WHERE ResourceName = '改名'")), 1);
        // "undo" drops an open edit.
        g->setCell(1, 1, QStringLiteral("不要"));
        w.runCommand(QStringLiteral("undo"));
        // Undo puts back the stored name.
        QCOMPARE(g->gridModel()->cellText(1, 1), QStringLiteral("标准展位"));
        // A refused edit never keeps the window open: closing tells why and drops it.
        scriptedDialogs().clear();
        g->setCell(1, 0, QString());
        // close returns true even though the edit is refused: the message is shown, the edit is
        // dropped and the stored codes are unchanged.
        QVERIFY(w.close());
        QCOMPARE(scriptedDialogs().messages(), QStringList{"资源代码不能为空"});
        QCOMPARE(codes(), (QStringList{"A", "B", "C"}));
    }

    void roundTrips()
    {
        frmActiveResource w;
        w.chooseType(QStringLiteral("01"));
        EditableGrid *g = w.grid();
        w.runCommand(QStringLiteral("new"));
        int row = g->pendingNewRow();
        // The code has a trailing blank, the name and text field contain quotes, and the price has
        // five decimals; every cell is typed, so the empty ones override the defaults.
        type(g, row, {QStringLiteral("A1 "), QStringLiteral("O'Hara's 展位"), QString(), QStringLiteral("1.23455"), QString(),
                      QString(), QStringLiteral("it's"), QString()});
        w.runCommand(QStringLiteral("save"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        // The code without its blank; empty numbers shown empty after the save.
        QCOMPARE(codes(), QStringList{"A1"});
        QCOMPARE(g->gridModel()->cellText(row, 0), QStringLiteral("A1"));
        QCOMPARE(g->gridModel()->cellText(row, 2), QString());
        // The price is shown rounded to four places after the save: 1.23455 becomes 1.2346.
        QCOMPARE(g->gridModel()->cellText(row, 3), QStringLiteral("1.2346"));
        const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT ResourceName, MaxNo, round(Price, 4) AS p, Field0003, "
                                                                               "Field0007, Field0012 FROM TableB01"));
        QCOMPARE(rs.text(0, QStringLiteral("ResourceName")), QStringLiteral("O'Hara's 展位"));
        // Empty MaxNo and Field0003 are stored as 0, not as the field's default "9".
        QCOMPARE(rs.value(0, QStringLiteral("MaxNo")).toDouble(), 0.0);
        QCOMPARE(rs.value(0, QStringLiteral("p")).toDouble(), 1.2346);
        QCOMPARE(rs.value(0, QStringLiteral("Field0003")).toDouble(), 0.0);
        QCOMPARE(rs.text(0, QStringLiteral("Field0007")), QStringLiteral("it's"));
        // An empty date is stored as NULL.
        QVERIFY(rs.value(0, QStringLiteral("Field0012")).isNull());
        // After a reload the zeros show, the empty date stays empty.
        w.runCommand(QStringLiteral("refresh"));
        QCOMPARE(g->gridModel()->cellText(0, 2), QStringLiteral("0"));
        QCOMPARE(g->gridModel()->cellText(0, 5), QStringLiteral("0"));
        QCOMPARE(g->gridModel()->cellText(0, 7), QString());
        // A rename, then a new name in the same row: the new name under the new code.
        g->setCell(0, 0, QStringLiteral("A2"));
        g->setCell(0, 1, QStringLiteral("新名"));
        g->setCell(0, 7, QStringLiteral("2003-04-15"));
        QVERIFY(g->commit());
        QCOMPARE(codes(), QStringList{"A2"});
        QCOMPARE(dateValue(RecordSet::query(dataConnection(), QStringLiteral("SELECT Field0012 FROM TableB01")).value(0, 0)),
                 QDate(2003, 4, 15));
        // A stored row changed at another workstation meanwhile: the update reports it.
        QVERIFY(runSql(QStringLiteral("UPDATE TableB01 SET ResourceID = 'Z9'")));
        g->setCell(0, 1, QStringLiteral("又改"));
        QVERIFY(!g->commit());
        QCOMPARE(scriptedDialogs().last().text, RecordWindow::kStaleRecordText);
    }

    void uses()
    {
        // Type 01 booked at fair 0002 for A; at fair 0001 under type 03 for B.
        QVERIFY(addResource(QStringLiteral("0001"), QStringLiteral("A")));
        QVERIFY(addResource(QStringLiteral("0001"), QStringLiteral("B")));
        // A is booked under type 01, but at fair 0002, not at the fair being edited.
        QVERIFY(book(QStringLiteral("01"), QStringLiteral("0002"), QStringLiteral("A")));
        // Type 03 has no booking table from seed; generating its Detail table lets book insert
        // into TableA03.
        QVERIFY(GeneratedTables::generate(dataConnection(), GeneratedTables::Kind::Detail, QStringLiteral("03")).ok());
        QVERIFY(book(QStringLiteral("03"), QStringLiteral("0001"), QStringLiteral("B")));
        frmActiveResource w;
        w.chooseType(QStringLiteral("01"));
        EditableGrid *g = w.grid();
        // Renaming a code booked at any fair is refused and the code comes back.
        g->setCell(0, 0, QStringLiteral("A9"));
        QVERIFY(!g->commit());
        QCOMPARE(scriptedDialogs().messages(), QStringList{"该资源已使用，不可更改代码！"});
        QCOMPARE(g->gridModel()->cellText(0, 0), QStringLiteral("A"));
        w.runCommand(QStringLiteral("undo"));
        scriptedDialogs().clear();
        // Deleting one booked here under another type is refused.
        setGridCurrentRow(g, 1);
        w.runCommand(QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{"该资源已被使用，不能删除!"});
        QCOMPARE(codes(), (QStringList{"A", "B"}));
        scriptedDialogs().clear();
        // A, booked only at another fair, goes after the question; a typed-over code does not
        // change which one.
        setGridCurrentRow(g, 0);
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        w.runCommand(QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{"真的要删除当前数据？"});
        // A goes even though fair 0002 books it, and the grid drops its row.
        QCOMPARE(codes(), QStringList{"B"});
        QCOMPARE(g->gridModel()->rowCount(), 1);
    }

    // Another workstation books the resource while the renaming save waits for its lock: the
    // save sees the line and refuses, so no line is left naming a code that is gone.
    void recodeWhileBookedElsewhere()
    {
        QVERIFY(addResource(QStringLiteral("0001"), QStringLiteral("A")));
        frmActiveResource w;
        w.chooseType(QStringLiteral("01"));
        EditableGrid *g = w.grid();
        g->setCell(0, 0, QStringLiteral("A9"));
        {
            // The other connection inserts a booking of "A" and keeps its transaction open for 800
            // before ending it.
            HeldTransaction other(*m_db,
                                  {QStringLiteral("INSERT INTO TableA01 (ActiveDetailID, ResourceID) VALUES ('00000000010001010001', 'A')")},
                                  800);
            // The save starts only once the other transaction has begun, so the rename waits on
            // its lock.
            QVERIFY2(other.waitBegun(), qPrintable(other.why()));
            w.runCommand(QStringLiteral("save"));
            QVERIFY2(other.waitEnded(), qPrintable(other.why()));
        }
        // The save sees the committed booking and refuses the rename; the code, the stored row and
        // the booking line all remain.
        QCOMPARE(scriptedDialogs().messages(), QStringList{"该资源已使用，不可更改代码！"});
        QCOMPARE(g->gridModel()->cellText(0, 0), QStringLiteral("A"));
        QCOMPARE(codes(), QStringList{"A"});
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TableA01 WHERE ResourceID = 'A'")), 1);
    }

    void noBookingTables()
    {
        // The result is not checked; with TableA01 gone, the rename and the delete below both go
        // through.
        runSql(QStringLiteral("DROP TABLE TableA01"));
        QVERIFY(addResource(QStringLiteral("0001"), QStringLiteral("A")));
        frmActiveResource w;
        w.chooseType(QStringLiteral("01"));
        w.grid()->setCell(0, 0, QStringLiteral("A9"));
        QVERIFY(w.grid()->commit());
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        w.runCommand(QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{"真的要删除当前数据？"});
        QVERIFY(codes().isEmpty());
    }

    void deleteUnused()
    {
        // Five resources at fair 0002, plus "A" at the login fair, which must survive.
        for (const char *c : {"A", "B", "C", "D", "E"})
            QVERIFY(addResource(QStringLiteral("0002"), QLatin1String(c)));
        QVERIFY(addResource(QStringLiteral("0001"), QStringLiteral("A")));
        QVERIFY(book(QStringLiteral("01"), QStringLiteral("0002"), QStringLiteral("B"), 1));
        QVERIFY(book(QStringLiteral("01"), QStringLiteral("0002"), QStringLiteral("D"), 2));
        // C's booking is at fair 0001, so it does not protect C at fair 0002.
        QVERIFY(book(QStringLiteral("01"), QStringLiteral("0001"), QStringLiteral("C"), 3)); // booked at another fair
        frmActiveResource w;
        w.chooseType(QStringLiteral("01"));
        w.chooseFair(QStringLiteral("0002"));
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        // Command2 deletes the chosen fair's unused resources of the chosen type after the
        // confirmation queued above.
        w.findChild<QPushButton *>(QStringLiteral("Command2"))->click();
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("真的要删除该展会该类活动所有资源？"));
        // Only B and D, which are booked at fair 0002, remain there, and the grid shows just
        // those.
        QCOMPARE(codes(QStringLiteral("0002")), (QStringList{"B", "D"}));
        QCOMPARE(column(w.grid(), 0), (QStringList{"B", "D"}));
        QCOMPARE(codes(QStringLiteral("0001")), QStringList{"A"});
    }

    void loginFairOtherFairActivation()
    {
        QVERIFY(addResource(QStringLiteral("0001"), QStringLiteral("A")));
        QVERIFY(addResource(QStringLiteral("0002"), QStringLiteral("X")));
        // The form sits in an MDI area beside a second subwindow, so that switching between them
        // produces activations.
        QMdiArea area;
        auto *w = new frmActiveResource;
        QMdiSubWindow *sub = area.addSubWindow(w);
        auto *other = new QWidget;
        area.addSubWindow(other);
        area.resize(900, 600);
        area.show();
        sub->show();
        other->show();
        area.setActiveSubWindow(sub);
        w->chooseType(QStringLiteral("01"));
        // The login fair's list is editable; another fair's list is read-only.
        QVERIFY(!w->grid()->isReadOnly());
        w->chooseFair(QStringLiteral("0002"));
        QCOMPARE(column(w->grid(), 0), QStringList{"X"});
        QVERIFY(w->grid()->isReadOnly());
        // Another fair: no new row, no delete, no batch; the unused resources may still go.
        w->runCommand(QStringLiteral("new"));
        // "new" adds no row for a fair other than the login fair.
        QCOMPARE(w->grid()->gridModel()->rowCount(), 1);
        w->runCommand(QStringLiteral("delete"));
        w->findChild<QPushButton *>(QStringLiteral("cmdBatch"))->click();
        // Delete and batch each give the message once; X stays stored.
        QCOMPARE(scriptedDialogs().messages(), (QStringList{"非登录的展会数据不能修改!", "非登录的展会数据不能修改!"}));
        QCOMPARE(codes(QStringLiteral("0002")), QStringList{"X"});
        // A message box closing is no activation; coming back to the window is.
        area.setActiveSubWindow(area.subWindowList().at(1));
        area.setActiveSubWindow(sub);
        QCOMPARE(w->fairCode(), QStringLiteral("0001"));
        QCOMPARE(column(w->grid(), 0), QStringList{"A"});
        QVERIFY(!w->grid()->isReadOnly());
    }

    // The type's fields, or its resources, held while the list is read for a type chosen: told
    // once, the list empty and not read; the next activation reads it, its fields' columns
    // included.
    void heldListIsToldAndReadAgain_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("realLock");
        QTest::newRow("fields held") << "Resource" << true;
        QTest::newRow("resources held") << "TableB01" << true;
        // The "seam" row holds no real lock and names no table; failNextReads arranges the failure
        // without one.
        QTest::newRow("seam") << "" << false;
    }
    void heldListIsToldAndReadAgain()
    {
        using namespace heldreads;
        QFETCH(QString, held);
        QFETCH(bool, realLock);
        QVERIFY(addResource(QStringLiteral("0001"), QStringLiteral("A")));
        MdiWindow<frmActiveResource> o(new frmActiveResource, QSize(1000, 700));
        WindowDriver d(o.w);
        // Ends the opening action and clears its messages so that only the failure under test is
        // counted.
        fxtest::endAction();
        scriptedDialogs().clear();
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        QVERIFY(failNextReads(other, realLock, held));
        // The type is chosen through the combo box as a user action, so the read runs while the
        // other workstation makes it fail.
        fxtest::userAction([&] { d.choose(QStringLiteral("cboActiveClassID"), QStringLiteral("展位")); });
        QVERIFY2(toldBusyOnce(), qPrintable(told()));
        QCOMPARE(o.w->grid()->gridModel()->rowCount(), 0);
        // After the failure the grid is empty and the form keeps a record that a list is still
        // unread.
        QVERIFY(!readstate::unread(o.w).isEmpty());
        endFailure(other);
        // Activating the window after the failure has ended reads the list with no message and
        // clears the unread record.
        fxtest::userAction([&] { o.activate(); });
        QCOMPARE(told(), QString());
        QVERIFY(readstate::unread(o.w).isEmpty());
        QCOMPARE(column(o.w->grid(), 0), QStringList{"A"});
        QVERIFY(o.w->grid()->gridModel()->captions().contains(QStringLiteral("展馆号")));
    }

    void batch_data()
    {
        QTest::addColumn<QString>("fixed");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QString>("message");
        const QString none;
        // The code width follows the length of the end text: "10" gives two digits, A01 to A10.
        QTest::newRow("A 1-10") << "A" << "1" << "10" << QStringList{"A01", "A02", "A03", "A04", "A05", "A06", "A07", "A08", "A09", "A10"} << none;
        QTest::newRow("A 1-010") << "A" << "1" << "010" << QStringList{"A001", "A002", "A003", "A004", "A005", "A006", "A007", "A008", "A009", "A010"} << none;
        QTest::newRow("8-12") << "" << "8" << "12" << QStringList{"08", "09", "10", "11", "12"} << none;
        // A begin that is not a number counts as 0, and the end "3" gives width 1.
        QTest::newRow("abc-3") << "" << "abc" << "3" << QStringList{"0", "1", "2", "3"} << none;
        // The number stops at the point, so "3.9" ends at 3, while its three characters still set
        // width 3.
        QTest::newRow("point ends a number") << "B" << "1" << "3.9" << QStringList{"B001", "B002", "B003"} << none;
        QTest::newRow("5-5") << "" << "5" << "5" << QStringList{} << "终止号应大于起始号！";
        QTest::newRow("no begin") << "" << "" << "5" << QStringList{} << "请输入一个起始号！";
        QTest::newRow("no end") << "" << "1" << "" << QStringList{} << "请输入一个终止号！";
        // Nine fixed characters plus two digits make an eleven-character code, which the code
        // check refuses.
        QTest::newRow("too long") << "ABCDEFGHI" << "1" << "10" << QStringList{} << "资源代码 应小于10个字符";
        // M1 and M2 are stored; M3 already exists, so the run stops on it with the duplicate
        // message.
        QTest::newRow("meets a code") << "M" << "1" << "5" << QStringList{"M1", "M2"} << "资源代码重复!";
    }
    void batch()
    {
        QFETCH(QString, fixed);
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QStringList, added);
        QFETCH(QString, message);
        // M3 is the row the copies are modelled on; its price and maximum are set to NULL so the
        // copies show how empty numbers are stored.
        QVERIFY(addResource(QStringLiteral("0001"), QStringLiteral("M3"), QStringLiteral("0")));
        QVERIFY(runSql(QStringLiteral("UPDATE TableB01 SET Price = NULL, MaxNo = NULL")));
        frmActiveResource w;
        w.chooseType(QStringLiteral("01"));
        frmBatch dialog(&w);
        dialog.findChild<QLineEdit *>(QStringLiteral("txtFixed"))->setText(fixed);
        dialog.findChild<QLineEdit *>(QStringLiteral("txtBegin"))->setText(begin);
        dialog.findChild<QLineEdit *>(QStringLiteral("txtEnd"))->setText(end);
        const bool complete = dialog.run();
        QCOMPARE(complete, message.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(scriptedDialogs().last().text, message);
        QStringList expected = added;
        expected << QStringLiteral("M3");
        expected.sort();
        QCOMPARE(codes(), expected);
        // Every stored copy has the model's values; empty numbers are stored as 0.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TableB01 WHERE ResourceName = '标准展位' AND Field0007 = '1号馆' "
                                      "AND round(Price, 4) = 0 AND MaxNo = 0")),
                 added.size());
        // Grid rows are M3, the stored copies and, when a code was refused, the refused row still
        // pending.
        QCOMPARE(w.grid()->gridModel()->rowCount(), 1 + added.size() + (message.startsWith(QStringLiteral("资源代码")) ? 1 : 0));
        // The run ends on its last row (the refused one, when a row was refused).
        QCOMPARE(gridCurrentRow(w.grid()), w.grid()->gridModel()->rowCount() - 1);
        if (message.startsWith(QStringLiteral("资源代码"))) {
            // The refused row stays pending; a second 确定 commits it first and is refused again.
            QVERIFY(w.grid()->isOpen());
            scriptedDialogs().clear();
            // A second run first commits the pending refused row, is refused again and stores
            // nothing more.
            QVERIFY(!dialog.run());
            QCOMPARE(scriptedDialogs().messages(), QStringList{message});
            QCOMPARE(codes(), expected);
        }
    }

    // A row the check lets through and the database refuses (its code is taken at another fair
    // under a unique index) is reported and dropped; the run goes on, and no row stored before
    // or after it is lost, across the run's savepoints and commits.
    void batchStorageRefusal_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("taken");
        QTest::newRow("early in a short run") << "10" << "A05";
        QTest::newRow("late in a long run") << "600" << "A520";
    }
    void batchStorageRefusal()
    {
        QFETCH(QString, end);
        QFETCH(QString, taken);
        // The unique index spans all fairs, so the taken code passes the form's per-fair check but
        // the database refuses it.
        QVERIFY(addResource(QStringLiteral("0001"), QStringLiteral("M")));
        QVERIFY(addResource(QStringLiteral("0002"), taken));
        QVERIFY(runSql(QStringLiteral("CREATE UNIQUE INDEX batch_code_once ON TableB01 (ResourceID)")));
        frmActiveResource w;
        w.chooseType(QStringLiteral("01"));
        frmBatch dialog(&w);
        dialog.findChild<QLineEdit *>(QStringLiteral("txtFixed"))->setText(QStringLiteral("A"));
        dialog.findChild<QLineEdit *>(QStringLiteral("txtBegin"))->setText(QStringLiteral("1"));
        dialog.findChild<QLineEdit *>(QStringLiteral("txtEnd"))->setText(end);
        // The run still completes: the refused row is reported in one message and the rows after
        // it are stored.
        QVERIFY(dialog.run());
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("操作没有取得成功，可能的原因是：")));
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
        QStringList expected{QStringLiteral("M")};
        // The expected codes are rebuilt with the same width rule, so for end "10" they are A01 to
        // A10 without A05.
        for (int n = 1; n <= end.toInt(); ++n)
            if (const QString c = Resources::batchCode(QStringLiteral("A"), n, int(end.size())); c != taken)
                expected << c;
        // The grid keeps M first, then the run in order; the stored codes are compared sorted.
        QCOMPARE(column(w.grid(), 0), expected);
        expected.sort();
        QCOMPARE(codes(), expected);
        QVERIFY(w.grid()->pendingNewRow() < 0);
        QCOMPARE(gridCurrentRow(w.grid()), w.grid()->gridModel()->rowCount() - 1);
        // The grid shows what was stored, as a reload (ordered by code) shows it.
        auto rows = [&w] {
            const GridModel *m = w.grid()->gridModel();
            QStringList out;
            for (int r = 0; r < m->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < m->columnCount(); ++c)
                    cells << m->cellText(r, c);
                out << cells.join(QLatin1Char('|'));
            }
            out.sort();
            return out;
        };
        const QStringList shown = rows();
        // FillResource reloads from the database; once sorted, the rows must match what the grid
        // showed before.
        w.FillResource();
        QCOMPARE(rows(), shown);
    }

    // Another workstation deletes the login fair as a batch starts: the run waits for it, then
    // stores nothing under the fair that is gone and says so once.
    void batchUnderAFairDeletedMeanwhile()
    {
        QVERIFY(addResource(QStringLiteral("0001"), QStringLiteral("M")));
        frmActiveResource w;
        w.chooseType(QStringLiteral("01"));
        frmBatch dialog(&w);
        WindowDriver d(&dialog);
        // The entries are typed through clicks and key presses, as a user would type them.
        for (const auto &[box, text] : {std::pair{"txtFixed", "A"}, std::pair{"txtBegin", "1"}, std::pair{"txtEnd", "10"}}) {
            d.mouseClick(QString::fromLatin1(box));
            d.typeText(QString::fromLatin1(text));
        }
        // The other connection deletes the login fair and holds its transaction for 1500, so the
        // run starts while it waits.
        HeldTransaction other(*m_db, {QStringLiteral("DELETE FROM FairInfo WHERE FairID = '0001'")}, 1500);
        QVERIFY2(other.waitBegun(), qPrintable(other.why()));
        d.mouseClick(QStringLiteral("cmdOk"));
        QVERIFY2(other.waitEnded(), qPrintable(other.why()));
        QVERIFY(dialog.result() != QDialog::Accepted);
        // One message: the stale-record text followed by the count of rows saved, which is zero.
        QCOMPARE(scriptedDialogs().messages(),
                 QStringList{RecordWindow::kStaleRecordText + QStringLiteral("\n批量生成已停止，本次已保存 0 条资源。")});
        QCOMPARE(codes(), QStringList{"M"});
    }

    void batchCancelAndEmptyGrid()
    {
        frmActiveResource w;
        w.chooseType(QStringLiteral("01"));
        // An empty grid gives no model: the button does nothing.
        w.findChild<QPushButton *>(QStringLiteral("cmdBatch"))->click();
        QVERIFY(scriptedDialogs().calls.isEmpty());
        QVERIFY(addResource(QStringLiteral("0001"), QStringLiteral("A")));
        // Reloads so that A is in the grid and can serve as the batch's model row.
        w.FillResource();
        frmBatch dialog(&w);
        dialog.findChild<QLineEdit *>(QStringLiteral("txtBegin"))->setText(QStringLiteral("1"));
        dialog.findChild<QLineEdit *>(QStringLiteral("txtEnd"))->setText(QStringLiteral("3"));
        // Cancelling closes the dialog as rejected and stores nothing.
        dialog.findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(codes(), QStringList{"A"});
        QCOMPARE(w.grid()->gridModel()->rowCount(), 1);
    }

    // The database fails in the middle of a long run: on PostgreSQL a chunk's commit is refused
    // (a deferred check raises at the commit of the chunk holding A3001), on SQLite the file is
    // full (no page beyond a limit). The run stops at once with one message saying how many
    // rows it stored; those rows stay, and the grid shows what the database holds.
    void batchStopsWhenTheDatabaseFails()
    {
        QVERIFY(addResource(QStringLiteral("0001"), QStringLiteral("M")));
        if (fxtest::isPostgres()) {
            // On PostgreSQL a deferred constraint trigger raises when code A3001 is inserted, so
            // the failure comes at the commit of the chunk that holds it.
            QVERIFY(runSql(QStringLiteral("CREATE FUNCTION batch_full() RETURNS trigger AS $$ BEGIN "
                                          "IF NEW.ResourceID = 'A3001' THEN RAISE EXCEPTION 'could not extend file: No space left on device'; "
                                          "END IF; RETURN NULL; END $$ LANGUAGE plpgsql")));
            QVERIFY(runSql(QStringLiteral("CREATE CONSTRAINT TRIGGER batch_full AFTER INSERT ON TableB01 DEFERRABLE INITIALLY DEFERRED "
                                          "FOR EACH ROW EXECUTE FUNCTION batch_full()")));
        } else {
            const int pages = count(QStringLiteral("PRAGMA page_count"));
            QVERIFY(pages > 0);
            // On SQLite the file may grow only 45 pages past its current size, so inserts fail
            // partway through the run.
            QVERIFY(runSql(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 45)));
        }
        frmActiveResource w;
        w.chooseType(QStringLiteral("01"));
        frmBatch dialog(&w);
        WindowDriver d(&dialog);
        for (const auto &[box, text] : {std::pair{"txtFixed", "A"}, std::pair{"txtBegin", "1"}, std::pair{"txtEnd", "6000"}}) {
            d.mouseClick(QString::fromLatin1(box));
            d.typeText(QString::fromLatin1(text));
        }
        d.mouseClick(QStringLiteral("cmdOk"));
        // Lifts the page limit once the run has ended.
        if (!fxtest::isPostgres())
            QVERIFY(runSql(QStringLiteral("PRAGMA max_page_count = 1073741823")));
        // One message, and the dialog stays open with its entries.
        const QStringList shown = scriptedDialogs().messages();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
        QVERIFY2(shown.first().startsWith(QStringLiteral("操作没有取得成功，可能的原因是：")), qPrintable(shown.first()));
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("本次已保存 (\\d+) 条资源。")).match(shown.first());
        QVERIFY2(m.hasMatch(), qPrintable(shown.first()));
        // The count the message reports, read from its text.
        const int told = m.captured(1).toInt();
        QVERIFY(dialog.result() != QDialog::Accepted);
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("txtEnd"))->text(), QStringLiteral("6000"));
        // The rows told are the rows stored: the chunks committed before the failure.
        const QStringList stored = codes();
        // The stored codes are the reported rows plus the seeded M, so the message matches the
        // database.
        QCOMPARE(stored.size(), told + 1);
        QVERIFY(told >= 2000);
        QVERIFY(told < 6000);
        if (fxtest::isPostgres())
            QCOMPARE(told, 2000);
        QVERIFY(w.grid()->pendingNewRow() < 0);
        // The grid holds no pending row and shows exactly the stored codes, in order.
        QCOMPARE(column(w.grid(), 0), stored);
    }
};

FX_TEST_MAIN(TestActiveResource)
#include "tst_activeresource.moc"
