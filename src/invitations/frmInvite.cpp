#include "invitations/frmInvite.h"
#include "companies/CompanyWidgets.h"
#include "companies/frmFind.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/ErrorBox.h"
#include "core/Session.h"
#include "core/WaitCursor.h"
#include "invitations/AddressLabels.h"
#include "invitations/Addressee.h"
#include "invitations/frmDelBatch.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "ui/CodeNameDelegate.h"
#include "ui/FieldBinding.h"
#include "ui/ReadParts.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "ui/ParentRows.h"
#include "ui/RecordWrite.h"
#include "ui/WindowHelpers.h"
#include "ui/MeasuredHeader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kTable = QStringLiteral("Invite");
const QString kKeyCaption = QStringLiteral("邀请函序号");
const QString kJoinCaption = QStringLiteral("是否参展");
const QString kReturnCaption = QStringLiteral("回函日期");
const QString kReplyFailure = QStringLiteral("操作失败，可能的原因是：");

// Invite shares CompanyID and Remark with Company: every column is qualified, since the
// searches join the two.
const QString kColumns = QStringLiteral(
    "i.InviteID AS \"邀请函序号\", i.CompanyID AS \"单位\", i.InviteDate AS \"寄信日期\", i.PeopleID AS \"人员\", "
    "i.ReturnDate AS \"回函日期\", i.IsJoin AS \"是否参展\", i.Remark AS \"备注\", i.FairID AS \"展会\", "
    "i.Operator AS \"操作员\"");
// The letters alone, and with their companies (for a search or an order by company name).
const QString kLetters = QStringLiteral("Invite i");
const QString kLettersWithCompany = QStringLiteral("Invite i LEFT JOIN Company c ON c.CompanyID = i.CompanyID");
// The candidates of the selection lists: every active company.
const QString kAllCandidates = QStringLiteral("INSERT INTO temp1 (CompanyID) SELECT companyid FROM company WHERE isactive = '1'");

// The columns that keep a code and show its name, with the lists of their names. Of the
// companies and people only those the fair's letters name are read: the contact base may hold
// a million companies, the letters a few thousand. Each list is read through the letters'
// index (fair, company) and the key of company or people.
struct CodeColumn
{
    const char *caption;
    const char *sql;
    bool ofFair; // bound to the login fair
};
const CodeColumn kCodeColumns[] = {
    {"单位",
     "SELECT companyid, companyname FROM company WHERE companyid IN (SELECT CompanyID FROM Invite WHERE FairID = ?) "
     "ORDER BY companyid",
     true},
    {"人员",
     "SELECT peopleid, peoplename FROM people WHERE peopleid IN (SELECT PeopleID FROM Invite WHERE FairID = ?) "
     "ORDER BY peopleid",
     true},
    {"展会", "SELECT fairid, fairname FROM fairinfo ORDER BY fairid", false},
    {"操作员", "SELECT operatorid, operatorname FROM operator ORDER BY operatorid", false},
};
enum CodeColumnIndex { CompanyNames = 0, PeopleNames = 1 };

// The list views of the selection tab: two columns, several companies selected at once.
QTableView *makeList(QWidget *parent, const QString &name)
{
    auto *v = new QTableView(parent);
    useMeasuredHeaders(v);
    v->setObjectName(name);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->verticalHeader()->hide();
    v->horizontalHeader()->setStretchLastSection(true);
    v->setWordWrap(false);
    gridModel(v)->setRows({QStringLiteral("单位代码"), QStringLiteral("单位名称")}, {});
    return v;
}

// The letters of one sending, written by one statement: one to each company of the chosen list
// (temp3) that is still in the register, once, in code order, numbered on from `first` (ten
// digits with leading zeros, as a code proposed for the table), addressed to the company's
// addressee (none: the empty text), dated with the business date, under the login fair and the
// session's operator. A company deleted since it was chosen gets none.
SqlStatement sendStatement(const QSqlDatabase &db, qlonglong first)
{
    return {QStringLiteral("INSERT INTO Invite (InviteID, CompanyID, PeopleID, InviteDate, FairID, Operator) "
                           "SELECT CASE WHEN length(s.n) < 10 THEN substr('000000000' || s.n, length(s.n)) ELSE s.n END, "
                           "s.companyid, coalesce(s.peopleid, ''), ?, ?, ? "
                           "FROM (SELECT CAST(? + ROW_NUMBER() OVER (ORDER BY c.CompanyID) - 1 AS varchar(20)) AS n, "
                           "c.CompanyID AS companyid, ")
                + addressee::peopleIdSql(QStringLiteral("c.CompanyID"))
                + QStringLiteral(" AS peopleid FROM company c WHERE c.CompanyID IN (SELECT CompanyID FROM temp3)) s"),
            {dateParam(db, gLoginDate), gFairID, gOperatorID, first}};
}
} // namespace

frmInvite::frmInvite(QWidget *parent) : RecordWindow(parent)
{
    setObjectName(QStringLiteral("frmInvite"));
    setWindowTitle(QStringLiteral("邀请函管理"));
    QList<ToolButtonDescription> buttons = standardToolButtons();
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons.at(i).key == ToolKey::Delete) {
            buttons.insert(i + 1, {QStringLiteral("delbatch"), QStringLiteral("批量删除"), QStringLiteral("批量删除")});
            break;
        }
    for (ToolButtonDescription &b : buttons)
        if (b.key == ToolKey::Return)
            b.tip = QStringLiteral("返回上级菜单");
    QToolBar *bar = createToolbar(buttons);

    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("SSTab1"));
    tabs->addTab(buildLetterTab(), QStringLiteral("邀请函"));
    tabs->addTab(buildSelectionTab(), QStringLiteral("筛选条件"));
    setTabs(tabs);

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(bar);
    outer->addWidget(tabs, 1);
    resize(twips(11880), twips(8595));
    openMaximised(this);

    showToday();

    m_hasFair = !gFairID.isEmpty();
    if (!m_hasFair) {
        msgBox(QStringLiteral("请登录到一个展会！ "), QStringLiteral("提示"), MsgIcon::Warning);
        setFairDependentEnabled(false);
        return;
    }
    WaitCursor wait;
    m_binding->InitFieldInfo(kTable);
    FillCombo(m_fair, QStringLiteral("SELECT fairid, fairname FROM fairinfo ORDER BY fairid"));
    m_fair->setCurrentIndex(-1);
    FillCombo(m_operator, QStringLiteral("SELECT operatorid, operatorname FROM operator ORDER BY operatorid"));
    m_operator->setCurrentIndex(-1);
    m_gridSql = letterList(kLetters, QStringLiteral("i.InviteID")).statement();

    // The search starts without bounds; ticking a box starts from these dates.
    m_begin->setNull(QDate(gLoginDate.year(), gLoginDate.month(), 1));
    m_end->setNull(gLoginDate);

    // The lists start afresh: nothing is chosen yet, and every active company will be a
    // candidate. The candidates are taken and shown when the user first turns to them (or a
    // command reads them), so that the window does not read the whole contact base to open.
    runListStatements({QStringLiteral("DELETE FROM temp1"), QStringLiteral("DELETE FROM invtemp2"),
                       QStringLiteral("DELETE FROM temp3")});
    m_candidatesPending = true;
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == SelectionTab && m_candidatesPending)
            DisplayLst1();
    });
}

bool frmInvite::takeCandidates()
{
    if (!m_candidatesPending)
        return true;
    if (!runListStatements({QStringLiteral("DELETE FROM temp1"), kAllCandidates}))
        return false;
    m_candidatesPending = false;
    m_lst1Candidates = true;
    displayList(m_lst1, QStringLiteral("temp1"));
    return true;
}

frmInvite::~frmInvite() = default;

QWidget *frmInvite::buildLetterTab()
{
    auto *page = new QWidget(this);

    auto *search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("单位"), page));
    m_search = new QLineEdit(page);
    m_search->setObjectName(QStringLiteral("txtSelectCompany"));
    m_search->installEventFilter(this);
    search->addWidget(m_search, 1);
    search->addWidget(new QLabel(QStringLiteral("起始日期"), page));
    m_begin = new NullableDateEdit(page);
    m_begin->setObjectName(QStringLiteral("datBegin"));
    search->addWidget(m_begin);
    search->addWidget(new QLabel(QStringLiteral("截止日期"), page));
    m_end = new NullableDateEdit(page);
    m_end->setObjectName(QStringLiteral("datEnd"));
    // Unticked, a bound is no bound.
    m_begin->setCheckable(true);
    m_end->setCheckable(true);
    search->addWidget(m_end);

    // A reply is written for the letter shown: refused while the list is not read.
    auto button = [this, page](const QString &name, const QString &caption, void (frmInvite::*slot)(),
                               bool takesShown = false) {
        auto *b = new QPushButton(caption, page);
        b->setObjectName(name);
        if (takesShown)
            onShownCommand(b, this, [this, slot] { (this->*slot)(); });
        else
            connect(b, &QPushButton::clicked, this, slot);
        m_fairButtons << b;
        return b;
    };
    auto *orders = new QHBoxLayout;
    orders->addWidget(button(QStringLiteral("cmdOrderbyCompany"), QStringLiteral("按单位排序"), &frmInvite::orderByCompany));
    orders->addWidget(button(QStringLiteral("cmdOrderByDate"), QStringLiteral("按日期排序"), &frmInvite::orderByDate));
    orders->addSpacing(twips(600));
    orders->addWidget(button(QStringLiteral("cmdJoin"), QStringLiteral("回函参加"), &frmInvite::cmdJoin_Click, true));
    orders->addWidget(button(QStringLiteral("cmdNotJoin"), QStringLiteral("回函不参加"), &frmInvite::cmdNotJoin_Click, true));
    orders->addStretch();
    m_info = new QLabel(QStringLiteral("正在保存记录"), page);
    m_info->setObjectName(QStringLiteral("lblInfo"));
    m_info->hide();
    orders->addWidget(m_info);
    m_progress = new QProgressBar(page);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setFixedSize(twips(3000), twips(300));
    m_progress->hide();
    orders->addWidget(m_progress);
    m_count = new QLabel(QStringLiteral("当前记录数"), page);
    m_count->setObjectName(QStringLiteral("lblNo"));
    orders->addWidget(m_count);

    auto *grid = new QTableView(page);
    useMeasuredHeaders(grid);
    grid->setObjectName(QStringLiteral("gridList"));
    grid->setWindowTitle(QStringLiteral("单位清单"));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setWordWrap(false);
    setListGrid(grid);
    m_dropCompany = new CodeNameDelegate(grid);
    m_dropCompany->setObjectName(QStringLiteral("dropCompany"));
    m_dropPeople = new CodeNameDelegate(grid);
    m_dropPeople->setObjectName(QStringLiteral("dropPeople"));
    m_dropFair = new CodeNameDelegate(grid);
    m_dropFair->setObjectName(QStringLiteral("dropFair"));
    m_dropOperator = new CodeNameDelegate(grid);
    m_dropOperator->setObjectName(QStringLiteral("dropOperator"));

    auto *frame = new QGroupBox(QStringLiteral("编辑区"), page);
    frame->setObjectName(QStringLiteral("Frame1"));
    m_inviteId = new QLineEdit(frame);
    m_inviteId->setObjectName(QStringLiteral("txtInviteID"));
    m_inviteId->setReadOnly(true);
    m_inviteId->setMaxLength(10);
    m_inviteId->setStyleSheet(QStringLiteral("background-color: #c0c0c0"));
    auto combo = [frame](const QString &name) {
        auto *c = new QComboBox(frame);
        c->setObjectName(name);
        return c;
    };
    // Every company is read only when the user drops the list down; Enter narrows it to the
    // names containing the text, by name.
    m_company = new CompanyCombo(frame);
    m_company->setObjectName(QStringLiteral("cboCompanyID"));
    m_company->setNamesInOrder(true);
    // The box drops its list when the user comes to it, once it holds companies: while it holds
    // the shown letter's company alone, those whose names contain that name are read first; a
    // mouse press fills it again with the companies whose names contain what the box holds.
    dropListOnFocus(m_company, [this](bool byMouse) {
        if ((byMouse || m_companyListPending) && !m_company->currentText().isEmpty())
            refillCompaniesByText();
    });
    connect(m_company, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { fillPeople(m_company->itemData(index).toString()); });
    m_people = combo(QStringLiteral("cboPeopleID"));
    m_fair = combo(QStringLiteral("cboFairID"));
    m_operator = combo(QStringLiteral("cboOperator"));
    m_inviteDate = new NullableDateEdit(frame);
    m_inviteDate->setObjectName(QStringLiteral("datInviteDate"));
    m_returnDate = new NullableDateEdit(frame);
    m_returnDate->setObjectName(QStringLiteral("datReturnDate"));
    // Unticked until a reply is recorded: a letter without a reply has no reply date.
    m_returnDate->setCheckable(true);
    m_isJoin = new QCheckBox(QStringLiteral("是否参展"), frame);
    m_isJoin->setObjectName(QStringLiteral("chkIsJoin"));
    auto *remark = new QLineEdit(frame);
    remark->setObjectName(QStringLiteral("txtRemark"));

    auto *g = new QGridLayout(frame);
    addLabelled(g, QStringLiteral("序号"), m_inviteId, 0, 0);
    addLabelled(g, QStringLiteral("单位"), m_company, 0, 2, 3);
    addLabelled(g, QStringLiteral("人员"), m_people, 1, 0);
    addLabelled(g, QStringLiteral("寄信日期"), m_inviteDate, 1, 2);
    addLabelled(g, QStringLiteral("展会"), m_fair, 1, 4);
    addLabelled(g, QStringLiteral("回函日期"), m_returnDate, 2, 0);
    addLabelled(g, QStringLiteral("操作员"), m_operator, 2, 2);
    addLabelled(g, QString(), m_isJoin, 2, 4);
    addLabelled(g, QStringLiteral("备注"), remark, 3, 0, 5);
    for (int c = 1; c < 6; c += 2)
        g->setColumnStretch(c, 1);

    auto *v = new QVBoxLayout(page);
    v->addLayout(search);
    v->addLayout(orders);
    v->addWidget(grid, 1);
    v->addWidget(frame);

    m_binding = std::make_unique<RecordBinding>(this, grid);
    m_binding->setControls({bindAs(m_inviteId, kKindText), bindAs(m_company, kKindText),
                            bindAs(m_inviteDate, kKindDate), bindAs(m_people, kKindText),
                            bindAs(m_returnDate, kKindDate), bindAs(m_isJoin, kKindCheck), bindAs(remark, kKindText),
                            bindAs(m_fair, kKindText), bindAs(m_operator, kKindText)});
    return page;
}

QWidget *frmInvite::buildSelectionTab()
{
    auto *page = new QWidget(this);
    // The buttons that write from the rows shown (a delete of the selected, the letters to the
    // chosen) are refused while a list is not read.
    auto button = [this, page](const QString &name, const QString &caption, std::function<void()> action,
                               bool takesShown = false) {
        auto *b = new QPushButton(caption, page);
        b->setObjectName(name);
        if (takesShown)
            onShownCommand(b, this, std::move(action));
        else
            connect(b, &QPushButton::clicked, this, std::move(action));
        m_fairButtons << b;
        return b;
    };
    m_lst1 = makeList(page, QStringLiteral("lst1"));
    m_lst2 = makeList(page, QStringLiteral("lst2"));
    m_lst3 = makeList(page, QStringLiteral("lst3"));
    // A list whose read failed is read again by 刷新 and activation (the candidates, when they
    // were never shown, are taken then).
    for (QTableView *list : {m_lst1, m_lst2, m_lst3})
        readstate::setReadAgain(gridModel(list), [this, list] {
            if (list == m_lst1)
                DisplayLst1();
            else if (list == m_lst2)
                DisplayLst2();
            else
                DisplayLst3();
        });

    // List 2 is invtemp2, this window's own table: other windows' filters refill temp2, and
    // what they found must never reach the letters unseen.
    auto column = [page](QWidget *top, const QString &label, QTableView *list, const QList<QWidget *> &under) {
        auto *c = new QVBoxLayout;
        auto *head = new QHBoxLayout;
        head->addWidget(new QLabel(label, page));
        head->addStretch();
        if (top)
            head->addWidget(top);
        c->addLayout(head);
        c->addWidget(list, 1);
        auto *foot = new QHBoxLayout;
        for (QWidget *w : under)
            foot->addWidget(w);
        c->addLayout(foot);
        return c;
    };
    auto between = [](const QList<QWidget *> &buttons) {
        auto *c = new QVBoxLayout;
        c->addStretch();
        for (QWidget *w : buttons)
            c->addWidget(w);
        c->addStretch();
        return c;
    };

    QPushButton *all = button(QStringLiteral("cmdAllCompany"), QStringLiteral("重新提取全部单位"), [this] {
        if (runListStatements({QStringLiteral("DELETE FROM temp1"), kAllCandidates})) {
            m_candidatesPending = false;
            m_lst1Candidates = true;
            DisplayLst1();
        }
    });
    QPushButton *first = button(QStringLiteral("cmdFirst"), QStringLiteral("移到初选结果"), [this] {
        if (takeCandidates()
            && runListStatements({QStringLiteral("INSERT INTO invtemp2 (CompanyID) SELECT a.CompanyID FROM temp1 a "
                                                 "WHERE NOT EXISTS (SELECT 1 FROM invtemp2 b WHERE b.CompanyID = a.CompanyID)")}))
            DisplayLst2();
    });
    QPushButton *filter = button(QStringLiteral("Command8"), QStringLiteral("筛选"), [this] {
        // The filter appends to invtemp2 and tells this window (companyListChanged).
        if (!restoreLists())
            return;
        frmFind::showFor(this, FilterPurpose::Invitation, this);
    });
    QPushButton *clear2 = button(QStringLiteral("cmdClear"), QStringLiteral("清空"), [this] {
        if (runListStatements({QStringLiteral("DELETE FROM invtemp2")})) {
            gridModel(m_lst2)->setRows({QStringLiteral("单位代码"), QStringLiteral("单位名称")}, {});
            // Emptied on purpose: what it shows is what the table holds.
            readstate::mark(gridModel(m_lst2), true);
            m_lastRead[1].clear();
        }
    });
    QPushButton *list2 = button(QStringLiteral("cmdList"), QStringLiteral("移到单位清单"), [this] {
        if (runListStatements({QStringLiteral("DELETE FROM temp1"),
                               QStringLiteral("INSERT INTO temp1 (CompanyID) SELECT CompanyID FROM invtemp2")})) {
            m_candidatesPending = false;
            m_lst1Candidates = false;
            DisplayLst1();
        }
    });
    QPushButton *del2 = button(QStringLiteral("cmdDel"), QStringLiteral("删除"),
                               [this] { deleteSelected(m_lst2, QStringLiteral("invtemp2"), QStringLiteral("043")); }, true);
    QPushButton *add = button(QStringLiteral("cmdAdd"), QStringLiteral("添加"), [this] {
        if (runListStatements({QStringLiteral("INSERT INTO temp3 (CompanyID) SELECT a.CompanyID FROM invtemp2 a "
                                              "WHERE NOT EXISTS (SELECT 1 FROM temp3 b WHERE b.CompanyID = a.CompanyID)")}))
            DisplayLst3();
    });
    QPushButton *minus = button(QStringLiteral("cmdMinus"), QStringLiteral("去除"), [this] {
        if (runListStatements({QStringLiteral("DELETE FROM temp3 WHERE EXISTS "
                                              "(SELECT 1 FROM invtemp2 b WHERE b.CompanyID = temp3.CompanyID)")}))
            DisplayLst3();
    });
    // NOT EXISTS, not NOT IN: a Null in invtemp2 would make NOT IN delete nothing.
    QPushButton *both = button(QStringLiteral("cmdAnd"), QStringLiteral("取交集"), [this] {
        if (runListStatements({QStringLiteral("DELETE FROM temp3 WHERE NOT EXISTS "
                                              "(SELECT 1 FROM invtemp2 b WHERE b.CompanyID = temp3.CompanyID)")}))
            DisplayLst3();
    });
    QPushButton *clear3 = button(QStringLiteral("cmdClear1"), QStringLiteral("清空"), [this] {
        if (runListStatements({QStringLiteral("DELETE FROM temp3")})) {
            gridModel(m_lst3)->setRows({QStringLiteral("单位代码"), QStringLiteral("单位名称")}, {});
            // Emptied on purpose: what it shows is what the table holds.
            readstate::mark(gridModel(m_lst3), true);
            m_lastRead[2].clear();
        }
    });
    QPushButton *list3 = button(QStringLiteral("cmdList1"), QStringLiteral("移到单位清单"), [this] {
        if (runListStatements({QStringLiteral("DELETE FROM temp1"),
                               QStringLiteral("INSERT INTO temp1 (CompanyID) SELECT CompanyID FROM temp3")})) {
            m_candidatesPending = false;
            m_lst1Candidates = false;
            DisplayLst1();
        }
    });
    QPushButton *first3 = button(QStringLiteral("cmdFirst1"), QStringLiteral("移到初选结果"), [this] {
        if (runListStatements({QStringLiteral("DELETE FROM invtemp2"),
                               QStringLiteral("INSERT INTO invtemp2 (CompanyID) SELECT CompanyID FROM temp3")}))
            DisplayLst2();
    });
    QPushButton *del3 = button(QStringLiteral("cmdDel2"), QStringLiteral("删除"),
                               [this] { deleteSelected(m_lst3, QStringLiteral("temp3"), QStringLiteral("044")); }, true);
    QPushButton *send = button(QStringLiteral("cmdUpdate"), QStringLiteral("发邀请函"), [this] { cmdUpdate_Click(); }, true);

    auto *h = new QHBoxLayout(page);
    h->addLayout(column(all, QStringLiteral("单位清单"), m_lst1, {first}), 1);
    h->addLayout(between({filter}));
    h->addLayout(column(clear2, QStringLiteral("初选结果"), m_lst2, {list2, del2}), 1);
    h->addLayout(between({add, minus, both}));
    auto *third = new QWidget(page);
    auto *thirdHead = new QHBoxLayout(third);
    thirdHead->setContentsMargins(0, 0, 0, 0);
    thirdHead->addWidget(send);
    thirdHead->addWidget(clear3);
    h->addLayout(column(third, QStringLiteral("已选择单位"), m_lst3, {list3, first3, del3}), 1);
    return page;
}

void frmInvite::setFairDependentEnabled(bool enabled)
{
    setToolbarEnabled(toolbar(), enabled);
    for (QPushButton *b : std::as_const(m_fairButtons))
        b->setEnabled(enabled);
}

void frmInvite::loadLookups(bool letterNames)
{
    // The names of the fair's letters: thousands of rows on a large fair.
    WaitCursor wait;
    for (int i = 0; i < 4; ++i) {
        if (kCodeColumns[i].ofFair != letterNames)
            continue;
        const RecordSet rs = RecordSet::query(dataConnection(), QString::fromUtf8(kCodeColumns[i].sql),
                                              kCodeColumns[i].ofFair ? QVariantList{gFairID} : QVariantList{});
        // Not read: the names it had stay (read again by 刷新), and the user is told.
        if (!rs.ok()) {
            showListFailure(rs.error());
            continue;
        }
        // The model carries the names too, so the printed list shows them as the grid does.
        m_names[i] = CodeNameLookup::fromRecordSet(rs);
    }
}

void frmInvite::bindLetters(const SqlStatement &query)
{
    QTableView *grid = listGrid();
    GridModel *model = gridModel(grid);
    {
        QuietRows quiet(this);
        BindGrid(grid, query.sql, query.params);
        // Read after the letters, so that a letter added meanwhile elsewhere still has its names.
        // The fairs and the operators are short lists, read to open and on 刷新, not per fill.
        if (!m_names[2])
            loadLookups(false);
        loadLookups(true);
        CodeNameDelegate *drops[] = {m_dropCompany, m_dropPeople, m_dropFair, m_dropOperator};
        for (int i = 0; i < 4; ++i) {
            const int col = model->columnOf(QString::fromUtf8(kCodeColumns[i].caption));
            if (col < 0)
                continue;
            model->setCodeNames(col, m_names[i]);
            grid->setItemDelegateForColumn(col, drops[i]);
        }
        m_binding->markCheckColumns();
        // The number column is never narrower than a whole ten-digit number.
        grid->setColumnWidth(0, qMax(twips(1200), grid->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 12));
        grid->setColumnWidth(1, twips(3000));
        setGridCurrentRow(grid, model->rowCount() > 0 ? 0 : -1);
    }
    rowChanged();
    showCount();
}

ListQuery frmInvite::letterList(const QString &from, const QString &orderBy)
{
    ListQuery q;
    q.select = kColumns;
    q.from = from;
    q.where = {QStringLiteral("i.FairID = ?"), {gFairID}};
    q.orderBy = orderBy;
    return q;
}

void frmInvite::showCount()
{
    // A list that could not be read says so rather than keep the count of an earlier read.
    ::showCount(m_count, QStringLiteral("当前记录数"), listGrid(), gridModel(listGrid())->rowCount());
}

SqlStatement frmInvite::searchQuery(bool withDates) const
{
    const QSqlDatabase db = dataConnection();
    // A letter whose company is gone has no name to match, so the search leaves it out.
    ListQuery q = letterList(kLettersWithCompany, QStringLiteral("i.InviteID"));
    q.where = sqlAnd(q.where, {QStringLiteral("lower(c.CompanyName) LIKE lower(?) ESCAPE '\\'"),
                               {QStringLiteral("%") + SqlLikeEscape(m_search->text()) + QStringLiteral("%")}});
    if (withDates) {
        // The bounds as their boxes show them (unticked, none); a text that is no date is told,
        // and there is no search.
        QDate begin, end;
        if (!m_begin->take(&begin) || !m_end->take(&end))
            return {};
        if (begin.isValid())
            q.where = sqlAnd(q.where, {QStringLiteral("i.InviteDate >= ?"), {dateParam(db, begin)}});
        if (end.isValid())
            q.where = sqlAnd(q.where, {QStringLiteral("i.InviteDate <= ?"), {dateParam(db, end)}});
    }
    return q.statement();
}

void frmInvite::RefreshInvite()
{
    if (!m_hasFair)
        return;
    const SqlStatement search = searchQuery(true);
    if (search.isEmpty())
        return;
    bindLetters(search);
    setAdding(false);
}

void frmInvite::searchByName()
{
    if (!m_hasFair)
        return;
    bindLetters(searchQuery(false));
    setAdding(false);
}

void frmInvite::orderByCompany()
{
    if (!m_hasFair)
        return;
    // A letter whose company is gone sorts last on both engines.
    m_gridSql = letterList(kLettersWithCompany,
                           QStringLiteral("CASE WHEN c.CompanyName IS NULL THEN 1 ELSE 0 END, c.CompanyName, i.InviteID"))
                    .statement();
    bindLetters(m_gridSql);
}

void frmInvite::orderByDate()
{
    if (!m_hasFair)
        return;
    m_gridSql =
        letterList(kLetters, QStringLiteral("CASE WHEN i.InviteDate IS NULL THEN 1 ELSE 0 END, i.InviteDate, i.InviteID"))
            .statement();
    bindLetters(m_gridSql);
}

void frmInvite::onActivate()
{
    // A letter being entered stays as typed.
    if (!m_hasFair || hasUnsavedEntry())
        return;
    WaitCursor wait;
    bindLetters(m_gridSql);
}

void frmInvite::afterRowChange()
{
    QTableView *grid = listGrid();
    GridModel *model = gridModel(grid);
    const int row = gridCurrentRow(grid);
    if (row >= 0) {
        // The box holds the row's company; the companies with names like it are read when its
        // list drops (a name search scans every company, too slow for each row the user passes).
        const QString company = model->cell(row, QStringLiteral("单位")).toString();
        // A failed read leaves no list: the companies of the letter shown before are not this one's.
        const bool narrowed = m_company->narrow(SqlStatement(QStringLiteral("CompanyID = ?"), {company}));
        if (!narrowed)
            m_company->forget();
        readstate::mark(m_company, narrowed, company);
        m_companyListPending = narrowed;
        fillPeople(company);
    } else {
        // No letter: the people of the one shown before are no one's to choose.
        m_people->clear();
    }
    m_binding->DisplayFromGrid();
    // With no letter to show, the dates start from today, as they did when the window opened.
    if (row < 0)
        showToday();
}

void frmInvite::showToday()
{
    m_inviteDate->setValue(Clock::today());
    // Today's date, not ticked: ticking it (or a reply) takes it.
    m_returnDate->setNull(Clock::today());
}

void frmInvite::fillPeople(const QString &companyId)
{
    FillCombo(m_people, QStringLiteral("SELECT peopleid, peoplename FROM people WHERE companyid = ? ORDER BY peopleid"),
              {companyId});
    m_people->setCurrentIndex(-1);
}

bool frmInvite::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        // The search box uses its Enter, so it does not move on to the next control.
        if (enter && watched == m_search) {
            searchByName();
            return true;
        }
    }
    return RecordWindow::eventFilter(watched, event);
}

void frmInvite::refillCompaniesByText()
{
    const QString text = m_company->currentText();
    const QString code = comboCode(m_company);
    m_companyListPending = false;
    m_company->narrow(containsText(QStringLiteral("CompanyName"), text));
    // The company the box showed stays chosen, though another may have the same name.
    int i = code.isEmpty() ? -1 : m_company->findData(code);
    if (i < 0 || m_company->itemText(i) != text)
        i = m_company->findText(text);
    m_company->setCurrentIndex(i);
    if (i < 0)
        m_company->setEditText(text);
}

void frmInvite::keyPressEvent(QKeyEvent *event)
{
    // Only keys no control used reach the window: no key preview.
    if (HandleOwnFormKey(this, event))
        return;
    RecordWindow::keyPressEvent(event);
}

bool frmInvite::onNew()
{
    if (!m_hasFair)
        return false;
    const QString code = proposeCode(kTable, QStringLiteral("inviteid"), 10);
    if (code.isEmpty())
        return false;
    m_binding->ClearControls();
    m_inviteId->setText(code);
    setComboCode(m_fair, gFairID);
    setComboCode(m_operator, gOperatorID);
    m_inviteDate->setValue(gLoginDate);
    // The list is read when the user drops it down or narrows it: not every company now.
    m_companyListPending = false;
    m_company->forget();
    m_company->setCurrentIndex(-1);
    m_company->setEditText(QString());
    m_people->clear();
    // Nothing of another letter is left in the boxes: a failed read of the one shown before
    // does not hold up the new one.
    readstate::mark(m_company, true);
    readstate::mark(m_people, true);
    m_company->setFocus();
    return true;
}

void frmInvite::onUndo()
{
    if (gridModel(listGrid())->rowCount() > 0)
        RecordWindow::onUndo();
}

bool frmInvite::check()
{
    if (!m_hasFair)
        return false;
    if (isAdding()) {
        const QString code = proposeCode(kTable, QStringLiteral("inviteid"), 10);
        if (code.isEmpty())
            return false;
        m_inviteId->setText(code);
    }
    if (!m_binding->CheckControls(kTable, isAdding()))
        return false;
    // Typed text that names no listed company is no company either.
    const int i = m_company->currentIndex();
    if (i < 0 || comboCode(m_company).isEmpty() || m_company->currentText() != m_company->itemText(i)) {
        msgBox(QStringLiteral(" 单位不能为空,或没有此单位！"), QStringLiteral("提示"), MsgIcon::Warning);
        m_company->setFocus();
        return false;
    }
    return true;
}

bool frmInvite::store()
{
    const bool adding = isAdding();
    SqlStatement stmt = adding ? m_binding->MakeInsertSQL(kTable) : m_binding->MakeUpdateSQL(kTable);
    if (stmt.isEmpty())
        return false;
    RecordWrite w(RecordWrite::Kind::Save);
    // The letter's company, person, fair and operator are checked by the step: another
    // workstation may have deleted one since the window read it.
    w.lock({kTable});
    if (adding) {
        // The number shown is a proposal: another workstation may have stored a letter under it.
        const QString number = w.proposeKey(kTable, QStringLiteral("inviteid"), 10);
        if (w.ok() && number != m_inviteId->text()) {
            m_inviteId->setText(number);
            stmt = m_binding->MakeInsertSQL(kTable);
        }
    }
    w.exec(stmt, adding ? RecordWrite::Any : RecordWrite::Keyed);
    // A letter without a reply holds no reply at all, rather than "will not take part".
    QDate replied;
    const bool noReply = !m_isJoin->isChecked() && m_returnDate->take(&replied) && !replied.isValid();
    if (noReply)
        w.exec({QStringLiteral("UPDATE Invite SET IsJoin = NULL WHERE InviteID = ?"), {m_inviteId->text()}},
               RecordWrite::Keyed);
    if (!w.finish())
        return false;
    QTableView *grid = listGrid();
    GridModel *model = gridModel(grid);
    if (adding)
        appendListRow();
    // The letter may name a company or person that no other letter of the fair names: the
    // lists get their names from the boxes, which show them.
    showNameOf(CompanyNames, comboCode(m_company), m_company->currentText());
    showNameOf(PeopleNames, comboCode(m_people), m_people->currentText());
    m_binding->markCheckColumns();
    m_binding->UpdateGridRow();
    if (noReply) // the list shows what is stored
        model->setCell(gridCurrentRow(grid), kJoinCaption, QVariant());
    if (adding) {
        QuietRows quiet(this);
        setGridCurrentRow(grid, model->rowCount() - 1);
    }
    showCount();
    return true;
}

void frmInvite::showNameOf(int list, const QString &code, const QString &name)
{
    const std::shared_ptr<const CodeNameLookup> &names = m_names[list];
    if (code.isEmpty() || (names && names->contains(code)))
        return;
    QVector<QPair<QString, QString>> pairs;
    const int n = names ? names->size() : 0;
    pairs.reserve(n + 1);
    for (int i = 0; i < n; ++i)
        pairs.append({names->code(i), names->name(i)});
    pairs.append({code, name});
    m_names[list] = std::make_shared<const CodeNameLookup>(std::move(pairs));
    GridModel *model = gridModel(listGrid());
    const int col = model->columnOf(QString::fromUtf8(kCodeColumns[list].caption));
    if (col >= 0)
        model->setCodeNames(col, m_names[list]);
}

void frmInvite::SaveRecord()
{
    runCommand(ToolKey::Save);
}

void frmInvite::DeleteRecord()
{
    runCommand(ToolKey::Delete);
}

bool frmInvite::confirmDelete()
{
    return confirmDeletion();
}

bool frmInvite::removeRecord()
{
    if (!m_hasFair)
        return false;
    QTableView *grid = listGrid();
    GridModel *model = gridModel(grid);
    const int current = gridCurrentRow(grid);
    // The current row is always deleted, together with every selected row.
    QList<int> rows{current};
    for (const QModelIndex &i : grid->selectionModel()->selectedRows())
        if (!rows.contains(i.row()))
            rows << i.row();
    std::sort(rows.begin(), rows.end());
    QStringList marks;
    QVariantList ids;
    for (int row : std::as_const(rows)) {
        marks << QStringLiteral("?");
        ids << model->cell(row, kKeyCaption).toString();
    }
    RecordWrite w(RecordWrite::Kind::Delete);
    w.setFailureText(QStringLiteral("部分操作没有取得成功，可能的原因是："), QStringLiteral("提示 "));
    const SqlResult r = w.exec(
        {QStringLiteral("DELETE FROM Invite WHERE InviteID IN (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")"), ids});
    if (!w.finish())
        return false;
    // Some were deleted on another workstation meanwhile: say so before their rows go too.
    if (r.rowsAffected < ids.size())
        msgBox(kStaleRecordText, QStringLiteral("提示"), MsgIcon::Warning);
    {
        QuietRows quiet(this);
        for (auto it = rows.crbegin(); it != rows.crend(); ++it)
            model->removeRowAt(*it);
        grid->clearSelection();
    }
    const int count = model->rowCount();
    if (count == 0) {
        QuietRows quiet(this);
        setGridCurrentRow(grid, -1);
        m_binding->ClearControls();
    } else {
        moveToRow(qMin(current, count - 1));
    }
    showCount();
    return true;
}

void frmInvite::onRefresh()
{
    if (!m_hasFair)
        return;
    const int row = gridCurrentRow(listGrid());
    loadLookups(false);
    RefreshInvite();
    const int count = gridModel(listGrid())->rowCount();
    if (row > 0 && count > 0)
        moveToRow(qMin(row, count - 1));
    setAdding(false);
}

void frmInvite::onCommand(const QString &key)
{
    if (key != QStringLiteral("delbatch") || !m_hasFair)
        return;
    frmDelBatch dialog(this);
    dialog.exec();
}

QString frmInvite::currentInviteId() const
{
    const int row = gridCurrentRow(listGrid());
    return row < 0 ? QString() : gridModel(listGrid())->cell(row, kKeyCaption).toString();
}

void frmInvite::cmdJoin_Click()
{
    reply(true);
}

void frmInvite::cmdNotJoin_Click()
{
    reply(false);
}

void frmInvite::reply(bool joins)
{
    if (!m_hasFair || isAdding())
        return;
    const QString id = currentInviteId();
    if (id.isEmpty())
        return;
    // The reply date as its box shows it; a box without one takes the business date. A text
    // that is no date is told, and no reply is stored.
    QDate date;
    if (!m_returnDate->take(&date))
        return;
    if (!date.isValid()) {
        date = gLoginDate;
        m_returnDate->setValue(date);
    }
    const QSqlDatabase db = dataConnection();
    // The reply and, when the company takes part, its registration at the fair in one write
    // step: the letter's company and the fair must still be there, and stay until the step ends.
    RecordWrite w(RecordWrite::Kind::Save, db);
    w.setFailureText(kReplyFailure, QStringLiteral("提示"));
    QStringList tables{kTable};
    if (joins)
        tables << QStringLiteral("faircompany") << QStringLiteral("company") << QStringLiteral("fairinfo");
    w.lock(tables);
    const SqlResult r = w.exec({QStringLiteral("UPDATE Invite SET ReturnDate = ?, IsJoin = ? WHERE InviteID = ?"),
                                {dateParam(db, date), joins ? 1 : 0, id}});
    if (w.ok() && r.rowsAffected == 0)
        w.refuse(kReplyFailure + QStringLiteral("该邀请函已被其他用户删除，请刷新后再试。"), QStringLiteral("提示"));
    if (joins) {
        // The company comes from the stored letter; a company registered already stays as it is.
        const RecordSet letter = w.read({QStringLiteral("SELECT CompanyID FROM Invite WHERE InviteID = ?"), {id}});
        const QString company = letter.isEmpty() ? QString() : letter.value(0, 0).toString().trimmed();
        if (!company.isEmpty()) {
            requireParents(w,
                           {{QStringLiteral("company"), {QStringLiteral("CompanyID")}, {company}},
                            {QStringLiteral("fairinfo"), {QStringLiteral("FairID")}, {gFairID}}},
                           {});
            // A registration that fails leaves the reply stored; the failure is told after.
            if (!w.exists({QStringLiteral("SELECT 1 FROM faircompany WHERE FairID = ? AND CompanyID = ?"), {gFairID, company}}, {}))
                w.part(
                    [&](RecordWrite &part) {
                        return part
                            .exec({QStringLiteral("INSERT INTO faircompany (FairCompanyID, FairID, CompanyID) VALUES (?, ?, ?)"),
                                   {company + gFairID, gFairID, company}})
                            .ok;
                    },
                    kReplyFailure, QStringLiteral("提示"));
        }
    }
    if (!w.finish())
        return;
    // Only the reply changes in the list: edits not yet saved must not look stored.
    GridModel *model = gridModel(listGrid());
    const int row = gridCurrentRow(listGrid());
    model->setCell(row, kReturnCaption, dateText(date));
    model->setCell(row, kJoinCaption, joins ? 1 : 0);
    m_isJoin->setChecked(joins);
}

void frmInvite::cmdUpdate_Click()
{
    if (!m_hasFair || !restoreLists())
        return;
    tabs()->setCurrentIndex(LetterTab);
    tabs()->repaint();
    const QSqlDatabase db = dataConnection();
    m_progress->setValue(0);
    // The letters are written by one statement, which says nothing until it ends: the bar
    // shows that work goes on (no maximum) and, once the statement has ended, how many letters
    // it wrote of how many.
    m_progress->setRange(0, 0);
    m_progress->show();
    m_info->setText(QStringLiteral("正在保存记录"));
    m_info->show();
    m_info->repaint();

    // One write step: the first number is taken inside it, and a failure leaves no letter. The
    // login fair must still be there (the batch is sent under it, even when no company is left
    // to write to). The letters' table is locked, and with it (as the tables its rows name) the
    // companies, people, fairs and operators against writes, so that no company or person a
    // letter names can be deleted before the letters are stored; that lock lasts as long as
    // the one statement that writes every letter.
    bool stored = false;
    int sent = 0;
    {
        WaitCursor wait;
        RecordWrite w(RecordWrite::Kind::Save, db);
        requireParents(w, {{QStringLiteral("fairinfo"), {QStringLiteral("FairID")}, {gFairID}}}, {kTable});
        qlonglong next = 0;
        if (w.ok())
            next = w.proposeKey(kTable, QStringLiteral("inviteid"), 10).toLongLong();
        if (w.ok())
            sent = int(qMax(0, w.exec(sendStatement(db, next)).rowsAffected));
        // Told once the step has ended; the letters are stored all together or not at all.
        stored = w.finish();
    }
    if (stored) {
        m_progress->setRange(0, sent);
        m_progress->setValue(sent);
        m_progress->repaint();
    }
    m_progress->setValue(0);
    if (!stored) {
        m_info->hide();
        m_progress->hide();
        return;
    }
    RefreshInvite();
    if (msgBox(QStringLiteral("已将筛选单位添加到邀请函列表，是否打印邀请函标签？"), QStringLiteral("提示"),
               MsgIcon::Question, MsgButtons::YesNo)
        == MsgResult::Yes)
        PrintInvite();
    m_info->hide();
    m_progress->hide();
}

void frmInvite::PrintInvite()
{
    if (!restoreLists())
        return;
    PrintInviteLabels(m_progress, m_info);
}

void frmInvite::companyListChanged(FilterPurpose purpose, const QString &listSql)
{
    Q_UNUSED(listSql)
    if (purpose == FilterPurpose::Invitation)
        DisplayLst2();
}

namespace {
// The three lists and the tables behind them.
const char *const kListTables[] = {"temp1", "invtemp2", "temp3"};

QStringList listCodes(const GridModel *model)
{
    QStringList codes;
    for (int row = 0; model && row < model->rowCount(); ++row)
        codes << model->cell(row, 0).toString();
    return codes;
}
} // namespace

bool frmInvite::restoreLists()
{
    const QSqlDatabase db = dataConnection();
    QTableView *const lists[] = {m_lst1, m_lst2, m_lst3};
    bool anyLost = false;
    for (const char *table : kListTables)
        anyLost = anyLost || selection::lost(db, QLatin1String(table));
    if (!anyLost)
        return true;
    // The connection was opened again and its tables are empty: the companies the three lists
    // show are what the user chose, and they are put back before anything reads the tables.
    WaitCursor wait;
    SqlResult r;
    {
        SqlTransaction t(db);
        r.ok = t.isOpen();
        r.error = t.error();
        for (int i = 0; i < 3 && r.ok; ++i) {
            const QString table = QLatin1String(kListTables[i]);
            if (!selection::lost(db, table))
                continue;
            r = execSql(db, QStringLiteral("DELETE FROM ") + table);
            // A list whose read failed shows nothing of its table: the table is put back as the
            // list was last read (the candidates, when they were what it held).
            const GridModel *model = gridModel(lists[i]);
            const bool shown = readstate::isRead(model);
            if (!shown && i == 0 && m_lst1Candidates) {
                if (r.ok)
                    r = execSql(db, kAllCandidates);
                continue;
            }
            const QStringList codes = shown ? listCodes(model) : m_lastRead[i];
            const int rows = int(codes.size());
            // A few hundred codes a statement, each bound.
            constexpr int kChunk = 200;
            for (int from = 0; r.ok && from < rows; from += kChunk) {
                const int n = std::min(kChunk, rows - from);
                QStringList marks;
                QVariantList chunk;
                for (int row = from; row < from + n; ++row) {
                    marks << QStringLiteral("(?)");
                    chunk << codes.at(row);
                }
                r = execSql(db, QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (CompanyID) VALUES ") + marks.join(QLatin1Char(',')),
                            chunk);
            }
        }
        QSqlError e;
        if (!t.finish(r, &e)) {
            r.ok = false;
            r.error = e;
        }
    }
    if (!r.ok) {
        wait.release();
        showDbFailure(QStringLiteral("操作没有取得成功，可能的原因是："), r.error, QStringLiteral("提示"));
        return false;
    }
    for (const char *table : kListTables)
        selection::made(db, QLatin1String(table));
    return true;
}

void frmInvite::displayList(QTableView *list, const QString &table)
{
    if (!restoreLists())
        return;
    // The join reads each listed code once through the company key; DISTINCT folds repeats.
    if (BindGrid(list, QStringLiteral("SELECT DISTINCT b.CompanyID AS \"单位代码\", b.CompanyName AS \"单位名称\" FROM ") + table
                           + QStringLiteral(" a JOIN company b ON b.CompanyID = a.CompanyID ORDER BY b.CompanyID")))
        m_lastRead[list == m_lst1 ? 0 : list == m_lst2 ? 1 : 2] = listCodes(gridModel(list));
    list->setColumnWidth(0, twips(1500));
}

void frmInvite::DisplayLst1()
{
    if (m_candidatesPending) {
        takeCandidates(); // shows them
        return;
    }
    displayList(m_lst1, QStringLiteral("temp1"));
}

void frmInvite::DisplayLst2()
{
    displayList(m_lst2, QStringLiteral("invtemp2"));
}

void frmInvite::DisplayLst3()
{
    displayList(m_lst3, QStringLiteral("temp3"));
}

bool frmInvite::runListStatements(const QStringList &statements)
{
    // Taking the candidates copies every active company: the hourglass before the first
    // statement.
    WaitCursor wait;
    if (!restoreLists())
        return false;
    const QSqlDatabase db = dataConnection();
    SqlResult r;
    {
        SqlTransaction t(db);
        r.ok = t.isOpen();
        r.error = t.error();
        for (const QString &s : statements) {
            if (!r.ok)
                break;
            r = execSql(db, s);
        }
        QSqlError e;
        if (!t.finish(r, &e)) {
            r.ok = false;
            r.error = e;
        }
    }
    if (!r.ok)
        showDbFailure(QStringLiteral("操作没有取得成功，可能的原因是："), r.error, QStringLiteral("提示"));
    else
        for (const char *table : kListTables)
            selection::made(db, QLatin1String(table));
    return r.ok;
}

void frmInvite::deleteSelected(QTableView *list, const QString &table, const QString &place)
{
    GridModel *model = gridModel(list);
    if (model->rowCount() == 0 || !restoreLists())
        return;
    WaitCursor wait;
    QList<int> rows;
    for (const QModelIndex &i : list->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    // Every row of a company goes, repeats included.
    const QSqlDatabase db = dataConnection();
    for (int row : std::as_const(rows)) {
        const SqlResult r = execSql(db, QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE CompanyID = ?"),
                                    {model->cell(row, 0).toString()});
        if (!r.ok) {
            wait.release();
            showErrorBox(r.error, place);
            return;
        }
    }
    displayList(list, table);
}
