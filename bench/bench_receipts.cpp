// Times the payment query on 5,000 selected companies with 15,000 activities and 30,000 receipt
// lines: its first fill in a fresh process beside the C fetch of its statements, and its export
// beside libxlsxwriter writing the same cells in constant-memory mode. Also the receipt window's
// first open on that fair.
#include "Bench.h"
#include "BenchSql.h"
#include "support/FakeWindowHost.h"
#include "support/TestDb.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Dialect.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "core/workbook/Workbook.h"
#include "core/workbook/XlsxWriter.h"
#include "fairs/GeneratedTables.h"
#include "receipts/PaymentQuery.h"
#include "receipts/frmCharge.h"
#include "ui/GridModel.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <cstdio>
#include <xlsxwriter.h>

namespace {

using bench::ms;
using bench::numbers;
using bench::pad;

// The user's company selection (temp2, the connection's own): every company.
const QStringList kSelectAllCompanies = {QStringLiteral("DELETE FROM temp2"),
                                         QStringLiteral("INSERT INTO temp2 (CompanyID) SELECT CompanyID FROM Company")};

void selectAllCompanies()
{
    for (const QString &sql : kSelectAllCompanies)
        execSql(dataConnection(), sql);
}

void signIn()
{
    gFairID = QStringLiteral("0001");
    gOperatorID = QStringLiteral("01");
    gOperatorName = QStringLiteral("管理员");
    gLoginDate = QDate(2026, 5, 1);
}

// The payment query's fill: its statements run and the grid's model filled.
PaymentQuery::Result fillPayments(GridModel *model)
{
    PaymentQuery::Result result = PaymentQuery::fill(dataConnection(), gFairID, QString());
    PaymentQuery::toModel(result.rows, model);
    return result;
}

// In a fresh process on the run's database, signed in with every company selected: the first
// "payment" query fill or the first "receipts" window open.
BenchFigures firstOpenStep(const QStringList &args)
{
    // Left to the end of the process, as the program leaves its windows: nothing is torn down.
    setWindowHost(new FakeWindowHost);
    if (!benchOpenRunDatabase())
        return {};
    signIn();
    selectAllCompanies();
    benchShowMainWindow();
    if (args.value(0) == QLatin1String("payment")) {
        auto *model = new GridModel;
        return benchTimed([model] { fillPayments(model); });
    }
    return benchTimed([] { new frmCharge; });
}
FAIRDEX_BENCH_STEP("receipts-open", firstOpenStep);

bool build(bool pg)
{
    const QSqlDatabase db = dataConnection();
    const QString company = pad(pg, "(g - 1) / 3 + 1", 10);
    const QString type = pad(pg, "(g - 1) % 3 + 1", 2);
    const QStringList steps = {
        numbers(5000) + QStringLiteral("INSERT INTO Company (CompanyID, CompanyName) SELECT %1, '单位 ' || g FROM s").arg(pad(pg, "g", 10)),
        QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES ('0001', 'Fair')"),
        QStringLiteral("INSERT INTO ActiveClass (ActiveClassID, ActiveClassName, Limited) VALUES ('01', '展位', FALSE), "
                       "('02', '广告', TRUE), ('03', '餐饮', FALSE)"),
        numbers(5000) + QStringLiteral("INSERT INTO faircompany (FairCompanyID, CompanyID, FairID) SELECT %1 || '0001', %1, '0001' FROM s").arg(pad(pg, "g", 10)),
        numbers(15000) + QStringLiteral("INSERT INTO companyactive (CompanyActiveID, ActiveClassID, FairCompanyID, IsCharge, ShouldReceive, "
                                        "AlreadyReceive, Operator) SELECT %1 || '0001' || %2, %2, %1 || '0001', TRUE, 1000, 0, '01' FROM s")
            .arg(company, type),
        numbers(15000) + QStringLiteral("INSERT INTO TableA01 (ActiveDetailID, ResourceID, amount, Price, volume) "
                                        "SELECT %1 || '000101' || %2, 'R1', 1, 100, 100.5 FROM s")
            .arg(pad(pg, "(g - 1) / 3 + 1", 10), pad(pg, "(g - 1) % 3 + 1", 4)),
        numbers(30000) + QStringLiteral("INSERT INTO Receive (ReceiveID, CompanyID, FairID, CheckMark) SELECT %1 || '0001' || %2, %1, '0001', FALSE "
                                        "FROM s WHERE g <= 10000")
            .arg(pad(pg, "(g - 1) / 2 + 1", 10), pad(pg, "(g - 1) % 2 + 1", 4)),
        numbers(30000) + QStringLiteral("INSERT INTO receivedetail (ReceiveDetailID, ReceiveID, CompanyActiveID, MinusShould, FactReceive) "
                                        "SELECT %1 || '0001' || %2 || %3, %1 || '0001' || %4, %1 || '0001' || %2, 200.25, 150 FROM s")
            .arg(pad(pg, "(g - 1) / 6 + 1", 10), pad(pg, "((g - 1) / 2) % 3 + 1", 2), pad(pg, "(g - 1) % 2 + 1", 2),
                 pad(pg, "(g - 1) % 2 + 1", 4)),
    };
    for (int i = 0; i < steps.size(); ++i) {
        if (i == 4) {
            using namespace GeneratedTables;
            for (const char *t : {"01", "02", "03"})
                if (!generate(db, Kind::Detail, QString::fromLatin1(t)).ok())
                    return false;
        }
        const SqlResult r = execSql(db, steps.at(i));
        if (!r) {
            benchNotRun(pg ? "pg" : "sqlite", QStringLiteral("setup failed: ") + r.errorText());
            return false;
        }
    }
    selectAllCompanies();
    if (pg)
        execSql(db, QStringLiteral("ANALYZE"));
    return true;
}

// The export's cells written straight through libxlsxwriter in its constant-memory mode, row
// after row: the title, captions, the rows with their amounts, a subtotal per company,
// the total, all boxed, the footer.
double rawExport(const QVector<PaymentQuery::Row> &rows, const QString &path)
{
    QElapsedTimer t;
    t.start();
    lxw_workbook *book = benchConstantMemoryWorkbook(path);
    lxw_worksheet *ws = workbook_add_worksheet(book, nullptr);
    lxw_format *boxed = workbook_add_format(book);
    format_set_border(boxed, LXW_BORDER_THIN);
    lxw_format *money = workbook_add_format(book);
    format_set_border(money, LXW_BORDER_THIN);
    format_set_num_format(money, "##,###.00");
    lxw_format *column = workbook_add_format(book);
    format_set_num_format(column, "##,###.00");
    worksheet_set_column(ws, 3, 7, 12, column);
    // A merged range does not work row by row: the title's cells written instead.
    worksheet_write_string(ws, 1, 1, "付款情况查询", nullptr);
    for (lxw_col_t c = 2; c <= 7; ++c)
        worksheet_write_blank(ws, 1, c, nullptr);
    const QStringList caps = PaymentQuery::captions();
    for (int c = 0; c < caps.size(); ++c)
        worksheet_write_string(ws, 3, lxw_col_t(1 + c), caps.at(c).toUtf8().constData(), boxed);
    lxw_row_t r = 4;
    double sums[5] = {};
    for (int i = 0; i < rows.size(); ++i) {
        const PaymentQuery::Row &row = rows.at(i);
        worksheet_write_string(ws, r, 1, row.companyName.toUtf8().constData(), boxed);
        worksheet_write_string(ws, r, 2, row.typeName.toUtf8().constData(), boxed);
        const double v[5] = {row.booked.toDouble(), row.should.toDouble(), row.taken.toDouble(), row.received.toDouble(),
                             row.owed().toDouble()};
        for (int k = 0; k < 5; ++k) {
            worksheet_write_number(ws, r, lxw_col_t(3 + k), v[k], money);
            sums[k] += v[k];
        }
        ++r;
        if (i + 1 == rows.size() || rows.at(i + 1).companyName != row.companyName) {
            worksheet_write_string(ws, r, 1, "小计", boxed);
            worksheet_write_blank(ws, r, 2, boxed);
            for (int k = 0; k < 5; ++k) {
                worksheet_write_number(ws, r, lxw_col_t(3 + k), sums[k], money);
                sums[k] = 0;
            }
            ++r;
        }
    }
    worksheet_write_string(ws, r, 1, "合计", boxed);
    worksheet_write_string(ws, r + 2, 1, "报表人：管理员 报表时间：2026-05-01", nullptr);
    worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
    workbook_close(book);
    return ms(t);
}

void benchReceipts(const char *engine)
{
    FakeWindowHost host;
    setWindowHost(&host);
    bool pg = false;
    const std::unique_ptr<TestDb> testDb = bench::openDatabase(engine, &pg);
    if (!testDb || !build(pg))
        return;
    signIn();

    // The fill: first in a fresh process beside the C fetch of its statements in another;
    // then in this process, an untimed fill growing the heap, the better of two after it (the
    // previous result freed before the next fill, as a refresh does), beside the warmed fetch.
    prepareDataConnection(dataConnection());
    QElapsedTimer t;
    double fill = 0;
    PaymentQuery::Result result;
    GridModel model;
    const BenchStatements statements = bench::statementsOf([&] { result = fillPayments(&model); });
    for (int run = 0; run < 2; ++run) {
        result = {};
        model.clear();
        t.restart();
        result = fillPayments(&model);
        const double once = ms(t);
        fill = run == 0 ? once : qMin(fill, once);
    }
    const QStringList database = benchDatabaseEnvironment(*testDb);
    benchOpenLines("payment query, 5,000 companies", engine, benchRunStep("receipts-open", {QStringLiteral("payment")}, database),
                   benchFreshCFetch(*testDb, statements, kSelectAllCompanies), 2.0, fill, benchWarmCFetch(statements).ms);

    // ToExcel: the sheet built and written, beside the same cells written raw. A raw write
    // first, so that neither side pays for growing the heap; the better of two runs each.
    QTemporaryDir dir;
    rawExport(result.rows, dir.filePath(QStringLiteral("warm.xlsx")));
    double exported = 0, exportRaw = 0;
    for (int run = 0; run < 2; ++run) {
        t.restart();
        wb::Workbook book;
        PaymentQuery::buildWorkbook(book, model, result.totals, QStringLiteral("付款情况查询"), QString(), gOperatorName, gLoginDate);
        wb::writeXlsx(book, dir.filePath(QStringLiteral("model.xlsx")));
        const double once = ms(t);
        exported = run == 0 ? once : qMin(exported, once);
        const double rawOnce = rawExport(result.rows, dir.filePath(QStringLiteral("raw.xlsx")));
        exportRaw = run == 0 ? rawOnce : qMin(exportRaw, rawOnce);
    }
    benchMeasure("payment query export", engine, exported, exportRaw, 1.5);

    // The receipt window opening on 10,000 receipts of the fair: first in a fresh process; then
    // in this process, a window made and dropped first (the first of a process pays for Qt's
    // one-time set-up); each beside the C fetch of every statement it ran.
    delete new frmCharge;
    frmCharge *w = nullptr;
    double open = 0;
    const BenchStatements opened = bench::statementsOf([&] {
        t.restart();
        w = new frmCharge;
        open = ms(t);
    });
    benchOpenLines("receipt window open, 10,000 receipts", engine, benchRunStep("receipts-open", {QStringLiteral("receipts")}, database),
                   benchFreshCFetch(*testDb, opened, kSelectAllCompanies), 2.0, open, benchWarmCFetch(opened).ms);
    delete w;
    setWindowHost(nullptr);
}

} // namespace

FAIRDEX_BENCH("receipts", benchReceipts);
