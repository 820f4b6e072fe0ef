#include "operators/frmOperatorPurview.h"
#include "core/References.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/ErrorBox.h"
#include "core/RightsCatalogue.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "platform/Dialogs.h"
#include "ui/FieldBinding.h"
#include "ui/Lists.h"
#include "ui/ReadParts.h"
#include "ui/RecordWrite.h"
#include "ui/WindowHelpers.h"

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QSet>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
const QString kAdministrator = QStringLiteral("管理员");
const QString kCodesUsedUp = QStringLiteral("操作员代码已用完，不能再增加！");
const QString kCodeUsed = QStringLiteral("该操作员代码已被使用过，请换一个代码！");
const QString kCodeNamed = QStringLiteral("该操作员已经录入或审核过数据，不能更改其代码！");

// Every code that stored rows name as the operator who wrote or audited them. Such a code is
// never given to a new operator, even once its operator is deleted: that operator's work is
// not shown as a newcomer's. (No row can come to name a code without an operator: every write
// checks its operator under its lock.)
// The operator columns are those the declared references send to Operator.
QString codesNamed()
{
    QStringList parts;
    for (const Reference &r : References::declared())
        if (r.parentTable == QLatin1String("operator") && !r.table.endsWith(QLatin1String("##")))
            parts << QStringLiteral("SELECT %1 AS code FROM %2").arg(r.column, r.table);
    return parts.join(QStringLiteral(" UNION "));
}
const QString kCodesNamed = codesNamed();
const QString kCodesInUse = QStringLiteral("SELECT OperatorID AS code FROM Operator UNION ") + kCodesNamed;

// The code after the largest one in use ("01" for the first); when that passes "99", the
// lowest free one. Empty when every code is taken or the codes could not be read (*error).
QString nextOperatorCode(const QSqlDatabase &db, QSqlError *error)
{
    const RecordSet rs = RecordSet::query(db, kCodesInUse);
    if (!rs.ok()) {
        *error = rs.error();
        return {};
    }
    QSet<int> used;
    int largest = 0;
    for (int r = 0; r < rs.count(); ++r) {
        const QString code = rs.value(r, 0).toString().trimmed();
        bool numeric = false;
        const int n = code.toInt(&numeric);
        if (!numeric || code.size() != 2 || n < 0)
            continue;
        used.insert(n);
        largest = qMax(largest, n);
    }
    int next = largest + 1;
    if (next > 99) {
        next = 1;
        while (next <= 99 && used.contains(next))
            ++next;
        if (next > 99)
            return {};
    }
    return QStringLiteral("%1").arg(next, 2, 10, QLatin1Char('0'));
}

// Whether stored rows name the code (read inside the write step `w`, the operator table locked:
// every step that writes such a row holds that table against writes first, so none comes to
// name the code before the step ends). `unowned`: only while no operator has the code (a code
// another operator has is refused by the table's key, as it always was).
bool codeNamed(RecordWrite &w, const QString &code, bool unowned)
{
    const RecordSet rs = w.read({QStringLiteral("SELECT 1 FROM (") + kCodesNamed + QStringLiteral(") u WHERE u.code = ?")
                                     + (unowned ? QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM Operator o WHERE o.OperatorID = u.code)")
                                                : QString())
                                     + QStringLiteral(" LIMIT 1"),
                                 {code}});
    return w.ok() && !rs.isEmpty();
}
} // namespace

frmOperatorPurview::frmOperatorPurview(QWidget *parent) : RecordWindow(parent)
{
    setObjectName(QStringLiteral("frmOperatorPurview"));
    setWindowTitle(QStringLiteral("系统操作人员管理"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(createToolbar(standardToolButtons()));

    auto *body = new QHBoxLayout;
    outer->addLayout(body, 1);

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("操作人员列表")));
    List1 = new QListWidget;
    List1->setObjectName(QStringLiteral("List1"));
    left->addWidget(List1, 1);
    body->addLayout(left, 1);

    auto *frame = new QGroupBox(QStringLiteral("操作人员及权限编辑"));
    auto *frameLayout = new QVBoxLayout(frame);
    auto *ids = new QHBoxLayout;
    ids->addWidget(new QLabel(QStringLiteral("代码")));
    txtOperatorID = new QLineEdit;
    txtOperatorID->setObjectName(QStringLiteral("txtOperatorID"));
    txtOperatorID->setMaxLength(2);
    txtOperatorID->setMaximumWidth(60);
    ids->addWidget(txtOperatorID);
    ids->addSpacing(20);
    ids->addWidget(new QLabel(QStringLiteral("操作员")));
    txtOperatorName = new QLineEdit;
    txtOperatorName->setObjectName(QStringLiteral("txtOperatorName"));
    txtOperatorName->setReadOnly(true);
    ids->addWidget(txtOperatorName);
    ids->addStretch(1);
    frameLayout->addLayout(ids);

    // One column of boxes per menu, headed by the menu's own box.
    auto *columns = new QHBoxLayout;
    QFont head(QStringLiteral("宋体"), 9);
    head.setBold(true);
    head.setUnderline(true);
    QVBoxLayout *column = nullptr;
    for (const RightEntry &e : RightsCatalogue::entries()) {
        if (e.isTopMenu()) {
            if (column)
                column->addStretch(1);
            column = new QVBoxLayout;
            columns->addLayout(column);
        }
        auto *box = new QCheckBox(e.boxCaption);
        box->setObjectName(e.boxName());
        box->setProperty("rightsColumn", e.column);
        if (e.isTopMenu()) {
            box->setFont(head);
            QPalette pal = box->palette();
            pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
            box->setPalette(pal);
            box->setStyleSheet(QStringLiteral("color: #000080;"));
        }
        box->setEnabled(!e.fixedBox);
        column->addWidget(box);
        m_boxes.append(box);
    }
    if (column)
        column->addStretch(1);
    frameLayout->addLayout(columns);
    frameLayout->addStretch(1);
    body->addWidget(frame, 3);

    openMaximised(this);

    // A click on the entry that is already current fires no current-item signal (after
    // "new" the chosen entry stays current), so the click loads it too.
    connect(List1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            choose(row);
    });
    connect(List1, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { choose(List1->row(item)); });

    fillList();
}

QCheckBox *frmOperatorPurview::box(const QString &column) const
{
    for (QCheckBox *b : m_boxes)
        if (b->property("rightsColumn").toString().compare(column, Qt::CaseInsensitive) == 0)
            return b;
    return nullptr;
}

void frmOperatorPurview::fillList()
{
    const RecordSet rs = RecordSet::query(dataConnection(),
                                          QStringLiteral("SELECT OperatorName FROM Operator WHERE OperatorName <> ?"),
                                          {kAdministrator});
    {
        const QSignalBlocker quiet(List1);
        List1->clear();
        // A list that could not be read is no list of nobody: told once, marked, and read
        // again by 刷新 and activation.
        if (!readstate::noteFill(List1, rs.ok() ? QSqlError() : rs.error(), {}, [this] { fillList(); })) {
            // Neither does the edit area go on showing an operator of a list not shown.
            if (!isAdding())
                showEntry(RecordSet());
            return;
        }
        for (int r = 0; r < rs.count(); ++r)
            List1->addItem(rs.text(r, QStringLiteral("OperatorName")));
    }
    // A new operator being typed stays as typed; the list is there to choose from afterwards.
    if (List1->count() > 0 && !isAdding())
        choose(0);
}

void frmOperatorPurview::choose(int row)
{
    if (row < 0 || row >= List1->count())
        return;
    {
        const QSignalBlocker quiet(List1);
        List1->setCurrentRow(row);
    }
    loadEntry(List1->item(row)->text());
}

void frmOperatorPurview::showEntry(const RecordSet &rs)
{
    const bool any = rs.ok() && !rs.isEmpty();
    txtOperatorName->setText(any ? rs.text(0, QStringLiteral("OperatorName")) : QString());
    m_code = any ? rs.text(0, QStringLiteral("OperatorID")) : QString();
    txtOperatorID->setText(m_code);
    for (QCheckBox *b : std::as_const(m_boxes)) {
        const QString col = b->property("rightsColumn").toString();
        b->setChecked(any && rs.column(col) >= 0 && flagValue(rs.value(0, col)));
    }
}

void frmOperatorPurview::loadEntry(const QString &name)
{
    const RecordSet rs =
        RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM Operator WHERE OperatorName = ?"), {name});
    // The edit area is the chosen entry's or nothing: one that could not be read leaves it
    // empty and not read for that entry, so that a save gives no other operator its rights and
    // a delete takes no operator whose data was never shown. 刷新 and activation read it again.
    readstate::mark(txtOperatorName, rs.ok(), name);
    txtOperatorName->setReadOnly(true);
    setAdding(false);
    if (!rs.ok()) {
        showEntry(rs);
        readstate::setReadAgain(txtOperatorName, [this] {
            if (List1->currentRow() >= 0)
                loadEntry(List1->currentItem()->text());
        });
        showListFailure(rs.error());
        return;
    }
    // An entry without a row any more (deleted at another workstation) shows nothing either;
    // a save then finds it gone.
    showEntry(rs);
}

void frmOperatorPurview::paintName(bool adding)
{
    QPalette pal = txtOperatorName->palette();
    const QColor colour = adding ? palette().color(QPalette::Window) : QColor(212, 208, 200);
    pal.setColor(QPalette::Base, colour);
    txtOperatorName->setPalette(pal);
    txtOperatorName->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; }").arg(colour.name()));
}

void frmOperatorPurview::beforeCommand(const QString &key)
{
    // "new" while adding starts the adding afresh.
    if (key == QLatin1String("new") && isAdding())
        setAdding(false);
}

// "delete" while adding deletes the chosen operator, as it does when not adding.
void frmOperatorPurview::onAbandonNew()
{
    if (hasCurrentRecord() && requireShownRead(this) && confirmDelete())
        removeRecord();
}

bool frmOperatorPurview::onNew()
{
    QSqlError error;
    const QString code = nextOperatorCode(dataConnection(), &error);
    if (code.isEmpty()) {
        // No code to give: not adding, and the operator shown stays as it was (an emptied
        // name would be saved over his).
        if (error.isValid())
            showDbFailure(QStringLiteral("错误"), error, {});
        else
            msgBox(kCodesUsedUp, {}, MsgIcon::Information);
        return false;
    }
    txtOperatorName->clear();
    txtOperatorName->setReadOnly(false);
    paintName(true);
    showProposedKey(txtOperatorID, code);
    for (QCheckBox *b : std::as_const(m_boxes))
        b->setChecked(b->property("rightsColumn").toString() == QLatin1String("mnuSysPassword"));
    txtOperatorName->setFocus();
    // The adding flag is set again here so that "new" while adding starts afresh.
    setAdding(true);
    return true;
}

void frmOperatorPurview::onUndo()
{
    if (List1->count() == 0)
        return;
    if (isAdding()) {
        setAdding(false);
        txtOperatorName->setReadOnly(true);
        paintName(false);
    }
    if (List1->currentRow() >= 0)
        loadEntry(List1->currentItem()->text());
}

bool frmOperatorPurview::store()
{
    if (List1->count() == 0 || isAdding())
        return insertRow();
    updateRow();
    return false;
}

bool frmOperatorPurview::insertRow()
{
    const QSqlDatabase db = dataConnection();
    const QString name = txtOperatorName->text();
    // The administrator's row comes with the database; a second one must not be made,
    // even when that row is missing. Sign-in trims the shown name, so blanks around it
    // do not make another name.
    RecordWrite w(RecordWrite::Kind::Save, db);
    w.setFailureText(QStringLiteral("错误"), {}, MsgIcon::None);
    const bool taken = w.exists({QStringLiteral("SELECT OperatorID FROM Operator WHERE OperatorName = ?"), {name}},
                                {QStringLiteral("Operator")});
    // The code shown is proposed again under the lock (another workstation may have given it
    // meanwhile); one typed over the proposal that another operator has is told.
    if (w.ok() && !taken && !name.isEmpty()) {
        if (showsProposedKey(txtOperatorID)) {
            const QString code = w.proposeKey({QStringLiteral("Operator")}, nextOperatorCode, kCodesUsedUp);
            if (w.ok())
                txtOperatorID->setText(code);
        } else {
            w.requireFreeKey(QStringLiteral("Operator"), QStringLiteral("OperatorID"), txtOperatorID->text());
        }
    }
    // A code typed over the proposed one is held to the same rule.
    if (w.ok() && !taken && !name.isEmpty() && codeNamed(w, txtOperatorID->text(), true))
        w.refuse(kCodeUsed, {}, MsgIcon::Information);
    if (w.ok() && (taken || name.trimmed() == kAdministrator)) {
        w.finish();
        msgBox(QStringLiteral("人员姓名不可重复！"), {}, MsgIcon::Information);
        txtOperatorName->setFocus();
        txtOperatorName->selectAll();
        return false;
    }
    if (name.isEmpty()) {
        w.finish();
        msgBox(QStringLiteral("请输入人员姓名!"), {}, MsgIcon::Information);
        txtOperatorName->setFocus();
        return false;
    }
    QStringList cols{QStringLiteral("OperatorID"), QStringLiteral("OperatorName"), QStringLiteral("Isdirector")};
    QVariantList params{txtOperatorID->text(), name, false};
    // A data database made before operators carried a mark has no such column: its new
    // operators are stored without one, and its sessions are told apart by name and code.
    const RecordSet shape = w.read({QStringLiteral("SELECT * FROM Operator WHERE 1 = 0"), {}});
    if (!w.ok())
        return w.finish();
    if (shape.column(QStringLiteral("OperatorStamp")) >= 0) {
        cols.append(QStringLiteral("OperatorStamp"));
        params.append(sessionop::newStamp());
    }
    for (QCheckBox *b : std::as_const(m_boxes)) {
        cols.append(b->property("rightsColumn").toString());
        params.append(b->isChecked());
    }
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i)
        marks.append(QStringLiteral("?"));
    w.exec({QStringLiteral("INSERT INTO Operator (%1) VALUES (%2)")
                .arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            params});
    if (!w.finish())
        return false;
    setAdding(false);
    txtOperatorName->setReadOnly(true);
    paintName(false);
    List1->addItem(name);
    choose(List1->count() - 1);
    return true;
}

bool frmOperatorPurview::updateRow()
{
    const QSqlDatabase db = dataConnection();
    QStringList sets{QStringLiteral("OperatorID = ?"), QStringLiteral("OperatorName = ?")};
    const QString newCode = txtOperatorID->text();
    QVariantList params{newCode, txtOperatorName->text()};
    for (QCheckBox *b : std::as_const(m_boxes)) {
        sets.append(b->property("rightsColumn").toString() + QStringLiteral(" = ?"));
        params.append(b->isChecked());
    }
    params.append(m_code);
    RecordWrite w(RecordWrite::Kind::Save, db);
    w.setFailureText(QStringLiteral("错误"), {}, MsgIcon::None);
    // The operator table first, as every step that writes it (see removeRecord()).
    w.lock({QStringLiteral("Operator")});
    // The rows that name the operator (what he entered, what he audited) would name a code
    // nobody has: the code of such an operator stays.
    if (newCode != m_code && codeNamed(w, m_code, false))
        w.refuse(kCodeNamed, {}, MsgIcon::Information);
    if (newCode != m_code && codeNamed(w, newCode, true))
        w.refuse(kCodeUsed, {}, MsgIcon::Information);
    w.exec({QStringLiteral("UPDATE Operator SET %1 WHERE OperatorID = ?").arg(sets.join(QStringLiteral(", "))), params},
           RecordWrite::Keyed);
    if (!w.finish()) {
        // Deleted at another workstation: its entry goes once the user has been told.
        if (w.outcome() == RecordWrite::Outcome::Stale)
            dropEntry(List1->currentRow());
        return false;
    }
    // The signed-in operator keeps the same row under its new code, so the password change
    // still finds it.
    if (!gOperatorID.isEmpty() && gOperatorID == m_code)
        gOperatorID = newCode;
    m_code = newCode;
    return true;
}

bool frmOperatorPurview::hasCurrentRecord() const
{
    return List1->count() > 0 && List1->currentRow() >= 0;
}

bool frmOperatorPurview::confirmDelete()
{
    return msgBox(QStringLiteral("是否真的要删除?"), {}, MsgIcon::Information, MsgButtons::OkCancel) == MsgResult::Ok;
}

bool frmOperatorPurview::removeRecord()
{
    const QSqlDatabase db = dataConnection();
    const int row = List1->currentRow();
    RecordWrite w(RecordWrite::Kind::Delete, db);
    w.setFailureText(QStringLiteral("错误："), {}, MsgIcon::None);
    // The operator table locked before the delete: a step of the deleted operator's session
    // holds that operator's row until it ends, and takes its own table locks before it (so
    // the delete waits for such a step, or the step finds the operator gone, never both wait).
    w.lock({QStringLiteral("Operator")});
    w.exec({QStringLiteral("DELETE FROM Operator WHERE OperatorName = ?"), {List1->item(row)->text()}}, RecordWrite::Keyed);
    if (!w.finishDelete())
        return false;
    dropEntry(row);
    return true;
}

void frmOperatorPurview::dropEntry(int row)
{
    if (row < 0 || row >= List1->count())
        return;
    {
        const QSignalBlocker quiet(List1);
        delete List1->takeItem(row);
    }
    if (List1->count() > 0)
        choose(row > 0 ? row - 1 : 0);
}
