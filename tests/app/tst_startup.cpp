/*
 * Runs the program's start-up in-process through startFairdex, with the single-instance guard off
 * and a fresh TempHome for each run. It checks four things: how start-up reacts to a missing,
 * damaged or foreign configuration file, which account set's database the shared data connection
 * reaches, when the business date is set relative to the splash, and how the workstation name is
 * derived. init clears the scripted dialogs and the globals and drops the data connection before
 * each test, and cleanup undoes the fixed clock and the workstation variable, so each run starts
 * from the same state. The helpers mark test databases with a one-row table so that the database
 * reached can be told apart.
 */
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include "app/Startup.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Sql.h"
#include "platform/Clock.h"
#include "shell/MDIMain.h"
#include "shell/frmSplash.h"

#include <QLabel>
#include <memory>

namespace {

// Start-up without the single-instance guard (several starts in one process) and with a
// splash that notes what it saw instead of waiting for a mouse click.
struct Started
{
    // Owns the main window startFairdex returned; null when start-up ended early.
    std::unique_ptr<MDIMain> window;
    int exitCode = 0;
    int splashes = 0;
    // gLoginDate as the splash runner saw it; stays invalid when no splash ran.
    QDate loginDateDuringSplash;
};

// Installs a splash runner that only counts and records, runs start-up, then takes ownership of
// the window and the exit code.
Started start()
{
    Started s;
    setSplashRunner([&s](QWidget *) {
        ++s.splashes;
        s.loginDateDuringSplash = gLoginDate;
    });
    const StartupResult r = startFairdex(StartupOptions{false});
    s.window.reset(r.window);
    s.exitCode = r.exitCode;
    // Reset before returning, since the runner still refers to the local s by reference.
    setSplashRunner(nullptr);
    return s;
}

// Marks a data database so that the test can tell which one the shared connection reached.
bool mark(const QString &connectString, const QString &marker)
{
    // A connection name of its own, so marking never touches the shared data connection.
    const QString name = QStringLiteral("fxtest_mark");
    bool ok = openNamedConnection(name, connectString);
    if (ok) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        ok = execSql(db, QStringLiteral("CREATE TABLE fxmarker (name varchar(10))"))
             && execSql(db, QStringLiteral("INSERT INTO fxmarker VALUES (?)"), {marker});
    }
    // Dropped whether or not the open or the inserts succeeded, so the next call can reuse the
    // name.
    dropConnection(name);
    return ok;
}

QString connectedMarker()
{
    QSqlDatabase db = dataConnection();
    if (!db.isValid() || !db.isOpen())
        return QString();
    const RecordSet rs = RecordSet::query(db, QStringLiteral("SELECT name FROM fxmarker"));
    // Gives the single marker row's name. It gives an empty string when the data connection is
    // invalid or closed, and "?" when the query fails or finds other than one row, so "not
    // connected" and "connected to an unmarked database" differ.
    return rs.ok() && rs.count() == 1 ? rs.text(0, QStringLiteral("name")) : QStringLiteral("?");
}

} // namespace

class TestStartup : public FxTestCase
{
    Q_OBJECT
private slots:
    // Each test starts with no recorded dialog calls, reset globals and no data connection, and
    // with a non-empty workstation name, so that start-up does not ask for one.
    void init()
    {
        scriptedDialogs().clear();
        resetGlobals();
        dropConnection(QLatin1String(kDataConnection));
        qputenv("FAIRDEX_WORKSTATION", "ws-test");
    }
    void cleanup()
    {
        FxTestCase::cleanup();
        // An invalid QDateTime undoes the Clock::setFixed of businessDateAndSplash.
        Clock::setFixed(QDateTime());
        qunsetenv("FAIRDEX_WORKSTATION");
    }

    void unusableConfigurationEnds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("damaged") << "damaged";
        QTest::newRow("a database without the account sets") << "foreign";
    }
    void unusableConfigurationEnds()
    {
        QFETCH(QString, kind);
        TempHome home;
        const QString cfg = home.file(QStringLiteral("Fairdex.cfg"));
        // TempHome provides a Fairdex.cfg, removed here; the "missing" row leaves it absent, and
        // the other rows write a new one.
        QVERIFY(QFile::remove(cfg));
        if (kind == QLatin1String("foreign")) {
            {
                // A valid SQLite file holding only an unrelated table: it opens, but it has none
                // of the account-set tables.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mk"));
                db.setDatabaseName(cfg);
                QVERIFY(db.open());
                QVERIFY(execSql(db, QStringLiteral("CREATE TABLE other (x integer)")));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("mk"));
        } else if (kind == QLatin1String("damaged")) {
            QFile f(cfg);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // About 2300 bytes of plain text that SQLite cannot read as a database.
            f.write(QByteArray("this is not a database file, just some bytes\n").repeated(50));
        }
        // Recorded so that the last check can prove start-up neither created nor deleted the file.
        const bool existed = QFile::exists(cfg);

        Started s = start();
        QVERIFY(!s.window);
        QCOMPARE(s.exitCode, kExitNoConfiguration);
        QCOMPARE(s.splashes, 0);
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        const ScriptedDialogs::Call box = scriptedDialogs().last();
        // The expected message ends with the home path and the file name written as Fairdex.CFG,
        // whatever the case of the real file.
        const QString tail = QStringLiteral("无法打开系统配置文件：") + home.path()
            + QStringLiteral("/Fairdex.CFG，请检查文件是否存在或未被损坏！");
        QVERIFY2(box.text.endsWith(tail), qPrintable(box.text));
        // The driver's text comes first.
        QVERIFY2(box.text.size() > tail.size(), qPrintable(box.text));
        QCOMPARE(box.icon, MsgIcon::None);
        QCOMPARE(box.buttons, MsgButtons::Ok);
        QVERIFY(box.title.isEmpty()); // the program's title
        // A missing configuration is never created by trying to open it.
        QCOMPARE(QFile::exists(cfg), existed);
    }

    void defaultAccountSet_data()
    {
        // Account sets in table order: the data database each names (0 and 1 are real,
        // 2 cannot be reached, 3 is a file named relative to the program's home, as the
        // build's default set names it) and whether it is marked as default.
        QTest::addColumn<QList<int>>("databases");
        QTest::addColumn<QList<bool>>("defaults");
        QTest::addColumn<QString>("connected"); // the marker of the database reached
        QTest::newRow("no account set") << QList<int>{} << QList<bool>{} << "";
        QTest::newRow("none marked") << QList<int>{0, 1} << QList<bool>{false, false} << "";
        QTest::newRow("one marked") << QList<int>{0, 1} << QList<bool>{false, true} << "B";
        // Both sets are marked as default: the earlier one in table order wins, so A is reached.
        QTest::newRow("two marked: the first") << QList<int>{0, 1} << QList<bool>{true, true} << "A";
        // databases {2, 0}, defaults {true, false}: the default set names the unreachable file.
        // Start-up does not fall back to the other set, whose database is reachable, so
        // connectedMarker returns an empty string.
        QTest::newRow("marked one unreachable") << QList<int>{2, 0} << QList<bool>{true, false} << "";
        // The second set names "FairdexData.db" by a bare relative name, so H is reached only if
        // start-up resolves that name against the program's home.
        QTest::newRow("file relative to the home") << QList<int>{0, 3} << QList<bool>{false, true} << "H";
    }
    void defaultAccountSet()
    {
        QFETCH(QList<int>, databases);
        QFETCH(QList<bool>, defaults);
        QFETCH(QString, connected);
        // Two separate test databases, each marked with a one-row table before any account set
        // names it.
        TestDb a(false), b(false);
        QVERIFY2(a.ok(), qPrintable(a.error()));
        QVERIFY2(b.ok(), qPrintable(b.error()));
        QVERIFY(mark(a.connectString(), QStringLiteral("A")));
        QVERIFY(mark(b.connectString(), QStringLiteral("B")));
        TempHome home;
        const QString unreachable = fileConnectString(home.file(QStringLiteral("no-such-folder/data.db")));
        // A copy of the home's Fairdex.dat becomes the relatively named data file, which is then
        // marked H.
        QVERIFY(QFile::copy(home.file(QStringLiteral("Fairdex.dat")), home.file(QStringLiteral("FairdexData.db"))));
        QVERIFY(mark(fileConnectString(home.file(QStringLiteral("FairdexData.db"))), QStringLiteral("H")));
        const QStringList strings = {a.connectString(), b.connectString(), unreachable,
                                     fileConnectString(QStringLiteral("FairdexData.db"))};
        // Set numbers start at 1; each row picks its connect string by index, so a databases entry
        // of 3 means the relative file.
        for (int i = 0; i < databases.size(); ++i)
            QVERIFY(home.addSuit(i + 1, QStringLiteral("账套%1").arg(i + 1), strings[databases[i]],
                                 QStringLiteral("ACCESS"), defaults[i]));

        Started s = start();
        QVERIFY(s.window);
        QCOMPARE(s.exitCode, 0);
        QCOMPARE(connectedMarker(), connected);
        // A failure to connect is not reported: the operator signs in later.
        QCOMPARE(scriptedDialogs().calls.size(), 0);
        // The failed attempt to connect must create neither the missing file nor its folder.
        QVERIFY(!QFile::exists(home.file(QStringLiteral("no-such-folder/data.db"))));
        s.window.reset();
        dropConnection(QLatin1String(kDataConnection));
    }

    void businessDateAndSplash()
    {
        TempHome home;
        // Fixes the clock at 2026-03-05 09:30, so the expected business date is that day.
        Clock::setFixed(QDateTime(QDate(2026, 3, 5), QTime(9, 30)));
        Started s = start();
        QVERIFY(s.window);
        QCOMPARE(s.splashes, 1);
        // The business date is set once the splash has closed, to the day of the start.
        QVERIFY(!s.loginDateDuringSplash.isValid());
        QCOMPARE(gLoginDate, QDate(2026, 3, 5));
        // Status panel 4 shows the business date as yyyy-MM-dd; the check below shows it keeps
        // that text after gLoginDate changes.
        QCOMPARE(s.window->statusPanelText(4), QStringLiteral("2026-03-05"));
        QCOMPARE(s.window->statusPanel(1)->toolTip(), QStringLiteral("系统提示区"));
        QVERIFY(s.window->isVisible());
        QVERIFY(s.window->windowState() & Qt::WindowMaximized);
        // A later business date leaves the date panel at the day of the start.
        gLoginDate = QDate(2026, 4, 1);
        QCOMPARE(s.window->statusPanelText(4), QStringLiteral("2026-03-05"));
    }

    void workstationName_data()
    {
        QTest::addColumn<QByteArray>("machine"); // the name the system gives
        QTest::addColumn<QVariant>("answer");    // the input box's answer; invalid: Cancel
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("workstation");
        // Here the machine name comes from FAIRDEX_WORKSTATION: "  pc-07 " is trimmed and
        // upper-cased to "PC-07", and no dialog is shown.
        QTest::newRow("trimmed and upper-cased") << QByteArray("  pc-07 ") << QVariant() << false << "PC-07";
        QTest::newRow("unknown: asked") << QByteArray("") << QVariant(QStringLiteral(" front desk ")) << true
                                        << "FRONT DESK";
        // An empty machine name asks through the input box; Cancel, an invalid QVariant, and an
        // empty answer both leave gWorkstation empty.
        QTest::newRow("unknown: cancelled") << QByteArray("") << QVariant() << true << "";
        QTest::newRow("unknown: empty answer") << QByteArray("") << QVariant(QString()) << true << "";
    }
    void workstationName()
    {
        QFETCH(QByteArray, machine);
        QFETCH(QVariant, answer);
        QFETCH(bool, asked);
        QFETCH(QString, workstation);
        TempHome home;
        qputenv("FAIRDEX_WORKSTATION", machine);
        if (asked)
            scriptedDialogs().inputs.enqueue(answer);
        Started s = start();
        QVERIFY(s.window); // start-up goes on either way
        QCOMPARE(gWorkstation, workstation);
        // Any dialog call counts as being asked; the first call must then be the input box with
        // the expected prompt.
        const bool wasAsked = !scriptedDialogs().calls.isEmpty();
        QCOMPARE(wasAsked, asked);
        if (asked) {
            QCOMPARE(scriptedDialogs().calls.first().kind, QStringLiteral("input"));
            QCOMPARE(scriptedDialogs().calls.first().text, QStringLiteral("注册表不能识别工作站机器名，请输入本工作站名"));
        }
    }
};

FX_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
