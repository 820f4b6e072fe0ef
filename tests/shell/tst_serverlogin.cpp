#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"

#include "platform/ServerLogin.h"

#include <QHash>

// A server stand-in that accepts one password per server and counts the attempts.
struct FakeServers
{
    QHash<QString, QString> passwords;
    QStringList tried;
    ServerLogin::Attempt attempt(const QString &key)
    {
        return [this, key](const QString &, const QString &password, bool *wantsPassword) {
            tried << key + QLatin1Char('=') + password;
            if (password == passwords.value(key))
                return true;
            *wantsPassword = true;
            return false;
        };
    }
};

class TestServerLogin : public FxTestCase
{
    Q_OBJECT

    QString m_user;

private slots:
    void init()
    {
        scriptedDialogs().clear();
        m_user.clear();
    }

    // The prompt asks for the login name too: it shows the name tried, and the name typed
    // there is tried with the password and handed back as the one the server took.
    void loginNameFromThePrompt()
    {
        const QString key = ServerLogin::serverKey(QStringLiteral("named"), 5432);
        QStringList tried;
        const auto onlyClerk = [&](const QString &user, const QString &password, bool *wantsPassword) {
            tried << user + QLatin1Char('/') + password;
            *wantsPassword = true;
            return user == QStringLiteral("clerk") && password == QStringLiteral("pw");
        };
        QString user = QStringLiteral("nobody");
        scriptedDialogs().loginNames << QStringLiteral(" clerk ");
        scriptedDialogs().inputs << QStringLiteral("pw");
        QVERIFY(ServerLogin::logIn(key, &user, QStringLiteral("登录："), onlyClerk));
        QCOMPARE(user, QStringLiteral("clerk"));
        QCOMPARE(tried, (QStringList{"nobody/", "clerk/pw"}));
        QCOMPARE(scriptedDialogs().loginNamesShown, QStringList{"nobody"});
        // A cancelled prompt leaves the name as it was.
        user = QStringLiteral("nobody");
        ServerLogin::forget(key);
        QVERIFY(!ServerLogin::logIn(key, &user, QStringLiteral("登录："), onlyClerk));
        QCOMPARE(user, QStringLiteral("nobody"));
        ServerLogin::forget(key);
    }

    void wrongThenRightInOneRun()
    {
        const QString key = ServerLogin::serverKey(QStringLiteral("HostA"), 5432);
        FakeServers servers;
        servers.passwords[key] = QStringLiteral("right");
        scriptedDialogs().inputs << QStringLiteral("wrong") << QStringLiteral("right");
        QVERIFY(ServerLogin::logIn(key, &m_user, QStringLiteral("密码："), servers.attempt(key)));
        QCOMPARE(servers.tried, (QStringList{key + QStringLiteral("="), key + QStringLiteral("=wrong"),
                                             key + QStringLiteral("=right")}));
        QCOMPARE(scriptedDialogs().calls.size(), 2);
        QCOMPARE(scriptedDialogs().calls.at(0).kind, QStringLiteral("password"));
        QCOMPARE(ServerLogin::password(key), QStringLiteral("right"));

        // The next connection to it asks nothing.
        scriptedDialogs().clear();
        QVERIFY(ServerLogin::logIn(key, &m_user, QStringLiteral("密码："), servers.attempt(key)));
        QVERIFY(scriptedDialogs().calls.isEmpty());

        // The server changed its password: the old one is forgotten and asked again; a
        // cancel leaves nothing remembered.
        servers.passwords[key] = QStringLiteral("new");
        QVERIFY(!ServerLogin::logIn(key, &m_user, QStringLiteral("密码："), servers.attempt(key)));
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY(ServerLogin::password(key).isEmpty());
        ServerLogin::forget(key);
    }

    void onePasswordPerServer()
    {
        const QString a = ServerLogin::serverKey(QStringLiteral("a.example"), -1);
        const QString b = ServerLogin::serverKey(QStringLiteral("b.example"), 5433);
        QCOMPARE(a, ServerLogin::serverKey(QStringLiteral("A.example "), 5432));
        FakeServers servers;
        servers.passwords[a] = QStringLiteral("pa");
        servers.passwords[b] = QStringLiteral("pb");
        scriptedDialogs().inputs << QStringLiteral("pa") << QStringLiteral("pb");
        QVERIFY(ServerLogin::logIn(a, &m_user, QString(), servers.attempt(a)));
        QVERIFY(ServerLogin::logIn(b, &m_user, QString(), servers.attempt(b)));
        QCOMPARE(scriptedDialogs().calls.size(), 2);
        scriptedDialogs().clear();
        QVERIFY(ServerLogin::logIn(a, &m_user, QString(), servers.attempt(a)));
        QVERIFY(ServerLogin::logIn(b, &m_user, QString(), servers.attempt(b)));
        QVERIFY(scriptedDialogs().calls.isEmpty());
        ServerLogin::forget(a);
        ServerLogin::forget(b);
    }

    // A refusal that is not about the password (server down, no such database) asks nothing;
    // a server that wants no password keeps nothing.
    void otherOutcomes()
    {
        const QString key = ServerLogin::serverKey(QStringLiteral("down"), 1);
        QVERIFY(!ServerLogin::logIn(key, &m_user, QString(), [](const QString &, const QString &, bool *) { return false; }));
        QVERIFY(scriptedDialogs().calls.isEmpty());
        QVERIFY(ServerLogin::logIn(key, &m_user, QString(), [](const QString &, const QString &, bool *) { return true; }));
        QVERIFY(ServerLogin::password(key).isEmpty());
    }

    // Without a name of its own the login is PostgreSQL's: PGUSER, else the system user.
    void loginName()
    {
        const QByteArray old = qgetenv("PGUSER");
        qputenv("PGUSER", "someone");
        QCOMPARE(ServerLogin::userName(), QStringLiteral("someone"));
        qunsetenv("PGUSER");
        QVERIFY(!ServerLogin::userName().isEmpty());
        QVERIFY(ServerLogin::userName() != QStringLiteral("someone"));
        if (!old.isEmpty())
            qputenv("PGUSER", old);
    }
};

FX_TEST_MAIN_NODB(TestServerLogin)
#include "tst_serverlogin.moc"
