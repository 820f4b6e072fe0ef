#include "core/WriteStep.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/DeclaredSchema.h"
#include "core/Dialect.h"
#include "core/Lookups.h"
#include "core/References.h"
#include "core/Session.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>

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

} // namespace

const QString WriteStep::kOperatorGone = QStringLiteral("当前操作员已被删除，不能再保存数据，请重新登录系统！");
const QString WriteStep::kOperatorRecoded = QStringLiteral("当前操作员的代码已被更改，不能再保存数据，请重新登录系统！");
const QString WriteStep::kEmptyKey = QStringLiteral("代码不能为空，没有保存！");

WriteStep::WriteStep(const QSqlDatabase &db) : m_db(db)
{
    // What the session writes is written by its operator: a step on the session's connection
    // stores nothing once that operator has been deleted elsewhere.
    if (m_db.connectionName() == QLatin1String(kDataConnection) && !gOperatorID.isEmpty()) {
        m_operator = gOperatorID;
        m_operatorName = gOperatorName.trimmed();
        m_sessionOperator = true;
    }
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
    const QString held = pg ? QStringLiteral(" FOR KEY SHARE") : QString();
    const RecordSet rs = read({QStringLiteral("SELECT * FROM Operator WHERE OperatorID = ?") + held, {m_operator}});
    if (!ok())
        return false;
    // The session's operator is the one signed in, not whoever holds the code now: a deleted
    // operator's code given to someone else, even to a newcomer of the same name, does not let
    // the old session write again as the newcomer. An operator's name never changes once
    // saved; the mark its row was given when it was added tells a newcomer of the same name.
    const auto same = [this](const RecordSet &row) {
        return !row.isEmpty()
            && (m_operatorName.isEmpty() || row.text(0, QStringLiteral("OperatorName")).trimmed() == m_operatorName)
            && (!m_sessionOperator || sessionop::sameRow(row));
    };
    if (same(rs))
        return true;
    // Not under its code: the operator may still be there under another one, given in the
    // operator window since the session signed in. The session then says so rather than that
    // its operator was deleted; it writes no more under a code that is not its operator's. Only
    // the row's mark tells that it is the same operator (a name may have been given anew).
    bool recoded = false;
    if (rs.isEmpty() && !m_operatorName.isEmpty() && m_sessionOperator && sessionop::known()) {
        const RecordSet moved = read({QStringLiteral("SELECT * FROM Operator WHERE trim(OperatorName) = ?"), {m_operatorName}});
        if (!ok())
            return false;
        recoded = same(moved);
    }
    refuseWith(recoded ? kOperatorRecoded : kOperatorGone);
    return false;
}

bool WriteStep::lock(const QStringList &tables)
{
    return lock(tables, {});
}

bool WriteStep::lock(const QStringList &tables, const QStringList &exclusive)
{
    if (!ok())
        return false;
    const SqlDialect dialect(m_db);
    if (!dialect.isPostgres())
        return checkOperator(); // the IMMEDIATE transaction holds the whole file's write lock
    QStringList wanted;
    QStringList named; // the tables the rows of the wanted ones name
    for (const QString &table : tables) {
        if (table.isEmpty())
            continue; // a generated table whose type has none: nothing to lock
        if (!isPlainIdentifier(table)) {
            fail(QSqlError(QStringLiteral("无效的表名：") + table, QString(), QSqlError::StatementError));
            return false;
        }
        const QString name = table.toLower(); // PostgreSQL folds unquoted names
        const bool held = m_locked.contains(name)
                          && (!exclusive.contains(table, Qt::CaseInsensitive) || m_exclusive.contains(name));
        if (!held && !wanted.contains(name))
            wanted << name;
        for (const QString &parent : References::parentTables(name))
            if (!named.contains(parent))
                named << parent;
    }
    QStringList all = wanted;
    for (const QString &parent : std::as_const(named))
        if (!all.contains(parent) && !m_locked.contains(parent) && !m_shared.contains(parent))
            all << parent;
    if (all.isEmpty())
        return checkOperator();
    // One order for every step, whatever order its caller named the tables in.
    std::sort(all.begin(), all.end());
    if (m_locked.isEmpty() && m_shared.isEmpty()) {
        // The connection waits no longer than the program's lock wait already; say so here too for a
        // connection opened some other way.
        const SqlResult r = execSql(m_db, QStringLiteral("SET LOCAL lock_timeout = %1").arg(lockWaitMs()));
        if (!r) {
            fail(r.error);
            return false;
        }
    }
    for (const QString &table : std::as_const(all)) {
        const RecordSet present = RecordSet::query(m_db, dialect.tableExistsQuery(), {table});
        if (!present.ok()) {
            fail(present.error());
            return false;
        }
        const bool writes = wanted.contains(table);
        const bool schema = writes && exclusive.contains(table, Qt::CaseInsensitive);
        if (!(writes ? m_locked : m_shared).contains(table))
            (writes ? m_locked : m_shared) << table;
        if (schema)
            m_exclusive << table;
        if (present.isEmpty())
            continue;
        // Reads go on; inserts, updates and deletes of other sessions wait until the end. A
        // table only named by the step's rows is held against writes, not against other
        // steps that name its rows too.
        const SqlResult r = execSql(m_db, QStringLiteral("LOCK TABLE ") + table
                                              + (schema  ? QStringLiteral(" IN ACCESS EXCLUSIVE MODE")
                                                 : writes ? QStringLiteral(" IN SHARE ROW EXCLUSIVE MODE")
                                                          : QStringLiteral(" IN SHARE MODE")));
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

// An INSERT or UPDATE as far as the values it writes go: the table, and for each column written
// the expression that gives its value with the placeholders it takes.
struct WrittenStatement
{
    enum Kind { Other, InsertValues, InsertSelect, Update };
    struct Expr
    {
        QString text;
        int param = 0; // the first placeholder of the expression
        int count = 0; // its placeholders
    };
    Kind kind = Other;
    QString table;                // lower case
    QStringList columns;          // lower case: the INSERT's column list, the UPDATE's set columns
    QList<QList<Expr>> rows;      // INSERT ... VALUES: one list of expressions per row
    Expr select;                  // INSERT ... SELECT: the select
    QList<Expr> sets;             // UPDATE: the expression of each set column
    Expr where;                   // UPDATE: its condition, empty text when it has none
};

namespace {

WrittenStatement::Expr exprAt(const QString &text, int *param)
{
    WrittenStatement::Expr e{text.trimmed(), *param, placeholders(text)};
    *param += e.count;
    return e;
}

WrittenStatement parseWritten(const QString &sql)
{
    static const QRegularExpression insert(
        QStringLiteral("^\\s*INSERT\\s+INTO\\s+(\\w+)\\s*\\((.*?)\\)\\s*(VALUES\\b(.*)|(SELECT\\b.*))$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression update(QStringLiteral("^\\s*UPDATE\\s+(\\w+)\\s+SET\\s+(.*)$"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    WrittenStatement w;
    const QRegularExpressionMatch ins = insert.match(sql);
    if (ins.hasMatch()) {
        w.table = ins.captured(1).toLower();
        for (const QString &c : topLevelParts(ins.captured(2)))
            w.columns << c.toLower();
        int param = 0;
        if (ins.captured(4).isNull()) {
            w.kind = WrittenStatement::InsertSelect;
            w.select = exprAt(ins.captured(5), &param);
            return w;
        }
        w.kind = WrittenStatement::InsertValues;
        for (const QString &group : topLevelParts(ins.captured(4))) {
            QString inner = group.trimmed();
            if (inner.startsWith(QLatin1Char('(')) && inner.endsWith(QLatin1Char(')')))
                inner = inner.mid(1, inner.size() - 2);
            QList<WrittenStatement::Expr> row;
            for (const QString &value : topLevelParts(inner))
                row << exprAt(value, &param);
            w.rows << row;
        }
        return w;
    }
    const QRegularExpressionMatch upd = update.match(sql);
    if (!upd.hasMatch())
        return w;
    w.kind = WrittenStatement::Update;
    w.table = upd.captured(1).toLower();
    QString sets = upd.captured(2);
    QString where;
    const int at = topLevelWord(sets, QStringLiteral("WHERE"));
    if (at >= 0) {
        where = sets.mid(at + 5);
        sets.truncate(at);
    }
    int param = 0;
    for (const QString &assignment : topLevelParts(sets)) {
        const int eq = assignment.indexOf(QLatin1Char('='));
        w.columns << (eq > 0 ? assignment.left(eq).trimmed().toLower() : QString());
        w.sets << exprAt(eq > 0 ? assignment.mid(eq + 1) : QString(), &param);
    }
    w.where = exprAt(where, &param);
    return w;
}

KeyPlacement keyPlacement(const WrittenStatement &w)
{
    KeyPlacement out;
    if (w.kind == WrittenStatement::Other)
        return out;
    // The key as the schema declares it: the driver's catalogue read would wait outside the wait
    // for the server's answer. A generated table has none.
    const QStringList keys = declaredschema::keyColumns(w.table);
    if (keys.isEmpty())
        return out;
    // The value a statement gives a column: an empty literal key never names a row, a "?" key
    // is checked when the statement runs.
    const auto noteValue = [&](const QString &column, const WrittenStatement::Expr &e) {
        if (!keys.contains(column))
            return;
        if (emptyLiteral(e.text))
            out.never = true;
        else if (e.text == QLatin1String("?"))
            out.placeholders << e.param;
    };
    if (w.kind == WrittenStatement::Update) {
        for (int i = 0; i < w.sets.size(); ++i)
            noteValue(w.columns.at(i), w.sets.at(i));
        return out;
    }
    for (const QString &k : keys)
        if (!w.columns.contains(k)) {
            out.never = true; // a key left out is a key never given
            return out;
        }
    // INSERT ... SELECT: the values are stored rows of their own.
    for (const QList<WrittenStatement::Expr> &row : w.rows)
        for (int i = 0; i < row.size() && i < w.columns.size(); ++i)
            noteValue(w.columns.at(i), row.at(i));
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
    : m_query(db), m_written(std::make_shared<WrittenStatement>(parseWritten(sql))), m_keys(keyPlacement(*m_written))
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
    const WrittenStatement written = parseWritten(statement.sql);
    const auto valueAt = [&](int p) { return params.value(p); };
    if (!keysGiven(keyPlacement(written), valueAt)) {
        refuseWith(kEmptyKey);
        return {};
    }
    if (written.kind == WrittenStatement::InsertSelect)
        return execSelect(written, statement, match);
    if (!codesNamed(written, valueAt))
        return {};
    return ran(statement.exec(m_db), match);
}

SqlResult WriteStep::exec(RepeatedStatement &statement, Match match)
{
    if (!mayRun())
        return {};
    QSqlQuery &q = statement.m_query;
    if (!statement.m_prepared)
        return ran({false, sortedFailure(m_db, q.lastError()), -1}, match);
    const auto valueAt = [&](int p) { return q.boundValue(p); };
    if (!keysGiven(statement.m_keys, valueAt)) {
        refuseWith(kEmptyKey);
        return {};
    }
    if (!codesNamed(*statement.m_written, valueAt))
        return {};
    return ran(execPrepared(m_db, q), match);
}

QString WriteStep::valueOf(const QString &text, const QVariantList &params)
{
    if (emptyLiteral(text))
        return {};
    if (text == QLatin1String("?"))
        return params.value(0).toString();
    if (text.size() >= 2 && text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\''))
        && !text.mid(1, text.size() - 2).contains(QLatin1Char('\'')))
        return text.mid(1, text.size() - 2);
    // Any other expression of the program's own (a parent's code read by a sub-select): its
    // value as the statement would take it.
    const RecordSet rs = read({QStringLiteral("SELECT ") + text, params});
    return rs.isEmpty() ? QString() : rs.value(0, 0).toString();
}

bool WriteStep::requireCode(const Reference &ref, const QString &code, const QString &match)
{
    const QString seen = ref.parentTable + QLatin1Char('|') + ref.parentColumn + QLatin1Char('|') + code
                         + QLatin1Char('|') + ref.matchColumn + QLatin1Char('|') + match;
    if (m_codesSeen.contains(seen))
        return true;
    // Table and column names come from the declared list, never from a user's text. The row is
    // held against a delete (PostgreSQL) even where its table was not named in lock().
    QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(ref.parentTable, ref.parentColumn);
    QVariantList params{code};
    if (!ref.matchColumn.isEmpty()) {
        sql += QStringLiteral(" AND %1 = ?").arg(ref.matchColumn);
        params << match;
    }
    if (SqlDialect(m_db).isPostgres())
        sql += QStringLiteral(" FOR KEY SHARE");
    const RecordSet rs = read({sql, params});
    if (!ok())
        return false;
    if (rs.isEmpty()) {
        makeStale();
        return false;
    }
    m_codesSeen.insert(seen);
    return true;
}

// Every non-empty code the statement writes into a declared reference names a row that is
// there. Reads of the stored rows (an UPDATE's old values, an INSERT ... SELECT's rows) run
// before the statement, in the step, so they see what it would change.
template<typename ValueAt>
bool WriteStep::codesNamed(const WrittenStatement &w, ValueAt valueAt)
{
    if (w.kind != WrittenStatement::InsertValues && w.kind != WrittenStatement::InsertSelect)
        m_codesSeen.clear(); // a change or a delete may take a row found before
    if (w.kind == WrittenStatement::Other)
        return ok();
    QList<Reference> refs = References::of(w.table);
    refs.removeIf([](const Reference &r) { return r.column.isEmpty(); }); // the table's own name
    if (refs.isEmpty())
        return ok();
    const auto paramsOf = [&](const WrittenStatement::Expr &e) {
        QVariantList params;
        for (int i = 0; i < e.count; ++i)
            params << valueAt(e.param + i);
        return params;
    };
    const auto trimmed = [](const QString &v) { return v.trimmed(); };

    if (w.kind == WrittenStatement::InsertValues) {
        for (const QList<WrittenStatement::Expr> &row : w.rows)
            for (const Reference &ref : refs) {
                const int at = w.columns.indexOf(ref.column);
                if (at < 0 || at >= row.size())
                    continue;
                const QString code = trimmed(ref.codeOf(valueOf(row.at(at).text, paramsOf(row.at(at)))));
                if (!ok())
                    return false;
                if (code.isEmpty())
                    continue;
                QString match;
                if (!ref.matchColumn.isEmpty()) {
                    const int m = w.columns.indexOf(ref.matchFrom);
                    if (m >= 0 && m < row.size())
                        match = ref.matchOf(valueOf(row.at(m).text, paramsOf(row.at(m))));
                }
                if (!requireCode(ref, code, match))
                    return false;
            }
        return ok();
    }

    if (w.kind == WrittenStatement::InsertSelect) {
        QList<Reference> varying;
        const QVariantList params = paramsOf(w.select);
        return constantCodesNamed(w, params, &varying)
               && rowCodesNamed(w, varying,
                                QStringLiteral("WITH fx_rows (%1) AS (%2) ").arg(w.columns.join(QStringLiteral(", ")), w.select.text),
                                QStringLiteral("fx_rows"), params);
    }

    // UPDATE: the rows it changes, with the values they hold and the values they are given.
    for (const Reference &ref : refs) {
        const int at = w.columns.indexOf(ref.column);
        if (at < 0)
            continue;
        const int matchAt = ref.matchColumn.isEmpty() ? -1 : w.columns.indexOf(ref.matchFrom);
        QStringList items{ref.column, ref.matchColumn.isEmpty() ? QStringLiteral("''") : ref.matchFrom};
        QVariantList params;
        // A new value that is not a plain placeholder or literal is read with each row: the
        // column of the read that holds it, -1 otherwise.
        const auto given = [&](const WrittenStatement::Expr &e) {
            if (e.text == QLatin1String("?") || emptyLiteral(e.text))
                return -1;
            items << QLatin1Char('(') + e.text + QLatin1Char(')');
            params << paramsOf(e);
            return int(items.size()) - 1;
        };
        const WrittenStatement::Expr &value = w.sets.at(at);
        const int computedValue = given(value);
        const int computedMatch = matchAt >= 0 ? given(w.sets.at(matchAt)) : -1;
        QString sql = QStringLiteral("SELECT ") + items.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + w.table;
        if (!w.where.text.isEmpty()) {
            sql += QStringLiteral(" WHERE ") + w.where.text;
            params << paramsOf(w.where);
        }
        const RecordSet rs = read({sql, params});
        if (!ok())
            return false;
        const auto newValue = [&](const WrittenStatement::Expr &e, int computed, int row) {
            if (computed >= 0)
                return rs.value(row, computed).toString();
            return emptyLiteral(e.text) ? QString() : valueAt(e.param).toString();
        };
        for (int r = 0; r < rs.count(); ++r) {
            const QString code = trimmed(ref.codeOf(newValue(value, computedValue, r)));
            if (code.isEmpty())
                continue;
            const QString storedMatchText = rs.value(r, 1).toString();
            const QString matchText = matchAt >= 0 ? newValue(w.sets.at(matchAt), computedMatch, r) : storedMatchText;
            const QString match = ref.matchColumn.isEmpty() ? QString() : ref.matchOf(matchText);
            // A value written back as it is stored is no new reference.
            if (code == trimmed(ref.codeOf(rs.value(r, 0).toString()))
                && (ref.matchColumn.isEmpty() || match == ref.matchOf(storedMatchText)))
                continue;
            if (!requireCode(ref, code, match))
                return false;
        }
    }
    return ok();
}

// An INSERT ... SELECT writes the rows a clerk chose in bulk (a letter to each of a million
// companies): its codes are checked together, never with a read per code. A column the select
// gives as one bound value or literal for every row is checked once, by its value; the
// references of the other columns are left in *varying, for a check over all the rows at once
// (rowCodesNamed).
bool WriteStep::constantCodesNamed(const WrittenStatement &w, const QVariantList &params, QList<Reference> *varying)
{
    QList<Reference> refs = References::of(w.table);
    refs.removeIf([&](const Reference &r) { return r.column.isEmpty() || !w.columns.contains(r.column); });
    // The select's own list, when it can be told apart: each column's expression and the
    // placeholder it starts at.
    QStringList items;
    QList<int> itemParams;
    {
        const QString &text = w.select.text;
        const int from = topLevelWord(text, QStringLiteral("FROM"));
        QString list = text.mid(6, from < 0 ? -1 : from - 6).trimmed(); // after "SELECT"
        if (list.startsWith(QLatin1String("DISTINCT "), Qt::CaseInsensitive))
            list = list.mid(9);
        items = topLevelParts(list);
        int at = 0;
        for (const QString &item : std::as_const(items)) {
            itemParams << at;
            at += placeholders(item);
        }
        // A column is one value for every row only in a single select.
        const bool compound = topLevelWord(text, QStringLiteral("UNION")) >= 0
                              || topLevelWord(text, QStringLiteral("INTERSECT")) >= 0
                              || topLevelWord(text, QStringLiteral("EXCEPT")) >= 0;
        if (compound || items.size() != w.columns.size())
            items.clear();
    }
    const auto constantAt = [&](const QString &column) {
        const int i = items.isEmpty() ? -1 : int(w.columns.indexOf(column));
        if (i < 0)
            return -1;
        const QString &e = items.at(i);
        const bool literal = e.size() >= 2 && e.startsWith(QLatin1Char('\'')) && e.endsWith(QLatin1Char('\''))
                             && !e.mid(1, e.size() - 2).contains(QLatin1Char('\''));
        return e == QLatin1String("?") || emptyLiteral(e) || literal ? i : -1;
    };
    const auto constantValue = [&](int i) {
        const QString &e = items.at(i);
        return e == QLatin1String("?") ? params.value(itemParams.at(i)).toString() : valueOf(e, {});
    };
    for (const Reference &ref : std::as_const(refs)) {
        const int codeAt = constantAt(ref.column);
        const bool matched = !ref.matchColumn.isEmpty() && w.columns.contains(ref.matchFrom);
        const int matchAt = matched ? constantAt(ref.matchFrom) : -1;
        if (codeAt < 0 || (matched && matchAt < 0)) {
            *varying << ref;
            continue;
        }
        const QString code = ref.codeOf(constantValue(codeAt)).trimmed();
        const QString match = matched ? ref.matchOf(constantValue(matchAt)) : QString();
        if (!ok())
            return false;
        if (!code.isEmpty() && !requireCode(ref, code, match))
            return false;
    }
    return ok();
}

// Every non-empty code of these references in the rows `rows` (a table, or a name `with`
// defines, under the insert's column names) names a row that is there: one read over all the
// rows, whatever their number. A named table the step holds (its lock() took the written
// table, and with it every table the rows name; SQLite: the whole file) cannot lose a row
// before the step ends; on PostgreSQL the named rows of one it does not hold are held against
// a delete first.
bool WriteStep::rowCodesNamed(const WrittenStatement &w, const QList<Reference> &refs, const QString &with,
                              const QString &rows, const QVariantList &params)
{
    if (refs.isEmpty())
        return ok();
    const auto partOf = [](const QString &column, int start, int length) {
        return length > 0 ? QStringLiteral("substr(%1, %2, %3)").arg(column).arg(start + 1).arg(length) : column;
    };
    const bool pg = SqlDialect(m_db).isPostgres();
    QStringList missing;
    for (const Reference &ref : refs) {
        // Table and column names come from the declared list, never from a user's text.
        const QString code = QStringLiteral("trim(%1)").arg(partOf(QStringLiteral("w.") + ref.column, ref.start, ref.length));
        QString names = QStringLiteral("p.%1 = %2").arg(ref.parentColumn, code);
        if (!ref.matchColumn.isEmpty())
            names += QStringLiteral(" AND p.%1 = %2")
                         .arg(ref.matchColumn, w.columns.contains(ref.matchFrom)
                                                   ? partOf(QStringLiteral("w.") + ref.matchFrom, ref.matchStart, ref.matchLength)
                                                   : QStringLiteral("''"));
        // Counted, not asked whether one exists: a question that may stop at the first row is
        // planned as if it would, which over a million rows is a nested loop.
        missing << QStringLiteral("(SELECT count(*) FROM %1 w WHERE %2 <> '' AND NOT EXISTS (SELECT 1 FROM %3 p WHERE %4))")
                       .arg(rows, code, ref.parentTable, names);
        if (pg && !m_locked.contains(ref.parentTable) && !m_shared.contains(ref.parentTable)) {
            read({with
                      + QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 p WHERE EXISTS (SELECT 1 FROM %2 w WHERE %3) "
                                       "FOR KEY SHARE OF p) fx_held")
                            .arg(ref.parentTable, rows, names),
                  params});
            if (!ok())
                return false;
        }
    }
    const RecordSet rs = read({with + QStringLiteral("SELECT ") + missing.join(QStringLiteral(" + ")), params});
    if (!ok())
        return false;
    if (rs.isEmpty() || rs.value(0, 0).toLongLong() != 0) {
        makeStale();
        return false;
    }
    return true;
}

// An INSERT ... SELECT whose rows name other tables' rows by codes the select computes: the
// rows are worked out once, into a temporary table of the written table's columns (the select
// may compute a great deal per row: the addressee of each company), checked there in one
// read, and copied into the table. The step's locks are then held for about the time of the
// statement itself.
SqlResult WriteStep::execSelect(const WrittenStatement &w, const SqlStatement &statement, Match match)
{
    QList<Reference> varying;
    if (!constantCodesNamed(w, statement.params, &varying))
        return {};
    if (varying.isEmpty())
        return ran(statement.exec(m_db), match);
    const QString columns = w.columns.join(QStringLiteral(", "));
    const QString rows = QStringLiteral("fx_written");
    const auto step = [this](const SqlStatement &s) {
        const SqlResult r = s.exec(m_db);
        if (!r)
            fail(r.error);
        return r;
    };
    // A table left by a step that failed after making it is gone with the step's rollback.
    if (!step({QStringLiteral("CREATE TEMP TABLE %1 AS SELECT %2 FROM %3 WHERE 1 = 0").arg(rows, columns, w.table), {}})
        || !step({QStringLiteral("INSERT INTO %1 (%2) ").arg(rows, columns) + w.select.text, statement.params}))
        return {};
    SqlResult result;
    if (rowCodesNamed(w, varying, {}, rows, {}))
        result = ran(execSql(m_db, QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(w.table, columns, rows)), match);
    if (ok())
        step({QStringLiteral("DROP TABLE ") + rows, {}});
    return ok() ? result : SqlResult{};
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

// ---- proposed keys ----

QString nextCode(const QSqlDatabase &db, const QString &table, const QString &column, int width, QSqlError *error)
{
    if (error)
        *error = QSqlError();
    if (!isPlainIdentifier(table) || !isPlainIdentifier(column) || width <= 0)
        return {};
    // The largest of the table's own codes, and of the codes that stored rows of other tables
    // still name (the declared references): a deleted record's rows never come to hang under a
    // new record that is given its code.
    QStringList sources{QStringLiteral("SELECT max(%1) FROM %2").arg(column, table)};
    const QString name = table.toLower();
    const QString col = column.toLower();
    QStringList allTables;
    for (const Reference &r : References::declared()) {
        if (r.parentTable != name || r.parentColumn != col)
            continue;
        QStringList writers{r.table};
        if (r.table.endsWith(QLatin1String("##"))) {
            // Each type's generated table that exists.
            if (allTables.isEmpty() && !SqlDialect(db).tableListQuery().isEmpty()) {
                const RecordSet list = RecordSet::query(db, SqlDialect(db).tableListQuery());
                if (!list.ok()) {
                    if (error)
                        *error = list.error();
                    return {};
                }
                for (int i = 0; i < list.count(); ++i)
                    allTables << list.value(i, 0).toString();
            }
            writers.clear();
            static const QRegularExpression typeCode(QStringLiteral("^[0-9]{2}$"));
            for (const QString &t : std::as_const(allTables))
                if (t.size() == r.table.size() && t.startsWith(r.table.chopped(2), Qt::CaseInsensitive)
                    && typeCode.match(t.right(2)).hasMatch())
                    writers << t.toLower();
        }
        if (r.column.isEmpty()) {
            // Tables named after the code (a type's generated tables): the code of each that
            // holds rows. An empty one left by a deleted type is found again by the next type
            // given its code, with nothing in it.
            for (const QString &w : std::as_const(writers))
                sources << QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM %1) THEN '%2' END").arg(w, w.right(2));
            continue;
        }
        const QString code = r.length > 0 ? QStringLiteral("substr(%1, %2, %3)").arg(r.column).arg(r.start + 1).arg(r.length)
                                          : r.column;
        for (const QString &w : std::as_const(writers))
            sources << QStringLiteral("SELECT max(%1) FROM %2 WHERE length(%1) = %3").arg(code, w).arg(width);
    }
    const RecordSet rs = RecordSet::query(db, sources.join(QStringLiteral(" UNION ALL ")));
    if (!rs.ok()) {
        if (error)
            *error = rs.error();
        return {};
    }
    if (rs.isEmpty())
        return QStringLiteral("0000000000000000001").right(width);
    const auto numeric = [](const QString &text) {
        for (const QChar c : text)
            if (!c.isDigit() || c.unicode() > '9')
                return false;
        return true;
    };
    // The first row is the table's own: a code there that is no number stops the proposal; a
    // code of another table that is none is not one of these codes.
    QString digits;
    for (int r = 0; r < rs.count(); ++r) {
        const QVariant v = rs.value(r, 0);
        const QString text = v.isNull() ? (r == 0 ? QStringLiteral("0") : QString()) : v.toString().trimmed();
        if (r == 0 && (text.isEmpty() || !numeric(text)))
            return {};
        if (text.isEmpty() || !numeric(text))
            continue;
        const int w = int(qMax(text.size(), digits.size()));
        if (digits.isEmpty() || text.rightJustified(w, QLatin1Char('0')) > digits.rightJustified(w, QLatin1Char('0')))
            digits = text;
    }
    // Add one in decimal text, so that codes of any width stay exact.
    int i = int(digits.size()) - 1;
    while (i >= 0) {
        if (digits.at(i) == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
            --i;
        } else {
            digits[i] = QChar(digits.at(i).unicode() + 1);
            break;
        }
    }
    if (i < 0)
        digits.prepend(QLatin1Char('1'));
    return digits.rightJustified(20, QLatin1Char('0')).right(width);
}

const QString WriteStep::kNoNumericCode = QStringLiteral("已有的代码不是数字，不能生成新的代码！");

QString WriteStep::proposeKey(const QStringList &lockTables, const KeyReader &next, const QString &noneText)
{
    // The tables are locked first: a key stored on another workstation before the lock was
    // granted is seen, and none can be stored after it until the step ends.
    if (!lock(lockTables) || !mayRun())
        return {};
    QSqlError error;
    const QString key = next(m_db, &error);
    if (error.isValid()) {
        fail(error);
        return {};
    }
    if (key.isEmpty())
        refuseWith(noneText);
    return key;
}

QString WriteStep::proposeKey(const QString &table, const QString &column, int width)
{
    return proposeKey({table},
                      [&](const QSqlDatabase &db, QSqlError *error) { return nextCode(db, table, column, width, error); },
                      kNoNumericCode);
}

bool WriteStep::keyTaken(const QString &table, const QString &column, const QVariant &key)
{
    if (!isPlainIdentifier(table) || !isPlainIdentifier(column)) {
        fail(QSqlError(QStringLiteral("无效的表名：") + table, QString(), QSqlError::StatementError));
        return false;
    }
    // Table and column are the program's own names, never a user's text.
    return exists({QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, column), {key}}, {table});
}
