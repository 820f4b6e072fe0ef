/*
 * Holds the field-filter logic and its dialog. The fieldfilter functions list an activity type's
 * fields as items and give each kind its relations. They also turn an item, a relation and a typed
 * value into an SQL condition and a shown line. frmSelect is one shared dialog held in s_instance.
 * showFor stores the type in the "Tag" property and the delivery callback, refreshes company data,
 * reads the items and runs the dialog modally. 查询 joins the lines through handOver and passes the
 * result to the delivery. Closing destroys the dialog and its lines, and instance() makes a new
 * one on the next call.
 */
#include "reports/frmSelect.h"
#include "companies/CompanySelection.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/ErrorBox.h"
#include "core/Sql.h"
#include "core/WaitCursor.h"
#include "fairs/GeneratedTables.h"
#include "platform/Dialogs.h"
#include "ui/ConditionDialog.h"
#include "ui/FieldBinding.h"
#include "ui/ReadParts.h"
#include "ui/WindowHelpers.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include <cmath>

namespace fieldfilter {

// The letter shown before each caption in cboItem: C for text, N for number, D for date. The final
// return covers a value outside the enum.
QChar kindLetter(Kind kind)
{
    switch (kind) {
    case Kind::Text: return u'C';
    case Kind::Number: return u'N';
    case Kind::Date: return u'D';
    }
    return u'C';
}

// Maps the trimmed data-type word of a definition row to a kind. Any other word returns false and
// leaves *kind unset, so that field is skipped.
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

// Text items get equality and the LIKE relations. Number and date items get greater, less, equal
// and not equal.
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
                  QSqlError *failure)
{
    const RecordSet rs = RecordSet::query(dataConnection(),
                                          QStringLiteral("SELECT FieldCode, FieldName, DataType FROM ")
                                              + GeneratedTables::definitionTable(kind)
                                              + QStringLiteral(" WHERE ActiveClassID = ? ORDER BY FieldCode"),
                                          {typeCode});
    if (!rs.ok()) {
        // The first failure is the one to tell; a later read of the action only gave up.
        if (failure && !failure->isValid())
            *failure = rs.error();
        return false;
    }
    for (int r = 0; r < rs.count(); ++r) {
        // A row whose code yields no column name, or whose type word is unknown, adds no item. For
        // example, a 数字 field read with alias "a" becomes a Number item on "a.<column>".
        const QString column = GeneratedTables::columnName(rs.value(r, 0).toString().trimmed());
        Kind k;
        if (column.isEmpty() || !kindOfDataType(rs.value(r, 2).toString(), &k))
            continue;
        items.append({k, alias + QLatin1Char('.') + column, rs.value(r, 1).toString()});
    }
    return true;
}

} // namespace

// Items come in a fixed order: five fixed detail columns, then the type's detail fields, then
// three fixed resource columns, then the type's resource fields. A code that isTypeCode rejects
// gets only the eight fixed items. On a failed read, the items already listed are still returned,
// and *failure holds the first error.
QVector<Item> itemsOf(const QString &typeCode, QSqlError *failure)
{
    QVector<Item> items = {
        {Kind::Text, QStringLiteral("a.activedetailid"), QStringLiteral("活动明细代码")},
        {Kind::Text, QStringLiteral("a.resourceid"), QStringLiteral("资源代码")},
        {Kind::Text, QStringLiteral("b.resourcename"), QStringLiteral("资源名称")},
        {Kind::Number, QStringLiteral("a.price"), QStringLiteral("单价")},
        {Kind::Number, QStringLiteral("a.amount"), QStringLiteral("数量")},
    };
    if (GeneratedTables::isTypeCode(typeCode))
        appendFields(items, GeneratedTables::Kind::Detail, QStringLiteral("a"), typeCode, failure);
    // 数量单位 is a text column of the resource table: compared as text.
    items.append({Kind::Number, QStringLiteral("b.maxno"), QStringLiteral("最大数量")});
    items.append({Kind::Text, QStringLiteral("b.unit"), QStringLiteral("数量单位")});
    items.append({Kind::Number, QStringLiteral("b.price"), QStringLiteral("原始单价")});
    if (GeneratedTables::isTypeCode(typeCode))
        appendFields(items, GeneratedTables::Kind::Resource, QStringLiteral("b"), typeCode, failure);
    return items;
}

// Blank text counts as 0. Parsing uses the C locale with group separators rejected, so "1,000"
// fails and " 1.50 " becomes "1.5". Infinite and NaN values are refused, so only the canonical
// form ever enters a condition.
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

// Returns false only for a number item whose text does not parse. A date is quoted as its text. A
// LIKE relation lowercases both sides and wraps the escaped text in %, so 包  含 matches the text
// anywhere in the value.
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
    // Reached only for a kind outside the enum.
    return false;
}

// The first line shows five spaces where later lines show 或者 or 并且. The caption is cut or padded
// to 6 characters and the relation label padded to 4, so the lines align in the list.
QString shownPart(bool orJoin, bool onlyLine, const Item &item, const Relation &relation, const QString &value)
{
    const QString join = onlyLine ? QString(5, QLatin1Char(' '))
                                  : (orJoin ? QStringLiteral("或者 ") : QStringLiteral("并且 "));
    return join + item.caption.left(6).leftJustified(6, QLatin1Char(' ')) + QStringLiteral("  ")
           + relation.label.leftJustified(4, QLatin1Char(' ')) + QStringLiteral("  ") + value;
}

// With no lines the result is " 1=1 ", which is always true. Otherwise each later line is prefixed
// with its own join, without parentheses, so SQL precedence applies. The lines A, then OR B, then
// AND C read A OR B AND C, which is A OR (B AND C).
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
// A QPointer becomes null once the dialog is deleted, so instance() builds a fresh dialog after
// unload.
QPointer<frmSelect> s_instance;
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
    // dlg is checked after exec, since the dialog may be gone by then. The callback is cleared
    // afterwards so no later 查询 reaches this opener.
    QPointer<frmSelect> dlg = instance();
    dlg->setProperty("Tag", typeCode);
    dlg->m_deliver = std::move(deliver);
    dlg->prepareShowing();
    dlg->centreOverOpener(opener);
    const int result = dlg->exec();
    if (dlg)
        dlg->m_deliver = nullptr;
    return result == QDialog::Accepted;
}

void frmSelect::clearConditions()
{
    // Clears the lines only of a dialog that exists; it never creates one.
    if (s_instance)
        s_instance->lstResult->clear();
}

frmSelect::frmSelect(QWidget *parent) : ConditionDialog(parent)
{
    setObjectName(QStringLiteral("frmSelect"));
    setWindowTitle(QStringLiteral("筛选条件"));
    // A close box, no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    // The two value controls share one place; the item decides which shows.
    buildConditionDialog([this](QWidget *frame) {
        valueSlot = new QStackedWidget(frame);
        valueSlot->setObjectName(QStringLiteral("valueSlot"));
        txtValue = new QLineEdit(valueSlot);
        txtValue->setObjectName(QStringLiteral("txtValue"));
        dateValue = new NullableDateEdit(valueSlot);
        dateValue->setObjectName(QStringLiteral("dateValue"));
        dateValue->setAllowsEmpty(false);
        valueSlot->addWidget(txtValue);
        valueSlot->addWidget(dateValue);
        valueSlot->setCurrentWidget(txtValue);
        // The stack keeps the line edit's height, so switching to the date box does not resize the
        // layout.
        valueSlot->setFixedHeight(txtValue->sizeHint().height());
        return valueSlot;
    });
    cboItem->setMinimumWidth(twips(3000));
    resize(twips(7800), twips(5400));
}

void frmSelect::prepareShowing()
{
    const QSqlDatabase db = dataConnection();
    QSqlError error;
    bool ok = false;
    {
        WaitCursor wait;
        // The return-status refresh runs only after the fair-number refresh succeeds, and both
        // write into the same error. A failure is told, but the items are read anyway.
        ok = companyfilter::refreshFairNo(db, &error) && companyfilter::refreshReturnStatus(db, gFairID, &error);
    }
    if (!ok)
        showDbFailure(QStringLiteral("操作没有取得成功，可能的原因是："), error, QStringLiteral("提示"));
    readItems();
}

void frmSelect::readItems()
{
    const QString type = property("Tag").toString();
    QSqlError failure;
    const QVector<Item> items = itemsOf(type, &failure);
    cboItem->clear();
    // Items are added only when noteFill accepts the read. On failure the list stays empty, and
    // readItems is registered to run again.
    if (readstate::noteFill(cboItem, failure, type, [this] { readItems(); }))
        for (const Item &item : items)
            cboItem->addItem(QString(kindLetter(item.kind)) + QLatin1Char(' ') + item.caption, QVariant::fromValue(item));
    // No item starts chosen, so the relation list stays empty until the user picks one.
    cboItem->setCurrentIndex(-1);
}

void frmSelect::chooseItem(int index)
{
    if (index < 0)
        return;
    const Item item = cboItem->itemData(index).value<Item>();
    if (item.kind == Kind::Date) {
        // A date item starts at the login date, or today when that is invalid.
        dateValue->setValue(gLoginDate.isValid() ? gLoginDate : QDate::currentDate());
        // A value that is no date is told in the item's name, as a number item's is.
        dateValue->setCaption(item.caption);
        valueSlot->setCurrentWidget(dateValue);
    } else {
        valueSlot->setCurrentWidget(txtValue);
    }
    cboRelation->clear();
    for (const Relation &r : relationsOf(item.kind))
        cboRelation->addItem(r.label, QVariant::fromValue(r));
    // Relations are refilled for the item's kind with none chosen, so a relation of the previous
    // item cannot carry over.
    cboRelation->setCurrentIndex(-1);
}

void frmSelect::cmdNext_Click()
{
    // An item list not read offered no item to choose: it is read again and the user, told so,
    // chooses from it (never told that no item was chosen from a list never shown).
    if (!readstate::refuseAndReadAgain(this))
        return;
    if (!itemAndRelationChosen())
        return;
    const Item item = cboItem->currentData().value<Item>();
    const Relation relation = cboRelation->currentData().value<Relation>();
    const bool isDate = item.kind == Kind::Date;
    // The date as its box shows it: a text that is no date adds no line.
    QDate date;
    // A date box holding text that is no date adds no line.
    if (isDate && !dateValue->take(&date))
        return;
    const QString value = isDate ? dateText(date) : txtValue->text();
    ConditionLine line;
    // The typed text is passed even for a date item; the date branch uses only date. A false
    // return happens only for a number item that does not parse.
    if (!conditionOf(item, relation, txtValue->text(), date, &line.condition)) {
        showNotANumber(item.caption);
        return;
    }
    const bool orJoin = optOr->isChecked();
    line.join = orJoin ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
    // The first line shows no join word. Its join is stored but never used, since handOver starts
    // from the first condition.
    line.shown = shownPart(orJoin, lstResult->count() == 0, item, relation, value);
    appendConditionLine(line.shown, QVariant::fromValue(line));
}

void frmSelect::cmdDelete_Click()
{
    QListWidgetItem *current = lstResult->currentItem();
    // Deleting needs a current item that is also selected; otherwise error 064 is shown.
    if (!current || !current->isSelected()) {
        showErrorBox(QStringLiteral("5"), QStringLiteral("064"), QStringLiteral("无效的过程调用或参数"));
        return;
    }
    delete lstResult->takeItem(lstResult->row(current));
}

QVector<ConditionLine> frmSelect::lines() const
{
    return conditionLines<ConditionLine>();
}

QString frmSelect::ApplyFieldFilter()
{
    // The condition is returned even when no delivery is set.
    const QString condition = handOver(lines());
    if (m_deliver)
        m_deliver(condition);
    return condition;
}

void frmSelect::cmdFind_Click()
{
    // The lines are handed over only for a type whose fields were read (read first: the lines
    // themselves were made from what the user saw).
    if (!readstate::readAgainBeforeCommand(this))
        return;
    ApplyFieldFilter();
    done(QDialog::Accepted);
}

void frmSelect::unload()
{
    // The callback is cleared first, so closing never delivers lines. s_instance is reset only if
    // it still points here.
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

void frmSelect::closeEvent(QCloseEvent *event)
{
    // The close box unloads the dialog like 关闭; its lines go with it.
    event->accept();
    unload();
}
