// Times the fair window on a large contact base: opening it (the fair list, the venue and
// company lists, the first fair's organisers and logo), first in a fresh process, beside the C
// fetch of the statements it ran; a move in the list; and opening the company picker of an
// organiser row over every company.
#include "Bench.h"
#include "BenchData.h"
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Sql.h"
#include "fairs/frmFairdex.h"
#include "ui/EditableGrid.h"
#include "ui/GridModel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTabWidget>
#include <cstdio>
#include <memory>

namespace {

constexpr int kCompanies = 100000;
constexpr int kFairs = 2000;

bool makeData(bool pg)
{
    const QSqlDatabase db = dataConnection();
    const QString pad10 = benchPad(pg, QStringLiteral("g"), 10);
    const QString pad4 = benchPad(pg, QStringLiteral("g"), 4);
    return execSql(db, QStringLiteral("INSERT INTO Company (CompanyID, CompanyName) SELECT ") + pad10
                           + QStringLiteral(", '单位' || g FROM ") + benchSeries(pg, kCompanies))
        && execSql(db, QStringLiteral("INSERT INTO SceneInfo (SceneID, SceneName) SELECT ") + pad4
                           + QStringLiteral(", '场馆' || g FROM ") + benchSeries(pg, 50))
        && execSql(db, QStringLiteral("INSERT INTO FairInfo (FairID, FairName, SceneID, FairDate) SELECT ") + pad4
                           + QStringLiteral(", '展会' || g, '0001', '2026-01-01' FROM ") + benchSeries(pg, kFairs))
        && execSql(db, QStringLiteral("INSERT INTO manageinfo (FairID, CompanyID, jointype) SELECT '0001', ") + pad10
                           + QStringLiteral(", '主办' FROM ") + benchSeries(pg, 30));
}

// In a fresh process on the run's database: the fair window's first open.
BenchFigures firstOpenStep(const QStringList &)
{
    if (!benchOpenRunDatabase())
        return {};
    gLoginDate = QDate(2026, 3, 14);
    benchShowMainWindow();
    return benchTimed([] {
        auto *w = new frmFairdex;
        w->resize(1200, 800);
        w->show();
        QApplication::processEvents();
    });
}
FAIRDEX_BENCH_STEP("fair-window-open", firstOpenStep);

void runEngine(const char *engine)
{
    qputenv("FAIRDEX_TEST_ENGINE", engine);
    TestDb db;
    if (!benchDatabaseReady(db, engine))
        return;
    if (!makeData(db.isPostgres())) {
        std::printf("%s: could not build the data\n", engine);
        return;
    }
    gLoginDate = QDate(2026, 3, 14);
    double open = 1e18, move = 1e18, picker = 1e18;
    BenchStatements statements;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        frmFairdex *made = nullptr;
        const BenchStatements ran = benchStatementsOf([&] {
            t.start();
            made = new frmFairdex;
            made->resize(1200, 800);
            made->show();
            QApplication::processEvents();
            open = qMin(open, benchMs(t));
        });
        if (round == 0)
            statements = ran;
        const std::unique_ptr<frmFairdex> window(made);
        frmFairdex &w = *made;

        t.restart();
        w.runCommand(QStringLiteral("MoveLast"));
        QApplication::processEvents();
        move = qMin(move, benchMs(t));

        w.runCommand(QStringLiteral("MoveFirst"));
        w.findChild<QTabWidget *>(QStringLiteral("SSTab1"))->setCurrentIndex(frmFairdex::OrganiserTab);
        auto *grid = w.findChild<EditableGrid *>(QStringLiteral("gridDetail"));
        QApplication::processEvents();
        t.restart();
        grid->setCurrentIndex(grid->model()->index(0, 0));
        static_cast<QAbstractItemView *>(grid)->edit(grid->currentIndex());
        if (auto *combo = grid->findChild<QComboBox *>(QStringLiteral("codeNameEditor"))) {
            combo->showPopup();
            QApplication::processEvents();
            combo->hidePopup();
        }
        picker = qMin(picker, benchMs(t));
    }
    // Shown beside the C fetch of the statements its open ran, not checked.
    benchOpenLines("fair window open, 2,000 fairs, 100k companies", engine,
                   benchRunStep("fair-window-open", {}, benchDatabaseEnvironment(db)), benchFreshCFetch(db, statements), 0,
                   open, benchWarmCFetch(statements).ms);
    benchInfo("fair window, move to the last fair", engine, move);
    benchInfo("fair window, organiser's company picker", engine, picker);
}

} // namespace

FAIRDEX_BENCH("fairdex", runEngine);
