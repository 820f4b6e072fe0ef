#include "invitations/frmSample.h"
#include "companies/CompanyWidgets.h"
#include "codes/TreeCombo.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/ErrorBox.h"
#include "core/WaitCursor.h"
#include "platform/Dialogs.h"
#include "ui/FieldBinding.h"
#include "ui/ReadParts.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "ui/ParentRows.h"
#include "ui/RecordWrite.h"
#include "ui/WindowHelpers.h"
#include "ui/MeasuredHeader.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QSet>
#include <QVBoxLayout>

namespace {
const QString kSampleTable = QStringLiteral("SampleInfo");
} // namespace

frmSample::frmSample(QWidget *parent) : RecordWindow(parent)
{
    // The samples of the fair and the categories are read while the window is built.
    WaitCursor wait;
    setObjectName(QStringLiteral("frmSample"));
    setWindowTitle(QStringLiteral("展会展品维护"));
    QToolBar *bar = createToolbar(standardToolButtons());
    setErrorPlace(ToolKey::Delete, QStringLiteral("058"));

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("单位名称"), this));
    // The companies are read when the list drops down or Enter narrows it, never on opening.
    m_company = new CompanyCombo(this);
    m_company->setObjectName(QStringLiteral("cboCompany"));
    m_company->setMinimumWidth(twips(4000));
    top->addWidget(m_company);
    auto *fairLabel = new QLabel(QStringLiteral("展会名称"), this);
    fairLabel->hide();
    m_fairId = new QComboBox(this);
    m_fairId->setObjectName(QStringLiteral("cboFairID"));
    m_fairId->hide();
    m_companyId = new QComboBox(this);
    m_companyId->setObjectName(QStringLiteral("cboCompanyID"));
    m_companyId->hide();
    top->addWidget(fairLabel);
    top->addWidget(m_fairId);
    top->addWidget(m_companyId);
    top->addStretch();

    auto *grid = new QTableView(this);
    useMeasuredHeaders(grid);
    grid->setObjectName(QStringLiteral("gridList"));
    grid->setWindowTitle(QStringLiteral("展会展品信息"));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setListGrid(grid);

    auto *frame = new QGroupBox(QStringLiteral("编辑区"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto line = [frame](const QString &name, int maxLength = 0) {
        auto *e = new QLineEdit(frame);
        e->setObjectName(name);
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        return e;
    };
    m_sampleId = line(QStringLiteral("txtSampleID"));
    m_sampleId->setEnabled(false);
    m_sampleName = line(QStringLiteral("txtSampleName"));
    QLineEdit *model = line(QStringLiteral("txtModel"));
    QLineEdit *standard = line(QStringLiteral("txtStandard"));
    m_category = new TreeCombo(frame);
    m_category->setObjectName(QStringLiteral("cboSampleClassID"));
    m_category->setCodeLength(6);
    m_category->setTextWidth(0);
    m_category->setAutoSize(true);
    auto *begin = new NullableDateEdit(frame);
    begin->setObjectName(QStringLiteral("datBeginDate"));
    auto *end = new NullableDateEdit(frame);
    end->setObjectName(QStringLiteral("datEndDate"));
    QLineEdit *number = line(QStringLiteral("txtNumber"), 9);
    QLineEdit *value = line(QStringLiteral("txtTotalValue"), 9);
    QLineEdit *mark = line(QStringLiteral("txtTransMark"));
    QLineEdit *explain = line(QStringLiteral("txtTransExplain"));
    QLineEdit *remark = line(QStringLiteral("txtRemark"));

    auto *g = new QGridLayout(frame);
    addLabelled(g, QStringLiteral("代码"), m_sampleId, 0, 0);
    addLabelled(g, QStringLiteral("名称"), m_sampleName, 0, 2);
    addLabelled(g, QStringLiteral("类型"), m_category, 0, 4);
    addLabelled(g, QStringLiteral("型号"), model, 1, 0);
    addLabelled(g, QStringLiteral("规格"), standard, 1, 2);
    addLabelled(g, QStringLiteral("数量"), number, 1, 4);
    addLabelled(g, QStringLiteral("总价值"), value, 2, 0);
    addLabelled(g, QStringLiteral("运输标志"), mark, 2, 2);
    addLabelled(g, QStringLiteral("进馆开始时间"), begin, 3, 0);
    addLabelled(g, QStringLiteral("进馆结束时间"), end, 3, 2);
    addLabelled(g, QStringLiteral("运输说明"), explain, 4, 0, 5);
    addLabelled(g, QStringLiteral("备注"), remark, 5, 0, 5);

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(bar);
    outer->addLayout(top);
    outer->addWidget(grid, 1);
    outer->addWidget(frame);

    m_binding = std::make_unique<RecordBinding>(this, grid);
    m_binding->setControls({bindAs(m_fairId, kKindText), bindAs(m_companyId, kKindText), bindAs(m_sampleId, kKindText),
                            bindAs(m_sampleName, kKindText), bindAs(model, kKindText), bindAs(standard, kKindText),
                            bindAs(m_category, kKindText), bindAs(begin, kKindDate), bindAs(end, kKindDate),
                            bindAs(number, kKindNumeric), bindAs(value, kKindNumeric), bindAs(mark, kKindText),
                            bindAs(explain, kKindText), bindAs(remark, kKindText)});
    resize(twips(11880), twips(8595));
    openMaximised(this);

    // The tree always shows the categories as they are when the drop button is pressed.
    connect(m_category, &TreeCombo::Click, this, &frmSample::reloadCategories);
    // Enter in the company chooser searches instead of moving on; a single match is chosen.
    connect(m_company, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { chooseCompany(m_company->itemData(index).toString()); });

    FillCombo(m_fairId, QStringLiteral("SELECT fairid, fairname FROM fairinfo ORDER BY fairid"));

    m_binding->InitFieldInfo(kSampleTable);
    bindList();
    showCurrentRow();
    setLoginFair();
    reloadCategories();
}

frmSample::~frmSample() = default;

SqlStatement frmSample::strQuery() const
{
    // Company codes have a fixed width: the chosen company is matched exactly.
    QString sql = QStringLiteral(
        "SELECT FAIRID AS \"展会代码\", COMPANYID AS \"单位代码\", SAMPLEID AS \"展品代码\", SAMPLENAME AS \"展品名称\", "
        "MODEL AS \"型号\", STANDARD AS \"规格\", SAMPLECLASSID AS \"展品类别\", begindate AS \"进馆开始时间\", "
        "enddate AS \"进馆结束时间\", NUMBER AS \"数量\", TOTALVALUE AS \"总价值\", TRANSMARK AS \"运输标志\", "
        "TRANSEXPLAIN AS \"运输说明\", REMARK AS \"备注\" FROM SampleInfo WHERE coalesce(FairID, '') = ?");
    QVariantList params{gFairID};
    if (!m_companyFilter.isEmpty()) {
        sql += QStringLiteral(" AND companyid = ?");
        params << m_companyFilter;
    }
    sql += QStringLiteral(" ORDER BY SAMPLEID");
    return {sql, params};
}

void frmSample::bindList()
{
    QTableView *grid = listGrid();
    QuietRows quiet(this);
    const SqlStatement q = strQuery();
    BindGrid(grid, q.sql, q.params);
    GridModel *model = gridModel(grid);
    const int fairColumn = model->columnOf(QStringLiteral("展会代码"));
    if (fairColumn >= 0)
        grid->setColumnHidden(fairColumn, true);
    // The category column stores the code and shows the category's name.
    const int categoryColumn = model->columnOf(QStringLiteral("展品类别"));
    // Names that could not be read are told, the codes show, and 刷新 or activation reads them
    // again; until then a save is refused.
    if (categoryColumn >= 0)
        readstate::readLookup(this, QStringLiteral("categoryNames"), [this] {
            GridModel *m = gridModel(listGrid());
            const RecordSet names = RecordSet::query(
                dataConnection(), QStringLiteral("SELECT sampleclassid, sampleclassname FROM sampleclass"));
            m->setCodeNames(m->columnOf(QStringLiteral("展品类别")), CodeNameLookup::fromRecordSet(names));
            if (!names.ok())
                showListFailure(names.error());
            return names.ok();
        });
    // The hidden company box knows the companies of the rows listed (no read of its own).
    const int companyColumn = model->columnOf(QStringLiteral("单位代码"));
    if (companyColumn >= 0) {
        const int current = m_companyId->currentIndex(); // an added first item would become current
        QSet<QString> known;
        for (int i = 0; i < m_companyId->count(); ++i)
            known.insert(m_companyId->itemData(i).toString());
        for (int r = 0; r < model->rowCount(); ++r) {
            const QString code = model->cell(r, companyColumn).toString();
            if (!code.isEmpty() && !known.contains(code)) {
                known.insert(code);
                m_companyId->addItem(code, code);
            }
        }
        m_companyId->setCurrentIndex(current);
    }
    const int valueColumn = model->columnOf(QStringLiteral("总价值"));
    if (valueColumn >= 0)
        grid->setColumnWidth(valueColumn, twips(1600));
    if (model->rowCount() > 0)
        setGridCurrentRow(grid, 0);
}

void frmSample::setLoginFair()
{
    if (!setComboCode(m_fairId, gFairID))
        m_fairId->setCurrentIndex(-1);
}

void frmSample::reloadCategories()
{
    const RecordSet rs = RecordSet::query(
        dataConnection(),
        QStringLiteral("SELECT sampleclassfullid, sampleclassname, isleaf FROM sampleclass ORDER BY sampleclassfullid"));
    // A tree that could not be read offers nothing to choose (never the categories of an
    // earlier read) and keeps a save from storing until 刷新 or activation reads it again.
    if (readstate::noteFill(m_category, rs.ok() ? QSqlError() : rs.error(), {}, [this] { reloadCategories(); }))
        m_category->setDataSource(rs);
    else
        m_category->tree()->clear();
}

void frmSample::chooseCompany(const QString &companyId)
{
    m_companyFilter = companyId;
    if (!companyId.isEmpty())
        setComboCode(m_company, companyId);
    bindList();
    // The frame now shows the chosen company's first sample (or nothing): a sample being
    // added is given up, as a row change gives it up, so no half-cleared frame is saved.
    rowChanged();
    if (!chooseHiddenCompany(companyId))
        m_companyId->setCurrentIndex(-1);
}

bool frmSample::chooseHiddenCompany(const QString &companyId)
{
    if (companyId.isEmpty())
        return false;
    if (m_companyId->findData(companyId) < 0)
        m_companyId->addItem(companyId, companyId);
    return setComboCode(m_companyId, companyId);
}

void frmSample::afterRowChange()
{
    showCurrentRow();
}

// The edit area shows the current row; the category picker names the row's category, as the
// list does, and keeps its code as the value.
void frmSample::showCurrentRow()
{
    m_binding->DisplayFromGrid();
    const int row = gridCurrentRow(listGrid());
    if (row >= 0) {
        // A category whose row is gone shows its code, marked, and is saved back as it is.
        const GridModel *m = gridModel(listGrid());
        const QString code = m->cell(row, QStringLiteral("展品类别")).toString().trimmed();
        const QString name = m->cellText(row, QStringLiteral("展品类别"));
        // Names not read tell nothing of whether the code is still listed: nothing is shown
        // (a save is refused until 刷新 reads them).
        if (readstate::isLookupRead(this, QStringLiteral("categoryNames")))
            showStoredCode(m_category, code, name, name != code);
        else
            showStoredCode(m_category, QString(), QString(), true);
    }
}

void frmSample::keyPressEvent(QKeyEvent *event)
{
    // No key preview: the grid and the fields keep their keys (Down moves the grid's row).
    if (!HandleOwnFormKey(this, event))
        RecordWindow::keyPressEvent(event);
}

bool frmSample::onNew()
{
    const QString code = proposeCode(kSampleTable, QStringLiteral("sampleid"), 10);
    if (code.isEmpty())
        return false;
    m_binding->ClearControls();
    m_sampleId->setText(code);
    setLoginFair();
    // A new sample belongs to the company chosen above the list.
    if (!chooseHiddenCompany(m_companyFilter))
        m_companyId->setCurrentIndex(-1);
    m_sampleName->setFocus();
    return true;
}

void frmSample::onUndo()
{
    if (gridModel(listGrid())->rowCount() > 0)
        RecordWindow::onUndo();
}

bool frmSample::check()
{
    if (isAdding()) {
        const QString code = proposeCode(kSampleTable, QStringLiteral("sampleid"), 10);
        if (code.isEmpty())
            return false;
        m_sampleId->setText(code);
        // A new sample always belongs to the login fair, whatever the frame showed since.
        setLoginFair();
        // And to the company the chooser shows now, not the one chosen before its text was
        // typed over; a text that names no company is refused.
        if (!m_company->currentText().isEmpty()) {
            const QString shown = comboCode(m_company);
            if (shown.isEmpty()) {
                msgBox(QStringLiteral("单位名称中的单位不存在，请重新选择单位！"), QStringLiteral("提示"), MsgIcon::Warning);
                m_company->setFocus();
                return false;
            }
            if (!chooseHiddenCompany(shown))
                m_companyId->setCurrentIndex(-1);
        }
    }
    if (!m_binding->CheckControls(kSampleTable, isAdding()))
        return false;
    if (m_sampleName->text().isEmpty()) {
        msgBox(QStringLiteral(" 展品名称不能为空"), QStringLiteral("提示"), MsgIcon::Warning);
        m_sampleName->setFocus();
        return false;
    }
    if (m_category->Value().isEmpty()) {
        msgBox(QStringLiteral("类型不能为空"), QStringLiteral("提示"), MsgIcon::Warning);
        m_category->setFocus();
        return false;
    }
    return true;
}

bool frmSample::store()
{
    // The update acts on the stored row's own code. The sample's fair, company and category
    // are checked by the step: another workstation may have deleted one since the window read it.
    const bool adding = isAdding();
    if (!writeBoundRecord(*m_binding, kSampleTable, adding, {}, m_sampleId, 10))
        return false;
    if (adding)
        appendListRow();
    m_binding->UpdateGridRow();
    // An empty number box is stored as 0, and the list shows the 0.
    GridModel *model = gridModel(listGrid());
    const int row = gridCurrentRow(listGrid());
    for (QWidget *c : m_binding->controls()) {
        auto *e = qobject_cast<QLineEdit *>(c);
        if (e && c->property(kKindProperty).toString() == kKindNumeric && e->text().trimmed().isEmpty())
            model->setCell(row, tipCaption(c), 0);
    }
    return true;
}

void frmSample::SaveRecord()
{
    runCommand(ToolKey::Save);
}

void frmSample::DeleteRecord()
{
    runCommand(ToolKey::Delete);
}

bool frmSample::confirmDelete()
{
    return confirmDeletion();
}

bool frmSample::removeRecord()
{
    const int row = gridCurrentRow(listGrid());
    // The key of the row as stored (its SampleID in the grid), never the edited boxes.
    const SqlStatement key = m_binding->keyCondition(row);
    if (key.isEmpty())
        return false;
    RecordWrite w(RecordWrite::Kind::Delete);
    w.setErrorPlace(errorPlace(ToolKey::Delete));
    w.exec({QStringLiteral("DELETE FROM SampleInfo WHERE ") + key.sql, key.params}, RecordWrite::Keyed);
    // Gone already (deleted elsewhere): the row leaves the list once the user is told.
    if (!w.finishDelete())
        return false;
    removeListRow(row);
    return true;
}

void frmSample::onRefresh()
{
    if (m_company->currentText().isEmpty()) {
        m_company->setCurrentIndex(-1);
        m_companyFilter.clear();
    }
    const int row = qMax(0, gridCurrentRow(listGrid()));
    bindList();
    showCurrentRow();
    const int count = gridModel(listGrid())->rowCount();
    if (count > 0 && qMin(row, count - 1) > 0)
        moveToRow(qMin(row, count - 1));
    setAdding(false);
    reloadCategories();
}
