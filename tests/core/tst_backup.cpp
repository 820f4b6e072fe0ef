/*
 * Tests the backup and restore of the data database by driving BackupDatabase and RestoreDatabase
 * through scripted dialogs. These dialogs take queued file choices and message answers, and they
 * record every call with its kind, title, text and buttons. Most tests build a TestDb, point
 * gConnectString at it, and then check the dialogs shown, the file on disk and the data seen
 * through dataConnection. Checks that only apply to a server are gated on isPostgres. Helpers
 * outside the class run the sqlite3 shell or the PostgreSQL client programs as separate processes,
 * either to hold a database file open or to make and list dumps.
 */
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/SecondWorkstation.h"
#include "support/TestDb.h"

#include "core/Backup.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Sql.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file and an empty file compare
// equal; backupTargets relies on this for its "new" target.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Another program with a database file open, as a second instance of this one would have it.
class HeldByAnotherProcess
{
public:
    // Returns only after the shell has answered the query, or after 10 s, so the file is open in
    // the other process before the test checks databaseFileInUse or restores.
    explicit HeldByAnotherProcess(const QString &path)
    {
        m_p.start(QStringLiteral("sqlite3"), {path});
        m_p.waitForStarted();
        // A statement on Register makes the shell actually read the database file rather than just
        // sit at its prompt.
        m_p.write("SELECT count(*) FROM Register;\n");
        m_p.waitForReadyRead(10000);
    }
    // Closing stdin lets the shell quit on its own; it is killed after 5 s. The final wait reaps
    // it, so the file is released once the object goes out of scope.
    ~HeldByAnotherProcess()
    {
        m_p.closeWriteChannel();
        if (!m_p.waitForFinished(5000))
            m_p.kill();
        m_p.waitForFinished();
    }

private:
    QProcess m_p;
};

// The client programs' environment for a database of the test server.
QProcessEnvironment pgClientEnvironment(const QString &database)
{
    // Starts from the whole system environment and overrides only the server, port, user and
    // database, so the client programs need no connection arguments.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGHOST"), qEnvironmentVariable("FAIRDEX_PG_HOST"));
    env.insert(QStringLiteral("PGPORT"), qEnvironmentVariable("FAIRDEX_PG_PORT"));
    env.insert(QStringLiteral("PGUSER"), TestDb::pgUser());
    env.insert(QStringLiteral("PGDATABASE"), database);
    return env;
}

// Runs a client program (pg_dump, pg_restore) on a database of the test server; its output.
QString runPgClient(const QString &program, const QString &database, const QStringList &args, bool *ok = nullptr)
{
    // Output is returned even on failure; callers that care pass ok and check it.
    QProcess p;
    p.setProcessEnvironment(pgClientEnvironment(database));
    p.start(pgProgram(program), args);
    // Success needs all of these: the process finishes within 60 s, exits normally and returns
    // code 0. A timeout or crash counts as failure.
    const bool done = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = done;
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Each test sets gConnectString itself, and scriptedDialogs is cleared before every test, so the
// recorded calls start at index 0 each time.
class TestBackup : public FxTestCase
{
    Q_OBJECT

    QString companyName()
    {
        // Reads companyName from the first row returned.
        return RecordSet::query(dataConnection(), QStringLiteral("SELECT companyName FROM Register"))
            .text(0, QStringLiteral("companyName"));
    }
    bool setCompanyName(const QString &name)
    {
        // Updates every row of Register. The value is a marker that shows which state of the data
        // a restore brought back.
        return fxtest::fixtureSql(dataConnection(), QStringLiteral("UPDATE Register SET companyName=?"), {name}).ok;
    }
    // The shared connection is open on the account set and prepared as sign-in leaves it.
    void checkReopened()
    {
        QVERIFY(dataConnection().isOpen());
        QVERIFY(RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM temp1")).ok());
    }
    // Queues the path as the save dialog's answer, then returns the text of the last message
    // shown, which is the success or failure report.
    QString backup(const QString &path)
    {
        scriptedDialogs().files.enqueue(path);
        BackupDatabase();
        return scriptedDialogs().last().text;
    }

private slots:
    // Processes started from this test, including client programs run by the code under test,
    // inherit this user.
    void initTestCase() { qputenv("PGUSER", TestDb::pgUser().toLocal8Bit()); }
    void init() { scriptedDialogs().clear(); }

    // Full round trip: back up with "before", change to "after", restore, and expect "before"
    // again.
    void backupChangeRestore()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        gConnectString = db.connectString();
        QTemporaryDir dir;
        // The name holds a space, a semicolon and quotes, so the path must reach the backup
        // unchanged and must not be split or re-quoted.
        const QString path = dir.filePath(QStringLiteral("my backup; 'x'.bak"));
        QVERIFY(setCompanyName(QStringLiteral("before")));
        QCOMPARE(backup(path), QStringLiteral("备份成功，文件所在路径及文件名为 ") + path);
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
        // Masking out the group and other bits must leave nothing, so the backup is readable and
        // writable by its owner alone.
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QCOMPARE(scriptedDialogs().calls.first().kind, QStringLiteral("save"));

        QVERIFY(setCompanyName(QStringLiteral("after")));
        scriptedDialogs().clear();
        scriptedDialogs().files.enqueue(path);
        // Yes answers the overwrite question that follows the file dialog.
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        RestoreDatabase();
        QCOMPARE(scriptedDialogs().messages(),
                 (QStringList{QStringLiteral("真的要覆盖到当前数据库吗？ 如果选择 <是(Y)> 那么当前数据库将被备份数据覆盖！ "),
                              QStringLiteral("恢复取得圆满成功！")}));
        // Call 0 is the open-file dialog, so call 1 is the overwrite question.
        QCOMPARE(scriptedDialogs().calls.at(1).title, QStringLiteral("重要提示"));
        checkReopened();
        QCOMPARE(companyName(), QStringLiteral("before"));
    }

    // Three bad inputs: bytes that are no backup, a real backup cut short, and a well-formed
    // backup of a different database.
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
            // Keeps the first two thirds of a real backup; for example, 3000 bytes become 2000.
            QVERIFY(f.resize(f.size() * 2 / 3));
        } else {
            // A well-formed backup of something else.
            if (db.isPostgres()) {
                // The process id in the name keeps concurrent runs from colliding on the server.
                const QString other = QStringLiteral("fxb_other_%1").arg(QCoreApplication::applicationPid());
                execSql(TestDb::pgAdmin(), QStringLiteral("CREATE DATABASE ") + other);
                bool ok = false;
                // A custom-format dump of an empty database is valid for pg_restore but holds none
                // of the program's tables.
                runPgClient(QStringLiteral("pg_dump"), other, {QStringLiteral("--format=custom"), QStringLiteral("--file=") + path},
                            &ok);
                execSql(TestDb::pgAdmin(), QStringLiteral("DROP DATABASE ") + other);
                QVERIFY(ok);
            } else {
                const QString conn = QStringLiteral("fx_foreign");
                QSqlDatabase f = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
                f.setDatabaseName(path);
                QVERIFY(f.open());
                QVERIFY(execSql(f, QStringLiteral("CREATE TABLE other (x int)")));
                f.close();
                // The handle is dropped before removeDatabase, because Qt warns about removing a
                // connection that is still referenced.
                f = QSqlDatabase();
                QSqlDatabase::removeDatabase(conn);
            }
        }
        scriptedDialogs().files.enqueue(path);
        // Yes to overwrite, Yes to the first "try again" question, and No to the second, which
        // ends the restore.
        scriptedDialogs().answers << MsgResult::Yes << MsgResult::Yes << MsgResult::No;
        RestoreDatabase();
        // Asked, tried twice (the user tried again once), then gave up.
        QCOMPARE(scriptedDialogs().calls.size(), 4);
        // Calls 2 and 3 are the two failure reports; each one offers a retry, with No as the
        // default.
        for (int i = 2; i < 4; ++i) {
            QVERIFY2(scriptedDialogs().calls.at(i).text.startsWith(QStringLiteral("恢复操作没有取得成功，可能的原因是：")),
                     qPrintable(scriptedDialogs().calls.at(i).text));
            QVERIFY(scriptedDialogs().calls.at(i).text.endsWith(QStringLiteral(",再试一次吗？")));
            QCOMPARE(scriptedDialogs().calls.at(i).buttons, MsgButtons::YesNoDefaultNo);
        }
        checkReopened();
        QCOMPARE(companyName(), QStringLiteral("current"));
        // Restore databases on the server have names starting with "fxr"; none may remain after
        // failed attempts.
        if (db.isPostgres()) {
            // No restore database is left behind on the server.
            const RecordSet left = RecordSet::query(TestDb::pgAdmin(),
                                                    QStringLiteral("SELECT datname FROM pg_database WHERE substr(datname,1,3)='fxr'"));
            QCOMPARE(left.count(), 0);
        }
    }

    // Covers the two ways out before anything is restored: answering No, or leaving the file queue
    // empty so the dialog comes back cancelled.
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
        // The backup holds "kept" and the live data holds "changed"; seeing "changed" afterwards
        // proves nothing was restored.
        QVERIFY2(backupTo(gConnectString, path, &error), qPrintable(error));
        QVERIFY(setCompanyName(QStringLiteral("changed")));
        if (!cancelFile) {
            scriptedDialogs().files.enqueue(path);
            scriptedDialogs().answers.enqueue(MsgResult::No);
        }
        RestoreDatabase();
        // A cancelled file dialog ends the restore before any question; a No ends it after one.
        QCOMPARE(scriptedDialogs().messages().size(), cancelFile ? 0 : 1);
        QVERIFY(dataConnection().isOpen());
        QCOMPARE(companyName(), QStringLiteral("changed"));
        if (!cancelFile)
            checkReopened();
    }

    // A connect string naming neither a server nor a file is refused by both operations, each with
    // its own error code. Two paths are queued, one for each file dialog.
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

    // A failed backup must leave the earlier file exactly as it was and leave no other files
    // behind in the directory.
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
        // The path exists, so the backup first asks to replace it.
        scriptedDialogs().answers.enqueue(MsgResult::Yes); // replace the earlier backup
        const QString text = backup(path);
        QVERIFY2(text.startsWith(QStringLiteral("备份没有取得成功，可能的原因是：")), qPrintable(text));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("earlier backup"));
        // Counting hidden entries too catches any partial or temporary file left beside the
        // earlier backup.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // Another workstation holds a table while the backup runs: the backup gives up after the
    // lock wait every command has and says the data is in use, in the words every window uses;
    // the windows go on painting meanwhile. Once the table is free the backup is written.
    void aHeldTableStopsTheBackupWithinTheLockWait()
    {
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        gConnectString = db.connectString();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("held.bak"));
        SecondWorkstation other(db);
        QVERIFY(other.ok());
        QVERIFY(other.hold(QStringLiteral("company"), true));
        // The timer only fires while the event loop keeps running during backupTo, so ticks
        // measure whether the windows could still paint.
        int ticks = 0;
        QTimer painter;
        QObject::connect(&painter, &QTimer::timeout, [&ticks] { ++ticks; });
        painter.start(100);
        QString error;
        // Refused as busy while the other workstation still holds the table: the backup's own
        // lock wait ran out (one without it would never come back).
        QVERIFY(!backupTo(gConnectString, path, &error));
        painter.stop();
        QVERIFY2(error.startsWith(busyFailureText()), qPrintable(error));
        // A refused backup leaves no file, partial or complete.
        QVERIFY(!QFile::exists(path));
        if (db.isPostgres())
            QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks))); // about every 100 ms while pg_dump ran
        other.release();
        QVERIFY2(backupTo(gConnectString, path, &error), qPrintable(error));
        QVERIFY(QFile::exists(path));
    }

    // Where a backup may go: a new file; an existing one only after a Yes; never over the
    // configuration, the template or a file that an account set names.
    void backupTargets_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("answer"); // -1: no question expected
        QTest::addColumn<bool>("written");
        QTest::newRow("new file") << "new" << -1 << true;
        QTest::newRow("existing file, No") << "existing" << int(MsgResult::No) << false;
        QTest::newRow("existing file, Yes") << "existing" << int(MsgResult::Yes) << true;
        QTest::newRow("the configuration") << "cfg" << -1 << false;
        QTest::newRow("the template") << "template" << -1 << false;
        QTest::newRow("another set's file") << "set" << -1 << false;
        // The "/./" spelling names the same file as "set" by another path, and it must still be
        // recognised and refused.
        QTest::newRow("another set's file, other spelling") << "set-dotted" << -1 << false;
    }
    void backupTargets()
    {
        QFETCH(QString, target);
        QFETCH(int, answer);
        QFETCH(bool, written);
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        gConnectString = db.connectString();
        // The home holds the configuration and the template. A copy of the template, other.dat, is
        // registered as an account set, so the refused targets exist on disk.
        TempHome home;
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        const QString other = home.file(QStringLiteral("other.dat"));
        QVERIFY(QFile::copy(home.file(QStringLiteral("Fairdex.dat")), other));
        QVERIFY(home.addSuit(1, QStringLiteral("other"), fileConnectString(other), QStringLiteral("ACCESS"), false, other));

        QString path;
        if (target == QLatin1String("new") || target == QLatin1String("existing"))
            path = home.file(QStringLiteral("b.bak"));
        else if (target == QLatin1String("cfg"))
            path = home.file(QStringLiteral("Fairdex.cfg"));
        else if (target == QLatin1String("template"))
            path = home.file(QStringLiteral("Fairdex.dat"));
        else if (target == QLatin1String("set"))
            path = other;
        else
            path = home.path() + QStringLiteral("/./other.dat");
        if (target == QLatin1String("existing")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier");
        }
        // Captured before the backup so that "not written" can be shown byte for byte; for a new
        // file this is empty.
        const QByteArray before = contents(path);
        if (answer >= 0)
            scriptedDialogs().answers.enqueue(MsgResult(answer));
        const QString text = backup(path);

        const auto &calls = scriptedDialogs().calls;
        if (answer >= 0) {
            // Call 0 is the save dialog, and call 1 is the replace question naming the path.
            QCOMPARE(calls.at(1).text, QStringLiteral("文件 ") + path + QStringLiteral(" 已经存在，要替换它吗？"));
            QCOMPARE(calls.at(1).buttons, MsgButtons::YesNoDefaultNo);
        }
        if (written) {
            QCOMPARE(text, QStringLiteral("备份成功，文件所在路径及文件名为 ") + path);
            QVERIFY(contents(path) != before);
        } else {
            if (answer < 0) {
                // A refused target gets the save dialog and one failure report, with no question
                // in between.
                QCOMPARE(calls.size(), 2);
                QVERIFY2(text.startsWith(QStringLiteral("备份没有取得成功，可能的原因是：不能覆盖")), qPrintable(text));
            } else {
                QCOMPARE(calls.size(), 2); // nothing after the No
            }
            QCOMPARE(contents(path), before);
        }
        // The configuration still opens with its set.
        QCOMPARE(RecordSet::query(configConnection(), QStringLiteral("SELECT * FROM SuitList")).count(), 1);
    }

    // The database holds another login's schema beside the program's: a table of it this
    // login may not read, and one it may. A backup takes the program's schema alone, under a
    // login that is no superuser too, and a restore, of an older backup of the whole database
    // as well, brings back the program's tables and nothing of the other schema.
    void anotherLoginsSchemaIsNoPartOfTheBackup_data()
    {
        QTest::addColumn<bool>("wholeDatabase"); // the backup made as older versions made it
        QTest::newRow("a backup of the program") << false;
        QTest::newRow("an older backup of the whole database") << true;
    }
    void anotherLoginsSchemaIsNoPartOfTheBackup()
    {
        QFETCH(bool, wholeDatabase);
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        if (!db.isPostgres())
            QSKIP("schemas are the server's");
        gConnectString = db.connectString();
        // Roles belong to the whole server and outlive the test database, so each one is created
        // only when missing.
        const auto roleMissing = [](const char *role) {
            return RecordSet::query(dataConnection(), QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"),
                                    {QString::fromLatin1(role)})
                .isEmpty();
        };
        if (roleMissing("fx_backup_other"))
            QVERIFY(fxtest::runSql(QStringLiteral("CREATE ROLE fx_backup_other")));
        if (roleMissing("fx_backup_login"))
            QVERIFY(fxtest::runSql(QStringLiteral("CREATE ROLE fx_backup_login LOGIN")));
        // other.company is readable by everyone, and other.secret is granted to no one, so a dump
        // that tried to read every schema would fail under fx_backup_login.
        QVERIFY(fxtest::runSql(QStringList{
            QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO fx_backup_login"),
            QStringLiteral("GRANT SELECT ON ALL SEQUENCES IN SCHEMA public TO fx_backup_login"),
            QStringLiteral("CREATE SCHEMA other AUTHORIZATION fx_backup_other"),
            QStringLiteral("GRANT USAGE ON SCHEMA other TO PUBLIC"),
            QStringLiteral("SET ROLE fx_backup_other"),
            QStringLiteral("CREATE TABLE other.company (companyid varchar(10), companyname varchar(60))"),
            QStringLiteral("INSERT INTO other.company VALUES ('9999999999', 'other')"),
            QStringLiteral("GRANT SELECT ON other.company TO PUBLIC"),
            QStringLiteral("CREATE TABLE other.pub_fieldinfo (x int)"),
            QStringLiteral("CREATE TABLE other.secret (x int)"),
            QStringLiteral("RESET ROLE")}));
        QVERIFY(setCompanyName(QStringLiteral("before")));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("program.bak"));
        QString error;
        // Under a login that cannot read other.secret.
        const QString login = withServerUser(db.connectString(), QStringLiteral("fx_backup_login"));
        QVERIFY2(backupTo(login, path, &error), qPrintable(error));
        // pg_restore --list prints the file's table of contents, where each table entry reads "
        // TABLE <schema> <name> ".
        const auto listing = [&] { return runPgClient(QStringLiteral("pg_restore"), db.databaseName(), {QStringLiteral("--list"), path}); };
        QVERIFY(listing().contains(QLatin1String(" TABLE public company ")));
        QVERIFY2(!listing().contains(QLatin1String(" other ")), qPrintable(listing()));
        // Overwrites the program-only backup with a dump of the whole database, made as the test
        // user, that includes schema other.
        if (wholeDatabase) {
            bool ok = false;
            runPgClient(QStringLiteral("pg_dump"), db.databaseName(),
                        {QStringLiteral("--format=custom"), QStringLiteral("--file=") + path}, &ok);
            QVERIFY(ok);
            QVERIFY(listing().contains(QLatin1String(" TABLE other company ")));
        }

        QVERIFY(setCompanyName(QStringLiteral("after")));
        // The shared connection is closed around restoreFrom and reopened afterwards, as
        // RestoreDatabase would leave it.
        closeDataConnection();
        QVERIFY2(restoreFrom(gConnectString, path, &error), qPrintable(error));
        QVERIFY(openDataConnection(gConnectString));
        QCOMPARE(companyName(), QStringLiteral("before"));
        // The restore leaves no schema named other in the database, even when the file held one.
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = 'other'"))
                     .value(0, 0)
                     .toInt(),
                 0);
        closeDataConnection();
    }

    // A file database that another program has open is not swapped under it.
    void restoreRefusedWhileAnotherProcessHoldsTheFile()
    {
        // A SQLite copy of the template, with owner-only permissions, serves as the data database
        // here.
        TempHome home;
        const QString data = home.file(QStringLiteral("data.dat"));
        QVERIFY(QFile::copy(home.file(QStringLiteral("Fairdex.dat")), data));
        QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner);
        gConnectString = fileConnectString(data);
        QVERIFY(openDataConnection(gConnectString));
        QVERIFY(setCompanyName(QStringLiteral("current")));
        const QString path = home.file(QStringLiteral("b.bak"));
        QString error;
        QVERIFY2(backupTo(gConnectString, path, &error), qPrintable(error));
        QVERIFY(setCompanyName(QStringLiteral("changed")));
        {
            // The holder lives only inside this block; its destructor ends sqlite3 before the
            // retry below.
            HeldByAnotherProcess holder(data);
            QVERIFY(databaseFileInUse(data));
            scriptedDialogs().files.enqueue(path);
            // Yes to overwrite and No to the retry offer, so the restore ends after one failed
            // attempt.
            scriptedDialogs().answers << MsgResult::Yes << MsgResult::No;
            RestoreDatabase();
            // The calls are the file dialog, the question and the single failure report.
            QCOMPARE(scriptedDialogs().calls.size(), 3);
            QCOMPARE(scriptedDialogs().calls.at(1).buttons, MsgButtons::YesNoDefaultNo);
            QVERIFY2(scriptedDialogs().calls.at(2).text.startsWith(QStringLiteral("恢复操作没有取得成功，可能的原因是：")),
                     qPrintable(scriptedDialogs().calls.at(2).text));
            QCOMPARE(companyName(), QStringLiteral("changed"));
        }
        // Once the other program has let go, the same restore goes through.
        QVERIFY(!databaseFileInUse(data));
        scriptedDialogs().clear();
        scriptedDialogs().files.enqueue(path);
        scriptedDialogs().answers << MsgResult::Yes;
        RestoreDatabase();
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("恢复取得圆满成功！"));
        QCOMPARE(companyName(), QStringLiteral("current"));
        closeDataConnection();
    }
};

FX_TEST_MAIN(TestBackup)
#include "tst_backup.moc"
