#include "Bench.h"

#include <QApplication>
#include <QString>
#include <QVector>
#include <cstdio>
#include <utility>

namespace {
QVector<std::pair<QString, BenchFunction>> &registry()
{
    static QVector<std::pair<QString, BenchFunction>> benches;
    return benches;
}
} // namespace

BenchRegistration::BenchRegistration(const char *name, BenchFunction run)
{
    registry().append({QString::fromUtf8(name), std::move(run)});
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList wanted;
    for (int i = 1; i < argc; ++i)
        wanted << QString::fromLocal8Bit(argv[i]);
    QStringList engines{QStringLiteral("sqlite")};
    if (!qEnvironmentVariableIsEmpty("FAIRDEX_PG_PORT"))
        engines << QStringLiteral("pg");
    for (const auto &[name, run] : registry()) {
        bool chosen = wanted.isEmpty();
        for (const QString &w : wanted)
            chosen = chosen || name.contains(w);
        if (!chosen)
            continue;
        for (const QString &engine : engines) {
            qputenv("FAIRDEX_TEST_ENGINE", engine.toUtf8());
            run(engine == QLatin1String("pg") ? "pg" : "sqlite");
            std::fflush(stdout);
        }
    }
    return 0;
}
