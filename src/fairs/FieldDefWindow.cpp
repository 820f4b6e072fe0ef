#include "fairs/FieldDefWindow.h"
#include "ui/RecordWrite.h"
#include "ui/ReadParts.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/ErrorBox.h"
#include "platform/Dialogs.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "ui/WindowHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kText = QStringLiteral("字符");
const QString kDate = QStringLiteral("日期");
const QString kNumber = QStringLiteral("数字");
const QString kTypeQuery = QStringLiteral("SELECT ActiveClassID, ActiveClassName FROM ActiveClass ORDER BY ActiveClassID");

// The whole number a text begins with (blanks skipped, digits up to the first other character);
// -1 when it begins with none.
qint64 leadingWholeNumber(const QString &text)
{
    const QString t = text.trimmed();
    qint64 n = -1;
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        n = (n < 0 ? 0 : n) * 10 + (c.unicode() - '0');
        if (n > 999999999)
            break;
    }
    return n;
}

QLineEdit *greyCodeBox(QWidget *parent, const QString &name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setEnabled(false);
    QPalette p = e->palette();
    p.setColor(QPalette::Disabled, QPalette::Base, parent->palette().color(QPalette::Light));
    e->setPalette(p);
    return e;
}

} // namespace

FieldDefWindow::FieldDefWindow(FieldDefDescription description, QWidget *parent)
    : RecordWindow(parent), m_description(std::move(description))
{
    const FieldDefDescription &d = m_description;
    setObjectName(d.className);
    setWindowTitle(d.caption);
    QToolBar *bar = createToolbar(standardToolButtons());

    // The type filter and the generation command above the list.
    auto *filterLabel = new QLabel(QStringLiteral("活动类型"), this);
    m_filter = new QComboBox(this);
    m_filter->setObjectName(QStringLiteral("cboSelectClass"));
    m_filter->setMinimumWidth(twips(2400));
    filterLabel->setBuddy(m_filter);
    m_create = new QPushButton(QStringLiteral("生成基本表"), this);
    m_create->setObjectName(QStringLiteral("cmdCreate"));
    auto *top = new QHBoxLayout;
    top->addWidget(filterLabel);
    top->addWidget(m_filter);
    top->addSpacing(twips(600));
    top->addWidget(m_create);
    top->addStretch();

    QTableView *grid = makeListGrid(QStringLiteral("gridList"), d.gridCaption, this);
    grid->horizontalHeader()->setStretchLastSection(true);
    setListGrid(grid);
    QLabel *gridCaption = captionBar(d.gridCaption, QStringLiteral("gridListCaption"), this);
    auto *gridBox = new QVBoxLayout;
    gridBox->setSpacing(0);
    gridBox->addWidget(gridCaption);
    gridBox->addWidget(grid, 1);

    // The edit area, in binding order.
    auto *frame = new QGroupBox(QStringLiteral("编辑区"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto *v = new QVBoxLayout(frame);
    QList<QWidget *> controls;
    auto add = [&](QWidget *c, const QString &kind, const QString &label) {
        bindAs(c, kind);
        if (!label.isEmpty()) {
            auto *l = new QLabel(label, frame);
            l->setBuddy(c);
            v->addWidget(l);
        }
        v->addWidget(c);
        controls << c;
    };
    // The type of a definition is always the filter's: the box shows it and cannot be changed,
    // so that the table tested and the table altered are the same.
    m_type = new QComboBox(frame);
    m_type->setObjectName(QStringLiteral("cboActiveClassID"));
    m_type->setEnabled(false);
    add(m_type, kKindText, QStringLiteral("活动类型"));
    m_code = greyCodeBox(frame, QStringLiteral("txtFieldCode"));
    add(m_code, kKindText, QStringLiteral("字段代码"));
    auto *name = new QLineEdit(frame);
    name->setObjectName(QStringLiteral("txtFieldName"));
    add(name, kKindText, QStringLiteral("字段名称"));
    m_dataType = new QComboBox(frame);
    m_dataType->setObjectName(QStringLiteral("cboDataType"));
    m_dataType->addItems({kText, kDate, kNumber});
    m_dataType->setCurrentIndex(-1);
    add(m_dataType, kKindText, QStringLiteral("数据类型"));
    m_length = new QLineEdit(frame);
    m_length->setObjectName(QStringLiteral("txtMaxLength"));
    m_length->setMaxLength(9);
    add(m_length, kKindNumeric, QStringLiteral("长度"));
    auto *allowNull = new QCheckBox(QStringLiteral("是否可空"), frame);
    allowNull->setObjectName(QStringLiteral("chkAllowNull"));
    add(allowNull, kKindCheck, QString());
    auto *defaultValue = new QLineEdit(frame);
    defaultValue->setObjectName(QStringLiteral("txtDefaultValue"));
    add(defaultValue, kKindText, QStringLiteral("默认值"));
    if (d.hasRowSource) {
        auto *rowSource = new QComboBox(frame);
        rowSource->setObjectName(QStringLiteral("cboRowResource"));
        // The empty entry takes a chosen source back.
        rowSource->addItems({QString(), QStringLiteral("单位人员")});
        setComboListCaption(rowSource, QStringLiteral("选择行来源"));
        add(rowSource, kKindText, QStringLiteral("行来源"));
    }
    v->addStretch();
    frame->setFixedWidth(twips(2805));

    auto *h = new QHBoxLayout;
    h->addLayout(gridBox, 1);
    h->addWidget(frame);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(bar);
    outer->addLayout(top);
    outer->addLayout(h, 1);
    resize(twips(11580), twips(8055));

    m_binding = std::make_unique<RecordBinding>(this, grid);
    m_binding->setControls(controls);
    for (int i = 0; i + 1 < controls.size(); ++i)
        setTabOrder(controls.at(i), controls.at(i + 1));
    setErrorPlace(ToolKey::Delete, d.deleteErrorPlace);
    installKeyHandler(this);

    // A choice of the user, never a list filled or set from code.
    connect(m_filter, &QComboBox::activated, this, [this](int) { chooseType(comboCode(m_filter)); });
    connect(m_dataType, &QComboBox::activated, this, &FieldDefWindow::dataTypeChosen);
    // The table is made from the fields shown: refused while they are not all read.
    onShownCommand(m_create, this, [this] { generateTable(); });

    openMaximised(this);

    // Load: the dictionary's captions and rules, then an empty list until a type is chosen.
    m_binding->InitFieldInfo(d.table);
    fillTypeLists();
    bindList();
    if (!d.columnWidths.isEmpty())
        for (int i = 0; i < d.columnWidths.size() && i < gridModel(grid)->columnCount(); ++i)
            grid->setColumnWidth(i, twips(d.columnWidths.at(i)));
    setAdding(false);
}

FieldDefWindow::~FieldDefWindow() = default;

SqlStatement FieldDefWindow::strQuery() const
{
    QString sql = QStringLiteral("SELECT ActiveClassID AS \"活动类型代码\", FieldCode AS \"字段代码\", FieldName AS \"字段名\", "
                                 "DataType AS \"数据类型\", MaxLength AS \"长度\", AllowNull AS \"是否可空\", "
                                 "DefaultValue AS \"默认值\"");
    if (m_description.hasRowSource)
        sql += QStringLiteral(", RowResource AS \"行来源\"");
    sql += QStringLiteral(" FROM ") + m_description.table + QStringLiteral(" WHERE ActiveClassID = ? ORDER BY FieldCode");
    return {sql, {m_filterType}};
}

void FieldDefWindow::fillTypeLists()
{
    FillCombo(m_filter, kTypeQuery);
    FillCombo(m_type, kTypeQuery);
    // Filling a list empties its choice: the filter's type stays chosen.
    if (!setComboCode(m_filter, m_filterType))
        m_filter->setCurrentIndex(-1);
}

void FieldDefWindow::bindList()
{
    const SqlStatement q = strQuery();
    {
        QuietRows quiet(this);
        BindGrid(grid(), q.sql, q.params);
        m_binding->markCheckColumns();
        GridModel *model = gridModel(grid());
        // The type column shows the type's name; the code stays the stored value. Names that
        // could not be read are told and read again by 刷新 and activation.
        readstate::readLookup(this, QStringLiteral("typeNames"), [this] {
            const RecordSet names = RecordSet::query(dataConnection(), kTypeQuery);
            gridModel(grid())->setCodeNames(0, CodeNameLookup::fromRecordSet(names));
            if (!names.ok())
                showListFailure(names.error());
            return names.ok();
        });
        if (model->rowCount() > 0)
            setGridCurrentRow(grid(), 0);
    }
}

void FieldDefWindow::chooseType(const QString &typeCode)
{
    m_filterType = typeCode;
    setComboCode(m_filter, typeCode);
    setComboCode(m_type, typeCode);
    bindList();
    setAdding(false);
    m_binding->DisplayFromGrid();
    if (gridModel(grid())->rowCount() == 0)
        setComboCode(m_type, typeCode);
}

void FieldDefWindow::onActivate()
{
    // The list a failed read left empty is read again, for the type chosen.
    if (!readstate::isRead(gridModel(grid())) && !hasUnsavedEntry()) {
        bindList();
        setAdding(false);
        m_binding->DisplayFromGrid();
    }
}

void FieldDefWindow::afterRowChange()
{
    m_binding->DisplayFromGrid();
}

bool FieldDefWindow::onNew()
{
    const QString code = proposeCode(m_description.table, QStringLiteral("FieldCode"), 4);
    if (code.isEmpty())
        return false;
    m_binding->ClearControls();
    m_code->setText(code);
    setComboCode(m_type, m_filterType);
    findChild<QLineEdit *>(QStringLiteral("txtFieldName"))->setFocus();
    findChild<QCheckBox *>(QStringLiteral("chkAllowNull"))->setChecked(true);
    return true;
}

void FieldDefWindow::onUndo()
{
    if (gridModel(grid())->rowCount() > 0)
        RecordWindow::onUndo();
}

void FieldDefWindow::dataTypeChosen(int index)
{
    const QString type = m_dataType->itemText(index);
    if (type == kText)
        m_length->setText(QStringLiteral("50"));
    else
        m_length->clear();
}

void FieldDefWindow::normalizeLength()
{
    const QString type = m_dataType->currentText();
    if (type == kText) {
        // A whole number of at least 1: the stored length and the column's width agree.
        const qint64 n = leadingWholeNumber(m_length->text());
        m_length->setText(n < 1 ? QStringLiteral("50") : QString::number(n));
    } else if (type == kDate || type == kNumber) {
        m_length->clear();
    }
}

bool FieldDefWindow::check()
{
    normalizeLength();
    // Computed again (the box cannot be typed into): another workstation may have taken the
    // proposed code meanwhile, and the key test below must not refuse a code nobody can change.
    if (isAdding()) {
        const QString code = proposeCode(m_description.table, QStringLiteral("FieldCode"), 4);
        if (code.isEmpty())
            return false;
        m_code->setText(code);
    }
    return m_binding->CheckControls(m_description.table, isAdding());
}

bool FieldDefWindow::store()
{
    const QSqlDatabase db = dataConnection();
    const bool adding = isAdding();
    GridModel *model = gridModel(grid());
    if (adding) {
        if (m_binding->MakeInsertSQL(m_description.table).isEmpty())
            return false;
        // The code shown is a proposal: another workstation may have defined a field under it.
        // Proposed again under the step's lock, the definition and its column are made under
        // the code given there (the schema change runs inside the step).
        RecordWrite w(RecordWrite::Kind::Save, db);
        // The definitions and the type's table (altered: held exclusively) locked at once, in
        // the step's one order, before the code is proposed.
        const QString typeTable = GeneratedTables::tableName(m_description.kind, m_filterType);
        w.step().lock({m_description.table, typeTable}, {typeTable});
        const QString code = w.proposeKey(m_description.table, QStringLiteral("FieldCode"), 4);
        if (!w.ok())
            return w.finish();
        m_code->setText(code);
        const SqlStatement insert = m_binding->MakeInsertSQL(m_description.table);
        GeneratedTables::FieldSpec field;
        field.fieldCode = code;
        field.dataType = m_dataType->currentText();
        field.maxLength = int(qMax<qint64>(0, leadingWholeNumber(m_length->text())));
        field.allowNull = findChild<QCheckBox *>(QStringLiteral("chkAllowNull"))->isChecked();
        const GeneratedTables::Outcome o =
            GeneratedTables::addField(w.step(), m_description.kind, m_filterType, insert.sql, insert.params, field);
        if (!o.ok())
            w.fail(o.error);
        if (!w.finish())
            return false;
        appendListRow();
    } else {
        const SqlStatement update = m_binding->MakeUpdateSQL(m_description.table);
        if (update.isEmpty())
            return false;
        const GeneratedTables::Outcome o =
            GeneratedTables::changeField(db, m_description.kind, m_filterType, update.sql, update.params);
        if (o.status == GeneratedTables::Outcome::Refused) {
            msgBox(QStringLiteral("该表已经存在，不能进行更改，除非先删除该字段"), QStringLiteral("提示"), MsgIcon::Warning);
            return false;
        }
        SqlResult r;
        r.ok = o.ok();
        r.error = o.error;
        r.rowsAffected = o.rowsAffected;
        if (!storeSucceeded(r, true))
            return false;
    }
    m_binding->UpdateGridRow();
    // An empty length is stored as 0: the row shows what the table holds.
    if (m_length->text().trimmed().isEmpty())
        model->setCell(gridCurrentRow(grid()), QStringLiteral("长度"), 0);
    return true;
}

bool FieldDefWindow::confirmDelete()
{
    return confirmDeletion(m_description.deleteQuestion);
}

bool FieldDefWindow::removeRecord()
{
    GridModel *model = gridModel(grid());
    const int row = gridCurrentRow(grid());
    const SqlStatement key = keyForDelete(*m_binding, row);
    if (key.isEmpty())
        return false;
    const QString fieldCode = model->cellText(row, QStringLiteral("字段代码"));
    const GeneratedTables::Outcome o = GeneratedTables::dropField(
        dataConnection(), m_description.kind, m_filterType,
        QStringLiteral("DELETE FROM ") + m_description.table + QStringLiteral(" WHERE ") + key.sql, key.params, fieldCode);
    if (!o.ok()) {
        showStepError(ToolKey::Delete, sqlErrorNumber(o.error), o.errorText());
        return false;
    }
    if (o.rowsAffected == 0) {
        msgBox(kStaleRecordText, QStringLiteral("提示"), MsgIcon::Warning);
        return false;
    }
    {
        QuietRows quiet(this);
        model->removeRowAt(row);
    }
    const int count = model->rowCount();
    if (count == 0) {
        {
            QuietRows quiet(this);
            setGridCurrentRow(grid(), -1);
        }
        m_binding->DisplayFromGrid();
        setComboCode(m_type, m_filterType);
        return true;
    }
    moveToRow(qMin(row, count - 1));
    return true;
}

void FieldDefWindow::onRefresh()
{
    const int row = qMax(0, gridCurrentRow(grid()));
    if (m_description.refreshRefillsFilter)
        fillTypeLists();
    bindList();
    const int count = gridModel(grid())->rowCount();
    if (count > 0) {
        QuietRows quiet(this);
        setGridCurrentRow(grid(), qMin(row, count - 1));
    }
    setAdding(false);
    m_binding->DisplayFromGrid();
}

void FieldDefWindow::generateTable()
{
    if (m_filterType.isEmpty()) {
        msgBox(QStringLiteral("请先选择一个活动类型！"), QStringLiteral("提示"), MsgIcon::Warning);
        return;
    }
    // The list is walked as the definitions are taken, row by row through the edit area;
    // the table itself is made from the definitions as stored.
    const int count = gridModel(grid())->rowCount();
    for (int r = 0; r < count; ++r)
        moveToRow(r);
    const GeneratedTables::Outcome o = GeneratedTables::generate(dataConnection(), m_description.kind, m_filterType);
    if (o.status == GeneratedTables::Outcome::Refused)
        msgBox(QStringLiteral("该基表已存在并且有数据，不能再次生成基本表，除非先删除那些数据！"), QStringLiteral("提示"),
               MsgIcon::Warning);
    else if (o.status == GeneratedTables::Outcome::Failed)
        showDbFailure(QStringLiteral("操作没有取得成功，可能的原因是："), o.error, QStringLiteral("提示"));
}

// ---------------------------------------------------------------------------------------

FieldDefDescription frmActive::windowDescription()
{
    FieldDefDescription d;
    d.className = QStringLiteral("frmActive");
    d.caption = QStringLiteral("活动定义");
    d.kind = GeneratedTables::Kind::Detail;
    d.table = QStringLiteral("ActiveDef");
    d.gridCaption = QStringLiteral("活动定义清单");
    d.hasRowSource = true;
    d.columnWidths = {1400, 1200, 1400, 1400, 700};
    d.refreshRefillsFilter = true;
    d.deleteQuestion = QStringLiteral("真的要删除当前数据，该操作将导致相关展会信息数据丢失，真的要继续？");
    d.deleteErrorPlace = QStringLiteral("023");
    return d;
}

frmActive::frmActive(QWidget *parent) : FieldDefWindow(windowDescription(), parent) {}

FieldDefDescription frmResource::windowDescription()
{
    FieldDefDescription d;
    d.className = QStringLiteral("frmResource");
    d.caption = QStringLiteral("资源定义");
    d.kind = GeneratedTables::Kind::Resource;
    d.table = QStringLiteral("Resource");
    d.gridCaption = QStringLiteral("资源定义清单");
    d.deleteQuestion = QStringLiteral("真的要删除当前数据，该操作将导致相关展会资源信息丢失，真的要继续？");
    d.deleteErrorPlace = QStringLiteral("026");
    return d;
}

frmResource::frmResource(QWidget *parent) : FieldDefWindow(windowDescription(), parent) {}
