#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"
#include "support/XlsxFixtures.h"
#include "support/DxfFixture.h"
#include "support/FakeWindowHost.h"

#include "activities/frmCompanyActive.h"
#include "invitations/frmInvite.h"
#include "platform/DrawingViewer.h"

#include "companies/CompanyFixture.h"
#include "companies/frmCompany.h"
#include "companies/frmFind.h"
#include "invitations/frmSample.h"
#include "receipts/frmQueryCharge.h"
#include "visitors/frmPersonalChart.h"
#include "support/CompanyFilter.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Sql.h"
#include "core/WaitCursor.h"
#include "core/workbook/Application.h"
#include "core/workbook/XlsxReader.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "ui/ProgressBar.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QFile>
#include <QTableView>
#include <QTest>

namespace {

// A window that counts its paints, shown and settled before a test waits on something.
struct PaintCounter : QWidget
{
    int paints = 0;
    void paintEvent(QPaintEvent *) override { ++paints; }
    bool shown()
    {
        resize(300, 200);
        show();
        const bool exposed = QTest::qWaitForWindowExposed(this);
        QCoreApplication::processEvents();
        return exposed;
    }
};

using fxtest::child;

bool hourglass()
{
    const QCursor *c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

// Whether the hourglass was up as each statement holding a text started (the work the user
// waits for begins with its statement): reads and the statements that change tables alike.
struct StatementWatch
{
    QList<bool> up;
    explicit StatementWatch(const QString &part)
    {
        const auto watch = [this, part](const QString &sql, const QVariantList &) {
            if (sql.contains(part))
                up << hourglass();
        };
        setRecordSetObserver(watch);
        setStatementObserver(watch);
    }
    ~StatementWatch()
    {
        setRecordSetObserver({});
        setStatementObserver({});
    }
};

// The scripted dialogs, noting whether each message box came up under the hourglass.
struct BoxWatch : Dialogs
{
    QList<bool> up;
    BoxWatch() { setDialogs(this); }
    ~BoxWatch() override { setDialogs(&scriptedDialogs()); }
    MsgResult message(const QString &text, const QString &title, MsgIcon icon, MsgButtons buttons) override
    {
        up << hourglass();
        return scriptedDialogs().message(text, title, icon, buttons);
    }
    bool inputText(const QString &p, const QString &t, const QString &d, QString *a) override
    {
        return scriptedDialogs().inputText(p, t, d, a);
    }
    bool inputPassword(const QString &p, const QString &t, QString *a) override
    {
        return scriptedDialogs().inputPassword(p, t, a);
    }
    bool inputLogin(const QString &p, const QString &t, QString *u, QString *pw) override
    {
        return scriptedDialogs().inputLogin(p, t, u, pw);
    }
    QString openFileName(const QString &t, const QString &d, const QString &f) override
    {
        return scriptedDialogs().openFileName(t, d, f);
    }
    QString saveFileName(const QString &t, const QString &d, const QString &f) override
    {
        return scriptedDialogs().saveFileName(t, d, f);
    }
};

const QString kListPart = QStringLiteral("FROM Company a");

// A viewer that starts nothing.
struct QuietViewer : DrawingViewer
{
    QString shown;
    bool open(const QString &path, QString *) override
    {
        shown = path;
        return true;
    }
    bool isRunning() const override { return false; }
    void close() override {}
    QString file() const override { return shown; }
};

} // namespace

class TestWaitCursor : public DbTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(freshDb(true));
        gFairID = QStringLiteral("0001");
        fixture::companies();
    }

    // The company list is read under the hourglass, opened or refreshed, and the usual pointer
    // is back afterwards; a list that cannot be read is told without the hourglass.
    void companyListUnderHourglass()
    {
        StatementWatch list(kListPart);
        MdiWindow<frmCompany> o;
        QVERIFY(!list.up.isEmpty());
        QVERIFY(!list.up.contains(false));
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(gridModel(child<QTableView>(o.w, "gridList"))->rowCount(), 5);

        WindowDriver d(o.w);
        list.up.clear();
        d.clickToolbar(QStringLiteral("refresh"));
        QCOMPARE(list.up, QList<bool>{true});
        QVERIFY(!QGuiApplication::overrideCursor());

        // Another workstation takes the table away: the refresh fails and says so.
        QVERIFY(fixture::run("ALTER TABLE Company RENAME TO company_gone"));
        BoxWatch boxes;
        list.up.clear();
        d.clickToolbar(QStringLiteral("refresh"));
        QCOMPARE(list.up, QList<bool>{true});
        QVERIFY(!boxes.up.isEmpty());
        QVERIFY2(!boxes.up.contains(true), "a message box came up under the hourglass");
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(gridModel(child<QTableView>(o.w, "gridList"))->rowCount(), 5); // kept as it was
    }

    // The shared fills: the hourglass before the statement, the pointer after it, and none on
    // the box of a failed fill.
    void sharedFills_data()
    {
        QTest::addColumn<QString>("fill");
        QTest::addColumn<bool>("fails");
        for (const char *fill : {"FillGrid", "BindGrid", "FillListBox"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 reads").arg(fill))) << QString::fromLatin1(fill) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 fails").arg(fill))) << QString::fromLatin1(fill) << true;
        }
    }
    void sharedFills()
    {
        QFETCH(QString, fill);
        QFETCH(bool, fails);
        const QString sql = fails ? QStringLiteral("SELECT CompanyID, CompanyName FROM no_such_table")
                                  : QStringLiteral("SELECT CompanyID, CompanyName FROM Company ORDER BY CompanyID");
        StatementWatch statement(QStringLiteral("CompanyID, CompanyName FROM"));
        BoxWatch boxes;
        QTableView grid;
        QListWidget list;
        if (fill == QLatin1String("FillGrid"))
            FillGrid(sql, gridModel(&grid));
        else if (fill == QLatin1String("BindGrid"))
            BindGrid(&grid, sql);
        else
            FillListBox(&list, sql);
        QCOMPARE(statement.up, QList<bool>{true});
        QCOMPARE(boxes.up, fails ? QList<bool>{false} : QList<bool>{});
        QVERIFY(!QGuiApplication::overrideCursor());
        if (!fails)
            QCOMPARE(fill == QLatin1String("FillListBox") ? list.count() : gridModel(&grid)->rowCount(), 5);
    }

    // A window waiting for its paint (one just opened) is painted during a read under the
    // hourglass once the wait has lasted a moment, and once only; a short read leaves it to be
    // painted afterwards, filled, instead of painting it twice.
    void waitingWindowPaintedOnceTheWaitLasts_data()
    {
        QTest::addColumn<int>("waitedMs");
        QTest::addColumn<int>("paints");
        QTest::newRow("short read") << 0 << 0;
        QTest::newRow("read after a long wait") << 300 << 1;
    }
    void waitingWindowPaintedOnceTheWaitLasts()
    {
        QFETCH(int, waitedMs);
        QFETCH(int, paints);
        PaintCounter window;
        QVERIFY(window.shown());
        const int before = window.paints;
        window.update();
        WaitCursor wait;
        QTest::qSleep(waitedMs);
        const RecordSet rs = RecordSet::query(
            dataConnection(), QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) SELECT i FROM n"));
        QCOMPARE(rs.count(), 5000);
        QCOMPARE(window.paints - before, paints);
    }

    // A statement the server has not answered within a moment paints the waiting window once,
    // as the row reader does on SQLite (above): the window is not left grey while the server
    // works, on a read as on a statement that changes a table.
    void serverWaitPaintsTheWindow_data()
    {
        QTest::addColumn<bool>("write");
        QTest::newRow("read") << false;
        QTest::newRow("write") << true;
    }
    void serverWaitPaintsTheWindow()
    {
        QFETCH(bool, write);
        if (!fxtest::isPostgres())
            QSKIP("the SQLite reader's paint is tested above");
        PaintCounter window;
        QVERIFY(window.shown());
        const int before = window.paints;
        window.update();
        WaitCursor wait;
        if (write) {
            const SqlResult r = fxtest::fixtureSql(dataConnection(), QStringLiteral("UPDATE Company SET Remark = Remark "
                                                                        "WHERE (SELECT 1 FROM pg_sleep(0.5)) = 1"));
            QVERIFY2(r.ok, qPrintable(r.errorText()));
            QCOMPARE(r.rowsAffected, 5);
        } else {
            const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT 1 FROM (SELECT pg_sleep(0.5)) s"));
            QVERIFY2(rs.ok(), qPrintable(rs.error().text()));
        }
        QCOMPARE(window.paints - before, 1);
    }

    // The windows' long work on a large base: the visit chart's count as it opens and for each
    // choice, the payment query's copy of every company as it opens. Each statement starts
    // under the hourglass, and the usual pointer is back once the window is up.
    void longWorkUnderHourglass_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("statement");
        QTest::newRow("个人参观情况分布图") << QStringLiteral("frmPersonalChart") << QStringLiteral("FROM area t");
        QTest::newRow("付款情况查询") << QStringLiteral("frmQueryCharge")
                                   << QStringLiteral("INSERT INTO temp2 (CompanyID) SELECT CompanyID FROM Company");
    }
    void longWorkUnderHourglass()
    {
        QFETCH(QString, window);
        QFETCH(QString, statement);
        StatementWatch watch(statement);
        if (window == QLatin1String("frmPersonalChart")) {
            frmPersonalChart chart;
            QCOMPARE(watch.up, QList<bool>{true});
            // A fair chosen by name: counted again, under the hourglass again.
            WindowDriver d(&chart);
            d.type(QStringLiteral("txtFairName"), QStringLiteral("春"));
            d.press(QStringLiteral("txtFairName"), Qt::Key_Return);
            QCOMPARE(watch.up, (QList<bool>{true, true}));
        } else {
            MdiWindow<frmQueryCharge> o;
            QCOMPARE(watch.up, QList<bool>{true});
        }
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY2(scriptedDialogs().messages().isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
    }

    // The company filter's delivery: the hourglass from its start to the list shown, none on
    // the box of a delivery that failed; the company pickers read their companies under it too.
    void filterDeliveryAndPickersUnderHourglass()
    {
        struct Receiver : CompanyFilterReceiver
        {
            QTableView grid;
            QTableView *filterGrid(FilterPurpose) override { return &grid; }
        } receiver;
        frmFind *f = frmFind::instance();
        StatementWatch list(kListPart);
        f->setTarget(FilterPurpose::CompanyQuery, &receiver);
        QVERIFY(f->ApplyCompanyFilter());
        QCOMPARE(list.up, QList<bool>{true});
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(gridModel(&receiver.grid)->rowCount(), 5);

        {
            StatementWatch companies(QStringLiteral("CompanyID, CompanyName FROM Company"));
            frmSample sample;
            auto *chooser = child<QComboBox>(&sample, "cboCompany");
            QVERIFY(companies.up.isEmpty()); // nothing read on opening
            chooser->showPopup();
            chooser->hidePopup();
            QCOMPARE(companies.up, QList<bool>{true});
            QVERIFY(!QGuiApplication::overrideCursor());
        }

        QVERIFY(fixture::run("ALTER TABLE Company RENAME TO company_gone"));
        BoxWatch boxes;
        f->setTarget(FilterPurpose::CompanyQuery, &receiver);
        QVERIFY(!f->ApplyCompanyFilter());
        QCOMPARE(boxes.up, QList<bool>{false});
        QVERIFY(!QGuiApplication::overrideCursor());
        closeCompanyFilter();
    }

    // A box waiting for 确定 never sits under the hourglass, whoever shows it and whenever: at
    // the end of a long command whose hourglass is still up (查看展位布置图's "已打开/刷新
    // 展位布置图"), or in the middle of long work; the hourglass is back once it is answered.
    void noHourglassOverABox()
    {
        {
            BoxWatch boxes;
            WaitCursor outer;
            WaitCursor inner;
            msgBox(QStringLiteral("x"));
            QVERIFY(hourglass());
            QCOMPARE(boxes.up, QList<bool>{false});
        }
        QVERIFY(!QGuiApplication::overrideCursor());

        gFairName = QStringLiteral("春季展");
        FakeWindowHost host;
        WindowHost *const before = windowHost();
        setWindowHost(&host);
        QuietViewer viewer;
        setDrawingViewer(&viewer);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plan.dxf"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(fxtest::hallPlan(QStringLiteral("{\\fSimSun;图号:春季展-1号馆-展位}")));
        f.close();
        {
            frmCompanyActive w;
            BoxWatch boxes;
            scriptedDialogs().files.enqueue(path);
            gDrawingFile.clear();
            w.findChild<QPushButton *>(QStringLiteral("CmdCad"))->click();
            QVERIFY(!scriptedDialogs().messages().isEmpty());
            QVERIFY2(!boxes.up.isEmpty() && !boxes.up.contains(true), "a message box came up under the hourglass");
            QVERIFY(!QGuiApplication::overrideCursor());
        }
        setDrawingViewer(nullptr);
        setWindowHost(before);
        gDrawingFile.clear();
    }

    // 邀请函管理 on a base of many companies: the copy of every active company into the first
    // list when its tab is first shown, and the names of the letters' companies read on 刷新,
    // each start under the hourglass.
    void invitationListsUnderHourglass()
    {
        QVERIFY(fixture::run("INSERT INTO Invite (InviteID, CompanyID, InviteDate, IsJoin, FairID, Operator) "
                             "SELECT '99999999' || substr(CompanyID, length(CompanyID) - 1, 2), CompanyID, NULL, 0, "
                             "'0001', '01' FROM Company"));
        MdiWindow<frmInvite> o;
        WindowDriver d(o.w);
        {
            StatementWatch copy(QStringLiteral("INSERT INTO temp1 (CompanyID) SELECT companyid FROM company"));
            d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("筛选条件"));
            QVERIFY(!copy.up.isEmpty());
            QVERIFY2(!copy.up.contains(false), "the copy of every active company ran with the arrow");
        }
        d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("邀请函"));
        {
            StatementWatch names(QStringLiteral("FROM company WHERE companyid IN (SELECT CompanyID FROM Invite"));
            d.clickToolbar(QStringLiteral("refresh"));
            QVERIFY(!names.up.isEmpty());
            QVERIFY2(!names.up.contains(false), "the letters' companies were read with the arrow");
        }
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY2(scriptedDialogs().messages().isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
    }

    // The list's print: the hourglass over the whole of it, the progress moving from the start
    // to 100% while the file is written, the usual pointer after it; the written file's column
    // widths fitted to every row, as the workbook reckons them.
    void printShowsProgress()
    {
        QVERIFY(fixture::run(
            "INSERT INTO Company (CompanyID, CompanyName, Capital, TurnOver, StafferNo, isactive, FairNo, ReturnStatus) "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
            "SELECT 'C' || (100000 + i), 'Company ' || i, i * 1000, 0, i, '1', 0, 0 FROM n"));
        // The widest name and capital come late, so a fit that stopped early would be narrow.
        QVERIFY(fixture::run("UPDATE Company SET CompanyName = 'A rather long company name, far down the list', "
                             "Capital = 123456789 WHERE CompanyID = 'C102999'"));
        MdiWindow<frmCompany> o;
        QCOMPARE(gridModel(child<QTableView>(o.w, "gridList"))->rowCount(), 3005);

        QList<int> percents;
        QList<bool> up;
        WorkProgress::setObserver([&](int percent) {
            percents << percent;
            up << hourglass();
        });
        bool upWhenShown = false;
        ShownWorkbooks shown;
        wb::setWorkbookObserver([&](const wb::Workbook &book, const QString &path) {
            upWhenShown = hourglass();
            shown.books.append(book);
            shown.files.append(path);
        });
        WindowDriver(o.w).clickToolbar(QStringLiteral("print"));
        WorkProgress::setObserver({});

        QVERIFY(upWhenShown);
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY2(percents.size() > 8, qPrintable(QStringLiteral("%1 steps").arg(percents.size())));
        QCOMPARE(percents.first(), 0);
        QCOMPARE(percents.last(), 100);
        for (int i = 1; i < percents.size(); ++i)
            QVERIFY(percents[i] > percents[i - 1]);
        // Moving through the middle of the work, not jumping from nothing to done.
        QVERIFY(std::count_if(percents.begin(), percents.end(), [](int p) { return p > 10 && p < 90; }) >= 5);
        QVERIFY(!up.contains(false));

        QCOMPARE(shown.files.size(), 1);
        QVERIFY(!shown.files.first().isEmpty());
        wb::Workbook back;
        QVERIFY(wb::readXlsx(shown.files.first(), back));
        const wb::Worksheet &model = shown.books.first().activeSheet();
        const wb::Worksheet &file = back.activeSheet();
        QCOMPARE(file.text(3008, 3), QStringLiteral("A rather long company name, far down the list"));
        for (int column = 2; column <= 17; ++column)
            QCOMPARE(qRound(file.columnWidth(column) * 7), qRound(model.columnWidth(column) * 7));
        QVERIFY(model.columnWidth(3) > 40); // the long name's column
    }
};

FX_TEST_MAIN(TestWaitCursor)
#include "tst_waitcursor.moc"
