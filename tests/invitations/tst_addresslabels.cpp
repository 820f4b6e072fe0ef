#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/XlsxFixtures.h"

#include "core/Connection.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "core/workbook/Application.h"
#include "core/workbook/XlsxReader.h"
#include "core/workbook/XlsxWriter.h"
#include "invitations/AddressLabels.h"
#include <QProgressBar>

#include <QLabel>

#include <QTemporaryDir>

using namespace wb;

namespace {
QVector<AddressLabel> labels(int n)
{
    QVector<AddressLabel> out;
    for (int i = 0; i < n; ++i)
        out.append({QStringLiteral("01002%1").arg(i), QStringLiteral("地址%1").arg(i), QStringLiteral("单位%1").arg(i),
                    QStringLiteral("人%1").arg(i)});
    return out;
}

// A template of the program's own writer in a folder of its own, its block boxed and each
// cell naming itself.
QString writeMarkedTemplate(const QTemporaryDir &dir)
{
    Workbook book;
    Worksheet &s = book.activeSheet();
    for (int row = 1; row <= 32; ++row)
        for (int col = 1; col <= 5; ++col)
            s.setText(row, col, cellAddress(row, col));
    s.drawThinBorders(CellRange(1, 1, 32, 5));
    const QString path = dir.filePath(QStringLiteral("Invite.xlsx"));
    return writeXlsx(book, path) ? path : QString();
}
} // namespace

class TestAddressLabels : public DbTestCase
{
    Q_OBJECT

    // Chosen out of order and twice: a company with two active leaders and a plain member, one
    // whose only leader has left, one with nobody, and a code no longer in the register.
    void seedChosen()
    {
        QVERIFY(prepareDataConnection(dataConnection()));
        QVERIFY(fxtest::runSql("INSERT INTO company (companyid, companyname, address, postcode) VALUES ('0000000001', '甲公司', '长安街1号', '010020')"));
        QVERIFY(fxtest::runSql("INSERT INTO company (companyid, companyname, address, postcode) VALUES ('0000000002', '乙公司', NULL, NULL)"));
        QVERIFY(fxtest::runSql("INSERT INTO company (companyid, companyname) VALUES ('0000000003', '丙公司')"));
        QVERIFY(fxtest::runSql("INSERT INTO people (peopleid, companyid, peoplename, isleader, isactive) VALUES ('0000000001', '0000000001', '钱七', FALSE, '1')"));
        QVERIFY(fxtest::runSql("INSERT INTO people (peopleid, companyid, peoplename, isleader, isactive) VALUES ('0000000003', '0000000001', '赵六', TRUE, '1')"));
        QVERIFY(fxtest::runSql("INSERT INTO people (peopleid, companyid, peoplename, isleader, isactive) VALUES ('0000000002', '0000000001', '王五', TRUE, '1')"));
        QVERIFY(fxtest::runSql("INSERT INTO people (peopleid, companyid, peoplename, isleader, isactive) VALUES ('0000000004', '0000000002', '孙八', TRUE, '0')"));
        QVERIFY(fxtest::runSql("INSERT INTO people (peopleid, companyid, peoplename, isleader, isactive) VALUES ('0000000005', '0000000002', '周九', FALSE, '1')"));
        for (const char *code : {"0000000002", "0000000009", "0000000001", "0000000003", "0000000001"})
            QVERIFY(fxtest::runSql(QStringLiteral("INSERT INTO temp3 (CompanyID) VALUES ('%1')").arg(QString::fromLatin1(code))));
    }

private slots:
    void addressee_data()
    {
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QString>("line");
        QTest::newRow("leader") << QVariant(QStringLiteral("王五")) << QStringLiteral("王五  收");
        QTest::newRow("no leader") << QVariant(QMetaType(QMetaType::QString)) << QStringLiteral("负责人  收");
        QTest::newRow("empty name") << QVariant(QString()) << QStringLiteral("负责人  收");
    }
    void addressee()
    {
        QFETCH(QVariant, name);
        QFETCH(QString, line);
        QCOMPARE(addresseeLine(name), line);
    }

    // Each chosen company once, in code order, addressed as its letter is: the active leader
    // with the lowest code; no label for a code missing from the register.
    void chosenCompanies()
    {
        seedChosen();
        QVector<AddressLabel> rows;
        QString error;
        QVERIFY2(readAddressLabels(&rows, &error), qPrintable(error));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].companyName.toString(), QStringLiteral("甲公司"));
        QCOMPARE(rows[0].postCode.toString(), QStringLiteral("010020"));
        QCOMPARE(addresseeLine(rows[0].addressee), QStringLiteral("王五  收"));
        QCOMPARE(rows[1].companyName.toString(), QStringLiteral("乙公司"));
        QVERIFY(rows[1].address.isNull());
        QCOMPARE(addresseeLine(rows[1].addressee), QStringLiteral("负责人  收"));
        QCOMPARE(addresseeLine(rows[2].addressee), QStringLiteral("负责人  收"));
    }

    // The invitation window's labels: progress on its bar, the document written, read back as
    // the model, the template left as it was; a failing query shows its text.
    void printInvite()
    {
        seedChosen();
        QList<Workbook> shown;
        QStringList files;
        setWorkbookObserver([&](const Workbook &book, const QString &path) {
            shown.append(book);
            files.append(path);
        });
        const QString templ = labelTemplatePath(QStringLiteral("Invite.xlsx"));
        QFile f(templ);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        QProgressBar bar;
        QLabel info;
        QList<int> values;
        connect(&bar, &QProgressBar::valueChanged, [&](int v) { values.append(v); });
        PrintInviteLabels(&bar, &info);
        setWorkbookObserver({});
        // Three labels: bands 0 and 1 of a maximum of 1.5 bands, counted in half bands.
        QCOMPARE(bar.maximum(), 3);
        QCOMPARE(values, (QList<int>{0, 2, 0}));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(info.text(), QStringLiteral("正在生成信签"));
        QVERIFY(bar.isHidden());
        QCOMPARE(bar.value(), 0);
        const Worksheet &s = shown[0].activeSheet();
        QCOMPARE(s.text(QStringLiteral("A4")), QStringLiteral("王五  收"));
        QCOMPARE(s.text(QStringLiteral("D3")), QStringLiteral("乙公司"));
        QCOMPARE(s.text(QStringLiteral("A7")), QStringLiteral("丙公司"));
        Workbook back;
        QVERIFY(readXlsx(files[0], back));
        compareSheets(s, back.activeSheet());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        f.close();

        QVERIFY(fxtest::runSql("DROP TABLE temp3"));
        PrintInviteLabels(&bar, &info);
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
        QVERIFY(!scriptedDialogs().last().text.isEmpty());
        scriptedDialogs().clear();
    }

    // Five labels: two full bands and a left one, each label's lines as a letter's envelope
    // needs them, the heights fixed whatever the text; Null values clear the template's text.
    void fiveLabels()
    {
        QVector<AddressLabel> five = labels(5);
        five[1].postCode = QVariant(QMetaType(QMetaType::QString));
        five[3].addressee = QVariant(QMetaType(QMetaType::QString));
        five[4].address = QStringLiteral("内蒙古自治区呼和浩特市新城区中山东路某某大厦十八层一八零八室某某某某某某某某");
        Workbook book;
        Worksheet &s = book.activeSheet();
        for (int row = 1; row <= 32; ++row)
            for (int col = 1; col <= 5; ++col)
                s.setText(row, col, cellAddress(row, col));
        QList<int> progress;
        writeAddressLabels(s, five, [&](int band) { progress << band; });
        QCOMPARE(progress, (QList<int>{0, 1, 2}));
        QCOMPARE(s.text(QStringLiteral("A1")), QStringLiteral("010020"));
        QCOMPARE(s.type(1, 4), CellType::Empty);
        QCOMPARE(s.format(QStringLiteral("B1")).hAlign, HAlign::Left);
        QCOMPARE(s.format(QStringLiteral("E1")).hAlign, HAlign::Left);
        QCOMPARE(s.text(QStringLiteral("C1")), QStringLiteral("C1")); // the gap between the labels
        QCOMPARE(s.text(QStringLiteral("D6")), QStringLiteral("地址3"));
        QCOMPARE(s.text(QStringLiteral("D8")), QStringLiteral("负责人  收"));
        QCOMPARE(s.text(QStringLiteral("A12")), QStringLiteral("人4  收"));
        QCOMPARE(s.text(QStringLiteral("D9")), QStringLiteral("D9")); // no right label in band 2
        for (const char *m : {"A2:B2", "A3:B3", "A4:B4", "D6:E6", "D7:E7", "D8:E8", "A10:B10"}) {
            const CellRange r = CellRange::parse(QString::fromLatin1(m));
            QCOMPARE(s.mergeAt(r.firstRow, r.firstColumn), r);
        }
        QVERIFY(!s.mergeAt(10, 4).isValid());
        const CellFormat &address = s.format(QStringLiteral("A10")), &name = s.format(QStringLiteral("A12"));
        QVERIFY(address.wrap);
        QCOMPARE(address.vAlign, VAlign::Top);
        QCOMPARE(name.hAlign, HAlign::Right);
        QCOMPARE(name.vAlign, VAlign::Top);
        for (int band = 0; band < 3; ++band) {
            QCOMPARE(s.rowHeight(4 * band + 1), 18.0);
            QCOMPARE(s.rowHeight(4 * band + 2), 28.0); // the long address wraps, the row stays
            QCOMPARE(s.rowHeight(4 * band + 3), 28.0);
            QCOMPARE(s.rowHeight(4 * band + 4), 16.0);
        }
        QVERIFY(!s.hasRowHeight(13));
    }

    // No company: the template's page unfilled, without borders; the file left as it was.
    void noCompanies()
    {
        QTemporaryDir dir;
        const QString path = writeMarkedTemplate(dir);
        QVERIFY(!path.isEmpty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        Application app;
        Workbook *doc = makeTemplateDocument(app, path, QStringLiteral("邀请函标签"), LabelSheet::Layout::Invite, 0,
                                             [](Worksheet &s) { writeAddressLabels(s, {}); });
        QVERIFY(doc);
        const Worksheet &s = doc->activeSheet();
        QCOMPARE(s.text(QStringLiteral("A1")), QStringLiteral("A1"));
        QCOMPARE(s.text(QStringLiteral("E32")), QStringLiteral("E32"));
        QVERIFY(s.merges().isEmpty());
        QVERIFY(s.pageBreaks().isEmpty());
        for (int row = 1; row <= 32; ++row)
            for (int col = 1; col <= 5; ++col)
                QCOMPARE(s.format(row, col).left.style, LineStyle::None);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    // A template saved by another program loads and fills in its active sheet.
    void foreignTemplate()
    {
        Workbook book;
        QString error;
        QVERIFY2(readXlsxBytes(makeZip(templateParts(), false), book, &error), qPrintable(error));
        Worksheet &s = book.activeSheet();
        writeAddressLabels(s, labels(2));
        QCOMPARE(s.text(QStringLiteral("D1")), QStringLiteral("010021"));
        QCOMPARE(s.text(QStringLiteral("C3")), QStringLiteral("7"));
        QCOMPARE(book.sheet(0).text(QStringLiteral("A1")), QStringLiteral("邮编"));
    }

    // The default template filled with seventeen labels, written and read back.
    void endToEnd()
    {
        Application app;
        Workbook *doc = makeTemplateDocument(app, labelTemplatePath(QStringLiteral("Invite.xlsx")),
                                             QStringLiteral("邀请函标签"), LabelSheet::Layout::Invite, 17,
                                             [](Worksheet &s) { writeAddressLabels(s, labels(17)); });
        QVERIFY(doc);
        Workbook back;
        QVERIFY(writeAndReadBack(*doc, QStringLiteral("标签.xlsx"), &back));
        compareSheets(doc->activeSheet(), back.activeSheet());
        QCOMPARE(back.activeSheet().text(QStringLiteral("A36")), QStringLiteral("人16  收"));
        QVERIFY(back.activeSheet().pageBreaks().isEmpty());
    }
};

FX_TEST_MAIN(TestAddressLabels)
#include "tst_addresslabels.moc"
