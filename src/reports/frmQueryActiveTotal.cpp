/*
 * Builds the fair report window with two tabs: the browse tab holds the saved reports and the
 * conditions, the content tab the result and its export. Choosing a type reads the type's detail
 * and resource user fields into two output grids and the order list. composeReport turns type,
 * fair, ticked columns, order, direction and the two filter strings into a ReportQuery. 预览报表内容
 * runs it, 把本次查询条件存为报表 saves it under the typed name, and moving to a saved row loads and runs
 * that report. m_shown and m_openedName hold the query and name of the shown rows, which export
 * and double-click reuse.
 */
#include "reports/frmQueryActiveTotal.h"
#include "core/WaitCursor.h"
#include "companies/frmFind.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Sql.h"
#include "core/ErrorBox.h"
#include "platform/Dialogs.h"
#include "fairs/GeneratedTables.h"
#include "reports/OutputFieldGrid.h"
#include "reports/ReportExport.h"
#include "reports/frmSelect.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "ui/WindowHelpers.h"
#include "ui/MeasuredHeader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <optional>

using namespace report;

namespace {
const QString kTitle = QStringLiteral("提示");
const QString kFailedReport = QStringLiteral("请在活动定义中选择生成基表！");
const QString kListCaption = QStringLiteral("活动内容清单");
// The light yellow of 清除条件 while a field filter is in force; a style sheet, since some
// styles ignore a button's palette.
const QString kInForce = QStringLiteral("QPushButton { background-color: rgb(255, 255, 128); }");

QLabel *caption(const QString &text, QWidget *parent)
{
    return new QLabel(text, parent);
}
} // namespace

frmQueryActiveTotal::frmQueryActiveTotal(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmQueryActiveTotal"));
    setWindowTitle(QStringLiteral("展会综合报表"));
    openMaximised(this);

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    auto *browse = new QWidget;
    auto *content = new QWidget;
    SSTab1->addTab(browse, QStringLiteral("报表浏览"));
    SSTab1->addTab(content, QStringLiteral("报表内容"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->addWidget(SSTab1);

    // Tab 0: the saved reports on the left, the conditions on the right.
    gridReport = new QTableView(browse);
    useMeasuredHeaders(gridReport);
    gridReport->setObjectName(QStringLiteral("gridReport"));
    gridReport->setProperty("caption", QStringLiteral("报表一览"));
    gridReport->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One saved report is current at a time, and a move to another row opens it.
    gridReport->setSelectionMode(QAbstractItemView::SingleSelection);
    gridReport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridReport->verticalHeader()->setDefaultSectionSize(twips(285));
    gridModel(gridReport);
    TxtRepoName = new QLineEdit(browse);
    TxtRepoName->setObjectName(QStringLiteral("TxtRepoName"));
    // Names typed for a saved report stop at 100 characters.
    TxtRepoName->setMaxLength(100);
    Command2 = new QPushButton(QStringLiteral("删除报表"), browse);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command1 = new QPushButton(QStringLiteral("把本次查询条件存为报表"), browse);
    Command1->setObjectName(QStringLiteral("Command1"));
    cmdOk = new QPushButton(QStringLiteral("预览报表内容"), browse);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));

    auto *left = new QVBoxLayout;
    left->addWidget(caption(QStringLiteral("报表一览"), browse));
    left->addWidget(gridReport, 1);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(caption(QStringLiteral("报表名称"), browse));
    nameRow->addWidget(TxtRepoName, 1);
    left->addLayout(nameRow);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(Command2);
    buttonRow->addWidget(Command1);
    buttonRow->addWidget(cmdOk);
    left->addLayout(buttonRow);

    auto *Frame1 = new QGroupBox(QStringLiteral("查询条件"), browse);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    makeTypeConditions(Frame1, cboFairID, cboActiveClass, cboOrder, optASC, optDESC);
    // gridOut holds the detail fields under alias "a"; gridOut1 below holds the resource fields
    // under alias "b".
    gridOut = new OutputFieldGrid(Frame1);
    gridOut->setObjectName(QStringLiteral("gridOut"));
    gridOut1 = new OutputFieldGrid(Frame1);
    gridOut1->setObjectName(QStringLiteral("gridOut1"));
    cmdSelectCompany = new QPushButton(QStringLiteral("单位筛选条件"), Frame1);
    cmdSelectCompany->setObjectName(QStringLiteral("cmdSelectCompany"));
    cmdClear1 = new QPushButton(QStringLiteral("清除条件"), Frame1);
    cmdClear1->setObjectName(QStringLiteral("cmdClear1"));
    cmdSelect = new QPushButton(QStringLiteral("活动及资源字段筛选条件"), Frame1);
    cmdSelect->setObjectName(QStringLiteral("cmdSelect"));
    cmdClear2 = new QPushButton(QStringLiteral("清除条件"), Frame1);
    cmdClear2->setObjectName(QStringLiteral("cmdClear2"));

    auto *conditions = new QGridLayout(Frame1);
    conditions->addWidget(caption(QStringLiteral("展会代码"), Frame1), 0, 0);
    conditions->addWidget(cboFairID, 0, 1, 1, 3);
    conditions->addWidget(caption(QStringLiteral("活动类型"), Frame1), 1, 0);
    conditions->addWidget(cboActiveClass, 1, 1, 1, 3);
    conditions->addWidget(caption(QStringLiteral("按"), Frame1), 2, 0);
    conditions->addWidget(cboOrder, 2, 1);
    conditions->addWidget(caption(QStringLiteral("排序"), Frame1), 2, 2);
    auto *direction = new QHBoxLayout;
    direction->addWidget(optASC);
    direction->addWidget(optDESC);
    conditions->addLayout(direction, 2, 3);
    conditions->addWidget(caption(QStringLiteral("选择活动输出字段"), Frame1), 3, 0, 1, 2);
    conditions->addWidget(caption(QStringLiteral("选择资源输出字段"), Frame1), 3, 2, 1, 2);
    conditions->addWidget(gridOut, 4, 0, 1, 2);
    conditions->addWidget(gridOut1, 4, 2, 1, 2);
    // Row 4 takes the spare height, so both output grids grow with the window.
    conditions->setRowStretch(4, 1);
    conditions->addWidget(cmdSelectCompany, 5, 0, 1, 2);
    conditions->addWidget(cmdClear1, 5, 2, 1, 2);
    conditions->addWidget(cmdSelect, 6, 0, 1, 2);
    conditions->addWidget(cmdClear2, 6, 2, 1, 2);

    auto *right = new QVBoxLayout;
    right->addWidget(caption(QStringLiteral("输出选择"), browse));
    right->addWidget(Frame1, 1);
    auto *browseLayout = new QHBoxLayout(browse);
    // The saved-report side and the condition side share the width two to three.
    browseLayout->addLayout(left, 2);
    browseLayout->addLayout(right, 3);

    // Tab 1: the result.
    gridListCaption = captionBar(kListCaption, QStringLiteral("gridListCaption"), content);
    gridList = new QTableView(content);
    useMeasuredHeaders(gridList);
    gridList->setObjectName(QStringLiteral("gridList"));
    gridList->setProperty("caption", kListCaption);
    gridList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridList->verticalHeader()->setDefaultSectionSize(twips(285));
    gridModel(gridList);
    chkNoSum = new QCheckBox(QStringLiteral("输出时不带金额小计"), content);
    chkNoSum->setObjectName(QStringLiteral("chkNoSum"));
    // Checked by default, so an export carries no money subtotals unless the user unchecks it;
    // cmdExcel passes the inverse.
    chkNoSum->setChecked(true);
    chkNoSum->setStyleSheet(QStringLiteral("QCheckBox { color: blue; }"));
    cmdExcel = new QPushButton(QStringLiteral("输出到EXCEL"), content);
    cmdExcel->setObjectName(QStringLiteral("cmdExcel"));
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->addWidget(gridListCaption);
    contentLayout->addWidget(gridList, 1);
    auto *exportRow = new QHBoxLayout;
    exportRow->addStretch();
    exportRow->addWidget(chkNoSum);
    exportRow->addWidget(cmdExcel);
    contentLayout->addLayout(exportRow);

    FillFairCombo(cboFairID);
    FillCombo(cboActiveClass, QStringLiteral("SELECT ActiveClassID, ActiveClassName FROM ActiveClass"));
    // No type is chosen at first, and no activated signal fires, so both output grids and the
    // order list stay empty until the user picks one.
    cboActiveClass->setCurrentIndex(-1);
    // The list is bound before currentRowChanged is connected, so binding it opens no report.
    bindReportList();

    // activated fires only on the user's choice, never on the setCurrentIndex above.
    connect(cboActiveClass, &QComboBox::activated, this, &frmQueryActiveTotal::activeClassChosen);
    connect(cmdOk, &QPushButton::clicked, this, &frmQueryActiveTotal::cmdOk_Click);
    connect(Command1, &QPushButton::clicked, this, &frmQueryActiveTotal::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmQueryActiveTotal::Command2_Click);
    connect(cmdSelect, &QPushButton::clicked, this, &frmQueryActiveTotal::cmdSelect_Click);
    connect(cmdSelectCompany, &QPushButton::clicked, this, &frmQueryActiveTotal::cmdSelectCompany_Click);
    connect(cmdClear1, &QPushButton::clicked, this, &frmQueryActiveTotal::cmdClear1_Click);
    connect(cmdClear2, &QPushButton::clicked, this, &frmQueryActiveTotal::cmdClear2_Click);
    connect(cmdExcel, &QPushButton::clicked, this, &frmQueryActiveTotal::cmdExcel_Click);
    // A saved report opens when the user moves to its row; moving between columns runs nothing.
    gridReport->installEventFilter(this);
    connect(gridReport->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // An invalid index comes from the list clearing its current row; the flag marks
                // the row the list makes current on taking the focus.
                if (current.isValid() && !m_listTakingFocus)
                    reopen(current.row());
            });
    // The click before a double-click has opened the row already: it is not run twice.
    connect(gridReport, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        const QString name = gridModel(gridReport)->cell(index.row(), QStringLiteral("报表名称")).toString();
        // A row opened by the click just before and still shown only switches tabs; otherwise it
        // is opened now, and the tab switches only when that succeeds.
        if ((m_openedName == name && !m_shown.isEmpty()) || reopen(index.row()))
            SSTab1->setCurrentIndex(1);
    });

    onMdiActivation(this, [this] { activated(); });
}

bool frmQueryActiveTotal::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == gridReport && event->type() == QEvent::FocusIn && !gridReport->currentIndex().isValid()) {
        // A list without a current row makes its first row current when it takes the focus (the
        // window opening into an empty workspace gives it the focus): no move of the user's, so
        // nothing is reopened and no row is left current.
        const QScopedValueRollback quiet(m_listTakingFocus, true);
        // Cast to QObject because event is public there; virtual dispatch still reaches the table
        // view's own handler.
        static_cast<QObject *>(gridReport)->event(event);
        // Undoes the current row the focus-in just made.
        gridReport->setCurrentIndex(QModelIndex());
        // True keeps the event from being delivered a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmQueryActiveTotal::activated()
{
    BringToFront(this);
    readstate::readAgainUnread(this);
    // The fair goes back to the login fair and the company filter is dropped; the field filter
    // stays.
    setLoginFair();
    // The company filter's 清除条件 loses its highlight along with the filter, as cmdClear1_Click
    // does.
    cmdClear1->setStyleSheet(QString());
    frmFind::clearConditions();
    strCompanyWhere.clear();
}

void frmQueryActiveTotal::setLoginFair()
{
    // A login fair not in the list leaves no row chosen, while the edit text below still shows the
    // login fair's name.
    if (!setComboCode(cboFairID, gFairID))
        cboFairID->setCurrentIndex(-1);
    cboFairID->setEditText(gFairName);
}

QString frmQueryActiveTotal::fairValue() const
{
    // An erased fair text means every fair.
    return cboFairID->currentText().trimmed().isEmpty() ? QString() : comboCode(cboFairID);
}

void frmQueryActiveTotal::bindReportList()
{
    BindGrid(gridReport, saved::listSql());
    // Leaves no report current after each binding; once the list's signal is connected, the
    // invalid index this gives is ignored, so rebinding after a save opens nothing.
    setGridCurrentRow(gridReport, -1);
    // The window has no 刷新: a list that could not be read is read again by activation and by
    // the commands it refuses.
    readstate::setReadAgain(gridModel(gridReport), [this] { bindReportList(); });
}

void frmQueryActiveTotal::activeClassChosen(int index)
{
    // The code is read from the combo; the re-read lambda below passes the current index only to
    // fit this signature.
    Q_UNUSED(index);
    // The result shown answered the question before this type was chosen.
    clearResult();
    const QString type = comboCode(cboActiveClass);
    const QSqlDatabase db = dataConnection();
    QSqlError detailFailure, resourceFailure;
    const QVector<OutputField> detailFields =
        typeFields(db, GeneratedTables::Kind::Detail, type, QStringLiteral("a"), nullptr, &detailFailure);
    const QVector<OutputField> resourceFields =
        typeFields(db, GeneratedTables::Kind::Resource, type, QStringLiteral("b"), nullptr, &resourceFailure);
    // Fields that could not be read offer nothing to run or save, never a report without them:
    // told once, as what kept them, and read again by activation and 刷新列表.
    const bool read = readstate::noteFill(gridOut, detailFailure.isValid() ? detailFailure : resourceFailure, type,
                                          [this] { activeClassChosen(cboActiveClass->currentIndex()); });
    // Kept to head the order list below.
    const QVector<OutputField> detail = read ? detailOutputs() + detailFields : QVector<OutputField>();
    gridOut->setFields(detail);
    gridOut1->setFields(read ? resourceOutputs() + resourceFields : QVector<OutputField>());
    // The order list: the detail rows, then the resource fields; the three fixed resource
    // columns are not offered.
    fillOrderCombo(cboOrder, read ? detail + resourceFields : QVector<OutputField>());
}

ReportQuery frmQueryActiveTotal::composeReport() const
{
    ReportChoices ch;
    ch.typeCode = comboCode(cboActiveClass);
    ch.fairId = fairValue();
    // Detail columns come before resource columns in the report.
    gridOut->appendTicked(ch.columns);
    gridOut1->appendTicked(ch.columns);
    // The order term is the entry's data, checked non-empty by checkChoices.
    ch.orderExpression = cboOrder->currentData().toString();
    ch.descending = optDESC->isChecked();
    ch.activeWhere = strActiveWhere;
    ch.companyWhere = strCompanyWhere;
    const ReportQuery query = ReportQuery::compose(ch);
    // Nothing ticked is no refusal; anything else the builder would not take is said.
    if (query.isEmpty() && !ch.columns.isEmpty())
        msgBox(QStringLiteral("报表不能生成：活动类型、排序对象或输出字段无效！"), kTitle, MsgIcon::Warning);
    return query;
}

bool frmQueryActiveTotal::checkChoices()
{
    if (comboCode(cboActiveClass).isEmpty()) {
        msgBox(QStringLiteral("必须选择一个活动类型"), kTitle, MsgIcon::Warning);
        return false;
    }
    // Refused both with no entry chosen (index -1) and with a chosen entry whose data is empty.
    if (cboOrder->currentIndex() < 0 || cboOrder->currentData().toString().isEmpty()) {
        msgBox(QStringLiteral("必须选择一个排序对象"), kTitle, MsgIcon::Warning);
        return false;
    }
    return true;
}

void frmQueryActiveTotal::clearResult()
{
    gridModel(gridList)->clear();
    // m_shown and m_openedName are dropped with the rows, so neither export nor double-click
    // reuses a result no longer shown.
    m_shown = ReportQuery();
    m_openedName.clear();
}

void frmQueryActiveTotal::showResult(const RecordSet &rs, const ReportQuery &query, const QString &caption)
{
    // The money columns found by expression (a user field may be captioned 单价), 1500 twips.
    showOutputResult(gridList, query.columns(), rs, moneyExpressions(), twips(1500));
    // The property is what cmdExcel reads as the export title, kept equal to the label.
    gridList->setProperty("caption", caption);
    gridListCaption->setText(caption);
    m_shown = query;
}

void frmQueryActiveTotal::cmdOk_Click()
{
    if (!readstate::readAgainBeforeCommand(this))
        return;
    if (!checkChoices())
        return;
    // Emptied before composing, so a refused composition also leaves the grid empty.
    clearResult();
    const ReportQuery query = composeReport();
    if (query.isEmpty())
        return; // nothing ticked, or refused and told
    WaitCursor wait;
    // A report the user asked for: it may take the long bound, not a window's read.
    std::optional<SqlLongWork> longWork(std::in_place, dataConnection());
    const RecordSet rs = RecordSet::query(dataConnection(), query.sql());
    longWork.reset();
    if (!rs.ok()) {
        wait.release();
        // The tables are there but in use, or the server is gone: said so, not taken for
        // tables never generated.
        if (!tellBusyOrLost(rs.error()))
            msgBox(kFailedReport, kTitle, MsgIcon::Warning);
        return;
    }
    // The caption is the typed report name, which may be empty for a preview never saved.
    showResult(rs, query, TxtRepoName->text());
    SSTab1->setCurrentIndex(1);
}

void frmQueryActiveTotal::Command1_Click()
{
    if (!requireShownRead(this))
        return;
    if (!checkChoices())
        return;
    const ReportQuery query = composeReport();
    if (query.isEmpty())
        return;
    // The checks run in order: choices, composition, name, duplicate; only then is the report
    // written.
    const QString name = TxtRepoName->text();
    if (name.isEmpty()) {
        msgBox(QStringLiteral("请输入一个报表名称!"), kTitle, MsgIcon::Warning);
        return;
    }
    const QSqlDatabase db = dataConnection();
    QSqlError error;
    const int found = saved::exists(db, name, &error);
    // exists gives more than 0 for a name already taken, less than 0 when the lookup failed, and 0
    // for a free name.
    if (found > 0) {
        msgBox(QStringLiteral("报表名称有重复，请重新输入！"), kTitle, MsgIcon::Warning);
        return;
    }
    if (found < 0) {
        showDbFailure(QStringLiteral("提交没有取得成功，可能的原因是："), error, kTitle);
        return;
    }
    const SqlResult r = saved::save(db, name, query);
    if (!r.ok) {
        showDbFailure(QStringLiteral("提交没有取得成功，可能的原因是："), r.error, kTitle);
        return;
    }
    // Rebinding shows the new report and leaves no row current.
    bindReportList();
}

void frmQueryActiveTotal::Command2_Click()
{
    // Only the administrator deletes saved reports; anyone else is told so, list or no list.
    const QSqlDatabase db = dataConnection();
    if (!saved::isAdministrator(db, gOperatorID)) {
        msgBox(QStringLiteral("只有管理员权限！"), kTitle, MsgIcon::Warning);
        return;
    }
    GridModel *list = gridModel(gridReport);
    const int row = gridCurrentRow(gridReport);
    // An empty list or no current row deletes nothing, silently.
    if (list->rowCount() == 0 || row < 0)
        return;
    if (!confirmDeletion())
        return;
    const SqlResult r = saved::remove(db, list->cell(row, QStringLiteral("报表名称")).toString());
    if (!r.ok) {
        showDbFailure(QStringLiteral("提交没有取得成功，可能的原因是："), r.error, kTitle);
        return;
    }
    // The list loses the row without running the report of the row that becomes current.
    const QSignalBlocker quiet(gridReport->selectionModel());
    list->removeRowAt(row);
    setGridCurrentRow(gridReport, -1);
}

bool frmQueryActiveTotal::reopen(int row)
{
    GridModel *list = gridModel(gridReport);
    // Rows outside the list open nothing.
    if (row < 0 || row >= list->rowCount())
        return false;
    const QString name = list->cell(row, QStringLiteral("报表名称")).toString();
    const QSqlDatabase db = dataConnection();
    bool found = false;
    QSqlError error;
    const ReportQuery query = saved::load(db, name, &found, &error);
    // Emptied before any outcome, so a report that fails to open leaves no earlier rows on the
    // content tab.
    clearResult();
    if (!found) {
        // No error with nothing found means the name is no longer saved; that case, and any error
        // tellBusyOrLost does not report, gets the general message.
        if (!error.isValid() || !tellBusyOrLost(error))
            msgBox(kFailedReport, kTitle, MsgIcon::Warning);
        return false;
    }
    // The stored statement runs under the stored-report time limit; refused is set apart from an
    // engine failure.
    const StoredReportRun run = runStoredReport(db, query.sql(), storedReportTimeoutMs());
    if (run.refused) {
        msgBox(QStringLiteral("报表查询语句不是单一的SELECT语句，不能打开！"), kTitle, MsgIcon::Warning);
        return false;
    }
    if (!run.ok()) {
        // The engine's own reason (a table changed since the report was saved, the time limit).
        showDbFailure(QStringLiteral("操作没有取得成功，可能的原因是："), run.error, kTitle);
        return false;
    }
    showResult(run.rows, query, name);
    // Set only on success, after showResult, so a double-click on this row just switches tabs.
    m_openedName = name;
    return true;
}

void frmQueryActiveTotal::cmdSelect_Click()
{
    const QString type = comboCode(cboActiveClass);
    if (type.isEmpty()) {
        msgBox(QStringLiteral("请先选择一个活动类型！"), kTitle, MsgIcon::Warning);
        return;
    }
    // The chosen condition is kept and marks 清除条件 as in force.
    frmSelect::showFor(this, type, [this](const QString &condition) { setActiveWhere(condition); });
}

void frmQueryActiveTotal::cmdSelectCompany_Click()
{
    // The company filter, like the field filter, needs a type chosen first.
    if (comboCode(cboActiveClass).isEmpty()) {
        msgBox(QStringLiteral("请先选择一个活动类型！"), kTitle, MsgIcon::Warning);
        return;
    }
    frmFind::showFor(this, FilterPurpose::Report, this);
}

void frmQueryActiveTotal::setCompanyWhere(const QString &condition)
{
    strCompanyWhere = condition;
}

void frmQueryActiveTotal::setActiveWhere(const QString &condition)
{
    strActiveWhere = condition;
    // Lights its 清除条件 so the user sees a field filter is in force.
    cmdClear2->setStyleSheet(kInForce);
}

void frmQueryActiveTotal::cmdClear1_Click()
{
    cmdClear1->setStyleSheet(QString());
    frmFind::clearConditions();
    strCompanyWhere.clear();
}

void frmQueryActiveTotal::cmdClear2_Click()
{
    // Clears the filter dialog's conditions and this window's copy, and unlights the button.
    cmdClear2->setStyleSheet(QString());
    frmSelect::clearConditions();
    strActiveWhere.clear();
}

void frmQueryActiveTotal::cmdExcel_Click()
{
    // Exports the shown report's query under the shown caption, both emptied by clearResult; the
    // last argument asks for subtotals only when 输出时不带金额小计 is unchecked.
    ToExcel(gridList, m_shown, gridList->property("caption").toString(), QString(), !chkNoSum->isChecked());
}
