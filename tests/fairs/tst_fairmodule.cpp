/*
 * Exercises the fair-resource copy dialog and the ResourceCopy routine behind it, against a
 * database rebuilt for every test. init reseeds two fairs, three types and the resources of fair
 * 0001 in the generated tables TableB01 and TableB02. cleanup deletes any dialog still open, so
 * the next open() builds a new one. The helpers drive the dialog by object name: choose fills both
 * fair combos, pick moves types to the right list with Command1, and runCopy chains them, sets the
 * numbering radio, clicks Command5 and waits for the dialog to close. Results are read back as
 * sorted resource codes per fair, and messages are captured through scriptedDialogs.
 */
#include "support/FxTest.h"
#include "support/HeldReads.h"
#include "support/HeldTransaction.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "core/Connection.h"
#include "core/Sql.h"
#include "fairs/GeneratedTables.h"
#include "fairs/ResourceCopy.h"
#include "fairs/frmFairModule.h"
#include "ui/Lists.h"
#include "ui/ReadParts.h"
#include "ui/RecordWindow.h"

#include <QComboBox>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>

namespace {
using fxtest::runSql;

// Shorthand for dataConnection, used by every query in this file.
QSqlDatabase db()
{
    return dataConnection();
}

// The table name is concatenated into the SQL and the fair is bound as a parameter. Sorting by
// ResourceID makes comparisons independent of insertion order, and a fair with no rows gives an
// empty list.
QStringList codes(const QString &table, const QString &fair)
{
    const RecordSet rs = RecordSet::query(db(), QStringLiteral("SELECT ResourceID FROM ") + table
                                                    + QStringLiteral(" WHERE FairID = ? ORDER BY ResourceID"),
                                          {fair});
    QStringList out;
    for (int r = 0; r < rs.count(); ++r)
        out << rs.value(r, 0).toString();
    return out;
}

// Keeps only the first two characters of each entry, which is the type code of texts such as "01
// 展位". Lists can then be compared by code alone, whatever the type names are.
QStringList items(QListWidget *l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text().left(2);
    return out;
}

} // namespace

// The dialog is a single shared instance reached through showInstance and instance, so the tests
// learn whether it closed by checking that instance() is null.
class TestFairModule : public DbTestCase
{
    Q_OBJECT

    // Fairs 0001 and 0002; type 01 with a text field and a number field, type 02 without fields,
    // type 03 without tables; fair 0001 offers A01, A02 of type 01 and B1 of type 02.
    void seed()
    {
        QVERIFY(runSql(QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES ('0001', '春季展'), ('0002', '秋季展')")));
        QVERIFY(runSql(QStringLiteral("INSERT INTO ActiveClass (ActiveClassID, ActiveClassName) VALUES ('01', '展位'), "
                                      "('02', '广告'), ('03', '酒会')")));
        QVERIFY(runSql(QStringLiteral("INSERT INTO Resource (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, AllowNull) "
                                      "VALUES ('01', '0001', '展馆号', '字符', 10, TRUE), ('01', '0002', '面积', '数字', 0, TRUE)")));
        // The tables are generated from the definitions before any rows go in. Type 01 gets the
        // columns Field0001 and Field0002, and type 03 gets no table, so copying 03 has nothing to
        // copy.
        QVERIFY(GeneratedTables::generate(db(), GeneratedTables::Kind::Resource, QStringLiteral("01")).ok());
        QVERIFY(GeneratedTables::generate(db(), GeneratedTables::Kind::Resource, QStringLiteral("02")).ok());
        // One statement serves both A01 and A02: MaxNo 2, Price given as the text '1200.5', and
        // Field0002 9. The name "it's" holds a quote, and the copies test checks that it reaches
        // the target unchanged.
        const QString ins = QStringLiteral("INSERT INTO TableB01 (FairID, ResourceID, ResourceName, MaxNo, Price, unit, Field0001, Field0002) "
                                           "VALUES ('0001', ?, ?, 2, '1200.5', '个', ?, 9)");
        QVERIFY(runSql(ins, {QStringLiteral("A01"), QStringLiteral("it's"), QStringLiteral("1号馆")}));
        QVERIFY(runSql(ins, {QStringLiteral("A02"), QStringLiteral("b"), QStringLiteral("2号馆")}));
        QVERIFY(runSql(QStringLiteral("INSERT INTO TableB02 (FairID, ResourceID, ResourceName, Price) VALUES ('0001', 'B1', '横幅', 10)")));
    }

    // showInstance returns the dialog already open when there is one, as
    // opensWithEveryTypeOnTheLeft checks.
    frmFairModule *open()
    {
        frmFairModule *w = frmFairModule::showInstance();
        return w;
    }
    // Source goes to cboFairID1 and target to cboFairID2. The refusals test passes empty codes
    // here as well.
    static void choose(frmFairModule *w, const QString &source, const QString &target)
    {
        setComboCode(w->findChild<QComboBox *>(QStringLiteral("cboFairID1")), source);
        setComboCode(w->findChild<QComboBox *>(QStringLiteral("cboFairID2")), target);
    }
    // QVERIFY in a void helper returns only from this helper on failure, so the calling test goes
    // on running after a missing button.
    static void click(frmFairModule *w, const QString &name)
    {
        auto *b = w->findChild<QPushButton *>(name);
        QVERIFY(b);
        b->click();
    }
    // Moves the types of these codes to the right, in this order.
    static void pick(frmFairModule *w, const QStringList &types)
    {
        for (const QString &t : types) {
            // The first entry whose text starts with the code becomes current. If none matches,
            // the previous current row stays and Command1 still fires.
            for (int i = 0; i < w->leftList()->count(); ++i)
                if (w->leftList()->item(i)->text().startsWith(t)) {
                    w->leftList()->setCurrentRow(i);
                    break;
                }
            // One click per code, so the right list receives the types in the order given.
            click(w, QStringLiteral("Command1"));
        }
    }
    // optAuto copies taken codes under a numbered suffix; optUndo leaves them out. QTRY_VERIFY
    // polls until the dialog is gone, so a refused copy makes the test fail there after its
    // timeout.
    void runCopy(const QStringList &types, bool autoNumber)
    {
        frmFairModule *w = open();
        choose(w, QStringLiteral("0001"), QStringLiteral("0002"));
        pick(w, types);
        w->findChild<QRadioButton *>(autoNumber ? QStringLiteral("optAuto") : QStringLiteral("optUndo"))->setChecked(true);
        click(w, QStringLiteral("Command5"));
        QTRY_VERIFY(!frmFairModule::instance()); // a finished copy closes the dialog
    }

private slots:
    void init()
    {
        // Every slot starts from the same seeded data.
        QVERIFY(freshDb());
        seed();
    }
    void cleanup()
    {
        // The base cleanup runs first; then any dialog left open is deleted before the database is
        // reset.
        FxTestCase::cleanup();
        if (frmFairModule *w = frmFairModule::instance())
            delete w;
        m_db.reset();
    }

    void opensWithEveryTypeOnTheLeft()
    {
        frmFairModule *w = open();
        QCOMPARE(w->windowTitle(), QStringLiteral("活动资源模板"));
        // All three types start on the left in code order, including 03, which has no table.
        QCOMPARE(items(w->leftList()), (QStringList{"01", "02", "03"}));
        QCOMPARE(w->leftList()->item(0)->text(), QStringLiteral("01 展位"));
        QVERIFY(w->findChild<QRadioButton *>(QStringLiteral("optAuto"))->isChecked());
        // A second opening brings back the same dialog as it was.
        pick(w, {QStringLiteral("02")});
        // Reopening while the dialog is open returns the same pointer and keeps the right list as
        // it was.
        QCOMPARE(frmFairModule::showInstance(), w);
        QCOMPARE(items(w->rightList()), QStringList{"02"});
        // Command6 closes the dialog without copying.
        click(w, QStringLiteral("Command6"));
        QTRY_VERIFY(!frmFairModule::instance());
    }

    void copies()
    {
        // Into an empty target: every resource with its own code and values.
        runCopy({QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")}, true);
        // A successful copy shows no dialog at all; on failure, the messages shown are printed.
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(codes(QStringLiteral("TableB01"), QStringLiteral("0002")), (QStringList{"A01", "A02"}));
        QCOMPARE(codes(QStringLiteral("TableB02"), QStringLiteral("0002")), QStringList{"B1"});
        // round(Price, 4) lets the price, inserted as text, be compared as the number 1200.5.
        const RecordSet a = RecordSet::query(db(), QStringLiteral("SELECT ResourceName, MaxNo, round(Price, 4), unit, Field0001, Field0002 "
                                                                  "FROM TableB01 WHERE FairID = '0002' AND ResourceID = 'A01'"));
        QCOMPARE(a.value(0, 0).toString(), QStringLiteral("it's"));
        QCOMPARE(a.value(0, 1).toDouble(), 2.0);
        QCOMPARE(a.value(0, 2).toDouble(), 1200.5);
        QCOMPARE(a.value(0, 3).toString(), QStringLiteral("个"));
        QCOMPARE(a.value(0, 4).toString(), QStringLiteral("1号馆"));
        QCOMPARE(a.value(0, 5).toDouble(), 9.0);

        // Again, leaving taken codes out: nothing more.
        runCopy({QStringLiteral("01")}, false);
        QCOMPARE(codes(QStringLiteral("TableB01"), QStringLiteral("0002")), (QStringList{"A01", "A02"}));
        // Again with numbering, twice: the suffix takes the next free number.
        runCopy({QStringLiteral("01")}, true);
        // Each numbered run adds, for each source code, the lowest free suffix. The first run adds
        // A01-Auto001 and A02-Auto001; the second finds 001 taken and adds 002.
        runCopy({QStringLiteral("01")}, true);
        QCOMPARE(codes(QStringLiteral("TableB01"), QStringLiteral("0002")),
                 (QStringList{"A01", "A01-Auto001", "A01-Auto002", "A02", "A02-Auto001", "A02-Auto002"}));
        // A numbered copy keeps the field values of its source: A02-Auto002 carries A02's "2号馆".
        QCOMPARE(RecordSet::query(db(), QStringLiteral("SELECT Field0001 FROM TableB01 WHERE ResourceID = 'A02-Auto002'")).value(0, 0).toString(),
                 QStringLiteral("2号馆"));
        // The source fair is untouched.
        QCOMPARE(codes(QStringLiteral("TableB01"), QStringLiteral("0001")), (QStringList{"A01", "A02"}));
    }

    void freeAutoCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        // Builds code-Auto001 up to code-Auto<to>, padded to three digits. rightJustified never
        // truncates, so 1000 stays "1000".
        const auto run = [](const QString &code, int from, int to) {
            QStringList out;
            for (int n = from; n <= to; ++n)
                out << code + QStringLiteral("-Auto") + QString::number(n).rightJustified(3, QLatin1Char('0'));
            return out;
        };
        QTest::newRow("none taken") << "A01" << QStringList{} << "A01-Auto001";
        QTest::newRow("first taken") << "A01" << QStringList{"A01", "A01-Auto001"} << "A01-Auto002";
        QTest::newRow("a gap") << "A01" << QStringList{"A01-Auto001", "A01-Auto003"} << "A01-Auto002";
        // Suffixes of other codes ("A0", "A011") and a two-digit suffix ("A01-Auto01") do not
        // count as taken, so 001 is still free.
        QTest::newRow("another code's suffix") << "A01" << QStringList{"A0-Auto001", "A011-Auto001", "A01-Auto01"}
                                               << "A01-Auto001";
        // With 1 to 9 taken, the next number, 10, is padded to "010".
        QTest::newRow("two digits") << "A01" << run("A01", 1, 9) << "A01-Auto010";
        QTest::newRow("three digits") << "A01" << run("A01", 1, 99) << "A01-Auto100";
        // With 1 to 999 taken, the answer is 1000 with no padding needed; the B row goes on to
        // 10010.
        QTest::newRow("past three digits") << "A01" << run("A01", 1, 999) << "A01-Auto1000";
        QTest::newRow("past four digits") << "B" << run("B", 1, 10009) << "B-Auto10010";
        // An empty code still gets a suffix, and "-Auto001" counts as taken for it.
        QTest::newRow("empty code") << "" << QStringList{"-Auto001"} << "-Auto002";
        // The code ends in a character outside the Basic Multilingual Plane (a surrogate pair),
        // and the suffix is still matched after it.
        QTest::newRow("wide characters") << "展位𠀀" << QStringList{"展位𠀀-Auto001"} << "展位𠀀-Auto002";
    }

    void freeAutoCode()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        // The taken list is passed as a set, so its order and duplicates do not matter.
        QCOMPARE(ResourceCopy::freeAutoCode(code, QSet<QString>(taken.cbegin(), taken.cend())), expected);
    }

    void typesAreCopiedInTheirOrderAndAFailedTypeIsReported()
    {
        QStringList shown;
        ResourceCopy::Request req;
        req.sourceFair = QStringLiteral("0001");
        req.targetFair = QStringLiteral("0002");
        req.types = {{QStringLiteral("02"), QStringLiteral("02 广告")}, {QStringLiteral("01"), QStringLiteral("01 展位")}};
        // Records each progress call as "percent text" so both order and values can be compared.
        const auto record = [&](int percent, const QString &text) { shown << QString::number(percent) + QLatin1Char(' ') + text; };
        ResourceCopy::Result r = ResourceCopy::copy(db(), req, record);
        // Types run in the request's order, 02 before 01, not in code order. The percents fit
        // position within the type over the type's row count: A02 is row 1 of 2 in type 01, giving
        // 50, while A01 and B1 are each row 0, giving 0.
        QCOMPARE(shown, (QStringList{"0 正在处理02 广告---B1", "0 正在处理01 展位---A01", "50 正在处理01 展位---A02"}));
        QVERIFY(r.failures.isEmpty());
        QCOMPARE(r.copied, 3);

        // A definition whose column the table lacks makes its type fail as a whole; the others go on.
        QVERIFY(runSql(QStringLiteral("INSERT INTO Resource (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, AllowNull) "
                                      "VALUES ('02', '0003', '颜色', '字符', 5, TRUE)")));
        // Removes B1's earlier copy from 0002, so type 02 has to be copied anew and meets the
        // missing column.
        QVERIFY(runSql(QStringLiteral("DELETE FROM TableB02 WHERE FairID = '0002'")));
        r = ResourceCopy::copy(db(), req, record);
        // One failure for type 02, while type 01 still copies its two resources.
        QCOMPARE(r.failures.size(), 1);
        QCOMPARE(r.copied, 2);
        // The failed type leaves no partial rows in the target.
        QVERIFY(codes(QStringLiteral("TableB02"), QStringLiteral("0002")).isEmpty());

        // Through the dialog the failure is told at the end, with the database's text.
        runCopy({QStringLiteral("02")}, true);
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("操作没有取得成功，可能的原因是：")));
        // The text is longer than its fixed prefix, so the database's own message follows the
        // prefix.
        QVERIFY(scriptedDialogs().last().text.size() > QStringLiteral("操作没有取得成功，可能的原因是：").size());
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("withType");
        QTest::addColumn<QString>("message");
        // The same-fair check comes first, so two empty codes count as equal and get the duplicate
        // message.
        QTest::newRow("same fair") << "0001" << "0001" << true << "源展会和目标展会不能重复！";
        QTest::newRow("neither") << "" << "" << true << "源展会和目标展会不能重复！";
        QTest::newRow("no target") << "0001" << "" << true << "请选择源展会和目标展会！";
        QTest::newRow("no source") << "" << "0002" << true << "请选择源展会和目标展会！";
        // Both fairs are set but the right list is empty.
        QTest::newRow("no type") << "0001" << "0002" << false << "请选择要复制的资源！";
    }
    void refusals()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, withType);
        QFETCH(QString, message);
        frmFairModule *w = open();
        choose(w, source, target);
        if (withType)
            pick(w, {QStringLiteral("01")});
        click(w, QStringLiteral("Command5"));
        // Each refusal shows exactly one warning titled 提示, leaves the dialog open and copies
        // nothing into 0002.
        QCOMPARE(scriptedDialogs().messages(), QStringList{message});
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
        QCOMPARE(frmFairModule::instance(), w); // stays open
        QVERIFY(codes(QStringLiteral("TableB01"), QStringLiteral("0002")).isEmpty());
    }

    // The types not read on opening (the fairs were): told once, the lists stay empty, the copy
    // is refused while they are not read and reads them again itself (the window has no 刷新),
    // offering them for the next try.
    void typesNotReadRefuseTheCopy()
    {
        // Arms a read fault with a lock error code that depends on the backend; 55P03 is
        // PostgreSQL's lock-not-available state.
        readfault::failInNextAction(3, fxtest::isPostgres() ? QStringLiteral("55P03") : QStringLiteral("5"));
        frmFairModule *w = nullptr;
        // Opening inside userAction groups the messages of that action, so toldBusyOnce can check
        // that the failed read is reported once.
        fxtest::userAction([&] { w = open(); });
        QVERIFY2(heldreads::toldBusyOnce(), qPrintable(heldreads::told()));
        QCOMPARE(w->leftList()->count(), 0);
        QVERIFY(!readstate::isRead(w->leftList()));
        // The fault is disarmed before the action ends, so later reads succeed.
        readfault::disarm();
        fxtest::endAction();
        scriptedDialogs().clear();

        choose(w, QStringLiteral("0001"), QStringLiteral("0002"));
        // Command5 with the types unread is refused with readAgainText and reads the list again,
        // and the dialog stays open.
        fxtest::userAction([&] { click(w, QStringLiteral("Command5")); });
        QCOMPARE(heldreads::told(), readAgainText());
        QCOMPARE(frmFairModule::instance(), w);
        fxtest::endAction();
        scriptedDialogs().clear();

        // The refused click has filled the left list, so the next try can pick type 02.
        QCOMPARE(items(w->leftList()), (QStringList{"01", "02", "03"}));
        pick(w, {QStringLiteral("02")});
        click(w, QStringLiteral("Command5"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(heldreads::told()));
        QTRY_VERIFY(!frmFairModule::instance());
        QCOMPARE(codes(QStringLiteral("TableB02"), QStringLiteral("0002")), QStringList{"B1"});
    }

    // Another workstation deletes the target fair while the copy starts: the copy waits for
    // it, then stores nothing under the fair that is gone, and says so once.
    void copyIntoAFairDeletedMeanwhile()
    {
        frmFairModule *w = open();
        choose(w, QStringLiteral("0001"), QStringLiteral("0002"));
        pick(w, {QStringLiteral("01"), QStringLiteral("02")});
        WindowDriver d(w);
        // A second connection runs the delete of fair 0002 in a transaction it keeps open for the
        // given time. The test waits until that transaction has begun before clicking.
        HeldTransaction other(*m_db, {QStringLiteral("DELETE FROM FairInfo WHERE FairID = '0002'")}, 1500);
        QVERIFY2(other.waitBegun(), qPrintable(other.why()));
        // The copy is started while the delete still holds the fair.
        d.mouseClick(QStringLiteral("Command5"));
        // The copy finishes only after the other transaction has ended; the message check below
        // relies on that.
        QVERIFY2(other.waitEnded(), qPrintable(other.why()));
        // Exactly one message, made of the stale-record text and a count of 0 copied resources;
        // neither table gains rows under 0002.
        QCOMPARE(scriptedDialogs().messages(),
                 QStringList{RecordWindow::kStaleRecordText + QStringLiteral("\n资源复制已停止，本次已复制 0 条资源。")});
        QVERIFY(codes(QStringLiteral("TableB01"), QStringLiteral("0002")).isEmpty());
        QVERIFY(codes(QStringLiteral("TableB02"), QStringLiteral("0002")).isEmpty());
    }

    void listMoves()
    {
        // Command1 moves the current left item right, Command2 moves the current right item back,
        // Command3 moves all to the right and Command4 moves all to the left.
        frmFairModule *w = open();
        QListWidget *left = w->leftList();
        QListWidget *right = w->rightList();
        // Nothing selected: ">" does nothing.
        left->clearSelection();
        left->setCurrentItem(nullptr);
        // No current item: Command1 moves nothing.
        click(w, QStringLiteral("Command1"));
        QVERIFY(right->count() == 0);
        left->setCurrentRow(2);
        click(w, QStringLiteral("Command1"));
        QCOMPARE(items(left), (QStringList{"01", "02"}));
        QCOMPARE(items(right), QStringList{"03"});
        QCOMPARE(left->currentRow(), 0); // the first item of each list is selected afterwards
        // A double-click moves as the arrow does.
        emit left->itemDoubleClicked(left->item(0));
        QCOMPARE(items(right), (QStringList{"03", "01"}));
        right->setCurrentRow(0);
        click(w, QStringLiteral("Command2"));
        // An item moved back is appended to the end of the left list, not returned to its old
        // place.
        QCOMPARE(items(left), (QStringList{"02", "03"})); // moved back to the end
        click(w, QStringLiteral("Command3"));
        QCOMPARE(items(right), (QStringList{"01", "02", "03"}));
        QCOMPARE(left->count(), 0);
        click(w, QStringLiteral("Command3")); // an empty left list: nothing
        QCOMPARE(right->count(), 3);
        click(w, QStringLiteral("Command4"));
        QCOMPARE(items(left), (QStringList{"01", "02", "03"}));

        // Drops: from the left onto the right moves; onto the list it came from does nothing.
        auto drop = [&](QListWidget *onto, QListWidget *from) {
            QMimeData mime;
            mime.setData(frmFairModule::dragMimeType(), from->objectName().toUtf8());
            QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(onto->viewport(), &enter);
            const bool accepted = enter.isAccepted();
            QDropEvent dropped(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(onto->viewport(), &dropped);
            return accepted;
        };
        left->setCurrentRow(1);
        // Dropping the left list onto itself is refused and moves nothing.
        QVERIFY(!drop(left, left));
        QCOMPARE(right->count(), 0);
        QVERIFY(drop(right, left));
        QCOMPARE(items(right), QStringList{"02"});
        right->setCurrentRow(0);
        // A drop from right to left appends the moved item at the end.
        QVERIFY(drop(left, right));
        QCOMPARE(items(left), (QStringList{"01", "03", "02"}));
    }
};

FX_TEST_MAIN(TestFairModule)
#include "tst_fairmodule.moc"
