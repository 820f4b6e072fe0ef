// Texts a workbook cannot carry as they are: characters XML does not allow, a NUL, a broken
// surrogate pair. Each is written as U+FFFD, wherever the text goes (a cell, a sheet name, a
// font name), and every file stays one that spreadsheet programs open.
#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"
#include "support/XlsxFixtures.h"

#include "companies/CompanyFixture.h"
#include "companies/frmCompany.h"
#include "core/Sql.h"
#include "core/workbook/XlsxReader.h"
#include "core/workbook/XlsxWriter.h"

#include <QStandardPaths>

using namespace wb;
using namespace std::literals;

namespace {
const QChar kReplaced = QChar::ReplacementCharacter;

QString text(std::u16string_view units)
{
    return QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));
}

// Where the one odd text was found in the workbook read back: empty when all is as expected.
QString findName(const Worksheet &sheet, const QString &expected)
{
    QString found = QStringLiteral("no cell holds the name");
    sheet.forEachCell([&](int row, int column, const Cell &cell) {
        const QString t = cell.value.toString();
        if (cell.type == CellType::Text && t.startsWith(u'奇'))
            found = t == expected ? QString() : cellAddress(row, column) + QStringLiteral(" holds ") + QString::fromLatin1(t.toUtf8().toHex(' '));
    });
    return found;
}
} // namespace

class TestWorkbookText : public DbTestCase
{
    Q_OBJECT

    ShownWorkbooks m_shown;

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        QVERIFY(freshDb(true));
        m_shown.clear();
    }

    // Each character between "a" and "b", in a cell, a sheet's name (where the model takes it)
    // and a font's name: what the file holds read back, the text after the character always there.
    void oddCharactersInEveryText_data()
    {
        QTest::addColumn<QString>("odd");
        QTest::addColumn<QString>("written");
        const QString replaced(kReplaced);
        QTest::newRow("NUL") << text(u"\0"sv) << replaced;
        QTest::newRow("C0 control U+0001") << text(u"\x01"sv) << replaced;
        QTest::newRow("U+FFFE") << text(u"\uFFFE"sv) << replaced;
        QTest::newRow("U+FFFF") << text(u"\uFFFF"sv) << replaced;
        QTest::newRow("noncharacter U+FDD0") << text(u"\uFDD0"sv) << replaced;
        QTest::newRow("noncharacter U+1FFFE") << text(u"\U0001FFFE"sv) << replaced;
        QTest::newRow("lone high surrogate") << text(u"\xD800"sv) << replaced;
        QTest::newRow("lone low surrogate") << text(u"\xDC00"sv) << replaced;
        QTest::newRow("low before high") << text(u"\xDC00\xD800"sv) << replaced + replaced;
        QTest::newRow("U+20000 kept") << text(u"\U00020000"sv) << text(u"\U00020000"sv);
        QTest::newRow("tab and line feed kept") << QStringLiteral("\t\n") << QStringLiteral("\t\n");
        QTest::newRow("U+FFFD kept") << replaced << replaced;
    }
    void oddCharactersInEveryText()
    {
        QFETCH(QString, odd);
        QFETCH(QString, written);
        Workbook book;
        // The model takes no control character into a sheet's name.
        const bool named = book.renameSheet(0, QStringLiteral("表") + odd);
        Worksheet &sheet = book.activeSheet();
        sheet.setText(1, 1, QStringLiteral("a") + odd + QStringLiteral("b"));
        sheet.setFontName(CellRange(2, 1), QStringLiteral("宋") + odd);
        sheet.setText(2, 1, QStringLiteral("x"));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("odd.xlsx"));
        QString error;
        QVERIFY2(writeXlsx(book, path, &error), qPrintable(error));
        const QString wrong = malformedXmlPart(path);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        Workbook back;
        QVERIFY2(readXlsx(path, back, &error), qPrintable(error));
        const Worksheet &s = back.activeSheet();
        if (named)
            QCOMPARE(s.name(), QStringLiteral("表") + written);
        QCOMPARE(s.text(1, 1), QStringLiteral("a") + written + QStringLiteral("b"));
        // A font's name is an attribute, where XML readers make a tab a space.
        if (!written.contains(u'\t'))
            QCOMPARE(s.format(2, 1).fontName, QStringLiteral("宋") + written);
    }

    // A company's name with characters pasted into it, stored, then the company list printed
    // from 单位浏览: the file opens, the name is whole with each odd character replaced, and
    // the stored name is as saved. PostgreSQL refuses a NUL in a text, SQLite keeps it and reads
    // U+FFFE and U+FFFF back as U+FFFD.
    void companyNameThroughListPrint()
    {
        fxtest::signInToSpringFair();
        fixture::companies();
        const bool pg = fxtest::isPostgres();
        const QString name = pg ? text(u"奇字\uFFFE符\uFFFF号"sv) : text(u"奇\0字\uFFFE符\uFFFF号"sv);
        QVERIFY(fxtest::runSql(QStringLiteral("UPDATE Company SET CompanyName = ? WHERE CompanyID = '0000000002'"), {name}));
        const QString stored = pg ? name : text(u"奇\0字\uFFFD符\uFFFD号"sv);
        const QString printed = pg ? text(u"奇字\uFFFD符\uFFFD号"sv) : text(u"奇\uFFFD字\uFFFD符\uFFFD号"sv);

        {
            MdiWindow<frmCompany> o;
            WindowDriver d(o.w);
            d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("单位浏览"));
            d.clickToolbar(QStringLiteral("print"));
        }
        QCOMPARE(m_shown.files.size(), 1);
        const QString file = m_shown.files.first();
        QVERIFY(!file.isEmpty());
        const QString wrong = malformedXmlPart(file);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        Workbook back;
        QString error;
        QVERIFY2(readXlsx(file, back, &error), qPrintable(error));
        const QString notAsPrinted = findName(back.activeSheet(), printed);
        QVERIFY2(notAsPrinted.isEmpty(), qPrintable(notAsPrinted));

        const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT CompanyName FROM Company WHERE CompanyID = '0000000002'"));
        QVERIFY2(rs.ok() && rs.count() == 1, qPrintable(rs.errorText()));
        QCOMPARE(rs.value(0, 0).toString(), stored);
    }
};

FX_TEST_MAIN(TestWorkbookText)
#include "tst_workbook_text.moc"
