#include "support/FakeWindowHost.h"
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Password.h"
#include "core/RightsCatalogue.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "ui/WindowHost.h"
#include "shell/MainWindowApi.h"
#include "shell/frmLogin.h"

#include <QBuffer>
#include <QFile>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QPixmap>
#include <QPushButton>

static const QStringList kMenus = RightsCatalogue::columns();

class FakeMain : public MainWindowApi, public FakeWindowHost
{
public:
    QMap<QString, bool> menus;
    QMap<int, QString> panels;
    QPixmap logo;
    void setMenuEnabled(const QString &n, bool on) override { menus[n] = on; }
    QStringList rightsMenuNames() const override { return kMenus; }
    void setStatusPanel(int p, const QString &t) override { panels[p] = t; }
    void setLogo(const QPixmap &p) override { logo = p; }
    void clear()
    {
        clearRecords();
        menus.clear();
        panels.clear();
        logo = QPixmap();
    }
};

class TestLogin : public FxTestCase
{
    Q_OBJECT
    FakeMain m_main;

private slots:
    void init()
    {
        setMainWindowApi(&m_main);
        setWindowHost(&m_main);
        m_main.clear();
        resetGlobals();
        frmLogin::resetFailCount();
        scriptedDialogs().clear();
    }

    void noAccountSet()
    {
        TempHome home;
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        frmLogin d;
        QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("请设置账套！")});
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
    }

    void cancelKeepsTheConnectionAndSignInMovesIt()
    {
        TestDb current;
        TestDb other(false);
        QVERIFY(current.ok() && other.ok());
        TempHome home;
        QVERIFY(home.addSuit(1, QStringLiteral("其他"), other.connectString(), QStringLiteral("SQL"), true));
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        QVERIFY(execSql(current.db(), QStringLiteral("INSERT INTO CompanyClass VALUES ('01', 'here')")));
        const QString before = dataConnection().databaseName();
        {
            frmLogin d; // the default account set is chosen at once
            QCOMPARE(d.findChild<QComboBox *>(QStringLiteral("CboOperatorID"))->count(), 1);
            d.findChild<QPushButton *>(QStringLiteral("CmdCancel"))->click();
            QCOMPARE(d.result(), int(QDialog::Rejected));
        }
        QCOMPARE(dataConnection().databaseName(), before);
        QVERIFY(dataConnection().isOpen());
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM CompanyClass")).count(), 1);
        QVERIFY(gOperatorID.isEmpty());

        QVERIFY(execSql(configConnection(), QStringLiteral("UPDATE SuitList SET IsConnected=1")));
        frmLogin d;
        WindowDriver(&d).type(QStringLiteral("CboOperatorID"), QStringLiteral("管理员")); // Null password: empty box signs in
        WindowDriver(&d).click(QStringLiteral("CmdOK"));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(dataConnection().databaseName() != before);
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM CompanyClass")).count(), 0);
        QCOMPARE(gOperatorID, QStringLiteral("01"));
        QCOMPARE(gConnectString, other.connectString());
        QCOMPARE(RecordSet::query(configConnection(), QStringLiteral("SELECT IsConnected FROM SuitList")).value(0, 0).toInt(), 1);
        QCOMPARE(gCompanyName, QStringLiteral("示例展览公司"));
        QCOMPARE(m_main.closedAll, 1);
        // No fair in the set: signed in without one.
        QVERIFY(gFairID.isEmpty());
        QCOMPARE(m_main.panels.value(2), QStringLiteral("-"));
        QVERIFY(m_main.logo.isNull());
        QVERIFY(!QFile::exists(home.file(QStringLiteral("TempPic")))); // shown from memory
        // The connection is prepared for work.
        QVERIFY(RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM temp1")).ok());
    }

    // A second sign-in on the same connection keeps the company selections made before it;
    // commands may run 30 seconds before sign-in and 200 after it, where the engine limits them.
    void preparationKeepsSelectionsAndSetsTimeOuts()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        if (db.isPostgres())
            QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SHOW statement_timeout")).value(0, 0).toString(),
                     QStringLiteral("30s"));
        QVERIFY(prepareDataConnection(dataConnection()));
        QVERIFY(execSql(dataConnection(), QStringLiteral("INSERT INTO temp2 (CompanyID) VALUES ('C1')")));
        QVERIFY(prepareDataConnection(dataConnection()));
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM temp2")).count(), 1);
        QVERIFY(RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM temp3")).ok());
        if (db.isPostgres())
            QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SHOW statement_timeout")).value(0, 0).toString(),
                     QStringLiteral("200s"));
    }

    void wrongPasswordsOverTheWholeRun()
    {
        TestDb db;
        TempHome home;
        QVERIFY(home.addSuit(1, QStringLiteral("main"), db.connectString(), QStringLiteral("SQL"), true));
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        QVERIFY(execSql(db.db(), QStringLiteral("UPDATE Operator SET Password = ?"), {hashPassword(QStringLiteral("Se'cret"))}));
        {
            frmLogin d;
            WindowDriver(&d).type(QStringLiteral("CboOperatorID"), QStringLiteral("管理员"));
            WindowDriver(&d).type(QStringLiteral("TxtPassword"), QStringLiteral("wrong"));
            WindowDriver(&d).click(QStringLiteral("CmdOK"));
            WindowDriver(&d).click(QStringLiteral("CmdOK"));
            QCOMPARE(scriptedDialogs().messages(),
                     QStringList(2, QStringLiteral("无效的密码，请您重新录入!")));
            QCOMPARE(scriptedDialogs().last().title, QStringLiteral("发生错误"));
            QCOMPARE(d.result(), int(QDialog::Rejected));
            QVERIFY(!d.isVisible());
        }
        {
            // Another letter case signs in; the count stays.
            frmLogin d;
            WindowDriver(&d).type(QStringLiteral("CboOperatorID"), QStringLiteral("管理员"));
            WindowDriver(&d).type(QStringLiteral("TxtPassword"), QStringLiteral("SE'CRET"));
            WindowDriver(&d).click(QStringLiteral("CmdOK"));
            QCOMPARE(d.result(), int(QDialog::Accepted));
        }
        scriptedDialogs().clear();
        frmLogin d;
        d.show();
        WindowDriver(&d).type(QStringLiteral("CboOperatorID"), QStringLiteral("管理员"));
        WindowDriver(&d).type(QStringLiteral("TxtPassword"), QStringLiteral("nope"));
        WindowDriver(&d).click(QStringLiteral("CmdOK"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("您已经三次登录失败!")});
        QCOMPARE(frmLogin::failCount(), 3);
        QVERIFY(!d.isVisible());
    }

    // What sign-in grants, read from the operator's row: a director everything, anyone 系统
    // and 登录系统, the rest only where the column is true (Null grants nothing).
    void signInRights_data()
    {
        QTest::addColumn<bool>("director");
        QTest::addColumn<QString>("rights"); // "all false", "all null" or col=value,...
        QTest::addColumn<QStringList>("granted"); // empty: all 36
        const QStringList always{"mnusys", "mnusystemlogin"};
        QTest::newRow("director, every right false") << true << "all false" << QStringList();
        QTest::newRow("every right Null") << false << "all null" << always;
        QTest::newRow("item granted under a refused menu")
            << false << "mnuInfo=0,mnuinfobookbudget=1" << (always + QStringList{"mnuinfobookbudget"});
        QTest::newRow("always-on columns false") << false << "mnusys=0,mnusystemlogin=0,mnuData=1" << (always + QStringList{"mnuData"});
    }
    void signInRights()
    {
        QFETCH(bool, director);
        QFETCH(QString, rights);
        QFETCH(QStringList, granted);
        TestDb db;
        TempHome home;
        QVERIFY(home.addSuit(1, QStringLiteral("main"), db.connectString(), QStringLiteral("SQL"), true));
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        QStringList cols{QStringLiteral("OperatorID"), QStringLiteral("OperatorName"), QStringLiteral("Isdirector")};
        QVariantList values{QStringLiteral("02"), QStringLiteral("Ann"), director};
        for (const QString &c : kMenus) {
            QVariant v;
            if (rights == QLatin1String("all false"))
                v = false;
            else if (rights != QLatin1String("all null"))
                for (const QString &pair : rights.split(QLatin1Char(',')))
                    if (pair.section(QLatin1Char('='), 0, 0) == c)
                        v = pair.section(QLatin1Char('='), 1) == QLatin1String("1");
            if (!v.isValid())
                continue; // left Null
            cols.append(c);
            values.append(v);
        }
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i)
            marks.append(QStringLiteral("?"));
        QVERIFY(execSql(db.db(), QStringLiteral("INSERT INTO Operator (%1) VALUES (%2)").arg(cols.join(','), marks.join(',')),
                        values));
        frmLogin d;
        WindowDriver(&d).type(QStringLiteral("CboOperatorID"), QStringLiteral("Ann"));
        WindowDriver(&d).click(QStringLiteral("CmdOK"));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(m_main.menus.size(), kMenus.size());
        for (const QString &menu : kMenus)
            QVERIFY2(m_main.menus.value(menu) == (granted.isEmpty() || granted.contains(menu)), qPrintable(menu));
        // Windows opened under the previous operator's rights are closed.
        QCOMPARE(m_main.closedAll, 1);
    }

    void rightsAndFair_data()
    {
        QTest::addColumn<bool>("director");
        QTest::newRow("operator") << false;
        QTest::newRow("director") << true;
    }
    void rightsAndFair()
    {
        QFETCH(bool, director);
        TestDb db;
        TempHome home;
        QVERIFY(home.addSuit(1, QStringLiteral("main"), db.connectString(), QStringLiteral("SQL"), true));
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        QVERIFY(execSql(db.db(), QStringLiteral("INSERT INTO Operator (OperatorID, OperatorName, Isdirector, mnuInfo, "
                                                "mnuInfoCompanyClass, mnusyssuit, mnusys) VALUES ('02', 'Ann', ?, TRUE, TRUE, FALSE, FALSE)"),
                        {director}));
        QVERIFY(execSql(db.db(), QStringLiteral("UPDATE Register SET bank='B''s bank', account='123'")));
        QByteArray png;
        {
            QPixmap p(4, 3);
            p.fill(Qt::red);
            QBuffer b(&png);
            b.open(QIODevice::WriteOnly);
            p.save(&b, "PNG");
        }
        QVERIFY(execSql(db.db(), QStringLiteral("INSERT INTO FairInfo (FairID, FairName, FairMark) VALUES ('0001', 'Expo', ?), ('0002', 'Other', NULL)"),
                        {png}));
        frmLogin d;
        QCOMPARE(d.findChild<QComboBox *>(QStringLiteral("cboSuit"))->currentText(), QStringLiteral("main;SQL"));
        // The fair list drops down as code and name under their captions.
        auto *fairs = d.findChild<QComboBox *>(QStringLiteral("cboFair"));
        QCOMPARE(fairs->model()->columnCount(), 2);
        QCOMPARE(fairs->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("代码"));
        QCOMPARE(fairs->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("名称"));
        QCOMPARE(fairs->model()->index(0, 0).data().toString(), QStringLiteral("0001"));
        // Neither operator nor fair: both messages, operator first.
        WindowDriver(&d).click(QStringLiteral("CmdOK"));
        QCOMPARE(scriptedDialogs().messages(), (QStringList{QStringLiteral("请选择一个用户！"), QStringLiteral("必须登录到一个展会！ ")}));
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示 "));
        WindowDriver(&d).type(QStringLiteral("CboOperatorID"), QStringLiteral("Ann"));
        WindowDriver(&d).type(QStringLiteral("cboFair"), QStringLiteral("Expo"));
        WindowDriver(&d).click(QStringLiteral("CmdOK"));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(gOperatorName, QStringLiteral("Ann"));
        QCOMPARE(gIsDirector, director);
        QCOMPARE(gFairID, QStringLiteral("0001"));
        QCOMPARE(gFairName, QStringLiteral("Expo"));
        QCOMPARE(gBankName, QStringLiteral("B's bank"));
        QCOMPARE(gBankAccount, QStringLiteral("123"));
        QCOMPARE(m_main.panels.value(1), QStringLiteral("登录人：Ann"));
        QCOMPARE(m_main.panels.value(2), QStringLiteral("0001-Expo"));
        QCOMPARE(m_main.logo.size(), QSize(4, 3));
        QVERIFY(!QFile::exists(home.file(QStringLiteral("TempPic")))); // shown from memory
        QCOMPARE(m_main.menus.size(), kMenus.size());
        for (const QString &menu : kMenus) {
            const bool want = director || menu == QLatin1String("mnusys") || menu == QLatin1String("mnusystemlogin")
                || menu == QLatin1String("mnuInfo") || menu == QLatin1String("mnuInfoCompanyClass");
            QVERIFY2(m_main.menus.value(menu) == want, qPrintable(menu));
        }
    }
};

FX_TEST_MAIN(TestLogin)
#include "tst_login.moc"
