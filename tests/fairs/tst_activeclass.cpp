/*
 * Checks the active-class definition form frmActiveClass against a test database: its layout and
 * grid captions, the code that "new" proposes, the name check on save, refusal to delete a class
 * that other tables still use, and a delete that leaves the class's generated tables in place.
 * Each test seeds ActiveClass through runSql, builds the form, and drives it by command name
 * through runCommand. It then compares what scriptedDialogs() recorded with what the database
 * holds, read through count. When a command will ask a question, the answer is queued on
 * scriptedDialogs before the command runs.
 */
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include "core/Connection.h"
#include "core/Sql.h"
#include "fairs/GeneratedTables.h"
#include "fairs/frmActiveClass.h"
#include "ui/GridModel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>

namespace {
using fxtest::runSql;

// Returns the first cell of the first row as an int, so it only suits single-value queries such as
// count(*).
int count(const QString &sql, const QVariantList &params = {})
{
    return RecordSet::query(dataConnection(), sql, params).value(0, 0).toInt();
}

} // namespace

class TestActiveClass : public DbTestCase
{
    Q_OBJECT

    static QLineEdit *box(QWidget *w, const char *name) { return w->findChild<QLineEdit *>(QLatin1String(name)); }

private slots:
    void layout()
    {
        frmActiveClass w;
        QCOMPARE(w.objectName(), QStringLiteral("frmActiveClass"));
        QCOMPARE(w.windowTitle(), QStringLiteral("活动类型定义"));
        QCOMPARE(w.grid()->property("caption").toString(), QStringLiteral("活动类型清单"));
        // The code box is disabled: codes come from the form's proposal and are not typed.
        QVERIFY(!box(&w, "txtActiveClassID")->isEnabled());
        QVERIFY(w.findChild<QCheckBox *>(QStringLiteral("chkLimited")));
        QVERIFY(w.findChild<QPlainTextEdit *>(QStringLiteral("txtRemark")));
        QCOMPARE(gridModel(w.grid())->captions(), (QStringList{"代码", "名称", "是否有限资源", "备注"}));
    }

    void codes_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("message");
        // With an empty table the first proposed code is "01", and saving it shows no dialog.
        QTest::newRow("empty") << QStringList{} << "01" << "";
        // With "99" taken, the proposal wraps round to "00", which is still free, so the save goes
        // through.
        QTest::newRow("after 99") << QStringList{"99"} << "00" << "";
        // With both "99" and "00" taken, "00" is still proposed; the save is then refused with the
        // duplicate-key message and nothing is stored.
        QTest::newRow("00 taken") << QStringList{"99", "00"} << "00" << "主键重复！";
    }
    void codes()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, proposed);
        QFETCH(QString, message);
        for (const QString &c : existing)
            QVERIFY(runSql(QStringLiteral("INSERT INTO ActiveClass (ActiveClassID, ActiveClassName) VALUES (?, ?)"), {c, QStringLiteral("类") + c}));
        frmActiveClass w;
        w.runCommand(QStringLiteral("new"));
        QCOMPARE(box(&w, "txtActiveClassID")->text(), proposed);
        box(&w, "txtActiveClassName")->setText(QStringLiteral("新类型"));
        w.runCommand(QStringLiteral("save"));
        if (message.isEmpty()) {
            // On failure, the recorded messages are printed joined by '|', so the output shows
            // which dialog was unexpected.
            QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
            QCOMPARE(count(QStringLiteral("SELECT count(*) FROM ActiveClass WHERE ActiveClassID = ?"), {proposed}), 1);
        } else {
            QCOMPARE(scriptedDialogs().messages(), QStringList{message});
            // After a refused save the form stays in adding mode and the table keeps only the
            // seeded rows.
            QVERIFY(w.isAdding());
            QCOMPARE(count(QStringLiteral("SELECT count(*) FROM ActiveClass")), existing.size());
        }
    }

    void namesAndValues()
    {
        QVERIFY(runSql(QStringLiteral("INSERT INTO ActiveClass (ActiveClassID, ActiveClassName) VALUES ('01', '展位'), ('02', '广告')")));
        frmActiveClass w;
        // A name that exists is refused when adding.
        w.runCommand(QStringLiteral("new"));
        box(&w, "txtActiveClassName")->setText(QStringLiteral("展位"));
        w.runCommand(QStringLiteral("save"));
        // Exactly one dialog: the duplicate name is reported once, as an Information box.
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("活动类型名称不可重复，或数据中出现不可识别的字符！"));
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Information);
        QCOMPARE(scriptedDialogs().last().title, QString()); // the program's title
        // Still only the two seeded rows: the refused save inserted nothing.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM ActiveClass")), 2);
        // A quote is stored as typed; the flag as a flag, shown as a check box.
        box(&w, "txtActiveClassName")->setText(QStringLiteral("O'Neil's 酒会"));
        w.findChild<QCheckBox *>(QStringLiteral("chkLimited"))->setChecked(true);
        w.findChild<QPlainTextEdit *>(QStringLiteral("txtRemark"))->setPlainText(QStringLiteral("第一行\n第二行"));
        // Clears the first save's message so the check below sees only what the second save shows.
        scriptedDialogs().clear();
        w.runCommand(QStringLiteral("save"));
        QVERIFY(scriptedDialogs().calls.isEmpty());
        // The second save gets code "03", the next one after the seeded "01" and "02".
        const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT ActiveClassName, Limited, Remark FROM ActiveClass WHERE ActiveClassID = '03'"));
        QCOMPARE(rs.text(0, QStringLiteral("ActiveClassName")), QStringLiteral("O'Neil's 酒会"));
        // Limited is read back through flagValue, so the test does not depend on how the database
        // stores a flag.
        QVERIFY(flagValue(rs.value(0, QStringLiteral("Limited"))));
        QCOMPARE(rs.text(0, QStringLiteral("Remark")), QStringLiteral("第一行\n第二行"));
        GridModel *m = gridModel(w.grid());
        QVERIFY(m->isCheckColumn(m->columnOf(QStringLiteral("是否有限资源"))));
        // Renaming to another type's name is accepted.
        setGridCurrentRow(w.grid(), 1);
        box(&w, "txtActiveClassName")->setText(QStringLiteral("展位"));
        w.runCommand(QStringLiteral("save"));
        QVERIFY(scriptedDialogs().calls.isEmpty());
        // Both rows now carry the same name.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM ActiveClass WHERE ActiveClassName = '展位'")), 2);
    }

    void deleteRefusals_data()
    {
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QString>("message");
        QTest::newRow("activity field") << QStringList{"ActiveDef"} << "已有活动定义、不能删除!";
        QTest::newRow("resource field") << QStringList{"Resource"} << "已有资源定义、不能删除!";
        QTest::newRow("company activity") << QStringList{"companyactive"} << "已有单位活动、不能删除!";
        // The links are inserted in reverse order, yet the message lists them in a fixed order, so
        // the order of the reasons does not depend on which rows exist first.
        QTest::newRow("all") << QStringList{"companyactive", "Resource", "ActiveDef"}
                             << "已有活动定义、已有资源定义、已有单位活动、不能删除!";
    }
    void deleteRefusals()
    {
        QFETCH(QStringList, links);
        QFETCH(QString, message);
        QVERIFY(runSql(QStringLiteral("INSERT INTO ActiveClass (ActiveClassID, ActiveClassName) VALUES ('01', '展位')")));
        // companyactive takes its own key and class code; ActiveDef and Resource share a column
        // layout, so one statement with the table name spliced in serves both.
        for (const QString &t : links) {
            if (t == QLatin1String("companyactive"))
                QVERIFY(runSql(QStringLiteral("INSERT INTO companyactive (CompanyActiveID, ActiveClassID) VALUES ('0000000001000101', '01')")));
            else
                QVERIFY(runSql(QStringLiteral("INSERT INTO ") + t + QStringLiteral(" (ActiveClassID, FieldCode, FieldName) VALUES ('01', '0001', 'x')")));
        }
        frmActiveClass w;
        // No answer is queued: the refusal comes before any confirmation question, so the recorded
        // messages hold only the refusal.
        w.runCommand(QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{message});
        // The refusal's title has a trailing space, and the comparison keeps it.
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示 "));
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM ActiveClass")), 1);
    }

    void deleteLeavesGeneratedTables()
    {
        QVERIFY(runSql(QStringLiteral("INSERT INTO ActiveClass (ActiveClassID, ActiveClassName) VALUES ('01', '展位'), ('02', '广告')")));
        // Generated tables of both kinds exist for "02" before its class is deleted.
        QVERIFY(GeneratedTables::generate(dataConnection(), GeneratedTables::Kind::Detail, QStringLiteral("02")).ok());
        QVERIFY(GeneratedTables::generate(dataConnection(), GeneratedTables::Kind::Resource, QStringLiteral("02")).ok());
        frmActiveClass w;
        // Selects row 1, type "02", so that it is the row that will be deleted.
        setGridCurrentRow(w.grid(), 1);
        // "new" and "delete" while adding change nothing.
        w.runCommand(QStringLiteral("new"));
        w.runCommand(QStringLiteral("delete"));
        QVERIFY(w.isAdding());
        QVERIFY(scriptedDialogs().calls.isEmpty());
        // Undo leaves adding mode and shows the selected row, "02", again.
        w.runCommand(QStringLiteral("undo"));
        QCOMPARE(box(&w, "txtActiveClassID")->text(), QStringLiteral("02"));
        // The Yes answer is queued for the delete confirmation that follows.
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        w.runCommand(QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{"真的要删除当前数据？"});
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM ActiveClass")), 1);
        // After the delete the form moves to the remaining row, "01".
        QCOMPARE(box(&w, "txtActiveClassID")->text(), QStringLiteral("01"));
        // Deleting the class does not drop its generated tables.
        QVERIFY(GeneratedTables::exists(dataConnection(), GeneratedTables::Kind::Detail, QStringLiteral("02")).exists);
        QVERIFY(GeneratedTables::exists(dataConnection(), GeneratedTables::Kind::Resource, QStringLiteral("02")).exists);
        // The freed code goes to the next new type, which finds the tables there.
        w.runCommand(QStringLiteral("new"));
        // The freed code "02" is proposed again.
        QCOMPARE(box(&w, "txtActiveClassID")->text(), QStringLiteral("02"));
    }
};

FX_TEST_MAIN(TestActiveClass)
#include "tst_activeclass.moc"
