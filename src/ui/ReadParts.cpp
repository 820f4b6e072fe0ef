#include "ui/ReadParts.h"

#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/ErrorBox.h"
#include "core/Sql.h"
#include "platform/Dialogs.h"
#include "ui/FieldBinding.h"
#include "ui/RecordWrite.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QAbstractItemView>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <algorithm>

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
    Q_UNUSED(part)
    // Not the failure that kept the part from being read, whether it is there or not (read for
    // another record, never tried): that one was told when it happened, and the lock or the
    // lost server may be long gone; what helps now is reading again.
    return QSqlError(QString(), notAllReadText(), QSqlError::UnknownError);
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
        msgBox(WriteStep::kNoNumericCode, QStringLiteral("提示"), MsgIcon::Warning);
    return {};
}

namespace readstate {
namespace {
const char *const kRead = "fairdexRead";
const char *const kReadKey = "fairdexReadKey";

// The fill that reads a lookup again, a child of the widget it fills.
class ReadAgain : public QObject
{
public:
    ReadAgain(QObject *filled, std::function<void()> fill) : QObject(filled), m_fill(std::move(fill))
    {
        setObjectName(QStringLiteral("fairdexReadAgain"));
    }
    // The fill marks its widget again and so replaces this object (and the function it is
    // running): it runs from a copy that outlives the replacement.
    void run() const
    {
        const std::function<void()> fill = m_fill;
        fill();
    }

private:
    std::function<void()> m_fill;
};

ReadAgain *readAgainOf(const QObject *filled)
{
    for (QObject *c : filled->children())
        if (auto *r = dynamic_cast<ReadAgain *>(c))
            return r;
    return nullptr;
}

// Every object of the window a fill may have marked: its descendants and the models of its views.
QList<QObject *> filledObjects(const QWidget *window)
{
    QList<QObject *> out;
    QSet<QObject *> seen;
    const auto add = [&](QObject *o) {
        if (o && !seen.contains(o)) {
            seen.insert(o);
            out << o;
        }
    };
    add(const_cast<QWidget *>(window));
    const QList<QObject *> all = window->findChildren<QObject *>();
    for (QObject *o : all) {
        add(o);
        if (auto *view = qobject_cast<QAbstractItemView *>(o))
            add(view->model());
    }
    return out;
}
} // namespace

void mark(QObject *filled, bool read, const QString &key)
{
    if (!filled)
        return;
    filled->setProperty(kRead, read);
    filled->setProperty(kReadKey, key);
}

bool isRead(const QObject *filled)
{
    const QVariant v = filled ? filled->property(kRead) : QVariant();
    return !v.isValid() || v.toBool();
}

bool isReadFor(const QObject *filled, const QString &key)
{
    if (!isRead(filled))
        return false;
    const QString k = keyOf(filled);
    return k.isEmpty() || k == key;
}

QString keyOf(const QObject *filled)
{
    return filled ? filled->property(kReadKey).toString() : QString();
}

QList<QObject *> unread(const QWidget *window)
{
    QList<QObject *> out;
    if (!window)
        return out;
    for (QObject *o : filledObjects(window))
        if (!isRead(o))
            out << o;
    return out;
}

void setReadAgain(QObject *filled, std::function<void()> fill)
{
    if (!filled)
        return;
    delete readAgainOf(filled);
    new ReadAgain(filled, std::move(fill));
}

int readAgainUnread(QWidget *window)
{
    int n = 0;
    // Each fill marks its widget again; a widget gone meanwhile is skipped.
    QList<QPointer<QObject>> todo;
    for (QObject *o : unread(window))
        todo << o;
    for (const QPointer<QObject> &o : std::as_const(todo))
        if (o && !isRead(o))
            if (ReadAgain *again = readAgainOf(o)) {
                again->run();
                ++n;
            }
    return n;
}
namespace {
QString lookupHolderName(const QString &name)
{
    return QStringLiteral("fairdexLookup:") + name;
}
} // namespace

bool isLookupRead(const QObject *owner, const QString &name)
{
    const QObject *holder = owner ? owner->findChild<QObject *>(lookupHolderName(name), Qt::FindDirectChildrenOnly) : nullptr;
    return !holder || isRead(holder);
}

bool readLookup(QObject *owner, const QString &name, const std::function<bool()> &read)
{
    if (!owner)
        return false;
    const QString holderName = lookupHolderName(name);
    QObject *holder = owner->findChild<QObject *>(holderName, Qt::FindDirectChildrenOnly);
    if (!holder) {
        holder = new QObject(owner);
        holder->setObjectName(holderName);
    }
    const QPointer<QObject> guard(holder);
    const bool ok = read();
    // The read may have replaced the holder's owner's children; a holder gone marks nothing.
    if (!guard)
        return ok;
    mark(holder, ok);
    if (ok)
        delete readAgainOf(holder);
    else
        setReadAgain(holder, [o = QPointer<QObject>(owner), name, read] {
            if (o)
                readLookup(o, name, read);
        });
    return ok;
}
} // namespace readstate

namespace {
// A dialog that opens for the user (not a message box: that is part of the action that shows
// it) ends the action that opened it: what the opening read was read, and told, by then. From
// there the dialog waits on the user, and each click in it is an action of its own, so that a
// read that failed at the opening is read again, and told if it fails again, never given up in
// silence as a later read of the opener's action.
class DialogActions : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *d = qobject_cast<QDialog *>(watched);
            if (d && d->isModal() && !qobject_cast<QMessageBox *>(d))
                dbaction::end();
        }
        return false;
    }
};

void watchDialogs()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        qApp->installEventFilter(new DialogActions(qApp));
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(watchDialogs)

QString notAllReadText()
{
    return QStringLiteral("窗口中的数据没有全部读出，请刷新后再试。");
}

QString readAgainText()
{
    return QStringLiteral("窗口中的数据没有全部读出，现已重新读出，请核对后再试。");
}

QString notReadYetText()
{
    return QStringLiteral("窗口中的数据没有全部读出，请稍后再试。");
}

bool isNotAllReadRefusal(const QString &text)
{
    return text.startsWith(QStringLiteral("窗口中的数据没有全部读出"));
}

namespace {
bool refuseWith(const QString &text)
{
    dialogs().message(text, QStringLiteral("提示"), MsgIcon::Warning);
    return false;
}

bool refuseNotRead()
{
    return refuseWith(notAllReadText());
}

// Whether the window has a 刷新 of its own (its toolbar's) to send the user to. A window or
// dialog without one reads again at the refused command and at its activation instead.
bool hasRefresh(const QWidget *window)
{
    if (!window)
        return false;
    const QList<QAction *> actions = window->findChildren<QAction *>(QStringLiteral("refresh"));
    return std::any_of(actions.cbegin(), actions.cend(), [](const QAction *a) { return a->isVisible(); });
}

// The widgets still not read that nothing reads again: no read of them failed in this action
// (which was told), so the refusal has to say it.
bool unreadWithoutReadAgain(const QWidget *window)
{
    const QList<QObject *> left = readstate::unread(window);
    return std::any_of(left.cbegin(), left.cend(), [](const QObject *o) { return !readstate::readAgainOf(o); });
}
} // namespace

bool requireShownRead(const QWidget *window)
{
    if (readstate::unread(window).isEmpty())
        return true;
    if (hasRefresh(window))
        return refuseNotRead();
    // No 刷新 to send the user to: the refused command itself reads again.
    return readstate::refuseAndReadAgain(const_cast<QWidget *>(window));
}

bool requireReadFor(const QList<const QObject *> &filled, const QString &key)
{
    for (const QObject *o : filled)
        if (!readstate::isReadFor(o, key))
            return refuseNotRead();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Widgets a window fills by hand.

namespace readstate {
bool noteFill(QObject *filled, const QSqlError &failure, const QString &key, std::function<void()> fill)
{
    const bool read = !failure.isValid();
    mark(filled, read, key);
    if (!read) {
        if (fill)
            setReadAgain(filled, std::move(fill));
        showListFailure(failure);
    } else if (filled) {
        delete readAgainOf(filled);
    }
    return read;
}

bool readAgainBeforeCommand(QWidget *window)
{
    readAgainUnread(window);
    if (unread(window).isEmpty())
        return true;
    // A failure of this action was told as it happened; none told, the refusal says what helps.
    QSqlError told;
    if (!dbaction::earlier(dataConnection(), &told) || unreadWithoutReadAgain(window))
        refuseWith(hasRefresh(window) ? notAllReadText() : notReadYetText());
    return false;
}

bool refuseAndReadAgain(QWidget *dialog)
{
    if (unread(dialog).isEmpty())
        return true;
    readAgainUnread(dialog);
    // A read that failed again has told its failure; one that worked leaves the refusal to say,
    // and so does a part that nothing could read again.
    if (unread(dialog).isEmpty())
        refuseWith(readAgainText());
    else if (unreadWithoutReadAgain(dialog))
        refuseWith(hasRefresh(dialog) ? notAllReadText() : notReadYetText());
    return false;
}
} // namespace readstate

QString notReadCountText()
{
    return QStringLiteral("未读出");
}

QString countText(const QString &prefix, const QObject *filled, int rows)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(filled);
    const bool read = readstate::isRead(filled) && (!view || readstate::isRead(view->model()));
    return prefix + (read ? QString::number(rows) : notReadCountText());
}

void showCount(QLabel *label, const QString &prefix, const QObject *filled, int rows)
{
    if (label)
        label->setText(countText(prefix, filled, rows));
}

void onShownCommand(QAbstractButton *button, QWidget *window, std::function<void()> action)
{
    QObject::connect(button, &QAbstractButton::clicked, window, [window, action = std::move(action)] {
        if (requireShownRead(window))
            action();
    });
}
