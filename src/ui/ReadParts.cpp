#include "ui/ReadParts.h"

#include "core/DbFailure.h"
#include "core/ErrorBox.h"
#include "core/Sql.h"
#include "platform/Dialogs.h"
#include "ui/FieldBinding.h"
#include "ui/RecordWrite.h"

void ReadPart::read() const
{
    if (m_parts)
        m_parts->markRead(m_name, m_key);
}

void ReadPart::failed(const QSqlError &error) const
{
    if (m_parts)
        m_parts->markUnread(m_name, error, m_key);
}

bool ReadPart::note(const RecordSet &rs) const
{
    if (rs.ok())
        read();
    else
        failed(rs.error());
    return rs.ok();
}

void ReadParts::markRead(const QString &part, const QString &key)
{
    m_parts.insert(part, State{true, key, QSqlError()});
}

void ReadParts::markUnread(const QString &part, const QSqlError &error, const QString &key)
{
    m_parts.insert(part, State{false, key, error});
}

void ReadParts::forget(const QString &part)
{
    m_parts.insert(part, State{});
}

bool ReadParts::note(const QString &part, const RecordSet &rs, const QString &key)
{
    return ReadPart(this, part, key).note(rs);
}

bool ReadParts::isRead(const QString &part) const
{
    const auto it = m_parts.constFind(part);
    return it != m_parts.constEnd() && it->read;
}

bool ReadParts::isReadFor(const QString &part, const QString &key) const
{
    const auto it = m_parts.constFind(part);
    return it != m_parts.constEnd() && it->read && it->key == key;
}

QStringList ReadParts::unread() const
{
    QStringList out;
    for (auto it = m_parts.constBegin(); it != m_parts.constEnd(); ++it)
        if (!it->read)
            out << it.key();
    return out;
}

QSqlError ReadParts::failure(const QString &part) const
{
    const auto it = m_parts.constFind(part);
    return it == m_parts.constEnd() || it->read ? QSqlError() : it->error;
}

QSqlError ReadParts::refusalError(const QString &part) const
{
    const QSqlError e = failure(part);
    if (e.isValid())
        return e;
    // Read for another record, or never tried: nothing the database said, but the part shown
    // is not the stored one.
    return QSqlError(QString(), QStringLiteral("窗口中的数据没有全部读出，请刷新后再试。"), QSqlError::UnknownError);
}

QString ReadParts::firstUnread(const QStringList &parts, const QString *key) const
{
    for (const QString &p : parts)
        if (key ? !isReadFor(p, *key) : !isRead(p))
            return p;
    return {};
}

bool ReadParts::requireRead(RecordWrite &w, const QStringList &parts) const
{
    const QString p = firstUnread(parts, nullptr);
    if (!p.isEmpty())
        w.fail(refusalError(p));
    return p.isEmpty();
}

bool ReadParts::requireReadFor(RecordWrite &w, const QStringList &parts, const QString &key) const
{
    const QString p = firstUnread(parts, &key);
    if (!p.isEmpty())
        w.fail(refusalError(p));
    return p.isEmpty();
}

bool ReadParts::tell(const QString &part, const QString &prefix, const QString &title) const
{
    // Told even when the failure itself was told earlier in the same action: this is the
    // refusal of another step.
    dialogs().message(prefix + sqlErrorText(refusalError(part)), title, MsgIcon::Warning);
    return false;
}

bool ReadParts::tellUnread(const QStringList &parts, const QString &prefix, const QString &title) const
{
    const QString p = firstUnread(parts, nullptr);
    return p.isEmpty() || tell(p, prefix, title);
}

bool ReadParts::tellUnreadFor(const QStringList &parts, const QString &key, const QString &prefix, const QString &title) const
{
    const QString p = firstUnread(parts, &key);
    return p.isEmpty() || tell(p, prefix, title);
}

QString proposeCode(const QString &table, const QString &column, int width)
{
    QSqlError error;
    const QString code = NextCode(table, column, width, &error);
    if (!code.isEmpty())
        return code;
    if (error.isValid())
        showListFailure(error);
    else
        msgBox(QStringLiteral("已有的代码不是数字，不能生成新的代码！"), QStringLiteral("提示"), MsgIcon::Warning);
    return {};
}
