#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Sql.h"
#include "fairs/frmFairdex.h"
#include "ui/FieldBinding.h"
#include "ui/GridModel.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>

namespace {

const QDate kBusinessDate(2026, 3, 14);

QString fairCode(int n)
{
    return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

bool exec(const QString &sql, const QVariantList &params = {})
{
    const SqlResult r = execSql(dataConnection(), sql, params);
    if (!r.ok)
        qWarning() << sql << r.errorText();
    return r.ok;
}

void addFair(int n, const QString &name = {})
{
    QVERIFY(exec(QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES (?, ?)"),
                 {fairCode(n), name.isEmpty() ? QStringLiteral("展会%1").arg(n) : name}));
}

int count(const QString &sql, const QVariantList &params = {})
{
    return RecordSet::query(dataConnection(), sql, params).count();
}

// Makes the next statement of a kind on a table fail inside the database, on either engine.
void failOn(const QString &table, const QString &event)
{
    if (fxtest::isPostgres()) {
        QVERIFY(exec(QStringLiteral("CREATE FUNCTION fx_refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
                                    "'refused by test'; END $$ LANGUAGE plpgsql")));
        QVERIFY(exec(QStringLiteral("CREATE TRIGGER fx_refuse BEFORE ") + event + QStringLiteral(" ON ") + table
                     + QStringLiteral(" FOR EACH ROW EXECUTE FUNCTION fx_refuse()")));
    } else {
        QVERIFY(exec(QStringLiteral("CREATE TRIGGER fx_refuse BEFORE ") + event + QStringLiteral(" ON ") + table
                     + QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'refused by test'); END")));
    }
}

} // namespace

class TestFairdex : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDb> m_db;

    template <typename T = QWidget>
    static T *child(QWidget *w, const QString &name)
    {
        auto *c = w->findChild<T *>(name);
        if (!c)
            qFatal("no control %s", qPrintable(name));
        return c;
    }
    static QLineEdit *box(QWidget *w, const QString &name) { return child<QLineEdit>(w, name); }
    static void press(frmFairdex &w, const QString &key)
    {
        QAction *a = w.toolbarButton(key);
        QVERIFY2(a, qPrintable(key));
        a->trigger();
    }
    static GridModel *list(frmFairdex &w) { return gridModel(w.listGrid()); }
    static QStringList dates(frmFairdex &w)
    {
        QStringList out;
        for (const char *name : {"datFairDate", "datEndDate", "datSetBegin", "datSetEnd", "datCancelBegin",
                                 "datCancelEnd", "datPartyDate"})
            out << dateText(child<NullableDateEdit>(&w, QLatin1String(name))->value());
        return out;
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDb>();
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
        resetGlobals();
        gLoginDate = kBusinessDate;
        scriptedDialogs().clear();
    }
    void cleanup() { m_db.reset(); }

    void layoutAndList()
    {
        QVERIFY(exec(QStringLiteral("INSERT INTO SceneInfo (SceneID, SceneName) VALUES ('0001', '国展'), ('0002', '会展中心')")));
        QVERIFY(exec(QStringLiteral("INSERT INTO FairInfo (FairID, FairName, SceneID) VALUES ('0002', 'B', '0002'), ('0001', 'A', '0001')")));
        frmFairdex w;
        QCOMPARE(w.windowTitle(), QStringLiteral("展会信息管理"));
        auto *tabs = child<QTabWidget>(&w, QStringLiteral("SSTab1"));
        QCOMPARE(tabs->tabText(0), QStringLiteral("展会信息"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("组办信息"));
        QCOMPARE(w.listGrid()->property("caption").toString(), QStringLiteral("展会清单"));
        QStringList keys;
        for (QAction *a : child<QToolBar>(&w, QStringLiteral("Toolbar1"))->actions())
            if (!a->isSeparator())
                keys << a->objectName();
        QCOMPARE(keys.mid(0, 4), QStringList({"MoveFirst", "MovePrevious", "MoveNext", "MoveLast"}));
        QCOMPARE(w.toolbarButton(QStringLiteral("MoveLast"))->toolTip(), QStringLiteral("最后一条"));
        // The list in code order, code first and venue second; the first fair is shown.
        QCOMPARE(list(w)->rowCount(), 2);
        QCOMPARE(list(w)->captions().mid(0, 3), QStringList({"代码", "主场馆", "展会名称"}));
        QCOMPARE(box(&w, QStringLiteral("txtFairID"))->text(), QStringLiteral("0001"));
        auto *scene = child<QComboBox>(&w, QStringLiteral("cboSceneID"));
        QCOMPARE(scene->count(), 2);
        QCOMPARE(scene->currentText(), QStringLiteral("国展"));
        QVERIFY(box(&w, QStringLiteral("txtFairName"))->toolTip().startsWith(QStringLiteral("展会名称;非主键;")));
    }

    void newFair_data()
    {
        QTest::addColumn<int>("existing");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("empty table") << 0 << "0001";
        QTest::newRow("after 0012") << 12 << "0013";
    }
    void newFair()
    {
        QFETCH(int, existing);
        QFETCH(QString, proposed);
        for (int i = 1; i <= existing; ++i)
            addFair(i);
        frmFairdex w;
        press(w, QStringLiteral("new"));
        QVERIFY(w.isAdding());
        QLineEdit *code = box(&w, QStringLiteral("txtFairID"));
        QCOMPARE(code->text(), proposed);
        QCOMPARE(box(&w, QStringLiteral("txtFairName"))->text(), QString());
        QCOMPARE(dates(w), QStringList(7, dateText(kBusinessDate)));
        // A second "new" while adding proposes nothing again and keeps what was typed.
        box(&w, QStringLiteral("txtFairName"))->setText(QStringLiteral("typed"));
        child<NullableDateEdit>(&w, QStringLiteral("datEndDate"))->setValue(QDate(2026, 5, 1));
        exec(QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES ('0999', 'elsewhere')"));
        press(w, QStringLiteral("new"));
        QCOMPARE(code->text(), proposed);
        QCOMPARE(box(&w, QStringLiteral("txtFairName"))->text(), QStringLiteral("typed"));
        QCOMPARE(dates(w).at(1), QStringLiteral("2026-05-01"));
        QVERIFY(scriptedDialogs().calls.isEmpty());
    }

    void saveFair()
    {
        addFair(1, QStringLiteral("春季展"));
        addFair(2, QStringLiteral("秋季展"));
        frmFairdex w;
        QLineEdit *name = box(&w, QStringLiteral("txtFairName"));
        // A name another fair has is refused on insert.
        press(w, QStringLiteral("new"));
        name->setText(QStringLiteral("秋季展"));
        press(w, QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("展会姓名不可重复！或展会名称中出现不可识别的字符。"));
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Information);
        QCOMPARE(scriptedDialogs().last().title, QString()); // the program's title
        QVERIFY(w.isAdding());
        QCOMPARE(count(QStringLiteral("SELECT * FROM FairInfo")), 2);

        // Empty rents store 0, no venue stores '', a quote round-trips; the new fair is current.
        scriptedDialogs().clear();
        name->setText(QStringLiteral("O'Neil's 展"));
        box(&w, QStringLiteral("txtRemark"))->setText(QStringLiteral("it's"));
        press(w, QStringLiteral("save"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QVERIFY(!w.isAdding());
        const RecordSet rs = RecordSet::query(dataConnection(),
            QStringLiteral("SELECT FairName, Remark, innerrent, OuterRent, SceneID, FairDate, PartyDate FROM FairInfo WHERE FairID = '0003'"));
        QCOMPARE(rs.count(), 1);
        QCOMPARE(rs.text(0, QStringLiteral("FairName")), QStringLiteral("O'Neil's 展"));
        QCOMPARE(rs.text(0, QStringLiteral("Remark")), QStringLiteral("it's"));
        QCOMPARE(rs.value(0, QStringLiteral("innerrent")).toDouble(), 0.0);
        QVERIFY(!rs.value(0, QStringLiteral("innerrent")).isNull());
        QCOMPARE(rs.value(0, QStringLiteral("OuterRent")).toDouble(), 0.0);
        QCOMPARE(rs.value(0, QStringLiteral("SceneID")).toString(), QString(""));
        QVERIFY(!rs.value(0, QStringLiteral("SceneID")).isNull());
        QCOMPARE(dateValue(rs.value(0, QStringLiteral("PartyDate"))), kBusinessDate);
        QCOMPARE(list(w)->rowCount(), 3);
        QCOMPARE(gridCurrentRow(w.listGrid()), 2);
        QCOMPARE(w.currentFairID(), QStringLiteral("0003"));

        // Renaming a fair to another fair's name is stored.
        press(w, QStringLiteral("MoveFirst"));
        name->setText(QStringLiteral("秋季展"));
        box(&w, QStringLiteral("txtinnerrent"))->setText(QStringLiteral("1200.5"));
        press(w, QStringLiteral("save"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(count(QStringLiteral("SELECT * FROM FairInfo WHERE FairName = ?"), {QStringLiteral("秋季展")}), 2);
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT innerrent FROM FairInfo WHERE FairID = '0001'"))
                     .value(0, 0).toDouble(), 1200.5);
        QCOMPARE(list(w)->cellText(0, QStringLiteral("展会名称")), QStringLiteral("秋季展"));

        // An update of a fair deleted at another workstation is reported, not shown as stored.
        QVERIFY(exec(QStringLiteral("DELETE FROM FairInfo WHERE FairID = '0001'")));
        name->setText(QStringLiteral("gone"));
        press(w, QStringLiteral("save"));
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QCOMPARE(scriptedDialogs().last().text, RecordWindow::kStaleRecordText);
        QCOMPARE(count(QStringLiteral("SELECT * FROM FairInfo WHERE FairName = 'gone'")), 0);
    }

    void deleteFair_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("refusal");
        const QString invite = QStringLiteral("INSERT INTO Invite (InviteID, CompanyID, FairID) VALUES ('0000000001', '0000000001', '0001')");
        const QString organiser = QStringLiteral("INSERT INTO manageinfo (FairID, CompanyID) VALUES ('0001', '0000000001')");
        QTest::newRow("invitation") << QStringList{invite} << "已有邀请函信息、不能删除!";
        QTest::newRow("organiser") << QStringList{organiser} << "已有组办信息、不能删除!";
        QTest::newRow("receipt") << QStringList{"INSERT INTO Receive (ReceiveID, CompanyID, FairID) VALUES ('000000000100010001', '0000000001', '0001')"}
                                 << "已有收款单、不能删除!";
        QTest::newRow("visit") << QStringList{"INSERT INTO personal (FairID, PeopleID) VALUES ('0001', '0000000001')"}
                               << "已有人员参观信息、不能删除!";
        QTest::newRow("sample") << QStringList{"INSERT INTO SampleInfo (SampleID, CompanyID, FairID) VALUES ('0000000001', '0000000001', '0001')"}
                                << "已有展品信息、不能删除!";
        QTest::newRow("participant") << QStringList{"INSERT INTO faircompany (FairCompanyID, CompanyID, FairID) VALUES ('00000000010001', '0000000001', '0001')"}
                                     << "已有参展活动、不能删除!";
        QTest::newRow("invitation and organiser") << QStringList{organiser, invite}
                                                  << "已有邀请函信息、已有组办信息、不能删除!";
        QTest::newRow("another fair's rows") << QStringList{QString(organiser).replace("'0001'", "'0002'")} << QString();
    }
    void deleteFair()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, refusal);
        addFair(1);
        addFair(2);
        for (const QString &sql : rows)
            QVERIFY(exec(sql));
        frmFairdex w;
        QCOMPARE(w.currentFairID(), QStringLiteral("0001"));
        press(w, QStringLiteral("delete"));
        if (!refusal.isEmpty()) {
            QCOMPARE(scriptedDialogs().calls.size(), 1); // refused before any question
            QCOMPARE(scriptedDialogs().last().text, refusal);
            QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示 "));
            QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
            QCOMPARE(count(QStringLiteral("SELECT * FROM FairInfo")), 2);
            QCOMPARE(list(w)->rowCount(), 2);
            return;
        }
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("真的要删除当前数据？"));
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Question);
        QCOMPARE(count(QStringLiteral("SELECT * FROM FairInfo")), 1);
        QCOMPARE(list(w)->rowCount(), 1);
        QCOMPARE(box(&w, QStringLiteral("txtFairID"))->text(), QStringLiteral("0002"));
    }

    void deleteFairFailsOrIsDeclined()
    {
        for (int i = 1; i <= 3; ++i)
            addFair(i);
        frmFairdex w;
        // "No" keeps the fair.
        scriptedDialogs().answers.enqueue(MsgResult::No);
        press(w, QStringLiteral("delete"));
        QCOMPARE(count(QStringLiteral("SELECT * FROM FairInfo")), 3);
        // "delete" while a new fair is entered does nothing.
        press(w, QStringLiteral("new"));
        scriptedDialogs().clear();
        press(w, QStringLiteral("delete"));
        QVERIFY(scriptedDialogs().calls.isEmpty());
        QVERIFY(w.isAdding());
        press(w, QStringLiteral("undo"));
        QVERIFY(!w.isAdding());
        // The last fair deleted: the new last one is shown.
        press(w, QStringLiteral("MoveLast"));
        press(w, QStringLiteral("delete"));
        QCOMPARE(box(&w, QStringLiteral("txtFairID"))->text(), QStringLiteral("0002"));
        QCOMPARE(gridCurrentRow(w.listGrid()), 1);
        // A DELETE the database refuses shows error box 041 and keeps the row.
        failOn(QStringLiteral("FairInfo"), QStringLiteral("DELETE"));
        scriptedDialogs().clear();
        press(w, QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().calls.size(), 2);
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("错误"));
        QVERIFY2(scriptedDialogs().last().text.contains(QStringLiteral("错误提示：041")), qPrintable(scriptedDialogs().last().text));
        QVERIFY(scriptedDialogs().last().text.contains(QStringLiteral("refused by test")));
        QCOMPARE(list(w)->rowCount(), 2);
        QCOMPARE(count(QStringLiteral("SELECT * FROM FairInfo")), 2);
    }

    void movesUndoRefresh()
    {
        for (int i = 1; i <= 4; ++i)
            addFair(i);
        frmFairdex w;
        QLineEdit *code = box(&w, QStringLiteral("txtFairID"));
        QLineEdit *name = box(&w, QStringLiteral("txtFairName"));
        press(w, QStringLiteral("MoveNext"));
        press(w, QStringLiteral("MoveNext"));
        QCOMPARE(code->text(), QStringLiteral("0003"));
        press(w, QStringLiteral("MovePrevious"));
        QCOMPARE(code->text(), QStringLiteral("0002"));
        press(w, QStringLiteral("MoveLast"));
        press(w, QStringLiteral("MoveNext"));
        QCOMPARE(code->text(), QStringLiteral("0004"));
        // A move onto the row already current shows it again, ending a new fair.
        press(w, QStringLiteral("MoveFirst"));
        name->setText(QStringLiteral("typed"));
        press(w, QStringLiteral("MoveFirst"));
        QCOMPARE(name->text(), QStringLiteral("展会1"));
        press(w, QStringLiteral("new"));
        press(w, QStringLiteral("MoveFirst"));
        QVERIFY(!w.isAdding());
        QCOMPARE(code->text(), QStringLiteral("0001"));
        // Undo shows the current row again.
        press(w, QStringLiteral("MoveNext"));
        name->setText(QStringLiteral("typed"));
        press(w, QStringLiteral("undo"));
        QCOMPARE(name->text(), QStringLiteral("展会2"));
        // Refresh reads rows stored elsewhere and keeps the position.
        QVERIFY(exec(QStringLiteral("UPDATE FairInfo SET FairName = 'renamed' WHERE FairID = '0002'")));
        press(w, QStringLiteral("new"));
        press(w, QStringLiteral("refresh"));
        QVERIFY(!w.isAdding());
        QCOMPARE(gridCurrentRow(w.listGrid()), 1);
        QCOMPARE(name->text(), QStringLiteral("renamed"));
        // Refresh after the last rows went elsewhere: the new last row.
        press(w, QStringLiteral("MoveLast"));
        QVERIFY(exec(QStringLiteral("DELETE FROM FairInfo WHERE FairID > '0002'")));
        press(w, QStringLiteral("refresh"));
        QCOMPARE(code->text(), QStringLiteral("0002"));
    }

    void undoWithEmptyListKeepsAdding()
    {
        frmFairdex w;
        press(w, QStringLiteral("new"));
        press(w, QStringLiteral("undo"));
        QVERIFY(w.isAdding());
        QCOMPARE(box(&w, QStringLiteral("txtFairID"))->text(), QStringLiteral("0001"));
    }
};

FX_TEST_MAIN(TestFairdex)
#include "tst_fairdex.moc"
