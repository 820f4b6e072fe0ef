#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/XlsxFixtures.h"

#include "core/Connection.h"
#include "core/Sql.h"
#include "core/workbook/Application.h"
#include "core/workbook/XlsxReader.h"
#include "core/workbook/XlsxWriter.h"
#include "visitors/VisitorLabels.h"

#include <QTemporaryDir>

using namespace wb;

Q_DECLARE_METATYPE(VisitorLabelKind)

namespace {
// A template page whose every block cell names itself, so a slot left unfilled shows it.
Worksheet markedTemplate()
{
    Worksheet s(QStringLiteral("邀请函标签"));
    for (int row = 1; row <= 32; ++row)
        for (int col = 1; col <= 4; ++col)
            s.setText(row, col, cellAddress(row, col));
    return s;
}

QVector<VisitorLabel> labels(int n)
{
    QVector<VisitorLabel> out;
    for (int i = 0; i < n; ++i)
        out.append({QStringLiteral("01002%1").arg(i), QStringLiteral("地址%1").arg(i), QStringLiteral("单位%1").arg(i),
                    QStringLiteral("人%1").arg(i)});
    return out;
}

const QDate kBusinessDate(2001, 3, 5);
} // namespace

class TestVisitorLabels : public DbTestCase
{
    Q_OBJECT

private slots:
    // What each button writes for three visits: how many labels, the date on each, and the
    // name line's look.
    void buttons_data()
    {
        QTest::addColumn<VisitorLabelKind>("kind");
        QTest::addColumn<int>("made");
        QTest::addColumn<int>("dateType");
        QTest::addColumn<bool>("nameWraps");
        QTest::newRow("current visitor") << VisitorLabelKind::CurrentVisitor << 1 << int(CellType::Date) << false;
        QTest::newRow("current company") << VisitorLabelKind::CurrentCompany << 3 << int(CellType::Date) << true;
        QTest::newRow("all visitors") << VisitorLabelKind::AllVisitors << 3 << int(CellType::Text) << false;
    }
    void buttons()
    {
        QFETCH(VisitorLabelKind, kind);
        QFETCH(int, made);
        QFETCH(int, dateType);
        QFETCH(bool, nameWraps);
        Worksheet s = markedTemplate();
        QList<int> progress;
        writeVisitorLabels(s, labels(3), kBusinessDate, kind, [&](int done) { progress << done; });
        QCOMPARE(progress.size(), made);

        const QList<CellRange> places = {CellRange::parse(QStringLiteral("A1:B4")), CellRange::parse(QStringLiteral("C1:D4")),
                                        CellRange::parse(QStringLiteral("A5:B8"))};
        for (int i = 0; i < 3; ++i) {
            const CellRange slot = places[i];
            const int r = slot.firstRow, x = slot.firstColumn, y = slot.lastColumn;
            if (i >= made) { // left as the template has it
                QCOMPARE(s.text(r, x), cellAddress(r, x));
                QCOMPARE(s.text(r + 3, y), cellAddress(r + 3, y));
                continue;
            }
            QCOMPARE(s.text(r, x), QStringLiteral("01002%1").arg(i));
            QCOMPARE(int(s.type(r, y)), dateType);
            QCOMPARE(s.text(r, y), QStringLiteral("2001-03-05"));
            QCOMPARE(s.format(r, y).hAlign, HAlign::Left);
            QCOMPARE(s.text(r + 1, x), QStringLiteral("地址%1").arg(i));
            QCOMPARE(s.text(r + 2, x), QStringLiteral("单位%1").arg(i));
            QCOMPARE(s.text(r + 3, x), QStringLiteral("人%1  收").arg(i));
            for (int line = 1; line <= 3; ++line)
                QCOMPARE(s.mergeAt(r + line, x), CellRange(r + line, x, r + line, y));
            for (int line = 1; line <= 2; ++line) {
                QVERIFY(s.format(r + line, x).wrap);
                QCOMPARE(s.format(r + line, x).vAlign, VAlign::Top);
                QVERIFY(s.hasRowHeight(r + line));
            }
            QCOMPARE(s.format(r + 3, x).hAlign, HAlign::Right);
            QCOMPARE(s.format(r + 3, x).wrap, nameWraps);
            QCOMPARE(s.format(r + 3, x).vAlign, nameWraps ? VAlign::Top : VAlign::Bottom);
            QCOMPARE(s.hasRowHeight(r + 3), nameWraps);
        }
        // The right half of the second band keeps the template's text.
        QCOMPARE(s.text(QStringLiteral("C5")), QStringLiteral("C5"));
        QCOMPARE(s.text(QStringLiteral("D8")), QStringLiteral("D8"));
        QVERIFY(s.pageBreaks().isEmpty());
    }

    // The current visitor's label is one label on one page, however many visits are listed.
    void currentVisitorOnePage()
    {
        Worksheet s = markedTemplate();
        writeVisitorLabels(s, labels(20), kBusinessDate, VisitorLabelKind::CurrentVisitor);
        QCOMPARE(s.text(1, 1), QStringLiteral("010020"));
        QCOMPARE(s.text(1, 3), QStringLiteral("C1"));
        QVERIFY(s.pageBreaks().isEmpty());
        QCOMPARE(s.usedRange().lastRow, 32);
        Worksheet none = markedTemplate();
        writeVisitorLabels(none, {}, kBusinessDate, VisitorLabelKind::CurrentVisitor);
        QCOMPARE(none.text(1, 1), QStringLiteral("A1"));
    }

    // A long address on one label and a short one on the other of a band: the shared row fits
    // the longer, on either side (the right label is fitted too).
    void sharedRow_data()
    {
        QTest::addColumn<bool>("longLeft");
        QTest::newRow("long left") << true;
        QTest::newRow("long right") << false;
    }
    void sharedRow()
    {
        QFETCH(bool, longLeft);
        const QString longText = QStringLiteral("内蒙古自治区呼和浩特市新城区中山东路某某大厦十八层一八零八室");
        QVector<VisitorLabel> two = labels(2);
        two[longLeft ? 0 : 1].address = longText;
        Worksheet s = markedTemplate();
        writeVisitorLabels(s, two, kBusinessDate, VisitorLabelKind::CurrentCompany);
        Worksheet alone;
        alone.setText(1, 1, longText);
        alone.setWrapText(CellRange(1, 1));
        QVERIFY(alone.contentHeight(1, 1) > 30);
        QCOMPARE(s.rowHeight(2), alone.contentHeight(1, 1));
    }

    // Every visit, each with its own company's address, by company code, then person and fair;
    // the label carries the business date, not the visit's.
    void allVisits()
    {
        QVERIFY(fxtest::runSql("INSERT INTO company (companyid, companyname, address, postcode) VALUES ('0000000002', '乙公司', '乙地址', '010020')"));
        QVERIFY(fxtest::runSql("INSERT INTO company (companyid, companyname, address, postcode) VALUES ('0000000001', '甲公司', NULL, NULL)"));
        QVERIFY(fxtest::runSql("INSERT INTO people (peopleid, companyid, peoplename) VALUES ('0000000003', '0000000002', '李四')"));
        QVERIFY(fxtest::runSql("INSERT INTO people (peopleid, companyid, peoplename) VALUES ('0000000005', '0000000001', '张三')"));
        QVERIFY(fxtest::runSql("INSERT INTO personal (fairid, peopleid, operatedate) VALUES ('0002', '0000000005', '1999-01-02')"));
        QVERIFY(fxtest::runSql("INSERT INTO personal (fairid, peopleid, operatedate) VALUES ('0001', '0000000003', '1999-01-02')"));
        QVERIFY(fxtest::runSql("INSERT INTO personal (fairid, peopleid, operatedate) VALUES ('0001', '0000000005', '1999-01-02')"));
        QVector<VisitorLabel> rows;
        QString error;
        QVERIFY2(readAllVisitorLabels(&rows, &error), qPrintable(error));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].peopleName.toString(), QStringLiteral("张三"));
        QVERIFY(rows[0].address.isNull());
        QCOMPARE(rows[1].companyName.toString(), QStringLiteral("甲公司"));
        QCOMPARE(rows[2].postCode.toString(), QStringLiteral("010020"));
        QCOMPARE(rows[2].address.toString(), QStringLiteral("乙地址"));

        Worksheet s = markedTemplate();
        writeVisitorLabels(s, rows, kBusinessDate, VisitorLabelKind::AllVisitors);
        QCOMPARE(s.type(1, 1), CellType::Empty); // a Null postcode clears the template's text
        QCOMPARE(s.type(2, 1), CellType::Empty);
        QCOMPARE(s.text(QStringLiteral("A5")), QStringLiteral("010020"));
        for (const char *c : {"B1", "D1", "B5"})
            QCOMPARE(s.text(QString::fromLatin1(c)), QStringLiteral("2001-03-05"));
    }

    // Seventeen labels: the second page is a pasted block that starts with label 16 in A33:B36;
    // no page break is added to the template's.
    void secondPage()
    {
        Worksheet s = markedTemplate();
        writeVisitorLabels(s, labels(17), kBusinessDate, VisitorLabelKind::AllVisitors);
        QVERIFY(s.pageBreaks().isEmpty());
        QCOMPARE(s.text(QStringLiteral("A36")), QStringLiteral("人16  收"));
        QCOMPARE(s.mergeAt(36, 1), CellRange::parse(QStringLiteral("A36:B36")));
        QCOMPARE(s.text(QStringLiteral("C33")), QStringLiteral("C1"));
        QCOMPARE(s.rowHeight(64), 21.75);
    }

    // The whole document on the template in the program's home, written and read back; a
    // template saved by another program loads and fills too.
    void endToEnd()
    {
        Application app;
        const QString path = labelTemplatePath(QStringLiteral("PersonalInvite.xlsx"));
        Workbook *doc = makeTemplateDocument(app, path, QStringLiteral("参观人员邀请函"), LabelSheet::Layout::PersonalInvite, 17,
                                             [](Worksheet &s) {
            writeVisitorLabels(s, labels(17), kBusinessDate, VisitorLabelKind::CurrentCompany);
        });
        QVERIFY(doc);
        Workbook back;
        QVERIFY(writeAndReadBack(*doc, QStringLiteral("标签.xlsx"), &back));
        compareSheets(doc->activeSheet(), back.activeSheet());
        QCOMPARE(back.activeSheet().type(1, 2), CellType::Date);

        Workbook foreign;
        QString error;
        QVERIFY(readXlsxBytes(makeZip(templateParts(), true), foreign, &error));
        Worksheet &active = foreign.activeSheet();
        writeVisitorLabels(active, labels(2), kBusinessDate, VisitorLabelKind::CurrentCompany);
        QCOMPARE(active.text(QStringLiteral("C3")), QStringLiteral("单位1"));
        QCOMPARE(active.mergeAt(3, 3), CellRange::parse(QStringLiteral("C3:D3")));
    }
};

FX_TEST_MAIN(TestVisitorLabels)
#include "tst_visitorlabels.moc"
