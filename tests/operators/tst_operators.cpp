#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include "core/Connection.h"
#include "core/RightsCatalogue.h"
#include "core/Sql.h"
#include "operators/frmOperatorPurview.h"
#include "shell/MDIMain.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>

class TestOperators : public FxTestCase
{
    Q_OBJECT
    std::unique_ptr<TestDb> m_db;

    static void press(frmOperatorPurview &w, const QString &key) { w.Toolbar1_ButtonClick(w.toolbarButton(key)); }
    static RecordSet row(const QString &name)
    {
        return RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM Operator WHERE OperatorName = ?"), {name});
    }
    static void add(const QString &id, const QString &name)
    {
        QVERIFY(execSql(dataConnection(), QStringLiteral("INSERT INTO Operator (OperatorID, OperatorName) VALUES (?, ?)"),
                        {id, name}).ok);
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDb>();
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
        scriptedDialogs().clear();
    }
    void cleanup()
    {
        FxTestCase::cleanup();
        m_db.reset();
    }

    // The one catalogue agrees with the table's columns, the menus and the window's boxes.
    void catalogueAgrees()
    {
        const QList<RightEntry> &all = RightsCatalogue::entries();
        QCOMPARE(all.size(), 36);
        const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM Operator"));
        QVERIFY(rs.ok());
        MDIMain main;
        frmOperatorPurview w;
        for (const RightEntry &e : all) {
            QVERIFY2(rs.column(e.column) >= 0, qPrintable(e.column));
            auto *a = main.findChild<QAction *>(e.column);
            QVERIFY2(a, qPrintable(e.column));
            QCOMPARE(a->text(), e.menuCaption);
            auto *b = w.findChild<QCheckBox *>(e.boxName());
            QVERIFY2(b, qPrintable(e.boxName()));
            QCOMPARE(b->text(), e.boxCaption);
            QCOMPARE(b->isEnabled(), !e.fixedBox);
        }
        QCOMPARE(main.rightsMenuNames(), RightsCatalogue::columns());
    }

    // Only the administrator: nothing listed, undo and delete do nothing, save inserts.
    void onlyAdministrator()
    {
        frmOperatorPurview w;
        QCOMPARE(w.list()->count(), 0);
        press(w, QStringLiteral("undo"));
        press(w, QStringLiteral("delete"));
        QVERIFY(scriptedDialogs().calls.isEmpty());
        press(w, QStringLiteral("new"));
        QCOMPARE(w.codeBox()->text().size(), 2);
        QVERIFY(w.box(QStringLiteral("mnuSysPassword"))->isChecked());
        QVERIFY(!w.box(QStringLiteral("mnuSysUser"))->isChecked());
        w.codeBox()->setText(QStringLiteral("5'"));
        w.nameBox()->setText(QStringLiteral("O'Neil"));
        w.box(QStringLiteral("mnuInfo"))->setChecked(true);
        press(w, QStringLiteral("save"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        const RecordSet r = row(QStringLiteral("O'Neil"));
        QCOMPARE(r.count(), 1);
        QCOMPARE(r.text(0, QStringLiteral("OperatorID")), QStringLiteral("5'"));
        QVERIFY(flagValue(r.value(0, QStringLiteral("mnuSysPassword"))));
        QVERIFY(flagValue(r.value(0, QStringLiteral("mnuInfo"))));
        QVERIFY(!flagValue(r.value(0, QStringLiteral("mnuSysUser"))));
        QVERIFY(!flagValue(r.value(0, QStringLiteral("Isdirector"))));
        QVERIFY(r.value(0, QStringLiteral("Password")).isNull());
        QCOMPARE(w.list()->count(), 1);
        QVERIFY(!w.isAdding());
        QVERIFY(w.nameBox()->isReadOnly());
    }

    // Insert refusals, in order.
    void insertRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("duplicate") << "Ann" << "人员姓名不可重复！";
        QTest::newRow("administrator") << " 管理员 " << "人员姓名不可重复！";
        QTest::newRow("empty") << "" << "请输入人员姓名!";
    }
    void insertRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        add(QStringLiteral("02"), QStringLiteral("Ann"));
        frmOperatorPurview w;
        QCOMPARE(w.list()->count(), 1);
        press(w, QStringLiteral("new"));
        QCOMPARE(w.codeBox()->text(), QStringLiteral("03"));
        w.nameBox()->setText(name);
        const int before = RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM Operator")).count();
        press(w, QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{message});
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Information);
        QVERIFY(w.isAdding());
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM Operator")).count(), before);
    }

    // A code change saved twice hits the same row; a code in use is refused by the key.
    void recode()
    {
        add(QStringLiteral("02"), QStringLiteral("Ann"));
        add(QStringLiteral("03"), QStringLiteral("Bob"));
        frmOperatorPurview w;
        QCOMPARE(w.nameBox()->text(), QStringLiteral("Ann"));
        w.codeBox()->setText(QStringLiteral("07"));
        press(w, QStringLiteral("save"));
        w.box(QStringLiteral("mnuData"))->setChecked(true);
        press(w, QStringLiteral("save"));
        QVERIFY(scriptedDialogs().calls.isEmpty());
        QCOMPARE(row(QStringLiteral("Ann")).text(0, QStringLiteral("OperatorID")), QStringLiteral("07"));
        QVERIFY(flagValue(row(QStringLiteral("Ann")).value(0, QStringLiteral("mnuData"))));
        w.codeBox()->setText(QStringLiteral("03"));
        press(w, QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("错误")));
        QCOMPARE(w.rememberedCode(), QStringLiteral("07"));
        QCOMPARE(w.codeBox()->text(), QStringLiteral("03"));
    }

    // Delete: the entry above is chosen; the only entry leaves the edit area; Cancel keeps it.
    void deletes()
    {
        add(QStringLiteral("02"), QStringLiteral("Ann"));
        add(QStringLiteral("03"), QStringLiteral("Bob"));
        frmOperatorPurview w;
        scriptedDialogs().answers.enqueue(MsgResult::Cancel);
        press(w, QStringLiteral("delete"));
        QCOMPARE(w.list()->count(), 2);
        w.list()->setCurrentRow(1);
        QCOMPARE(w.nameBox()->text(), QStringLiteral("Bob"));
        scriptedDialogs().answers.enqueue(MsgResult::Ok);
        press(w, QStringLiteral("delete"));
        QCOMPARE(w.list()->count(), 1);
        QCOMPARE(w.nameBox()->text(), QStringLiteral("Ann"));
        scriptedDialogs().answers.enqueue(MsgResult::Ok);
        press(w, QStringLiteral("delete"));
        QCOMPARE(w.list()->count(), 0);
        QCOMPARE(w.nameBox()->text(), QStringLiteral("Ann"));
        QCOMPARE(row(QStringLiteral("Ann")).count(), 0);
        press(w, QStringLiteral("save"));
        QCOMPARE(row(QStringLiteral("Ann")).count(), 1);
        QCOMPARE(w.list()->count(), 1);
    }
};

FX_TEST_MAIN(TestOperators)
#include "tst_operators.moc"
