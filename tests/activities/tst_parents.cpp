/*
 * Drives real editing windows to check that a record whose parent row is deleted by a concurrent
 * transaction is never stored. parentCases maps each "child|parent" key to a ParentCase; the part
 * after the bar names the table whose row parentDelete removes. parentDeletedElsewhere first seeds
 * the database, opens the window and enters the record. It then holds the delete open in a
 * HeldTransaction on another connection and triggers the write. Finally it requires one
 * stale-record warning, an unchanged child count, and no parent row left.
 */
#include "support/FakeWindowHost.h"
#include "support/FxTest.h"
#include "support/HeldTransaction.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"
#include "activities/ActivityFixture.h"
#include "receipts/ReceiptFixture.h"

#include "activities/frmCompanyActive.h"
#include "companies/frmCompany.h"
#include "core/Session.h"
#include "fairs/frmFairdex.h"
#include "invitations/frmInvite.h"
#include "invitations/frmSample.h"
#include "receipts/frmCharge.h"
#include "ui/EditableGrid.h"
#include "ui/RecordWindow.h"
#include "visitors/frmPersonal.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <functional>

// A record written under a row that another workstation deletes while the write runs: the
// participant under its fair or company, an activity under its participant or its confirmer, a
// detail line under its activity, a receipt under its company or fair, a receipt line under its
// receipt or activity, a sample, a letter or a visit under its company, person or fair, the
// letters sent to the chosen companies under the login fair, an organiser under its fair or
// company, and the registration of a company that answered a letter. The user enters the record
// with the mouse and the keyboard; the second workstation deletes the parent in a transaction it
// keeps open; the user clicks 保存 (the save waits for that workstation); the second workstation
// commits: nothing is written, and the user is told to refresh. Likewise a fair under the venue
// it names, a company under its level, region and natures, an activity under its type and a
// sample under its category. A check of the parent read
// before the write's lock would still see the parent there, and store the record under it.
namespace {

using afx::C1;
using afx::C3;
using afx::F;

// R1 is the receipt ID that rfx::receipt seeds for the receipt-line case and that parentDelete's
// last branch deletes. K1 is the activity ID parentDelete deletes for "companyactive".
const QString R1 = C1 + F + QStringLiteral("0001");
const QString K1 = C1 + F + QStringLiteral("01");

// One ParentCase value is inserted under several keys when the same input should fail against each
// of several parents. Only the key's parent part differs between them.
struct ParentCase
{
    // Seeds the database and makes the window (shown in an MDI area).
    std::function<QWidget *()> open;
    // What the user enters, up to the click on 保存.
    std::function<void(WindowDriver &)> enter;
    // How many stored rows the child's table holds of what the user entered.
    std::function<int()> stored;
    // The company the record is entered for.
    QString company = C1;
    // The user's click that writes (保存 when none).
    std::function<void(WindowDriver &)> write = {};
};

// FillList is called before the window is returned, so its lists are already filled when the test
// starts entering data.
QWidget *companyActive()
{
    auto *w = new frmCompanyActive;
    w->FillList();
    return w;
}

// 新增 on a grid, which makes the pending row to fill.
int newGridRow(WindowDriver &d, const QString &grid)
{
    d.clickToolbar(QStringLiteral("新增"));
    const int row = d.find<EditableGrid>(grid)->pendingNewRow();
    if (row < 0)
        QTest::qFail("no new row", __FILE__, __LINE__);
    return row;
}

// Types into a text box over what it holds.
void typeInto(WindowDriver &d, const QString &box, const QString &text)
{
    d.mouseClick(box);
    d.press(Qt::Key_A, Qt::ControlModifier);
    d.press(Qt::Key_Backspace);
    d.typeText(text);
}

QMap<QString, ParentCase> parentCases()
{
    QMap<QString, ParentCase> cases;
    // Enters company C3 as a new participant while C1 is already seeded. The count is limited to
    // C3, and the company field is C3, so that parentDelete("company") deletes the company being
    // added.
    const ParentCase participant{[] {
                                     afx::base();
                                     afx::participant(C1, F);
                                     return companyActive();
                                 },
                                 [](WindowDriver &d) {
                                     d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("参展单位"));
                                     const int row = newGridRow(d, QStringLiteral("gridList"));
                                     d.chooseInCell(QStringLiteral("gridList"), row, QStringLiteral("参展单位"), QStringLiteral("丙_50%公司"));
                                 },
                                 [] { return afx::count(QStringLiteral("SELECT count(*) FROM faircompany WHERE CompanyID = ?"), {C3}); },
                                 C3};
    // The same input is tested against deleting the fair and against deleting the company.
    cases.insert(QStringLiteral("participant|fairinfo"), participant);
    cases.insert(QStringLiteral("participant|company"), participant);

    const ParentCase activity{[] {
                                  afx::base();
                                  afx::participant(C1, F);
                                  return companyActive();
                              },
                              [](WindowDriver &d) {
                                  d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("单位活动"));
                                  d.clickToolbar(QStringLiteral("新增"));
                                  // The type list drops for the new activity.
                                  if (QWidget *popup = QApplication::activePopupWidget())
                                      QTest::keyClick(popup, Qt::Key_Escape);
                                  d.choose(QStringLiteral("cboActiveClassID"), QStringLiteral("展位"));
                                  typeInto(d, QStringLiteral("txtShouldReceive"), QStringLiteral("700"));
                              },
                              [] { return afx::count(QStringLiteral("SELECT count(*) FROM companyactive")); }};
    cases.insert(QStringLiteral("company activity|faircompany"), activity);
    cases.insert(QStringLiteral("company activity|activeclass"), activity);

    cases.insert(QStringLiteral("detail line|companyactive"),
                 {[] {
                      afx::base();
                      afx::participant(C1, F);
                      afx::resource(QStringLiteral("01"), F, QStringLiteral("A1"), QStringLiteral("标准展位"), 5, QStringLiteral("100"));
                      afx::activity(C1, F, QStringLiteral("01"), QStringLiteral("100"));
                      return companyActive();
                  },
                  [](WindowDriver &d) {
                      d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("活动明细"));
                      const int row = newGridRow(d, QStringLiteral("gridDetail"));
                      d.chooseInCell(QStringLiteral("gridDetail"), row, QStringLiteral("资源代码"), QStringLiteral("A1"));
                  },
                  [] { return afx::count(QStringLiteral("SELECT count(*) FROM TableA01")); }});

    const ParentCase receipt{[] {
                                 rfx::fair();
                                 return static_cast<QWidget *>(new frmCharge);
                             },
                             [](WindowDriver &d) {
                                 d.clickToolbar(QStringLiteral("新增"));
                                 d.choose(QStringLiteral("cboCompanyID"), QStringLiteral("甲公司"));
                             },
                             [] { return afx::count(QStringLiteral("SELECT count(*) FROM Receive")); }};
    cases.insert(QStringLiteral("receipt|company"), receipt);
    cases.insert(QStringLiteral("receipt|fairinfo"), receipt);

    const ParentCase receiptLine{[] {
                                     rfx::fair();
                                     // The receipt must exist before the window opens. For
                                     // "Receive" parentDelete deletes it by R1; for
                                     // "companyactive" it deletes K1 instead.
                                     rfx::receipt(R1);
                                     return static_cast<QWidget *>(new frmCharge);
                                 },
                                 [](WindowDriver &d) {
                                     d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("收款单明细"));
                                     const int row = newGridRow(d, QStringLiteral("gridDetail"));
                                     d.chooseInCell(QStringLiteral("gridDetail"), row, QStringLiteral("活动"), QStringLiteral("展位"));
                                     // The amount cell is opened for editing by a double-click,
                                     // and the typed text goes into that editor.
                                     d.doubleClickCell(QStringLiteral("gridDetail"), row, QStringLiteral("实收金额"));
                                     d.typeText(QStringLiteral("10"));
                                 },
                                 [] { return afx::count(QStringLiteral("SELECT count(*) FROM receivedetail")); }};
    cases.insert(QStringLiteral("receipt line|Receive"), receiptLine);
    cases.insert(QStringLiteral("receipt line|companyactive"), receiptLine);

    const ParentCase sample{[] {
                                afx::base();
                                // Category ID 000001 is the one parentDelete removes for
                                // "sampleclass".
                                afx::run(QStringLiteral("INSERT INTO SampleClass (SampleClassID, SampleClassName, SampleClassFullName, "
                                                        "isLeaf, SampleClassFullID) VALUES ('000001', '电子', '电子', TRUE, '000001')"));
                                return static_cast<QWidget *>(new frmSample);
                            },
                            [](WindowDriver &d) {
                                // The company is picked before 新增, so the new sample is made under
                                // it.
                                d.choose(QStringLiteral("cboCompany"), QStringLiteral("甲公司"));
                                d.clickToolbar(QStringLiteral("新增"));
                                typeInto(d, QStringLiteral("txtSampleName"), QStringLiteral("新展品"));
                                d.choose(QStringLiteral("cboSampleClassID"), QStringLiteral("电子"));
                            },
                            [] { return afx::count(QStringLiteral("SELECT count(*) FROM SampleInfo")); }};
    cases.insert(QStringLiteral("sample|company"), sample);
    cases.insert(QStringLiteral("sample|fairinfo"), sample);
    cases.insert(QStringLiteral("sample|sampleclass"), sample);

    const ParentCase letter{[] {
                                afx::base();
                                return static_cast<QWidget *>(new frmInvite);
                            },
                            [](WindowDriver &d) {
                                d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("邀请函"));
                                d.clickToolbar(QStringLiteral("新增"));
                                // The company box drops its list on the focus; the name typed is
                                // looked up by Enter.
                                if (QWidget *popup = QApplication::activePopupWidget())
                                    QTest::keyClick(popup, Qt::Key_Escape);
                                d.press(Qt::Key_A, Qt::ControlModifier);
                                d.press(Qt::Key_Backspace);
                                d.typeText(QStringLiteral("甲公司"));
                                d.press(Qt::Key_Return);
                                // The lookup by Enter can open a list again, which would take the
                                // click meant for cboPeopleID.
                                if (QWidget *popup = QApplication::activePopupWidget())
                                    QTest::keyClick(popup, Qt::Key_Escape);
                                d.choose(QStringLiteral("cboPeopleID"), QStringLiteral("张三"));
                            },
                            [] { return afx::count(QStringLiteral("SELECT count(*) FROM Invite")); }};
    cases.insert(QStringLiteral("letter|company"), letter);
    cases.insert(QStringLiteral("letter|people"), letter);
    cases.insert(QStringLiteral("letter|fairinfo"), letter);

    const ParentCase visit{[] {
                               afx::base();
                               return static_cast<QWidget *>(new frmPersonal);
                           },
                           [](WindowDriver &d) {
                               d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("个人参观"));
                               const int row = newGridRow(d, QStringLiteral("grid"));
                               d.chooseInCell(QStringLiteral("grid"), row, QStringLiteral("人员"), QStringLiteral("张三"));
                               d.doubleClickCell(QStringLiteral("grid"), row, QStringLiteral("价格"));
                               d.typeText(QStringLiteral("50"));
                           },
                           [] { return afx::count(QStringLiteral("SELECT count(*) FROM personal")); }};
    cases.insert(QStringLiteral("visit|people"), visit);
    cases.insert(QStringLiteral("visit|fairinfo"), visit);

    // The same activity with the person who confirmed it.
    ParentCase confirmed = activity;
    // Captures a copy of the activity's own enter, so the new function runs the activity input
    // first and then picks the confirmer. Calling confirmed.enter from inside itself would
    // recurse.
    confirmed.enter = [enter = activity.enter](WindowDriver &d) {
        enter(d);
        d.choose(QStringLiteral("cboPeopleID"), QStringLiteral("张三"));
    };
    cases.insert(QStringLiteral("confirmed activity|people"), confirmed);

    const ParentCase letterBatch{[] {
                                     afx::base();
                                     // The two company IDs in temp3 are the companies the batch
                                     // sends letters to.
                                     afx::run(QStringLiteral("INSERT INTO temp3 (CompanyID) VALUES ('0000000001'), ('0000000002')"));
                                     return static_cast<QWidget *>(new frmInvite);
                                 },
                                 [](WindowDriver &d) { d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("筛选条件")); },
                                 [] { return afx::count(QStringLiteral("SELECT count(*) FROM Invite")); },
                                 C1,
                                 [](WindowDriver &d) { d.mouseClick(QStringLiteral("cmdUpdate")); }};
    cases.insert(QStringLiteral("letter batch|fairinfo"), letterBatch);

    const ParentCase organiser{[] {
                                   afx::base();
                                   return static_cast<QWidget *>(new frmFairdex);
                               },
                               [](WindowDriver &d) {
                                   d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("组办信息"));
                                   const int row = newGridRow(d, QStringLiteral("gridDetail"));
                                   d.chooseInCell(QStringLiteral("gridDetail"), row, QStringLiteral("单位"), QStringLiteral("甲公司"));
                               },
                               [] { return afx::count(QStringLiteral("SELECT count(*) FROM manageinfo")); }};
    cases.insert(QStringLiteral("organiser|fairinfo"), organiser);
    cases.insert(QStringLiteral("organiser|company"), organiser);

    cases.insert(QStringLiteral("letter answered, company registered|company"),
                 {[] {
                      afx::base();
                      afx::run(QStringLiteral("INSERT INTO Invite (InviteID, CompanyID, PeopleID, FairID) "
                                              "VALUES ('0000000001', '0000000001', '0000000011', '0001')"));
                      return static_cast<QWidget *>(new frmInvite);
                  },
                  [](WindowDriver &d) {
                      d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("邀请函"));
                      // QVERIFY returns from this lambda only; parentDeletedElsewhere then stops
                      // on currentTestFailed.
                      QVERIFY(d.clickRow(QStringLiteral("gridList"), QStringLiteral("0000000001")));
                  },
                  // The registration, and the reply that goes with it.
                  [] {
                      return afx::count(QStringLiteral("SELECT count(*) FROM faircompany"))
                           + afx::count(QStringLiteral("SELECT count(*) FROM Invite WHERE IsJoin IS NOT NULL"));
                  },
                  C1,
                  [](WindowDriver &d) { d.mouseClick(QStringLiteral("cmdJoin")); }});

    // A fair under the venue it names.
    cases.insert(QStringLiteral("fair|sceneinfo"),
                 {[] {
                      afx::base();
                      // Venue 0001 is the row parentDelete removes for "sceneinfo"; stored counts
                      // fairs naming it.
                      afx::run(QStringLiteral("INSERT INTO SceneInfo (SceneID, SceneName) VALUES ('0001', '国展')"));
                      return static_cast<QWidget *>(new frmFairdex);
                  },
                  [](WindowDriver &d) { d.choose(QStringLiteral("cboSceneID"), QStringLiteral("国展")); },
                  [] { return afx::count(QStringLiteral("SELECT count(*) FROM FairInfo WHERE SceneID = '0001'")); }});

    // A company under its level, its region and the natures ticked for it: chosen now (the
    // stored company had none), as a code written back unchanged is no new reference.
    const ParentCase company{[] {
                                 afx::run(QStringLiteral("INSERT INTO Area (AreaID, AreaName, AreaFullName, isLeaf, AreaFullID) "
                                                         "VALUES ('110000', '北京', '北京', TRUE, '110000')"));
                                 afx::run(QStringLiteral("INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES ('01', '一级')"));
                                 afx::run(QStringLiteral("INSERT INTO Type (TypeID, TypeName, BottomType) VALUES ('01', '机械', TRUE)"));
                                 afx::run(QStringLiteral("INSERT INTO Company (CompanyID, CompanyName, AreaID, CompanyClassID, isactive) "
                                                         "VALUES (?, '甲公司', NULL, NULL, '1')"),
                                          {C1});
                                 afx::run(QStringLiteral("INSERT INTO companytype (CompanyID, TypeID) VALUES (?, '01')"), {C1});
                                 fxtest::signInToSpringFair();
                                 return static_cast<QWidget *>(new frmCompany);
                             },
                             [](WindowDriver &d) {
                                 d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("单位编辑"));
                                 typeInto(d, QStringLiteral("txtRemark"), QStringLiteral("改过"));
                                 d.choose(QStringLiteral("cboCompanyClassID"), QStringLiteral("一级"));
                                 d.choose(QStringLiteral("cboAreaID"), QStringLiteral("北京"));
                             },
                             [] { return afx::count(QStringLiteral("SELECT count(*) FROM Company WHERE Remark = '改过'")); }};
    cases.insert(QStringLiteral("company|area"), company);
    cases.insert(QStringLiteral("company|companyclass"), company);
    cases.insert(QStringLiteral("company|type"), company);
    return cases;
}

// The parent row of each table as the cases above refer to it.
SqlStatement parentDelete(const QString &table, const QString &company)
{
    // The table name is pasted into the statement, and the WHERE clause is later reused by
    // parentDeletedElsewhere to check that the row is gone.
    const QString sql = QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ");
    if (table == QLatin1String("fairinfo"))
        return {sql + QStringLiteral("FairID = ?"), {F}};
    if (table == QLatin1String("company"))
        return {sql + QStringLiteral("CompanyID = ?"), {company}};
    if (table == QLatin1String("people"))
        return {sql + QStringLiteral("PeopleID = ?"), {QStringLiteral("0000000011")}};
    if (table == QLatin1String("faircompany"))
        return {sql + QStringLiteral("FairCompanyID = ?"), {C1 + F}};
    if (table == QLatin1String("companyactive"))
        return {sql + QStringLiteral("CompanyActiveID = ?"), {K1}};
    if (table == QLatin1String("sceneinfo"))
        return {sql + QStringLiteral("SceneID = ?"), {QStringLiteral("0001")}};
    if (table == QLatin1String("area"))
        return {sql + QStringLiteral("AreaID = ?"), {QStringLiteral("110000")}};
    if (table == QLatin1String("companyclass"))
        return {sql + QStringLiteral("CompanyClassID = ?"), {QStringLiteral("01")}};
    if (table == QLatin1String("activeclass"))
        return {sql + QStringLiteral("ActiveClassID = ?"), {QStringLiteral("01")}};
    if (table == QLatin1String("sampleclass"))
        return {sql + QStringLiteral("SampleClassID = ?"), {QStringLiteral("000001")}};
    if (table == QLatin1String("type"))
        return {sql + QStringLiteral("TypeID = ?"), {QStringLiteral("01")}};
    // Every table not named above falls through to the receipt by R1; among the keys that is only
    // "Receive".
    return {sql + QStringLiteral("ReceiveID = ?"), {R1}};
}

} // namespace

class tst_parents : public DbTestCase
{
    Q_OBJECT
    FakeWindowHost m_host;

private slots:
    // Windows open against a fake host rather than a real main window.
    void initTestCase() { setWindowHost(&m_host); }
    void init() { QVERIFY(freshDb(true)); }
    // Clearing the scripted dialogs matters: parentDeletedElsewhere requires an empty message list
    // before each write.
    void cleanup()
    {
        FxTestCase::cleanup();
        m_db.reset();
        scriptedDialogs().clear();
    }

    void parentDeletedElsewhere_data()
    {
        QTest::addColumn<QString>("child");
        QTest::addColumn<QString>("parent");
        const QMap<QString, ParentCase> cases = parentCases();
        for (auto c = cases.cbegin(); c != cases.cend(); ++c)
            QTest::addRow("%s", qPrintable(QString(c.key()).replace(QLatin1Char('|'), QStringLiteral(" under ")))) << c.key()
                                                                                                                 << c.key().section(QLatin1Char('|'), 1);
    }
    void parentDeletedElsewhere()
    {
        QFETCH(QString, child);
        QFETCH(QString, parent);
        // The case table is rebuilt for each row, so the lambdas share no state across rows.
        const ParentCase c = parentCases().value(child);
        QWidget *window = c.open();
        // Seeding helpers record failures without leaving open, so a failed seed stops the row
        // here.
        QVERIFY(!QTest::currentTestFailed());
        MdiWindow<QWidget> o(window);
        WindowDriver d(window);
        c.enter(d);
        QVERIFY(!QTest::currentTestFailed());
        // No dialog may appear while entering; the only one allowed comes from the write.
        QCOMPARE(scriptedDialogs().messages().join(QLatin1Char('|')), QString());
        // Read before the other connection starts, while its delete is not yet in progress.
        const int before = c.stored();

        // Another workstation deletes the parent and commits a while later, while the save runs.
        const SqlStatement removal = parentDelete(parent, c.company);
        HeldTransaction other(
            *m_db, [&](const QSqlDatabase &db) { return afx::run(removal.sql, removal.params, db); }, 1500);
        // The write must start only after the delete holds its locks. Otherwise the save could run
        // first and succeed under a parent still present.
        QVERIFY2(other.waitBegun(), qPrintable(other.why()));

        if (c.write)
            c.write(d);
        else
            d.clickToolbar(QStringLiteral("保存"));
        // Waits for the other connection to commit, so the save's outcome and the following reads
        // see the parent deleted.
        QVERIFY2(other.waitEnded(), qPrintable(other.why()));
        WindowDriver::expectMessage(RecordWindow::kStaleRecordText, QStringLiteral("提示"), MsgIcon::Warning);
        // Exactly one dialog: the stale-record warning, with no second message from the refused
        // write.
        QCOMPARE(scriptedDialogs().messages().size(), 1);
        QCOMPARE(c.stored(), before);
        // The parent is gone, and nothing hangs under it.
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM ") + parent + QStringLiteral(" WHERE ")
                                + removal.sql.section(QStringLiteral(" WHERE "), 1),
                            removal.params),
                 0);
    }
};

FX_TEST_MAIN(tst_parents)
#include "tst_parents.moc"
