// Every read of every action of every record window, made to fail in turn: afterwards the window
// shows nothing of a record other than the one it shows, and what the user then does with what is
// shown (retype the values on view and save, the window's own writing commands, delete) stores
// nothing that the same steps would not have stored had every read worked.
//
// The table is generated. The windows are those of the windows' registry whose toolbar can write
// (a "save" or "delete" button); a new window joins by registering. For each window, a clean run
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
//  * What the user does next changes only what the reference changes: every row the run adds to
//    or removes from any table, the reference added or removed too (a refusal changes less; a
//    save of another record's rows, or of a lookup left empty, changes rows the reference never
//    touched). The steps: retype every free text box of the tab with the text it shows and 保存;
//    each writing command of the toolbar (keys other than the standard ones); 删除, every
//    question answered 是. After a failed open, activation or first show of a tab of a window
//    with tabs, a second script per tab: each tab shown once, 刷新 on that tab, then on each tab
//    the retyping and 保存; after that 刷新 the window must show what the reference shows (its
//    current row aside): 刷新 reads again whatever was not read.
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
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Dialect.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "ui/WindowHost.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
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
// organiser of the fair.
void fixture()
{
    rfx::fair();
    afx::natures();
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
        QStringLiteral("INSERT INTO Area (AreaID, AreaName, isLeaf, AreaFullID) VALUES ('310000', '上海', FALSE, '310000')"),
        QStringLiteral("INSERT INTO Area (AreaID, AreaName, isLeaf, AreaFullID) VALUES ('310100', '浦东', TRUE, '310000310100')"),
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
        QStringLiteral("INSERT INTO SampleClass (SampleClassID, SampleClassName, isLeaf, SampleClassFullID) VALUES ('000001', '电子', TRUE, '000001')"),
        QStringLiteral("INSERT INTO SampleInfo (FairID, CompanyID, SampleID, SampleName, SampleClassID, Number) VALUES ('0001', '0000000001', '0000000001', '甲样品', '000001', 1)"),
        QStringLiteral("INSERT INTO SampleInfo (FairID, CompanyID, SampleID, SampleName, SampleClassID, Number) VALUES ('0001', '0000000002', '0000000002', '乙样品', '000001', 2)"),
        QStringLiteral("INSERT INTO Invite (InviteID, CompanyID, PeopleID, InviteDate, IsJoin, FairID, Operator) VALUES ('0000000001', '0000000001', '0000000012', '2026-03-01', 0, '0001', '01')"),
        QStringLiteral("INSERT INTO Invite (InviteID, CompanyID, PeopleID, InviteDate, IsJoin, FairID, Operator) VALUES ('0000000002', '0000000002', '0000000021', '2026-03-02', 0, '0001', '01')"),
        QStringLiteral("INSERT INTO personal (FairID, PeopleID, Price, Operator, OperateDate) VALUES ('0001', '0000000012', 100, '01', '2026-03-01')"),
        QStringLiteral("INSERT INTO personal (FairID, PeopleID, Price, Operator, OperateDate) VALUES ('0001', '0000000021', 50, '01', '2026-03-02')"),
    }));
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

QString cellText(const QVariant &v)
{
    if (v.isNull())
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

// The rows of a model, subtrees below their parent; the ticked ones also apart (a list of
// choices shows its ticks as the record's set).
void modelRows(const QAbstractItemModel *m, const QModelIndex &parent, const QString &prefix, QStringList *out,
               QStringList *ticked)
{
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QString text = prefix + m->index(r, 0, parent).data(Qt::DisplayRole).toString().trimmed();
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
            current << view->model()->index(cur.row(), 0, cur.parent()).data().toString().trimmed();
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
    return v;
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
    view->scrollTo(target);
    const QRect r = view->visualRect(target);
    if (!r.isValid())
        return false;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    return true;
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
        const QString text = e->text();
        e->setFocus();
        e->selectAll();
        WindowDriver(window).typeText(text);
    }
}

// Whatever a step opened modally (a dialog the table cannot answer) is closed, and told.
QStringList g_modals;
void closeModals()
{
    if (QWidget *m = QApplication::activeModalWidget()) {
        g_modals << QString::fromLatin1(m->metaObject()->className()) + QLatin1Char(' ') + m->objectName();
        if (auto *d = qobject_cast<QDialog *>(m))
            d->reject();
        else
            m->close();
    }
}

void stockAnswers()
{
    scriptedDialogs().answers.clear();
    for (int i = 0; i < 8; ++i)
        scriptedDialogs().answers.enqueue(MsgResult::Yes);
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
    QMdiSubWindow *sub = nullptr;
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
    enum Kind { Open, Tab, Activation, Tool, Row } kind = Open;
    QString key;                 // Tool: the toolbar key; Row: the list's path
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
        }
    });
    return ok;
}

void Runner::writes(Host &h, Script script, QStringList *notes, View *refreshed)
{
    auto step = [&](const std::function<void()> &f) {
        if (!h.w)
            return;
        stockAnswers();
        userAction(f);
        closeModals();
    };
    if (script == Script::ActOnShown) {
        step([&] {
            retypeShown(h.w);
            clickTool(h.w, QStringLiteral("save"));
        });
        if (QToolBar *bar = h.w ? toolbarOf(h.w) : nullptr)
            for (QAction *a : bar->actions())
                if (!a->objectName().isEmpty() && !kNotWriting.contains(a->objectName()))
                    step([&, key = a->objectName()] { clickTool(h.w, key); });
        step([&] { clickTool(h.w, QStringLiteral("delete")); });
    } else {
        for (int t = 0; t < tabCount; ++t)
            step([&] { clickTab(h.w, t); });
        step([&] {
            if (clickTab(h.w, refreshTab))
                clickTool(h.w, QStringLiteral("refresh"));
        });
        *refreshed = capture(h.w);
        for (int t = 0; t < tabCount; ++t)
            step([&] {
                if (clickTab(h.w, t)) {
                    retypeShown(h.w);
                    clickTool(h.w, QStringLiteral("save"));
                }
            });
    }
    // A command that opens a dialog of its own (a batch delete's conditions) is not driven
    // further: the dialog is closed unanswered.
    g_modals.clear();
    Q_UNUSED(notes);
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
        out.before = capture(h.w);
        stockAnswers();
        if (failAt > 0)
            readfault::failInNextAction(failAt, code);
        else
            readfault::countNextAction();
        out.ran = act(h, a);
        out.reads = readfault::readsCounted();
        readfault::disarm();
        closeModals();
        out.after = capture(h.w);
        if (QToolBar *bar = h.w ? toolbarOf(h.w) : nullptr)
            for (QAction *b : bar->actions())
                if (b->isEnabled() && !b->objectName().isEmpty())
                    out.live << b->objectName();
        const int told = int(scriptedDialogs().calls.size());
        writes(h, script, &out.notes, &out.refreshed);
        for (int i = told; i < scriptedDialogs().calls.size(); ++i)
            out.laterMessages << scriptedDialogs().calls.at(i).text;
        if (!h.w)
            out.notes << QStringLiteral("the window closed");
        h.close();
    }
    settle();
    out.messages = scriptedDialogs().messages();
    scriptedDialogs().answers.clear();
    scriptedDialogs().calls.clear();
    last = dumpAll();
    out.changes = difference(*fixture, last);
    return out;
}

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
        const QSqlDatabase db = dataConnection();
        SqlTransaction tx(db);
        bool ok = tx.isOpen();
        for (auto it = now.cbegin(); ok && it != now.cend(); ++it) {
            if (*it == m_fixtureDump.value(it.key()))
                continue;
            const TableRows &rows = m_fixture[it.key()];
            ok = execSql(db, QStringLiteral("DELETE FROM ") + it.key()).ok;
            QStringList marks;
            for (int c = 0; c < rows.columns.size(); ++c)
                marks << QStringLiteral("?");
            const QString insert = QStringLiteral("INSERT INTO ") + it.key() + QStringLiteral(" (")
                                   + rows.columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                                   + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
            for (const QVariantList &values : rows.values) {
                if (!ok)
                    break;
                const SqlResult r = execSql(db, insert, values);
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
            for (const QString key : {QStringLiteral("refresh"), QStringLiteral("MoveNext")}) {
                QAction *a = toolAction(h.w, key);
                if (a && a->isEnabled() && a->isVisible())
                    later << Action{key + where, tab, Action::Tool, key, -1};
            }
            for (QAbstractItemView *v : movableLists(h.w))
                later << Action{QStringLiteral("row ") + pathOf(v, h.w) + where, tab, Action::Row, pathOf(v, h.w), -1};
        }
        h.close();
        scriptedDialogs().answers.clear();
        scriptedDialogs().calls.clear();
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
        // A new record clears the boxes only: its lists may still show the record before it.
        Host &h = *m_area;
        for (int t = 0; t < std::max(tabCount, 1); ++t) {
            userAction([&] { h.open(windowFactory(cls)()); });
            stockAnswers();
            if (tabCount > 0)
                userAction([&] { clickTab(h.w, t); });
            userAction([&] { clickTool(h.w, QStringLiteral("new")); });
            const View added = capture(h.w, true);
            for (auto it = added.cbegin(); it != added.cend(); ++it)
                if (!it.key().contains(QLatin1Char('@')) || it.key().endsWith(QLatin1String("@current")))
                    blank[it.key()] += *it;
            h.close();
            scriptedDialogs().answers.clear();
            scriptedDialogs().calls.clear();
            restore(dumpAll());
        }
        return blank;
    }

    static bool canWrite(const QString &cls)
    {
        std::unique_ptr<QWidget> w(windowFactory(cls)());
        return toolAction(w.get(), QStringLiteral("save")) || toolAction(w.get(), QStringLiteral("delete"));
    }

private slots:
    void initTestCase()
    {
        setWindowHost(&m_host);
        registerAllWindows();
        QVERIFY(buildFixture());
        m_area = std::make_unique<Host>();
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
        for (const QString &cls : registeredWindows())
            if (canWrite(cls))
                QTest::newRow(qPrintable(cls)) << cls;
    }
    void everyReadOfEveryAction()
    {
        QFETCH(QString, window);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(restore(dumpAll()));
        Runner runner;
        runner.windowClass = window;
        runner.fixture = &m_fixtureDump;
        runner.host = m_area.get();
        const QList<Action> actions = actionsOf(window, &runner.tabCount);
        const View blank = blankView(window, runner.tabCount);
        QVERIFY(restore(dumpAll()));
        QStringList codes{fxtest::isPostgres() ? QStringLiteral("55P03") : QStringLiteral("5")};
        if (fxtest::isPostgres())
            codes << QStringLiteral("08006");
        QStringList failures;
        int rows = 0;
        QStringList perAction;
        for (const Action &a : actions) {
            const bool second = runner.tabCount > 1
                                && (a.kind == Action::Open || a.kind == Action::Activation || a.kind == Action::Tab);
            // A script is ActOnShown, or RefreshThenSave after 刷新 on the tab of its number.
            QList<QPair<Script, int>> scripts{{Script::ActOnShown, -1}};
            if (second)
                for (int t = 0; t < runner.tabCount; ++t)
                    scripts << qMakePair(Script::RefreshThenSave, t);
            QMap<int, Outcome> reference;
            int n = -1;
            for (int i = 0; i < scripts.size(); ++i) {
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
            }
            if (n < 0)
                continue;
            perAction << a.name + QLatin1Char('=') + QString::number(n);
            for (int k = 1; k <= n; ++k) {
                for (const QString &code : std::as_const(codes)) {
                    ++rows;
                    for (int i = 0; i < scripts.size(); ++i) {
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
                        }
                        QStringList unexpected;
                        for (const QString &c : got.changes)
                            if (!ref.changes.contains(c))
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
        qInfo().noquote() << QStringLiteral("%1: %2 rows (%3) in %4 s")
                                 .arg(window)
                                 .arg(rows)
                                 .arg(perAction.join(QStringLiteral(", ")))
                                 .arg(clock.elapsed() / 1000.0, 0, 'f', 1);
        for (const QString &f : std::as_const(failures))
            qInfo().noquote() << "FAILED ROW:" << f;
        QVERIFY2(failures.isEmpty(), qPrintable(QString::number(failures.size()) + QStringLiteral(" rows failed")));
    }
};

FX_TEST_MAIN(tst_failedreads)
#include "tst_failedreads.moc"
