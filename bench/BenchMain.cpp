#include "Bench.h"

#include "core/Heap.h"
#include "core/NativeFetch.h"
#include "core/WriteGuard.h"
#include "platform/PaintThreads.h"

#include <QApplication>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QVector>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <sched.h>

namespace {
struct Registered
{
    QString name;
    BenchFunction run;
    bool onRequest = false;
};

QVector<Registered> &registry()
{
    static QVector<Registered> benches;
    return benches;
}

struct Result
{
    QString unit;
    double here = 0;
    double anchor = 0;
    double target = 0;   // 0: not checked
    int runs = 0;
    double ratio() const { return anchor > 0 ? here / anchor : 0; }
    bool met() const { return target <= 0 || ratio() <= target; }
};

// Every measure by "measure|engine", in the order first met; the best run of each.
QVector<QString> &order()
{
    static QVector<QString> keys;
    return keys;
}
QMap<QString, Result> &results()
{
    static QMap<QString, Result> map;
    return map;
}

QMap<QString, BenchStep> &steps()
{
    static QMap<QString, BenchStep> map;
    return map;
}

// The hidden argument that runs one step, and the line its number comes back on.
const char kStepArgument[] = "--step";
const char kStepResult[] = "step result: ";

// Runs the step named by the arguments after kStepArgument and prints its figures, one a line.
int runStep(const QStringList &arguments)
{
    const auto step = steps().constFind(arguments.value(0));
    if (step == steps().constEnd()) {
        std::fprintf(stderr, "no step %s\n", qPrintable(arguments.value(0)));
        return 2;
    }
    const BenchFigures figures = (*step)(arguments.mid(1));
    for (auto it = figures.constBegin(); it != figures.constEnd(); ++it)
        std::printf("%s%s %.6f\n", kStepResult, qPrintable(it.key()), it.value());
    std::fflush(stdout);
    // The step's windows are left open, as the program leaves them while the user works: the
    // process ends without tearing them down.
    std::_Exit(figures.isEmpty() ? 1 : 0);
}

void printHeader()
{
    std::printf("%-48s %-6s %12s %12s %7s %7s  %s\n", "measure", "engine", "here", "anchor", "ratio", "target", "result");
}

void printLine(const QString &measure, const QString &engine, const Result &r)
{
    const QByteArray name = measure.toUtf8();
    const QByteArray unit = r.unit.toUtf8();
    char here[32], anchor[32], ratio[16], target[16];
    std::snprintf(here, sizeof here, "%.1f %s", r.here, unit.constData());
    if (r.anchor > 0) {
        std::snprintf(anchor, sizeof anchor, "%.1f %s", r.anchor, unit.constData());
        std::snprintf(ratio, sizeof ratio, "%.2f", r.ratio());
    } else {
        std::snprintf(anchor, sizeof anchor, "-");
        std::snprintf(ratio, sizeof ratio, "-");
    }
    if (r.target > 0)
        std::snprintf(target, sizeof target, "%.2f", r.target);
    else
        std::snprintf(target, sizeof target, "-");
    // Chinese names are wider on screen than their byte count: pad by characters.
    const int pad = qMax(0, 48 - int(measure.size()));
    std::printf("%s%*s %-6s %12s %12s %7s %7s  %s\n", name.constData(), pad, "", engine.toUtf8().constData(), here,
                anchor, ratio, target, r.met() ? "ok" : "MISSED");
    std::fflush(stdout);
}

void record(const char *unit, const char *measure, const char *engine, double here, double anchor, double target)
{
    Result now{QString::fromUtf8(unit), here, anchor, target, 1};
    const QString key = QString::fromUtf8(measure) + QLatin1Char('|') + QString::fromUtf8(engine);
    auto it = results().find(key);
    if (it == results().end()) {
        order().append(key);
        results().insert(key, now);
    } else {
        // The best run: the lowest ratio, or the lowest time where there is no anchor.
        const bool better = anchor > 0 ? now.ratio() < it->ratio() : here < it->here;
        now.runs = it->runs + 1;
        if (better)
            *it = now;
        else
            it->runs = now.runs;
    }
    printLine(QString::fromUtf8(measure), QString::fromUtf8(engine), now);
}

// The processor every step's process runs on. On a virtual machine the processors' speeds
// differ by half, one from another and from one minute to the next: a first open and the C
// fetch it is compared with, each placed where the scheduler puts it, measured the machine as
// much as the program. FAIRDEX_BENCH_CPU chooses it; by default the one this process starts on.
int stepCpu()
{
    static const int cpu = [] {
        bool ok = false;
        const int chosen = qEnvironmentVariableIntValue("FAIRDEX_BENCH_CPU", &ok);
        return ok ? chosen : qMax(0, sched_getcpu());
    }();
    return cpu;
}

// Benchmark runs that could not set up what they measure.
int &notRun()
{
    static int count = 0;
    return count;
}
} // namespace

BenchRegistration::BenchRegistration(const char *name, BenchFunction run, bool onRequest)
{
    registry().append({QString::fromUtf8(name), std::move(run), onRequest});
}

BenchStepRegistration::BenchStepRegistration(const char *name, BenchStep step)
{
    steps().insert(QString::fromUtf8(name), std::move(step));
}

BenchFigures benchRunStep(const char *name, const QStringList &args, const QStringList &environment)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &pair : environment) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        env.insert(pair.left(eq), pair.mid(eq + 1));
    }
    child.setProcessEnvironment(env);
    // Qt's start-up notices of each step's process would bury the lines: its errors are shown
    // when it fails.
    QString program = QCoreApplication::applicationFilePath();
    QStringList arguments = QStringList{QString::fromLatin1(kStepArgument), QString::fromUtf8(name)} + args;
    // A profiler can be put in front of one step's process, to look at a first open as it is
    // timed: FAIRDEX_BENCH_WRAP="valgrind --tool=callgrind" FAIRDEX_BENCH_WRAP_STEP=<step name>.
    const QStringList wrap = qEnvironmentVariable("FAIRDEX_BENCH_WRAP").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!wrap.isEmpty() && qEnvironmentVariable("FAIRDEX_BENCH_WRAP_STEP") == QLatin1String(name)) {
        arguments.prepend(program);
        arguments = wrap.mid(1) + arguments;
        program = wrap.first();
    }
    const int cpu = stepCpu();
    child.setChildProcessModifier([cpu] {
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(cpu, &only);
        sched_setaffinity(0, sizeof only, &only);
    });
    child.start(program, arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::printf("  step %s failed (exit %d): %s\n", name, child.exitCode(),
                    child.readAllStandardError().trimmed().constData());
        return {};
    }
    BenchFigures figures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith(kStepResult))
            continue;
        const QList<QByteArray> parts = line.mid(int(sizeof kStepResult) - 1).trimmed().split(' ');
        figures.insert(QString::fromUtf8(parts.value(0)), parts.value(1).toDouble());
    }
    return figures;
}

void benchMeasure(const char *measure, const char *engine, double hereMs, double anchorMs, double target)
{
    record("ms", measure, engine, hereMs, anchorMs, target);
}

void benchInfo(const char *measure, const char *engine, double hereMs)
{
    record("ms", measure, engine, hereMs, 0, 0);
}

void benchInfoIn(const char *unit, const char *measure, const char *engine, double here)
{
    record(unit, measure, engine, here, 0, 0);
}

void benchMeasureIn(const char *unit, const char *measure, const char *engine, double here, double anchor, double target)
{
    record(unit, measure, engine, here, anchor, target);
}

void benchNotRun(const char *engine, const QString &why)
{
    std::printf("  %s: NOT RUN: %s\n", engine, qPrintable(why));
    std::fflush(stdout);
    ++notRun();
}

int main(int argc, char *argv[])
{
    setUpHeap(); // as the program's process
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUpPaintThreads(); // as the program's process
    // The data sets are laid out, and a few raw statements timed, with plain statements outside
    // the program's write steps; the windows timed write through their steps all the same.
    writeguard::allowOutsideStep(true);
    // FAIRDEX_NATIVE_FETCH=0 reads every result through Qt, to compare.
    if (qEnvironmentVariable("FAIRDEX_NATIVE_FETCH") == QLatin1String("0"))
        nativefetch::setEnabled(false);
    if (argc >= 3 && std::strcmp(argv[1], kStepArgument) == 0) {
        QStringList arguments;
        for (int i = 2; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        return runStep(arguments);
    }
    QStringList wanted;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0)
            check = true;
        else
            wanted << QString::fromLocal8Bit(argv[i]);
    }
    QStringList engines{QStringLiteral("sqlite")};
    if (!qEnvironmentVariableIsEmpty("FAIRDEX_PG_PORT"))
        engines << QStringLiteral("pg");
    const int runs = check ? 3 : 1;
    printHeader();
    for (const auto &[name, run, onRequest] : std::as_const(registry())) {
        bool chosen = wanted.isEmpty() && !onRequest;
        for (const QString &w : wanted)
            chosen = chosen || (onRequest ? name == w : name.contains(w));
        if (!chosen)
            continue;
        for (const QString &engine : engines) {
            for (int i = 0; i < runs; ++i) {
                qputenv("FAIRDEX_TEST_ENGINE", engine.toUtf8());
                run(engine == QLatin1String("pg") ? "pg" : "sqlite");
                std::fflush(stdout);
            }
        }
    }
    if (!check) {
        if (notRun())
            std::printf("%d benchmark run(s) NOT RUN\n", notRun());
        return notRun() ? 1 : 0;
    }
    // The best of the runs of each measure, and whether every target held.
    std::printf("\nbest of %d runs:\n", runs);
    printHeader();
    int missed = 0;
    for (const QString &key : std::as_const(order())) {
        const Result &r = results().value(key);
        const qsizetype bar = key.lastIndexOf(QLatin1Char('|'));
        printLine(key.left(bar), key.mid(bar + 1), r);
        missed += r.met() ? 0 : 1;
    }
    if (notRun())
        std::printf("%d benchmark run(s) NOT RUN\n", notRun());
    std::printf("%s\n", missed ? qPrintable(QStringLiteral("%1 measure(s) MISSED their target").arg(missed))
                 : notRun() ? "the targets of what ran were met" : "every target met");
    return missed || notRun() ? 1 : 0;
}
