#include "receipts/frmCharge.h"
#include "activities/Ledger.h"
#include "companies/CompanyWidgets.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/ErrorBox.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "receipts/Receipts.h"
#include "ui/CodeNameDelegate.h"
#include "ui/EditableGrid.h"
#include "ui/FieldBinding.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "ui/ParentRows.h"
#include "ui/ReadParts.h"
#include "ui/WindowHelpers.h"
#include "ui/MeasuredHeader.h"

#include <QAbstractItemView>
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
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <utility>

namespace {

const QString kTable = QStringLiteral("Receive");
const QString kTip = QStringLiteral("提示");

enum DetailColumn { ColId, ColActivity, ColShould, ColOwed, ColMinus, ColFact, ColRemark };

// The list of the login fair's receipts; the captions are the dictionary's, which the binding
// finds the cells by.
const QString kListColumns = QStringLiteral(
    "a.ReceiveID AS \"收款单号\", a.CompanyID AS \"单位\", a.ReceiveDate AS \"收款日期\", a.Operator AS \"操作人\", "
    "a.Checker AS \"审核人\", a.FairID AS \"展会代码\", a.CheckMark AS \"审核标记\", a.VoucherID AS \"会计凭证号\", "
    "a.InvoiceID AS \"发票号\", a.InvoiceDate AS \"发票日期\", a.RelationBill AS \"相关单据号\", a.Remark AS \"备注\"");

// The login fair's receipts from `from` (whose receipts are "a") that meet `where`, in number
// order.
SqlStatement fairList(const QString &from = QStringLiteral("Receive a"), const SqlStatement &where = {})
{
    ListQuery q;
    q.select = kListColumns;
    q.from = from;
    q.where = sqlAnd(where, {QStringLiteral("a.FairID = ?"), {gFairID}});
    q.orderBy = QStringLiteral("a.ReceiveID");
    return q.statement();
}

const QString kAudited = QStringLiteral("该单据已审核，不能修改！");

void warn(const QString &text, const QString &title = kTip)
{
    msgBox(text, title, MsgIcon::Warning);
}

QString moneyCell(const QVariant &v)
{
    if (v.isNull())
        return {};
    bool ok = false;
    const Money m = Money::fromVariant(v, &ok);
    return ok ? m.plainText() : v.toString().trimmed();
}

void report(const Receipts::Problem &p)
{
    switch (p.kind) {
    case Receipts::Problem::Refused:
        warn(p.text, p.title);
        break;
    case Receipts::Problem::Failed:
        showDbFailure(Receipts::kFailedPrefix, p.error, p.title);
        break;
    case Receipts::Problem::Stale:
        warn(RecordWindow::kStaleRecordText);
        break;
    case Receipts::Problem::Silent:
        break;
    }
}

// Enter in a control runs an action instead of moving on.
class EnterFilter : public QObject
{
public:
    EnterFilter(QObject *parent, std::function<void()> onEnter) : QObject(parent), m_onEnter(std::move(onEnter)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(event);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                m_onEnter();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onEnter;
};

} // namespace

frmCharge::frmCharge(QWidget *parent) : RecordWindow(parent)
{
    setObjectName(QStringLiteral("frmCharge"));
    setWindowTitle(QStringLiteral("收费管理"));
    setErrorPlace(QStringLiteral("number"), QStringLiteral("141"));
    setErrorPlace(QStringLiteral("detail"), QStringLiteral("142"));
    QTabWidget *tabs =
        createToolbarAndTabs(standardToolButtons(true), {QStringLiteral("收款单"), QStringLiteral("收款单明细")});
    buildReceiptTab(tabs->widget(0));
    buildDetailTab(tabs->widget(1));
    // Key preview stays off: Enter in the name filter and the company combo searches, and the
    // line grid keeps its own keys; the window's key handler acts while it has the focus itself.
    resize(twips(11880), twips(8595));
    openMaximised(this);

    cboCompanyID->setEnabled(false);
    if (gFairID.isEmpty()) {
        warn(QStringLiteral("请登录到一个展会！ "));
        setToolbarEnabled(toolbar(), false);
        gridDetail->setReadOnly(true);
        return;
    }
    FillCombo(cboOperator, QStringLiteral("SELECT operatorid, operatorname FROM operator ORDER BY operatorid"));
    FillCombo(cboChecker, QStringLiteral("SELECT operatorid, operatorname FROM operator ORDER BY operatorid"));
    cboOperator->setCurrentIndex(-1);
    cboChecker->setCurrentIndex(-1);
    if (m_binding->InitFieldInfo(kTable).isEmpty()) {
        gridDetail->setReadOnly(true);
        return;
    }
    txtFairID->setText(gFairID);
    reloadList();
}

frmCharge::~frmCharge() = default;

void frmCharge::buildReceiptTab(QWidget *tab)
{
    auto *layout = new QVBoxLayout(tab);
    auto *top = new QHBoxLayout;
    txtCompany = new QLineEdit(tab);
    txtCompany->setObjectName(QStringLiteral("txtCompany"));
    txtCompany->setMaxLength(100);
    TextShould = lockedBox(QStringLiteral("TextShould"), tab, true);
    TextHaven = lockedBox(QStringLiteral("TextHaven"), tab, true);
    top->addWidget(new QLabel(QStringLiteral("单位名称"), tab));
    top->addWidget(txtCompany, 2);
    top->addWidget(new QLabel(QStringLiteral("应收金额"), tab));
    top->addWidget(TextShould, 1);
    top->addWidget(new QLabel(QStringLiteral("已收金额"), tab));
    top->addWidget(TextHaven, 1);
    layout->addLayout(top);
    txtCompany->installEventFilter(new EnterFilter(txtCompany, [this] { filterByName(); }));

    gridList = new QTableView(tab);
    useMeasuredHeaders(gridList);
    gridList->setObjectName(QStringLiteral("gridList"));
    gridList->setProperty("caption", QStringLiteral("收款单"));
    gridList->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridList->setSelectionMode(QAbstractItemView::SingleSelection);
    gridList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(gridList, 1);
    setListGrid(gridList);

    auto *frame = new QGroupBox(QStringLiteral("编辑区"), tab);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto line = [frame](const QString &name) {
        auto *e = new QLineEdit(frame);
        e->setObjectName(name);
        return e;
    };
    auto combo = [frame](const QString &name) {
        auto *c = new QComboBox(frame);
        c->setObjectName(name);
        return c;
    };
    txtReceiveID = lockedBox(QStringLiteral("txtReceiveID"), frame);
    // The company's name shown, its code the value. Enter looks among the companies with an
    // amount receivable at any fair.
    cboCompanyID = new CompanyCombo(frame);
    cboCompanyID->setObjectName(QStringLiteral("cboCompanyID"));
    cboCompanyID->setNameCondition([](const QString &text) {
        return sqlAnd({QStringLiteral("CompanyID IN (SELECT substr(CompanyActiveID, 1, 10) FROM companyactive "
                                      "WHERE ShouldReceive > 0)")},
                      containsText(QStringLiteral("CompanyName"), text, true));
    });
    cboCompanyID->setMinimumWidth(twips(3600));
    txtReceiveValue = lockedBox(QStringLiteral("txtReceiveValue"), frame, true);
    datReceiveDate = new NullableDateEdit(frame);
    datReceiveDate->setObjectName(QStringLiteral("datReceiveDate"));
    cboOperator = combo(QStringLiteral("cboOperator"));
    cboChecker = combo(QStringLiteral("cboChecker"));
    chkCheckMark = new QCheckBox(QStringLiteral("审核标记"), frame);
    chkCheckMark->setObjectName(QStringLiteral("chkCheckMark"));
    QLineEdit *voucher = line(QStringLiteral("txtVoucherID"));
    QLineEdit *invoice = line(QStringLiteral("txtInvoiceID"));
    datInvoiceDate = new NullableDateEdit(frame);
    datInvoiceDate->setObjectName(QStringLiteral("datInvoiceDate"));
    QLineEdit *relation = line(QStringLiteral("txtRelationBill"));
    QLineEdit *remark = line(QStringLiteral("txtRemark"));
    txtFairID = line(QStringLiteral("txtFairID"));
    txtFairID->hide();

    auto *g = new QGridLayout(frame);
    addLabelled(g, QStringLiteral("收款单号"), txtReceiveID, 0, 0);
    addLabelled(g, QStringLiteral("单位代码"), cboCompanyID, 0, 2, 3);
    addLabelled(g, QStringLiteral("收款金额"), txtReceiveValue, 1, 0);
    addLabelled(g, QStringLiteral("收款日期"), datReceiveDate, 1, 2);
    addLabelled(g, QStringLiteral("操作人"), cboOperator, 1, 4);
    addLabelled(g, QStringLiteral("审核人"), cboChecker, 2, 0);
    g->addWidget(chkCheckMark, 2, 3);
    addLabelled(g, QStringLiteral("会计凭证号"), voucher, 2, 4);
    addLabelled(g, QStringLiteral("发票号"), invoice, 3, 0);
    addLabelled(g, QStringLiteral("发票日期"), datInvoiceDate, 3, 2);
    addLabelled(g, QStringLiteral("相关单据号"), relation, 3, 4);
    addLabelled(g, QStringLiteral("备注"), remark, 4, 0, 5);
    g->addWidget(txtFairID, 5, 0);
    layout->addWidget(frame);

    m_binding = std::make_unique<RecordBinding>(this, gridList);
    m_binding->setControls({bindAs(txtReceiveID, kKindText), bindAs(cboCompanyID, kKindText),
                            bindAs(datReceiveDate, kKindDate), bindAs(cboOperator, kKindText),
                            bindAs(cboChecker, kKindText), bindAs(txtFairID, kKindText), bindAs(chkCheckMark, kKindCheck),
                            bindAs(voucher, kKindText), bindAs(invoice, kKindText), bindAs(datInvoiceDate, kKindDate),
                            bindAs(relation, kKindText), bindAs(remark, kKindText)});

    connect(cboCompanyID, &QComboBox::currentTextChanged, this, [this] {
        if (!m_quietCombo)
            companyTextChanged();
    });
    connect(cboCompanyID, qOverload<int>(&QComboBox::activated), this, [this](int index) { chooseCompany(index); });
    cboCompanyID->installEventFilter(this);
    dropListOnFocus(cboCompanyID);
    cboCompanyID->lineEdit()->installEventFilter(this);
    cboOperator->installEventFilter(this);
    cboChecker->installEventFilter(this);
}

void frmCharge::buildDetailTab(QWidget *tab)
{
    auto *layout = new QVBoxLayout(tab);
    auto *top = new QHBoxLayout;
    TextCompany = lockedBox(QStringLiteral("TextCompany"), tab);
    TextBillNo = lockedBox(QStringLiteral("TextBillNo"), tab);
    txtSum = lockedBox(QStringLiteral("txtSum"), tab, true);
    top->addWidget(new QLabel(QStringLiteral("单位名称"), tab));
    top->addWidget(TextCompany, 3);
    top->addWidget(new QLabel(QStringLiteral("收款单号"), tab));
    top->addWidget(TextBillNo, 2);
    top->addWidget(new QLabel(QStringLiteral("金额合计"), tab));
    top->addWidget(txtSum, 1);
    layout->addLayout(top);

    gridDetail = new EditableGrid(tab);
    gridDetail->setObjectName(QStringLiteral("gridDetail"));
    gridDetail->setProperty("caption", QStringLiteral("收款单明细"));
    gridDetail->setColumns({QStringLiteral("明细号"), QStringLiteral("活动"), QStringLiteral("销售金额"),
                            QStringLiteral("欠收金额"), QStringLiteral("减应收"), QStringLiteral("实收金额"),
                            QStringLiteral("备注")});
    GridModel *m = gridDetail->gridModel();
    m->setColumnKind(ColShould, ColumnKind::Money);
    m->setColumnKind(ColMinus, ColumnKind::Money);
    m->setColumnKind(ColFact, ColumnKind::Money);
    gridDetail->setColumnLocked(ColId);
    gridDetail->setColumnLocked(ColShould);
    gridDetail->setColumnLocked(ColOwed);
    dropCompanyActive = new CodeNameDelegate(gridDetail);
    dropCompanyActive->setObjectName(QStringLiteral("dropCompanyActive"));
    gridDetail->setCodeNameColumn(ColActivity, dropCompanyActive);
    const int widths[] = {1680, 1725, 1605, 1814, 1560, 1575, 2100};
    for (int c = 0; c < 7; ++c)
        gridDetail->setColumnWidth(c, twips(widths[c]));
    layout->addWidget(gridDetail, 1);

    gridDetail->setCommitHook([this](int, bool) { return SaveDetail(); });
    gridDetail->setAfterCommitHook([this](int row, bool) { afterLineCommit(row); });
    gridDetail->setTextChangeHook([this](int row, int column, const QString &text) { copyFactReceive(row, column, text); });
    connect(m, &GridModel::cellEdited, this, [this](int row, int column) {
        if (column == ColActivity)
            activityChosen(row);
    });
    connect(gridDetail->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &cur) {
        if (cur.isValid() && cur.row() != gridDetail->pendingNewRow())
            sCurDetailID = gridDetail->rowKey(cur.row()).toString();
    });
}

// ---------------------------------------------------------------------------------------------
// Activation, keys, the toolbar.

void frmCharge::onActivate()
{
    // The first activation follows the load, which has just read the list. An activation in
    // the middle of a new receipt or of an open line keeps what was typed. Otherwise the list
    // is read again and shows its first receipt, so that receipts saved elsewhere meanwhile
    // appear in order.
    const bool fresh = std::exchange(m_justLoaded, false);
    if (fresh || gFairID.isEmpty() || hasUnsavedEntry())
        return;
    reloadList();
}

void frmCharge::keyPressEvent(QKeyEvent *event)
{
    if (HandleOwnFormKey(this, event))
        return;
    RecordWindow::keyPressEvent(event);
}

bool frmCharge::eventFilter(QObject *watched, QEvent *event)
{
    QComboBox *combo = nullptr;
    if (watched == cboCompanyID || watched == cboCompanyID->lineEdit())
        combo = cboCompanyID;
    else if (watched == cboOperator || watched == cboChecker)
        combo = static_cast<QComboBox *>(watched);
    if (combo && combo->isEnabled() && combo->isVisible()) {
        // The operator combos open on a mouse press (the company combo drops its list on the focus).
        if (event->type() == QEvent::MouseButtonPress && combo != cboCompanyID) {
            combo->showPopup();
            return true;
        }
    }
    return RecordWindow::eventFilter(watched, event);
}

bool frmCharge::tabCommand(const QString &key, int tab)
{
    if (key == ToolKey::MoveFirst || key == ToolKey::MovePrevious || key == ToolKey::MoveNext || key == ToolKey::MoveLast
        || key == ToolKey::Print || key == ToolKey::Help || key == ToolKey::Return)
        return false; // the same on both tabs
    if (tab == 0) {
        if (key == ToolKey::Save) {
            if (check() && store())
                setAdding(false);
            cboCompanyID->setEnabled(false);
            return true;
        }
        if (key == ToolKey::Delete) {
            deleteOnReceiptTab();
            return true;
        }
        if (key == ToolKey::Undo) {
            if (gridModel(gridList)->rowCount() == 0)
                return true;
            cboCompanyID->setEnabled(false);
            rowChanged();
            return true;
        }
        return false; // new, refresh: the record loop
    }
    if (key == ToolKey::New) {
        gridDetail->beginTyping(gridDetail->addRow());
    } else if (key == ToolKey::Save) {
        gridDetail->commit();
    } else if (key == ToolKey::Undo) {
        gridDetail->cancel();
        FillDetail();
        cboCompanyID->setEnabled(false);
    } else if (key == ToolKey::Delete) {
        DeleteDetail();
        cboCompanyID->setEnabled(false);
    } else if (key == ToolKey::Refresh) {
        // The lines belong to the receipt the list shows: when a part of the window was left
        // not read (the list, its names, the receipt's boxes), the receipt is read again with them.
        if (refreshFindsUnread())
            onRefresh();
        else
            FillDetail();
        cboCompanyID->setEnabled(false);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The receipt list and the current receipt.

void frmCharge::loadCompanyNames()
{
    // The names of the companies that have receipts at the fair: a list of every company would
    // cost the opening of the window on a large contact base.
    const RecordSet companies = RecordSet::query(
        dataConnection(),
        QStringLiteral("SELECT DISTINCT c.CompanyID, c.CompanyName FROM Company c JOIN Receive r ON r.CompanyID = c.CompanyID "
                       "WHERE r.FairID = ?"),
        {gFairID});
    const RecordSet operators = RecordSet::query(dataConnection(), QStringLiteral("SELECT operatorid, operatorname FROM operator"));
    m_companyNames = CodeNameLookup::fromRecordSet(companies);
    m_operatorNames = CodeNameLookup::fromRecordSet(operators);
    // The list then shows codes for the names, and the failure is told: read again by 刷新
    // with the list.
    readstate::noteFill(gridList, !companies.ok() ? companies.error() : !operators.ok() ? operators.error() : QSqlError());
}

bool frmCharge::bindList(const SqlStatement &query)
{
    loadCompanyNames();
    {
        QuietRows quiet(this);
        if (!BindGrid(gridList, query.sql, query.params))
            return false;
    }
    GridModel *m = gridModel(gridList);
    m->setColumnKind(QStringLiteral("收款日期"), ColumnKind::Date);
    m->setColumnKind(QStringLiteral("发票日期"), ColumnKind::Date);
    m->setCodeNames(m->columnOf(QStringLiteral("单位")), m_companyNames);
    m->setCodeNames(m->columnOf(QStringLiteral("操作人")), m_operatorNames);
    m->setCodeNames(m->columnOf(QStringLiteral("审核人")), m_operatorNames);
    m_binding->markCheckColumns();
    return true;
}

void frmCharge::reloadList()
{
    if (!bindList(fairList()))
        return;
    moveToRow(gridModel(gridList)->rowCount() > 0 ? 0 : -1);
    if (gridModel(gridList)->rowCount() == 0)
        afterRowChange();
}

void frmCharge::filterByName()
{
    if (gFairID.isEmpty())
        return;
    const SqlStatement name = containsText(QStringLiteral("b.CompanyName"), txtCompany->text(), true);
    if (!bindList(fairList(QStringLiteral("Receive a LEFT JOIN Company b ON a.CompanyID = b.CompanyID"),
                           name.isEmpty() ? SqlStatement(QStringLiteral("b.CompanyName IS NOT NULL")) : name)))
        return;
    moveToRow(gridModel(gridList)->rowCount() > 0 ? 0 : -1);
    if (gridModel(gridList)->rowCount() == 0)
        afterRowChange();
    setAdding(false);
}

QString frmCharge::receiptId() const
{
    return txtReceiveID->text().trimmed();
}

bool frmCharge::listRowMarked() const
{
    const int row = gridCurrentRow(gridList);
    if (row < 0)
        return false;
    GridModel *m = gridModel(gridList);
    return flagValue(m->cell(row, QStringLiteral("审核标记")));
}

void frmCharge::afterRowChange()
{
    ++m_quietCombo;
    m_binding->DisplayFromGrid();
    const int row = gridCurrentRow(gridList);
    GridModel *m = gridModel(gridList);
    if (row < 0) {
        m_binding->ClearControls();
        txtFairID->setText(gFairID);
    }
    fillActivities();
    FillDetail();
    const QString company = row >= 0 ? m->cell(row, QStringLiteral("单位")).toString().trimmed() : QString();
    const QString name = row >= 0 ? m->cellText(row, QStringLiteral("单位")) : QString();
    refillCompanyCombo(company, name);
    cboCompanyID->setEnabled(false);
    --m_quietCombo;
    companyTextChanged();
}

void frmCharge::refillCompanyCombo(const QString &companyId, const QString &name)
{
    ++m_quietCombo;
    // A stored receipt shows its own company, read through its key (the box takes no input
    // then: a search by its name would scan every company for each receipt passed).
    if (companyId.isEmpty() || !cboCompanyID->showCompany(companyId, name)) {
        cboCompanyID->forget();
        cboCompanyID->setCurrentIndex(-1);
        cboCompanyID->setEditText(QString());
    }
    --m_quietCombo;
}

void frmCharge::companyTextChanged()
{
    // A new receipt's number is its company's: with no company chosen (typed over, or none
    // found) none of another company's stays.
    if (isAdding() && cboCompanyID->shownCode().isEmpty())
        txtReceiveID->clear();
    TextCompany->setText(cboCompanyID->currentText());
    TextBillNo->setText(txtReceiveID->text());
    DisplayTextShould();
}

bool frmCharge::onNew()
{
    ++m_quietCombo;
    cboCompanyID->setEnabled(true);
    // The list first offers the companies with an amount receivable at the login fair.
    cboCompanyID->narrow({QStringLiteral("CompanyID IN (SELECT substr(CompanyActiveID, 1, 10) FROM companyactive "
                                         "WHERE ShouldReceive > 0 AND substr(FairCompanyID, 11, 4) = ?)"),
                          {gFairID}});
    m_binding->ClearControls();
    cboCompanyID->setCurrentIndex(-1);
    cboCompanyID->setEditText(QString());
    txtFairID->setText(gFairID);
    if (!setComboCode(cboOperator, gOperatorID))
        cboOperator->setCurrentIndex(-1);
    txtReceiveValue->clear();
    txtSum->clear();
    datReceiveDate->setValue(Clock::today());
    datInvoiceDate->setValue(Clock::today());
    // The lines tab shows the new receipt's lines: none yet.
    FillDetail();
    --m_quietCombo;
    companyTextChanged();
    cboCompanyID->setFocus();
    return true;
}

void frmCharge::chooseCompany(int index)
{
    if (index < 0 || !isAdding())
        return;
    const QString company = cboCompanyID->itemData(index).toString();
    const Receipts::Number n = Receipts::nextReceiptNumber(dataConnection(), company, gFairID);
    if (n.status == Receipts::Number::Failed) {
        txtReceiveID->clear();
        showStepError(QStringLiteral("number"), sqlErrorNumber(n.error), sqlErrorText(n.error));
    } else if (n.status == Receipts::Number::Full) {
        txtReceiveID->clear();
        warn(Receipts::kFull);
    } else {
        txtReceiveID->setText(n.id);
    }
    fillActivities();
    companyTextChanged();
}

bool frmCharge::check()
{
    if (isAdding()) {
        // The company is an item of the box: a name typed over the one chosen, without Enter,
        // names none and is told as Enter tells it, never handed to the save as a code. A name
        // typed whole that the list holds is that company, made the box's choice.
        const QString company = comboCode(cboCompanyID);
        if (company.isEmpty() && !cboCompanyID->currentText().trimmed().isEmpty()) {
            warn(QStringLiteral("没有此单位！"));
            return false;
        }
        if (!company.isEmpty() && cboCompanyID->shownCode() != company) {
            ++m_quietCombo;
            cboCompanyID->setCurrentIndex(cboCompanyID->findData(company));
            --m_quietCombo;
        }
        // The number is taken again from the receipts stored now: another workstation may
        // have taken the one proposed.
        txtReceiveID->clear();
        if (!company.isEmpty()) {
            const Receipts::Number n = Receipts::nextReceiptNumber(dataConnection(), company, gFairID);
            if (n.status == Receipts::Number::Failed) {
                showStepError(QStringLiteral("number"), sqlErrorNumber(n.error), sqlErrorText(n.error));
                return false;
            }
            if (n.status == Receipts::Number::Full) {
                warn(Receipts::kFull);
                return false;
            }
            txtReceiveID->setText(n.id);
            TextBillNo->setText(n.id);
        }
    } else if (gridCurrentRow(gridList) < 0) {
        return false;
    }
    if (!m_binding->CheckControls(kTable, isAdding()))
        return false;
    // The mark as stored counts too (the receipt may have been audited at another workstation
    // since the list was read): the save reads it under its lock.
    if (!isAdding() && listRowMarked() && !gIsDirector) {
        warn(kAudited);
        return false;
    }
    return true;
}

bool frmCharge::store()
{
    const bool adding = isAdding();
    SqlStatement statement = adding ? m_binding->MakeInsertSQL(kTable) : m_binding->MakeUpdateSQL(kTable);
    if (statement.isEmpty())
        return false;
    // The codes the receipt stores (company, fair, operator, checker) are checked by the step.
    RecordWrite w(RecordWrite::Kind::Save);
    w.lock({kTable});
    if (adding) {
        // The number shown is a proposal: another workstation may have stored a receipt of the
        // company under it.
        const QString company = comboCode(cboCompanyID);
        const QString number = w.proposeKey(
            {kTable},
            [&](const QSqlDatabase &db, QSqlError *error) {
                const Receipts::Number n = Receipts::nextReceiptNumber(db, company, gFairID);
                *error = n.error;
                return n.status == Receipts::Number::Ok ? n.id : QString();
            },
            Receipts::kFull);
        if (w.ok() && number != txtReceiveID->text()) {
            txtReceiveID->setText(number);
            TextBillNo->setText(number);
            statement = m_binding->MakeInsertSQL(kTable);
        }
    }
    if (!adding) {
        // Read under the lock: an audit saved at another workstation meanwhile is not undone
        // by an edit of one who may not change an audited receipt.
        const QString id = gridModel(gridList)->cellText(gridCurrentRow(gridList), QStringLiteral("收款单号"));
        const RecordSet stored = w.read({QStringLiteral("SELECT CheckMark FROM Receive WHERE ReceiveID = ?"), {id}});
        if (w.ok() && !stored.isEmpty() && flagValue(stored.value(0, 0)) && !gIsDirector)
            w.refuse(kAudited, kTip);
    }
    w.exec(statement, adding ? RecordWrite::Any : RecordWrite::Keyed);
    if (!w.finish())
        return false;
    GridModel *m = gridModel(gridList);
    if (adding) {
        const QString company = comboCode(cboCompanyID);
        if (m_companyNames && !m_companyNames->contains(company)) {
            loadCompanyNames();
            m->setCodeNames(m->columnOf(QStringLiteral("单位")), m_companyNames);
        }
        appendListRow();
    }
    m_binding->UpdateGridRow();
    if (adding) {
        setAdding(false);
        rowChanged();
    }
    return true;
}

void frmCharge::SaveRecord()
{
    if (currentTab() == 0)
        runCommand(ToolKey::Save);
}

void frmCharge::deleteOnReceiptTab()
{
    if (listRowMarked()) {
        warn(QStringLiteral("该单据已审核，不能删除！"));
        return;
    }
    if (isAdding() || gridCurrentRow(gridList) < 0)
        return;
    DeleteRecord();
    cboCompanyID->setEnabled(false);
}

void frmCharge::DeleteRecord()
{
    const int row = gridCurrentRow(gridList);
    if (row < 0)
        return;
    GridModel *m = gridModel(gridList);
    const QString id = m->cellText(row, QStringLiteral("收款单号"));
    // The stored mark is read by the delete itself, under the receipt's lock.
    if (chkCheckMark->isChecked()) {
        warn(Receipts::kLockedDelete);
        return;
    }
    // The lines as stored count, not only those shown.
    if (gridDetail->gridModel()->rowCount() > 0 || Receipts::hasLines(dataConnection(), id)) {
        warn(Receipts::kHasLines);
        return;
    }
    if (!confirmDeletion())
        return;
    if (const auto problem = Receipts::removeReceipt(dataConnection(), id)) {
        report(*problem);
        return;
    }
    if (removeListRow(row) == 0)
        afterRowChange();
}

void frmCharge::onRefresh()
{
    const int row = gridCurrentRow(gridList);
    if (!bindList(fairList()))
        return;
    const int count = gridModel(gridList)->rowCount();
    moveToRow(count == 0 ? -1 : qBound(0, row, count - 1));
    if (count == 0)
        afterRowChange();
    setAdding(false);
    cboCompanyID->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Lines.

void frmCharge::fillActivities()
{
    // The activities of the receipt's own company and fair, from its number: the company combo
    // may show another company while its list is searched.
    const QString key = receiptId().left(14);
    const RecordSet rs = RecordSet::query(
        dataConnection(),
        QStringLiteral("SELECT a.CompanyActiveID, b.ActiveClassName FROM companyactive a LEFT JOIN ActiveClass b "
                       "ON a.ActiveClassID = b.ActiveClassID WHERE a.FairCompanyID = ? ORDER BY a.CompanyActiveID"),
        {key.size() == 14 ? key : QStringLiteral("-")});
    gridDetail->gridModel()->setCodeNames(ColActivity, CodeNameLookup::fromRecordSet(rs));
    readstate::noteFill(dropCompanyActive, rs.ok() ? QSqlError() : rs.error(), key);
}

void frmCharge::FillDetail()
{
    const int before = gridDetail->currentRow();
    const QString id = receiptId();
    QVector<QVector<QVariant>> rows;
    QVariantList keys;
    QSqlError failure;
    if (!id.isEmpty()) {
        const RecordSet rs = RecordSet::query(
            dataConnection(),
            QStringLiteral("SELECT a.ReceiveDetailID, a.CompanyActiveID, b.ShouldReceive, ") + Ledger::owedExpression(QStringLiteral("b"))
                + QStringLiteral(", a.MinusShould, a.FactReceive, a.Remark FROM receivedetail a LEFT JOIN companyactive b "
                                 "ON a.CompanyActiveID = b.CompanyActiveID WHERE a.ReceiveID = ? ORDER BY a.ReceiveDetailID"),
            {id});
        if (!rs.ok())
            failure = rs.error();
        for (const auto &r : rs.rows()) {
            const QString lineId = r.value(0).toString().trimmed();
            rows.append({lineId, r.value(1).toString().trimmed(), moneyCell(r.value(2)), moneyCell(r.value(3)),
                         moneyCell(r.value(4)), moneyCell(r.value(5)), r.value(6).toString().trimmed()});
            keys.append(lineId);
        }
    }
    gridDetail->setRows(std::move(rows), keys);
    // Lines that could not be read are none: the grid is empty and not read for this receipt.
    readstate::noteFill(gridDetail, failure, id);
    const int count = gridDetail->gridModel()->rowCount();
    if (count > 0)
        setGridCurrentRow(gridDetail, qBound(0, before, count - 1));
    sCurDetailID = count > 0 ? gridDetail->rowKey(gridDetail->currentRow()).toString() : QString();
    showReceiptAmount();
}

void frmCharge::showReceiptAmount()
{
    const QString id = receiptId();
    QString text;
    bool ok = true;
    QSqlError failure;
    if (!id.isEmpty()) {
        const Money amount = Receipts::receiptAmount(dataConnection(), id, &ok, &failure);
        if (ok)
            text = amount.format();
    }
    txtReceiveValue->setText(text);
    txtSum->setText(text);
    // An amount that is no number is read, and shows nothing.
    readstate::noteFill(txtSum, failure, id);
}

void frmCharge::activityChosen(int row)
{
    GridModel *m = gridDetail->gridModel();
    const QString key = m->cell(row, ColActivity).toString().trimmed();
    if (key.isEmpty())
        return;
    const QSqlDatabase db = dataConnection();
    const Receipts::Number n = Receipts::nextLineNumber(db, key);
    if (n.status == Receipts::Number::Failed) {
        showStepError(QStringLiteral("detail"), sqlErrorNumber(n.error), sqlErrorText(n.error));
        return;
    }
    if (n.status == Receipts::Number::Full) {
        gridDetail->setCell(row, ColId, QString());
        warn(Receipts::kFull);
        return;
    }
    const Ledger::Balance b = Ledger::balance(db, key);
    gridDetail->setCell(row, ColShould, b.shouldReceive.plainText());
    gridDetail->setCell(row, ColOwed, b.owed().plainText());
    gridDetail->setCell(row, ColId, n.id);
}

void frmCharge::copyFactReceive(int row, int column, const QString &text)
{
    if (column == ColFact)
        gridDetail->setCell(row, ColMinus, text);
}

Receipts::Line frmCharge::lineOfRow(int row) const
{
    const GridModel *m = gridDetail->gridModel();
    return {m->cellText(row, ColId).trimmed(), m->cell(row, ColActivity).toString().trimmed(),
            m->cell(row, ColMinus).toString(), m->cell(row, ColFact).toString(), m->cell(row, ColRemark).toString()};
}

bool frmCharge::headerSaved() const
{
    if (!isAdding() && gridCurrentRow(gridList) >= 0)
        return true;
    warn(Receipts::kSaveHeaderFirst);
    return false;
}

bool frmCharge::CheckDetail()
{
    const int row = gridDetail->activeRow();
    if (row < 0)
        return true;
    if (!headerSaved())
        return false;
    const Receipts::Line line = lineOfRow(row);
    const bool isNew = row == gridDetail->pendingNewRow();
    if (const auto problem = Receipts::check(dataConnection(), receiptId(), line, isNew ? QString() : sCurDetailID)) {
        report(*problem);
        return false;
    }
    return true;
}

bool frmCharge::SaveDetail()
{
    const int row = gridDetail->activeRow();
    if (row < 0)
        return true;
    // A receipt the list holds is stored: one missing now was deleted elsewhere, and the
    // line's save says so.
    if (!headerSaved())
        return false;
    GridModel *m = gridDetail->gridModel();
    const Receipts::Line line = lineOfRow(row);
    const bool isNew = row == gridDetail->pendingNewRow();
    const QString stored = isNew ? QString() : gridDetail->rowKey(row).toString();
    QString id;
    if (const auto problem = Receipts::save(dataConnection(), receiptId(), line, stored, chkCheckMark->isChecked(), &id)) {
        report(*problem);
        return false;
    }
    // The number the line was stored under (another workstation may have taken the one shown).
    if (id != line.id)
        gridDetail->setCell(row, ColId, id);
    // The grid shows what was stored: empty amounts are 0.
    bool ok = false;
    m->setCell(row, ColMinus, Receipts::amountOf(line.minus, &ok).plainText());
    m->setCell(row, ColFact, Receipts::amountOf(line.fact, &ok).plainText());
    sCurDetailID = id;
    gridDetail->setRowKey(row, id);
    showReceiptAmount();
    return true;
}

void frmCharge::afterLineCommit(int row)
{
    GridModel *m = gridDetail->gridModel();
    const QString id = m->cellText(row, ColId).trimmed();
    const Ledger::Balance b = Ledger::balance(dataConnection(), id.left(16));
    if (b.ok)
        m->setCell(row, ColOwed, b.owed().plainText());
    sCurDetailID = id;
    DisplayTextShould();
}

void frmCharge::DeleteDetail()
{
    const int row = gridDetail->currentRow();
    if (row >= 0 && row == gridDetail->pendingNewRow()) {
        // A row never stored: there is nothing to delete, only the typing to drop.
        gridDetail->cancel();
        return;
    }
    const QString id = receiptId();
    // The stored mark is read by the delete itself, under the receipt's lock.
    if (chkCheckMark->isChecked()) {
        warn(Receipts::kLockedDelete);
        return;
    }
    if (!confirmDeletion(QStringLiteral("真的要删除该记录？")))
        return;
    if (row >= 0) {
        if (const auto problem = Receipts::removeLine(dataConnection(), id, gridDetail->rowKey(row).toString(),
                                                      chkCheckMark->isChecked())) {
            report(*problem);
            // A line already gone leaves the grid once the user has been told.
            if (problem->kind != Receipts::Problem::Stale)
                return;
        }
    }
    FillDetail();
    DisplayTextShould();
}

void frmCharge::DisplayTextShould()
{
    const QString key = receiptId().left(14);
    if (key.size() < 14) {
        TextShould->clear();
        TextHaven->setText(Money().format());
        readstate::mark(TextShould, true);
        return;
    }
    const Receipts::CompanyTotals t = Receipts::companyTotals(dataConnection(), key);
    // Totals not read are none: those shown were another company's.
    readstate::noteFill(TextShould, t.error, key);
    if (!t.ok) {
        TextShould->clear();
        TextHaven->clear();
        return;
    }
    TextShould->setText(t.hasActivities ? t.should.format() : QString());
    TextHaven->setText(t.taken.format());
}
