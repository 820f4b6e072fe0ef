#include "invitations/frmDelBatch.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/ErrorBox.h"
#include "core/Sql.h"
#include "invitations/frmInvite.h"
#include "ui/FieldBinding.h"
#include "ui/RecordWrite.h"
#include "ui/WindowHelpers.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

frmDelBatch::frmDelBatch(frmInvite *owner) : QDialog(owner), m_owner(owner)
{
    setObjectName(QStringLiteral("frmDelBatch"));
    setWindowTitle(QStringLiteral("批量删除设置"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    auto *frame = new QGroupBox(QStringLiteral("删除邀请函条件"), this);
    auto date = [frame](const QString &name) {
        // A bound of the deletion: always a date, the one typed.
        auto *d = new NullableDateEdit(frame);
        d->setObjectName(name);
        d->setAllowsEmpty(false);
        d->setValue(gLoginDate.isValid() ? gLoginDate : QDate::currentDate());
        return d;
    };
    m_begin = date(QStringLiteral("datBegin"));
    m_end = date(QStringLiteral("datEnd"));
    m_unanswered = new QRadioButton(QStringLiteral("只删除未回函的记录"), frame);
    m_unanswered->setObjectName(QStringLiteral("opt1"));
    m_unanswered->setChecked(true);
    auto *all = new QRadioButton(QStringLiteral("删除所有"), frame);
    all->setObjectName(QStringLiteral("opt2"));
    auto *g = new QGridLayout(frame);
    addLabelled(g, QStringLiteral("起始时间"), m_begin, 0, 0);
    addLabelled(g, QStringLiteral("截止日期"), m_end, 1, 0);
    g->addWidget(m_unanswered, 2, 0, 1, 2);
    g->addWidget(all, 3, 0, 1, 2);

    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("cmdOk"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(ok, &QPushButton::clicked, this, &frmDelBatch::cmdOk_Click);
    connect(cancel, &QPushButton::clicked, this, &frmDelBatch::cmdCancel_Click);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *v = new QVBoxLayout(this);
    v->addWidget(frame);
    v->addLayout(buttons);
}

void frmDelBatch::cmdOk_Click()
{
    // Every fair's letters sent in the range go, both ends included, in one write step: the
    // session's operator is read under its lock, so an operator deleted or given another code
    // elsewhere deletes nothing.
    // Both bounds as their boxes show them; a text that is no date is told and deletes nothing.
    QDate begin, end;
    if (!m_begin->take(&begin) || !m_end->take(&end))
        return;
    const QSqlDatabase db = dataConnection();
    QString sql = QStringLiteral("DELETE FROM Invite WHERE InviteDate >= ? AND InviteDate <= ?");
    if (m_unanswered->isChecked())
        sql += QStringLiteral(" AND ReturnDate IS NULL");
    RecordWrite w(RecordWrite::Kind::Delete, db);
    w.setFailureText(QStringLiteral("操作失败，可能的原因是："), QStringLiteral("提示"));
    if (w.lock({QStringLiteral("Invite")}))
        w.exec({sql, {dateParam(db, begin), dateParam(db, end)}});
    // The dialog stays open when nothing was deleted.
    if (!w.finish())
        return;
    accept();
    if (m_owner)
        m_owner->RefreshInvite();
}

void frmDelBatch::cmdCancel_Click()
{
    reject();
}
