#include "activities/frmCompanyActive.h"
#include "core/WaitCursor.h"
#include "activities/DetailQueries.h"
#include "activities/Ledger.h"
#include "activities/documents/BoothCommand.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/ErrorBox.h"
#include "core/Lookups.h"
#include "core/Sql.h"
#include "fairs/GeneratedTables.h"
#include "platform/Dialogs.h"
#include "ui/ReadParts.h"
#include "ui/GridCellDelegate.h"
#include "ui/CodeNameDelegate.h"
#include "ui/EditableGrid.h"
#include "ui/ExcelOutput.h"
#include "ui/MeasuredHeader.h"
#include "ui/FieldBinding.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "ui/ParentRows.h"
#include "ui/RecordWrite.h"
#include "ui/Toolbar.h"
#include "ui/WindowHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <QTabWidget>
#include <QToolBar>
#include <QTableView>
#include <QVBoxLayout>

using GeneratedTables::Kind;

namespace {

const QString kTip = QStringLiteral("提示");

// The participant picker: every company is read when the first editor opens.
// The name of a company of the participant list (or of the picker); empty for one not in it.
QString listedCompanyName(const EditableGrid *grid, const QString &code)
{
    const auto names = grid->gridModel()->codeNames(1);
    return names && names->contains(code) ? names->nameOf(code) : QString();
}
const QString kFailed = QStringLiteral("操作没有取得成功，可能的原因是：");
const QString kDeleteFailed = QStringLiteral("操作没能取得成功，可能的原因是：");
const QString kNoFair = QStringLiteral("请登录到一个展会！ ");

enum DetailColumn { ColKey = 0, ColResource = 1, ColName = 2, ColAmount = 3, ColPrice = 4, ColVolume = 5 };

void warn(const QString &text, const QString &title = kTip)
{
    msgBox(text, title, MsgIcon::Warning);
}

// A label, named as its neighbours look it up, then a locked box after it in the row.
QLineEdit *addLockedBox(QHBoxLayout *row, QWidget *parent, const char *labelName, const QString &label,
                        const QString &boxName, int stretch)
{
    auto *l = new QLabel(label, parent);
    l->setObjectName(QLatin1String(labelName));
    QLineEdit *box = lockedBox(boxName, parent);
    row->addWidget(l);
    row->addWidget(box, stretch);
    return box;
}

QPushButton *button(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// The resource name column shows its text in green.
class GreenTextDelegate : public GridCellDelegate
{
public:
    using GridCellDelegate::GridCellDelegate;
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        GridCellDelegate::initStyleOption(option, index);
        option->palette.setColor(QPalette::Text, QColor(0, 255, 0));
    }
};

// A locked box's text. An unchanged text is left alone: setting it lays the text out again, and
// most boxes keep theirs from one participant to the next.
void showText(QLineEdit *box, const QString &text)
{
    if (box->text() != text)
        box->setText(text);
}

// A cell value as the detail grid shows it.
QString cellText(const QVariant &v, bool money)
{
    if (v.isNull())
        return {};
    if (money) {
        bool ok = false;
        const Money m = Money::fromVariant(v, &ok);
        return ok ? m.plainText() : v.toString().trimmed();
    }
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) {
        const QDate d = dateValue(v);
        return d == QDate(1900, 1, 1) ? QString() : dateText(d);
    }
    return v.toString().trimmed();
}

} // namespace

UpDownArrows::UpDownArrows(QWidget *parent) : QSpinBox(parent)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setRange(0, 0);
    setReadOnly(false);
    setFixedWidth(24);
}

void UpDownArrows::stepBy(int steps)
{
    if (steps > 0)
        emit upClicked();
    else if (steps < 0)
        emit downClicked();
}

frmCompanyActive::frmCompanyActive(QWidget *parent) : RecordWindow(parent)
{
    // The lists the tabs read while they are built: the hourglass from the start.
    WaitCursor wait;
    setObjectName(QStringLiteral("frmCompanyActive"));
    setWindowTitle(QStringLiteral("单位活动管理"));
    QTabWidget *tabs = createToolbarAndTabs(
        standardToolButtons(true), {QStringLiteral("参展单位"), QStringLiteral("单位活动"), QStringLiteral("活动明细")});
    buildParticipantTab(tabs->widget(0));
    m_activityPage = tabs->widget(1);
    auto *activityLayout = new QVBoxLayout(m_activityPage);
    activityLayout->setContentsMargins(0, 0, 0, 0);
    buildDetailTab(tabs->widget(2));
    connect(tabs, &QTabWidget::currentChanged, this, [this](int tab) {
        // The lines belong to the activity shown: the detail tab needs the activity tab too.
        if (tab == 1 || tab == 2)
            makeActivityTab();
        if (tab != 2)
            return;
        lines();
        if (m_detailStale)
            fillDetailOf(m_detailActivity);
        else if (m_resourcesStale)
            fillResources();
    });
    setErrorPlace(QStringLiteral("volume"), QStringLiteral("009"));
    setErrorPlace(QStringLiteral("check"), QStringLiteral("010"));
    setErrorPlace(QStringLiteral("down"), QStringLiteral("014"));
    setErrorPlace(QStringLiteral("up"), QStringLiteral("015"));
    openMaximised(this);

    wait.release();
    if (gFairID.isEmpty()) {
        warn(kNoFair);
        setToolbarEnabled(toolbar(), false);
        // Without a fair nothing may be stored: the grids take no edits either.
        gridList->setReadOnly(true);
        m_linesReadOnly = true;
    }
}

void frmCompanyActive::buildParticipantTab(QWidget *tab)
{
    auto *layout = new QVBoxLayout(tab);
    auto *filter = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("选择单位"), tab);
    label->setObjectName(QStringLiteral("Label16"));
    txtSelectCompany = new QLineEdit(tab);
    txtSelectCompany->setObjectName(QStringLiteral("txtSelectCompany"));
    filter->addWidget(label);
    filter->addWidget(txtSelectCompany, 1);
    layout->addLayout(filter);
    connect(txtSelectCompany, &QLineEdit::returnPressed, this, [this] { filterByName(); });

    gridList = new EditableGrid(tab);
    gridList->setObjectName(QStringLiteral("gridList"));
    gridList->setProperty("caption", QStringLiteral("参展单位清单"));
    gridList->setColumns({QStringLiteral("参展单位代码"), QStringLiteral("参展单位")});
    gridList->gridModel()->setColumnLocked(0);
    // The grid shows and prints the participants' names, read with them; the picker lists
    // every company, read when it first opens, so that the window opens as fast on a million
    // companies as on a thousand.
    dropCompany = new CodeNameDelegate(gridList);
    dropCompany->setBeforeEdit([this] { readEveryCompany(); });
    dropCompany->setObjectName(QStringLiteral("dropCompany"));
    gridList->setCodeNameColumn(1, dropCompany);
    gridList->setColumnWidth(0, twips(2000));
    gridList->setColumnWidth(1, twips(5000));
    layout->addWidget(gridList, 1);
    setListGrid(gridList);
    gridList->setCommitHook([this](int, bool) { return CheckList() && SaveList(); });
    // 保存 on a new row with no company (nothing picked, or a name that names none) says so.
    gridList->setProperty(kSaveChecksNewRow, true);
    // Picking a company gives the row its participation key at once.
    connect(gridList->gridModel(), &GridModel::cellEdited, this, [this](int row, int column) {
        if (column != 1)
            return;
        const QString company = gridList->gridModel()->cell(row, 1).toString();
        gridList->gridModel()->setCell(row, 0, company.isEmpty() ? QString() : company + gFairID);
    });

    auto *buttons = new QHBoxLayout;
    cmdConfirm = button(QStringLiteral("cmdConfirm"), QStringLiteral("参展确认通知"), tab);
    cmdCard = button(QStringLiteral("cmdCard"), QStringLiteral("参展商胸卡"), tab);
    Command1 = button(QStringLiteral("Command1"), QStringLiteral("制会刊"), tab);
    cmdCharge = button(QStringLiteral("cmdCharge"), QStringLiteral("催款通知单"), tab);
    for (QPushButton *b : {cmdConfirm, cmdCard, Command1, cmdCharge})
        buttons->addWidget(b);
    buttons->addStretch(1);
    ProgressBar1 = new QProgressBar(tab);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setVisible(false);
    buttons->addWidget(ProgressBar1);
    // The documents are made for the participants listed: refused while a list is not read.
    onShownCommand(cmdConfirm, this, [this] { cmdConfirm_Click(); });
    onShownCommand(cmdCard, this, [this] { cmdCard_Click(); });
    onShownCommand(Command1, this, [this] { Command1_Click(); });
    onShownCommand(cmdCharge, this, [this] { cmdCharge_Click(); });
    layout->addLayout(buttons);
}

void frmCompanyActive::buildActivityTab(QWidget *tab)
{
    auto *layout = new QVBoxLayout(tab);
    auto *top = new QHBoxLayout;
    txtCompany = addLockedBox(top, tab, "Label13", QStringLiteral("单位"), QStringLiteral("txtCompany"), 2);
    txtSum = addLockedBox(top, tab, "Label17", QStringLiteral("金额合计"), QStringLiteral("txtSum"), 1);
    txtSum->setAlignment(Qt::AlignRight);
    layout->addLayout(top);

    auto *body = new QHBoxLayout;
    gridActive = new QTableView(tab);
    gridActive->setObjectName(QStringLiteral("gridActive"));
    useMeasuredHeaders(gridActive);
    gridActive->setProperty("caption", QStringLiteral("单位活动清单"));
    gridActive->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridActive->setSelectionMode(QAbstractItemView::SingleSelection);
    gridActive->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridModel(gridActive);
    connect(gridActive->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { activityRowChanged(); });
    body->addWidget(gridActive, 3);

    Frame1 = new QGroupBox(QStringLiteral("编辑区"), tab);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto *form = new QFormLayout(Frame1);
    txtCompanyActiveID = lockedBox(QStringLiteral("txtCompanyActiveID"), Frame1);
    cboActiveClassID = new QComboBox(Frame1);
    cboActiveClassID->setObjectName(QStringLiteral("cboActiveClassID"));
    // The activity types and the operators are each read once: the box's choices, and the names
    // the activity list shows for their codes.
    // One not read is read again by 刷新, activation and the next change of participant, the
    // list's names with it.
    const auto fillCodeNames = [this](QComboBox *box, const QString &sql, std::shared_ptr<const CodeNameLookup> *names,
                                      int column) {
        const auto fill = [this, box, sql, names, column] {
            const RecordSet rs = RecordSet::query(dataConnection(), sql);
            FillCombo(box, rs);
            *names = CodeNameLookup::fromRecordSet(rs);
            if (m_activityColumnsSet)
                gridModel(gridActive)->setCodeNames(column, *names);
            // Read again, the box shows the stored activity's choice again: the refill left none.
            GridModel *const m = gridModel(gridActive);
            const int row = gridCurrentRow(gridActive);
            if (rs.ok() && !bIsAddNew && row >= 0 && column < m->columnCount()) {
                showStoredCode(box, m->cell(row, column).toString().trimmed());
                if (box == cboActiveClassID)
                    showText(txtActiveClass, box->currentIndex() >= 0 ? box->currentText() : QString());
            }
        };
        fill();
        readstate::setReadAgain(box, fill);
    };
    fillCodeNames(cboActiveClassID,
                  QStringLiteral("SELECT ActiveClassID, ActiveClassName FROM ActiveClass ORDER BY ActiveClassID"),
                  &m_activeClassNames, 1);
    cboActiveClassID->setCurrentIndex(-1);
    cboActiveClassID->setEnabled(false);
    dropListOnFocus(cboActiveClassID);
    connect(cboActiveClassID, &QComboBox::activated, this, [this] {
        if (bIsAddNew)
            txtCompanyActiveID->setText(participationKey() + comboCode(cboActiveClassID));
    });
    txtVolume = lockedBox(QStringLiteral("txtVolume"), Frame1);
    txtShouldReceive = new QLineEdit(Frame1);
    txtShouldReceive->setObjectName(QStringLiteral("txtShouldReceive"));
    txtShouldReceive->setMaxLength(9);
    txtDiscount = lockedBox(QStringLiteral("txtDiscount"), Frame1);
    txtAlreadyReceive = lockedBox(QStringLiteral("txtAlreadyReceive"), Frame1);
    txtNotReceive = lockedBox(QStringLiteral("txtNotReceive"), Frame1);
    cboPeopleID = new QComboBox(Frame1);
    cboPeopleID->setObjectName(QStringLiteral("cboPeopleID"));
    // Filled with the current participant's people at each change of participant: every person
    // of the database is not read for it.
    datConfirm = new NullableDateEdit(Frame1);
    datConfirm->setObjectName(QStringLiteral("datConfirm"));
    cboOperator = new QComboBox(Frame1);
    cboOperator->setObjectName(QStringLiteral("cboOperator"));
    fillCodeNames(cboOperator, QStringLiteral("SELECT OperatorID, OperatorName FROM Operator ORDER BY OperatorID"),
                  &m_operatorNames, 9);
    datOperate = new NullableDateEdit(Frame1);
    datOperate->setObjectName(QStringLiteral("datOperate"));
    chkIsCharge = new QCheckBox(QStringLiteral("是否收费"), Frame1);
    chkIsCharge->setObjectName(QStringLiteral("chkIsCharge"));
    txtRemark = new QPlainTextEdit(Frame1);
    txtRemark->setObjectName(QStringLiteral("txtRemark"));
    txtRemark->setMaximumHeight(80);
    // At most 100 characters, as the column holds.
    connect(txtRemark, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = txtRemark->toPlainText();
        if (t.size() > 100) {
            txtRemark->setPlainText(t.left(100));
            txtRemark->moveCursor(QTextCursor::End);
        }
    });
    form->addRow(QStringLiteral("单位活动代码"), txtCompanyActiveID);
    form->addRow(QStringLiteral("参加活动"), cboActiveClassID);
    form->addRow(QStringLiteral("金额合计"), txtVolume);
    form->addRow(QStringLiteral("应收账款"), txtShouldReceive);
    form->addRow(QStringLiteral("销售折扣"), txtDiscount);
    form->addRow(QStringLiteral("已收账款"), txtAlreadyReceive);
    form->addRow(QStringLiteral("欠收金额"), txtNotReceive);
    form->addRow(QStringLiteral("确认人"), cboPeopleID);
    form->addRow(QStringLiteral("确认时间"), datConfirm);
    form->addRow(QStringLiteral("操作人"), cboOperator);
    form->addRow(QStringLiteral("操作时间"), datOperate);
    form->addRow(QString(), chkIsCharge);
    form->addRow(QStringLiteral("备注"), txtRemark);
    body->addWidget(Frame1, 2);
    layout->addLayout(body, 1);
}

void frmCompanyActive::makeActivityTab()
{
    if (activityTabMade())
        return;
    // Its pickers are read as it is made.
    WaitCursor wait;
    auto *content = new QWidget;
    buildActivityTab(content);
    m_activityPage->layout()->addWidget(content);
    if (m_activityPage->isVisible())
        content->show();
    // What the participant shown has, as a change of participant fills it.
    fillActivityTab(sCurCompanyID.isEmpty() ? QString() : listedCompanyName(gridList, sCurCompanyID));
}

void frmCompanyActive::fillActivityTab(const QString &companyName)
{
    readstate::readAgainUnread(this);
    // The participant's people first: the activity shown next picks its confirmer from them.
    fillPeopleLists(false);
    FillActive();
    showText(txtCompany, companyName);
}

void frmCompanyActive::buildDetailTab(QWidget *tab)
{
    auto *layout = new QVBoxLayout(tab);
    auto *top = new QHBoxLayout;
    txtCompany1 = addLockedBox(top, tab, "Label14", QStringLiteral("单位"), QStringLiteral("txtCompany1"), 2);
    txtActiveClass = addLockedBox(top, tab, "Label15", QStringLiteral("活动"), QStringLiteral("txtActiveClass"), 1);
    UpDown1 = new UpDownArrows(tab);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    connect(UpDown1, &UpDownArrows::downClicked, this, [this] { moveActivity(1); });
    connect(UpDown1, &UpDownArrows::upClicked, this, [this] { moveActivity(-1); });
    CmdCad = button(QStringLiteral("CmdCad"), QStringLiteral("查看展位布置图"), tab);
    top->addWidget(UpDown1);
    top->addStretch(1);
    top->addWidget(CmdCad);
    onShownCommand(CmdCad, this, [this] { CmdCad_Click(); });
    layout->addLayout(top);

    m_detailPage = tab;
    // The pickers' rows are kept from the start (the people follow the participant); they belong
    // to the window, so that they outlive the grid that opens them, made after them.
    dropResource = new GridDropDown(this);
    dropResource->setObjectName(QStringLiteral("dropResource"));
    dropResource->setColumns(DetailQueries::resourceCaptions());
    dropPerson = new GridDropDown(this);
    dropPerson->setObjectName(QStringLiteral("dropPerson"));
    dropPerson->setColumns({QStringLiteral("选择人员")});
}

EditableGrid *frmCompanyActive::lines()
{
    if (gridDetail)
        return gridDetail;
    // Made when first needed (the tab shown, or a line command): it is the costliest control of
    // the window to make, and a user who only keeps the participants never needs it. It takes
    // its place after the tab's other controls, in the layout and in the focus order.
    gridDetail = new EditableGrid(m_detailPage);
    gridDetail->setObjectName(QStringLiteral("gridDetail"));
    gridDetail->setProperty("caption", QStringLiteral("活动明细清单"));
    gridDetail->setColumns(DetailQueries::detailCaptions());
    static_cast<QBoxLayout *>(m_detailPage->layout())->addWidget(gridDetail, 1);
    setTabOrder(CmdCad, gridDetail);
    if (m_linesReadOnly)
        gridDetail->setReadOnly(true);
    gridDetail->setItemDelegateForColumn(ColName, new GreenTextDelegate(gridDetail));
    gridDetail->setDropDownColumn(ColResource, dropResource);
    // A new line's key is proposed; the user's typing starts with its resource.
    gridDetail->setTypingStartColumn(ColResource);

    gridDetail->setCommitHook([this](int, bool) { return CheckDetail() && SaveDetail(); });
    gridDetail->setAfterCommitHook([this](int row, bool) {
        sCurDetailID = gridDetail->gridModel()->cellText(row, ColKey);
        gridDetail->setRowKey(row, sCurDetailID);
    });
    gridDetail->setTextChangeHook([this](int row, int column, const QString &text) { recomputeVolume(row, column, text, false); });
    connect(gridDetail->gridModel(), &GridModel::cellEdited, this, [this](int row, int column) {
        if (column != ColVolume)
            recomputeVolume(row, column, gridDetail->gridModel()->cellText(row, column), true);
    });
    gridDetail->setItemChosenHook([this](int row, int column, const QStringList &chosen) {
        if (column != ColResource)
            return;
        GridModel *m = gridDetail->gridModel();
        m->setCell(row, ColPrice, chosen.value(5));
        m->setCell(row, ColName, chosen.value(1));
        recomputeVolume(row, ColPrice, chosen.value(5), false);
    });
    connect(gridDetail->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { detailRowChanged(); });
    if (m_detailPage->isVisible())
        gridDetail->show();
    return gridDetail;
}

// ---------------------------------------------------------------------------------------------
// Frame: activation, keys, the toolbar dispatcher.

void frmCompanyActive::onActivate()
{
    // A participant or line still open in its grid stays as typed. A new activity is left as a
    // whole: the list read again shows the participant's stored activity.
    if (hasUnsavedEntry())
        return;
    refreshOn(0);
    if (activityTabMade())
        cboActiveClassID->setEnabled(false);
}

void frmCompanyActive::keyPressEvent(QKeyEvent *event)
{
    if (HandleOwnFormKey(this, event))
        return;
    RecordWindow::keyPressEvent(event);
}

void frmCompanyActive::beforeCommand(const QString &key)
{
    if (activityTabMade())
        cboActiveClassID->setEnabled(key == ToolKey::New && currentTab() == 1);
}

bool frmCompanyActive::tabCommand(const QString &key, int tab)
{
    const bool moves = key == ToolKey::MoveFirst || key == ToolKey::MovePrevious || key == ToolKey::MoveNext
                       || key == ToolKey::MoveLast;
    if (moves) {
        onMove(key);
        return true;
    }
    if (key == ToolKey::Print || key == ToolKey::Help || key == ToolKey::Return)
        return false; // the same on every tab: the base's participant list, help, close
    if (key == ToolKey::New) {
        if (gFairID.isEmpty())
            return true;
        if (tab == 0) {
            gridList->beginTyping(gridList->addRow());
        } else if (tab == 1) {
            ClearActive();
            bIsAddNew = true;
            chkIsCharge->setChecked(true);
            txtShouldReceive->setText(QStringLiteral("0"));
            datConfirm->setValue(QDate::currentDate());
            datOperate->setValue(QDate::currentDate());
            cboActiveClassID->setFocus(Qt::OtherFocusReason);
        } else {
            newDetailRow();
        }
    } else if (key == ToolKey::Undo) {
        if (tab == 0) {
            gridList->cancel();
        } else if (tab == 1) {
            bIsAddNew = false;
            if (gridModel(gridActive)->rowCount() > 0)
                DisplayActive();
        } else {
            lines()->cancel();
        }
    } else if (key == ToolKey::Save) {
        if (tab == 0) {
            gridList->commit();
        } else if (tab == 1) {
            SaveActive();
        } else if (lines()->commit()) {
            FillDetail();
        }
    } else if (key == ToolKey::Delete) {
        if (tab == 0) {
            DeleteList();
        } else if (tab == 1) {
            if (!bIsAddNew) {
                DeleteActive();
                FillActive();
            }
        } else {
            DeleteDetail();
        }
    } else if (key == ToolKey::Refresh) {
        refreshOn(tab);
    }
    return true;
}

void frmCompanyActive::refreshOn(int tab)
{
    const int linesFills = m_linesFills;
    // The tab's own rows are read again, and with them whatever a failed read left unread on the
    // other tabs: the participants (a new list refills the activity tab for the participant
    // shown), the participant's activities, people and figures, the activity's lines.
    if (tab == 0 || !readstate::isRead(gridList->gridModel()))
        FillList();
    else if (activityTabMade() && (tab == 1 || !readstate::unread(m_activityPage).isEmpty()))
        fillActivityTab(sCurCompanyID.isEmpty() ? QString() : listedCompanyName(gridList, sCurCompanyID));
    if (m_linesFills == linesFills && (tab == 2 || linesNeedReading()))
        FillDetail();
}

bool frmCompanyActive::linesNeedReading() const
{
    if (!gridDetail)
        return false;
    const GridModel *const m = gridDetail->gridModel();
    return !readstate::isRead(m) || readstate::keyOf(m) != currentActivity().key;
}

bool frmCompanyActive::refuseWithoutFair()
{
    if (!gFairID.isEmpty())
        return false;
    warn(kNoFair);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Participants.

QString frmCompanyActive::storedCompany() const
{
    const int row = gridList->currentRow();
    if (row < 0 || row == gridList->pendingNewRow())
        return {};
    return gridList->rowKey(row).toString();
}

QString frmCompanyActive::participationKey() const
{
    const QString company = storedCompany();
    return company.isEmpty() ? QString() : company + gFairID;
}

void frmCompanyActive::fillParticipants(const QString &sql, const QVariantList &params)
{
    const int before = gridList->currentRow();
    WaitCursor wait;
    const RecordSet rs = RecordSet::query(dataConnection(), sql, params);
    // The participants shown stay after a failure, with the activity shown for the current one;
    // the list counts as not read until a read of it works.
    if (!rs.ok()) {
        wait.release();
        readstate::noteFill(gridList->gridModel(), rs.error());
        return;
    }
    // The names the list shows: every company once the picker has read them, else the
    // participants' own.
    std::shared_ptr<const CodeNameLookup> names = m_everyCompany;
    if (!names && rs.count() > 0) {
        const RecordSet named = RecordSet::query(
            dataConnection(),
            QStringLiteral("SELECT trim(c.CompanyID), c.CompanyName FROM Company c WHERE c.CompanyID IN "
                           "(SELECT f.CompanyID FROM faircompany f WHERE f.FairID = ?)"),
            {gFairID});
        if (!named.ok()) {
            wait.release();
            readstate::noteFill(gridList->gridModel(), named.error());
            return;
        }
        names = CodeNameLookup::fromRecordSet(named);
    }
    readstate::mark(gridList->gridModel(), true);
    {
        ++m_busy;
        gridList->gridModel()->setCodeNames(1, names);
        gridList->setStoredRows(rs.store(), 1);
        const int count = gridList->gridModel()->rowCount();
        setGridCurrentRow(gridList, count == 0 ? -1 : qBound(0, before, count - 1));
        --m_busy;
    }
    participantRowChanged();
}

void frmCompanyActive::readEveryCompany()
{
    if (m_everyCompany)
        return;
    // Not read: told, and the picker offers the participants' companies until the next try.
    m_everyCompany = CodeNameLookup::read(
        {QStringLiteral("SELECT CompanyID, CompanyName FROM Company ORDER BY CompanyName, CompanyID")});
    if (m_everyCompany)
        gridList->gridModel()->setCodeNames(1, m_everyCompany);
}

void frmCompanyActive::FillList()
{
    if (gFairID.isEmpty()) {
        fillParticipants(QStringLiteral("SELECT trim(FairCompanyID), trim(CompanyID) FROM faircompany WHERE 1 = 0"), {});
        return;
    }
    fillParticipants(QStringLiteral("SELECT trim(FairCompanyID), trim(CompanyID) FROM faircompany WHERE FairID = ? ORDER BY FairCompanyID"),
                     {gFairID});
}

void frmCompanyActive::filterByName()
{
    if (gFairID.isEmpty())
        return;
    // The typed % and _ stay wildcards; only the escape character itself is escaped.
    QString pattern = txtSelectCompany->text();
    pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    fillParticipants(QStringLiteral("SELECT trim(a.FairCompanyID), trim(a.CompanyID) FROM faircompany a LEFT JOIN Company b "
                                    "ON a.CompanyID = b.CompanyID WHERE lower(b.CompanyName) LIKE '%' || lower(?) || '%' "
                                    "ESCAPE '\\' AND a.FairID = ? ORDER BY a.CompanyID"),
                     {pattern, gFairID});
}

void frmCompanyActive::afterRowChange()
{
    if (!m_busy)
        participantRowChanged();
}

void frmCompanyActive::participantRowChanged()
{
    ++m_busy;
    const int row = gridList->currentRow();
    const QString company = row < 0 ? QString() : gridList->gridModel()->cell(row, 1).toString();
    sCurCompanyID = company;
    --m_busy;
    const QString name = company.isEmpty() ? QString() : listedCompanyName(gridList, company);
    showText(txtCompany1, name);
    // The activity tab, once made, follows the participant; until then it is filled as it is made.
    if (activityTabMade())
        fillActivityTab(name);
}

void frmCompanyActive::fillPeopleLists(bool showActivity)
{
    const QSqlDatabase db = dataConnection();
    cboPeopleID->clear();
    const RecordSet people = RecordSet::query(
        db, QStringLiteral("SELECT PeopleID, PeopleName FROM people WHERE CompanyID = ? ORDER BY PeopleID"), {sCurCompanyID});
    if (!people.ok())
        showErrorBox(people.error(), QStringLiteral("016"));
    readstate::mark(cboPeopleID, people.ok(), sCurCompanyID);
    QVector<QStringList> names;
    for (int r = 0; r < people.count(); ++r) {
        cboPeopleID->addItem(people.value(r, 1).toString(), people.value(r, 0).toString());
        names.append({people.value(r, 1).toString()});
    }
    cboPeopleID->setCurrentIndex(-1);
    dropPerson->setRows(std::move(names));
    // The activity on show keeps its confirmer through the refill.
    const int row = gridCurrentRow(gridActive);
    if (showActivity && row >= 0 && !bIsAddNew)
        showConfirmer(gridModel(gridActive), row);
}

void frmCompanyActive::showConfirmer(GridModel *m, int row)
{
    // A confirmer who is not (or no longer) one of the participant's people still shows, so
    // that saving the activity keeps him rather than blanking him out.
    const QString code = m->cell(row, QStringLiteral("确认人")).toString().trimmed();
    const QString name = m->cellText(row, QStringLiteral("确认人"));
    showStoredCode(cboPeopleID, code, name == code ? QString() : name);
}

bool frmCompanyActive::CheckList()
{
    if (refuseWithoutFair())
        return false;
    const int row = gridList->activeRow();
    if (row < 0)
        return true;
    GridModel *m = gridList->gridModel();
    const QString company = m->cellText(row, 1);
    const QString key = m->cellText(row, 0);
    if (m->cell(row, 1).toString().isEmpty()) {
        warn(QStringLiteral("参展单位不能为空！"));
        return false;
    }
    if (key.isEmpty()) {
        warn(QStringLiteral("参展单位代码不能为空"));
        return false;
    }
    const QString code = m->cell(row, 1).toString();
    const auto known = [m, &code] {
        const auto companies = m->codeNames(1);
        return companies && companies->contains(code);
    };
    // A company the names read so far lack (the list holds the participants' own until the
    // picker has opened) is looked for among all of them.
    if (key != gFairID && !known())
        readEveryCompany();
    if (key == gFairID || !known()) {
        warn(QStringLiteral("没有此单位！"));
        return false;
    }
    // The checks against other stored rows follow in SaveList, under the write's lock.
    Q_UNUSED(company)
    return true;
}

bool frmCompanyActive::SaveList()
{
    if (refuseWithoutFair())
        return false;
    const int row = gridList->activeRow();
    if (row < 0)
        return true;
    GridModel *m = gridList->gridModel();
    const QString company = m->cell(row, 1).toString();
    const QString key = company + gFairID;
    const bool isNew = row == gridList->pendingNewRow();
    const QString previous = gridList->rowKey(row).toString();
    // The checks that read other rows run under the write's lock, so no activity can be added
    // to the participation, nor the company entered twice, between them and the write. The
    // activities, lines and receipts of a participation keep its key: a participant with
    // activities keeps its company.
    RecordWrite w(RecordWrite::Kind::Save);
    w.setFailureText(kFailed, kTip);
    // The fair and the company are checked by the step: another workstation may have deleted
    // either since the window read them.
    w.lock({QStringLiteral("faircompany"), QStringLiteral("companyactive")});
    if (!isNew && company != previous
        && w.exists({QStringLiteral("SELECT 1 FROM companyactive WHERE FairCompanyID = ? LIMIT 1"), {previous + gFairID}},
                    {QStringLiteral("companyactive")}))
        w.refuse(QStringLiteral("该单位参加了活动，不能修改！"), kTip);
    if ((isNew || company != previous)
        && w.exists({QStringLiteral("SELECT 1 FROM faircompany WHERE CompanyID = ? AND FairID = ?"), {company, gFairID}},
                    {QStringLiteral("faircompany")}))
        w.refuse(QStringLiteral("该单位已存在"), kTip);
    if (isNew)
        w.exec({QStringLiteral("INSERT INTO faircompany (FairCompanyID, CompanyID, FairID) VALUES (?, ?, ?)"),
                {key, company, gFairID}});
    else
        w.exec({QStringLiteral("UPDATE faircompany SET FairCompanyID = ?, CompanyID = ? WHERE FairID = ? AND CompanyID = ?"),
                {key, company, gFairID, previous}},
               RecordWrite::Keyed);
    if (!w.finish())
        return false;
    m->setCell(row, 0, key);
    gridList->setRowKey(row, company);
    sCurCompanyID = company;
    txtCompany1->setText(listedCompanyName(gridList, company));
    if (activityTabMade()) {
        FillActive();
        txtCompany->setText(listedCompanyName(gridList, company));
        fillPeopleLists();
    }
    return true;
}

int frmCompanyActive::storedRowToDelete(EditableGrid *grid)
{
    const int row = grid->currentRow();
    if (row < 0)
        return -1;
    if (row == grid->pendingNewRow()) {
        grid->cancel();
        return -1;
    }
    return refuseWithoutFair() ? -1 : row;
}

void frmCompanyActive::DeleteList()
{
    const int row = storedRowToDelete(gridList);
    if (row < 0)
        return;
    const QString company = gridList->rowKey(row).toString();
    const RowFound active = RecordExists(QStringLiteral("SELECT 1 FROM companyactive WHERE FairCompanyID = ?"), {company + gFairID});
    if (active == RowFound::Failed)
        return;
    if (active == RowFound::Yes) {
        warn(QStringLiteral("该单位参加了活动，不能删除！"));
        return;
    }
    if (!confirmDeletion())
        return;
    RecordWrite w(RecordWrite::Kind::Delete);
    w.setFailureText(kDeleteFailed, kTip);
    // Every table of the step locked at once, in the one order all write steps keep.
    w.lock({QStringLiteral("companyactive"), QStringLiteral("faircompany")});
    if (w.exists({QStringLiteral("SELECT 1 FROM companyactive WHERE FairCompanyID = ?"), {company + gFairID}},
                 {QStringLiteral("companyactive")}))
        w.refuse(QStringLiteral("该单位参加了活动，不能删除！"), kTip);
    w.exec({QStringLiteral("DELETE FROM faircompany WHERE FairID = ? AND CompanyID = ?"), {gFairID, company}},
           RecordWrite::Keyed);
    if (!w.finishDelete())
        return;
    ++m_busy;
    gridList->cancel();
    gridList->gridModel()->removeRowAt(row);
    QVector<QVector<QVariant>> rows;
    QVariantList keys;
    for (int i = 0; i < gridList->gridModel()->rowCount(); ++i) {
        rows.append(gridList->gridModel()->rowValues(i));
        keys.append(gridList->rowKey(i < row ? i : i + 1));
    }
    gridList->setRows(std::move(rows), keys);
    const int count = gridList->gridModel()->rowCount();
    setGridCurrentRow(gridList, count == 0 ? -1 : qMin(row, count - 1));
    --m_busy;
    participantRowChanged();
}

// ---------------------------------------------------------------------------------------------
// Activities.

QString frmCompanyActive::activityType() const
{
    return activityTabMade() ? comboCode(cboActiveClassID) : QString();
}

void frmCompanyActive::ClearActive()
{
    cboActiveClassID->setCurrentIndex(-1);
    txtShouldReceive->clear();
    txtAlreadyReceive->clear();
    cboPeopleID->setCurrentIndex(-1);
    txtRemark->clear();
    if (!setComboCode(cboOperator, gOperatorID))
        cboOperator->setCurrentIndex(-1);
    datOperate->setValue(gLoginDate);
    for (QLineEdit *e : {txtVolume, txtDiscount, txtAlreadyReceive, txtNotReceive})
        e->setText(QStringLiteral("0"));
}

void frmCompanyActive::FillActive()
{
    ++m_busy;
    const QString key = participationKey().isEmpty() && !sCurCompanyID.isEmpty() ? sCurCompanyID + gFairID
                                                                                : participationKey();
    BindGrid(gridActive,
             QStringLiteral("SELECT CompanyActiveID AS \"单位活动代码\", ActiveClassID AS \"活动\", PeopleID AS \"确认人\", "
                            "FairCompanyID AS \"参展单位代码\", Remark AS \"备注\", IsCharge AS \"是否收费\", "
                            "ShouldReceive AS \"应收金额\", ConfirmDate AS \"确认日期\", OperateDate AS \"操作日期\", "
                            "Operator AS \"操作员\" FROM companyactive WHERE FairCompanyID = ? ORDER BY ActiveClassID"),
             {key}, ReadPart(nullptr, {}, key));
    GridModel *m = gridModel(gridActive);
    // Names for the codes, the check box and the money and date forms; the model keeps them by
    // column name for the fills after the first.
    if (!m_activityColumnsSet && m->columnCount() > 0) {
        m->setCodeNames(1, m_activeClassNames);
        m->setCodeNames(9, m_operatorNames);
        m->setCheckColumn(5);
        m->setColumnKind(6, ColumnKind::Money);
        m->setColumnKind(7, ColumnKind::Date);
        m->setColumnKind(8, ColumnKind::Date);
        m_activityColumnsSet = true;
    }
    // The confirmers' names: the participant's people (the confirmer box's choices) and the
    // confirmers of its activities, never every person.
    if (m->columnCount() > 2) {
        const RecordSet confirmers = RecordSet::query(
            dataConnection(),
            QStringLiteral("SELECT PeopleID, PeopleName FROM people WHERE CompanyID = ? OR PeopleID IN "
                           "(SELECT PeopleID FROM companyactive WHERE FairCompanyID = ?)"),
            {sCurCompanyID, key});
        m->setCodeNames(2, CodeNameLookup::fromRecordSet(confirmers));
    }
    const int count = m->rowCount();
    if (count == 0)
        ClearActive();
    // The activity of the key field is current again, or the one after it; past the end, the last.
    int row = 0;
    const QString current = txtCompanyActiveID->text();
    while (row < count && m->cellText(row, 0) < current)
        ++row;
    setGridCurrentRow(gridActive, count == 0 ? -1 : qMin(row, count - 1));
    --m_busy;
    DisplayActive();
}

void frmCompanyActive::activityRowChanged()
{
    if (m_busy)
        return;
    DisplayActive();
}

void frmCompanyActive::moveActivity(int step)
{
    const int count = gridModel(gridActive)->rowCount();
    if (count == 0)
        return;
    const int row = qBound(0, gridCurrentRow(gridActive) + step, count - 1);
    if (row != gridCurrentRow(gridActive))
        setGridCurrentRow(gridActive, row);
}

void frmCompanyActive::DisplayActive()
{
    ++m_busy;
    GridModel *m = gridModel(gridActive);
    const int row = gridCurrentRow(gridActive);
    if (row < 0) {
        txtCompanyActiveID->clear();
    } else {
        showText(txtCompanyActiveID, m->cellText(row, QStringLiteral("单位活动代码")));
        showStoredCode(cboActiveClassID, m->cell(row, QStringLiteral("活动")).toString().trimmed());
        bool ok = false;
        const Money receivable = Money::fromVariant(m->cell(row, QStringLiteral("应收金额")), &ok);
        txtShouldReceive->setText(ok ? receivable.plainText() : QString());
        showConfirmer(m, row);
        showStoredCode(cboOperator, m->cell(row, QStringLiteral("操作员")).toString().trimmed());
        datConfirm->setValue(dateValue(m->cell(row, QStringLiteral("确认日期"))));
        datOperate->setValue(dateValue(m->cell(row, QStringLiteral("操作日期"))));
        txtRemark->setPlainText(m->cell(row, QStringLiteral("备注")).toString());
        chkIsCharge->setChecked(flagValue(m->cell(row, QStringLiteral("是否收费"))));
    }
    showText(txtActiveClass, cboActiveClassID->currentIndex() >= 0 ? cboActiveClassID->currentText() : QString());
    // What shows now is a stored activity: its lines and resources are read as such.
    bIsAddNew = false;
    --m_busy;
    // The lines are read for the detail tab: at once while it is current, else when it shows.
    if (currentTab() == 2) {
        FillDetail();
    } else {
        m_detailActivity = currentActivity();
        m_detailStale = true;
    }
    DisplayVolume();
    cboActiveClassID->setEnabled(false);
}

void frmCompanyActive::DisplayVolume()
{
    const QSqlDatabase db = dataConnection();
    const QString key = txtCompanyActiveID->text();
    // Every figure is marked for the activity shown (none: a participant without one), each
    // time: one that could not be read shows nothing and counts as not read, never the last
    // activity's (a save would write it back), and 刷新 reads it again. A figure derived from
    // the others is read when they were; one with nothing to derive from keeps what the
    // activity's clearing put there. Each failed read is told once, below.
    const auto figure = [&key](QLineEdit *box, const QSqlError &failure, const std::optional<QString> &text) {
        readstate::mark(box, !failure.isValid(), key);
        if (failure.isValid())
            box->clear();
        else if (text)
            showText(box, *text);
    };
    const QString table = GeneratedTables::tableName(Kind::Detail, key.mid(14, 2));
    QSqlError volumeFailure;
    std::optional<QString> volumeText;
    if (!table.isEmpty()) {
        const RecordSet rs = RecordSet::query(db, QStringLiteral("SELECT sum(volume) FROM ") + table
                                                      + QStringLiteral(" WHERE ActiveDetailID >= ? AND ActiveDetailID <= ?"),
                                              DetailQueries::lineKeyRange(key));
        if (rs.ok()) {
            volumeText = Money::fromVariant(rs.isEmpty() ? QVariant() : rs.value(0, 0)).plainText();
        } else {
            // A type whose fields were never defined has no lines table, so its activities
            // have no lines.
            const GeneratedTables::Existence there = GeneratedTables::exists(db, Kind::Detail, key.mid(14, 2));
            if (there.ok && !there.exists)
                volumeText = Money().plainText();
            else
                volumeFailure = there.ok ? rs.error() : there.error;
        }
    } else if (key.isEmpty()) {
        volumeText = QStringLiteral("0");
    }
    figure(txtVolume, volumeFailure, volumeText);
    bool okVolume = false, okReceivable = false;
    const Money volume = Money::parse(txtVolume->text(), &okVolume);
    const Money receivable = Money::parse(txtShouldReceive->text(), &okReceivable);
    std::optional<QString> discount;
    if (okVolume && okReceivable)
        discount = (volume - receivable).plainText();
    figure(txtDiscount, volumeFailure, discount);
    bool okTaken = false;
    QSqlError takenFailure;
    const Money taken = Ledger::taken(db, key, &okTaken, &takenFailure);
    // A sum that is no amount shows nothing, and is no failure of reading.
    std::optional<QString> owed;
    if (!okTaken)
        owed = QString();
    else if (okReceivable)
        owed = (receivable - taken).plainText();
    figure(txtAlreadyReceive, takenFailure, okTaken ? taken.plainText() : QString());
    figure(txtNotReceive, takenFailure, owed);
    for (const QSqlError &failure : {volumeFailure, takenFailure})
        if (failure.isValid())
            showListFailure(failure);
    const RecordSet sum = RecordSet::query(db, QStringLiteral("SELECT sum(ShouldReceive) FROM companyactive WHERE FairCompanyID = ?"),
                                           {participationKey()});
    if (readstate::noteFill(txtSum, sum.ok() ? QSqlError() : sum.error(), participationKey()))
        showText(txtSum, Money::fromVariant(sum.isEmpty() ? QVariant() : sum.value(0, 0)).format());
    else
        txtSum->clear();
}

bool frmCompanyActive::CheckActive()
{
    const QString type = activityType();
    if (type.isEmpty()) {
        warn(QStringLiteral("参加活动不能为空"));
        return false;
    }
    bool ok = false;
    Money::parse(txtShouldReceive->text(), &ok);
    if (!ok) {
        warn(QStringLiteral("应收帐款数据类型不正确！"));
        return false;
    }
    const RecordSet rs = RecordSet::query(dataConnection(),
                                          QStringLiteral("SELECT ActiveClassID FROM companyactive WHERE FairCompanyID = ?"),
                                          {participationKey()});
    if (!rs.ok()) {
        // Not taken as "no activities yet": the save stops and says why.
        showDbFailure(kFailed, rs.error(), kTip);
        return false;
    }
    if (rs.isEmpty())
        return true;
    const int row = gridCurrentRow(gridActive);
    if (!bIsAddNew && row >= 0 && gridModel(gridActive)->cell(row, QStringLiteral("活动")).toString().trimmed() == type)
        return true;
    for (int r = 0; r < rs.count(); ++r)
        if (rs.value(r, 0).toString().trimmed() == type) {
            msgBox(QStringLiteral("活动 [") + cboActiveClassID->currentText() + QStringLiteral("] 已存在！"),
                   QStringLiteral("错误"), MsgIcon::Warning);
            return false;
        }
    return true;
}

bool frmCompanyActive::activitiesReadForParticipant() const
{
    return requireReadFor({gridModel(gridActive)}, participationKey()) && requireReadFor({cboPeopleID}, sCurCompanyID);
}

void frmCompanyActive::SaveActive()
{
    if (refuseWithoutFair() || !activitiesReadForParticipant())
        return;
    if (participationKey().isEmpty()) {
        warn(QStringLiteral("参展单位不能为空！"));
        return;
    }
    const int row = gridCurrentRow(gridActive);
    if (!bIsAddNew && row < 0)
        return; // nothing shown, nothing to update
    if (bIsAddNew)
        txtCompanyActiveID->setText(participationKey() + activityType());
    if (!CheckActive())
        return;
    // The two dates as their boxes show them: a text that is no date stores nothing.
    QDate confirmed, operated;
    if (!datConfirm->take(&confirmed) || !datOperate->take(&operated))
        return;
    const QSqlDatabase db = dataConnection();
    bool ok = false;
    const Money receivable = Money::parse(txtShouldReceive->text(), &ok);
    bool okTaken = true;
    const Money already = bIsAddNew ? Money() : Money::parse(txtAlreadyReceive->text(), &okTaken);
    const QVariantList values = {txtCompanyActiveID->text(),
                                 activityType(),
                                 comboCode(cboPeopleID),
                                 participationKey(),
                                 txtRemark->toPlainText(),
                                 chkIsCharge->isChecked(),
                                 receivable.toVariant(),
                                 (okTaken ? already : Money()).toVariant(),
                                 dateParam(db, confirmed),
                                 dateParam(db, operated),
                                 comboCode(cboOperator)};
    // The participation, the type, the person who confirmed the activity and its operator are
    // checked by the step: another workstation may have deleted one since the window read it.
    RecordWrite w(RecordWrite::Kind::Save, db);
    w.setFailureText(kFailed, kTip);
    w.lock({QStringLiteral("companyactive")});
    // One activity of a type per participant, its key the participation's and the type's:
    // another workstation may have given the participant this type since the check. Read under
    // the lock and told in the check's words; the activity edited does not count against itself.
    SqlStatement sameType{QStringLiteral("SELECT 1 FROM companyactive WHERE ((FairCompanyID = ? AND ActiveClassID = ?) OR CompanyActiveID = ?)"),
                          {participationKey(), activityType(), txtCompanyActiveID->text()}};
    if (!bIsAddNew) {
        sameType.sql += QStringLiteral(" AND CompanyActiveID <> ?");
        sameType.params << gridModel(gridActive)->cellText(row, QStringLiteral("单位活动代码"));
    }
    w.requireNone(sameType, QStringLiteral("活动 [") + cboActiveClassID->currentText() + QStringLiteral("] 已存在！"), QStringLiteral("错误"));
    if (bIsAddNew) {
        w.exec({QStringLiteral("INSERT INTO companyactive (CompanyActiveID, ActiveClassID, PeopleID, FairCompanyID, Remark, "
                               "IsCharge, ShouldReceive, AlreadyReceive, ConfirmDate, OperateDate, Operator) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                values});
    } else {
        QVariantList params = values;
        params << gridModel(gridActive)->cellText(row, QStringLiteral("单位活动代码"));
        w.exec({QStringLiteral("UPDATE companyactive SET CompanyActiveID = ?, ActiveClassID = ?, PeopleID = ?, "
                               "FairCompanyID = ?, Remark = ?, IsCharge = ?, ShouldReceive = ?, AlreadyReceive = ?, "
                               "ConfirmDate = ?, OperateDate = ?, Operator = ? WHERE CompanyActiveID = ?"),
                params},
               RecordWrite::Keyed);
    }
    if (!w.finish())
        return;
    bIsAddNew = false;
    FillActive();
}

void frmCompanyActive::DeleteActive()
{
    const QString key = txtCompanyActiveID->text();
    const int row = gridCurrentRow(gridActive);
    if (row < 0 || key.isEmpty() || !activitiesReadForParticipant())
        return;
    const QSqlDatabase db = dataConnection();
    if (DetailLines::hasReceiptLines(db, key)) {
        msgBox(QStringLiteral("已有收费明细、不能删除!"), QStringLiteral("提示 "), MsgIcon::Warning);
        return;
    }
    const QString type = key.mid(14, 2);
    const QString table = GeneratedTables::tableName(Kind::Detail, type);
    if (!table.isEmpty()) {
        const RecordSet lines = RecordSet::query(db, QStringLiteral("SELECT 1 FROM ") + table
                                                         + QStringLiteral(" WHERE ActiveDetailID >= ? AND ActiveDetailID <= ? LIMIT 1"),
                                                 DetailQueries::lineKeyRange(key));
        // A type whose lines table was never made has no lines; any other failure refuses.
        bool none = lines.ok() && lines.isEmpty();
        if (!lines.ok()) {
            const auto ex = GeneratedTables::exists(db, Kind::Detail, type);
            none = ex.ok && !ex.exists;
        }
        if (!none) {
            warn(QStringLiteral("存在活动明细，不能删除！"));
            return;
        }
    }
    if (!confirmDeletion())
        return;
    // Tested again under the lock: another workstation may have added lines since.
    RecordWrite w(RecordWrite::Kind::Delete, db);
    w.setFailureText(kDeleteFailed, kTip);
    // Every table of the step locked at once (a lines table never made is left out), in the
    // one order all write steps keep: a receipt line saved meanwhile cannot deadlock with it.
    w.lock({QStringLiteral("receivedetail"), QStringLiteral("companyactive"), table});
    if (w.exists({QStringLiteral("SELECT 1 FROM receivedetail WHERE CompanyActiveID = ? LIMIT 1"), {key}},
                 {QStringLiteral("receivedetail")}))
        w.refuse(QStringLiteral("已有收费明细、不能删除!"), QStringLiteral("提示 "));
    if (!table.isEmpty() && w.ok()) {
        const auto made = GeneratedTables::exists(db, Kind::Detail, type);
        if (!made.ok)
            w.fail(made.error);
        else if (made.exists
                 && w.exists({QStringLiteral("SELECT 1 FROM ") + table
                                  + QStringLiteral(" WHERE ActiveDetailID >= ? AND ActiveDetailID <= ? LIMIT 1"),
                              DetailQueries::lineKeyRange(key)},
                             {table}))
            w.refuse(QStringLiteral("存在活动明细，不能删除！"), kTip);
    }
    w.exec({QStringLiteral("DELETE FROM companyactive WHERE CompanyActiveID = ?"),
            {gridModel(gridActive)->cellText(row, QStringLiteral("单位活动代码"))}},
           RecordWrite::Keyed);
    w.finishDelete();
}

// ---------------------------------------------------------------------------------------------
// Detail lines.

DetailLines::Activity frmCompanyActive::currentActivity() const
{
    if (!activityTabMade())
        return {QString(), QString(), gFairID};
    return {bIsAddNew ? QString() : activityType(), txtCompanyActiveID->text(), gFairID};
}

DetailLines::Line frmCompanyActive::lineOfRow(int row) const
{
    // The grid is there: only a check or a save of one of its rows asks.
    GridModel *m = gridDetail->gridModel();
    DetailLines::Line line;
    line.key = m->cellText(row, ColKey).trimmed();
    line.resourceId = m->cellText(row, ColResource).trimmed();
    line.amount = m->cellText(row, ColAmount).trimmed();
    line.price = m->cellText(row, ColPrice).trimmed();
    line.volume = m->cellText(row, ColVolume).trimmed();
    // A price is the user's own when it is not the one the list showed for the resource.
    const int listed = dropResource->rowOf(line.resourceId);
    bool okCell = false, okListed = false;
    const Money cellPrice = Money::parse(line.price, &okCell);
    const Money listedPrice = Money::parse(dropResource->row(listed).value(5), &okListed);
    line.priceFromResource = line.price.isEmpty() || (listed >= 0 && okCell && okListed && cellPrice == listedPrice);
    for (int i = 0; i < m_detailFieldCodes.size(); ++i)
        line.fields.append({m_detailFieldCodes.at(i), m->cellText(row, DetailQueries::kFixedColumns + i)});
    return line;
}

void frmCompanyActive::FillDetail()
{
    fillDetailOf(currentActivity());
}

namespace {
// A read of a type's own tables that failed because the type's tables were never made: the
// type has no lines nor resources to show, which is no failure to tell (新增 then says what
// is missing). Any other failure stays what it was.
QSqlError typeReadFailure(const QSqlDatabase &db, Kind kind, const QString &type, const QSqlError &failure)
{
    const GeneratedTables::Existence e = GeneratedTables::exists(db, kind, type);
    return e.ok && !e.exists ? QSqlError() : failure;
}
} // namespace

void frmCompanyActive::fillDetailOf(const DetailLines::Activity &activity)
{
    EditableGrid *const grid = lines();
    m_detailActivity = activity;
    m_detailStale = false;
    ++m_linesFills;
    ++m_busy;
    const int before = grid->currentRow();
    const QSqlDatabase db = dataConnection();
    const QString type = activity.type;
    const DetailQueries::Query q = DetailQueries::MakeActiveSQL(db, type, activity.key);
    // The user columns pick from the participant's people only on a new line.
    for (int c = DetailQueries::kFixedColumns; c < grid->gridModel()->columnCount(); ++c)
        if (grid->itemDelegateForColumn(c))
            grid->setItemDelegateForColumn(c, nullptr);
    // The same columns keep their layout: laying them out again costs a measure of every caption.
    const bool sameColumns = grid->gridModel()->captions() == q.captions;
    if (!sameColumns)
        grid->setColumns(q.captions);
    m_detailFieldCodes = q.fieldCodes;
    QVector<QVector<QVariant>> rows;
    QVariantList keys;
    // The type's fields or the lines that could not be read: no lines, told once.
    QSqlError failure = q.error;
    if (q.ok) {
        const RecordSet rs = RecordSet::query(db, q.sql, q.params);
        if (!rs.ok())
            failure = typeReadFailure(db, Kind::Detail, type, rs.error());
        rows.reserve(rs.count());
        keys.reserve(rs.count());
        for (const auto &r : rs.rows()) {
            QVector<QVariant> row(r.size());
            for (int c = 0; c < r.size(); ++c)
                row[c] = cellText(r.at(c), c == ColPrice || c == ColVolume);
            keys.append(row.value(ColKey));
            rows.append(std::move(row));
        }
    }
    grid->setRows(std::move(rows), keys);
    const bool failed = !readstate::noteFill(grid->gridModel(), failure, activity.key);
    const int widths[] = {2000, 1800, 1200, 1200, 1200};
    for (int c = 0; c < 5; ++c)
        grid->setColumnWidth(c, twips(widths[c]));
    grid->setColumnLocked(ColName);
    m_resourcesStale = true;
    const int count = grid->gridModel()->rowCount();
    setGridCurrentRow(grid, count == 0 ? -1 : qBound(0, before, count - 1));
    sCurDetailID = count == 0 ? QString() : grid->rowKey(grid->currentRow()).toString();
    --m_busy;
    if (failed)
        sCurDetailID.clear();
    if (count > 0)
        detailRowChanged();
    if (m_resourcesStale && currentTab() == 2)
        fillResources();
}

void frmCompanyActive::fillResources()
{
    EditableGrid *const grid = lines();
    const QSqlDatabase db = dataConnection();
    const QString type = m_detailActivity.type;
    m_resourcesStale = false;
    bool limited = false;
    if (!GeneratedTables::tableName(Kind::Resource, type).isEmpty()) {
        bool ok = false;
        QSqlError error;
        limited = DetailLines::isLimited(db, type, &ok, &error);
        // Not known whether the type is limited: the picker cannot tell what it may offer.
        if (!ok) {
            readstate::noteFill(dropResource, error, type, [this] { fillResources(); });
            dropResource->clear();
            return;
        }
    }
    // A limited type offers the resources nobody holds, and the current line's own.
    const int row = grid->currentRow();
    const QString keep = limited && row >= 0 ? grid->gridModel()->cellText(row, ColResource).trimmed() : QString();
    const DetailQueries::Query q = limited ? DetailQueries::RemainResource(db, type, gFairID, keep)
                                           : DetailQueries::MakeResourceSQL(db, type, gFairID);
    if (dropResource->captions() != q.captions)
        dropResource->setColumns(q.captions);
    const RecordSet rs = q.ok ? RecordSet::query(db, q.sql, q.params) : RecordSet();
    // The picker offers nothing it could not read, and counts as not read for the type, told once.
    if (!readstate::noteFill(dropResource, q.ok ? (rs.ok() ? QSqlError() : typeReadFailure(db, Kind::Resource, type, rs.error())) : q.error, type,
                             [this] { fillResources(); })
        || !q.ok || !rs.ok()) {
        dropResource->clear();
        return;
    }
    QVector<QStringList> items;
    items.reserve(rs.count());
    for (const auto &r : rs.rows()) {
        QStringList item;
        item.reserve(r.size());
        // The sixth column, the price, shows as an amount.
        for (int c = 0; c < r.size(); ++c)
            item << cellText(r.at(c), c == 5);
        items.append(item);
    }
    dropResource->setRows(std::move(items));
}

void frmCompanyActive::detailRowChanged()
{
    EditableGrid *const grid = lines();
    if (m_busy)
        return;
    const int row = grid->currentRow();
    if (row < 0)
        return;
    sCurDetailID = grid->rowKey(row).toString();
    const QSqlDatabase db = dataConnection();
    const QString type = currentActivity().type;
    if (type.isEmpty())
        return;
    bool ok = false;
    QSqlError error;
    const bool limited = DetailLines::isLimited(db, type, &ok, &error);
    if (!ok) {
        // The picker may offer another line's choices: it offers nothing until read again.
        readstate::noteFill(dropResource, error, type, [this] { fillResources(); });
        dropResource->clear();
        m_resourcesStale = true;
        return;
    }
    if (!limited)
        return;
    // The picker of a limited type depends on the current line (its own resource is offered).
    m_resourcesStale = true;
    if (currentTab() == 2)
        fillResources();
}

void frmCompanyActive::FillDefault(const QList<DetailQueries::ActivityField> &fields)
{
    EditableGrid *const grid = lines();
    const int row = grid->currentRow();
    if (row < 0)
        return;
    for (int i = 0; i < fields.size() && i < m_detailFieldCodes.size(); ++i) {
        const int column = DetailQueries::kFixedColumns + i;
        const DetailQueries::ActivityField &f = fields.at(i);
        grid->setCell(row, column, f.defaultValue.isNull() ? QString() : f.defaultValue.toString());
        if (f.rowResource == QStringLiteral("单位人员"))
            grid->setDropDownColumn(column, dropPerson);
    }
}

void frmCompanyActive::newDetailRow()
{
    EditableGrid *const grid = lines();
    const DetailLines::NextKey next = DetailLines::nextKey(dataConnection(), currentActivity());
    if (next.status == DetailLines::NextKey::Failed) {
        // No key to give: no line is begun.
        if (!tellBusyOrLost(next.error))
            showDbFailure(kFailed, next.error, kTip);
        return;
    }
    if (next.status == DetailLines::NextKey::NoTable) {
        warn(QStringLiteral("请在活动定义中选择生成基表！"));
        return;
    }
    if (next.status == DetailLines::NextKey::Full) {
        warn(QStringLiteral("编号已满，不能再增加！"));
        return;
    }
    // A line begun without its type's defaults would be stored without them.
    bool ok = false;
    QSqlError error;
    const QList<DetailQueries::ActivityField> fields =
        DetailQueries::activityFields(dataConnection(), currentActivity().type, &ok, &error);
    if (!ok) {
        if (!tellBusyOrLost(error))
            showDbFailure(kFailed, error, kTip);
        return;
    }
    const int row = grid->addRow();
    if (row < 0)
        return;
    sCurDetailID.clear();
    grid->setCell(row, ColKey, next.key);
    grid->setCell(row, ColAmount, QStringLiteral("1"));
    FillDefault(fields);
    grid->beginTyping(row);
}

void frmCompanyActive::recomputeVolume(int row, int column, const QString &typed, bool report)
{
    if (column != ColAmount && column != ColPrice)
        return;
    GridModel *m = lines()->gridModel();
    const QString amount = (column == ColAmount ? typed : m->cellText(row, ColAmount)).trimmed();
    const QString price = (column == ColPrice ? typed : m->cellText(row, ColPrice)).trimmed();
    if (amount.isEmpty() || price.isEmpty()) {
        m->setCell(row, ColVolume, QStringLiteral("0"));
        return;
    }
    bool okA = false, okP = false;
    const Money a = Money::parse(amount, &okA);
    const Money p = Money::parse(price, &okP);
    if (!okA || !okP) {
        // Only a finished cell is reported: a half-typed number is no error yet.
        if (report)
            showStepError(QStringLiteral("volume"), QStringLiteral("13"), QStringLiteral("类型不匹配"));
        return;
    }
    const long double product = (long double)a.units() * (long double)p.units() / (long double)Money::kScale;
    bool ok = false;
    const Money v = Money::fromDouble(double(product / Money::kScale), &ok);
    if (ok)
        m->setCell(row, ColVolume, v.plainText());
}

bool frmCompanyActive::CheckDetail()
{
    EditableGrid *const grid = lines();
    if (refuseWithoutFair())
        return false;
    const int row = grid->activeRow();
    if (row < 0)
        return true;
    const bool isNew = row == grid->pendingNewRow();
    const auto problem = DetailLines::check(dataConnection(), currentActivity(), lineOfRow(row), isNew,
                                            isNew ? QString() : grid->rowKey(row).toString());
    if (!problem)
        return true;
    reportDetailProblem(*problem);
    return false;
}

// Tells the user why a detail line was not checked or stored.
void frmCompanyActive::reportDetailProblem(const DetailLines::Problem &problem)
{
    switch (problem.kind) {
    case DetailLines::Problem::Refused:
        warn(problem.text);
        break;
    case DetailLines::Problem::CheckFailed:
        showStepError(QStringLiteral("check"), sqlErrorNumber(problem.error), sqlErrorText(problem.error));
        break;
    case DetailLines::Problem::WriteFailed:
        warn(kFailed + problem.text);
        break;
    case DetailLines::Problem::Stale:
        warn(RecordWindow::kStaleRecordText);
        break;
    case DetailLines::Problem::Told:
        break;
    }
}

bool frmCompanyActive::SaveDetail()
{
    EditableGrid *const grid = lines();
    if (refuseWithoutFair())
        return false;
    const int row = grid->activeRow();
    if (row < 0)
        return true;
    const bool isNew = row == grid->pendingNewRow();
    const DetailLines::Line line = lineOfRow(row);
    QString written;
    DetailLines::Booked booked;
    const auto problem = DetailLines::write(dataConnection(), currentActivity(), line, isNew,
                                            isNew ? QString() : grid->rowKey(row).toString(), &written, &booked);
    if (problem) {
        reportDetailProblem(*problem);
        return false;
    }
    if (written != line.key)
        grid->setCell(row, ColKey, written); // the proposed key was taken on another workstation
    // The line shows what was stored: its resource's name and the price, and the amount,
    // quantity times price.
    bool ok = false;
    const qint64 quantity = DetailLines::quantityOf(line.amount, &ok);
    GridModel *const m = grid->gridModel();
    if (!booked.resourceName.isEmpty())
        m->setCell(row, ColName, booked.resourceName);
    if (DetailLines::moneyOf(line.price, &ok) != booked.price)
        m->setCell(row, ColPrice, booked.price.plainText());
    m->setCell(row, ColVolume, (booked.price * quantity).plainText());
    DisplayVolume();
    return true;
}

void frmCompanyActive::DeleteDetail()
{
    EditableGrid *const grid = lines();
    const int row = storedRowToDelete(grid);
    if (row < 0)
        return;
    const DetailLines::Activity activity = currentActivity();
    const QSqlDatabase db = dataConnection();
    if (DetailLines::hasReceiptLines(db, activity.key)) {
        msgBox(QStringLiteral("已有收费明细、不能删除!"), QStringLiteral("提示 "), MsgIcon::Warning);
        return;
    }
    if (!confirmDeletion())
        return;
    const SqlStatement removal = DetailLines::removal(activity, grid->rowKey(row).toString());
    if (removal.isEmpty())
        return;
    // Tested again under the lock: a receipt line may have been added since the question.
    RecordWrite w(RecordWrite::Kind::Delete, db);
    w.setFailureText(kFailed, kTip);
    // Every table of the step locked at once, in the one order all write steps keep.
    w.lock({QStringLiteral("receivedetail"), GeneratedTables::tableName(Kind::Detail, activity.type)});
    if (w.exists({QStringLiteral("SELECT 1 FROM receivedetail WHERE CompanyActiveID = ? LIMIT 1"), {activity.key}},
                 {QStringLiteral("receivedetail")}))
        w.refuse(QStringLiteral("已有收费明细、不能删除!"), QStringLiteral("提示 "));
    w.exec(removal, RecordWrite::Keyed);
    w.finishDelete();
    FillDetail();
    DisplayVolume();
}

// ---------------------------------------------------------------------------------------------
// Documents.

QVector<documents::Participant> frmCompanyActive::listedParticipants() const
{
    QVector<documents::Participant> list;
    const int count = gridList->gridModel()->rowCount();
    list.reserve(count);
    for (int row = 0; row < count; ++row) {
        if (row == gridList->pendingNewRow())
            continue;
        const QString company = gridList->rowKey(row).toString();
        list.append({company, listedCompanyName(gridList, company)});
    }
    return list;
}

void frmCompanyActive::showLastParticipant()
{
    const int count = gridList->gridModel()->rowCount();
    if (count > 0 && gridList->currentRow() != count - 1)
        setGridCurrentRow(gridList, count - 1);
}

void frmCompanyActive::cmdConfirm_Click()
{
    const int row = gridList->currentRow();
    if (row < 0 || row == gridList->pendingNewRow())
        return;
    const QString company = gridList->rowKey(row).toString();
    documents::ConfirmationNotice({company, listedCompanyName(gridList, company)}, ProgressBar1);
    // The notice walked the activities: the last one is shown.
    makeActivityTab();
    const int activities = gridModel(gridActive)->rowCount();
    if (activities > 0 && gridCurrentRow(gridActive) != activities - 1)
        setGridCurrentRow(gridActive, activities - 1);
}

void frmCompanyActive::cmdCard_Click()
{
    documents::Badges(listedParticipants(), ProgressBar1);
    showLastParticipant();
}

void frmCompanyActive::Command1_Click()
{
    if (documents::Catalogue(listedParticipants()))
        showLastParticipant();
}

void frmCompanyActive::cmdCharge_Click()
{
    documents::Reminders(listedParticipants());
    showLastParticipant();
}

void frmCompanyActive::CmdCad_Click()
{
    documents::BoothDrawingCommand();
}
