/*
 * Tests the account-set dialogs against a configuration database that each test opens fresh in a
 * TempHome. frmAddNewSuit checks its inputs and writes one SuitList row for a file, server or ODBC
 * data-source set, copying the template file or creating a server database as needed. frmSuitList
 * lists the rows, deletes a set with renumbering and an optional drop of its database, and opens
 * frmAddNewSuit for a new or current set. The user's file choices, answers and typed names are
 * queued in scriptedDialogs(), and its recorded messages are compared. Server tests run only with
 * PostgreSQL; every database named by pgName() is collected in m_created and dropped in
 * cleanupTestCase.
 */
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Sql.h"
#include "platform/Home.h"
#include "shell/frmAddNewSuit.h"
#include "shell/frmSuitList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// One SuitList row as read back by suits(); flagValue converts the stored flag into isDefault.
struct SuitRow
{
    int id;
    QString name, connectString, dbName, driver;
    bool isDefault;
};

QList<SuitRow> suits()
{
    QList<SuitRow> out;
    // Ordered by SuitID, so a row's index follows the set numbers, which deletes renumber from 1.
    const RecordSet rs = RecordSet::query(configConnection(), QStringLiteral("SELECT * FROM SuitList ORDER BY SuitID"));
    for (int r = 0; r < rs.count(); ++r)
        out << SuitRow{rs.value(r, QStringLiteral("SuitID")).toInt(), rs.text(r, QStringLiteral("SuitName")),
                       rs.text(r, QStringLiteral("ConnectString")), rs.text(r, QStringLiteral("DBName")),
                       rs.text(r, QStringLiteral("Driver")), flagValue(rs.value(r, QStringLiteral("IsDefault")))};
    return out;
}

// An ODBC set-up of the test's own: no system data sources, the given user ones.
class OdbcHome
{
public:
    // Writes empty odbc.ini and odbcinst.ini files into a temporary directory, plus a user file
    // with one section per name, each naming the SQLite ODBC driver library and the database.
    // ODBCSYSINI and ODBCINI then point the ODBC driver manager at these files. The QFile objects
    // close when the constructor returns, which writes the user file out before any dialog lists
    // the sources.
    explicit OdbcHome(const QStringList &dsns, const QString &database = QStringLiteral("/tmp/none.db"))
    {
        QFile sys(m_dir.filePath(QStringLiteral("odbc.ini")));
        sys.open(QIODevice::WriteOnly);
        QFile inst(m_dir.filePath(QStringLiteral("odbcinst.ini")));
        inst.open(QIODevice::WriteOnly);
        QFile user(m_dir.filePath(QStringLiteral("user.ini")));
        user.open(QIODevice::WriteOnly);
        for (const QString &d : dsns)
            user.write("[" + d.toUtf8() + "]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\nDatabase=" + database.toUtf8() + "\n\n");
        qputenv("ODBCSYSINI", m_dir.path().toLocal8Bit());
        qputenv("ODBCINI", m_dir.filePath(QStringLiteral("user.ini")).toLocal8Bit());
    }

private:
    QTemporaryDir m_dir;
};

} // namespace

class TestSuit : public FxTestCase
{
    Q_OBJECT

    QTemporaryDir m_files;
    // Server database names made during the run, dropped together in cleanupTestCase.
    QStringList m_created;

    // Copies the template to a fresh path. The old copy is removed first because QFile::copy does
    // not overwrite, and owner read-write rights make the copy writable whatever the template's
    // mode.
    QString copyOfTemplate(const QString &name)
    {
        const QString path = m_files.filePath(name);
        QFile::remove(path);
        QFile::copy(homeFile(QStringLiteral("Fairdex.dat")), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    bool pgDatabaseExists(const QString &name)
    {
        // The name is bound as a parameter; exactly one pg_database row means the database exists.
        return RecordSet::query(TestDb::pgAdmin(), QStringLiteral("SELECT 1 FROM pg_database WHERE datname=?"), {name})
                   .count()
            == 1;
    }
    QString pgName()
    {
        // Makes fxs_<pid>_<n>, with n one more than the names so far, e.g. fxs_4321_3 for the
        // third in process 4321. The name is recorded before the database exists, so cleanup drops
        // it even when a test stops midway.
        const QString name = QStringLiteral("fxs_%1_%2").arg(QCoreApplication::applicationPid()).arg(m_created.size() + 1);
        m_created << name;
        return name;
    }

    // A new account set of the server kind, filled in as the user does.
    static void fillServerSet(frmAddNewSuit &dlg, int id, const QString &name, const QString &server,
                              const QString &login, const QString &database)
    {
        // The server kind is chosen with OptSQL before the server boxes are filled, because those
        // boxes are disabled while the file kind is selected.
        dlg.bIsAddNew = true;
        dlg.mSuitID = id;
        dlg.txtSuitName->setText(name);
        dlg.OptSQL->click();
        dlg.txtServerName->setText(server);
        dlg.txtLoginName->setText(login);
        dlg.cboDBName->setEditText(database);
    }

private slots:
    void initTestCase()
    {
        // Makes PGUSER the test's PostgreSQL user for the whole run, so sets stored without a
        // login name connect as that user.
        qputenv("PGUSER", TestDb::pgUser().toLocal8Bit());
        // TESTPC is the workstation name that the expected connect strings carry.
        gWorkstation = QStringLiteral("TESTPC");
    }
    void init()
    {
        scriptedDialogs().clear();
        // gConnectString marks the set in use; clearing it means no set is in use unless a test
        // sets one.
        gConnectString.clear();
    }
    void cleanupTestCase()
    {
        // Only PostgreSQL runs create server databases.
        if (!fxtest::isPostgres())
            return;
        for (const QString &name : m_created)
            execSql(TestDb::pgAdmin(), QStringLiteral("DROP DATABASE IF EXISTS ") + SqlQuoteIdentifier(name)
                                           + QStringLiteral(" WITH (FORCE)"));
    }

    void refusedInputs_data()
    {
        // kind picks the file, sql or dsn input; value fills the file path or server box; message
        // is the expected refusal.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty name") << "" << "file" << "/tmp/a.dat" << "请输入帐套名称";
        QTest::newRow("taken name") << "甲套" << "file" << "/tmp/a.dat" << "帐套名称重复！请用其他名称";
        // Duplicate names are found regardless of letter case: ABC clashes with the stored abc.
        QTest::newRow("taken name, other case") << "ABC" << "file" << "/tmp/a.dat" << "帐套名称重复！请用其他名称";
        QTest::newRow("no file") << "新" << "file" << "" << "请选取或新建数据库！";
        QTest::newRow("no server") << "新" << "sql" << "" << "输入SQL服务器名称！";
        QTest::newRow("server with separators") << "新" << "sql" << "localhost;DATABASE=x" << "SQL服务器名称无效！";
        QTest::newRow("server with =") << "新" << "sql" << "host=x" << "SQL服务器名称无效！";
        // A server name that gives no connection also counts as invalid.
        QTest::newRow("unreachable server") << "新" << "sql" << "/tmp/fx-nowhere:1" << "SQL服务器名称无效！";
        QTest::newRow("no data source") << "新" << "dsn" << "" << "请选择数据源名称！";
        // This row needs a reachable server, so the server check passes and the missing database
        // name is what gets refused.
        if (fxtest::isPostgres())
            QTest::newRow("no database name") << "新" << "sql" << TestDb::pgServer() << "输入或选择数据库名称！";
    }
    void refusedInputs()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(QString, message);
        TempHome home;
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        // Two existing sets, the first marked as default, against which the new set 3 is checked.
        QVERIFY(home.addSuit(1, QStringLiteral("甲套"), fileConnectString(QStringLiteral("/tmp/j.dat")), QStringLiteral("ACCESS"),
                             true, QStringLiteral("/tmp/j.dat")));
        QVERIFY(home.addSuit(2, QStringLiteral("abc"), fileConnectString(QStringLiteral("/tmp/k.dat")), QStringLiteral("ACCESS"),
                             false, QStringLiteral("/tmp/k.dat")));
        // No data sources at all, so the dsn row finds an empty list.
        OdbcHome odbc({});
        frmAddNewSuit dlg;
        dlg.bIsAddNew = true;
        dlg.mSuitID = 3;
        dlg.txtSuitName->setText(name);
        if (kind == QLatin1String("file")) {
            dlg.txtMDBName->setPlainText(value);
        } else if (kind == QLatin1String("sql")) {
            dlg.OptSQL->click();
            dlg.txtServerName->setText(value);
        } else {
            dlg.OptDSN->click();
            QCOMPARE(dlg.cboDSN->count(), 0);
        }
        dlg.cmdOk->click();
        QCOMPARE(scriptedDialogs().last().text, message);
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::None);
        QCOMPARE(scriptedDialogs().last().buttons, MsgButtons::Ok);
        // A refusal keeps the dialog unaccepted, adds no row and leaves the default mark on set 1.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(suits().size(), 2);
        QVERIFY(suits().at(0).isDefault);
    }

    // A new file set starts as a copy of the template; names with wildcards or quotes are
    // names; the default mark moves to the saved set.
    void fileKindFromTemplate()
    {
        TempHome home;
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        QVERIFY(home.addSuit(1, QStringLiteral("ab'c"), fileConnectString(QStringLiteral("/tmp/j.dat")), QStringLiteral("ACCESS"),
                             true, QStringLiteral("/tmp/j.dat")));
        // A chosen name with a space and quotes, and no extension.
        const QString chosen = m_files.filePath(QStringLiteral("new set 'q'"));
        scriptedDialogs().files.enqueue(chosen);
        frmAddNewSuit dlg;
        // A new dialog starts with the file kind, the default mark checked and the server box
        // disabled.
        QVERIFY(dlg.OptAccess->isChecked());
        QVERIFY(dlg.chkIsDefault->isChecked());
        QVERIFY(!dlg.txtServerName->isEnabled());
        dlg.bIsAddNew = true;
        dlg.mSuitID = 2;
        // As a pattern it would match the name "ab'c".
        dlg.txtSuitName->setText(QStringLiteral("a_'%"));
        // A name that does not exist is created only when the user agrees.
        const QString path = chosen + QStringLiteral(".dat");
        // The file dialog returns the queued name. The dialog adds .dat and, because the file is
        // missing, asks whether to create it; No leaves the box empty and creates nothing.
        scriptedDialogs().answers.enqueue(MsgResult::No);
        dlg.cmdSelectMDB->click();
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("请选择一个数据库文件"));
        QCOMPARE(scriptedDialogs().last().buttons, MsgButtons::YesNo);
        QVERIFY(scriptedDialogs().last().text.endsWith(QStringLiteral("该文件不存在。\n要创建该文件吗？")));
        QVERIFY(dlg.txtMDBName->toPlainText().isEmpty());
        QVERIFY(!QFile::exists(path));
        scriptedDialogs().clear();
        scriptedDialogs().files.enqueue(chosen);
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        // Yes creates the file as a copy of the template, which the equal sizes confirm; the
        // question is the only message.
        dlg.cmdSelectMDB->click();
        QCOMPARE(scriptedDialogs().messages().size(), 1);
        QCOMPARE(dlg.txtMDBName->toPlainText(), path);
        QFile made(path);
        QCOMPARE(made.size(), QFileInfo(homeFile(QStringLiteral("Fairdex.dat"))).size());
        scriptedDialogs().clear();
        dlg.cmdOk->click();
        QVERIFY2(scriptedDialogs().messages().isEmpty(), qPrintable(scriptedDialogs().messages().join('\n')));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        const QList<SuitRow> rows = suits();
        QCOMPARE(rows.size(), 2);
        // The name is stored as typed, with no wildcard or quote handling, and the default mark
        // moves from set 1 to the new set.
        QCOMPARE(rows.at(1).name, QStringLiteral("a_'%"));
        QCOMPARE(rows.at(1).connectString, fileConnectString(path));
        QCOMPARE(rows.at(1).dbName, path);
        QCOMPARE(rows.at(1).driver, QStringLiteral("ACCESS"));
        QVERIFY(rows.at(1).isDefault);
        QVERIFY(!rows.at(0).isDefault);
        // The stored string opens the new file.
        QVERIFY(openNamedConnection(QStringLiteral("fx_probe"), rows.at(1).connectString));
        dropConnection(QStringLiteral("fx_probe"));

        // An existing file is taken as it is; a path with ";" would break the stored string.
        QFile keep(m_files.filePath(QStringLiteral("existing.dat")));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("mine");
        keep.close();
        scriptedDialogs().clear();
        // Two file choices are queued: an existing file, then a path containing a semicolon.
        scriptedDialogs().files << keep.fileName() << m_files.filePath(QStringLiteral("a;b.dat"));
        frmAddNewSuit again;
        // An existing file is taken without a question, and its contents are left as they were.
        again.cmdSelectMDB->click();
        QCOMPARE(again.txtMDBName->toPlainText(), keep.fileName());
        QVERIFY(keep.open(QIODevice::ReadOnly));
        QCOMPARE(keep.readAll(), QByteArray("mine"));
        // The semicolon path is refused with one message; the box keeps the earlier file and no
        // file is created.
        again.cmdSelectMDB->click();
        QCOMPARE(again.txtMDBName->toPlainText(), keep.fileName());
        QCOMPARE(scriptedDialogs().messages().size(), 1);
        QVERIFY(!QFile::exists(m_files.filePath(QStringLiteral("a;b.dat"))));
    }

    // Leaving the server box for another control lists the server; switching to another
    // application does not.
    void leavingServerBoxLists()
    {
        TempHome home;
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        frmAddNewSuit dlg;
        dlg.OptSQL->click();
        dlg.txtServerName->setText(QStringLiteral("/tmp/fx-nowhere:1"));
        dlg.cboDBName->setEditText(QStringLiteral("kept"));
        // Losing focus because the window went inactive starts no listing and shows no message.
        QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(dlg.txtServerName, &away);
        QVERIFY(scriptedDialogs().messages().isEmpty());
        // A Tab focus-out lists the server's databases. This unreachable server gives an error
        // message, and the typed database name stays.
        QFocusEvent tab(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(dlg.txtServerName, &tab);
        QCOMPARE(scriptedDialogs().messages().size(), 1);
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("错误：")));
        QCOMPARE(dlg.cboDBName->currentText(), QStringLiteral("kept"));
    }

    void reconfigureKeepsOwnName()
    {
        TempHome home;
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        QVERIFY(home.addSuit(1, QStringLiteral("one"), fileConnectString(QStringLiteral("/tmp/1.dat")), QStringLiteral("ACCESS"),
                             true, QStringLiteral("/tmp/1.dat")));
        QVERIFY(home.addSuit(2, QStringLiteral("two"), fileConnectString(QStringLiteral("/tmp/2.dat")), QStringLiteral("ACCESS"),
                             false, QStringLiteral("/tmp/2.dat")));
        frmAddNewSuit dlg;
        // Reconfiguring set 2: the duplicate check skips the set itself, so its own name passes
        // while set 1's name is refused.
        dlg.bIsAddNew = false;
        dlg.mSuitID = 2;
        dlg.txtSuitName->setText(QStringLiteral("one"));
        dlg.txtMDBName->setPlainText(QStringLiteral("/tmp/3.dat"));
        dlg.chkIsDefault->setChecked(false);
        dlg.cmdOk->click();
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("帐套名称重复！请用其他名称"));
        scriptedDialogs().clear();
        dlg.txtSuitName->setText(QStringLiteral("two"));
        dlg.cmdOk->click();
        QVERIFY(scriptedDialogs().messages().isEmpty());
        const QList<SuitRow> rows = suits();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).dbName, QStringLiteral("/tmp/3.dat"));
        // Without the mark the other set keeps its own.
        QVERIFY(rows.at(0).isDefault);
        QVERIFY(!rows.at(1).isDefault);
    }

    void dataSourceKind()
    {
        TempHome home;
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        // A template copy serves as the database behind both data sources.
        const QString data = copyOfTemplate(QStringLiteral("odbc.dat"));
        OdbcHome odbc({QStringLiteral("FxFirst"), QStringLiteral("FxSecond")}, data);
        frmAddNewSuit dlg;
        // Both sources are listed in file order with the first selected, and the combo stays
        // disabled until the data-source kind is chosen.
        QCOMPARE(dlg.cboDSN->count(), 2);
        QCOMPARE(dlg.cboDSN->currentText(), QStringLiteral("FxFirst"));
        QVERIFY(!dlg.cboDSN->isEnabled());
        dlg.bIsAddNew = true;
        dlg.mSuitID = 1;
        dlg.txtSuitName->setText(QStringLiteral("odbc"));
        dlg.OptDSN->click();
        QVERIFY(dlg.cboDSN->isEnabled());
        // Choosing the data-source kind disables the file frame.
        QVERIFY(!dlg.FrameAccess->isEnabled());
        dlg.cboDSN->setCurrentIndex(1);
        dlg.cmdOk->click();
        QVERIFY(scriptedDialogs().messages().isEmpty());
        const QList<SuitRow> rows = suits();
        QCOMPARE(rows.size(), 1);
        // A data-source set stores just the source name as its connect string, with DBName and
        // Driver empty.
        QCOMPARE(rows.at(0).connectString, QStringLiteral("FxSecond"));
        QCOMPARE(rows.at(0).dbName, QString());
        QCOMPARE(rows.at(0).driver, QString());
        // The empty values are stored as empty strings, not Null, since the WHERE clause matches
        // only ''.
        QCOMPARE(RecordSet::query(configConnection(),
                                  QStringLiteral("SELECT SuitID FROM SuitList WHERE DBName = '' AND Driver = ''")).count(), 1);
        // The stored name opens the data source through the ODBC driver manager.
        QSqlError err;
        // Connecting by the source name reaches the template copy, whose Operator table has one
        // row.
        QVERIFY2(openNamedConnection(QStringLiteral("fx_probe"), rows.at(0).connectString, &err), qPrintable(err.text()));
        QCOMPARE(RecordSet::query(QSqlDatabase::database(QStringLiteral("fx_probe")),
                                  QStringLiteral("SELECT OperatorID FROM Operator")).count(), 1);
        dropConnection(QStringLiteral("fx_probe"));
    }

    // A login role that is neither PGUSER nor the system user: typed into the dialog it makes
    // the database as that role and is stored with the set, never a password; a name typed
    // at the password prompt replaces a stored name the server does not know.
    void serverLoginName()
    {
        if (!fxtest::isPostgres())
            QSKIP("server kind only");
        // A role name unique to this process, given LOGIN and CREATEDB so it can sign in and
        // create the set's database.
        const QString role = QStringLiteral("fxlogin_%1").arg(QCoreApplication::applicationPid());
        QVERIFY(execSql(TestDb::pgAdmin(), QStringLiteral("CREATE ROLE ") + role + QStringLiteral(" LOGIN CREATEDB")));
        TempHome home;
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        const QString server = TestDb::pgServer();
        const QString fresh = pgName();
        frmAddNewSuit dlg;
        fillServerSet(dlg, 1, QStringLiteral("srv"), server, role, fresh);
        dlg.cmdOk->click();
        QVERIFY2(scriptedDialogs().messages().isEmpty(), qPrintable(scriptedDialogs().messages().join('\n')));
        // The expected string carries the role as the login and an empty PWD field.
        const QString stored = serverConnectString(server, role, QStringLiteral("TESTPC"), fresh);
        QCOMPARE(suits().at(0).connectString, stored);
        QVERIFY(stored.contains(QStringLiteral(";PWD=;")));
        QVERIFY(openNamedConnection(QStringLiteral("fx_probe"), stored));
        // Both the connected user and the database owner are the role, so the database was created
        // while signed in as it.
        QCOMPARE(RecordSet::query(QSqlDatabase::database(QStringLiteral("fx_probe")),
                                  QStringLiteral("SELECT current_user, pg_get_userbyid(d.datdba) FROM pg_database d "
                                                 "WHERE d.datname = current_database()"))
                     .rows()
                     .value(0),
                 (QVariantList{role, role}));
        dropConnection(QStringLiteral("fx_probe"));

        // A stored name the server does not know: the prompt shows it, the name typed there
        // signs in and replaces it in the configuration database and the current set.
        const QString wrong = serverConnectString(server, QStringLiteral("fx_no_such_role"), QStringLiteral("TESTPC"), fresh);
        // Every SuitList row, and gConnectString below, now carry a role the server does not know.
        QVERIFY(execSql(configConnection(), QStringLiteral("UPDATE SuitList SET ConnectString = ?"), {wrong}));
        gConnectString = wrong;
        // The login prompt is to be answered with the real role and an empty password.
        scriptedDialogs().loginNames << role;
        scriptedDialogs().inputs << QString();
        QVERIFY(openNamedConnection(QStringLiteral("fx_probe"), wrong));
        dropConnection(QStringLiteral("fx_probe"));
        QCOMPARE(scriptedDialogs().loginNamesShown, QStringList{"fx_no_such_role"});
        // After signing in with the typed name, both the configuration row and gConnectString hold
        // the string with the role.
        QCOMPARE(suits().at(0).connectString, stored);
        QCOMPARE(gConnectString, stored);
        gConnectString.clear();
        // The database goes before the role, since PostgreSQL refuses to drop a role that still
        // owns a database.
        execSql(TestDb::pgAdmin(), QStringLiteral("DROP DATABASE IF EXISTS ") + SqlQuoteIdentifier(fresh)
                                       + QStringLiteral(" WITH (FORCE)"));
        QVERIFY(execSql(TestDb::pgAdmin(), QStringLiteral("DROP ROLE ") + role));
    }

    void serverKindCreatesOrReuses()
    {
        if (!fxtest::isPostgres())
            QSKIP("server kind only");
        TempHome home;
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        const QString server = TestDb::pgServer();
        const QString fresh = pgName();
        frmAddNewSuit dlg;
        fillServerSet(dlg, 1, QStringLiteral("srv"), server, QString(), fresh);
        // listDatabases fills the combo with the server's databases and keeps the typed name as
        // the current text.
        dlg.listDatabases();
        QVERIFY(dlg.cboDBName->findText(QStringLiteral("postgres")) >= 0);
        QCOMPARE(dlg.cboDBName->currentText(), fresh);
        dlg.cmdOk->click();
        QVERIFY2(scriptedDialogs().messages().isEmpty(), qPrintable(scriptedDialogs().messages().join('\n')));
        QVERIFY(pgDatabaseExists(fresh));
        QList<SuitRow> rows = suits();
        // No login name is stored: the client library's own rules (here PGUSER) pick it.
        QCOMPARE(rows.at(0).connectString, serverConnectString(server, QString(), QStringLiteral("TESTPC"), fresh));
        QVERIFY(!rows.at(0).connectString.contains(QStringLiteral("PWD=x")));
        // DBName joins the server and the database with a colon.
        QCOMPARE(rows.at(0).dbName, server + QLatin1Char(':') + fresh);
        QCOMPARE(rows.at(0).driver, QStringLiteral("SQL"));
        QVERIFY(openNamedConnection(QStringLiteral("fx_probe"), rows.at(0).connectString));
        QCOMPARE(RecordSet::query(QSqlDatabase::database(QStringLiteral("fx_probe")),
                                  QStringLiteral("SELECT * FROM Operator")).count(), 1);
        // A marker table that the second set, pointed at the same name, must see.
        QVERIFY(execSql(QSqlDatabase::database(QStringLiteral("fx_probe")), QStringLiteral("CREATE TABLE fxmark (x int)")));
        dropConnection(QStringLiteral("fx_probe"));

        // A listed database is used as it is, not created again.
        frmAddNewSuit second;
        fillServerSet(second, 2, QStringLiteral("srv2"), server, QString(), fresh);
        second.cmdOk->click();
        QVERIFY(scriptedDialogs().messages().isEmpty());
        QVERIFY(openNamedConnection(QStringLiteral("fx_probe"), suits().at(1).connectString));
        // The query on fxmark succeeds, so the second set reuses the database instead of creating
        // it again.
        QVERIFY(RecordSet::query(QSqlDatabase::database(QStringLiteral("fx_probe")), QStringLiteral("SELECT * FROM fxmark")).ok());
        dropConnection(QStringLiteral("fx_probe"));

        // A creation that fails saves nothing and leaves no database.
        QFile::remove(home.file(QStringLiteral("Fairdex.SQL")));
        // With Fairdex.SQL removed from the home just above, creating this database fails, as the
        // two messages below expect.
        const QString failed = pgName();
        frmAddNewSuit third;
        fillServerSet(third, 3, QStringLiteral("srv3"), server, QString(), failed);
        third.cmdOk->click();
        QCOMPARE(scriptedDialogs().messages().size(), 2);
        QVERIFY(scriptedDialogs().messages().at(0).startsWith(QStringLiteral("错误：")));
        QCOMPARE(scriptedDialogs().messages().at(1), QStringLiteral("数据库建立失败！"));
        QCOMPARE(third.result(), int(QDialog::Rejected));
        QCOMPARE(suits().size(), 2);
        QVERIFY(!pgDatabaseExists(failed));
    }

    // Deleting renumbers; the database goes only when asked and allowed.
    void deleteRenumbersAndDropsOnlyWhenAllowed()
    {
        TempHome home;
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        // Three template copies; s3 and s4 share the file f3, and s2 holds the default mark.
        const QString f1 = copyOfTemplate(QStringLiteral("d1.dat"));
        const QString f2 = copyOfTemplate(QStringLiteral("d2.dat"));
        const QString f3 = copyOfTemplate(QStringLiteral("d3.dat"));
        QVERIFY(home.addSuit(1, QStringLiteral("s1"), fileConnectString(f1), QStringLiteral("ACCESS"), false, f1));
        QVERIFY(home.addSuit(2, QStringLiteral("s2"), fileConnectString(f2), QStringLiteral("ACCESS"), true, f2));
        QVERIFY(home.addSuit(3, QStringLiteral("s3"), fileConnectString(f3), QStringLiteral("ACCESS"), false, f3));
        QVERIFY(home.addSuit(4, QStringLiteral("s4"), fileConnectString(f3), QStringLiteral("ACCESS"), false, f3));
        frmSuitList list;
        auto *model = list.gridList->model();
        QCOMPARE(model->rowCount(), 4);
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("帐套名称"));
        // Column 1 holds the set name, and column 4 is hidden.
        QVERIFY(list.gridList->isColumnHidden(4));

        // Queues the answer to the drop question, selects the row by its name cell and presses
        // delete.
        auto deleteRow = [&](int row, MsgResult answer) {
            scriptedDialogs().clear();
            scriptedDialogs().answers.enqueue(answer);
            list.gridList->setCurrentIndex(model->index(row, 1));
            list.cmdDelete->click();
        };
        // No: the set goes, its file stays.
        deleteRow(1, MsgResult::No);
        // Deleting s2 asks once, with an information icon, whether to drop the database; No keeps
        // f2.
        QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("删除该帐套的数据库吗？")});
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Information);
        QVERIFY(QFile::exists(f2));
        QList<SuitRow> rows = suits();
        QCOMPARE(rows.size(), 3);
        // The sets after the deleted one move down: s3 becomes 2 and s4 becomes 3, and column 0 of
        // the model shows the new numbers.
        QCOMPARE(rows.at(1).id, 2);
        QCOMPARE(rows.at(1).name, QStringLiteral("s3"));
        QCOMPARE(rows.at(2).id, 3);
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->index(2, 0).data().toString(), QStringLiteral("3"));

        // Yes, but another set names the same file: it stays.
        deleteRow(1, MsgResult::Yes);
        // Deleting s3 with Yes: f3 is still named by s4, so the drop is refused, though the set
        // itself is removed.
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("不能删除数据库:") + f3 + QStringLiteral("请检查是否正在使用"));
        QVERIFY(QFile::exists(f3));

        // Yes, but it is the account set in use: it stays.
        gConnectString = fileConnectString(f1);
        // s1's file is now the one in use, so its drop is refused.
        deleteRow(0, MsgResult::Yes);
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("不能删除数据库:") + f1 + QStringLiteral("请检查是否正在使用"));
        QVERIFY(QFile::exists(f1));
        gConnectString.clear();

        // Yes, held open by a connection of this program: it stays.
        QVERIFY(openExistingSqlite(QStringLiteral("fx_holder"), f3));
        // This program's own open connection to f3 blocks the drop when s4, now row 0, is deleted.
        deleteRow(0, MsgResult::Yes);
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("不能删除数据库:") + f3 + QStringLiteral("请检查是否正在使用"));
        QVERIFY(QFile::exists(f3));
        dropConnection(QStringLiteral("fx_holder"));
        // Each delete removed its set even where the drop was refused, so none of the four rows
        // are left.
        QCOMPARE(suits().size(), 0);
        QCOMPARE(model->rowCount(), 0);

        // With an empty list the commands do nothing.
        scriptedDialogs().clear();
        // With no rows, neither delete nor the configure command shows a dialog.
        list.cmdDelete->click();
        list.cmdLink->click();
        QVERIFY(scriptedDialogs().calls.isEmpty());

        // Yes on a free file: it is deleted.
        QVERIFY(home.addSuit(1, QStringLiteral("s5"), fileConnectString(f2), QStringLiteral("ACCESS"), false, f2));
        // RefreshData reloads the model after a row is added outside the list.
        list.RefreshData();
        // The free file is dropped, and only the question is shown.
        deleteRow(0, MsgResult::Yes);
        QCOMPARE(scriptedDialogs().messages().size(), 1);
        QVERIFY(!QFile::exists(f2));
    }

    void deleteDropsServerDatabase()
    {
        if (!fxtest::isPostgres())
            QSKIP("server kind only");
        TempHome home;
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        // A name with a space, double quotes and a semicolon, so every statement on it must quote
        // the identifier; it is recorded for cleanup.
        const QString name = pgName() + QStringLiteral(" \"q\";x");
        m_created << name;
        QVERIFY(execSql(TestDb::pgAdmin(), QStringLiteral("CREATE DATABASE ") + SqlQuoteIdentifier(name)));
        const QString cs = serverConnectString(TestDb::pgServer(), TestDb::pgUser(), QStringLiteral("T"), name);
        // Only a data database of this program is dropped: without Register it is refused.
        QVERIFY(home.addSuit(3, QStringLiteral("foreign"), cs, QStringLiteral("SQL"), false));
        {
            frmSuitList list;
            scriptedDialogs().answers.enqueue(MsgResult::Yes);
            list.gridList->setCurrentIndex(list.gridList->model()->index(0, 1));
            list.cmdDelete->click();
            QCOMPARE(scriptedDialogs().last().text, QStringLiteral("不能删除数据库：") + name
                                                        + QStringLiteral(" 不是本系统的数据库（其中没有 Register 表）"));
            QVERIFY(pgDatabaseExists(name));
            scriptedDialogs().clear();
        }
        QVERIFY(openNamedConnection(QStringLiteral("fx_probe"), cs));
        // Adding a Register table makes the database one that may be dropped.
        QVERIFY(execSql(QSqlDatabase::database(QStringLiteral("fx_probe")), QStringLiteral("CREATE TABLE Register (x int)")));
        dropConnection(QStringLiteral("fx_probe"));
        QVERIFY(home.addSuit(1, QStringLiteral("srv"), cs, QStringLiteral("SQL"), false, TestDb::pgServer() + ':' + name));
        // The database the shared connection works in is never dropped.
        TestDb inUse;
        QVERIFY2(inUse.ok(), qPrintable(inUse.error()));
        // The used set points at the shared test connection's own database, so deleting it with
        // Yes gives the in-use refusal.
        QVERIFY(home.addSuit(2, QStringLiteral("used"), inUse.connectString(), QStringLiteral("SQL"), false));
        frmSuitList list;
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        list.gridList->setCurrentIndex(list.gridList->model()->index(1, 1));
        list.cmdDelete->click();
        QCOMPARE(scriptedDialogs().last().text,
                 QStringLiteral("不能删除数据库:") + inUse.databaseName() + QStringLiteral("请检查是否正在使用"));
        QVERIFY(pgDatabaseExists(inUse.databaseName()));

        scriptedDialogs().clear();
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        // The next delete with Yes drops the database that has Register, and the question is the
        // only message.
        list.cmdDelete->click();
        QCOMPARE(scriptedDialogs().messages().size(), 1);
        QVERIFY(!pgDatabaseExists(name));
    }

    // Yes to dropping a file database is refused while another program has it open, and for
    // files that are not a data database of this program; the file and its rows stay.
    void dropRefusedFor_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // kind chooses what holds or makes up the file; reason is the expected end of the refusal
        // message.
        QTest::newRow("idle in another process") << "idle" << "请检查是否正在使用";
        QTest::newRow("reading in another process") << "reading" << "请检查是否正在使用";
        QTest::newRow("not a data database") << "foreign" << " 不是本系统的数据库（其中没有 Register 表）";
        QTest::newRow("the template") << "template" << " 是系统自带的文件";
    }
    void dropRefusedFor()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        TempHome home;
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        QString path = copyOfTemplate(QStringLiteral("held.dat"));
        if (kind == QLatin1String("template")) {
            // The home's own template file rather than a copy.
            path = home.file(QStringLiteral("Fairdex.dat"));
        } else if (kind == QLatin1String("foreign")) {
            QFile::remove(path);
            // Replaces the copy with a database made by the sqlite3 shell that holds only a table
            // named other.
            QProcess::execute(QStringLiteral("sqlite3"), {path, QStringLiteral("CREATE TABLE other (x int); INSERT INTO other VALUES (1);")});
        }
        QVERIFY(home.addSuit(1, QStringLiteral("s"), fileConnectString(path), QStringLiteral("ACCESS"), false, path));
        // Snapshot of the file's bytes, compared at the end to show nothing was written.
        const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        QProcess holder;
        if (kind == QLatin1String("idle") || kind == QLatin1String("reading")) {
            // A sqlite3 shell keeps the file open. In the reading case it opens a transaction and
            // so holds a read lock. waitForReadyRead makes sure the query ran before the delete.
            holder.start(QStringLiteral("sqlite3"), {path});
            QVERIFY(holder.waitForStarted());
            holder.write(kind == QLatin1String("reading") ? "BEGIN; SELECT count(*) FROM Register;\n"
                                                          : "SELECT count(*) FROM Register;\n");
            QVERIFY(holder.waitForReadyRead(10000));
        }
        frmSuitList list;
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        list.cmdDelete->click();
        // The in-use refusal uses an ASCII colon after its lead text; the other refusals use a
        // full-width one.
        const QString expected = kind == QLatin1String("idle") || kind == QLatin1String("reading")
            ? QStringLiteral("不能删除数据库:") + path + reason
            : QStringLiteral("不能删除数据库：") + path + reason;
        QCOMPARE(scriptedDialogs().last().text, expected);
        // The drop question offers Yes and No, with No as the default.
        QCOMPARE(scriptedDialogs().calls.at(0).buttons, MsgButtons::YesNoDefaultNo);
        QVERIFY(QFile::exists(path));
        // The shell can still query Operator and gets its one row back.
        if (holder.state() == QProcess::Running) {
            // The other program still works in it.
            holder.write("SELECT 'rows:' || count(*) FROM Operator;\n");
            QVERIFY(holder.waitForReadyRead(10000));
            QVERIFY(holder.readAllStandardOutput().contains("rows:1"));
            holder.closeWriteChannel();
            holder.waitForFinished();
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    // The list opens the dialog for a new set and for the current row, filled from it.
    void listOpensTheDialog()
    {
        TempHome home;
        QVERIFY(openConfigConnection(home.file(QStringLiteral("Fairdex.cfg"))));
        // A server with a port and a database name containing a colon, stored in DBName as
        // server:a:b.
        const QString server = QStringLiteral("db.example:5433");
        QVERIFY(home.addSuit(1, QStringLiteral("srv"),
                             serverConnectString(server, QStringLiteral("u"), QStringLiteral("W"), QStringLiteral("a:b")),
                             QStringLiteral("SQL"), false, server + QStringLiteral(":a:b")));
        frmSuitList list;
        QString caption, serverText, dbText, name;
        bool sqlChosen = false;
        // The zero timer fires inside the modal dialog's event loop, reads the filled fields and
        // cancels, so cmdLink's click returns.
        QTimer::singleShot(0, [&] {
            auto *dlg = qobject_cast<frmAddNewSuit *>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            caption = dlg->windowTitle();
            name = dlg->txtSuitName->text();
            serverText = dlg->txtServerName->text();
            dbText = dlg->cboDBName->currentText();
            sqlChosen = dlg->OptSQL->isChecked() && dlg->txtServerName->isEnabled();
            dlg->cmdCancel->click();
        });
        list.cmdLink->click();
        QCOMPARE(caption, QStringLiteral("重新配置第 1 套帐"));
        QCOMPARE(name, QStringLiteral("srv"));
        QVERIFY(sqlChosen);
        QCOMPARE(serverText, server);
        // The database name comes back whole, colon included.
        QCOMPARE(dbText, QStringLiteral("a:b"));

        // The button at the right of the connection-string cell does what 配置 does; the
        // rest of the cell does nothing.
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Column 2 holds the connection string and its button.
        const QRect cell = list.gridList->visualRect(list.gridList->model()->index(0, 2));
        auto clickAt = [&](const QPoint &at) {
            caption.clear();
            QTimer::singleShot(0, [&] {
                if (auto *dlg = qobject_cast<frmAddNewSuit *>(QApplication::activeModalWidget())) {
                    caption = dlg->windowTitle();
                    dlg->cmdCancel->click();
                }
            });
            QTest::mouseClick(list.gridList->viewport(), Qt::LeftButton, {}, at);
            // Lets queued events and the timer run before the caption is checked.
            QCoreApplication::processEvents();
        };
        clickAt(cell.center());
        QVERIFY(caption.isEmpty());
        // A point four pixels inside the right edge lands on the button, which opens the
        // reconfigure dialog.
        clickAt(QPoint(cell.right() - 4, cell.center().y()));
        QCOMPARE(caption, QStringLiteral("重新配置第 1 套帐"));
        list.hide();

        const QString file = m_files.filePath(QStringLiteral("via list"));
        // Fills a new set in the dialog opened by cmdAddNew: a name, a new file confirmed with
        // Yes, then OK.
        QTimer::singleShot(0, [&] {
            auto *dlg = qobject_cast<frmAddNewSuit *>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            caption = dlg->windowTitle();
            dlg->txtSuitName->setText(QStringLiteral("second"));
            scriptedDialogs().files.enqueue(file);
            scriptedDialogs().answers.enqueue(MsgResult::Yes);
            dlg->cmdSelectMDB->click();
            dlg->cmdOk->click();
        });
        list.cmdAddNew->click();
        QCOMPARE(caption, QStringLiteral("新建第 2 套帐"));
        // The list shows the new row, numbered 2, with .dat added to the chosen file.
        QCOMPARE(list.gridList->model()->rowCount(), 2);
        QCOMPARE(suits().at(1).id, 2);
        QCOMPARE(suits().at(1).dbName, file + QStringLiteral(".dat"));
    }
};

FX_TEST_MAIN(TestSuit)
#include "tst_suit.moc"
