#include "shell/frmRegister.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Sql.h"
#include "ui/WindowHelpers.h"
#include "platform/Dialogs.h"
#include "ui/FormDialog.h"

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

    const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM Register"));
    if (rs.ok() && !rs.isEmpty()) {
        txtRegisterID->setText(rs.text(0, QStringLiteral("companyID")));
        txtRegisterName->setText(rs.text(0, QStringLiteral("companyName")));
        txtBank->setText(rs.text(0, QStringLiteral("bank")));
        txtAccount->setText(rs.text(0, QStringLiteral("account")));
    }
}

void frmRegister::cmdOk_Click()
{
    // The table holds exactly one row, so the update names none.
    const SqlResult r = execSql(dataConnection(),
                                QStringLiteral("UPDATE Register SET companyID = ?, companyName = ?, bank = ?, account = ?"),
                                {txtRegisterID->text(), txtRegisterName->text(), txtBank->text(), txtAccount->text()});
    if (!r.ok) {
        msgBox(QStringLiteral("保存失败：") + r.errorText(), QStringLiteral("错误"), MsgIcon::Warning);
        return;
    }
    gCompanyName = txtRegisterName->text();
    gBankName = txtBank->text();
    gBankAccount = txtAccount->text();
    accept();
}
