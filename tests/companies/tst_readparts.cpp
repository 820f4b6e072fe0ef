// What a window could not read it never writes back, never shows as a fact and never proposes
// as a key: another workstation holds a table while the window opens, changes row, proposes a
// code or tests a delete; afterwards the stored rows are what they were, or the save is refused
// with the words that say the data was in use.
#include "support/FakeWindowHost.h"
#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/SecondWorkstation.h"
#include "support/WindowDriver.h"

#include "activities/ActivityFixture.h"

#include "activities/frmCompanyActive.h"

#include "codes/TreeCombo.h"
#include "codes/frmScene.h"
#include "companies/frmCompany.h"
#include "core/Connection.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "fairs/FieldDefWindow.h"
#include "fairs/frmActiveClass.h"
#include "fairs/frmFairdex.h"
#include "invitations/frmInvite.h"
#include "invitations/frmSample.h"
#include "receipts/frmCharge.h"
#include "ui/Lists.h"
#include "operators/frmOperatorPurview.h"
#include "ui/GridModel.h"
#include "ui/ReadParts.h"
#include "ui/RecordWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>

using afx::C1;
using afx::C2;
using afx::C3;
using fxtest::userAction;

namespace {

const QString kBusy = QStringLiteral("数据正被其他用户使用，请稍后再试。");

using Opened = MdiWindow<QWidget>;

// Opens the window in the area beside the child the area shows, as one user action: shown and
// made the active child, which is its first activation and reads what it shows.
QWidget *openInOneAction(Opened &host, QWidget *window)
{
    userAction([&] {
        QMdiSubWindow *sub = host.area.addSubWindow(window);
        sub->show();
        host.area.setActiveSubWindow(sub);
    });
    return window;
}

// The same for a window that reads as it is made: made inside the action too.
QWidget *openInOneAction(Opened &host, const std::function<QWidget *()> &make)
{
    QWidget *window = nullptr;
    userAction([&] {
        window = make();
        QMdiSubWindow *sub = host.area.addSubWindow(window);
        sub->show();
        host.area.setActiveSubWindow(sub);
    });
    return window;
}

// A window met by another workstation's hold (reads too): held while it opens, or opened,
// brought to the action and then held while the action runs. False when a step failed.
struct HeldRun
{
    std::unique_ptr<Opened> host;
    std::unique_ptr<WindowDriver> d;

    bool start(SecondWorkstation &other, const QString &held, bool whileOpening, const std::function<QWidget *()> &make,
               const std::function<void(WindowDriver &)> &prepare, const std::function<void(WindowDriver &)> &during)
    {
        if (whileOpening) {
            host = std::make_unique<Opened>(new QWidget);
            if (!other.hold(held, true))
                return notHeld();
            d = std::make_unique<WindowDriver>(openInOneAction(*host, make));
            return true;
        }
        host = std::make_unique<Opened>(make());
        d = std::make_unique<WindowDriver>(host->w);
        prepare(*d);
        if (QTest::currentTestFailed())
            return false;
        fxtest::endAction();
        scriptedDialogs().clear();
        if (!other.hold(held, true))
            return notHeld();
        userAction([&] { during(*d); });
        return true;
    }
    static bool notHeld()
    {
        QTest::qFail("the other workstation could not hold the table", __FILE__, __LINE__);
        return false;
    }
};

// The rows of a table, each as its columns joined, sorted: what a set holds.
QStringList rowsOf(const QString &sql)
{
    const RecordSet rs = RecordSet::query(dataConnection(), sql);
    if (!rs.ok())
        return {QStringLiteral("<error: ") + rs.errorText() + QLatin1Char('>')};
    QStringList out;
    for (int r = 0; r < rs.count(); ++r) {
        QStringList cells;
        for (int c = 0; c < rs.columnCount(); ++c)
            cells << rs.value(r, c).toString().trimmed();
        out << cells.join(QLatin1Char('|'));
    }
    out.sort();
    return out;
}

QString shown()
{
    return scriptedDialogs().messages().join(QLatin1Char('|'));
}

// Messages, each saying the data is in use.
bool toldBusy()
{
    const QStringList m = scriptedDialogs().messages();
    return !m.isEmpty() && std::all_of(m.begin(), m.end(), [](const QString &t) { return t.contains(kBusy); });
}

// Exactly one message, and it says the data is in use.
bool toldBusyOnce()
{
    const QStringList m = scriptedDialogs().messages();
    return m.size() == 1 && m.first().contains(kBusy);
}

// Entering the edit tab puts the focus in the name box, which asks before a rename.
void openEditTab(WindowDriver &d)
{
    scriptedDialogs().answers.enqueue(MsgResult::No);
    d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("单位编辑"));
}

// A set one of the company window's saves replaces (delete the record's rows, insert the ticked
// ones), the table the other workstation holds and when, and the edit saved afterwards.
struct SetCase
{
    QString set;  // the query of the whole set, compared before and after
    QString held; // held by the other workstation (reads too) during `during`
    bool whileOpening = false; // held while the window opens; else while `during` runs
    std::function<void(WindowDriver &)> prepare; // before `during`, or after the release when opening
    std::function<void(WindowDriver &)> during;
    std::function<void(WindowDriver &)> edit; // after the release: the edit, then 保存
    QString edited;                           // a count(*) condition: the edit was stored
};

enum class Set { NaturesOnOpen, NaturesOnRowChange, BusinessOnRowChange };

SetCase setCase(Set s)
{
    const QString natures = QStringLiteral("SELECT CompanyID, TypeID FROM companytype");
    const QString business = QStringLiteral("SELECT PeopleID, BusinessID FROM peoplebusiness");
    auto editCompany = [](WindowDriver &d) {
        d.type(QStringLiteral("txtRemark"), QStringLiteral("revised"));
        d.clickToolbar(QStringLiteral("save"));
    };
    auto editPerson = [](WindowDriver &d) {
        d.type(QStringLiteral("txtDuty"), QStringLiteral("manager"));
        d.clickToolbar(QStringLiteral("save"));
    };
    switch (s) {
    case Set::NaturesOnOpen:
        // Held while the window opens; after the release (and a refresh) the company's natures.
        return {natures, QStringLiteral("Company"), true,
                [](WindowDriver &d) {
                    QVERIFY(d.clickRow(QStringLiteral("gridList"), C3));
                    openEditTab(d);
                },
                {}, editCompany,
                QStringLiteral("Company WHERE CompanyID = '0000000003' AND Remark = 'revised'")};
    case Set::NaturesOnRowChange:
        // The next company shown on the edit tab while its natures are held.
        return {natures, QStringLiteral("companytype"), false,
                [](WindowDriver &d) {
                    QVERIFY(d.clickRow(QStringLiteral("gridList"), C1));
                    openEditTab(d);
                },
                [](WindowDriver &d) { d.clickToolbar(QStringLiteral("MoveNext")); }, editCompany,
                QStringLiteral("Company WHERE CompanyID = '0000000002' AND Remark = 'revised'")};
    case Set::BusinessOnRowChange:
        // Another person of the company shown while the business natures are held.
        return {business, QStringLiteral("peoplebusiness"), false,
                [](WindowDriver &d) {
                    QVERIFY(d.clickRow(QStringLiteral("gridList"), C1));
                    d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("人员管理"));
                    d.click(QStringLiteral("cmdBusiness"));
                },
                [](WindowDriver &d) { QVERIFY(d.clickRow(QStringLiteral("gridDetail"), QStringLiteral("0000000012"))); },
                editPerson, QStringLiteral("people WHERE PeopleID = '0000000012' AND Duty = 'manager'")};
    }
    return {};
}

int count(const QString &where)
{
    return afx::count(QStringLiteral("SELECT count(*) FROM ") + where);
}

const QString kNotAllRead = QStringLiteral("窗口中的数据没有全部读出，请刷新后再试。");

// The refusal of an action on what a failed read left, or nothing at all; never the old
// failure's words.
bool refusedOrQuiet()
{
    const QStringList m = scriptedDialogs().messages();
    return m.isEmpty() || (m.size() == 1 && m.first().contains(kNotAllRead) && !m.first().contains(kBusy));
}

// The values of a grid's column, row by row.
QStringList columnOf(WindowDriver &d, const QString &grid, const QString &caption)
{
    QStringList out;
    for (int r = 0; r < d.rowCount(grid); ++r)
        out << d.cell(grid, r, caption);
    return out;
}

// A read of a record's rows failed while another workstation held their table: after the
// release, the window's save and delete on what it shows.
struct StaleCase
{
    std::function<QWidget *()> make;
    bool whileOpening = false; // held while the window opens; else while `during` runs
    std::function<void(WindowDriver &)> prepare; // before the hold
    QString held;
    std::function<void(WindowDriver &)> during;
    // Whether the window shows a row of a record other than the one it shows: after the
    // failed read, and again after the action.
    std::function<bool(WindowDriver &)> showsOther;
    std::function<void(WindowDriver &)> after; // after the release, before the action (its own actions)
    std::function<void(WindowDriver &)> act;   // one action: the save or the delete
    QString rows;                              // the stored rows the action must leave as they were
};

enum class Stale { ActivitySaved, ActivityDeleted, VenueSaved, PersonDeleted, NaturesAfterPeopleRefresh };

StaleCase staleCase(Stale s)
{
    const QString participant3 = C3 + afx::F;
    // The activity tab lists the participant's activities only.
    auto otherActivity = [participant3](WindowDriver &d) {
        for (const QString &p : columnOf(d, QStringLiteral("gridActive"), QStringLiteral("参展单位代码")))
            if (p != participant3)
                return true;
        return false;
    };
    auto participantWithActivities = [](WindowDriver &d) {
        d.clickCell(QStringLiteral("gridList"), 0, QStringLiteral("参展单位"));
        d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("单位活动"));
        QCOMPARE(d.rowCount(QStringLiteral("gridActive")), 1);
    };
    // 下一条 on the activity tab moves to the next participant.
    auto otherParticipant = [](WindowDriver &d) { d.clickToolbar(QStringLiteral("MoveNext")); };
    const QString activities = QStringLiteral("SELECT CompanyActiveID, FairCompanyID, round(ShouldReceive, 4) FROM companyactive");
    const QString people = QStringLiteral("SELECT PeopleID, CompanyID FROM people");
    auto otherPeople = [](WindowDriver &d) {
        // Company 2's people are 0000000021 alone.
        for (const QString &p : columnOf(d, QStringLiteral("gridDetail"), QStringLiteral("人员代码")))
            if (p != QLatin1String("0000000021"))
                return true;
        return false;
    };
    auto none = [](WindowDriver &) { return false; };
    auto nothing = [](WindowDriver &) {};
    switch (s) {
    case Stale::ActivitySaved:
    case Stale::ActivityDeleted:
        // Another participant chosen while its people are held: the activity tab must not go
        // on listing the first participant's activity under the second one's name.
        return {[] { return new frmCompanyActive; }, false, participantWithActivities, QStringLiteral("people"),
                otherParticipant, otherActivity, nothing,
                s == Stale::ActivitySaved
                    ? std::function<void(WindowDriver &)>([](WindowDriver &d) {
                          d.type(QStringLiteral("txtShouldReceive"), QStringLiteral("1500"));
                          d.clickToolbar(QStringLiteral("save"));
                      })
                    : std::function<void(WindowDriver &)>([](WindowDriver &d) {
                          // Asked only when an activity is shown.
                          if (d.rowCount(QStringLiteral("gridActive")) > 0)
                              scriptedDialogs().answers.enqueue(MsgResult::Yes);
                          d.clickToolbar(QStringLiteral("delete"));
                      }),
                activities};
    case Stale::VenueSaved:
        // The venues held while the window opens: a save keeps the fair's venue, and 刷新 reads
        // the venue list the opening could not.
        return {[] { return new frmFairdex; }, true, nothing, QStringLiteral("SceneInfo"), nothing,
                [](WindowDriver &d) { return d.find<QComboBox>(QStringLiteral("cboSceneID"))->count() > 0; },
                nothing,
                [](WindowDriver &d) {
                    d.type(QStringLiteral("txtRemark"), QStringLiteral("revised"));
                    d.clickToolbar(QStringLiteral("save"));
                },
                QStringLiteral("SELECT FairID, coalesce(SceneID, '') FROM FairInfo")};
    case Stale::PersonDeleted:
        // The next company shown on 人员管理 while the people are held: the first company's
        // people are no longer listed, and none of them can be deleted.
        return {[] { return new frmCompany; }, false,
                [](WindowDriver &d) {
                    QVERIFY(d.clickRow(QStringLiteral("gridList"), C1));
                    d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("人员管理"));
                    QCOMPARE(d.rowCount(QStringLiteral("gridDetail")), 3);
                },
                QStringLiteral("people"), [](WindowDriver &d) { d.clickToolbar(QStringLiteral("MoveNext")); }, otherPeople,
                nothing,
                [](WindowDriver &d) {
                    // Asked only when a person is listed.
                    if (d.rowCount(QStringLiteral("gridDetail")) > 0) {
                        d.clickCell(QStringLiteral("gridDetail"), d.rowCount(QStringLiteral("gridDetail")) - 1,
                                    QStringLiteral("人员代码"));
                        scriptedDialogs().answers.enqueue(MsgResult::Yes);
                    }
                    d.clickToolbar(QStringLiteral("delete"));
                },
                people};
    case Stale::NaturesAfterPeopleRefresh:
        // Opened while the natures' tree is held; after the release the edit tab, 刷新 on 人员管理,
        // back to the edit tab and 保存: the first company's natures stay as stored. (SQLite holds
        // the whole file: nothing was read, and there is no company to save.)
        return {[] { return new frmCompany; }, true, nothing, QStringLiteral("Type"), nothing, none,
                [](WindowDriver &d) {
                    const auto editTab = [&d] {
                        // The name box asks on entry when a company is shown.
                        if (d.rowCount(QStringLiteral("gridList")) > 0)
                            scriptedDialogs().answers.enqueue(MsgResult::No);
                        d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("单位编辑"));
                    };
                    editTab();
                    d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("人员管理"));
                    d.clickToolbar(QStringLiteral("refresh"));
                    editTab();
                },
                [](WindowDriver &d) {
                    if (d.rowCount(QStringLiteral("gridList")) > 0)
                        d.type(QStringLiteral("txtRemark"), QStringLiteral("revised"));
                    d.clickToolbar(QStringLiteral("save"));
                },
                QStringLiteral("SELECT CompanyID, TypeID FROM companytype")};
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Set)
Q_DECLARE_METATYPE(Stale)

class tst_readparts : public DbTestCase
{
    Q_OBJECT
    FakeWindowHost m_host;

private slots:
    void initTestCase() { setWindowHost(&m_host); }
    void init()
    {
        QVERIFY(freshDb(true));
        afx::base();
        afx::natures();
        QVERIFY(fxtest::runSql({
            QStringLiteral("INSERT INTO Area (AreaID, AreaName, isLeaf, AreaFullID) VALUES ('310000', '上海', TRUE, '310000')"),
            QStringLiteral("INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES ('01', '一级')"),
            QStringLiteral("UPDATE Company SET AreaID = '310000', CompanyClassID = '01'"),
            QStringLiteral("INSERT INTO peoplebusiness (PeopleID, BusinessID) VALUES ('0000000011', '01')"),
            QStringLiteral("INSERT INTO peoplebusiness (PeopleID, BusinessID) VALUES ('0000000012', '01')"),
            QStringLiteral("INSERT INTO peoplebusiness (PeopleID, BusinessID) VALUES ('0000000012', '02')"),
        }));
    }
    void cleanup()
    {
        fxtest::endAction();
        DbTestCase::cleanup();
    }

    // A set a save replaces, held by another workstation while the window reads it: the save
    // afterwards keeps the stored rows, by storing the set read again or by refusing with the
    // busy words.
    void unreadSetIsNeverWritten_data()
    {
        QTest::addColumn<Set>("set");
        QTest::newRow("company natures, window opened") << Set::NaturesOnOpen;
        QTest::newRow("company natures, next company") << Set::NaturesOnRowChange;
        QTest::newRow("business natures, next person") << Set::BusinessOnRowChange;
    }
    void unreadSetIsNeverWritten()
    {
        QFETCH(Set, set);
        const SetCase c = setCase(set);
        const QStringList before = rowsOf(c.set);
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        HeldRun run;
        if (!run.start(other, c.held, c.whileOpening, [] { return new frmCompany; }, c.prepare, c.during))
            return;
        WindowDriver *d = run.d.get();
        QVERIFY2(toldBusyOnce(), qPrintable(shown()));
        other.release();
        fxtest::endAction();
        scriptedDialogs().clear();
        // The list of a window that opened without it is read by a refresh.
        if (c.whileOpening) {
            userAction([&] { d->clickToolbar(QStringLiteral("refresh")); });
            QCOMPARE(shown(), QString());
            c.prepare(*d);
            if (QTest::currentTestFailed())
                return;
            fxtest::endAction();
            scriptedDialogs().clear();
        }
        userAction([&] { c.edit(*d); });
        if (QTest::currentTestFailed())
            return;
        const QString told = shown();
        if (told.isEmpty())
            QCOMPARE(count(c.edited), 1);
        else
            QVERIFY2(told.contains(kNotAllRead) && !told.contains(kBusy) && count(c.edited) == 0, qPrintable(told));
        QCOMPARE(rowsOf(c.set), before);
    }

    // A read of what belongs to the record shown fails under a real lock: the window shows
    // nothing of another record, and once the lock is gone its save or delete leaves the stored
    // rows as they were (or stores only what was typed), refusing with the words that say 刷新
    // helps, never with the old busy words.
    void nothingOfAnotherRecord_data()
    {
        QTest::addColumn<Stale>("fault");
        QTest::newRow("activity saved under another participant") << Stale::ActivitySaved;
        QTest::newRow("activity of another participant deleted") << Stale::ActivityDeleted;
        QTest::newRow("venue lost by a save") << Stale::VenueSaved;
        QTest::newRow("person of another company deleted") << Stale::PersonDeleted;
        QTest::newRow("natures deleted after the people's refresh") << Stale::NaturesAfterPeopleRefresh;
    }
    void nothingOfAnotherRecord()
    {
        QFETCH(Stale, fault);
        afx::participant(C1, afx::F);
        afx::participant(C3, afx::F);
        afx::activity(C1, afx::F, QStringLiteral("01"), QStringLiteral("1200"));
        // A person nothing keeps from being deleted.
        afx::person(C1, QStringLiteral("0000000013"), QStringLiteral("孙七"));
        QVERIFY(fxtest::runSql({QStringLiteral("INSERT INTO SceneInfo (SceneID, SceneName) VALUES ('0001', '一号馆')"),
                                QStringLiteral("UPDATE FairInfo SET SceneID = '0001'")}));
        const StaleCase c = staleCase(fault);
        const QStringList before = rowsOf(c.rows);
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        HeldRun run;
        if (!run.start(other, c.held, c.whileOpening, c.make, c.prepare, c.during))
            return;
        WindowDriver *d = run.d.get();
        // Told as busy (SQLite holds the whole file: a step the action leaves for later may
        // meet it too).
        QVERIFY2(toldBusy(), qPrintable(shown()));
        if (!c.whileOpening)
            QVERIFY(!c.showsOther(*d));
        other.release();
        fxtest::endAction();
        scriptedDialogs().clear();
        // The lock is gone: what the user does next, each step an action of its own.
        userAction([&] { c.after(*d); });
        if (QTest::currentTestFailed())
            return;
        fxtest::endAction();
        scriptedDialogs().clear();
        userAction([&] { c.act(*d); });
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(refusedOrQuiet(), qPrintable(shown()));
        QCOMPARE(rowsOf(c.rows), before);
        if (!c.whileOpening)
            QVERIFY(!c.showsOther(*d));
    }

    // After the failed open 刷新 reads what the opening could not, the venue list included: the
    // venue is shown by its name and a save stores the fair as it is.
    void venueReadAgainByRefresh()
    {
        QVERIFY(fxtest::runSql({QStringLiteral("INSERT INTO SceneInfo (SceneID, SceneName) VALUES ('0001', '一号馆')"),
                                QStringLiteral("UPDATE FairInfo SET SceneID = '0001'")}));
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        Opened host(new QWidget);
        QVERIFY(other.hold(QStringLiteral("SceneInfo"), true));
        QWidget *w = openInOneAction(host, [] { return static_cast<QWidget *>(new frmFairdex); });
        QVERIFY2(toldBusyOnce(), qPrintable(shown()));
        other.release();
        fxtest::endAction();
        scriptedDialogs().clear();
        WindowDriver d(w);
        // Every toolbar button a user needs after a failed read is there.
        QVERIFY(d.toolbarEnabled(QStringLiteral("refresh")) && d.toolbarEnabled(QStringLiteral("return")));
        userAction([&] { d.clickToolbar(QStringLiteral("refresh")); });
        QCOMPARE(shown(), QString());
        QCOMPARE(d.find<QComboBox>(QStringLiteral("cboSceneID"))->currentText(), QStringLiteral("一号馆"));
        fxtest::endAction();
        userAction([&] {
            d.type(QStringLiteral("txtRemark"), QStringLiteral("revised"));
            d.clickToolbar(QStringLiteral("save"));
        });
        QCOMPARE(shown(), QString());
        QCOMPARE(count(QStringLiteral("FairInfo WHERE SceneID = '0001' AND Remark = 'revised'")), 1);
    }

    // A window whose opening reads (its lists and its field dictionary) met the hold: the user
    // is told once, 刷新 and 返回 stay usable, and once the hold is gone 刷新 reads it all
    // without a word.
    void failedOpenLeavesRefresh_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("held");
        QTest::newRow("展会展品信息") << QStringLiteral("sample") << QStringLiteral("fairinfo");
        QTest::newRow("收费管理") << QStringLiteral("receipts") << QStringLiteral("operator");
    }
    void failedOpenLeavesRefresh()
    {
        QFETCH(QString, window);
        QFETCH(QString, held);
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        Opened host(new QWidget);
        QVERIFY(other.hold(held, true));
        QWidget *w = openInOneAction(host, [&window]() -> QWidget * {
            if (window == QLatin1String("sample"))
                return new frmSample;
            return new frmCharge;
        });
        QVERIFY2(toldBusyOnce(), qPrintable(shown()));
        WindowDriver d(w);
        QVERIFY(d.toolbarEnabled(QStringLiteral("refresh")));
        QVERIFY(d.toolbarEnabled(QStringLiteral("return")));
        other.release();
        fxtest::endAction();
        scriptedDialogs().clear();
        userAction([&] { d.clickToolbar(QStringLiteral("refresh")); });
        QCOMPARE(shown(), QString());
        // Nothing is left not read.
        QVERIFY(readstate::unread(w).isEmpty());
    }

    // The activity tab made while its lookups are held: after the release 刷新 reads them, and
    // the activity shows its type's name, the type box its choices.
    void activityTabLookupsReadAgain()
    {
        afx::participant(C1, afx::F);
        afx::activity(C1, afx::F, QStringLiteral("01"), QStringLiteral("1200"));
        Opened o(new frmCompanyActive);
        WindowDriver d(o.w);
        d.clickCell(QStringLiteral("gridList"), 0, QStringLiteral("参展单位"));
        fxtest::endAction();
        scriptedDialogs().clear();
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        QVERIFY(other.hold(QStringLiteral("ActiveClass"), true));
        userAction([&] { d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("单位活动")); });
        QVERIFY2(toldBusy(), qPrintable(shown()));
        other.release();
        fxtest::endAction();
        scriptedDialogs().clear();
        userAction([&] { d.clickToolbar(QStringLiteral("refresh")); });
        QCOMPARE(shown(), QString());
        QVERIFY(d.find<QComboBox>(QStringLiteral("cboActiveClassID"))->count() > 0);
        QCOMPARE(d.rowCount(QStringLiteral("gridActive")), 1);
        QCOMPARE(d.cell(QStringLiteral("gridActive"), 0, QStringLiteral("活动")), QStringLiteral("展位"));
    }

    // A first open that could not read: no count is shown for the list never read, and a good
    // refresh reads the list, the lookups of its level and region names, and the nature tree.
    void failedFirstOpenIsReadAgain()
    {
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        // The first read of the window.
        Opened host(new QWidget);
        QVERIFY(other.hold(QStringLiteral("CompanyClass"), true));
        QWidget *w = openInOneAction(host, new frmCompany);
        QVERIFY2(toldBusyOnce(), qPrintable(shown()));
        auto *count = fxtest::child<QLabel>(w, QStringLiteral("lblNo"));
        QVERIFY2(!count->text().contains(QRegularExpression(QStringLiteral("\\d"))), qPrintable(count->text()));
        other.release();
        fxtest::endAction();

        scriptedDialogs().clear();
        WindowDriver d(w);
        userAction([&] { d.clickToolbar(QStringLiteral("refresh")); });
        QCOMPARE(shown(), QString());
        QCOMPARE(count->text(), QStringLiteral("当前单位数:3"));
        QCOMPARE(d.cell(QStringLiteral("gridList"), 0, QStringLiteral("单位级别")), QStringLiteral("一级"));
        QCOMPARE(d.cell(QStringLiteral("gridList"), 0, QStringLiteral("地区代码")), QStringLiteral("上海"));
        QVERIFY(fxtest::child<QTreeWidget>(w, QStringLiteral("treeList"))->topLevelItemCount() > 0);
    }

    // 新增 in every window that proposes a code, the code's table held: told, no adding, and
    // once the table is free 新增 proposes a code.
    void newWithoutCode_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *w : {"company", "person", "operator", "fair", "sample", "invitation", "venue", "activity field"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void newWithoutCode()
    {
        QFETCH(QString, window);
        QWidget *w = nullptr;
        QString table, codeBox;
        std::function<void(WindowDriver &)> prepare = [](WindowDriver &) {};
        if (window == QLatin1String("company")) {
            w = new frmCompany, table = QStringLiteral("Company"), codeBox = QStringLiteral("txtCompanyID");
        } else if (window == QLatin1String("person")) {
            w = new frmCompany, table = QStringLiteral("people"), codeBox = QStringLiteral("txtPeopleID");
            prepare = [](WindowDriver &d) {
                QVERIFY(d.clickRow(QStringLiteral("gridList"), C1));
                d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("人员管理"));
            };
        } else if (window == QLatin1String("operator")) {
            w = new frmOperatorPurview, table = QStringLiteral("Operator"), codeBox = QStringLiteral("txtOperatorID");
        } else if (window == QLatin1String("fair")) {
            w = new frmFairdex, table = QStringLiteral("FairInfo"), codeBox = QStringLiteral("txtFairID");
        } else if (window == QLatin1String("sample")) {
            w = new frmSample, table = QStringLiteral("SampleInfo"), codeBox = QStringLiteral("txtSampleID");
        } else if (window == QLatin1String("invitation")) {
            w = new frmInvite, table = QStringLiteral("Invite"), codeBox = QStringLiteral("txtInviteID");
        } else if (window == QLatin1String("venue")) {
            w = new frmScene, table = QStringLiteral("SceneInfo"), codeBox = QStringLiteral("txtSceneID");
        } else {
            const FieldDefDescription f = frmActive::windowDescription();
            w = new FieldDefWindow(f), table = f.table, codeBox = QStringLiteral("txtFieldCode");
            prepare = [](WindowDriver &d) { d.choose(QStringLiteral("cboSelectClass"), QStringLiteral("展位")); };
        }
        Opened o(w);
        WindowDriver d(o.w);
        prepare(d);
        if (QTest::currentTestFailed())
            return;
        auto *rw = qobject_cast<RecordWindow *>(w);
        QVERIFY(rw);
        auto adding = [&] {
            auto *company = qobject_cast<frmCompany *>(w);
            return window == QLatin1String("person") ? company->isAddingPerson() : rw->isAdding();
        };
        auto *code = fxtest::child<QLineEdit>(w, codeBox);
        fxtest::endAction();
        scriptedDialogs().clear();

        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        QVERIFY(other.hold(table, true));
        userAction([&] { d.clickToolbar(QStringLiteral("new")); });
        QVERIFY2(toldBusyOnce(), qPrintable(shown()));
        QVERIFY(!adding());
        other.release();
        fxtest::endAction();

        scriptedDialogs().clear();
        userAction([&] { d.clickToolbar(QStringLiteral("new")); });
        QCOMPARE(shown(), QString());
        QVERIFY(adding());
        QVERIFY(!code->text().isEmpty());
    }

    // A tree the company window fills read while another workstation holds its table: the
    // region picker as 单位编辑 is entered, the nature tree as the window is activated again.
    // Told once; the tree shows nothing (never the nodes of the read before) and counts as not
    // read, so that 保存 writes nothing; after the release 刷新 reads it again and the save
    // stores the edit.
    void treesNotReadAreEmpty_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("onActivation"); // else on entering 单位编辑
        QTest::addColumn<QString>("tree");
        QTest::newRow("region picker") << QStringLiteral("Area") << false << QStringLiteral("cboAreaID");
        QTest::newRow("nature tree") << QStringLiteral("Type") << true << QStringLiteral("treeList");
    }
    void treesNotReadAreEmpty()
    {
        QFETCH(QString, held);
        QFETCH(bool, onActivation);
        QFETCH(QString, tree);
        Opened o(new frmCompany);
        WindowDriver d(o.w);
        QObject *filled = o.w->findChild<QObject *>(tree);
        QVERIFY(filled);
        QTreeWidget *nodes = tree == QLatin1String("cboAreaID") ? static_cast<TreeCombo *>(filled)->tree()
                                                                : static_cast<QTreeWidget *>(filled);
        QVERIFY(d.clickRow(QStringLiteral("gridList"), C3));
        if (onActivation)
            openEditTab(d);
        else
            d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("人员管理"));
        QVERIFY(nodes->topLevelItemCount() > 0);
        fxtest::endAction();
        scriptedDialogs().clear();
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        QVERIFY(other.hold(held, true));
        userAction([&] {
            if (onActivation)
                o.activate();
            else
                openEditTab(d);
        });
        // The question of the name box on entry aside.
        QStringList told;
        for (const ScriptedDialogs::Call &c : std::as_const(scriptedDialogs().calls))
            if (c.kind == QLatin1String("message") && c.buttons == MsgButtons::Ok)
                told << c.text;
        QVERIFY2(told.size() == 1 && told.first().contains(kBusy), qPrintable(told.join('|')));
        QCOMPARE(nodes->topLevelItemCount(), 0);
        QVERIFY(!readstate::isRead(filled));
        other.release();
        fxtest::endAction();
        scriptedDialogs().clear();

        // On SQLite the hold held the whole file: the window may have read nothing at all.
        if (d.rowCount(QStringLiteral("gridList")) > 0 && d.find<QTabWidget>(QStringLiteral("SSTab1"))->currentIndex() == 1) {
            userAction([&] {
                d.type(QStringLiteral("txtRemark"), QStringLiteral("revised"));
                d.clickToolbar(QStringLiteral("save"));
            });
            QVERIFY2(refusedOrQuiet(), qPrintable(shown()));
            QCOMPARE(count(QStringLiteral("Company WHERE Remark = 'revised'")), 0);
            scriptedDialogs().clear();
        }
        userAction([&] { d.clickToolbar(QStringLiteral("refresh")); });
        QCOMPARE(shown(), QString());
        QVERIFY(nodes->topLevelItemCount() > 0);
        QVERIFY(readstate::isRead(filled));
        QVERIFY(readstate::unread(o.w).isEmpty());
        if (d.find<QTabWidget>(QStringLiteral("SSTab1"))->currentIndex() != 1) {
            QVERIFY(d.clickRow(QStringLiteral("gridList"), C3));
            openEditTab(d);
            scriptedDialogs().calls.clear();
        }
        userAction([&] {
            d.type(QStringLiteral("txtRemark"), QStringLiteral("revised"));
            d.clickToolbar(QStringLiteral("save"));
        });
        QCOMPARE(shown(), QString());
        QCOMPARE(count(QStringLiteral("Company WHERE CompanyID = '0000000003' AND Remark = 'revised'")), 1);
        // The company's natures were shown again and stored as they were.
        QCOMPARE(rowsOf(QStringLiteral("SELECT TypeID FROM companytype WHERE CompanyID = '0000000003'")), (QStringList{QStringLiteral("0101"), QStringLiteral("02")}));
    }

    // The region names the list shows, renamed and then held by another workstation while the
    // window is activated again: told once, and the list shows the codes (never the names of
    // the read before); 刷新 after the release reads the names as they are now.
    void regionNamesNotReadShowCodes()
    {
        Opened o(new frmCompany);
        WindowDriver d(o.w);
        QCOMPARE(d.cell(QStringLiteral("gridList"), 0, QStringLiteral("地区代码")), QStringLiteral("上海"));
        fxtest::endAction();
        scriptedDialogs().clear();
        QVERIFY(fxtest::runSql({QStringLiteral("UPDATE Area SET AreaName = '沪' WHERE AreaID = '310000'")}));
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        QVERIFY(other.hold(QStringLiteral("Area"), true));
        userAction([&] { o.activate(); });
        QVERIFY2(toldBusyOnce(), qPrintable(shown()));
        for (int r = 0; r < d.rowCount(QStringLiteral("gridList")); ++r)
            QCOMPARE(d.cell(QStringLiteral("gridList"), r, QStringLiteral("地区代码")), QStringLiteral("310000"));
        QVERIFY(!readstate::unread(o.w).isEmpty());
        other.release();
        fxtest::endAction();
        scriptedDialogs().clear();
        userAction([&] { d.clickToolbar(QStringLiteral("refresh")); });
        QCOMPARE(shown(), QString());
        QCOMPARE(d.cell(QStringLiteral("gridList"), 0, QStringLiteral("地区代码")), QStringLiteral("沪"));
        QVERIFY(readstate::unread(o.w).isEmpty());
    }

    // The tests before a delete, one of their tables held: the busy words, no reason, nothing
    // deleted.
    void deleteTestUnread_data()
    {
        QTest::addColumn<bool>("person");
        QTest::addColumn<QString>("held");
        QTest::newRow("company") << false << QStringLiteral("Receive");
        QTest::newRow("person") << true << QStringLiteral("companyactive");
    }
    void deleteTestUnread()
    {
        QFETCH(bool, person);
        QFETCH(QString, held);
        Opened o(new frmCompany);
        WindowDriver d(o.w);
        // Company 3 and person 0000000021 are held by no row of any test.
        QVERIFY(d.clickRow(QStringLiteral("gridList"), person ? C2 : C3));
        if (person)
            d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("人员管理"));
        fxtest::endAction();
        scriptedDialogs().clear();
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        QVERIFY(other.hold(held, true));
        userAction([&] { d.clickToolbar(QStringLiteral("delete")); });
        QVERIFY2(toldBusyOnce() && !shown().contains(QStringLiteral("不能删除")), qPrintable(shown()));
        other.release();
        QCOMPARE(count(person ? QStringLiteral("people WHERE PeopleID = '0000000021'")
                              : QStringLiteral("Company WHERE CompanyID = '0000000003'")),
                 1);
    }
};

FX_TEST_MAIN(tst_readparts)
#include "tst_readparts.moc"
