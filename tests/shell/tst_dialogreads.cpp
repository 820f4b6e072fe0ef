// The system menu's dialogs and sign-in when a read fails: the failure is told once, nothing of
// it is shown or stored, and 确定 is refused until what it takes from was read again.
#include "support/FxTest.h"
#include "support/HeldReads.h"
#include "support/ScriptedDialogs.h"
#include "support/SecondWorkstation.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Password.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "core/WriteStep.h"
#include "shell/frmLogin.h"
#include "shell/frmPassword.h"
#include "shell/frmRegister.h"
#include "shell/frmSuitList.h"
#include "ui/Lists.h"
#include "ui/ReadParts.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>

#include <memory>

namespace {

QString busyCode()
{
    return fxtest::isPostgres() ? QStringLiteral("55P03") : QStringLiteral("5");
}

QString text(QWidget &d, const char *name)
{
    return d.findChild<QLineEdit *>(QLatin1String(name))->text();
}

QStringList registerBoxes(QWidget &d)
{
    return {text(d, "txtRegisterID"), text(d, "txtRegisterName"), text(d, "txtBank"), text(d, "txtAccount")};
}

QVariant storedPassword(const QString &operatorId)
{
    return RecordSet::query(dataConnection(), QStringLiteral("SELECT Password FROM Operator WHERE OperatorID = ?"), {operatorId})
        .value(0, 0);
}

// Ends the failing action and forgets what it told.
void nextAction()
{
    readfault::disarm();
    fxtest::endAction();
    scriptedDialogs().clear();
}

} // namespace

class TestDialogReads : public FxTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        resetGlobals();
        sessionop::forget();
        scriptedDialogs().clear();
    }
    void cleanup()
    {
        readfault::disarm();
        FxTestCase::cleanup();
    }

    // 系统注册 opened while Register cannot be read: told once, the boxes stay empty, and 确定
    // never stores them over the registration; it reads the row again and shows it instead.
    // The save itself is a write step: held by another workstation, it stores nothing.
    void registerNotReadIsNotStored()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        fxtest::signInToSpringFair();
        const QStringList stored = registerBoxes(*std::make_unique<frmRegister>());
        QCOMPARE(stored.at(1), QStringLiteral("示例展览公司"));

        std::unique_ptr<frmRegister> d;
        readfault::failInNextAction(1, busyCode());
        fxtest::userAction([&] { d = std::make_unique<frmRegister>(); });
        QVERIFY2(heldreads::toldBusyOnce(), qPrintable(heldreads::told()));
        QCOMPARE(registerBoxes(*d), QStringList(4));
        nextAction();

        fxtest::userAction([&] { WindowDriver(d.get()).click(QStringLiteral("cmdOk")); });
        QCOMPARE(scriptedDialogs().messages(), QStringList{readAgainText()});
        QVERIFY(d->result() != int(QDialog::Accepted));
        QCOMPARE(registerBoxes(*d), stored);
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT companyName FROM Register")).value(0, 0).toString(), stored.at(1));
        nextAction();

        // Read now. Another workstation writing Register meanwhile: the save waits, fails as a
        // busy save is told, once, and stores nothing; the dialog keeps what was typed.
        d->findChild<QLineEdit *>(QStringLiteral("txtBank"))->setText(QStringLiteral("新银行"));
        SecondWorkstation other(db);
        QVERIFY(other.ok() && other.hold(QStringLiteral("Register")));
        fxtest::userAction([&] { WindowDriver(d.get()).click(QStringLiteral("cmdOk")); });
        other.release();
        QVERIFY2(heldreads::toldBusyOnce(), qPrintable(heldreads::told()));
        QVERIFY(d->result() != int(QDialog::Accepted));
        QCOMPARE(text(*d, "txtBank"), QStringLiteral("新银行"));
        QVERIFY(gCompanyName.isEmpty());
        nextAction();

        // The next 确定 stores what the boxes show.
        fxtest::userAction([&] { WindowDriver(d.get()).click(QStringLiteral("cmdOk")); });
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(heldreads::told()));
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT bank, companyName FROM Register")).value(0, 0).toString(),
                 QStringLiteral("新银行"));
        QCOMPARE(gCompanyName, stored.at(1));
    }

    // 更改密码 while the operator table cannot be read: the failure is told, once, as the
    // failure; never as a wrong old password. Read again, the same entry is taken.
    void passwordNotReadIsNoWrongPassword()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        fxtest::signInToSpringFair();
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("UPDATE Operator SET Password = ? WHERE OperatorID = '01'"),
                        {passwordColumnValue(QStringLiteral("old"))}));
        SecondWorkstation other(db);
        QVERIFY(other.ok() && other.hold(QStringLiteral("Operator"), true));
        std::unique_ptr<frmPassword> d;
        fxtest::userAction([&] {
            d = std::make_unique<frmPassword>();
            WindowDriver w(d.get());
            w.type(QStringLiteral("txtOldPassword"), QStringLiteral("old"));
            w.type(QStringLiteral("txtNewPassword"), QStringLiteral("new"));
            w.type(QStringLiteral("txtSecondPassword"), QStringLiteral("new"));
            w.click(QStringLiteral("cmdOk"));
        });
        other.release();
        QVERIFY2(heldreads::toldBusyOnce(), qPrintable(heldreads::told()));
        QVERIFY(d->result() != int(QDialog::Accepted));
        QVERIFY(verifyPassword(QStringLiteral("old"), storedPassword(QStringLiteral("01"))));
        nextAction();

        fxtest::userAction([&] { WindowDriver(d.get()).click(QStringLiteral("cmdOk")); });
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(heldreads::told()));
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QVERIFY(verifyPassword(QStringLiteral("new"), storedPassword(QStringLiteral("01"))));
    }

    // The session's operator changed on another workstation after the dialog opened: its
    // password is not changed, nor the password of whoever holds the code now.
    void passwordOfAnOperatorGone_data()
    {
        QTest::addColumn<QStringList>("change");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("holder"); // the code whose password must stay as it was
        QTest::newRow("deleted") << QStringList{QStringLiteral("DELETE FROM Operator WHERE OperatorID = '01'")}
                                 << WriteStep::kOperatorGone << QString();
        QTest::newRow("given another code")
            << QStringList{QStringLiteral("UPDATE Operator SET OperatorID = '09' WHERE OperatorID = '01'")}
            << WriteStep::kOperatorRecoded << QStringLiteral("09");
        QTest::newRow("code given to a newcomer of the same name")
            << QStringList{QStringLiteral("DELETE FROM Operator WHERE OperatorID = '01'"),
                           QStringLiteral("INSERT INTO Operator (OperatorID, OperatorName, Password, OperatorStamp) "
                                          "VALUES ('01', '管理员', NULL, 'newcomer')")}
            << WriteStep::kOperatorGone << QStringLiteral("01");
    }
    void passwordOfAnOperatorGone()
    {
        QFETCH(QStringList, change);
        QFETCH(QString, told);
        QFETCH(QString, holder);
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        fxtest::signInToSpringFair();
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("UPDATE Operator SET OperatorStamp = 'first' WHERE OperatorID = '01'")));
        sessionop::signedIn(RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM Operator WHERE OperatorID = '01'")));
        QVERIFY(sessionop::known());

        frmPassword d;
        SecondWorkstation other(db);
        QVERIFY(other.ok());
        for (const QString &sql : change)
            QVERIFY2(other.exec(sql), qPrintable(sql));
        WindowDriver w(&d);
        w.type(QStringLiteral("txtNewPassword"), QStringLiteral("new"));
        w.type(QStringLiteral("txtSecondPassword"), QStringLiteral("new"));
        fxtest::userAction([&] { w.click(QStringLiteral("cmdOk")); });
        QCOMPARE(scriptedDialogs().messages(), QStringList{told});
        QVERIFY(d.result() != int(QDialog::Accepted));
        if (!holder.isEmpty())
            QVERIFY(storedPassword(holder).isNull());
    }

    // Sign-in's lists read from the shared connection (no account set chosen) fail: told once,
    // left empty, and 确定 signs nobody in from them; it reads them again. Above all it never
    // signs in without a fair because the fair list could not be read.
    void loginListsNotRead_data()
    {
        QTest::addColumn<int>("failAt");
        QTest::newRow("operators") << 1;
        QTest::newRow("fairs") << 2;
    }
    void loginListsNotRead()
    {
        QFETCH(int, failAt);
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO fairinfo (fairid, fairname) VALUES ('0001', '春季展')")));
        TempHome home;
        QVERIFY(home.addSuit(1, QStringLiteral("其他"), db.connectString(), QStringLiteral("SQL"), false));
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));

        std::unique_ptr<frmLogin> d;
        readfault::failInNextAction(failAt, busyCode());
        fxtest::userAction([&] { d = std::make_unique<frmLogin>(); });
        QVERIFY2(heldreads::toldBusyOnce(), qPrintable(heldreads::told()));
        auto *ops = d->findChild<QComboBox *>(QStringLiteral("CboOperatorID"));
        auto *fairs = d->findChild<QComboBox *>(QStringLiteral("cboFair"));
        QCOMPARE(fairs->count(), 0);
        QCOMPARE(ops->count(), 0);
        nextAction();

        fxtest::userAction([&] { WindowDriver(d.get()).click(QStringLiteral("CmdOK")); });
        QCOMPARE(scriptedDialogs().messages(), QStringList{readAgainText()});
        QVERIFY(d->result() != int(QDialog::Accepted));
        QVERIFY(gOperatorID.isEmpty());
        QCOMPARE(ops->count(), 1);
        QCOMPARE(fairs->count(), 1);
        nextAction();

        WindowDriver(d.get()).type(QStringLiteral("CboOperatorID"), QStringLiteral("管理员"));
        QVERIFY(setComboCode(fairs, QStringLiteral("0001")));
        fxtest::userAction([&] { WindowDriver(d.get()).click(QStringLiteral("CmdOK")); });
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(heldreads::told()));
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(gOperatorID, QStringLiteral("01"));
        QCOMPARE(gFairID, QStringLiteral("0001"));
    }

    // 确定 reads the operator's row (password, rights) and the organisation's details before it
    // signs in: when one fails, that is told once and nobody is signed in, never with no rights
    // or no organisation name.
    void loginReadsBeforeSigningIn_data()
    {
        QTest::addColumn<int>("failAt");
        QTest::newRow("operator's row") << 1;
        QTest::newRow("organisation") << 2;
    }
    void loginReadsBeforeSigningIn()
    {
        QFETCH(int, failAt);
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        TempHome home;
        QVERIFY(home.addSuit(1, QStringLiteral("其他"), db.connectString(), QStringLiteral("SQL"), false));
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        frmLogin d;
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(heldreads::told()));
        WindowDriver(&d).type(QStringLiteral("CboOperatorID"), QStringLiteral("管理员"));
        readfault::failInNextAction(failAt, busyCode());
        fxtest::userAction([&] { WindowDriver(&d).click(QStringLiteral("CmdOK")); });
        QVERIFY2(heldreads::toldBusyOnce(), qPrintable(heldreads::told()));
        // A set in use is told as in use: nothing to repair in it.
        QCOMPARE(scriptedDialogs().last().text, busyFailureText());
        QVERIFY(d.result() != int(QDialog::Accepted));
        QVERIFY(gOperatorID.isEmpty());
        QCOMPARE(frmLogin::failCount(), 0);
        nextAction();

        fxtest::userAction([&] { WindowDriver(&d).click(QStringLiteral("CmdOK")); });
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(heldreads::told()));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(gOperatorID, QStringLiteral("01"));
        QVERIFY(gIsDirector);
        QCOMPARE(gCompanyName, QStringLiteral("示例展览公司"));
    }

    // The default account set, read on the dialog's own connection, held by another workstation
    // as it opens: told once; after the release 确定 reads the set's lists again.
    void loginListsOfAHeldSet()
    {
        TestDb current;
        TestDb other(false);
        QVERIFY(current.ok() && other.ok());
        TempHome home;
        QVERIFY(home.addSuit(1, QStringLiteral("其他"), other.connectString(), QStringLiteral("SQL"), true));
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        SecondWorkstation holder(other);
        QVERIFY(holder.ok() && holder.hold(QStringLiteral("operator"), true));
        std::unique_ptr<frmLogin> d;
        fxtest::userAction([&] { d = std::make_unique<frmLogin>(); });
        holder.release();
        QVERIFY2(heldreads::toldBusyOnce(), qPrintable(heldreads::told()));
        auto *ops = d->findChild<QComboBox *>(QStringLiteral("CboOperatorID"));
        QCOMPARE(ops->count(), 0);
        nextAction();

        fxtest::userAction([&] { WindowDriver(d.get()).click(QStringLiteral("CmdOK")); });
        QCOMPARE(scriptedDialogs().messages(), QStringList{readAgainText()});
        QCOMPARE(ops->count(), 1);
        nextAction();
        WindowDriver(d.get()).type(QStringLiteral("CboOperatorID"), QStringLiteral("管理员"));
        fxtest::userAction([&] { WindowDriver(d.get()).click(QStringLiteral("CmdOK")); });
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(heldreads::told()));
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(gConnectString, other.connectString());
    }

    // 账套管理 opened while another program holds the configuration file: told once, the list
    // shows no set, and 新建 gives no set a number from it; it reads the list again.
    void suitListNotRead()
    {
        if (fxtest::isPostgres())
            QSKIP("the configuration database is a file on either engine");
        TempHome home;
        const QString cfg = home.file(QStringLiteral("Fairdex.cfg"));
        QVERIFY(home.addSuit(1, QStringLiteral("甲"), QStringLiteral("a"), QStringLiteral("ACCESS"), true, QStringLiteral("a")));
        QVERIFY(openConfigConnection(cfg));
        std::unique_ptr<frmSuitList> list;
        {
            QSqlDatabase held = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cfgHolder"));
            held.setDatabaseName(cfg);
            QVERIFY(held.open());
            QSqlQuery q(held);
            QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            fxtest::userAction([&] { list = std::make_unique<frmSuitList>(); });
            QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
            q.finish();
            held.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("cfgHolder"));
        QVERIFY2(heldreads::toldBusyOnce(), qPrintable(heldreads::told()));
        QCOMPARE(list->gridList->model()->rowCount(), 0);
        nextAction();

        bool opened = false;
        QTimer::singleShot(0, [&] {
            if (auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                opened = true;
                dlg->reject();
            }
        });
        fxtest::userAction([&] { list->cmdAddNew->click(); });
        QVERIFY(!opened);
        QCOMPARE(scriptedDialogs().messages(), QStringList{readAgainText()});
        QCOMPARE(list->gridList->model()->rowCount(), 1);
    }

    // 删除 while another program holds the configuration file: told once, the set stays, and
    // the list never goes on showing the others as if it were gone.
    void suitDeleteUnderLock()
    {
        if (fxtest::isPostgres())
            QSKIP("the configuration database is a file on either engine");
        TempHome home;
        const QString cfg = home.file(QStringLiteral("Fairdex.cfg"));
        QVERIFY(home.addSuit(1, QStringLiteral("甲"), QStringLiteral("a"), QStringLiteral("ACCESS"), true, QStringLiteral("a")));
        QVERIFY(home.addSuit(2, QStringLiteral("乙"), QStringLiteral("b"), QStringLiteral("ACCESS"), false, QStringLiteral("b")));
        QVERIFY(openConfigConnection(cfg));
        frmSuitList list;
        QCOMPARE(list.gridList->model()->rowCount(), 2);
        {
            QSqlDatabase held = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cfgHolder"));
            held.setDatabaseName(cfg);
            QVERIFY(held.open());
            QSqlQuery q(held);
            QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            fxtest::userAction([&] { list.cmdDelete->click(); });
            QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
            q.finish();
            held.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("cfgHolder"));
        QVERIFY2(heldreads::toldBusyOnce(), qPrintable(heldreads::told()));
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("删除错误：")));
        QCOMPARE(RecordSet::query(configConnection(), QStringLiteral("SELECT count(*) FROM SuitList")).value(0, 0).toInt(), 2);
        const int shown = list.gridList->model()->rowCount();
        QVERIFY2(shown == 2 || (shown == 0 && !readstate::isRead(list.gridList->model())), qPrintable(QString::number(shown)));
    }
};

FX_TEST_MAIN(TestDialogReads)
#include "tst_dialogreads.moc"
