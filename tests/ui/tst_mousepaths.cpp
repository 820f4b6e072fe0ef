#include "support/FakeWindowHost.h"
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"
#include "activities/ActivityFixture.h"
#include "receipts/ReceiptFixture.h"

#include "companies/CompanyFixture.h"
#include "support/MdiWindow.h"

#include "activities/frmCompanyActive.h"
#include "codes/CodeTreeWindows.h"
#include "codes/frmBusiness.h"
#include "codes/frmCompanyClass.h"
#include "codes/frmScene.h"
#include "companies/frmCompany.h"
#include "core/Session.h"
#include "fairs/FieldDefWindow.h"
#include "fairs/frmActiveClass.h"
#include "fairs/frmActiveResource.h"
#include "fairs/frmFairdex.h"
#include "invitations/frmInvite.h"
#include "invitations/frmSample.h"
#include "operators/frmOperatorPurview.h"
#include "receipts/Receipts.h"
#include "receipts/frmCharge.h"
#include "visitors/frmPersonal.h"
#include "ui/EditableGrid.h"
#include "ui/RecordWindow.h"
#include "ui/GridModel.h"
#include "ui/TreeMdl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include <functional>

// The paths a user takes with the mouse through every editable grid and every record window's
// fields: an edit stored by a click on 保存; a refused value abandoned by 放弃, by 返回, by another
// tab or by signing in (every child window closed); 保存 clicked again on a refused value; the
// field that takes the typing after 新增. Every window answers them alike, whatever its own
// checks are; a row of the table per window (or grid) and path.
namespace {

using afx::C1;
using afx::C2;
using afx::C3;
using afx::F;

struct GridCase
{
    // Seeds the database and makes the window (shown in an MDI area).
    std::function<QWidget *()> open;
    QString tab;      // the tab of the grid, clicked first (none: the window has no tabs)
    QString otherTab; // none: the window has no tab to leave the grid for
    QString grid;
    int row;      // an existing row, or -1 for a new one made by 新增
    QString caption;
    bool pick;    // the value is chosen from the cell's drop-down (else typed)
    QString good; // a value the row's checks take
    QString bad;  // one they refuse
    // How many stored rows hold the value in the edited column.
    std::function<int(const QString &)> stored;
    // What the user does before the grid shows its rows (a choice above the grid), if anything.
    std::function<void(WindowDriver &)> prepare = {};
};

// How many stored rows hold a number (none for a text that is no number).
int storedNumber(const QString &sql, const QString &v)
{
    bool number = false;
    const double n = v.toDouble(&number);
    return number ? afx::count(sql, {n}) : 0;
}

// How many rows of a table of the fair's companies (participants, organisers) name this company.
int companiesAtFair(const QString &table, const QString &name)
{
    return afx::count(QStringLiteral("SELECT count(*) FROM %1 t JOIN Company c ON c.CompanyID = t.CompanyID "
                                     "WHERE t.FairID = ? AND c.CompanyName = ?")
                          .arg(table),
                      {afx::F, name});
}

enum Path { Save, Undo, RefusedUndo, RefusedSaveTwice, RefusedReturn, RefusedTab, RefusedSignIn, NewFocus };

const QString R1 = C1 + F + QStringLiteral("0001");

QMap<QString, GridCase> gridCases()
{
    QMap<QString, GridCase> cases;
    cases.insert(QStringLiteral("receipt lines"),
                 {[] {
                      rfx::fair();
                      rfx::receipt(R1);
                      rfx::line(R1, C1 + F + QStringLiteral("0101"), QStringLiteral("0"), QStringLiteral("500"));
                      auto *w = new frmCharge;
                      return static_cast<QWidget *>(w);
                  },
                  QStringLiteral("收款单明细"), QStringLiteral("收款单"), QStringLiteral("gridDetail"), 0,
                  QStringLiteral("实收金额"), false, QStringLiteral("600"), QStringLiteral("x"),
                  [](const QString &v) {
                      return storedNumber(QStringLiteral("SELECT count(*) FROM receivedetail WHERE round(FactReceive, 4) = round(?, 4)"), v);
                  }});
    cases.insert(QStringLiteral("participants"),
                 {[] {
                      afx::base();
                      afx::participant(C1, F);
                      afx::participant(C2, F);
                      auto *w = new frmCompanyActive;
                      w->FillList();
                      return static_cast<QWidget *>(w);
                  },
                  QStringLiteral("参展单位"), QStringLiteral("单位活动"), QStringLiteral("gridList"), -1,
                  QStringLiteral("参展单位"), true, QStringLiteral("丙_50%公司"), QStringLiteral("乙公司"),
                  [](const QString &name) { return companiesAtFair(QStringLiteral("faircompany"), name); }});
    cases.insert(QStringLiteral("detail lines"),
                 {[] {
                      afx::bookedLine();
                      auto *w = new frmCompanyActive;
                      w->FillList();
                      return static_cast<QWidget *>(w);
                  },
                  QStringLiteral("活动明细"), QStringLiteral("参展单位"), QStringLiteral("gridDetail"), 0,
                  QStringLiteral("数量"), false, QStringLiteral("2"), QStringLiteral("3"),
                  [](const QString &v) {
                      return afx::count(QStringLiteral("SELECT count(*) FROM TableA01 WHERE amount = ?"), {v.toInt()});
                  }});
    cases.insert(QStringLiteral("fair organisers"),
                 {[] {
                      afx::base();
                      afx::run(QStringLiteral("INSERT INTO manageinfo (FairID, CompanyID, jointype) VALUES (?, ?, '主办')"), {F, C1});
                      return static_cast<QWidget *>(new frmFairdex);
                  },
                  QStringLiteral("组办信息"), QStringLiteral("展会信息"), QStringLiteral("gridDetail"), -1,
                  QStringLiteral("单位"), true, QStringLiteral("乙公司"), QStringLiteral("甲公司"),
                  [](const QString &name) { return companiesAtFair(QStringLiteral("manageinfo"), name); }});
    cases.insert(QStringLiteral("resources"),
                 {[] {
                      afx::resourceWithField();
                      return static_cast<QWidget *>(new frmActiveResource);
                  },
                  QString(), QString(), QStringLiteral("gridList"), 0, QStringLiteral("价格"), false, QStringLiteral("150"),
                  QStringLiteral("12元"),
                  [](const QString &v) {
                      return storedNumber(QStringLiteral("SELECT count(*) FROM TableB01 WHERE round(Price, 4) = round(?, 4)"), v);
                  },
                  [](WindowDriver &d) { d.choose(QStringLiteral("cboActiveClassID"), QStringLiteral("展位")); }});
    cases.insert(QStringLiteral("visits"),
                 {[] {
                      afx::visit();
                      return static_cast<QWidget *>(new frmPersonal);
                  },
                  QStringLiteral("个人参观"), QStringLiteral("单位浏览"), QStringLiteral("grid"), 0, QStringLiteral("价格"), false,
                  QStringLiteral("150"), QStringLiteral("x"),
                  [](const QString &v) {
                      return storedNumber(QStringLiteral("SELECT count(*) FROM personal WHERE round(Price, 4) = round(?, 4)"), v);
                  }});
    return cases;
}

// The column a new row's typing starts in: the first cell the user fills, past a value the
// program proposes (a line's key, a receipt line's number).
QString typingStart(const QString &grid)
{
    static const QMap<QString, QString> start = {
        {QStringLiteral("receipt lines"), QStringLiteral("活动")},
        {QStringLiteral("participants"), QStringLiteral("参展单位")},
        {QStringLiteral("detail lines"), QStringLiteral("资源代码")},
        {QStringLiteral("fair organisers"), QStringLiteral("单位")},
        {QStringLiteral("resources"), QStringLiteral("资源代码")},
        {QStringLiteral("visits"), QStringLiteral("人员")},
    };
    return start.value(grid);
}

// A record window's bound field on the current record.
struct FieldCase
{
    std::function<QWidget *()> open; // seeds and makes the window (shown in an MDI area)
    QString tab;
    QString field;
    QString good, bad; // bad: refused by the window's checks, or only abandoned when none refuses
    std::function<int(const QString &)> stored;
    // The box that takes the typing after 新增: the one the window's design names, else the first
    // editable field (none: the first field is a drop-down that opens on the focus).
    QString newFocus;
    // What the user does to show the record (a choice above the list, a node of a tree).
    std::function<void(WindowDriver &)> prepare = {};
    bool refuses = true; // false: the window's checks take every value of the field
    // How the value is entered when typing alone does not do it (a company box takes its
    // company by Enter); empty: typed over the field's text.
    std::function<void(WindowDriver &, const QString &)> enter = {};
};

// The box a field is typed into: the field itself, or the text box of an editable drop-down.
QLineEdit *typingBox(QWidget *window, const QString &field)
{
    if (auto *combo = window->findChild<QComboBox *>(field))
        return combo->lineEdit();
    return fxtest::child<QLineEdit>(window, field);
}

// A click on a node of a code tree, as the user picks it.
void clickNode(WindowDriver &d, const QString &code)
{
    auto *w = qobject_cast<CodeTreeWindow *>(d.window());
    QVERIFY(w);
    QTreeWidgetItem *item = findTreeNode(w->tree(), QLatin1Char('R') + code);
    QVERIFY2(item, qPrintable(code));
    w->tree()->scrollToItem(item);
    QTest::mouseClick(w->tree()->viewport(), Qt::LeftButton, Qt::NoModifier, w->tree()->visualItemRect(item).center());
    QCOMPARE(w->currentCode(), code);
}

QMap<QString, FieldCase> fieldCases()
{
    QMap<QString, FieldCase> cases;
    cases.insert(QStringLiteral("venues"),
                 {[] {
                      afx::run(QStringLiteral("INSERT INTO SceneInfo (SceneID, SceneName, MaxArea) VALUES ('0001', '一号馆', 100)"));
                      return static_cast<QWidget *>(new frmScene);
                  },
                  QString(), QStringLiteral("txtMaxArea"), QStringLiteral("250"), QStringLiteral("x"),
                  [](const QString &v) {
                      return storedNumber(QStringLiteral("SELECT count(*) FROM SceneInfo WHERE round(MaxArea, 4) = round(?, 4)"), v);
                  },
                  QStringLiteral("txtSceneName")});
    cases.insert(QStringLiteral("company edit"),
                 {[] {
                      fixture::companies();
                      return static_cast<QWidget *>(new frmCompany);
                  },
                  QStringLiteral("单位编辑"), QStringLiteral("txtStafferNo"), QStringLiteral("4321"), QStringLiteral("x"),
                  [](const QString &v) {
                      bool number = false;
                      const int n = v.toInt(&number);
                      return number ? afx::count(QStringLiteral("SELECT count(*) FROM Company WHERE StafferNo = ?"), {n}) : 0;
                  },
                  QStringLiteral("txtCompanyName")});
    cases.insert(QStringLiteral("company people"),
                 {[] {
                      fixture::companies();
                      afx::person(QStringLiteral("0000000001"), QStringLiteral("0000000011"), QStringLiteral("张三"));
                      return static_cast<QWidget *>(new frmCompany);
                  },
                  QStringLiteral("人员管理"), QStringLiteral("txtPeopleName"), QStringLiteral("赵六"), QString(),
                  [](const QString &v) { return afx::count(QStringLiteral("SELECT count(*) FROM people WHERE PeopleName = ?"), {v}); },
                  QStringLiteral("txtPeopleName")});
    cases.insert(QStringLiteral("samples"),
                 {[] {
                      afx::base();
                      afx::run(QStringLiteral("INSERT INTO SampleClass (SampleClassID, SampleClassName, SampleClassFullName, isLeaf, "
                                              "SampleClassFullID) VALUES ('000001', '电子', '电子', TRUE, '000001')"));
                      afx::run(QStringLiteral("INSERT INTO SampleInfo (SampleID, FairID, CompanyID, SampleName, SampleClassID, Number) "
                                              "VALUES ('0000000001', ?, ?, '样品', '000001', 5)"),
                               {F, C1});
                      return static_cast<QWidget *>(new frmSample);
                  },
                  QString(), QStringLiteral("txtNumber"), QStringLiteral("12"), QStringLiteral("x"),
                  [](const QString &v) { return storedNumber(QStringLiteral("SELECT count(*) FROM SampleInfo WHERE Number = ?"), v); },
                  QStringLiteral("txtSampleName"), [](WindowDriver &d) { d.choose(QStringLiteral("cboCompany"), QStringLiteral("甲公司")); }});
    // The letter's one refusal: a company that is not in the list. The box drops its list when
    // clicked; the typed name is looked up by Enter, which takes the company when one matches
    // and tells at once of a name no company has (the paths below follow the save's answers).
    cases.insert(QStringLiteral("invitations"),
                 {[] {
                      afx::base();
                      afx::run(QStringLiteral("INSERT INTO Invite (InviteID, CompanyID, FairID, Remark) VALUES ('0000000001', ?, ?, '待复')"), {C1, F});
                      return static_cast<QWidget *>(new frmInvite);
                  },
                  QStringLiteral("邀请函"), QStringLiteral("cboCompanyID"), QStringLiteral("乙公司"), QStringLiteral("无此单位"),
                  [](const QString &name) {
                      return afx::count(QStringLiteral("SELECT count(*) FROM Invite i JOIN Company c ON c.CompanyID = i.CompanyID "
                                                       "WHERE c.CompanyName = ?"),
                                        {name});
                  },
                  QString(), {}, true,
                  [](WindowDriver &d, const QString &name) {
                      d.mouseClick(QStringLiteral("cboCompanyID"));
                      // The dropped list has the keys (a popup takes them all) until Escape closes it.
                      if (QWidget *popup = QApplication::activePopupWidget())
                          QTest::keyClick(popup, Qt::Key_Escape);
                      d.press(Qt::Key_A, Qt::ControlModifier);
                      d.press(Qt::Key_Backspace);
                      d.typeText(name);
                      d.press(Qt::Key_Return);
                      if (name == QStringLiteral("无此单位")) {
                          WindowDriver::expectMessage(QStringLiteral("没有此单位！"), QStringLiteral("提示"), MsgIcon::Warning);
                          scriptedDialogs().calls.clear();
                      }
                  }});
    // An operator's code, which another operator's code refuses (the database's key does).
    cases.insert(QStringLiteral("operators"),
                 {[] {
                      afx::run(QStringLiteral("INSERT INTO Operator (OperatorID, OperatorName) VALUES ('02', '张三')"));
                      return static_cast<QWidget *>(new frmOperatorPurview);
                  },
                  QString(), QStringLiteral("txtOperatorID"), QStringLiteral("05"), QStringLiteral("01"),
                  [](const QString &v) { return afx::count(QStringLiteral("SELECT count(*) FROM Operator WHERE OperatorID = ?"), {v}); },
                  QStringLiteral("txtOperatorName")});
    // The field definitions of an activity type, by the field's name, which may not be empty.
    for (const FieldDefDescription &f : {frmActive::windowDescription(), frmResource::windowDescription()}) {
        cases.insert(f.caption,
                     {[f] {
                          afx::type(QStringLiteral("01"), QStringLiteral("展位"), false);
                          afx::run(QStringLiteral("INSERT INTO %1 (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, AllowNull) "
                                                  "VALUES ('01', '0001', '颜色', '字符', 20, TRUE)")
                                       .arg(f.table));
                          return static_cast<QWidget *>(new FieldDefWindow(f));
                      },
                      QString(), QStringLiteral("txtFieldName"), QStringLiteral("尺寸"), QString(),
                      [f](const QString &v) {
                          return afx::count(QStringLiteral("SELECT count(*) FROM %1 WHERE FieldName = ?").arg(f.table), {v});
                      },
                      QStringLiteral("txtFieldName"), [](WindowDriver &d) { d.choose(QStringLiteral("cboSelectClass"), QStringLiteral("展位")); }});
    }
    // Every flat code list by its name, which may not be empty.
    for (const FlatListDescription &l : {frmScene::description(), frmCompanyClass::description(), frmBusiness::description(),
                                         frmActiveClass::windowDescription()}) {
        const QString name = l.fields.at(1).column;
        cases.insert(l.caption,
                     {[l, name] {
                          afx::run(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, '一')").arg(l.table, l.codeColumn, name),
                                   {QString(l.codeWidth - 1, QLatin1Char('0')) + QLatin1Char('1')});
                          return static_cast<QWidget *>(new FlatListWindow(l));
                      },
                      QString(), QStringLiteral("txt") + name, QStringLiteral("新名称"), QString(),
                      [l, name](const QString &v) {
                          return afx::count(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(l.table, name), {v});
                      },
                      QStringLiteral("txt") + name});
    }
    // Every code tree by the name of a node, which may not be empty.
    for (const CodeTreeDescription &t : {areaTreeDescription(), sampleClassTreeDescription(), companyTypeTreeDescription()}) {
        const QString code = QString(t.table.segment - 1, QLatin1Char('0')) + QLatin1Char('1');
        cases.insert(t.caption,
                     {[t, code] {
                          const CodeTreeTable &c = t.table;
                          QStringList columns{c.codeCol, c.nameCol, c.fullNameCol};
                          QVariantList values{code, QStringLiteral("一"), QStringLiteral("一")};
                          for (const auto &[column, value] : {std::pair{c.leafCol, QVariant(true)}, std::pair{c.ownIdCol, QVariant(code)},
                                                              std::pair{c.levelCol, QVariant(1)}})
                              if (!column.isEmpty()) {
                                  columns << column;
                                  values << value;
                              }
                          afx::run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(c.table, columns.join(QLatin1Char(',')),
                                            QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                                   values);
                          return static_cast<QWidget *>(new CodeTreeWindow(t));
                      },
                      QString(), t.nameBox, QStringLiteral("新名称"), QString(),
                      [t](const QString &v) {
                          return afx::count(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(t.table.table, t.table.nameCol), {v});
                      },
                      t.nameBox, [code](WindowDriver &d) { clickNode(d, code); }});
    }
    return cases;
}

// The key of a keyboard row that sends Tab to the window itself after the focus was cleared.
constexpr int kTabWithoutFocus = -1;

// A record window for the keyboard rows: how it opens and what the user does first.
struct KeyCase
{
    std::function<QWidget *()> open;
    QString tab;
    std::function<void(WindowDriver &)> prepare;
};

// Every record window of the two tables above, by the keyboard.
QMap<QString, KeyCase> keyCases()
{
    QMap<QString, KeyCase> cases;
    const QMap<QString, FieldCase> fields = fieldCases();
    for (auto c = fields.cbegin(); c != fields.cend(); ++c)
        cases.insert(c.key(), {c->open, c->tab, c->prepare});
    const QMap<QString, GridCase> grids = gridCases();
    for (auto c = grids.cbegin(); c != grids.cend(); ++c)
        cases.insert(c.key(), {c->open, c->tab, c->prepare});
    return cases;
}

// A window of the tables above opened in an MDI area, with what the user does before: the
// choice above its list, the click on the tab.
struct PreparedWindow
{
    MdiWindow<QWidget> mdi;
    WindowDriver driver;
    PreparedWindow(QWidget *opened, const std::function<void(WindowDriver &)> &prepare, const QString &tab)
        : mdi(opened), driver(opened)
    {
        if (prepare)
            prepare(driver);
        if (!tab.isEmpty())
            driver.clickTab(QStringLiteral("SSTab1"), tab);
    }
    RecordWindow *window() const { return qobject_cast<RecordWindow *>(mdi.w); }
};

// The controls the Tab key stops at, in the window's Tab order.
QList<QWidget *> tabChain(RecordWindow *w)
{
    QList<QWidget *> out;
    for (QWidget *c = w->nextInFocusChain(); c && c != w; c = c->nextInFocusChain())
        if (w->isAncestorOf(c) && c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus) && !c->focusProxy()
            && !out.contains(c))
            out << c;
    return out;
}

// A control that keeps Tab for itself: a grid moving between its cells, a multi-line box.
bool keepsTab(QWidget *w)
{
    if (auto *view = qobject_cast<QAbstractItemView *>(w))
        return view->tabKeyNavigation();
    if (auto *text = qobject_cast<QPlainTextEdit *>(w))
        return !text->tabChangesFocus();
    return false;
}

void closePopup()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        QTest::keyClick(popup, Qt::Key_Escape);
}

// The focus put on a control as a click would (a drop-down that opens on the focus closed
// again); false when it did not stay there.
bool focusOn(QWidget *w)
{
    w->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    closePopup();
    return QApplication::focusWidget() == w;
}

// A key pressed where the focus is, as the user presses it.
void pressOn(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    QApplication::processEvents();
    QApplication::processEvents();
    closePopup();
}

// The control of the window that has the focus: an open cell editor counts as its grid.
QString focusedControl(QWidget *window)
{
    QWidget *f = QApplication::focusWidget();
    for (QWidget *w = f; w && w != window; w = w->parentWidget())
        if (qobject_cast<QAbstractItemView *>(w))
            return w->objectName();
    return f ? f->objectName() : QString();
}

} // namespace

class tst_mousepaths : public DbTestCase
{
    Q_OBJECT
    FakeWindowHost m_host;

    static int messageCount() { return int(scriptedDialogs().messages().size()); }

private slots:
    void initTestCase() { setWindowHost(&m_host); }
    void init() { QVERIFY(freshDb(true)); }
    void cleanup()
    {
        FxTestCase::cleanup();
        m_db.reset();
        scriptedDialogs().clear();
    }

    void gridPaths_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("path");
        const QMap<QString, GridCase> cases = gridCases();
        const QList<QPair<Path, const char *>> paths = {{Save, "save"},
                                                        {Undo, "undo"},
                                                        {RefusedUndo, "refused, undo"},
                                                        {RefusedSaveTwice, "refused, save twice"},
                                                        {RefusedReturn, "refused, return"},
                                                        {RefusedTab, "refused, other tab"},
                                                        {RefusedSignIn, "refused, sign-in"}};
        for (auto c = cases.cbegin(); c != cases.cend(); ++c)
            for (const auto &p : paths)
                if (p.first != RefusedTab || !c->otherTab.isEmpty())
                    QTest::addRow("%s: %s", qPrintable(c.key()), p.second) << c.key() << int(p.first);
    }
    void gridPaths()
    {
        QFETCH(QString, grid);
        QFETCH(int, path);
        const GridCase c = gridCases().value(grid);
        QWidget *window = c.open();
        QVERIFY(!QTest::currentTestFailed());
        MdiWindow<QWidget> o(window);
        WindowDriver d(window);
        if (c.prepare)
            c.prepare(d);
        if (!c.tab.isEmpty())
            d.clickTab(QStringLiteral("SSTab1"), c.tab);
        auto *g = fxtest::child<EditableGrid>(window, c.grid);
        QVERIFY(g->gridModel()->rowCount() > 0 || c.row < 0);
        // A grid that shows rows has a current one, so the commands on "the current row" act.
        if (g->gridModel()->rowCount() > 0)
            QCOMPARE(g->currentRow(), 0);
        const int rowsBefore = g->gridModel()->rowCount();
        int row = c.row;
        if (row < 0) {
            d.clickToolbar(ToolKey::New);
            row = g->pendingNewRow();
            QVERIFY(row >= 0);
        }
        const QString shownBefore = d.cell(c.grid, row, c.caption);
        const int goodBefore = c.stored(c.good), badBefore = c.stored(c.bad);
        auto edit = [&](const QString &value) {
            if (c.pick) {
                d.chooseInCell(c.grid, row, c.caption, value);
            } else {
                d.doubleClickCell(c.grid, row, c.caption);
                d.typeText(value);
            }
        };
        // What an abandoned edit leaves: the row as stored, or no new row.
        auto abandoned = [&] {
            QCOMPARE(c.stored(c.bad), badBefore);
            QVERIFY(!g->isOpen());
            QCOMPARE(g->gridModel()->rowCount(), rowsBefore);
            if (c.row >= 0)
                QCOMPARE(d.cell(c.grid, row, c.caption), shownBefore);
        };
        switch (Path(path)) {
        case Save:
            edit(c.good);
            d.clickToolbar(ToolKey::Save);
            QCOMPARE(scriptedDialogs().messages().join(QLatin1Char('|')), QString());
            QCOMPARE(c.stored(c.good), goodBefore + 1);
            QVERIFY(!g->isOpen());
            break;
        case Undo:
            edit(c.bad);
            d.clickToolbar(ToolKey::Undo);
            QCOMPARE(scriptedDialogs().messages().join(QLatin1Char('|')), QString());
            abandoned();
            break;
        case RefusedUndo:
            edit(c.bad);
            d.clickToolbar(ToolKey::Save);
            QCOMPARE(messageCount(), 1);
            QVERIFY(g->isOpen());
            QCOMPARE(d.focusName(), c.grid);
            d.clickToolbar(ToolKey::Undo);
            QCOMPARE(messageCount(), 1);
            abandoned();
            break;
        case RefusedSaveTwice: {
            edit(c.bad);
            d.clickToolbar(ToolKey::Save);
            d.clickToolbar(ToolKey::Save);
            const QStringList boxes = scriptedDialogs().messages();
            QCOMPARE(boxes.size(), 2);
            QCOMPARE(boxes.at(1), boxes.at(0));
            QVERIFY(g->isOpen());
            QCOMPARE(c.stored(c.bad), badBefore);
            d.clickToolbar(ToolKey::Undo);
            QCOMPARE(messageCount(), 2);
            abandoned();
            break;
        }
        case RefusedReturn:
            edit(c.bad);
            d.clickToolbar(ToolKey::Save);
            QCOMPARE(messageCount(), 1);
            d.clickToolbar(ToolKey::Return);
            // The window closes; the refused row may be told once more, never stored.
            QTRY_COMPARE(o.area.subWindowList().size(), 1); // only the other child is left
            QVERIFY(messageCount() <= 2);
            QCOMPARE(c.stored(c.bad), badBefore);
            break;
        case RefusedTab:
            // The editor still open: the other tab takes the row's checks once, then drops it.
            edit(c.bad);
            d.clickTab(QStringLiteral("SSTab1"), c.otherTab);
            QVERIFY(messageCount() <= 1);
            {
                auto *tabs = fxtest::child<QTabWidget>(window, QStringLiteral("SSTab1"));
                QCOMPARE(tabs->tabText(tabs->currentIndex()), c.otherTab);
            }
            d.clickTab(QStringLiteral("SSTab1"), c.tab);
            d.clickToolbar(ToolKey::Undo);
            QVERIFY(messageCount() <= 1);
            QCOMPARE(c.stored(c.bad), badBefore);
            QVERIFY(!g->isOpen());
            break;
        case RefusedSignIn:
            // Signing in closes every child window: this one goes too, its refused row dropped.
            edit(c.bad);
            d.clickToolbar(ToolKey::Save);
            QCOMPARE(messageCount(), 1);
            o.area.closeAllSubWindows();
            QCOMPARE(o.area.subWindowList().size(), 0);
            QVERIFY(messageCount() <= 2);
            QCOMPARE(c.stored(c.bad), badBefore);
            break;
        case NewFocus:
            break;
        }
    }

    // The same paths through a record window's field: typed, then the toolbar clicked with the
    // cursor still in the field.
    void fieldPaths_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("path");
        const QList<QPair<Path, const char *>> paths = {{Save, "save"},
                                                        {Undo, "undo"},
                                                        {RefusedSaveTwice, "refused, save twice"},
                                                        {RefusedReturn, "refused, return"},
                                                        {RefusedSignIn, "refused, sign-in"},
                                                        {NewFocus, "new, typed"}};
        const QMap<QString, FieldCase> cases = fieldCases();
        for (auto c = cases.cbegin(); c != cases.cend(); ++c)
            for (const auto &p : paths)
                if ((c->refuses || p.first == Save || p.first == Undo) && (p.first != NewFocus || !c->newFocus.isEmpty()))
                    QTest::addRow("%s: %s", qPrintable(c.key()), p.second) << c.key() << int(p.first);
    }
    void fieldPaths()
    {
        QFETCH(QString, window);
        QFETCH(int, path);
        const FieldCase c = fieldCases().value(window);
        QWidget *opened = c.open();
        QVERIFY(!QTest::currentTestFailed());
        MdiWindow<QWidget> o(opened);
        WindowDriver d(o.w);
        if (c.prepare)
            c.prepare(d);
        if (!c.tab.isEmpty())
            d.clickTab(QStringLiteral("SSTab1"), c.tab);
        QLineEdit *box = typingBox(o.w, c.field);
        const QString shownBefore = box->text();
        QVERIFY(!shownBefore.isEmpty());
        const int goodBefore = c.stored(c.good), badBefore = c.stored(c.bad);
        auto edit = [&](const QString &value) {
            if (c.enter) {
                c.enter(d, value);
                QCOMPARE(box->text(), value);
                return;
            }
            d.mouseClick(c.field);
            d.press(Qt::Key_A, Qt::ControlModifier);
            d.press(Qt::Key_Backspace);
            d.typeText(value);
            QCOMPARE(box->text(), value);
        };
        switch (Path(path)) {
        case Save:
            edit(c.good);
            d.clickToolbar(ToolKey::Save);
            QCOMPARE(scriptedDialogs().messages().join(QLatin1Char('|')), QString());
            QCOMPARE(c.stored(c.good), goodBefore + 1);
            break;
        case Undo:
            edit(c.bad);
            d.clickToolbar(ToolKey::Undo);
            QCOMPARE(scriptedDialogs().messages().join(QLatin1Char('|')), QString());
            QCOMPARE(box->text(), shownBefore);
            QCOMPARE(c.stored(c.bad), badBefore);
            break;
        case RefusedSaveTwice: {
            edit(c.bad);
            d.clickToolbar(ToolKey::Save);
            d.clickToolbar(ToolKey::Save);
            const QStringList boxes = scriptedDialogs().messages();
            QCOMPARE(boxes.size(), 2);
            QCOMPARE(boxes.at(1), boxes.at(0));
            QCOMPARE(d.focusName(), c.field);
            d.clickToolbar(ToolKey::Undo);
            QCOMPARE(scriptedDialogs().messages().size(), 2);
            QCOMPARE(box->text(), shownBefore);
            QCOMPARE(c.stored(c.bad), badBefore);
            break;
        }
        case RefusedReturn:
        case RefusedSignIn:
            // The window closes without a further word: the refused value is not stored.
            edit(c.bad);
            d.clickToolbar(ToolKey::Save);
            QCOMPARE(scriptedDialogs().messages().size(), 1);
            if (Path(path) == RefusedReturn) {
                d.clickToolbar(ToolKey::Return);
                QTRY_COMPARE(o.area.subWindowList().size(), 1); // only the other child is left
            } else {
                o.area.closeAllSubWindows(); // as signing in does
                QCOMPARE(o.area.subWindowList().size(), 0);
            }
            QCOMPARE(scriptedDialogs().messages().size(), 1);
            QCOMPARE(c.stored(c.bad), badBefore);
            break;
        case NewFocus:
            // From the edited field, 新增: the typing goes into the field the new record starts with.
            d.mouseClick(c.field);
            d.clickToolbar(ToolKey::New);
            QCOMPARE(d.focusName(), c.newFocus);
            d.typeText(c.good);
            QCOMPARE(fxtest::child<QLineEdit>(o.w, c.newFocus)->text(), c.good);
            d.clickToolbar(ToolKey::Undo);
            QCOMPARE(scriptedDialogs().messages().join(QLatin1Char('|')), QString());
            break;
        default:
            break;
        }
    }

    // A new name typed with the cursor left in the box, then 保存 clicked: the rename is
    // confirmed once, on entering the box, and stored.
    void companyRenameSavedFromTheNameBox()
    {
        fixture::companies();
        MdiWindow<frmCompany> o;
        WindowDriver d(o.w);
        d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("单位编辑"));
        scriptedDialogs().answers << MsgResult::Yes;
        d.mouseClick(QStringLiteral("txtCompanyName"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("修改名称须经主管同意,真的要修改吗？")});
        QCOMPARE(d.focusName(), QStringLiteral("txtCompanyName"));
        d.press(Qt::Key_A, Qt::ControlModifier);
        d.typeText(QStringLiteral("Alpha 新名"));
        d.clickToolbar(QStringLiteral("保存"));
        QCOMPARE(scriptedDialogs().messages().size(), 1);
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM Company WHERE CompanyName = ?"), {QStringLiteral("Alpha 新名")}), 1);
        // Enter and Down in a field keep their ordinary meaning there: no move to the next field.
        d.mouseClick(QStringLiteral("txtEngName"));
        d.press(Qt::Key_Return);
        QCOMPARE(d.focusName(), QStringLiteral("txtEngName"));
        d.press(Qt::Key_Down);
        QCOMPARE(d.focusName(), QStringLiteral("txtEngName"));
    }

    // 新增, a company chosen from the dropped list with the mouse, 保存 clicked: stored, and the
    // list does not drop again. The lines tab of the new receipt shows no lines of another.
    void receiptSavedAfterAMouseChoice()
    {
        rfx::fair();
        rfx::receipt(R1);
        rfx::line(R1, C1 + F + QStringLiteral("0101"), QStringLiteral("0"), QStringLiteral("500"));
        MdiWindow<frmCharge> o;
        WindowDriver d(o.w);
        auto *combo = fxtest::child<QComboBox>(o.w, QStringLiteral("cboCompanyID"));
        d.clickToolbar(QStringLiteral("新增"));
        QVERIFY(combo->view()->isVisible());
        d.choose(QStringLiteral("cboCompanyID"), QStringLiteral("甲公司"));
        QVERIFY(!combo->view()->isVisible());
        QCOMPARE(fxtest::child<QLineEdit>(o.w, QStringLiteral("txtReceiveID"))->text(), C1 + F + QStringLiteral("0002"));
        QCOMPARE(d.rowCount(QStringLiteral("gridDetail")), 0);
        d.clickToolbar(QStringLiteral("保存"));
        QCOMPARE(scriptedDialogs().messages().join(QLatin1Char('|')), QString());
        QVERIFY(!combo->view()->isVisible());
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM Receive WHERE ReceiveID = ?"), {C1 + F + QStringLiteral("0002")}), 1);
    }

    // A refused amount left by Tab on the stored line while a new line is pending, then 保存:
    // one refusal, no endless round of commits.
    void receiptLineRefusedWhileANewLineIsPending()
    {
        rfx::fair();
        rfx::receipt(R1);
        rfx::line(R1, C1 + F + QStringLiteral("0101"), QStringLiteral("0"), QStringLiteral("500"));
        MdiWindow<frmCharge> o;
        WindowDriver d(o.w);
        d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("收款单明细"));
        d.clickToolbar(QStringLiteral("新增"));
        d.doubleClickCell(QStringLiteral("gridDetail"), 0, QStringLiteral("实收金额"));
        d.typeText(QStringLiteral("x"));
        d.press(Qt::Key_Tab);
        // The empty new line is refused without a word (it has no number yet); at most one
        // box per click, and 放弃 asks nothing.
        const int before = int(scriptedDialogs().messages().size());
        d.clickToolbar(QStringLiteral("保存"));
        const int afterSave = int(scriptedDialogs().messages().size());
        QVERIFY(afterSave <= before + 1);
        d.clickToolbar(QStringLiteral("放弃"));
        QCOMPARE(int(scriptedDialogs().messages().size()), afterSave);
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM receivedetail")), 1);
        QCOMPARE(d.cell(QStringLiteral("gridDetail"), 0, QStringLiteral("实收金额")), QStringLiteral("500.00"));
    }

    // Closing every child window, as signing in does, closes one with a refused grid edit.
    void closingEveryWindowDropsRefusedEdits()
    {
        rfx::fair();
        rfx::receipt(R1);
        rfx::line(R1, C1 + F + QStringLiteral("0101"), QStringLiteral("0"), QStringLiteral("500"));
        MdiWindow<frmCharge> o;
        WindowDriver d(o.w);
        d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("收款单明细"));
        d.doubleClickCell(QStringLiteral("gridDetail"), 0, QStringLiteral("实收金额"));
        d.typeText(QStringLiteral("x"));
        d.clickToolbar(QStringLiteral("保存"));
        QCOMPARE(scriptedDialogs().messages().size(), 1);
        o.area.closeAllSubWindows();
        QCOMPARE(o.area.subWindowList().size(), 0);
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM receivedetail WHERE round(FactReceive, 4) = 500")), 1);
    }

    // After 新增 the typing goes into the first field that takes it, not the last one cleared.
    void newPutsTheFocusInTheFirstField()
    {
        MdiWindow<frmScene> o;
        WindowDriver d(o.w);
        d.mouseClick(QStringLiteral("txtRemark"));
        d.clickToolbar(QStringLiteral("新增"));
        QWidget *first = o.w->firstEditableField();
        QVERIFY(first);
        QCOMPARE(d.focusName(), first->objectName());
        QVERIFY(d.focusName() != QStringLiteral("txtRemark"));
    }

    // The samples grid keeps Down: it moves to the next row, not to a field.
    void samplesGridKeepsItsKeys()
    {
        gFairID = F;
        QVERIFY(afx::run(QStringLiteral("INSERT INTO fairinfo (fairid, fairname) VALUES ('0001', '春季展')")));
        QVERIFY(afx::run(QStringLiteral("INSERT INTO company (companyid, companyname) VALUES ('0000000001', '甲公司')")));
        for (const char *id : {"0000000001", "0000000002"})
            QVERIFY(afx::run(QStringLiteral("INSERT INTO sampleinfo (fairid, companyid, sampleid, samplename) VALUES ('0001', '0000000001', ?, 'x')"),
                             {QString::fromLatin1(id)}));
        MdiWindow<frmSample> o;
        WindowDriver d(o.w);
        auto *grid = fxtest::child<QTableView>(o.w, QStringLiteral("gridList"));
        d.choose(QStringLiteral("cboCompany"), QStringLiteral("甲公司"));
        QVERIFY(d.rowCount(QStringLiteral("gridList")) == 2);
        d.clickCell(QStringLiteral("gridList"), 0, QStringLiteral("展品名称"));
        d.press(Qt::Key_Down);
        QCOMPARE(d.focusName(), QStringLiteral("gridList"));
        QCOMPARE(gridCurrentRow(grid), 1);
    }

    // The keyboard rows of every record window: Tab from its last control goes to its first, and
    // where the window moves on with Enter, Enter from the last control goes to the first too.
    // A control that keeps Tab (a grid for its cells, a multi-line box) is left by Ctrl+Tab when
    // it is last, and is where the focus arrives when it is first.
    void keyboardWraps_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("key");
        const QMap<QString, KeyCase> cases = keyCases();
        for (auto c = cases.cbegin(); c != cases.cend(); ++c)
            for (const auto &[key, name] : {std::pair{int(Qt::Key_Tab), "Tab"}, std::pair{int(Qt::Key_Return), "Enter"},
                                            std::pair{kTabWithoutFocus, "Tab to the window, no control focused"}})
                QTest::addRow("%s: %s", qPrintable(c.key()), name) << c.key() << key;
    }
    void keyboardWraps()
    {
        QFETCH(QString, window);
        QFETCH(int, key);
        const KeyCase c = keyCases().value(window);
        QWidget *opened = c.open();
        QVERIFY(!QTest::currentTestFailed());
        PreparedWindow o(opened, c.prepare, c.tab);
        RecordWindow *rw = o.window();
        QVERIFY(rw);
        if (key == Qt::Key_Return && !rw->property("fxKeyPreview").toBool())
            QSKIP("Enter keeps its ordinary meaning in this window");
        const QList<QWidget *> chain = tabChain(rw);
        QVERIFY(chain.size() >= 2);
        QWidget *from = chain.last();
        QWidget *to = chain.first();
        // Questions on the way (a box that asks on entry) are answered No.
        scriptedDialogs().answers << MsgResult::No << MsgResult::No;
        QVERIFY(focusOn(from));
        if (key == kTabWithoutFocus) {
            // No control has the focus (the frame clears it when another child window is
            // activated): a Tab the window itself receives then (its Enter is posted to it as
            // one) starts at the first control, not at the one whose focus was cleared.
            from->clearFocus();
            QCoreApplication::postEvent(rw, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
            QApplication::processEvents();
            closePopup();
        } else if (keepsTab(from)) {
            pressOn(Qt::Key_Tab, Qt::ControlModifier);
        } else {
            pressOn(Qt::Key(key));
        }
        QCOMPARE(focusedControl(rw), to->objectName());
        scriptedDialogs().clear();
    }

    // Every grid of every record window by the keyboard: Tab from the control before it goes
    // into it, Tab there moves between its cells, Ctrl+Tab goes on to the control after it and
    // Ctrl+Shift+Tab back through it to the control before.
    void tabIntoAndOutOfGrids_data()
    {
        QTest::addColumn<QString>("window");
        const QMap<QString, KeyCase> cases = keyCases();
        for (auto c = cases.cbegin(); c != cases.cend(); ++c)
            QTest::newRow(qPrintable(c.key())) << c.key();
    }
    void tabIntoAndOutOfGrids()
    {
        QFETCH(QString, window);
        const KeyCase c = keyCases().value(window);
        QWidget *opened = c.open();
        QVERIFY(!QTest::currentTestFailed());
        PreparedWindow o(opened, c.prepare, c.tab);
        RecordWindow *rw = o.window();
        QVERIFY(rw);
        const QList<QWidget *> chain = tabChain(rw);
        int grids = 0;
        for (int i = 0; i < chain.size(); ++i) {
            auto *grid = qobject_cast<QAbstractItemView *>(chain.at(i));
            if (!grid || !keepsTab(grid))
                continue;
            ++grids;
            const QString before = chain.at((i + chain.size() - 1) % chain.size())->objectName();
            const QString after = chain.at((i + 1) % chain.size())->objectName();
            scriptedDialogs().answers << MsgResult::No << MsgResult::No << MsgResult::No << MsgResult::No;
            QVERIFY(focusOn(chain.at((i + chain.size() - 1) % chain.size())));
            pressOn(Qt::Key_Tab);
            QCOMPARE(focusedControl(rw), grid->objectName());
            const QModelIndex cell = grid->currentIndex();
            pressOn(Qt::Key_Tab);
            QCOMPARE(focusedControl(rw), grid->objectName());
            if (cell.isValid() && grid->model()->columnCount() > 1)
                QVERIFY(grid->currentIndex() != cell);
            pressOn(Qt::Key_Tab, Qt::ControlModifier);
            QCOMPARE(focusedControl(rw), after);
            QVERIFY(o.mdi.area.activeSubWindow() == o.mdi.sub); // the MDI area's own Ctrl+Tab did not run
            if (chain.at((i + 1) % chain.size()) != grid && !keepsTab(chain.at((i + 1) % chain.size()))) {
                pressOn(Qt::Key_Backtab, Qt::ShiftModifier);
                QCOMPARE(focusedControl(rw), grid->objectName());
            }
            pressOn(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(focusedControl(rw), before);
            scriptedDialogs().clear();
        }
        if (grids == 0)
            QSKIP("no grid in the window's Tab chain");
    }

    // 新增 on every grid window, after a click into a list of the window: the new row's first
    // cell that takes typing has the keyboard, and the keys typed go into it.
    void newRowTakesTheTyping_data()
    {
        QTest::addColumn<QString>("grid");
        const QMap<QString, GridCase> cases = gridCases();
        for (auto c = cases.cbegin(); c != cases.cend(); ++c)
            QTest::newRow(qPrintable(c.key())) << c.key();
    }
    void newRowTakesTheTyping()
    {
        QFETCH(QString, grid);
        const GridCase c = gridCases().value(grid);
        QWidget *window = c.open();
        QVERIFY(!QTest::currentTestFailed());
        PreparedWindow o(window, c.prepare, c.tab);
        WindowDriver &d = o.driver;
        auto *g = fxtest::child<EditableGrid>(window, c.grid);
        // A list of the window other than the grid, in sight: clicked first, as the user does.
        QWidget *list = nullptr;
        const QWidget *page = c.tab.isEmpty() ? window : fxtest::child<QTabWidget>(window, QStringLiteral("SSTab1"))->currentWidget();
        for (QWidget *w : page->findChildren<QWidget *>())
            if ((qobject_cast<QAbstractItemView *>(w) || qobject_cast<QComboBox *>(w)) && w != g && !g->isAncestorOf(w)
                && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) {
                list = w;
                break;
            }
        if (!list) // a tab of only the grid: the window's own list
            list = qobject_cast<RecordWindow *>(window)->listGrid();
        if (list && list->isVisible()) {
            QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            QApplication::processEvents();
            if (QWidget *popup = QApplication::activePopupWidget())
                QTest::keyClick(popup, Qt::Key_Escape);
        }
        d.clickToolbar(ToolKey::New);
        const int row = g->pendingNewRow();
        QVERIFY(row >= 0);
        const QModelIndex cell = g->currentIndex();
        QCOMPARE(cell.row(), row);
        QVERIFY(cell.flags() & Qt::ItemIsEditable);
        QCOMPARE(g->gridModel()->captions().value(cell.column()), typingStart(grid));
        QCOMPARE(d.focusName(), c.grid);
        const QVector<QVariant> proposed = g->gridModel()->rowValues(row);
        d.typeText(QStringLiteral("7"));
        // The key opened the cell's editor in the grid (a typed column shows the key, a
        // drop-down takes it as a search), and the row is the user's now.
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(focus && g->isAncestorOf(focus), qPrintable(focus ? focus->objectName() : QStringLiteral("no focus")));
        if (auto *line = qobject_cast<QLineEdit *>(focus))
            QCOMPARE(line->text(), QStringLiteral("7"));
        // What the program proposed in the other cells (a key, a quantity, defaults) stays.
        g->finishEditor();
        const QVector<QVariant> after = g->gridModel()->rowValues(row);
        for (int column = 0; column < after.size(); ++column)
            if (column != cell.column())
                QCOMPARE(after.at(column).toString(), proposed.value(column).toString());
        d.clickToolbar(ToolKey::Undo);
        QCOMPARE(g->pendingNewRow(), -1);
        scriptedDialogs().clear();
    }

    // 新增 on every record window, something typed, then another child window activated and this
    // one again, as a user who goes to add a missing code does: the entry is there as typed and
    // the window still adding, or the adding was left as a whole (the field shows the record
    // again). Nothing is stored on the way. (A grid settles its open row when the focus leaves
    // for another window.)
    void comingBackKeepsTheEntry_data()
    {
        QTest::addColumn<QString>("window");
        const QMap<QString, FieldCase> fields = fieldCases();
        for (auto c = fields.cbegin(); c != fields.cend(); ++c)
            if (!c->newFocus.isEmpty())
                QTest::newRow(qPrintable(c.key())) << c.key();
    }
    void comingBackKeepsTheEntry()
    {
        QFETCH(QString, window);
        const FieldCase c = fieldCases().value(window);
        QWidget *opened = c.open();
        QVERIFY(!QTest::currentTestFailed());
        PreparedWindow o(opened, c.prepare, c.tab);
        RecordWindow *rw = o.window();
        QVERIFY(rw);
        QLineEdit *box = typingBox(opened, c.newFocus);
        const QString shown = box->text();
        const int before = c.stored(c.good);
        // The company window adds a person beside its company.
        auto adding = [&] {
            auto *company = qobject_cast<frmCompany *>(opened);
            return rw->isAdding() || (company && company->isAddingPerson());
        };
        o.driver.clickToolbar(ToolKey::New);
        QVERIFY(adding());
        QCOMPARE(o.driver.focusName(), c.newFocus);
        o.driver.press(Qt::Key_A, Qt::ControlModifier);
        o.driver.typeText(c.good);
        QCOMPARE(box->text(), c.good);
        o.mdi.activate();
        QVERIFY2(adding() ? box->text() == c.good : box->text() == shown, qPrintable(box->text()));
        // Still adding, the focus is back in the box the user was typing in.
        if (adding())
            QCOMPARE(o.driver.focusName(), c.newFocus);
        QCOMPARE(c.stored(c.good), before);
        scriptedDialogs().clear();
    }

    // The windows that read their lists again on each activation, in the middle of a new
    // record: coming back from another window keeps the adding and what was typed.
    void activationKeepsANewRecord_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *w : {"fair", "invitation"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void activationKeepsANewRecord()
    {
        QFETCH(QString, window);
        QWidget *opened = nullptr;
        QString tab, field;
        if (window == QLatin1String("fair")) {
            afx::base();
            opened = new frmFairdex;
            field = QStringLiteral("txtFairName");
        } else {
            afx::base();
            afx::run(QStringLiteral("INSERT INTO Invite (InviteID, CompanyID, FairID, Remark) VALUES ('0000000001', ?, ?, '待复')"), {C1, F});
            opened = new frmInvite;
            tab = QStringLiteral("邀请函");
            field = QStringLiteral("txtRemark");
        }
        PreparedWindow o(opened, {}, tab);
        RecordWindow *rw = o.window();
        auto adding = [&] { return rw->isAdding(); };
        o.driver.clickToolbar(ToolKey::New);
        QVERIFY(adding());
        scriptedDialogs().answers << MsgResult::No;
        o.driver.mouseClick(field);
        closePopup();
        o.driver.press(Qt::Key_A, Qt::ControlModifier);
        o.driver.typeText(QStringLiteral("500"));
        auto *box = fxtest::child<QLineEdit>(opened, field);
        QCOMPARE(box->text(), QStringLiteral("500"));
        o.mdi.activate();
        QVERIFY(adding());
        QCOMPARE(box->text(), QStringLiteral("500"));
        o.driver.clickToolbar(ToolKey::Undo);
        scriptedDialogs().clear();
    }

    // 单位人员维护: 新增 and a name typed; another window meanwhile adds the missing level. Back
    // here the code, the name, the ticked 是否有效 and the adding are all still there, the new
    // level can be chosen, and 保存 stores the company as typed, active. The same for a new
    // person on 人员管理.
    void companyEntryKeptAcrossAnotherWindow()
    {
        fixture::companies();
        MdiWindow<frmCompany> o;
        WindowDriver d(o.w);
        auto *code = fxtest::child<QLineEdit>(o.w, QStringLiteral("txtCompanyID"));
        auto *active = fxtest::child<QCheckBox>(o.w, QStringLiteral("chkIsActive"));
        auto *tabs = fxtest::child<QTabWidget>(o.w, QStringLiteral("SSTab1"));
        d.clickToolbar(ToolKey::New);
        QCOMPARE(d.focusName(), QStringLiteral("txtCompanyName"));
        d.press(Qt::Key_A, Qt::ControlModifier);
        d.typeText(QStringLiteral("新来公司"));
        const QString proposed = code->text();
        QVERIFY(!proposed.isEmpty());
        QVERIFY(active->isChecked());

        o.area.setActiveSubWindow(o.other);
        QVERIFY(afx::run(QStringLiteral("INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES ('09', '新级别')")));
        o.area.setActiveSubWindow(o.sub);

        QVERIFY(o.w->isAdding());
        QCOMPARE(tabs->currentIndex(), int(frmCompany::EditTab));
        // The focus is back where the user was typing, and the typing goes on there.
        QCOMPARE(d.focusName(), QStringLiteral("txtCompanyName"));
        d.typeText(QStringLiteral("二"));
        QCOMPARE(fxtest::child<QLineEdit>(o.w, QStringLiteral("txtCompanyName"))->text(), QStringLiteral("新来公司二"));
        d.press(Qt::Key_Backspace);
        QCOMPARE(code->text(), proposed);
        QCOMPARE(fxtest::child<QLineEdit>(o.w, QStringLiteral("txtCompanyName"))->text(), QStringLiteral("新来公司"));
        QVERIFY(active->isChecked());
        d.choose(QStringLiteral("cboCompanyClassID"), QStringLiteral("新级别"));
        d.choose(QStringLiteral("cboAreaID"), QStringLiteral("朝阳"));
        d.clickToolbar(ToolKey::Save);
        QCOMPARE(scriptedDialogs().messages().join(QLatin1Char('|')), QString());
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM Company WHERE CompanyName = ? AND CompanyClassID = '09' "
                                           "AND isactive = '1'"),
                            {QStringLiteral("新来公司")}),
                 1);

        d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("人员管理"));
        d.clickToolbar(ToolKey::New);
        QVERIFY(o.w->isAddingPerson());
        d.mouseClick(QStringLiteral("txtPeopleName"));
        d.typeText(QStringLiteral("钱七"));
        o.activate();
        QVERIFY(o.w->isAddingPerson());
        QCOMPARE(tabs->currentIndex(), int(frmCompany::PeopleTab));
        QCOMPARE(d.focusName(), QStringLiteral("txtPeopleName"));
        QCOMPARE(fxtest::child<QLineEdit>(o.w, QStringLiteral("txtPeopleName"))->text(), QStringLiteral("钱七"));
        QVERIFY(fxtest::child<QCheckBox>(o.w, QStringLiteral("chkIsActive1"))->isChecked());
        d.clickToolbar(ToolKey::Save);
        QCOMPARE(scriptedDialogs().messages(), QStringList());
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM people p JOIN Company c ON c.CompanyID = p.CompanyID "
                                           "WHERE p.PeopleName = ? AND c.CompanyName = ? AND p.IsActive = '1'"),
                            {QStringLiteral("钱七"), QStringLiteral("新来公司")}),
                 1);
    }

    // 新增 on the booked lines of an activity, the resource typed from the keyboard, 保存: the
    // line is stored under the key the window proposed.
    void newDetailLineTypedFromItsResource()
    {
        afx::bookedLine();
        afx::resource(QStringLiteral("01"), F, QStringLiteral("B2"), QStringLiteral("角位"), 3, QStringLiteral("150"));
        auto *w = new frmCompanyActive;
        w->FillList();
        MdiWindow<frmCompanyActive> o(w);
        WindowDriver d(o.w);
        d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("活动明细"));
        d.clickToolbar(ToolKey::New);
        auto *g = fxtest::child<EditableGrid>(o.w, QStringLiteral("gridDetail"));
        const int row = g->pendingNewRow();
        QVERIFY(row >= 0);
        const QString key = C1 + F + QStringLiteral("010002");
        QCOMPARE(d.cell(QStringLiteral("gridDetail"), row, QStringLiteral("活动明细代码")), key);
        d.typeText(QStringLiteral("B2"));
        d.clickToolbar(ToolKey::Save);
        QCOMPARE(scriptedDialogs().messages(), QStringList());
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM TableA01 WHERE ActiveDetailID = ? AND ResourceID = 'B2'"), {key}), 1);
    }

    // 新增 on the receipt lines, then a double-click on another line's amount: the untouched new
    // line goes without a word and the amount is edited and stored. A new line with something
    // typed into it is checked when left, and its refusal is told.
    void untouchedNewReceiptLine()
    {
        rfx::fair();
        rfx::receipt(R1);
        rfx::line(R1, C1 + F + QStringLiteral("0101"), QStringLiteral("0"), QStringLiteral("500"));
        MdiWindow<frmCharge> o;
        WindowDriver d(o.w);
        d.clickTab(QStringLiteral("SSTab1"), QStringLiteral("收款单明细"));
        d.clickToolbar(QStringLiteral("新增"));
        QCOMPARE(d.rowCount(QStringLiteral("gridDetail")), 2);
        d.doubleClickCell(QStringLiteral("gridDetail"), 0, QStringLiteral("实收金额"));
        QCOMPARE(scriptedDialogs().messages(), QStringList());
        QCOMPARE(d.rowCount(QStringLiteral("gridDetail")), 1);
        d.typeText(QStringLiteral("600"));
        d.clickToolbar(QStringLiteral("保存"));
        QCOMPARE(scriptedDialogs().messages(), QStringList());
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM receivedetail WHERE round(FactReceive, 4) = 600")), 1);

        // 新增 and straight to 保存: nothing is stored and nothing said.
        d.clickToolbar(QStringLiteral("新增"));
        d.clickToolbar(QStringLiteral("保存"));
        QCOMPARE(scriptedDialogs().messages(), QStringList());
        QCOMPARE(d.rowCount(QStringLiteral("gridDetail")), 1);

        // An amount typed on a new line without its activity: the move to another line is
        // refused with the reason, and the line stays.
        d.clickToolbar(QStringLiteral("新增"));
        d.doubleClickCell(QStringLiteral("gridDetail"), 1, QStringLiteral("实收金额"));
        d.typeText(QStringLiteral("5"));
        d.clickCell(QStringLiteral("gridDetail"), 0, QStringLiteral("实收金额"));
        QCOMPARE(scriptedDialogs().messages(), QStringList{Receipts::kChooseActivity});
        auto *g = fxtest::child<EditableGrid>(o.w, QStringLiteral("gridDetail"));
        QCOMPARE(g->currentRow(), 1);
        d.clickToolbar(QStringLiteral("放弃"));
        QCOMPARE(d.rowCount(QStringLiteral("gridDetail")), 1);
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM receivedetail")), 1);
    }
};

FX_TEST_MAIN(tst_mousepaths)
#include "tst_mousepaths.moc"
