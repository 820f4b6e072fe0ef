// Times the company window and the company filter on 100,000 companies and 300,000 people:
// the window's first open in a fresh process beside the C fetch of the statements it ran (wall,
// CPU, memory), the list's print beside libxlsxwriter's constant-memory write, and the filter
// beside the C fetch of the list it delivers. On request, the same on a million companies.
#include "Bench.h"
#include "BenchData.h"
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/SecondWorkstation.h"
#include "support/TestDb.h"

#include "companies/CompanySelection.h"
#include "companies/frmCompany.h"
#include "companies/frmFind.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Deadlines.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "core/WaitCursor.h"
#include "core/workbook/Application.h"
#include "invitations/frmInvite.h"
#include "platform/Dialogs.h"
#include "platform/Launcher.h"
#include "ui/GridModel.h"
#include "ui/WindowHelpers.h"

#include <QComboBox>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QDataStream>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>
#include <xlsxwriter.h>

namespace {

constexpr int kCompanies = 100000;

// n companies, three people each, half of them at fair 0001.
bool build(bool pg, int n)
{
    const QSqlDatabase db = dataConnection();
    const QString id = benchPad(pg, QStringLiteral("g"), 10);
    const QStringList sql = {
        "INSERT INTO Area (AreaID, AreaName, isLeaf, AreaFullID) VALUES ('110000', '北京', TRUE, '110000')",
        "INSERT INTO Area (AreaID, AreaName, isLeaf, AreaFullID) VALUES ('310000', '上海', TRUE, '310000')",
        "INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES ('01', '一级')",
        "INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES ('02', '二级')",
        "INSERT INTO Type (TypeID, TypeName, BottomType) VALUES ('01', '制造', FALSE)",
        "INSERT INTO Type (TypeID, TypeName, BottomType) VALUES ('0101', '机械', TRUE)",
        "INSERT INTO Type (TypeID, TypeName, BottomType) VALUES ('02', '贸易', TRUE)",
        "INSERT INTO FairInfo (FairID, FairName) VALUES ('0001', '春季展')",
        "INSERT INTO ActiveClass (ActiveClassID, ActiveClassName) VALUES ('01', '展位')",
        QStringLiteral("INSERT INTO Company (CompanyID, CompanyName, EngName, CompanyClassID, AreaID, Address, PostCode, "
                       "Email, IP, Operation, StafferNo, Capital, TurnOver, IntAut, Remark, isactive, FairNo, ReturnStatus) "
                       "SELECT %1, '公司 ' || g, 'Company ' || g, CASE WHEN g % 2 = 0 THEN '01' ELSE '02' END, "
                       "CASE WHEN g % 3 = 0 THEN '110000' ELSE '310000' END, '地址 ' || g, '100000', 'a@b.c', "
                       "'www.x.cn', '业务', g % 500, g * 10, g * 20, 'ISO', '', '1', 0, 0 FROM %2")
            .arg(id, benchSeries(pg, n)),
        QStringLiteral("INSERT INTO people (CompanyID, PeopleID, PeopleName, EngName, Duty, OfficeTel, Isleader, IsActive) "
                       "SELECT %1, %2, '人员 ' || g, 'P' || g, '经理', '1234', g % 3 = 0, '1' FROM %3")
            .arg(benchPad(pg, QStringLiteral("(g + 2) / 3"), 10), id, benchSeries(pg, n * 3)),
        QStringLiteral("INSERT INTO companytype (CompanyID, TypeID) SELECT %1, CASE WHEN g % 2 = 0 THEN '0101' ELSE '02' END FROM %2")
            .arg(id, benchSeries(pg, n)),
        QStringLiteral("INSERT INTO faircompany (FairCompanyID, CompanyID, FairID) SELECT %1 || '0001', %1, '0001' FROM %2 WHERE g % 2 = 0")
            .arg(id, benchSeries(pg, n)),
        QStringLiteral("INSERT INTO companyactive (CompanyActiveID, ActiveClassID, FairCompanyID) "
                       "SELECT %1 || '000101', '01', %1 || '0001' FROM %2 WHERE g % 4 = 0")
            .arg(id, benchSeries(pg, n)),
        QStringLiteral("INSERT INTO SampleInfo (SampleID, FairID, CompanyID, SampleName) SELECT %1, '0001', %1, 'x' FROM %2 WHERE g % 5 = 0")
            .arg(id, benchSeries(pg, n)),
    };
    for (const QString &s : sql) {
        const SqlResult r = execSql(db, s);
        if (!r.ok) {
            benchNotRun(pg ? "pg" : "sqlite", QStringLiteral("setup failed: %1\n%2").arg(r.errorText(), s));
            return false;
        }
    }
    // The server catches up now on what the build left it (the vacuum its autovacuum would
    // start on the new rows, their hint bits, the dirty pages), not while a timed step runs:
    // after a million companies that work lasts well into the first print.
    if (pg)
        for (const char *s : {"VACUUM ANALYZE", "CHECKPOINT"})
            execSql(db, QString::fromLatin1(s));
    return true;
}

template <typename T> T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QLatin1String(name));
}

// The cells of the grid's print as libxlsxwriter takes them, prepared before any timing: the
// captions, then each cell a number (money formatted) or the UTF-8 text the grid shows, all
// texts in one block. Writing them runs libxlsxwriter alone, no code of the program.
struct PreparedCells
{
    enum Kind : unsigned char { Text, Number, MoneyNumber };
    int rows = 0;
    int columns = 0;
    QByteArray texts;                 // every text, each ended by a zero byte
    std::vector<qsizetype> textAt;    // per cell (captions first): where its text starts
    std::vector<double> numbers;      // per cell
    std::vector<unsigned char> kinds; // per cell
};

PreparedCells prepareCells(const GridModel *model)
{
    PreparedCells p;
    p.rows = model->rowCount();
    p.columns = model->columnCount();
    const size_t cells = size_t(p.rows + 1) * size_t(p.columns);
    p.textAt.reserve(cells);
    p.numbers.reserve(cells);
    p.kinds.reserve(cells);
    auto addText = [&p](const QString &text) {
        p.textAt.push_back(p.texts.size());
        p.texts += text.toUtf8();
        p.texts += '\0';
        p.numbers.push_back(0);
        p.kinds.push_back(PreparedCells::Text);
    };
    for (int c = 0; c < p.columns; ++c)
        addText(model->captions().at(c));
    for (int r = 0; r < p.rows; ++r) {
        for (int c = 0; c < p.columns; ++c) {
            const ColumnKind kind = model->columnKind(c);
            const QVariant v = model->cell(r, c);
            if ((kind == ColumnKind::Integer || kind == ColumnKind::Decimal || kind == ColumnKind::Money) && !v.isNull()
                && !model->codeNames(c)) {
                p.textAt.push_back(0);
                p.numbers.push_back(v.toDouble());
                p.kinds.push_back(kind == ColumnKind::Money ? PreparedCells::MoneyNumber : PreparedCells::Number);
            } else {
                addText(model->cellText(r, c));
            }
        }
    }
    p.texts.squeeze();
    return p;
}

// The prepared cells written by libxlsxwriter alone in its constant-memory mode, as the grid
// report lays them out: captions on row 4 from column B, every cell boxed, row after row.
void rawGridWrite(const PreparedCells &p, const QString &path)
{
    lxw_workbook *book = benchConstantMemoryWorkbook(path);
    lxw_worksheet *ws = workbook_add_worksheet(book, nullptr);
    lxw_format *boxed = workbook_add_format(book);
    format_set_border(boxed, LXW_BORDER_THIN);
    lxw_format *money = workbook_add_format(book);
    format_set_border(money, LXW_BORDER_THIN);
    format_set_num_format(money, "##,###.00");
    const char *texts = p.texts.constData();
    size_t i = 0;
    for (int r = 0; r <= p.rows; ++r) {
        const lxw_row_t row = lxw_row_t(3 + r);
        for (int c = 0; c < p.columns; ++c, ++i) {
            const lxw_col_t col = lxw_col_t(1 + c);
            switch (p.kinds[i]) {
            case PreparedCells::Text: worksheet_write_string(ws, row, col, texts + p.textAt[i], boxed); break;
            case PreparedCells::Number: worksheet_write_number(ws, row, col, p.numbers[i], boxed); break;
            case PreparedCells::MoneyNumber: worksheet_write_number(ws, row, col, p.numbers[i], money); break;
            }
        }
    }
    workbook_close(book);
}

// The company window opened in the area as a user opens it: the list filled and shown, in a
// frame maximised as the main window maximises it.
frmCompany *openCompanyWindow(QMdiArea *area)
{
    auto *w = new frmCompany;
    QMdiSubWindow *sub = area->addSubWindow(w);
    if (opensMaximised(w))
        sub->showMaximized();
    else
        sub->show();
    area->setActiveSubWindow(sub);
    QCoreApplication::processEvents();
    return w;
}

int listRows(frmCompany *w)
{
    return gridModel(child<QTableView>(w, "gridList"))->rowCount();
}

// In a fresh process on the run's database: the program's main window shown, then the company
// window's first open timed, with the "rows" its list shows. Given a file name, the statements
// the open ran are written to it (for the anchor: the C fetch of the very statements timed).
BenchFigures firstOpenStep(const QStringList &args)
{
    if (!benchOpenRunDatabase())
        return {};
    gFairID = QStringLiteral("0001");
    QMdiArea *area = benchShowMainWindow();
    frmCompany *w = nullptr;
    BenchStatements statements;
    BenchFigures figures = benchTimed([&] { statements = benchStatementsOf([&] { w = openCompanyWindow(area); }); });
    figures.insert(QStringLiteral("rows"), listRows(w));
    if (!args.isEmpty()) {
        QFile file(args.first());
        if (!file.open(QIODevice::WriteOnly))
            return {};
        QDataStream out(&file);
        out << statements;
    }
    return figures;
}
FAIRDEX_BENCH_STEP("company-window-open", firstOpenStep);

// In a fresh process on the run's database: the resident memory with the main window shown
// ("startMb"), and again at rest once the company window has been opened and closed
// ("restMb"), with the "rows" its list showed.
BenchFigures restStep(const QStringList &)
{
    if (!benchOpenRunDatabase())
        return {};
    gFairID = QStringLiteral("0001");
    QMdiArea *area = benchShowMainWindow();
    QCoreApplication::processEvents();
    const double start = benchStatusKb("VmRSS:") / 1024.0;
    frmCompany *w = openCompanyWindow(area);
    const int rows = listRows(w);
    if (QMdiSubWindow *sub = area->activeSubWindow()) {
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->close();
    }
    // The deletes, then whatever they queued (the heap handed back).
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    const double rest = benchStatusKb("VmRSS:") / 1024.0;
    return {{QStringLiteral("startMb"), start}, {QStringLiteral("restMb"), rest}, {QStringLiteral("rows"), double(rows)}};
}
FAIRDEX_BENCH_STEP("company-window-rest", restStep);

// The memory at rest after the company window has closed against the figure before it opened:
// what the list took must go back (target 1.5).
void restLine(const char *engine, const TestDb &db, const QString &size)
{
    const BenchFigures rest = benchRunStep("company-window-rest", {}, benchDatabaseEnvironment(db));
    const bool measured = rest.value(QStringLiteral("startMb")) > 0;
    benchMeasureIn("MB", qPrintable(QStringLiteral("company window closed, %1, memory at rest vs start-up").arg(size)), engine,
                   measured ? rest.value(QStringLiteral("restMb")) : qInf(),
                   measured ? rest.value(QStringLiteral("startMb")) : 1, 1.5);
}

// One side of the list's print in a process of its own: the company window opened on the run's
// database, then only "print" (the toolbar's print to the written file) or only "raw"
// (libxlsxwriter writing the same cells in constant-memory mode), its wall "ms" and the memory
// it adds at its peak ("mb"). Both sides start from the same state; freed memory is handed back
// just before the work, so the growth is the work's own (see benchPeakGrowthMb). The
// second argument is the number of rows the list must show (else no figures: not the same work).
BenchFigures printStep(const QStringList &args)
{
    const QString side = args.value(0);
    if (!benchOpenRunDatabase())
        return {};
    gFairID = QStringLiteral("0001");
    QStandardPaths::setTestModeEnabled(true);
    setLauncher(&recordingLauncher());
    QString written;
    wb::setWorkbookObserver([&](const wb::Workbook &, const QString &path) { written = path; });
    frmCompany *w = openCompanyWindow(benchShowMainWindow());
    const GridModel *model = gridModel(child<QTableView>(w, "gridList"));
    if (model->rowCount() != args.value(1).toInt()) {
        std::fprintf(stderr, "the list shows %d rows, not %s\n", model->rowCount(), qPrintable(args.value(1)));
        return {};
    }
    QTemporaryDir dir;
    const QString rawPath = dir.filePath(QStringLiteral("raw.xlsx"));
    // The anchor's cells are ready before its time and memory are taken.
    const PreparedCells prepared = side == QLatin1String("print") ? PreparedCells() : prepareCells(model);

    double ms = 0;
    const double grown = benchPeakGrowthMb([&] {
        QElapsedTimer t;
        t.start();
        if (side == QLatin1String("print"))
            w->runCommand(QStringLiteral("print"));
        else
            rawGridWrite(prepared, rawPath);
        ms = benchMs(t);
    });

    const bool done = side == QLatin1String("print") ? !written.isEmpty() : QFile::exists(rawPath);
    if (!written.isEmpty())
        QFile::remove(written);
    wb::setWorkbookObserver({});
    setLauncher(nullptr);
    if (!done || grown < 0)
        return {};
    return {{QStringLiteral("ms"), ms}, {QStringLiteral("mb"), grown}};
}
FAIRDEX_BENCH_STEP("companies-print", printStep);

// The list's print, each side in a fresh process, beside libxlsxwriter's constant-memory write
// of the same cells prepared beforehand: the time (target 1.5) and the peak memory it adds
// (at most 0.5 MB over the anchor's).
void freshPrintLines(const char *engine, const TestDb &db, const QString &size, int rows)
{
    const QStringList database = benchDatabaseEnvironment(db);
    const QString shown = QString::number(rows);
    const BenchFigures print = benchRunStep("companies-print", {QStringLiteral("print"), shown}, database);
    const BenchFigures raw = benchRunStep("companies-print", {QStringLiteral("raw"), shown}, database);
    const bool measured = !print.isEmpty() && raw.value(QStringLiteral("ms")) > 0;
    const QString what = QStringLiteral("company list print, ") + size;
    benchMeasure(qPrintable(what), engine, measured ? print.value(QStringLiteral("ms")) : qInf(),
                 measured ? raw.value(QStringLiteral("ms")) : 1, 1.5);
    const double rawMb = measured ? qMax(0.1, raw.value(QStringLiteral("mb"))) : 1;
    benchMeasureIn("MB", qPrintable(what + QStringLiteral(", peak memory")), engine,
                   measured ? print.value(QStringLiteral("mb")) : qInf(), rawMb, (rawMb + 0.5) / rawMb);
}

// The company window's first open in a fresh process beside the C fetch of the statements it
// ran, also the first of a fresh process: wall time (target 1.5), CPU time (the row reader may
// use threads; target 1.5) and the resident memory its list adds against the UTF-8 bytes of the
// text it holds (target 2).
void freshOpenLines(const char *engine, const TestDb &db, const BenchStatements &statements, double warmMs,
                    double warmAnchorMs, int rows)
{
    const BenchFigures open = benchRunStep("company-window-open", {}, benchDatabaseEnvironment(db));
    const BenchFigures fetch = benchFreshCFetch(db, statements);
    benchOpenLines("company window open, 100k, vs C fetch", engine, open, fetch, 1.5, warmMs, warmAnchorMs);
    const bool measured = !open.isEmpty() && !fetch.isEmpty();
    benchMeasure("company window open, 100k, CPU", engine, measured ? open.value(QStringLiteral("cpu")) : qInf(),
                 measured ? qMax(0.001, fetch.value(QStringLiteral("cpu"))) : 1, 1.5);
    // The memory the list takes: the open's growth less that of the same first open on an empty
    // database of the same schema (the window's widgets, fonts and backing store, which do not
    // grow with the rows), against the text the list holds.
    TestDb empty(false);
    const BenchFigures bare = empty.ok() ? benchRunStep("company-window-open", {}, benchDatabaseEnvironment(empty)) : BenchFigures();
    const bool listMeasured = measured && !bare.isEmpty();
    benchInfoIn("MB", "company window open, 100k, memory of the whole open", engine,
                measured ? open.value(QStringLiteral("rssMb")) : qInf());
    benchMeasureIn("MB", "company window open, 100k, memory of the list vs text", engine,
                   listMeasured ? open.value(QStringLiteral("rssMb")) - bare.value(QStringLiteral("rssMb")) : qInf(),
                   measured ? fetch.value(QStringLiteral("bytes")) / (1024.0 * 1024.0) : 1, 2.0);
    if (measured && open.value(QStringLiteral("rows")) != rows)
        std::printf("  %s: the first open shows %g rows, not %d\n", engine, open.value(QStringLiteral("rows")), rows);
}

void runEngine(const char *engine)
{
    TestDb db;
    if (!benchDatabaseReady(db, engine))
        return;
    const bool pg = db.isPostgres();
    prepareDataConnection(dataConnection());
    gFairID = QStringLiteral("0001");
    if (!build(pg, kCompanies))
        return;

    // In this process: the first open records the statements the window runs; then three more,
    // each closed again, the best of them the warmed figure.
    QMdiArea mainArea;
    mainArea.resize(1400, 900);
    mainArea.show();
    QMdiArea *area = &mainArea;
    frmCompany *w = nullptr;
    const BenchStatements statements = benchStatementsOf([&] { w = openCompanyWindow(area); });
    double open = 1e18;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        frmCompany *again = openCompanyWindow(area);
        open = qMin(open, benchMs(t));
        QMdiSubWindow *sub = area->activeSubWindow();
        if (sub && sub->widget() == again) {
            sub->close();
            delete sub;
        }
    }
    for (QMdiSubWindow *sub : area->subWindowList())
        if (sub->widget() == w)
            area->setActiveSubWindow(sub);
    const BenchFetch warmFetch = benchWarmCFetch(statements);
    freshOpenLines(engine, db, statements, open, warmFetch.ms, listRows(w));
    restLine(engine, db, QStringLiteral("100k"));

    {
        // The list printed: the toolbar's print to the written file, beside libxlsxwriter
        // writing the same cells; first in this process (warm), then each side in a fresh one.
        QStandardPaths::setTestModeEnabled(true);
        setLauncher(&recordingLauncher());
        QString written;
        wb::setWorkbookObserver([&](const wb::Workbook &, const QString &path) { written = path; });
        const GridModel *model = gridModel(child<QTableView>(w, "gridList"));
        QTemporaryDir dir;
        const QString rawPath = dir.filePath(QStringLiteral("raw.xlsx"));
        const auto print = [&] { w->runCommand(QStringLiteral("print")); };
        const PreparedCells prepared = prepareCells(model);
        const auto rawWrite = [&] { rawGridWrite(prepared, rawPath); };
        rawWrite(); // the heap grown once for both
        QElapsedTimer pt;
        pt.start();
        print();
        const double printMs = benchMs(pt);
        QFile::remove(written);
        pt.restart();
        rawWrite();
        const double rawMs = benchMs(pt);
        const QString size = QStringLiteral("%1 x %2").arg(model->rowCount()).arg(model->columnCount());
        benchMeasure(qPrintable(QStringLiteral("company list print, %1, warm").arg(size)), engine, printMs, rawMs, 0);
        wb::setWorkbookObserver({});
        setLauncher(nullptr);
        freshPrintLines(engine, db, size, model->rowCount());
    }

    QElapsedTimer t;
    auto *filter = child<QLineEdit>(w, "txtSelectCompany");
    filter->setText(QStringLiteral("公司 12"));
    t.start();
    w->txtSelectCompany_Enter();
    benchInfo("company window, name filter", engine, benchMs(t));
    filter->clear();
    w->txtSelectCompany_Enter();
    t.restart();
    w->CmdConnection_Click();
    benchInfo("company window, address book of all", engine, benchMs(t));
    w->runCommand(QStringLiteral("refresh"));
    setGridCurrentRow(child<QTableView>(w, "gridList"), kCompanies / 2);
    child<QLineEdit>(w, "txtRemark")->setText(QStringLiteral("saved"));
    t.restart();
    w->runCommand(QStringLiteral("save"));
    benchInfo("company window, save one of 100k", engine, benchMs(t));

    // The filter's "确定" into the company list: no line, then two lines.
    using namespace companyfilter;
    frmFind *f = frmFind::instance();
    auto runFind = [&](const char *label) {
        const CompanySelection sel = f->selection();
        const SqlStatement found = sel.foundCompanies();
        // The same list straight from the condition, without the filter's temp2.
        ListQuery direct = foundListSql(true);
        direct.from = QStringLiteral("Company a");
        direct.where = SqlStatement(QStringLiteral("a.CompanyID IN (") + found.sql + QLatin1Char(')'));
        const BenchFetch fetched = benchWarmCFetch({{direct.sql(), found.params}});
        const double rawMs = fetched.ms;
        const int n = fetched.rows;
        f->setTarget(FilterPurpose::CompanyQuery, w);
        QElapsedTimer ft;
        ft.start();
        f->ApplyCompanyFilter();
        QCoreApplication::processEvents();
        const double ms = benchMs(ft);
        benchMeasure(qPrintable(QStringLiteral("company filter, %1, delivery").arg(QString::fromUtf8(label))), engine, ms,
                     rawMs, 2.0);
        if (gridModel(child<QTableView>(w, "gridList"))->rowCount() != n)
            std::printf("  %s: the filter delivered %d companies of %d\n", engine,
                        gridModel(child<QTableView>(w, "gridList"))->rowCount(), n);
    };
    runFind("no line");
    auto *item = child<QComboBox>(f, "cboItem");
    item->setCurrentIndex(1);
    emit item->activated(1); // 单位性质
    child<QComboBox>(f, "cboRelation")->setCurrentIndex(0);
    child<QComboBox>(f, "cboValue")->setCurrentIndex(0); // 制造 (01)
    child<QPushButton>(f, "cmdNext")->click();
    item->setCurrentIndex(5);
    emit item->activated(5); // 参加展会
    child<QComboBox>(f, "cboRelation")->setCurrentIndex(0);
    child<QComboBox>(f, "cboValue")->setCurrentIndex(0);
    child<QPushButton>(f, "cmdNext")->click();
    runFind("two lines");
    child<QPushButton>(f, "cmdCancel")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The pointer a user sees while the program works on one action: a watcher samples every
// millisecond whether an hourglass is up and keeps the longest stretch without one (the arrow
// over work the user waits for).
class ArrowWatch
{
public:
    ArrowWatch() : m_thread([this] { watch(); }) {}
    ~ArrowWatch() { stop(); }
    // The longest stretch of arrow in milliseconds, once the action is over.
    double stop()
    {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
        }
        return double(m_longestUs.load()) / 1000.0;
    }

private:
    void watch()
    {
        using Clock = std::chrono::steady_clock;
        Clock::time_point since = Clock::now();
        bool arrow = false;
        while (!m_stop) {
            const Clock::time_point now = Clock::now();
            if (WaitCursor::isUp()) {
                arrow = false;
            } else {
                if (!arrow)
                    since = now;
                arrow = true;
                const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - since).count();
                if (us > m_longestUs)
                    m_longestUs = us;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::atomic<bool> m_stop = false;
    std::atomic<long long> m_longestUs = 0;
    std::thread m_thread;
};

// The invitation window on a million companies: its selection tab first shown (every active
// company copied into the first list), and 刷新 after its company box held every company. Shown
// for each: the whole action and the longest stretch of it with the arrow, which should be no
// more than a moment.
void invitationArrowLines(const char *engine)
{
    const SqlResult letters = execSql(dataConnection(),
                                      QStringLiteral("INSERT INTO Invite (InviteID, CompanyID, IsJoin, FairID, Operator) "
                                                     "SELECT CompanyID, CompanyID, 0, '0001', '01' FROM Company "
                                                     "WHERE substr(CompanyID, 8, 3) = '000'"));
    if (!letters.ok) {
        benchNotRun(engine, QStringLiteral("letters: %1").arg(letters.errorText()));
        return;
    }
    gFairID = QStringLiteral("0001");
    gOperatorID = QStringLiteral("01");
    gLoginDate = QDate(2026, 5, 1);
    QMdiArea area;
    area.resize(1200, 800);
    area.show();
    auto *w = new frmInvite;
    area.addSubWindow(w)->show();
    QCoreApplication::processEvents();
    auto *tabs = child<QTabWidget>(w, "SSTab1");
    QElapsedTimer t;
    t.start();
    double arrow = 0;
    {
        ArrowWatch watch;
        tabs->setCurrentIndex(1);
        QCoreApplication::processEvents();
        arrow = watch.stop();
    }
    benchInfo("invitation window 1M, 筛选条件 first shown", engine, benchMs(t));
    benchInfo("invitation window 1M, 筛选条件 first shown, longest arrow", engine, arrow);
    tabs->setCurrentIndex(0);
    QCoreApplication::processEvents();
    auto *box = child<QComboBox>(w, "cboCompanyID");
    box->showPopup();
    box->hidePopup();
    QCoreApplication::processEvents();
    std::printf("  %s: the company box held %d companies\n", engine, box->count());
    t.restart();
    {
        ArrowWatch watch;
        w->runCommand(QStringLiteral("refresh"));
        QCoreApplication::processEvents();
        arrow = watch.stop();
    }
    benchInfo("invitation window 1M, 刷新 after every company", engine, benchMs(t));
    benchInfo("invitation window 1M, 刷新 after every company, longest arrow", engine, arrow);
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// 发邀请函 to every company of the base: the window's send beside the same letters written by a
// hand-written INSERT ... SELECT (committed, as the send's are), the longest arrow while the
// send runs, and how long another workstation's save of a company, begun once the letters'
// table is held, takes: for 100,000 companies it must end within the program's 5 s lock wait
// (a million take longer than that wait; their line is shown unchecked). The send's write step
// is timed from the command's first statement to the first one after the step (the list's
// reload); the whole command, reload included, is shown beside.
void sendLines(const char *engine, const TestDb &db, const QString &size, bool saveChecked)
{
    const QSqlDatabase con = dataConnection();
    gFairID = QStringLiteral("0001");
    gOperatorID = QStringLiteral("01");
    gOperatorName = QStringLiteral("管理员");
    gLoginDate = QDate(2026, 5, 1);
    setDialogs(&scriptedDialogs());
    const qlonglong before = RecordSet::query(con, QStringLiteral("SELECT count(*) FROM Invite")).value(0, 0).toLongLong();
    QMdiArea area;
    area.resize(1200, 800);
    area.show();
    auto *w = new frmInvite;
    area.addSubWindow(w)->show();
    QCoreApplication::processEvents();
    // Every company chosen (the window empties the lists when it opens).
    if (!execSql(con, QStringLiteral("INSERT INTO temp3 (CompanyID) SELECT CompanyID FROM Company"))) {
        delete w;
        benchNotRun(engine, QStringLiteral("the chosen companies could not be set up"));
        return;
    }

    // Every statement of the command, with the time it was sent.
    QElapsedTimer t;
    QList<QPair<qint64, QString>> sent;
    const auto note = [&](const QString &sql, const QVariantList &) { sent.append({t.elapsed(), sql.left(40)}); };
    setRecordSetObserver(note);
    setStatementObserver(note);
    SaveWhileHeld other(db, QStringLiteral("invite"), QStringLiteral("company"),
                        {QStringLiteral("UPDATE Company SET CompanyName = CompanyName WHERE CompanyID = (SELECT min(CompanyID) FROM Company)")});
    other.start();
    scriptedDialogs().answers.enqueue(MsgResult::No);
    double arrow = 0;
    t.start();
    {
        ArrowWatch watch;
        child<QPushButton>(w, "cmdUpdate")->click();
        arrow = watch.stop();
    }
    const double whole = benchMs(t);
    other.finish();
    setRecordSetObserver({});
    setStatementObserver({});
    const QStringList told = scriptedDialogs().messages();
    scriptedDialogs().clear();
    const qlonglong letters =
        RecordSet::query(con, QStringLiteral("SELECT count(*) FROM Invite")).value(0, 0).toLongLong() - before;
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (letters <= 0) {
        benchNotRun(engine, QStringLiteral("the send wrote no letter: %1").arg(told.join(QLatin1Char('|'))));
        return;
    }
    // The step ends before the first statement after its temporary table is dropped.
    qint64 stepEnd = -1;
    for (int i = 0; i + 1 < sent.size() && stepEnd < 0; ++i)
        if (sent.at(i).second.startsWith(QLatin1String("DROP TABLE fx_written")))
            stepEnd = sent.at(i + 1).first;
    const double step = stepEnd < 0 || sent.isEmpty() ? whole : double(stepEnd - sent.first().first);

    // The anchor: the same letters by hand, numbered on after the window's.
    const QString first = QString::number(
        RecordSet::query(con, QStringLiteral("SELECT max(InviteID) FROM Invite")).value(0, 0).toLongLong() + 1);
    QElapsedTimer a;
    a.start();
    const bool anchored =
        execSql(con, QStringLiteral("BEGIN"))
        && execSql(con, QStringLiteral(
                            "INSERT INTO Invite (InviteID, CompanyID, PeopleID, InviteDate, FairID, Operator) "
                            "SELECT CASE WHEN length(s.n) < 10 THEN substr('000000000' || s.n, length(s.n)) ELSE s.n END, "
                            "s.companyid, coalesce(s.peopleid, ''), '2026-05-01', '0001', '01' "
                            "FROM (SELECT CAST(%1 + ROW_NUMBER() OVER (ORDER BY c.CompanyID) - 1 AS varchar(20)) AS n, "
                            "c.CompanyID AS companyid, (SELECT min(ap.peopleid) FROM people ap WHERE ap.companyid = c.CompanyID "
                            "AND ap.isleader = TRUE AND ap.isactive = '1') AS peopleid "
                            "FROM company c WHERE c.CompanyID IN (SELECT CompanyID FROM temp3)) s")
                            .arg(first))
        && execSql(con, QStringLiteral("COMMIT"));
    const double anchor = benchMs(a);
    if (!anchored) {
        execSql(con, QStringLiteral("ROLLBACK"));
        benchNotRun(engine, QStringLiteral("the hand-written INSERT ... SELECT failed"));
        return;
    }
    const QByteArray name = QStringLiteral("发邀请函 %1, write step vs INSERT ... SELECT").arg(size).toUtf8();
    benchMeasure(name.constData(), engine, step, anchor, 2.0);
    benchInfo(QStringLiteral("发邀请函 %1, whole command (list reload included)").arg(size).toUtf8().constData(), engine, whole);
    benchMeasureIn("ms", QStringLiteral("发邀请函 %1, longest arrow vs 1 s").arg(size).toUtf8().constData(), engine, arrow, 1000, 1.0);
    const double saved = other.seen() && other.outcome() == QLatin1String("stored") ? double(other.saveMs()) : qInf();
    if (!other.seen() || other.outcome() != QLatin1String("stored"))
        std::printf("  %s: the save elsewhere %s\n", engine,
                    other.seen() ? qPrintable(other.outcome()) : "never saw the letters' table held");
    benchMeasureIn("ms", QStringLiteral("发邀请函 %1, a save elsewhere vs the 5 s lock wait").arg(size).toUtf8().constData(), engine,
                   saved, deadline::kLockWaitMs, saveChecked ? 1.0 : 0.0);
    std::printf("  %s: %lld letters\n", engine, letters);
}

// A fresh database with a base of `n` companies, and `lines` run on it.
void onBase(const char *engine, int n, const std::function<void(const TestDb &db)> &lines)
{
    TestDb db;
    if (!benchDatabaseReady(db, engine))
        return;
    prepareDataConnection(dataConnection());
    if (build(db.isPostgres(), n))
        lines(db);
}

// 发邀请函 to 100,000 companies, and (only when named) to a million.
void runSend(const char *engine)
{
    onBase(engine, kCompanies, [&](const TestDb &db) { sendLines(engine, db, QStringLiteral("100k"), true); });
}

void runMillionSend(const char *engine)
{
    onBase(engine, 1000000, [&](const TestDb &db) { sendLines(engine, db, QStringLiteral("1M"), false); });
}

// A million companies: the company window's first open beside the C fetch of the statements
// it ran (target 1.5) with the resident memory it adds, the list's print in a fresh process
// beside libxlsxwriter's constant-memory write of the same cells (target 1.5), and the memory
// at rest once it has closed. Building the data takes minutes, so it runs only when named.
void runMillion(const char *engine)
{
    constexpr int kMillion = 1000000;
    TestDb db;
    if (!benchDatabaseReady(db, engine))
        return;
    prepareDataConnection(dataConnection());
    QElapsedTimer t;
    t.start();
    if (!build(db.isPostgres(), kMillion))
        return;
    benchInfo("companies, build 1,000,000", engine, benchMs(t));
    // The first open beside the C fetch of the statements it ran, each the first of a fresh
    // process, as on 100,000 companies (no warmed figures: the window is not opened here).
    QTemporaryFile ran;
    BenchStatements statements;
    BenchFigures open;
    if (ran.open()) {
        ran.close();
        open = benchRunStep("company-window-open", {ran.fileName()}, benchDatabaseEnvironment(db));
        if (ran.open()) {
            QDataStream in(&ran);
            in >> statements;
        }
    }
    benchOpenLines("company window open, 1M, vs C fetch", engine, open, benchFreshCFetch(db, statements), 1.5, -1, -1);
    benchMeasureIn("MB", "company window open, 1M, memory added", engine,
                   open.isEmpty() ? qInf() : open.value(QStringLiteral("rssMb")), 0, 0);
    const int rows = int(open.value(QStringLiteral("rows")));
    // The print's columns are the list's; its rows what the first open showed.
    freshPrintLines(engine, db, QStringLiteral("1M"), rows);
    restLine(engine, db, QStringLiteral("1M"));
    invitationArrowLines(engine);
}

// The invitation window's arrows alone on a million companies (its lines are also part of
// companies-1m).
void runMillionInvitations(const char *engine)
{
    onBase(engine, 1000000, [&](const TestDb &) { invitationArrowLines(engine); });
}

} // namespace

FAIRDEX_BENCH("companies", runEngine);
FAIRDEX_BENCH_ON_REQUEST("companies-1m", runMillion);
FAIRDEX_BENCH_ON_REQUEST("invitations-1m", runMillionInvitations);
FAIRDEX_BENCH("invitations-send", runSend);
FAIRDEX_BENCH_ON_REQUEST("invitations-send-1m", runMillionSend);
