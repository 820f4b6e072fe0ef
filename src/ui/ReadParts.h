#pragma once
#include <QHash>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QAbstractButton;
class QLabel;
class QObject;
class QWidget;
class RecordSet;
class RecordWrite;
class ReadParts;

// One part of a window as a filler marks it: read, or not read with the failure that kept it
// from being read. An empty handle (no window asked) marks nothing.
class ReadPart
{
public:
    ReadPart() = default;
    ReadPart(ReadParts *parts, const QString &name, const QString &key = {})
        : m_parts(parts), m_name(name), m_key(key)
    {
    }
    void read() const;
    void failed(const QSqlError &error) const;
    // read() when the set was read, failed() with its error otherwise; gives rs.ok().
    bool note(const RecordSet &rs) const;
    // The record the part is read for (empty: no record, a lookup).
    const QString &key() const { return m_key; }

private:
    ReadParts *m_parts = nullptr;
    QString m_name;
    QString m_key;
};

// What a window has read. Each list, tree, lookup, proposed code and record-bound set a window
// fills from the database is either read or not read; a part that was never read counts as not
// read. The filler tells the failure once, as every read failure is told; this only keeps it.
//
// A save that writes a part back (above all a set it replaces: delete the record's rows, insert
// the ticked ones) asks first whether the part was read, for the record it is about to write
// (the key the part was read for): a part left empty by a failed read would otherwise be
// written back as "nothing ticked". When it was not, the save stops before writing anything,
// and the user is told, in the save's own words, that the window's data was not all read and
// 刷新 helps: never the failure itself again, which was told when it happened and may be long
// over by now.
//
// 刷新 and the next row change read again every part in unread().
class ReadParts
{
public:
    void markRead(const QString &part, const QString &key = {});
    void markUnread(const QString &part, const QSqlError &error, const QString &key = {});
    // Forgets what was read of a part: it counts as not read, with no failure to tell.
    void forget(const QString &part);
    // markRead or markUnread by the record set; gives rs.ok().
    bool note(const QString &part, const RecordSet &rs, const QString &key = {});
    ReadPart part(const QString &name, const QString &key = {}) { return ReadPart(this, name, key); }

    // Read, and, when a key is given, read for that key.
    bool isRead(const QString &part) const;
    bool isReadFor(const QString &part, const QString &key) const;
    // The parts marked not read (failed, or forgotten), in no order.
    QStringList unread() const;
    // The failure that kept the part from being read: invalid when it was read, or never tried.
    QSqlError failure(const QString &part) const;

    // For a save that writes these parts back: the first one not read (for the record `key`,
    // with the For forms) fails the write step with notAllReadText(), so the step writes nothing
    // and tells it as every failed write is told. True when all were read.
    bool requireRead(RecordWrite &w, const QStringList &parts) const;
    bool requireReadFor(RecordWrite &w, const QStringList &parts, const QString &key) const;
    // The same before a write step began: the failure is told after `prefix` under `title`.
    bool tellUnread(const QStringList &parts, const QString &prefix, const QString &title) const;
    bool tellUnreadFor(const QStringList &parts, const QString &key, const QString &prefix, const QString &title) const;

private:
    // The first of the parts not read (for *key when given); empty when all were.
    QString firstUnread(const QStringList &parts, const QString *key) const;
    bool tell(const QString &part, const QString &prefix, const QString &title) const;
    struct State
    {
        bool read = false;
        QString key;
        QSqlError error;
    };
    // The error a refusal tells for a part that was not read.
    QSqlError refusalError(const QString &part) const;
    QHash<QString, State> m_parts;
};

// The proposed next code of a new record (see NextCode), or empty after the user was told why
// none can be proposed: the largest code could not be read (the data in use, the server gone),
// or it is no number. A window that gets no code does not begin adding: a record is never
// stored under an empty key. What is shown is a proposal: the save proposes the key again under
// its lock (RecordWrite::proposeKey) and stores the record under the key it gets there.
QString proposeCode(const QString &table, const QString &column, int width);

// What a fill left in the widget it filled (a grid's model, a list, a box, a tree): read, for
// the record key it was read for, or not read. A fill whose statement failed, or gave up after
// an earlier failure of the same action, empties the widget and marks it not read: it never
// keeps the rows of a record other than the one the window shows. The state sits on the
// widget itself, so every window that fills through the fill functions has it.
namespace readstate {
void mark(QObject *filled, bool read, const QString &key = {});
// True for a widget never filled by a fill function (the window fills it itself).
bool isRead(const QObject *filled);
// Read, and for this record (a widget filled for no record counts as read for any).
bool isReadFor(const QObject *filled, const QString &key);
// The key the widget was last filled for, read or not.
QString keyOf(const QObject *filled);
// The widgets of a window (the models of its views included) a fill left not read.
QList<QObject *> unread(const QWidget *window);
// How a lookup (a fill that depends on no record) is read again; kept with the widget.
void setReadAgain(QObject *filled, std::function<void()> fill);
// Reads again every lookup of the window left not read, the ones of tabs built later
// included; the window's own 刷新 reads what belongs to its record. Gives how many it read.
int readAgainUnread(QWidget *window);
// A lookup a window keeps beside its widgets rather than in one (the names a code column
// shows, say): `read` reads it and gives whether it could. Its read state sits on a child of
// `owner` named after it, so that a save refuses while it is not read and 刷新 and activation
// read it again. Gives what `read` gave.
bool readLookup(QObject *owner, const QString &name, const std::function<bool()> &read);
// Whether that lookup was read (a lookup never read through readLookup counts as read).
bool isLookupRead(const QObject *owner, const QString &name);
} // namespace readstate

// The words of a refusal of an action on what a failed read left: the data shown is not all
// read, and 刷新 is what helps (never the old failure's words: the lock may be long gone).
QString notAllReadText();
// The refusal of a window or dialog without 刷新, whose refused command has read again what
// was not read: the user looks at what is shown now and tries again.
QString readAgainText();
// The refusal where what was not read could not be read again by the command (nothing told).
QString notReadYetText();
// Whether a message is one of the refusals above.
bool isNotAllReadRefusal(const QString &text);
// Asked by a save, a delete or a command before it takes a key, a code, a row or a set from a
// window's grids, lists, boxes and lookups: whether every one the fills left was read. When
// one was not, the action writes nothing (false): a window with 刷新 tells notAllReadText();
// one without reads again what was not read, as refuseAndReadAgain does.
bool requireShownRead(const QWidget *window);
// The same for the widgets an action takes from, each for the record it acts on.
bool requireReadFor(const QList<const QObject *> &filled, const QString &key);

// ---------------------------------------------------------------------------------------------
// Widgets a window fills by hand (a tree and its nodes, a node's boxes, a list of a type's
// fields): the same read state as the fill functions give theirs.
namespace readstate {
// After the read (or reads) that fill `filled`: `failure` is the first one's failure, invalid
// when all were read. A failure is told as every list tells it (once per action for data in
// use or a lost server) and the widget is marked not read for `key`; the caller empties what it
// showed. Otherwise the widget is marked read for `key`. When `fill` is given it is how the
// widget is read again, by 刷新 and activation, while it is not read. Gives whether it was read.
bool noteFill(QObject *filled, const QSqlError &failure, const QString &key = {}, std::function<void()> fill = {});
// A command that reads before it runs (a query window's 刷新列表): reads again what the window
// has not read, and gives whether all is read now. When something is still not read the user
// was told: by the read that failed again in this action, or else with notAllReadText().
bool readAgainBeforeCommand(QWidget *window);
// A dialog's 确定 (or a button that takes from its lists): whether every list and box the dialog
// filled was read. When one was not, the action is refused and what it refuses on is read again
// at once, so that the user sees what is stored before the next try: the user is told the
// refusal (readAgainText()), or, when the read fails again, that failure, once. Unlike
// readAgainBeforeCommand it looks at no connection's earlier failure: a dialog may read from
// its own connection (an account set's, the local configuration). False when refused.
bool refuseAndReadAgain(QWidget *dialog);
} // namespace readstate

// The count beside a list: `prefix` and its rows, or, while the list (the widget a fill marked,
// or its model) is not read, that it was not read: never the number of an earlier read.
QString countText(const QString &prefix, const QObject *filled, int rows);
void showCount(QLabel *label, const QString &prefix, const QObject *filled, int rows);
QString notReadCountText();

// A button outside the toolbar that writes, or prints, what the window shows: its click is
// refused as the toolbar's save is (requireShownRead) while anything the window shows is not read.
void onShownCommand(QAbstractButton *button, QWidget *window, std::function<void()> action);
