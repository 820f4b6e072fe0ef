#pragma once
#include "core/Sql.h"
#include "core/WriteStep.h"
#include "platform/Dialogs.h"

#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <functional>

// The reasons of the blockers that hold rows of `key`, in order, for the question before a
// delete. The tests stop at the first that cannot be read: its failure is told (the data in use
// elsewhere, the server gone) in a delete's words, and false is returned, so that nothing is
// deleted and no reason is given that was never read.
bool deleteBlockerReasons(const QList<DeleteBlocker> &blockers, const QVariant &key, QStringList *reasons);

class QLineEdit;

// A code box that shows the key the window proposed for a new record. The proposal is kept on
// the box, so that the save tells a key the user typed over it (checked: a taken one is
// refused) from the proposal itself (proposed again under the save's lock).
void showProposedKey(QLineEdit *box, const QString &key);
bool showsProposedKey(const QLineEdit *box);

// One write of a record as the window sees it: a delete, or a save of several statements, with
// its checks and writes under one lock (the data part is a WriteStep), so another workstation
// cannot slip a row in between a check and the write, and with every result read, so a failed
// or empty write is never taken as done.
//
//   RecordWrite w(RecordWrite::Kind::Delete);
//   w.checkBlockers(blockers, key, "Company"); // blockers and written table locked at once
//   w.exec(deleteStatement, RecordWrite::Keyed);
//   if (!w.finish()) return false;           // told the user why; nothing was written
//
// Locks: every table of the step is named in its first lock() (checkBlockers names the
// blockers and the written table), before its first read, and locked in one global order
// (sorted lower-case names), so that no two steps can deadlock. A step that needs a parent
// row calls lock({every table of the step}) once, then requireParent(query, tables).
// Every statement, reads included, waits at most 5 seconds for another workstation's lock
// (the connection's lock_timeout; SQLite's busy timeout); a wait that runs out fails the step
// and is told as "数据正被其他用户使用，请稍后再试。" with the driver's text.
//
// Each step does nothing once one before it refused or failed. Nothing is shown while the step
// is open: finish() commits when all went well and reads the commit's result, otherwise rolls
// back, and only then tells the user: the refusals (a delete's reasons joined and followed by
// "不能删除!" under "提示 "), a database failure with the driver's text, or the record-changed
// box when a keyed statement matched no row or a parent is gone. A part of the step that may
// fail on its own (part()) is told after the step, too.
class RecordWrite
{
public:
    enum class Kind {
        Delete, // failures: "操作没有取得成功，可能的原因是：" under "提示 "
        Save,   // failures: "提交没有取得成功，可能的原因是：" under "提示"
    };
    enum Match {
        Any,   // any number of rows, none included
        Keyed, // the record's own row: no row matched means it is gone or changed
    };
    using Outcome = WriteStep::Outcome;

    explicit RecordWrite(Kind kind);
    RecordWrite(Kind kind, const QSqlDatabase &db);
    ~RecordWrite();
    RecordWrite(const RecordWrite &) = delete;
    RecordWrite &operator=(const RecordWrite &) = delete;

    // A database failure shown instead in the standard error box of this place.
    void setErrorPlace(const QString &place) { m_place = place; }
    // A database failure shown after this prefix under this title.
    void setFailureText(const QString &prefix, const QString &title, MsgIcon icon = MsgIcon::Warning);

    // True while nothing has been refused or failed.
    bool ok() const { return m_step.ok(); }
    Outcome outcome() const { return m_step.outcome(); }
    QSqlDatabase database() const { return m_step.database(); }
    WriteStep &step() { return m_step; }

    // Keeps other workstations from writing rows of these tables until the step ends, so the
    // checks read stay true (PostgreSQL: the tables are locked, in the one global order;
    // SQLite: the step already holds the database's write lock). Tables that do not exist are
    // left out. Name them all in the first call.
    bool lock(const QStringList &tables);
    // The blockers read under the lock, taken with the written table's in one lock(); the
    // reasons of those holding rows of `key` refuse.
    bool checkBlockers(const QList<DeleteBlocker> &blockers, const QVariant &key, const QString &writtenTable = {});
    // Whether the query returns a row, its tables locked first; a failed read fails the step.
    bool exists(const SqlStatement &query, const QStringList &lockTables);
    RecordSet read(const SqlStatement &query);
    // The row a write hangs under (its fair, company, participant, ...) must still be there:
    // another workstation may have deleted it since the window read it. Its tables locked
    // first, the query read; no row makes the step stale, so nothing is written and the user
    // is told to refresh. Name every table of the step in one lock() call before the first
    // check, so all steps take their locks in the same order.
    bool requireParent(const SqlStatement &query, const QStringList &lockTables);
    // A new record's key proposed by the program, proposed again under the step's lock (see
    // WriteStep::proposeKey): the record, and every row that carries its key, are written with
    // the key returned, and the window shows it. Empty when the step refused or failed.
    QString proposeKey(const QString &table, const QString &column, int width);
    QString proposeKey(const QStringList &lockTables, const WriteStep::KeyReader &next, const QString &noneText);
    // A key the user typed: held by a row of the table (read under its lock), it refuses the
    // step with kKeyTakenText under "错误", the words of the check before the save, never the
    // server's own text. True while the key is free.
    bool requireFreeKey(const QString &table, const QString &column, const QVariant &key);
    static const QString kKeyTakenText;
    // A uniqueness the save relies on (a resource's code at its fair, a participant's activity
    // type, a fair's organiser, a line's key): a row of `query`, read under the step's lock
    // (lock the tables first), refuses the step with the window's own text. A row another
    // workstation stored after the window's check is told in those words, never as the
    // database's key error. True while no row was found.
    bool requireNone(const SqlStatement &query, const QString &text, const QString &title, MsgIcon icon = MsgIcon::Warning);

    // Refuses with the reasons of a delete test (joined, then "不能删除!").
    void refuse(const QStringList &reasons);
    // Refuses with a message of its own.
    void refuse(const QString &text, const QString &title, MsgIcon icon = MsgIcon::Warning);
    // Runs a statement; a Keyed one that matches no row makes the step stale.
    SqlResult exec(const SqlStatement &statement, Match match = Any);
    // A part of the step that may fail on its own and leave the rest stored (a record's
    // natures): its statements run through this step's exec(); on a failure the part alone is
    // undone, and the failure, after `prefix`, is told once the step has ended.
    bool part(const std::function<bool(RecordWrite &)> &body, const QString &prefix, const QString &title);

    // Ends the step: commits when all went well, else rolls back and tells the user. True
    // when the write is stored. Called once; the destructor rolls back an unfinished step.
    bool finish();
    // finish() for a delete: true also when the record was gone already (deleted on another
    // workstation), so its row leaves the list after the user has been told.
    bool finishDelete();

    // Fails the step with a read's error found elsewhere.
    void fail(const QSqlError &error);

private:
    void tell();

    Kind m_kind;
    WriteStep m_step;
    QString m_partPrefix;
    QString m_partTitle;
    QString m_refusalText;
    QString m_refusalTitle;
    MsgIcon m_refusalIcon = MsgIcon::Warning;
    QString m_place;
    QString m_prefix;
    QString m_title;
    MsgIcon m_icon = MsgIcon::Warning;
};
