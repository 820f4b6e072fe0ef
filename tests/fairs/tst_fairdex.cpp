/*
 * Qt Test cases that drive the fair-maintenance window frmFairdex against a database rebuilt
 * before each test. Tests seed rows with SQL, build the window (bare, or inside an MDI area with a
 * driver sending real clicks and keys), fire toolbar actions, then check widget text, the list
 * grid model, the recorded dialog calls and the rows stored afterwards. Dialogs never open:
 * scriptedDialogs records each message box or file dialog and answers from queued replies or file
 * names, so a test must enqueue an answer before the press that asks. failOn installs a trigger
 * that refuses a statement to force database errors.
 */
#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Pictures.h"
#include "core/Sql.h"
#include "fairs/GeneratedTables.h"
#include "fairs/frmFairdex.h"
#include "ui/EditableGrid.h"
#include "ui/FieldBinding.h"
#include "ui/GridModel.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>

namespace {
using fxtest::child;
using fxtest::runSql;

// Business date put into gLoginDate by init; the tests expect a new fair to fill all seven date
// editors with it and a saved fair to store it, e.g. as PartyDate.
const QDate kBusinessDate(2026, 3, 14);

QString fairCode(int n)
{
    // Zero-padded four-digit code in base 10, e.g. 7 gives "0007" and 12 gives "0012", the same
    // shape as the codes the window proposes.
    return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

// An empty name stores 展会 followed by n, e.g. addFair(2) stores 展会2, which movesUndoRefresh and
// activation expect to see in the name box.
void addFair(int n, const QString &name = {})
{
    // On failure QVERIFY records the failure and returns only from this helper, so the calling
    // test still runs on.
    QVERIFY(runSql(QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES (?, ?)"),
                   {fairCode(n), name.isEmpty() ? QStringLiteral("展会%1").arg(n) : name}));
}

int count(const QString &sql, const QVariantList &params = {})
{
    // Returns the number of rows the query yields, so callers pass SELECT * with a filter; a
    // COUNT(*) query would always give 1.
    return RecordSet::query(dataConnection(), sql, params).count();
}

// Makes the next statement of a kind on a table fail inside the database, on either engine.
void failOn(const QString &table, const QString &event)
{
    // PostgreSQL triggers need a separate function that raises; the other branch raises inline
    // with RAISE(ABORT, ...). Both use the text 'refused by test', which
    // deleteFairFailsOrIsDeclined looks for in the error box.
    if (fxtest::isPostgres()) {
        QVERIFY(runSql(QStringLiteral("CREATE FUNCTION fx_refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
                                      "'refused by test'; END $$ LANGUAGE plpgsql")));
        // event and table are pasted into the DDL, so event must be a trigger event such as
        // INSERT, UPDATE or DELETE; BEFORE ... FOR EACH ROW makes the statement fail before any
        // row changes.
        QVERIFY(runSql(QStringLiteral("CREATE TRIGGER fx_refuse BEFORE ") + event + QStringLiteral(" ON ") + table
                       + QStringLiteral(" FOR EACH ROW EXECUTE FUNCTION fx_refuse()")));
    } else {
        QVERIFY(runSql(QStringLiteral("CREATE TRIGGER fx_refuse BEFORE ") + event + QStringLiteral(" ON ") + table
                       + QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'refused by test'); END")));
    }
}

} // namespace

// QtTest runs the private slots in order, calls init before each one, and feeds each slot from the
// _data slot of the same name, once per row.
class TestFairdex : public DbTestCase
{
    Q_OBJECT

    static QLineEdit *box(QWidget *w, const QString &name) { return child<QLineEdit>(w, name); }
    // If the action is missing, QVERIFY2 reports the key and returns before trigger, so a wrong
    // key fails the test instead of dereferencing null. trigger() emits the action's signal
    // synchronously, as a click would.
    static void press(frmFairdex &w, const QString &key)
    {
        QAction *a = w.toolbarButton(key);
        QVERIFY2(a, qPrintable(key));
        a->trigger();
    }
    // Model behind the fair list grid; row order is the list order the tests check.
    static GridModel *list(frmFairdex &w) { return gridModel(w.listGrid()); }
    // Reads the seven date editors in a fixed order, so index 1 is always datEndDate, which
    // newFair checks after editing it.
    static QStringList dates(frmFairdex &w)
    {
        QStringList out;
        for (const char *name : {"datFairDate", "datEndDate", "datSetBegin", "datSetEnd", "datCancelBegin",
                                 "datCancelEnd", "datPartyDate"})
            out << child<NullableDateEdit>(&w, QLatin1String(name))->text();
        return out;
    }

private slots:
    // Runs before every test: a fresh database, reset globals, then the fixed login date, set
    // after the reset so every test starts from the same business date.
    void init()
    {
        QVERIFY(freshDb());
        resetGlobals();
        gLoginDate = kBusinessDate;
    }

    void layoutAndList()
    {
        QVERIFY(runSql(QStringLiteral("INSERT INTO SceneInfo (SceneID, SceneName) VALUES ('0001', '国展'), ('0002', '会展中心')")));
        // Rows are inserted with 0002 first, so finding 0001 in the edit box and in list row 0
        // shows the list is ordered by code rather than by insertion.
        QVERIFY(runSql(QStringLiteral("INSERT INTO FairInfo (FairID, FairName, SceneID, innerrent) VALUES ('0002', 'B', '0002', 0), ('0001', 'A', '0001', 1200.5)")));
        frmFairdex w;
        QCOMPARE(w.windowTitle(), QStringLiteral("展会信息管理"));
        auto *tabs = child<QTabWidget>(&w, QStringLiteral("SSTab1"));
        QCOMPARE(tabs->tabText(0), QStringLiteral("展会信息"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("组办信息"));
        QCOMPARE(w.listGrid()->property("caption").toString(), QStringLiteral("展会清单"));
        QStringList keys;
        // Only non-separator actions are collected, so keys holds action names without gaps and
        // its first four entries must be the navigation keys.
        for (QAction *a : child<QToolBar>(&w, QStringLiteral("Toolbar1"))->actions())
            if (!a->isSeparator())
                keys << a->objectName();
        QCOMPARE(keys.mid(0, 4), QStringList({"MoveFirst", "MovePrevious", "MoveNext", "MoveLast"}));
        QCOMPARE(w.toolbarButton(QStringLiteral("MoveLast"))->toolTip(), QStringLiteral("最后一条"));
        // The list in code order, code first and venue second; the first fair is shown.
        QCOMPARE(list(w)->rowCount(), 2);
        // Only the first three captions are checked: code, venue, fair name.
        QCOMPARE(list(w)->captions().mid(0, 3), QStringList({"代码", "主场馆", "展会名称"}));
        QCOMPARE(box(&w, QStringLiteral("txtFairID"))->text(), QStringLiteral("0001"));
        // The venue column stores the code and shows (and prints) the name; rents show as amounts.
        QCOMPARE(list(w)->cell(0, 1).toString(), QStringLiteral("0001"));
        // cell gives the stored venue code while cellText and the display role give the scene
        // name; row 1 is fair 0002, whose venue 0002 shows its own name.
        QCOMPARE(list(w)->cellText(0, 1), QStringLiteral("国展"));
        QCOMPARE(list(w)->index(1, 1).data().toString(), QStringLiteral("会展中心"));
        QCOMPARE(list(w)->cellText(0, QStringLiteral("室内单位租金")), QStringLiteral("1,200.50"));
        QCOMPARE(box(&w, QStringLiteral("txtinnerrent"))->text().toDouble(), 1200.5);
        auto *scene = child<QComboBox>(&w, QStringLiteral("cboSceneID"));
        QCOMPARE(scene->count(), 2);
        QCOMPARE(scene->currentText(), QStringLiteral("国展"));
        // Only the prefix is checked: field caption, then the key status.
        QVERIFY(box(&w, QStringLiteral("txtFairName"))->toolTip().startsWith(QStringLiteral("展会名称;非主键;")));
    }

    // Fairs present before "new" and the code expected: none gives 0001, fairs 0001 to 0012 give
    // 0013, one above the largest.
    void newFair_data()
    {
        QTest::addColumn<int>("existing");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("empty table") << 0 << "0001";
        QTest::newRow("after 0012") << 12 << "0013";
    }
    void newFair()
    {
        QFETCH(int, existing);
        QFETCH(QString, proposed);
        for (int i = 1; i <= existing; ++i)
            addFair(i);
        frmFairdex w;
        press(w, QStringLiteral("new"));
        QVERIFY(w.isAdding());
        QLineEdit *code = box(&w, QStringLiteral("txtFairID"));
        QCOMPARE(code->text(), proposed);
        QCOMPARE(box(&w, QStringLiteral("txtFairName"))->text(), QString());
        // All seven editors, e.g. ["2026-03-14", ...] if dateText uses that format, show the
        // business date.
        QCOMPARE(dates(w), QStringList(7, dateText(kBusinessDate)));
        // A second "new" while adding proposes nothing again and keeps what was typed.
        box(&w, QStringLiteral("txtFairName"))->setText(QStringLiteral("typed"));
        child<NullableDateEdit>(&w, QStringLiteral("datEndDate"))->setValue(QDate(2026, 5, 1));
        // A fair stored elsewhere at 0999 during adding; the second "new" must still show the
        // first proposal, so the code is not computed again at that press.
        runSql(QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES ('0999', 'elsewhere')"));
        press(w, QStringLiteral("new"));
        QCOMPARE(code->text(), proposed);
        QCOMPARE(box(&w, QStringLiteral("txtFairName"))->text(), QStringLiteral("typed"));
        QCOMPARE(dates(w).at(1), QStringLiteral("2026-05-01"));
        // No dialog at any point, including the second "new".
        QVERIFY(scriptedDialogs().calls.isEmpty());
    }

    // Four stages share one window and run in order: refused insert, stored insert, rename on
    // update, stale update.
    void saveFair()
    {
        addFair(1, QStringLiteral("春季展"));
        addFair(2, QStringLiteral("秋季展"));
        frmFairdex w;
        QLineEdit *name = box(&w, QStringLiteral("txtFairName"));
        // A name another fair has is refused on insert.
        press(w, QStringLiteral("new"));
        name->setText(QStringLiteral("秋季展"));
        // A name fair 0002 already has: one information box, the window stays adding and the table
        // still holds two rows.
        press(w, QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("展会姓名不可重复！或展会名称中出现不可识别的字符。"));
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Information);
        // Empty title; the comment says the dialog layer supplies the program's title.
        QCOMPARE(scriptedDialogs().last().title, QString()); // the program's title
        QVERIFY(w.isAdding());
        QCOMPARE(count(QStringLiteral("SELECT * FROM FairInfo")), 2);

        // Empty rents store 0, no venue stores '', a quote round-trips; the new fair is current.
        scriptedDialogs().clear();
        // Names with apostrophes check that quotes are stored as typed; the new code is 0003
        // because 0001 and 0002 exist.
        name->setText(QStringLiteral("O'Neil's 展"));
        box(&w, QStringLiteral("txtRemark"))->setText(QStringLiteral("it's"));
        press(w, QStringLiteral("save"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QVERIFY(!w.isAdding());
        const RecordSet rs = RecordSet::query(dataConnection(),
            QStringLiteral("SELECT FairName, Remark, innerrent, OuterRent, SceneID, FairDate, PartyDate FROM FairInfo WHERE FairID = '0003'"));
        QCOMPARE(rs.count(), 1);
        QCOMPARE(rs.text(0, QStringLiteral("FairName")), QStringLiteral("O'Neil's 展"));
        QCOMPARE(rs.text(0, QStringLiteral("Remark")), QStringLiteral("it's"));
        // Empty rent boxes are stored as 0, not NULL, and an unset venue as an empty string, not
        // NULL; each is checked both ways.
        QCOMPARE(rs.value(0, QStringLiteral("innerrent")).toDouble(), 0.0);
        QVERIFY(!rs.value(0, QStringLiteral("innerrent")).isNull());
        QCOMPARE(rs.value(0, QStringLiteral("OuterRent")).toDouble(), 0.0);
        QCOMPARE(rs.value(0, QStringLiteral("SceneID")).toString(), QString(""));
        QVERIFY(!rs.value(0, QStringLiteral("SceneID")).isNull());
        QCOMPARE(dateValue(rs.value(0, QStringLiteral("PartyDate"))), kBusinessDate);
        QCOMPARE(list(w)->rowCount(), 3);
        // The new fair is the third row (index 2) and becomes current.
        QCOMPARE(gridCurrentRow(w.listGrid()), 2);
        QCOMPARE(w.currentFairID(), QStringLiteral("0003"));

        // Renaming a fair to another fair's name is stored.
        press(w, QStringLiteral("MoveFirst"));
        name->setText(QStringLiteral("秋季展"));
        box(&w, QStringLiteral("txtinnerrent"))->setText(QStringLiteral("1200.5"));
        press(w, QStringLiteral("save"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(count(QStringLiteral("SELECT * FROM FairInfo WHERE FairName = ?"), {QStringLiteral("秋季展")}), 2);
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT innerrent FROM FairInfo WHERE FairID = '0001'"))
                     .value(0, 0).toDouble(), 1200.5);
        QCOMPARE(list(w)->cellText(0, QStringLiteral("展会名称")), QStringLiteral("秋季展"));

        // An update of a fair deleted at another workstation is reported, not shown as stored.
        QVERIFY(runSql(QStringLiteral("DELETE FROM FairInfo WHERE FairID = '0001'")));
        name->setText(QStringLiteral("gone"));
        press(w, QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QCOMPARE(scriptedDialogs().last().text, RecordWindow::kStaleRecordText);
        QCOMPARE(count(QStringLiteral("SELECT * FROM FairInfo WHERE FairName = 'gone'")), 0);
    }

    // Each row: statements run before the window opens, and the expected refusal; an empty refusal
    // means delete is allowed after a Yes. Rows reference fair 0001, the one current when the
    // window opens.
    void deleteFair_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("refusal");
        const QString invite = QStringLiteral("INSERT INTO Invite (InviteID, CompanyID, FairID) VALUES ('0000000001', '0000000001', '0001')");
        const QString organiser = QStringLiteral("INSERT INTO manageinfo (FairID, CompanyID) VALUES ('0001', '0000000001')");
        QTest::newRow("invitation") << QStringList{invite} << "已有邀请函信息、不能删除!";
        QTest::newRow("organiser") << QStringList{organiser} << "已有组办信息、不能删除!";
        QTest::newRow("receipt") << QStringList{"INSERT INTO Receive (ReceiveID, CompanyID, FairID) VALUES ('000000000100010001', '0000000001', '0001')"}
                                 << "已有收款单、不能删除!";
        QTest::newRow("visit") << QStringList{"INSERT INTO personal (FairID, PeopleID) VALUES ('0001', '0000000001')"}
                               << "已有人员参观信息、不能删除!";
        QTest::newRow("sample") << QStringList{"INSERT INTO SampleInfo (SampleID, CompanyID, FairID) VALUES ('0000000001', '0000000001', '0001')"}
                                << "已有展品信息、不能删除!";
        QTest::newRow("participant") << QStringList{"INSERT INTO faircompany (FairCompanyID, CompanyID, FairID) VALUES ('00000000010001', '0000000001', '0001')"}
                                     << "已有参展活动、不能删除!";
        // The organiser row is inserted first, yet the expected text puts the invitation reason
        // first, so the order of reasons comes from the window, not from the insert order.
        QTest::newRow("invitation and organiser") << QStringList{organiser, invite}
                                                  << "已有邀请函信息、已有组办信息、不能删除!";
        // The same organiser row with its fair changed to 0002: another fair's rows do not block
        // deleting 0001.
        QTest::newRow("another fair's rows") << QStringList{QString(organiser).replace("'0001'", "'0002'")} << QString();
        // Resources are no reason: the fair goes, its resources stay where they are.
        QTest::newRow("resources only") << QStringList{"resources"} << QString();
    }
    void deleteFair()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, refusal);
        addFair(1);
        addFair(2);
        // Computed for every row because the final check for the marker case queries this table.
        const QString resources = GeneratedTables::tableName(GeneratedTables::Kind::Resource, QStringLiteral("01"));
        for (const QString &sql : rows) {
            if (sql != QLatin1String("resources")) {
                QVERIFY(runSql(sql));
                continue;
            }
            // Adds class 01, generates its resource table and stores one resource of fair 0001
            // there.
            QVERIFY(runSql(QStringLiteral("INSERT INTO ActiveClass (ActiveClassID, ActiveClassName) VALUES ('01', '展位')")));
            QVERIFY(GeneratedTables::generate(dataConnection(), GeneratedTables::Kind::Resource, QStringLiteral("01")).ok());
            QVERIFY(runSql(QStringLiteral("INSERT INTO ") + resources
                           + QStringLiteral(" (FairID, ResourceID, ResourceName) VALUES ('0001', 'A01', '展位一')")));
        }
        frmFairdex w;
        QCOMPARE(w.currentFairID(), QStringLiteral("0001"));
        // Yes is queued only when the delete should go ahead; a refusal must show its warning
        // without asking, which the single call below proves.
        if (refusal.isEmpty())
            scriptedDialogs().answers.enqueue(MsgResult::Yes);
        press(w, QStringLiteral("delete"));
        if (!refusal.isEmpty()) {
            QCOMPARE(scriptedDialogs().calls.size(), 1); // refused before any question
            QCOMPARE(scriptedDialogs().last().text, refusal);
            // The refusal title has a trailing space, unlike the confirmation title "提示" checked
            // below.
            QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示 "));
            QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
            QCOMPARE(count(QStringLiteral("SELECT * FROM FairInfo")), 2);
            QCOMPARE(list(w)->rowCount(), 2);
            return;
        }
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("真的要删除当前数据？"));
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Question);
        QCOMPARE(count(QStringLiteral("SELECT * FROM FairInfo")), 1);
        QCOMPARE(list(w)->rowCount(), 1);
        // After the first fair goes, the next one, 0002, fills the edit area.
        QCOMPARE(box(&w, QStringLiteral("txtFairID"))->text(), QStringLiteral("0002"));
        // The deleted fair's resource row is still in the generated table.
        if (rows.contains(QStringLiteral("resources")))
            QCOMPARE(count(QStringLiteral("SELECT * FROM ") + resources + QStringLiteral(" WHERE FairID = '0001'")), 1);
    }

    // A deleted fair leaves its resources where they are; its code is never proposed to a new
    // fair again, so the new one does not show them as its own (the same for the fair of the
    // largest code and for one below it).
    void newFairAfterDeletedFairShowsNoOldResources_data()
    {
        // Deleting 0003 of fairs 0001 to 0003 must propose 0004, not reuse 0003; deleting 0002
        // while resources also carry code 0005 must propose 0006, past every code still in the
        // resource table.
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("the largest code") << 3 << "0004";
        QTest::newRow("a fair below the largest, old resources above every fair") << 2 << "0006";
    }
    void newFairAfterDeletedFairShowsNoOldResources()
    {
        QFETCH(int, deleted);
        QFETCH(QString, proposed);
        for (int i = 1; i <= 3; ++i)
            addFair(i);
        QVERIFY(runSql(QStringLiteral("INSERT INTO ActiveClass (ActiveClassID, ActiveClassName) VALUES ('01', '展位')")));
        QVERIFY(GeneratedTables::generate(dataConnection(), GeneratedTables::Kind::Resource, QStringLiteral("01")).ok());
        const QString resources = GeneratedTables::tableName(GeneratedTables::Kind::Resource, QStringLiteral("01"));
        // Resource row of the fair about to be deleted; it stays after the delete.
        QVERIFY(runSql(QStringLiteral("INSERT INTO ") + resources
                       + QStringLiteral(" (FairID, ResourceID, ResourceName, Price) VALUES (?, 'Z01', '展位Z1', 500)"),
                       {fairCode(deleted)}));
        if (deleted == 2) // rows left by a fair deleted long ago, above every fair there is
            QVERIFY(runSql(QStringLiteral("INSERT INTO ") + resources
                           + QStringLiteral(" (FairID, ResourceID, ResourceName) VALUES ('0005', 'Z02', '展位Z2')")));
        // Runs inside an MDI area; WindowDriver clicks toolbar buttons by caption and types
        // through key events rather than calling press.
        MdiWindow<frmFairdex> o;
        WindowDriver d(o.w);
        // Rows are zero-based, so deleted 3 selects row 2, fair 0003.
        setGridCurrentRow(o.w->listGrid(), deleted - 1);
        QCOMPARE(o.w->currentFairID(), fairCode(deleted));
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        d.clickToolbar(QStringLiteral("删除"));
        QCOMPARE(count(QStringLiteral("SELECT * FROM FairInfo WHERE FairID = ?"), {fairCode(deleted)}), 0);
        scriptedDialogs().clear();

        // 新增 is the "new" button's caption; 删除 above and 保存 below are delete and save.
        d.clickToolbar(QStringLiteral("新增"));
        QCOMPARE(box(o.w, QStringLiteral("txtFairID"))->text(), proposed);
        d.mouseClick(QStringLiteral("txtFairName"));
        d.typeText(QStringLiteral("新展会"));
        d.clickToolbar(QStringLiteral("保存"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(count(QStringLiteral("SELECT * FROM FairInfo WHERE FairID = ?"), {proposed}), 1);
        // The new fair's code has no resource rows, so it shows none from the deleted fair.
        QCOMPARE(count(QStringLiteral("SELECT * FROM ") + resources + QStringLiteral(" WHERE FairID = ?"), {proposed}), 0);
    }

    void deleteFairFailsOrIsDeclined()
    {
        for (int i = 1; i <= 3; ++i)
            addFair(i);
        frmFairdex w;
        // "No" keeps the fair.
        scriptedDialogs().answers.enqueue(MsgResult::No);
        press(w, QStringLiteral("delete"));
        QCOMPARE(count(QStringLiteral("SELECT * FROM FairInfo")), 3);
        // "delete" while a new fair is entered does nothing.
        press(w, QStringLiteral("new"));
        scriptedDialogs().clear();
        // No dialog at all, so no queued answer would be consumed and adding goes on until undo.
        press(w, QStringLiteral("delete"));
        QVERIFY(scriptedDialogs().calls.isEmpty());
        QVERIFY(w.isAdding());
        press(w, QStringLiteral("undo"));
        QVERIFY(!w.isAdding());
        // The last fair deleted: the new last one is shown.
        press(w, QStringLiteral("MoveLast"));
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        // Deleting the last fair, 0003, leaves 0002 current at row 1.
        press(w, QStringLiteral("delete"));
        QCOMPARE(box(&w, QStringLiteral("txtFairID"))->text(), QStringLiteral("0002"));
        QCOMPARE(gridCurrentRow(w.listGrid()), 1);
        // A DELETE the database refuses shows error box 041 and keeps the row.
        failOn(QStringLiteral("FairInfo"), QStringLiteral("DELETE"));
        scriptedDialogs().clear();
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        press(w, QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().calls.size(), 2);
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("错误"));
        QVERIFY2(scriptedDialogs().last().text.contains(QStringLiteral("错误提示：041")), qPrintable(scriptedDialogs().last().text));
        QVERIFY(scriptedDialogs().last().text.contains(QStringLiteral("refused by test")));
        QCOMPARE(list(w)->rowCount(), 2);
        QCOMPARE(count(QStringLiteral("SELECT * FROM FairInfo")), 2);
    }

    void movesUndoRefresh()
    {
        for (int i = 1; i <= 4; ++i)
            addFair(i);
        frmFairdex w;
        QLineEdit *code = box(&w, QStringLiteral("txtFairID"));
        QLineEdit *name = box(&w, QStringLiteral("txtFairName"));
        // Two MoveNext from 0001 reach 0003; MoveNext on the last row stays on 0004.
        press(w, QStringLiteral("MoveNext"));
        press(w, QStringLiteral("MoveNext"));
        QCOMPARE(code->text(), QStringLiteral("0003"));
        press(w, QStringLiteral("MovePrevious"));
        QCOMPARE(code->text(), QStringLiteral("0002"));
        press(w, QStringLiteral("MoveLast"));
        press(w, QStringLiteral("MoveNext"));
        QCOMPARE(code->text(), QStringLiteral("0004"));
        // A move onto the row already current shows it again, ending a new fair.
        press(w, QStringLiteral("MoveFirst"));
        name->setText(QStringLiteral("typed"));
        // A move onto the current row reloads it, dropping the typed name; the same move ends a
        // "new", showing 0001 again.
        press(w, QStringLiteral("MoveFirst"));
        QCOMPARE(name->text(), QStringLiteral("展会1"));
        press(w, QStringLiteral("new"));
        press(w, QStringLiteral("MoveFirst"));
        QVERIFY(!w.isAdding());
        QCOMPARE(code->text(), QStringLiteral("0001"));
        // Undo shows the current row again.
        press(w, QStringLiteral("MoveNext"));
        name->setText(QStringLiteral("typed"));
        // Undo reloads fair 0002 and drops the typed name.
        press(w, QStringLiteral("undo"));
        QCOMPARE(name->text(), QStringLiteral("展会2"));
        // Refresh reads rows stored elsewhere and keeps the position.
        QVERIFY(runSql(QStringLiteral("UPDATE FairInfo SET FairName = 'renamed' WHERE FairID = '0002'")));
        // Refresh while adding ends adding, keeps row index 1 and shows the name changed
        // elsewhere.
        press(w, QStringLiteral("new"));
        press(w, QStringLiteral("refresh"));
        QVERIFY(!w.isAdding());
        QCOMPARE(gridCurrentRow(w.listGrid()), 1);
        QCOMPARE(name->text(), QStringLiteral("renamed"));
        // Refresh after the last rows went elsewhere: the new last row.
        press(w, QStringLiteral("MoveLast"));
        // Codes compare as strings, so 0003 and 0004 go; the current row was the last, so refresh
        // falls back to the new last row, 0002.
        QVERIFY(runSql(QStringLiteral("DELETE FROM FairInfo WHERE FairID > '0002'")));
        press(w, QStringLiteral("refresh"));
        QCOMPARE(code->text(), QStringLiteral("0002"));
    }

    // Each case edits one organiser row of fair 0001 on the second tab and commits it with
    // "save" (or deletes it); `existing` rows are "fair|company|form".
    void organisers_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<int>("row");         // -1: a new row
        QTest::addColumn<QString>("company"); // empty: unchanged
        QTest::addColumn<QString>("form");    // empty: unchanged
        QTest::addColumn<QString>("action");  // "save", "save again", "delete", "fail"
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("stored"); // fair 0001's rows afterwards, "company|form|remark"
        QTest::addColumn<bool>("open");          // the row stays in edit

        const QString c1 = QStringLiteral("0000000001"), c2 = QStringLiteral("0000000002"), c3 = QStringLiteral("0000000003");
        QTest::newRow("first row") << QStringList() << -1 << c1 << "主办" << "save" << QString()
                                   << QStringList{c1 + "|主办|"} << false;
        // The same company on fair 0002 does not count as a duplicate for fair 0001.
        QTest::newRow("company of another fair") << QStringList{"0002|" + c1 + "|主办"} << -1 << c1 << "协办" << "save"
                                                 << QString() << QStringList{c1 + "|协办|"} << false;
        // Duplicates within one fair are refused with a box naming the company; the row stays open
        // and nothing new is stored.
        QTest::newRow("duplicate company") << QStringList{"0001|" + c1 + "|主办"} << -1 << c1 << "承办" << "save"
                                           << "单位 [甲公司] 已存在！" << QStringList{c1 + "|主办|"} << true;
        QTest::newRow("only the form changed") << QStringList{"0001|" + c1 + "|主办"} << 0 << QString() << "赞助" << "save"
                                               << QString() << QStringList{c1 + "|赞助|"} << false;
        QTest::newRow("company changed to a duplicate")
            << QStringList{"0001|" + c1 + "|主办", "0001|" + c2 + "|协办"} << 0 << c2 << QString() << "save"
            << "单位 [乙公司] 已存在！" << QStringList{c1 + "|主办|", c2 + "|协办|"} << true;
        // After changing the company to c3 and saving, a remark edit and a second save must update
        // that same row: one row c3|主办|again.
        QTest::newRow("company changed, saved, edited again")
            << QStringList{"0001|" + c1 + "|主办"} << 0 << c3 << QString() << "save again" << QString()
            << QStringList{c3 + "|主办|again"} << false;
        QTest::newRow("new row deleted before storing") << QStringList{"0001|" + c1 + "|主办"} << -1 << c2 << "协办"
                                                        << "delete" << QString() << QStringList{c1 + "|主办|"} << false;
        QTest::newRow("stored row deleted") << QStringList{"0001|" + c1 + "|主办", "0001|" + c2 + "|协办"} << 1 << QString()
                                            << QString() << "delete" << QString() << QStringList{c1 + "|主办|"} << false;
        // Failures caused by the trigger are titled 提示, while duplicate refusals are titled 错误;
        // the check below chooses the title by action.
        QTest::newRow("insert fails") << QStringList() << -1 << c1 << "主办" << "fail"
                                      << "提交没有取得成功，可能的原因是：" << QStringList() << true;
        QTest::newRow("update fails") << QStringList{"0001|" + c1 + "|主办"} << 0 << c2 << QString() << "fail"
                                      << "提交没有取得成功，可能的原因是：" << QStringList{c1 + "|主办|"} << true;
        // A new row without a company: nothing stored and the row stays open; the check below
        // expects an empty warning box.
        QTest::newRow("no company") << QStringList() << -1 << QString() << "主办" << "save" << QString()
                                    << QStringList() << true;
    }
    void organisers()
    {
        QFETCH(QStringList, existing);
        QFETCH(int, row);
        QFETCH(QString, company);
        QFETCH(QString, form);
        QFETCH(QString, action);
        QFETCH(QString, message);
        QFETCH(QStringList, stored);
        QFETCH(bool, open);
        addFair(1);
        addFair(2);
        QVERIFY(runSql(QStringLiteral("INSERT INTO Company (CompanyID, CompanyName) VALUES "
                                      "('0000000001', '甲公司'), ('0000000002', '乙公司'), ('0000000003', '丙公司')")));
        // Each entry "fair|company|form" becomes the three bound parameters.
        for (const QString &e : existing) {
            const QStringList p = e.split(QLatin1Char('|'));
            QVERIFY(runSql(QStringLiteral("INSERT INTO manageinfo (FairID, CompanyID, jointype) VALUES (?, ?, ?)"), {p[0], p[1], p[2]}));
        }
        frmFairdex w;
        // On the organiser tab the toolbar commands act on the detail grid rather than the fair.
        child<QTabWidget>(&w, QStringLiteral("SSTab1"))->setCurrentIndex(frmFairdex::OrganiserTab);
        auto *grid = child<EditableGrid>(&w, QStringLiteral("gridDetail"));
        // The grid holds only the rows of fair 0001, the current fair, so rows of 0002 are left
        // out of the expected count.
        QCOMPARE(grid->gridModel()->rowCount(),
                 int(std::count_if(existing.begin(), existing.end(), [](const QString &e) { return e.startsWith("0001|"); })));
        if (row < 0) {
            press(w, QStringLiteral("new"));
            // "new" adds a pending row; its index is where the cells are set.
            row = grid->pendingNewRow();
            QVERIFY(row >= 0);
        } else {
            setGridCurrentRow(grid, row);
        }
        if (!company.isEmpty())
            QVERIFY(grid->setCell(row, 0, company));
        if (!form.isEmpty())
            QVERIFY(grid->setCell(row, 1, form));
        if (action == QLatin1String("fail"))
            failOn(QStringLiteral("manageinfo"), grid->pendingNewRow() == row ? QStringLiteral("INSERT") : QStringLiteral("UPDATE"));
        if (action == QLatin1String("delete")) {
            scriptedDialogs().answers.enqueue(MsgResult::Yes);
            press(w, QStringLiteral("delete"));
            // value(0) yields a default entry when the list is empty, so the text check cannot
            // crash before the size check.
            QCOMPARE(scriptedDialogs().calls.value(0).text, QStringLiteral("真的要删除该记录？"));
            QCOMPARE(scriptedDialogs().calls.size(), 1);
        } else {
            press(w, QStringLiteral("save"));
        }
        if (action == QLatin1String("save again")) {
            QVERIFY(grid->setCell(row, 2, QStringLiteral("again")));
            press(w, QStringLiteral("save"));
        }
        // Picks out "no company": no message, not a delete, no company typed and the row still
        // pending. "only the form changed" also has no company, but row 0 is not pending, so it
        // goes to the next branch.
        if (message.isEmpty() && action != QLatin1String("delete") && company.isEmpty() && row == grid->pendingNewRow()) {
            // The row without a company: the empty warning box.
            QCOMPARE(scriptedDialogs().calls.size(), 1);
            QCOMPARE(scriptedDialogs().last().text, QString());
            QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
        } else if (message.isEmpty()) {
            // Delete cases skip this check because the confirmation already counted as a call.
            if (action != QLatin1String("delete"))
                QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        } else {
            QCOMPARE(scriptedDialogs().calls.size(), 1);
            QVERIFY2(scriptedDialogs().last().text.startsWith(message), qPrintable(scriptedDialogs().last().text));
            QCOMPARE(scriptedDialogs().last().title,
                     action == QLatin1String("fail") ? QStringLiteral("提示") : QStringLiteral("错误"));
        }
        QCOMPARE(grid->isOpen(), open);
        QStringList now;
        // Sorted by company so the joined strings compare in a fixed order.
        const RecordSet rs = RecordSet::query(dataConnection(),
            QStringLiteral("SELECT CompanyID, jointype, Remark FROM manageinfo WHERE FairID = '0001' ORDER BY CompanyID"));
        for (int r = 0; r < rs.count(); ++r)
            now << rs.text(r, QStringLiteral("CompanyID")) + QLatin1Char('|') + rs.text(r, QStringLiteral("jointype"))
                    + QLatin1Char('|') + rs.text(r, QStringLiteral("Remark"));
        QCOMPARE(now, stored);
        // Only when editing is over must the grid match the stored rows; an open row may still sit
        // in the grid unsaved.
        if (!open)
            QCOMPARE(grid->gridModel()->rowCount(), int(stored.size()));
    }

    // The organisers belong to the list's current fair, also while a new fair is entered; the
    // company cell shows the name and the grid's commands follow the open tab.
    void organisersFollowTheList()
    {
        // Fair 0001 has no organisers and fair 0002 has one, so moving between them shows whether
        // the grid follows the list.
        addFair(1);
        addFair(2);
        QVERIFY(runSql(QStringLiteral("INSERT INTO Company (CompanyID, CompanyName) VALUES ('0000000001', '甲公司')")));
        QVERIFY(runSql(QStringLiteral("INSERT INTO manageinfo (FairID, CompanyID, jointype) VALUES ('0002', '0000000001', '主办')")));
        frmFairdex w;
        auto *grid = child<EditableGrid>(&w, QStringLiteral("gridDetail"));
        QCOMPARE(grid->gridModel()->rowCount(), 0);
        press(w, QStringLiteral("MoveNext"));
        QCOMPARE(grid->gridModel()->rowCount(), 1);
        // The edit role holds the company code while the column's delegate displays the company
        // name.
        QCOMPARE(grid->model()->index(0, 0).data(Qt::EditRole).toString(), QStringLiteral("0000000001"));
        QCOMPARE(static_cast<QStyledItemDelegate *>(grid->itemDelegateForColumn(0))->displayText(grid->model()->index(0, 0).data(), QLocale()),
                 QStringLiteral("甲公司"));
        // "new" on the fair tab: the organisers stay those of the list's current fair.
        press(w, QStringLiteral("new"));
        QCOMPARE(grid->gridModel()->rowCount(), 1);
        // "new" on the organiser tab leaves the fair's edit area alone.
        auto *tabs = child<QTabWidget>(&w, QStringLiteral("SSTab1"));
        tabs->setCurrentIndex(frmFairdex::OrganiserTab);
        const QString code = box(&w, QStringLiteral("txtFairID"))->text();
        box(&w, QStringLiteral("txtFairName"))->setText(QStringLiteral("typed"));
        // Grid row 1 is added after the stored row 0; the fair edit boxes keep the typed name, and
        // adding stays on from the earlier "new" on the fair tab.
        press(w, QStringLiteral("new"));
        QCOMPARE(grid->pendingNewRow(), 1);
        QCOMPARE(box(&w, QStringLiteral("txtFairID"))->text(), code);
        QCOMPARE(box(&w, QStringLiteral("txtFairName"))->text(), QStringLiteral("typed"));
        QVERIFY(w.isAdding());
        // "undo" there drops the new row and reloads.
        press(w, QStringLiteral("undo"));
        QCOMPARE(grid->gridModel()->rowCount(), 1);
        QVERIFY(w.isAdding());
        // Refresh keeps the position and reads rows stored elsewhere.
        QVERIFY(runSql(QStringLiteral("UPDATE manageinfo SET jointype = '协办'")));
        // Refresh on the organiser tab reloads the grid and shows the form changed elsewhere,
        // still without ending the fair's adding.
        press(w, QStringLiteral("refresh"));
        QCOMPARE(grid->gridModel()->cellText(0, 1), QStringLiteral("协办"));
        QVERIFY(w.isAdding());
    }

    void logo()
    {
        addFair(1);
        addFair(2);
        addFair(3);
        // One real 40 by 30 BMP and a .jpg holding text, so the stored bytes and the shown picture
        // can be told apart.
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("mark.bmp"));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));
        const QString notPicture = dir.filePath(QStringLiteral("mark.jpg"));
        {
            QFile f(notPicture);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("no picture here");
        }
        // Empty array when the file cannot be opened.
        auto fileBytes = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // Reads the FairMark blob of the fair with the given code.
        auto stored = [](const QString &fair) {
            return loadBlob({QStringLiteral("FairInfo"), QStringLiteral("FairID"), fair, QStringLiteral("FairMark")});
        };
        frmFairdex w;
        auto *image1 = child<QLabel>(&w, QStringLiteral("Image1"));
        auto *update = child<QPushButton>(&w, QStringLiteral("cmdUpdateImage"));
        QCOMPARE(update->text(), QStringLiteral("更改会标"));
        QVERIFY(w.logo().isNull());

        // The chosen file's bytes are stored at once and shown.
        scriptedDialogs().files.enqueue(picture);
        update->click();
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QCOMPARE(scriptedDialogs().last().kind, QStringLiteral("open"));
        QCOMPARE(stored(QStringLiteral("0001")), fileBytes(picture));
        QCOMPARE(w.logo().size(), QSize(40, 30));
        QVERIFY(image1->pixmap().toImage().size().isValid());

        // A cancelled dialog changes nothing.
        update->click();
        QCOMPARE(stored(QStringLiteral("0001")), fileBytes(picture));
        QVERIFY(!w.logo().isNull());

        // A fair without a logo, right after one with a logo: no picture.
        press(w, QStringLiteral("MoveNext"));
        QVERIFY(w.logo().isNull());
        QVERIFY(image1->pixmap().isNull());
        press(w, QStringLiteral("MovePrevious"));
        QVERIFY(!w.logo().isNull());

        // A file that is no picture is stored but not shown, then or later.
        press(w, QStringLiteral("MoveLast"));
        scriptedDialogs().files.enqueue(notPicture);
        update->click();
        QCOMPARE(stored(QStringLiteral("0003")), fileBytes(notPicture));
        QVERIFY(w.logo().isNull());
        press(w, QStringLiteral("MoveFirst"));
        press(w, QStringLiteral("MoveLast"));
        QVERIFY(w.logo().isNull());

        // During a new fair the fair has no row yet: the store reports place 094.
        press(w, QStringLiteral("new"));
        scriptedDialogs().clear();
        scriptedDialogs().files.enqueue(picture);
        update->click();
        QCOMPARE(scriptedDialogs().calls.size(), 2);
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("错误"));
        QVERIFY2(scriptedDialogs().last().text.contains(QStringLiteral("错误提示：094")), qPrintable(scriptedDialogs().last().text));
        QCOMPARE(count(QStringLiteral("SELECT * FROM FairInfo")), 3);
        QVERIFY(w.isAdding());
    }

    // Activation is the MDI area's change of active child: it reads the list again; a new fair
    // being entered keeps what was typed. A window closing over the fair window is no activation.
    void activation()
    {
        addFair(1);
        // The window sits in an MDI area of 1200 by 800 and must be exposed before activation can
        // be tested.
        MdiWindow<frmFairdex> m(new frmFairdex, QSize(1200, 800));
        QVERIFY(m.exposed);
        frmFairdex *w = m.w;
        QCOMPARE(list(*w)->rowCount(), 1);
        QCOMPARE(w->listGrid()->columnWidth(1), 200);

        addFair(2);
        // Covering the window and returning is not an activation, so the fair added meanwhile is
        // not read.
        QVERIFY(m.coverAndReturn());
        QCOMPARE(list(*w)->rowCount(), 1);

        // With one row MoveLast stays on 0001; activation then reads both rows and 0001 is still
        // current and shown.
        press(*w, QStringLiteral("MoveLast"));
        m.activate();
        QCOMPARE(list(*w)->rowCount(), 2);
        QCOMPARE(w->currentFairID(), QStringLiteral("0001"));
        QCOMPARE(box(w, QStringLiteral("txtFairName"))->text(), QStringLiteral("展会1"));

        // While adding: the list is read again, the typed values stay, adding goes on.
        press(*w, QStringLiteral("new"));
        box(w, QStringLiteral("txtFairName"))->setText(QStringLiteral("typed"));
        addFair(3);
        // Activation rereads the list, but the proposed code 0003, computed when 0001 and 0002
        // existed, and the typed name stay.
        m.activate();
        QCOMPARE(list(*w)->rowCount(), 3);
        QVERIFY(w->isAdding());
        QCOMPARE(box(w, QStringLiteral("txtFairName"))->text(), QStringLiteral("typed"));
        QCOMPARE(box(w, QStringLiteral("txtFairID"))->text(), QStringLiteral("0003"));
        // The code is computed again at save.
        press(*w, QStringLiteral("save"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(w->currentFairID(), QStringLiteral("0004"));
    }

    // With no fairs, undo has no row to show, so adding goes on with the proposal 0001.
    void undoWithEmptyListKeepsAdding()
    {
        frmFairdex w;
        press(w, QStringLiteral("new"));
        press(w, QStringLiteral("undo"));
        QVERIFY(w.isAdding());
        QCOMPARE(box(&w, QStringLiteral("txtFairID"))->text(), QStringLiteral("0001"));
    }
};

// The class is declared in this .cpp with Q_OBJECT, so its moc output must be included here to
// build.
FX_TEST_MAIN(TestFairdex)
#include "tst_fairdex.moc"
