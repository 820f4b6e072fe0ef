#include "core/NativeFetch.h"
#include "core/CellStore.h"
#include "core/Deadlines.h"
#include "core/WaitCursor.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QString>
#include <QUuid>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <poll.h>
#include <malloc.h>
#include <sys/socket.h>
#include <initializer_list>
#include <new>
#include <optional>
#include <cstdlib>
#include <cstring>

namespace nativefetch {

namespace {

std::atomic<bool> enabled{true};
std::atomic<int> answerWaitMs{deadline::kAnswerWaitMs};
thread_local int longWaits = 0;

// The driver's handle when its type is one of the names given (libpq's handles are registered
// under their struct names, "pg_conn*" and "pg_result*").
template<class Handle>
Handle handleOf(const QVariant &h, std::initializer_list<const char *> typeNames)
{
    if (!h.isValid())
        return nullptr;
    for (const char *name : typeNames)
        if (std::strcmp(h.typeName(), name) == 0)
            return *static_cast<Handle const *>(h.constData());
    return nullptr;
}


// --- SQLite -------------------------------------------------------------------------------

// One cell into the store. The column's value is read once (sqlite3_column_value) and taken
// apart without the connection's lock that each sqlite3_column_* call takes: the connection is
// used by this thread alone, as every Qt SQL connection is.
void sqliteCell(sqlite3_stmt *stmt, int col, QSql::NumericalPrecisionPolicy policy, CellStore *store)
{
    sqlite3_value *value = sqlite3_column_value(stmt, col);
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        store->addInt64(sqlite3_value_int64(value));
        return;
    case SQLITE_FLOAT:
        switch (policy) {
        case QSql::LowPrecisionInt32: store->addInt32(sqlite3_value_int(value)); return;
        case QSql::LowPrecisionInt64: store->addInt64(sqlite3_value_int64(value)); return;
        default: store->addDouble(sqlite3_value_double(value)); return;
        }
    case SQLITE_NULL:
        store->addNull();
        return;
    case SQLITE_BLOB:
        store->addBlob(static_cast<const char *>(sqlite3_value_blob(value)), sqlite3_value_bytes(value));
        return;
    default: {
        // Kept as SQLite holds them; checked when read (see CellStore).
        store->addText(reinterpret_cast<const char *>(sqlite3_value_text(value)), sqlite3_value_bytes(value));
        return;
    }
    }
}

QSqlError outOfMemory()
{
    return QSqlError(QStringLiteral("内存不足"), QStringLiteral("内存不足，不能读完查询结果"), QSqlError::StatementError,
                     QStringLiteral("ENOMEM"));
}

// The store rows are read into: a new one of this many columns, or the one a read began.
CellStore *storeOf(Rows *out, int columns)
{
    if (!out->store)
        out->store = std::make_shared<CellStore>(columns);
    return out->store.get();
}

// The error the driver makes of a step that failed; the statement is reset.
QSqlError sqliteStepError(sqlite3_stmt *stmt, int rc)
{
    // sqlite3_reset gives the specific code of a generic SQLITE_ERROR.
    const int code = rc == SQLITE_ERROR || rc == SQLITE_CONSTRAINT ? sqlite3_reset(stmt) : rc;
    sqlite3 *db = sqlite3_db_handle(stmt);
    const QSqlError error(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                          QString(reinterpret_cast<const QChar *>(sqlite3_errmsg16(db))), QSqlError::ConnectionError,
                          QString::number(code));
    if (code == rc)
        sqlite3_reset(stmt);
    return error;
}

// Every row from the one the statement stands on to the last, into the store. The statement is
// reset when the read ends, however it ends.
Outcome readSqliteRows(sqlite3_stmt *stmt, int columns, QSql::NumericalPrecisionPolicy policy, Rows *out)
{
    Budget *const budget = Budget::current();
    int rc = SQLITE_ROW;
    try {
        CellStore *store = storeOf(out, columns);
        store->setSqliteTexts();
        while (rc == SQLITE_ROW) {
            store->beginRow();
            for (int c = 0; c < columns; ++c)
                sqliteCell(stmt, c, policy, store);
            const qsizetype held = store->endRow();
            if ((++out->count & 1023) == 0)
                WaitCursor::stillWorking();
            if (budget && !budget->charge(1, held)) {
                sqlite3_reset(stmt);
                out->error = budget->error();
                return Outcome::Failed;
            }
            rc = sqlite3_step(stmt);
        }
    } catch (const std::bad_alloc &) {
        sqlite3_reset(stmt);
        out->error = outOfMemory();
        return Outcome::Failed;
    }
    if (rc == SQLITE_DONE) {
        sqlite3_reset(stmt);
        return Outcome::Read;
    }
    out->error = sqliteStepError(stmt, rc);
    return Outcome::Failed;
}

Outcome readSqlite(QSqlQuery &q, sqlite3_stmt *stmt, Rows *out)
{
    // The driver's record is already made (it read the declared types at the first step).
    const QSqlRecord rec = q.record();
    const int columns = rec.count();
    out->columns.reserve(columns);
    out->types.reserve(columns);
    for (int c = 0; c < columns; ++c) {
        out->columns << rec.fieldName(c);
        out->types << rec.field(c).metaType();
    }
    // The driver has stepped to the first row already and keeps it; next() hands it over
    // without stepping, and tells whether there is one (an empty result has been reset).
    if (!q.next()) {
        if (q.lastError().isValid()) {
            out->error = q.lastError();
            return Outcome::Failed;
        }
        storeOf(out, columns);
        return Outcome::Read;
    }
    return readSqliteRows(stmt, columns, q.numericalPrecisionPolicy(), out);
}

// The type the driver gives a column, read once the statement has stepped: by the column's
// declared type, else (an expression) by the first row's value; unknown in an empty result.
QMetaType sqliteColumnType(sqlite3_stmt *stmt, int col, bool onRow)
{
    if (const void *declared = sqlite3_column_decltype16(stmt, col)) {
        const QString type = QString(reinterpret_cast<const QChar *>(declared)).toLower();
        if (!type.isEmpty()) {
            if (type == u"integer" || type == u"int")
                return QMetaType::fromType<int>();
            if (type == u"double" || type == u"float" || type == u"real" || type.startsWith(u"numeric"))
                return QMetaType::fromType<double>();
            if (type == u"blob")
                return QMetaType::fromType<QByteArray>();
            if (type == u"boolean" || type == u"bool")
                return QMetaType::fromType<bool>();
            return QMetaType::fromType<QString>();
        }
    }
    switch (onRow ? sqlite3_column_type(stmt, col) : SQLITE_NULL) {
    case SQLITE_INTEGER: return QMetaType::fromType<int>();
    case SQLITE_FLOAT: return QMetaType::fromType<double>();
    case SQLITE_BLOB: return QMetaType::fromType<QByteArray>();
    case SQLITE_TEXT: return QMetaType::fromType<QString>();
    default: return QMetaType();
    }
}

// Whether a bound value stands for Null, as the driver decides it.
bool isNullValue(const QVariant &v)
{
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString: return static_cast<const QString *>(v.constData())->isNull();
    case QMetaType::QByteArray: return static_cast<const QByteArray *>(v.constData())->isNull();
    case QMetaType::QDate: return !static_cast<const QDate *>(v.constData())->isValid();
    case QMetaType::QTime: return !static_cast<const QTime *>(v.constData())->isValid();
    case QMetaType::QDateTime: return !static_cast<const QDateTime *>(v.constData())->isValid();
    case QMetaType::QUuid: return static_cast<const QUuid *>(v.constData())->isNull();
    default: return false;
    }
}

// One value bound to a placeholder (1-based) as the driver binds it. SQLite copies every text
// and blob, so nothing bound outlives the values' own storage.
int bindSqlite(sqlite3_stmt *stmt, int at, const QVariant &v)
{
    if (isNullValue(v))
        return sqlite3_bind_null(stmt, at);
    const auto text = [&](const QString &s) {
        return sqlite3_bind_text16(stmt, at, s.utf16(), int(s.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    };
    switch (v.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray *b = static_cast<const QByteArray *>(v.constData());
        return sqlite3_bind_blob(stmt, at, b->constData(), int(b->size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(stmt, at, v.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(stmt, at, v.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(stmt, at, v.toLongLong());
    case QMetaType::QDateTime:
        return text(v.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QTime:
        return text(v.toTime().toString(u"hh:mm:ss.zzz"));
    case QMetaType::QString:
        return text(*static_cast<const QString *>(v.constData()));
    default:
        return text(v.toString());
    }
}

// --- PostgreSQL ---------------------------------------------------------------------------

// The columns of a result into *out and a store that decodes them, when the read has none yet.
CellStore *pgColumns(PGresult *res, QSql::NumericalPrecisionPolicy policy, Rows *out)
{
    if (out->store)
        return out->store.get();
    const int columns = PQnfields(res);
    QVector<quint32> oids(columns);
    for (int c = 0; c < columns; ++c) {
        oids[c] = PQftype(res, c);
        out->columns << QString::fromUtf8(PQfname(res, c));
        out->types << CellStore::postgresType(oids[c]);
    }
    CellStore *store = storeOf(out, columns);
    store->setPostgresColumns(oids, policy);
    return store;
}

// Row r of a result copied into the store: each cell's text (or its Null), decoded when read.
// Returns the bytes the row holds.
qsizetype copyPostgresRow(PGresult *res, int r, int columns, CellStore *store)
{
    store->beginRow();
    for (int c = 0; c < columns; ++c) {
        if (PQgetisnull(res, r, c))
            store->addNull();
        else
            store->addText(PQgetvalue(res, r, c), PQgetlength(res, r, c));
    }
    return store->endRow();
}

// Every row of a whole result into the store; the caller then frees the result, so that only
// the copy's bytes stay (libpq keeps some sixteen bytes per cell beside its text).
Outcome readPostgres(PGresult *res, Rows *out, QSql::NumericalPrecisionPolicy policy)
{
    if (PQresultStatus(res) != PGRES_TUPLES_OK)
        return Outcome::NotNative;
    try {
        // Names and types straight from the result: the driver's record() of a query that is
        // not forward-only asks the server for each column's table name.
        CellStore *store = pgColumns(res, policy, out);
        const int columns = PQnfields(res);
        const int n = PQntuples(res);
        Budget *const budget = Budget::current();
        for (int r = 0; r < n; ++r) {
            const qsizetype held = copyPostgresRow(res, r, columns, store);
            if ((++out->count & 1023) == 0)
                WaitCursor::stillWorking();
            if (budget && !budget->charge(1, held)) {
                out->error = budget->error();
                return Outcome::Failed;
            }
        }
    } catch (const std::bad_alloc &) {
        out->error = outOfMemory();
        return Outcome::Failed;
    }
    return Outcome::Read;
}

QSqlError pgError(PGconn *con, PGresult *res);

// Waits until the server's next answer to a query sent has arrived, without blocking in libpq:
// while it has not, the hourglass goes up once the wait has lasted a moment (whoever ran the
// statement) and the windows' pending paints are done now and then (as the SQLite reader does
// every thousand rows), so a window is not left grey while the server works.
// A server that sends nothing for answerWait() (a stalled backend, a peer whose kernel still
// acknowledges what it is sent, so that no keepalive notices) is given up: the link is cut, and
// PQgetResult reports the connection broken, as a lost one is reported and told.
constexpr qint64 kHourglassAfterMs = 100;

void awaitAnswer(PGconn *con)
{
    const qint64 bound = answerWait();
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    qint64 silentSince = start;
    std::optional<WaitCursor> hourglass;
    while (PQisBusy(con)) {
        pollfd answer{PQsocket(con), POLLIN, 0};
        const int ready = poll(&answer, 1, 50);
        if (ready == 0) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (now - silentSince >= bound) {
                ::shutdown(PQsocket(con), SHUT_RDWR);
                PQconsumeInput(con);
                return;
            }
            if (!hourglass && now - start >= kHourglassAfterMs && !WaitCursor::isUp())
                hourglass.emplace();
            WaitCursor::stillWaiting();
            continue;
        }
        if (ready < 0 && errno == EINTR)
            continue;
        // A broken connection: PQgetResult reports it.
        if (ready < 0 || !PQconsumeInput(con))
            return;
        silentSince = QDateTime::currentMSecsSinceEpoch();
    }
}

// A result of this many cells or more is large enough that the memory libpq held for it is
// handed back to the system once it is freed.
constexpr qint64 kTrimAfterCells = 65536;

// Runs a query whose result may be larger than this read may hold (a Budget is set): its rows
// come one at a time (libpq's single-row mode), each copied and charged as it arrives, so that
// a result over the budget is stopped at the budget instead of first being held whole.
Outcome queryRowByRow(PGconn *con, const QByteArray &text, const QVector<const char *> &values, Rows *out,
                      QSql::NumericalPrecisionPolicy policy, Budget *budget)
{
    // The extended protocol even without values: it takes one statement only.
    const int sent = PQsendQueryParams(con, text.constData(), int(values.size()), nullptr, values.constData(), nullptr,
                                       nullptr, 0);
    if (!sent) {
        out->error = pgError(con, nullptr);
        return Outcome::Failed;
    }
    PQsetSingleRowMode(con);
    const auto stop = [con] {
        if (PGcancel *cancel = PQgetCancel(con)) {
            char reason[256];
            PQcancel(cancel, reason, int(sizeof reason));
            PQfreeCancel(cancel);
        }
    };
    Outcome outcome = Outcome::Read;
    bool stopped = false;
    // Every result is taken, even after a stop: the connection is free only after the last.
    for (;;) {
        awaitAnswer(con);
        PGresult *res = PQgetResult(con);
        if (!res)
            break;
        const ExecStatusType status = PQresultStatus(res);
        if (stopped) {
            // The rest of a stopped result, and the server's note that it was cancelled.
        } else if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
            try {
                CellStore *store = pgColumns(res, policy, out);
                const int columns = PQnfields(res);
                for (int r = 0; r < PQntuples(res); ++r) {
                    const qsizetype held = copyPostgresRow(res, r, columns, store);
                    if ((++out->count & 1023) == 0)
                        WaitCursor::stillWorking();
                    if (!budget->charge(1, held)) {
                        out->error = budget->error();
                        outcome = Outcome::Failed;
                        stopped = true;
                        stop();
                        break;
                    }
                }
            } catch (const std::bad_alloc &) {
                out->error = outOfMemory();
                outcome = Outcome::Failed;
                stopped = true;
                stop();
            }
        } else if (status != PGRES_COMMAND_OK) {
            out->error = pgError(con, res);
            outcome = Outcome::Failed;
        }
        PQclear(res);
    }
    return outcome;
}

// A bound value as the text libpq sends: the value the driver's literal of it stands for
// (Null for a null value, a null text or an invalid date). False for a type left to the driver.
bool paramText(const QVariant &v, QByteArray *text, bool *isNull)
{
    *isNull = false;
    if (v.isNull()) {
        *isNull = true;
        return true;
    }
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QString *s = static_cast<const QString *>(v.constData());
        *isNull = s->isNull();
        *text = s->toUtf8();
        return true;
    }
    case QMetaType::Bool:
        *text = v.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        *text = v.toString().toLatin1();
        return true;
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (qIsNaN(d))
            *text = QByteArrayLiteral("NaN");
        else if (qIsInf(d))
            *text = d > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
        else
            *text = v.toString().toLatin1();
        return true;
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        *isNull = !d.isValid();
        *text = d.toString(Qt::ISODate).toLatin1();
        return true;
    }
    default:
        return false;
    }
}

QSqlError pgError(PGconn *con, PGresult *res)
{
    const QString code = res ? QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QString();
    QString message = QString::fromUtf8(PQerrorMessage(con));
    if (res)
        message += QStringLiteral("(%1)").arg(code);
    return QSqlError(QStringLiteral("QPSQL: ") + QCoreApplication::translate("QPSQLResult", "Unable to create query"),
                     message, QSqlError::StatementError, code);
}

} // namespace

QByteArray numberedPlaceholders(const QString &sql, int *count)
{
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'?') {
            out += u'$' + QString::number(++n);
            continue;
        }
        out += c;
    }
    *count = n;
    return out.toUtf8();
}

namespace {
PGconn *postgresOf(const QSqlDatabase &db)
{
    if (!enabled.load(std::memory_order_relaxed) || !db.driver() || db.driver()->dbmsType() != QSqlDriver::PostgreSQL)
        return nullptr;
    return handleOf<PGconn *>(db.driver()->handle(), {"pg_conn*", "PGconn*"});
}

// Runs the text on the connection and reads its rows: one at a time under a budget; else
// whole, by the simple protocol when asked (as the driver runs a text without values).
Outcome runPostgres(const QSqlDatabase &db, PGconn *con, const QByteArray &text, const QVector<const char *> &pointers,
                    bool simple, Rows *out)
{
    if (Budget *budget = Budget::current())
        return queryRowByRow(con, text, pointers, out, db.numericalPrecisionPolicy(), budget);
    // As PQexec: the last result, or the first that failed.
    const int sent = simple ? PQsendQuery(con, text.constData())
                            : PQsendQueryParams(con, text.constData(), int(pointers.size()), nullptr,
                                                pointers.constData(), nullptr, nullptr, 0);
    PGresult *res = nullptr;
    while (sent) {
        awaitAnswer(con);
        PGresult *next = PQgetResult(con);
        if (!next)
            break;
        if (res && PQresultStatus(res) == PGRES_FATAL_ERROR) {
            PQclear(next);
            continue;
        }
        PQclear(res);
        res = next;
    }
    const ExecStatusType status = PQresultStatus(res);
    Outcome outcome = Outcome::Read;
    const qint64 cells = qint64(PQntuples(res)) * PQnfields(res);
    if (status == PGRES_TUPLES_OK) {
        outcome = readPostgres(res, out, db.numericalPrecisionPolicy());
    } else if (status == PGRES_COMMAND_OK) {
        const char *changed = PQcmdTuples(res);
        out->affected = changed && *changed ? std::atoi(changed) : 0;
        out->command = PQcmdStatus(res);
    } else {
        out->error = pgError(con, res);
        outcome = Outcome::Failed;
    }
    PQclear(res);
    // libpq's blocks of a large result, freed, would otherwise stay with the process (the
    // store's copy lies above them in the heap): several times the text the store keeps.
    if (cells >= kTrimAfterCells)
        malloc_trim(0);
    return outcome;
}

} // namespace

Outcome query(const QSqlDatabase &db, const QString &sql, const QVariantList &params, Rows *out)
{
    PGconn *con = postgresOf(db);
    if (!con)
        return Outcome::NotNative;
    int placeholders = 0;
    const QByteArray text = numberedPlaceholders(sql, &placeholders);
    if (placeholders != params.size())
        return Outcome::NotNative; // the driver reports the mismatch its own way
    QVector<QByteArray> values(params.size());
    QVector<const char *> pointers(params.size());
    for (int i = 0; i < params.size(); ++i) {
        bool isNull = false;
        if (!paramText(params.at(i), &values[i], &isNull))
            return Outcome::NotNative;
        pointers[i] = isNull ? nullptr : values.at(i).constData();
    }
    // No values: the simple protocol, as the driver runs such a text.
    return runPostgres(db, con, text, pointers, params.isEmpty(), out);
}

Outcome queryAsWritten(const QSqlDatabase &db, const QString &sql, Rows *out)
{
    PGconn *con = postgresOf(db);
    if (!con)
        return Outcome::NotNative;
    // The extended protocol: it takes one statement only.
    return runPostgres(db, con, sql.toUtf8(), {}, false, out);
}

Outcome readAll(QSqlQuery &q, Rows *out)
{
    if (!enabled.load(std::memory_order_relaxed) || !q.isActive() || !q.isSelect() || !q.result())
        return Outcome::NotNative;
    const QVariant h = q.result()->handle();
    if (auto *stmt = handleOf<sqlite3_stmt *>(h, {"sqlite3_stmt*"}))
        return readSqlite(q, stmt, out);
    if (!q.isForwardOnly()) {
        if (auto *res = handleOf<PGresult *>(h, {"pg_result*", "PGresult*"}))
            return readPostgres(res, out, q.numericalPrecisionPolicy());
    }
    return Outcome::NotNative;
}

bool runsPrepared(const QSqlDatabase &db)
{
    return enabled.load(std::memory_order_relaxed) && db.driver() && db.driver()->dbmsType() == QSqlDriver::SQLite;
}

Outcome runPrepared(QSqlQuery &q, const QVariantList &params, Rows *out)
{
    if (!enabled.load(std::memory_order_relaxed) || !q.result())
        return Outcome::NotNative;
    const QVariant h = q.result()->handle();
    if (!h.isValid() || std::strcmp(h.typeName(), "sqlite3_stmt*") != 0)
        return Outcome::NotNative;
    sqlite3_stmt *stmt = handleOf<sqlite3_stmt *>(h, {"sqlite3_stmt*"});
    if (!stmt) {
        // A text of nothing but blanks or comments prepares to no statement.
        out->error = QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                               QCoreApplication::translate("QSQLiteResult", "No query"), QSqlError::ConnectionError);
        return Outcome::Failed;
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // Whatever way the run ends, the statement is left reset and holds none of these values.
    struct Release
    {
        sqlite3_stmt *stmt;
        ~Release()
        {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    } release{stmt};
    if (sqlite3_bind_parameter_count(stmt) != params.size()) {
        out->error = QSqlError(QCoreApplication::translate("QSQLiteResult", "Parameter count mismatch"), QString(),
                               QSqlError::StatementError);
        return Outcome::Failed;
    }
    for (int i = 0; i < params.size(); ++i) {
        const int rc = bindSqlite(stmt, i + 1, params.at(i));
        if (rc != SQLITE_OK) {
            out->error = QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to bind parameters"),
                                   QString(reinterpret_cast<const QChar *>(sqlite3_errmsg16(sqlite3_db_handle(stmt)))),
                                   QSqlError::StatementError, QString::number(rc));
            return Outcome::Failed;
        }
    }
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        out->error = sqliteStepError(stmt, rc);
        return Outcome::Failed;
    }
    // The columns are those of the statement as it ran: SQLite prepares a statement again
    // within the step when the schema changed since it was prepared, and a table may have
    // gained or lost columns meanwhile.
    const bool onRow = rc == SQLITE_ROW;
    const int columns = sqlite3_column_count(stmt);
    out->columns.reserve(columns);
    out->types.reserve(columns);
    for (int c = 0; c < columns; ++c) {
        out->columns << QString(reinterpret_cast<const QChar *>(sqlite3_column_name16(stmt, c))).remove(u'"');
        out->types << sqliteColumnType(stmt, c, onRow);
    }
    if (!onRow) {
        storeOf(out, columns);
        return Outcome::Read;
    }
    return readSqliteRows(stmt, columns, q.numericalPrecisionPolicy(), out);
}

bool wantsForwardOnly(const QSqlQuery &q)
{
    return !(enabled.load(std::memory_order_relaxed) && q.driver() && q.driver()->dbmsType() == QSqlDriver::PostgreSQL);
}

bool available(const QSqlDatabase &db)
{
    if (!db.driver())
        return false;
    switch (db.driver()->dbmsType()) {
    case QSqlDriver::SQLite: return true;
    case QSqlDriver::PostgreSQL: return handleOf<PGconn *>(db.driver()->handle(), {"pg_conn*", "PGconn*"}) != nullptr;
    default: return false;
    }
}

namespace {
thread_local Budget *currentBudget = nullptr;
} // namespace

Budget::Budget(qint64 rows, qint64 bytes) : m_outer(currentBudget), m_maxRows(rows), m_maxBytes(bytes)
{
    currentBudget = this;
}

Budget::~Budget()
{
    currentBudget = m_outer;
}

Budget *Budget::current()
{
    return currentBudget;
}

bool Budget::charge(qint64 rows, qint64 bytes)
{
    m_rows += rows;
    m_bytes += bytes;
    if (m_rows > m_maxRows || m_bytes > m_maxBytes)
        m_exceeded = true;
    return !m_exceeded;
}

QSqlError Budget::error() const
{
    return QSqlError(QStringLiteral("结果太大"),
                     QStringLiteral("查询结果超过%1行或%2MB").arg(m_maxRows).arg(m_maxBytes / (1024 * 1024)),
                     QSqlError::StatementError, QStringLiteral("EFBIG"));
}

bool isOutOfMemory(const QSqlError &error)
{
    return error.nativeErrorCode() == QLatin1String("ENOMEM");
}

void failAllocationForTest(int chunk)
{
    CellStore::failChunkForTest(chunk);
}

void setEnabled(bool on)
{
    enabled.store(on, std::memory_order_relaxed);
}

bool isEnabled()
{
    return enabled.load(std::memory_order_relaxed);
}

void setAnswerWait(int ms)
{
    answerWaitMs.store(ms > 0 ? ms : deadline::kAnswerWaitMs, std::memory_order_relaxed);
}

int answerWait()
{
    return longWaits > 0 ? deadline::kLongAnswerWaitMs : answerWaitMs.load(std::memory_order_relaxed);
}

LongWait::LongWait()
{
    ++longWaits;
}

LongWait::~LongWait()
{
    --longWaits;
}

} // namespace nativefetch
