#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"
#include "reports/tst_reportfixture.h"

#include "companies/frmFind.h"
#include "reports/frmQueryActiveTotal.h"
#include "reports/ReportQuery.h"
#include "reports/frmSelect.h"
#include "ui/GridModel.h"

#include <QTableView>

// A saved report whose stored text gives a result larger than the program keeps, opened as
// the user opens it: the window tells so, shows nothing of it, and goes on working.
class ReportLimitsTest : public DbTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(freshDb());
        rfx::filledAndSignedIn();
    }
    void cleanup()
    {
        rfx::closeSharedDialogs();
        DbTestCase::cleanup();
    }

    void resultOverTheRowLimit()
    {
        QVERIFY(rfx::run(QStringLiteral("CREATE TABLE many (x integer)")));
        QVERIFY(rfx::run(QStringLiteral("INSERT INTO many (x) VALUES (1), (2), (3), (4), (5), (6), (7), (8), (9), (10)")));
        // Ten million rows: a cross join of seven small tables, then a report that fits.
        QVERIFY(rfx::run(QStringLiteral("INSERT INTO queryreport (reportname, reportstring) VALUES (?, ?), (?, ?)"),
                         {QStringLiteral("big"),
                          QStringLiteral("select a.x from many a, many b, many c, many d, many e, many f, many g"),
                          QStringLiteral("small"), QStringLiteral("select x from many")}));
        MdiWindow<frmQueryActiveTotal> o;
        auto *list = o.w->findChild<QTableView *>(QStringLiteral("gridReport"));
        auto *result = o.w->findChild<QTableView *>(QStringLiteral("gridList"));
        QVERIFY(list && result);
        QCOMPARE(gridModel(list)->rowCount(), 2);
        const auto click = [&](const QString &name) {
            for (int r = 0; r < gridModel(list)->rowCount(); ++r)
                if (gridModel(list)->cellText(r, 0) == name)
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                      list->visualRect(gridModel(list)->index(r, 0)).center());
        };
        // The window's bound lifted: however slowly this machine streams ten million rows, the
        // row limit must be what ends the run.
        report::setStoredReportTimeout(rfx::kLimitsFirstMs);
        const auto bound = qScopeGuard([] { report::setStoredReportTimeout(0); });
        const int shown = int(scriptedDialogs().calls.size());
        click(QStringLiteral("big"));
        // One message, the row limit's: the rows were refused as they came, not run until the
        // report's time bound stopped them (that would be told in other words).
        QCOMPARE(int(scriptedDialogs().calls.size()), shown + 1);
        WindowDriver::expectMessage(QStringLiteral("操作没有取得成功，可能的原因是：报表结果超过2000000行或1024MB，太大，不能打开！"),
                                    QStringLiteral("提示"), MsgIcon::Warning);
        QCOMPARE(gridModel(result)->rowCount(), 0);
        // The program goes on: the next report opens.
        click(QStringLiteral("small"));
        QCOMPARE(int(scriptedDialogs().calls.size()), shown + 1);
        QCOMPARE(gridModel(result)->rowCount(), 10);
        QVERIFY(rfx::run(QStringLiteral("UPDATE many SET x = x")));
    }
};

FX_TEST_MAIN(ReportLimitsTest)
#include "tst_reportlimits.moc"

