#include "companies/frmCompany.h"
#include "codes/TreeCombo.h"
#include "companies/CompanyWidgets.h"
#include "companies/frmFind.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Session.h"
#include "core/DbFailure.h"
#include "core/ErrorBox.h"
#include "core/Lookups.h"
#include "core/Sql.h"
#include "core/WaitCursor.h"
#include "platform/Dialogs.h"
#include "ui/FieldBinding.h"
#include "ui/ReadParts.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "ui/ParentRows.h"
#include "ui/RecordWrite.h"
#include "ui/TreeMdl.h"
#include "ui/WindowHelpers.h"
#include "ui/MeasuredHeader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

const QString kCount = QStringLiteral("当前单位数:");
const QString kActive = QStringLiteral("是否有效");

// The parts of the window that are read from the database (ReadParts).
const QString kPartLevelNames = QStringLiteral("level names");
const QString kPartAreaNames = QStringLiteral("region names");
const QString kPartLevels = QStringLiteral("level picker");
const QString kPartAreas = QStringLiteral("region picker");
const QString kPartNatureTree = QStringLiteral("nature tree");
const QString kPartRecord = QStringLiteral("company record");  // by company code
const QString kPartNatures = QStringLiteral("company natures"); // by company code
const QString kPartPeople = QStringLiteral("people");           // by company code
const QString kPartBusinessList = QStringLiteral("business list");
const QString kPartBusiness = QStringLiteral("business natures"); // by person code

const QString kCompanySaveFailure = QStringLiteral("提交没有取得成功，可能的原因是：");
const QString kPersonSaveFailure = QStringLiteral("操作没有取得成功，可能的原因是：");

// The sixteen columns of the company list, by caption.
const QString kListColumns = QStringLiteral(
    "a.CompanyID AS \"单位代码\", a.CompanyName AS \"单位名称\", a.EngName AS \"英文名称\", "
    "a.CompanyClassID AS \"单位级别\", a.AreaID AS \"地区代码\", a.Address AS \"地址\", a.PostCode AS \"邮编\", "
    "a.Email AS \"电子邮件\", a.IP AS \"网址\", a.Operation AS \"业务和产品介绍\", a.StafferNo AS \"职员人数\", "
    "a.Capital AS \"注册资本\", a.TurnOver AS \"年营业额\", a.IntAut AS \"国际认证\", a.Remark AS \"备注\", "
    "a.isactive AS \"是否有效\"");

ListQuery loadQuery()
{
    ListQuery l;
    l.select = kListColumns;
    l.from = QStringLiteral("Company a");
    l.orderBy = QStringLiteral("a.CompanyID");
    return l;
}

// The companies whose name contains the text; "%" and "_" keep their wildcard meaning.
ListQuery nameFilterQuery(const QString &text)
{
    ListQuery l = loadQuery();
    l.where = containsText(QStringLiteral("a.CompanyName"), text, true);
    return l;
}

// The sort expression of a caption; empty for a caption that sorts nothing.
QString sortExpression(const QString &caption)
{
    static const QHash<QString, QString> sorts = {
        {QStringLiteral("单位代码"), QStringLiteral("a.CompanyID")},
        {QStringLiteral("单位名称"), QStringLiteral("a.CompanyName")},
        {QStringLiteral("英文名称"), QStringLiteral("a.EngName")},
        {QStringLiteral("单位级别"), QStringLiteral("a.CompanyClassID")},
        {QStringLiteral("地区代码"), QStringLiteral("a.AreaID")},
        {QStringLiteral("地址"), QStringLiteral("a.Address")},
        {QStringLiteral("邮编"), QStringLiteral("a.PostCode")},
        {QStringLiteral("电子邮件"), QStringLiteral("a.Email")},
        {QStringLiteral("网址"), QStringLiteral("a.IP")},
        {QStringLiteral("业务和产品介绍"), QStringLiteral("a.Operation")},
        {QStringLiteral("职员人数"), QStringLiteral("a.StafferNo")},
        {QStringLiteral("注册资本"), QStringLiteral("a.Capital")},
        {QStringLiteral("年营业额"), QStringLiteral("a.TurnOver")},
        {QStringLiteral("国际认证"), QStringLiteral("a.IntAut")},
        {QStringLiteral("备注"), QStringLiteral("a.Remark")},
        {QStringLiteral("英文名"), QStringLiteral("b.EngName")},
        {QStringLiteral("职务"), QStringLiteral("b.Duty")},
    };
    return sorts.value(caption);
}

const QString kPeopleQuery = QStringLiteral(
    "SELECT PeopleID AS \"人员代码\", PeopleName AS \"人员姓名\", EngName AS \"英文名\", Duty AS \"职务\", "
    "Title AS \"职称\", HomeTel AS \"宅电\", OfficeTel AS \"办公电话\", Fax AS \"传真\", Email AS \"电子邮件\", "
    "BP AS \"呼机\", Mobile AS \"移动电话\", Isleader AS \"是否负责人\", Remark AS \"备注\", IsActive AS \"是否有效\" "
    "FROM people WHERE CompanyID = ? ORDER BY PeopleID");

// A stored number as an edit box shows it: no grouping, no trailing zeros.
QString numberText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    QString t = v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 4) : v.toString().trimmed();
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    return t;
}

// A checked decimal as a bound value: the text, which both engines take into numeric exactly.
QVariant decimalParam(const QString &text)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    return t;
}

bool isWholeNumber(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?\\d+$"));
    bool ok = false;
    text.trimmed().toInt(&ok);
    return ok && re.match(text.trimmed()).hasMatch();
}

bool isDecimal(const QString &text)
{
    return !text.trimmed().isEmpty() && companyfilter::isDecimalText(text);
}

QLineEdit *makeBox(QWidget *parent, const QString &name, int maxLength)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    return e;
}

void greyed(QLineEdit *e)
{
    e->setEnabled(false);
    QPalette p = e->palette();
    p.setColor(QPalette::Disabled, QPalette::Base, e->palette().color(QPalette::Window));
    e->setPalette(p);
}

void setupGrid(QTableView *grid)
{
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSortingEnabled(false);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    gridModel(grid);
}

void checkAll(QTreeWidget *tree, bool on)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        (*it)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

} // namespace

frmCompany::frmCompany(QWidget *parent) : RecordWindow(parent)
{
    setObjectName(QStringLiteral("frmCompany"));
    setWindowTitle(QStringLiteral("单位人员管理"));
    QToolBar *bar = createToolbar(standardToolButtons(true));

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    auto *browse = new QWidget;
    auto *edit = new QWidget;
    auto *people = new QWidget;
    buildBrowseTab(browse);
    buildEditTab(edit);
    buildPeopleTab(people);
    SSTab1->addTab(browse, QStringLiteral("单位浏览"));
    SSTab1->addTab(edit, QStringLiteral("单位编辑"));
    SSTab1->addTab(people, QStringLiteral("人员管理"));
    setTabs(SSTab1);
    setListGrid(gridList);
    // Connected once the tabs are in: adding them changes the current tab.
    connect(SSTab1, &QTabWidget::currentChanged, this, &frmCompany::tabEntered);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(SSTab1, 1);
    openMaximised(this);

    m_strSQL = loadQuery();
    m_shown = m_strSQL;
    m_ready = true;
}

frmCompany::~frmCompany() = default;

void frmCompany::buildBrowseTab(QWidget *page)
{
    txtSelectCompany = new QLineEdit(page);
    txtSelectCompany->setObjectName(QStringLiteral("txtSelectCompany"));
    txtSelectCompany->installEventFilter(this);
    Command1 = new QPushButton(QStringLiteral("查找单位"), page);
    Command1->setObjectName(QStringLiteral("Command1"));
    CmdConnection = new QPushButton(QStringLiteral("单位通讯录"), page);
    CmdConnection->setObjectName(QStringLiteral("CmdConnection"));
    CmdIndex = new QPushButton(QStringLiteral("排序"), page);
    CmdIndex->setObjectName(QStringLiteral("CmdIndex"));
    lblNo = new QLabel(QStringLiteral("当前单位数："), page);
    lblNo->setObjectName(QStringLiteral("lblNo"));
    gridList = new QTableView(page);
    useMeasuredHeaders(gridList);
    gridList->setObjectName(QStringLiteral("gridList"));
    gridList->setProperty("caption", QStringLiteral("单位人员管理"));
    setupGrid(gridList);
    connect(gridList->horizontalHeader(), &QHeaderView::sectionClicked, this, &frmCompany::gridList_HeadClick);
    connect(Command1, &QPushButton::clicked, this, &frmCompany::Command1_Click);
    connect(CmdConnection, &QPushButton::clicked, this, &frmCompany::CmdConnection_Click);
    connect(CmdIndex, &QPushButton::clicked, this, &frmCompany::CmdIndex_Click);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("筛选单位"), page));
    top->addWidget(txtSelectCompany, 1);
    top->addWidget(Command1);
    top->addWidget(CmdConnection);
    top->addWidget(CmdIndex);
    top->addSpacing(twips(600));
    top->addWidget(lblNo);
    auto *v = new QVBoxLayout(page);
    v->addLayout(top);
    v->addWidget(gridList, 1);
}

void frmCompany::buildEditTab(QWidget *page)
{
    Frame1 = new QGroupBox(QStringLiteral("编辑区"), page);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    txtCompanyID = makeBox(Frame1, QStringLiteral("txtCompanyID"), 10);
    greyed(txtCompanyID);
    txtCompanyName = makeBox(Frame1, QStringLiteral("txtCompanyName"), 60);
    txtCompanyName->installEventFilter(this);
    m_nameVisits = new FocusVisits(txtCompanyName);
    txtEngName = makeBox(Frame1, QStringLiteral("txtEngName"), 100);
    txtIP = makeBox(Frame1, QStringLiteral("txtIP"), 50);
    txtEmail = makeBox(Frame1, QStringLiteral("txtEmail"), 50);
    cboCompanyClassID = new QComboBox(Frame1);
    cboCompanyClassID->setObjectName(QStringLiteral("cboCompanyClassID"));
    cboAreaID = new TreeCombo(Frame1);
    cboAreaID->setFixedHeight(twips(315));
    cboAreaID->setObjectName(QStringLiteral("cboAreaID"));
    cboAreaID->setCodeLength(6);
    cboAreaID->setTextLeft(0);
    cboAreaID->setAutoSize(true);
    txtPostCode = makeBox(Frame1, QStringLiteral("txtPostCode"), 6);
    txtAddress = makeBox(Frame1, QStringLiteral("txtAddress"), 100);
    txtStafferNo = makeBox(Frame1, QStringLiteral("txtStafferNo"), 9);
    txtIntAut = makeBox(Frame1, QStringLiteral("txtIntAut"), 100);
    txtTurnOver = makeBox(Frame1, QStringLiteral("txtTurnOver"), 9);
    txtTurnOver->setAlignment(Qt::AlignRight);
    txtCapital = makeBox(Frame1, QStringLiteral("txtCapital"), 9);
    txtCapital->setAlignment(Qt::AlignRight);
    txtRemark = makeBox(Frame1, QStringLiteral("txtRemark"), 100);
    chkIsActive = new QCheckBox(QStringLiteral("是否有效"), Frame1);
    chkIsActive->setObjectName(QStringLiteral("chkIsActive"));
    chkIsActive->setChecked(true);

    auto *g = new QGridLayout(Frame1);
    int row = 0;
    auto add = [&](const QString &label, QWidget *w, int col, int span = 1, const QString &suffix = {}) {
        g->addWidget(new QLabel(label, Frame1), row, col * 3);
        if (suffix.isEmpty()) {
            g->addWidget(w, row, col * 3 + 1, 1, span * 3 - 1);
        } else {
            auto *h = new QHBoxLayout;
            h->addWidget(w, 1);
            h->addWidget(new QLabel(suffix, Frame1));
            g->addLayout(h, row, col * 3 + 1, 1, span * 3 - 1);
        }
    };
    add(QStringLiteral("代码"), txtCompanyID, 0);
    add(QStringLiteral("名称"), txtCompanyName, 1);
    ++row;
    add(QStringLiteral("英文名"), txtEngName, 0, 2);
    ++row;
    add(QStringLiteral("网址"), txtIP, 0);
    add(QStringLiteral("电子邮件"), txtEmail, 1);
    ++row;
    add(QStringLiteral("级别"), cboCompanyClassID, 0);
    add(QStringLiteral("省份"), cboAreaID, 1);
    ++row;
    add(QStringLiteral("邮编"), txtPostCode, 0);
    add(QStringLiteral("地址"), txtAddress, 1);
    ++row;
    add(QStringLiteral("职员人数"), txtStafferNo, 0);
    add(QStringLiteral("国际认证"), txtIntAut, 1);
    ++row;
    add(QStringLiteral("年营业额"), txtTurnOver, 0, 1, QStringLiteral("元"));
    add(QStringLiteral("注册资本"), txtCapital, 1, 1, QStringLiteral("元"));
    ++row;
    add(QStringLiteral("备注"), txtRemark, 0);
    g->addWidget(chkIsActive, row, 4, 1, 2);
    g->setRowStretch(row + 1, 1);

    treeList = new QTreeWidget(page);
    treeList->setObjectName(QStringLiteral("treeList"));
    treeList->setHeaderHidden(true);
    txtOperation = new QPlainTextEdit(page);
    txtOperation->setObjectName(QStringLiteral("txtOperation"));
    txtOperation->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A plain text box has no maximum length of its own.
    connect(txtOperation, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = txtOperation->toPlainText();
        if (t.size() > 500) {
            QSignalBlocker block(txtOperation);
            txtOperation->setPlainText(t.left(500));
            txtOperation->moveCursor(QTextCursor::End);
        }
    });

    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("单位业务性质"), page));
    right->addWidget(treeList, 1);
    auto *top = new QHBoxLayout;
    top->addWidget(Frame1, 3);
    top->addLayout(right, 2);
    auto *v = new QVBoxLayout(page);
    v->addLayout(top, 3);
    v->addWidget(new QLabel(QStringLiteral("业务和产品介绍(中、外文)"), page));
    v->addWidget(txtOperation, 1);

    connect(cboAreaID, &TreeCombo::Initialize, this, &frmCompany::loadAreaTree);
    // Only a pick by the operator writes the region's name into the address.
    connect(cboAreaID, &TreeCombo::Change, this, [this] { txtAddress->setText(cboAreaID->Text()); });
}

void frmCompany::buildPeopleTab(QWidget *page)
{
    txtCompany = new QLineEdit(page);
    txtCompany->setObjectName(QStringLiteral("txtCompany"));
    txtCompany->setReadOnly(true);
    cmdBusiness = new QPushButton(QStringLiteral("显示人员性质"), page);
    cmdBusiness->setObjectName(QStringLiteral("cmdBusiness"));
    connect(cmdBusiness, &QPushButton::clicked, this, &frmCompany::cmdBusiness_Click);
    lstBusiness = new QListWidget(page);
    lstBusiness->setObjectName(QStringLiteral("lstBusiness"));
    gridDetail = new QTableView(page);
    useMeasuredHeaders(gridDetail);
    gridDetail->setObjectName(QStringLiteral("gridDetail"));
    setupGrid(gridDetail);
    gridModel(gridDetail)->setRows({QStringLiteral("人员代码"), QStringLiteral("人员姓名"), QStringLiteral("英文名"),
                                    QStringLiteral("职务"), QStringLiteral("职称"), QStringLiteral("宅电"),
                                    QStringLiteral("办公电话"), QStringLiteral("传真"), QStringLiteral("电子邮件"),
                                    QStringLiteral("呼机"), QStringLiteral("移动电话"), QStringLiteral("是否负责人"),
                                    QStringLiteral("备注"), QStringLiteral("是否有效")},
                                   {});
    connect(gridDetail->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (m_quietPeople)
            return;
        strPeopleID = gridModel(gridDetail)->cellText(gridCurrentRow(gridDetail), 0);
        readAgainWhatWasNotRead();
        DisplayDetail();
    });

    Frame2 = new QGroupBox(QStringLiteral("编辑区"), page);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    txtPeopleID = makeBox(Frame2, QStringLiteral("txtPeopleID"), 10);
    greyed(txtPeopleID);
    txtPeopleName = makeBox(Frame2, QStringLiteral("txtPeopleName"), 20);
    txtDuty = makeBox(Frame2, QStringLiteral("txtDuty"), 20);
    txtTitle = makeBox(Frame2, QStringLiteral("txtTitle"), 20);
    chkIsleader = new QCheckBox(QStringLiteral("是否负责人"), Frame2);
    chkIsleader->setObjectName(QStringLiteral("chkIsleader"));
    txtEngName1 = makeBox(Frame2, QStringLiteral("txtEngName1"), 20);
    txtHomeTel = makeBox(Frame2, QStringLiteral("txtHomeTel"), 40);
    txtEmail1 = makeBox(Frame2, QStringLiteral("txtEmail1"), 40);
    chkIsActive1 = new QCheckBox(QStringLiteral("是否有效"), Frame2);
    chkIsActive1->setObjectName(QStringLiteral("chkIsActive1"));
    chkIsActive1->setChecked(true);
    txtOfficeTel = makeBox(Frame2, QStringLiteral("txtOfficeTel"), 50);
    txtFax1 = makeBox(Frame2, QStringLiteral("txtFax1"), 30);
    txtMobile = makeBox(Frame2, QStringLiteral("txtMobile"), 20);
    txtBP = makeBox(Frame2, QStringLiteral("txtBP"), 30);
    txtRemark1 = makeBox(Frame2, QStringLiteral("txtRemark1"), 100);

    auto *g = new QGridLayout(Frame2);
    const QList<QPair<QString, QWidget *>> cells = {
        {QStringLiteral("代码"), txtPeopleID},    {QStringLiteral("姓名"), txtPeopleName},
        {QStringLiteral("职务"), txtDuty},        {QStringLiteral("职称"), txtTitle},
        {QString(), chkIsleader},                 {QStringLiteral("英文名"), txtEngName1},
        {QStringLiteral("宅电"), txtHomeTel},     {QStringLiteral("电子邮件"), txtEmail1},
        {QString(), chkIsActive1},                {QStringLiteral("办公电话"), txtOfficeTel},
        {QStringLiteral("传真"), txtFax1},        {QStringLiteral("移动电话"), txtMobile},
        {QStringLiteral("呼机"), txtBP},
    };
    for (int i = 0; i < cells.size(); ++i) {
        const int r = i / 4, c = (i % 4) * 2;
        if (!cells[i].first.isEmpty())
            g->addWidget(new QLabel(cells[i].first, Frame2), r, c);
        g->addWidget(cells[i].second, r, c + 1);
    }
    g->addWidget(new QLabel(QStringLiteral("备注"), Frame2), 4, 0);
    g->addWidget(txtRemark1, 4, 1, 1, 7);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("单位"), page));
    top->addWidget(txtCompany, 1);
    top->addWidget(cmdBusiness);
    auto *middle = new QHBoxLayout;
    middle->addWidget(gridDetail, 4);
    middle->addWidget(lstBusiness, 1);
    auto *v = new QVBoxLayout(page);
    v->addLayout(top);
    v->addLayout(middle, 1);
    v->addWidget(Frame2);
}

// ---- list ----

bool frmCompany::bindList(const ListQuery &list)
{
    // The filter's companies are temp2's: a reopened connection that lost them leaves no
    // selection to read, not an empty one.
    if (list.from.contains(QLatin1String("temp2")) && !selection::ensure(dataConnection(), {QStringLiteral("temp2")}))
        return false;
    WaitCursor wait;
    const RecordSet rs = list.query(dataConnection());
    // A list that cannot be read (the data in use elsewhere, the server gone) is told and
    // stays as it was, marked not read: it is never shown as empty, its count says it was not
    // read, and the company shown from it is not saved over until a read works.
    readstate::mark(gridModel(gridList), rs.ok());
    if (!rs.ok()) {
        wait.release();
        showListFailure(rs.error());
        return false;
    }
    {
        QuietRows quiet(this);
        gridModel(gridList)->setRecordSet(rs);
    }
    m_shown = list;
    decorateList();
    return true;
}

void frmCompany::decorateList()
{
    GridModel *model = gridModel(gridList);
    model->setCheckColumn(model->columnOf(kActive));
    // The level and region columns hold codes and show (and print) names.
    model->setCodeNames(model->columnOf(QStringLiteral("单位级别")), m_classNames);
    model->setCodeNames(model->columnOf(QStringLiteral("地区代码")), m_areaNames);
}

void frmCompany::selectFirstRow(int row)
{
    const int count = gridModel(gridList)->rowCount();
    QuietRows quiet(this);
    setGridCurrentRow(gridList, count > 0 ? qBound(0, row, count - 1) : -1);
}

void frmCompany::writeCount()
{
    showCount(lblNo, kCount, gridList, gridModel(gridList)->rowCount());
}

void frmCompany::setColumnWidths()
{
    const int widths[] = {1200, 3000, 3000};
    for (int i = 0; i < 3 && i < gridModel(gridList)->columnCount(); ++i)
        gridList->setColumnWidth(i, twips(widths[i]));
}

void frmCompany::loadLookups()
{
    // A lookup that cannot be read shows no names (the list shows the codes, never names of
    // an earlier read) and counts as not read until the next refresh, activation or row change
    // reads it again.
    auto names = [this](const QString &part, const QString &sql, std::shared_ptr<const CodeNameLookup> *lookup) {
        readstate::readLookup(this, part, [this, part, sql, lookup] {
            const RecordSet rs = RecordSet::query(dataConnection(), sql);
            *lookup = m_read.note(part, rs) ? CodeNameLookup::fromRecordSet(rs) : nullptr;
            if (!rs.ok())
                showListFailure(rs.error());
            decorateList();
            return rs.ok();
        });
    };
    names(kPartLevelNames, QStringLiteral("SELECT CompanyClassID, CompanyClassName FROM CompanyClass"), &m_classNames);
    names(kPartAreaNames, QStringLiteral("SELECT AreaID, AreaName FROM Area"), &m_areaNames);
}

void frmCompany::loadAreaTree()
{
    const RecordSet rs = RecordSet::query(
        dataConnection(), QStringLiteral("SELECT AreaFullID, AreaName, isLeaf FROM Area ORDER BY AreaFullID"));
    m_read.note(kPartAreas, rs);
    // The box tells a failure and is marked as every list is; the part above is what the
    // company save asks.
    cboAreaID->setDataSource(rs, [this] { loadAreaTree(); });
}

void frmCompany::loadEditLists()
{
    loadAreaTree();
    FillCombo(cboCompanyClassID, QStringLiteral("SELECT CompanyClassID, CompanyClassName FROM CompanyClass ORDER BY CompanyClassID"),
              {}, m_read.part(kPartLevels));
    cboCompanyClassID->setToolTip(QStringLiteral("代码;名称"));
}

void frmCompany::loadNatureTree()
{
    FillTree(QStringLiteral("SELECT TypeID, TypeName, BottomType FROM Type ORDER BY TypeID"), treeList,
             m_read.part(kPartNatureTree), [this] { loadNatureTree(); });
    for (QTreeWidgetItemIterator it(treeList); *it; ++it) {
        (*it)->setFlags(((*it)->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
        (*it)->setCheckState(0, Qt::Unchecked);
    }
    // The tree read again shows no nature ticked: the record's natures are not shown any more.
    m_read.forget(kPartNatures);
}

void frmCompany::readAgainWhatWasNotRead()
{
    const QStringList unread = m_read.unread();
    if (unread.isEmpty())
        return;
    if (unread.contains(kPartLevelNames) || unread.contains(kPartAreaNames))
        loadLookups();
    if (unread.contains(kPartLevels) || unread.contains(kPartAreas))
        loadEditLists();
    if (unread.contains(kPartNatureTree))
        loadNatureTree();
    if (unread.contains(kPartBusinessList))
        fillBusinessList();
    // The ticks of what the lists shown belong to, read again over lists read again (which
    // show nothing ticked) as over ticks that were not read. A new record keeps the user's.
    if (!isAdding() && !m_read.isRead(kPartNatures))
        DisplayCompanyType();
    if (!bNewPeople && !m_read.isRead(kPartBusiness))
        DisplayBusiness();
}

bool frmCompany::companyPartsRead(bool adding)
{
    // Without its pickers a save would refuse a level or region the company has; without the
    // nature tree, or the natures of this very company, it would store "no nature".
    if (!m_read.tellUnread({kPartLevels, kPartAreas, kPartNatureTree}, kCompanySaveFailure, QStringLiteral("提示")))
        return false;
    if (adding)
        return true;
    return m_read.tellUnreadFor({kPartRecord, kPartNatures}, txtCompanyID->text(), kCompanySaveFailure, QStringLiteral("提示"));
}

bool frmCompany::personPartsRead(bool adding)
{
    // The people listed must be this company's, or the person shown is another company's.
    if (!adding && !m_read.tellUnreadFor({kPartPeople}, txtCompanyID->text(), kPersonSaveFailure, QStringLiteral("提示")))
        return false;
    // The business natures are written only while their list is shown.
    if (lstBusiness->count() == 0)
        return true;
    if (!m_read.tellUnread({kPartBusinessList}, kPersonSaveFailure, QStringLiteral("提示")))
        return false;
    return adding || m_read.tellUnreadFor({kPartBusiness}, txtPeopleID->text(), kPersonSaveFailure, QStringLiteral("提示"));
}

QString frmCompany::currentCode() const
{
    return gridModel(gridList)->cellText(gridCurrentRow(gridList), 0);
}

void frmCompany::onActivate()
{
    if (hasUnsavedEntry() || bNewPeople) {
        // Back in the middle of a new company or person (from adding a missing level or
        // region, say): the typing, the ticked natures, the tab and the adding all stay. Only
        // the pick lists are read again, each keeping its choice, so what was added meanwhile
        // can be chosen.
        const QString level = comboCode(cboCompanyClassID);
        const QString area = cboAreaID->Value(), areaText = cboAreaID->Text();
        loadLookups();
        loadEditLists();
        showStoredCode(cboCompanyClassID, level);
        cboAreaID->setValue(area);
        cboAreaID->setText(areaText);
        return;
    }
    loadLookups();
    if (cboCompanyClassID->count() == 0 || cboAreaID->tree()->topLevelItemCount() == 0 || !m_read.isRead(kPartLevels)
        || !m_read.isRead(kPartAreas))
        loadEditLists();
    bindList(m_strSQL);
    writeCount();
    gSelectCompany.clear();
    selectFirstRow();
    loadNatureTree();
    showCurrentCompany();
    setColumnWidths();
    SSTab1->setCurrentIndex(BrowseTab);
    tabEntered(BrowseTab);
}

void frmCompany::showCurrentCompany()
{
    if (m_inRowChange)
        return;
    m_inRowChange = true;
    m_staleEdit = true;
    m_stalePeople = true;
    DisplayRecord();
    DisplayCompanyType();
    FillDetail();
    m_inRowChange = false;
}

void frmCompany::afterRowChange()
{
    readAgainWhatWasNotRead();
    showCurrentCompany();
    bNewPeople = false;
}

void frmCompany::tabEntered(int index)
{
    if (!m_ready)
        return;
    Frame1->setEnabled(!(index == EditTab && gridModel(gridList)->rowCount() == 0) || isAdding());
    Frame2->setEnabled(!(index == PeopleTab && gridModel(gridDetail)->rowCount() == 0) || bNewPeople);
    if (index == EditTab && m_staleEdit) {
        m_staleEdit = false;
        if (!isAdding()) {
            DisplayRecord();
            DisplayCompanyType();
        }
    } else if (index == PeopleTab && m_stalePeople) {
        m_stalePeople = false;
        lstBusiness->clear();
        FillDetail();
    }
}

void frmCompany::reloadList()
{
    const int row = qMax(0, gridCurrentRow(gridList));
    m_strSQL = loadQuery();
    bindList(m_strSQL);
    writeCount();
    gSelectCompany.clear();
    selectFirstRow(row);
    showCurrentCompany();
    setColumnWidths();
}

void frmCompany::txtSelectCompany_Enter()
{
    const ListQuery query = nameFilterQuery(txtSelectCompany->text());
    m_strSQL = query;
    bindList(query);
    gSelectCompany = QStringLiteral("selectcompany");
    writeCount();
    selectFirstRow();
    const bool editStale = m_staleEdit, peopleStale = m_stalePeople;
    showCurrentCompany();
    m_staleEdit = editStale;
    m_stalePeople = peopleStale;
    setAdding(false);
}

void frmCompany::Command1_Click()
{
    m_staleEdit = true;
    m_stalePeople = true;
    frmFind::showFor(this, FilterPurpose::CompanyQuery, this);
    writeCount();
}

QTableView *frmCompany::filterGrid(FilterPurpose purpose)
{
    return purpose == FilterPurpose::CompanyQuery ? gridList : nullptr;
}

void frmCompany::companyListChanged(FilterPurpose purpose, const QString &listSql)
{
    if (purpose != FilterPurpose::CompanyQuery)
        return;
    gSelectCompany = listSql;
    // The filter has read the list it delivered.
    readstate::mark(gridModel(gridList), true);
    // "排序" now re-sorts the found companies.
    m_shown = companyfilter::foundListSql(true);
    decorateList();
    writeCount();
    setColumnWidths();
    // The filter made row 0 current; show it once whether or not the view reported it.
    showCurrentCompany();
    setAdding(false);
    bNewPeople = false;
}

void frmCompany::CmdConnection_Click()
{
    ListQuery book;
    book.select = QStringLiteral(
        "a.CompanyID AS \"单位代码\", a.CompanyName AS \"单位名称\", a.EngName AS \"英文名称\", "
        "max(b.PeopleName) AS \"联系人\", b.EngName AS \"英文名\", b.Duty AS \"职务\", b.OfficeTel AS \"办公电话\", "
        "b.Mobile AS \"移动电话\", b.HomeTel AS \"宅电\", b.Fax AS \"传真\", a.Address AS \"地址\", "
        "a.PostCode AS \"邮编\", a.Email AS \"电子邮件\", a.IP AS \"网址\", a.CompanyClassID AS \"单位级别\", "
        "a.AreaID AS \"地区代码\"");
    book.from = QStringLiteral("Company a");
    book.where = SqlStatement(QStringLiteral("b.Isleader = TRUE"));
    if (gSelectCompany == QLatin1String("selectcompany")) {
        book.where = sqlAnd(book.where, containsText(QStringLiteral("a.CompanyName"), txtSelectCompany->text(), true));
    } else if (!gSelectCompany.isEmpty()) {
        // The companies the filter put in temp2, as it holds them now.
        book.from += QStringLiteral(" LEFT JOIN temp2 c ON a.CompanyID = c.CompanyID");
        book.where = sqlAnd(book.where, SqlStatement(QStringLiteral("c.CompanyID IS NOT NULL")));
    }
    book.from += QStringLiteral(" LEFT JOIN people b ON a.CompanyID = b.CompanyID");
    // The company's other columns depend on its key, which both engines accept.
    book.groupBy = QStringLiteral("a.CompanyID, b.EngName, b.Duty, b.OfficeTel, b.Mobile, b.HomeTel, b.Fax");
    book.orderBy = QStringLiteral("a.CompanyID");
    m_strSQL = book;
    bindList(book);
    writeCount();
    selectFirstRow();
    showCurrentCompany();
}

void frmCompany::gridList_HeadClick(int column)
{
    const QString caption = gridModel(gridList)->captions().value(column);
    if (!sortExpression(caption).isEmpty())
        m_sortCaption = caption;
}

void frmCompany::CmdIndex_Click()
{
    if (m_sortCaption.isEmpty())
        return;
    // Only a column of the list shown can order it.
    if (!gridModel(gridList)->captions().contains(m_sortCaption))
        return;
    ListQuery sorted = m_shown;
    sorted.orderBy = sortExpression(m_sortCaption);
    if (!bindList(sorted))
        return;
    m_strSQL = sorted;
    selectFirstRow();
    showCurrentCompany();
}

// ---- toolbar ----

bool frmCompany::tabCommand(const QString &key, int tab)
{
    if (tab == PeopleTab)
        return peopleTabCommand(key);
    if (key == ToolKey::New) {
        // The company is new from here on: the name box may take the focus on the way to the
        // edit tab, before onNew has cleared it, and that is no rename of the company shown.
        const QScopedValueRollback starting(m_startingNew, true);
        SSTab1->setCurrentIndex(EditTab);
        Frame1->setEnabled(true);
    }
    return false;
}

bool frmCompany::onNew()
{
    // No code, no new company: a company is never stored under an empty key.
    const QString code = proposeCode(QStringLiteral("Company"), QStringLiteral("CompanyID"), 10);
    if (code.isEmpty()) {
        Frame1->setEnabled(gridModel(gridList)->rowCount() > 0);
        return false;
    }
    for (QLineEdit *e : {txtCompanyID, txtCompanyName, txtEngName, txtIP, txtEmail, txtPostCode, txtAddress,
                         txtStafferNo, txtIntAut, txtTurnOver, txtCapital, txtRemark})
        e->clear();
    txtOperation->clear();
    cboCompanyClassID->setCurrentIndex(-1);
    cboAreaID->setValue(QString());
    cboAreaID->setText(QString());
    ClearCompanyType();
    setAdding(true);
    txtCompanyID->setText(code);
    txtCompanyName->setText(txtSelectCompany->text());
    txtCompanyName->setFocus(Qt::OtherFocusReason);
    chkIsActive->setChecked(true);
    return true;
}

void frmCompany::onUndo()
{
    setAdding(false);
    DisplayRecord();
    DisplayCompanyType();
    if (txtCompanyID->text().isEmpty())
        Frame1->setEnabled(false);
}

bool frmCompany::store()
{
    WaitCursor wait;
    return SaveRecord();
}

void frmCompany::onRefresh()
{
    readAgainWhatWasNotRead();
    if (currentTab() == BrowseTab) {
        reloadList();
    } else {
        loadEditLists();
        refreshShownRecord();
    }
    setAdding(false);
    bNewPeople = false;
}

void frmCompany::refreshShownRecord()
{
    // What the database holds now, not the list's row from before: after a save of unknown
    // outcome this is how the user sees whether it was stored.
    const QString code = txtCompanyID->text();
    const int before = qMax(0, gridCurrentRow(gridList));
    if (!bindList(m_shown)) {
        // Not read: nothing of the record is shown, and a save is refused until it is.
        clearCompanyFields();
        m_read.forget(kPartRecord);
        return;
    }
    writeCount();
    GridModel *m = gridModel(gridList);
    int at = before;
    for (int r = 0; !code.isEmpty() && r < m->rowCount(); ++r)
        if (m->cellText(r, 0) == code) {
            at = r;
            break;
        }
    selectFirstRow(at);
    m_stalePeople = true;
    DisplayRecord();
    DisplayCompanyType();
    // People not read for the company now shown (a failed read, or none shown before) are read
    // now: the people tab must not wait for its next visit to show this company's.
    if (!m_read.isReadFor(kPartPeople, txtCompanyID->text())) {
        m_stalePeople = false;
        FillDetail();
    }
}

bool frmCompany::peopleTabCommand(const QString &key)
{
    if (key == ToolKey::New) {
        if (isAdding()) {
            msgBox(QStringLiteral("请先保存该单位，然后再增加人员！"), QStringLiteral("提示"), MsgIcon::Warning);
            SSTab1->setCurrentIndex(EditTab);
            return true;
        }
        chkIsActive1->setChecked(true);
        if (txtCompanyName->text().isEmpty())
            return true;
        Frame2->setEnabled(true);
        if (bNewPeople)
            return true;
        // No code, no new person.
        const QString code = proposeCode(QStringLiteral("people"), QStringLiteral("PeopleID"), 10);
        if (code.isEmpty())
            return true;
        ClearDetail();
        ClearBusiness();
        bNewPeople = true;
        txtPeopleID->setText(code);
        txtPeopleName->setFocus();
        return true;
    }
    if (key == ToolKey::Undo) {
        bNewPeople = false;
        DisplayDetail();
        return true;
    }
    if (key == ToolKey::Save) {
        SaveDetail();
        return true;
    }
    if (key == ToolKey::Delete) {
        if (!bNewPeople)
            DeleteDetail();
        return true;
    }
    if (key == ToolKey::Refresh) {
        readAgainWhatWasNotRead();
        // A company list that was never read leaves no company whose people could be shown.
        if (!readstate::isRead(gridModel(gridList)))
            reloadList();
        cmdBusiness_Click();
        FillDetail();
        setAdding(false);
        bNewPeople = false;
        return true;
    }
    return false;
}

// ---- company record ----

void frmCompany::clearCompanyFields()
{
    for (QLineEdit *e : {txtCompanyID, txtCompanyName, txtEngName, txtIP, txtEmail, txtPostCode, txtAddress,
                         txtStafferNo, txtIntAut, txtTurnOver, txtCapital, txtRemark, txtCompany})
        e->clear();
    txtOperation->clear();
    cboCompanyClassID->setCurrentIndex(-1);
    cboAreaID->setValue(QString());
    cboAreaID->setText(QString());
    chkIsActive->setChecked(false);
}

void frmCompany::DisplayRecord()
{
    GridModel *m = gridModel(gridList);
    const int row = gridCurrentRow(gridList);
    if (row < 0) {
        // An empty list shows no company.
        clearCompanyFields();
        Frame1->setEnabled(isAdding());
        return;
    }
    // A company shown can be edited (the list it comes from may have been read only now).
    Frame1->setEnabled(true);
    auto text = [&](const QString &caption) { return m->cellText(row, caption); };
    txtCompanyID->setText(text(QStringLiteral("单位代码")));
    txtCompanyName->setText(text(QStringLiteral("单位名称")));
    txtCompany->setText(txtCompanyName->text());
    txtEngName->setText(text(QStringLiteral("英文名称")));
    txtAddress->setText(text(QStringLiteral("地址")));
    txtPostCode->setText(text(QStringLiteral("邮编")));
    txtEmail->setText(text(QStringLiteral("电子邮件")));
    txtIP->setText(text(QStringLiteral("网址")));
    // A level or region whose row is gone shows its code, marked, and is saved back as it is.
    showStoredCode(cboCompanyClassID, m->cell(row, QStringLiteral("单位级别")).toString().trimmed());
    const QString area = m->cell(row, QStringLiteral("地区代码")).toString().trimmed();
    const bool areaNamed = m_areaNames && m_areaNames->contains(area);
    showStoredCode(cboAreaID, area, areaNamed ? m_areaNames->nameOf(area) : QString(),
                   areaNamed || !m_read.isRead(kPartAreaNames));

    QVariant operation, staff, capital, turnover, intAut, remark, active;
    m_read.markRead(kPartRecord, text(QStringLiteral("单位代码")));
    if (m->columnOf(QStringLiteral("业务和产品介绍")) >= 0) {
        operation = m->cell(row, QStringLiteral("业务和产品介绍"));
        staff = m->cell(row, QStringLiteral("职员人数"));
        capital = m->cell(row, QStringLiteral("注册资本"));
        turnover = m->cell(row, QStringLiteral("年营业额"));
        intAut = m->cell(row, QStringLiteral("国际认证"));
        remark = m->cell(row, QStringLiteral("备注"));
        active = m->cell(row, kActive);
    } else {
        // The address book lacks these columns: read them, so a save writes this company's own.
        const RecordSet rs = RecordSet::query(dataConnection(),
                                              QStringLiteral("SELECT Operation, StafferNo, Capital, TurnOver, IntAut, "
                                                             "Remark, isactive FROM Company WHERE CompanyID = ?"),
                                              {txtCompanyID->text()});
        // Not read: a save would write the boxes left empty over the stored text.
        if (!m_read.note(kPartRecord, rs, txtCompanyID->text()))
            showListFailure(rs.error());
        if (rs.count() > 0) {
            operation = rs.value(0, 0), staff = rs.value(0, 1), capital = rs.value(0, 2), turnover = rs.value(0, 3);
            intAut = rs.value(0, 4), remark = rs.value(0, 5), active = rs.value(0, 6);
        }
    }
    txtOperation->setPlainText(GridModel::displayText(operation));
    txtStafferNo->setText(numberText(staff));
    txtCapital->setText(numberText(capital));
    txtTurnOver->setText(numberText(turnover));
    txtIntAut->setText(GridModel::displayText(intAut));
    txtRemark->setText(GridModel::displayText(remark));
    chkIsActive->setChecked(flagValue(active));
}

bool frmCompany::CheckRecord()
{
    for (QLineEdit *e : {txtStafferNo, txtTurnOver, txtCapital})
        if (e->text().trimmed().isEmpty())
            e->setText(QStringLiteral("0"));
    const auto refuse = [](QLineEdit *e, const QString &text) {
        msgBox(text, QStringLiteral("提示"), MsgIcon::Warning);
        e->setFocus();
        e->selectAll();
        return false;
    };
    if (!isWholeNumber(txtStafferNo->text()))
        return refuse(txtStafferNo, QStringLiteral("职工人数为数字型！"));
    if (!isDecimal(txtTurnOver->text()))
        return refuse(txtTurnOver, QStringLiteral("年营业额为数字型！"));
    if (!isDecimal(txtCapital->text()))
        return refuse(txtCapital, QStringLiteral("注册资本为数字型！"));
    return true;
}

bool frmCompany::SaveRecord()
{
    const bool adding = isAdding();
    if (!companyPartsRead(adding))
        return false;
    if (adding) {
        const QString next = proposeCode(QStringLiteral("Company"), QStringLiteral("CompanyID"), 10);
        if (next.isEmpty())
            return false;
        txtCompanyID->setText(next);
    }
    if (!CheckRecord())
        return false;
    const auto refuse = [](const QString &text) {
        msgBox(text, QStringLiteral("提示"), MsgIcon::Warning);
        return false;
    };
    const QString name = txtCompanyName->text();
    QString code = txtCompanyID->text();
    if (code.isEmpty())
        return false;
    if (name.isEmpty())
        return refuse(QStringLiteral(" 单位名称不能为空"));
    if (cboAreaID->Value().isEmpty())
        return refuse(QStringLiteral("地区代码不能为空"));
    const QString level = comboCode(cboCompanyClassID);
    if (level.isEmpty())
        return refuse(QStringLiteral("单位级别不能为空"));
    const int row = gridCurrentRow(gridList);
    const bool nameTested = adding || name != gridModel(gridList)->cellText(row, QStringLiteral("单位名称"));
    if (nameTested) {
        // Names compare without regard to letter case; the company itself does not count.
        const RecordSet same = RecordSet::query(
            dataConnection(), QStringLiteral("SELECT CompanyID FROM Company WHERE lower(CompanyName) = lower(?) AND CompanyID <> ?"),
            {name, code});
        // A test that could not be read is told as what it was, not as a name taken.
        if (!same.ok()) {
            showDbFailure(kCompanySaveFailure, same.error(), QStringLiteral("提示"));
            return false;
        }
        if (!same.isEmpty())
            return refuse(QStringLiteral("单位名称不能重复!"));
    }
    const QVariantList values = {txtOperation->toPlainText(),
                                 cboAreaID->Value(),
                                 level,
                                 txtRemark->text(),
                                 txtIntAut->text(),
                                 txtStafferNo->text().trimmed().toInt(),
                                 txtIP->text(),
                                 txtEmail->text(),
                                 txtPostCode->text(),
                                 txtEngName->text(),
                                 name,
                                 code,
                                 decimalParam(txtCapital->text()),
                                 decimalParam(txtTurnOver->text()),
                                 txtAddress->text(),
                                 chkIsActive->isChecked() ? QStringLiteral("1") : QStringLiteral("0")};
    // The company and its natures are written together; a failure of the natures is told on
    // its own, after the step, and leaves the company stored.
    RecordWrite w(RecordWrite::Kind::Save);
    // The level, the region and the natures the company names are checked by the step: another
    // workstation may have deleted one since the lists were read.
    w.lock({QStringLiteral("Company"), QStringLiteral("companytype")});
    // A name given to another company on another workstation since the check is told under the
    // lock, in the check's words.
    const auto nameFree = [&](const QString &own) {
        if (nameTested)
            w.requireNone({QStringLiteral("SELECT 1 FROM Company WHERE lower(CompanyName) = lower(?) AND CompanyID <> ?"), {name, own}},
                          QStringLiteral("单位名称不能重复!"), QStringLiteral("提示"));
    };
    if (adding) {
        // The code shown is a proposal: another workstation may have stored a company under it.
        // The company and its natures are stored under the code given here.
        code = w.proposeKey(QStringLiteral("Company"), QStringLiteral("CompanyID"), 10);
        if (w.ok())
            txtCompanyID->setText(code);
        nameFree(code);
        QVariantList inserted = values;
        inserted[11] = code;
        w.exec({QStringLiteral("INSERT INTO Company (Operation, AreaID, CompanyClassID, Remark, IntAut, StafferNo, IP, "
                               "Email, PostCode, EngName, CompanyName, CompanyID, Capital, TurnOver, Address, isactive) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                inserted});
    } else {
        nameFree(code);
        QVariantList params = values;
        params << code;
        w.exec({QStringLiteral("UPDATE Company SET Operation = ?, AreaID = ?, CompanyClassID = ?, Remark = ?, "
                               "IntAut = ?, StafferNo = ?, IP = ?, Email = ?, PostCode = ?, EngName = ?, "
                               "CompanyName = ?, CompanyID = ?, Capital = ?, TurnOver = ?, Address = ?, "
                               "isactive = ? WHERE CompanyID = ?"),
                params},
               RecordWrite::Keyed);
    }
    SaveCompanyType(w);
    if (!w.finish())
        return false;
    // What the window shows of the company is now what is stored.
    m_read.markRead(kPartRecord, code);
    m_read.markRead(kPartNatures, code);
    if (adding) {
        GridModel *m = gridModel(gridList);
        QuietRows quiet(this);
        const int added = m->appendRow();
        setGridCurrentRow(gridList, added);
        // The people tab still lists the company shown before.
        m_stalePeople = true;
    }
    UpdateGrid();
    writeCount();
    return true;
}

void frmCompany::UpdateGrid()
{
    GridModel *m = gridModel(gridList);
    const int row = gridCurrentRow(gridList);
    if (row < 0)
        return;
    m->setCell(row, QStringLiteral("单位代码"), txtCompanyID->text());
    m->setCell(row, QStringLiteral("单位名称"), txtCompanyName->text());
    m->setCell(row, QStringLiteral("英文名称"), txtEngName->text());
    m->setCell(row, QStringLiteral("地址"), txtAddress->text());
    m->setCell(row, QStringLiteral("邮编"), txtPostCode->text());
    m->setCell(row, QStringLiteral("电子邮件"), txtEmail->text());
    m->setCell(row, QStringLiteral("网址"), txtIP->text());
    m->setCell(row, QStringLiteral("业务和产品介绍"), txtOperation->toPlainText());
    m->setCell(row, QStringLiteral("职员人数"), txtStafferNo->text());
    m->setCell(row, QStringLiteral("注册资本"), txtCapital->text());
    m->setCell(row, QStringLiteral("年营业额"), txtTurnOver->text());
    m->setCell(row, QStringLiteral("国际认证"), txtIntAut->text());
    m->setCell(row, QStringLiteral("备注"), txtRemark->text());
    m->setCell(row, QStringLiteral("单位级别"), comboCode(cboCompanyClassID));
    m->setCell(row, QStringLiteral("地区代码"), cboAreaID->Value());
    m->setCell(row, kActive, chkIsActive->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    txtCompany->setText(txtCompanyName->text());
}

const QList<DeleteBlocker> &frmCompany::companyBlockers()
{
    static const QList<DeleteBlocker> blockers = {
        {QStringLiteral("faircompany"), QStringLiteral("CompanyID"), QStringLiteral("已有参展活动、")},
        {QStringLiteral("people"), QStringLiteral("CompanyID"), QStringLiteral("已有人员信息、")},
        {QStringLiteral("Receive"), QStringLiteral("CompanyID"), QStringLiteral("已有收款单、")},
        {QStringLiteral("companytype"), QStringLiteral("CompanyID"), QStringLiteral("已定义单位性质、")},
        {QStringLiteral("Invite"), QStringLiteral("CompanyID"), QStringLiteral("已有邀请函信息、")},
        {QStringLiteral("manageinfo"), QStringLiteral("CompanyID"), QStringLiteral("已有组办信息、")},
        {QStringLiteral("SampleInfo"), QStringLiteral("CompanyID"), QStringLiteral("已有展品信息、")},
    };
    return blockers;
}

const QList<DeleteBlocker> &frmCompany::personBlockers()
{
    static const QList<DeleteBlocker> blockers = {
        {QStringLiteral("Invite"), QStringLiteral("PeopleID"), QStringLiteral("已有邀请函信息、")},
        {QStringLiteral("peoplebusiness"), QStringLiteral("PeopleID"), QStringLiteral("已定义人员性质、")},
        {QStringLiteral("companyactive"), QStringLiteral("PeopleID"), QStringLiteral("已参加单位活动、")},
        {QStringLiteral("personal"), QStringLiteral("PeopleID"), QStringLiteral("已有人员参观信息、")},
    };
    return blockers;
}

bool frmCompany::deleteBlockers(QStringList *reasons)
{
    return deleteBlockerReasons(companyBlockers(), currentCode(), reasons);
}

bool frmCompany::confirmDelete()
{
    return confirmDeletion();
}

bool frmCompany::removeRecord()
{
    // The row the list shows as current is the one tested and deleted.
    const QString code = currentCode();
    RecordWrite w(RecordWrite::Kind::Delete);
    w.setErrorPlace(QStringLiteral("069"));
    w.checkBlockers(companyBlockers(), code, QStringLiteral("Company"));
    w.exec({QStringLiteral("DELETE FROM Company WHERE CompanyID = ?"), {code}}, RecordWrite::Keyed);
    return w.finishDelete();
}

void frmCompany::afterDelete()
{
    GridModel *m = gridModel(gridList);
    const int row = gridCurrentRow(gridList);
    {
        QuietRows quiet(this);
        m->removeRowAt(row);
    }
    const int count = m->rowCount();
    selectFirstRow(qMin(row, count - 1));
    afterRowChange();
    writeCount();
}

// ---- company natures ----

void frmCompany::DisplayCompanyType()
{
    checkAll(treeList, false);
    const QString code = txtCompanyID->text();
    const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT TypeID FROM companytype WHERE CompanyID = ?"),
                                          {code});
    // Not read: the tree shows no nature, and a save of this company is refused until they are.
    if (!m_read.note(kPartNatures, rs, code))
        showListFailure(rs.error());
    for (int r = 0; r < rs.count(); ++r)
        if (QTreeWidgetItem *node = findTreeNode(treeList, QLatin1Char('R') + rs.value(r, 0).toString().trimmed()))
            node->setCheckState(0, Qt::Checked);
}

void frmCompany::ClearCompanyType()
{
    checkAll(treeList, false);
}

bool frmCompany::SaveCompanyType(RecordWrite &w)
{
    // All or nothing: the stored natures stay as they were when any step fails.
    const QString code = txtCompanyID->text();
    return w.part(
        [&](RecordWrite &part) {
            part.exec({QStringLiteral("DELETE FROM companytype WHERE CompanyID = ?"), {code}});
            for (QTreeWidgetItemIterator it(treeList); part.ok() && *it; ++it)
                if ((*it)->checkState(0) == Qt::Checked)
                    part.exec({QStringLiteral("INSERT INTO companytype (CompanyID, TypeID) VALUES (?, ?)"),
                               {code, treeNodeKey(*it).mid(1)}});
            return part.ok();
        },
        QStringLiteral("操作没能取得成功，可能的原因是："), QStringLiteral("提示"));
}

// ---- people ----

void frmCompany::FillDetail()
{
    GridModel *m = gridModel(gridDetail);
    const int before = qMax(0, gridCurrentRow(gridDetail));
    {
        QScopedValueRollback<bool> quiet(m_quietPeople, true);
        const QString code = txtCompanyID->text();
        if (code.isEmpty() || isAdding()) {
            m->setRows(m->captions(), {});
            m_read.markRead(kPartPeople, code);
        } else {
            FillGrid(kPeopleQuery, m, {code}, m_read.part(kPartPeople, code));
        }
        m->setCheckColumn(m->columnOf(QStringLiteral("是否负责人")));
        m->setCheckColumn(m->columnOf(kActive));
        const int count = m->rowCount();
        setGridCurrentRow(gridDetail, count > 0 ? qMin(before, count - 1) : -1);
    }
    strPeopleID = m->cellText(gridCurrentRow(gridDetail), 0);
    DisplayDetail();
    txtCompany->setText(txtCompanyName->text());
}

void frmCompany::DisplayDetail()
{
    GridModel *m = gridModel(gridDetail);
    const int row = gridCurrentRow(gridDetail);
    Frame2->setEnabled(m->rowCount() > 0);
    const QList<QPair<QLineEdit *, QString>> boxes = {
        {txtPeopleID, QStringLiteral("人员代码")}, {txtPeopleName, QStringLiteral("人员姓名")},
        {txtDuty, QStringLiteral("职务")},         {txtTitle, QStringLiteral("职称")},
        {txtEngName1, QStringLiteral("英文名")},   {txtOfficeTel, QStringLiteral("办公电话")},
        {txtFax1, QStringLiteral("传真")},         {txtMobile, QStringLiteral("移动电话")},
        {txtBP, QStringLiteral("呼机")},           {txtHomeTel, QStringLiteral("宅电")},
        {txtEmail1, QStringLiteral("电子邮件")},   {txtRemark1, QStringLiteral("备注")},
    };
    for (const auto &b : boxes)
        b.first->setText(row < 0 ? QString() : m->cellText(row, b.second));
    chkIsleader->setChecked(row >= 0 && flagValue(m->cell(row, QStringLiteral("是否负责人"))));
    chkIsActive1->setChecked(row >= 0 && flagValue(m->cell(row, kActive)));
    DisplayBusiness();
    strPeopleID = txtPeopleID->text();
}

bool frmCompany::CheckDetail()
{
    if (txtPeopleID->text().isEmpty()) {
        msgBox(QStringLiteral("人员代码不能为空"), QStringLiteral("提示"), MsgIcon::Warning);
        return false;
    }
    if (txtPeopleName->text().isEmpty()) {
        msgBox(QStringLiteral("人员姓名不能为空"), QStringLiteral("提示"), MsgIcon::Warning);
        txtPeopleName->setFocus();
        return false;
    }
    return true;
}

void frmCompany::SaveDetail()
{
    const bool adding = bNewPeople;
    if (!personPartsRead(adding))
        return;
    if (adding) {
        const QString next = proposeCode(QStringLiteral("people"), QStringLiteral("PeopleID"), 10);
        if (next.isEmpty())
            return;
        txtPeopleID->setText(next);
    }
    if (!CheckDetail())
        return;
    const QString company = txtCompanyID->text();
    // A person always belongs to the company whose people the grid lists.
    if (adding && company.isEmpty())
        return;
    const QVariantList values = {txtPeopleName->text(), txtEngName1->text(), txtDuty->text(),   txtTitle->text(),
                                 txtHomeTel->text(),    txtOfficeTel->text(), txtFax1->text(),  txtEmail1->text(),
                                 txtBP->text(),         txtMobile->text(),    chkIsleader->isChecked(),
                                 txtRemark1->text(),    chkIsActive1->isChecked() ? QStringLiteral("1") : QStringLiteral("0")};
    // The person and the person's natures are written together: when the UPDATE finds the
    // person gone (deleted on another workstation) nothing else is written and the user is told.
    RecordWrite w(RecordWrite::Kind::Save);
    w.setFailureText(QStringLiteral("操作没有取得成功，可能的原因是："), QStringLiteral("提示"));
    // The company and the business natures the person names are checked by the step: another
    // workstation may have deleted one since the window read it.
    w.lock({QStringLiteral("people"), QStringLiteral("peoplebusiness")});
    if (adding) {
        // The code shown is a proposal: another workstation may have stored a person under it.
        // The person and the person's natures are stored under the code given here.
        const QString person = w.proposeKey(QStringLiteral("people"), QStringLiteral("PeopleID"), 10);
        if (w.ok())
            txtPeopleID->setText(person);
        QVariantList params = {company, txtPeopleID->text()};
        params += values;
        w.exec({QStringLiteral("INSERT INTO people (CompanyID, PeopleID, PeopleName, EngName, Duty, Title, HomeTel, "
                               "OfficeTel, Fax, Email, BP, Mobile, Isleader, Remark, IsActive) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                params});
    } else {
        QVariantList params = {txtPeopleID->text()};
        params += values;
        params << strPeopleID;
        w.exec({QStringLiteral("UPDATE people SET PeopleID = ?, PeopleName = ?, EngName = ?, Duty = ?, Title = ?, "
                               "HomeTel = ?, OfficeTel = ?, Fax = ?, Email = ?, BP = ?, Mobile = ?, Isleader = ?, "
                               "Remark = ?, IsActive = ? WHERE PeopleID = ?"),
                params},
               RecordWrite::Keyed);
    }
    // A failure of the natures is told on its own, after the step, and leaves the person stored.
    SaveBusiness(w);
    // Not stored (the data in use elsewhere, the server gone): what the user typed stays.
    if (!w.finish() && w.outcome() != RecordWrite::Outcome::Stale)
        return;
    FillDetail();
    if (adding) {
        const int last = gridModel(gridDetail)->rowCount() - 1;
        if (last >= 0)
            setGridCurrentRow(gridDetail, last);
    }
    bNewPeople = false;
}

bool frmCompany::SaveBusiness(RecordWrite &w)
{
    // Not filled since the tab was last entered: the stored natures stay.
    if (lstBusiness->count() == 0)
        return true;
    const QString person = txtPeopleID->text();
    return w.part(
        [&](RecordWrite &part) {
            part.exec({QStringLiteral("DELETE FROM peoplebusiness WHERE PeopleID = ?"), {person}});
            for (int i = 0; part.ok() && i < lstBusiness->count(); ++i)
                if (lstBusiness->item(i)->checkState() == Qt::Checked)
                    part.exec({QStringLiteral("INSERT INTO peoplebusiness (PeopleID, BusinessID) VALUES (?, ?)"),
                               {person, lstBusiness->item(i)->text().left(2)}});
            return part.ok();
        },
        QStringLiteral("操作没能取得成功，可能的原因是："), QStringLiteral("提示"));
}

void frmCompany::DisplayBusiness()
{
    if (lstBusiness->count() == 0)
        return;
    const QString person = txtPeopleID->text();
    const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT BusinessID FROM peoplebusiness WHERE PeopleID = ?"),
                                          {person});
    // Not read: nothing ticked, and a save of this person is refused until they are.
    if (!m_read.note(kPartBusiness, rs, person))
        showListFailure(rs.error());
    QSet<QString> held;
    for (int r = 0; r < rs.count(); ++r)
        held.insert(rs.value(r, 0).toString().trimmed());
    for (int i = 0; i < lstBusiness->count(); ++i)
        lstBusiness->item(i)->setCheckState(held.contains(lstBusiness->item(i)->text().left(2)) ? Qt::Checked : Qt::Unchecked);
}

void frmCompany::ClearDetail()
{
    for (QLineEdit *e : {txtPeopleID, txtPeopleName, txtDuty, txtTitle, txtEngName1, txtHomeTel, txtEmail1,
                         txtOfficeTel, txtFax1, txtMobile, txtBP, txtRemark1})
        e->clear();
}

void frmCompany::ClearBusiness()
{
    for (int i = 0; i < lstBusiness->count(); ++i)
        lstBusiness->item(i)->setCheckState(Qt::Unchecked);
}

void frmCompany::makeBusinessItemsCheckable()
{
    for (int i = 0; i < lstBusiness->count(); ++i) {
        QListWidgetItem *item = lstBusiness->item(i);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void frmCompany::fillBusinessList()
{
    FillListBox(lstBusiness, QStringLiteral("SELECT BusinessID || BusinessName FROM Business ORDER BY BusinessID"), {},
                m_read.part(kPartBusinessList));
    makeBusinessItemsCheckable();
    // Nothing is ticked in the list read again: the person's natures are not shown any more.
    m_read.forget(kPartBusiness);
}

void frmCompany::cmdBusiness_Click()
{
    fillBusinessList();
    DisplayBusiness();
}

void frmCompany::DeleteDetail()
{
    GridModel *m = gridModel(gridDetail);
    const int row = gridCurrentRow(gridDetail);
    if (row < 0)
        return;
    // The people listed must be the company's shown.
    if (!requireReadFor({m}, txtCompanyID->text()))
        return;
    const QString person = m->cellText(row, 0);
    QStringList reasons;
    if (!deleteBlockerReasons(personBlockers(), person, &reasons))
        return;
    if (!reasons.isEmpty()) {
        msgBox(reasons.join(QString()) + QStringLiteral("不能删除!"), QStringLiteral("提示 "), MsgIcon::Warning);
        return;
    }
    if (!confirmDeletion(QStringLiteral("真的要删除该记录？")))
        return;
    RecordWrite w(RecordWrite::Kind::Delete);
    w.checkBlockers(personBlockers(), person, QStringLiteral("people"));
    w.exec({QStringLiteral("DELETE FROM people WHERE PeopleID = ?"), {person}}, RecordWrite::Keyed);
    if (!w.finishDelete())
        return;
    {
        QScopedValueRollback<bool> quiet(m_quietPeople, true);
        m->removeRowAt(row);
        const int count = m->rowCount();
        setGridCurrentRow(gridDetail, count > 0 ? qBound(0, row - 1, count - 1) : -1);
    }
    DisplayDetail();
}

// ---- keys and focus ----

void frmCompany::keyPressEvent(QKeyEvent *event)
{
    // Only keys addressed to the window itself, no control having the focus.
    if (!HandleOwnFormKey(this, event))
        RecordWindow::keyPressEvent(event);
}

bool frmCompany::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtSelectCompany && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            txtSelectCompany_Enter();
            return true;
        }
    } else if (watched == txtCompanyName && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Focus handed back by a closing window or popup is no new visit of the box.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && m_nameVisits->isNewVisit()
            && !isAdding() && !m_startingNew && !txtCompanyName->text().isEmpty()) {
            if (msgBox(QStringLiteral("修改名称须经主管同意,真的要修改吗？"), QStringLiteral("提示"), MsgIcon::Question,
                       MsgButtons::YesNo)
                != MsgResult::Yes)
                txtEngName->setFocus(Qt::OtherFocusReason);
        }
    }
    return RecordWindow::eventFilter(watched, event);
}
