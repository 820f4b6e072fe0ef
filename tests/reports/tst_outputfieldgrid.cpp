/*
 * Tests the output-field tick grid and the query helpers around it, without any window.
 * OutputFieldGrid holds one row per field: a hidden expression column, a tick box and a caption.
 * appendTicked copies the ticked rows into an OutputColumns, which builds the SELECT list under
 * numbered aliases. showOutputResult then puts a RecordSet into a table view, treating columns as
 * money by their expression. typeFields reads a type's field definitions from the database,
 * orderEmptyFirst builds an ORDER BY term, and fillOrderCombo fills a sort box; the database tests
 * each build the fixture in their own TestDb.
 */
#include "support/FxTest.h"
#include "support/TestDb.h"

#include "ReportFixture.h"
#include "core/Connection.h"
#include "reports/OutputFieldGrid.h"
#include "reports/QueryOrder.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"

#include <QComboBox>

using namespace reportfixture;
using GeneratedTables::Kind;

class TestOutputFieldGrid : public FxTestCase
{
    Q_OBJECT
private slots:
    void tickedRowsInOrderUnderNeutralAliases();
    void typeFieldsLeaveOutBadCodes();
    void captionsHeadTheResultUnchanged_data();
    void captionsHeadTheResultUnchanged();
    void moneyColumnFoundByExpression();
    void emptyValuesSortAsSmallest_data();
    void emptyValuesSortAsSmallest();
    void orderComboGivesExpression();
};

void TestOutputFieldGrid::tickedRowsInOrderUnderNeutralAliases()
{
    OutputFieldGrid grid;
    grid.setFields({{QStringLiteral("a.price"), QStringLiteral("单价")},
                    {QStringLiteral("a.amount"), QStringLiteral("数量")},
                    {QStringLiteral("a.volume"), QStringLiteral("金额")}});
    QCOMPARE(grid.fieldCount(), 3);
    // Column 0 keeps the expression and is hidden; the operator sees only the tick box and the
    // caption.
    QVERIFY(grid.isColumnHidden(0));
    QCOMPARE(grid.fieldModel()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("选中"));
    QCOMPARE(grid.fieldModel()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("输出信息"));
    // Fields given as an expression and a caption arrive ticked.
    for (int r = 0; r < 3; ++r)
        QVERIFY(grid.isTicked(r));
    // The box is the operator's; the caption and the hidden expression are not.
    const QModelIndex caption = grid.fieldModel()->index(0, 2);
    QVERIFY(!(grid.fieldModel()->flags(caption) & Qt::ItemIsEditable));
    // setData on the caption is refused as well, not only kept out of the editor.
    QVERIFY(!grid.fieldModel()->setData(caption, QStringLiteral("x")));
    QVERIFY(grid.fieldModel()->flags(grid.fieldModel()->index(0, 1)) & Qt::ItemIsUserCheckable);

    grid.setTicked(1, false);
    OutputColumns cols;
    cols.add(QStringLiteral("c.companyname"), QStringLiteral("单位"));
    grid.appendTicked(cols);
    // Aliases number the positions in the select list, with c1 being the column added by hand. The
    // unticked a.amount takes no alias, so a.volume becomes c3, not c4.
    QCOMPARE(cols.sql(), QStringLiteral("c.companyname AS c1, a.price AS c2, a.volume AS c3"));
    QCOMPARE(cols.captions(), (QStringList{QStringLiteral("单位"), QStringLiteral("单价"), QStringLiteral("金额")}));
    // indexOf ignores letter case and counts only the columns added; a.amount was left out, so it
    // gives -1.
    QCOMPARE(cols.indexOf(QStringLiteral("A.Volume")), 2);
    QCOMPARE(cols.indexOf(QStringLiteral("a.amount")), -1);

    grid.setTicked(0, false);
    grid.setTicked(2, false);
    QVERIFY(!grid.hasTicked());
    // A refill ticks every row again.
    grid.setFields(grid.fields());
    // setFields keeps each field's own ticked flag, so refilling with unticked fields leaves them
    // unticked; only setting the flags first brings the ticks back.
    QVERIFY(!grid.hasTicked());
    QVector<OutputField> again = grid.fields();
    for (OutputField &f : again)
        f.ticked = true;
    grid.setFields(again);
    QVERIFY(grid.hasTicked() && grid.isTicked(1));
}

void TestOutputFieldGrid::typeFieldsLeaveOutBadCodes()
{
    TestDb db;
    QVERIFY2(db.ok(), qPrintable(db.error()));
    QVERIFY(build());
    QVERIFY(exec(QStringLiteral("INSERT INTO ActiveDef (ActiveClassID, FieldCode, FieldName, DataType) VALUES "
                                "('01', '123', '短码', '字符'), ('01', '12a4', '字母', '字符'), ('02', '0003', '别类', '字符')")));
    bool ok = false;
    const QVector<OutputField> detail = typeFields(dataConnection(), Kind::Detail, QStringLiteral("01"), QStringLiteral("a"), &ok);
    QVERIFY(ok);
    // Only the two four-digit codes of type 01 remain, each turned into the given alias plus Field
    // and its code.
    QCOMPARE(detail.size(), 2);
    QCOMPARE(detail.at(0).expression, QStringLiteral("a.Field0001"));
    QCOMPARE(detail.at(0).caption, QStringLiteral("展馆"));
    QCOMPARE(detail.at(1).expression, QStringLiteral("a.Field0002"));
    QVERIFY(detail.at(1).ticked);

    const QVector<OutputField> res = typeFields(dataConnection(), Kind::Resource, QStringLiteral("01"), QStringLiteral("b"));
    QCOMPARE(res.size(), 2);
    QCOMPARE(res.at(1).expression, QStringLiteral("b.Field0102"));
    QCOMPARE(res.at(1).caption, QStringLiteral("层"));
    // Type 02 has no resource fields, so the list is empty.
    QVERIFY(typeFields(dataConnection(), Kind::Resource, QStringLiteral("02"), QStringLiteral("a")).isEmpty());
}

void TestOutputFieldGrid::captionsHeadTheResultUnchanged_data()
{
    QTest::addColumn<QString>("caption");
    QTest::newRow("double quote") << QStringLiteral("面积\"平方米\"");
    QTest::newRow("bracket") << QStringLiteral("展馆]x[");
    QTest::newRow("semicolon") << QStringLiteral("a; DROP TABLE Company; --");
    QTest::newRow("30 Chinese characters") << QStringLiteral("展会综合查询的输出字段名称可以很长很长很长很长很长很长很长很长很长");
    QTest::newRow("same as a fixed caption") << QStringLiteral("单价");
}

void TestOutputFieldGrid::captionsHeadTheResultUnchanged()
{
    QFETCH(QString, caption);
    TestDb db;
    QVERIFY2(db.ok(), qPrintable(db.error()));
    QVERIFY(build());
    // The caption under test replaces the 面积 field name, so it reaches the grid only through
    // typeFields.
    QVERIFY(exec(QStringLiteral("UPDATE ActiveDef SET FieldName = ? WHERE FieldCode = '0002'"), {caption}));
    QVERIFY(addDetail(QStringLiteral("0000000001"), QStringLiteral("0001"), QStringLiteral("0001"), QStringLiteral("R001"), 10, 2,
                      QStringLiteral("一号馆"), 36));

    OutputFieldGrid grid;
    grid.setFields(typeFields(dataConnection(), Kind::Detail, QStringLiteral("01"), QStringLiteral("a")));
    OutputColumns cols;
    cols.add(QStringLiteral("a.price"), QStringLiteral("单价"));
    grid.appendTicked(cols);
    // The caption never enters the SQL, because the columns run under aliases c1 to c3; quotes,
    // brackets and semicolons therefore cannot alter the query.
    const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT ") + cols.sql() + QStringLiteral(" FROM TableA01 a"));
    QVERIFY2(rs.ok(), qPrintable(rs.errorText()));

    QTableView view;
    showOutputResult(&view, cols, rs, {QStringLiteral("a.price")}, 100);
    GridModel *m = gridModel(&view);
    QCOMPARE(m->columnCount(), 3);
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("单价"));
    QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("展馆"));
    // The header is the caption exactly as stored, and column 2 still holds the area, 36.
    QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), caption);
    QCOMPARE(m->cell(0, 2).toDouble(), 36.0);
    // The money rule follows the expression, not a caption that happens to read 单价.
    QCOMPARE(m->columnKind(0), ColumnKind::Money);
    QVERIFY(m->columnKind(2) != ColumnKind::Money);
}

void TestOutputFieldGrid::moneyColumnFoundByExpression()
{
    TestDb db;
    QVERIFY2(db.ok(), qPrintable(db.error()));
    QVERIFY(build());
    QVERIFY(addDetail(QStringLiteral("0000000001"), QStringLiteral("0001"), QStringLiteral("0001"), QStringLiteral("R001"), 1234.5, 2));
    QTableView view;
    OutputColumns cols;
    cols.add(QStringLiteral("a.amount"), QStringLiteral("数量"));
    cols.add(QStringLiteral("a.volume"), QStringLiteral("金额"));
    // a.volume is in the money list, so 1234.5 × 2 = 2469 shows as 2,469.00 at the given width of
    // 100. a.price is listed but not selected, which has no effect.
    showOutputResult(&view, cols, RecordSet::query(dataConnection(), QStringLiteral("SELECT ") + cols.sql() + QStringLiteral(" FROM TableA01 a")),
                     {QStringLiteral("a.price"), QStringLiteral("a.volume")}, 100);
    GridModel *m = gridModel(&view);
    QCOMPARE(m->cellText(0, 1), QStringLiteral("2,469.00"));
    QCOMPARE(view.columnWidth(1), 100);
    // A later result under the same aliases carries no money form over.
    OutputColumns other;
    other.add(QStringLiteral("a.amount"), QStringLiteral("数量"));
    other.add(QStringLiteral("a.amount * 3"), QStringLiteral("三倍"));
    showOutputResult(&view, other, RecordSet::query(dataConnection(), QStringLiteral("SELECT ") + other.sql() + QStringLiteral(" FROM TableA01 a")),
                     {QStringLiteral("a.volume")}, 100);
    // c2 now holds a.amount * 3 = 6. The only money expression, a.volume, is absent, so the cell
    // is a plain 6 although the same view showed money in that column before.
    QCOMPARE(m->cellText(0, 1), QStringLiteral("6"));
    QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("三倍"));
}

void TestOutputFieldGrid::emptyValuesSortAsSmallest_data()
{
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("expected");
    // MaxNo is 30 for R1, empty for R2 and 5 for R3, so ascending puts the empty R2 first and
    // descending puts it last.
    QTest::newRow("ascending") << false << QStringList{QStringLiteral("R2"), QStringLiteral("R3"), QStringLiteral("R1")};
    QTest::newRow("descending") << true << QStringList{QStringLiteral("R1"), QStringLiteral("R3"), QStringLiteral("R2")};
}

void TestOutputFieldGrid::emptyValuesSortAsSmallest()
{
    QFETCH(bool, descending);
    QFETCH(QStringList, expected);
    TestDb db;
    QVERIFY2(db.ok(), qPrintable(db.error()));
    QVERIFY(build());
    QVERIFY(addResource(QStringLiteral("0001"), QStringLiteral("R1"), QStringLiteral("甲"), 30, 1));
    QVERIFY(addResource(QStringLiteral("0001"), QStringLiteral("R2"), QStringLiteral("乙"), {}, 1));
    QVERIFY(addResource(QStringLiteral("0001"), QStringLiteral("R3"), QStringLiteral("丙"), 5, 1));
    const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT a.resourceid FROM TableB01 a ORDER BY ")
                                                                + orderEmptyFirst(QStringLiteral("a.maxno"), descending));
    QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
    QStringList got;
    for (int r = 0; r < rs.count(); ++r)
        got << rs.value(r, 0).toString();
    QCOMPARE(got, expected);
}

void TestOutputFieldGrid::orderComboGivesExpression()
{
    QComboBox combo;
    combo.setEditable(true);
    combo.addItem(QStringLiteral("旧"), QStringLiteral("x"));
    combo.setCurrentIndex(0);
    // Refilling drops the old item and leaves nothing current, so neither text nor code is set
    // until a row is chosen.
    fillOrderCombo(&combo, {{QStringLiteral("a.resourceid"), QStringLiteral("资源代码")},
                            {QStringLiteral("a.Field0001"), QStringLiteral("展馆")}});
    QCOMPARE(combo.count(), 2);
    QVERIFY(comboCode(&combo).isEmpty());
    QVERIFY(combo.currentText().isEmpty());
    combo.setCurrentIndex(1);
    QCOMPARE(combo.currentText(), QStringLiteral("展馆"));
    // Items show the caption and give the expression as their code.
    QCOMPARE(comboCode(&combo), QStringLiteral("a.Field0001"));
}

FX_TEST_MAIN(TestOutputFieldGrid)
#include "tst_outputfieldgrid.moc"
