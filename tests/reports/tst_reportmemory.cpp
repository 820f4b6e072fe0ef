#include "support/FxTest.h"
#include "support/TestDb.h"
#include "reports/tst_reportfixture.h"

#include "core/Connection.h"
#include "core/Sql.h"
#include "reports/ReportQuery.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <cstdio>

using namespace report;

namespace {

// The variable that makes the program a child that measures one case.
const char *const kChild = "FAIRDEX_REPORT_MEMORY_CHILD";

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when absent.
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Starts the peak over from the memory the process holds now.
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// The byte limit of the cases: small enough that a test run stays light on a shared machine;
// the bound is the limit plus the same margin whatever the limit.
constexpr qint64 kBytes = qint64(64) << 20;
// What the program may hold beyond the limit while it refuses a result: the row that passed
// the limit (at most SQLite's own cap for a run, 64 MB, since SQLite held all of it), SQLite's
// own memory under that cap (64 MB), and 32 MB for the allocator's and the libraries' slack.
constexpr qint64 kMargin = qint64(160) << 20;

} // namespace

// A stored text whose result is over the limits is refused while the program holds no more
// than the byte limit plus a fixed margin, however wide its select list and however long its
// values. Each case runs in a child process of its own, whose peak resident memory (VmHWM)
// starts from what it held before the run.
class ReportMemoryTest : public DbTestCase
{
    Q_OBJECT

private slots:
    void refusedResultPeak_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("engines"); // "sqlite", or "both"/"pg": the server's rows are narrow
        // many: 40 rows of a 100-character text; big: one row of a 1 MB text.
        const auto columns = [](const QString &column, int n) {
            QStringList list;
            for (int i = 0; i < n; ++i)
                list << column + QStringLiteral(" AS c%1").arg(i + 1);
            return list.join(QStringLiteral(", "));
        };
        QTest::newRow("narrow, the program's limits")
            << QStringLiteral("select a.n from many a, many b, many c, many d, many e") << ResultLimits().bytes << "sqlite";
        QTest::newRow("narrow") << QStringLiteral("select a.n from many a, many b, many c, many d, many e") << kBytes << "sqlite";
        QTest::newRow("a hundred text columns")
            << QStringLiteral("select ") + columns(QStringLiteral("a.t"), 100) + QStringLiteral(" from many a, many b, many c")
            << kBytes << "sqlite";
        QTest::newRow("a thousand text columns")
            << QStringLiteral("select ") + columns(QStringLiteral("a.t || b.t"), 1000) + QStringLiteral(" from many a, many b")
            << kBytes << "sqlite";
        QTest::newRow("wide rows of long values")
            << QStringLiteral("select ") + columns(QStringLiteral("big.t"), 300) + QStringLiteral(" from big, many") << kBytes
            << "sqlite";
        QTest::newRow("long values the text joins")
            << QStringLiteral("select ") + columns(QStringLiteral("a.t || b.t || c.t || d.t"), 100)
                   + QStringLiteral(" from big a, big b, big c, big d")
            << kBytes << "sqlite";
        // A stored text has no values: its "?" is the text's own (a literal, the jsonb
        // operator), and it is held to the limits like any other.
        const QString cross = QStringLiteral(" from many a, many b, many c, many d");
        QTest::newRow("a ? in a literal") << QStringLiteral("select a.t, '?' AS q") + cross << kBytes << "both";
        QTest::newRow("a ? in a dollar-quoted literal") << QStringLiteral("select a.t, $$?$$ AS q") + cross << kBytes << "pg";
        QTest::newRow("the jsonb operator ?")
            << QStringLiteral("select a.t, '{\"a\": 1}'::jsonb ? 'a' AS q") + cross << kBytes << "pg";
    }
    void refusedResultPeak()
    {
        QFETCH(QString, sql);
        QFETCH(qint64, bytes);
        QFETCH(QString, engines);
        if (qEnvironmentVariableIsSet(kChild)) {
            measure(sql, bytes);
            return;
        }
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer's shadow memory and quarantine are no measure of the program's own");
#endif
        // The client library receives a server's row whole before it hands it over: the rows'
        // limits bound the rows kept, not one row's length there.
        if (fxtest::isPostgres() ? engines == QLatin1String("sqlite") : engines == QLatin1String("pg"))
            QSKIP("the bound is the other engine's");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChild), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("refusedResultPeak:") + QString::fromUtf8(QTest::currentDataTag())});
        QVERIFY(child.waitForFinished(120000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        QCOMPARE(child.exitCode(), 0);
        static const QRegularExpression line(QStringLiteral("FX_PEAK (\\d+) (\\d+) (\\d+) (\\d)"));
        const QRegularExpressionMatch m = line.match(out);
        QVERIFY2(m.hasMatch(), qPrintable(out));
        const qint64 peakKb = m.captured(1).toLongLong(), baseKb = m.captured(2).toLongLong();
        const qint64 ms = m.captured(3).toLongLong();
        const qint64 aboveMb = (peakKb - baseKb) / 1024;
        qInfo("%s: %s in %lld ms, peak %lld MB, %lld MB above the %lld MB before the run", QTest::currentDataTag(),
              m.captured(4) == QLatin1String("1") ? "too large" : "out of memory", ms, peakKb / 1024, aboveMb,
              baseKb / 1024);
        // Refused: as too large (the rows), or as out of memory (SQLite's own memory for the run);
        // a run the report's time bound stopped instead is neither. How long it took depends on
        // the machine's load: shown above, not held to a figure.
        QVERIFY2(m.captured(4) == QLatin1String("1") || m.captured(4) == QLatin1String("2"), qPrintable(out));
        QVERIFY2((peakKb - baseKb) * 1024 <= bytes + kMargin,
                 qPrintable(QStringLiteral("%1 MB above the start, the bound %2 MB").arg(aboveMb).arg((bytes + kMargin) >> 20)));
    }

private:
    // The child's part: the tables, then the run alone measured.
    void measure(const QString &sql, qint64 bytes)
    {
        QVERIFY(fxtest::runSql(QStringLiteral("CREATE TABLE many (n integer, t varchar(200))")));
        for (int i = 0; i < 40; ++i)
            QVERIFY(fxtest::runSql(QStringLiteral("INSERT INTO many (n, t) VALUES (?, ?)"),
                                   {i, QString(100, QChar(char16_t(u'a' + i % 26)))}));
        QVERIFY(fxtest::runSql(QStringLiteral("CREATE TABLE big (t text)")));
        QVERIFY(fxtest::runSql(QStringLiteral("INSERT INTO big (t) VALUES (?)"), {QString(1 << 20, u'x')}));
        ResultLimits limits;
        limits.bytes = bytes;
        const QSqlDatabase db = dataConnection();
        // A first run of a small text: what every run needs once (the driver's statements, the
        // engine's first memory) is the program's before the case, not the case's.
        QVERIFY(runStoredReport(db, QStringLiteral("select n from many"), rfx::kLimitsFirstMs, limits).ok());
        QVERIFY(resetPeak());
        const qint64 base = statusKb("VmRSS");
        QElapsedTimer t;
        t.start();
        // The engine's part alone: a text the first refusal would let through is held the same.
        StoredReportRun run = runReadOnlySelect(db, sql, rfx::kLimitsFirstMs, limits);
        const qint64 ms = t.elapsed();
        const qint64 peak = statusKb("VmHWM");
        const QString told = sqlErrorText(run.error);
        const int refusal = run.tooLarge ? 1 : told == QStringLiteral("内存不足，不能打开报表！") ? 2 : 0;
        if (!refusal)
            qWarning("not refused: %s", qPrintable(told));
        std::printf("FX_PEAK %lld %lld %lld %d\n", peak, base, ms, refusal);
        std::fflush(stdout);
    }
};

FX_TEST_MAIN(ReportMemoryTest)
#include "tst_reportmemory.moc"
