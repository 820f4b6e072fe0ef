#include "support/SecondWorkstation.h"

#include "core/Connection.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

SecondWorkstation::SecondWorkstation(const TestDb &db, int lockWaitMs)
    : m_name(uniqueConnectionName(QStringLiteral("second"))), m_postgres(db.isPostgres())
{
    if (!openNamedConnection(m_name, db.connectString())) {
        qWarning("the second workstation could not connect");
        return;
    }
    m_ok = fxtest::runSql(m_postgres ? QStringLiteral("SET lock_timeout = %1").arg(lockWaitMs)
                                     : QStringLiteral("PRAGMA busy_timeout = %1").arg(lockWaitMs),
                          {}, connection());
}

SecondWorkstation::~SecondWorkstation()
{
    release();
    dropConnection(m_name);
}

QSqlDatabase SecondWorkstation::connection() const
{
    return QSqlDatabase::database(m_name, false);
}

SqlResult SecondWorkstation::exec(const QString &sql) const
{
    return execSql(connection(), sql);
}

bool SecondWorkstation::hold(const QString &table, bool readsToo)
{
    if (m_postgres) {
        QSqlDatabase db = connection();
        m_holding = db.transaction();
        return m_holding
            && fxtest::runSql(QStringLiteral("LOCK TABLE %1 IN %2 MODE").arg(table, readsToo ? QStringLiteral("ACCESS EXCLUSIVE") : QStringLiteral("EXCLUSIVE")),
                              {}, db);
    }
    m_holding = fxtest::runSql(readsToo ? QStringLiteral("BEGIN EXCLUSIVE") : QStringLiteral("BEGIN IMMEDIATE"), {}, connection());
    return m_holding;
}

void SecondWorkstation::release()
{
    QSqlDatabase db = connection();
    if (!m_holding || !db.isOpen())
        return;
    m_holding = false;
    if (m_postgres)
        db.rollback();
    else
        execSql(db, QStringLiteral("ROLLBACK"));
}

MsgResult WatchingDialogs::message(const QString &text, const QString &title, MsgIcon icon, MsgButtons buttons)
{
    if (whileShown)
        whileShown(text, buttons);
    return scriptedDialogs().message(text, title, icon, buttons);
}

bool WatchingDialogs::inputText(const QString &prompt, const QString &title, const QString &defaultText, QString *answer)
{
    return scriptedDialogs().inputText(prompt, title, defaultText, answer);
}

bool WatchingDialogs::inputPassword(const QString &prompt, const QString &title, QString *answer)
{
    return scriptedDialogs().inputPassword(prompt, title, answer);
}

bool WatchingDialogs::inputLogin(const QString &prompt, const QString &title, QString *user, QString *password)
{
    return scriptedDialogs().inputLogin(prompt, title, user, password);
}

QString WatchingDialogs::openFileName(const QString &title, const QString &dir, const QString &filter)
{
    return scriptedDialogs().openFileName(title, dir, filter);
}

QString WatchingDialogs::saveFileName(const QString &title, const QString &dir, const QString &filter)
{
    return scriptedDialogs().saveFileName(title, dir, filter);
}

bool fxtest::restartPgServer(QString *why)
{
    const QString socketDir = qEnvironmentVariable("FAIRDEX_PG_HOST");
    const QString data = socketDir + QStringLiteral("/data");
    if (socketDir.isEmpty() || !QDir(data).exists()) {
        *why = QStringLiteral("no private server folder: ") + data;
        return false;
    }
    QStringList bins = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (bins.isEmpty()) {
        *why = QStringLiteral("no PostgreSQL programs");
        return false;
    }
    const QString pgCtl = QStringLiteral("/usr/lib/postgresql/") + bins.last() + QStringLiteral("/bin/pg_ctl");
    QStringList args{pgCtl, QStringLiteral("-D"), data, QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
                     QStringLiteral("restart")};
    QString program = args.takeFirst();
    if (::getuid() == 0) {
        args.prepend(program);
        args.prepend(QStringLiteral("--"));
        args.prepend(QStringLiteral("postgres"));
        args.prepend(QStringLiteral("-u"));
        program = QStringLiteral("runuser");
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *why = QStringLiteral("pg_ctl restart failed: ") + QString::fromLocal8Bit(p.readAll());
        return false;
    }
    // The test's own connections (the administrative one that drops the test database) are
    // opened again; the program's data connection is left to the program.
    for (const QString &name : QSqlDatabase::connectionNames()) {
        if (name == QLatin1String(kDataConnection))
            continue;
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.driverName() == QLatin1String("QPSQL") && db.isOpen()) {
            db.close();
            db.open();
        }
    }
    return true;
}
