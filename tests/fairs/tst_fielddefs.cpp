/*
 * Tests the two field-definition windows, frmActive and frmResource, through their common
 * FieldDefWindow base and the description each one gives: its definition table, its
 * generated-table kind and its delete question. Most tests run once per window through
 * windows_data. The helpers fill the form as a user does, with runCommand "new", typed values, a
 * data type picked with an emitted activated signal and runCommand "save". Results are checked
 * both in the database and in the grid model. Other tests cover the per-type table built with
 * cmdCreate, reads that fail under a held lock and are read again on activation, and the length
 * stored for each data type.
 */
#include "support/FxTest.h"
#include "support/HeldReads.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "core/Connection.h"
#include "core/Sql.h"
#include "fairs/FieldDefWindow.h"
#include "fairs/GeneratedTables.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {
using fxtest::runSql;

int count(const QString &sql, const QVariantList &params = {})
{
    // Reads the first column of the first row as an int; meant for count(*) queries.
    return RecordSet::query(dataConnection(), sql, params).value(0, 0).toInt();
}

bool hasColumn(const QString &table, const QString &column)
{
    // WHERE 1 = 0 returns no rows but still the column set, and column() >= 0 means the column
    // exists.
    return RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1 = 0")).column(column) >= 0;
}

std::unique_ptr<FieldDefWindow> makeWindow(const QString &name)
{
    // Any name other than frmActive gives frmResource.
    if (name == QLatin1String("frmActive"))
        return std::make_unique<frmActive>();
    return std::make_unique<frmResource>();
}

} // namespace

class TestFieldDefs : public DbTestCase
{
    Q_OBJECT

    static QLineEdit *box(QWidget *w, const char *name) { return w->findChild<QLineEdit *>(QLatin1String(name)); }
    static QComboBox *combo(QWidget *w, const char *name) { return w->findChild<QComboBox *>(QLatin1String(name)); }
    // Picks a data type as the user does.
    static void pickDataType(QWidget *w, const QString &type)
    {
        QComboBox *c = combo(w, "cboDataType");
        const int i = c->findText(type);
        // setCurrentIndex alone does not emit activated. Emitting it is what makes the window
        // react as to a user's choice, which lengthFollowsTheUsersChoiceOnly relies on.
        c->setCurrentIndex(i);
        emit c->activated(i);
    }
    // Adds a definition through the window: "new", the values, "save".
    static void addDefinition(FieldDefWindow &w, const QString &name, const QString &type, const QString &length = {})
    {
        w.runCommand(QStringLiteral("new"));
        box(&w, "txtFieldName")->setText(name);
        pickDataType(&w, type);
        // A null length, the default, leaves the box untouched. An empty but non-null string, such
        // as the "empty" row of storedLength, is typed in.
        if (!length.isNull())
            box(&w, "txtMaxLength")->setText(length);
        w.runCommand(QStringLiteral("save"));
    }

private slots:
    void init()
    {
        QVERIFY(freshDb());
        // Only the types are seeded; the definition tables start empty.
        QVERIFY(runSql(QStringLiteral("INSERT INTO ActiveClass (ActiveClassID, ActiveClassName) VALUES ('01', '展位'), ('02', '广告')")));
    }

    void windows_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("activity fields") << "frmActive";
        QTest::newRow("resource fields") << "frmResource";
    }

    // Codes run over every type of the table; the type of a new definition is the filter's.
    void fieldCodesRunOverAllTypes_data() { windows_data(); }
    void fieldCodesRunOverAllTypes()
    {
        QFETCH(QString, window);
        auto w = makeWindow(window);
        const QString table = w->description().table;
        // Twelve type-01 definitions with codes 0001 to 0012.
        for (int i = 1; i <= 12; ++i)
            QVERIFY(runSql(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, AllowNull) "
                                                                                     "VALUES ('01', ?, ?, '数字', 0, TRUE)"),
                           {QString::number(i).rightJustified(4, QLatin1Char('0')), QStringLiteral("f%1").arg(i)}));
        // Before a type is chosen the list is empty.
        QCOMPARE(gridModel(w->grid())->rowCount(), 0);
        // Choosing a type fills the grid with that type's definitions only.
        w->chooseType(QStringLiteral("01"));
        QCOMPARE(gridModel(w->grid())->rowCount(), 12);
        // The type column shows the type's name and keeps its code.
        const QModelIndex first = gridModel(w->grid())->index(0, 0);
        QCOMPARE(first.data(Qt::DisplayRole).toString(), QStringLiteral("展位"));
        // cell() returns the stored code, while DisplayRole shows the type's name.
        QCOMPARE(gridModel(w->grid())->cell(0, 0).toString(), QStringLiteral("01"));

        w->chooseType(QStringLiteral("02"));
        QCOMPARE(gridModel(w->grid())->rowCount(), 0);
        w->runCommand(QStringLiteral("new"));
        // Type 02 has no definitions, yet the new code is 0013, one past the highest code of any
        // type.
        QCOMPARE(box(w.get(), "txtFieldCode")->text(), QStringLiteral("0013"));
        QCOMPARE(comboCode(combo(w.get(), "cboActiveClassID")), QStringLiteral("02"));
        // A new definition takes the filter's type, with the type combo locked and AllowNull
        // checked.
        QVERIFY(!combo(w.get(), "cboActiveClassID")->isEnabled());
        QVERIFY(w->findChild<QCheckBox *>(QStringLiteral("chkAllowNull"))->isChecked());
        box(w.get(), "txtFieldName")->setText(QStringLiteral("展馆号"));
        pickDataType(w.get(), QStringLiteral("字符"));
        w->runCommand(QStringLiteral("save"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM ") + table + QStringLiteral(" WHERE FieldCode = '0013' AND ActiveClassID = '02'")), 1);
        QCOMPARE(gridModel(w->grid())->rowCount(), 1);
        QCOMPARE(gridModel(w->grid())->cellText(0, QStringLiteral("字段名")), QStringLiteral("展馆号"));
    }

    // The definitions of the type chosen, held while the list reads them: told once, the list
    // empty and not read, a save refused; the next activation reads the list with its type names,
    // and a save then stores.
    void heldListIsReadAgainOnActivation_data()
    {
        QTest::addColumn<QString>("window");
        // realLock picks between a lock held by the second workstation (rows named "held") and a
        // failure injected without one.
        QTest::addColumn<bool>("realLock");
        for (const char *w : {"frmActive", "frmResource"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, held").arg(w))) << w << true;
            QTest::newRow(qPrintable(QStringLiteral("%1, seam").arg(w))) << w << false;
        }
    }
    void heldListIsReadAgainOnActivation()
    {
        using namespace heldreads;
        QFETCH(QString, window);
        QFETCH(bool, realLock);
        std::unique_ptr<FieldDefWindow> made = makeWindow(window);
        const QString table = made->description().table;
        QVERIFY(runSql(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, AllowNull) "
                                                                                 "VALUES ('01', '0001', '面积', '数字', 0, TRUE)")));
        // made.release() passes ownership of the window to MdiWindow.
        MdiWindow<FieldDefWindow> o(made.release(), QSize(1000, 700));
        WindowDriver d(o.w);
        fxtest::endAction();
        // Drops whatever opening the window reported, so the checks below see only the failing
        // read.
        scriptedDialogs().clear();
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        QVERIFY(failNextReads(other, realLock, table));
        // Choosing the type reads its definitions; this read fails.
        fxtest::userAction([&] { d.choose(QStringLiteral("cboSelectClass"), QStringLiteral("展位")); });
        QVERIFY2(toldBusyOnce(), qPrintable(told()));
        QCOMPARE(gridModel(o.w->grid())->rowCount(), 0);
        QVERIFY(!readstate::unread(o.w).isEmpty());
        endFailure(other);
        fxtest::userAction([&] {
            d.type(QStringLiteral("txtFieldName"), QStringLiteral("展馆"));
            d.clickToolbar(QStringLiteral("save"));
        });
        // The save is refused with notAllReadText and stores nothing while the list is unread.
        QCOMPARE(told(), notAllReadText());
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM ") + table + QStringLiteral(" WHERE FieldName = '展馆'")), 0);
        fxtest::endAction();
        scriptedDialogs().clear();
        // Activating the window reads the list again, with no message, and shows the row with its
        // type name.
        fxtest::userAction([&] { o.activate(); });
        QCOMPARE(told(), QString());
        QVERIFY(readstate::unread(o.w).isEmpty());
        QCOMPARE(gridModel(o.w->grid())->rowCount(), 1);
        QCOMPARE(gridModel(o.w->grid())->index(0, 0).data(Qt::DisplayRole).toString(), QStringLiteral("展位"));
        fxtest::userAction([&] {
            d.type(QStringLiteral("txtFieldName"), QStringLiteral("展馆"));
            d.clickToolbar(QStringLiteral("save"));
        });
        QCOMPARE(told(), QString());
        // The save now edits the shown row 0001 instead of adding one.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM ") + table + QStringLiteral(" WHERE FieldCode = '0001' AND FieldName = '展馆'")), 1);
    }

    void storedLength_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        // For 字符, an empty, zero or non-numeric length stores 50.
        QTest::newRow("empty") << "字符" << "" << 50;
        QTest::newRow("zero") << "字符" << "0" << 50;
        QTest::newRow("letters") << "字符" << "abc" << 50;
        // A fraction is cut to its whole part: 10.5 stores 10.
        QTest::newRow("fraction") << "字符" << "10.5" << 10;
        QTest::newRow("whole") << "字符" << "12" << 12;
        // Date and number types store 0 whatever is typed.
        QTest::newRow("date") << "日期" << "20" << 0;
        QTest::newRow("number") << "数字" << "7" << 0;
    }
    void storedLength()
    {
        QFETCH(QString, type);
        QFETCH(QString, typed);
        QFETCH(int, stored);
        frmResource w;
        w.chooseType(QStringLiteral("01"));
        addDefinition(w, QStringLiteral("字段"), type, typed);
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        // The single Resource row holds the stored length, and the grid shows the same number.
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT MaxLength FROM Resource")).value(0, 0).toInt(), stored);
        QCOMPARE(gridModel(w.grid())->cellText(0, QStringLiteral("长度")), QString::number(stored));
    }

    void lengthFollowsTheUsersChoiceOnly()
    {
        QVERIFY(runSql(QStringLiteral("INSERT INTO Resource (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, AllowNull) "
                                      "VALUES ('01', '0001', '展馆号', '字符', 20, TRUE)")));
        frmResource w;
        w.chooseType(QStringLiteral("01"));
        // Showing the stored definition keeps its length.
        QCOMPARE(box(&w, "txtMaxLength")->text(), QStringLiteral("20"));
        QCOMPARE(combo(&w, "cboDataType")->currentText(), QStringLiteral("字符"));
        // Choosing a type in the list sets it.
        pickDataType(&w, QStringLiteral("数字"));
        // Picking 数字 clears the length, and picking 字符 sets the default 50.
        QCOMPARE(box(&w, "txtMaxLength")->text(), QString());
        pickDataType(&w, QStringLiteral("字符"));
        QCOMPARE(box(&w, "txtMaxLength")->text(), QStringLiteral("50"));
        // Undo brings back the stored 20.
        w.runCommand(QStringLiteral("undo"));
        QCOMPARE(box(&w, "txtMaxLength")->text(), QStringLiteral("20"));
    }

    // The window's side of the generated tables: its messages, and a row and its column going together.
    void generatedTableThroughTheWindow_data() { windows_data(); }
    void generatedTableThroughTheWindow()
    {
        QFETCH(QString, window);
        auto w = makeWindow(window);
        const FieldDefDescription &d = w->description();
        const QString table = GeneratedTables::tableName(d.kind, QStringLiteral("01"));
        auto *create = w->findChild<QPushButton *>(QStringLiteral("cmdCreate"));

        // cmdCreate with no type chosen shows a warning and builds nothing.
        create->click();
        QCOMPARE(scriptedDialogs().messages(), QStringList{"请先选择一个活动类型！"});
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
        scriptedDialogs().clear();

        w->chooseType(QStringLiteral("01"));
        addDefinition(*w, QStringLiteral("颜色"), QStringLiteral("字符"), QStringLiteral("5"));
        // A definition added at another workstation after the list was read gets its column too.
        const QString other = uniqueConnectionName(QStringLiteral("other"));
        QVERIFY(openNamedConnection(other, m_db->connectString()));
        QVERIFY(execSql(QSqlDatabase::database(other),
                        QStringLiteral("INSERT INTO ") + d.table + QStringLiteral(" (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, AllowNull) "
                                                                       "VALUES ('01', '0009', '面积', '数字', 0, FALSE)")));
        dropConnection(other);
        create->click();
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QVERIFY(hasColumn(table, QStringLiteral("Field0001")));
        QVERIFY(hasColumn(table, QStringLiteral("Field0009")));
        // Only a refresh shows 0009 in the grid.
        w->runCommand(QStringLiteral("refresh"));
        QCOMPARE(gridModel(w->grid())->rowCount(), 2);

        // Any change of a definition is refused while the table exists.
        setGridCurrentRow(w->grid(), 0);
        box(w.get(), "txtFieldName")->setText(QStringLiteral("新名称"));
        w->runCommand(QStringLiteral("save"));
        // Once the table exists, a save of an edited definition is refused with this message and
        // the name is kept.
        QCOMPARE(scriptedDialogs().messages(), QStringList{"该表已经存在，不能进行更改，除非先删除该字段"});
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM ") + d.table + QStringLiteral(" WHERE FieldName = '新名称'")), 0);
        scriptedDialogs().clear();

        // A new definition gets its column at once; a deleted one takes its column away.
        addDefinition(*w, QStringLiteral("日期"), QStringLiteral("日期"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join('|')));
        QVERIFY(hasColumn(table, QStringLiteral("Field0010")));
        QCOMPARE(gridModel(w->grid())->rowCount(), 3);
        QCOMPARE(gridCurrentRow(w->grid()), 2);
        // Answers Yes to the delete question, which must be the description's deleteQuestion.
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
        w->runCommand(QStringLiteral("delete"));
        QCOMPARE(scriptedDialogs().last().text, d.deleteQuestion);
        // Deleting drops the column Field0010 too, and the current row moves up to index 1.
        QVERIFY(!hasColumn(table, QStringLiteral("Field0010")));
        QCOMPARE(gridModel(w->grid())->rowCount(), 2);
        QCOMPARE(gridCurrentRow(w->grid()), 1);
        scriptedDialogs().clear();

        // A table with rows is not made again.
        const QString row = d.kind == GeneratedTables::Kind::Detail
            ? QStringLiteral("INSERT INTO TableA01 (ActiveDetailID, ResourceID, Field0009) VALUES ('00000000010001010001', 'A01', 1)")
            : QStringLiteral("INSERT INTO TableB01 (FairID, ResourceID, ResourceName, Field0009) VALUES ('0001', 'A01', 'a', 1)");
        QVERIFY(runSql(row));
        create->click();
        // With data in the table, cmdCreate refuses and the row is kept.
        QCOMPARE(scriptedDialogs().messages(), QStringList{"该基表已存在并且有数据，不能再次生成基本表，除非先删除那些数据！"});
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM ") + table), 1);
    }

    void heldTableFailsWithTheSaveMessage()
    {
        frmResource w;
        w.chooseType(QStringLiteral("01"));
        w.findChild<QPushButton *>(QStringLiteral("cmdCreate"))->click();
        QVERIFY(GeneratedTables::exists(dataConnection(), GeneratedTables::Kind::Resource, QStringLiteral("01")).exists);
        {
            // Holds a lock on TableB01 for this block only, so the save that must add a column
            // fails while it is held.
            HeldTable held(*m_db, QStringLiteral("TableB01"));
            QVERIFY(held.ok());
            addDefinition(w, QStringLiteral("颜色"), QStringLiteral("字符"), QStringLiteral("5"));
        }
        // One message with the commit-failure prefix. The window is still adding and no definition
        // row was stored, so the definition and its column fail together.
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("提交没有取得成功，可能的原因是：")));
        QVERIFY(w.isAdding());
        QCOMPARE(gridModel(w.grid())->rowCount(), 0);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Resource")), 0);
    }
};

FX_TEST_MAIN(TestFieldDefs)
#include "tst_fielddefs.moc"
