/*
 * Drives the frmCompanyActive window through its four document buttons and checks the workbooks
 * they build and the xlsx files they write. The buttons are the confirmation notice, badges,
 * catalogue and payment reminders. Each test starts in init from a fresh database seeded by
 * afx::base, adds its own companies, participants, activities and receipt lines through the afx
 * helpers, opens the window with open() and presses a button with click(). Afterwards m_shown is
 * read as the record of the workbooks shown and the files written, through onlyBook() and the file
 * checks. cleanup destroys the window before resetting the database.
 */
#include "support/FakeWindowHost.h"
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/XlsxFixtures.h"
#include "ActivityFixture.h"

#include "activities/frmCompanyActive.h"
#include "core/BaseMdl.h"
#include "core/Session.h"
#include "core/workbook/Application.h"
#include "core/workbook/XlsxReader.h"
#include "core/workbook/ZipReader.h"
#include "ui/EditableGrid.h"
#include "ui/GridModel.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

#include <memory>

using wb::CellRange;
using wb::CellType;

namespace {

using afx::C1;
using afx::C2;
using afx::C3;
using afx::F;
using afx::F2;
// A fourth company ID with the same ten-digit width as the IDs manyReminderSheets builds;
// reminders and reminderSheets create its company row themselves.
const QString C4 = QStringLiteral("0000000004");

// Parses an A1-style address into a range whose rows and columns are 1-based, as the tests read
// them: in notice the merge on "B45" has firstRow 45 and firstColumn 2.
CellRange range(const char *address)
{
    return CellRange::parse(QString::fromLatin1(address));
}

// Names in workbook order, so comparing two lists also checks the order in which sheets were
// inserted.
QStringList sheetNames(const wb::Workbook &book)
{
    QStringList names;
    for (int i = 0; i < book.sheetCount(); ++i)
        names << book.sheet(i).name();
    return names;
}

// A member of a written workbook file, as text.
QString member(const QString &path, const QString &name)
{
    wb::ZipReader zip;
    QByteArray bytes;
    // A missing file or member yields an empty string, so the caller's contains() check fails
    // instead of the test crashing.
    if (!zip.open(path) || !zip.read(name, &bytes))
        return {};
    return QString::fromUtf8(bytes);
}

// Sets a leader with its telephone and fax.
void leader(const QString &person, const QString &tel, const QString &fax)
{
    // On failure QVERIFY records the test as failed but returns only from this helper, so the
    // calling test keeps running.
    QVERIFY(afx::run(QStringLiteral("UPDATE people SET Isleader = TRUE, OfficeTel = ?, Fax = ? WHERE PeopleID = ?"),
                     {tel, fax, person}));
}

} // namespace

class tst_documents : public DbTestCase
{
    Q_OBJECT
    FakeWindowHost m_host;
    // Owned here and reset in cleanup before m_db, so the window is destroyed while the database
    // it read from still exists.
    std::unique_ptr<frmCompanyActive> m_w;
    ShownWorkbooks m_shown;

    frmCompanyActive *open()
    {
        m_w = std::make_unique<frmCompanyActive>();
        // FillList loads the participants into gridList; the tests then select a row or act on the
        // whole list.
        m_w->FillList();
        return m_w.get();
    }
    EditableGrid *list() { return m_w->findChild<EditableGrid *>(QStringLiteral("gridList")); }
    QTableView *activities() { return m_w->findChild<QTableView *>(QStringLiteral("gridActive")); }
    void click(const char *button)
    {
        QPushButton *b = m_w->findChild<QPushButton *>(QString::fromLatin1(button));
        // A missing button fails the test here rather than dereferencing null.
        QVERIFY(b);
        b->click();
        // Every path puts the cursor and the progress bar back.
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(m_w->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"))->isHidden());
    }
    void filter(const QString &name)
    {
        auto *box = m_w->findChild<QLineEdit *>(QStringLiteral("txtSelectCompany"));
        box->setText(name);
        // setText alone does not emit returnPressed, so the signal is raised by hand; the badges
        // test shows the list is refiltered on it.
        emit box->returnPressed();
    }
    const wb::Workbook &onlyBook()
    {
        // QCOMPARE returns void on failure, which a method returning a reference cannot do, so the
        // check runs inside a lambda.
        [&] { QCOMPARE(m_shown.books.size(), 1); }();
        return m_shown.books.constFirst();
    }

    // Stand type 01 with its hall field and stands at two fairs under one code; type 02 with a
    // field of its own; C1 books a stand and an advertisement at the login fair.
    void noticeData()
    {
        // Stand type 01 gets an extra column that is registered as a resource field; its per-fair
        // values become the hall shown after the stand number in the catalogue block.
        QVERIFY(afx::run(QStringLiteral("ALTER TABLE TableB01 ADD COLUMN Field0001 varchar(20)")));
        afx::resourceField(QStringLiteral("01"), QStringLiteral("0001"), QStringLiteral("展馆号"));
        QVERIFY(afx::run(QStringLiteral("ALTER TABLE TableA02 ADD COLUMN Field0001 varchar(20)")));
        // The field name ends in "]" and the notice must print it unchanged as the G27 column
        // header.
        afx::activityField(QStringLiteral("02"), QStringLiteral("0001"), QStringLiteral("颜色]"), QStringLiteral("字符"), 20, true);
        afx::resource(QStringLiteral("01"), F, QStringLiteral("A01"), QStringLiteral("标准展位"), 1, QStringLiteral("1000"));
        afx::resource(QStringLiteral("01"), F2, QStringLiteral("A01"), QStringLiteral("旧展位"), 1, QStringLiteral("900"));
        // Fair 0001 and fair 0002 get different halls; the notice shows only "1号馆", so the hall is
        // taken from the fair the stand belongs to.
        QVERIFY(afx::run(QStringLiteral("UPDATE TableB01 SET Field0001 = '1号馆' WHERE FairID = '0001'")));
        QVERIFY(afx::run(QStringLiteral("UPDATE TableB01 SET Field0001 = '9号馆' WHERE FairID = '0002'")));
        afx::participant(C1, F);
        afx::participant(C1, F2);
        afx::activity(C1, F, QStringLiteral("01"), QStringLiteral("1000"));
        afx::activity(C1, F, QStringLiteral("02"), QStringLiteral("0"));
        afx::activity(C1, F2, QStringLiteral("01"), QStringLiteral("900"));
        afx::line(QStringLiteral("01"), C1 + F + QStringLiteral("010001"), QStringLiteral("A01"), 1, QStringLiteral("1000"));
        afx::line(QStringLiteral("01"), C1 + F2 + QStringLiteral("010001"), QStringLiteral("A01"), 1, QStringLiteral("900"));
        // Received 300 at F and 500 at F2; the notice's B7 shows 300.00 against the fee of
        // 1,000.00, never the other fair's figures.
        afx::receiptLine(C1 + F + QStringLiteral("0001"), C1 + F + QStringLiteral("0101"), C1 + F + QStringLiteral("01"),
                         QStringLiteral("300"));
        afx::receiptLine(C1 + F2 + QStringLiteral("0001"), C1 + F2 + QStringLiteral("0101"), C1 + F2 + QStringLiteral("01"),
                         QStringLiteral("500"));
        // EndDate NULL leaves the end of the show period blank, giving "展出时间:2026-05-03 至 " in
        // B12.
        QVERIFY(afx::run(QStringLiteral("UPDATE FairInfo SET SetBegin = '2026-05-01', SetEnd = '2026-05-02', "
                                        "FairDate = '2026-05-03', EndDate = NULL, PartyAddress = '大厅' WHERE FairID = '0001'")));
        // Two samples at different fairs; B14 shows only 2026-04-30, the date of the one at fair
        // 0001.
        QVERIFY(afx::run(QStringLiteral("INSERT INTO SampleInfo (FairID, CompanyID, SampleID, BeginDate) VALUES "
                                        "('0002', ?, 'S1', '2025-01-01'), ('0001', ?, 'S2', '2026-04-30')"),
                         {C1, C1}));
        QVERIFY(afx::run(QStringLiteral("UPDATE Company SET EngName = 'Jia Co', Operation = ? WHERE CompanyID = ?"),
                         {QStringLiteral("机械"), C1}));
        // Person 0000000012 becomes the leader, whose telephone is the 010-1 on catalogue line
        // B39, while B3 still names the first person.
        leader(QStringLiteral("0000000012"), QStringLiteral("010-1"), QStringLiteral("010-2"));
    }

private slots:
    void initTestCase() { setWindowHost(&m_host); }
    void init()
    {
        // A fresh database per test, so the data one test adds never reaches another.
        QVERIFY(freshDb(true));
        afx::base();
        // These globals fill the payee lines B13 to B15 at the foot of each reminder sheet.
        gCompanyName = QStringLiteral("主办单位");
        gBankName = QStringLiteral("某银行");
        gBankAccount = QStringLiteral("123");
        m_shown.clear();
    }
    void cleanup()
    {
        FxTestCase::cleanup();
        m_w.reset();
        m_db.reset();
    }

    void notice()
    {
        noticeData();
        open();
        // The notice is made for the selected participant only, here row 0.
        setGridCurrentRow(list(), 0);
        click("cmdConfirm");
        const wb::Workbook &book = onlyBook();
        // The notice sheet is inserted in front of the workbook's initial sheet, which stays as
        // Sheet1.
        QCOMPARE(sheetNames(book), (QStringList{QStringLiteral("参展确认通知书"), QStringLiteral("Sheet1")}));
        const wb::Worksheet &s = book.sheet(0);
        QCOMPARE(s.text("B2"), QStringLiteral("致:甲公司"));
        QCOMPARE(s.text("B3"), QStringLiteral("联系人:张三")); // the first person, leader or not
        QCOMPARE(s.text("B5"), QStringLiteral("日期:2026-05-01"));
        // The fee and the amount received are this fair's.
        QCOMPARE(s.text("B7"), QStringLiteral("    贵单位参展费 1,000.00 元,已收到 300.00 元。"));
        QCOMPARE(s.text("C10"), QStringLiteral("参展时间安排"));
        QCOMPARE(s.text("B11"), QStringLiteral("布展时间:2026-05-01 至 2026-05-02"));
        QCOMPARE(s.text("B12"), QStringLiteral("展出时间:2026-05-03 至 "));
        QCOMPARE(s.text("B14"), QStringLiteral("进馆时间:2026-04-30 至 "));
        QCOMPARE(s.text("B15"), QStringLiteral("开幕式招待酒会时间:"));
        QCOMPARE(s.text("B16"), QStringLiteral("开幕式招待酒会地点:大厅"));
        QVERIFY(!s.showGridlines());

        // The stand block: one line, the name from its own fair, five columns B to F boxed.
        QCOMPARE(s.text("B19"), QStringLiteral("展位 确认"));
        QCOMPARE(s.text("B21"), QStringLiteral("资源代码"));
        QCOMPARE(s.text("F21"), QStringLiteral("金额"));
        QCOMPARE(s.text("B22"), QStringLiteral("A01"));
        QCOMPARE(s.text("C22"), QStringLiteral("标准展位"));
        // Column D of the stand line holds a number cell, not text.
        QCOMPARE(s.type(22, 4), CellType::Number);
        QCOMPARE(s.value(22, 6).toDouble(), 1000.0);
        QVERIFY(s.text("B23").isEmpty());
        // Row 22 is boxed up to column F, and nothing starts at column G on the header row, so the
        // box stops at F.
        QCOMPARE(s.format(22, 6).right.style, wb::LineStyle::Thin);
        QCOMPARE(s.format(21, 7).top.style, wb::LineStyle::None);
        // The advertisement without lines: header, one boxed empty row, its field's own name.
        QCOMPARE(s.text("B25"), QStringLiteral("广告 确认"));
        QCOMPARE(s.text("G27"), QStringLiteral("颜色]"));
        QCOMPARE(s.type(28, 2), CellType::Empty);
        // With no lines the advertisement still has one empty boxed row, which ends at row 28 and
        // does not spill into row 29.
        QCOMPARE(s.format(28, 7).bottom.style, wb::LineStyle::Thin);
        QCOMPARE(s.format(29, 2).top.style, wb::LineStyle::None);

        // The catalogue block two empty rows further down.
        QCOMPARE(s.text("B31"), QStringLiteral("会刊 确认"));
        QCOMPARE(s.text("B34"), QStringLiteral("Stand No./展位号:A01(1号馆) "));
        QCOMPARE(s.text("B35"), QStringLiteral("单位英文名称:Jia Co"));
        QCOMPARE(s.text("B39"), QStringLiteral("电话:010-1"));
        QCOMPARE(s.text("B43"), QStringLiteral("联系人:李四"));
        QCOMPARE(s.text("B45"), QStringLiteral("机械"));
        // One merge from B, as wide as it gets below 450 points over the widths the tables fitted.
        QCOMPARE(s.merges().size(), 1);
        // Worked rule: the merge widens column by column from B while it stays under 450 points;
        // one more column would reach 450 or more.
        const CellRange merged = s.merges().first();
        QCOMPARE(merged.firstRow, 45);
        QCOMPARE(merged.lastRow, 45);
        QCOMPARE(merged.firstColumn, 2);
        QVERIFY(s.widthPoints(merged) < 450);
        QVERIFY(s.widthPoints(CellRange(45, 2, 45, merged.lastColumn + 1)) >= 450);
        QCOMPARE(s.format(45, 2).vAlign, wb::VAlign::Top);
        QVERIFY(s.format(45, 2).wrap);
        QCOMPARE(s.text("B47"), QStringLiteral("以上内容确认无误，请回复。如未得到回复，则视为被确认。"));
        QCOMPARE(s.text("B49"), QStringLiteral("签字人:"));
        // The window shows the participant's last activity.
        QCOMPARE(gridCurrentRow(activities()), 1);
    }

    // No activities, no people, no leader, no stand field: the labels stand alone.
    void noticeOfABareParticipant()
    {
        // C3 has no activity, so the stand and advertisement blocks are absent and the catalogue
        // block moves up to B19.
        afx::participant(C3, F);
        open();
        setGridCurrentRow(list(), 0);
        click("cmdConfirm");
        const wb::Worksheet &s = onlyBook().sheet(0);
        QCOMPARE(s.text("B3"), QStringLiteral("联系人:"));
        QCOMPARE(s.text("B4"), QStringLiteral("传真:"));
        // An empty amount still passes through the money format, which prints zero as ".00" with
        // no leading digit.
        QCOMPARE(s.text("B7"), QStringLiteral("    贵单位参展费 .00 元,已收到 .00 元。"));
        QCOMPARE(s.text("B13"), QStringLiteral("撤展时间: 至 "));
        QCOMPARE(s.text("B19"), QStringLiteral("会刊 确认"));
        QCOMPARE(s.text("B22"), QStringLiteral("Stand No./展位号:"));
        QCOMPARE(s.text("B23"), QStringLiteral("单位英文名称:"));
        QCOMPARE(s.text("B27"), QStringLiteral("电话:"));
        QCOMPARE(s.text("B31"), QStringLiteral("联系人:"));
        // At the default widths the description spans B to J.
        QCOMPARE(s.merges(), QVector<CellRange>{range("B33:J33")});
    }

    void badges()
    {
        afx::participant(C1, F);
        afx::participant(C2, F);
        afx::participant(C3, F);
        QVERIFY(afx::run(QStringLiteral("UPDATE Company SET EngName = 'Jia' WHERE CompanyID = ?"), {C1}));
        open();
        setGridCurrentRow(list(), 0);
        // Badges are made for every listed participant, whichever row is selected.
        click("cmdCard");
        const wb::Worksheet &s = onlyBook().sheet(0);
        // Two badges across per block, each a name line over an English line three columns wide;
        // the third badge starts the next block at row 7.
        QCOMPARE(s.merges(), (QVector<CellRange>{range("A3:C3"), range("A4:C4"), range("D3:F3"), range("D4:F4"),
                                                 range("A7:C7"), range("A8:C8")}));
        QCOMPARE(s.text("A3"), QStringLiteral("甲公司"));
        QCOMPARE(s.text("A4"), QStringLiteral("Jia"));
        QCOMPARE(s.text("D3"), QStringLiteral("乙公司"));
        // A company with no English name gets an empty cell rather than the text "0".
        QCOMPARE(s.type(4, 4), CellType::Empty); // no English name: an empty line, not "0"
        // Underscore and percent sign in a name are printed as they stand.
        QCOMPARE(s.text("A7"), QStringLiteral("丙_50%公司"));
        QVERIFY(s.format(3, 1).wrap);
        QCOMPARE(s.format(8, 3).vAlign, wb::VAlign::Top);
        // After the run the list's current row is left on the last participant.
        QCOMPARE(list()->currentRow(), 2);

        // With the name filter in force only the listed participants get badges.
        m_shown.books.clear();
        filter(QStringLiteral("乙"));
        click("cmdCard");
        QCOMPARE(onlyBook().sheet(0).merges(), (QVector<CellRange>{range("A3:C3"), range("A4:C4")}));
        QCOMPARE(onlyBook().sheet(0).text("A3"), QStringLiteral("乙公司"));

        // An empty list still makes a workbook.
        m_shown.books.clear();
        filter(QStringLiteral("无此单位"));
        click("cmdCard");
        // The book exists but holds no cells.
        QCOMPARE(onlyBook().sheet(0).cellCount(), 0);
    }

    void catalogue()
    {
        afx::participant(C1, F);
        afx::participant(C2, F);
        afx::participant(C3, F);
        // Two leaders: one block, the first one's line.
        leader(QStringLiteral("0000000011"), QStringLiteral("010-11"), QString());
        leader(QStringLiteral("0000000012"), QStringLiteral("010-12"), QString());
        QVERIFY(afx::run(QStringLiteral("UPDATE Company SET Address = '北京', Operation = '机械' WHERE CompanyID = ?"), {C1}));
        open();
        // Command1 builds the catalogue for the whole list, so no row is selected first.
        click("Command1");
        const wb::Worksheet &s = onlyBook().sheet(0);
        // Each participant takes a 14-row block starting at rows 3, 17 and 31, and a page break
        // follows each block, the last one included.
        QCOMPARE(s.pageBreaks(), (QVector<int>{16, 30, 44}));
        QCOMPARE(s.columnWidth(2), 68.0);
        QCOMPARE(s.rowHeight(6), 33.0);
        QVERIFY(!s.showGridlines());
        const QList<QPair<const char *, QString>> cells = {
            {"B3", QStringLiteral("Activity/类别:")},      {"B4", QStringLiteral("Stand No./展位号:")},
            {"B5", QStringLiteral("单位英文名称:")},       {"B6", QStringLiteral("单位中文名称:甲公司")},
            {"B7", QStringLiteral("单位地址:北京")},       {"B9", QStringLiteral("电话:010-11")},
            {"B13", QStringLiteral("联系人:张三")},        {"B14", QStringLiteral("业务和产品中文介绍:机械")},
            {"B15", QStringLiteral("业务和产品英文介绍:")}, {"B17", QStringLiteral("Activity/类别:")},
            {"B20", QStringLiteral("单位中文名称:乙公司")}, {"B23", QStringLiteral("电话:")},
            {"B24", QStringLiteral("传真:")},              {"B27", QStringLiteral("联系人:")},
            {"B34", QStringLiteral("单位中文名称:丙_50%公司")}};
        // QPair is std::pair, so structured bindings unpack each expected cell and text; QVERIFY2
        // names the failing cell.
        for (const auto &[cell, text] : cells)
            QVERIFY2(s.text(QString::fromLatin1(cell)) == text, cell);
        // Address and English description rows wrap; the row between them does not.
        QVERIFY(s.format(7, 2).wrap && s.format(15, 2).wrap && !s.format(8, 2).wrap);
        QCOMPARE(list()->currentRow(), 2);

        // An empty list makes no workbook.
        m_shown.books.clear();
        filter(QStringLiteral("无此单位"));
        click("Command1");
        // Unlike the badges, an empty list shows no workbook at all.
        QVERIFY(m_shown.books.isEmpty());
    }

    void reminders()
    {
        // Type 03 is added so that C1 can carry a third activity.
        afx::type(QStringLiteral("03"), QStringLiteral("会刊"), false);
        afx::company(C4, QStringLiteral("丁公司"));
        for (const QString &c : {C1, C2, C3, C4})
            afx::participant(c, F);
        // C1: one unpaid activity of three (the over-paid one counts in the totals too).
        afx::activity(C1, F, QStringLiteral("01"), QStringLiteral("1000"));
        afx::activity(C1, F, QStringLiteral("02"), QStringLiteral("500"));
        afx::activity(C1, F, QStringLiteral("03"), QStringLiteral("0.5"));
        afx::receiptLine(C1 + F + QStringLiteral("0001"), C1 + F + QStringLiteral("0101"), C1 + F + QStringLiteral("01"),
                         QStringLiteral("1000"));
        afx::receiptLine(C1 + F + QStringLiteral("0001"), C1 + F + QStringLiteral("0201"), C1 + F + QStringLiteral("02"),
                         QStringLiteral("700"));
        // C2 paid exactly, C3 over-paid, C4 has no activity: no sheets.
        afx::activity(C2, F, QStringLiteral("01"), QStringLiteral("500"));
        afx::receiptLine(C2 + F + QStringLiteral("0001"), C2 + F + QStringLiteral("0101"), C2 + F + QStringLiteral("01"),
                         QStringLiteral("500"));
        afx::activity(C3, F, QStringLiteral("01"), QStringLiteral("500"));
        afx::receiptLine(C3 + F + QStringLiteral("0001"), C3 + F + QStringLiteral("0101"), C3 + F + QStringLiteral("01"),
                         QStringLiteral("600"));
        open();
        click("cmdCharge");
        const wb::Workbook &book = onlyBook();
        // Only C1 still owes, so only its sheet is added in front of Sheet1.
        QCOMPARE(sheetNames(book), (QStringList{QStringLiteral("甲公司"), QStringLiteral("Sheet1")}));
        const wb::Worksheet &s = book.sheet(0);
        QCOMPARE(s.text("B1"), QStringLiteral("致：甲公司"));
        QCOMPARE(s.text("B2"), QStringLiteral("联系人:张三"));
        QCOMPARE(s.text("B3"), QStringLiteral("传真:"));
        QCOMPARE(s.text("B4"), QStringLiteral("日期:2026-05-01"));
        QCOMPARE(s.text("B6"), QStringLiteral("贵单位参加展会：春季展，有如下款项未支付"));
        QCOMPARE(s.text("E7"), QStringLiteral("未付金额"));
        QCOMPARE(s.text("B8"), QStringLiteral("展位"));
        QCOMPARE(s.text("B10"), QStringLiteral("会刊"));
        // Amounts are numbers, shown as the money format shows them.
        const QList<QPair<const char *, QString>> shown = {{"C8", "1,000.00"}, {"D8", "1,000.00"}, {"E8", ".00"},
                                                           {"E9", "-200.00"},  {"C10", ".50"},     {"E10", ".50"},
                                                           {"C11", "1,500.50"}, {"D11", "1,700.00"}, {"E11", "-199.50"}};
        for (const auto &[cell, text] : shown) {
            int row = 0, column = 0;
            // Converts the address into the 1-based row and column that type() and shownText()
            // take.
            wb::parseCellAddress(QString::fromLatin1(cell), &row, &column);
            QCOMPARE(s.type(row, column), CellType::Number);
            QVERIFY2(s.shownText(row, column) == text, cell);
        }
        QCOMPARE(s.text("B11"), QStringLiteral("合计"));
        // The total row is boxed through column E, and the sentence above the table is not boxed.
        QCOMPARE(s.format(11, 5).bottom.style, wb::LineStyle::Thin);
        QCOMPARE(s.format(6, 2).bottom.style, wb::LineStyle::None);
        QVERIFY(s.text("B12").isEmpty());
        QCOMPARE(s.text("B13"), QStringLiteral("单位名称：主办单位"));
        QCOMPARE(s.text("B14"), QStringLiteral("开户银行：某银行"));
        QCOMPARE(s.text("B15"), QStringLiteral("账    号：123"));
        QVERIFY(!s.showGridlines());
        // Row 3 is the last of the four participants, with or without a sheet.
        QCOMPARE(list()->currentRow(), 3);
    }

    // Owing A then B: sheets B, A, then the initial one; a name a sheet cannot carry keeps the
    // default; nobody owing leaves the initial sheet alone.
    void reminderSheets()
    {
        // A colon cannot appear in a spreadsheet sheet name, so this company's sheet keeps the
        // default name Sheet4 while its text still shows the full name.
        afx::company(C4, QStringLiteral("名称:带冒号"));
        for (const QString &c : {C1, C2, C4})
            afx::participant(c, F);
        for (const QString &c : {C1, C2, C4})
            afx::activity(c, F, QStringLiteral("01"), QStringLiteral("10"));
        open();
        click("cmdCharge");
        // Each new sheet is inserted at the front, so the last owing participant comes first and
        // Sheet1 stays last.
        QCOMPARE(sheetNames(onlyBook()), (QStringList{QStringLiteral("Sheet4"), QStringLiteral("乙公司"),
                                                      QStringLiteral("甲公司"), QStringLiteral("Sheet1")}));
        QCOMPARE(onlyBook().sheet(0).text("B1"), QStringLiteral("致：名称:带冒号"));
        m_shown.books.clear();
        // With nothing to receive nobody owes, and the workbook keeps only its initial sheet.
        QVERIFY(afx::run(QStringLiteral("UPDATE companyactive SET ShouldReceive = 0")));
        click("cmdCharge");
        QCOMPARE(sheetNames(onlyBook()), QStringList{QStringLiteral("Sheet1")});
    }

    // Reminders of many participants make a workbook of many sheets, written another way than
    // a workbook of a few: the file still reads back as the sheets were built, cell by cell.
    void manyReminderSheets()
    {
        // Forty owing participants, enough to make the larger workbook that the test comment
        // describes.
        constexpr int kOwing = 40;
        for (int i = 1; i <= kOwing; ++i) {
            // 100 + i padded to ten digits, e.g. "0000000101" for i = 1 and "0000000140" for i =
            // 40.
            const QString c = QStringLiteral("%1").arg(100 + i, 10, 10, QLatin1Char('0'));
            afx::company(c, QStringLiteral("单位%1").arg(i));
            afx::participant(c, F);
            afx::activity(c, F, QStringLiteral("01"), QString::number(1000 + i));
            // A small fee with no receipt, so every participant owes and gets a sheet.
            afx::activity(c, F, QStringLiteral("02"), QStringLiteral("0.5"));
        }
        open();
        click("cmdCharge");
        const wb::Workbook &book = onlyBook();
        // One sheet per owing participant plus the initial sheet.
        QCOMPARE(book.sheetCount(), kOwing + 1);
        QCOMPARE(m_shown.files.size(), 1);
        wb::Workbook back;
        QString error;
        // Reads the written file back into a separate workbook, so the check is on the file rather
        // than the built object.
        QVERIFY2(wb::readXlsx(m_shown.files[0], back, &error), qPrintable(error));
        QCOMPARE(sheetNames(back), sheetNames(book));
        // The active sheet must survive the round trip as well.
        QCOMPARE(back.activeIndex(), book.activeIndex());
        for (int i = 0; i < book.sheetCount(); ++i)
            compareSheets(book.sheet(i), back.sheet(i));
    }

    // The files themselves: what another spreadsheet program reads.
    void writtenFiles()
    {
        // Adds C2 to the notice data so the badges, catalogue and reminders each have more than
        // one participant.
        noticeData();
        afx::participant(C2, F);
        afx::activity(C2, F, QStringLiteral("01"), QStringLiteral("1234.5"));
        open();
        setGridCurrentRow(list(), 0);
        click("cmdConfirm");
        click("cmdCard");
        click("Command1");
        click("cmdCharge");
        // Each of the four buttons writes exactly one file, in the order they were pressed.
        QCOMPARE(m_shown.files.size(), 4);
        for (const QString &path : m_shown.files)
            QVERIFY2(!path.isEmpty() && QFile::exists(path), qPrintable(path));
        const QString notice = member(m_shown.files[0], QStringLiteral("xl/worksheets/sheet1.xml"));
        // The merge computed in the built workbook must appear as a mergeCell in the written sheet
        // XML.
        QVERIFY(notice.contains(QStringLiteral("<mergeCell ref=\"") + m_shown.books[0].sheet(0).merges().value(0).address()));
        QVERIFY(notice.contains(QStringLiteral("showGridLines=\"0\"")));
        // The notice sheet is the first sheet in the written workbook, with sheetId 1.
        QVERIFY(member(m_shown.files[0], QStringLiteral("xl/workbook.xml"))
                    .contains(QStringLiteral("<sheet name=\"参展确认通知书\" sheetId=\"1\"")));
        QVERIFY(member(m_shown.files[1], QStringLiteral("xl/worksheets/sheet1.xml")).contains(QStringLiteral("<mergeCell ref=\"D3:F3\"")));
        const QString catalogue = member(m_shown.files[2], QStringLiteral("xl/worksheets/sheet1.xml"));
        // The catalogue's page breaks are written as row breaks, and this data gives two of them.
        QVERIFY(catalogue.contains(QStringLiteral("<rowBreaks count=\"2\"")));
        QVERIFY(catalogue.contains(QStringLiteral("<brk id=\"29\"")));
        const QString reminders = member(m_shown.files[3], QStringLiteral("xl/workbook.xml"));
        // In workbook.xml the later owing participant's sheet comes first, matching the in-memory
        // order.
        QVERIFY(reminders.indexOf(QStringLiteral("乙公司")) < reminders.indexOf(QStringLiteral("甲公司")));
        // The money number format is written into the styles, so another program shows the same
        // ".00" texts.
        QVERIFY(member(m_shown.files[3], QStringLiteral("xl/styles.xml")).contains(QStringLiteral("formatCode=\"##,###.00\"")));
    }
};

FX_TEST_MAIN(tst_documents)
#include "tst_documents.moc"
