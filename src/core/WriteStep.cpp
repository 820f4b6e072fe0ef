#include "core/WriteStep.h"

#include "core/Dialect.h"
#include "core/Lookups.h"

#include <algorithm>

namespace {

SqlStatement blockerQuery(const DeleteBlocker &b, const QVariant &key)
{
    // Table and column are the program's own names, never a user's text.
    return {QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(b.table, b.column), {key}};
}

} // namespace

WriteStep::WriteStep(const QSqlDatabase &db) : m_db(db)
{
    m_tx = std::make_unique<SqlTransaction>(m_db, SqlTransaction::Mode::Locking);
    if (!m_tx->isOpen())
        fail(m_tx->error());
}

WriteStep::~WriteStep() = default;

void WriteStep::fail(const QSqlError &error)
{
    if (!ok())
        return;
    m_outcome = Outcome::Failed;
    m_error = error;
}

void WriteStep::makeStale()
{
    if (ok())
        m_outcome = Outcome::Stale;
}

bool WriteStep::lock(const QStringList &tables)
{
    if (!ok())
        return false;
    const SqlDialect dialect(m_db);
    if (!dialect.isPostgres())
        return true; // the IMMEDIATE transaction holds the whole file's write lock
    QStringList wanted;
    for (const QString &table : tables) {
        if (table.isEmpty())
            continue; // a generated table whose type has none: nothing to lock
        if (!isPlainIdentifier(table)) {
            fail(QSqlError(QStringLiteral("无效的表名：") + table, QString(), QSqlError::StatementError));
            return false;
        }
        const QString name = table.toLower(); // PostgreSQL folds unquoted names
        if (!m_locked.contains(name) && !wanted.contains(name))
            wanted << name;
    }
    if (wanted.isEmpty())
        return true;
    // One order for every step, whatever order its caller named the tables in.
    std::sort(wanted.begin(), wanted.end());
    if (m_locked.isEmpty()) {
        // The connection waits at most 5 s for a lock already; say so here too for a
        // connection opened some other way.
        const SqlResult r = execSql(m_db, QStringLiteral("SET LOCAL lock_timeout = '5s'"));
        if (!r) {
            fail(r.error);
            return false;
        }
    }
    for (const QString &table : std::as_const(wanted)) {
        const RecordSet present = RecordSet::query(m_db, dialect.tableExistsQuery(), {table});
        if (!present.ok()) {
            fail(present.error());
            return false;
        }
        m_locked << table;
        if (present.isEmpty())
            continue;
        // Reads go on; inserts, updates and deletes of other sessions wait until the end.
        const SqlResult r = execSql(m_db, QStringLiteral("LOCK TABLE ") + table + QStringLiteral(" IN SHARE ROW EXCLUSIVE MODE"));
        if (!r) {
            fail(r.error);
            return false;
        }
    }
    return true;
}

bool WriteStep::checkBlockers(const QList<DeleteBlocker> &blockers, const QVariant &key, const QString &writtenTable)
{
    QStringList tables;
    for (const DeleteBlocker &b : blockers)
        tables << b.table;
    if (!writtenTable.isEmpty())
        tables << writtenTable;
    if (!lock(tables))
        return false;
    QStringList reasons;
    for (const DeleteBlocker &b : blockers)
        if (exists(blockerQuery(b, key), {}))
            reasons << b.reason;
    if (!ok())
        return false;
    refuse(reasons);
    return ok();
}

bool WriteStep::exists(const SqlStatement &query, const QStringList &lockTables)
{
    if (!lock(lockTables))
        return false;
    const RecordSet rs = read(query);
    return ok() && !rs.isEmpty();
}

bool WriteStep::requireParent(const SqlStatement &query, const QStringList &lockTables)
{
    if (exists(query, lockTables))
        return true;
    makeStale();
    return false;
}

RecordSet WriteStep::read(const SqlStatement &query)
{
    if (!ok())
        return {};
    const RecordSet rs = query.query(m_db);
    if (!rs.ok())
        fail(rs.error());
    return rs;
}

SqlResult WriteStep::exec(const SqlStatement &statement, Match match)
{
    if (!ok())
        return {};
    const SqlResult r = statement.exec(m_db);
    if (!r)
        fail(r.error);
    else if (match == Keyed && r.rowsAffected == 0)
        makeStale();
    return r;
}

void WriteStep::refuse(const QStringList &reasons)
{
    if (reasons.isEmpty() || !ok())
        return;
    m_outcome = Outcome::Refused;
    m_reasons = reasons;
}

void WriteStep::refuse()
{
    if (ok())
        m_outcome = Outcome::Refused;
}

bool WriteStep::part(const std::function<bool(WriteStep &)> &body)
{
    if (!ok())
        return false;
    SqlTransaction inner(m_db);
    if (!inner.isOpen()) {
        m_partFailed = true;
        m_partError = inner.error();
        return false;
    }
    const bool done = body(*this);
    if (m_outcome == Outcome::Failed) {
        // The part's own failure: undone alone, told after the step.
        m_partFailed = true;
        m_partError = m_error;
        m_outcome = Outcome::Done;
        m_error = QSqlError();
        if (!inner.rollback()) {
            fail(inner.error());
            return false;
        }
        return false;
    }
    if (!inner.commit()) {
        fail(inner.error());
        return false;
    }
    return done;
}

WriteStep::Outcome WriteStep::finish()
{
    if (m_finished)
        return m_outcome;
    m_finished = true;
    if (ok() && !m_tx->commit())
        fail(m_tx->error());
    if (!ok())
        m_tx->rollback();
    return m_outcome;
}
