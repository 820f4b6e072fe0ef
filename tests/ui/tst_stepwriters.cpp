// The writers that used to go around the write step: each command of a session whose operator
// was deleted, or given another code, on another workstation is refused in Chinese and writes
// nothing.
#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/SecondWorkstation.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"
#include "reports/tst_reportfixture.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "core/WriteStep.h"
#include "fairs/FieldDefWindow.h"
#include "fairs/GeneratedTables.h"
#include "fairs/frmFairdex.h"
#include "invitations/frmDelBatch.h"
#include "reports/OutputFieldGrid.h"
#include "reports/frmQueryActiveTotal.h"
#include "reports/frmSelect.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

using fxtest::child;

// Returns the first column of the first row as an int, which is how the batch deletion's stored
// state counts Invite rows.
int count(const QString &sql)
{
    return RecordSet::query(dataConnection(), sql).value(0, 0).toInt();
}

// Returns the first cell as text. The stored lambdas build one cell by SQL concatenation, so a
// single string comparison covers a count and a name together.
QString text(const QString &sql)
{
    return RecordSet::query(dataConnection(), sql).value(0, 0).toString();
}

// What a command stores when it is let through: the rows it would change, read before and after.
using Stored = std::function<QString()>;

} // namespace

class TestStepWriters : public DbTestCase
{
    Q_OBJECT

    // The rows of every writer, with the session's operator row marked as sign-in marks it.
    void seed()
    {
        rfx::filledAndSignedIn();
        // The stamp is set before the row is read for the session, so the session holds exactly
        // what the table holds. Only the other workstation's later delete or recode makes them
        // differ.
        QVERIFY(fxtest::runSql(QStringLiteral("UPDATE Operator SET OperatorStamp = 'first' WHERE OperatorID = '01'")));
        // The session takes the operator row as read back after stamping. sessionop::known() must
        // then hold, or the refusals below would have another cause.
        sessionop::signedIn(RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM Operator WHERE OperatorID = '01'")));
        QVERIFY(sessionop::known());
        // Gives the batch deletion one invitation of fair 0001 to remove. Its stored state counts
        // every Invite row.
        QVERIFY(fxtest::runSql(QStringLiteral("INSERT INTO Invite (InviteID, CompanyID, InviteDate, FairID) "
                                              "VALUES ('0000000091', '0000000001', '2026-05-01', '0001')")));
        // Every company gets FairNo 7 and ReturnStatus 5. The count's stored state is their two
        // sums, so any reset of either column changes the text.
        QVERIFY(fxtest::runSql(QStringLiteral("UPDATE Company SET FairNo = 7, ReturnStatus = 5")));
        // A definition code that is no number would stop the next code being proposed.
        QVERIFY(fxtest::runSql(QStringLiteral("DELETE FROM ActiveDef WHERE FieldCode = 'X1'")));
        // Class 07 with one numeric definition 0901 gives the field window a row to rename or
        // delete and a table to make.
        QVERIFY(fxtest::runSql(QStringLiteral("INSERT INTO ActiveClass (ActiveClassID, ActiveClassName) VALUES ('07', '礼品')")));
        QVERIFY(fxtest::runSql(QStringLiteral("INSERT INTO ActiveDef (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, AllowNull) "
                                              "VALUES ('07', '0901', '面积', '数字', 0, TRUE)")));
    }

    // The field definitions of type 07 in their window, its table made when asked.
    static std::unique_ptr<MdiWindow<FieldDefWindow>> fieldWindow(bool withTable)
    {
        // Makes the detail table of class 07 first. A failure returns nullptr, which the caller
        // stops on with QVERIFY.
        if (withTable && !GeneratedTables::generate(dataConnection(), GeneratedTables::Kind::Detail, QStringLiteral("07")).ok())
            return nullptr;
        auto o = std::make_unique<MdiWindow<FieldDefWindow>>(new frmActive, QSize(1000, 700));
        o->w->chooseType(QStringLiteral("07"));
        return o;
    }

private slots:
    // Globals and the remembered session are cleared before the base init, so no sign-in from an
    // earlier data row carries over. seed() signs in anew.
    void init()
    {
        resetGlobals();
        sessionop::forget();
        DbTestCase::init();
    }
    void cleanup()
    {
        // Shared dialogs such as the frmSelect returned by existing() are closed before the base
        // cleanup, so the next row does not find one still open.
        rfx::closeSharedDialogs();
        DbTestCase::cleanup();
    }

    // Nine writers times two operator changes gives 18 rows. told is the refusal text expected for
    // that change.
    void refusedForAnOperatorGone_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("told");
        const QStringList writers{"批量删除", "保存报表", "删除报表", "更改会标", "新增字段", "修改字段", "删除字段", "生成基本表", "单位条件的计数"};
        for (const QString &writer : writers) {
            QTest::newRow(qPrintable(writer + QStringLiteral(", deleted")))
                << writer << QStringLiteral("DELETE FROM Operator WHERE OperatorID = '01'") << WriteStep::kOperatorGone;
            QTest::newRow(qPrintable(writer + QStringLiteral(", given another code")))
                << writer << QStringLiteral("UPDATE Operator SET OperatorID = '09' WHERE OperatorID = '01'")
                << WriteStep::kOperatorRecoded;
        }
    }
    void refusedForAnOperatorGone()
    {
        QFETCH(QString, writer);
        QFETCH(QString, change);
        QFETCH(QString, told);
        seed();
        // seed() uses QVERIFY, which only leaves seed itself, so its failure has to be checked
        // here.
        if (QTest::currentTestFailed())
            return;
        // The directory lives until the end of the test, so the logo file is still there when the
        // command opens it.
        QTemporaryDir dir;
        Stored stored;
        std::function<void()> command;
        // These owners are declared before the command lambdas that capture them by reference, so
        // they stay alive while command runs.
        std::unique_ptr<MdiWindow<FieldDefWindow>> fields;
        std::unique_ptr<MdiWindow<frmQueryActiveTotal>> report;
        std::unique_ptr<frmFairdex> fair;
        std::unique_ptr<frmDelBatch> batch;

        if (writer == QStringLiteral("批量删除")) {
            batch = std::make_unique<frmDelBatch>(nullptr);
            stored = [] { return QString::number(count(QStringLiteral("SELECT count(*) FROM Invite"))); };
            command = [&] { WindowDriver(batch.get()).click(QStringLiteral("cmdOk")); };
        } else if (writer == QStringLiteral("保存报表") || writer == QStringLiteral("删除报表")) {
            // Deleting needs a saved report. It is named 旧报表 so the grid row can be clicked by
            // that text.
            if (writer == QStringLiteral("删除报表"))
                QVERIFY(fxtest::runSql(QStringLiteral("INSERT INTO queryreport (reportname, reportstring, reportcolumns) "
                                                      "VALUES ('旧报表', 'SELECT 1', '')")));
            report = std::make_unique<MdiWindow<frmQueryActiveTotal>>();
            frmQueryActiveTotal *w = report->w;
            // Class 01 is chosen, and activeClassChosen is called directly so the output grids are
            // filled for it.
            auto *types = child<QComboBox>(w, "cboActiveClass");
            types->setCurrentIndex(types->findData(QStringLiteral("01")));
            w->activeClassChosen(types->currentIndex());
            auto *order = child<QComboBox>(w, "cboOrder");
            order->setCurrentIndex(order->findText(QStringLiteral("活动明细代码")));
            // In both output grids, only the field captioned 活动明细代码 is ticked, which gives the
            // save exactly one output column.
            for (const char *name : {"gridOut", "gridOut1"}) {
                auto *g = child<OutputFieldGrid>(w, name);
                for (int r = 0; r < g->fields().size(); ++r)
                    g->setTicked(r, g->fields().at(r).caption == QStringLiteral("活动明细代码"));
            }
            // Yields count and first name, e.g. "0:" before a save and "1:旧报表" before a delete. A
            // refused command leaves either unchanged.
            stored = [] { return text(QStringLiteral("SELECT count(*) || ':' || coalesce(min(reportname), '') FROM queryreport")); };
            command = [&, w] {
                WindowDriver d(w);
                if (writer == QStringLiteral("保存报表")) {
                    d.type(QStringLiteral("TxtRepoName"), QStringLiteral("新报表"));
                    d.click(QStringLiteral("Command1"));
                } else {
                    d.clickRow(QStringLiteral("gridReport"), QStringLiteral("旧报表"));
                    d.click(QStringLiteral("Command2"));
                }
            };
        } else if (writer == QStringLiteral("更改会标")) {
            const QString file = dir.filePath(QStringLiteral("logo.bmp"));
            QFile f(file);
            // A 70000-byte file of 'x' serves as the new fair mark. The stored state is the stored
            // mark's length, or -1 when FairMark is null.
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(70000, 'x')) == 70000);
            f.close();
            fair = std::make_unique<frmFairdex>();
            // Queued before the click, so the command's open-file dialog returns this path.
            scriptedDialogs().files.enqueue(file);
            stored = [] { return text(QStringLiteral("SELECT coalesce(length(FairMark), -1) FROM FairInfo WHERE FairID = '0001'")); };
            command = [&] { WindowDriver(fair.get()).click(QStringLiteral("cmdUpdateImage")); };
        } else if (writer == QStringLiteral("单位条件的计数")) {
            stored = [] { return text(QStringLiteral("SELECT sum(FairNo) || '/' || sum(ReturnStatus) FROM Company")); };
            command = [] {
                // Posted with zero delay, so it runs once showFor has shown the select window and
                // cancels it. The count then either stops at the refusal or ends.
                QTimer::singleShot(0, [] {
                    if (frmSelect::existing() && frmSelect::existing()->isVisible())
                        WindowDriver(frmSelect::existing()).click(QStringLiteral("cmdCancel"));
                });
                frmSelect::showFor(nullptr, QStringLiteral("01"), [](const QString &) {});
            };
        } else {
            // 修改字段 runs with no generated table; every other field writer starts with TableA07
            // made.
            fields = fieldWindow(writer != QStringLiteral("修改字段"));
            QVERIFY(fields);
            FieldDefWindow *w = fields->w;
            // Combines the definitions of class 07 (count and first name) with the columns of
            // TableA07, or "no table". Adding, renaming, deleting or remaking the table therefore
            // each change the text.
            stored = [] {
                const bool made = GeneratedTables::exists(dataConnection(), GeneratedTables::Kind::Detail, QStringLiteral("07")).exists;
                QString columns;
                if (made)
                    columns = RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM TableA07 WHERE 1 = 0")).columns().join(',');
                return text(QStringLiteral("SELECT count(*) || ':' || min(FieldName) FROM ActiveDef WHERE ActiveClassID = '07'"))
                    + QLatin1Char('|') + (made ? columns : QStringLiteral("no table"));
            };
            if (writer == QStringLiteral("生成基本表")) {
                // The empty table would be made again with the column of a definition added since.
                QVERIFY(fxtest::runSql(QStringLiteral("INSERT INTO ActiveDef (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, AllowNull) "
                                                      "VALUES ('07', '0902', '高度', '数字', 0, TRUE)")));
            }
            // Answers Yes to the deletion's confirmation, so only the operator check can stop it.
            if (writer == QStringLiteral("删除字段"))
                scriptedDialogs().answers.enqueue(MsgResult::Yes);
            command = [&, w] {
                WindowDriver d(w);
                if (writer == QStringLiteral("新增字段")) {
                    d.clickToolbar(QStringLiteral("new"));
                    d.type(QStringLiteral("txtFieldName"), QStringLiteral("展馆号"));
                    d.choose(QStringLiteral("cboDataType"), QStringLiteral("数字"));
                    d.clickToolbar(QStringLiteral("save"));
                } else if (writer == QStringLiteral("修改字段")) {
                    d.type(QStringLiteral("txtFieldName"), QStringLiteral("展位面积"));
                    d.clickToolbar(QStringLiteral("save"));
                } else if (writer == QStringLiteral("删除字段")) {
                    d.clickToolbar(QStringLiteral("delete"));
                } else {
                    d.click(QStringLiteral("cmdCreate"));
                }
            };
        }
        // Any failure recorded while setting up ends the row here, before the state is read.
        if (QTest::currentTestFailed())
            return;
        // Read while the operator row is still as signed in.
        const QString before = stored();
        // Messages shown during setup are dropped, so only the command's messages are checked.
        scriptedDialogs().calls.clear();

        // The change goes through a separate connection on the same database, as another
        // workstation's edit would.
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        QVERIFY2(other.exec(change), qPrintable(change));
        fxtest::userAction(command);

        // All messages are joined with '|', so one contains() finds the refusal wherever it came.
        const QString shown = scriptedDialogs().messages().join(QLatin1Char('|'));
        // With the row deleted or recoded, the administrator check finds no matching operator and
        // refuses first, with its own text instead of told.
        if (writer == QStringLiteral("删除报表")) // the administrator's own row is read first
            QVERIFY2(shown.contains(QStringLiteral("只有管理员权限！")), qPrintable(shown));
        else
            QVERIFY2(shown.contains(told), qPrintable(shown));
        // The refused command must leave the rows exactly as read before the change.
        QCOMPARE(stored(), before);
        // The batch dialog must not close as accepted after a refusal.
        if (batch)
            QVERIFY(batch->result() != int(QDialog::Accepted));
    }
};

FX_TEST_MAIN(TestStepWriters)
#include "tst_stepwriters.moc"
