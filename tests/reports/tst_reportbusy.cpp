// The query and report windows when another workstation holds the activity table they read:
// told that the data is in use, in the words every window uses, not that the tables were never
// generated; the words about the tables stay for a type whose tables are missing.
#include "support/FxTest.h"
#include "support/HeldReads.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/SecondWorkstation.h"
#include "support/WindowDriver.h"
#include "reports/tst_reportfixture.h"

#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Deadlines.h"
#include "reports/OutputFieldGrid.h"
#include "reports/frmActiveQuery.h"
#include "reports/frmQueryActiveTotal.h"
#include "ui/ReadParts.h"

#include <QComboBox>
#include <QPushButton>

using fxtest::child;
using fxtest::userAction;

namespace {

const QString kBusy = QStringLiteral("数据正被其他用户使用，请稍后再试。");
const QString kNoTables = QStringLiteral("请在活动定义中选择生成基表！");

// Chooses type `type`, the first sort column and every output row: the window is ready for
// its button that runs the query.
void prepare(QWidget *w, bool total, const QString &type)
{
    if (total) {
        auto *t = static_cast<frmQueryActiveTotal *>(w);
        auto *c = child<QComboBox>(t, "cboActiveClass");
        const int i = c->findData(type);
        QVERIFY(i >= 0);
        c->setCurrentIndex(i);
        t->activeClassChosen(i);
    } else {
        static_cast<frmActiveQuery *>(w)->chooseType(type);
    }
    auto *order = child<QComboBox>(w, "cboOrder");
    QVERIFY(order->count() > 0);
    order->setCurrentIndex(0);
}

} // namespace

class tst_reportbusy : public DbTestCase
{
    Q_OBJECT

private:
    // 确定 clicked, a new action, while another workstation holds the report's table.
    void clickWhileHeld(QPushButton *ok)
    {
        fxtest::endAction();
        scriptedDialogs().clear();
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        QVERIFY(other.hold(QStringLiteral("tablea01"), true));
        userAction([&] { ok->click(); });
    }

private slots:
    void init()
    {
        QVERIFY(freshDb());
        rfx::filledAndSignedIn();
    }
    void cleanup()
    {
        setStatementWait(0);
        fxtest::endAction();
        rfx::closeSharedDialogs();
        DbTestCase::cleanup();
    }

    void heldTableIsToldBusy_data()
    {
        QTest::addColumn<bool>("total");
        QTest::newRow("展会活动查询") << false;
        QTest::newRow("展会综合报表") << true;
    }
    void heldTableIsToldBusy()
    {
        QFETCH(bool, total);
        MdiWindow<QWidget> o(total ? static_cast<QWidget *>(new frmQueryActiveTotal) : new frmActiveQuery);
        prepare(o.w, total, QStringLiteral("01"));
        if (QTest::currentTestFailed())
            return;
        auto *ok = child<QPushButton>(o.w, "cmdOk");
        clickWhileHeld(ok);
        if (QTest::currentTestFailed())
            return;
        const QStringList shown = scriptedDialogs().messages();
        QVERIFY2(shown.size() == 1 && shown.first().contains(kBusy) && !shown.first().contains(kNoTables),
                 qPrintable(shown.join(QLatin1Char('|'))));

        // Free again: the report runs without a word.
        scriptedDialogs().clear();
        userAction([&] { ok->click(); });
        QCOMPARE(scriptedDialogs().messages(), QStringList());
    }

    // A report that met a held table keeps its long bound no longer than its own run: a window's
    // read slower than a window's bound, in the next action on the same connection, is stopped
    // by the server at that bound and told as such, not waited for until the link is taken for
    // lost and opened again. The window's bound is shortened here (25 s to 2 s) so that the slow
    // read takes seconds; the wait for the server's answer stays the program's own, far longer.
    void aReportsBoundEndsWithTheReport_data() { heldTableIsToldBusy_data(); }
    void aReportsBoundEndsWithTheReport()
    {
        QFETCH(bool, total);
        if (!fxtest::isPostgres())
            QSKIP("SQLite holds a window's statement to no time on the server");
        constexpr int kWindowBoundMs = 2000;
        setStatementWait(kWindowBoundMs);
        QVERIFY(reopenConnection(QLatin1String(kDataConnection)));
        MdiWindow<QWidget> o(total ? static_cast<QWidget *>(new frmQueryActiveTotal) : new frmActiveQuery);
        prepare(o.w, total, QStringLiteral("01"));
        if (QTest::currentTestFailed())
            return;
        auto *ok = child<QPushButton>(o.w, "cmdOk");
        clickWhileHeld(ok);
        if (QTest::currentTestFailed())
            return;
        QStringList shown = scriptedDialogs().messages();
        QVERIFY2(shown.size() == 1 && shown.first().contains(kBusy), qPrintable(shown.join(QLatin1Char('|'))));

        const QSqlDatabase db = dataConnection();
        const quint64 opening = connectionOpening(db);
        scriptedDialogs().clear();
        RecordSet slow;
        userAction([&] {
            slow = RecordSet::query(db, QStringLiteral("SELECT pg_sleep(%1)").arg(deadline::kLongStatementMs / 1000));
            if (!slow.ok())
                showListFailure(slow.error());
        });
        QVERIFY(!slow.ok());
        // Stopped by the server's statement timeout, before the wait for its answer cut the link:
        // the server's own cancel, and the same connection, not opened again.
        QCOMPARE(slow.error().nativeErrorCode(), QStringLiteral("57014"));
        QVERIFY2(slow.error().databaseText().contains(QLatin1String("statement timeout")), qPrintable(slow.errorText()));
        QCOMPARE(int(dbFailureKind(slow.error())), int(DbFailureKind::Other));
        QCOMPARE(connectionOpening(db), opening);
        shown = scriptedDialogs().messages();
        QVERIFY2(shown.size() == 1 && shown.first().contains(QLatin1String("statement timeout"))
                     && !shown.first().contains(lostFailureText()) && !shown.first().contains(reconnectedFailureText()),
                 qPrintable(shown.join(QLatin1Char('|'))));
        // The same connection runs a window's read as before.
        QVERIFY(RecordSet::query(db, QStringLiteral("SELECT 1")).ok());
    }

    // The type's fields held while the type is chosen: told once in the busy words, nothing
    // offered to run without them; 刷新列表 (or the next activation) reads them again, and the
    // report then runs with the type's own columns.
    void heldFieldsAreToldAndReadAgain_data()
    {
        QTest::addColumn<bool>("total");
        QTest::addColumn<bool>("realLock");
        QTest::addColumn<bool>("byActivation");
        QTest::newRow("展会活动查询, held, 刷新列表") << false << true << false;
        QTest::newRow("展会活动查询, seam, activation") << false << false << true;
        QTest::newRow("展会综合报表, held, 刷新列表") << true << true << false;
        QTest::newRow("展会综合报表, seam, activation") << true << false << true;
    }
    void heldFieldsAreToldAndReadAgain()
    {
        using namespace heldreads;
        QFETCH(bool, total);
        QFETCH(bool, realLock);
        QFETCH(bool, byActivation);
        MdiWindow<QWidget> o(total ? static_cast<QWidget *>(new frmQueryActiveTotal) : new frmActiveQuery);
        WindowDriver d(o.w);
        auto *out = child<OutputFieldGrid>(o.w, "gridOut");
        auto *order = child<QComboBox>(o.w, "cboOrder");
        fxtest::endAction();
        scriptedDialogs().clear();
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        QVERIFY(failNextReads(other, realLock, QStringLiteral("ActiveDef")));
        userAction([&] { d.choose(QStringLiteral("cboActiveClass"), QStringLiteral("展位")); });
        QVERIFY2(toldBusyOnce(), qPrintable(told()));
        QCOMPARE(out->fieldCount(), 0);
        QCOMPARE(order->count(), 0);
        QVERIFY(!readstate::unread(o.w).isEmpty());
        endFailure(other);
        const auto captions = [out] {
            QStringList c;
            for (const OutputField &f : out->fields())
                c << f.caption;
            return c;
        };
        if (byActivation) {
            userAction([&] { o.activate(); });
            QCOMPARE(told(), QString());
        } else {
            // Read again first; the sort column is then to be chosen again.
            userAction([&] { d.click(QStringLiteral("cmdOk")); });
            QCOMPARE(told(), QStringLiteral("必须选择一个排序对象"));
        }
        QVERIFY(readstate::unread(o.w).isEmpty());
        QVERIFY2(captions().contains(QStringLiteral("面积")), qPrintable(captions().join(QLatin1Char('|'))));
        fxtest::endAction();
        scriptedDialogs().clear();
        order->setCurrentIndex(0);
        userAction([&] { d.click(QStringLiteral("cmdOk")); });
        QCOMPARE(told(), QString());
    }
};

FX_TEST_MAIN(tst_reportbusy)
#include "tst_reportbusy.moc"
