// The windows with a company picker open as fast on a large contact base as on a small one:
// each open reads the rows the window shows (the fair's participants, its samples), never the
// companies its picker could offer, which are read when the picker is first dropped down; so
// does a new record's empty company box.
#include "support/CompanyFilter.h"
#include "support/FxTest.h"
#include "support/LargeBase.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "activities/frmCompanyActive.h"
#include "companies/CompanySelection.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "fairs/frmFairdex.h"
#include "invitations/frmInvite.h"
#include "invitations/frmSample.h"
#include "reports/frmActiveQuery.h"

#include <QComboBox>
#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace {

constexpr int kSmall = 2000;
constexpr int kLarge = 200000;

// What an open cost: its wall time and the rows its statements read.
struct Open
{
    qint64 ms = 0;
    qint64 rows = 0;
};

// Opens a window as the program does and closes it again; returns its own cleanup.
using Opener = std::function<std::function<void()>()>;

template <class W> Opener mdiWindow()
{
    return [] {
        auto holder = std::make_shared<std::unique_ptr<MdiWindow<W>>>(std::make_unique<MdiWindow<W>>());
        QCoreApplication::processEvents();
        return std::function<void()>([holder] { holder->reset(); });
    };
}

// The window opened, then a toolbar button clicked (新增: a new record's company box, empty).
template <class W> Opener mdiWindowThen(const QString &button)
{
    return [button] {
        auto holder = std::make_shared<std::unique_ptr<MdiWindow<W>>>(std::make_unique<MdiWindow<W>>());
        QCoreApplication::processEvents();
        WindowDriver((*holder)->w).clickToolbar(button);
        QCoreApplication::processEvents();
        return std::function<void()>([holder] { holder->reset(); });
    };
}

// The company filter with its company-name line chosen: the company box shown.
Opener filterWithNameItem()
{
    return [] {
        frmFind *f = frmFind::instance();
        f->show();
        auto *item = f->findChild<QComboBox *>(QStringLiteral("cboItem"));
        for (int i = 0; i < companyfilter::filterItems().size(); ++i)
            if (companyfilter::filterItems().at(i).field == companyfilter::Field::CompanyName) {
                item->setCurrentIndex(i);
                emit item->activated(i);
            }
        QCoreApplication::processEvents();
        return std::function<void()>([] { closeCompanyFilter(); });
    };
}

} // namespace

Q_DECLARE_METATYPE(Opener)

class TestPickerOpens : public DbTestCase
{
    Q_OBJECT

    // Times the open and counts the rows of every statement it read (counted afterwards, out
    // of the time).
    static Open timedOpen(const Opener &open)
    {
        QList<QPair<QString, QVariantList>> statements;
        setRecordSetObserver([&](const QString &sql, const QVariantList &params) { statements.append({sql, params}); });
        QElapsedTimer t;
        t.start();
        const std::function<void()> close = open();
        Open o;
        o.ms = t.elapsed();
        setRecordSetObserver({});
        close();
        for (const auto &s : statements) {
            const RecordSet n = RecordSet::query(dataConnection(), QStringLiteral("SELECT count(*) FROM (") + s.first
                                                                       + QStringLiteral(") counted"),
                                                 s.second);
            if (!n.ok())
                qWarning("not counted: %s", qPrintable(s.first));
            o.rows += n.ok() ? n.value(0, 0).toLongLong() : 0;
        }
        return o;
    }

private slots:
    void init()
    {
        QVERIFY(freshDb(true));
        gFairID = QStringLiteral("0001");
        gOperatorID = QStringLiteral("01");
        QVERIFY(fxtest::runSql(QStringList{
            "INSERT INTO FairInfo (FairID, FairName) VALUES ('0001', '春季展')",
            "INSERT INTO ActiveClass (ActiveClassID, ActiveClassName) VALUES ('01', '展位')",
            "INSERT INTO SampleClass (SampleClassID, SampleClassName, isLeaf, SampleClassFullID) VALUES ('000001', '电子', TRUE, '000001')",
        }));
        QVERIFY(largebase::addPlainCompanies(1, kSmall));
        // What the windows show, the same on either base: 100 participants, 50 samples, 80
        // letters (each with its addressee).
        QVERIFY(fxtest::runSql(QStringList{
            "INSERT INTO faircompany (FairCompanyID, CompanyID, FairID) SELECT CompanyID || '0001', CompanyID, '0001' "
            "FROM Company WHERE CompanyID <= '1000000100'",
            "INSERT INTO SampleInfo (SampleID, FairID, CompanyID, SampleName, SampleClassID) SELECT CompanyID, '0001', "
            "CompanyID, 'x', '000001' FROM Company WHERE CompanyID <= '1000000050'",
            "INSERT INTO people (PeopleID, CompanyID, PeopleName) SELECT CompanyID, CompanyID, 'p' FROM Company "
            "WHERE CompanyID <= '1000000080'",
            "INSERT INTO Invite (InviteID, CompanyID, PeopleID, FairID, Operator) SELECT CompanyID, CompanyID, CompanyID, "
            "'0001', '01' FROM Company WHERE CompanyID <= '1000000080'",
        }));
    }
    void cleanup()
    {
        closeCompanyFilter();
        DbTestCase::cleanup();
        gFairID.clear();
        gOperatorID.clear();
    }

    void openDoesNotGrowWithTheBase_data()
    {
        QTest::addColumn<Opener>("open");
        QTest::newRow("单位活动管理") << mdiWindow<frmCompanyActive>();
        QTest::newRow("展会展品信息") << mdiWindow<frmSample>();
        QTest::newRow("单位活动查询") << mdiWindow<frmActiveQuery>();
        QTest::newRow("邀请函管理") << mdiWindow<frmInvite>();
        QTest::newRow("邀请函管理, 新增") << mdiWindowThen<frmInvite>(QStringLiteral("新增"));
        QTest::newRow("展会信息管理") << mdiWindow<frmFairdex>();
        QTest::newRow("筛选单位条件, 单位名称") << filterWithNameItem();
    }
    void openDoesNotGrowWithTheBase()
    {
        QFETCH(Opener, open);
        timedOpen(open); // the process's first open of the window pays for what every later one reuses
        const Open small = timedOpen(open);
        QVERIFY(largebase::addPlainCompanies(kSmall + 1, kLarge));
        if (fxtest::isPostgres())
            QVERIFY(fxtest::runSql(QStringLiteral("ANALYZE")));
        const Open large = timedOpen(open);
        QVERIFY2(scriptedDialogs().messages().isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        // A hundred times the companies: the same rows read, which is what would make the open
        // grow with the base. The times are shown, not held: on a busy machine the neighbours
        // decide the milliseconds.
        qInfo("%lld ms on %d companies, %lld ms on %d", large.ms, kLarge, small.ms, kSmall);
        QCOMPARE(large.rows, small.rows);
    }

    // The pickers still offer every company: read when first dropped down.
    void pickersReadWhenDropped()
    {
        QVERIFY(largebase::addPlainCompanies(kSmall + 1, kSmall + 10));
        MdiWindow<frmSample> sample;
        auto *chooser = sample.w->findChild<QComboBox *>(QStringLiteral("cboCompany"));
        QCOMPARE(chooser->count(), 0);
        chooser->showPopup();
        QCOMPARE(chooser->count(), kSmall + 10);
        chooser->hidePopup();
        MdiWindow<frmActiveQuery> query;
        auto *company = query.w->findChild<QComboBox *>(QStringLiteral("cboCompany"));
        QCOMPARE(company->count(), 0);
        company->showPopup();
        QCOMPARE(company->count(), kSmall + 10);
        company->hidePopup();
    }
};

FX_TEST_MAIN(TestPickerOpens)
#include "tst_pickeropens.moc"
