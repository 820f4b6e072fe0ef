#include "shell/frmPassword.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Password.h"
#include "core/Sql.h"
#include "ui/WindowHelpers.h"
#include "platform/Dialogs.h"
#include "ui/FormDialog.h"
#include "ui/RecordWrite.h"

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
}

void frmPassword::cmdOk_Click()
{
    // The stored password is read, compared and replaced in one write step: a read that fails
    // is told as the failure it is, never as a wrong password, and the step's own check of the
    // session's operator refuses a session whose operator was deleted or given another code.
    enum class Refusal { None, OldWrong, SecondDiffers };
    Refusal refusal = Refusal::None;
    RecordWrite w(RecordWrite::Kind::Save);
    w.lock({QStringLiteral("Operator")});
    const RecordSet rs = w.read({QStringLiteral("SELECT Password FROM Operator WHERE OperatorID = ?"), {gOperatorID}});
    if (w.ok()) {
        // The old password is compared like at sign-in: without regard to letter case.
        if (rs.isEmpty() || !verifyPassword(txtOldPassword->text(), rs.value(0, 0))) {
            refusal = Refusal::OldWrong;
            w.refuse(QStringLiteral("原密码输入不正确！"), QStringLiteral("错误"));
        } else if (txtSecondPassword->text() != txtNewPassword->text()) {
            refusal = Refusal::SecondDiffers;
            w.refuse(QStringLiteral("两次输入的密码不一致！"), QStringLiteral("错误"));
        }
    }
    w.exec({QStringLiteral("UPDATE Operator SET Password = ? WHERE OperatorID = ?"),
            {passwordColumnValue(txtNewPassword->text()), gOperatorID}},
           RecordWrite::Keyed);
    if (w.finish()) {
        accept();
        return;
    }
    QLineEdit *again = refusal == Refusal::OldWrong ? txtOldPassword
        : refusal == Refusal::SecondDiffers        ? txtSecondPassword
                                                   : nullptr;
    if (again) {
        again->setFocus();
        again->selectAll();
    }
}
