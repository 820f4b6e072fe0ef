#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include "core/Backup.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Sql.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

class TestBackup : public FxTestCase
{
    Q_OBJECT

    QString companyName()
    {
        return RecordSet::query(dataConnection(), QStringLiteral("SELECT companyName FROM Register"))
            .text(0, QStringLiteral("companyName"));
    }
    bool setCompanyName(const QString &name)
    {
        return execSql(dataConnection(), QStringLiteral("UPDATE Register SET companyName=?"), {name}).ok;
    }
    // The shared connection is open on the account set and prepared as sign-in leaves it.
    void checkReopened()
    {
        QVERIFY(dataConnection().isOpen());
        QVERIFY(RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM temp1")).ok());
    }
    QString backup(const QString &path)
    {
        scriptedDialogs().files.enqueue(path);
        BackupDatabase();
        return scriptedDialogs().last().text;
    }

private slots:
    void initTestCase() { qputenv("FAIRDEX_SERVER_USER", TestDb::pgUser().toLocal8Bit()); }
    void init() { scriptedDialogs().clear(); }

    void backupChangeRestore()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        gConnectString = db.connectString();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("my backup; 'x'.bak"));
        QVERIFY(setCompanyName(QStringLiteral("before")));
        QCOMPARE(backup(path), QStringLiteral("备份成功，文件所在路径及文件名为 ") + path);
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QCOMPARE(scriptedDialogs().calls.first().kind, QStringLiteral("save"));

        QVERIFY(setCompanyName(QStringLiteral("after")));
        scriptedDialogs().clear();
        scriptedDialogs().files.enqueue(path);
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        RestoreDatabase();
        QCOMPARE(scriptedDialogs().messages(),
                 (QStringList{QStringLiteral("真的要覆盖到当前数据库吗？ 如果选择 <是(Y)> 那么当前数据库将被备份数据覆盖！ "),
                              QStringLiteral("恢复取得圆满成功！")}));
        QCOMPARE(scriptedDialogs().calls.at(1).title, QStringLiteral("重要提示"));
        checkReopened();
        QCOMPARE(companyName(), QStringLiteral("before"));
    }

    void badFileLeavesDataIntact_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("not a data database") << "foreign";
    }
    void badFileLeavesDataIntact()
    {
        QFETCH(QString, kind);
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        gConnectString = db.connectString();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.bak"));
        QVERIFY(setCompanyName(QStringLiteral("current")));
        if (kind == QLatin1String("garbage")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(5000, 'x'));
        } else if (kind == QLatin1String("truncated")) {
            QString error;
            QVERIFY2(backupTo(gConnectString, path, &error), qPrintable(error));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(f.size() * 2 / 3));
        } else {
            // A well-formed backup of something else.
            if (db.isPostgres()) {
                const QString other = QStringLiteral("fxb_other_%1").arg(QCoreApplication::applicationPid());
                execSql(TestDb::pgAdmin(), QStringLiteral("CREATE DATABASE ") + other);
                QString error;
                const bool ok = backupTo(serverConnectString(TestDb::pgServer(), TestDb::pgUser(), QStringLiteral("T"), other),
                                         path, &error);
                execSql(TestDb::pgAdmin(), QStringLiteral("DROP DATABASE ") + other);
                QVERIFY2(ok, qPrintable(error));
            } else {
                const QString conn = QStringLiteral("fx_foreign");
                QSqlDatabase f = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
                f.setDatabaseName(path);
                QVERIFY(f.open());
                QVERIFY(execSql(f, QStringLiteral("CREATE TABLE other (x int)")));
                f.close();
                f = QSqlDatabase();
                QSqlDatabase::removeDatabase(conn);
            }
        }
        scriptedDialogs().files.enqueue(path);
        scriptedDialogs().answers << MsgResult::Yes << MsgResult::Yes << MsgResult::No;
        RestoreDatabase();
        // Asked, tried twice (the user tried again once), then gave up.
        QCOMPARE(scriptedDialogs().calls.size(), 4);
        for (int i = 2; i < 4; ++i) {
            QVERIFY2(scriptedDialogs().calls.at(i).text.startsWith(QStringLiteral("恢复操作没有取得成功，可能的原因是：")),
                     qPrintable(scriptedDialogs().calls.at(i).text));
            QVERIFY(scriptedDialogs().calls.at(i).text.endsWith(QStringLiteral(",再试一次吗？")));
            QCOMPARE(scriptedDialogs().calls.at(i).buttons, MsgButtons::YesNo);
        }
        checkReopened();
        QCOMPARE(companyName(), QStringLiteral("current"));
        if (db.isPostgres()) {
            // No restore database is left behind on the server.
            const RecordSet left = RecordSet::query(TestDb::pgAdmin(),
                                                    QStringLiteral("SELECT datname FROM pg_database WHERE substr(datname,1,3)='fxr'"));
            QCOMPARE(left.count(), 0);
        }
    }

    void answersThatChangeNothing_data()
    {
        QTest::addColumn<bool>("cancelFile");
        QTest::newRow("no to the question") << false;
        QTest::newRow("file dialog cancelled") << true;
    }
    void answersThatChangeNothing()
    {
        QFETCH(bool, cancelFile);
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        gConnectString = db.connectString();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("b.bak"));
        QVERIFY(setCompanyName(QStringLiteral("kept")));
        QString error;
        QVERIFY2(backupTo(gConnectString, path, &error), qPrintable(error));
        QVERIFY(setCompanyName(QStringLiteral("changed")));
        if (!cancelFile) {
            scriptedDialogs().files.enqueue(path);
            scriptedDialogs().answers.enqueue(MsgResult::No);
        }
        RestoreDatabase();
        QCOMPARE(scriptedDialogs().messages().size(), cancelFile ? 0 : 1);
        QVERIFY(dataConnection().isOpen());
        QCOMPARE(companyName(), QStringLiteral("changed"));
        if (!cancelFile)
            checkReopened();
    }

    void dataSourceKindIsRefused()
    {
        gConnectString = QStringLiteral("SomeDsn");
        scriptedDialogs().files << QStringLiteral("/tmp/x.bak") << QStringLiteral("/tmp/x.bak");
        BackupDatabase();
        RestoreDatabase();
        QCOMPARE(scriptedDialogs().messages().size(), 2);
        QVERIFY(scriptedDialogs().messages().at(0).contains(QStringLiteral("错误提示：096")));
        QVERIFY(scriptedDialogs().messages().at(1).contains(QStringLiteral("错误提示：097")));
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("错误"));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/x.bak")));
    }

    void failedBackupKeepsTheOldFile()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.bak"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("earlier backup");
        f.close();
        // A database that is not there cannot be backed up; the earlier file stays.
        gConnectString = db.isPostgres()
            ? serverConnectString(TestDb::pgServer(), TestDb::pgUser(), QStringLiteral("T"), QStringLiteral("fx_no_such_db"))
            : fileConnectString(dir.filePath(QStringLiteral("missing.dat")));
        const QString text = backup(path);
        QVERIFY2(text.startsWith(QStringLiteral("备份没有取得成功，可能的原因是：")), qPrintable(text));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("earlier backup"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
};

FX_TEST_MAIN(TestBackup)
#include "tst_backup.moc"
