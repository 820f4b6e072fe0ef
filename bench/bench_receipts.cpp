// Times the payment query on 5,000 selected companies with 15,000 activities and 30,000 receipt
// lines: its fill beside the raw fetch of its statements, and its export beside writing the
// same cells with libxlsxwriter directly. Also the receipt window's opening on that fair.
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
using bench::raw;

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
            std::printf("  setup failed: %s\n", qPrintable(r.errorText()));
            return false;
        }
    }
    execSql(db, QStringLiteral("DELETE FROM temp2"));
    execSql(db, QStringLiteral("INSERT INTO temp2 (CompanyID) SELECT CompanyID FROM Company"));
    if (pg)
        execSql(db, QStringLiteral("ANALYZE"));
    return true;
}

// The export's cells written straight through libxlsxwriter: captions, the rows with their
// amounts, a subtotal per company, the total, all boxed, the title merged, the footer.
double rawExport(const QVector<PaymentQuery::Row> &rows, const QString &path)
{
    QElapsedTimer t;
    t.start();
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *ws = workbook_add_worksheet(book, nullptr);
    lxw_format *boxed = workbook_add_format(book);
    format_set_border(boxed, LXW_BORDER_THIN);
    lxw_format *money = workbook_add_format(book);
    format_set_border(money, LXW_BORDER_THIN);
    format_set_num_format(money, "##,###.00");
    lxw_format *column = workbook_add_format(book);
    format_set_num_format(column, "##,###.00");
    worksheet_set_column(ws, 3, 7, 12, column);
    worksheet_merge_range(ws, 1, 1, 1, 7, "付款情况查询", nullptr);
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
    gFairID = QStringLiteral("0001");
    gOperatorID = QStringLiteral("01");
    gOperatorName = QStringLiteral("管理员");
    gLoginDate = QDate(2026, 5, 1);

    // FillList: the statements and the grid model.
    prepareDataConnection(dataConnection());
    QList<QPair<QString, QVariantList>> statements = {
        {QStringLiteral("SELECT c.CompanyID, c.CompanyName, b.ActiveClassID, b.ActiveClassName, a.CompanyActiveID, a.ShouldReceive "
                        "FROM companyactive a JOIN Company c ON c.CompanyID = substr(a.CompanyActiveID, 1, 10) "
                        "JOIN ActiveClass b ON b.ActiveClassID = a.ActiveClassID "
                        "WHERE substr(a.CompanyActiveID, 11, 4) = ? AND c.CompanyID IN (SELECT CompanyID FROM temp2)"),
         {gFairID}},
        {QStringLiteral("SELECT CompanyActiveID, sum(MinusShould), sum(FactReceive) FROM receivedetail "
                        "WHERE substr(CompanyActiveID, 11, 4) = ? GROUP BY CompanyActiveID"),
         {gFairID}}};
    for (const char *type : {"01", "02", "03"})
        statements.append({QStringLiteral("SELECT substr(ActiveDetailID, 1, 16), sum(volume) FROM TableA") + QString::fromLatin1(type)
                               + QStringLiteral(" WHERE substr(ActiveDetailID, 11, 4) = ? GROUP BY substr(ActiveDetailID, 1, 16)"),
                           {gFairID}});
    // Warmed up, as a window's second fill is: a raw fetch reads the tables into the cache and
    // an untimed fill grows the heap (a fresh process pays page faults for the first rows it
    // keeps, which a raw fetch never does). Then the better of two runs each, the previous
    // result freed before the next fill, as a refresh does.
    raw(statements);
    QElapsedTimer t;
    double fill = 0, fillRaw = 0;
    PaymentQuery::Result result;
    GridModel model;
    for (int run = -1; run < 2; ++run) {
        result = {};
        model.clear();
        t.restart();
        result = PaymentQuery::fill(dataConnection(), gFairID, QString());
        PaymentQuery::toModel(result.rows, &model);
        const double once = ms(t);
        if (run < 0)
            continue;
        fill = run == 0 ? once : qMin(fill, once);
        const double rawOnce = raw(statements);
        fillRaw = run == 0 ? rawOnce : qMin(fillRaw, rawOnce);
    }
    benchMeasure("payment query, 5,000 companies", engine, fill, fillRaw, 2.0);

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
    benchMeasure("payment query export", engine, exported, exportRaw, 2.0);

    // The receipt window opening on 10,000 receipts of the fair.
    // Beside the raw fetch of every statement it ran; a window made and dropped first, as the
    // first of the process pays for Qt's one-time set-up.
    delete new frmCharge;
    frmCharge *w = nullptr;
    double open = 0;
    const auto opened = bench::statementsOf([&] {
        t.restart();
        w = new frmCharge;
        open = ms(t);
    });
    const double openRaw = qMin(raw(opened), raw(opened));
    benchMeasure("receipt window open, 10,000 receipts", engine, open, openRaw, 2.0);
    delete w;
    setWindowHost(nullptr);
}

} // namespace

FAIRDEX_BENCH("receipts", benchReceipts);
