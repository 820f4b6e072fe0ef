// Times the company window and the company filter on 100,000 companies and 300,000 people,
// beside the raw fetch of the same rows on the same connection.
#include "Bench.h"
#include "BenchData.h"
#include "support/FxTest.h"
#include "support/TestDb.h"

#include "companies/CompanySelection.h"
#include "companies/frmCompany.h"
#include "companies/frmFind.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "ui/GridModel.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <cstdio>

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
    benchRawFetch(listSql, &rows); // warm the cache
    double raw = 1e18, open = 1e18;
    for (int round = 0; round < 3; ++round) {
        raw = qMin(raw, benchRawFetch(listSql, &rows));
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
    std::printf("%-6s company window open, %d companies: raw fetch %8.1f ms, window %8.1f ms, ratio %.2f (%s)\n", engine,
                rows, raw, open, open / raw, qPrintable(child<QLabel>(w, "lblNo")->text()));

    QElapsedTimer t;
    auto *filter = child<QLineEdit>(w, "txtSelectCompany");
    filter->setText(QStringLiteral("公司 12"));
    t.start();
    w->txtSelectCompany_Enter();
    std::printf("%-6s name filter: %8.1f ms (%s)\n", engine, benchMs(t),
                qPrintable(child<QLabel>(w, "lblNo")->text()));
    filter->clear();
    w->txtSelectCompany_Enter();
    t.restart();
    w->CmdConnection_Click();
    std::printf("%-6s address book (all): %8.1f ms (%s)\n", engine, benchMs(t),
                qPrintable(child<QLabel>(w, "lblNo")->text()));
    w->runCommand(QStringLiteral("refresh"));
    setGridCurrentRow(child<QTableView>(w, "gridList"), kCompanies / 2);
    child<QLineEdit>(w, "txtRemark")->setText(QStringLiteral("saved"));
    t.restart();
    w->runCommand(QStringLiteral("save"));
    std::printf("%-6s save one company of %d: %8.1f ms\n", engine, kCompanies, benchMs(t));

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
        std::printf("%-6s filter %s -> %d companies: raw fetch %8.1f ms, delivery %8.1f ms, ratio %.2f\n", engine, label,
                    gridModel(child<QTableView>(w, "gridList"))->rowCount(), rawMs, ms, ms / rawMs);
        Q_UNUSED(n);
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
