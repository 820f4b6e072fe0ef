#include "reports/frmSelect.h"
#include "companies/CompanySelection.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/ErrorBox.h"
#include "core/Sql.h"
#include "fairs/GeneratedTables.h"
#include "platform/Dialogs.h"
#include "ui/ConditionDialog.h"
#include "ui/WindowHelpers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace fieldfilter {

QChar kindLetter(Kind kind)
{
    switch (kind) {
    case Kind::Text: return u'C';
    case Kind::Number: return u'N';
    case Kind::Date: return u'D';
    }
    return u'C';
}

bool kindOfDataType(const QString &dataType, Kind *kind)
{
    const QString t = dataType.trimmed();
    if (t == QStringLiteral("字符"))
        *kind = Kind::Text;
    else if (t == QStringLiteral("日期"))
        *kind = Kind::Date;
    else if (t == QStringLiteral("数字"))
        *kind = Kind::Number;
    else
        return false;
    return true;
}

QVector<Relation> relationsOf(Kind kind)
{
    if (kind == Kind::Text)
        return {{QStringLiteral("等  于"), QStringLiteral("=")},
                {QStringLiteral("不等于"), QStringLiteral("<>")},
                {QStringLiteral("包  含"), QStringLiteral("LIKE")},
                {QStringLiteral("不包 含"), QStringLiteral("NOT LIKE")}};
    return {{QStringLiteral("大  于"), QStringLiteral(">")},
            {QStringLiteral("小  于"), QStringLiteral("<")},
            {QStringLiteral("等  于"), QStringLiteral("=")},
            {QStringLiteral("不等于"), QStringLiteral("<>")}};
}

namespace {

// The user fields of one kind of a type, as items on the alias of their table.
bool appendFields(QVector<Item> &items, GeneratedTables::Kind kind, const QString &alias, const QString &typeCode,
                  QString *error)
{
    const RecordSet rs = RecordSet::query(dataConnection(),
                                          QStringLiteral("SELECT FieldCode, FieldName, DataType FROM ")
                                              + GeneratedTables::definitionTable(kind)
                                              + QStringLiteral(" WHERE ActiveClassID = ? ORDER BY FieldCode"),
                                          {typeCode});
    if (!rs.ok()) {
        if (error)
            *error = rs.errorText();
        return false;
    }
    for (int r = 0; r < rs.count(); ++r) {
        const QString column = GeneratedTables::columnName(rs.value(r, 0).toString().trimmed());
        Kind k;
        if (column.isEmpty() || !kindOfDataType(rs.value(r, 2).toString(), &k))
            continue;
        items.append({k, alias + QLatin1Char('.') + column, rs.value(r, 1).toString()});
    }
    return true;
}

} // namespace

QVector<Item> itemsOf(const QString &typeCode, QString *error)
{
    QVector<Item> items = {
        {Kind::Text, QStringLiteral("a.activedetailid"), QStringLiteral("活动明细代码")},
        {Kind::Text, QStringLiteral("a.resourceid"), QStringLiteral("资源代码")},
        {Kind::Text, QStringLiteral("b.resourcename"), QStringLiteral("资源名称")},
        {Kind::Number, QStringLiteral("a.price"), QStringLiteral("单价")},
        {Kind::Number, QStringLiteral("a.amount"), QStringLiteral("数量")},
    };
    if (GeneratedTables::isTypeCode(typeCode))
        appendFields(items, GeneratedTables::Kind::Detail, QStringLiteral("a"), typeCode, error);
    // 数量单位 is a text column of the resource table: compared as text.
    items.append({Kind::Number, QStringLiteral("b.maxno"), QStringLiteral("最大数量")});
    items.append({Kind::Text, QStringLiteral("b.unit"), QStringLiteral("数量单位")});
    items.append({Kind::Number, QStringLiteral("b.price"), QStringLiteral("原始单价")});
    if (GeneratedTables::isTypeCode(typeCode))
        appendFields(items, GeneratedTables::Kind::Resource, QStringLiteral("b"), typeCode, error);
    return items;
}

bool canonicalNumber(const QString &text, QString *number)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *number = QStringLiteral("0");
        return true;
    }
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double d = c.toDouble(t, &ok);
    if (!ok || !std::isfinite(d))
        return false;
    *number = c.toString(d, 'g', QLocale::FloatingPointShortest);
    return true;
}

bool conditionOf(const Item &item, const Relation &relation, const QString &text, const QDate &date, QString *condition)
{
    switch (item.kind) {
    case Kind::Number: {
        QString number;
        if (!canonicalNumber(text, &number))
            return false;
        *condition = item.column + QLatin1Char(' ') + relation.op + QLatin1Char(' ') + number;
        return true;
    }
    case Kind::Date:
        *condition = item.column + QLatin1Char(' ') + relation.op + QLatin1Char(' ') + SqlQuote(dateText(date));
        return true;
    case Kind::Text:
        if (relation.op.endsWith(QLatin1String("LIKE"))) {
            // Case-blind on both engines; the typed text is matched as it stands.
            *condition = QStringLiteral("lower(") + item.column + QStringLiteral(") ") + relation.op
                         + QStringLiteral(" lower(") + SqlQuote(QLatin1Char('%') + SqlLikeEscape(text) + QLatin1Char('%'))
                         + QStringLiteral(") ESCAPE '\\'");
        } else {
            *condition = item.column + QLatin1Char(' ') + relation.op + QLatin1Char(' ') + SqlQuote(text);
        }
        return true;
    }
    return false;
}

QString shownPart(bool orJoin, bool onlyLine, const Item &item, const Relation &relation, const QString &value)
{
    const QString join = onlyLine ? QString(5, QLatin1Char(' '))
                                  : (orJoin ? QStringLiteral("或者 ") : QStringLiteral("并且 "));
    return join + item.caption.left(6).leftJustified(6, QLatin1Char(' ')) + QStringLiteral("  ")
           + relation.label.leftJustified(4, QLatin1Char(' ')) + QStringLiteral("  ") + value;
}

QString handOver(const QVector<ConditionLine> &lines)
{
    if (lines.isEmpty())
        return QStringLiteral(" 1=1 ");
    QString out = lines.first().condition;
    for (int i = 1; i < lines.size(); ++i)
        out += lines.at(i).join + lines.at(i).condition;
    return out;
}

} // namespace fieldfilter

using namespace fieldfilter;

namespace {
QPointer<frmSelect> s_instance;

struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

frmSelect *frmSelect::instance()
{
    if (!s_instance)
        s_instance = new frmSelect;
    return s_instance;
}

frmSelect *frmSelect::existing()
{
    return s_instance;
}

bool frmSelect::showFor(QWidget *opener, const QString &typeCode, Delivery deliver)
{
    QPointer<frmSelect> dlg = instance();
    dlg->setProperty("Tag", typeCode);
    dlg->m_deliver = std::move(deliver);
    dlg->prepareShowing();
    if (opener) {
        const QRect r = opener->window()->frameGeometry();
        dlg->move(r.center() - QPoint(dlg->width() / 2, dlg->height() / 2));
    }
    const int result = dlg->exec();
    if (dlg)
        dlg->m_deliver = nullptr;
    return result == QDialog::Accepted;
}

void frmSelect::clearConditions()
{
    if (s_instance)
        s_instance->lstResult->clear();
}

frmSelect::frmSelect(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelect"));
    setWindowTitle(QStringLiteral("筛选条件"));
    // A close box, no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    auto *frame = new QGroupBox(QStringLiteral("查询条件"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    optAnd = new QRadioButton(QStringLiteral("并且"), frame);
    optAnd->setObjectName(QStringLiteral("optAnd"));
    optAnd->setChecked(true);
    optOr = new QRadioButton(QStringLiteral("或者"), frame);
    optOr->setObjectName(QStringLiteral("optOr"));
    cboItem = new QComboBox(frame);
    cboItem->setObjectName(QStringLiteral("cboItem"));
    cboItem->setMinimumWidth(twips(3000));
    cboRelation = new QComboBox(frame);
    cboRelation->setObjectName(QStringLiteral("cboRelation"));

    // The two value controls share one place; the item decides which shows.
    valueSlot = new QStackedWidget(frame);
    valueSlot->setObjectName(QStringLiteral("valueSlot"));
    txtValue = new QLineEdit(valueSlot);
    txtValue->setObjectName(QStringLiteral("txtValue"));
    dateValue = new QDateEdit(valueSlot);
    dateValue->setObjectName(QStringLiteral("dateValue"));
    dateValue->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dateValue->setCalendarPopup(true);
    valueSlot->addWidget(txtValue);
    valueSlot->addWidget(dateValue);
    valueSlot->setCurrentWidget(txtValue);
    valueSlot->setFixedHeight(txtValue->sizeHint().height());

    auto *grid = new QGridLayout(frame);
    auto *opts = new QHBoxLayout;
    opts->addWidget(optAnd);
    opts->addWidget(optOr);
    opts->addStretch();
    grid->addLayout(opts, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("查找项目"), frame), 1, 0);
    grid->addWidget(cboItem, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("关系"), frame), 2, 0);
    grid->addWidget(cboRelation, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("关联值"), frame), 3, 0);
    grid->addWidget(valueSlot, 3, 1);

    lstResult = new QListWidget(this);
    lstResult->setObjectName(QStringLiteral("lstResult"));

    const ConditionButtons b = layOutConditionDialog(this, frame, lstResult);
    cmdNext = b.next;
    cmdDelete = b.remove;
    cmdClear = b.clear;
    cmdFind = b.find;
    cmdCancel = b.cancel;
    resize(twips(7800), twips(5400));

    connect(cboItem, &QComboBox::activated, this, &frmSelect::chooseItem);
    connect(cmdNext, &QPushButton::clicked, this, &frmSelect::cmdNext_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmSelect::cmdDelete_Click);
    connect(cmdClear, &QPushButton::clicked, this, &frmSelect::cmdClear_Click);
    connect(cmdFind, &QPushButton::clicked, this, &frmSelect::cmdFind_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSelect::cmdCancel_Click);
}

void frmSelect::prepareShowing()
{
    const QSqlDatabase db = dataConnection();
    QSqlError error;
    bool ok = false;
    {
        WaitCursor wait;
        ok = companyfilter::refreshFairNo(db, &error) && companyfilter::refreshReturnStatus(db, gFairID, &error);
    }
    if (!ok)
        showDbFailure(QStringLiteral("操作没有取得成功，可能的原因是："), error, QStringLiteral("提示"));

    QString itemError;
    const QVector<Item> items = itemsOf(property("Tag").toString(), &itemError);
    if (!itemError.isEmpty())
        msgBox(QStringLiteral("操作没有取得成功，可能的原因是：") + itemError, QStringLiteral("提示"), MsgIcon::Warning);
    cboItem->clear();
    for (const Item &item : items)
        cboItem->addItem(QString(kindLetter(item.kind)) + QLatin1Char(' ') + item.caption, QVariant::fromValue(item));
    cboItem->setCurrentIndex(-1);
}

void frmSelect::chooseItem(int index)
{
    if (index < 0)
        return;
    const Item item = cboItem->itemData(index).value<Item>();
    if (item.kind == Kind::Date) {
        dateValue->setDate(gLoginDate.isValid() ? gLoginDate : QDate::currentDate());
        valueSlot->setCurrentWidget(dateValue);
    } else {
        valueSlot->setCurrentWidget(txtValue);
    }
    cboRelation->clear();
    for (const Relation &r : relationsOf(item.kind))
        cboRelation->addItem(r.label, QVariant::fromValue(r));
    cboRelation->setCurrentIndex(-1);
}

void frmSelect::cmdNext_Click()
{
    if (cboItem->currentIndex() < 0) {
        msgBox(QStringLiteral("查找项目不能为空"), QStringLiteral("错误"), MsgIcon::Warning);
        return;
    }
    if (cboRelation->currentIndex() < 0) {
        msgBox(QStringLiteral("关系不能为空"), QStringLiteral("错误"), MsgIcon::Warning);
        return;
    }
    const Item item = cboItem->currentData().value<Item>();
    const Relation relation = cboRelation->currentData().value<Relation>();
    const bool isDate = item.kind == Kind::Date;
    const QString value = isDate ? dateText(dateValue->date()) : txtValue->text();
    ConditionLine line;
    if (!conditionOf(item, relation, txtValue->text(), dateValue->date(), &line.condition)) {
        msgBox(item.caption + QStringLiteral(" 数据类型不正确，应该为数字"), QStringLiteral("错误"), MsgIcon::Warning);
        return;
    }
    const bool orJoin = optOr->isChecked();
    line.join = orJoin ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
    line.shown = shownPart(orJoin, lstResult->count() == 0, item, relation, value);
    auto *entry = new QListWidgetItem(line.shown);
    entry->setData(Qt::UserRole, QVariant::fromValue(line));
    lstResult->addItem(entry);
}

void frmSelect::cmdDelete_Click()
{
    QListWidgetItem *current = lstResult->currentItem();
    if (!current || !current->isSelected()) {
        showErrorBox(QStringLiteral("5"), QStringLiteral("064"), QStringLiteral("无效的过程调用或参数"));
        return;
    }
    delete lstResult->takeItem(lstResult->row(current));
}

void frmSelect::cmdClear_Click()
{
    lstResult->clear();
}

QVector<ConditionLine> frmSelect::lines() const
{
    QVector<ConditionLine> out;
    out.reserve(lstResult->count());
    for (int i = 0; i < lstResult->count(); ++i)
        out.append(lstResult->item(i)->data(Qt::UserRole).value<ConditionLine>());
    return out;
}

QString frmSelect::ApplyFieldFilter()
{
    const QString condition = handOver(lines());
    if (m_deliver)
        m_deliver(condition);
    return condition;
}

void frmSelect::cmdFind_Click()
{
    ApplyFieldFilter();
    done(QDialog::Accepted);
}

void frmSelect::unload()
{
    m_deliver = nullptr;
    done(QDialog::Rejected);
    if (s_instance == this)
        s_instance = nullptr;
    deleteLater();
}

void frmSelect::cmdCancel_Click()
{
    unload();
}

void frmSelect::reject()
{
    // Esc does nothing: 确定, 关闭 and the close box are the ways out.
}

void frmSelect::closeEvent(QCloseEvent *event)
{
    // The close box unloads the dialog like 关闭; its lines go with it.
    event->accept();
    unload();
}
