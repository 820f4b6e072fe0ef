#include "core/Sql.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Deadlines.h"
#include "core/Dialect.h"
#include "core/Lookups.h"
#include "core/NativeFetch.h"
#include "core/Session.h"
#include "core/WriteGuard.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>

#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <optional>
#include <vector>

QString SqlQuote(const QString &value)
{
    QString out = value;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QString SqlQuoteIdentifier(const QString &name)
{
    QString out = name;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString SqlLikeEscape(const QString &value)
{
    QString out;
    out.reserve(value.size() + 4);
    for (const QChar c : value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

static void bindAll(QSqlQuery &q, const QVariantList &params)
{
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
}

namespace {
// SQLite reads kept prepared for their next run. A change of the current row runs the same few
// statements again and again, and preparing one (parsing and planning it) cost more than
// running it. A kept statement is only ever run natively (nativefetch::runPrepared), which
// reads its columns as it runs: SQLite prepares a kept statement again by itself after a
// change of the schema, and its columns may then differ from those of its last run. A
// statement is kept only once its read is over and it is reset, so a kept one holds no lock and
// keeps no table from being dropped. Kept per thread (a connection is used in its own thread),
// for the connection's driver it was prepared on: a connection closed and opened again, or made
// anew under the same name, prepares afresh.
class PreparedReads
{
public:
    static bool wanted(const QSqlDatabase &db, const QVariantList &params)
    {
        return !params.isEmpty() && nativefetch::runsPrepared(db);
    }
    // The statement kept for this text on this connection, taken out of the cache; else none.
    static std::optional<QSqlQuery> take(const QSqlDatabase &db, const QString &sql)
    {
        std::vector<Kept> &all = kept();
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (it->sql != sql || it->connection != db.connectionName())
                continue;
            Kept found = std::move(*it);
            all.erase(it);
            if (found.driver && found.driver == db.driver() && db.isOpen() && stillPrepared(found.query))
                return std::move(found.query);
            return std::nullopt;
        }
        return std::nullopt;
    }
    // Resets a statement whose read is over and keeps it, the most recent first.
    static void keep(const QSqlDatabase &db, const QString &sql, QSqlQuery &&q)
    {
        q.finish();
        std::vector<Kept> &all = kept();
        all.insert(all.begin(), Kept{db.driver(), db.connectionName(), sql, std::move(q)});
        if (all.size() > kMost)
            all.pop_back();
    }

private:
    static constexpr size_t kMost = 48;
    struct Kept
    {
        QPointer<QSqlDriver> driver;
        QString connection;
        QString sql;
        QSqlQuery query;
    };
    static std::vector<Kept> &kept()
    {
        thread_local std::vector<Kept> all;
        return all;
    }
    // The driver finalizes its statements when its connection closes.
    static bool stillPrepared(const QSqlQuery &q)
    {
        const QVariant h = q.result() ? q.result()->handle() : QVariant();
        return h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0 && *static_cast<void *const *>(h.constData());
    }
};
} // namespace

ColumnKind columnKindOf(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Bool:
        return ColumnKind::Flag;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return ColumnKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return ColumnKind::Decimal;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return ColumnKind::Date;
    default:
        return ColumnKind::Text;
    }
}

void RecordSet::setKind(int col, ColumnKind kind)
{
    if (col >= 0 && col < m_kinds.size())
        m_kinds[col] = kind;
}

static std::function<void(const QString &, const QVariantList &)> &recordSetObserver()
{
    static std::function<void(const QString &, const QVariantList &)> observer;
    return observer;
}

void setRecordSetObserver(std::function<void(const QString &sql, const QVariantList &params)> observer)
{
    recordSetObserver() = std::move(observer);
}

// Outside a transaction, a statement of an action that already met a busy file or a lost
// server gives up at once with that failure (the user is told once, not after each wait).
static bool failedEarlier(const QSqlDatabase &db, QSqlError *error)
{
    return SqlTransaction::depth(db) == 0 && dbaction::earlier(db, error);
}

// Whether the statement reads one of the session's selection tables that a reopened
// connection lost.
static bool readsLostSelection(const QSqlDatabase &db, const QString &sql)
{
    static const QRegularExpression tables(QStringLiteral("\\b(temp[1-3]|invtemp2)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (auto it = tables.globalMatch(sql); it.hasNext();)
        if (selection::lost(db, it.next().captured(1)))
            return true;
    return false;
}

RecordSet RecordSet::query(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    return run(db, sql, params, false);
}

RecordSet RecordSet::queryAsWritten(const QSqlDatabase &db, const QString &sql)
{
    return run(db, sql, {}, true);
}

RecordSet RecordSet::run(const QSqlDatabase &db, const QString &sql, const QVariantList &params, bool asWritten)
{
    QSqlError earlier;
    if (failedEarlier(db, &earlier)) {
        RecordSet rs;
        rs.m_error = earlier;
        return rs;
    }
    if (const QSqlError refused = writeguard::refusal(db, sql); refused.isValid()) {
        RecordSet rs;
        rs.m_error = refused;
        return rs;
    }
    const auto once = [&] {
        RecordSet rs;
        if (!db.isOpen()) {
            rs.m_error = notOpenFailure();
            return rs;
        }
        if (recordSetObserver())
            recordSetObserver()(sql, params);
        nativefetch::Rows fetched;
        nativefetch::Outcome outcome = asWritten ? nativefetch::queryAsWritten(db, sql, &fetched)
                                                 : nativefetch::query(db, sql, params, &fetched);
        if (outcome == nativefetch::Outcome::NotNative && asWritten) {
            // The driver prepares SQLite's statement; only the program's reader runs it.
            QSqlQuery q(db);
            if (!nativefetch::runsPrepared(db) || !q.prepare(sql)
                || (outcome = nativefetch::runPrepared(q, {}, &fetched)) == nativefetch::Outcome::NotNative) {
                rs.m_error = q.lastError().isValid()
                                 ? q.lastError()
                                 : QSqlError(QStringLiteral("no reader of the program's own for this connection"),
                                             QString(), QSqlError::StatementError);
                return rs;
            }
        }
        if (outcome == nativefetch::Outcome::NotNative && !rs.readThroughDriver(db, sql, params, &fetched, &outcome))
            return rs;
        switch (outcome) {
        case nativefetch::Outcome::Read:
            rs.m_columns = std::move(fetched.columns);
            for (const QMetaType &type : std::as_const(fetched.types))
                rs.m_kinds << columnKindOf(type);
            if (fetched.store)
                rs.m_store = std::move(fetched.store);
            else
                rs.m_store = std::make_shared<const CellStore>(int(rs.m_columns.size()));
            rs.m_rowCount = fetched.count;
            break;
        case nativefetch::Outcome::Failed:
            rs.m_error = fetched.error;
            return rs;
        case nativefetch::Outcome::NotNative:
            break; // read through Qt into rs already
        }
        const int n = int(rs.m_columns.size());
        // SQLite declares no type for expressions and an unknown one for numeric(p,s): the first
        // value tells, so that a number reads as a number on both engines.
        for (int i = 0; i < n; ++i) {
            if (rs.m_kinds.at(i) != ColumnKind::Text)
                continue;
            for (const auto &row : rs.rows()) {
                const QVariant v = row.at(i);
                if (v.isNull())
                    continue;
                if (v.typeId() == QMetaType::Double)
                    rs.m_kinds[i] = ColumnKind::Decimal;
                else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
                    rs.m_kinds[i] = ColumnKind::Integer;
                break;
            }
        }
        rs.m_ok = true;
        return rs;
    };
    const QSqlError injected = readfault::beforeRead(db);
    RecordSet rs;
    if (injected.isValid())
        rs.m_error = injected;
    else
        rs = once();
    if (rs.ok())
        return rs;
    rs.m_error = sortedFailure(db, rs.m_error);
    // A lost connection opened again: the read runs once more, unless it reads a selection the
    // reopened connection lost (its table is there again, empty: not the user's selection).
    if (dbreconnect::recover(db, rs.m_error)) {
        if (readsLostSelection(db, sql)) {
            rs.m_error = QSqlError(QString(), selection::lostText(), QSqlError::ConnectionError, QStringLiteral("08006"));
        } else {
            rs = once();
            if (!rs.ok())
                rs.m_error = sortedFailure(db, rs.m_error);
        }
    }
    if (!rs.ok())
        dbaction::remember(db, rs.m_error);
    return rs;
}

bool RecordSet::readThroughDriver(const QSqlDatabase &db, const QString &sql, const QVariantList &params,
                                  nativefetch::Rows *fetched, nativefetch::Outcome *outcome)
{
    const bool reuse = PreparedReads::wanted(db, params);
    std::optional<QSqlQuery> prepared = reuse ? PreparedReads::take(db, sql) : std::nullopt;
    QSqlQuery q = prepared ? std::move(*prepared) : QSqlQuery(db);
    if (!prepared)
        q.setForwardOnly(nativefetch::wantsForwardOnly(q));
    // SQLite: the driver prepares the statement and keeps it (so that it is finalized when the
    // connection closes); it is run and read natively.
    const bool runsPrepared = nativefetch::runsPrepared(db);
    bool ok;
    if (params.isEmpty() && !runsPrepared) {
        ok = q.exec(sql);
    } else {
        ok = prepared || q.prepare(sql);
        if (ok && runsPrepared) {
            *outcome = nativefetch::runPrepared(q, params, fetched);
            if (*outcome != nativefetch::Outcome::NotNative) {
                if (reuse && *outcome == nativefetch::Outcome::Read)
                    PreparedReads::keep(db, sql, std::move(q));
                return true;
            }
        }
        if (ok) {
            bindAll(q, params);
            ok = q.exec();
        }
    }
    if (!ok) {
        m_error = q.lastError();
        return false;
    }
    *outcome = nativefetch::readAll(q, fetched);
    if (*outcome == nativefetch::Outcome::NotNative && !readThroughQt(q))
        return false;
    return true;
}

bool RecordSet::readThroughQt(QSqlQuery &q)
{
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    m_columns.reserve(n);
    m_kinds.reserve(n);
    for (int i = 0; i < n; ++i) {
        m_columns << rec.fieldName(i);
        m_kinds << columnKindOf(rec.field(i).metaType());
    }
    auto store = std::make_shared<CellStore>(n);
    try {
        QVector<QVariant> above(n);
        while (q.next()) {
            store->beginRow();
            for (int i = 0; i < n; ++i) {
                QVariant v = q.value(i);
                // A text equal to the one above it shares its copy: sorted results repeat names
                // down their columns, and a large result then holds far fewer strings. (Null and
                // '' compare equal as texts: a Null is never shared, nor shared into.)
                if (m_rowCount > 0 && v.typeId() == QMetaType::QString && !v.isNull()) {
                    const QVariant &up = above.at(i);
                    if (!up.isNull() && up == v)
                        v = up;
                }
                above[i] = v;
                store->addVariant(std::move(v));
            }
            store->endRow();
            ++m_rowCount;
        }
    } catch (const std::bad_alloc &) {
        m_error = QSqlError(QStringLiteral("内存不足"), QStringLiteral("内存不足，不能读完查询结果"),
                            QSqlError::StatementError, QStringLiteral("ENOMEM"));
        m_rowCount = 0;
        return false;
    }
    if (q.lastError().isValid()) {
        m_error = q.lastError();
        m_rowCount = 0;
        return false;
    }
    m_store = std::move(store);
    return true;
}

QString RecordSet::errorText() const
{
    return sqlErrorText(m_error);
}

int RecordSet::column(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant RecordSet::value(int row, int col) const
{
    return m_store->value(row, col);
}

QVariant RecordRow::at(int col) const
{
    return m_store->value(m_row, col);
}

QVector<QVariant> RecordRow::toVector() const
{
    QVector<QVariant> values;
    values.reserve(m_count);
    for (int c = 0; c < m_count; ++c)
        values.append(at(c));
    return values;
}

bool RecordRows::operator==(const RecordRows &other) const
{
    if (m_rows != other.m_rows || m_columns != other.m_columns)
        return false;
    for (int r = 0; r < m_rows; ++r)
        if (!(at(r) == other.at(r)))
            return false;
    return true;
}

QString SqlResult::errorText() const
{
    return sqlErrorText(error);
}

static SqlResult execSqlOnce(const QSqlDatabase &db, const QString &sql, const QVariantList &params);

// Whether a statement may change what is stored (its first word says).
static bool isWriteStatement(const QString &sql)
{
    const QStringView text = QStringView(sql).trimmed();
    qsizetype end = 0;
    while (end < text.size() && text.at(end).isLetter())
        ++end;
    const QStringView word = text.left(end);
    for (const char *write : {"INSERT", "UPDATE", "DELETE", "MERGE", "CREATE", "DROP", "ALTER", "TRUNCATE", "REPLACE",
                              "COMMIT", "END", "VACUUM", "COPY"})
        if (word.compare(QLatin1String(write), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// What a failed write statement leaves to do: its error sorted, a lost answer of a write of
// its own told as an unknown outcome, the connection opened again for the next action.
static SqlResult afterStatement(const QSqlDatabase &db, const QString &sql, SqlResult r)
{
    if (!r) {
        r.error = sortedFailure(db, r.error);
        // A write of its own (no transaction around it) that was sent and lost its answer may
        // have been stored.
        if (dbFailureKind(r.error) == DbFailureKind::Lost && !wasNotOpen(r.error) && SqlTransaction::depth(db) == 0
            && isWriteStatement(sql))
            r.error = unknownOutcome(r.error);
        // A write is not repeated: the connection is opened again for the next action and
        // the user is told that this one was not done, or may have been.
        if (!dbreconnect::recover(db, r.error))
            dbaction::remember(db, r.error);
    }
    return r;
}

SqlResult execSql(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    QSqlError earlier;
    if (failedEarlier(db, &earlier)) {
        SqlResult r;
        r.error = earlier;
        return r;
    }
    // A write of a stored table outside a write step is refused here, on every engine.
    if (const QSqlError refused = writeguard::refusal(db, sql); refused.isValid())
        return {false, refused, -1};
    const SqlResult r = afterStatement(db, sql, execSqlOnce(db, sql, params));
    if (r)
        writeguard::ran(db, sql);
    return r;
}

// Runs a statement through the engine's own client where there is one (PostgreSQL), under the
// wait for the server's answer; false where the engine has none, and the caller runs it itself.
static bool runNatively(const QSqlDatabase &db, const QString &sql, const QVariantList &params, SqlResult *r)
{
    nativefetch::Rows native;
    const nativefetch::Outcome outcome = nativefetch::query(db, sql, params, &native);
    if (outcome == nativefetch::Outcome::NotNative)
        return false;
    r->ok = outcome == nativefetch::Outcome::Read;
    if (r->ok)
        r->rowsAffected = native.affected >= 0 ? native.affected : native.count;
    else
        r->error = native.error;
    return true;
}

SqlResult execPrepared(const QSqlDatabase &db, QSqlQuery &q)
{
    SqlResult r;
    if (failedEarlier(db, &r.error) || (r.error = writeguard::refusal(db, q.lastQuery())).isValid())
        return r;
    if (!db.isOpen()) {
        r.error = notOpenFailure();
        return afterStatement(db, q.lastQuery(), r);
    }
    // On PostgreSQL the statement with its values runs as every other one does, under the wait
    // for the server's answer; the driver's own run would wait for ever on a stalled link.
    if (!runNatively(db, q.lastQuery(), q.boundValues(), &r)) {
        r.ok = q.exec();
        if (r.ok)
            r.rowsAffected = q.numRowsAffected();
        else
            r.error = q.lastError();
    }
    return afterStatement(db, q.lastQuery(), r);
}

static std::function<void(const QString &, const QVariantList &)> &statementObserver()
{
    static std::function<void(const QString &, const QVariantList &)> observer;
    return observer;
}

void setStatementObserver(std::function<void(const QString &sql, const QVariantList &params)> observer)
{
    statementObserver() = std::move(observer);
}

static SqlResult execSqlOnce(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    SqlResult r;
    if (!db.isOpen()) {
        r.error = notOpenFailure();
        return r;
    }
    if (statementObserver())
        statementObserver()(sql, params);
    // Where the engine's own client runs it (PostgreSQL), a long statement does not leave the
    // waiting windows unpainted while the server works.
    if (runNatively(db, sql, params, &r))
        return r;
    QSqlQuery q(db);
    if (params.isEmpty()) {
        r.ok = q.exec(sql);
    } else {
        r.ok = q.prepare(sql);
        if (r.ok) {
            bindAll(q, params);
            r.ok = q.exec();
        }
    }
    if (!r.ok) {
        r.error = q.lastError();
        q.finish();
        return r;
    }
    // No lastInsertId() here: on PostgreSQL it runs "SELECT lastval()", which fails when no
    // sequence was used and so aborts the surrounding transaction.
    r.rowsAffected = q.numRowsAffected();
    q.finish();
    return r;
}

SqlResult SqlStatement::exec(const QSqlDatabase &db) const
{
    if (sql.isEmpty()) {
        SqlResult r;
        r.error = QSqlError(QStringLiteral("语句为空"), QString(), QSqlError::StatementError);
        return r;
    }
    return execSql(db, sql, params);
}

RecordSet SqlStatement::query(const QSqlDatabase &db) const
{
    return RecordSet::query(db, sql, params);
}

static SqlStatement joinConditions(const SqlStatement &a, const SqlStatement &b, const char *op)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return {QLatin1Char('(') + a.sql + QStringLiteral(") ") + QLatin1String(op) + QStringLiteral(" (") + b.sql
                + QLatin1Char(')'),
            a.params + b.params};
}

SqlStatement sqlAnd(const SqlStatement &a, const SqlStatement &b)
{
    return joinConditions(a, b, "AND");
}

SqlStatement sqlOr(const SqlStatement &a, const SqlStatement &b)
{
    return joinConditions(a, b, "OR");
}

SqlStatement containsText(const QString &column, const QString &text, bool keepWildcards)
{
    if (text.isEmpty())
        return {};
    return {QStringLiteral("lower(%1) LIKE lower(?) ESCAPE '\\'").arg(column), {containsPattern(text, keepWildcards)}};
}

QString containsPattern(const QString &text, bool keepWildcards)
{
    QString pattern;
    if (keepWildcards) {
        pattern = text;
        pattern.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    } else {
        pattern = SqlLikeEscape(text);
    }
    return QLatin1Char('%') + pattern + QLatin1Char('%');
}

SqlStatement startsWith(const QString &column, const QString &code)
{
    return {QStringLiteral("substr(%1, 1, length(?)) = ?").arg(column), {code, code}};
}

QString SelectList::add(const QString &expression, const QString &caption)
{
    const QString alias = QLatin1Char('c') + QString::number(m_expressions.size() + 1);
    m_expressions << expression;
    m_aliases << alias;
    m_captions << caption;
    return alias;
}

QString SelectList::sql() const
{
    QStringList terms;
    terms.reserve(m_expressions.size());
    for (int i = 0; i < m_expressions.size(); ++i)
        terms << m_expressions.at(i) + QStringLiteral(" AS ") + m_aliases.at(i);
    return terms.join(QStringLiteral(", "));
}

QString SelectList::aliasOf(const QString &caption) const
{
    const int i = int(m_captions.indexOf(caption));
    return i < 0 ? QString() : m_aliases.at(i);
}

SqlStatement ListQuery::statement() const
{
    SqlStatement s(QStringLiteral("SELECT ") + select + QStringLiteral(" FROM ") + from);
    if (!where.isEmpty()) {
        s.sql += QStringLiteral(" WHERE ") + where.sql;
        s.params = where.params;
    }
    if (!groupBy.isEmpty())
        s.sql += QStringLiteral(" GROUP BY ") + groupBy;
    if (!orderBy.isEmpty())
        s.sql += QStringLiteral(" ORDER BY ") + orderBy;
    return s;
}

namespace {
// Open transaction levels per connection name. Connections belong to one thread each, but the
// table is shared, hence the lock.
QMutex depthLock;
QHash<QString, int> &depths()
{
    static QHash<QString, int> table;
    return table;
}
} // namespace

// BEGIN, COMMIT or ROLLBACK of the outermost level. On PostgreSQL they run as every other
// statement does, under the wait for the server's answer with the windows painted meanwhile;
// the driver's own waits for ever on a stalled link. Elsewhere the driver's own.
enum class TransactionWord { Begin, Commit, Rollback };
static bool runTransactionWord(QSqlDatabase &db, TransactionWord word, QSqlError *error)
{
    static const char *const texts[] = {"BEGIN", "COMMIT", "ROLLBACK"};
    nativefetch::Rows native;
    const nativefetch::Outcome outcome =
        nativefetch::query(db, QString::fromLatin1(texts[int(word)]), {}, &native);
    if (outcome == nativefetch::Outcome::NotNative) {
        const bool ok = word == TransactionWord::Begin    ? db.transaction()
                        : word == TransactionWord::Commit ? db.commit()
                                                          : db.rollback();
        if (!ok)
            *error = db.lastError();
        return ok;
    }
    if (outcome == nativefetch::Outcome::Failed) {
        *error = native.error;
        return false;
    }
    // The server answers the COMMIT of a transaction that had failed with ROLLBACK.
    if (word == TransactionWord::Commit && native.command == "ROLLBACK") {
        *error = QSqlError(QStringLiteral("Could not commit transaction"),
                           QStringLiteral("the transaction had failed and was rolled back"),
                           QSqlError::TransactionError);
        return false;
    }
    return true;
}

int SqlTransaction::depth(const QSqlDatabase &db)
{
    QMutexLocker lock(&depthLock);
    return depths().value(db.connectionName());
}

SqlTransaction::SqlTransaction(const QSqlDatabase &db, Mode mode, const QStringList &tables)
    : SqlTransaction(db, mode == Mode::SchemaChange ? Begin::SchemaChange : Begin::Plain, tables)
{
}

SqlTransaction::SqlTransaction(const QSqlDatabase &db, Begin begin, const QStringList &tables) : m_db(db)
{
    if (!m_db.isOpen()) {
        m_error = notOpenFailure();
        if (depth(m_db) == 0)
            dbreconnect::recover(m_db, m_error);
        return;
    }
    const int outer = depth(m_db);
    if (outer == 0) {
        if (!beginOuter(begin))
            return;
    } else {
        const SqlResult r = execSql(m_db, QStringLiteral("SAVEPOINT ") + QStringLiteral("fx_sp%1").arg(outer + 1));
        if (!r) {
            m_error = r.error;
            return;
        }
    }
    m_level = outer + 1;
    m_open = true;
    if (begin == Begin::Locking)
        writeguard::stepBegun(m_db, m_level);
    {
        QMutexLocker lock(&depthLock);
        depths()[m_db.connectionName()] = m_level;
    }
    if (begin == Begin::SchemaChange && !tables.isEmpty() && !lockTables(tables)) {
        const QSqlError why = m_error;
        rollback();
        m_error = why;
    }
}

bool SqlTransaction::beginOuter(Begin begin)
{
    const SqlDialect dialect(m_db);
    if (begin != Begin::Plain && !dialect.isKnown()) {
        m_error = QSqlError(dialect.unsupportedText(), QString(), QSqlError::TransactionError);
        return false;
    }
    if (begin != Begin::Plain && dialect.isSqlite()) {
        // Qt's own begin is a deferred BEGIN, which takes the write lock only at the first
        // write: two bookings could then both read before either writes. The driver keeps no
        // state of its own for SQLite, so its commit and rollback end this one.
        const SqlResult r = execSql(m_db, QStringLiteral("BEGIN IMMEDIATE"));
        if (!r)
            m_error = r.error;
        return r.ok;
    }
    QSqlError began;
    if (!runTransactionWord(m_db, TransactionWord::Begin, &began)) {
        m_error = sortedFailure(m_db, began);
        if (!dbreconnect::recover(m_db, m_error))
            dbaction::remember(m_db, m_error);
        return false;
    }
    if (begin == Begin::SchemaChange && dialect.isPostgres()) {
        // Wait a while for a window reading the tables, not forever.
        const SqlResult r = execSql(m_db, QStringLiteral("SET LOCAL lock_timeout = %1").arg(lockWaitMs()));
        if (!r) {
            m_error = r.error;
            QSqlError ignored;
            runTransactionWord(m_db, TransactionWord::Rollback, &ignored);
            return false;
        }
    }
    return true;
}

bool SqlTransaction::lockTables(const QStringList &tables)
{
    const SqlDialect dialect(m_db);
    if (!dialect.isPostgres())
        return true; // SQLite's IMMEDIATE lock already covers the whole file
    for (const QString &table : tables) {
        if (!isPlainIdentifier(table)) {
            m_error = QSqlError(QStringLiteral("无效的表名：") + table, QString(), QSqlError::StatementError);
            return false;
        }
        const RecordSet exists = RecordSet::query(m_db, dialect.tableExistsQuery(), {table.toLower()});
        if (!exists.ok()) {
            m_error = exists.error();
            return false;
        }
        if (exists.isEmpty())
            continue;
        const SqlResult r = execSql(m_db, QStringLiteral("LOCK TABLE ") + table + QStringLiteral(" IN ACCESS EXCLUSIVE MODE"));
        if (!r) {
            m_error = r.error;
            return false;
        }
    }
    return true;
}

SqlTransaction::~SqlTransaction()
{
    if (m_open)
        rollback();
}

QString SqlTransaction::savepoint() const
{
    return QStringLiteral("fx_sp%1").arg(m_level);
}

void dbreconnectTransactionEnded(const QSqlDatabase &db);

void SqlTransaction::leave()
{
    m_open = false;
    writeguard::transactionLeft(m_db, m_level);
    {
        QMutexLocker lock(&depthLock);
        if (m_level <= 1)
            depths().remove(m_db.connectionName());
        else
            depths()[m_db.connectionName()] = m_level - 1;
    }
    if (m_level <= 1)
        dbreconnectTransactionEnded(m_db);
}

bool SqlTransaction::commit()
{
    if (!m_open)
        return false;
    if (m_level > 1) {
        const SqlResult r = execSql(m_db, QStringLiteral("RELEASE SAVEPOINT ") + savepoint());
        if (!r) {
            m_error = r.error;
            rollback();
            return false;
        }
        leave();
        return true;
    }
    // SQLite's COMMIT is run as a statement: the driver's own commit drops SQLite's result code
    // (a busy file), which tells what went wrong. The driver keeps no state of its own there.
    const bool sqlite = m_db.driverName() == QLatin1String("QSQLITE");
    QSqlQuery commitQuery(m_db);
    QSqlError committed;
    if (sqlite ? !commitQuery.exec(QStringLiteral("COMMIT")) : !runTransactionWord(m_db, TransactionWord::Commit, &committed)) {
        m_error = sortedFailure(m_db, sqlite ? commitQuery.lastError() : committed);
        commitQuery.finish();
        // The COMMIT was sent and its answer never came: the server may have stored it.
        const bool lost = dbFailureKind(m_error) == DbFailureKind::Lost;
        if (lost && !wasNotOpen(m_error))
            m_error = unknownOutcome(m_error);
        // A failed COMMIT can leave SQLite's transaction open (a busy file): end it.
        if (!lost) {
            QSqlError ignored;
            runTransactionWord(m_db, TransactionWord::Rollback, &ignored);
        }
        leave();
        // The connection is opened again for the next action; the write is not repeated.
        if (lost)
            dbreconnect::recover(m_db, m_error);
        return false;
    }
    leave();
    return true;
}

bool SqlTransaction::rollback()
{
    if (!m_open)
        return false;
    bool ok;
    if (m_level > 1) {
        // Back to the savepoint, then drop it, so the outer level carries on without it.
        const SqlResult back = execSql(m_db, QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint());
        const SqlResult release = execSql(m_db, QStringLiteral("RELEASE SAVEPOINT ") + savepoint());
        ok = back.ok && release.ok;
        if (!ok)
            m_error = back ? release.error : back.error;
    } else {
        QSqlError error;
        ok = runTransactionWord(m_db, TransactionWord::Rollback, &error);
        if (!ok)
            m_error = sortedFailure(m_db, error);
    }
    leave();
    return ok;
}

bool SqlTransaction::finish(const SqlResult &lastStep, QSqlError *error)
{
    if (lastStep && commit())
        return true;
    if (error)
        *error = lastStep ? m_error : lastStep.error;
    rollback();
    return false;
}

SqlLongWork::SqlLongWork(const QSqlDatabase &db) : m_wait(std::make_unique<nativefetch::LongWait>())
{
    // An action that already met a busy table or a lost link gives its report up at once, as
    // it gives up its other reads.
    QSqlError earlier;
    if (!SqlDialect(db).isPostgres() || !db.isOpen() || failedEarlier(db, &earlier))
        return;
    m_transaction = std::make_unique<SqlTransaction>(db);
    // A transaction that could not be begun (a lost link, told by the report's own read) leaves
    // the report a window's bound: shorter, never longer.
    if (m_transaction->isOpen())
        execSql(db, QStringLiteral("SET LOCAL statement_timeout = %1").arg(deadline::kLongStatementMs));
}

SqlLongWork::~SqlLongWork()
{
    m_wait.reset();
    // The rollback ends the bound with the report's reads (a savepoint's rollback undoes the SET
    // LOCAL made after it as well).
    if (m_transaction && m_transaction->isOpen())
        m_transaction->rollback();
}

bool flagValue(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return false;
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::QString: {
        const QString s = v.toString().trimmed().toLower();
        if (s.isEmpty() || s == QLatin1String("false") || s == QLatin1String("f") || s == QLatin1String("no"))
            return false;
        if (s == QLatin1String("true") || s == QLatin1String("t") || s == QLatin1String("yes"))
            return true;
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok && d != 0;
    }
    default: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok && d != 0;
    }
    }
}

QDate dateValue(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    const QString s = v.toString().trimmed();
    return QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
}

QString dateText(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QVariant dateParam(const QSqlDatabase &db, const QDate &d)
{
    const bool pg = SqlDialect::engineOf(db) == SqlDialect::Engine::PostgreSQL;
    if (!d.isValid())
        return QVariant(pg ? QMetaType(QMetaType::QDate) : QMetaType(QMetaType::QString));
    if (pg)
        return d;
    return dateText(d);
}

QString sqlErrorText(const QSqlError &e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.driverText().trimmed();
    // A clerk is told first what it means: the data is in use elsewhere, or the server is gone.
    switch (dbFailureKind(e)) {
    case DbFailureKind::Busy:
        return busyFailureText() + t;
    case DbFailureKind::Lost:
        if (isUnknownOutcome(e))
            return unknownOutcomeText() + t;
        return (dbreconnect::reopened() ? reconnectedFailureText() : lostFailureText()) + t;
    case DbFailureKind::Other:
        break;
    }
    return t;
}

QString sqlErrorNumber(const QSqlError &e)
{
    const QString code = e.nativeErrorCode();
    return code.isEmpty() ? QStringLiteral("0") : code;
}
