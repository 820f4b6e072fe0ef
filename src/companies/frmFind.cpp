/*
 * Lets the operator build a list of company conditions (item, relation, value, AND/OR join) and
 * delivers the resulting selection to a receiver window for one purpose. One dialog is shared by
 * all openers. showFor sets the purpose and receiver, then runs the dialog modally. cmdFind_Click
 * turns the lines into a CompanySelection and delivers it: inside one transaction, temp2 or
 * invtemp2 is filled and, for some purposes, a list is read; that list is then bound to the
 * receiver's grid and the receiver is told. Choosing an item decides which of four stacked value
 * widgets shows and fills it from the database. Cancelling deletes the dialog and drops the shared
 * instance, so the next call builds a fresh one.
 */
#include "companies/frmFind.h"
#include "ui/ReadParts.h"
#include "codes/TreeCombo.h"
#include "companies/CompanyWidgets.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Session.h"
#include "core/Dialect.h"
#include "core/ErrorBox.h"
#include "core/Sql.h"
#include "core/WaitCursor.h"
#include "platform/Dialogs.h"
#include "ui/ConditionDialog.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "ui/WindowHelpers.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTreeWidget>

using namespace companyfilter;

namespace {

// The shared dialog. As a QPointer it reads null once the dialog is deleted, which lets instance()
// build a new one.
QPointer<frmFind> s_instance;

const QString kCompanyNameItem = QStringLiteral("单位名称");

} // namespace

// Gives the caption of each purpose. Invitation has none, and any value outside the enumeration
// falls through to the same empty result.
QString filterPurposeName(FilterPurpose purpose)
{
    switch (purpose) {
    case FilterPurpose::Invitation: return {};
    case FilterPurpose::CompanyQuery: return QStringLiteral("单位查询");
    case FilterPurpose::Payment: return QStringLiteral("付款情况");
    case FilterPurpose::Response: return QStringLiteral("回函情况");
    case FilterPurpose::History: return QStringLiteral("单位历次参展查询");
    case FilterPurpose::Report: return QStringLiteral("报表综合查询");
    }
    return {};
}

// Builds the dialog at first use, or after cancelling deleted it, and returns the same one
// afterwards; existing() returns it without ever building.
frmFind *frmFind::instance()
{
    if (!s_instance)
        s_instance = new frmFind;
    return s_instance;
}

frmFind *frmFind::existing()
{
    return s_instance;
}

// True only when the operator pressed Find and delivery succeeded, because cmdFind_Click reaches
// done(Accepted) only after ApplyCompanyFilter returns true.
bool frmFind::showFor(QWidget *opener, FilterPurpose purpose, CompanyFilterReceiver *receiver)
{
    QPointer<frmFind> dlg = instance();
    dlg->setTarget(purpose, receiver);
    dlg->centreOverOpener(opener);
    const int result = dlg->exec();
    return result == QDialog::Accepted;
}

// Empties the condition lines of the shared dialog if there is one; otherwise does nothing.
void frmFind::clearConditions()
{
    if (s_instance)
        s_instance->lstResult->clear();
}

frmFind::frmFind(QWidget *parent) : ConditionDialog(parent)
{
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("筛选单位条件"));
    // No system menu and no close button: the dialog is left through its buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    // The value widgets lie on top of one another over one slot; the item decides which shows.
    buildConditionDialog([this](QWidget *frame) {
        auto *slot = new QWidget(frame);
        slot->setObjectName(QStringLiteral("valueSlot"));
        slot->setFixedHeight(twips(315));
        slot->setMinimumWidth(twips(3000));
        txtValue = new QLineEdit(slot);
        txtValue->setObjectName(QStringLiteral("txtValue"));
        cboValue = new QComboBox(slot);
        cboValue->setObjectName(QStringLiteral("cboValue"));
        cboValue->hide();
        cboCompany = new CompanyCombo(slot);
        cboCompany->setObjectName(QStringLiteral("cboCompany"));
        // The operator's % and _ still match; an empty text lists every company that has a name.
        cboCompany->setNameCondition([](const QString &text) {
            SqlStatement named = containsText(QStringLiteral("CompanyName"), text, true);
            if (named.isEmpty())
                named.sql = QStringLiteral("CompanyName IS NOT NULL");
            return named;
        });
        cboTree = new TreeCombo(slot);
        cboTree->setObjectName(QStringLiteral("cboTree"));
        cboTree->setCodeLength(6);
        cboTree->setTextWidth(0);
        cboTree->setAutoSize(true);
        cboTree->hide();
        m_slot = slot;
        // Through this filter the stacked value widgets are resized whenever the slot moves or is
        // resized (see eventFilter).
        slot->installEventFilter(this);
        return slot;
    });
    lstResult->setUniformItemSizes(true);
    resize(twips(7800), twips(6000));

    // Each item's data is its index into filterItems(); chooseItem and cmdNext_Click rely on that
    // index.
    AddItem();
}

// Gives every stacked widget the slot's whole rectangle, so whichever one is shown fills it. Does
// nothing before the slot exists.
void frmFind::placeValueWidgets()
{
    if (!m_slot)
        return;
    const QRect r(QPoint(0, 0), m_slot->size());
    txtValue->setGeometry(r);
    cboValue->setGeometry(r);
    cboCompany->setGeometry(r);
    cboTree->setGeometry(r);
}

bool frmFind::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_slot && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        placeValueWidgets();
        // Returning false lets the slot still handle its own resize and move.
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

// m_receiverIsObject records that the receiver was a QObject. A null m_receiverObject later
// therefore means that window was destroyed, rather than that the receiver was never a QObject;
// deliver relies on that difference.
void frmFind::setTarget(FilterPurpose purpose, CompanyFilterReceiver *receiver)
{
    m_purpose = purpose;
    m_receiver = receiver;
    m_receiverObject = dynamic_cast<QObject *>(receiver);
    m_receiverIsObject = m_receiverObject != nullptr;
}

void frmFind::AddItem()
{
    cboItem->clear();
    const auto &items = filterItems();
    for (int i = 0; i < items.size(); ++i)
        cboItem->addItem(itemText(items.at(i)), i);
    // No item is chosen at start, so the relation box stays empty until chooseItem fills it.
    cboItem->setCurrentIndex(-1);
}

// Ignores an index out of range, including the -1 sent while the box is cleared. The company and
// tree combos are hidden first; each case then shows the one widget its kind needs.
void frmFind::chooseItem(int index)
{
    if (index < 0 || index >= filterItems().size())
        return;
    const FilterItem &item = filterItems().at(index);
    cboCompany->hide();
    cboTree->hide();
    const QSqlDatabase db = dataConnection();
    QSqlError error;
    switch (item.kind) {
    case ItemKind::Text:
        // The company name gets the company combo, which reads its names from the database; any
        // other text item gets the plain line edit.
        if (item.field == Field::CompanyName) {
            // Read afresh when the operator drops the list down or narrows it.
            cboCompany->forget();
            cboCompany->setCurrentIndex(-1);
            cboCompany->show();
            cboValue->hide();
            txtValue->hide();
        } else {
            txtValue->show();
            cboValue->hide();
        }
        break;
    case ItemKind::CodeList: {
        cboValue->show();
        txtValue->hide();
        QString table, code, name;
        switch (item.field) {
        case Field::CompanyType: table = QStringLiteral("Type"), code = QStringLiteral("TypeID"), name = QStringLiteral("TypeName"); break;
        case Field::CompanyClass:
            table = QStringLiteral("CompanyClass"), code = QStringLiteral("CompanyClassID"), name = QStringLiteral("CompanyClassName");
            break;
        case Field::Fair: table = QStringLiteral("FairInfo"), code = QStringLiteral("FairID"), name = QStringLiteral("FairName"); break;
        // Any other code-list field reads ActiveClass.
        default:
            table = QStringLiteral("ActiveClass"), code = QStringLiteral("ActiveClassID"), name = QStringLiteral("ActiveClassName");
            break;
        }
        cboValue->clear();
        // For example, CompanyClass gives SELECT CompanyClassID, CompanyClassName FROM
        // CompanyClass WHERE CompanyClassID IS NOT NULL AND CompanyClassName IS NOT NULL ORDER BY
        // CompanyClassID.
        FillCombo(cboValue, QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IS NOT NULL AND %2 IS NOT NULL ORDER BY %1")
                                .arg(code, name, table));
        cboValue->setCurrentIndex(-1);
        break;
    }
    case ItemKind::CodeTree: {
        cboTree->show();
        // Raised above its siblings, since all four widgets share the same rectangle.
        cboTree->raise();
        cboValue->hide();
        txtValue->hide();
        const QString sql = item.field == Field::Area
                                ? QStringLiteral("SELECT AreaFullID, AreaName, isLeaf FROM Area ORDER BY AreaFullID")
                                : QStringLiteral("SELECT SampleClassFullID, SampleClassName, isLeaf FROM SampleClass "
                                                 "ORDER BY SampleClassFullID");
        readTree(sql);
        break;
    }
    // Refreshes the return status for fair gFairID before offering yes or no. A failure is
    // reported, but the choice is still offered.
    case ItemKind::YesNo: {
        bool ok = false;
        {
            WaitCursor wait;
            ok = refreshReturnStatus(db, gFairID, &error);
        }
        if (!ok)
            showDbFailure(QStringLiteral("操作没有取得成功，可能的原因是："), error, QStringLiteral("提示"));
        cboValue->show();
        txtValue->hide();
        cboValue->clear();
        // The data codes "-1" and "0" are what comboCode returns in cmdNext_Click.
        cboValue->addItem(QStringLiteral("是"), QStringLiteral("-1"));
        cboValue->addItem(QStringLiteral("否"), QStringLiteral("0"));
        cboValue->setCurrentIndex(-1);
        break;
    }
    case ItemKind::Number:
        // The fair-count item first refreshes the fair numbers. As with yes or no, a failure is
        // only reported.
        if (item.field == Field::FairCount) {
            bool ok = false;
            {
                WaitCursor wait;
                ok = refreshFairNo(db, &error);
            }
            if (!ok)
                showDbFailure(QStringLiteral("操作没有取得成功，可能的原因是："), error, QStringLiteral("提示"));
        }
        cboValue->hide();
        txtValue->show();
        break;
    }
    // The relations depend on the item's kind; none is preselected, so the operator must choose
    // one before adding a line.
    cboRelation->clear();
    for (Relation r : relationsOf(item.kind))
        cboRelation->addItem(relationWord(r), int(r));
    cboRelation->setCurrentIndex(-1);
}

void frmFind::readTree(const QString &sql)
{
    const RecordSet rs = RecordSet::query(dataConnection(), sql);
    // A tree not read offers nothing (never the codes of the item chosen before); a line is not
    // added from it until choosing the item again reads it.
    if (readstate::noteFill(cboTree, rs.ok() ? QSqlError() : rs.error(), {}, [this, sql] { readTree(sql); }))
        cboTree->setDataSource(rs);
    else {
        cboTree->tree()->clear();
        cboTree->setValue(QString());
    }
}

// Appends one line built from the chosen item, relation and value. It returns without adding when
// the item or relation is missing, a number is not decimal, a yes/no has no choice, or the tree
// was not read. The list text depends on whether this is the first line.
void frmFind::cmdNext_Click()
{
    if (!itemAndRelationChosen())
        return;
    const int index = cboItem->currentIndex();
    const FilterItem &item = filterItems().at(index);
    ConditionLine line;
    line.item = index;
    line.orJoin = optOr->isChecked();
    line.relation = Relation(cboRelation->currentData().toInt());
    switch (item.kind) {
    case ItemKind::Text:
        // Takes the combo's text, so a typed pattern with % or _ is kept as typed.
        line.value = item.field == Field::CompanyName ? cboCompany->currentText() : txtValue->text();
        line.shownValue = line.value;
        break;
    case ItemKind::Number:
        if (!isDecimalText(txtValue->text())) {
            showNotANumber(item.caption);
            return;
        }
        line.value = txtValue->text();
        line.shownValue = line.value;
        break;
    case ItemKind::CodeList:
    case ItemKind::YesNo:
        line.value = comboCode(cboValue);
        if (item.kind == ItemKind::YesNo && line.value.isEmpty()) {
            msgBox(QStringLiteral("关联值不能为空"), QStringLiteral("错误"), MsgIcon::Warning);
            return;
        }
        // With no choice the code-list line keeps an empty value and an empty shown text.
        line.shownValue = cboValue->currentIndex() >= 0 ? cboValue->currentText() : QString();
        break;
    case ItemKind::CodeTree:
        if (!requireReadFor({cboTree}, {}))
            return;
        line.value = cboTree->Value();
        // With an OR join the line shows the tree's text; otherwise it shows the code.
        line.shownValue = line.orJoin ? cboTree->Text() : cboTree->Value();
        break;
    }
    appendConditionLine(shownText(line, lstResult->count() == 0), QVariant::fromValue(line));
}

// Removes the current line only if it is also selected, so a current but deselected row stays.
void frmFind::cmdDelete_Click()
{
    const int row = lstResult->currentRow();
    if (row >= 0 && lstResult->currentItem() && lstResult->currentItem()->isSelected())
        delete lstResult->takeItem(row);
}

CompanySelection frmFind::selection() const
{
    return CompanySelection(conditionLines<ConditionLine>(), gFairID);
}

// On failure the cause is shown and false is returned, which keeps the dialog open.
bool frmFind::ApplyCompanyFilter()
{
    QSqlError error;
    if (!deliver(selection(), &error)) {
        showDbFailure(QStringLiteral("筛选没有取得成功，可能的原因是："), error, QStringLiteral("提示"));
        return false;
    }
    return true;
}

bool frmFind::deliver(const CompanySelection &sel, QSqlError *error)
{
    // From the first statement to the list shown: at a million companies the delivery takes
    // seconds. Gone before the caller tells a failure.
    WaitCursor wait;
    const QSqlDatabase db = dataConnection();
    // A receiver window closed meanwhile receives nothing.
    CompanyFilterReceiver *receiver = m_receiverIsObject && !m_receiverObject ? nullptr : m_receiver;
    const FilterPurpose purpose = m_purpose;
    QTableView *grid = receiver ? receiver->filterGrid(purpose) : nullptr;

    // The report purpose only receives the condition; no table is written and no list is read.
    if (purpose == FilterPurpose::Report) {
        if (receiver)
            receiver->setCompanyWhere(sel.reportCondition());
        return true;
    }

    auto failed = [&](const QSqlError &e) {
        *error = e;
        return false;
    };

    // CompanyQuery and Response read their list inside the transaction. A failed read sets r.ok to
    // false, so t.finish sees the failure together with the table writes.
    RecordSet rs;
    QString listSql;
    {
        SqlTransaction t(db);
        SqlResult r;
        // Starts as a success so that History, which writes nothing, finishes the transaction
        // without a failure.
        r.ok = true;
        if (purpose == FilterPurpose::Invitation) {
            const SqlStatement found = sel.foundCompanies(true);
            r = execSql(db, QStringLiteral("INSERT INTO invtemp2 (CompanyID) ") + found.sql, found.params);
        } else if (purpose == FilterPurpose::History) {
            const SqlStatement q = sel.participationHistory();
            listSql = q.sql;
            rs = RecordSet::query(db, q.sql, q.params);
            if (!rs.ok())
                return failed(rs.error());
        } else {
            r = execSql(db, SqlDialect(db).emptyTempTable(QStringLiteral("temp2")));
            if (r.ok) {
                const SqlStatement found = sel.foundCompanies();
                r = execSql(db, QStringLiteral("INSERT INTO temp2 (CompanyID) ") + found.sql, found.params);
            }
            if (r.ok && (purpose == FilterPurpose::CompanyQuery || purpose == FilterPurpose::Response)) {
                SqlStatement q;
                if (purpose == FilterPurpose::CompanyQuery) {
                    // Without a receiver the list shows active companies.
                    ListQuery list = foundListSql(!receiver || receiver->foundListShowsActive());
                    // Without lines temp2 holds every company: the list reads them without the
                    // join (the window's later steps read temp2 as before).
                    if (sel.lines().isEmpty()) {
                        list.from = QStringLiteral("Company a");
                        list.where = SqlStatement();
                    }
                    q = list.statement();
                } else
                    q = invitationResponseQuery(sel.loginFair());
                listSql = q.sql;
                rs = RecordSet::query(db, q.sql, q.params);
                if (!rs.ok()) {
                    r.ok = false;
                    r.error = rs.error();
                }
            }
        }
        QSqlError e;
        if (!t.finish(r, &e))
            return failed(e);
    }
    // The tables are marked only after the transaction finished successfully; History wrote
    // neither table.
    if (purpose == FilterPurpose::Invitation)
        selection::made(db, QStringLiteral("invtemp2"));
    else if (purpose != FilterPurpose::History)
        selection::made(db, QStringLiteral("temp2"));

    // A grid is filled only when the receiver offers one and a list was read (CompanyQuery,
    // Response, History). The first row is made current when there are rows.
    if (grid && !listSql.isEmpty()) {
        GridModel *model = gridModel(grid);
        model->setRecordSet(rs);
        setGridCurrentRow(grid, rs.count() > 0 ? 0 : -1);
        switch (purpose) {
        case FilterPurpose::CompanyQuery:
            model->setCheckColumn(model->columnOf(QStringLiteral("是否有效")));
            break;
        case FilterPurpose::Response:
            for (int c = 2; c <= 5; ++c)
                grid->setColumnWidth(c, twips(1200));
            grid->setColumnWidth(1, twips(3000));
            model->setCheckColumn(6);
            break;
        case FilterPurpose::History:
            grid->setColumnWidth(1, twips(3000));
            break;
        default:
            break;
        }
    }
    // The receiver is told even without a grid, but then it gets an empty statement in place of
    // the list text.
    if (receiver)
        receiver->companyListChanged(purpose, grid ? listSql : QString());
    return true;
}

void frmFind::cmdFind_Click()
{
    if (!ApplyCompanyFilter())
        return;
    // The purpose holds for one showing only.
    setTarget(FilterPurpose::Invitation, nullptr);
    done(QDialog::Accepted);
}

void frmFind::cmdCancel_Click()
{
    // Lets closeEvent accept this one close. Clearing s_instance means the next instance() builds
    // a new dialog before this one is deleted.
    m_closing = true;
    setTarget(FilterPurpose::Invitation, nullptr);
    done(QDialog::Rejected);
    if (s_instance == this)
        s_instance = nullptr;
    deleteLater();
}

// Ignores any close not started by cmdCancel_Click, for example from the keyboard, so the dialog
// is left only through its buttons.
void frmFind::closeEvent(QCloseEvent *event)
{
    if (!m_closing)
        event->ignore();
    else
        QDialog::closeEvent(event);
}
