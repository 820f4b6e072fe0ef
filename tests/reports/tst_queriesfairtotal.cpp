#include "support/FxTest.h"
#include "support/HeldReads.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/XlsxFixtures.h"

#include "ReportFixture.h"
#include "companies/frmFind.h"
#include "core/BaseMdl.h"
#include "core/Session.h"
#include "core/workbook/Application.h"
#include "reports/frmQueryFairTotal.h"
#include "ui/GridModel.h"
#include "ui/ReadParts.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>

using namespace reportfixture;

namespace {

const QString kOne = QStringLiteral("0000000001");
const QString kTwo = QStringLiteral("0000000002");
const QString kThree = QStringLiteral("0000000003");

bool participate(const QString &company, const QString &fair)
{
    return exec(QStringLiteral("INSERT INTO faircompany (FairCompanyID, CompanyID, FairID) VALUES (?, ?, ?)"),
                {company + fair, company, fair});
}

// A letter; an empty reply date and an invalid join flag are Null (no reply yet).
bool letter(const QString &id, const QString &company, const QString &fair, const QDate &sent, const QDate &replied,
            const QVariant &join)
{
    const QSqlDatabase db = dataConnection();
    return exec(QStringLiteral("INSERT INTO Invite (InviteID, CompanyID, FairID, InviteDate, ReturnDate, IsJoin) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                {id, company, fair, dateParam(db, sent),
                 replied.isValid() ? dateParam(db, replied) : QVariant(QMetaType(QMetaType::QDate)),
                 join.isValid() ? join : QVariant(QMetaType(QMetaType::Int))});
}

// What the filter's 确定 does for the window's purpose, without its modal loop; no condition
// lines: every company.
void deliver(frmQueryFairTotal *w, FilterPurpose purpose)
{
    frmFind::clearConditions();
    frmFind::instance()->setTarget(purpose, w);
    frmFind::instance()->cmdFind_Click();
}

// Presses 确定 in the filter once it is shown; when that delivers nothing, 关闭, so the test
// fails on its checks instead of waiting for ever.
void confirmFilterWhenShown()
{
    QTimer::singleShot(0, [] {
        frmFind *f = frmFind::existing();
        f->cmdFind_Click();
        if (f->isVisible())
            f->cmdCancel_Click();
    });
}

QTableView *grid(QWidget *w, const char *name)
{
    return w->findChild<QTableView *>(QString::fromLatin1(name));
}

QString detail(QWidget *w)
{
    return w->findChild<QPlainTextEdit *>(QStringLiteral("txtDetail"))->toPlainText();
}

} // namespace

class TestQueriesFairTotal : public DbTestCase
{
    Q_OBJECT
    ShownWorkbooks m_shown;

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanupTestCase() { delete frmFind::existing(); }
    void init()
    {
        QVERIFY(freshDb());
        m_shown.clear();
        gFairID = QStringLiteral("0001");
        gFairName = QStringLiteral("春季展");
    }

    void historyAndFairsOfTheCurrentCompany();
    void responses();
    void fairsNotReadShowNothing();
};

void TestQueriesFairTotal::historyAndFairsOfTheCurrentCompany()
{
    QVERIFY(build());
    QVERIFY(participate(kOne, QStringLiteral("0001")) && participate(kOne, QStringLiteral("0002")));
    // A participation in a fair that is gone gives an empty line.
    QVERIFY(participate(kTwo, QStringLiteral("0001")) && participate(kTwo, QStringLiteral("0009")));
    frmQueryFairTotal w;
    QTableView *history = grid(&w, "gridHistory");

    // The button opens the filter for the history; its 确定 fills the grid.
    frmFind::clearConditions();
    confirmFilterWhenShown();
    w.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    GridModel *m = gridModel(history);
    QCOMPARE(m->rowCount(), 3);
    QCOMPARE(m->captions(), (QStringList{"单位代码", "单位名称", "参展次数"}));
    QCOMPARE(m->cellText(0, QStringLiteral("参展次数")), QStringLiteral("2"));
    QCOMPARE(m->cellText(2, QStringLiteral("参展次数")), QStringLiteral("0"));
    QCOMPARE(detail(&w), QStringLiteral("春季展\n秋季展\n"));

    setGridCurrentRow(history, 1);
    QCOMPARE(detail(&w), QStringLiteral("春季展\n\n"));
    setGridCurrentRow(history, 2);
    QCOMPARE(detail(&w), QString());

    // The count is the one of this filtering, whatever the stored column says.
    QVERIFY(participate(kThree, QStringLiteral("0002")));
    QVERIFY(exec(QStringLiteral("UPDATE Company SET FairNo = 7")));
    deliver(&w, FilterPurpose::History);
    QCOMPARE(m->cellText(2, QStringLiteral("参展次数")), QStringLiteral("1"));
    setGridCurrentRow(history, 2);
    QCOMPARE(detail(&w), QStringLiteral("秋季展\n"));

    // A code holding a quote is a bound value like any other.
    QVERIFY(participate(QStringLiteral("00'1"), QStringLiteral("0001")));
    w.showFairsOf(QStringLiteral("00'1"));
    QCOMPARE(detail(&w), QStringLiteral("春季展\n"));

    w.Command2_Click();
    QCOMPARE(m_shown.books.size(), 1);
    const wb::Worksheet &s = m_shown.books[0].activeSheet();
    QCOMPARE(s.text(QStringLiteral("B2")), QStringLiteral("单位历次参展情况表"));
    QCOMPARE(s.text(4, 2), QStringLiteral("单位代码"));
    QCOMPARE(s.text(4, 4), QStringLiteral("参展次数"));
    QCOMPARE(s.text(5, 3), QStringLiteral("甲公司"));
}

// The fairs of the company a row change shows could not be read: told once, the box shows
// nothing of the company before and is marked not read; activation reads them again.
void TestQueriesFairTotal::fairsNotReadShowNothing()
{
    QVERIFY(build());
    QVERIFY(participate(kOne, QStringLiteral("0001")) && participate(kTwo, QStringLiteral("0002")));
    frmQueryFairTotal w;
    QTableView *history = grid(&w, "gridHistory");
    auto *box = w.findChild<QPlainTextEdit *>(QStringLiteral("txtDetail"));
    deliver(&w, FilterPurpose::History);
    QCOMPARE(detail(&w), QStringLiteral("春季展\n"));
    fxtest::endAction();
    scriptedDialogs().clear();

    readfault::failInNextAction(1, fxtest::isPostgres() ? QStringLiteral("55P03") : QStringLiteral("5"));
    fxtest::userAction([&] { setGridCurrentRow(history, 1); });
    QVERIFY2(heldreads::toldBusyOnce(), qPrintable(heldreads::told()));
    QCOMPARE(detail(&w), QString());
    QVERIFY(!readstate::isReadFor(box, kTwo));
    readfault::disarm();
    fxtest::endAction();
    scriptedDialogs().clear();

    QCOMPARE(readstate::readAgainUnread(&w), 1);
    QCOMPARE(detail(&w), QStringLiteral("秋季展\n"));
    QVERIFY(readstate::isReadFor(box, kTwo));
    QVERIFY(scriptedDialogs().calls.isEmpty());
}

void TestQueriesFairTotal::responses()
{
    QVERIFY(build());
    QVERIFY(prepareDataConnection(dataConnection()));
    const QDate jan5(2026, 1, 5), jan20(2026, 1, 20), feb1(2026, 2, 1);
    // 甲: a yes to the first letter, a later letter not answered yet.
    QVERIFY(letter(QStringLiteral("1"), kOne, QStringLiteral("0001"), jan5, jan20, 1));
    QVERIFY(letter(QStringLiteral("2"), kOne, QStringLiteral("0001"), feb1, {}, {}));
    // 乙: two letters on one day, a no.
    QVERIFY(letter(QStringLiteral("3"), kTwo, QStringLiteral("0001"), jan5, jan20, 0));
    QVERIFY(letter(QStringLiteral("4"), kTwo, QStringLiteral("0001"), jan5, {}, {}));
    // The third company has letters for another fair only.
    QVERIFY(letter(QStringLiteral("5"), kThree, QStringLiteral("0002"), jan5, jan20, 1));

    frmQueryFairTotal w;
    frmFind::clearConditions();
    confirmFilterWhenShown();
    w.findChild<QPushButton *>(QStringLiteral("Command4"))->click();
    QTableView *ret = grid(&w, "gridReturn");
    GridModel *m = gridModel(ret);
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->captions(), (QStringList{"单位代码", "单位名称", "寄信日期1", "寄信日期2", "寄信日期3", "回函日期", "是否参加"}));
    QCOMPARE(m->cellText(0, 0), kOne);
    QCOMPARE(m->cellText(0, QStringLiteral("寄信日期2")), QStringLiteral("2026-02-01"));
    QCOMPARE(m->cellText(0, QStringLiteral("回函日期")), QStringLiteral("2026-01-20"));
    QVERIFY(m->isCheckColumn(6));
    QCOMPARE(m->data(m->index(0, 6), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(m->cellText(1, QStringLiteral("寄信日期2")), QString());
    QCOMPARE(m->data(m->index(1, 6), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    w.Command3_Click();
    QCOMPARE(m_shown.books.size(), 1);
    const wb::Worksheet &s = m_shown.books[0].activeSheet();
    QCOMPARE(s.text(QStringLiteral("B2")), QStringLiteral("单位邀请函响应情况查询"));
    QCOMPARE(s.text(4, 8), QStringLiteral("是否参加"));
    QCOMPARE(s.text(5, 8), QStringLiteral("√"));
    QCOMPARE(s.text(6, 8), QString());
}

FX_TEST_MAIN(TestQueriesFairTotal)
#include "tst_queriesfairtotal.moc"
