#include "fairs/frmActiveResource.h"
#include "core/WaitCursor.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Dialect.h"
#include "core/ErrorBox.h"
#include "core/Money.h"
#include "core/BaseMdl.h"
#include "fairs/GeneratedTables.h"
#include "fairs/frmBatch.h"
#include "fairs/frmFairModule.h"
#include "platform/Dialogs.h"
#include "ui/ReadParts.h"
#include "ui/EditableGrid.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "ui/ParentRows.h"
#include "ui/RecordWrite.h"
#include "ui/WindowHelpers.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <utility>

namespace {

const QString kFairQuery = QStringLiteral("SELECT FairID, FairName FROM FairInfo ORDER BY FairID");
const QString kActiveTypeQuery = QStringLiteral("SELECT ActiveClassID, ActiveClassName FROM ActiveClass ORDER BY ActiveClassID");
const QString kTip = QStringLiteral("提示");
const QString kFailure = QStringLiteral("操作没有取得成功，可能的原因是：");
const QString kCodeTaken = QStringLiteral("资源代码重复!");
// A batch stores its rows in write steps of kBatchChunk rows each (so a long run holds no lock
// for long), in blocks of kBatchSavepointRows rows (a divisor, so commits fall on block ends).
constexpr int kBatchChunk = 2000;
constexpr int kBatchSavepointRows = 250;

enum Column { Code = 0, Name = 1, MaxNo = 2, Price = 3, Unit = 4 };

// A stored value as the grid shows it: Null and the old base date empty, numbers without
// trailing zeros, dates as yyyy-MM-dd, texts trimmed.
QString shownText(const QVariant &v, int column)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (column == Price)
        return Money::fromVariant(v).plainText();
    QString s;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        s = QString::number(v.toDouble(), 'g', 15);
        break;
    case QMetaType::QDate:
        s = dateText(v.toDate());
        break;
    case QMetaType::QDateTime:
        s = dateText(v.toDateTime().date());
        break;
    default:
        s = v.toString().trimmed();
    }
    if (column > 0 && s.startsWith(QLatin1String("1900-01-01")))
        return {};
    return s;
}

QString cellOf(GridModel *m, int row, int column)
{
    return m->cell(row, column).toString();
}

// A row's cells as the checks and the storage read them.
QStringList textsOf(const QVector<QVariant> &cells)
{
    QStringList out;
    out.reserve(cells.size());
    for (const QVariant &v : cells)
        out << v.toString();
    return out;
}

QList<QString> codesOf(const QList<Resources::Field> &fields)
{
    QList<QString> out;
    for (const Resources::Field &f : fields)
        out << f.code;
    return out;
}

} // namespace

struct frmActiveResource::Batch
{
    QSqlDatabase db;
    QString table;
    QList<Resources::Field> fields;
    bool tableExists = false;
    QSet<QString> codes;
    std::unique_ptr<RepeatedStatement> insert;

    // The model row by grid position; whether every cell but the code passes the check of a
    // new row (the code is the one cell that differs from row to row); the insert's values
    // (the code at position 1 bound per row) and the stored row as the grid shows it.
    QVector<QVariant> model;
    bool othersPass = false;
    QVariantList bound;
    QVector<QVariant> shown;
    bool boundForRun = false;

    // The open chunk: a write step that holds the fair under its lock while it stores up to
    // kBatchChunk rows, in blocks of kBatchSavepointRows (the step's parts), so that a row the
    // database refuses costs a rollback of its block rather than a savepoint per row.
    std::unique_ptr<WriteStep> step;
    int inChunk = 0;
    QStringList block;
    // Codes stored in the open chunk, and those committed and not yet shown in the grid.
    QStringList uncommitted;
    QStringList pending;
    // Rows refused by the database in the open chunk: told once the chunk has ended.
    QList<QSqlError> refusals;

    // Rows of the run committed. Once the run stopped: why (a database failure, a refusal of
    // the step's own, the fair gone) and whether the failure was told already.
    int committed = 0;
    bool stopped = false;
    QSqlError failure;
    QString stopText;
    bool failureTold = false;
};

frmActiveResource::frmActiveResource(QWidget *parent) : RecordWindow(parent)
{
    setObjectName(QStringLiteral("frmActiveResource"));
    setWindowTitle(QStringLiteral("展会活动资源定义"));
    QToolBar *bar = createToolbar(standardToolButtons());

    auto *label1 = new QLabel(QStringLiteral("展会代码"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    m_fair = new QComboBox(this);
    m_fair->setObjectName(QStringLiteral("cboFairID"));
    auto *label2 = new QLabel(QStringLiteral("活动类型"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("cboActiveClassID"));
    for (QComboBox *c : {m_fair, m_type}) {
        c->setMinimumWidth(twips(2800));
        c->setToolTip(QStringLiteral("代码;名称"));
    }
    label1->setBuddy(m_fair);
    label2->setBuddy(m_type);
    auto button = [this](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        return b;
    };
    QPushButton *batch = button(QStringLiteral("cmdBatch"), QStringLiteral("参照当前资源批量生成"));
    QPushButton *unused = button(QStringLiteral("Command2"), QStringLiteral("批量删除该展会该类活动所有未用资源"));
    QPushButton *model = button(QStringLiteral("Command1"), QStringLiteral("活动资源模板（批量生成资源）"));
    QPushButton *byCode = button(QStringLiteral("cmdName"), QStringLiteral("按资源代码排序"));
    QPushButton *byPrice = button(QStringLiteral("cmdPrice"), QStringLiteral("按价格排序"));

    m_grid = new EditableGrid(this);
    m_grid->setObjectName(QStringLiteral("gridList"));
    m_grid->setWindowTitle(QStringLiteral("活动资源列表"));
    m_grid->setProperty("caption", QStringLiteral("活动资源列表"));
    m_grid->horizontalHeader()->setStretchLastSection(true);
    setListGrid(m_grid);
    m_grid->setCommitHook([this](int row, bool isNew) { return commitRow(row, isNew); });
    QLabel *caption = captionBar(QStringLiteral("活动资源列表"), QStringLiteral("gridListCaption"), this);

    auto *top = new QHBoxLayout;
    top->addWidget(label1);
    top->addWidget(m_fair);
    top->addSpacing(twips(300));
    top->addWidget(label2);
    top->addWidget(m_type);
    top->addSpacing(twips(300));
    top->addWidget(batch);
    top->addStretch();
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(unused);
    bottom->addWidget(model);
    bottom->addStretch();
    bottom->addWidget(byCode);
    bottom->addWidget(byPrice);
    auto *gridBox = new QVBoxLayout;
    gridBox->setSpacing(0);
    gridBox->addWidget(caption);
    gridBox->addWidget(m_grid, 1);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(bar);
    outer->addLayout(top);
    outer->addLayout(gridBox, 1);
    outer->addLayout(bottom);
    resize(twips(11880), twips(8000));

    // Choices of the user only: filling a list from code chooses nothing.
    connect(m_fair, &QComboBox::activated, this, [this] { chooseFair(comboCode(m_fair)); });
    connect(m_type, &QComboBox::activated, this, [this] { chooseType(comboCode(m_type)); });
    // Both write for the fair and type shown: refused while what is shown is not all read.
    onShownCommand(batch, this, [this] { openBatch(); });
    onShownCommand(unused, this, [this] { deleteUnusedResources(); });
    connect(model, &QPushButton::clicked, this, [this] { frmFairModule::showInstance(window()); });
    connect(byCode, &QPushButton::clicked, this, &frmActiveResource::sortByCode);
    connect(byPrice, &QPushButton::clicked, this, &frmActiveResource::sortByPrice);

    openMaximised(this);
    fillLists();
    m_grid->setColumns(Resources::fixedCaptions());
    // Until the window is first activated it shows the login fair.
    setComboCode(m_fair, gFairID);
    setEditableForFair();
}

frmActiveResource::~frmActiveResource() = default;

QString frmActiveResource::fairCode() const
{
    return comboCode(m_fair);
}

QString frmActiveResource::typeCode() const
{
    return comboCode(m_type);
}

void frmActiveResource::fillLists()
{
    const QString fair = fairCode();
    const QString type = typeCode();
    FillCombo(m_fair, kFairQuery);
    FillCombo(m_type, kActiveTypeQuery);
    // Filling a list empties its choice: the choices stay.
    setComboCode(m_fair, fair);
    setComboCode(m_type, type);
}

void frmActiveResource::setEditableForFair()
{
    m_grid->setReadOnly(fairCode() != gFairID || gFairID.isEmpty());
}

SqlStatement frmActiveResource::MakeResourceSQL(const QString &typeCode, const QString &fairId)
{
    m_fieldsFailure = QSqlError();
    m_fields = GeneratedTables::isTypeCode(typeCode)
                   ? Resources::fieldsOf(dataConnection(), typeCode, nullptr, &m_fieldsFailure)
                   : QList<Resources::Field>();
    QStringList captions = Resources::fixedCaptions();
    for (const Resources::Field &f : m_fields)
        captions << f.name;
    m_grid->setColumns(captions);
    if (m_fields.isEmpty())
        return {};
    return {Resources::listQuery(typeCode, m_fields), {fairId}};
}

void frmActiveResource::load(const QString &orderBy)
{
    const SqlStatement q = MakeResourceSQL(typeCode(), fairCode());
    m_loadedFair = fairCode();
    QVector<QVector<QVariant>> rows;
    QVariantList keys;
    WaitCursor wait;
    QSqlError failure = m_fieldsFailure;
    if (!q.isEmpty()) {
        const RecordSet rs = RecordSet::query(dataConnection(), q.sql + orderBy, q.params);
        if (!rs.ok())
            failure = rs.error();
        rows.reserve(rs.count());
        keys.reserve(rs.count());
        for (int r = 0; r < rs.count(); ++r) {
            QVector<QVariant> row(rs.columnCount());
            for (int c = 0; c < rs.columnCount(); ++c)
                row[c] = shownText(rs.value(r, c), c);
            keys << row.value(Code);
            rows << std::move(row);
        }
    }
    {
        QuietRows quiet(this);
        m_grid->setRows(std::move(rows), keys);
        if (m_grid->gridModel()->rowCount() > 0)
            setGridCurrentRow(m_grid, 0);
    }
    m_rememberedCode = m_grid->rowKey(gridCurrentRow(m_grid)).toString();
    // A list (or the fields it is laid out by) that could not be read is empty and not read for
    // this fair and type, told once: 刷新 and the next activation read it again.
    wait.release();
    readstate::noteFill(m_grid->gridModel(), failure, m_loadedFair + typeCode());
}

void frmActiveResource::FillResource()
{
    load(QStringLiteral(" ORDER BY ResourceID"));
}

void frmActiveResource::sortByCode()
{
    load(QStringLiteral(" ORDER BY ResourceID"));
}

void frmActiveResource::sortByPrice()
{
    // Money compares as stored to four places; equal prices go by code.
    load(QStringLiteral(" ORDER BY round(Price, 4), ResourceID"));
}

void frmActiveResource::chooseFair(const QString &fairId)
{
    setComboCode(m_fair, fairId);
    FillResource();
    setEditableForFair();
}

void frmActiveResource::chooseType(const QString &code)
{
    setComboCode(m_type, code);
    FillResource();
}

void frmActiveResource::onActivate()
{
    setComboCode(m_fair, gFairID);
    if (m_loadedFair != gFairID || !readstate::isRead(m_grid->gridModel()))
        FillResource();
    setEditableForFair();
}

void frmActiveResource::afterRowChange()
{
    m_rememberedCode = m_grid->rowKey(gridCurrentRow(m_grid)).toString();
}

bool frmActiveResource::onNew()
{
    if (m_grid->isReadOnly())
        return false;
    if (m_grid->pendingNewRow() < 0) {
        if (m_grid->addRow() >= 0)
            FillDefault(typeCode());
    } else {
        m_grid->addRow(); // the pending row again
    }
    m_grid->beginTyping(m_grid->pendingNewRow());
    // The grid keeps its own adding state.
    return false;
}

void frmActiveResource::onUndo()
{
    if (m_grid->gridModel()->rowCount() == 0)
        return;
    m_grid->cancel();
    afterRowChange();
}

bool frmActiveResource::check()
{
    // "save" commits the row being edited; the grid runs its check and storage.
    m_grid->commit();
    return false;
}

void frmActiveResource::FillDefault(const QString &code)
{
    const int row = m_grid->pendingNewRow();
    if (row < 0 || !GeneratedTables::isTypeCode(code))
        return;
    const QList<Resources::Field> fields = Resources::fieldsOf(dataConnection(), code);
    GridModel *m = m_grid->gridModel();
    for (int k = 0; k < fields.size() && Resources::kFixedColumns + k < m->columnCount(); ++k)
        m->setCell(row, Resources::kFixedColumns + k, fields.at(k).defaultValue);
}

int frmActiveResource::rowOfCheck() const
{
    return m_grid->activeRow();
}

bool frmActiveResource::refuse(const QString &text, const QString &title)
{
    msgBox(text, title, MsgIcon::Warning);
    return false;
}

bool frmActiveResource::codeTaken(const QString &type, const QString &code, bool *failed)
{
    *failed = false;
    if (m_batch)
        return m_batch->codes.contains(code);
    const RecordSet rs = RecordSet::query(dataConnection(),
                                          QStringLiteral("SELECT 1 FROM ")
                                              + GeneratedTables::tableName(GeneratedTables::Kind::Resource, type)
                                              + QStringLiteral(" WHERE FairID = ? AND ResourceID = ?"),
                                          {fairCode(), code});
    if (!rs.ok()) {
        showDbFailure(kFailure, rs.error(), kTip);
        *failed = true;
        return true;
    }
    return !rs.isEmpty();
}

bool frmActiveResource::CheckResource(const QString &type)
{
    const int row = rowOfCheck();
    GridModel *m = m_grid->gridModel();
    if (row < 0)
        return false;
    // A code is what it is without blanks around it.
    const QString code = cellOf(m, row, Code).trimmed();
    if (code != cellOf(m, row, Code))
        m->setCell(row, Code, code);
    const QStringList cells = textsOf(m->rowValues(row));
    if (const auto r = Resources::checkFixedCells(cells))
        return refuse(r->text, r->title);

    const bool isNew = row == m_grid->pendingNewRow();
    const bool typeValid = GeneratedTables::isTypeCode(type);
    if (isNew) {
        bool exists = false;
        if (m_batch) {
            exists = m_batch->tableExists;
        } else if (typeValid) {
            const GeneratedTables::Existence ex = GeneratedTables::exists(dataConnection(), GeneratedTables::Kind::Resource, type);
            if (!ex.ok) {
                showDbFailure(kFailure, ex.error, kTip);
                return false;
            }
            exists = ex.exists;
        }
        if (!exists)
            return refuse(QStringLiteral("该活动资源还没有生成基表，请先生成基表"), kTip);
        bool failed = false;
        if (codeTaken(type, code, &failed))
            return failed ? false : refuse(kCodeTaken, kTip);
    } else if (code != m_rememberedCode) {
        if (!typeValid)
            return refuse(QStringLiteral("该活动资源还没有生成基表，请先生成基表"), kTip);
        // Whether lines book the old code, and then whether the new one is taken, are read by
        // the save under its lock, in that order.
    }

    // The user columns are checked by their own field; a grid laid out for other fields than
    // the type has now would check and store the wrong columns.
    const QList<Resources::Field> fields =
        m_batch ? m_batch->fields : (typeValid ? Resources::fieldsOf(dataConnection(), type) : QList<Resources::Field>());
    if (codesOf(fields) != codesOf(m_fields))
        return refuse(QStringLiteral("该活动类型的资源定义已改变，请刷新！"), kTip);
    if (const auto r = Resources::checkUserCells(fields, m->captions(), cells))
        return refuse(r->text, r->title);
    return true;
}

bool frmActiveResource::SaveResource(int row, bool isNew)
{
    const QSqlDatabase db = dataConnection();
    GridModel *m = m_grid->gridModel();
    const QString type = typeCode();
    for (int c : {MaxNo, Price})
        if (cellOf(m, row, c).trimmed().isEmpty())
            m->setCell(row, c, QStringLiteral("0"));
    const QList<Resources::Field> fields = m_batch ? m_batch->fields : Resources::fieldsOf(db, type);
    if (fields.isEmpty())
        return refuse(QStringLiteral("该资源还没有定义具体内容，请定义！"), kTip);
    const QString code = cellOf(m, row, Code);
    const Resources::StoredRow stored = Resources::storedRow(db, fields, textsOf(m->rowValues(row)));
    const QVariantList &values = stored.values;

    m_saveFailure = QSqlError();
    {
        const QString table = GeneratedTables::tableName(GeneratedTables::Kind::Resource, type);
        QStringList columns{QStringLiteral("ResourceID"), QStringLiteral("ResourceName"), QStringLiteral("MaxNo"),
                            QStringLiteral("Price"), QStringLiteral("unit")};
        for (const Resources::Field &f : fields)
            columns << GeneratedTables::columnName(f.code);
        // The fair the row is stored under must still be there: another workstation may have
        // deleted it since the window read it.
        RecordWrite w(RecordWrite::Kind::Save, db);
        w.setFailureText(kFailure, kTip);
        // A new code for a stored resource: the lines that book the old one are read under the
        // lock of the bookings too, so none can be booked between the test and the change.
        const bool recoded = !isNew && code != m_rememberedCode;
        w.lock({table, recoded ? GeneratedTables::tableName(GeneratedTables::Kind::Detail, type) : QString()});
        bool inUse = false;
        if (recoded && w.ok() && Resources::bookedAnywhere(db, type, m_rememberedCode)) {
            inUse = true;
            w.refuse(QStringLiteral("该资源已使用，不可更改代码！"), kTip);
        }
        // The code is the resource's key at its fair: one stored by another workstation since
        // the row's check is told here, under the lock, in the check's words.
        if (isNew || recoded)
            w.requireNone({QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE FairID = ? AND ResourceID = ?"),
                           {fairCode(), code}},
                          kCodeTaken, kTip);
        if (isNew) {
            QStringList marks;
            for (int i = 0; i <= values.size(); ++i)
                marks << QStringLiteral("?");
            w.exec({QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (FairID, ") + columns.join(QStringLiteral(", "))
                        + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                    QVariantList{fairCode()} + values});
        } else {
            w.exec({QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + columns.join(QStringLiteral(" = ?, "))
                        + QStringLiteral(" = ? WHERE FairID = ? AND ResourceID = ?"),
                    values + QVariantList{fairCode(), m_rememberedCode}},
                   RecordWrite::Keyed);
        }
        if (inUse)
            m->setCell(row, Code, m_rememberedCode);
        if (!w.finish()) {
            if (w.outcome() == RecordWrite::Outcome::Failed)
                m_saveFailure = w.step().error();
            m_refusedByCheck = w.outcome() == RecordWrite::Outcome::Refused;
            return false;
        }
    }
    // The row shows what was stored: zeros as empty cells, the price to four places.
    m->setCell(row, Price, stored.priceShown);
    m->setCell(row, MaxNo, stored.maxNoShown);
    m_grid->setRowKey(row, code);
    m_rememberedCode = code;
    return true;
}

bool frmActiveResource::commitRow(int row, bool isNew)
{
    m_refusedByCheck = false;
    if (!CheckResource(typeCode())) {
        m_refusedByCheck = true;
        return false;
    }
    return SaveResource(row, isNew);
}

bool frmActiveResource::hasCurrentRecord() const
{
    // A pending new row is not a stored resource: "delete" leaves it alone.
    return m_grid->pendingNewRow() < 0 && gridCurrentRow(m_grid) >= 0;
}

bool frmActiveResource::confirmDelete()
{
    if (fairCode() != gFairID)
        return refuse(QStringLiteral("非登录的展会数据不能修改!"), kTip);
    if (Resources::bookedAtFair(dataConnection(), fairCode(), m_rememberedCode))
        return refuse(QStringLiteral("该资源已被使用，不能删除!"), kTip);
    return msgBox(QStringLiteral("真的要删除当前数据？"), kTip, MsgIcon::Question, MsgButtons::YesNo) == MsgResult::Yes;
}

bool frmActiveResource::removeRecord()
{
    const QString table = GeneratedTables::tableName(GeneratedTables::Kind::Resource, typeCode());
    if (table.isEmpty())
        return false;
    const QSqlDatabase db = dataConnection();
    RecordWrite w(RecordWrite::Kind::Delete, db);
    w.setFailureText(kFailure, kTip);
    // Booked again under the lock: another workstation may have booked it since the question.
    bool ok = false;
    QStringList details;
    for (const QString &type : GeneratedTables::existingTypeCodes(db, GeneratedTables::Kind::Detail, &ok))
        details << GeneratedTables::tableName(GeneratedTables::Kind::Detail, type);
    // The resource table with them, so all are taken at once in the one order.
    w.lock(details << table);
    if (w.ok() && Resources::bookedAtFair(db, fairCode(), m_rememberedCode))
        w.refuse(QStringLiteral("该资源已被使用，不能删除!"), kTip);
    w.exec({QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE FairID = ? AND ResourceID = ?"),
            {fairCode(), m_rememberedCode}},
           RecordWrite::Keyed);
    if (!w.finishDelete())
        return false;
    // Any edit typed over the row goes with it.
    m_grid->cancel();
    m_grid->removeCurrentRow();
    afterRowChange();
    return true;
}

void frmActiveResource::deleteUnusedResources()
{
    const QString type = typeCode();
    if (type.isEmpty())
        return;
    if (msgBox(QStringLiteral("真的要删除该展会该类活动所有资源？"), kTip, MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    QSqlError error;
    if (!Resources::deleteUnbooked(dataConnection(), type, fairCode(), &error))
        showDbFailure(kFailure, error, kTip);
    FillResource();
}

void frmActiveResource::onRefresh()
{
    // A fair list read again has lost its choice: the window's fair is the login fair again,
    // as at activation.
    if (fairCode().isEmpty())
        setComboCode(m_fair, gFairID);
    const int row = qMax(0, gridCurrentRow(m_grid));
    FillResource();
    const int count = m_grid->gridModel()->rowCount();
    if (count > 0) {
        QuietRows quiet(this);
        setGridCurrentRow(m_grid, qMin(row, count - 1));
    }
    afterRowChange();
    fillLists();
}

void frmActiveResource::openBatch()
{
    if (m_grid->gridModel()->rowCount() == 0)
        return;
    if (fairCode() != gFairID) {
        refuse(QStringLiteral("非登录的展会数据不能修改!"), kTip);
        return;
    }
    frmBatch dialog(this, window());
    dialog.exec();
}

bool frmActiveResource::beginBatch(const QVector<QVariant> &model)
{
    const QSqlDatabase db = dataConnection();
    const QString type = typeCode();
    auto b = std::make_unique<Batch>();
    b->db = db;
    bool ok = false;
    b->fields = GeneratedTables::isTypeCode(type) ? Resources::fieldsOf(db, type, &ok) : QList<Resources::Field>();
    if (GeneratedTables::isTypeCode(type)) {
        const GeneratedTables::Existence ex = GeneratedTables::exists(db, GeneratedTables::Kind::Resource, type);
        b->tableExists = ex.ok && ex.exists;
    }
    if (b->tableExists) {
        b->table = GeneratedTables::tableName(GeneratedTables::Kind::Resource, type);
        // The codes taken are read as the run starts; each chunk's step then holds the table,
        // so no other workstation adds one while a chunk stores its rows.
        const RecordSet taken = RecordSet::query(db, QStringLiteral("SELECT ResourceID FROM ") + b->table
                                                         + QStringLiteral(" WHERE FairID = ?"),
                                                 {fairCode()});
        if (!taken.ok()) {
            showDbFailure(kFailure, taken.error(), kTip);
            return false;
        }
        for (int r = 0; r < taken.count(); ++r)
            b->codes.insert(taken.value(r, 0).toString());
        QStringList columns{QStringLiteral("FairID"), QStringLiteral("ResourceID"), QStringLiteral("ResourceName"),
                            QStringLiteral("MaxNo"), QStringLiteral("Price"), QStringLiteral("unit")};
        for (const Resources::Field &f : b->fields)
            columns << GeneratedTables::columnName(f.code);
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        b->insert = std::make_unique<RepeatedStatement>(
            db, QStringLiteral("INSERT INTO ") + b->table + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
                    + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'));
        if (!b->insert->isPrepared()) {
            showDbFailure(kFailure, sortedFailure(db, b->insert->error()), kTip);
            return false;
        }
    }
    // The model's cells are checked and converted once, as CheckResource and SaveResource would
    // for every row: with any code that passes, only the code's own tests are left per row.
    b->model = model;
    QStringList cells = textsOf(model);
    if (cells.size() >= Resources::kFixedColumns) {
        cells[Code] = QStringLiteral("0");
        b->othersPass = b->insert && !Resources::checkFixedCells(cells) && codesOf(b->fields) == codesOf(m_fields)
            && !Resources::checkUserCells(b->fields, m_grid->gridModel()->captions(), cells);
    }
    if (b->othersPass && !b->fields.isEmpty()) {
        const Resources::StoredRow stored = Resources::storedRow(db, b->fields, cells);
        b->bound = QVariantList{fairCode()} + stored.values;
        b->shown = model;
        b->shown[MaxNo] = stored.maxNoShown;
        b->shown[Price] = stored.priceShown;
    } else {
        // SaveResource refuses a type without fields: the grid's path shows it.
        b->othersPass = false;
    }
    m_batch = std::move(b);
    return true;
}

bool frmActiveResource::openBatchChunk()
{
    Batch &b = *m_batch;
    if (b.step)
        return true;
    b.step = std::make_unique<WriteStep>(b.db);
    // The fair the rows hang under, held until the chunk ends: a fair deleted on another
    // workstation gets no rows.
    b.step->lock({b.table, QStringLiteral("FairInfo")});
    b.step->requireParent({QStringLiteral("SELECT 1 FROM FairInfo WHERE FairID = ?"), {fairCode()}}, {});
    // The codes another workstation stored since the run began (or since the last chunk) count
    // as taken: read under the chunk's lock, none can join them until the chunk ends.
    const RecordSet taken = b.step->read({QStringLiteral("SELECT ResourceID FROM ") + b.table + QStringLiteral(" WHERE FairID = ?"),
                                          {fairCode()}});
    for (int r = 0; b.step->ok() && r < taken.count(); ++r)
        b.codes.insert(taken.value(r, 0).toString());
    if (b.step->ok())
        return true;
    endBatchChunk();
    return false;
}

void frmActiveResource::endBatchChunk()
{
    Batch &b = *m_batch;
    if (!b.step)
        return;
    if (b.step->inPart())
        endBatchBlock();
    const WriteStep::Outcome outcome = b.step->finish();
    const QSqlError error = b.step->error();
    const QString refusal = b.step->refusalText();
    b.step.reset();
    b.block.clear();
    b.inChunk = 0;
    if (outcome == WriteStep::Outcome::Done) {
        b.committed += int(b.uncommitted.size());
        b.pending += b.uncommitted;
        b.uncommitted.clear();
    } else {
        // Rolled back whole: the chunk's rows are not stored, and the run stops.
        for (const QString &c : std::as_const(b.uncommitted))
            b.codes.remove(c);
        b.uncommitted.clear();
        b.refusals.clear();
        stopBatch(outcome, error, refusal);
        return;
    }
    // The rows the database refused, told now that nothing is held.
    const QList<QSqlError> refusals = std::exchange(b.refusals, {});
    for (const QSqlError &e : refusals)
        showDbFailure(kFailure, e, kTip);
}

void frmActiveResource::stopBatch(WriteStep::Outcome outcome, const QSqlError &error, const QString &refusal)
{
    Batch &b = *m_batch;
    if (b.stopped)
        return;
    b.stopped = true;
    b.failure = error;
    if (outcome == WriteStep::Outcome::Stale)
        b.stopText = kStaleRecordText;
    else if (outcome == WriteStep::Outcome::Refused)
        b.stopText = refusal;
}

bool frmActiveResource::endBatchBlock()
{
    Batch &b = *m_batch;
    if (b.step->endPart()) {
        b.block.clear();
        return true;
    }
    // Undone: the block's rows are not in the chunk.
    for (const QString &c : std::as_const(b.block)) {
        b.codes.remove(c);
        b.uncommitted.removeOne(c);
    }
    b.inChunk -= int(b.block.size());
    b.block.clear();
    return false;
}

frmActiveResource::BatchRow frmActiveResource::storeBatchRow(const QString &code, bool alone)
{
    Batch &b = *m_batch;
    if (!openBatchChunk())
        return BatchRow::Stopped;
    if (!b.step->inPart() && !b.step->beginPart()) {
        stopBatch(WriteStep::Outcome::Failed, b.step->partError(), {});
        return BatchRow::Stopped;
    }
    b.insert->bind(1, code);
    b.step->exec(*b.insert);
    if (b.step->ok()) {
        b.block << code;
        b.uncommitted << code;
        b.codes.insert(code);
        ++b.inChunk;
        if ((alone || b.block.size() >= kBatchSavepointRows) && !endBatchBlock() && !b.step->ok()) {
            endBatchChunk();
            return BatchRow::Stopped;
        }
        if (b.inChunk >= kBatchChunk)
            endBatchChunk();
        return b.stopped ? BatchRow::Stopped : BatchRow::Stored;
    }
    // Refused: its block is undone (the rows stored in it are stored again, each alone).
    const QStringList again = b.block;
    endBatchBlock();
    const QSqlError error = b.step->partError();
    if (!b.step->ok()) {
        endBatchChunk(); // rolled back whole
        return BatchRow::Stopped;
    }
    if (Resources::databaseFailed(b.db, error)) {
        // The rows of the chunk stored before the failure are kept when the database still
        // takes their commit; the run stops either way.
        endBatchChunk();
        stopBatch(WriteStep::Outcome::Failed, error, {});
        return BatchRow::Stopped;
    }
    if (alone) {
        b.refusals << error;
        return BatchRow::NotStored;
    }
    for (const QString &c : again)
        if (storeBatchRow(c, true) == BatchRow::Stopped)
            return BatchRow::Stopped;
    const BatchRow result = storeBatchRow(code, true);
    // The refusal is told now: the chunk ends first, so nothing is held while it is shown.
    if (!b.refusals.isEmpty())
        endBatchChunk();
    return b.stopped ? BatchRow::Stopped : result;
}

void frmActiveResource::showBatchRows()
{
    Batch &b = *m_batch;
    if (b.pending.isEmpty())
        return;
    QVector<QVector<QVariant>> rows;
    QVariantList keys;
    rows.reserve(b.pending.size());
    keys.reserve(b.pending.size());
    for (const QString &code : std::as_const(b.pending)) {
        QVector<QVariant> row = b.shown;
        row[Code] = code;
        rows << std::move(row);
        keys << code;
    }
    b.pending.clear();
    QuietRows quiet(this);
    m_grid->appendRows(std::move(rows), keys);
}

frmActiveResource::BatchRow frmActiveResource::addBatchRow(const QString &typed)
{
    Batch &b = *m_batch;
    if (b.stopped)
        return BatchRow::Stopped;
    const QString code = typed.trimmed();
    // The tests CheckResource makes of a new row's code; a row failing one (or a model failing
    // the others) goes the grid's way, which shows the refusal and keeps the row.
    if (!b.othersPass || code.isEmpty() || code.size() > 10)
        return addBatchRowThroughGrid(typed);
    // The chunk's step is open before the code is tested: the codes taken are known then.
    if (!openBatchChunk())
        return BatchRow::Stopped;
    if (b.codes.contains(code))
        return addBatchRowThroughGrid(typed);
    if (!b.boundForRun) {
        for (int i = 0; i < b.bound.size(); ++i)
            b.insert->bind(i, b.bound.at(i));
        b.boundForRun = true;
    }
    const BatchRow result = storeBatchRow(code, false);
    if (result == BatchRow::Stored)
        m_rememberedCode = code;
    return result;
}

frmActiveResource::BatchRow frmActiveResource::addBatchRowThroughGrid(const QString &code)
{
    // The rows stored so far are committed and stand before this one, which the grid stores
    // in a step of its own (and whose refusal it shows with nothing held).
    endBatchChunk();
    if (m_batch->stopped)
        return BatchRow::Stopped;
    showBatchRows();
    const int row = m_grid->addRow();
    if (row < 0)
        return BatchRow::Refused;
    m_grid->setCell(row, Code, code);
    for (int c = 1; c < m_batch->model.size(); ++c)
        m_grid->setCell(row, c, m_batch->model.at(c));
    const bool stored = m_grid->commit();
    if (stored) {
        m_batch->codes.insert(code.trimmed());
        ++m_batch->committed;
        return BatchRow::Stored;
    }
    if (m_refusedByCheck)
        return BatchRow::Refused;
    // A row the database would not take is not kept; a failed database stops the run (its
    // failure was told by the save).
    m_grid->cancel();
    if (m_saveFailure.isValid() && Resources::databaseFailed(m_batch->db, m_saveFailure)) {
        stopBatch(WriteStep::Outcome::Failed, m_saveFailure, {});
        m_batch->failureTold = true;
        return BatchRow::Stopped;
    }
    return BatchRow::NotStored;
}

bool frmActiveResource::endBatch()
{
    if (!m_batch)
        return true;
    Batch &b = *m_batch;
    // The rows stored up to where the run stopped stay.
    endBatchChunk();
    if (!b.stopped) {
        showBatchRows();
        m_batch.reset();
        return true;
    }
    const int stored = b.committed;
    QString text = b.failureTold ? QString() : (b.stopText.isEmpty() ? kFailure + sqlErrorText(b.failure) : b.stopText) + QLatin1Char('\n');
    m_batch.reset();
    // The grid shows what the database holds now, or says that it could not be read.
    const QString table = GeneratedTables::tableName(GeneratedTables::Kind::Resource, typeCode());
    const RecordSet probe = table.isEmpty()
        ? RecordSet()
        : RecordSet::query(dataConnection(), QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE FairID = ? LIMIT 1"),
                           {fairCode()});
    const bool readable = !table.isEmpty() && probe.ok();
    FillResource();
    text += QStringLiteral("批量生成已停止，本次已保存 ") + QString::number(stored) + QStringLiteral(" 条资源。");
    if (!readable)
        text += QStringLiteral("\n资源列表无法读取，请刷新后再试。");
    msgBox(text, kTip, MsgIcon::Warning);
    return false;
}
