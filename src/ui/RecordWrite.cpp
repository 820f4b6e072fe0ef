#include "ui/RecordWrite.h"

#include "core/Connection.h"
#include "core/Dialect.h"
#include "core/ErrorBox.h"
#include "core/Lookups.h"
#include "ui/RecordWindow.h"

namespace {

SqlStatement blockerQuery(const DeleteBlocker &b, const QVariant &key)
{
    // Table and column are the program's own names, never a user's text.
    return {QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(b.table, b.column), {key}};
}

} // namespace

QStringList deleteBlockerReasons(const QList<DeleteBlocker> &blockers, const QVariant &key)
{
    QStringList reasons;
    for (const DeleteBlocker &b : blockers) {
        const SqlStatement q = blockerQuery(b, key);
        if (RecordExists(q.sql, q.params))
            reasons << b.reason;
    }
    return reasons;
}

RecordWrite::RecordWrite(Kind kind) : RecordWrite(kind, dataConnection()) {}

RecordWrite::RecordWrite(Kind kind, const QSqlDatabase &db) : m_kind(kind), m_db(db)
{
    if (kind == Kind::Delete) {
        m_prefix = QStringLiteral("操作没有取得成功，可能的原因是：");
        m_title = QStringLiteral("提示 ");
    } else {
        m_prefix = QStringLiteral("提交没有取得成功，可能的原因是：");
        m_title = QStringLiteral("提示");
    }
    m_tx = std::make_unique<SqlTransaction>(m_db, SqlTransaction::Mode::Locking);
    if (!m_tx->isOpen())
        fail(m_tx->error());
}

RecordWrite::~RecordWrite() = default;

void RecordWrite::setFailureText(const QString &prefix, const QString &title, MsgIcon icon)
{
    m_prefix = prefix;
    m_title = title;
    m_icon = icon;
}

void RecordWrite::fail(const QSqlError &error)
{
    if (!ok())
        return;
    m_outcome = Outcome::Failed;
    m_error = error;
}

bool RecordWrite::lock(const QStringList &tables)
{
    if (!ok())
        return false;
    const SqlDialect dialect(m_db);
    if (!dialect.isPostgres())
        return true; // the IMMEDIATE transaction holds the whole file's write lock
    if (m_locked.isEmpty()) {
        // Wait a while for another workstation's write, not forever.
        const SqlResult r = execSql(m_db, QStringLiteral("SET LOCAL lock_timeout = '5s'"));
        if (!r) {
            fail(r.error);
            return false;
        }
    }
    for (const QString &table : tables) {
        if (m_locked.contains(table, Qt::CaseInsensitive))
            continue;
        if (!isPlainIdentifier(table)) {
            fail(QSqlError(QStringLiteral("无效的表名：") + table, QString(), QSqlError::StatementError));
            return false;
        }
        const RecordSet present = RecordSet::query(m_db, dialect.tableExistsQuery(), {table.toLower()});
        if (!present.ok()) {
            fail(present.error());
            return false;
        }
        if (present.isEmpty())
            continue;
        // Reads go on; inserts, updates and deletes of other sessions wait until the end.
        const SqlResult r = execSql(m_db, QStringLiteral("LOCK TABLE ") + table + QStringLiteral(" IN SHARE ROW EXCLUSIVE MODE"));
        if (!r) {
            fail(r.error);
            return false;
        }
        m_locked << table;
    }
    return true;
}

bool RecordWrite::exists(const SqlStatement &query, const QStringList &lockTables)
{
    if (!lock(lockTables))
        return false;
    const RecordSet rs = read(query);
    return ok() && !rs.isEmpty();
}

bool RecordWrite::requireParent(const SqlStatement &query, const QStringList &lockTables)
{
    if (exists(query, lockTables))
        return true;
    if (ok())
        m_outcome = Outcome::Stale;
    return false;
}

RecordSet RecordWrite::read(const SqlStatement &query)
{
    if (!ok())
        return {};
    const RecordSet rs = query.query(m_db);
    if (!rs.ok())
        fail(rs.error());
    return rs;
}

bool RecordWrite::checkBlockers(const QList<DeleteBlocker> &blockers, const QVariant &key)
{
    QStringList reasons;
    for (const DeleteBlocker &b : blockers)
        if (exists(blockerQuery(b, key), {b.table}))
            reasons << b.reason;
    if (!ok())
        return false;
    refuse(reasons);
    return ok();
}

void RecordWrite::refuse(const QStringList &reasons)
{
    if (reasons.isEmpty())
        return;
    refuse(reasons.join(QString()) + QStringLiteral("不能删除!"), QStringLiteral("提示 "), MsgIcon::Warning);
}

void RecordWrite::refuse(const QString &text, const QString &title, MsgIcon icon)
{
    if (!ok())
        return;
    m_outcome = Outcome::Refused;
    m_refusalText = text;
    m_refusalTitle = title;
    m_refusalIcon = icon;
}

SqlResult RecordWrite::exec(const SqlStatement &statement, Match match)
{
    if (!ok())
        return {};
    const SqlResult r = statement.exec(m_db);
    if (!r)
        fail(r.error);
    else if (match == Keyed && r.rowsAffected == 0)
        m_outcome = Outcome::Stale;
    return r;
}

bool RecordWrite::finish()
{
    if (ok() && !m_tx->commit())
        fail(m_tx->error());
    if (ok())
        return true;
    m_tx->rollback();
    switch (m_outcome) {
    case Outcome::Refused:
        msgBox(m_refusalText, m_refusalTitle, m_refusalIcon);
        break;
    case Outcome::Stale:
        msgBox(RecordWindow::kStaleRecordText, QStringLiteral("提示"), MsgIcon::Warning);
        break;
    case Outcome::Failed:
        if (!m_place.isEmpty())
            showErrorBox(m_error, m_place);
        else
            msgBox(m_prefix + sqlErrorText(m_error), m_title, m_icon);
        break;
    case Outcome::Done:
        break;
    }
    return false;
}

bool RecordWrite::finishDelete()
{
    return finish() || m_outcome == Outcome::Stale;
}
