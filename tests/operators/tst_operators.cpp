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
#include "core/DbFailure.h"
#include "core/Dialect.h"
#include "core/RightsCatalogue.h"
#include "core/Sql.h"
#include "operators/frmOperatorPurview.h"
#include "shell/MDIMain.h"
#include "support/WindowDriver.h"
#include "support/RealMessageBox.h"
#include "support/SecondWorkstation.h"
#include "ui/ReadParts.h"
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
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO Operator (OperatorID, OperatorName) VALUES (?, ?)"),
                        {id, name}).ok);
    }
    // The session as signing in as the operator of this name leaves it.
    static void signInAs(const QString &name)
    {
        const RecordSet r = row(name);
        QCOMPARE(r.count(), 1);
        gOperatorID = r.text(0, QStringLiteral("OperatorID"));
        gOperatorName = name;
        sessionop::signedIn(r);
    }
    static void signInAsAdministrator()
    {
        gOperatorID = QStringLiteral("01");
        gOperatorName = QStringLiteral("管理员");
        sessionop::signedIn(row(QStringLiteral("管理员")));
    }
    static void signOut()
    {
        gOperatorID.clear();
        gOperatorName.clear();
        sessionop::forget();
    }
    // A letter stored by the session as it stands: the step's outcome and its own refusal text.
    static WriteStep::Outcome storeLetter(QString *refusal)
    {
        WriteStep step(dataConnection());
        step.lock({QStringLiteral("Invite")});
        step.exec({QStringLiteral("INSERT INTO Invite (InviteID, CompanyID, FairID, Operator) VALUES (?, ?, ?, ?)"),
                   {QStringLiteral("0000000077"), afx::C1, afx::F, gOperatorID}});
        const WriteStep::Outcome outcome = step.finish();
        *refusal = step.refusalText();
        return outcome;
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

    // A data database made before operators carried their mark: an operator is still added, and
    // its session writes as before, told apart by name and code.
    void olderDatabaseWithoutMarks()
    {
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("ALTER TABLE Operator DROP COLUMN OperatorStamp")).ok);
        frmOperatorPurview w;
        press(w, QStringLiteral("new"));
        w.nameBox()->setText(QStringLiteral("Cid"));
        press(w, QStringLiteral("save"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join(u'|')));
        QCOMPARE(row(QStringLiteral("Cid")).count(), 1);
        signInAs(QStringLiteral("Cid"));
        WriteStep step(dataConnection());
        QVERIFY(step.lock({QStringLiteral("Operator")}));
        step.exec({QStringLiteral("UPDATE Operator SET Isdirector = Isdirector WHERE OperatorName = ?"), {QStringLiteral("Cid")}});
        QVERIFY2(step.finish() == WriteStep::Outcome::Done, qPrintable(step.refusalText() + step.error().text()));
        signOut();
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
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("UPDATE Operator SET Password = 'x' WHERE OperatorID = ?"),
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
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("DELETE FROM Operator WHERE OperatorID = '02'")).ok);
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

    // A stored operator's code stays while stored rows name it (what he entered or audited):
    // the change is refused, and the rows keep naming an operator that exists. A row stored
    // by another workstation while the save waits for its lock counts too.
    void recodeRefusedWhileRowsNameTheCode_data()
    {
        QTest::addColumn<QString>("naming");
        QTest::addColumn<bool>("duringTheStep");
        const QString visit = QStringLiteral("INSERT INTO personal (FairID, PeopleID, Operator) VALUES ('0001', '0000000011', '02')");
        QTest::newRow("activity's operator")
            << "INSERT INTO companyactive (CompanyActiveID, Operator) VALUES ('0000000001000101', '02')" << false;
        QTest::newRow("receipt's operator") << "INSERT INTO Receive (ReceiveID, Operator) VALUES ('000000000100010001', '02')" << false;
        QTest::newRow("receipt's checker")
            << "INSERT INTO Receive (ReceiveID, Operator, Checker) VALUES ('000000000100010001', '01', '02')" << false;
        QTest::newRow("letter") << "INSERT INTO Invite (InviteID, Operator) VALUES ('0000000001', '02')" << false;
        QTest::newRow("visit") << visit << false;
        QTest::newRow("visit stored while the save waits") << visit << true;
    }
    void recodeRefusedWhileRowsNameTheCode()
    {
        QFETCH(QString, naming);
        QFETCH(bool, duringTheStep);
        add(QStringLiteral("02"), QStringLiteral("Ann"));
        const auto naming02 = [] {
            return RecordSet::query(dataConnection(),
                                    QStringLiteral("SELECT 1 FROM companyactive WHERE Operator = '02' UNION ALL "
                                                   "SELECT 1 FROM Receive WHERE Operator = '02' OR Checker = '02' UNION ALL "
                                                   "SELECT 1 FROM Invite WHERE Operator = '02' UNION ALL "
                                                   "SELECT 1 FROM personal WHERE Operator = '02'")).count();
        };
        frmOperatorPurview w;
        QCOMPARE(w.nameBox()->text(), QStringLiteral("Ann"));
        w.codeBox()->setText(QStringLiteral("05"));
        if (duringTheStep) {
            // As the program's own steps write a visit: the operator table held against writes first.
            QStringList other{naming};
            if (SqlDialect(dataConnection()).isPostgres())
                other.prepend(QStringLiteral("LOCK TABLE operator IN SHARE MODE"));
            HeldTransaction clerk(*m_db, other, 800);
            QVERIFY2(clerk.waitBegun(), qPrintable(clerk.why()));
            press(w, QStringLiteral("save"));
            QVERIFY2(clerk.waitEnded(), qPrintable(clerk.why()));
        } else {
            QVERIFY(fxtest::fixtureSql(dataConnection(), naming).ok);
            press(w, QStringLiteral("save"));
        }
        QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("该操作员已经录入或审核过数据，不能更改其代码！")});
        QCOMPARE(row(QStringLiteral("Ann")).text(0, QStringLiteral("OperatorID")), QStringLiteral("02"));
        QCOMPARE(w.rememberedCode(), QStringLiteral("02"));
        QCOMPARE(naming02(), 1);
        // Rights still change.
        scriptedDialogs().clear();
        w.codeBox()->setText(QStringLiteral("02"));
        w.box(QStringLiteral("mnuData"))->setChecked(true);
        press(w, QStringLiteral("save"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QVERIFY(flagValue(row(QStringLiteral("Ann")).value(0, QStringLiteral("mnuData"))));
    }

    // The clerk 甲员 (05) is signed in at a workstation while the administrator changes his
    // operator at another. His session writes on while he is the operator he signed in as (his
    // rights changed, say); once his operator is deleted it never writes again, even after a
    // newcomer of the same name is given the same code; once his code changed, it is told so.
    void sessionOfAnOperatorChangedElsewhere_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("rights changed") << "rights" << QString();
        QTest::newRow("deleted, then added again under the same name and code") << "recreate" << WriteStep::kOperatorGone;
        QTest::newRow("code changed") << "recode" << WriteStep::kOperatorRecoded;
    }
    void sessionOfAnOperatorChangedElsewhere()
    {
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        const auto cleanUp = qScopeGuard([] { signOut(); });
        afx::base();
        add(QStringLiteral("02"), QStringLiteral("Ann"));
        add(QStringLiteral("03"), QStringLiteral("Bob"));
        add(QStringLiteral("04"), QStringLiteral("Cid"));
        const QString clerk = QStringLiteral("甲员");
        signInAsAdministrator();
        auto w = std::make_unique<frmOperatorPurview>();
        press(*w, QStringLiteral("new"));
        QCOMPARE(w->codeBox()->text(), QStringLiteral("05"));
        w->nameBox()->setText(clerk);
        w->box(QStringLiteral("mnuFairdexLetter"))->setChecked(true);
        press(*w, QStringLiteral("save"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));

        // The clerk signs in at his workstation.
        signInAs(clerk);
        QCOMPARE(gOperatorID, QStringLiteral("05"));
        const QString clerkId = gOperatorID;
        const QString clerkStamp = sessionop::stamp();

        // The administrator's workstation.
        signInAsAdministrator();
        w->list()->setCurrentRow(3);
        QCOMPARE(w->nameBox()->text(), clerk);
        if (change == QLatin1String("rights")) {
            w->box(QStringLiteral("mnuFairdexLetter"))->setChecked(false);
            press(*w, QStringLiteral("save"));
        } else if (change == QLatin1String("recode")) {
            w->codeBox()->setText(QStringLiteral("07"));
            press(*w, QStringLiteral("save"));
        } else {
            scriptedDialogs().answers.enqueue(MsgResult::Ok);
            press(*w, QStringLiteral("delete"));
            QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("是否真的要删除?")});
            scriptedDialogs().clear();
            QCOMPARE(row(clerk).count(), 0);
            press(*w, QStringLiteral("new"));
            QCOMPARE(w->codeBox()->text(), QStringLiteral("05")); // nothing named 05
            w->nameBox()->setText(clerk);
            press(*w, QStringLiteral("save"));
            QCOMPARE(row(clerk).text(0, QStringLiteral("OperatorID")), QStringLiteral("05"));
            QVERIFY(!flagValue(row(clerk).value(0, QStringLiteral("mnuFairdexLetter"))));
        }
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        w.reset();

        // The clerk's session, as he signed in.
        gOperatorID = clerkId;
        gOperatorName = clerk;
        sessionop::remember(clerkStamp);
        QString told;
        const WriteStep::Outcome outcome = storeLetter(&told);
        QCOMPARE(told, refusal);
        QCOMPARE(int(outcome), int(refusal.isEmpty() ? WriteStep::Outcome::Done : WriteStep::Outcome::Refused));
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM Invite")), refusal.isEmpty() ? 1 : 0);
        if (change == QLatin1String("recreate")) {
            // The newcomer's own session writes.
            signInAs(clerk);
            QCOMPARE(int(storeLetter(&told)), int(WriteStep::Outcome::Done));
            QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM Invite WHERE Operator = '05'")), 1);
        }
    }

    // Operator B is clicked while another workstation keeps the operator table from being read:
    // the edit area does not keep A's values under B's entry. The failure is told once; 保存
    // and 删除 refuse with the read text and change nobody; 刷新 reads B, and the save then
    // gives B the right ticked. Made to fail by the failure seam and by a real lock.
    void unreadEntryIsNeverSavedNorDeleted_data()
    {
        QTest::addColumn<bool>("realLock");
        QTest::newRow("busy") << false;
        QTest::newRow("locked") << true;
    }
    void unreadEntryIsNeverSavedNorDeleted()
    {
        QFETCH(bool, realLock);
        add(QStringLiteral("02"), QStringLiteral("Ann"));
        add(QStringLiteral("03"), QStringLiteral("Bob"));
        frmOperatorPurview w;
        w.resize(1000, 700);
        WindowDriver drive(&w);
        drive.activate();
        QCOMPARE(w.nameBox()->text(), QStringLiteral("Ann"));
        const QRect bob = w.list()->visualItemRect(w.list()->item(1));
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        if (realLock)
            QVERIFY(other.hold(QStringLiteral("operator"), true));
        else
            readfault::failInNextAction(1, SqlDialect(dataConnection()).isPostgres() ? QStringLiteral("55P03")
                                                                                     : QStringLiteral("5"));
        fxtest::userAction([&] { QTest::mouseClick(w.list()->viewport(), Qt::LeftButton, {}, bob.center()); });
        readfault::disarm();
        other.release();
        QCOMPARE(w.list()->currentRow(), 1);
        // Told once, though the click both changes the entry and clicks it.
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY(w.nameBox()->text().isEmpty());
        QVERIFY(w.codeBox()->text().isEmpty());
        for (QCheckBox *b : w.findChildren<QCheckBox *>())
            QVERIFY2(!b->isChecked(), qPrintable(b->objectName()));
        scriptedDialogs().clear();
        w.box(QStringLiteral("mnuData"))->setChecked(true);
        fxtest::userAction([&] { drive.clickToolbar(QStringLiteral("save")); });
        scriptedDialogs().answers.enqueue(MsgResult::Ok);
        fxtest::userAction([&] { drive.clickToolbar(QStringLiteral("delete")); });
        QCOMPARE(scriptedDialogs().messages(), QStringList(2, notAllReadText()));
        scriptedDialogs().answers.clear();
        QVERIFY(!flagValue(row(QStringLiteral("Ann")).value(0, QStringLiteral("mnuData"))));
        QVERIFY(!flagValue(row(QStringLiteral("Bob")).value(0, QStringLiteral("mnuData"))));
        QCOMPARE(row(QStringLiteral("Bob")).count(), 1);
        QCOMPARE(w.list()->count(), 2);
        scriptedDialogs().clear();
        fxtest::userAction([&] { drive.clickToolbar(QStringLiteral("refresh")); });
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(w.nameBox()->text(), QStringLiteral("Bob"));
        QCOMPARE(w.rememberedCode(), QStringLiteral("03"));
        w.box(QStringLiteral("mnuData"))->setChecked(true);
        fxtest::userAction([&] { drive.clickToolbar(QStringLiteral("save")); });
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QVERIFY(flagValue(row(QStringLiteral("Bob")).value(0, QStringLiteral("mnuData"))));
        QVERIFY(!flagValue(row(QStringLiteral("Ann")).value(0, QStringLiteral("mnuData"))));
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
