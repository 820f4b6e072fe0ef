#include "core/WriteGuard.h"

#include "core/Connection.h"

#include <QAtomicInt>
#include <QHash>
#include <QMutex>
#include <QSet>

namespace writeguard {

namespace {

struct Token
{
    enum Kind { Word, Quoted, Punct };
    Kind kind = Punct;
    QString text; // a word in upper case, a quoted name as written inside its quotes
    int depth = 0; // brackets open before it
};

bool wordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The statement's words, names and signs, without comments, literals and white space.
// Literals ('...', $tag$...$tag$) leave one sign in their place; an unterminated one ends the text.
QList<Token> tokens(const QString &sql)
{
    QList<Token> out;
    const qsizetype n = sql.size();
    int depth = 0;
    qsizetype i = 0;
    const auto punct = [&](QChar c) { out.append({Token::Punct, QString(c), depth}); };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            // PostgreSQL's block comments nest.
            int level = 0;
            while (i < n) {
                if (sql.at(i) == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
                    ++level;
                    i += 2;
                } else if (sql.at(i) == QLatin1Char('*') && i + 1 < n && sql.at(i + 1) == QLatin1Char('/')) {
                    i += 2;
                    if (--level == 0)
                        break;
                } else {
                    ++i;
                }
            }
        } else if (c == QLatin1Char('\'')) {
            // A literal; a doubled quote stays inside it. (An E'' literal's \' is read as its
            // end: what follows is then taken for words, which can only make a refusal.)
            ++i;
            while (i < n) {
                if (sql.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < n && sql.at(i + 1) == QLatin1Char('\'')) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
            punct(QLatin1Char('\''));
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            QString name;
            ++i;
            while (i < n) {
                if (sql.at(i) == close) {
                    if (close != QLatin1Char(']') && i + 1 < n && sql.at(i + 1) == close) {
                        name += close;
                        i += 2;
                        continue;
                    }
                    break;
                }
                name += sql.at(i++);
            }
            ++i;
            out.append({Token::Quoted, name, depth});
        } else if (c == QLatin1Char('$')) {
            // A dollar-quoted literal ($$...$$, $tag$...$tag$), or a positional parameter.
            qsizetype j = i + 1;
            while (j < n && wordChar(sql.at(j)) && sql.at(j) != QLatin1Char('$'))
                ++j;
            if (j < n && sql.at(j) == QLatin1Char('$') && !(j > i + 1 && sql.at(i + 1).isDigit())) {
                const QString tag = sql.mid(i, j - i + 1);
                const qsizetype end = sql.indexOf(tag, j + 1);
                i = end < 0 ? n : end + tag.size();
                punct(QLatin1Char('\''));
            } else {
                i = j;
                punct(QLatin1Char('?'));
            }
        } else if (wordChar(c)) {
            const qsizetype start = i;
            while (i < n && wordChar(sql.at(i)))
                ++i;
            out.append({Token::Word, sql.mid(start, i - start).toUpper(), depth});
        } else {
            if (c == QLatin1Char(')'))
                depth = qMax(0, depth - 1);
            punct(c);
            if (c == QLatin1Char('('))
                ++depth;
            ++i;
        }
    }
    return out;
}

class Statement
{
public:
    Statement(QList<Token> tokens, std::function<bool(const QString &)> isTemporary)
        : m_t(std::move(tokens)), m_isTemporary(std::move(isTemporary))
    {
    }

    Write kind() const
    {
        qsizetype at = 0;
        while (at < m_t.size() && m_t.at(at).kind == Token::Punct && m_t.at(at).text == QLatin1String("("))
            ++at; // "(SELECT ...) UNION ..."
        if (at >= m_t.size())
            return Write::None;
        return kindAt(at);
    }

    // The name of a temporary table or view the statement makes; empty when it makes none.
    QString madeTemporary() const
    {
        qsizetype at = 0;
        if (!is(at, "CREATE"))
            return {};
        ++at;
        if (is(at, "OR") && is(at + 1, "REPLACE"))
            at += 2;
        if (is(at, "GLOBAL") || is(at, "LOCAL"))
            ++at;
        if (!is(at, "TEMP") && !is(at, "TEMPORARY"))
            return {};
        ++at;
        if (!is(at, "TABLE") && !is(at, "VIEW"))
            return {};
        ++at;
        if (is(at, "IF") && is(at + 1, "NOT") && is(at + 2, "EXISTS"))
            at += 3;
        if (!isName(at) || isDot(at + 1))
            return {};
        return m_t.at(at).text.toLower();
    }

private:
    bool is(qsizetype at, const char *word) const
    {
        return at >= 0 && at < m_t.size() && m_t.at(at).kind == Token::Word && m_t.at(at).text == QLatin1String(word);
    }
    bool isName(qsizetype at) const
    {
        return at < m_t.size() && m_t.at(at).kind != Token::Punct;
    }
    bool isDot(qsizetype at) const
    {
        return at < m_t.size() && m_t.at(at).kind == Token::Punct && m_t.at(at).text == QLatin1String(".");
    }

    // The table named at `at` (a name, or schema.name): a temporary one, or any other.
    Write target(qsizetype at, qsizetype *after = nullptr) const
    {
        if (!isName(at))
            return Write::Stored;
        QString name = m_t.at(at).text.toLower();
        if (isDot(at + 1)) {
            if (!isName(at + 2))
                return Write::Stored;
            const QString schema = name;
            if (after)
                *after = at + 3;
            return schema == QLatin1String("temp") || schema == QLatin1String("pg_temp")
                    || schema.startsWith(QLatin1String("pg_temp_"))
                ? Write::Temporary
                : Write::Stored;
        }
        if (after)
            *after = at + 1;
        return m_isTemporary && m_isTemporary(name) ? Write::Temporary : Write::Stored;
    }

    // A list of tables (TRUNCATE, DROP TABLE): temporary only when every one is.
    Write targets(qsizetype at) const
    {
        Write w = Write::Temporary;
        for (;;) {
            qsizetype next = at;
            if (target(at, &next) == Write::Stored)
                return Write::Stored;
            if (next >= m_t.size() || m_t.at(next).text != QLatin1String(","))
                return w;
            at = next + 1;
        }
    }

    static Write worse(Write a, Write b) { return int(a) > int(b) ? a : b; }

    Write kindAt(qsizetype at) const
    {
        const QString first = m_t.at(at).kind == Token::Word ? m_t.at(at).text : QString();
        static const QSet<QString> reads{
            QStringLiteral("VALUES"),   QStringLiteral("TABLE"),      QStringLiteral("SHOW"),
            QStringLiteral("SET"),      QStringLiteral("RESET"),      QStringLiteral("BEGIN"),
            QStringLiteral("START"),    QStringLiteral("COMMIT"),     QStringLiteral("END"),
            QStringLiteral("ROLLBACK"), QStringLiteral("ABORT"),      QStringLiteral("SAVEPOINT"),
            QStringLiteral("RELEASE"),  QStringLiteral("LOCK"),       QStringLiteral("PRAGMA"),
            QStringLiteral("FETCH"),    QStringLiteral("MOVE"),       QStringLiteral("CLOSE"),
            QStringLiteral("DISCARD"),  QStringLiteral("DEALLOCATE"), QStringLiteral("LISTEN"),
            QStringLiteral("UNLISTEN"),
        };
        if (reads.contains(first))
            return Write::None;
        if (first == QLatin1String("SELECT"))
            return selectInto(at);
        if (first == QLatin1String("WITH"))
            return dataChanges(at);
        if (first == QLatin1String("EXPLAIN")) {
            // Only EXPLAIN ANALYZE runs what it explains.
            bool analyze = false;
            for (qsizetype i = at + 1; i < m_t.size(); ++i) {
                if (is(i, "ANALYZE") || is(i, "ANALYSE"))
                    analyze = true;
                if (m_t.at(i).depth == m_t.at(at).depth
                    && (is(i, "SELECT") || is(i, "WITH") || is(i, "INSERT") || is(i, "UPDATE") || is(i, "DELETE")
                        || is(i, "MERGE") || is(i, "VALUES") || is(i, "CREATE") || is(i, "EXECUTE")))
                    return analyze ? kindAt(i) : Write::None;
            }
            return Write::None;
        }
        if (first == QLatin1String("INSERT") || first == QLatin1String("REPLACE") || first == QLatin1String("UPDATE")
            || first == QLatin1String("DELETE") || first == QLatin1String("MERGE")
            || first == QLatin1String("TRUNCATE"))
            return change(at);
        if (first == QLatin1String("CREATE"))
            return create(at);
        if (first == QLatin1String("DROP")) {
            qsizetype i = at + 1;
            if (!is(i, "TABLE") && !is(i, "VIEW"))
                return Write::Stored;
            ++i;
            if (is(i, "IF") && is(i + 1, "EXISTS"))
                i += 2;
            return targets(i);
        }
        if (first == QLatin1String("ALTER")) {
            qsizetype i = at + 1;
            if (!is(i, "TABLE"))
                return Write::Stored;
            ++i;
            if (is(i, "IF") && is(i + 1, "EXISTS"))
                i += 2;
            if (is(i, "ONLY"))
                ++i;
            return target(i);
        }
        // Any other command (GRANT, COMMENT, VACUUM, CALL, DO, COPY, ATTACH, ...) may change
        // what is stored. A text that begins with no command at all is refused by the engine
        // itself and changes nothing.
        static const QSet<QString> commands{
            QStringLiteral("ALTER"),    QStringLiteral("ANALYZE"),  QStringLiteral("ANALYSE"),
            QStringLiteral("ATTACH"),   QStringLiteral("CALL"),     QStringLiteral("CHECKPOINT"),
            QStringLiteral("CLUSTER"),  QStringLiteral("COMMENT"),  QStringLiteral("COPY"),
            QStringLiteral("DECLARE"),  QStringLiteral("DETACH"),   QStringLiteral("DO"),
            QStringLiteral("EXECUTE"),  QStringLiteral("GRANT"),    QStringLiteral("IMPORT"),
            QStringLiteral("LOAD"),     QStringLiteral("NOTIFY"),   QStringLiteral("PREPARE"),
            QStringLiteral("REASSIGN"), QStringLiteral("REFRESH"),  QStringLiteral("REINDEX"),
            QStringLiteral("REVOKE"),   QStringLiteral("SECURITY"), QStringLiteral("VACUUM"),
        };
        if (m_t.at(at).kind == Token::Word && !commands.contains(first))
            return Write::None;
        return Write::Stored;
    }

    // The table a data-changing statement starting at `at` writes.
    Write change(qsizetype at) const
    {
        qsizetype i = at + 1;
        if (is(at, "INSERT") || is(at, "UPDATE")) {
            if (is(i, "OR")) // SQLite's INSERT OR REPLACE, UPDATE OR IGNORE
                i += 2;
        }
        if (is(at, "INSERT") || is(at, "REPLACE") || is(at, "MERGE")) {
            if (!is(i, "INTO"))
                return Write::Stored;
            ++i;
        } else if (is(at, "DELETE")) {
            if (!is(i, "FROM"))
                return Write::Stored;
            ++i;
        } else if (is(at, "TRUNCATE")) {
            if (is(i, "TABLE"))
                ++i;
        }
        if (is(i, "ONLY"))
            ++i;
        return is(at, "TRUNCATE") ? targets(i) : target(i);
    }

    Write create(qsizetype at) const
    {
        if (!madeTemporary().isEmpty() && at == 0)
            return Write::Temporary;
        qsizetype i = at + 1;
        if (is(i, "UNIQUE"))
            ++i;
        if (is(i, "INDEX")) {
            // CREATE [UNIQUE] INDEX [CONCURRENTLY] [IF NOT EXISTS] [name] ON [ONLY] table: an
            // index of a temporary table is a temporary one.
            for (++i; i < m_t.size(); ++i)
                if (is(i, "ON"))
                    return target(is(i + 1, "ONLY") ? i + 2 : i + 1);
            return Write::Stored;
        }
        if (is(i, "OR") && is(i + 1, "REPLACE"))
            i += 2;
        if (is(i, "GLOBAL") || is(i, "LOCAL"))
            ++i;
        if (is(i, "TEMP") || is(i, "TEMPORARY"))
            return Write::Temporary; // CREATE TEMP TABLE ... AS, a temporary trigger or sequence
        if (is(i, "TABLE") || is(i, "VIEW")) {
            ++i;
            if (is(i, "IF") && is(i + 1, "NOT") && is(i + 2, "EXISTS"))
                i += 3;
            // SQLite: CREATE TABLE temp.name makes a temporary table.
            if (isName(i) && isDot(i + 1) && target(i) == Write::Temporary)
                return Write::Temporary;
        }
        return Write::Stored;
    }

    // SELECT ... INTO name makes a table (PostgreSQL).
    Write selectInto(qsizetype at) const
    {
        const int depth = m_t.at(at).depth;
        for (qsizetype i = at + 1; i < m_t.size(); ++i) {
            if (m_t.at(i).depth != depth || !is(i, "INTO"))
                continue;
            qsizetype j = i + 1;
            bool temporary = false;
            while (is(j, "TEMP") || is(j, "TEMPORARY") || is(j, "UNLOGGED") || is(j, "TABLE") || is(j, "LOCAL")
                   || is(j, "GLOBAL")) {
                temporary = temporary || is(j, "TEMP") || is(j, "TEMPORARY");
                ++j;
            }
            return temporary ? Write::Temporary : Write::Stored;
        }
        return Write::None;
    }

    // A WITH statement: every data-changing part it holds (PostgreSQL runs those of its
    // sub-statements too), each for the table it writes.
    Write dataChanges(qsizetype at) const
    {
        Write w = Write::None;
        for (qsizetype i = at + 1; i < m_t.size(); ++i) {
            if (is(i, "UPDATE") && (is(i - 1, "FOR") || is(i - 1, "KEY") || is(i - 1, "DO") || is(i - 1, "ON")))
                continue; // FOR [NO KEY] UPDATE, ON CONFLICT DO UPDATE, ON UPDATE
            if (is(i, "DELETE") && is(i - 1, "ON"))
                continue;
            if (is(i, "INSERT") || is(i, "UPDATE") || is(i, "DELETE") || is(i, "MERGE") || is(i, "TRUNCATE")
                || (is(i, "REPLACE") && is(i + 1, "INTO")))
                w = worse(w, change(i));
            else if (is(i, "SELECT"))
                w = worse(w, selectInto(i));
        }
        return w;
    }

    QList<Token> m_t;
    std::function<bool(const QString &)> m_isTemporary;
};

// The statements of a text, split at its semicolons.
template<typename Each>
void forStatements(const QString &sql, Each each)
{
    const QList<Token> all = tokens(sql);
    QList<Token> one;
    for (const Token &t : all) {
        if (t.kind == Token::Punct && t.text == QLatin1String(";") && t.depth == 0) {
            if (!one.isEmpty())
                each(std::move(one));
            one.clear();
        } else {
            one.append(t);
        }
    }
    if (!one.isEmpty())
        each(std::move(one));
}

// Whether the text may be taken for a plain read without looking closer: it begins with SELECT
// and holds neither a second statement nor an INTO.
bool plainRead(const QString &sql)
{
    qsizetype i = 0;
    while (i < sql.size() && sql.at(i).isSpace())
        ++i;
    return sql.mid(i, 6).compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0
        && (i + 6 >= sql.size() || !wordChar(sql.at(i + 6))) && !sql.contains(QLatin1Char(';'))
        && !sql.contains(QLatin1String("into"), Qt::CaseInsensitive);
}

QMutex guardLock;
// Per connection name: the session's temporary tables (lower case), and the level of its open
// write step.
QHash<QString, QSet<QString>> &temporaryTables()
{
    static QHash<QString, QSet<QString>> table;
    return table;
}
QHash<QString, int> &stepLevels()
{
    static QHash<QString, int> table;
    return table;
}
QAtomicInt allowed;
std::function<void(const QString &)> &refusalObserver()
{
    static std::function<void(const QString &)> observer;
    return observer;
}

bool guarded(const QSqlDatabase &db)
{
    return db.connectionName() == QLatin1String(kDataConnection);
}

} // namespace

Write classify(const QString &sql, const std::function<bool(const QString &)> &isTemporary)
{
    if (plainRead(sql))
        return Write::None;
    Write w = Write::None;
    forStatements(sql, [&](QList<Token> &&one) {
        const Write k = Statement(std::move(one), isTemporary).kind();
        if (int(k) > int(w))
            w = k;
    });
    return w;
}

QString refusalText()
{
    return QStringLiteral("程序试图在保存步骤之外修改数据库，已被拒绝，没有写入任何数据。");
}

QSqlError refusal(const QSqlDatabase &db, const QString &sql)
{
    if (!guarded(db) || inStep(db))
        return {};
    const QString connection = db.connectionName();
    const Write w = classify(sql, [&](const QString &name) {
        QMutexLocker hold(&guardLock);
        return temporaryTables().value(connection).contains(name);
    });
    // A fixture's allowance lets the write through only after the statement was read, so that
    // what the guard costs is paid alike everywhere.
    if (w != Write::Stored || allowed.loadRelaxed() > 0)
        return {};
    qWarning("Refused outside a write step: %s", qPrintable(sql.left(200)));
    if (refusalObserver())
        refusalObserver()(sql);
    return QSqlError(QString(), refusalText(), QSqlError::StatementError);
}

void ran(const QSqlDatabase &db, const QString &sql)
{
    if (plainRead(sql))
        return;
    QStringList made;
    forStatements(sql, [&](QList<Token> &&one) {
        const QString name = Statement(std::move(one), {}).madeTemporary();
        if (!name.isEmpty())
            made << name;
    });
    if (made.isEmpty())
        return;
    QMutexLocker hold(&guardLock);
    for (const QString &name : std::as_const(made))
        temporaryTables()[db.connectionName()].insert(name);
}

void stepBegun(const QSqlDatabase &db, int level)
{
    QMutexLocker hold(&guardLock);
    if (!stepLevels().contains(db.connectionName()))
        stepLevels().insert(db.connectionName(), level);
}

void transactionLeft(const QSqlDatabase &db, int level)
{
    QMutexLocker hold(&guardLock);
    const auto it = stepLevels().find(db.connectionName());
    if (it != stepLevels().end() && *it >= level)
        stepLevels().erase(it);
}

bool inStep(const QSqlDatabase &db)
{
    QMutexLocker hold(&guardLock);
    return stepLevels().contains(db.connectionName());
}

void setRefusalObserver(std::function<void(const QString &sql)> observer)
{
    refusalObserver() = std::move(observer);
}

void allowOutsideStep(bool allow)
{
    if (allow)
        allowed.ref();
    else
        allowed.deref();
}

} // namespace writeguard
