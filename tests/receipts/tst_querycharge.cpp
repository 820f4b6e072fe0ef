/*
 * Tests the charge query window against a small receipt data set. data() books activities, detail
 * lines and receipts. FillList then fills the grid with one row per company and activity type, and
 * fills the five total boxes. The type box and the temp2 selection each narrow the grid and totals
 * together. Each test loads its data first, opens a new window, then calls FillList before reading
 * the grid. The export tests read back the workbook the window hands to the shown-workbooks
 * collector, and cleanup releases the window before the database handle.
 */
#include "support/FakeWindowHost.h"
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/XlsxFixtures.h"
#include "ReceiptFixture.h"

#include "core/Session.h"
#include "core/workbook/Application.h"
#include "core/workbook/XlsxReader.h"
#include "receipts/frmQueryCharge.h"
#include "ui/GridModel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <memory>

using namespace rfx;

class tst_querycharge : public DbTestCase
{
    Q_OBJECT
    FakeWindowHost m_host;
    // Recreated by open(), so each test gets its own window; cleanup releases it.
    std::unique_ptr<frmQueryCharge> m_w;
    // Collects the files and in-memory workbooks an export hands over; cleared in init so each
    // test sees only its own exports.
    ShownWorkbooks m_shown;

    frmQueryCharge *open()
    {
        m_w = std::make_unique<frmQueryCharge>();
        m_w->resize(1400, 800);
        return m_w.get();
    }
    // The grid is found by object name and read through its GridModel; a renamed widget would make
    // findChild return null here.
    GridModel *grid() { return gridModel(m_w->findChild<QTableView *>(QStringLiteral("gridList"))); }
    QComboBox *types() { return m_w->findChild<QComboBox *>(QStringLiteral("cboActiveClass")); }
    QString box(const QString &name) { return m_w->findChild<QLineEdit *>(name)->text(); }
    QStringList totals()
    {
        // The boxes come in the same order as the five amount columns, each holding its column's
        // sum; all five are blank before FillList runs.
        return {box(QStringLiteral("TxtTotal")), box(QStringLiteral("TxtShould")), box(QStringLiteral("TxtAlready")),
                box(QStringLiteral("TxtReal")), box(QStringLiteral("TxtNotpay"))};
    }
    // Each grid row as "company/type/amounts..." with the amounts in plain form.
    QStringList rows()
    {
        QStringList out;
        GridModel *m = grid();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells{m->cellText(r, 0), m->cellText(r, 1)};
            // Columns 2 to 6 hold the five amounts; plainText gives them without grouping or
            // decimals, as in 1200 or -200.
            for (int c = 2; c < 7; ++c)
                cells << Money::fromVariant(m->cell(r, c)).plainText();
            out << cells.join(QLatin1Char('/'));
        }
        return out;
    }
    void enterType(const QString &text)
    {
        // The box filters only when Return is pressed, so setting the text alone changes nothing.
        types()->setEditText(text);
        QTest::keyClick(types()->lineEdit(), Qt::Key_Return);
    }

    // 甲 (C1): a stand booked for 1,200 with 1,000 receivable, 300 taken off and 250 received;
    // an advert of 200 over-paid by 400. 乙 (C2): a stand of 500 without receipt lines. 丙 (C3)
    // only at the other fair.
    void data()
    {
        afx::base();
        afx::participant(C1, F);
        afx::participant(C2, F);
        afx::participant(C3, F2);
        // The activity amounts are the receivable figures: 1000 and 200 for 甲, 500 for 乙, and 800
        // for 丙 at the other fair.
        afx::activity(C1, F, QStringLiteral("01"), QStringLiteral("1000"));
        afx::activity(C1, F, QStringLiteral("02"), QStringLiteral("200"));
        afx::activity(C2, F, QStringLiteral("01"), QStringLiteral("500"));
        afx::activity(C3, F2, QStringLiteral("01"), QStringLiteral("800"));
        // Two units at 600 make the 1,200 booked on 甲's stand; 乙 has no detail line, so its booked
        // figure is 0.
        afx::line(QStringLiteral("01"), C1 + F + QStringLiteral("010001"), QStringLiteral("A1"), 2, QStringLiteral("600"));
        afx::line(QStringLiteral("01"), C3 + F2 + QStringLiteral("010001"), QStringLiteral("A1"), 1, QStringLiteral("800"));
        receipt(C1 + F + QStringLiteral("0001"));
        // Each receipt line carries the amount taken off and then the amount received for the
        // activity whose key it names.
        line(C1 + F + QStringLiteral("0001"), C1 + F + QStringLiteral("0101"), QStringLiteral("300"), QStringLiteral("250"));
        line(C1 + F + QStringLiteral("0001"), C1 + F + QStringLiteral("0201"), QStringLiteral("400"), QStringLiteral("400"));
        // 丙's receipt belongs to the other fair, so it must reach no row or total.
        receipt(C3 + F2 + QStringLiteral("0001"), false, F2);
        line(C3 + F2 + QStringLiteral("0001"), C3 + F2 + QStringLiteral("0101"), QStringLiteral("800"), QStringLiteral("800"));
    }

private slots:
    void initTestCase() { setWindowHost(&m_host); }
    void init()
    {
        // Each test gets its own empty database; the operator name set here reappears in the
        // export's signature line.
        QVERIFY(freshDb(true));
        gOperatorName = QStringLiteral("管理员");
        m_shown.clear();
    }
    void cleanup()
    {
        FxTestCase::cleanup();
        m_w.reset();
        m_db.reset();
        scriptedDialogs().clear();
    }

    void fillList()
    {
        data();
        open();
        QCOMPARE(grid()->rowCount(), 0);
        // Before FillList the grid is empty and every total box is blank rather than .00.
        QCOMPARE(totals(), QStringList(5, QString()));
        m_w->FillList();
        const QStringList all = {QStringLiteral("乙公司/展位/0/500/0/0/500"), QStringLiteral("甲公司/展位/1200/1000/300/250/700"),
                                 QStringLiteral("甲公司/广告/0/200/400/400/-200")};
        QCOMPARE(rows(), all);
        // Each total sums its column: 0+1200+0 = 1,200; 500+1000+200 = 1,700; 0+300+400 = 700;
        // 0+250+400 = 650; 500+700-200 = 1,000. The last column is receivable less taken off, so
        // 200-400 gives -200.
        QCOMPARE(totals(), (QStringList{"1,200.00", "1,700.00", "700.00", "650.00", "1,000.00"}));
        // The type box: a listed type, a text naming none, and empty again.
        enterType(QStringLiteral("广告"));
        QCOMPARE(rows(), QStringList{QStringLiteral("甲公司/广告/0/200/400/400/-200")});
        // A zero sum shows as .00, with no digit before the point.
        QCOMPARE(totals(), (QStringList{".00", "200.00", "400.00", "400.00", "-200.00"}));
        enterType(QStringLiteral("没有的类型"));
        QCOMPARE(rows(), QStringList());
        // A type that matches nothing empties the grid and sets every total to .00, not blank.
        QCOMPARE(totals(), QStringList(5, QStringLiteral(".00")));
        enterType(QString());
        QCOMPARE(rows(), all);
        // The selection: only 丙, whose activities lie at another fair.
        QVERIFY(afx::run(QStringLiteral("DELETE FROM temp2")));
        // temp2 holds the selected companies. FillList lists only those, and 丙 has activities only
        // at the other fair, so no row remains.
        QVERIFY(afx::run(QStringLiteral("INSERT INTO temp2 (CompanyID) VALUES (?)"), {C3}));
        m_w->FillList();
        QCOMPARE(rows(), QStringList());
        QCOMPARE(totals(), QStringList(5, QStringLiteral(".00")));
    }

    // Companies by name, two of one name by code, each company's activities by type code,
    // whatever order the activities were entered in; amounts stay with their own activity.
    void rowOrder()
    {
        afx::base();
        // The two companies share one name; the one with the lower code must come first even
        // though it is entered second.
        const QString twinLate = QStringLiteral("0000000009"), twinEarly = QStringLiteral("0000000004");
        afx::company(twinLate, QStringLiteral("同名"));
        afx::company(twinEarly, QStringLiteral("同名"));
        for (const QString &c : {C1, C2, C3, twinLate, twinEarly})
            afx::participant(c, F);
        // Entered out of order, so the expected order can only come from the query's own sorting.
        const QList<QStringList> entered = {{twinLate, "02", "200"}, {twinEarly, "02", "50"}, {C1, "02", "200"}, {twinLate, "01", "100"},
                                            {C2, "01", "500"},      {twinEarly, "01", "10"}, {C3, "01", "5"}};
        for (const QStringList &a : entered)
            afx::activity(a.at(0), F, a.at(1), a.at(2));
        // 60 booked on the later twin's advert: two units at 30.
        afx::line(QStringLiteral("02"), twinLate + F + QStringLiteral("020001"), QStringLiteral("A1"), 2, QStringLiteral("30"));
        receipt(twinEarly + F + QStringLiteral("0001"));
        // The earlier twin's stand: 4 taken off and 3 received, leaving 10-4 = 6.
        line(twinEarly + F + QStringLiteral("0001"), twinEarly + F + QStringLiteral("0101"), QStringLiteral("4"), QStringLiteral("3"));
        open();
        m_w->FillList();
        QCOMPARE(rows(), (QStringList{QStringLiteral("丙_50%公司/展位/0/5/0/0/5"), QStringLiteral("乙公司/展位/0/500/0/0/500"),
                                      QStringLiteral("同名/展位/0/10/4/3/6"), QStringLiteral("同名/广告/0/50/0/0/50"),
                                      QStringLiteral("同名/展位/0/100/0/0/100"), QStringLiteral("同名/广告/60/200/0/0/200"),
                                      QStringLiteral("甲公司/广告/0/200/0/0/200")}));
        // Booked 60; receivable 5+500+10+50+100+200+200 = 1,065; taken off 4; received 3; owed
        // 1,065-4 = 1,061.
        QCOMPARE(totals(), (QStringList{"60.00", "1,065.00", "4.00", "3.00", "1,061.00"}));
    }

    // An activity whose key does not end in its own type (entered by hand) still finds its
    // detail lines and receipt lines by that key.
    void activityKeyOfAnotherType()
    {
        afx::base();
        afx::participant(C1, F);
        // The key ends in 01 while ActiveClassID is 02, so the row must take its type from
        // ActiveClassID.
        QVERIFY(afx::run(QStringLiteral("INSERT INTO companyactive (CompanyActiveID, ActiveClassID, FairCompanyID, IsCharge, "
                                        "ShouldReceive, AlreadyReceive, Operator) VALUES (?, '02', ?, TRUE, 300, 0, '01')"),
                         {C1 + F + QStringLiteral("01"), C1 + F}));
        afx::line(QStringLiteral("02"), C1 + F + QStringLiteral("010001"), QStringLiteral("A1"), 1, QStringLiteral("80"));
        receipt(C1 + F + QStringLiteral("0001"));
        line(C1 + F + QStringLiteral("0001"), C1 + F + QStringLiteral("0101"), QStringLiteral("100"), QStringLiteral("90"));
        open();
        m_w->FillList();
        // 80 comes from the detail line under the activity key, 100 and 90 from the receipt line,
        // and 300-100 = 200 is owed.
        QCOMPARE(rows(), QStringList{QStringLiteral("甲公司/广告/80/300/100/90/200")});
    }

    void freshConnection()
    {
        data();
        // A reopened connection has lost its temporary tables: the window makes them again.
        QSqlDatabase db = dataConnection();
        // Reopening the shared connection drops its temporary tables before the window is even
        // built.
        db.close();
        QVERIFY(db.open());
        open();
        m_w->FillList();
        QCOMPARE(grid()->rowCount(), 3);
        db.close();
        QVERIFY(db.open());
        m_w->FillList();
        // After a second reopen, the list comes back empty instead of failing, and no message is
        // raised.
        QCOMPARE(grid()->rowCount(), 0);
        QCOMPARE(messages(), QStringList());
    }

    void exportTwoCompanies()
    {
        data();
        open();
        m_w->FillList();
        // Command2 exports; the workbook is written to one file, which is read back as a user
        // would open it.
        m_w->findChild<QPushButton *>(QStringLiteral("Command2"))->click();
        QCOMPARE(m_shown.files.size(), 1);
        wb::Workbook book;
        QString error;
        QVERIFY2(wb::readXlsx(m_shown.files.first(), book, &error), qPrintable(error));
        const wb::Worksheet &s = book.activeSheet();
        QCOMPARE(s.text(QStringLiteral("B2")), QStringLiteral("付款情况查询"));
        QCOMPARE(s.merges().size(), 1);
        // The title spans B to H, the seven grid columns.
        QCOMPARE(s.merges().first(), wb::CellRange::parse(QStringLiteral("B2:H2")));
        QCOMPARE(s.text(QStringLiteral("B4")), QStringLiteral("单位名称"));
        QCOMPARE(s.text(QStringLiteral("H4")), QStringLiteral("欠付金额"));
        const QStringList columnB = {s.text(QStringLiteral("B5")), s.text(QStringLiteral("B6")), s.text(QStringLiteral("B7")),
                                     s.text(QStringLiteral("B8")), s.text(QStringLiteral("B9")), s.text(QStringLiteral("B10"))};
        // A subtotal row follows each company's rows, and the grand total follows the last
        // subtotal.
        QCOMPARE(columnB, (QStringList{"乙公司", "小计", "甲公司", "甲公司", "小计", "合计"}));
        // Amounts are numbers shown "##,###.00", in rows, subtotals and the grand total.
        for (const char *cell : {"D5", "H8", "D9", "H9", "E10", "H10"}) {
            int r = 0, c = 0;
            QVERIFY(wb::parseCellAddress(QString::fromLatin1(cell), &r, &c));
            QCOMPARE(s.type(r, c), wb::CellType::Number);
            QCOMPARE(s.format(r, c).numberFormat, QStringLiteral("##,###.00"));
        }
        // Row 8 is 甲's advert in column H. Row 9 is 甲's subtotal there, 700-200 = 500. Row 10,
        // column D, is the grand total of booked amounts, 0+1200+0.
        QCOMPARE(s.shownText(8, 8), QStringLiteral("-200.00"));
        QCOMPARE(s.shownText(9, 8), QStringLiteral("500.00"));
        QCOMPARE(s.shownText(10, 4), QStringLiteral("1,200.00"));
        QCOMPARE(s.shownText(5, 4), QStringLiteral(".00"));
        // Borders around and inside B4:H10, nothing beyond.
        QCOMPARE(s.format(4, 2).left.style, wb::LineStyle::Thin);
        QCOMPARE(s.format(10, 8).bottom.style, wb::LineStyle::Thin);
        QCOMPARE(s.format(7, 5).top.style, wb::LineStyle::Thin);
        // Row 11 carries no border; the signature goes in row 12, one row below the table.
        QCOMPARE(s.format(11, 2).top.style, wb::LineStyle::None);
        QCOMPARE(s.text(QStringLiteral("B12")),
                 QStringLiteral("报表人：管理员 报表时间：") + gLoginDate.toString(QStringLiteral("yyyy-MM-dd")));
        QVERIFY(!s.showGridlines());
        // The model written: the column format on D:H.
        const wb::Worksheet &model = m_shown.books.first().activeSheet();
        // columnNumberFormat reads the in-memory workbook, not the file: D and H carry the amount
        // format, C does not.
        QCOMPARE(model.columnNumberFormat(4), QStringLiteral("##,###.00"));
        QCOMPARE(model.columnNumberFormat(8), QStringLiteral("##,###.00"));
        QVERIFY(model.columnNumberFormat(3).isEmpty());
    }

    void exportEmptyGrid()
    {
        data();
        open();
        // ToExcel is called directly on the still-empty grid, without FillList.
        m_w->ToExcel(m_w->findChild<QTableView *>(QStringLiteral("gridList")), QStringLiteral("付款情况查询"), QString());
        QCOMPARE(m_shown.books.size(), 1);
        const wb::Worksheet &s = m_shown.books.first().activeSheet();
        // An empty grid still yields one subtotal row in row 5 and the grand total label in row 6.
        QCOMPARE(s.text(QStringLiteral("B5")), QStringLiteral("小计"));
        QCOMPARE(s.shownText(5, 4), QStringLiteral(".00"));
        QCOMPARE(s.text(QStringLiteral("B6")), QStringLiteral("合计"));
        QVERIFY(s.text(QStringLiteral("D6")).isEmpty()); // never filled
        // The signature keeps its one-row gap below the total: row 7 stays empty and row 8 is
        // signed.
        QVERIFY(s.text(QStringLiteral("B8")).startsWith(QStringLiteral("报表人：")));
        QVERIFY(s.text(QStringLiteral("B7")).isEmpty());
    }

private:
    // Every message the scripted dialogs received during the test.
    QStringList messages() const { return scriptedDialogs().messages(); }
};

FX_TEST_MAIN(tst_querycharge)
#include "tst_querycharge.moc"
