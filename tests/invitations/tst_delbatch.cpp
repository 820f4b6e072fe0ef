/*
 * Tests the batch delete of invitation letters, reached from the invitation window's toolbar. Each
 * test starts from a fresh database with one fair, one company, one participation and five letters
 * that differ in fair, letter date and reply. The test then works the modal dialog from a
 * zero-delay timer that runs while the dialog is up. Afterwards it reads which letter numbers
 * remain and checks that the window's grid was listed again. It also checks that participations
 * survive and that a failing delete is reported while the dialog stays open.
 */
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/MdiWindow.h"
#include "support/WindowDriver.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "invitations/frmDelBatch.h"
#include "invitations/frmInvite.h"
#include "ui/DateBox.h"
#include "ui/GridModel.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

namespace {
using fxtest::runSql;

// Gives the remaining letter numbers as plain integers in number order, joined by commas:
// '0000000002' and '0000000004' give "2,4", and an empty table gives an empty string.
QString left()
{
    const RecordSet rs = RecordSet::query(dataConnection(), "SELECT inviteid FROM invite ORDER BY inviteid");
    QStringList out;
    for (int r = 0; r < rs.count(); ++r)
        out << QString::number(rs.text(r, "inviteid").toInt());
    return out.join(QLatin1Char(','));
}
} // namespace

class TestDelBatch : public DbTestCase
{
    Q_OBJECT

    // Opens the dialog from the window's toolbar and lets `steps` work it while it is shown.
    static bool drive(frmInvite &w, const std::function<void(frmDelBatch *)> &steps)
    {
        bool shown = false;
        // The timer fires only once the dialog's own event loop is running inside runCommand, so
        // the active modal widget is the dialog. If no dialog opened, shown stays false and the
        // caller's QVERIFY fails.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<frmDelBatch *>(QApplication::activeModalWidget());
            shown = d != nullptr;
            if (d)
                steps(d);
        });
        // runCommand returns only after the dialog is gone, so every `steps` ends by clicking OK
        // or Cancel.
        w.runCommand("delbatch");
        return shown;
    }

private slots:
    void init()
    {
        QVERIFY(freshDb(true));
        // The login fair and business date: the dialog's dates start at this day, and every
        // expectation in ranges_data is counted from it.
        gFairID = "0001";
        gLoginDate = QDate(2026, 3, 10);
        const QStringList sql = {
            "INSERT INTO fairinfo (fairid, fairname) VALUES ('0001', '春季展')",
            "INSERT INTO company (companyid, companyname) VALUES ('0000000001', '甲公司')",
            "INSERT INTO faircompany (faircompanyid, fairid, companyid) VALUES ('00000000010001', '0001', '0000000001')",
            // 1: unanswered today; 2: answered yes today; 3: another fair's, unanswered today;
            // 4: unanswered the day after; 5: answered no the day before.
            "INSERT INTO invite (inviteid, companyid, invitedate, fairid) VALUES ('0000000001', '0000000001', '2026-03-10', '0001')",
            "INSERT INTO invite (inviteid, companyid, invitedate, returndate, isjoin, fairid) VALUES ('0000000002', '0000000001', '2026-03-10', '2026-03-12', 1, '0001')",
            "INSERT INTO invite (inviteid, companyid, invitedate, fairid) VALUES ('0000000003', '0000000001', '2026-03-10', '0002')",
            "INSERT INTO invite (inviteid, companyid, invitedate, fairid) VALUES ('0000000004', '0000000001', '2026-03-11', '0001')",
            "INSERT INTO invite (inviteid, companyid, invitedate, returndate, isjoin, fairid) VALUES ('0000000005', '0000000001', '2026-03-09', '2026-03-12', 0, '0001')",
        };
        QVERIFY(fxtest::runSql(sql));
    }
    void cleanup()
    {
        DbTestCase::cleanup();
        gFairID.clear();
    }

    void ranges_data()
    {
        QTest::addColumn<QDate>("begin");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("left");
        const QDate day(2026, 3, 10);
        // Invalid dates keep the dialog's default of 2026-03-10 for both ends. Letters 1, 2 and 3
        // carry that date. Unanswered-only takes 1 and 3 and leaves "2,4,5", so letter 3 goes
        // despite belonging to fair 0002.
        QTest::newRow("the business day, unanswered only") << QDate() << QDate() << false << "2,4,5";
        QTest::newRow("the business day, all") << QDate() << QDate() << true << "4,5";
        QTest::newRow("three days, unanswered only") << day.addDays(-1) << day.addDays(1) << false << "2,5";
        // From the 9th to the 11th with every letter takes all five. Start after end matches no
        // date, so nothing is deleted.
        QTest::newRow("three days, all") << day.addDays(-1) << day.addDays(1) << true << "";
        QTest::newRow("start after end") << day.addDays(1) << day.addDays(-1) << true << "1,2,3,4,5";
    }
    void ranges()
    {
        QFETCH(QDate, begin);
        QFETCH(QDate, end);
        QFETCH(bool, all);
        QFETCH(QString, left);
        frmInvite w;
        QCOMPARE(gridModel(w.findChild<QTableView *>("gridList"))->rowCount(), 0);
        bool startedAtBusinessDate = false;
        QVERIFY(drive(w, [&](frmDelBatch *d) {
            auto *b = d->findChild<NullableDateEdit *>("datBegin");
            auto *e = d->findChild<NullableDateEdit *>("datEnd");
            startedAtBusinessDate = b->text() == dateText(gLoginDate) && e->text() == dateText(gLoginDate)
                && d->findChild<QRadioButton *>("opt1")->isChecked();
            if (begin.isValid())
                b->setValue(begin);
            if (end.isValid())
                e->setValue(end);
            // opt1 deletes unanswered letters only, opt2 deletes every letter in the range, as the
            // rows above work out.
            d->findChild<QRadioButton *>(all ? "opt2" : "opt1")->setChecked(true);
            d->findChild<QPushButton *>("cmdOk")->click();
        }));
        QVERIFY(startedAtBusinessDate);
        QCOMPARE(::left(), left);
        QVERIFY(scriptedDialogs().calls.isEmpty());
        // The letters of the login fair are listed again; participations stay.
        int listed = 0;
        // The grid lists only fair 0001's letters, so letter 3 is not counted: "2,4,5" gives 3,
        // and "4,5" gives 2.
        for (const QString &id : left.split(','))
            listed += QStringList{"1", "2", "4", "5"}.contains(id) ? 1 : 0;
        QCOMPARE(gridModel(w.findChild<QTableView *>("gridList"))->rowCount(), listed);
        // The one participation row seeded in init must still be there after any delete.
        QCOMPARE(RecordSet::query(dataConnection(), "SELECT * FROM faircompany").count(), 1);
    }

    void cancelAndFailure()
    {
        frmInvite w;
        // Cancel after choosing "all" must delete nothing, even though the widest option is
        // selected.
        QVERIFY(drive(w, [](frmDelBatch *d) {
            d->findChild<QRadioButton *>("opt2")->setChecked(true);
            d->findChild<QPushButton *>("cmdCancel")->click();
        }));
        QCOMPARE(left(), QStringLiteral("1,2,3,4,5"));

        // A failing statement is reported and the dialog stays open.
        bool stayed = false;
        QVERIFY(drive(w, [&](frmDelBatch *d) {
            // Renaming the table makes the delete fail. It is renamed back before Cancel so that
            // left() can read the table again.
            QVERIFY(runSql("ALTER TABLE invite RENAME TO invite_gone"));
            d->findChild<QPushButton *>("cmdOk")->click();
            stayed = d->isVisible();
            QVERIFY(runSql("ALTER TABLE invite_gone RENAME TO invite"));
            d->findChild<QPushButton *>("cmdCancel")->click();
        }));
        QVERIFY(stayed);
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("操作失败，可能的原因是：")));
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
        QCOMPARE(left(), QStringLiteral("1,2,3,4,5"));
    }

    // A letter entered by hand and saved is unanswered: the batch delete of unanswered letters
    // takes it.
    void newLetterIsUnanswered()
    {
        MdiWindow<frmInvite> o;
        WindowDriver d(o.w);
        // An answered letter is shown before 新增, so the test covers a new letter saved after the
        // form held a reply date.
        d.clickCell(QStringLiteral("gridList"), 1, QStringLiteral("邀请函序号")); // an answered letter shown first
        QCOMPARE(d.cell(QStringLiteral("gridList"), 1, QStringLiteral("回函日期")), QStringLiteral("2026-03-12"));
        d.clickToolbar(QStringLiteral("新增"));
        d.mouseClick(QStringLiteral("cboCompanyID"));
        // Escape closes the company list if the click dropped it, so Ctrl+A and the typed text
        // reach the box itself.
        if (QWidget *popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
        d.press(Qt::Key_A, Qt::ControlModifier);
        d.typeText(QStringLiteral("甲"));
        d.press(Qt::Key_Return);
        d.clickToolbar(QStringLiteral("保存"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        // The saved letter takes the next number after 5.
        QCOMPARE(left(), QStringLiteral("1,2,3,4,5,6"));
        QVERIFY(drive(*o.w, [](frmDelBatch *d) {
            d->findChild<QRadioButton *>("opt1")->setChecked(true);
            d->findChild<QPushButton *>("cmdOk")->click();
        }));
        // With the default dates, unanswered-only takes letters 1 and 3 and the new letter 6. The
        // new letter is dated on the business date and has no reply.
        QCOMPARE(left(), QStringLiteral("2,4,5"));
    }
};

FX_TEST_MAIN(TestDelBatch)
#include "tst_delbatch.moc"
