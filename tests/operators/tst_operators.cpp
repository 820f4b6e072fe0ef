#include "support/FakeWindowHost.h"
#include "support/FxTest.h"
#include "support/HeldTransaction.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include "activities/ActivityFixture.h"
#include "core/Session.h"
#include "core/WriteStep.h"
#include "ui/EditableGrid.h"
#include "ui/RecordWindow.h"
#include "visitors/frmPersonal.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/RightsCatalogue.h"
#include "core/Sql.h"
#include "operators/frmOperatorPurview.h"
#include "shell/MDIMain.h"
#include "support/WindowDriver.h"
#include "support/RealMessageBox.h"
#include "ui/WindowHost.h"
#include "operators/Windows.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScopeGuard>

class TestOperators : public DbTestCase
{
    Q_OBJECT
    FakeWindowHost m_host;

    static void press(frmOperatorPurview &w, const QString &key) { w.Toolbar1_ButtonClick(w.toolbarButton(key)); }
    static RecordSet row(const QString &name)
    {
        return RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM Operator WHERE OperatorName = ?"), {name});
    }
    static void add(const QString &id, const QString &name)
    {
        QVERIFY(execSql(dataConnection(), QStringLiteral("INSERT INTO Operator (OperatorID, OperatorName) VALUES (?, ?)"),
                        {id, name}).ok);
    }

private slots:
    // The one catalogue agrees with the table's columns, the menus and the window's boxes.
    void catalogueAgrees()
    {
        const QList<RightEntry> &all = RightsCatalogue::entries();
        QCOMPARE(all.size(), 36);
        const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM Operator"));
        QVERIFY(rs.ok());
        MDIMain main;
        frmOperatorPurview w;
        for (const RightEntry &e : all) {
            QVERIFY2(rs.column(e.column) >= 0, qPrintable(e.column));
            auto *a = main.findChild<QAction *>(e.column);
            QVERIFY2(a, qPrintable(e.column));
            QCOMPARE(a->text(), e.menuCaption);
            auto *b = w.findChild<QCheckBox *>(e.boxName());
            QVERIFY2(b, qPrintable(e.boxName()));
            QCOMPARE(b->text(), e.boxCaption);
            QCOMPARE(b->isEnabled(), !e.fixedBox);
        }
        QCOMPARE(main.rightsMenuNames(), RightsCatalogue::columns());
    }

    // Only the administrator: nothing listed, undo and delete do nothing, save inserts.
    void onlyAdministrator()
    {
        frmOperatorPurview w;
        QCOMPARE(w.list()->count(), 0);
        press(w, QStringLiteral("undo"));
        press(w, QStringLiteral("delete"));
        QVERIFY(scriptedDialogs().calls.isEmpty());
        press(w, QStringLiteral("new"));
        QCOMPARE(w.codeBox()->text().size(), 2);
        QVERIFY(w.box(QStringLiteral("mnuSysPassword"))->isChecked());
        QVERIFY(!w.box(QStringLiteral("mnuSysUser"))->isChecked());
        w.codeBox()->setText(QStringLiteral("5'"));
        w.nameBox()->setText(QStringLiteral("O'Neil"));
        w.box(QStringLiteral("mnuInfo"))->setChecked(true);
        press(w, QStringLiteral("save"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        const RecordSet r = row(QStringLiteral("O'Neil"));
        QCOMPARE(r.count(), 1);
        QCOMPARE(r.text(0, QStringLiteral("OperatorID")), QStringLiteral("5'"));
        QVERIFY(flagValue(r.value(0, QStringLiteral("mnuSysPassword"))));
        QVERIFY(flagValue(r.value(0, QStringLiteral("mnuInfo"))));
        QVERIFY(!flagValue(r.value(0, QStringLiteral("mnuSysUser"))));
        QVERIFY(!flagValue(r.value(0, QStringLiteral("Isdirector"))));
        QVERIFY(r.value(0, QStringLiteral("Password")).isNull());
        QCOMPARE(w.list()->count(), 1);
        QVERIFY(!w.isAdding());
        QVERIFY(w.nameBox()->isReadOnly());
    }

    // Insert refusals, in order.
    void insertRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("duplicate") << "Ann" << "人员姓名不可重复！";
        QTest::newRow("administrator") << " 管理员 " << "人员姓名不可重复！";
        QTest::newRow("empty") << "" << "请输入人员姓名!";
    }
    void insertRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        add(QStringLiteral("02"), QStringLiteral("Ann"));
        frmOperatorPurview w;
        QCOMPARE(w.list()->count(), 1);
        press(w, QStringLiteral("new"));
        QCOMPARE(w.codeBox()->text(), QStringLiteral("03"));
        w.nameBox()->setText(name);
        const int before = RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM Operator")).count();
        press(w, QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{message});
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Information);
        QVERIFY(w.isAdding());
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM Operator")).count(), before);
    }

    // A code change saved twice hits the same row; a code in use is refused by the key.
    void recode()
    {
        add(QStringLiteral("02"), QStringLiteral("Ann"));
        add(QStringLiteral("03"), QStringLiteral("Bob"));
        frmOperatorPurview w;
        QCOMPARE(w.nameBox()->text(), QStringLiteral("Ann"));
        w.codeBox()->setText(QStringLiteral("07"));
        press(w, QStringLiteral("save"));
        w.box(QStringLiteral("mnuData"))->setChecked(true);
        press(w, QStringLiteral("save"));
        QVERIFY(scriptedDialogs().calls.isEmpty());
        QCOMPARE(row(QStringLiteral("Ann")).text(0, QStringLiteral("OperatorID")), QStringLiteral("07"));
        QVERIFY(flagValue(row(QStringLiteral("Ann")).value(0, QStringLiteral("mnuData"))));
        w.codeBox()->setText(QStringLiteral("03"));
        press(w, QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("错误")));
        QCOMPARE(w.rememberedCode(), QStringLiteral("07"));
        QCOMPARE(w.codeBox()->text(), QStringLiteral("03"));
    }

    // A name longer than ten characters is refused by the database itself on both engines.
    void nameLimit()
    {
        frmOperatorPurview w;
        press(w, QStringLiteral("new"));
        w.nameBox()->setText(QStringLiteral("一二三四五六七八九十"));
        press(w, QStringLiteral("save"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(row(QStringLiteral("一二三四五六七八九十")).count(), 1);
        press(w, QStringLiteral("new"));
        w.nameBox()->setText(QStringLiteral("ABCDEFGHIJK"));
        press(w, QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("错误")));
        QVERIFY(scriptedDialogs().last().text.size() > 2); // the driver's reason follows
        QVERIFY(w.isAdding());
        QCOMPARE(row(QStringLiteral("ABCDEFGHIJK")).count(), 0);
    }

    // The name box is window-coloured while a new operator is typed, menu-coloured otherwise,
    // as drawn (not only as set).
    void nameBoxColours()
    {
        add(QStringLiteral("02"), QStringLiteral("Ann"));
        frmOperatorPurview w;
        w.resize(900, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto drawn = [&w] {
            const QImage img = w.nameBox()->grab().toImage();
            return img.pixelColor(img.width() - 4, img.height() / 2);
        };
        const QColor menuBar(212, 208, 200);
        press(w, QStringLiteral("new"));
        QCOMPARE(drawn(), w.palette().color(QPalette::Window));
        press(w, QStringLiteral("undo"));
        QCOMPARE(drawn(), menuBar);
        w.list()->setCurrentRow(0); // choosing an entry keeps the colour
        QCOMPARE(drawn(), menuBar);
        press(w, QStringLiteral("new"));
        w.nameBox()->setText(QStringLiteral("Bob"));
        press(w, QStringLiteral("save"));
        QCOMPARE(drawn(), menuBar);
    }

    // Keys forwarded by the main window while the name box has the focus act on the window,
    // not on the box; the three without a button here do nothing and say nothing.
    void shortcutsFromTheNameBox()
    {
        add(QStringLiteral("02"), QStringLiteral("Ann"));
        registerOperatorsWindows();
        MDIMain main;
        WindowDriver drive(&main);
        drive.activate();
        auto *w = qobject_cast<frmOperatorPurview *>(main.showChild(QStringLiteral("frmOperatorPurview")));
        QVERIFY(w);
        const auto focusName = [&] {
            w->nameBox()->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->nameBox()));
        };
        const auto allRows = [] {
            return RecordSet::query(dataConnection(), QStringLiteral("SELECT OperatorID, OperatorName, mnuInfo FROM Operator "
                                                                     "ORDER BY OperatorID")).count();
        };
        // Ctrl+N, then Ctrl+S from the box saves the new operator.
        focusName();
        drive.press(Qt::Key_N, Qt::ControlModifier);
        QVERIFY(w->isAdding());
        w->nameBox()->setText(QStringLiteral("Bob"));
        focusName();
        drive.press(Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(row(QStringLiteral("Bob")).count(), 1);
        QVERIFY(!w->isAdding());
        // Ctrl+U undoes the unsaved tick and keeps the shown name.
        w->box(QStringLiteral("mnuInfo"))->setChecked(true);
        focusName();
        drive.press(Qt::Key_U, Qt::ControlModifier);
        QVERIFY(!w->box(QStringLiteral("mnuInfo"))->isChecked());
        QCOMPARE(w->nameBox()->text(), QStringLiteral("Bob"));
        const int before = allRows();
        for (Qt::Key key : {Qt::Key_R, Qt::Key_X, Qt::Key_V}) {
            focusName();
            w->nameBox()->selectAll();
            drive.press(key, Qt::ControlModifier);
        }
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(w->nameBox()->text(), QStringLiteral("Bob"));
        QCOMPARE(allRows(), before);
        QCOMPARE(row(QStringLiteral("Bob")).count(), 1);
    }

    // Re-coding the signed-in operator keeps the session on its row, so the password change
    // still finds it.
    void recodeSignedIn()
    {
        add(QStringLiteral("02"), QStringLiteral("Ann"));
        gOperatorID = QStringLiteral("02");
        frmOperatorPurview w;
        w.codeBox()->setText(QStringLiteral("09"));
        press(w, QStringLiteral("save"));
        QCOMPARE(gOperatorID, QStringLiteral("09"));
        QVERIFY(execSql(dataConnection(), QStringLiteral("UPDATE Operator SET Password = 'x' WHERE OperatorID = ?"),
                        {gOperatorID}).rowsAffected == 1);
        gOperatorID.clear();
    }

    // Operator 02 is deleted on another workstation while the clerk signed in as 02 records a
    // visit: the visit is refused with the reason, nothing is stored under 02. The next operator
    // added gets a code no stored row names (not 02 again, typed or proposed), so every stored
    // row still shows who wrote it.
    void deletedOperatorsCodeNeverReused()
    {
        QVERIFY(prepareDataConnection(dataConnection()));
        setWindowHost(&m_host);
        afx::base();
        add(QStringLiteral("02"), QStringLiteral("录入员"));
        afx::participant(afx::C1, afx::F);
        afx::activity(afx::C1, afx::F, QStringLiteral("01"), QStringLiteral("100"));
        // What the clerk wrote before.
        QVERIFY(afx::run(QStringLiteral("UPDATE companyactive SET Operator = '02'")));
        gOperatorID = QStringLiteral("02");
        {
            MdiWindow<QWidget> o(new frmPersonal);
            WindowDriver d(o.w);
            d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("个人参观"));
            d.clickToolbar(QStringLiteral("新增"));
            const int row = d.find<EditableGrid>(QStringLiteral("grid"))->pendingNewRow();
            QVERIFY(row >= 0);
            d.chooseInCell(QStringLiteral("grid"), row, QStringLiteral("人员"), QStringLiteral("张三"));
            d.doubleClickCell(QStringLiteral("grid"), row, QStringLiteral("价格"));
            d.typeText(QStringLiteral("50"));
            QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
            HeldTransaction admin(*m_db, {QStringLiteral("DELETE FROM Operator WHERE OperatorID = '02'")}, 1000);
            QVERIFY2(admin.waitBegun(), qPrintable(admin.why()));
            d.clickToolbar(QStringLiteral("保存"));
            QVERIFY2(admin.waitEnded(), qPrintable(admin.why()));
            WindowDriver::expectMessage(WriteStep::kOperatorGone, QStringLiteral("提示"), MsgIcon::Warning);
            QCOMPARE(scriptedDialogs().calls.size(), 1);
        }
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM personal")), 0);
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM Operator WHERE OperatorID = '02'")), 0);
        scriptedDialogs().clear();

        gOperatorID = QStringLiteral("01");
        frmOperatorPurview w;
        press(w, QStringLiteral("new"));
        QCOMPARE(w.codeBox()->text(), QStringLiteral("03"));
        w.nameBox()->setText(QStringLiteral("王五"));
        w.codeBox()->setText(QStringLiteral("02"));
        press(w, QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("该操作员代码已被使用过，请换一个代码！")});
        QCOMPARE(row(QStringLiteral("王五")).count(), 0);
        w.codeBox()->setText(QStringLiteral("03"));
        press(w, QStringLiteral("save"));
        QCOMPARE(row(QStringLiteral("王五")).text(0, QStringLiteral("OperatorID")), QStringLiteral("03"));
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM companyactive a JOIN Operator o ON o.OperatorID = a.Operator")), 0);
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM companyactive WHERE Operator = '02'")), 1);
        setWindowHost(nullptr);
        gOperatorID.clear();
    }

    // Operator 02 (录入员) is deleted before storing anything, while a clerk is still signed in
    // as 02; the code is then given to a newcomer. The old session does not write again under
    // the newcomer's code: the step knows its operator by more than the code.
    void deletedClerksSessionNeverWritesAgain()
    {
        QVERIFY(prepareDataConnection(dataConnection()));
        const auto signOut = qScopeGuard([] {
            gOperatorID.clear();
            gOperatorName.clear();
        });
        afx::base();
        add(QStringLiteral("02"), QStringLiteral("录入员"));
        QVERIFY(execSql(dataConnection(), QStringLiteral("DELETE FROM Operator WHERE OperatorID = '02'")).ok);
        gOperatorID = QStringLiteral("01");
        gOperatorName = QStringLiteral("管理员");
        {
            frmOperatorPurview w;
            press(w, QStringLiteral("new"));
            QCOMPARE(w.codeBox()->text(), QStringLiteral("02")); // no stored row names 02
            w.nameBox()->setText(QStringLiteral("王五"));
            press(w, QStringLiteral("save"));
            QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
            QCOMPARE(row(QStringLiteral("王五")).text(0, QStringLiteral("OperatorID")), QStringLiteral("02"));
        }
        // A letter written by a session signed in as 02 under the name given.
        const auto letterBy = [](const QString &name, QString *refusal) {
            gOperatorID = QStringLiteral("02");
            gOperatorName = name;
            WriteStep step(dataConnection());
            step.lock({QStringLiteral("Invite")});
            step.exec({QStringLiteral("INSERT INTO Invite (InviteID, CompanyID, FairID, Operator) VALUES ('0000000001', ?, ?, '02')"),
                       {afx::C1, afx::F}});
            const WriteStep::Outcome outcome = step.finish();
            *refusal = step.refusalText();
            return outcome;
        };
        QString refusal;
        // The clerk's session, as signed in before the delete.
        QCOMPARE(int(letterBy(QStringLiteral("录入员"), &refusal)), int(WriteStep::Outcome::Refused));
        QCOMPARE(refusal, WriteStep::kOperatorGone);
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM Invite")), 0);
        // 王五's own session writes.
        QCOMPARE(int(letterBy(QStringLiteral("王五"), &refusal)), int(WriteStep::Outcome::Done));
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM Invite")), 1);
    }

    // Delete: the entry above is chosen; the only entry leaves the edit area; Cancel keeps it.
    void deletes()
    {
        add(QStringLiteral("02"), QStringLiteral("Ann"));
        add(QStringLiteral("03"), QStringLiteral("Bob"));
        frmOperatorPurview w;
        scriptedDialogs().answers.enqueue(MsgResult::Cancel);
        press(w, QStringLiteral("delete"));
        QCOMPARE(w.list()->count(), 2);
        w.list()->setCurrentRow(1);
        QCOMPARE(w.nameBox()->text(), QStringLiteral("Bob"));
        scriptedDialogs().answers.enqueue(MsgResult::Ok);
        press(w, QStringLiteral("delete"));
        QCOMPARE(w.list()->count(), 1);
        QCOMPARE(w.nameBox()->text(), QStringLiteral("Ann"));
        scriptedDialogs().answers.enqueue(MsgResult::Ok);
        press(w, QStringLiteral("delete"));
        QCOMPARE(w.list()->count(), 0);
        QCOMPARE(w.nameBox()->text(), QStringLiteral("Ann"));
        QCOMPARE(row(QStringLiteral("Ann")).count(), 0);
        press(w, QStringLiteral("save"));
        QCOMPARE(row(QStringLiteral("Ann")).count(), 1);
        QCOMPARE(w.list()->count(), 1);
    }

    // The delete asked through the program's real message box: 确定 clicked, or taken by Return,
    // deletes the operator; 取消 keeps him.
    void deleteAnsweredInTheRealMessageBox_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("byReturn");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("确定 clicked") << int(QMessageBox::Ok) << false << true;
        QTest::newRow("Return") << int(QMessageBox::Ok) << true << true;
        QTest::newRow("取消 clicked") << int(QMessageBox::Cancel) << false << false;
    }
    void deleteAnsweredInTheRealMessageBox()
    {
        QFETCH(int, button);
        QFETCH(bool, byReturn);
        QFETCH(bool, deleted);
        add(QStringLiteral("02"), QStringLiteral("Ann"));
        add(QStringLiteral("03"), QStringLiteral("Bob"));
        frmOperatorPurview w;
        w.resize(1000, 700);
        WindowDriver drive(&w);
        drive.activate();
        w.list()->setCurrentRow(1);
        QCOMPARE(w.nameBox()->text(), QStringLiteral("Bob"));
        RealMessageBoxes real;
        const auto seen = answerNextMessageBox([&](QMessageBox *box) {
            if (byReturn)
                QTest::keyClick(box, Qt::Key_Return);
            else
                QTest::mouseClick(box->button(QMessageBox::StandardButton(button)), Qt::LeftButton);
        });
        drive.clickToolbar(QStringLiteral("delete"));
        QVERIFY(seen->seen);
        QCOMPARE(seen->text, QStringLiteral("是否真的要删除?"));
        QCOMPARE(row(QStringLiteral("Bob")).count(), deleted ? 0 : 1);
        QCOMPARE(w.list()->count(), deleted ? 1 : 2);
        QCOMPARE(row(QStringLiteral("Ann")).count(), 1);
    }
};

FX_TEST_MAIN(TestOperators)
#include "tst_operators.moc"
