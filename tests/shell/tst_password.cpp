/*
 * Tests the password helpers and the frmPassword and frmRegister dialogs against a TestDb
 * database. The helpers fill line edits and press cmdOk by object name. stored() reads the
 * Password column of operator '01', which init() makes the signed-in operator after resetting
 * globals and recorded dialogs.
 */
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Password.h"
#include "core/Sql.h"
#include "core/WriteStep.h"
#include "shell/frmPassword.h"
#include "shell/frmRegister.h"

#include <QLineEdit>
#include <QPushButton>

class TestPassword : public FxTestCase
{
    Q_OBJECT

    static void set(QWidget &d, const char *name, const QString &text)
    {
        d.findChild<QLineEdit *>(QLatin1String(name))->setText(text);
    }
    static void ok(QWidget &d) { d.findChild<QPushButton *>(QStringLiteral("cmdOk"))->click(); }
    static QVariant stored()
    {
        // value(0, 0) is the first column of the first row; a Null Password means no password is
        // set.
        return RecordSet::query(dataConnection(), QStringLiteral("SELECT Password FROM Operator WHERE OperatorID='01'")).value(0, 0);
    }

private slots:
    void init()
    {
        resetGlobals();
        gOperatorID = QStringLiteral("01");
        scriptedDialogs().clear();
    }

    void hashForm()
    {
        const QString h = hashPassword(QStringLiteral("abc"), 1000);
        QVERIFY(h.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
        QVERIFY(h.size() <= 200);
        QVERIFY(isPasswordHash(h));
        // Two hashes of the same text differ, so each call adds its own salt; both carry the form
        // prefix with the iteration count 1000.
        QVERIFY(h != hashPassword(QStringLiteral("abc"), 1000)); // salted
        // Verification ignores letter case: "ABC" matches the hash made from "abc".
        QVERIFY(verifyPassword(QStringLiteral("ABC"), h));
        QVERIFY(!verifyPassword(QStringLiteral("abd"), h));
        // A stored value not in hash form is compared as plain text, also without regard to case.
        QVERIFY(verifyPassword(QStringLiteral("Plain"), QStringLiteral("PLAIN"))); // an old plain value
        // A Null stored value accepts only the empty password.
        QVERIFY(verifyPassword(QString(), QVariant()));
        QVERIFY(!verifyPassword(QStringLiteral("x"), QVariant()));
    }

    void changePassword()
    {
        TestDb db;
        QVERIFY(db.ok());
        {
            // No password yet: an empty old box; a quote in the new one is kept.
            frmPassword d;
            set(d, "txtNewPassword", QStringLiteral("It's"));
            set(d, "txtSecondPassword", QStringLiteral("IT'S"));
            // The two new boxes must match exactly, case included, so "It's" against "IT'S" is
            // refused even though verification later ignores case.
            ok(d);
            QCOMPARE(scriptedDialogs().last().text, QStringLiteral("两次输入的密码不一致！"));
            set(d, "txtSecondPassword", QStringLiteral("It's"));
            ok(d);
            QCOMPARE(d.result(), int(QDialog::Accepted));
        }
        // The new password is stored as a hash, quote included.
        QVERIFY(isPasswordHash(stored().toString()));
        QVERIFY(verifyPassword(QStringLiteral("it's"), stored()));
        {
            frmPassword d;
            set(d, "txtOldPassword", QStringLiteral("wrong"));
            ok(d);
            QCOMPARE(scriptedDialogs().last().text, QStringLiteral("原密码输入不正确！"));
            QCOMPARE(scriptedDialogs().last().title, QStringLiteral("错误"));
            // Like sign-in, the old password is taken in any letter case; empty new boxes store Null.
            set(d, "txtOldPassword", QStringLiteral("IT'S"));
            ok(d);
            QCOMPARE(d.result(), int(QDialog::Accepted));
        }
        // Empty new boxes leave Null in the column.
        QVERIFY(stored().isNull());
    }

    void missingOperator()
    {
        TestDb db;
        gOperatorID = QStringLiteral("99");
        frmPassword d;
        QVERIFY(scriptedDialogs().calls.isEmpty()); // the password is read at 确定, under its save
        ok(d);
        // No such operator: the save is refused as every save of a session without one.
        QCOMPARE(scriptedDialogs().messages(), QStringList{WriteStep::kOperatorGone});
        // The dialog is not accepted and shows only the WriteStep::kOperatorGone message.
        QVERIFY(d.result() != int(QDialog::Accepted));
    }

    void organisationDetails()
    {
        TestDb db;
        {
            frmRegister d;
            // The boxes start from the Register row of the test database.
            QCOMPARE(d.findChild<QLineEdit *>(QStringLiteral("txtRegisterName"))->text(), QStringLiteral("示例展览公司"));
            set(d, "txtRegisterID", QStringLiteral("A_1%"));
            set(d, "txtRegisterName", QStringLiteral("O'Neil 展览"));
            set(d, "txtBank", QStringLiteral("Bank"));
            set(d, "txtAccount", QStringLiteral("42"));
            ok(d);
            QCOMPARE(d.result(), int(QDialog::Accepted));
        }
        // Saving also updates gCompanyName for the running program.
        QCOMPARE(gCompanyName, QStringLiteral("O'Neil 展览"));
        frmRegister again;
        // Wildcard characters and a quote come back exactly as typed.
        QCOMPARE(again.findChild<QLineEdit *>(QStringLiteral("txtRegisterID"))->text(), QStringLiteral("A_1%"));
        QCOMPARE(again.findChild<QLineEdit *>(QStringLiteral("txtRegisterName"))->text(), QStringLiteral("O'Neil 展览"));
        // With no row, saving changes nothing yet keeps the typed name for this run.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("DELETE FROM Register")));
        frmRegister empty;
        set(empty, "txtRegisterName", QStringLiteral("New"));
        ok(empty);
        QCOMPARE(gCompanyName, QStringLiteral("New"));
        // With the table empty, saving inserts no row.
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM Register")).count(), 0);
    }
};

FX_TEST_MAIN(TestPassword)
#include "tst_password.moc"
