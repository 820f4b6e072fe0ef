#include "fairs/frmFairdex.h"
#include "ui/ReadParts.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/ErrorBox.h"
#include "core/Lookups.h"
#include "core/Pictures.h"
#include "core/Sql.h"
#include "platform/Dialogs.h"
#include "ui/CodeNameDelegate.h"
#include "ui/EditableGrid.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "ui/ParentRows.h"
#include "ui/RecordWrite.h"
#include "ui/Toolbar.h"
#include "ui/WindowHelpers.h"

#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kTable = QStringLiteral("FairInfo");
const QString kCodeColumn = QStringLiteral("FairID");
const QString kFairNameTaken = QStringLiteral("展会姓名不可重复！或展会名称中出现不可识别的字符。");
constexpr int kCodeWidth = 4;

// The list's first five columns, in twips.
constexpr int kListWidths[] = {1200, 3000, 3000, 1200, 1200};

// The tables whose rows keep a fair from being deleted, with the reason each gives, in the
// order the reasons are listed.
const QList<DeleteBlocker> kBlockers = {
    {QStringLiteral("Invite"), QStringLiteral("FairID"), QStringLiteral("已有邀请函信息、")},
    {QStringLiteral("manageinfo"), QStringLiteral("FairID"), QStringLiteral("已有组办信息、")},
    {QStringLiteral("Receive"), QStringLiteral("FairID"), QStringLiteral("已有收款单、")},
    {QStringLiteral("personal"), QStringLiteral("FairID"), QStringLiteral("已有人员参观信息、")},
    {QStringLiteral("SampleInfo"), QStringLiteral("FairID"), QStringLiteral("已有展品信息、")},
    {QStringLiteral("faircompany"), QStringLiteral("FairID"), QStringLiteral("已有参展活动、")},
};

// A caption bar over a grid, as the list windows have, a little taller than its text.
QLabel *tallCaptionBar(const QString &text, const QString &name, QWidget *parent)
{
    QLabel *bar = captionBar(text, name, parent);
    bar->setMinimumHeight(bar->fontMetrics().height() + 6);
    return bar;
}

} // namespace

frmFairdex::frmFairdex(QWidget *parent) : RecordWindow(parent)
{
    setObjectName(QStringLiteral("frmFairdex"));
    setWindowTitle(QStringLiteral("展会信息管理"));

    QToolBar *bar = createToolbar(standardToolButtons(true));

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("SSTab1"));
    m_tabs->addTab(buildFairTab(), QStringLiteral("展会信息"));
    m_tabs->addTab(buildOrganiserTab(), QStringLiteral("组办信息"));
    setTabs(m_tabs);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(m_tabs, 1);

    installKeyHandler(this);
    openMaximised(this);
    resize(twips(11880), twips(8595));

    // Load: the dictionary gives tooltips, lengths and the list query; the venue and company
    // lists are read once.
    strGridSQL = m_binding->InitFieldInfo(kTable);
    readVenues();
    loadCompanies();
    reloadList();
    {
        QuietRows quiet(this);
        setGridCurrentRow(m_grid, gridModel(m_grid)->rowCount() > 0 ? 0 : -1);
    }
    rowChanged();
}

frmFairdex::~frmFairdex() = default;

QWidget *frmFairdex::buildFairTab()
{
    auto *page = new QWidget;
    m_grid = makeListGrid(QStringLiteral("gridList"), QStringLiteral("展会清单"), page);
    setListGrid(m_grid);

    auto *frame = new QGroupBox(QStringLiteral("编辑区"), page);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto *form = new QGridLayout;

    auto line = [&](const QString &column, const QString &kind = kKindText) {
        auto *e = new QLineEdit(frame);
        e->setObjectName(QStringLiteral("txt") + column);
        bindAs(e, kind);
        return e;
    };
    auto date = [&](const QString &column) {
        auto *d = new NullableDateEdit(frame);
        d->setObjectName(QStringLiteral("dat") + column);
        bindAs(d, kKindDate);
        return d;
    };
    m_fairId = line(QStringLiteral("FairID"));
    // Codes are made by the window only.
    m_fairId->setEnabled(false);
    m_fairName = line(QStringLiteral("FairName"));
    QLineEdit *docNo = line(QStringLiteral("DocNo"));
    NullableDateEdit *fairDate = date(QStringLiteral("FairDate"));
    NullableDateEdit *endDate = date(QStringLiteral("EndDate"));
    NullableDateEdit *setBegin = date(QStringLiteral("SetBegin"));
    NullableDateEdit *setEnd = date(QStringLiteral("SetEnd"));
    NullableDateEdit *cancelBegin = date(QStringLiteral("CancelBegin"));
    NullableDateEdit *cancelEnd = date(QStringLiteral("CancelEnd"));
    NullableDateEdit *partyDate = date(QStringLiteral("PartyDate"));
    QLineEdit *partyAddress = line(QStringLiteral("PartyAddress"));
    QLineEdit *address = line(QStringLiteral("Address"));
    m_scene = new QComboBox(frame);
    m_scene->setObjectName(QStringLiteral("cboSceneID"));
    bindAs(m_scene, kKindText);
    QLineEdit *innerRent = m_innerRent = line(QStringLiteral("innerrent"), kKindNumeric);
    QLineEdit *outerRent = m_outerRent = line(QStringLiteral("OuterRent"), kKindNumeric);
    innerRent->setMaxLength(9);
    outerRent->setMaxLength(9);
    auto *summary = new QPlainTextEdit(frame);
    summary->setObjectName(QStringLiteral("txtSummary"));
    bindAs(summary, kKindText);
    // A description of several lines: Enter starts a new line there.
    summary->setProperty("keyHandler", false);
    summary->setTabChangesFocus(true);
    summary->setMaximumHeight(summary->fontMetrics().lineSpacing() * 4 + 12);
    QLineEdit *remark = line(QStringLiteral("Remark"));

    addLabelled(form, QStringLiteral("代码"), m_fairId, 0, 0);
    addLabelled(form, QStringLiteral("展会名称"), m_fairName, 0, 2, 3);
    addLabelled(form, QStringLiteral("批文号"), docNo, 0, 6);
    addLabelled(form, QStringLiteral("开始时间"), fairDate, 1, 0);
    addLabelled(form, QStringLiteral("结束时间"), endDate, 1, 2);
    addLabelled(form, QStringLiteral("布展开始"), setBegin, 1, 4);
    addLabelled(form, QStringLiteral("布展结束"), setEnd, 1, 6);
    addLabelled(form, QStringLiteral("撤展开始"), cancelBegin, 2, 0);
    addLabelled(form, QStringLiteral("撤展结束"), cancelEnd, 2, 2);
    addLabelled(form, QStringLiteral("开幕式酒会时间"), partyDate, 2, 4);
    addLabelled(form, QStringLiteral("开幕式酒会地点"), partyAddress, 2, 6);
    addLabelled(form, QStringLiteral("地点"), address, 3, 0, 3);
    addLabelled(form, QStringLiteral("主场馆"), m_scene, 3, 4, 3);
    auto rent = [&](QLineEdit *box, const QString &unit) {
        auto *w = new QWidget(frame);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(box, 1);
        auto *l = new QLabel(unit, w);
        l->setTextFormat(Qt::RichText);
        h->addWidget(l);
        return w;
    };
    addLabelled(form, QStringLiteral("室内单位租金"), rent(innerRent, QStringLiteral("(元/单元)")), 4, 0, 3);
    addLabelled(form, QStringLiteral("室外单位租金"), rent(outerRent, QStringLiteral("(元/M<sup>2</sup>)")), 4, 4, 3);
    addLabelled(form, QStringLiteral("内容"), summary, 5, 0, 7);
    addLabelled(form, QStringLiteral("备注"), remark, 6, 0, 7);
    for (int c = 1; c < 8; c += 2)
        form->setColumnStretch(c, 1);

    // The logo of the fair on view, beside the fields.
    auto *logoBox = new QVBoxLayout;
    logoBox->addWidget(new QLabel(QStringLiteral("会标"), frame));
    m_image = new QLabel(frame);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setFixedSize(twips(2400), twips(2400));
    m_image->setFrameShape(QFrame::StyledPanel);
    m_image->setScaledContents(true);
    logoBox->addWidget(m_image);
    auto *update = new QPushButton(QStringLiteral("更改会标"), frame);
    update->setObjectName(QStringLiteral("cmdUpdateImage"));
    // The emblem is stored for the fair shown: refused while it is not all read.
    onShownCommand(update, this, [this] { cmdUpdateImage_Click(); });
    logoBox->addWidget(update);
    logoBox->addStretch();

    auto *frameLayout = new QHBoxLayout(frame);
    frameLayout->addLayout(form, 1);
    frameLayout->addLayout(logoBox);

    m_binding = std::make_unique<RecordBinding>(this, m_grid);
    const QList<QWidget *> controls = {m_fairId,    m_fairName,  docNo,        fairDate,  endDate,   setBegin,
                                       setEnd,      cancelBegin, cancelEnd,    partyDate, partyAddress, address,
                                       m_scene,     innerRent,   outerRent,    summary,   remark};
    m_binding->setControls(controls);
    for (int i = 1; i + 1 < controls.size(); ++i)
        setTabOrder(controls.at(i), controls.at(i + 1));

    auto *v = new QVBoxLayout(page);
    v->setSpacing(0);
    v->addWidget(tallCaptionBar(QStringLiteral("展会清单"), QStringLiteral("gridListCaption"), page));
    v->addWidget(m_grid, 1);
    v->addSpacing(6);
    v->addWidget(frame);
    return page;
}

QWidget *frmFairdex::buildOrganiserTab()
{
    auto *page = new QWidget;
    m_detail = new EditableGrid(page);
    m_detail->setObjectName(QStringLiteral("gridDetail"));
    m_detail->setProperty("caption", QStringLiteral("单位清单"));
    m_detail->setColumns({QStringLiteral("单位"), QStringLiteral("参加形式"), QStringLiteral("备注")});
    m_detail->setCodeNameColumn(0, std::make_shared<const CodeNameLookup>());
    m_detail->setComboColumn(1, FairOrganisers::joinTypes());
    m_detail->setColumnWidth(0, twips(4000));
    m_detail->setColumnWidth(1, twips(1500));
    m_detail->horizontalHeader()->setStretchLastSection(true);
    m_detail->setCommitHook([this](int row, bool isNew) { return CheckDetail(row, isNew) && SaveDetail(row, isNew); });
    // The row that becomes current is the one stored under its company code.
    connect(m_detail->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now) { strOldCompanyID = organiserCode(now.row()); });
    auto *v = new QVBoxLayout(page);
    v->setSpacing(0);
    v->addWidget(tallCaptionBar(QStringLiteral("单位清单"), QStringLiteral("gridDetailCaption"), page));
    v->addWidget(m_detail, 1);
    return page;
}

void frmFairdex::readVenues()
{
    if (FillCombo(m_scene, QStringLiteral("select sceneid,scenename from sceneinfo order by sceneid"))) {
        QVector<QPair<QString, QString>> venues;
        for (int i = 0; i < m_scene->count(); ++i)
            venues.append({m_scene->itemData(i).toString(), m_scene->itemText(i)});
        showVenueColumns(venues);
        m_venueNames = std::make_shared<const CodeNameLookup>(std::move(venues));
    }
    // Not read: 刷新 and activation read the venues again, their names for the list with them.
    readstate::setReadAgain(m_scene, [this] { readVenues(); });
}

void frmFairdex::showVenueColumns(const QVector<QPair<QString, QString>> &venues)
{
    // The venue drop-down shows code and name under their captions, as a plain list.
    setCodeNameColumns(m_scene);
    fillCodeNameColumns(m_scene, venues);
}

// ---------------------------------------------------------------------------------------------
// The fair list

QString frmFairdex::currentFairID() const
{
    const int row = gridCurrentRow(m_grid);
    return row < 0 ? QString() : gridModel(m_grid)->cellText(row, 0);
}

void frmFairdex::reloadList()
{
    QuietRows quiet(this);
    m_listRead = BindGrid(m_grid, m_binding->gridSql()); // the dictionary may have been read again since
    GridModel *model = gridModel(m_grid);
    // The venue column (second by the dictionary) shows and prints each venue's name; the
    // rents show as amounts.
    if (model->columnCount() > 1)
        model->setCodeNames(1, m_venueNames);
    for (QLineEdit *rent : {m_innerRent, m_outerRent}) {
        const int column = model->columnOf(tipCaption(rent));
        if (column >= 0)
            model->setColumnKind(column, ColumnKind::Money);
    }
    setColumnWidths();
}

void frmFairdex::setColumnWidths()
{
    const int columns = gridModel(m_grid)->columnCount();
    for (int i = 0; i < int(std::size(kListWidths)) && i < columns; ++i)
        m_grid->setColumnWidth(i, twips(kListWidths[i]));
}

void frmFairdex::afterRowChange()
{
    m_binding->DisplayFromGrid();
    FillDetail();
    DisplayMark();
}

void frmFairdex::onActivate()
{
    // Each activation reads the list again; the first fair becomes current. A fair being
    // entered keeps what was typed, while the organisers follow the list's current fair. An
    // organiser line being entered keeps the fair and its lines as they are.
    if (!isAdding() && hasUnsavedEntry())
        return;
    reloadList();
    {
        QuietRows quiet(this);
        setGridCurrentRow(m_grid, gridModel(m_grid)->rowCount() > 0 ? 0 : -1);
    }
    if (isAdding())
        FillDetail();
    else
        rowChanged();
}

void frmFairdex::onRefresh()
{
    const int row = qMax(0, gridCurrentRow(m_grid));
    reloadList();
    const int count = gridModel(m_grid)->rowCount();
    moveToRow(count > 0 ? qMin(row, count - 1) : -1);
    if (count == 0)
        rowChanged();
}

void frmFairdex::onUndo()
{
    if (gridModel(m_grid)->rowCount() == 0)
        return;
    setAdding(false);
    m_binding->DisplayFromGrid();
    DisplayMark();
}

bool frmFairdex::onNew()
{
    const QString code = proposeCode(kTable, kCodeColumn, kCodeWidth);
    if (code.isEmpty())
        return false;
    m_binding->ClearControls();
    m_fairId->setText(code);
    // A new fair has no picture stored yet: none of the fair shown before stays.
    showLogo(QPixmap());
    readstate::noteFill(m_image, QSqlError());
    for (auto *d : findChildren<NullableDateEdit *>())
        d->setValue(gLoginDate);
    m_fairName->setFocus();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Save

bool frmFairdex::check()
{
    if (isAdding()) {
        // Computed again: another workstation may have taken the proposed code meanwhile.
        const QString code = proposeCode(kTable, kCodeColumn, kCodeWidth);
        if (code.isEmpty())
            return false;
        m_fairId->setText(code);
    }
    if (!m_binding->CheckControls(kTable, isAdding()))
        return false;
    const RowFound named = isAdding() ? RecordExists(QStringLiteral("SELECT FairID FROM FairInfo WHERE FairName = ?"),
                                                     {m_fairName->text()})
                                      : RowFound::No;
    if (named == RowFound::Failed)
        return false;
    if (named == RowFound::Yes) {
        msgBox(kFairNameTaken, QString(), MsgIcon::Information);
        m_fairName->setFocus();
        return false;
    }
    return true;
}

bool frmFairdex::store()
{
    const bool adding = isAdding();
    // The venue the fair names is checked by the step: another workstation may have deleted
    // it since the list was read.
    // A new fair's name is no other's: one given on another workstation since the check is told
    // under the save's lock, in the check's words.
    const QString name = m_fairName->text();
    const auto nameFree = [&](RecordWrite &w) {
        if (adding)
            w.requireNone({QStringLiteral("SELECT 1 FROM FairInfo WHERE FairName = ?"), {name}}, kFairNameTaken, QString(), MsgIcon::Information);
    };
    if (!writeBoundRecord(*m_binding, kTable, adding, {}, m_fairId, kCodeWidth, nameFree))
        return false;
    if (!adding) {
        m_binding->UpdateGridRow();
        return true;
    }
    int row;
    {
        QuietRows quiet(this);
        row = gridModel(m_grid)->appendRow();
        setGridCurrentRow(m_grid, row);
    }
    m_binding->UpdateGridRow();
    // The new fair is current now: its (empty) organisers and logo are shown.
    rowChanged();
    return true;
}

void frmFairdex::SaveRecord()
{
    runCommand(ToolKey::Save);
}

// ---------------------------------------------------------------------------------------------
// Delete

void frmFairdex::DeleteRecord()
{
    runCommand(ToolKey::Delete);
}

bool frmFairdex::deleteBlockers(QStringList *reasons)
{
    return deleteBlockerReasons(kBlockers, currentFairID(), reasons);
}

bool frmFairdex::confirmDelete()
{
    return confirmDeletion();
}

bool frmFairdex::removeRecord()
{
    m_deletedRow = gridCurrentRow(m_grid);
    const SqlStatement key = m_binding->keyCondition(m_deletedRow);
    if (key.isEmpty()) {
        showErrorBox(QStringLiteral("0"), QStringLiteral("041"), QStringLiteral("没有当前记录的主键值"));
        return false;
    }
    RecordWrite w(RecordWrite::Kind::Delete);
    w.setErrorPlace(QStringLiteral("041"));
    w.checkBlockers(kBlockers, currentFairID(), QStringLiteral("FairInfo"));
    w.exec({QStringLiteral("DELETE FROM FairInfo WHERE ") + key.sql, key.params}, RecordWrite::Keyed);
    return w.finishDelete();
}

void frmFairdex::afterDelete()
{
    GridModel *model = gridModel(m_grid);
    {
        QuietRows quiet(this);
        model->removeRowAt(m_deletedRow);
    }
    const int count = model->rowCount();
    if (count == 0) {
        {
            QuietRows quiet(this);
            setGridCurrentRow(m_grid, -1);
        }
        rowChanged();
        return;
    }
    // The row that took the deleted one's place, or the new last row.
    moveToRow(qMin(m_deletedRow, count - 1));
}

// ---------------------------------------------------------------------------------------------
// The logo

void frmFairdex::showLogo(const QPixmap &pix)
{
    m_logo = pix;
    if (pix.isNull())
        m_image->clear();
    else
        m_image->setPixmap(pix);
}

void frmFairdex::DisplayMark()
{
    // Straight from the stored bytes: no earlier fair's picture is ever left on view. One that
    // could not be read is told, shows nothing and is read again by 刷新.
    const QString fair = m_fairId->text();
    QSqlError failure;
    showLogo(fair.isEmpty() ? QPixmap()
                            : pictureFromBytes(loadBlob({kTable, kCodeColumn, fair, QStringLiteral("FairMark")}, nullptr, &failure)));
    readstate::noteFill(m_image, failure, fair, [this] { DisplayMark(); });
}

bool frmFairdex::SaveMark(const QString &path)
{
    return SaveFileToBlob({kTable, kCodeColumn, m_fairId->text(), QStringLiteral("FairMark")}, path);
}

void frmFairdex::cmdUpdateImage_Click()
{
    const QString path = dialogs().openFileName(QString(), QString(), QStringLiteral("图片文件 (*.jpg *.gif *.bmp)"));
    if (path.isEmpty())
        return;
    // A file that is no picture leaves the area empty, and is stored all the same.
    QFile f(path);
    showLogo(f.open(QIODevice::ReadOnly) ? pictureFromBytes(f.readAll()) : QPixmap());
    SaveMark(path);
}

// ---------------------------------------------------------------------------------------------
// Organisers

void frmFairdex::loadCompanies()
{
    // The cells show and print the names of the organisers' companies; every company is read
    // once, when the user first picks one (a large contact base is not read to open the window).
    m_everyCompany = false;
    // Not read: the cells show codes until 刷新 or activation reads the names again.
    readstate::readLookup(this, QStringLiteral("organisers"), [this] {
        const RecordSet rs = RecordSet::query(
            dataConnection(), QStringLiteral("select companyid,companyname from company "
                                             "where companyid in (select CompanyID from manageinfo) order by companyname"));
        // Every company read meanwhile (for the picker) names the organisers too.
        if (!m_everyCompany)
            m_detail->setCodeNameColumn(0, CodeNameLookup::fromRecordSet(rs));
        if (!rs.ok())
            showListFailure(rs.error());
        return rs.ok();
    });
    if (auto *picker = qobject_cast<CodeNameDelegate *>(m_detail->itemDelegateForColumn(0)))
        picker->setBeforeEdit([this] { readEveryCompany(); });
}

void frmFairdex::readEveryCompany()
{
    if (m_everyCompany)
        return;
    // Not read: told, and the picker offers the organisers' companies until the next try.
    const auto companies = CodeNameLookup::read({QStringLiteral("select companyid,companyname from company order by companyname")});
    if (!companies)
        return;
    m_everyCompany = true;
    m_detail->gridModel()->setCodeNames(0, companies);
}

QString frmFairdex::organiserCode(int row) const
{
    return GridModel::displayText(m_detail->gridModel()->cell(row, 0)).trimmed();
}

FairOrganiser frmFairdex::organiserAt(int row) const
{
    const GridModel *m = m_detail->gridModel();
    return {organiserCode(row), GridModel::displayText(m->cell(row, 1)), GridModel::displayText(m->cell(row, 2))};
}

void frmFairdex::FillDetail()
{
    const QString fair = currentFairID();
    QVector<QVector<QVariant>> rows;
    bool read = true;
    if (!fair.isEmpty()) {
        const RecordSet rs = FairOrganisers::load(fair);
        read = rs.ok();
        if (!read)
            showListFailure(rs.error());
        rows.reserve(rs.count());
        for (const auto &src : rs.rows()) {
            QVector<QVariant> row;
            for (int c = 0; c < 3; ++c)
                row << GridModel::displayText(src.value(c)).trimmed();
            rows << row;
        }
    }
    // Without a fair there is nothing the organisers could belong to.
    m_detail->setReadOnly(fair.isEmpty());
    m_detail->setRows(std::move(rows));
    // Not read: no organiser of another fair stays, and a save or delete waits for 刷新.
    readstate::mark(m_detail->gridModel(), read, fair);
    setGridCurrentRow(m_detail, m_detail->gridModel()->rowCount() > 0 ? 0 : -1);
    strOldCompanyID = organiserCode(m_detail->currentRow());
}

QString frmFairdex::organiserTakenText(const QString &company) const
{
    // The company's name, or its code when it has none in the list.
    return QStringLiteral("单位 [") + m_detail->gridModel()->codeNames(0)->nameOf(company) + QStringLiteral("] 已存在！");
}

bool frmFairdex::CheckDetail(int row, bool isNew)
{
    const QString company = organiserCode(row);
    if (company.isEmpty()) {
        msgBox(QString(), QString(), MsgIcon::Warning);
        return false;
    }
    // The company of a stored row was not changed: nothing to test.
    if (!isNew && company == strOldCompanyID)
        return true;
    const RowFound taken = FairOrganisers::isTaken(currentFairID(), company);
    if (taken == RowFound::Failed)
        return false;
    if (taken == RowFound::Yes) {
        msgBox(organiserTakenText(company), QStringLiteral("错误"), MsgIcon::Warning);
        return false;
    }
    return true;
}

bool frmFairdex::SaveDetail(int row, bool isNew)
{
    const FairOrganiser organiser = organiserAt(row);
    if (!FairOrganisers::save(currentFairID(), strOldCompanyID, organiser, isNew, organiserTakenText(organiser.companyId)))
        return false;
    // The row is stored under this company now; a further edit of it updates that row.
    strOldCompanyID = organiser.companyId;
    return true;
}

void frmFairdex::DeleteDetail()
{
    const int row = m_detail->currentRow();
    if (row < 0)
        return;
    if (!confirmDeletion(QStringLiteral("真的要删除该记录？")))
        return;
    // A new row that was never stored leaves nothing to delete in the database.
    if (row != m_detail->pendingNewRow())
        FairOrganisers::remove(currentFairID(), strOldCompanyID);
    FillDetail();
}

bool frmFairdex::tabCommand(const QString &key, int tab)
{
    if (tab != OrganiserTab)
        return false;
    if (key == ToolKey::New) {
        if (!m_detail->isReadOnly())
            m_detail->beginTyping(m_detail->addRow());
    } else if (key == ToolKey::Undo) {
        m_detail->cancel();
        FillDetail();
    } else if (key == ToolKey::Save) {
        m_detail->commit();
    } else if (key == ToolKey::Delete) {
        DeleteDetail();
    } else if (key == ToolKey::Refresh) {
        // A fair list that was not read leaves the organisers no fair: the whole window is read.
        if (!m_listRead) {
            onRefresh();
            return true;
        }
        const int row = m_detail->currentRow();
        FillDetail();
        const int count = m_detail->gridModel()->rowCount();
        if (row >= 0 && count > 0) {
            setGridCurrentRow(m_detail, qMin(row, count - 1));
            strOldCompanyID = organiserCode(m_detail->currentRow());
        }
    } else {
        // Moves, print, help and return act as on the first tab.
        return false;
    }
    return true;
}
