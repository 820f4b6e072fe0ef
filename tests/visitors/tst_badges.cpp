#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/XlsxFixtures.h"

#include "core/Connection.h"
#include "core/Sql.h"
#include "core/workbook/XlsxReader.h"
#include "core/workbook/XlsxWriter.h"
#include "visitors/Badges.h"

#include <QTemporaryDir>

using namespace wb;

class TestBadges : public DbTestCase
{
    Q_OBJECT

    // Two companies entered out of code order, each with an English name unlike its people's;
    // one person visits two fairs, one has no English name, and one visit names a person who is
    // gone.
    void seed()
    {
        QVERIFY(fxtest::runSql("INSERT INTO company (companyid, companyname, engname) VALUES ('0000000002', '乙公司', 'Yi Co')"));
        QVERIFY(fxtest::runSql("INSERT INTO company (companyid, companyname, engname) VALUES ('0000000001', '甲公司', 'Jia Co')"));
        QVERIFY(fxtest::runSql("INSERT INTO people (peopleid, companyid, peoplename, engname) VALUES ('0000000003', '0000000002', '李四', NULL)"));
        QVERIFY(fxtest::runSql("INSERT INTO people (peopleid, companyid, peoplename, engname) VALUES ('0000000005', '0000000001', '张三', 'Zhang San')"));
        QVERIFY(fxtest::runSql("INSERT INTO personal (fairid, peopleid) VALUES ('0002', '0000000005')"));
        QVERIFY(fxtest::runSql("INSERT INTO personal (fairid, peopleid) VALUES ('0001', '0000000003')"));
        QVERIFY(fxtest::runSql("INSERT INTO personal (fairid, peopleid) VALUES ('0001', '0000000005')"));
        QVERIFY(fxtest::runSql("INSERT INTO personal (fairid, peopleid) VALUES ('0001', '0000000099')"));
    }

private slots:
    // Every visit gives a badge, by company code, then person and fair; the person's and the
    // company's English names each land on their own line.
    void allVisits()
    {
        seed();
        QVector<Badge> badges;
        QString error;
        QVERIFY2(readAllBadges(&badges, &error), qPrintable(error));
        QCOMPARE(badges.size(), 4);
        auto line = [](const Badge &b) {
            return QStringList{b.peopleName.toString(), b.peopleEngName.toString(), b.companyName.toString(),
                               b.companyEngName.toString()};
        };
        QCOMPARE(line(badges[0]), (QStringList{{}, {}, {}, {}})); // the person who is gone
        QVERIFY(badges[0].companyName.isNull());
        QCOMPARE(line(badges[1]), (QStringList{"张三", "Zhang San", "甲公司", "Jia Co"}));
        QCOMPARE(line(badges[2]), line(badges[1])); // the second fair
        QCOMPARE(line(badges[3]), (QStringList{"李四", "", "乙公司", "Yi Co"}));
        QVERIFY(badges[3].peopleEngName.isNull());

        QVERIFY(fxtest::runSql("DELETE FROM personal"));
        QVERIFY(readAllBadges(&badges, &error));
        QVERIFY(badges.isEmpty());
    }

    void failingQuery()
    {
        QVERIFY(fxtest::runSql("DROP TABLE personal"));
        QVector<Badge> badges{{}};
        QString error;
        QVERIFY(!readAllBadges(&badges, &error));
        QVERIFY(!error.isEmpty());
    }

    // Five badges: two bands of two and a left one; the name lines right-aligned with their
    // rows' heights untouched, the company lines wrapped over the badge, merged and at the top.
    void fiveBadges()
    {
        QVector<Badge> badges;
        for (int i = 0; i < 5; ++i)
            badges.append({QStringLiteral("人%1").arg(i), i == 1 ? QVariant() : QVariant(QStringLiteral("P%1").arg(i)),
                           QStringLiteral("单位%1").arg(i), QStringLiteral("Co %1").arg(i)});
        Worksheet s;
        QList<int> progress;
        writeBadges(s, badges, [&](int done) { progress << done; });
        QCOMPARE(progress, (QList<int>{0, 1, 2, 3, 4}));
        QCOMPARE(s.usedRange(), CellRange::parse(QStringLiteral("A1:F12")));
        QCOMPARE(s.text(QStringLiteral("C1")), QStringLiteral("人0"));
        QCOMPARE(s.text(QStringLiteral("C2")), QStringLiteral("P0"));
        QCOMPARE(s.text(QStringLiteral("A3")), QStringLiteral("单位0"));
        QCOMPARE(s.text(QStringLiteral("A4")), QStringLiteral("Co 0"));
        QCOMPARE(s.text(QStringLiteral("F1")), QStringLiteral("人1"));
        QCOMPARE(s.type(2, 6), CellType::Empty); // no English name
        QCOMPARE(s.text(QStringLiteral("D3")), QStringLiteral("单位1"));
        QCOMPARE(s.text(QStringLiteral("C9")), QStringLiteral("人4"));
        QCOMPARE(s.type(9, 6), CellType::Empty);
        for (const char *m : {"A3:C3", "A4:C4", "D3:F3", "D4:F4", "A11:C11", "A12:C12"}) {
            const CellRange r = CellRange::parse(QString::fromLatin1(m));
            QCOMPARE(s.mergeAt(r.firstRow, r.firstColumn), r);
            QVERIFY(s.format(r.firstRow, r.firstColumn).wrap);
            QCOMPARE(s.format(r.firstRow, r.firstColumn).vAlign, VAlign::Top);
        }
        QVERIFY(!s.mergeAt(11, 4).isValid());
        QCOMPARE(s.merges().size(), 10);
        for (const char *c : {"C1", "C2", "F1", "F2"})
            QCOMPARE(s.format(QString::fromLatin1(c)).hAlign, HAlign::Right);
        for (int row : {1, 2, 5, 6, 9, 10})
            QVERIFY(!s.hasRowHeight(row));
        for (int row : {3, 4, 7, 8, 11, 12})
            QCOMPARE(s.rowHeight(row), lineHeightPointsOfDefault());
        QVERIFY(s.pageBreaks().isEmpty());

        Worksheet none;
        writeBadges(none, {});
        QCOMPARE(none.cellCount(), 0);
    }

    // A long company name on one badge of a band and a short one on the other: the shared row
    // fits the long one whichever side it is on.
    void sharedRow_data()
    {
        QTest::addColumn<bool>("longLeft");
        QTest::newRow("long left") << true;
        QTest::newRow("long right") << false;
    }
    void sharedRow()
    {
        QFETCH(bool, longLeft);
        const QString longName = QStringLiteral("内蒙古自治区某某进出口贸易有限责任公司呼和浩特分公司");
        const QString shortName = QStringLiteral("甲");
        QVector<Badge> badges{{QStringLiteral("a"), {}, longLeft ? longName : shortName, {}},
                              {QStringLiteral("b"), {}, longLeft ? shortName : longName, {}}};
        Worksheet s;
        writeBadges(s, badges);
        Worksheet alone;
        alone.setText(1, 1, longName);
        alone.setWrapText(CellRange(1, 1));
        QVERIFY(alone.contentHeight(1, 1) > 2 * lineHeightPointsOfDefault());
        QCOMPARE(s.rowHeight(3), alone.contentHeight(1, 1));
    }

    // Written to a file and read back, the badges keep their values, merges and heights.
    void endToEnd()
    {
        seed();
        QVector<Badge> badges;
        QString error;
        QVERIFY(readAllBadges(&badges, &error));
        Workbook book;
        writeBadges(book.activeSheet(), badges);
        Workbook back;
        QVERIFY(writeAndReadBack(book, QStringLiteral("胸卡.xlsx"), &back));
        compareSheets(book.activeSheet(), back.activeSheet());
        QCOMPARE(back.activeSheet().text(QStringLiteral("F1")), QStringLiteral("张三"));
    }

private:
    static double lineHeightPointsOfDefault()
    {
        Worksheet probe;
        return probe.contentHeight(1, 1);
    }
};

FX_TEST_MAIN(TestBadges)
#include "tst_badges.moc"
