#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/SecondWorkstation.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"
#include "support/XlsxFixtures.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "core/workbook/Application.h"
#include "core/workbook/XlsxReader.h"
#include "ui/EditableGrid.h"
#include "ui/GridModel.h"
#include "ui/ReadParts.h"
#include "visitors/frmPersonal.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

using namespace wb;

namespace {

// The first company has two people, one without an English name, and three visits; the second
// has nobody.
void seed()
{
    for (const char *sql : {
             "INSERT INTO FairInfo (FairID, FairName) VALUES ('0001', '春季展')",
             "INSERT INTO FairInfo (FairID, FairName) VALUES ('0002', '秋季展')",
             "INSERT INTO Company (CompanyID, CompanyName, EngName, Address, PostCode, isactive) "
             "VALUES ('0000000001', '甲公司', 'Jia Co', '长安街1号', '010020', '1')",
             "INSERT INTO Company (CompanyID, CompanyName, isactive) VALUES ('0000000002', '乙公司', '1')",
             "INSERT INTO people (PeopleID, CompanyID, PeopleName, EngName, IsActive) "
             "VALUES ('0000000001', '0000000001', '张三', 'Zhang San', '1')",
             "INSERT INTO people (PeopleID, CompanyID, PeopleName, IsActive) VALUES ('0000000002', '0000000001', '李四', '1')",
             "INSERT INTO personal (FairID, PeopleID, Operator, OperateDate) VALUES ('0001', '0000000001', '01', '2026-03-01')",
             "INSERT INTO personal (FairID, PeopleID, Operator, OperateDate) VALUES ('0002', '0000000001', '01', '2026-03-02')",
             "INSERT INTO personal (FairID, PeopleID, Operator, OperateDate) VALUES ('0001', '0000000002', '01', '2026-03-03')",
         }) {
        const SqlResult r = fxtest::fixtureSql(dataConnection(), QString::fromUtf8(sql));
        QVERIFY2(r.ok, qPrintable(r.errorText()));
    }
}

// The visitor window activated in an MDI area, on the visit tab of a company.
struct Opened : MdiWindow<frmPersonal>
{
    WindowDriver d{w};
    explicit Opened(int companyRow) : MdiWindow(new frmPersonal, QSize(1200, 800))
    {
        setGridCurrentRow(w->companyList(), companyRow);
        d.find<QTabWidget>("SSTab1")->setCurrentIndex(frmPersonal::VisitTab);
    }
    EditableGrid *grid() const { return w->visitGrid(); }
};

} // namespace

class TestVisitDocuments : public DbTestCase
{
    Q_OBJECT
    ShownWorkbooks m_shown;

private slots:
    void init()
    {
        QVERIFY(freshDb(true));
        gFairID = QStringLiteral("0001");
        gOperatorID = QStringLiteral("01");
        gLoginDate = QDate(2026, 5, 4);
        m_shown.clear();
        seed();
    }

    // The current company's badges: one per visit with the company's lines, the English name of
    // each person looked up (none gives an empty line, never "0"); the walk ends on the last row
    // and the file written reads back as the model.
    void companyBadges()
    {
        Opened o(0);
        const GridModel *m = o.grid()->gridModel();
        QCOMPARE(m->rowCount(), 3);
        o.d.click(QStringLiteral("Command3"));
        QCOMPARE(m_shown.books.size(), 1);
        const Worksheet &s = m_shown.books[0].activeSheet();
        for (int i = 0; i < 3; ++i) { // in the list's order
            const int row = 4 * (i / 2) + 1, x = i % 2 == 0 ? 1 : 4;
            const QString name = m->cellText(i, frmPersonal::ColPeople);
            QCOMPARE(s.text(row, x + 2), name);
            if (name == QStringLiteral("张三"))
                QCOMPARE(s.text(row + 1, x + 2), QStringLiteral("Zhang San"));
            else
                QCOMPARE(s.type(row + 1, x + 2), CellType::Empty);
            QCOMPARE(s.text(row + 2, x), QStringLiteral("甲公司"));
            QCOMPARE(s.text(row + 3, x), QStringLiteral("Jia Co"));
        }
        QCOMPARE(o.grid()->currentRow(), 2);
        QVERIFY(!o.w->progressBar()->isVisible());
        QVERIFY(scriptedDialogs().calls.isEmpty());
        Workbook back;
        QVERIFY(readXlsx(m_shown.files[0], back));
        compareSheets(s, back.activeSheet());

        o.grid()->setCurrentIndex(o.grid()->gridModel()->index(1, 0));
        o.d.click(QStringLiteral("Command4"));
        QCOMPARE(m_shown.books.size(), 2);
        QCOMPARE(m_shown.books[1].activeSheet().text(QStringLiteral("C1")), m->cellText(1, frmPersonal::ColPeople));
        QCOMPARE(m_shown.books[1].activeSheet().usedRange().lastRow, 4);
    }

    // Every visit of every fair, badges and labels alike.
    void allVisits()
    {
        Opened o(1);
        o.d.click(QStringLiteral("Command2"));
        o.d.click(QStringLiteral("Command7"));
        QCOMPARE(m_shown.books.size(), 2);
        QCOMPARE(m_shown.books[0].activeSheet().text(QStringLiteral("C5")), QStringLiteral("李四"));
        const Worksheet &labels = m_shown.books[1].activeSheet();
        QCOMPARE(labels.text(QStringLiteral("A1")), QStringLiteral("010020"));
        QCOMPARE(labels.type(1, 2), CellType::Text);
        QCOMPARE(labels.text(QStringLiteral("B1")), QStringLiteral("2026-05-04"));
        QCOMPARE(labels.text(QStringLiteral("A8")), QStringLiteral("李四  收"));
        Workbook back;
        QVERIFY(readXlsx(m_shown.files[1], back));
        compareSheets(labels, back.activeSheet());
    }

    // The current company's labels and the current visitor's: the business date as a date, the
    // walk ending on the last row.
    void companyLabels()
    {
        Opened o(0);
        o.d.click(QStringLiteral("Command6"));
        QCOMPARE(m_shown.books.size(), 1);
        const Worksheet &s = m_shown.books[0].activeSheet();
        QCOMPARE(s.type(1, 2), CellType::Date);
        QCOMPARE(s.value(1, 2).toDate(), QDate(2026, 5, 4));
        QCOMPARE(s.text(QStringLiteral("C4")), o.grid()->gridModel()->cellText(1, frmPersonal::ColPeople) + QStringLiteral("  收"));
        QCOMPARE(s.text(QStringLiteral("A6")), QStringLiteral("长安街1号"));
        QCOMPARE(o.grid()->currentRow(), 2);
        Workbook back;
        QVERIFY(readXlsx(m_shown.files[0], back));
        compareSheets(s, back.activeSheet());

        o.grid()->setCurrentIndex(o.grid()->gridModel()->index(0, 0));
        o.d.click(QStringLiteral("Command5"));
        QCOMPARE(m_shown.books.size(), 2);
        QCOMPARE(m_shown.books[1].activeSheet().text(QStringLiteral("A4")),
                 o.grid()->gridModel()->cellText(0, frmPersonal::ColPeople) + QStringLiteral("  收"));
        QCOMPARE(m_shown.books[1].activeSheet().type(4, 3), CellType::Empty);
    }

    // A company without visits: the current-visit buttons do nothing; the company buttons show
    // an empty workbook and the unfilled page.
    void noVisits()
    {
        Opened o(1);
        QCOMPARE(o.grid()->gridModel()->rowCount(), 0);
        o.d.click(QStringLiteral("Command4"));
        o.d.click(QStringLiteral("Command5"));
        QVERIFY(m_shown.books.isEmpty());
        o.d.click(QStringLiteral("Command3"));
        o.d.click(QStringLiteral("Command6"));
        QCOMPARE(m_shown.books.size(), 2);
        QCOMPARE(m_shown.books[0].activeSheet().cellCount(), 0);
        QVERIFY(m_shown.books[1].activeSheet().merges().isEmpty());
        QVERIFY(scriptedDialogs().calls.isEmpty());
    }

    // The buttons of the current company and visit after a change of company whose reads
    // failed: the list of visits shows nobody, and a badge or label made from it would be an
    // empty document of the wrong company. Each is refused as the toolbar's save is, and makes
    // nothing; read again by 刷新, the same button makes the company's document.
    void afterAFailedCompanyChange_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("当前单位参观人员胸卡") << QStringLiteral("Command3");
        QTest::newRow("当前参观人员胸卡") << QStringLiteral("Command4");
        QTest::newRow("当前参观人员邀请函") << QStringLiteral("Command5");
        QTest::newRow("当前单位参观人员邀请函") << QStringLiteral("Command6");
    }
    void afterAFailedCompanyChange()
    {
        QFETCH(QString, button);
        Opened o(1);
        o.d.find<QTabWidget>("SSTab1")->setCurrentIndex(frmPersonal::BrowseTab);
        fxtest::endAction();
        readfault::failInNextAction(1, fxtest::isPostgres() ? QStringLiteral("55P03") : QStringLiteral("5"));
        fxtest::userAction([&] { QVERIFY(o.d.clickRow(QStringLiteral("gridList"), QStringLiteral("0000000001"))); });
        readfault::disarm();
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QCOMPARE(o.grid()->gridModel()->rowCount(), 0);
        scriptedDialogs().clear();
        o.d.find<QTabWidget>("SSTab1")->setCurrentIndex(frmPersonal::VisitTab);
        fxtest::userAction([&] { o.d.click(button); });
        QVERIFY(m_shown.books.isEmpty());
        QCOMPARE(scriptedDialogs().messages(), QStringList{notAllReadText()});
        scriptedDialogs().clear();
        fxtest::userAction([&] { o.d.clickToolbar(QStringLiteral("refresh")); });
        QCOMPARE(o.grid()->gridModel()->rowCount(), 3);
        fxtest::userAction([&] { o.d.click(button); });
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(m_shown.books.size(), 1);
    }

    // A visit being edited is stored before the walk; when its check refuses, the refusal is
    // shown and no document is made.
    void openEditSettledFirst()
    {
        Opened o(0);
        // Another fair of a person who visited two: changed to the other one, the visit exists.
        const GridModel *m = o.grid()->gridModel();
        int first = -1, second = -1;
        for (int a = 0; a < 3 && second < 0; ++a)
            for (int b = a + 1; b < 3 && second < 0; ++b)
                if (m->cell(a, frmPersonal::ColPeople) == m->cell(b, frmPersonal::ColPeople))
                    first = a, second = b;
        QVERIFY(second > 0);
        o.grid()->setCell(second, frmPersonal::ColFair, m->cell(first, frmPersonal::ColFair));
        QVERIFY(o.grid()->isOpen());
        o.d.click(QStringLiteral("Command6"));
        QVERIFY(m_shown.books.isEmpty());
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        scriptedDialogs().clear();
    }

    // Without the template the user is told which file is missing, and nothing is shown.
    void missingTemplate()
    {
        TempHome home;
        Opened o(0);
        o.d.click(QStringLiteral("Command7"));
        QVERIFY(m_shown.books.isEmpty());
        QCOMPARE(scriptedDialogs().last().text,
                 QStringLiteral("无法读取模板文件：") + home.file(QStringLiteral("PersonalInvite.xlsx")));
        scriptedDialogs().clear();
    }
};

FX_TEST_MAIN(TestVisitDocuments)
#include "tst_visitdocuments.moc"
