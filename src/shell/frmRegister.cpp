/*
 * Edits the organisation's registration details held in Register. The constructor builds four
 * length-capped boxes with 确定 and 取消. readStored then fills them from the data connection and
 * records with readstate whether that read failed and how to repeat it. cmdOk_Click stops when
 * readstate refuses. Otherwise it writes all four boxes in one RecordWrite step under a lock on
 * Register. Only when that step finishes does it copy the name, bank and account into the session
 * globals that sign-in also fills.
 */
#include "shell/frmRegister.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Sql.h"
#include "ui/WindowHelpers.h"
#include "platform/Dialogs.h"
#include "ui/FormDialog.h"
#include "ui/ReadParts.h"
#include "ui/RecordWrite.h"

#include <QLineEdit>
#include <QPushButton>

frmRegister::frmRegister(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmRegister"));
    setWindowTitle(QStringLiteral("用户注册"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto makeBox = [this](const char *name, int length) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(length);
        return e;
    };
    txtRegisterID = makeBox("txtRegisterID", 10);
    txtRegisterName = makeBox("txtRegisterName", 50);
    txtBank = makeBox("txtBank", 25);
    txtAccount = makeBox("txtAccount", 25);
    txtRegisterName->setMinimumWidth(260);
    cmdOk = layOutFormDialog(this,
                             {{QStringLiteral("单位代码"), txtRegisterID},
                              {QStringLiteral("单位名称"), txtRegisterName},
                              {QStringLiteral("开户银行"), txtBank},
                              {QStringLiteral("账    号"), txtAccount}},
                             &cmdCancel);
    connect(cmdOk, &QPushButton::clicked, this, &frmRegister::cmdOk_Click);

    // Runs last: it sets the texts of the boxes made above.
    readStored();
}

void frmRegister::readStored()
{
    const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM Register"));
    // An empty table and a failed read both blank the boxes; only the failure is noted below.
    const bool shown = rs.ok() && !rs.isEmpty();
    // A failed read shows nothing: blank boxes are what 确定 would store.
    txtRegisterID->setText(shown ? rs.text(0, QStringLiteral("companyID")) : QString());
    txtRegisterName->setText(shown ? rs.text(0, QStringLiteral("companyName")) : QString());
    txtBank->setText(shown ? rs.text(0, QStringLiteral("bank")) : QString());
    txtAccount->setText(shown ? rs.text(0, QStringLiteral("account")) : QString());
    readstate::noteFill(this, rs.ok() ? QSqlError() : rs.error(), {}, [this] { readStored(); });
}

void frmRegister::cmdOk_Click()
{
    // Boxes a failed read left empty are never stored over the registration.
    if (!readstate::refuseAndReadAgain(this))
        return;
    // The table holds exactly one row, so the update names none.
    RecordWrite w(RecordWrite::Kind::Save);
    w.lock({QStringLiteral("Register")});
    w.exec({QStringLiteral("UPDATE Register SET companyID = ?, companyName = ?, bank = ?, account = ?"),
            {txtRegisterID->text(), txtRegisterName->text(), txtBank->text(), txtAccount->text()}});
    if (!w.finish())
        return;
    // Reached only after the write finished, so the session's details never differ from a
    // registration that was not stored.
    gCompanyName = txtRegisterName->text();
    gBankName = txtBank->text();
    gBankAccount = txtAccount->text();
    accept();
}
