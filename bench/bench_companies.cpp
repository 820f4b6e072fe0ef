// Times the company window and the company filter on 100,000 companies and 300,000 people,
// beside the raw fetch of the same rows on the same connection.
#include "Bench.h"
#include "BenchData.h"
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include "companies/CompanySelection.h"
#include "companies/frmCompany.h"
#include "companies/frmFind.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "core/workbook/Application.h"
#include "platform/Launcher.h"
#include "ui/GridModel.h"

#include <QComboBox>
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
#include <cstdio>
#include <malloc.h>
#include <xlsxwriter.h>

namespace {

constexpr int kCompanies = 100000;

bool build(bool pg)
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
            .arg(id, benchSeries(pg, kCompanies)),
        QStringLiteral("INSERT INTO people (CompanyID, PeopleID, PeopleName, EngName, Duty, OfficeTel, Isleader, IsActive) "
                       "SELECT %1, %2, '人员 ' || g, 'P' || g, '经理', '1234', g % 3 = 0, '1' FROM %3")
            .arg(benchPad(pg, QStringLiteral("(g + 2) / 3"), 10), id, benchSeries(pg, kCompanies * 3)),
        QStringLiteral("INSERT INTO companytype (CompanyID, TypeID) SELECT %1, CASE WHEN g % 2 = 0 THEN '0101' ELSE '02' END FROM %2")
            .arg(id, benchSeries(pg, kCompanies)),
        QStringLiteral("INSERT INTO faircompany (FairCompanyID, CompanyID, FairID) SELECT %1 || '0001', %1, '0001' FROM %2 WHERE g % 2 = 0")
            .arg(id, benchSeries(pg, kCompanies)),
        QStringLiteral("INSERT INTO companyactive (CompanyActiveID, ActiveClassID, FairCompanyID) "
                       "SELECT %1 || '000101', '01', %1 || '0001' FROM %2 WHERE g % 4 = 0")
            .arg(id, benchSeries(pg, kCompanies)),
        QStringLiteral("INSERT INTO SampleInfo (SampleID, FairID, CompanyID, SampleName) SELECT %1, '0001', %1, 'x' FROM %2 WHERE g % 5 = 0")
            .arg(id, benchSeries(pg, kCompanies)),
    };
    for (const QString &s : sql) {
        const SqlResult r = execSql(db, s);
        if (!r.ok) {
            std::printf("build failed: %s\n%s\n", qPrintable(r.errorText()), qPrintable(s));
            return false;
        }
    }
    if (pg)
        execSql(db, QStringLiteral("ANALYZE"));
    return true;
}

template <typename T> T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QLatin1String(name));
}

// The grid's cells written by libxlsxwriter alone, as the grid report has them: captions, then
// numbers as numbers (money formatted) and everything else as the text the grid shows, every
// cell boxed, in libxlsxwriter's default mode.
void rawGridWrite(const GridModel *model, const QString &path)
{
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *ws = workbook_add_worksheet(book, nullptr);
    lxw_format *boxed = workbook_add_format(book);
    format_set_border(boxed, LXW_BORDER_THIN);
    lxw_format *money = workbook_add_format(book);
    format_set_border(money, LXW_BORDER_THIN);
    format_set_num_format(money, "##,###.00");
    const int columns = model->columnCount();
    for (int c = 0; c < columns; ++c)
        worksheet_write_string(ws, 3, lxw_col_t(1 + c), model->captions().at(c).toUtf8().constData(), boxed);
    for (int r = 0; r < model->rowCount(); ++r) {
        for (int c = 0; c < columns; ++c) {
            const ColumnKind kind = model->columnKind(c);
            const lxw_row_t row = lxw_row_t(4 + r);
            const lxw_col_t col = lxw_col_t(1 + c);
            const QVariant v = model->cell(r, c);
            if ((kind == ColumnKind::Integer || kind == ColumnKind::Decimal || kind == ColumnKind::Money) && !v.isNull()
                && !model->codeNames(c))
                worksheet_write_number(ws, row, col, v.toDouble(), kind == ColumnKind::Money ? money : boxed);
            else
                worksheet_write_string(ws, row, col, model->cellText(r, c).toUtf8().constData(), boxed);
        }
    }
    workbook_close(book);
}

long statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The company window opened on the shared connection as a user opens it: the list filled.
frmCompany *openCompanyWindow(QMdiArea &area)
{
    auto *w = new frmCompany;
    QMdiSubWindow *sub = area.addSubWindow(w);
    area.resize(1400, 900);
    area.show();
    sub->show();
    area.setActiveSubWindow(sub);
    QCoreApplication::processEvents();
    return w;
}

// The memory one side of the list's print adds at its peak, in MB, in a process of its own:
// the company window opened on the run's database (FAIRDEX_BENCH_DATABASE), then only "print"
// (the toolbar's print to the written file) or only "raw" (libxlsxwriter writing the same
// cells). Both sides start from the same state; freed memory is handed back and the
// high-water mark reset just before the work, so the growth is the work's own. The second
// argument is the number of rows the list must show (else -1: not the same work).
double printPeakStep(const QStringList &args)
{
    const QString side = args.value(0);
    QSqlError error;
    if (!openDataConnection(qEnvironmentVariable("FAIRDEX_BENCH_DATABASE"), &error)) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(error.text()));
        return -1;
    }
    prepareDataConnection(dataConnection());
    gFairID = QStringLiteral("0001");
    QStandardPaths::setTestModeEnabled(true);
    setLauncher(&recordingLauncher());
    QString written;
    wb::setWorkbookObserver([&](const wb::Workbook &, const QString &path) { written = path; });
    QMdiArea area;
    frmCompany *w = openCompanyWindow(area);
    const GridModel *model = gridModel(child<QTableView>(w, "gridList"));
    if (model->rowCount() != args.value(1).toInt()) {
        std::fprintf(stderr, "the list shows %d rows, not %s\n", model->rowCount(), qPrintable(args.value(1)));
        return -1;
    }
    QTemporaryDir dir;
    const QString rawPath = dir.filePath(QStringLiteral("raw.xlsx"));

    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    const long before = statusKb("VmRSS:");
    if (side == QLatin1String("print"))
        w->runCommand(QStringLiteral("print"));
    else
        rawGridWrite(model, rawPath);
    const long grown = statusKb("VmHWM:") - before;

    const bool done = side == QLatin1String("print") ? !written.isEmpty() : QFile::exists(rawPath);
    if (!written.isEmpty())
        QFile::remove(written);
    wb::setWorkbookObserver({});
    setLauncher(nullptr);
    return done && before > 0 ? grown / 1024.0 : -1;
}
FAIRDEX_BENCH_STEP("companies-print-peak", printPeakStep);

void runEngine(const char *engine)
{
    TestDb db;
    if (!benchDatabaseReady(db, engine))
        return;
    const bool pg = db.isPostgres();
    prepareDataConnection(dataConnection());
    gFairID = QStringLiteral("0001");
    if (!build(pg))
        return;

    QMdiArea area;
    auto *w = new frmCompany;
    const QString listSql = w->listQuery();
    int rows = 0;
    benchCFetch(listSql, &rows); // warm the cache
    double raw = 1e18, open = 1e18;
    for (int round = 0; round < 3; ++round) {
        raw = qMin(raw, benchCFetch(listSql, &rows));
        QElapsedTimer t;
        t.start();
        auto *win = round == 0 ? w : new frmCompany;
        QMdiSubWindow *sub = area.addSubWindow(win);
        if (round == 0) {
            area.resize(1400, 900);
            area.show();
        }
        sub->show();
        area.setActiveSubWindow(sub);
        QCoreApplication::processEvents();
        open = qMin(open, benchMs(t));
        if (round > 0) {
            sub->close();
            delete sub;
        }
    }
    QMdiSubWindow *main = area.subWindowList().value(0);
    area.setActiveSubWindow(main);
    benchMeasure("company window open, 100k, vs C fetch", engine, open, raw, 1.5);

    {
        // The list printed: the toolbar's print to the written file, beside libxlsxwriter
        // writing the same cells; then the peak memory each adds, each in a process of its own.
        QStandardPaths::setTestModeEnabled(true);
        setLauncher(&recordingLauncher());
        QString written;
        wb::setWorkbookObserver([&](const wb::Workbook &, const QString &path) { written = path; });
        const GridModel *model = gridModel(child<QTableView>(w, "gridList"));
        QTemporaryDir dir;
        const QString rawPath = dir.filePath(QStringLiteral("raw.xlsx"));
        const auto print = [&] { w->runCommand(QStringLiteral("print")); };
        const auto rawWrite = [&] { rawGridWrite(model, rawPath); };
        rawWrite(); // the heap grown once for both
        QElapsedTimer pt;
        pt.start();
        print();
        const double printMs = benchMs(pt);
        QFile::remove(written);
        pt.restart();
        rawWrite();
        const double rawMs = benchMs(pt);
        benchMeasure(qPrintable(QStringLiteral("company list print, %1 x %2").arg(model->rowCount()).arg(model->columnCount())),
                     engine, printMs, rawMs, 1.5);
        const QStringList database{QStringLiteral("FAIRDEX_BENCH_DATABASE=") + db.connectString()};
        const QString shown = QString::number(model->rowCount());
        double printMb = benchRunStep("companies-print-peak", {QStringLiteral("print"), shown}, database);
        const double rawMb = benchRunStep("companies-print-peak", {QStringLiteral("raw"), shown}, database);
        if (printMb < 0 || rawMb <= 0)
            printMb = qInf(); // not measured: a miss, not a pass
        benchMeasureIn("MB", "company list print, peak memory", engine, printMb, rawMb, 1.0);
        QFile::remove(written);
        wb::setWorkbookObserver({});
        setLauncher(nullptr);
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
        const QString rawSql = direct.sql();
        QSqlQuery q(dataConnection());
        QElapsedTimer rt;
        rt.start();
        q.setForwardOnly(true);
        q.prepare(rawSql);
        for (int i = 0; i < found.params.size(); ++i)
            q.bindValue(i, found.params.at(i));
        q.exec();
        int n = 0;
        while (q.next()) {
            for (int c = 0; c < 16; ++c)
                (void)q.value(c);
            ++n;
        }
        const double rawMs = benchMs(rt);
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

} // namespace

FAIRDEX_BENCH("companies", runEngine);
