#pragma once
#include "core/Sql.h"

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <functional>
#include <memory>

// A delete test: a row of `table` whose `column` holds the record's key refuses the delete
// with `reason` (ending in "、").
struct DeleteBlocker
{
    QString table;
    QString column;
    QString reason;
};

struct WrittenStatement;
struct Reference;

// Where a statement's key values are: the placeholders that fill a key column of an INSERT or
// set one in an UPDATE; `never` when the statement leaves a key out or writes it empty itself.
struct KeyPlacement
{
    bool never = false;
    QList<int> placeholders;
};

// A statement a batch runs many times in its write steps, with new values each time (the rows
// it stores): prepared once, where its key values go worked out once, so that a run costs the
// binding of the values that change and the statement itself.
class RepeatedStatement
{
public:
    RepeatedStatement(const QSqlDatabase &db, const QString &sql);
    bool isPrepared() const { return m_prepared; }
    QSqlError error() const { return m_query.lastError(); }
    void bind(int position, const QVariant &value) { m_query.bindValue(position, value); }

private:
    friend class WriteStep;
    QSqlQuery m_query;
    std::shared_ptr<const WrittenStatement> m_written;
    KeyPlacement m_keys;
    bool m_prepared = false;
};

// The data part of one write of a record: its checks and writes in one locking transaction,
// every result read, and an outcome the window turns into its message once the step has ended
// (so no message box ever waits while the step holds other workstations' writes back).
//
// Lock order: every step takes its table locks in one global order (the tables' lower-case
// names, sorted), all of them in its first lock() before its first read, the written table
// included. Two steps then never hold one table each while waiting for the other's.
// The proposed next code of a new record of `table`: the largest code of `column` plus one,
// zero-padded, cut to its last `width` digits ("01" for an empty table; after "99" with width
// 2, "00"). The codes that stored rows of other tables still name (the declared references)
// count as taken: a deleted record's rows never come to hang under a new record given its
// code. Empty when the read fails (*error set) or the largest code is no number (*error
// invalid).
QString nextCode(const QSqlDatabase &db, const QString &table, const QString &column, int width, QSqlError *error = nullptr);

class WriteStep
{
public:
    enum Match {
        Any,   // any number of rows, none included
        Keyed, // the record's own row: no row matched means it is gone or changed
    };
    enum class Outcome {
        Done,    // stored (after finish()), or nothing wrong so far
        Refused, // a check refused (reasons(), or the caller's own text)
        Failed,  // the database failed (error())
        Stale,   // the record or a row it hangs under is gone or changed
    };

    explicit WriteStep(const QSqlDatabase &db);
    ~WriteStep();
    WriteStep(const WriteStep &) = delete;
    WriteStep &operator=(const WriteStep &) = delete;

    bool ok() const { return m_outcome == Outcome::Done; }
    Outcome outcome() const { return m_outcome; }
    const QSqlError &error() const { return m_error; }
    const QStringList &reasons() const { return m_reasons; }
    QSqlDatabase database() const { return m_db; }
    bool finished() const { return m_finished; }
    // The refusal's own text, when the step refused for a reason of its own (an empty key, the
    // session's operator gone); empty otherwise.
    const QString &refusalText() const { return m_refusalText; }
    // Why a step that refused for a reason of its own or failed stored nothing, as an error
    // for callers that report errors: the refusal's text, or the database's failure.
    QSqlError failure() const;

    // Every write of the step is made for an operator: on the session's connection, the
    // signed-in one (its code, its name and its row's mark, as signed in). Once the step's
    // tables are locked, and before its first read or write, the operator's row must still be
    // there, held so that it cannot be deleted before the step ends. An operator deleted on
    // another workstation refuses the step (kOperatorGone), whatever was added since under the
    // same name or code, so nothing is stored under a code that may later be given to someone
    // else; one given another code refuses it too (kOperatorRecoded).
    void requireOperator(const QString &operatorId) { m_operator = operatorId; }

    // Keeps other workstations from writing rows of these tables until the step ends (PostgreSQL:
    // the tables that exist are locked, in the global order; SQLite: the step already holds the
    // file's write lock). A table locked before is not locked again. The tables that the rows of
    // these tables name (the declared references) are locked with them, in the same order,
    // against writes only (SHARE), so that a code the step stores cannot lose its row.
    bool lock(const QStringList &tables);
    // The same, the `exclusive` ones among them held against reads too (PostgreSQL's ACCESS
    // EXCLUSIVE: a table whose schema the step changes), still in the one order.
    bool lock(const QStringList &tables, const QStringList &exclusive);
    // The blockers and the written table locked together; the reasons of the blockers holding
    // rows of `key` refuse the step.
    bool checkBlockers(const QList<DeleteBlocker> &blockers, const QVariant &key, const QString &writtenTable = {});
    // Whether the query returns a row, its tables locked first; a failed read fails the step.
    bool exists(const SqlStatement &query, const QStringList &lockTables);
    // As exists(); no row makes the step stale.
    bool requireParent(const SqlStatement &query, const QStringList &lockTables);
    RecordSet read(const SqlStatement &query);
    // Runs a statement; a Keyed one that matches no row makes the step stale. An INSERT that
    // leaves a key column of its table out or gives it an empty value, or an UPDATE that sets
    // one empty, is refused (kEmptyKey) before it runs, whatever the window checked.
    // Every code an INSERT or UPDATE writes into a column of the declared references
    // (References) must name a row that is there, read under the step's lock: a code that names
    // nothing makes the step stale before the statement runs. A value an UPDATE writes back
    // unchanged is not checked (a receipt of a deleted operator can still be edited).
    SqlResult exec(const SqlStatement &statement, Match match = Any);
    // Runs a repeated statement with the values bound to it now, with the same key test.
    SqlResult exec(RepeatedStatement &statement, Match match = Any);

    // A new record's key that the program proposes (at 新增, shown in its window) is proposed
    // again here, under the step's lock: `lockTables` are locked (name every table of the step
    // when this is its first lock), then `next` reads the next free key on the step's
    // connection. A record another workstation stored under the key shown meanwhile is seen,
    // and the new record is stored under the key after it, never meeting the table's key
    // error. The record and every row that carries its key are written with the key returned;
    // the window shows it afterwards. Empty when the step failed (a failed read) or refused
    // (no key left to give: `noneText`).
    using KeyReader = std::function<QString(const QSqlDatabase &db, QSqlError *error)>;
    QString proposeKey(const QStringList &lockTables, const KeyReader &next, const QString &noneText);
    // The same with the standard rule (nextCode) over the table's code column.
    QString proposeKey(const QString &table, const QString &column, int width);
    // A key the user typed: whether a row of the table holds it, read under the table's lock
    // (a failed read fails the step). The caller refuses in its own words.
    bool keyTaken(const QString &table, const QString &column, const QVariant &key);

    void refuse(const QStringList &reasons);
    void refuse(); // with a text of the caller's own
    void refuseWith(const QString &text); // with a text of the step's own (refusalText())
    void fail(const QSqlError &error);
    void makeStale();

    // Runs a part of the step that may fail on its own without undoing the rest (a savepoint):
    // `body` runs its statements through exec(); when one fails, the part is rolled back, its
    // failure kept for after the step (partError()), and the step goes on.
    bool part(const std::function<bool(WriteStep &)> &body);
    // The same for a part whose statements run across several calls (a batch's block of
    // rows): begun, then ended. endPart() keeps the part when its statements ran, else undoes
    // it alone and keeps its failure as part()'s; false then (or when the step itself failed).
    bool beginPart();
    bool endPart();
    bool inPart() const { return m_part != nullptr; }
    const QSqlError &partError() const { return m_partError; }
    bool partFailed() const { return m_partFailed; }

    // Ends the step: commits when all went well (the commit's result read), else rolls back.
    // Called once; the destructor rolls back an unfinished step.
    Outcome finish();

    static const QString kOperatorGone;
    // The session's operator is there under another code than the one it signed in with.
    static const QString kOperatorRecoded;
    static const QString kEmptyKey;
    static const QString kNoNumericCode; // no code can be proposed: the largest is no number

private:
    bool checkOperator();
    bool mayRun();
    template<typename ValueAt>
    bool codesNamed(const WrittenStatement &w, ValueAt valueAt);
    bool constantCodesNamed(const WrittenStatement &w, const QVariantList &params, QList<Reference> *varying);
    bool rowCodesNamed(const WrittenStatement &w, const QList<Reference> &refs, const QString &with, const QString &rows,
                       const QVariantList &params);
    SqlResult execSelect(const WrittenStatement &w, const SqlStatement &statement, Match match);
    QString valueOf(const QString &text, const QVariantList &params);
    bool requireCode(const Reference &ref, const QString &code, const QString &match);
    SqlResult ran(const SqlResult &result, Match match);

    QSqlDatabase m_db;
    std::unique_ptr<SqlTransaction> m_tx;
    Outcome m_outcome = Outcome::Done;
    QSqlError m_error;
    QStringList m_reasons;
    QString m_refusalText;
    QString m_operator;
    QString m_operatorName; // the session's: its operator as signed in
    bool m_sessionOperator = false; // the session's operator (its row's mark compared too)
    bool m_operatorChecked = false;
    QStringList m_locked; // lower case
    QStringList m_shared; // lower case: locked against writes only, as tables the step's rows name
    QStringList m_exclusive; // lower case: locked against reads too, for a change of their schema
    QSet<QString> m_codesSeen; // codes found under the lock since the step's last change of a row
    bool m_finished = false;
    std::unique_ptr<SqlTransaction> m_part;
    QSqlError m_partError;
    bool m_partFailed = false;
};
