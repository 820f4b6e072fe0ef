/*
 * Drives the flat code-list windows (levels, natures, venues, and one list built from a hand-made
 * description) through their toolbar actions against a test database, then checks the edit boxes,
 * the grid model and the stored rows. The tests trigger actions by key through press, and find
 * edit boxes by the object name "txt" plus a column name. Dialogs are recorded by scriptedDialogs,
 * and answers queued there settle confirmation prompts. Each window is shaped by a
 * FlatListDescription: its table, code column and width, its fields (the second is the name
 * column), the links that refuse a delete, and the confirm text. Fixture rows are inserted before
 * a window is built, so the window shows them from the start.
 */
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include "codes/frmBusiness.h"
#include "codes/frmCompanyClass.h"
#include "codes/frmScene.h"
#include "core/Connection.h"
#include "ui/GridModel.h"
#include "ui/WindowHelpers.h"
#include "core/Sql.h"

#include <QAction>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

class TestFlatLists : public DbTestCase
{
    Q_OBJECT

    static QLineEdit *box(QWidget *w, const QString &name)
    {
        // Searches all descendants for the box by object name; callers build the name from "txt"
        // and a column from the description.
        auto *e = w->findChild<QLineEdit *>(name);
        Q_ASSERT(e);
        return e;
    }
    static void press(FlatListWindow &w, const QString &key)
    {
        QAction *a = w.toolbarButton(key);
        // On failure QVERIFY records it and returns from press only, so the calling test carries
        // on past the press.
        QVERIFY(a);
        a->trigger();
    }
    static int rows(const QString &table)
    {
        // Counts every row through the data connection; the table name is pasted into the SQL, so
        // it must be a plain identifier.
        return RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM ") + table).count();
    }

private slots:
    void addEditDeleteRoundTrip_data()
    {
        // Each row names the window class to build; the test checks that objectName matches it.
        QTest::addColumn<QString>("window");
        QTest::newRow("levels") << "frmCompanyClass";
        QTest::newRow("natures") << "frmBusiness";
        QTest::newRow("venues") << "frmScene";
    }
    void addEditDeleteRoundTrip()
    {
        QFETCH(QString, window);
        std::unique_ptr<FlatListWindow> w;
        // Any other value falls through to the level window, so a new data row needs a branch
        // here.
        if (window == QLatin1String("frmScene"))
            w = std::make_unique<frmScene>();
        else if (window == QLatin1String("frmBusiness"))
            w = std::make_unique<frmBusiness>();
        else
            w = std::make_unique<frmCompanyClass>();
        QCOMPARE(w->objectName(), window);
        // fields.at(1) must exist: the name box is found from the second field's column.
        const FlatListDescription &s = w->description();
        // Opens maximised, its grid under a caption bar that names the list.
        QVERIFY(opensMaximised(w.get()));
        auto *caption = w->findChild<QLabel *>(QStringLiteral("gridListCaption"));
        QVERIFY(caption);
        QCOMPARE(caption->text(), s.gridCaption);
        // The first proposed code is codeWidth-1 zeros followed by '1', e.g. codeWidth 4 gives
        // "0001".
        const QString width0 = QString(s.codeWidth - 1, QLatin1Char('0'));
        QLineEdit *code = box(w.get(), QStringLiteral("txt") + s.codeColumn);
        QLineEdit *name = box(w.get(), QStringLiteral("txt") + s.fields.at(1).column);
        // With no rows loaded and nothing being added, the code box is disabled and the grid is
        // empty.
        QVERIFY(!code->isEnabled());
        QCOMPARE(gridModel(w->grid())->rowCount(), 0);

        // Empty table: "undo" does nothing, "new" proposes the first code; a second "new" keeps it.
        press(*w, QStringLiteral("undo"));
        // On an empty table, "new" proposes the lowest code, zeros plus '1'.
        press(*w, QStringLiteral("new"));
        QCOMPARE(code->text(), width0 + QLatin1Char('1'));
        // The quote, percent sign and underscore must survive storage and display unchanged.
        name->setText(QStringLiteral("O'Brien 50%_x"));
        // A second "new" while already adding must not clear the typed name.
        press(*w, QStringLiteral("new"));
        QCOMPARE(name->text(), QStringLiteral("O'Brien 50%_x"));
        // Another workstation takes the proposed code meanwhile: save stores the next one.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO ") + s.table + QStringLiteral(" (") + s.codeColumn + QStringLiteral(", ")
                                              + s.fields.at(1).column + QStringLiteral(") VALUES (?, 'other')"),
                        {width0 + QLatin1Char('1')}));
        // The fixture row has taken the proposed "...1", so save has to store the row under the
        // next code.
        press(*w, QStringLiteral("save"));
        // On failure, the recorded dialog texts are printed joined by '|'.
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QVERIFY(!w->isAdding());
        // The box shows the code actually stored, not the one first proposed.
        QCOMPARE(code->text(), width0 + QLatin1Char('2'));
        GridModel *m = gridModel(w->grid());
        QCOMPARE(m->rowCount(), 1);
        // cellText finds the column by its header caption.
        QCOMPARE(m->cellText(0, QStringLiteral("名称")), QStringLiteral("O'Brien 50%_x"));
        // Querying by the box's code proves the row was written under the shifted code.
        const RecordSet stored = RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM ") + s.table + QStringLiteral(" WHERE ")
                                                      + s.codeColumn + QStringLiteral(" = ?"), {code->text()});
        QCOMPARE(stored.text(0, s.fields.at(1).column), QStringLiteral("O'Brien 50%_x"));

        // Edit and save: an UPDATE of the shown row.
        name->setText(QStringLiteral("it's_100%"));
        // Once adding has ended, save updates the row that is shown.
        press(*w, QStringLiteral("save"));
        QVERIFY(scriptedDialogs().calls.isEmpty());
        press(*w, QStringLiteral("refresh"));
        // After refresh the grid holds the fixture's "other" row and the saved row.
        QCOMPARE(gridModel(w->grid())->rowCount(), 2);
        // Exactly one row carries the new name, so the save updated the row in place and did not
        // insert a copy.
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM ") + s.table + QStringLiteral(" WHERE ")
                                      + s.fields.at(1).column + QStringLiteral(" = ?"), {QStringLiteral("it's_100%")}).count(), 1);

        // Delete the first row after confirming; the row that took its place is shown.
        setGridCurrentRow(w->grid(), 0);
        const QString firstCode = code->text();
        // The answer is queued before the press; the confirmation prompt consumes it.
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        press(*w, QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().last().text, s.confirmText);
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Question);
        QCOMPARE(rows(s.table), 1);
        QCOMPARE(gridModel(w->grid())->rowCount(), 1);
        // After the delete, the box shows the grid's new first row, not the deleted code.
        QVERIFY(code->text() != firstCode);
        QCOMPARE(code->text(), gridModel(w->grid())->cellText(0, QStringLiteral("代码")));
        // Answering No deletes nothing.
        scriptedDialogs().answers.enqueue(MsgResult::No);
        press(*w, QStringLiteral("delete"));
        QCOMPARE(rows(s.table), 1);
    }

    void refusedDelete_data()
    {
        // Columns: the window, an insert of a row linking to code '0001', and the refusal text
        // expected for it.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("message");
        QTest::newRow("venue") << "frmScene" << "INSERT INTO FairInfo (FairID, FairName, SceneID) VALUES ('0001', 'f', '0001')"
                               << "已有展会与之关联、不能删除!";
        QTest::newRow("level") << "frmCompanyClass" << "INSERT INTO Company (CompanyID, CompanyName, CompanyClassID) VALUES ('0000000001', 'c', '0001')"
                               << "已有单位与之关联、不能删除!";
        QTest::newRow("nature") << "frmBusiness" << "INSERT INTO peoplebusiness (PeopleID, BusinessID) VALUES ('0000000001', '0001')"
                                << "已有人员与之关联、不能删除!";
    }
    void refusedDelete()
    {
        QFETCH(QString, window);
        QFETCH(QString, link);
        QFETCH(QString, message);
        std::unique_ptr<FlatListWindow> w;
        // The description is taken from the class's static description(), and the window is built
        // as a plain FlatListWindow, so the refusal comes from the description's links alone.
        FlatListDescription s = window == QLatin1String("frmScene") ? frmScene::description()
                         : window == QLatin1String("frmBusiness") ? frmBusiness::description() : frmCompanyClass::description();
        // Keeps the rightmost codeWidth characters, e.g. width 2 gives "01", width 4 gives "0001".
        const QString code = QStringLiteral("0001").right(s.codeWidth);
        // Only the "'0001')" that closes the link's VALUES list is replaced, so the ten-digit IDs
        // in the level and nature rows are left alone.
        link.replace(QStringLiteral("'0001')"), QLatin1Char('\'') + code + QStringLiteral("')"));
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO ") + s.table + QStringLiteral(" (") + s.codeColumn + QStringLiteral(", ")
                                              + s.fields.at(1).column + QStringLiteral(") VALUES (?, 'a')"), {code}));
        const SqlResult l = fxtest::fixtureSql(dataConnection(), link);
        QVERIFY2(l.ok, qPrintable(l.errorText()));
        // Built after the seeding, so the single row is current when "delete" is pressed.
        w = std::make_unique<FlatListWindow>(s);
        press(*w, QStringLiteral("delete"));
        // One dialog only: the refusal comes before any confirmation is asked for.
        QCOMPARE(scriptedDialogs().calls.size(), 1); // refused without a confirmation
        QCOMPARE(scriptedDialogs().last().text, message);
        // The title is compared exactly, trailing space included.
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示 "));
        QCOMPARE(rows(s.table), 1);
    }

    void venueRules()
    {
        // Two venues exist, so "new" later proposes "0003".
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO SceneInfo (SceneID, SceneName) VALUES ('0001', 'Hall'), ('0002', 'Dome')")));
        frmScene w;
        QLineEdit *name = box(&w, QStringLiteral("txtSceneName"));
        QLineEdit *area = box(&w, QStringLiteral("txtMaxArea"));
        QCOMPARE(area->maxLength(), 9);
        // A number box holding text is refused.
        area->setText(QStringLiteral("abc"));
        // A number box holding text is checked before anything is written, and the message names
        // the field by its caption.
        press(w, QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("最大面积 数据类型不正确，应该为数字"));
        // Adding under a taken name is refused and stays adding.
        press(w, QStringLiteral("new"));
        // The later successful save shows that "new" also cleared the "abc" left in the area box.
        QCOMPARE(box(&w, QStringLiteral("txtSceneID"))->text(), QStringLiteral("0003"));
        name->setText(QStringLiteral("Hall"));
        press(w, QStringLiteral("save"));
        // The name check runs while adding; the rename further down shows it does not run for an
        // existing row.
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("场馆姓名不可重复！"));
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Information);
        QVERIFY(w.isAdding());
        // "delete" while adding does nothing in the venue window.
        press(w, QStringLiteral("delete"));
        QVERIFY(w.isAdding());
        // An empty number box is stored as 0.
        name->setText(QStringLiteral("New"));
        press(w, QStringLiteral("save"));
        QVERIFY(!w.isAdding());
        // The empty MaxArea box is read back as the number 0.
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT MaxArea FROM SceneInfo WHERE SceneID='0003'")).value(0, 0).toDouble(), 0.0);
        // Renaming an existing venue to a taken name is stored.
        setGridCurrentRow(w.grid(), 1);
        name->setText(QStringLiteral("Hall"));
        // Earlier messages are dropped, so the empty check below covers only this save.
        scriptedDialogs().clear();
        press(w, QStringLiteral("save"));
        QVERIFY(scriptedDialogs().calls.isEmpty());
    }

    // "refresh" in the venue window leaves adding only through the row change its
    // repositioning causes; the other lists always leave it.
    void refreshAndAdding_data()
    {
        QTest::addColumn<QString>("window");
        // row is the grid row made current before "new"; adding is the state expected after
        // "refresh".
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("adding");
        QTest::newRow("venue, first row") << "frmScene" << 0 << true;
        QTest::newRow("venue, third row") << "frmScene" << 2 << false;
        QTest::newRow("levels, first row") << "frmCompanyClass" << 0 << false;
    }
    void refreshAndAdding()
    {
        QFETCH(QString, window);
        QFETCH(int, row);
        QFETCH(bool, adding);
        const bool venue = window == QLatin1String("frmScene");
        // Codes are padded to 4 digits for venues and 2 for levels, and the names run n1..n3, so
        // grid row r holds "n" followed by r+1.
        for (int i = 1; i <= 3; ++i)
            QVERIFY(fxtest::fixtureSql(dataConnection(),
                            venue ? QStringLiteral("INSERT INTO SceneInfo (SceneID, SceneName) VALUES (?, ?)")
                                  : QStringLiteral("INSERT INTO CompanyClass VALUES (?, ?)"),
                            {QString::number(i).rightJustified(venue ? 4 : 2, QLatin1Char('0')), QStringLiteral("n%1").arg(i)}));
        // The window is built after the seeding, so it loads the three rows.
        std::unique_ptr<FlatListWindow> w;
        if (venue)
            w = std::make_unique<frmScene>();
        else
            w = std::make_unique<frmCompanyClass>();
        setGridCurrentRow(w->grid(), row);
        press(*w, QStringLiteral("new"));
        QVERIFY(w->isAdding());
        press(*w, QStringLiteral("refresh"));
        QCOMPARE(w->isAdding(), adding);
        // Both windows return to the row that was current before "refresh".
        QCOMPARE(gridCurrentRow(w->grid()), row);
        // Either way the edit area shows the row.
        QCOMPARE(box(w.get(), QStringLiteral("txt") + w->description().fields.at(1).column)->text(), QStringLiteral("n%1").arg(row + 1));
    }

    // Empty number boxes are stored as 0, and the grid shows 0 at once, as "refresh" would.
    void venueSaveShowsStoredNumbers()
    {
        frmScene w;
        press(w, QStringLiteral("new"));
        box(&w, QStringLiteral("txtSceneName"))->setText(QStringLiteral("Hall"));
        // Only the area box gets a value; the other three number boxes are left empty.
        box(&w, QStringLiteral("txtMaxArea"))->setText(QStringLiteral("12.5"));
        press(w, QStringLiteral("save"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        GridModel *m = gridModel(w.grid());
        QStringList shown;
        // The four captions are the venue's number columns; they are read as displayed right after
        // the save.
        for (const char *c : {"最大面积", "最大展位数", "高限(米)", "门宽(米)"})
            shown << m->cellText(0, QString::fromUtf8(c));
        // Reloads from the table, so any difference from the values just shown would show up
        // below.
        press(w, QStringLiteral("refresh"));
        QStringList stored;
        for (const char *c : {"最大面积", "最大展位数", "高限(米)", "门宽(米)"})
            stored << m->cellText(0, QString::fromUtf8(c));
        QCOMPARE(shown, stored);
        // The second column's box was left empty and is shown as "0".
        QCOMPARE(stored.at(1), QStringLiteral("0"));
    }

    // A list with a check box and a multi-line box stores and shows both; its link tests
    // refuse a delete with every applying reason, in the order given.
    void checkBoxMultiLineAndReasonsInOrder()
    {
        // A description built by hand for ActiveClass with two-digit codes, with no window
        // subclass behind it.
        FlatListDescription d;
        d.className = QStringLiteral("frmActiveClass");
        d.caption = QStringLiteral("活动类型");
        d.table = QStringLiteral("ActiveClass");
        d.codeColumn = QStringLiteral("ActiveClassID");
        d.codeWidth = 2;
        d.gridCaption = QStringLiteral("活动类型清单");
        // Limited is a check-kind field, found below as a QCheckBox named "chk" plus the column;
        // Remark is the only field with extra entries and is found as a QPlainTextEdit.
        d.fields = {{QStringLiteral("ActiveClassID"), QStringLiteral("代码"), kKindText},
                    {QStringLiteral("ActiveClassName"), QStringLiteral("名称"), kKindText},
                    {QStringLiteral("Limited"), QStringLiteral("是否有限资源"), kKindCheck},
                    {QStringLiteral("Remark"), QStringLiteral("备注"), kKindText, 0, false, true}};
        // A refused delete joins the fragments of the links that have rows, in this order, and
        // ends the text with the shared suffix.
        d.links = {{QStringLiteral("ActiveDef"), QString(), QStringLiteral("已有活动定义、")},
                   {QStringLiteral("Resource"), QString(), QStringLiteral("已有资源定义、")},
                   {QStringLiteral("companyactive"), QString(), QStringLiteral("已有单位活动、")}};
        d.confirmText = QStringLiteral("真的要删除当前数据？");
        FlatListWindow w(d);
        press(w, QStringLiteral("new"));
        box(&w, QStringLiteral("txtActiveClassName"))->setText(QStringLiteral("展位"));
        auto *limited = w.findChild<QCheckBox *>(QStringLiteral("chkLimited"));
        auto *remark = w.findChild<QPlainTextEdit *>(QStringLiteral("txtRemark"));
        QVERIFY(limited && remark);
        limited->setChecked(true);
        remark->setPlainText(QStringLiteral("第一行\n第二行"));
        press(w, QStringLiteral("save"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        const RecordSet stored = RecordSet::query(dataConnection(), QStringLiteral("SELECT Limited, Remark FROM ActiveClass"));
        QCOMPARE(stored.count(), 1);
        // flagValue turns the stored Limited value into a bool, whatever type the backend returns.
        QVERIFY(flagValue(stored.value(0, 0)));
        QCOMPARE(stored.text(0, QStringLiteral("Remark")), QStringLiteral("第一行\n第二行"));
        // Refresh reloads both controls from the stored row, so the checks below read the database
        // and not leftover input.
        press(w, QStringLiteral("refresh"));
        QVERIFY(limited->isChecked());
        QCOMPARE(remark->toPlainText(), QStringLiteral("第一行\n第二行"));

        // Resource gets its row before ActiveDef, yet the expected text lists ActiveDef first, so
        // the order comes from d.links and not from when the rows were inserted.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO Resource (ActiveClassID, FieldCode) VALUES ('01', '0001')")));
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO ActiveDef (ActiveClassID, FieldCode) VALUES ('01', '0002')")));
        // No answer is queued: the refusal must come before any confirmation.
        press(w, QStringLiteral("delete"));
        // companyactive has no linked row, so its fragment is missing.
        QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("已有活动定义、已有资源定义、不能删除!")});
        QCOMPARE(rows(QStringLiteral("ActiveClass")), 1);
    }

    void levelsAbandonAddingOnDelete()
    {
        // Two levels exist, so "new" proposes "03".
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO CompanyClass VALUES ('01', 'A'), ('02', 'B')")));
        frmCompanyClass w;
        press(w, QStringLiteral("new"));
        QCOMPARE(box(&w, QStringLiteral("txtCompanyClassID"))->text(), QStringLiteral("03"));
        // In the level window "delete" while adding abandons the new record and shows the first
        // row again; the venue window ignores it instead.
        press(w, QStringLiteral("delete"));
        QVERIFY(!w.isAdding());
        QCOMPARE(box(&w, QStringLiteral("txtCompanyClassID"))->text(), QStringLiteral("01"));
        QCOMPARE(rows(QStringLiteral("CompanyClass")), 2);
    }

    void positionAfterDeleteAndRefresh()
    {
        // i stays below 10, so "0%1" gives the two-digit codes "01".."06".
        for (int i = 1; i <= 6; ++i)
            QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO Business VALUES (?, ?)"),
                            {QStringLiteral("0%1").arg(i), QStringLiteral("n%1").arg(i)}));
        frmBusiness w;
        QLineEdit *code = box(&w, QStringLiteral("txtBusinessID"));
        // "refresh" with the fifth row current shows the fifth row again.
        setGridCurrentRow(w.grid(), 4);
        // The name is changed behind the window; only "refresh" can show it.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("UPDATE Business SET BusinessName='changed' WHERE BusinessID='05'")));
        press(w, QStringLiteral("refresh"));
        QCOMPARE(code->text(), QStringLiteral("05"));
        QCOMPARE(box(&w, QStringLiteral("txtBusinessName"))->text(), QStringLiteral("changed"));
        // Deleting the last row makes the new last row current and shown.
        setGridCurrentRow(w.grid(), 5);
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        press(w, QStringLiteral("delete"));
        // After the last row is deleted, the current row moves back one: row 4, code "05".
        QCOMPARE(gridCurrentRow(w.grid()), 4);
        QCOMPARE(code->text(), QStringLiteral("05"));
        // A middle row: the row that took its place is shown, and a second delete acts on it.
        setGridCurrentRow(w.grid(), 1);
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        // Row 1 ("02") is deleted, and "03" moves into row 1.
        press(w, QStringLiteral("delete"));
        QCOMPARE(code->text(), QStringLiteral("03"));
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        // The second delete removes "03", which shows the delete acts on the row now shown.
        press(w, QStringLiteral("delete"));
        QCOMPARE(code->text(), QStringLiteral("04"));
        QStringList left;
        const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT BusinessID FROM Business ORDER BY 1"));
        for (int r = 0; r < rs.count(); ++r)
            left << rs.value(r, 0).toString();
        QCOMPARE(left, (QStringList{"01", "04", "05"}));
    }

    void allCodesTakenRefusesWithDuplicateKey()
    {
        // Codes "01".."99" fill every two-digit code except "00".
        for (int i = 1; i <= 99; ++i)
            QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO Business VALUES (?, 'n')"),
                            {QString::number(i).rightJustified(2, QLatin1Char('0'))}));
        frmBusiness w;
        press(w, QStringLiteral("new"));
        // With "01".."99" taken, "new" proposes "00".
        QCOMPARE(box(&w, QStringLiteral("txtBusinessID"))->text(), QStringLiteral("00"));
        box(&w, QStringLiteral("txtBusinessName"))->setText(QStringLiteral("zero"));
        press(w, QStringLiteral("save"));
        QVERIFY(!w.isAdding());
        press(w, QStringLiteral("new"));
        box(&w, QStringLiteral("txtBusinessName"))->setText(QStringLiteral("more"));
        // All 100 codes are now taken, so the save fails with the duplicate-key message and the
        // window stays adding.
        press(w, QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("主键重复！"));
        QVERIFY(w.isAdding());
    }

    void updateOfARowDeletedElsewhereIsReported()
    {
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO CompanyClass VALUES ('01', 'A')")));
        // The window loads row "01" before it is deleted behind its back.
        frmCompanyClass w;
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("DELETE FROM CompanyClass")));
        box(&w, QStringLiteral("txtCompanyClassName"))->setText(QStringLiteral("B"));
        // The update matches no row and is reported as a failed commit.
        press(w, QStringLiteral("save"));
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("提交没有取得成功，可能的原因是：")));
        // The grid keeps the old name "A"; a failed save does not reload it.
        QCOMPARE(gridModel(w.grid())->cellText(0, QStringLiteral("名称")), QStringLiteral("A"));
    }

    void failedSaveKeepsTheTypedValues()
    {
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO CompanyClass VALUES ('01', 'A')")));
        frmCompanyClass w;
        press(w, QStringLiteral("new"));
        // Longer than the column allows: PostgreSQL refuses; set the box past its limit.
        box(&w, QStringLiteral("txtCompanyClassName"))->setMaxLength(100);
        box(&w, QStringLiteral("txtCompanyClassName"))->setText(QString(40, QLatin1Char('x')));
        press(w, QStringLiteral("save"));
        // Only on PostgreSQL is the overlong value asserted to be refused; on other backends
        // nothing is checked after the save.
        if (fxtest::isPostgres()) {
            QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("提交没有取得成功，可能的原因是：")));
            // The title here is compared without the trailing space the delete refusal carries.
            QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
            QVERIFY(w.isAdding());
            // After the failure the typed text is still in the box and the window is still adding.
            QCOMPARE(box(&w, QStringLiteral("txtCompanyClassName"))->text(), QString(40, QLatin1Char('x')));
        }
    }
};

FX_TEST_MAIN(TestFlatLists)
#include "tst_flatlists.moc"
