/*
 * Runs the visitor window. The browse tab lists companies, all of them on activation, by contained
 * name on Enter, or through the find dialog; the visit tab edits the current company's visits in
 * an editable grid. Each change of current company goes through followCurrentCompany, which
 * reloads that company's people names and visits. A grid commit runs CheckVisit and then
 * SaveVisit, which writes under a table lock and stores the fair and person as the row's key; that
 * key decides insert or update and what DeleteVisit removes.
 */
#include "visitors/frmPersonal.h"
#include "core/WaitCursor.h"
#include "companies/frmFind.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/ErrorBox.h"
#include "core/Money.h"
#include "platform/Dialogs.h"
#include "ui/CodeNameDelegate.h"
#include "ui/EditableGrid.h"
#include "ui/FieldBinding.h"
#include "ui/GridModel.h"
#include "ui/ParentRows.h"
#include "ui/RecordWrite.h"
#include "ui/Toolbar.h"
#include "ui/WindowHelpers.h"
#include "ui/MeasuredHeader.h"
#include "visitors/frmPersonalChart.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kTip = QStringLiteral("提示");
const QString kCount = QStringLiteral("当前单位数:");
const QString kFailed = QStringLiteral("操作没能取得成功，可能的原因是：");
// These captions are also the list's column aliases, so cell and columnOf find columns by them;
// the filtered list orders columns differently, which is why lookups go by caption rather than
// position.
const QString kCode = QStringLiteral("单位代码");
const QString kName = QStringLiteral("单位名称");
const QString kLevel = QStringLiteral("单位级别");
const QString kArea = QStringLiteral("地区代码");
const QString kAddress = QStringLiteral("地址");

// The company list's columns: caption and column of Company, in the full list's order.
const QList<QPair<QString, QString>> &listColumns()
{
    // Built once on first call; each pair is the caption, then the Company column.
    static const QList<QPair<QString, QString>> columns = {
        {kCode, QStringLiteral("CompanyID")},
        {kName, QStringLiteral("CompanyName")},
        {kLevel, QStringLiteral("CompanyClassID")},
        {kArea, QStringLiteral("AreaID")},
        {QStringLiteral("英文名称"), QStringLiteral("EngName")},
        {kAddress, QStringLiteral("Address")},
        {QStringLiteral("邮编"), QStringLiteral("PostCode")},
        {QStringLiteral("电子邮件"), QStringLiteral("Email")},
        {QStringLiteral("网址"), QStringLiteral("IP")},
        {QStringLiteral("业务和产品介绍"), QStringLiteral("Operation")},
        {QStringLiteral("职员人数"), QStringLiteral("StafferNo")},
        {QStringLiteral("注册资本"), QStringLiteral("Capital")},
        {QStringLiteral("年营业额"), QStringLiteral("TurnOver")},
        {QStringLiteral("国际认证"), QStringLiteral("IntAut")},
        {QStringLiteral("备注"), QStringLiteral("Remark")},
    };
    return columns;
}

// The select list of the captions in the given order (every column when empty).
QString listSelect(const QStringList &order = {})
{
    QStringList parts;
    QStringList captions = order;
    if (captions.isEmpty())
        for (const auto &c : listColumns())
            captions << c.first;
    // Each known caption gives Column AS "caption", e.g. the code caption gives CompanyID under
    // that caption; an unknown caption adds nothing and a repeated one is added twice.
    for (const QString &caption : captions)
        for (const auto &c : listColumns())
            if (c.first == caption)
                parts << c.second + QStringLiteral(" AS \"") + caption + QLatin1Char('"');
    return parts.join(QStringLiteral(", "));
}

// Every company, active or not, in code order.
SqlStatement fullListQuery()
{
    ListQuery q;
    q.select = listSelect();
    q.from = QStringLiteral("Company");
    q.orderBy = QStringLiteral("CompanyID");
    return q.statement();
}

// The companies whose name contains the text (typed %, _ and \ match themselves); the name
// filter lists the region before the level.
SqlStatement nameFilterQuery(const QString &text)
{
    ListQuery q;
    q.select = listSelect({kCode, kName, kArea, QStringLiteral("英文名称"), kAddress, kLevel, QStringLiteral("邮编"),
                           QStringLiteral("电子邮件"), QStringLiteral("网址"), QStringLiteral("业务和产品介绍"),
                           QStringLiteral("职员人数"), QStringLiteral("注册资本"), QStringLiteral("年营业额"),
                           QStringLiteral("国际认证"), QStringLiteral("备注")});
    q.from = QStringLiteral("Company");
    q.where = containsText(QStringLiteral("CompanyName"), text);
    q.orderBy = QStringLiteral("CompanyID");
    return q.statement();
}

void warn(const QString &text, const QString &title = kTip)
{
    msgBox(text, title, MsgIcon::Warning);
}

QPushButton *button(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// A stored price as the grid shows it and takes it back: "10000", "12.5", empty for Null.
QString priceText(const QVariant &v)
{
    // Null shows empty; a value Money reads shows its plain text, e.g. 12.5 as "12.5", and
    // anything else its own trimmed text.
    if (v.isNull())
        return {};
    bool ok = false;
    const Money m = Money::fromVariant(v, &ok);
    return ok ? m.plainText() : v.toString().trimmed();
}

// Row keys hold the fair first and the person second; every reader takes value(0) as the fair and
// value(1) as the person.
QStringList visitKey(const QString &fair, const QString &people)
{
    return {fair, people};
}

} // namespace

frmPersonal::frmPersonal(QWidget *parent) : RecordWindow(parent)
{
    setObjectName(QStringLiteral("frmPersonal"));
    setWindowTitle(QStringLiteral("个人参观管理"));
    // Tab 0 is the company list and tab 1 the visits.
    SSTab1 = createToolbarAndTabs(standardToolButtons(true), {QStringLiteral("单位浏览"), QStringLiteral("个人参观")});
    buildBrowseTab(SSTab1->widget(0));
    buildVisitTab(SSTab1->widget(1));

    // The dictionary is read only to refuse work: without its rows the toolbar stays off.
    RecordBinding(this, gridList).InitFieldInfo(QStringLiteral("Company"));

    resize(twips(11880), twips(8595));
    openMaximised(this);
}

frmPersonal::~frmPersonal() = default;

void frmPersonal::buildBrowseTab(QWidget *page)
{
    auto *top = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("筛选单位"), page);
    label->setObjectName(QStringLiteral("Label15"));
    txtSelectCompany = new QLineEdit(page);
    txtSelectCompany->setObjectName(QStringLiteral("txtSelectCompany"));
    label->setBuddy(txtSelectCompany);
    Command1 = button(QStringLiteral("Command1"), QStringLiteral("查找单位"), page);
    // No number until the list was read: a list never read has no count.
    lblNo = new QLabel(kCount, page);
    lblNo->setObjectName(QStringLiteral("lblNo"));
    top->addWidget(label);
    top->addWidget(txtSelectCompany, 1);
    top->addWidget(Command1);
    top->addSpacing(twips(600));
    top->addWidget(lblNo);
    top->addStretch(1);

    gridList = new QTableView(page);
    useMeasuredHeaders(gridList);
    gridList->setObjectName(QStringLiteral("gridList"));
    gridList->setProperty("caption", QStringLiteral("单位列表"));
    gridList->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridList->setSelectionMode(QAbstractItemView::SingleSelection);
    gridList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setListGrid(gridList);

    auto *v = new QVBoxLayout(page);
    v->addLayout(top);
    v->addWidget(gridList, 1);

    // Enter filters here and goes no further (the window has no key preview).
    onEnterKey(txtSelectCompany, [this] { txtSelectCompany_Enter(); });
    connect(Command1, &QPushButton::clicked, this, &frmPersonal::Command1_Click);
}

void frmPersonal::buildVisitTab(QWidget *page)
{
    auto *top = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("单位"), page);
    label->setObjectName(QStringLiteral("Label18"));
    txtCompany1 = new QLineEdit(page);
    txtCompany1->setObjectName(QStringLiteral("txtCompany1"));
    txtCompany1->setReadOnly(true);
    top->addWidget(label);
    top->addWidget(txtCompany1, 1);

    grid = new EditableGrid(page);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setProperty("caption", QStringLiteral("个人参观情况"));
    grid->setColumns({QStringLiteral("人员"), QStringLiteral("展会"), QStringLiteral("价格"), QStringLiteral("备注"),
                      QStringLiteral("操作员"), QStringLiteral("操作时间")});
    // The date is the business date the row was recorded on, not a value to type.
    grid->setColumnLocked(ColDate);

    // Each code column starts with an empty lookup until readNames or fillPeople supplies its
    // names.
    auto codeNames = [this](int column, const QString &name) {
        auto *d = new CodeNameDelegate(grid);
        d->setObjectName(name);
        grid->gridModel()->setCodeNames(column, CodeNameLookup::fromRecordSet(RecordSet()));
        grid->setCodeNameColumn(column, d);
        return d;
    };
    dropPeople = codeNames(ColPeople, QStringLiteral("dropPeople"));
    dropFair = codeNames(ColFair, QStringLiteral("dropFair"));
    dropOperator = codeNames(ColOperator, QStringLiteral("dropOperator"));
    // Fairs and operators are read once here for every company; people depend on the company and
    // are read in fillPeople.
    readNames(ColFair, QStringLiteral("fairs"), QStringLiteral("SELECT FairID, FairName FROM FairInfo"));
    readNames(ColOperator, QStringLiteral("operators"), QStringLiteral("SELECT OperatorID, OperatorName FROM Operator"));
    grid->setColumnWidth(ColPeople, twips(1500));
    grid->setColumnWidth(ColFair, twips(5000));
    grid->setColumnWidth(ColRemark, twips(3000));

    // CheckVisit runs first so a row it refuses is never written; false from either refuses the
    // commit. The hook ignores its arguments and works on visitRow().
    grid->setCommitHook([this](int, bool) { return CheckVisit() && SaveVisit(); });
    // Keeps strOldFairID and strOldPeopleID on the stored key of whichever row becomes current.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { visitRowChanged(); });

    auto *buttons = new QHBoxLayout;
    const QList<QPair<QString, QString>> captions = {
        {QStringLiteral("Command2"), QStringLiteral("所有参观人员胸卡")},
        {QStringLiteral("Command3"), QStringLiteral("当前单位参观人员胸卡")},
        {QStringLiteral("Command4"), QStringLiteral("当前参观人员胸卡")},
        {QStringLiteral("Command5"), QStringLiteral("当前参观人员邀请函")},
        {QStringLiteral("Command6"), QStringLiteral("当前单位参观人员邀请函")},
        {QStringLiteral("Command7"), QStringLiteral("所有参观人员邀请函")},
    };
    // The handlers are in the same order as captions, so handlers[i] belongs to button i.
    void (frmPersonal::*handlers[])() = {&frmPersonal::onCommand2, &frmPersonal::onCommand3, &frmPersonal::onCommand4,
                                         &frmPersonal::onCommand5, &frmPersonal::onCommand6, &frmPersonal::onCommand7};
    // The buttons of the current company and visit print what the lists show: refused while a
    // list is not read. Those of every visit read all they print themselves.
    for (int i = 0; i < captions.size(); ++i) {
        QPushButton *b = button(captions.at(i).first, captions.at(i).second, page);
        // Index 0 and the last index are the two every-visit buttons.
        if (i == 0 || i == captions.size() - 1)
            connect(b, &QPushButton::clicked, this, handlers[i]);
        else
            onShownCommand(b, this, [this, h = handlers[i]] { (this->*h)(); });
        buttons->addWidget(b);
    }
    Command8 = button(QStringLiteral("Command8"), QStringLiteral("个人参观情况分布图"), page);
    connect(Command8, &QPushButton::clicked, this, &frmPersonal::Command8_Click);
    buttons->addWidget(Command8);
    buttons->addStretch(1);

    ProgressBar1 = new QProgressBar(page);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // Hidden until a document run shows it for its length.
    ProgressBar1->setVisible(false);

    auto *v = new QVBoxLayout(page);
    v->addLayout(top);
    v->addWidget(grid, 1);
    v->addLayout(buttons);
    v->addWidget(ProgressBar1);
}

// ---- company list ----

QString frmPersonal::currentCompanyID() const
{
    // The code is read by caption and trimmed; m_company holds this value, and companyListChanged
    // compares against it.
    const GridModel *m = gridModel(gridList);
    return m->cell(gridCurrentRow(gridList), kCode).toString().trimmed();
}

QString frmPersonal::currentCompanyName() const
{
    const GridModel *m = gridModel(gridList);
    return m->cell(gridCurrentRow(gridList), kName).toString();
}

bool frmPersonal::bindList(const SqlStatement &query)
{
    WaitCursor wait;
    const RecordSet rs = query.query(dataConnection());
    // A list that cannot be read is told and keeps its rows, marked not read: its count says
    // so, and nothing is written from it until a read works.
    readstate::mark(gridModel(gridList), rs.ok());
    if (!rs.ok()) {
        wait.release();
        showListFailure(rs.error());
        return false;
    }
    {
        // Row-change handling is held back while the rows and current row change; each caller runs
        // followCurrentCompany itself afterwards.
        QuietRows quiet(this);
        gridModel(gridList)->setRecordSet(rs);
        // An empty list has no current row; otherwise the first row is current.
        setGridCurrentRow(gridList, rs.isEmpty() ? -1 : 0);
    }
    // Runs after every successful bind, so the new rows get level and region names.
    decorateList();
    return true;
}

void frmPersonal::decorateList()
{
    // The lists are small and read afresh, so a renamed level or region shows its new name.
    // Not read: the codes show until 刷新 or activation reads them again.
    auto names = [this](const QString &caption, const QString &sql) {
        readstate::readLookup(this, caption, [this, caption, sql] {
            const RecordSet rs = RecordSet::query(dataConnection(), sql);
            GridModel *m = gridModel(gridList);
            // The column is found by caption because the name filter puts the region before the
            // level.
            m->setCodeNames(m->columnOf(caption), CodeNameLookup::fromRecordSet(rs));
            if (!rs.ok())
                showListFailure(rs.error());
            return rs.ok();
        });
    };
    names(kLevel, QStringLiteral("SELECT CompanyClassID, CompanyClassName FROM CompanyClass"));
    names(kArea, QStringLiteral("SELECT AreaID, AreaName FROM Area ORDER BY AreaFullID"));
}

void frmPersonal::readNames(int column, const QString &name, const QString &sql)
{
    // Same pattern as decorateList, but for a fixed column of the visit grid.
    readstate::readLookup(this, name, [this, column, sql] {
        const RecordSet rs = RecordSet::query(dataConnection(), sql);
        grid->gridModel()->setCodeNames(column, CodeNameLookup::fromRecordSet(rs));
        if (!rs.ok())
            showListFailure(rs.error());
        return rs.ok();
    });
}

void frmPersonal::writeCount()
{
    showCount(lblNo, kCount, gridList, gridModel(gridList)->rowCount());
}

void frmPersonal::setColumnWidths()
{
    const GridModel *m = gridModel(gridList);
    const QList<QPair<QString, int>> widths = {{kCode, 1200}, {kName, 3000}, {kAddress, 3000}};
    // Only columns present in the bound list are sized; the code column is then widened to the
    // larger of 1200 twips and ten zeros plus 12 pixels in the list's font.
    for (const auto &w : widths)
        if (const int c = m->columnOf(w.first); c >= 0)
            gridList->setColumnWidth(c, twips(w.second));
    // A ten-digit code stays readable whatever the font.
    if (const int c = m->columnOf(kCode); c >= 0)
        gridList->setColumnWidth(
            c, qMax(twips(1200), gridList->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 12));
}

void frmPersonal::onActivate()
{
    // Raising the window below activates it again: that activation is this one.
    if (m_activating)
        return;
    // A visit being entered stays as typed, with the list it belongs to.
    if (hasUnsavedEntry()) {
        BringToFront(this);
        return;
    }
    // m_activating stays set until this call returns, so the activation caused by BringToFront
    // below returns early.
    QScopedValueRollback<bool> busy(m_activating, true);
    // Activation always returns to the full list, dropping a name filter, and strSQL keeps that
    // query for Refresh to bind again.
    strSQL = fullListQuery();
    bindList(strSQL);
    writeCount();
    setColumnWidths();
    followCurrentCompany();
    BringToFront(this);
}

void frmPersonal::afterRowChange()
{
    // A move in the company list reloads the visit tab for the new current company.
    followCurrentCompany();
}

void frmPersonal::followCurrentCompany()
{
    // m_company is set first because fillPeople and FillVisit both read it.
    m_company = currentCompanyID();
    txtCompany1->setText(currentCompanyName());
    fillPeople();
    FillVisit();
}

void frmPersonal::fillPeople()
{
    // The company's people name the visits' first column and are the picker's choices; read
    // again, for the company then shown, after a failure.
    readstate::readLookup(this, QStringLiteral("people"), [this] {
        // With no company the lookup is built from an empty record set and counts as read.
        RecordSet rows;
        if (!m_company.isEmpty())
            rows = RecordSet::query(dataConnection(),
                                    QStringLiteral("SELECT PeopleID, PeopleName FROM people WHERE CompanyID = ? ORDER BY PeopleID"),
                                    {m_company});
        grid->gridModel()->setCodeNames(ColPeople, CodeNameLookup::fromRecordSet(rows));
        if (!m_company.isEmpty() && !rows.ok())
            showListFailure(rows.error());
        return m_company.isEmpty() || rows.ok();
    });
}

void frmPersonal::txtSelectCompany_Enter()
{
    // The filter query is not stored in strSQL, so Refresh rebinds the list last set by
    // activation.
    bindList(nameFilterQuery(txtSelectCompany->text()));
    writeCount();
    setColumnWidths();
    followCurrentCompany();
}

void frmPersonal::Command1_Click()
{
    // Changes the dialog makes come back through companyListChanged; the count is rewritten once
    // it returns.
    frmFind::showFor(this, FilterPurpose::CompanyQuery, this);
    writeCount();
}

QTableView *frmPersonal::filterGrid(FilterPurpose purpose)
{
    // Only the company query has a grid to filter; any other purpose gets nullptr.
    return purpose == FilterPurpose::CompanyQuery ? gridList : nullptr;
}

void frmPersonal::companyListChanged(FilterPurpose purpose, const QString &listSql)
{
    // Other purposes and an empty list text are ignored, keeping the list's state.
    if (purpose != FilterPurpose::CompanyQuery || listSql.isEmpty())
        return;
    // The dialog read the rows itself, so the list counts as read again.
    readstate::mark(gridModel(gridList), true);
    decorateList();
    writeCount();
    setColumnWidths();
    // The filter made the first row current; an empty list reports no row change.
    if (m_company != currentCompanyID() || m_company.isEmpty())
        followCurrentCompany();
}

void frmPersonal::Command8_Click()
{
    // Modal: the chart runs until closed and is destroyed on return.
    frmPersonalChart chart(this);
    chart.exec();
}

// ---- commands ----

bool frmPersonal::tabCommand(const QString &key, int tab)
{
    // New, Undo, Save, Delete and Refresh are always consumed here, returning true even when
    // nothing runs on the shown tab.
    if (key == ToolKey::New) {
        // A visit is added only on the visit tab with a company shown.
        if (tab == VisitTab && !txtCompany1->text().isEmpty())
            addVisitRow();
        return true;
    }
    if (key == ToolKey::Undo || key == ToolKey::Save || key == ToolKey::Delete) {
        if (tab != VisitTab)
            return true;
        // Save goes through the grid's commit, which runs the commit hook; Undo cancels the open
        // edit.
        if (key == ToolKey::Undo)
            grid->cancel();
        else if (key == ToolKey::Save)
            grid->commit();
        else
            DeleteVisit();
        return true;
    }
    if (key == ToolKey::Refresh) {
        // A company list that was never read leaves the visits no company to belong to: it is
        // read first, whichever tab is shown.
        if (tab == BrowseTab || !readstate::isRead(gridModel(gridList))) {
            // The current row is kept across the rebind and restored clamped: row 5 with three
            // rows left becomes row 2. Row 0 needs no restore, as the bind makes it current.
            const int row = gridCurrentRow(gridList);
            bindList(strSQL);
            writeCount();
            const int count = gridModel(gridList)->rowCount();
            if (row > 0 && count > 0) {
                // Quiet so the single followCurrentCompany below does the reload.
                QuietRows quiet(this);
                setGridCurrentRow(gridList, qMin(row, count - 1));
            }
            followCurrentCompany();
        } else {
            // With the list read and the visit tab shown, only the visits reload.
            FillVisit();
        }
        setColumnWidths();
        return true;
    }
    // Moves, print (the company list on either tab), help and return: the record loop's own.
    return false;
}

void frmPersonal::keyPressEvent(QKeyEvent *event)
{
    if (HandleOwnFormKey(this, event))
        return;
    RecordWindow::keyPressEvent(event);
}

// ---- visits ----

void frmPersonal::addVisitRow()
{
    // A negative row means the grid refused a new row.
    const int row = grid->addRow();
    if (row < 0)
        return;
    GridModel *m = grid->gridModel();
    // New visits start with the session's fair, operator and login date; the date column is
    // locked, so it keeps this value.
    m->setCell(row, ColFair, gFairID);
    m->setCell(row, ColOperator, gOperatorID);
    m->setCell(row, ColDate, dateText(gLoginDate));
    grid->beginTyping(row);
}

void frmPersonal::visitRowChanged()
{
    // A new row has no stored key, so both fields become empty strings.
    const QStringList key = grid->rowKey(grid->currentRow()).toStringList();
    strOldFairID = key.value(0);
    strOldPeopleID = key.value(1);
}

int frmPersonal::visitRow() const
{
    // The row under edit, which the commit hook checks and saves, not necessarily the current row.
    return grid->activeRow();
}

QString frmPersonal::visitCell(int row, int column) const
{
    return grid->gridModel()->cell(row, column).toString();
}

void frmPersonal::FillVisit()
{
    // The current row is restored after the reload if that index still exists.
    const int remembered = grid->currentRow();
    QVector<QVector<QVariant>> rows;
    QVariantList keys;
    bool read = true;
    if (!m_company.isEmpty()) {
        const RecordSet rs = RecordSet::query(
            dataConnection(),
            QStringLiteral("SELECT PeopleID, FairID, Price, Remark, Operator, OperateDate FROM personal "
                           "WHERE PeopleID IN (SELECT PeopleID FROM people WHERE CompanyID = ?) "
                           "ORDER BY FairID, PeopleID"),
            {m_company});
        // A failed load shows no visits: rows of another company must not stay deletable.
        for (int r = 0; r < rs.count(); ++r) {
            // Codes are trimmed so they compare equal to the trimmed cell values in CheckVisit and
            // SaveVisit.
            const QString people = rs.value(r, 0).toString().trimmed();
            const QString fair = rs.value(r, 1).toString().trimmed();
            rows.append({people, fair, priceText(rs.value(r, 2)), rs.value(r, 3).toString(),
                         rs.value(r, 4).toString().trimmed(), dateText(dateValue(rs.value(r, 5)))});
            // The key is fair then person, while the row's columns are person then fair.
            keys.append(visitKey(fair, people));
        }
        read = rs.ok();
        if (!read)
            showListFailure(rs.error());
    }
    grid->setRows(std::move(rows), keys);
    // The read state is tied to m_company, the company these rows were read for.
    readstate::mark(grid->gridModel(), read, m_company);
    if (remembered >= 0 && remembered < grid->gridModel()->rowCount())
        setGridCurrentRow(grid, remembered);
    // Run directly so the old-key fields match the reloaded rows.
    visitRowChanged();
}

bool frmPersonal::keyTaken(const QString &fair, const QString &people, bool *failed, QSqlError *error)
{
    const RecordSet rs = RecordSet::query(dataConnection(),
                                          QStringLiteral("SELECT FairID FROM personal WHERE FairID = ? AND PeopleID = ?"),
                                          {fair, people});
    if (failed)
        *failed = !rs.ok();
    if (!rs.ok() && error)
        *error = rs.error();
    // True only for a query that worked and found the pair; a failed query gives false with failed
    // set, so callers check failed before taking false as free.
    return rs.ok() && !rs.isEmpty();
}

QString frmPersonal::duplicateText(int row, bool isNew) const
{
    const QString fair = grid->gridModel()->cellText(row, ColFair);
    // A new row gets one wording and an edited row another; both name the fair as the list shows
    // it.
    return (isNew ? QStringLiteral("展会 [") : QStringLiteral("该展会 [")) + fair + QStringLiteral("] 已存在！");
}

void frmPersonal::showDuplicate(int row, bool isNew)
{
    warn(duplicateText(row, isNew), QStringLiteral("错误"));
}

bool frmPersonal::CheckVisit()
{
    // Checks in order: fair, person, price as a number, price length, remark length, then the key;
    // the first failure shows its message and refuses.
    const int row = visitRow();
    if (row < 0)
        return false;
    const QString fair = visitCell(row, ColFair).trimmed();
    const QString people = visitCell(row, ColPeople).trimmed();
    const QString price = visitCell(row, ColPrice);
    if (fair.isEmpty()) {
        warn(QStringLiteral("展会不能为空！"));
        return false;
    }
    if (people.isEmpty()) {
        warn(QStringLiteral("人员不能为空！"));
        return false;
    }
    if (!price.isEmpty()) {
        bool number = false;
        Money::parse(price, &number);
        if (!number) {
            warn(QStringLiteral("价格数据类型，应为数字型！"));
            return false;
        }
    }
    // The length is of the typed text, point and sign included: 1234567.5 has 9 characters and
    // passes, 12345678.5 has 10 and is refused.
    if (price.size() > 9) {
        warn(QStringLiteral("价格 应小于9位数！"));
        return false;
    }
    if (visitCell(row, ColRemark).size() > 100) {
        warn(QStringLiteral("备注 应小于100个字符！"));
        return false;
    }
    const QStringList stored = grid->rowKey(row).toStringList();
    const bool isNew = stored.isEmpty();
    // An unchanged key skips the look-up, since the row would find its own stored visit: stored
    // F1, P1 with F1, P1 typed runs no query.
    if (isNew || stored.value(0) != fair || stored.value(1) != people) {
        bool failed = false;
        QSqlError error;
        if (keyTaken(fair, people, &failed, &error)) {
            showDuplicate(row, isNew);
            return false;
        }
        // A look-up that failed refuses too, so no visit is saved with its key unchecked.
        if (failed) {
            showDbFailure(kFailed, error, kTip);
            return false;
        }
    }
    return true;
}

bool frmPersonal::SaveVisit()
{
    const int row = visitRow();
    if (row < 0)
        return false;
    const QSqlDatabase db = dataConnection();
    const QString fair = visitCell(row, ColFair).trimmed();
    const QString people = visitCell(row, ColPeople).trimmed();
    const QString priceTyped = visitCell(row, ColPrice);
    // An empty price is stored as a default Money value, and the date cell is read back from
    // yyyy-MM-dd text.
    const Money price = priceTyped.isEmpty() ? Money() : Money::parse(priceTyped);
    const QVariantList values = {fair,
                                 people,
                                 price.toVariant(),
                                 visitCell(row, ColRemark),
                                 visitCell(row, ColOperator).trimmed(),
                                 dateParam(db, QDate::fromString(visitCell(row, ColDate), QStringLiteral("yyyy-MM-dd")))};
    // Empty for a new row, else the fair and person last stored, which the UPDATE's WHERE uses.
    const QStringList stored = grid->rowKey(row).toStringList();
    const bool isNew = stored.isEmpty();
    const bool keyChanged = isNew || stored.value(0) != fair || stored.value(1) != people;
    // The visit's fair and person are checked by the step (another workstation may have
    // deleted one since the window read it), and its key read free under the write's lock.
    RecordWrite w(RecordWrite::Kind::Save, db);
    w.setFailureText(kFailed, kTip);
    w.lock({QStringLiteral("personal")});
    // The duplicate check runs again inside the locked write, as another workstation may have
    // stored the pair after CheckVisit.
    if (keyChanged
        && w.exists({QStringLiteral("SELECT 1 FROM personal WHERE FairID = ? AND PeopleID = ?"), {fair, people}}, {}))
        w.refuse(duplicateText(row, isNew), QStringLiteral("错误"));
    if (isNew)
        w.exec({QStringLiteral("INSERT INTO personal (FairID, PeopleID, Price, Remark, Operator, OperateDate) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                values});
    else
        w.exec({QStringLiteral("UPDATE personal SET FairID = ?, PeopleID = ?, Price = ?, Remark = ?, Operator = ?, "
                               "OperateDate = ? WHERE FairID = ? AND PeopleID = ?"),
                values + QVariantList{stored.value(0), stored.value(1)}},
               RecordWrite::Keyed);
    // On failure the row keeps its old key, and the commit is refused.
    if (!w.finish())
        return false;
    // The row now names the stored visit: a further edit updates it.
    grid->setRowKey(row, visitKey(fair, people));
    // The old-key fields follow only when the saved row is also the current one.
    if (row == grid->currentRow()) {
        strOldFairID = fair;
        strOldPeopleID = people;
    }
    return true;
}

void frmPersonal::DeleteVisit()
{
    // Deletion takes the current row, not the row under edit.
    const int row = grid->currentRow();
    if (row < 0)
        return;
    if (!confirmDeletion())
        return;
    const QStringList stored = grid->rowKey(row).toStringList();
    // Only a stored row is deleted; a new row is dropped by the reload below.
    if (!stored.isEmpty()) {
        RecordWrite w(RecordWrite::Kind::Delete);
        w.setFailureText(kFailed, kTip);
        w.exec({QStringLiteral("DELETE FROM personal WHERE FairID = ? AND PeopleID = ?"), {stored.value(0), stored.value(1)}},
               RecordWrite::Keyed);
        // Whatever the delete's outcome, the visits reload from the table, so a row whose delete
        // failed shows again.
        w.finishDelete();
    }
    FillVisit();
}
