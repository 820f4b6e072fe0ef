#include "core/WriteStep.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Dialect.h"
#include "core/Lookups.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlIndex>

#include <algorithm>

namespace {

SqlStatement blockerQuery(const DeleteBlocker &b, const QVariant &key)
{
    // Table and column are the program's own names, never a user's text.
    return {QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(b.table, b.column), {key}};
}

// Calls `at(i)` for each character of a statement text that stands at its top level: outside
// brackets and quoted text. A true answer stops the walk.
template<typename At>
void forTopLevel(const QString &text, At at)
{
    int depth = 0;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (depth == 0 && at(i))
            return;
    }
}

// The parts of a statement text at its top level: split at `separator` outside brackets and
// quoted text.
QStringList topLevelParts(const QString &text, QChar separator = QLatin1Char(','))
{
    QStringList parts;
    int start = 0;
    forTopLevel(text, [&](int i) {
        if (text.at(i) == separator) {
            parts << text.mid(start, i - start).trimmed();
            start = i + 1;
        }
        return false;
    });
    parts << text.mid(start).trimmed();
    return parts;
}

// The bound values a text takes (its placeholders outside quoted text).
int placeholders(const QString &text)
{
    int n = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('?'))
            ++n;
    }
    return n;
}

// Where the top-level keyword `word` starts in the text, or -1.
int topLevelWord(const QString &text, const QString &word)
{
    int found = -1;
    forTopLevel(text, [&](int i) {
        if (text.mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0
            && (i == 0 || !text.at(i - 1).isLetterOrNumber())
            && (i + word.size() >= text.size() || !text.at(i + word.size()).isLetterOrNumber()))
            found = i;
        return found >= 0;
    });
    return found;
}

// A key value that names nothing: Null, or text that is empty or blank.
bool emptyKey(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return true;
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().isEmpty();
    return false;
}

// An expression that stands for the empty key whatever is bound.
bool emptyLiteral(const QString &expr)
{
    const QString e = expr.trimmed();
    return e.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 || e == QLatin1String("''");
}

// The key columns of a table (lower case), read once per database and table.
QStringList keyColumns(const QSqlDatabase &db, const QString &table)
{
    static QMutex lock;
    static QHash<QString, QStringList> known;
    const QString name = table.toLower();
    const QString where = db.driverName() + QLatin1Char('|') + db.databaseName() + QLatin1Char('|') + name;
    {
        QMutexLocker hold(&lock);
        const auto it = known.constFind(where);
        if (it != known.constEnd())
            return *it;
    }
    const QSqlIndex index = db.primaryIndex(name);
    QStringList columns;
    for (int i = 0; i < index.count(); ++i)
        columns << index.fieldName(i).toLower();
    // A table without a key (a generated one) keeps none: it is not asked again.
    QMutexLocker hold(&lock);
    known.insert(where, columns);
    return columns;
}

} // namespace

const QString WriteStep::kOperatorGone = QStringLiteral("当前操作员已被删除，不能再保存数据，请重新登录系统！");
const QString WriteStep::kEmptyKey = QStringLiteral("代码不能为空，没有保存！");

WriteStep::WriteStep(const QSqlDatabase &db) : m_db(db)
{
    // What the session writes is written by its operator: a step on the session's connection
    // stores nothing once that operator has been deleted elsewhere.
    if (m_db.connectionName() == QLatin1String(kDataConnection) && !gOperatorID.isEmpty())
        m_operator = gOperatorID;
    m_tx = std::unique_ptr<SqlTransaction>(new SqlTransaction(m_db, SqlTransaction::Begin::Locking, {}));
    if (!m_tx->isOpen())
        fail(m_tx->error());
}

WriteStep::~WriteStep() = default;

QSqlError WriteStep::failure() const
{
    if (m_outcome == Outcome::Refused && !m_refusalText.isEmpty())
        return QSqlError(QString(), m_refusalText, QSqlError::StatementError);
    return m_error;
}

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

bool WriteStep::checkOperator()
{
    if (m_operatorChecked || m_operator.isEmpty())
        return ok();
    m_operatorChecked = true;
    // PostgreSQL: the row is held against a delete (not against a change of its rights) until
    // the step ends. The step's tables are locked before, so this row lock never waits inside
    // another step's table order; the operator's delete locks the operator table first.
    const bool pg = SqlDialect(m_db).isPostgres();
    const RecordSet rs = read({QStringLiteral("SELECT 1 FROM Operator WHERE OperatorID = ?")
                                   + (pg ? QStringLiteral(" FOR KEY SHARE") : QString()),
                               {m_operator}});
    if (ok() && rs.isEmpty())
        refuseWith(kOperatorGone);
    return ok();
}

bool WriteStep::lock(const QStringList &tables)
{
    if (!ok())
        return false;
    const SqlDialect dialect(m_db);
    if (!dialect.isPostgres())
        return checkOperator(); // the IMMEDIATE transaction holds the whole file's write lock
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
        return checkOperator();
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
    return checkOperator();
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
    if (!mayRun())
        return {};
    const RecordSet rs = query.query(m_db);
    if (!rs.ok())
        fail(rs.error());
    return rs;
}

namespace {

KeyPlacement keyPlacement(const QSqlDatabase &db, const QString &sql)
{
    static const QRegularExpression insert(
        QStringLiteral("^\\s*INSERT\\s+INTO\\s+(\\w+)\\s*\\((.*?)\\)\\s*(VALUES\\b(.*)|SELECT\\b.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression update(QStringLiteral("^\\s*UPDATE\\s+(\\w+)\\s+SET\\s+(.*)$"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    KeyPlacement out;
    QStringList keys;
    // The value a statement gives a column: an empty literal key never names a row, a "?" key
    // is checked when the statement runs.
    const auto noteValue = [&](const QString &column, const QString &expr, int param) {
        if (!keys.contains(column))
            return;
        if (emptyLiteral(expr))
            out.never = true;
        else if (expr == QLatin1String("?"))
            out.placeholders << param;
    };
    const QRegularExpressionMatch ins = insert.match(sql);
    if (ins.hasMatch()) {
        keys = keyColumns(db, ins.captured(1));
        if (keys.isEmpty())
            return out;
        QStringList columns;
        for (const QString &c : topLevelParts(ins.captured(2)))
            columns << c.toLower();
        for (const QString &k : keys)
            if (!columns.contains(k)) {
                out.never = true; // a key left out is a key never given
                return out;
            }
        if (ins.captured(4).isNull())
            return out; // INSERT ... SELECT: the values are stored rows of their own
        int param = 0;
        for (const QString &group : topLevelParts(ins.captured(4))) {
            QString inner = group.trimmed();
            if (inner.startsWith(QLatin1Char('(')) && inner.endsWith(QLatin1Char(')')))
                inner = inner.mid(1, inner.size() - 2);
            const QStringList values = topLevelParts(inner);
            for (int i = 0; i < values.size(); ++i) {
                const QString &expr = values.at(i);
                if (i < columns.size())
                    noteValue(columns.at(i), expr, param);
                param += placeholders(expr);
            }
        }
        return out;
    }
    const QRegularExpressionMatch upd = update.match(sql);
    if (!upd.hasMatch())
        return out;
    keys = keyColumns(db, upd.captured(1));
    if (keys.isEmpty())
        return out;
    QString sets = upd.captured(2);
    const int where = topLevelWord(sets, QStringLiteral("WHERE"));
    if (where >= 0)
        sets.truncate(where);
    int param = 0;
    for (const QString &assignment : topLevelParts(sets)) {
        const int eq = assignment.indexOf(QLatin1Char('='));
        if (eq > 0)
            noteValue(assignment.left(eq).trimmed().toLower(), assignment.mid(eq + 1).trimmed(), param);
        param += placeholders(assignment);
    }
    return out;
}

// Whether the values a statement runs with give every key it writes.
template<typename ValueAt>
bool keysGiven(const KeyPlacement &keys, ValueAt valueAt)
{
    if (keys.never)
        return false;
    for (int p : keys.placeholders)
        if (emptyKey(valueAt(p)))
            return false;
    return true;
}

} // namespace

RepeatedStatement::RepeatedStatement(const QSqlDatabase &db, const QString &sql)
    : m_query(db), m_keys(keyPlacement(db, sql))
{
    m_prepared = m_query.prepare(sql);
}

bool WriteStep::mayRun()
{
    return ok() && (m_operatorChecked || checkOperator());
}

SqlResult WriteStep::ran(const SqlResult &r, Match match)
{
    if (!r)
        fail(r.error);
    else if (match == Keyed && r.rowsAffected == 0)
        makeStale();
    return r;
}

SqlResult WriteStep::exec(const SqlStatement &statement, Match match)
{
    if (!mayRun())
        return {};
    const QVariantList &params = statement.params;
    if (!keysGiven(keyPlacement(m_db, statement.sql), [&](int p) { return params.value(p); })) {
        refuseWith(kEmptyKey);
        return {};
    }
    return ran(statement.exec(m_db), match);
}

SqlResult WriteStep::exec(RepeatedStatement &statement, Match match)
{
    if (!mayRun())
        return {};
    QSqlQuery &q = statement.m_query;
    if (!statement.m_prepared)
        return ran({false, sortedFailure(m_db, q.lastError()), -1}, match);
    if (!keysGiven(statement.m_keys, [&](int p) { return q.boundValue(p); })) {
        refuseWith(kEmptyKey);
        return {};
    }
    return ran(execPrepared(m_db, q), match);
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

void WriteStep::refuseWith(const QString &text)
{
    if (!ok())
        return;
    m_outcome = Outcome::Refused;
    m_refusalText = text;
}

bool WriteStep::part(const std::function<bool(WriteStep &)> &body)
{
    if (!beginPart())
        return false;
    const bool done = body(*this);
    return endPart() && done;
}

bool WriteStep::beginPart()
{
    if (!ok() || m_part)
        return false;
    m_partFailed = false;
    m_partError = QSqlError();
    m_part = std::make_unique<SqlTransaction>(m_db);
    if (!m_part->isOpen()) {
        m_partFailed = true;
        m_partError = m_part->error();
        m_part.reset();
        return false;
    }
    return true;
}

bool WriteStep::endPart()
{
    if (!m_part)
        return false;
    const std::unique_ptr<SqlTransaction> inner = std::move(m_part);
    if (m_outcome == Outcome::Failed) {
        // The part's own failure: undone alone, told after the step.
        m_partFailed = true;
        m_partError = m_error;
        m_outcome = Outcome::Done;
        m_error = QSqlError();
        if (!inner->rollback())
            fail(inner->error());
        return false;
    }
    if (!inner->commit()) {
        fail(inner->error());
        return false;
    }
    return ok();
}

WriteStep::Outcome WriteStep::finish()
{
    if (m_finished)
        return m_outcome;
    m_finished = true;
    if (m_part)
        endPart();
    if (ok() && !m_tx->commit())
        fail(m_tx->error());
    if (!ok())
        m_tx->rollback();
    return m_outcome;
}
