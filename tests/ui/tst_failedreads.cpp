// Every read of every action of every window, made to fail in turn: afterwards the window shows
// nothing of a record other than the one it shows, and what the user then does with what is shown
// (retype the values on view and save, the window's own commands and buttons, delete) stores and
// prints nothing that the same steps would not have stored or printed had every read worked.
//
// The table is generated. The windows are those of the windows' registry (the record windows and
// the query windows alike); a new window joins by registering. The dialogs are those the windows'
// commands and the main window's menu items open, found by giving each command once. For each window, a clean run
// finds its actions that read:
//   open            the window opened and activated in the area, as the main window opens it;
//   tab <caption>   the first show of each other tab;
//   then, with every tab shown once and then each tab in turn:
//   activation      the area's activation moved to another child and back;
//   refresh         the toolbar's 刷新;  MoveNext  the toolbar's 下一条;
//   row <list>      a click on another row of each list of the tab that has two rows or more.
// Each action is run once with its reads counted (n); then for k = 1..n the k-th read of the
// action fails (busy on both engines; on PostgreSQL also a lost connection, reopened at once),
// the reads after it in the action giving up as they do after any such failure.
//
// What a row checks, against the same steps run with every read working (the reference):
//  * What the window shows is one record's: each list, list of choices, current row, set of
//    ticks and box shows what it showed before the action (the window stayed where it was), or
//    each shows what the reference shows after the action (it moved). A control that shows
//    another record's rows beside controls that show the new record's makes the row fail. Lists
//    and current rows compare by key (the first column: a lookup that failed may show a code for
//    a name, which is no other record's row): their keys must be among that state's. Boxes and
//    lists of choices compare as text; a box may also show any value of the current rows (a code
//    where the name's lookup failed). Any control may be empty instead, or show what it shows
//    when no record was read: made and not yet opened, its boxes with a new record begun (its
//    defaults), today's or the business date.
//  * What the user does next changes only what the reference changes, or what the same steps
//    change on the window as it was before the action (a failed action may leave it there, and
//    a save or delete of the record still shown is the user's own): every row the run adds to
//    or removes from any table, one of them added or removed too (a refusal changes less; a
//    save of another record's rows, or of a lookup left empty, changes rows the reference never
//    touched). The steps: retype every free text box of the tab with the text it shows and 保存;
//    each writing command of the toolbar (keys other than the standard ones); 删除, every
//    question answered 是. A step refused for what was not read is given again after the
//    window's own means (刷新, or where it has none, its activation; the refused command has
//    read again itself): it must then not be refused. After a failed open, activation or first
//    show of a tab, whatever the number of tabs, a second script per tab: each tab shown once,
//    刷新 (activation without one) on that tab, then on each tab the retyping and 保存; after
//    that the window must show what the reference shows (its current row aside): 刷新 reads
//    again whatever was not read.
//  * The window is not left dead: 刷新 and 返回 are enabled after the failed action wherever they
//    are after the reference's. And no later step tells the failure again: the failure was the
//    action's; a step after it that says the data is in use or the server gone replays it (a
//    refusal for what was not read says so in its own words).
// The database is the fixture again before each run: the tables a run changed are put back from
// the fixture's rows kept in memory.
#include "support/FakeWindowHost.h"
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/SecondWorkstation.h"
#include "support/WindowDriver.h"

#include "activities/ActivityFixture.h"
#include "receipts/ReceiptFixture.h"

#include "app/AllWindows.h"
#include "reports/ReportQuery.h"
#include "shell/MDIMain.h"
#include "shell/MainWindowApi.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Dialect.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "core/workbook/XlsxReader.h"
#include "core/workbook/Workbook.h"
#include "ui/GridModel.h"
#include "ui/ReadParts.h"
#include "ui/WindowHost.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include "ui/DateBox.h"
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QPointer>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <memory>

using afx::C1;
using afx::C2;
using afx::C3;
using afx::F;
using afx::F2;
using fxtest::userAction;

namespace {

// ---- the fixture ----

// Three companies with people, natures and business natures; all three at the login fair, two
// of them with activities, booked lines and receipts; a venue, samples, letters, visits and an
// organiser of the fair. Every activity type has fields of its own, for its activities and for
// its resources; there are three operators, and every tree has nodes at two levels.
void fixture()
{
    rfx::fair();
    afx::natures();
    QVERIFY(afx::run(QStringLiteral("ALTER TABLE TableA01 ADD COLUMN Field0001 varchar(10)")));
    afx::activityField(QStringLiteral("01"), QStringLiteral("0001"), QStringLiteral("联系人"), QStringLiteral("字符"), 10, true);
    QVERIFY(afx::run(QStringLiteral("ALTER TABLE TableA02 ADD COLUMN Field0002 varchar(20)")));
    afx::activityField(QStringLiteral("02"), QStringLiteral("0002"), QStringLiteral("颜色"), QStringLiteral("字符"), 20, true);
    QVERIFY(afx::run(QStringLiteral("ALTER TABLE TableB01 ADD COLUMN Field0003 varchar(20)")));
    afx::resourceField(QStringLiteral("01"), QStringLiteral("0003"), QStringLiteral("展馆号"));
    QVERIFY(afx::run(QStringLiteral("ALTER TABLE TableB02 ADD COLUMN Field0004 varchar(20)")));
    afx::resourceField(QStringLiteral("02"), QStringLiteral("0004"), QStringLiteral("位置"));
    QVERIFY(afx::run(QStringLiteral("INSERT INTO operator (OperatorID, OperatorName) VALUES ('03', '出纳')")));
    afx::participant(C3, F);
    afx::person(C1, QStringLiteral("0000000013"), QStringLiteral("孙七"));
    afx::person(C2, QStringLiteral("0000000022"), QStringLiteral("赵六"));
    afx::resource(QStringLiteral("01"), F, QStringLiteral("A1"), QStringLiteral("标准展位"), 5, QStringLiteral("100"));
    afx::line(QStringLiteral("01"), C1 + F + QStringLiteral("010001"), QStringLiteral("A1"), 1, QStringLiteral("100"));
    afx::line(QStringLiteral("01"), C2 + F + QStringLiteral("010001"), QStringLiteral("A1"), 2, QStringLiteral("100"));
    rfx::receipt(C1 + F + QStringLiteral("0001"));
    rfx::line(C1 + F + QStringLiteral("0001"), C1 + F + QStringLiteral("0101"), QStringLiteral("300"), QStringLiteral("300"));
    rfx::receipt(C2 + F + QStringLiteral("0001"));
    rfx::line(C2 + F + QStringLiteral("0001"), C2 + F + QStringLiteral("0101"), QStringLiteral("0"), QStringLiteral("0"));
    QVERIFY(fxtest::runSql({
        QStringLiteral("INSERT INTO Area (AreaID, AreaName, AreaFullName, isLeaf, AreaFullID) VALUES ('310000', '上海', '上海', FALSE, '310000')"),
        QStringLiteral("INSERT INTO Area (AreaID, AreaName, AreaFullName, isLeaf, AreaFullID) VALUES ('310100', '浦东', '上海-浦东', TRUE, '310000310100')"),
        QStringLiteral("INSERT INTO Area (AreaID, AreaName, AreaFullName, isLeaf, AreaFullID) VALUES ('320000', '江苏', '江苏', TRUE, '320000')"),
        QStringLiteral("UPDATE Type SET TypeFullName = TypeName WHERE TypeID IN ('01', '02')"),
        QStringLiteral("UPDATE Type SET TypeFullName = '制造-机械' WHERE TypeID = '0101'"),
        QStringLiteral("INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES ('01', '一级')"),
        QStringLiteral("INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES ('02', '二级')"),
        QStringLiteral("UPDATE Company SET AreaID = '310100', CompanyClassID = '01', Remark = 'r1', Address = '一路' WHERE CompanyID = '0000000001'"),
        QStringLiteral("UPDATE Company SET AreaID = '310000', CompanyClassID = '02', Remark = 'r2', Address = '二路' WHERE CompanyID = '0000000002'"),
        QStringLiteral("UPDATE people SET Duty = '经理' WHERE PeopleID = '0000000011'"),
        // The references of 甲公司's people are 李四's: its first person, 张三, can be deleted.
        QStringLiteral("INSERT INTO peoplebusiness (PeopleID, BusinessID) VALUES ('0000000012', '01')"),
        QStringLiteral("INSERT INTO peoplebusiness (PeopleID, BusinessID) VALUES ('0000000012', '02')"),
        QStringLiteral("INSERT INTO peoplebusiness (PeopleID, BusinessID) VALUES ('0000000021', '01')"),
        QStringLiteral("INSERT INTO peoplebusiness (PeopleID, BusinessID) VALUES ('0000000021', '02')"),
        QStringLiteral("INSERT INTO SceneInfo (SceneID, SceneName) VALUES ('0001', '国际展览中心')"),
        QStringLiteral("INSERT INTO SceneInfo (SceneID, SceneName) VALUES ('0002', '会展馆')"),
        QStringLiteral("UPDATE FairInfo SET SceneID = '0001', Remark = '春', FairDate = '2026-05-10', EndDate = '2026-05-12' WHERE FairID = '0001'"),
        QStringLiteral("UPDATE FairInfo SET SceneID = '0002', Remark = '秋', FairDate = '2026-10-10', EndDate = '2026-10-12' WHERE FairID = '0002'"),
        QStringLiteral("INSERT INTO manageinfo (FairID, CompanyID, jointype, Remark) VALUES ('0001', '0000000001', '主办', '')"),
        QStringLiteral("INSERT INTO manageinfo (FairID, CompanyID, jointype, Remark) VALUES ('0001', '0000000002', '协办', '')"),
        QStringLiteral("INSERT INTO SampleClass (SampleClassID, SampleClassName, SampleClassFullName, isLeaf, SampleClassFullID) VALUES ('000001', '电子', '电子', TRUE, '000001')"),
        QStringLiteral("INSERT INTO SampleClass (SampleClassID, SampleClassName, SampleClassFullName, isLeaf, SampleClassFullID) VALUES ('000002', '机电', '机电', FALSE, '000002')"),
        QStringLiteral("INSERT INTO SampleClass (SampleClassID, SampleClassName, SampleClassFullName, isLeaf, SampleClassFullID) VALUES ('000003', '电机', '机电-电机', TRUE, '000002000003')"),
        QStringLiteral("INSERT INTO SampleInfo (FairID, CompanyID, SampleID, SampleName, SampleClassID, Number) VALUES ('0001', '0000000001', '0000000001', '甲样品', '000001', 1)"),
        QStringLiteral("INSERT INTO SampleInfo (FairID, CompanyID, SampleID, SampleName, SampleClassID, Number) VALUES ('0001', '0000000002', '0000000002', '乙样品', '000001', 2)"),
        QStringLiteral("INSERT INTO Invite (InviteID, CompanyID, PeopleID, InviteDate, IsJoin, FairID, Operator) VALUES ('0000000001', '0000000001', '0000000012', '2026-03-01', 0, '0001', '01')"),
        QStringLiteral("INSERT INTO Invite (InviteID, CompanyID, PeopleID, InviteDate, IsJoin, FairID, Operator) VALUES ('0000000002', '0000000002', '0000000021', '2026-03-02', 0, '0001', '01')"),
        QStringLiteral("INSERT INTO personal (FairID, PeopleID, Price, Operator, OperateDate) VALUES ('0001', '0000000012', 100, '01', '2026-03-01')"),
        QStringLiteral("INSERT INTO personal (FairID, PeopleID, Price, Operator, OperateDate) VALUES ('0001', '0000000021', 50, '01', '2026-03-02')"),
    }));
    // Two saved reports, so that moving between them reads one.
    for (const QString &type : {QStringLiteral("01"), QStringLiteral("02")}) {
        report::ReportChoices ch;
        ch.typeCode = type;
        ch.fairId = F;
        ch.columns.add(QStringLiteral("a.activedetailid"), QStringLiteral("活动明细代码"));
        ch.orderExpression = QStringLiteral("a.activedetailid");
        const report::ReportQuery q = report::ReportQuery::compose(ch);
        QVERIFY(!q.isEmpty());
        QVERIFY(report::saved::save(dataConnection(), QStringLiteral("报表") + type, q).ok);
    }
}

// ---- what the database holds ----

// Every table's rows, each row as its cells joined, sorted: what a run changed is the difference.
using Dump = QMap<QString, QStringList>;

QStringList tableNames()
{
    const QSqlDatabase db = dataConnection();
    const QString sql = SqlDialect(db).isPostgres()
                            ? QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                             "current_schema() AND table_type = 'BASE TABLE'")
                            : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    QSqlQuery q(db);
    QStringList names;
    if (!q.exec(sql))
        qWarning() << "tables" << q.lastError().text();
    while (q.next())
        names << q.value(0).toString().toLower();
    names.sort();
    return names;
}

// An empty text and no value read alike to the user: a record saved as shown may turn one into
// the other without changing anything a user sees.
QString cellText(const QVariant &v)
{
    if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()))
        return QStringLiteral("<null>");
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(v.toByteArray().toHex());
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (v.typeId() == QMetaType::QDate)
        return dateText(v.toDate());
    bool number = false;
    const double d = v.toString().toDouble(&number);
    if (number && v.typeId() != QMetaType::QString)
        return QString::number(d, 'f', 4);
    return v.toString().trimmed();
}

// The rows of one table: as text for comparing, as values for putting them back.
struct TableRows
{
    QStringList columns;
    QList<QVariantList> values;
    QStringList text;
};

TableRows readTable(const QString &table)
{
    TableRows t;
    QSqlQuery q(dataConnection());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM ") + table)) {
        t.text << QStringLiteral("<error: ") + q.lastError().text() + QLatin1Char('>');
        return t;
    }
    const QSqlRecord rec = q.record();
    for (int c = 0; c < rec.count(); ++c)
        t.columns << rec.fieldName(c);
    while (q.next()) {
        QVariantList row;
        QStringList cells;
        for (int c = 0; c < rec.count(); ++c) {
            row << q.value(c);
            cells << cellText(q.value(c));
        }
        t.values << row;
        t.text << cells.join(QLatin1Char('|'));
    }
    t.text.sort();
    // The columns first: a run may add or drop a column of a type's own tables.
    QStringList names;
    for (const QString &c : std::as_const(t.columns))
        names << c.toLower();
    t.text.prepend(QStringLiteral("<columns>") + names.join(QLatin1Char(',')));
    return t;
}

Dump dumpAll()
{
    Dump d;
    for (const QString &t : tableNames())
        d.insert(t, readTable(t).text);
    return d;
}

// The rows a run added ("+") and removed ("-"), by table.
QStringList difference(const Dump &before, const Dump &after)
{
    QStringList out;
    QStringList tables = before.keys() + after.keys();
    tables.removeDuplicates();
    for (const QString &t : std::as_const(tables)) {
        if (!before.contains(t) || !after.contains(t)) {
            out << t + (after.contains(t) ? QStringLiteral(": table made") : QStringLiteral(": table dropped"));
            continue;
        }
        const QStringList &a = before[t];
        const QStringList &b = after[t];
        if (a == b)
            continue;
        QStringList gone = a;
        for (const QString &r : b)
            gone.removeOne(r);
        QStringList added = b;
        for (const QString &r : a)
            added.removeOne(r);
        for (const QString &r : std::as_const(gone))
            out << t + QStringLiteral(": -") + r;
        for (const QString &r : std::as_const(added))
            out << t + QStringLiteral(": +") + r;
    }
    return out;
}

// ---- what a window shows ----

// Each control's content by its path of object names: lists as their rows, boxes as their text.
using View = QMap<QString, QStringList>;

QString pathOf(const QWidget *w, const QWidget *window)
{
    QStringList parts;
    for (const QWidget *p = w; p && p != window; p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
            parts.prepend(p->objectName());
    if (parts.isEmpty() || parts.last() != w->objectName())
        parts << QString::fromLatin1(w->metaObject()->className());
    return parts.join(QLatin1Char('/'));
}

bool inside(const QWidget *w, const QWidget *window, const char *className)
{
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (p->inherits(className))
            return true;
    return false;
}

QString rowText(const QAbstractItemModel *m, int row, const QModelIndex &parent)
{
    QStringList cells;
    for (int c = 0; c < m->columnCount(parent); ++c)
        cells << m->index(row, c, parent).data(Qt::DisplayRole).toString().trimmed();
    return cells.join(QLatin1Char('|'));
}

// The key a row shows in its first column: the code stored there, where the column shows a
// name for it (a name that could not be read shows the code itself).
QString rowKey(const QModelIndex &first)
{
    const QVariant stored = first.data(Qt::EditRole);
    if (stored.typeId() == QMetaType::QString && qobject_cast<const GridModel *>(first.model()))
        return stored.toString().trimmed();
    return first.data(Qt::DisplayRole).toString().trimmed();
}

// The rows of a model, subtrees below their parent; the ticked ones also apart (a list of
// choices shows its ticks as the record's set).
void modelRows(const QAbstractItemModel *m, const QModelIndex &parent, const QString &prefix, QStringList *out,
               QStringList *ticked)
{
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QString text = prefix + rowKey(m->index(r, 0, parent));
        *out << text;
        if (m->index(r, 0, parent).data(Qt::CheckStateRole).toInt() == Qt::Checked)
            *ticked << text;
        const QModelIndex child = m->index(r, 0, parent);
        if (m->hasChildren(child))
            modelRows(m, child, text + QStringLiteral(" > "), out, ticked);
    }
}

void put(View &v, const QString &key, const QStringList &content)
{
    QString k = key;
    for (int n = 2; v.contains(k); ++n)
        k = key + QLatin1Char('#') + QString::number(n);
    v.insert(k, content);
}

// blankToo: a window showing no record (its current row is then only a tree's root).
View capture(QWidget *window, bool blankToo = false)
{
    View v;
    if (!window)
        return v;
    for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
        if (!view->model() || inside(view, window, "QComboBox") || qobject_cast<QHeaderView *>(view))
            continue;
        const QString key = pathOf(view, window);
        QStringList rows, ticked;
        modelRows(view->model(), {}, {}, &rows, &ticked);
        put(v, key + QStringLiteral("@rows"), rows);
        put(v, key + QStringLiteral("@ticked"), ticked);
        const QModelIndex cur = view->currentIndex();
        QStringList current;
        if (cur.isValid() && !blankToo)
            current << rowKey(view->model()->index(cur.row(), 0, cur.parent()));
        // The root of a tree is where a tree with no record current stands.
        const QModelIndex root = view->model()->index(0, 0);
        if (blankToo && root.isValid() && view->model()->hasChildren(root))
            current << view->model()->index(0, 0).data().toString().trimmed();
        put(v, key + QStringLiteral("@current"), current);
        if (cur.isValid() && !blankToo)
            put(v, key + QStringLiteral("@cells"), rowText(view->model(), cur.row(), cur.parent()).split(QLatin1Char('|')));
    }
    for (QComboBox *box : window->findChildren<QComboBox *>()) {
        const QString key = pathOf(box, window);
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i).trimmed();
        put(v, key + QStringLiteral("@items"), items);
        const QString text = box->currentText().trimmed();
        put(v, key, text.isEmpty() ? QStringList{} : QStringList{text});
    }
    for (QLineEdit *e : window->findChildren<QLineEdit *>()) {
        if (inside(e, window, "QComboBox") || inside(e, window, "QAbstractSpinBox"))
            continue;
        const QString text = e->text().trimmed();
        put(v, pathOf(e, window), text.isEmpty() ? QStringList{} : QStringList{text});
    }
    for (QAbstractSpinBox *s : window->findChildren<QAbstractSpinBox *>()) {
        const QString text = s->text().trimmed();
        put(v, pathOf(s, window), text.isEmpty() ? QStringList{} : QStringList{text});
    }
    for (QPlainTextEdit *e : window->findChildren<QPlainTextEdit *>()) {
        const QString text = e->toPlainText().trimmed();
        put(v, pathOf(e, window), text.isEmpty() ? QStringList{} : QStringList{text});
    }
    for (QTextEdit *e : window->findChildren<QTextEdit *>()) {
        const QString text = e->toPlainText().trimmed();
        put(v, pathOf(e, window), text.isEmpty() ? QStringList{} : QStringList{text});
    }
    // Ticks and choices shown as a record's (an unticked box shows nothing: it is what a box
    // of no record shows), and what labels say (counts, totals, names).
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (!b->isCheckable() || (!qobject_cast<QCheckBox *>(b) && !qobject_cast<QRadioButton *>(b)))
            continue;
        // A box the window keeps hidden shows the user nothing.
        if (inside(b, window, "QAbstractItemView") || b->isHidden())
            continue;
        put(v, pathOf(b, window) + QStringLiteral("@checked"),
            b->isChecked() ? QStringList{b->text().isEmpty() ? QStringLiteral("✓") : b->text()} : QStringList{});
    }
    for (QLabel *l : window->findChildren<QLabel *>()) {
        const QString text = l->text().trimmed();
        if (!l->isVisibleTo(window) || text.isEmpty() || l->objectName().isEmpty())
            continue;
        put(v, pathOf(l, window) + QStringLiteral("@label"), QStringList{text});
    }
    return v;
}

// A count beside lists (a label that ends in a number, a list on the same page) that no list
// beside it has as its rows: the count of an earlier read.
QStringList staleCounts(QWidget *window)
{
    QStringList out;
    if (!window)
        return out;
    static const QRegularExpression count(QStringLiteral("^\\D+?(\\d+)$"));
    for (QLabel *l : window->findChildren<QLabel *>()) {
        if (!l->isVisible() || !l->parentWidget())
            continue;
        const QRegularExpressionMatch m = count.match(l->text().trimmed());
        if (!m.hasMatch())
            continue;
        const int n = m.captured(1).toInt();
        QStringList beside;
        bool matches = false;
        for (QAbstractItemView *view : l->parentWidget()->findChildren<QAbstractItemView *>()) {
            if (!view->model() || !view->isVisible() || inside(view, window, "QComboBox") || qobject_cast<QHeaderView *>(view))
                continue;
            const int rows = view->model()->rowCount();
            beside << QString::number(rows);
            matches = matches || rows == n;
        }
        if (!beside.isEmpty() && !matches)
            out << QStringLiteral("%1 says \"%2\" beside lists of %3 rows")
                       .arg(pathOf(l, window), l->text(), beside.join(QLatin1Char('/')));
    }
    return out;
}

// What a document opened for the user holds: a workbook's sheets as their cells' texts, any
// other file as its text.
QString documentText(const QString &path)
{
    if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        wb::Workbook book;
        QString error;
        if (!wb::readXlsx(path, book, &error))
            return QStringLiteral("<unreadable: ") + error + QLatin1Char('>');
        QStringList cells;
        for (int i = 0; i < book.sheetCount(); ++i) {
            const wb::Worksheet &sheet = book.sheet(i);
            const wb::CellRange used = sheet.usedRange();
            for (int r = used.firstRow; used.isValid() && r <= used.lastRow; ++r)
                for (int c = used.firstColumn; c <= used.lastColumn; ++c)
                    cells << sheet.text(r, c);
            cells << QStringLiteral("<sheet>");
        }
        return cells.join(QLatin1Char('|'));
    }
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<gone>");
}

bool among(const QStringList &rows, const QStringList &state)
{
    for (const QString &row : rows)
        if (!state.contains(row))
            return false;
    return true;
}

// The controls that show something not among what `state` shows there. A control that shows
// nothing, or only what it shows on a window that has read nothing yet (`blank`: its defaults,
// such as today's date), shows no record.
QStringList outside(const View &shown, const View &state, const View &blank)
{
    QStringList out;
    // Dates a box shows by default: today and the session's business date.
    const QStringList defaultDates{dateText(QDate::currentDate()), dateText(gLoginDate)};
    // A box may show any value of the current rows (their keys are checked as every row's are):
    // a code where a failed lookup would have given its name is still this record's.
    QStringList cells;
    for (const View *v : {&state, &shown})
        for (auto it = v->cbegin(); it != v->cend(); ++it)
            if (it.key().endsWith(QLatin1String("@cells")))
                cells += *it;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        if (it.key().endsWith(QLatin1String("@cells")))
            continue;
        if (it->isEmpty() || among(*it, blank.value(it.key())) || among(*it, defaultDates))
            continue;
        // A count that says its list was not read shows no record.
        if (it.key().endsWith(QLatin1String("@label")) && it->value(0).contains(notReadCountText()))
            continue;
        if (!it.key().contains(QLatin1Char('@')) && among(*it, cells))
            continue;
        const QStringList there = state.value(it.key());
        for (const QString &row : *it)
            if (!there.contains(row)) {
                out << it.key() + QStringLiteral(" shows \"") + row + QStringLiteral("\"");
                break;
            }
    }
    return out;
}

// ---- the user's answers ----

// Every question answered as a user carrying the step out would: 是, 确定, 重试 (a few times, then
// the other button, so that no step loops on its question). Messages are recorded as scripted
// dialogs record them.
class UserDialogs : public ScriptedDialogs
{
public:
    int affirmations = 0;
    MsgResult message(const QString &text, const QString &title, MsgIcon icon, MsgButtons buttons) override
    {
        if (buttons == MsgButtons::Ok || !answers.isEmpty())
            return ScriptedDialogs::message(text, title, icon, buttons);
        calls.append({QStringLiteral("message"), text, title, icon, buttons});
        const bool yes = affirmations-- > 0;
        switch (buttons) {
        case MsgButtons::OkCancel: return yes ? MsgResult::Ok : MsgResult::Cancel;
        case MsgButtons::RetryCancel: return yes ? MsgResult::Retry : MsgResult::Cancel;
        case MsgButtons::AbortRetryIgnore: return yes ? MsgResult::Retry : MsgResult::Abort;
        case MsgButtons::YesNoCancel: return yes ? MsgResult::Yes : MsgResult::Cancel;
        default: return yes ? MsgResult::Yes : MsgResult::No;
        }
    }
};

UserDialogs &dlg()
{
    static UserDialogs d;
    return d;
}

// ---- real input ----

void settle()
{
    QApplication::processEvents();
    QApplication::processEvents();
}

QToolBar *toolbarOf(QWidget *window)
{
    return window->findChild<QToolBar *>(QStringLiteral("Toolbar1"));
}

QAction *toolAction(QWidget *window, const QString &key)
{
    QToolBar *bar = toolbarOf(window);
    if (!bar)
        return nullptr;
    for (QAction *a : bar->actions())
        if (a->objectName() == key)
            return a;
    return nullptr;
}

// Clicks the toolbar button with the mouse when a user could: false when it is missing, hidden
// or disabled.
bool clickTool(QWidget *window, const QString &key)
{
    QAction *a = toolAction(window, key);
    if (!a || !a->isEnabled() || !a->isVisible())
        return false;
    QWidget *button = toolbarOf(window)->widgetForAction(a);
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    return true;
}

// The outermost tab control of the window (nullptr when it has none).
QTabWidget *mainTabs(QWidget *window)
{
    QTabWidget *best = nullptr;
    int depth = 1 << 30;
    for (QTabWidget *t : window->findChildren<QTabWidget *>()) {
        int d = 0;
        for (QWidget *p = t; p && p != window; p = p->parentWidget())
            ++d;
        if (d < depth) {
            depth = d;
            best = t;
        }
    }
    return best;
}

bool clickTab(QWidget *window, int index)
{
    QTabWidget *tabs = mainTabs(window);
    if (!tabs || index < 0 || index >= tabs->count() || !tabs->isTabEnabled(index))
        return false;
    if (tabs->currentIndex() == index)
        return true;
    QTabBar *bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    return tabs->currentIndex() == index;
}

// A click on the item, brought into view first, as the user clicks it.
bool clickItem(QAbstractItemView *view, const QModelIndex &index)
{
    view->scrollTo(index);
    const QRect r = view->visualRect(index);
    if (!r.isValid())
        return false;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    return true;
}

// The lists the user can move in on what is shown now: shown, enabled, two rows or more.
QList<QAbstractItemView *> movableLists(QWidget *window)
{
    QList<QAbstractItemView *> out;
    for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>())
        if (view->model() && view->isVisible() && view->isEnabled() && !inside(view, window, "QComboBox")
            && !qobject_cast<QHeaderView *>(view)
            && view->model()->rowCount() >= 2 && view->window() == window->window())
            out << view;
    return out;
}

// Clicks another row of the list (the first, or the second when the first is current).
bool clickOtherRow(QAbstractItemView *view)
{
    QAbstractItemModel *m = view->model();
    if (!m || m->rowCount() < 2)
        return false;
    const QModelIndex cur = view->currentIndex();
    const int row = cur.isValid() && !cur.parent().isValid() && cur.row() == 0 ? 1 : 0;
    int column = 0;
    while (column < m->columnCount() - 1 && view->visualRect(m->index(row, column)).width() <= 0)
        ++column;
    const QModelIndex target = m->index(row, column);
    return clickItem(view, target);
}

// Retypes the text of every free text box shown (not a part of a picker), as a user editing the
// record would: the same values, typed.
void retypeShown(QWidget *window)
{
    for (QLineEdit *e : window->findChildren<QLineEdit *>()) {
        if (!e->isVisible() || !e->isEnabled() || e->isReadOnly() || e->text().isEmpty())
            continue;
        if (inside(e, window, "QComboBox") || inside(e, window, "QAbstractSpinBox") || inside(e, window, "TreeCombo"))
            continue;
        // An unticked date box holds no date: its text typed would give it one.
        if (auto *date = qobject_cast<NullableDateEdit *>(e); date && date->isCheckable() && !date->checkBox()->isChecked())
            continue;
        const QString text = e->text();
        e->setFocus();
        e->selectAll();
        WindowDriver(window).typeText(text);
    }
}

// Whatever a step opened modally (a dialog the table cannot answer) is closed, and told.
QStringList g_modals;
QPointer<QWidget> g_dialogUnderTest; // a modal dialog the table drives itself
bool g_awaitingDialog = false;        // a command is opening the dialog the table will drive
void closeModals()
{
    if (QWidget *m = QApplication::activeModalWidget(); m && m != g_dialogUnderTest && !(g_awaitingDialog && !g_dialogUnderTest)) {
        g_modals << QString::fromLatin1(m->metaObject()->className()) + QLatin1Char(' ') + m->objectName();
        // done(), not reject(): a dialog left only through its own buttons ignores Esc.
        if (auto *d = qobject_cast<QDialog *>(m))
            d->done(QDialog::Rejected);
        else
            m->close();
    }
}

void stockAnswers()
{
    dlg().answers.clear();
    dlg().affirmations = 8;
}

const QStringList kNotWriting = {QStringLiteral("new"),       QStringLiteral("undo"),         QStringLiteral("save"),
                                 QStringLiteral("delete"),    QStringLiteral("refresh"),      QStringLiteral("print"),
                                 QStringLiteral("help"),      QStringLiteral("return"),       QStringLiteral("MoveFirst"),
                                 QStringLiteral("MovePrevious"), QStringLiteral("MoveNext"), QStringLiteral("MoveLast")};

// ---- one run of a window ----

// The window in an area beside another child, as the main window holds it.
struct Host
{
    QMdiArea area;
    QPointer<QWidget> w;
    QPointer<QMdiSubWindow> sub; // a window may close itself (its 返回)
    QMdiSubWindow *other = nullptr;
    Host()
    {
        other = area.addSubWindow(new QWidget);
        area.resize(1400, 900);
        area.show();
        other->show();
        area.activateWindow();
        if (!QTest::qWaitForWindowActive(&area))
            qWarning("the area did not become active");
    }
    // Closes the window as the program's own close does not: nothing of it runs on the way.
    void close()
    {
        if (sub && w)
            delete sub;
        else if (sub)
            sub->deleteLater();
        sub = nullptr;
        // A window that opened maximised leaves the area so: the next one opens as the first did.
        other->showNormal();
        settle();
    }
    void open(QWidget *window)
    {
        w = window;
        sub = area.addSubWindow(window);
        sub->show();
        area.setActiveSubWindow(sub);
    }
    void activate()
    {
        area.setActiveSubWindow(other);
        area.setActiveSubWindow(sub);
    }
};

// An action that reads: the steps that bring the window to it (after the open), and the action.
struct Action
{
    QString name;
    int tab = -1;                // shown (first shown) before the action; -1: as opened
    // Stay: nothing at all, the steps after it on the window as it was.
    enum Kind { Open, Tab, Activation, Tool, Row, Combo, Node, Filter, Stay } kind = Open;
    QString key;                 // Tool: the toolbar key; Row, Combo, Node, Filter: the control's path
    int tabToShow = -1;          // Tab: the tab shown first
};

enum class Script { ActOnShown, RefreshThenSave };

struct Outcome
{
    bool ran = true;        // the action could be run
    int reads = 0;
    View before;
    View after;
    QStringList changes;    // rows the run changed, after every step
    QStringList notes;      // what went wrong outside the checks (a modal, a missing control)
    QStringList messages;   // the boxes shown
    QStringList laterMessages; // the boxes shown by the steps after the action
    QStringList live;       // the toolbar keys enabled after the action
    int told = 0;           // the boxes of the action that tell a busy or lost failure
    QStringList staleCounts; // after the action: counts that are no list's beside them
    QStringList documents;  // what the documents opened for the user hold
    View refreshed;         // RefreshThenSave: what the window shows after its 刷新
};

class Runner
{
public:
    QString windowClass;
    int tabCount = 0;
    const Dump *fixture = nullptr; // what each run starts from
    Dump last;                     // what the last run left

    Host *host = nullptr;
    int refreshTab = 0; // RefreshThenSave: the tab whose 刷新 comes first
    Outcome run(const Action &a, Script script, int failAt, const QString &code);

private:
    bool bringTo(Host &h, const Action &a);
    bool act(Host &h, const Action &a);
    void writes(Host &h, Script script, QStringList *notes, View *refreshed);
};

// The combo boxes the user can choose in on what is shown: shown, enabled, two items or more,
// not an editor of a grid or a part of a picker.
QList<QComboBox *> choosableCombos(QWidget *window)
{
    QList<QComboBox *> out;
    for (QComboBox *c : window->findChildren<QComboBox *>())
        if (c->isVisible() && c->isEnabled() && c->count() >= 2 && !inside(c, window, "QAbstractItemView")
            && !inside(c, window, "TreeCombo") && !inside(c, window, "QToolBar"))
            out << c;
    return out;
}

// The trees with nodes below their top level, shown and enabled.
QList<QAbstractItemView *> deepTrees(QWidget *window)
{
    QList<QAbstractItemView *> out;
    for (QTreeView *t : window->findChildren<QTreeView *>()) {
        QAbstractItemModel *m = t->model();
        if (!m || !t->isVisible() || !t->isEnabled() || inside(t, window, "QComboBox") || inside(t, window, "TreeCombo"))
            continue;
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->rowCount(m->index(r, 0)) > 0) {
                out << t;
                break;
            }
    }
    return out;
}

// The boxes a user types a filter into and ends with Enter.
QList<QLineEdit *> filterBoxes(QWidget *window)
{
    QList<QLineEdit *> out;
    for (QLineEdit *e : window->findChildren<QLineEdit *>())
        if (e->isVisible() && e->isEnabled() && !e->isReadOnly() && !inside(e, window, "QComboBox")
            && (e->objectName().startsWith(QLatin1String("txtSelect")) || e->objectName().contains(QLatin1String("Search"))
                || e->objectName().contains(QLatin1String("search"))))
            out << e;
    return out;
}

// The push buttons of the window outside its toolbar, shown and enabled, in the order made; not
// the ones that close it.
QList<QPointer<QAbstractButton>> windowButtons(QWidget *window)
{
    QList<QPointer<QAbstractButton>> out;
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->isVisible() && b->isEnabled() && !b->isCheckable() && !inside(b, window, "QToolBar")
            && b->text() != QStringLiteral("关闭") && b->text() != QStringLiteral("返回")
            && !inside(b, window, "QAbstractItemView") && !inside(b, window, "QComboBox"))
            out << QPointer<QAbstractButton>(b);
    return out;
}

template <class T>
T *byPath(QWidget *window, const QString &path)
{
    for (T *c : window->findChildren<T *>())
        if (pathOf(c, window) == path)
            return c;
    return nullptr;
}

// Another item of the combo (the next one, or the one before at the end of the list), chosen
// as a user does: the list dropped and the item clicked. (Down is no choice here: in the
// program's windows it moves on to the next box.)
bool chooseAnother(QComboBox *c)
{
    if (!c || !c->isVisible() || !c->isEnabled() || c->count() < 2)
        return false;
    // A list left dropped down by an earlier step would take the click.
    for (int i = 0; i < 5 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    const int cur = c->currentIndex();
    const int target = cur >= c->count() - 1 ? cur - 1 : cur + 1;
    c->showPopup();
    QAbstractItemView *v = c->view();
    const bool clicked = clickItem(v, c->model()->index(target, c->modelColumn(), c->rootModelIndex()));
    if (v->isVisible())
        c->hidePopup();
    // The list gone, the window has the keyboard again, as on the screen.
    c->window()->activateWindow();
    QApplication::setActiveWindow(c->window());
    return clicked;
}

// A node at the other level of the tree: the first child of the first node that has children
// when a top node is current, else that top node.
bool clickOtherNode(QAbstractItemView *view)
{
    QAbstractItemModel *m = view ? view->model() : nullptr;
    if (!m)
        return false;
    // The first node below the top level that is not current (a tree's top node is often its
    // root, which stands for no stored record), in the order the tree shows them.
    const QModelIndex cur = view->currentIndex();
    QModelIndex target;
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int r = 0; r < m->rowCount(parent) && !target.isValid(); ++r) {
            const QModelIndex i = m->index(r, 0, parent);
            if (parent.isValid() && i != cur)
                target = i;
            else
                walk(i);
        }
    };
    walk({});
    if (!target.isValid())
        return false;
    if (auto *tree = qobject_cast<QTreeView *>(view))
        for (QModelIndex p = target.parent(); p.isValid(); p = p.parent())
            tree->expand(p);
    return clickItem(view, target);
}

// Types a filter that the fixture's companies match and ends it with Enter.
bool typeFilter(QWidget *window, QLineEdit *e)
{
    if (!e || !e->isVisible() || !e->isEnabled())
        return false;
    e->setFocus(Qt::TabFocusReason);
    e->selectAll();
    WindowDriver(window).typeText(QStringLiteral("公司"));
    QTest::keyClick(e, Qt::Key_Return);
    return true;
}

QAbstractItemView *listByPath(QWidget *window, const QString &path)
{
    for (QAbstractItemView *v : window->findChildren<QAbstractItemView *>())
        if (pathOf(v, window) == path)
            return v;
    return nullptr;
}

bool Runner::bringTo(Host &h, const Action &a)
{
    if (a.kind == Action::Open)
        return true;
    if (a.tab >= 0) {
        // Every tab shown once, as a user who has looked round the window, then the action's.
        for (int t = 0; t < tabCount; ++t) {
            stockAnswers();
            userAction([&] { clickTab(h.w, t); });
        }
        bool ok = false;
        stockAnswers();
        userAction([&] { ok = clickTab(h.w, a.tab); });
        if (!ok)
            return false;
    }
    return true;
}

bool Runner::act(Host &h, const Action &a)
{
    bool ok = true;
    userAction([&] {
        switch (a.kind) {
        case Action::Open:
            h.open(windowFactory(windowClass)());
            break;
        case Action::Tab:
            ok = clickTab(h.w, a.tabToShow);
            break;
        case Action::Activation:
            h.activate();
            break;
        case Action::Tool:
            ok = clickTool(h.w, a.key);
            break;
        case Action::Row: {
            QAbstractItemView *v = listByPath(h.w, a.key);
            ok = v && v->isVisible() && clickOtherRow(v);
            break;
        }
        case Action::Combo:
            ok = chooseAnother(byPath<QComboBox>(h.w, a.key));
            break;
        case Action::Node:
            ok = clickOtherNode(listByPath(h.w, a.key));
            break;
        case Action::Filter:
            ok = typeFilter(h.w, byPath<QLineEdit>(h.w, a.key));
            break;
        case Action::Stay:
            break;
        }
    });
    return ok;
}

// Chooses the first item of each list of choices of a dialog or window that offers items and
// has none chosen, as a user does before a command; a choice may fill the next list.
void chooseUnset(QWidget *d)
{
    const QPointer<QWidget> dialog(d);
    for (int pass = 0; pass < 3 && dialog; ++pass) {
        bool chose = false;
        for (QComboBox *c : dialog->findChildren<QComboBox *>()) {
            if (!c->isVisible() || !c->isEnabled() || c->count() < 1 || c->currentIndex() >= 0
                || inside(c, dialog, "QAbstractItemView") || inside(c, dialog, "TreeCombo"))
                continue;
            stockAnswers();
            userAction([&] { chooseAnother(c); });
            closeModals();
            chose = true;
            if (!dialog)
                return;
        }
        if (!chose)
            return;
    }
}

QWidgetList visibleTops()
{
    QWidgetList out;
    for (QWidget *t : QApplication::topLevelWidgets())
        if (t->isVisible())
            out << t;
    return out;
}

// A dialog shown since `before` (not a message box, which is part of the step that shows it).
QWidget *newDialog(const QWidgetList &before)
{
    // A dialog, or a window of its own (a tool window beside the opener).
    const auto isDialog = [&](QWidget *w) {
        if (!w || before.contains(w) || !w->isVisible() || w->inherits("QMessageBox"))
            return false;
        const Qt::WindowType type = w->windowType();
        return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
    };
    if (QWidget *m = QApplication::activeModalWidget(); isDialog(m))
        return m;
    for (QWidget *t : QApplication::topLevelWidgets())
        if (isDialog(t))
            return t;
    return nullptr;
}

// The first refusal for what was not read among the boxes shown since `from`; empty when none.
QString refusalSince(int from)
{
    for (int i = from; i < dlg().calls.size(); ++i)
        if (isNotAllReadRefusal(dlg().calls.at(i).text))
            return dlg().calls.at(i).text;
    return {};
}

// After a step was refused for what was not read, the window's own means lift the refusal:
// 刷新 where it has one, else its activation (the refused command has read again itself); the
// same step again is then not refused.
void liftRefusal(Host &h, const QString &stepName, const QString &refusal, const std::function<void()> &f, QStringList *notes)
{
    if (!h.w)
        return;
    stockAnswers();
    bool refreshed = false;
    userAction([&] {
        refreshed = clickTool(h.w, QStringLiteral("refresh"));
        if (!refreshed)
            h.activate();
    });
    // A window without 刷新 never sends the user there.
    if (!refreshed && refusal == notAllReadText())
        *notes << QStringLiteral("%1 sends the user to 刷新, which the window does not have").arg(stepName);
    closeModals();
    if (!h.w)
        return;
    const int from = int(dlg().calls.size());
    stockAnswers();
    userAction(f);
    closeModals();
    const QString again = refusalSince(from);
    if (!again.isEmpty())
        *notes << QStringLiteral("%1 is refused again after %2: %3")
                      .arg(stepName, refreshed ? QStringLiteral("刷新") : QStringLiteral("activation and the refused command"), again);
}

void Runner::writes(Host &h, Script script, QStringList *notes, View *refreshed)
{
    auto step = [&](const QString &name, const std::function<void()> &f) {
        if (!h.w)
            return;
        stockAnswers();
        const int from = int(dlg().calls.size());
        userAction(f);
        closeModals();
        if (const QString refusal = refusalSince(from); !refusal.isEmpty())
            liftRefusal(h, name, refusal, f, notes);
    };
    if (script == Script::ActOnShown) {
        step(QStringLiteral("保存"), [&] {
            retypeShown(h.w);
            clickTool(h.w, QStringLiteral("save"));
        });
        if (QToolBar *bar = h.w ? toolbarOf(h.w) : nullptr)
            for (QAction *a : bar->actions())
                if (!a->objectName().isEmpty() && !kNotWriting.contains(a->objectName()))
                    step(a->text(), [&, key = a->objectName()] { clickTool(h.w, key); });
        // The buttons outside the toolbar (documents, replies, batches), each as a user clicks
        // it; a window one of them opens beside this one is closed again.
        for (const QPointer<QAbstractButton> &b : h.w ? windowButtons(h.w) : QList<QPointer<QAbstractButton>>{}) {
            const QWidgetList tops = QApplication::topLevelWidgets();
            step(b ? b->text() : QString(), [&] {
                if (b && b->isVisible() && b->isEnabled())
                    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
            });
            for (QWidget *t : QApplication::topLevelWidgets())
                if (!tops.contains(t) && t->isVisible())
                    t->close();
            settle();
        }
        step(QStringLiteral("删除"), [&] { clickTool(h.w, QStringLiteral("delete")); });
    } else {
        for (int t = 0; t < tabCount; ++t)
            step(QString(), [&] { clickTab(h.w, t); });
        step(QStringLiteral("刷新"), [&] {
            if (tabCount == 0 || clickTab(h.w, refreshTab))
                if (!clickTool(h.w, QStringLiteral("refresh")))
                    h.activate(); // a window without 刷新 reads again on activation
        });
        *refreshed = capture(h.w);
        for (int t = 0; t < std::max(tabCount, 1); ++t)
            step(QStringLiteral("保存"), [&] {
                if (tabCount == 0 || clickTab(h.w, t)) {
                    retypeShown(h.w);
                    clickTool(h.w, QStringLiteral("save"));
                }
            });
    }
    // A command that opens a dialog of its own (a batch delete's conditions) is not driven
    // further: the dialog is closed unanswered.
    g_modals.clear();
}

Outcome Runner::run(const Action &a, Script script, int failAt, const QString &code)
{
    Outcome out;
    {
        Host &h = *host;
        if (a.kind != Action::Open) {
            userAction([&] { h.open(windowFactory(windowClass)()); });
            if (!bringTo(h, a)) {
                out.ran = false;
                h.close();
                return out;
            }
        }
        // A window without a record loop shows answers to the questions its buttons ask: before
        // a choice the user has asked them, so that the choice meets a result shown.
        View unasked;
        const bool asks = a.kind == Action::Combo && h.w && !toolbarOf(h.w);
        if (asks) {
            unasked = capture(h.w);
            chooseUnset(h.w);
            for (const QPointer<QAbstractButton> &b : windowButtons(h.w)) {
                const QWidgetList tops = visibleTops();
                stockAnswers();
                userAction([&] {
                    if (b && b->isVisible() && b->isEnabled())
                        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
                });
                closeModals();
                for (QWidget *t = newDialog(tops); t; t = newDialog(tops))
                    t->close();
            }
            recordingLauncher().opened.clear();
            // A question may have shown its answer on another tab: back to the choice's.
            if (a.tab >= 0 && h.w) {
                stockAnswers();
                userAction([&] { clickTab(h.w, a.tab); });
            }
        }
        out.before = capture(h.w);
        stockAnswers();
        const int beforeAction = int(dlg().calls.size());
        if (failAt > 0)
            readfault::failInNextAction(failAt, code);
        else
            readfault::countNextAction();
        out.ran = act(h, a);
        out.reads = readfault::readsCounted();
        readfault::disarm();
        closeModals();
        for (int i = beforeAction; i < dlg().calls.size(); ++i)
            if (dlg().calls.at(i).text.contains(busyFailureText()) || dlg().calls.at(i).text.contains(lostFailureText())
                || dlg().calls.at(i).text.contains(reconnectedFailureText()))
                ++out.told;
        out.after = capture(h.w);
        // A result belongs to the question that produced it: a list the questions filled goes
        // on showing that answer after the choice changed the question only if it is read anew.
        if (asks)
            for (auto it = out.after.cbegin(); it != out.after.cend(); ++it)
                if (it.key().endsWith(QLatin1String("@rows")) && !it->isEmpty() && unasked.value(it.key()).isEmpty()
                    && out.before.value(it.key()) == *it)
                    out.notes << QStringLiteral("%1 still shows the answer to the question before the choice").arg(it.key());
        out.staleCounts = staleCounts(h.w);
        recordingLauncher().opened.clear();
        if (QToolBar *bar = h.w ? toolbarOf(h.w) : nullptr)
            for (QAction *b : bar->actions())
                if (b->isEnabled() && !b->objectName().isEmpty())
                    out.live << b->objectName();
        const int told = int(dlg().calls.size());
        writes(h, script, &out.notes, &out.refreshed);
        for (int i = told; i < dlg().calls.size(); ++i)
            out.laterMessages << dlg().calls.at(i).text;
        for (const QString &path : std::as_const(recordingLauncher().opened))
            out.documents << documentText(path);
        recordingLauncher().opened.clear();
        if (!h.w)
            out.notes << QStringLiteral("the window closed");
        h.close();
    }
    settle();
    out.messages = dlg().messages();
    dlg().answers.clear();
    dlg().calls.clear();
    last = dumpAll();
    out.changes = difference(*fixture, last);
    return out;
}

// ---- the dialogs ----

// A command that opens a dialog: a toolbar command or a button of a registered window, or an
// item of the main window's menus. Found by running every such command once on a clean run.
struct Opener
{
    int tab = -1; // the window's tab it is on; -1: as opened
    enum Kind { Tool, Button, Menu } kind = Button;
    QString command; // the toolbar key, the button's path in the window, the menu item's name
    QString dialog;  // the dialog's object name (or class), as found
};

QString dialogName(const QWidget *d)
{
    return d->objectName().isEmpty() ? QString::fromLatin1(d->metaObject()->className()) : d->objectName();
}

// Runs `open` as a user's action; the dialog it opens is handed to `drive` as soon as it shows
// (inside its own loop when it is modal), then closed when `drive` left it open. False when no
// dialog opened.
bool withDialog(const std::function<void()> &open, const std::function<void(QWidget *)> &drive)
{
    const QWidgetList before = visibleTops();
    bool seen = false;
    const auto look = [&] {
        QWidget *d = seen ? nullptr : newDialog(before);
        if (!d)
            return;
        seen = true;
        QPointer<QWidget> guard(d);
        g_dialogUnderTest = d;
        drive(d);
        g_dialogUnderTest = nullptr;
        if (guard && guard->isVisible()) {
            if (auto *dd = qobject_cast<QDialog *>(guard.data()))
                dd->done(QDialog::Rejected);
            else
                guard->close();
        }
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, look);
    g_awaitingDialog = true;
    poll.start(5);
    userAction(open);
    poll.stop();
    look(); // a dialog shown without a loop of its own is there now
    g_awaitingDialog = false;
    closeModals();
    return seen;
}

void typeInto(QWidget *dialog, const QString &name, const QString &text)
{
    if (auto *e = dialog->findChild<QLineEdit *>(name)) {
        e->setFocus(Qt::TabFocusReason);
        e->selectAll();
        WindowDriver(dialog).typeText(text);
    }
}

void clickNamed(QWidget *dialog, const QString &name)
{
    if (auto *b = dialog->findChild<QAbstractButton *>(name))
        if (b->isVisible() && b->isEnabled())
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

// What a user fills in where a dialog's confirmation needs more than the choices it offers.
const QMap<QString, std::function<void(QWidget *)>> &dialogFills()
{
    static const QMap<QString, std::function<void(QWidget *)>> fills{
        {QStringLiteral("frmBatch"),
         [](QWidget *d) {
             typeInto(d, QStringLiteral("txtFixed"), QStringLiteral("B"));
             typeInto(d, QStringLiteral("txtBegin"), QStringLiteral("1"));
             typeInto(d, QStringLiteral("txtEnd"), QStringLiteral("2"));
         }},
        {QStringLiteral("frmDelBatch"),
         [](QWidget *d) {
             if (auto *b = d->findChild<NullableDateEdit *>(QStringLiteral("datBegin")))
                 b->setValue(QDate(2026, 1, 1));
             if (auto *e = d->findChild<NullableDateEdit *>(QStringLiteral("datEnd")))
                 e->setValue(QDate(2026, 12, 31));
             clickNamed(d, QStringLiteral("opt2"));
         }},
        {QStringLiteral("frmPassword"),
         [](QWidget *d) {
             typeInto(d, QStringLiteral("txtNewPassword"), QStringLiteral("abc"));
             typeInto(d, QStringLiteral("txtSecondPassword"), QStringLiteral("abc"));
         }},
    };
    return fills;
}

bool leavesDialog(const QAbstractButton *b)
{
    const QString t = b->text().remove(QLatin1Char('&')).trimmed();
    return t == QStringLiteral("关闭") || t == QStringLiteral("取消") || t == QStringLiteral("返回") || t == QStringLiteral("退出");
}

// The commands of a dialog: its buttons shown and enabled (radio buttons not yet chosen among
// them), not the ones that leave it; the one that confirms last.
QList<QPointer<QAbstractButton>> dialogCommands(QWidget *d)
{
    QList<QPointer<QAbstractButton>> out, last;
    for (QAbstractButton *b : d->findChildren<QAbstractButton *>()) {
        if (!b->isVisible() || !b->isEnabled() || qobject_cast<QCheckBox *>(b) || leavesDialog(b)
            || inside(b, d, "QAbstractItemView") || inside(b, d, "QComboBox") || inside(b, d, "QAbstractSpinBox")
            || inside(b, d, "QToolBar"))
            continue;
        if (auto *r = qobject_cast<QRadioButton *>(b); r && r->isChecked())
            continue;
        const auto *p = qobject_cast<QPushButton *>(b);
        const bool confirms = (p && p->isDefault()) || b->text().remove(QLatin1Char('&')).trimmed() == QStringLiteral("确定");
        (confirms ? last : out) << QPointer<QAbstractButton>(b);
    }
    return out + last;
}

// A user at the dialog: its choices made, what it needs typed, then each of its commands. A
// command refused for what was not read is given again and must then not be refused (the dialog
// has read again by itself: it has no 刷新). Afterwards nothing in the dialog is left not read.
void useDialog(QWidget *d, QStringList *notes)
{
    const QPointer<QWidget> dialog(d);
    chooseUnset(d);
    if (const auto fill = dialogFills().value(dialogName(d)); fill && dialog)
        userAction([&] { fill(dialog); });
    for (const QPointer<QAbstractButton> &b : dialogCommands(d)) {
        if (!dialog || !dialog->isVisible() || !b || !b->isVisible() || !b->isEnabled())
            continue;
        const QString name = b->text();
        const auto click = [&] {
            if (b && b->isVisible() && b->isEnabled())
                QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        };
        stockAnswers();
        int from = int(dlg().calls.size());
        userAction(click);
        closeModals();
        const QString refusal = refusalSince(from);
        if (refusal.isEmpty() || !dialog || !dialog->isVisible())
            continue;
        // A dialog has no 刷新: it never sends the user there.
        if (refusal == notAllReadText())
            *notes << QStringLiteral("%1 sends the user to 刷新, which the dialog does not have").arg(name);
        // The user looks at what was read again, chooses in it, and gives the command again.
        chooseUnset(dialog);
        from = int(dlg().calls.size());
        stockAnswers();
        userAction(click);
        closeModals();
        if (const QString again = refusalSince(from); !again.isEmpty())
            *notes << QStringLiteral("%1 is refused again: %2").arg(name, again);
    }
    if (dialog && dialog->isVisible())
        for (QObject *o : readstate::unread(dialog))
            *notes << QStringLiteral("%1 is still not read after the dialog's commands").arg(o->objectName());
}

struct DialogOutcome
{
    bool ran = true;
    int reads = 0;
    int told = 0;
    QStringList changes;
    QStringList laterMessages;
    QStringList notes;
};

// A stored password is salted anew by every change: the operator a change touched is what counts.
QStringList comparable(const QStringList &changes)
{
    QStringList out;
    for (const QString &c : changes)
        out << (c.startsWith(QLatin1String("operator: ")) ? c.section(QLatin1Char('|'), 0, 0) : c);
    return out;
}

bool tellsFailure(const QString &text)
{
    return text.contains(busyFailureText()) || text.contains(lostFailureText()) || text.contains(reconnectedFailureText());
}

// The window of a row of dialogs: a registered window in the area, or the main window.
struct DialogOwner
{
    Host &h;
    QString cls; // empty: the main window
    std::unique_ptr<MDIMain> main;
    WindowHost *fakeHost = nullptr;

    QWidget *open()
    {
        if (cls.isEmpty()) {
            main = std::make_unique<MDIMain>();
            main->show();
            return main.get();
        }
        stockAnswers();
        userAction([&] { h.open(windowFactory(cls)()); });
        // The window's choices not yet made made, as a user makes them before its commands.
        if (h.w)
            chooseUnset(h.w);
        return h.w;
    }
    void close()
    {
        if (main) {
            main->closeAllChildren();
            main.reset();
            setWindowHost(fakeHost);
            setMainWindowApi(nullptr);
        } else {
            h.close();
        }
        settle();
    }
};

// The command run as the user runs it.
void runOpener(QWidget *owner, const Opener &o)
{
    if (!owner || (o.tab >= 0 && !clickTab(owner, o.tab)))
        return;
    switch (o.kind) {
    case Opener::Tool:
        clickTool(owner, o.command);
        break;
    case Opener::Button:
        if (auto *b = byPath<QAbstractButton>(owner, o.command); b && b->isVisible() && b->isEnabled())
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        break;
    case Opener::Menu:
        for (QAction *a : owner->findChildren<QAction *>())
            if (a->objectName() == o.command) {
                a->setEnabled(true);
                a->trigger();
                break;
            }
        break;
    }
}

// Every command of the window (or of the main window's menus) that opens a dialog.
QList<Opener> findOpeners(DialogOwner &owner, const std::function<void()> &putBack, const std::function<bool(int)> &taken)
{
    QList<Opener> candidates;
    QWidget *w = owner.open();
    if (!w)
        return {};
    if (owner.cls.isEmpty()) {
        for (QAction *a : w->findChildren<QAction *>())
            if (!a->objectName().isEmpty() && !a->menu() && !a->isSeparator() && a->objectName() != QLatin1String("mnuQuit"))
                candidates << Opener{-1, Opener::Menu, a->objectName(), {}};
    } else {
        if (QToolBar *bar = toolbarOf(w))
            for (QAction *a : bar->actions())
                if (!a->objectName().isEmpty() && !kNotWriting.contains(a->objectName()))
                    candidates << Opener{-1, Opener::Tool, a->objectName(), {}};
        // The buttons of each tab, shown as a user shows it.
        QTabWidget *tabs = mainTabs(w);
        QStringList seen;
        for (int t = tabs ? 0 : -1; t < (tabs ? tabs->count() : 0); ++t) {
            if (t >= 0) {
                stockAnswers();
                userAction([&] { clickTab(w, t); });
            }
            for (const QPointer<QAbstractButton> &b : windowButtons(w))
                if (!seen.contains(pathOf(b, w))) {
                    seen << pathOf(b, w);
                    candidates << Opener{t, Opener::Button, pathOf(b, w), {}};
                }
        }
    }
    owner.close();
    QList<Opener> out;
    for (int c = 0; c < candidates.size(); ++c) {
        if (!taken(c))
            continue;
        Opener o = candidates.at(c);
        const QWidgetList tops = visibleTops();
        QWidget *ow = owner.open();
        if (o.tab >= 0) {
            stockAnswers();
            userAction([&] { clickTab(ow, o.tab); });
        }
        stockAnswers();
        const int from = int(dlg().calls.size());
        if (withDialog([&] { runOpener(ow, o); }, [&](QWidget *d) { o.dialog = dialogName(d); }))
            out << o;
        else if (qEnvironmentVariableIsSet("FAIRDEX_TRACE"))
            for (int i = from; i < dlg().calls.size(); ++i)
                qInfo().noquote() << o.command << "opens no dialog:" << dlg().calls.at(i).text;
        // A window a command opened beside the owner is no dialog of it.
        for (QWidget *t = newDialog(tops); t; t = newDialog(tops))
            t->close();
        if (owner.main)
            owner.main->closeAllChildren();
        owner.close();
        putBack();
    }
    return out;
}

// The dialog opened by its command with the opening's failAt-th read failing (0: none, the
// reads counted), then used as a user uses it.
DialogOutcome runDialog(DialogOwner &owner, const Opener &o, int failAt, const QString &code, const Dump &fixture, Dump *last)
{
    DialogOutcome out;
    QWidget *w = owner.open();
    if (o.tab >= 0 && w) {
        stockAnswers();
        userAction([&] { clickTab(w, o.tab); });
    }
    stockAnswers();
    const int from = int(dlg().calls.size());
    if (failAt > 0)
        readfault::failInNextAction(failAt, code);
    else
        readfault::countNextAction();
    bool counted = false;
    const auto take = [&] {
        if (counted)
            return;
        counted = true;
        out.reads = readfault::readsCounted();
        readfault::disarm();
        for (int i = from; i < dlg().calls.size(); ++i)
            if (tellsFailure(dlg().calls.at(i).text))
                ++out.told;
    };
    int later = 0;
    out.ran = withDialog([&] { runOpener(w, o); },
                         [&](QWidget *d) {
                             take();
                             later = int(dlg().calls.size());
                             useDialog(d, &out.notes);
                             for (int i = later; i < dlg().calls.size(); ++i)
                                 out.laterMessages << dlg().calls.at(i).text;
                         });
    take();
    readfault::disarm();
    if (!out.ran)
        for (int i = from; i < dlg().calls.size(); ++i)
            out.notes << QStringLiteral("told: ") + dlg().calls.at(i).text;
    owner.close();
    dlg().answers.clear();
    dlg().calls.clear();
    *last = dumpAll();
    out.changes = comparable(difference(fixture, *last));
    return out;
}

// The parts of the table (fxtest::inPart): a unit is one script of one action of a window (with
// its own reference run), or one command of a dialog's owner that may open a dialog, numbered
// within its window from the window's place in the registry: the scripts of one window, the
// costly ones among them (its open, the activation of each tab, a script per tab each), spread
// over every part, and the first actions of the windows over the parts in turn.
using fxtest::inPart;

} // namespace

class tst_failedreads : public FxTestCase
{
    Q_OBJECT

    FakeWindowHost m_host;
    std::unique_ptr<TestDb> m_db;
    QMap<QString, TableRows> m_fixture;
    Dump m_fixtureDump;
    QTimer m_modalWatch;
    std::unique_ptr<Host> m_area;

    bool buildFixture()
    {
        m_db.reset(); // one database at a time: the new one takes the shared connection
        m_db = std::make_unique<TestDb>();
        if (!m_db->ok() || !prepareDataConnection(dataConnection()))
            return false;
        fixture();
        if (QTest::currentTestFailed())
            return false;
        m_fixture.clear();
        for (const QString &t : tableNames())
            m_fixture.insert(t, readTable(t));
        m_fixtureDump.clear();
        for (auto it = m_fixture.cbegin(); it != m_fixture.cend(); ++it)
            m_fixtureDump.insert(it.key(), it->text);
        return true;
    }

    // Puts back the tables that differ from the fixture; the whole fixture anew when tables were
    // made or dropped.
    bool restore(const Dump &now)
    {
        if (now == m_fixtureDump)
            return true;
        if (now.keys() != m_fixtureDump.keys())
            return buildFixture();
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (it->value(0) != m_fixtureDump.value(it.key()).value(0))
                return buildFixture();
        const QSqlDatabase db = dataConnection();
        SqlTransaction tx(db);
        bool ok = tx.isOpen();
        for (auto it = now.cbegin(); ok && it != now.cend(); ++it) {
            if (*it == m_fixtureDump.value(it.key()))
                continue;
            const TableRows &rows = m_fixture[it.key()];
            ok = fxtest::fixtureSql(db, QStringLiteral("DELETE FROM ") + it.key()).ok;
            QStringList marks;
            for (int c = 0; c < rows.columns.size(); ++c)
                marks << QStringLiteral("?");
            const QString insert = QStringLiteral("INSERT INTO ") + it.key() + QStringLiteral(" (")
                                   + rows.columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                                   + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
            for (const QVariantList &values : rows.values) {
                if (!ok)
                    break;
                const SqlResult r = fxtest::fixtureSql(db, insert, values);
                if (!r)
                    qWarning() << "restore" << it.key() << r.errorText();
                ok = r.ok;
            }
        }
        ok = ok && tx.commit();
        return ok && dumpAll() == m_fixtureDump;
    }

    // The actions of the window that read, found on a clean run.
    QList<Action> actionsOf(const QString &cls, int *tabCount)
    {
        QList<Action> out;
        out << Action{QStringLiteral("open"), -1, Action::Open, {}, -1};
        Host &h = *m_area;
        userAction([&] { h.open(windowFactory(cls)()); });
        QTabWidget *tabs = h.w ? mainTabs(h.w) : nullptr;
        const int first = tabs ? tabs->currentIndex() : -1;
        *tabCount = tabs ? tabs->count() : 0;
        const int pages = tabs ? tabs->count() : 1;
        QList<Action> later;
        for (int t = 0; t < *tabCount; ++t)
            if (t != first) {
                out << Action{QStringLiteral("tab ") + tabs->tabText(t), -1, Action::Tab, {}, t};
                stockAnswers();
                userAction([&] { clickTab(h.w, t); });
            }
        for (int t = 0; t < pages; ++t) {
            const int tab = tabs ? t : -1;
            const QString where = tabs ? QStringLiteral(" on ") + tabs->tabText(t) : QString();
            if (tabs) {
                stockAnswers();
                bool shown = false;
                userAction([&] { shown = clickTab(h.w, t); });
                if (!shown)
                    continue;
            }
            later << Action{QStringLiteral("activation") + where, tab, Action::Activation, {}, -1};
            for (const QString key : {QStringLiteral("refresh"), QStringLiteral("MoveNext"), QStringLiteral("new")}) {
                QAction *a = toolAction(h.w, key);
                if (a && a->isEnabled() && a->isVisible())
                    later << Action{key + where, tab, Action::Tool, key, -1};
            }
            for (QAbstractItemView *v : movableLists(h.w))
                later << Action{QStringLiteral("row ") + pathOf(v, h.w) + where, tab, Action::Row, pathOf(v, h.w), -1};
            for (QAbstractItemView *v : deepTrees(h.w))
                later << Action{QStringLiteral("node ") + pathOf(v, h.w) + where, tab, Action::Node, pathOf(v, h.w), -1};
            for (QComboBox *c : choosableCombos(h.w))
                later << Action{QStringLiteral("choice ") + pathOf(c, h.w) + where, tab, Action::Combo, pathOf(c, h.w), -1};
            for (QLineEdit *e : filterBoxes(h.w))
                later << Action{QStringLiteral("filter ") + pathOf(e, h.w) + where, tab, Action::Filter, pathOf(e, h.w), -1};
        }
        h.close();
        dlg().answers.clear();
        dlg().calls.clear();
        return out + later;
    }

    // What the window shows when it shows no record read: made and not yet opened, and opened
    // with a new record begun (its defaults: today's date, zero amounts, the root of a tree).
    View blankView(const QString &cls, int tabCount)
    {
        View blank;
        {
            std::unique_ptr<QWidget> made(windowFactory(cls)());
            blank = capture(made.get(), true);
        }
        // A new record clears the boxes and sets its ticks only: its lists may still show the record
        // before it.
        Host &h = *m_area;
        for (int t = 0; t < std::max(tabCount, 1); ++t) {
            userAction([&] { h.open(windowFactory(cls)()); });
            stockAnswers();
            if (tabCount > 0)
                userAction([&] { clickTab(h.w, t); });
            userAction([&] { clickTool(h.w, QStringLiteral("new")); });
            const View added = capture(h.w, true);
            for (auto it = added.cbegin(); it != added.cend(); ++it)
                if (!it.key().contains(QLatin1Char('@')) || it.key().endsWith(QLatin1String("@current"))
                    || it.key().endsWith(QLatin1String("@checked")))
                    blank[it.key()] += *it;
            h.close();
            dlg().answers.clear();
            dlg().calls.clear();
            restore(dumpAll());
        }
        return blank;
    }

private slots:
    void initTestCase()
    {
        setWindowHost(&m_host);
        registerAllWindows();
        QVERIFY(buildFixture());
        m_area = std::make_unique<Host>();
        // The first window the area holds settles its activation and focus: a warm-up, so that
        // every part of the table starts as the whole table does.
        if (!registeredWindows().isEmpty()) {
            setDialogs(&dlg());
            stockAnswers();
            userAction([&] { m_area->open(windowFactory(registeredWindows().constFirst())()); });
            m_area->close();
            dlg().answers.clear();
            dlg().calls.clear();
            QVERIFY(restore(dumpAll()));
        }
        connect(&m_modalWatch, &QTimer::timeout, [] { closeModals(); });
        m_modalWatch.start(50);
    }
    void cleanupTestCase()
    {
        m_modalWatch.stop();
        m_area.reset();
        m_db.reset();
    }

    void everyReadOfEveryAction_data()
    {
        QTest::addColumn<QString>("window");
        QVERIFY(m_db && m_db->ok());
        // Every window is a row of every part: which of its actions the part takes is known once
        // the window has shown what it has.
        for (const QString &cls : registeredWindows())
            QTest::newRow(qPrintable(cls)) << cls;
    }
    void everyReadOfEveryAction()
    {
        QFETCH(QString, window);
        setDialogs(&dlg());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(restore(dumpAll()));
        Runner runner;
        runner.windowClass = window;
        runner.fixture = &m_fixtureDump;
        runner.host = m_area.get();
        const QList<Action> actions = actionsOf(window, &runner.tabCount);
        // A script is ActOnShown, or RefreshThenSave after 刷新 on the tab of its number. Whatever
        // the number of tabs, a failed open, activation or first show of a tab is read again by
        // the window's own means: each such action has a script per tab besides.
        const auto scriptsOf = [&](const Action &a) {
            QList<QPair<Script, int>> scripts{{Script::ActOnShown, -1}};
            if (a.kind == Action::Open || a.kind == Action::Activation || a.kind == Action::Tab)
                for (int t = 0; t < std::max(runner.tabCount, 1); ++t)
                    scripts << qMakePair(Script::RefreshThenSave, t);
            return scripts;
        };
        // The part's share: each script of each action, with its own reference, is a unit.
        QList<QList<bool>> taken;
        int unit = int(registeredWindows().indexOf(window));
        int units = 0;
        for (const Action &a : actions) {
            taken << QList<bool>();
            for (int i = 0; i < scriptsOf(a).size(); ++i) {
                taken.last() << inPart(unit++);
                units += taken.last().last() ? 1 : 0;
            }
        }
        if (units == 0) {
            qInfo().noquote() << QStringLiteral("%1: none of its %2 actions in this part").arg(window).arg(actions.size());
            return;
        }
        const View blank = blankView(window, runner.tabCount);
        const double setUp = clock.elapsed() / 1000.0;
        QVERIFY(restore(dumpAll()));
        QStringList codes{fxtest::isPostgres() ? QStringLiteral("55P03") : QStringLiteral("5")};
        if (fxtest::isPostgres())
            codes << QStringLiteral("08006");
        QStringList failures;
        int rows = 0;
        QStringList perAction;
        for (int ai = 0; ai < actions.size(); ++ai) {
            const Action &a = actions.at(ai);
            const QList<QPair<Script, int>> scripts = scriptsOf(a);
            const QList<bool> &inThisPart = taken.at(ai);
            QMap<int, Outcome> reference;
            // An action on an open window whose failure leaves the window where it was: what the
            // steps after it store on the window as it was is the user's own doing (a save of
            // the record still shown, its delete), not the failure's.
            QMap<int, Outcome> stayed;
            int n = -1;
            for (int i = 0; i < scripts.size(); ++i) {
                if (!inThisPart.at(i))
                    continue;
                const Script s = scripts[i].first;
                runner.refreshTab = scripts[i].second;
                const Outcome ref = runner.run(a, s, 0, {});
                QVERIFY2(restore(runner.last), qPrintable(window + QStringLiteral(": the fixture could not be put back")));
                if (!ref.ran) {
                    failures << window + QStringLiteral(" / ") + a.name + QStringLiteral(": the action could not be run");
                    break;
                }
                n = ref.reads;
                reference.insert(i, ref);
                if (a.kind != Action::Open && a.kind != Action::Tab && a.kind != Action::Activation) {
                    Action stay = a;
                    stay.kind = Action::Stay;
                    stayed.insert(i, runner.run(stay, s, 0, {}));
                    QVERIFY2(restore(runner.last), qPrintable(window + QStringLiteral(": the fixture could not be put back")));
                }
            }
            if (n < 0)
                continue;
            perAction << a.name + QLatin1Char('=') + QString::number(n);
            // A choice in a box and a node of a tree read much alike whatever the read: their first
            // and last reads stand for the rest.
            const bool sampled = a.kind == Action::Combo || a.kind == Action::Node;
            for (int k = 1; k <= n; ++k) {
                if (sampled && k != 1 && k != n)
                    continue;
                for (const QString &code : std::as_const(codes)) {
                    ++rows;
                    for (int i = 0; i < scripts.size(); ++i) {
                        if (!inThisPart.at(i))
                            continue;
                        const Script s = scripts[i].first;
                        runner.refreshTab = scripts[i].second;
                        const Outcome &ref = reference[i];
                        const Outcome got = runner.run(a, s, k, code);
                        QVERIFY2(restore(runner.last), qPrintable(window + QStringLiteral(": the fixture could not be put back")));
                        const QString row = QStringLiteral("%1 / %2 / read %3 of %4 / %5%6")
                                                .arg(window, a.name)
                                                .arg(k)
                                                .arg(n)
                                                .arg(code == QLatin1String("08006") ? QStringLiteral("lost") : QStringLiteral("busy"))
                                                .arg(s == Script::RefreshThenSave
                                                         ? QStringLiteral(" / refresh on tab %1, then save").arg(scripts[i].second + 1)
                                                         : QString());
                        QStringList why;
                        if (got.reads < k)
                            why << QStringLiteral("the read to fail was never reached (%1 reads)").arg(got.reads);
                        // Told once: a busy read in the user's words; a lost connection at most once
                        // (opened again, the read may run again and work).
                        const bool lost = code == QLatin1String("08006");
                        if (got.reads >= k && (lost ? got.told > 1 : got.told != 1))
                            why << QStringLiteral("the failure was told %1 times").arg(got.told);
                        if (s == Script::ActOnShown) {
                            QStringList stale;
                            for (const QString &c : got.staleCounts)
                                if (!ref.staleCounts.contains(c))
                                    stale << c;
                            if (!stale.isEmpty())
                                why << QStringLiteral("a count of an earlier read: ") + stale.join(QStringLiteral("; "));
                            QStringList made;
                            for (const QString &d : got.documents)
                                if (!ref.documents.contains(d))
                                    made << d.left(120);
                            if (!made.isEmpty())
                                why << QStringLiteral("made a document the reads that worked did not: ") + made.join(QStringLiteral("; "));
                        }
                        if (s == Script::ActOnShown) {
                            const QStringList notAfter = outside(got.after, ref.after, blank);
                            const QStringList notBefore = outside(got.after, ref.before, blank);
                            if (!notAfter.isEmpty() && !notBefore.isEmpty())
                                why << QStringLiteral("shows rows of another record: ") + notAfter.join(QStringLiteral("; "));
                        }
                        if (s == Script::ActOnShown) {
                            QStringList dead;
                            for (const QString key : {QStringLiteral("refresh"), QStringLiteral("return")})
                                if (ref.live.contains(key) && !got.live.contains(key))
                                    dead << key;
                            if (!dead.isEmpty())
                                why << QStringLiteral("toolbar left dead: ") + dead.join(QStringLiteral(", "));
                        }
                        for (const QString &m : got.laterMessages)
                            if (m.contains(busyFailureText()) || m.contains(lostFailureText())) {
                                why << QStringLiteral("a later step tells the failure again: ") + m;
                                break;
                            }
                        if (s == Script::RefreshThenSave) {
                            // 刷新 reads again what was not read: the window then shows what the
                            // reads that worked show (the current row aside: a refresh may move it).
                            QStringList differ;
                            QStringList keys = ref.refreshed.keys() + got.refreshed.keys();
                            keys.removeDuplicates();
                            for (const QString &key : std::as_const(keys))
                                if (!key.endsWith(QLatin1String("@current")) && !key.endsWith(QLatin1String("@cells"))
                                    && ref.refreshed.value(key) != got.refreshed.value(key))
                                    differ << QStringLiteral("%1 shows \"%2\" (read: \"%3\")")
                                                  .arg(key, got.refreshed.value(key).join(QLatin1Char(',')),
                                                       ref.refreshed.value(key).join(QLatin1Char(',')));
                            if (!differ.isEmpty())
                                why << QStringLiteral("after 刷新 not what was read: ") + differ.mid(0, 3).join(QStringLiteral("; "));
                            // Whatever a save refuses on for not being read, 刷新 reads.
                            for (const QString &m : got.laterMessages)
                                if (isNotAllReadRefusal(m) && !ref.laterMessages.contains(m)) {
                                    why << QStringLiteral("a save after 刷新 is still refused: ") + m;
                                    break;
                                }
                        }
                        QStringList unexpected;
                        for (const QString &c : got.changes)
                            if (!ref.changes.contains(c) && !stayed.value(i).changes.contains(c))
                                unexpected << c;
                        if (!unexpected.isEmpty())
                            why << QStringLiteral("stored what the reads that worked did not: ") + unexpected.join(QStringLiteral("; "));
                        why << got.notes;
                        if (qEnvironmentVariableIsSet("FAIRDEX_TRACE"))
                            qInfo().noquote() << row << "| boxes:" << got.messages.join(QStringLiteral(" / "))
                                              << "| changed:" << got.changes.join(QStringLiteral("; "))
                                              << "| reference changed:" << ref.changes.join(QStringLiteral("; "));
                        if (!why.isEmpty())
                            failures << row + QStringLiteral(": ") + why.join(QStringLiteral(" | "));
                    }
                }
            }
        }
        qInfo().noquote() << QStringLiteral("%1: %2 rows (%3) in %4 s, %5 s of them finding the actions")
                                 .arg(window)
                                 .arg(rows)
                                 .arg(perAction.join(QStringLiteral(", ")))
                                 .arg(clock.elapsed() / 1000.0, 0, 'f', 1)
                                 .arg(setUp, 0, 'f', 1);
        for (const QString &f : std::as_const(failures))
            qInfo().noquote() << "FAILED ROW:" << f;
        QVERIFY2(failures.isEmpty(), qPrintable(QString::number(failures.size()) + QStringLiteral(" rows failed")));
    }

    // The dialogs, found as the commands that open them: each toolbar command and button of
    // every registered window (its choices made first) and each item of the main window's menus
    // that opens one. Each read of a dialog's opening made to fail in turn: the failure is told
    // once; then a user chooses in it and gives each of its commands: none tells the failure
    // again, a command refused for what was not read is not refused when given again, nothing
    // stays not read, and nothing is stored that the reads that worked would not have stored.
    void everyReadOfEveryDialog_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("place");
        // Every owner is a row of every part, as the windows are in the table of actions.
        const QStringList windows = registeredWindows();
        for (int i = 0; i <= windows.size(); ++i)
            QTest::newRow(qPrintable(i < windows.size() ? windows.at(i) : QStringLiteral("main window")))
                << (i < windows.size() ? windows.at(i) : QString()) << int(windows.size()) + i;
    }
    void everyReadOfEveryDialog()
    {
        QFETCH(QString, owner);
        QFETCH(int, place);
        setDialogs(&dlg());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(restore(dumpAll()));
        DialogOwner ow{*m_area, owner, nullptr, &m_host};
        const QList<Opener> openers = findOpeners(ow, [this] { restore(dumpAll()); }, [place](int c) { return inPart(place + c); });
        QVERIFY(restore(dumpAll()));
        QStringList codes{fxtest::isPostgres() ? QStringLiteral("55P03") : QStringLiteral("5")};
        if (fxtest::isPostgres())
            codes << QStringLiteral("08006");
        QStringList failures;
        QStringList found;
        Dump last;
        for (const Opener &o : openers) {
            const QString name = o.dialog + QStringLiteral(" by ") + o.command;
            const DialogOutcome ref = runDialog(ow, o, 0, {}, m_fixtureDump, &last);
            QVERIFY(restore(last));
            found << name + QLatin1Char('=') + QString::number(ref.reads);
            if (!ref.ran)
                failures << name + QStringLiteral(": did not open again ") + ref.notes.join(QStringLiteral("; "));
            for (int k = 1; k <= ref.reads; ++k)
                for (const QString &code : std::as_const(codes)) {
                    const DialogOutcome got = runDialog(ow, o, k, code, m_fixtureDump, &last);
                    QVERIFY(restore(last));
                    const bool lost = code == QLatin1String("08006");
                    QStringList why;
                    if (got.reads < k)
                        why << QStringLiteral("the read to fail was never reached");
                    else if (lost ? got.told > 1 : got.told != 1)
                        why << QStringLiteral("the failure was told %1 times").arg(got.told);
                    for (const QString &m : got.laterMessages)
                        if (tellsFailure(m)) {
                            why << QStringLiteral("a later step tells the failure again: ") + m;
                            break;
                        }
                    QStringList unexpected;
                    for (const QString &ch : got.changes)
                        if (!ref.changes.contains(ch))
                            unexpected << ch;
                    if (!unexpected.isEmpty())
                        why << QStringLiteral("stored what the reads that worked did not: ") + unexpected.join(QStringLiteral("; "));
                    // Beyond the refusal for what was not read, the user is told nothing the reads
                    // that worked do not tell (no "nothing chosen" about a list never shown).
                    for (const QString &m : got.laterMessages)
                        if (!ref.laterMessages.contains(m) && !isNotAllReadRefusal(m) && !tellsFailure(m)) {
                            why << QStringLiteral("tells what the reads that worked did not: ") + m;
                            break;
                        }
                    why << got.notes;
                    if (!why.isEmpty())
                        failures << QStringLiteral("%1 / read %2 of %3 / %4: %5")
                                        .arg(name)
                                        .arg(k)
                                        .arg(ref.reads)
                                        .arg(lost ? QStringLiteral("lost") : QStringLiteral("busy"), why.join(QStringLiteral(" | ")));
                }
        }
        qInfo().noquote() << QStringLiteral("dialogs of %1: %2 in %3 s")
                                 .arg(owner.isEmpty() ? QStringLiteral("the main window") : owner, found.join(QStringLiteral(", ")))
                                 .arg(clock.elapsed() / 1000.0, 0, 'f', 1);
        for (const QString &f : std::as_const(failures))
            qInfo().noquote() << "FAILED ROW:" << f;
        QVERIFY2(failures.isEmpty(), qPrintable(QString::number(failures.size()) + QStringLiteral(" rows failed")));
    }
};

FX_TEST_MAIN(tst_failedreads)
#include "tst_failedreads.moc"
