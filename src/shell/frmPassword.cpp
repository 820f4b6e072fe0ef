#include "shell/frmPassword.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/ErrorBox.h"
#include "core/Password.h"
#include "core/Sql.h"
#include "ui/WindowHelpers.h"
#include "platform/Dialogs.h"
#include "ui/FormDialog.h"

#include <QLineEdit>
#include <QPushButton>

frmPassword::frmPassword(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPassword"));
    setWindowTitle(QStringLiteral("更改密码"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto makeBox = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(10);
        e->setEchoMode(QLineEdit::Password);
        e->setMinimumWidth(180);
        return e;
    };
    txtOldPassword = makeBox("txtOldPassword");
    txtNewPassword = makeBox("txtNewPassword");
    txtSecondPassword = makeBox("txtSecondPassword");
    cmdOk = layOutFormDialog(this,
                             {{QStringLiteral("原密码"), txtOldPassword},
                              {QStringLiteral("新密码"), txtNewPassword},
                              {QStringLiteral("重复一次"), txtSecondPassword}},
                             &cmdCancel);
    connect(cmdOk, &QPushButton::clicked, this, &frmPassword::cmdOk_Click);

    const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM Operator WHERE OperatorID = ?"),
                                          {gOperatorID});
    if (!rs.ok()) {
        showErrorBox(rs.error(), QStringLiteral("113"));
    } else if (rs.isEmpty()) {
        showErrorBox(QStringLiteral("0"), QStringLiteral("113"), QStringLiteral("找不到当前操作员"));
    } else {
        m_loaded = true;
        m_stored = rs.value(0, QStringLiteral("Password"));
    }
}

void frmPassword::cmdOk_Click()
{
    // The old password is compared like at sign-in: without regard to letter case.
    if (!m_loaded || !verifyPassword(txtOldPassword->text(), m_stored)) {
        msgBox(QStringLiteral("原密码输入不正确！"), QStringLiteral("错误"), MsgIcon::Warning);
        txtOldPassword->setFocus();
        txtOldPassword->selectAll();
        return;
    }
    if (txtSecondPassword->text() != txtNewPassword->text()) {
        msgBox(QStringLiteral("两次输入的密码不一致！"), QStringLiteral("错误"), MsgIcon::Warning);
        txtSecondPassword->setFocus();
        txtSecondPassword->selectAll();
        return;
    }
    const SqlResult r = execSql(dataConnection(), QStringLiteral("UPDATE Operator SET Password = ? WHERE OperatorID = ?"),
                                {passwordColumnValue(txtNewPassword->text()), gOperatorID});
    if (!r.ok) {
        showErrorBox(r.error, QStringLiteral("112"));
        return;
    }
    if (r.rowsAffected == 0) {
        showErrorBox(QStringLiteral("0"), QStringLiteral("112"), QStringLiteral("找不到当前操作员"));
        return;
    }
    accept();
}
