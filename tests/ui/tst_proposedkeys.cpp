// A new record's key that the program proposes, taken on another workstation while the clerk
// adds: every window of the windows' registry with 新增 (and each tab of it that adds records
// under a proposed key) is a row. After 新增 and the clerk's typing, the other workstation
// stores a record under the key the window shows and holds its transaction open while the
// clerk presses 保存, then commits: the save, having waited for it, stores the new record under
// the next free key and the window shows that key; a code the clerk typed that is taken is
// told in Chinese. No server text is ever shown, and the other workstation's record is kept.
//
// A window with 新增 joins the table by its recipe below (what the clerk types, the other
// workstation's record); one whose new records take no proposed key is named with why.
#include "support/FxTest.h"
#include "support/HeldTransaction.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "receipts/ReceiptFixture.h"

#include "app/AllWindows.h"
#include "codes/TreeCombo.h"
#include "core/Connection.h"
#include "core/Session.h"
#include "invitations/frmSample.h"
#include "ui/EditableGrid.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "ui/TreeMdl.h"
#include "ui/RecordWrite.h"
#include "ui/WindowHost.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>
#include <memory>

using afx::C1;
using afx::F;

namespace {

// How a window adds a record whose key it proposes.
struct Recipe
{
    QString tab;     // the tab the record is added on (empty: the window's first)
    QString keyBox;  // the box that shows the proposed key (empty: shownKey says where)
    QString table;   // where the record is stored
    QString column;  // its key column
    // What the clerk does after 新增 for a record the window will store.
    std::function<void(QWidget *window, WindowDriver &d)> fill;
    // The other workstation's record under `key` (the program's own test text; the key is
    // digits the window proposed).
    std::function<QString(const QString &key)> otherRecord;
    // The key the window shows for its new record, where no box shows it.
    std::function<QString(QWidget *window)> shownKey;
    int sequenceDigits = 0; // the key's own number at its end (0: the whole key)
    // What the clerk chooses before 新增 (the type whose fields are defined, the company whose
    // samples are listed).
    std::function<void(QWidget *window, WindowDriver &d)> before;
};

QTabWidget *tabsWith(QWidget *w, const QString &caption)
{
    for (QTabWidget *t : w->findChildren<QTabWidget *>())
        for (int i = 0; i < t->count(); ++i)
            if (t->tabText(i) == caption)
                return t;
    return nullptr;
}

QString keyShown(QWidget *w, const Recipe &r)
{
    if (r.shownKey)
        return r.shownKey(w);
    if (auto *box = w->findChild<QLineEdit *>(r.keyBox))
        return box->text();
    auto *lines = w->findChild<QPlainTextEdit *>(r.keyBox);
    return lines ? lines->toPlainText() : QString();
}

void typeInto(WindowDriver &d, const QString &box, const QString &text)
{
    d.mouseClick(box);
    d.typeText(text);
}

// The flat code lists: a name typed into the name box.
Recipe flatList(const QString &table, const QString &code, const QString &name)
{
    return {{},
            QStringLiteral("txt") + code,
            table,
            code,
            [name](QWidget *, WindowDriver &d) { typeInto(d, QStringLiteral("txt") + name, QStringLiteral("新名称")); },
            [table, code, name](const QString &key) {
                return QStringLiteral("INSERT INTO %1 (%2, %3) VALUES ('%4', '别处的')").arg(table, code, name, key);
            }};
}

// A code tree's top node chosen, as a click on it does: the new node goes under it.
void chooseTopNode(QWidget *w, WindowDriver &)
{
    auto *tree = w->findChild<QTreeWidget *>();
    QVERIFY(tree && tree->topLevelItemCount() > 0);
    tree->setCurrentItem(tree->topLevelItem(0));
    QCoreApplication::processEvents();
}

QMap<QString, Recipe> recipes()
{
    QMap<QString, Recipe> r;
    r.insert(QStringLiteral("frmScene"), flatList(QStringLiteral("SceneInfo"), QStringLiteral("SceneID"), QStringLiteral("SceneName")));
    r.insert(QStringLiteral("frmCompanyClass"),
             flatList(QStringLiteral("CompanyClass"), QStringLiteral("CompanyClassID"), QStringLiteral("CompanyClassName")));
    r.insert(QStringLiteral("frmBusiness"), flatList(QStringLiteral("Business"), QStringLiteral("BusinessID"), QStringLiteral("BusinessName")));
    r.insert(QStringLiteral("frmActiveClass"),
             flatList(QStringLiteral("ActiveClass"), QStringLiteral("ActiveClassID"), QStringLiteral("ActiveClassName")));
    for (const auto &[window, table] : {std::pair{QStringLiteral("frmActive"), QStringLiteral("ActiveDef")},
                                        std::pair{QStringLiteral("frmResource"), QStringLiteral("Resource")}})
        r.insert(window, {{},
                          QStringLiteral("txtFieldCode"),
                          table,
                          QStringLiteral("FieldCode"),
                          [](QWidget *, WindowDriver &d) {
                              d.type(QStringLiteral("txtFieldName"), QStringLiteral("新字段"));
                              d.choose(QStringLiteral("cboDataType"), QStringLiteral("字符"));
                          },
                          [table](const QString &key) {
                              return QStringLiteral("INSERT INTO %1 (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, AllowNull) "
                                                    "VALUES ('02', '%2', '别处的', '字符', 50, TRUE)")
                                  .arg(table, key);
                          },
                          {},
                          0,
                          [](QWidget *w, WindowDriver &d) {
                              auto *types = w->findChild<QComboBox *>(QStringLiteral("cboSelectClass"));
                              d.choose(QStringLiteral("cboSelectClass"), types->itemText(types->findData(QStringLiteral("02"))));
                          }});
    // The code trees: a node under the one shown, its code proposed (for regions and sample
    // categories an own ID over the whole tree, the last part of the code).
    r.insert(QStringLiteral("frmArea"),
             {{}, QStringLiteral("txtAreaFullID"), QStringLiteral("Area"), QStringLiteral("AreaFullID"),
              [](QWidget *, WindowDriver &d) { d.type(QStringLiteral("txtAreaName"), QStringLiteral("新区")); },
              [](const QString &key) {
                  return QStringLiteral("INSERT INTO Area (AreaID, AreaName, isLeaf, AreaFullID) VALUES ('%1', '别处的', TRUE, '%2')")
                      .arg(key.right(6), key);
              },
              {},
              0,
              chooseTopNode});
    r.insert(QStringLiteral("frmSampleClass"),
             {{}, QStringLiteral("txtSampleClassFullID"), QStringLiteral("SampleClass"), QStringLiteral("SampleClassFullID"),
              [](QWidget *, WindowDriver &d) { d.type(QStringLiteral("txtSampleClassName"), QStringLiteral("新类")); },
              [](const QString &key) {
                  return QStringLiteral("INSERT INTO SampleClass (SampleClassID, SampleClassName, isLeaf, SampleClassFullID) "
                                        "VALUES ('%1', '别处的', TRUE, '%2')")
                      .arg(key.right(6), key);
              },
              {},
              0,
              chooseTopNode});
    r.insert(QStringLiteral("frmCompanyType"),
             {{}, QStringLiteral("txtTypeID"), QStringLiteral("Type"), QStringLiteral("TypeID"),
              [](QWidget *, WindowDriver &d) { d.type(QStringLiteral("txtTypeName"), QStringLiteral("新性质")); },
              [](const QString &key) {
                  return QStringLiteral("INSERT INTO Type (TypeID, TypeName, TypeLevel, BottomType) VALUES ('%1', '别处的', %2, TRUE)")
                      .arg(key)
                      .arg(key.size() / 2);
              },
              {},
              0,
              chooseTopNode});
    r.insert(QStringLiteral("frmFairdex"),
             {{},
              QStringLiteral("txtFairID"),
              QStringLiteral("FairInfo"),
              QStringLiteral("FairID"),
              [](QWidget *, WindowDriver &d) { typeInto(d, QStringLiteral("txtFairName"), QStringLiteral("新展会")); },
              [](const QString &key) { return QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES ('%1', '别处的展会')").arg(key); }});
    r.insert(QStringLiteral("frmCompany"),
             {{},
              QStringLiteral("txtCompanyID"),
              QStringLiteral("Company"),
              QStringLiteral("CompanyID"),
              [](QWidget *w, WindowDriver &d) {
                  d.typeText(QStringLiteral("新单位"));
                  auto *area = w->findChild<TreeCombo *>(QStringLiteral("cboAreaID"));
                  area->chooseNode(findTreeNode(area->tree(), QStringLiteral("R310000")));
                  auto *level = w->findChild<QComboBox *>(QStringLiteral("cboCompanyClassID"));
                  level->setCurrentIndex(level->findData(QStringLiteral("01")));
              },
              [](const QString &key) {
                  return QStringLiteral("INSERT INTO Company (CompanyID, CompanyName) VALUES ('%1', '别处的单位')").arg(key);
              }});
    r.insert(QStringLiteral("frmCompany|人员管理"),
             {QStringLiteral("人员管理"),
              QStringLiteral("txtPeopleID"),
              QStringLiteral("people"),
              QStringLiteral("PeopleID"),
              [](QWidget *, WindowDriver &d) { d.type(QStringLiteral("txtPeopleName"), QStringLiteral("新人")); },
              [](const QString &key) {
                  return QStringLiteral("INSERT INTO people (PeopleID, CompanyID, PeopleName) VALUES ('%1', '0000000002', '别处的人')").arg(key);
              }});
    r.insert(QStringLiteral("frmCharge"),
             {{},
              QStringLiteral("txtReceiveID"),
              QStringLiteral("Receive"),
              QStringLiteral("ReceiveID"),
              [](QWidget *, WindowDriver &d) { d.choose(QStringLiteral("cboCompanyID"), QStringLiteral("甲公司")); },
              [](const QString &key) {
                  return QStringLiteral("INSERT INTO Receive (ReceiveID, CompanyID, FairID, ReceiveDate, Operator, CheckMark) "
                                        "VALUES ('%1', '%2', '%3', '2026-05-01', '02', FALSE)")
                      .arg(key, key.left(10), key.mid(10, 4));
              },
              {},
              4});
    // A receipt's lines: a line of the activity proposed on choosing it, numbered over every
    // receipt; the other workstation's line is of the company's other receipt.
    r.insert(QStringLiteral("frmCharge|收款单明细"),
             {QStringLiteral("收款单明细"),
              {},
              QStringLiteral("receivedetail"),
              QStringLiteral("ReceiveDetailID"),
              [](QWidget *w, WindowDriver &) {
                  auto *grid = w->findChild<EditableGrid *>(QStringLiteral("gridDetail"));
                  const int row = grid->pendingNewRow();
                  GridModel *m = grid->gridModel();
                  m->setData(m->index(row, 1), C1 + F + QStringLiteral("01"), Qt::EditRole);
                  m->setData(m->index(row, 5), QStringLiteral("10"), Qt::EditRole);
                  m->setData(m->index(row, 4), QStringLiteral("10"), Qt::EditRole);
              },
              [](const QString &key) {
                  return QStringLiteral("INSERT INTO receivedetail (ReceiveDetailID, ReceiveID, CompanyActiveID, MinusShould, FactReceive) "
                                        "VALUES ('%1', '%2', '%3', 0, 0)")
                      .arg(key, C1 + F + QStringLiteral("0002"), key.left(16));
              },
              [](QWidget *w) {
                  // The line's row: the last that has a number.
                  GridModel *m = w->findChild<EditableGrid *>(QStringLiteral("gridDetail"))->gridModel();
                  for (int row = m->rowCount() - 1; row >= 0; --row)
                      if (!m->cellText(row, 0).trimmed().isEmpty())
                          return m->cellText(row, 0).trimmed();
                  return QString();
              },
              2});
    r.insert(QStringLiteral("frmInvite"),
             {{},
              QStringLiteral("txtInviteID"),
              QStringLiteral("Invite"),
              QStringLiteral("InviteID"),
              [](QWidget *, WindowDriver &d) {
                  d.mouseClick(QStringLiteral("cboCompanyID"));
                  if (QWidget *popup = QApplication::activePopupWidget())
                      QTest::keyClick(popup, Qt::Key_Escape);
                  d.press(Qt::Key_A, Qt::ControlModifier);
                  d.typeText(QStringLiteral("乙"));
                  d.press(Qt::Key_Return);
              },
              [](const QString &key) {
                  return QStringLiteral("INSERT INTO Invite (InviteID, CompanyID, FairID, InviteDate, Operator) "
                                        "VALUES ('%1', '0000000001', '0001', '2026-03-01', '02')")
                      .arg(key);
              }});
    r.insert(QStringLiteral("frmSample"),
             {{},
              QStringLiteral("txtSampleID"),
              QStringLiteral("SampleInfo"),
              QStringLiteral("SampleID"),
              [](QWidget *, WindowDriver &d) {
                  d.type(QStringLiteral("txtSampleName"), QStringLiteral("新样品"));
                  d.choose(QStringLiteral("cboSampleClassID"), QStringLiteral("电子"));
              },
              [](const QString &key) {
                  return QStringLiteral("INSERT INTO SampleInfo (FairID, CompanyID, SampleID, SampleName, SampleClassID, Number) "
                                        "VALUES ('0001', '0000000002', '%1', '别处的样品', '000001', 1)")
                      .arg(key);
              },
              {},
              0,
              [](QWidget *w, WindowDriver &) { qobject_cast<frmSample *>(w)->chooseCompany(C1); }});
    r.insert(QStringLiteral("frmOperatorPurview"),
             {{},
              QStringLiteral("txtOperatorID"),
              QStringLiteral("Operator"),
              QStringLiteral("OperatorID"),
              [](QWidget *, WindowDriver &d) { d.type(QStringLiteral("txtOperatorName"), QStringLiteral("新员")); },
              [](const QString &key) { return QStringLiteral("INSERT INTO Operator (OperatorID, OperatorName) VALUES ('%1', '别处的员')").arg(key); }});
    return r;
}

// Windows with 新增 whose new records take no key the program proposes at 新增.
const QMap<QString, QString> &otherKeys()
{
    static const QMap<QString, QString> m{
        {QStringLiteral("frmActiveResource"), QStringLiteral("resource codes typed by the user: tst_writeconflicts")},
        {QStringLiteral("frmCompanyActive"),
         QStringLiteral("participation and activity keys are the company's and type's: tst_writeconflicts; line keys: the booking tests")},
        {QStringLiteral("frmPersonal"), QStringLiteral("a visit's key is its person and fair")},
    };
    return m;
}

// The key after `key`: its trailing number plus one, the width kept.
QString keyAfter(const QString &key, int digits)
{
    const QString head = key.left(key.size() - digits);
    return head + QStringLiteral("%1").arg(key.right(digits).toLongLong() + 1, digits, 10, QLatin1Char('0'));
}

int rows(const QString &sql, const QVariantList &params)
{
    const RecordSet rs = RecordSet::query(dataConnection(), sql, params);
    return rs.ok() ? int(rs.value(0, 0).toLongLong()) : -1;
}

bool hasNew(QWidget *w)
{
    for (QAction *a : w->findChildren<QAction *>())
        if (a->objectName() == QLatin1String("new"))
            return true;
    return false;
}

// No box showed a server's own words for a taken key.
bool noServerText(const QStringList &messages)
{
    for (const QString &m : messages)
        if (m.contains(QLatin1String("duplicate"), Qt::CaseInsensitive) || m.contains(QLatin1String("UNIQUE"))
            || m.contains(QLatin1String("23505")))
            return false;
    return true;
}

} // namespace

class TestProposedKeys : public DbTestCase
{
    Q_OBJECT

private slots:
    void initTestCase() { registerAllWindows(); }
    void init()
    {
        QVERIFY(freshDb(true));
        rfx::fair();
        QVERIFY(fxtest::runSql({
            QStringLiteral("INSERT INTO Area (AreaID, AreaName, AreaFullName, isLeaf, AreaFullID) VALUES ('310000', '上海', '上海', TRUE, '310000')"),
            QStringLiteral("INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES ('01', '一级')"),
            QStringLiteral("INSERT INTO SceneInfo (SceneID, SceneName) VALUES ('0001', '国际展览中心')"),
            QStringLiteral("INSERT INTO Business (BusinessID, BusinessName) VALUES ('01', '销售')"),
            QStringLiteral("INSERT INTO SampleClass (SampleClassID, SampleClassName, SampleClassFullName, isLeaf, SampleClassFullID) VALUES ('000001', '电子', '电子', TRUE, '000001')"),
            QStringLiteral("INSERT INTO SampleInfo (FairID, CompanyID, SampleID, SampleName, SampleClassID, Number) VALUES ('0001', '0000000001', '0000000001', '甲样品', '000001', 1)"),
            QStringLiteral("INSERT INTO Invite (InviteID, CompanyID, FairID, InviteDate, Operator) VALUES ('0000000001', '0000000001', '0001', '2026-03-01', '01')"),
        }));
        rfx::receipt(C1 + F + QStringLiteral("0001"));
        rfx::receipt(C1 + F + QStringLiteral("0002"));
    }

    // Every window with 新增 × the other workstation storing a record under the key shown.
    void takenWhileAdding_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("recipe");
        QTest::addColumn<bool>("typed");
        const QMap<QString, Recipe> all = recipes();
        for (const QString &name : registeredWindows()) {
            bool any = false;
            for (auto it = all.cbegin(); it != all.cend(); ++it)
                if (it.key().section(u'|', 0, 0) == name) {
                    any = true;
                    QTest::newRow(qPrintable(it.key())) << name << it.key() << false;
                }
            if (name == QLatin1String("frmOperatorPurview"))
                QTest::newRow("frmOperatorPurview typed") << name << name << true;
            if (!any)
                QTest::newRow(qPrintable(name)) << name << QString() << false;
        }
    }
    void takenWhileAdding()
    {
        QFETCH(QString, window);
        QFETCH(QString, recipe);
        QFETCH(bool, typed);
        MdiWindow<QWidget> o(windowFactory(window)());
        if (recipe.isEmpty()) {
            if (!hasNew(o.w))
                QSKIP("no 新增");
            if (otherKeys().contains(window))
                QSKIP(qPrintable(otherKeys().value(window)));
            QFAIL(qPrintable(window + QStringLiteral(" has 新增: give it a recipe here, or say why its keys are not proposed")));
        }
        const Recipe r = recipes().value(recipe);
        WindowDriver d(o.w);
        if (!r.tab.isEmpty()) {
            QTabWidget *tabs = tabsWith(o.w, r.tab);
            QVERIFY(tabs);
            if (tabs->objectName().isEmpty())
                tabs->setObjectName(QStringLiteral("tabs"));
            d.clickTab(tabs->objectName(), r.tab);
        }
        if (r.before)
            r.before(o.w, d);
        d.clickToolbar(QStringLiteral("new"));
        r.fill(o.w, d);
        auto *keyBox = o.w->findChild<QLineEdit *>(r.keyBox);
        QString key = keyShown(o.w, r);
        QVERIFY2(!key.isEmpty(), qPrintable(scriptedDialogs().messages().join(u'|')));
        if (typed) {
            // The clerk types a code of its own over the proposal; another workstation takes it.
            key = QStringLiteral("50");
            keyBox->clear();
            typeInto(d, r.keyBox, key);
        }
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(scriptedDialogs().messages().join(u'|')));
        const QString one = QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(r.table, r.column);
        const int before = rows(QStringLiteral("SELECT count(*) FROM ") + r.table, {});
        {
            HeldTransaction other(*m_db, {r.otherRecord(key)}, 1500);
            QVERIFY2(other.waitBegun(), qPrintable(other.why()));
            d.clickToolbar(QStringLiteral("save"));
            QVERIFY2(other.waitEnded(), qPrintable(other.why()));
        }
        const QStringList told = scriptedDialogs().messages();
        QVERIFY2(noServerText(told), qPrintable(told.join(u'|')));
        QCOMPARE(rows(one, {key}), 1); // the other workstation's record, kept
        if (typed) {
            QCOMPARE(told, QStringList{QStringLiteral("主键重复！")});
            QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM ") + r.table, {}), before + 1);
            return;
        }
        QVERIFY2(told.isEmpty(), qPrintable(told.join(u'|')));
        const QString next = keyAfter(key, r.sequenceDigits > 0 ? r.sequenceDigits : int(key.size()));
        QCOMPARE(keyShown(o.w, r), next);
        QCOMPARE(rows(one, {next}), 1);
        QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM ") + r.table, {}), before + 2);
    }
};

FX_TEST_MAIN(TestProposedKeys)
#include "tst_proposedkeys.moc"
