/*
 * Tests RecordBinding, which ties a record window's named controls to a table through its rows in
 * pub_fieldinfo. InitFieldInfo reads those rows and builds the grid's list query, captions,
 * tooltips and box lengths. CheckControls validates the boxes, reporting the first failure through
 * the scripted dialogs. MakeInsertSQL and MakeUpdateSQL build statements with placeholders, and
 * DisplayFromGrid and UpdateGridRow move values between the current grid row and the controls.
 * Every form calls setControls, then InitFieldInfo, then BindGrid with the query it returned, and
 * each test starts from a fresh database with BindT and its dictionary.
 */
#include "support/FxTest.h"
#include "support/DateBoxes.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include "core/Connection.h"
#include "ui/FieldBinding.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "ui/ReadParts.h"
#include "core/Sql.h"
#include "codes/TreeCombo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

// A small record window over a table made for the test: code, name, amount, date, a 1/0
// whole-number flag and a Boolean flag.
class Form : public QWidget
{
public:
    QTableView *grid;
    QLineEdit *txtCode, *txtName, *txtAmount;
    NullableDateEdit *datSince;
    QCheckBox *chkFlag, *chkActive;
    // Declared after grid, so the initialiser list has built the grid before the binding receives
    // it. Swapping the two declarations would hand the binding an unset pointer.
    RecordBinding binding;
    QString listSql;

    Form() : grid(new QTableView(this)), binding(this, grid)
    {
        grid->setObjectName(QStringLiteral("gridList"));
        // The object name matters as well as the kind. txtAmount pairs with the dictionary code
        // AMOUNT, and lowerCaseFieldCodeMatchesNothing shows that a code of "amount" pairs with
        // nothing.
        auto mk = [this](const char *name, const QString &kind) {
            auto *e = new QLineEdit(this);
            e->setObjectName(QLatin1String(name));
            bindAs(e, kind);
            return e;
        };
        txtCode = mk("txtCode", kKindText);
        txtName = mk("txtName", kKindText);
        txtAmount = mk("txtAmount", kKindNumeric);
        datSince = new NullableDateEdit(this);
        datSince->setObjectName(QStringLiteral("datSince"));
        bindAs(datSince, kKindDate);
        chkFlag = new QCheckBox(this);
        chkFlag->setObjectName(QStringLiteral("chkFlag"));
        bindAs(chkFlag, kKindCheck);
        chkActive = new QCheckBox(this);
        chkActive->setObjectName(QStringLiteral("chkActive"));
        bindAs(chkActive, kKindCheck);
        // The controls are handed over before InitFieldInfo, which then gives them tooltips and
        // lengths from the dictionary.
        binding.setControls({txtCode, txtName, txtAmount, datSince, chkFlag, chkActive});
        // With the six dictionary rows this is "SELECT CODE AS c1, … ACTIVE AS c6 FROM BindT ORDER
        // BY CODE". The columns follow fieldno.
        listSql = binding.InitFieldInfo(QStringLiteral("BindT"));
        // BindGrid runs the query at construction. Tests that insert rows after building the form
        // call BindGrid again before showing a row.
        BindGrid(grid, listSql);
    }
    GridModel *model() { return gridModel(grid); }
};

// A second small form: a code, a region chosen in the tree picker, and a whole-number count.
class PickerForm : public QWidget
{
public:
    QTableView *grid;
    QLineEdit *txtCode, *txtSeats;
    TreeCombo *cboAreaID;
    RecordBinding binding;
    QString listSql;

    PickerForm() : grid(new QTableView(this)), binding(this, grid)
    {
        grid->setObjectName(QStringLiteral("gridList"));
        txtCode = new QLineEdit(this);
        txtCode->setObjectName(QStringLiteral("txtCode"));
        cboAreaID = new TreeCombo(this);
        cboAreaID->setObjectName(QStringLiteral("cboAreaID"));
        // With code length 2, "0102" nests under "01". Choosing 北京 is expected to give Value "02".
        cboAreaID->setCodeLength(2);
        cboAreaID->setDataSource(QVector<TreeRow>{{QStringLiteral("01"), QStringLiteral("华北"), false},
                                                  {QStringLiteral("0102"), QStringLiteral("北京"), true}});
        txtSeats = new QLineEdit(this);
        txtSeats->setObjectName(QStringLiteral("txtSeats"));
        // bindAs returns the control it tags, so the list can be built inline. The tree picker is
        // bound with the text kind, like any box.
        binding.setControls({bindAs(txtCode, kKindText), bindAs(cboAreaID, kKindText), bindAs(txtSeats, kKindNumeric)});
        listSql = binding.InitFieldInfo(QStringLiteral("BindP"));
        BindGrid(grid, listSql);
    }
};

class TestBinding : public DbTestCase
{
    Q_OBJECT


    void makeTable()
    {
        // Since is a real date column on Postgres and ten characters of text elsewhere. The tests
        // read it back through dateValue and takenDate, whichever type it is.
        const bool pg = fxtest::isPostgres();
        QVERIFY(fxtest::fixtureSql(dataConnection(),
                        QStringLiteral("CREATE TABLE BindT (Code varchar(4) NOT NULL PRIMARY KEY, Name varchar(20), "
                                       "Amount numeric(12,2), Since ")
                            + (pg ? QStringLiteral("date") : QStringLiteral("varchar(10)"))
                            + QStringLiteral(", Flag integer, Active boolean)")));
        const QString ins = QStringLiteral("INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, "
                                           "primarykey, allownull, length) VALUES ('BindT', ?, ?, ?, ?, ?, ?)");
        // ACTIVE's allownull is Null, which the tooltip test expects to read as not nullable.
        // AMOUNT's length of 9 never reaches its box, which is numeric.
        const QVariantList rows[] = {
            {1, "CODE", "代码", true, false, 4},      {2, "NAME", "名称", false, false, 20},
            {3, "AMOUNT", "金额", false, true, 9},    {4, "SINCE", "开始日期", false, true, 10},
            {5, "FLAG", "是否参展", false, true, 0},  {6, "ACTIVE", "有效", false, QVariant(), 0},
        };
        for (const QVariantList &r : rows)
            QVERIFY(fxtest::fixtureSql(dataConnection(), ins, r));
    }

private slots:
    void init()
    {
        // Each test gets a new database, so rows and dictionary edits from one test never reach
        // the next.
        QVERIFY(freshDb());
        makeTable();
    }

    void dictionaryGivesTooltipsLengthsAndListQuery()
    {
        Form f;
        QCOMPARE(f.listSql, QStringLiteral("SELECT CODE AS c1, NAME AS c2, AMOUNT AS c3, SINCE AS c4, FLAG AS c5, "
                                           "ACTIVE AS c6 FROM BindT ORDER BY CODE"));
        QCOMPARE(f.model()->captions(), QStringList({QStringLiteral("代码"), QStringLiteral("名称"), QStringLiteral("金额"),
                                                     QStringLiteral("开始日期"), QStringLiteral("是否参展"),
                                                     QStringLiteral("有效")}));
        // A tooltip is the caption, whether the field is a key, and whether it may be empty,
        // joined by semicolons.
        QCOMPARE(f.txtCode->toolTip(), QStringLiteral("代码;主键;不可空"));
        QCOMPARE(f.txtAmount->toolTip(), QStringLiteral("金额;非主键;可空"));
        QCOMPARE(f.chkActive->toolTip(), QStringLiteral("有效;非主键;不可空")); // Null counts as false
        QCOMPARE(f.txtName->maxLength(), 20);
        // 32767 is QLineEdit's default maxLength, so the box was given no limit.
        QCOMPARE(f.txtAmount->maxLength(), 32767); // numeric boxes get no length from the dictionary
        QCOMPARE(f.model()->columnCount(), 6);
        QCOMPARE(f.model()->columnOf(QStringLiteral("开始日期")), 3);
        // Flag and Active are bound to check boxes, so they become check columns 4 and 5. Name,
        // column 1, does not.
        f.binding.markCheckColumns();
        QVERIFY(f.model()->isCheckColumn(4) && f.model()->isCheckColumn(5) && !f.model()->isCheckColumn(1));
    }

    void lowerCaseFieldCodeMatchesNothing()
    {
        // Field codes are matched case-sensitively, so AMOUNT drops out of the list query and its
        // box gets no tooltip.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("UPDATE pub_fieldinfo SET fieldcode='amount' WHERE "
                                                         "tablecode='BindT' AND fieldcode='AMOUNT'")));
        Form f;
        QVERIFY(!f.listSql.contains(QStringLiteral("金额")));
        QVERIFY(f.txtAmount->toolTip().isEmpty());
        // Its box heads no grid column, so showing a row leaves what it holds.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO BindT (Code, Name, Amount) VALUES ('0001', 'A', 5)")));
        // The row was inserted after the form ran its query, so the grid is rebound to see it.
        BindGrid(f.grid, f.listSql);
        setGridCurrentRow(f.grid, 0);
        f.txtAmount->setText(QStringLiteral("7"));
        // The grid has no Amount column for the box to take a value from, so the "7" set just
        // before must survive.
        f.binding.DisplayFromGrid();
        QCOMPARE(f.txtName->text(), QStringLiteral("A"));
        QCOMPARE(f.txtAmount->text(), QStringLiteral("7"));
    }

    void missingDictionaryDisablesToolbar()
    {
        QWidget w;
        auto *bar = new QToolBar(&w);
        bar->setObjectName(QStringLiteral("Toolbar1"));
        QAction *a = bar->addAction(QStringLiteral("new"));
        // The binding has no grid. The toolbar is found in its window, and a missing dictionary
        // disables every action on it.
        RecordBinding b(&w, nullptr);
        QCOMPARE(b.InitFieldInfo(QStringLiteral("NoSuch")), QString());
        QCOMPARE(scriptedDialogs().last().text,
                 QStringLiteral("系统表pub_fieldinfo有误或没有NoSuch相关数据，请与系统管理员联系！"));
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
        QVERIFY(!a->isEnabled());
    }

    void insertStoresValuesExactly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QDate>("since");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<double>("storedAmount");
        // The names exercise a single quote, the LIKE wildcards % and _ with a backslash, and a
        // full-width semicolon. All must be stored unchanged.
        QTest::newRow("quote") << "O'Brien" << "12.5" << QDate(2020, 1, 2) << true << 12.5;
        QTest::newRow("percent underscore") << "50%_off\\" << "" << QDate() << false << 0.0;
        // The blanks around " 7 " are dropped, so 7.0 is stored.
        QTest::newRow("blanks around number") << "中文；'" << " 7 " << QDate(1999, 12, 31) << true << 7.0;
    }
    void insertStoresValuesExactly()
    {
        QFETCH(QString, name);
        QFETCH(QString, amount);
        QFETCH(QDate, since);
        QFETCH(bool, flag);
        QFETCH(double, storedAmount);
        Form f;
        f.txtCode->setText(QStringLiteral("0001"));
        f.txtName->setText(name);
        f.txtAmount->setText(amount);
        f.datSince->setValue(since);
        f.chkFlag->setChecked(flag);
        // Both check boxes follow the same flag, so one run covers the 1/0 whole-number column and
        // the Boolean one.
        f.chkActive->setChecked(flag);
        // The true argument asks for the new-record check, which includes the duplicate-key test.
        QVERIFY(f.binding.CheckControls(QStringLiteral("BindT"), true));
        const SqlStatement ins = f.binding.MakeInsertSQL(QStringLiteral("BindT"));
        // Values go in as parameters, one per bound column in control order, so quotes and
        // wildcards need no escaping.
        QCOMPARE(ins.sql, QStringLiteral("INSERT INTO BindT (Code,Name,Amount,Since,Flag,Active) VALUES (?,?,?,?,?,?)"));
        const SqlResult r = fxtest::fixtureSql(dataConnection(), ins);
        QVERIFY2(r.ok, qPrintable(r.errorText()));
        const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM BindT"));
        QCOMPARE(rs.count(), 1);
        QCOMPARE(rs.text(0, QStringLiteral("Name")), name);
        QCOMPARE(rs.value(0, QStringLiteral("Amount")).toDouble(), storedAmount);
        QCOMPARE(dateValue(rs.value(0, QStringLiteral("Since"))), since);
        QCOMPARE(rs.value(0, QStringLiteral("Since")).isNull(), !since.isValid());
        QCOMPARE(rs.value(0, QStringLiteral("Flag")).toInt(), flag ? 1 : 0);
        QCOMPARE(flagValue(rs.value(0, QStringLiteral("Active"))), flag);

        // Read back through the grid: every value shows as stored.
        BindGrid(f.grid, f.listSql);
        setGridCurrentRow(f.grid, 0);
        // Clearing first makes sure the values checked below come from the grid row, not from what
        // was typed.
        f.binding.ClearControls();
        f.binding.DisplayFromGrid();
        QCOMPARE(f.txtName->text(), name);
        QCOMPARE(takenDate(f.datSince), since);
        QCOMPARE(f.chkFlag->isChecked(), flag); // a 1/0 whole number shows ticked for 1
        QCOMPARE(f.chkActive->isChecked(), flag);
    }

    void emptyTextIsStoredEmptyNotNull()
    {
        // With Name now nullable, an empty box passes the check. The query for Name = '' finds the
        // row only if it was stored as an empty string, since Null never equals ''.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("UPDATE pub_fieldinfo SET allownull=TRUE WHERE tablecode='BindT' "
                                                         "AND fieldcode='NAME'")));
        Form f;
        f.txtCode->setText(QStringLiteral("0002"));
        QVERIFY(f.binding.CheckControls(QStringLiteral("BindT"), true));
        QVERIFY(fxtest::fixtureSql(dataConnection(), f.binding.MakeInsertSQL(QStringLiteral("BindT"))));
        const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT Name FROM BindT WHERE Name = ''"));
        QCOMPARE(rs.count(), 1);
    }

    void checkControlsRefuses_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        // "12a" and "   " both fail the numeric test, so blanks alone do not count as an empty
        // number.
        QTest::newRow("not a number") << "0009" << "x" << "12a" << "金额 数据类型不正确，应该为数字" << "提示";
        QTest::newRow("blanks only") << "0009" << "x" << "   " << "金额 数据类型不正确，应该为数字" << "提示";
        // A name of only blanks counts as empty.
        QTest::newRow("empty name") << "0009" << "  " << "1" << "名称 不允许为空值，请输入一个合法的数据！" << "提示";
        // Code, Name and Amount all fail here, but only Code's message appears, because the
        // controls are checked in order and checking stops at the first failure.
        QTest::newRow("first failing wins") << "" << "" << "x" << "代码 不允许为空值，请输入一个合法的数据！" << "提示";
        QTest::newRow("duplicate key") << "0001" << "x" << "1" << "主键重复！" << "错误";
        // The key "0'1" must match the stored row, which proves the duplicate lookup handles the
        // quote.
        QTest::newRow("duplicate with quote") << "0'1" << "x" << "1" << "主键重复！" << "错误";
    }
    void checkControlsRefuses()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        QFETCH(QString, title);
        // The second key is written "0''1" in the SQL literal and is stored as 0'1.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO BindT (Code, Name) VALUES ('0001', 'a'), ('0''1', 'b')")));
        Form f;
        f.txtCode->setText(code);
        f.txtName->setText(name);
        f.txtAmount->setText(amount);
        QVERIFY(!f.binding.CheckControls(QStringLiteral("BindT"), true));
        // Exactly one dialog, because checking stops at the first refusal.
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QCOMPARE(scriptedDialogs().last().text, message);
        QCOMPARE(scriptedDialogs().last().title, title);
        // Every refusal uses the warning icon. Duplicate keys are titled 错误 and the other failures
        // 提示.
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
    }

    void makePickerTable()
    {
        // AreaID may not be Null in both the table and its dictionary row, so an empty picker
        // fails the check.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("CREATE TABLE BindP (Code varchar(4) NOT NULL PRIMARY KEY, "
                                                         "AreaID varchar(10) NOT NULL, Seats integer)")));
        const QString ins = QStringLiteral("INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, "
                                           "primarykey, allownull, length) VALUES ('BindP', ?, ?, ?, ?, ?, ?)");
        const QVariantList rows[] = {{1, "CODE", "代码", true, false, 4},
                                     {2, "AREAID", "地区", false, false, 10},
                                     {3, "SEATS", "展位数", false, true, 9}};
        for (const QVariantList &r : rows)
            QVERIFY(fxtest::fixtureSql(dataConnection(), ins, r));
    }

    // The tree picker is a bound "cbo" control: listed, checked, saved, shown, emptied.
    void treePickerTakesPartInTheBinding()
    {
        makePickerTable();
        PickerForm f;
        QVERIFY2(f.listSql.contains(QStringLiteral("AREAID AS c2")), qPrintable(f.listSql));
        QCOMPARE(gridModel(f.grid)->columnOf(QStringLiteral("地区")), 1);
        QCOMPARE(f.cboAreaID->toolTip(), QStringLiteral("地区;非主键;不可空"));
        QCOMPARE(f.binding.controls().size(), 3);

        f.txtCode->setText(QStringLiteral("0001"));
        // The picker has no value yet, so AreaID's not-empty rule refuses the record.
        QVERIFY(!f.binding.CheckControls(QStringLiteral("BindP"), true));
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("地区 不允许为空值，请输入一个合法的数据！"));

        f.cboAreaID->dropDown();
        // The path runs from one top-level item, through 华北, to 北京. The stored Value is "02", the
        // last two characters of "0102".
        f.cboAreaID->chooseNode(f.cboAreaID->tree()->topLevelItem(0)->child(0)->child(0));
        QCOMPARE(f.cboAreaID->Value(), QStringLiteral("02"));
        QVERIFY(f.binding.CheckControls(QStringLiteral("BindP"), true));
        QVERIFY(fxtest::fixtureSql(dataConnection(), f.binding.MakeInsertSQL(QStringLiteral("BindP"))));
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT AreaID FROM BindP")).text(0, QStringLiteral("AreaID")),
                 QStringLiteral("02"));

        // Clearing must empty both the picker's code and its shown text.
        f.binding.ClearControls();
        QCOMPARE(f.cboAreaID->Value(), QString());
        QCOMPARE(f.cboAreaID->Text(), QString());
        BindGrid(f.grid, f.listSql);
        setGridCurrentRow(f.grid, 0);
        // The stored "02" is shown again, so the picker takes part in display as well as in
        // saving.
        f.binding.DisplayFromGrid();
        QCOMPARE(f.cboAreaID->Value(), QStringLiteral("02"));
    }

    // A number box over a whole-number column takes whole numbers only, on every engine.
    void integerColumnTakesWholeNumbers_data()
    {
        QTest::addColumn<QString>("seats");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("whole") << "12" << true;
        QTest::newRow("whole with blanks") << " 7 " << true;
        QTest::newRow("negative") << "-3" << true;
        QTest::newRow("fraction") << "1.5" << false;
        // "2.0" and "1e3" are refused although both stand for whole numbers. Only plain digits
        // with an optional sign pass, once the surrounding blanks are trimmed.
        QTest::newRow("whole written as decimal") << "2.0" << false;
        QTest::newRow("exponent") << "1e3" << false;
    }
    void integerColumnTakesWholeNumbers()
    {
        QFETCH(QString, seats);
        QFETCH(bool, accepted);
        makePickerTable();
        PickerForm f;
        f.txtCode->setText(QStringLiteral("0001"));
        // Both text and code are set, so AreaID passes its not-empty rule and Seats is the only
        // value under test.
        f.cboAreaID->setText(QStringLiteral("华北"));
        f.cboAreaID->setValue(QStringLiteral("01"));
        f.txtSeats->setText(seats);
        QCOMPARE(f.binding.CheckControls(QStringLiteral("BindP"), true), accepted);
        if (!accepted) {
            QCOMPARE(scriptedDialogs().last().text, QStringLiteral("展位数 数据类型不正确，应该为数字"));
            return;
        }
        const SqlResult r = fxtest::fixtureSql(dataConnection(), f.binding.MakeInsertSQL(QStringLiteral("BindP")));
        QVERIFY2(r.ok, qPrintable(r.errorText()));
        // " 7 " is compared after trimming, so 7 must be stored.
        QCOMPARE(RecordSet::query(dataConnection(), QStringLiteral("SELECT Seats FROM BindP")).value(0, 0).toLongLong(),
                 seats.trimmed().toLongLong());
    }

    // A dictionary that cannot be read says why, rather than that it is empty.
    void failingDictionaryShowsItsError()
    {
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("DROP TABLE pub_fieldinfo")));
        // The binding has no window and no grid, which is enough to reach the dictionary read and
        // its error message.
        RecordBinding b(nullptr, nullptr);
        QCOMPARE(b.InitFieldInfo(QStringLiteral("BindT")), QString());
        QVERIFY2(scriptedDialogs().last().text.startsWith(QStringLiteral("错误：")), qPrintable(scriptedDialogs().last().text));
        // "错误：" is three characters. A longer text means the database's reason follows the prefix.
        QVERIFY(scriptedDialogs().last().text.size() > 3);
    }

    void updateUsesTheGridRowsKey()
    {
        // The rows go in before the form, so its first BindGrid already lists them. Row 0 is
        // "0001" because the list is ordered by CODE.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO BindT (Code, Name, Flag) VALUES ('0001', 'a', 1), "
                                                         "('0002', 'b', 0)")));
        Form f;
        setGridCurrentRow(f.grid, 0);
        f.binding.DisplayFromGrid();
        QVERIFY(f.chkFlag->isChecked());
        // A non-key edit runs no duplicate test.
        f.txtName->setText(QStringLiteral("it's"));
        // The false argument asks for the edit check. With the key unchanged, no duplicate lookup
        // runs.
        QVERIFY(f.binding.CheckControls(QStringLiteral("BindT"), false));
        // A changed key onto an existing one is refused.
        f.txtCode->setText(QStringLiteral("0002"));
        QVERIFY(!f.binding.CheckControls(QStringLiteral("BindT"), false));
        QCOMPARE(scriptedDialogs().last().text, QStringLiteral("主键重复！"));
        // A changed key onto a free one is stored over the old row.
        f.txtCode->setText(QStringLiteral("0005"));
        QVERIFY(f.binding.CheckControls(QStringLiteral("BindT"), false));
        const SqlStatement up = f.binding.MakeUpdateSQL(QStringLiteral("BindT"));
        // SET lists every bound column, Code included. WHERE uses the key the grid row held before
        // the edit.
        QCOMPARE(up.sql, QStringLiteral("UPDATE BindT SET Code = ?,Name = ?,Amount = ?,Since = ?,Flag = ?,Active = ? "
                                        "WHERE Code = ?"));
        // The last parameter is the old key "0001", not the new "0005" typed into the box.
        QCOMPARE(up.params.last().toString(), QStringLiteral("0001"));
        const SqlResult r = fxtest::fixtureSql(dataConnection(), up);
        QVERIFY2(r.ok, qPrintable(r.errorText()));
        QCOMPARE(r.rowsAffected, 1);
        // The edited values are written back into the grid row, and each column keeps its type:
        // Flag stays the whole number 1 and Active stays a Boolean.
        f.binding.UpdateGridRow();
        QCOMPARE(f.model()->cellText(0, QStringLiteral("代码")), QStringLiteral("0005"));
        QCOMPARE(f.model()->cell(0, QStringLiteral("是否参展")).toInt(), 1); // whole-number flag stays 1/0
        QVERIFY(f.model()->isCheckColumn(f.model()->columnOf(QStringLiteral("是否参展"))));
        QCOMPARE(f.model()->cell(0, QStringLiteral("有效")).typeId(), int(QMetaType::Bool));
        // The same statement again matches no row any more.
        QCOMPARE(fxtest::fixtureSql(dataConnection(), up).rowsAffected, 0);
    }

    void emptyDateCellClearsTheDate()
    {
        // dateParam shapes the date for whichever Since column this engine has. The second row's
        // date is Null.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO BindT (Code, Name, Since) VALUES (?, 'a', ?), ('0002', 'b', NULL)"),
                        {QStringLiteral("0001"), dateParam(dataConnection(), QDate(2021, 5, 6))}));
        Form f;
        setGridCurrentRow(f.grid, 0);
        f.binding.DisplayFromGrid();
        // Dates show as yyyy-MM-dd, so 2021-05-06.
        QCOMPARE(f.datSince->text(), QStringLiteral("2021-05-06"));
        setGridCurrentRow(f.grid, 1);
        f.binding.DisplayFromGrid();
        // A Null date cell empties the box rather than leaving the previous row's date.
        QCOMPARE(f.datSince->text(), QString());
        QCOMPARE(takenDate(f.datSince), QDate());
    }

    // A bound box shows the row's code as its choice, one its list lacks as it is (a save writes
    // it back); a box whose list could not be read shows nothing: a bare code would stand for a
    // choice no list of this record offered.
    void boxShowsTheCodeOnlyWhenItsListWasRead_data()
    {
        QTest::addColumn<bool>("listRead");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QString>("shown");
        QTest::newRow("read, listed") << true << false << QStringLiteral("乙");
        // A read list without the code shows whatever missingCodeText gives for it in a fixed box.
        // A box that takes typing shows the bare code.
        QTest::newRow("read, not listed") << true << false << missingCodeText(QStringLiteral("c9"));
        QTest::newRow("read, not listed, typed box") << true << true << QStringLiteral("c9");
        QTest::newRow("not read") << false << false << QString();
        QTest::newRow("not read, typed box") << false << true << QString();
    }
    void boxShowsTheCodeOnlyWhenItsListWasRead()
    {
        QFETCH(bool, listRead);
        QFETCH(bool, editable);
        QFETCH(QString, shown);
        // The stored Name is "b" for the listed case and "c9" otherwise. The expected text decides
        // which.
        const QString code = shown == QStringLiteral("乙") ? QStringLiteral("b") : QStringLiteral("c9");
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO BindT (Code, Name) VALUES ('0001', ?)"), {code}));
        QWidget w;
        auto *grid = new QTableView(&w);
        grid->setObjectName(QStringLiteral("gridList"));
        auto *txtCode = new QLineEdit(&w);
        txtCode->setObjectName(QStringLiteral("txtCode"));
        bindAs(txtCode, kKindText);
        auto *box = new QComboBox(&w);
        // cboName pairs with the NAME field, so the box shows the row's Name.
        box->setObjectName(QStringLiteral("cboName"));
        box->setEditable(editable);
        bindAs(box, kKindText);
        if (listRead) {
            box->addItem(QStringLiteral("甲"), QStringLiteral("a"));
            box->addItem(QStringLiteral("乙"), QStringLiteral("b"));
        }
        // Whether the list was read is recorded separately from the items. In these rows the two
        // always agree.
        readstate::mark(box, listRead);
        RecordBinding binding(&w, grid);
        binding.setControls({txtCode, box});
        QVERIFY(BindGrid(grid, binding.InitFieldInfo(QStringLiteral("BindT"))));
        setGridCurrentRow(grid, 0);
        binding.DisplayFromGrid();
        QCOMPARE(box->currentText(), shown);
    }

    void nextCode_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("next");
        // An empty table gives 1, zero-padded to the width: "01" for width 2, "0001" for width 4.
        QTest::newRow("empty w2") << QStringList() << 2 << "01";
        QTest::newRow("empty w4") << QStringList() << 4 << "0001";
        // The next code is one more than the highest code, at the same width, so "0041" gives
        // "0042".
        QTest::newRow("0041") << QStringList{"0007", "0041"} << 4 << "0042";
        // At width 2, 99 wraps to "00". A code that is not a number gives an empty result, as does
        // a table that does not exist.
        QTest::newRow("99 wraps") << QStringList{"98", "99"} << 2 << "00";
        QTest::newRow("not a number") << QStringList{"01", "ab"} << 2 << "";
    }
    void nextCode()
    {
        QFETCH(QStringList, codes);
        QFETCH(int, width);
        QFETCH(QString, next);
        for (const QString &c : codes)
            QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO BindT (Code) VALUES (?)"), {c}));
        QCOMPARE(NextCode(QStringLiteral("BindT"), QStringLiteral("Code"), width), next);
        QCOMPARE(NextCode(QStringLiteral("NoTable"), QStringLiteral("Code"), width), QString());
    }

    // Emptying the edit area for a new record: a date with a check box is unticked (the date
    // it showed stays in sight) and stores Null; ticking it, by its box or by typing, gives it
    // the date its text shows; emptying its text unticks it. A plain date box keeps its date.
    void clearUnticksADateWithACheckBox()
    {
        Form f;
        f.datSince->setCheckable(true);
        f.datSince->setValue(QDate(2021, 5, 6));
        QVERIFY(f.datSince->checkBox()->isChecked());
        // ClearControls unticks a checkable date but leaves its text showing 2021-05-06.
        f.binding.ClearControls();
        QCOMPARE(takenDate(f.datSince), QDate());
        QVERIFY(!f.datSince->checkBox()->isChecked());
        QCOMPARE(f.datSince->text(), QStringLiteral("2021-05-06"));
        f.txtCode->setText(QStringLiteral("0001"));
        f.txtName->setText(QStringLiteral("a"));
        QVERIFY(f.binding.CheckControls(QStringLiteral("BindT"), true));
        QVERIFY(fxtest::fixtureSql(dataConnection(), f.binding.MakeInsertSQL(QStringLiteral("BindT"))));
        // The unticked date is stored as Null.
        QVERIFY(RecordSet::query(dataConnection(), QStringLiteral("SELECT Since FROM BindT")).value(0, 0).isNull());

        // The window must be shown and exposed for the mouse clicks to reach the check box.
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // Ticking takes the date the text shows, 2021-05-06. Unticking gives no date again.
        QTest::mouseClick(f.datSince->checkBox(), Qt::LeftButton);
        QCOMPARE(takenDate(f.datSince), QDate(2021, 5, 6));
        QTest::mouseClick(f.datSince->checkBox(), Qt::LeftButton);
        QCOMPARE(takenDate(f.datSince), QDate());
        f.datSince->setFocus();
        f.datSince->selectAll();
        QTest::keyClicks(f.datSince, QStringLiteral("2023-4-5")); // typing ticks it
        QVERIFY(f.datSince->checkBox()->isChecked());
        // The typed "2023-4-5" is read as 5 April 2023.
        QCOMPARE(takenDate(f.datSince), QDate(2023, 4, 5));
        f.datSince->selectAll();
        QTest::keyClick(f.datSince, Qt::Key_Delete); // emptied, it holds no date
        QVERIFY(!f.datSince->checkBox()->isChecked());
        QCOMPARE(takenDate(f.datSince), QDate());
        // setNull shows the date without taking it, so takenDate stays invalid.
        f.datSince->setNull(QDate(2022, 1, 2));
        QCOMPARE(f.datSince->text(), QStringLiteral("2022-01-02"));
        QCOMPARE(takenDate(f.datSince), QDate());
        // None of these steps may raise a dialog.
        QVERIFY(scriptedDialogs().calls.isEmpty());

        Form plain;
        plain.datSince->setValue(QDate(2021, 5, 6));
        // A date box without a check box keeps its value through ClearControls.
        plain.binding.ClearControls();
        QCOMPARE(takenDate(plain.datSince), QDate(2021, 5, 6));
    }
};

FX_TEST_MAIN(TestBinding)
#include "tst_binding.moc"
