#include "core/NativeFetch.h"
#include "core/QtArrays.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QString>
#include <QThread>
#include <QTime>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <initializer_list>
#include <memory>
#include <optional>
#include <new>
#include <system_error>
#include <thread>
#include <vector>
#include <cstring>
#include <type_traits>

namespace nativefetch {

namespace {

std::atomic<bool> enabled{true};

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

// Decodes well-formed UTF-8 into UTF-16 units and returns their count; -1 (the units written
// so far are garbage) at anything Qt's decoder treats in its own way (a broken or overlong
// sequence, a surrogate, a noncharacter, a leading byte-order mark), which the caller then
// leaves to QString::fromUtf8. Runs of ASCII go sixteen bytes at a time.
qsizetype decodeUtf8(const char *bytes, qsizetype length, char16_t *out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const auto *end = p + length;
    char16_t *o = out;
    if (length >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return -1;
    auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    while (p < end) {
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128();
        while (end - p >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            if (_mm_movemask_epi8(chunk) != 0)
                break;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi8(chunk, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 8), _mm_unpackhi_epi8(chunk, zero));
            p += 16;
            o += 16;
        }
        if (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                const __m128i chunk = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi8(chunk, zero));
                p += 8;
                o += 8;
            }
        }
        if (p == end)
            break;
#endif
        const unsigned c = *p;
        if (c < 0x80) {
            *o++ = char16_t(c);
            ++p;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (end - p < 2 || !continuation(p[1]))
                return -1;
            *o++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (end - p < 3 || !continuation(p[1]) || !continuation(p[2]))
                return -1;
            const char32_t u = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            if (u < 0x800 || QChar::isSurrogate(u) || QChar::isNonCharacter(u))
                return -1;
            *o++ = char16_t(u);
            p += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (end - p < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3]))
                return -1;
            const char32_t u = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            if (u < 0x10000 || u > 0x10FFFF || QChar::isNonCharacter(u))
                return -1;
            *o++ = QChar::highSurrogate(u);
            *o++ = QChar::lowSurrogate(u);
            p += 4;
        } else {
            return -1;
        }
    }
    return o - out;
}

// The texts of one result, decoded into shared blocks (qtarrays::TextBlocks) instead of one
// allocation per cell: a large result then costs one allocation for thousands of cells instead
// of one each, and freeing it as few.
class TextCells
{
public:
    // Makes a text cell at *cell, raw storage or a default-constructed QVariant (which holds
    // nothing), from UTF-8 bytes; false, with nothing made, when they are not plain
    // well-formed UTF-8 or too long to share a block, which the caller then reads its own way.
    // The text is put in place: QVariant(const QString &) would count a reference up and the
    // temporary's destructor down again, twice an atomic operation per cell.
    bool put(QVariant *cell, const char *bytes, qsizetype length)
    {
        // Empty texts share Qt's own empty string; a long text gets its own storage rather
        // than keep a block alive alone.
        if (length == 0) {
            new (cell) QVariant(QString::fromUtf8(bytes, 0));
            return true;
        }
        if (length > kLongest)
            return false;
        // UTF-8 never takes fewer bytes than UTF-16 takes units: length + 1 units suffice.
        char16_t *start = m_blocks.room(length);
        const qsizetype n = decodeUtf8(bytes, length, start);
        if (n < 0)
            return false;
        // A null QString is copied without a count (it has no storage): the text then moves
        // into the variant's own QString.
        new (cell) QVariant(QString());
        *static_cast<QString *>(const_cast<void *>(cell->constData())) = m_blocks.take(start, n);
        return true;
    }

private:
    static constexpr qsizetype kLongest = 512;
    qtarrays::TextBlocks m_blocks;
};

// --- SQLite -------------------------------------------------------------------------------

// One cell into *cell, a default-constructed QVariant; returns the bytes of text or blob it
// holds beyond the cell itself. The column's value is read once (sqlite3_column_value) and
// taken apart without the connection's lock that each sqlite3_column_* call takes: the
// connection is used by this thread alone, as every Qt SQL connection is.
qsizetype sqliteCell(sqlite3_stmt *stmt, int col, QSql::NumericalPrecisionPolicy policy, TextCells &texts, QVariant *cell)
{
    sqlite3_value *value = sqlite3_column_value(stmt, col);
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        new (cell) QVariant(qint64(sqlite3_value_int64(value)));
        return 0;
    case SQLITE_FLOAT:
        switch (policy) {
        case QSql::LowPrecisionInt32: new (cell) QVariant(sqlite3_value_int(value)); return 0;
        case QSql::LowPrecisionInt64: new (cell) QVariant(qint64(sqlite3_value_int64(value))); return 0;
        default: new (cell) QVariant(sqlite3_value_double(value)); return 0;
        }
    case SQLITE_NULL:
        new (cell) QVariant(QMetaType::fromType<QString>());
        return 0;
    case SQLITE_BLOB: {
        const void *blob = sqlite3_value_blob(value);
        const int length = sqlite3_value_bytes(value);
        new (cell) QVariant(QByteArray(static_cast<const char *>(blob), length));
        return length;
    }
    default: {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
        const int length = sqlite3_value_bytes(value);
        if (!texts.put(cell, bytes, length)) {
            // Anything but plain well-formed UTF-8 (and long texts) as the driver reads every
            // text: SQLite's own conversion to UTF-16, so that the same stored bytes read the
            // same on every row and through either path. (The driver has converted the first
            // row so already, which hands the bytes above back in that reading.)
            const void *units = sqlite3_value_text16(value);
            new (cell) QVariant(QString(static_cast<const QChar *>(units), sqlite3_value_bytes16(value) / 2));
        }
        return qsizetype(length) * 2;
    }
    }
}

QSqlError outOfMemory()
{
    return QSqlError(QStringLiteral("内存不足"), QStringLiteral("内存不足，不能读完查询结果"), QSqlError::StatementError,
                     QStringLiteral("ENOMEM"));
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
    QVector<QVariant> *cells = &out->cells;
    QSqlError *error = &out->error;
    // The driver has stepped to the first row already and keeps it; next() hands it over
    // without stepping, and tells whether there is one (an empty result has been reset).
    if (!q.next()) {
        if (q.lastError().isValid()) {
            *error = q.lastError();
            return Outcome::Failed;
        }
        return Outcome::Read;
    }
    const QSql::NumericalPrecisionPolicy policy = q.numericalPrecisionPolicy();
    Budget *const budget = Budget::current();
    const qsizetype rowSize = qsizetype(columns) * qsizetype(sizeof(QVariant));
    int rc = SQLITE_ROW;
    try {
        TextCells texts;
        while (rc == SQLITE_ROW) {
            // Default-constructed cells hold nothing: each is made again in place.
            const qsizetype first = cells->size();
            cells->resize(first + columns);
            QVariant *cell = cells->data() + first;
            qsizetype held = 0;
            for (int c = 0; c < columns; ++c)
                held += sqliteCell(stmt, c, policy, texts, cell + c);
            ++out->count;
            if (budget && !budget->charge(1, rowSize + held)) {
                sqlite3_reset(stmt);
                *error = budget->error();
                return Outcome::Failed;
            }
            rc = sqlite3_step(stmt);
        }
    } catch (const std::bad_alloc &) {
        sqlite3_reset(stmt);
        *error = outOfMemory();
        return Outcome::Failed;
    }
    if (rc == SQLITE_DONE) {
        sqlite3_reset(stmt);
        return Outcome::Read;
    }
    // sqlite3_reset gives the specific code of a generic SQLITE_ERROR.
    const int code = rc == SQLITE_ERROR || rc == SQLITE_CONSTRAINT ? sqlite3_reset(stmt) : rc;
    sqlite3 *db = sqlite3_db_handle(stmt);
    *error = QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                       QString(reinterpret_cast<const QChar *>(sqlite3_errmsg16(db))), QSqlError::ConnectionError,
                       QString::number(code));
    if (code == rc)
        sqlite3_reset(stmt);
    return Outcome::Failed;
}

// --- PostgreSQL ---------------------------------------------------------------------------

// Type numbers of the built-in types the driver reads as something other than text.
enum : Oid {
    BoolOid = 16, ByteaOid = 17, Int8Oid = 20, Int2Oid = 21, RegProcOid = 24, Int4Oid = 23, XidOid = 28, CidOid = 29,
    Float4Oid = 700, Float8Oid = 701, AbsTimeOid = 702, RelTimeOid = 703, OidOid = 2278, DateOid = 1082,
    TimeOid = 1083, TimeTzOid = 1266, TimestampOid = 1114, TimestampTzOid = 1184, NumericOid = 1700,
};

// What the driver makes of a column of a type, as its record reports it.
QMetaType::Type pgType(Oid t)
{
    switch (t) {
    case BoolOid: return QMetaType::Bool;
    case Int8Oid: return QMetaType::LongLong;
    case Int2Oid:
    case Int4Oid:
    case OidOid:
    case RegProcOid:
    case XidOid:
    case CidOid: return QMetaType::Int;
    case NumericOid:
    case Float4Oid:
    case Float8Oid: return QMetaType::Double;
    case AbsTimeOid:
    case RelTimeOid:
    case DateOid: return QMetaType::QDate;
    case TimeOid:
    case TimeTzOid: return QMetaType::QTime;
    case TimestampOid:
    case TimestampTzOid: return QMetaType::QDateTime;
    case ByteaOid: return QMetaType::QByteArray;
    default: return QMetaType::QString;
    }
}

int digits(const char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// "yyyy-MM-dd" read without building a string; anything else through the driver's own parse.
QDate pgDate(const char *val, int length)
{
    if (length == 10 && val[4] == '-' && val[7] == '-') {
        const int y = digits(val, 4), m = digits(val + 5, 2), d = digits(val + 8, 2);
        if (y >= 0 && m >= 0 && d >= 0)
            return QDate(y, m, d);
    }
    return QDate::fromString(QString::fromLatin1(val, length), Qt::ISODate);
}

// A result of fewer cells is converted on one thread: below that, starting a thread costs about
// what it saves.
constexpr qsizetype kCellsPerThread = 65536;
constexpr int kMostThreads = 8;

struct PgColumn
{
    Oid oid;
    QMetaType::Type type;
    bool text; // read as text
};

// A cell of any type but text (and numeric text), as the driver reads it.
QVariant pgValue(const char *val, int length, const PgColumn &column, QSql::NumericalPrecisionPolicy policy)
{
    switch (column.type) {
    case QMetaType::Bool:
        return QVariant(val[0] == 't');
    case QMetaType::Int:
        return QVariant(int(std::strtol(val, nullptr, 10)));
    case QMetaType::LongLong: {
        const QByteArray digits = QByteArray::fromRawData(val, length);
        return val[0] == '-' ? QVariant(digits.toLongLong()) : QVariant(digits.toULongLong());
    }
    case QMetaType::Double: {
        bool ok = false;
        double d = QByteArray::fromRawData(val, length).toDouble(&ok);
        if (!ok) {
            if (qstricmp(val, "NaN") == 0)
                d = qQNaN();
            else if (qstricmp(val, "Infinity") == 0)
                d = qInf();
            else if (qstricmp(val, "-Infinity") == 0)
                d = -qInf();
            else
                return {};
        }
        if (column.oid == NumericOid && policy == QSql::LowPrecisionInt64)
            return QVariant(qlonglong(d));
        if (column.oid == NumericOid && policy == QSql::LowPrecisionInt32)
            return QVariant(int(d));
        return QVariant(d);
    }
    case QMetaType::QDate:
        return QVariant(pgDate(val, length));
    case QMetaType::QTime:
        return QVariant(QTime::fromString(QString::fromLatin1(val, length), Qt::ISODate));
    case QMetaType::QDateTime: {
        const QString s = QString::fromLatin1(val, length);
        const QStringView time = QStringView(s).mid(11);
        if (time.contains(u'-') || time.contains(u'+') || time.endsWith(u'Z'))
            return QVariant(QDateTime::fromString(s, Qt::ISODate));
        return QVariant(QDateTime::fromString(s + u'Z', Qt::ISODate));
    }
    case QMetaType::QByteArray: {
        size_t n = 0;
        unsigned char *data = PQunescapeBytea(reinterpret_cast<const unsigned char *>(val), &n);
        QByteArray ba(reinterpret_cast<const char *>(data), qsizetype(n));
        PQfreemem(data);
        return QVariant(ba);
    }
    default:
        return {};
    }
}

// A slice made to fail part way (tests only): -1 for none.
std::atomic<int> failingSlice{-1};

// One row's cells, made in the storage from *cell on (*cell is moved past each one made, so
// that a failure part way leaves it after the last cell made).
void readPostgresRow(PGresult *res, const QVector<PgColumn> &kinds, int r, QVariant *&cell,
                          QSql::NumericalPrecisionPolicy policy, TextCells &texts)
{
    const int columns = int(kinds.size());
    for (int c = 0; c < columns; ++c, ++cell) {
        const PgColumn &column = kinds.at(c);
        if (PQgetisnull(res, r, c)) {
            new (cell) QVariant(QMetaType(column.type));
            continue;
        }
        const char *value = PQgetvalue(res, r, c);
        const int length = PQgetlength(res, r, c);
        if (!column.text)
            new (cell) QVariant(pgValue(value, length, column, policy));
        else if (!texts.put(cell, value, length))
            new (cell) QVariant(QString::fromUtf8(value, length)); // as the driver reads a text
    }
}

// The cells of rows [from, to), made in the storage from *cell on. False, with none of them
// left made, when memory ran out part way: a slice on a thread of its own must not throw.
bool readPostgresRows(PGresult *res, const QVector<PgColumn> &kinds, int from, int to, QVariant *cell,
                      QSql::NumericalPrecisionPolicy policy, int slice) noexcept
{
    QVariant *const first = cell;
    try {
        TextCells texts;
        for (int r = from; r < to; ++r) {
            if (r == from + (to - from) / 2 && failingSlice.load(std::memory_order_relaxed) == slice)
                throw std::bad_alloc();
            readPostgresRow(res, kinds, r, cell, policy, texts);
        }
        return true;
    } catch (...) {
        std::destroy(first, cell);
        return false;
    }
}

// Runs work(k) for k in [0, parts): part 0 on this thread, the others each on a thread of its
// own (or here, when the system has no thread to give), and returns when all are done. The
// work must not throw.
template<class Work>
void inParallel(int parts, const Work &work)
{
    static_assert(noexcept(work(0)), "an exception on a thread of its own ends the program");
    std::vector<std::thread> threads;
    try {
        threads.reserve(size_t(parts - 1));
    } catch (...) {
    }
    for (int k = 1; k < parts; ++k) {
        try {
            threads.emplace_back([&work, k] { work(k); });
        } catch (...) {
            work(k);
        }
    }
    work(0);
    for (std::thread &t : threads)
        t.join();
}

// The columns of a result, into *out (when it has none yet) and *kinds.
void pgColumns(PGresult *res, QSql::NumericalPrecisionPolicy policy, QVector<PgColumn> *kinds, Rows *out)
{
    const int columns = PQnfields(res);
    kinds->resize(columns);
    const bool named = !out->columns.isEmpty();
    for (int c = 0; c < columns; ++c) {
        const Oid oid = PQftype(res, c);
        const QMetaType::Type type = pgType(oid);
        // Numeric columns come as their decimal text under the high-precision policy.
        (*kinds)[c] = {oid, type, type == QMetaType::QString || (oid == NumericOid && policy == QSql::HighPrecision)};
        if (!named) {
            out->columns << QString::fromUtf8(PQfname(res, c));
            out->types << QMetaType(type);
        }
    }
}

Outcome readPostgres(PGresult *res, Rows *out, QSql::NumericalPrecisionPolicy policy)
{
    if (PQresultStatus(res) != PGRES_TUPLES_OK)
        return Outcome::NotNative;
    // Names and types straight from the result: the driver's record() of a query that is not
    // forward-only asks the server for each column's table name.
    QVector<PgColumn> kinds;
    pgColumns(res, policy, &kinds, out);
    const int columns = int(kinds.size());
    const int n = PQntuples(res);
    const qsizetype total = qsizetype(n) * columns;
    if (total == 0) {
        out->count += n;
        return Outcome::Read;
    }
    if (Budget *budget = Budget::current()) {
        qsizetype held = total * qsizetype(sizeof(QVariant));
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < columns; ++c)
                held += 2 * qsizetype(PQgetlength(res, r, c));
        if (!budget->charge(n, held)) {
            out->error = budget->error();
            return Outcome::Failed;
        }
    }
    // The whole result is in memory already, and its rows are independent of one another: a
    // large one is converted in slices on several threads (the result is only read; each slice
    // has cells and text blocks of its own). Much of a large fill's time is the system handing
    // out fresh pages for the cells, which the threads then share as well. The cells are made
    // straight into the list's storage, which takes them over once every one exists.
    const qsizetype threads = qBound(1, QThread::idealThreadCount(), kMostThreads);
    const int parts = int(qBound(qsizetype(1), total / kCellsPerThread, threads));
    const auto slice = [n, parts](int k) { return int(qint64(n) * k / parts); };
    qtarrays::CellStorage storage(total);
    if (storage.isNull()) {
        out->error = outOfMemory();
        return Outcome::Failed;
    }
    QVariant *const cell = storage.data();
    std::atomic<bool> failed{false};
    std::vector<char> done(size_t(parts), 0);
    inParallel(parts, [&](int k) noexcept {
        if (readPostgresRows(res, kinds, slice(k), slice(k + 1), cell + qsizetype(slice(k)) * columns, policy, k))
            done[size_t(k)] = 1;
        else
            failed.store(true, std::memory_order_relaxed);
    });
    if (failed.load(std::memory_order_relaxed)) {
        for (int k = 0; k < parts; ++k)
            if (done[size_t(k)])
                std::destroy(cell + qsizetype(slice(k)) * columns, cell + qsizetype(slice(k + 1)) * columns);
        out->error = outOfMemory();
        return Outcome::Failed;
    }
    QVector<QVariant> read = storage.adopt();
    try {
        if (out->cells.isEmpty())
            out->cells = std::move(read);
        else
            out->cells.append(std::move(read));
    } catch (const std::bad_alloc &) {
        out->error = outOfMemory();
        return Outcome::Failed;
    }
    out->count += n;
    return Outcome::Read;
}

QSqlError pgError(PGconn *con, PGresult *res);

// Runs a query whose result may be larger than this read may hold (a Budget is set): its rows
// come one at a time (libpq's single-row mode), each converted and charged as it arrives, so
// that a result over the budget is stopped at the budget instead of first being held whole.
Outcome queryRowByRow(PGconn *con, const QByteArray &text, const QVector<const char *> &values, Rows *out,
                      QSql::NumericalPrecisionPolicy policy, Budget *budget)
{
    const int sent = values.isEmpty() ? PQsendQuery(con, text.constData())
                                      : PQsendQueryParams(con, text.constData(), int(values.size()), nullptr,
                                                          values.constData(), nullptr, nullptr, 0);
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
    QVector<PgColumn> kinds;
    std::optional<TextCells> texts;
    // Every result is taken, even after a stop: the connection is free only after the last.
    while (PGresult *res = PQgetResult(con)) {
        const ExecStatusType status = PQresultStatus(res);
        if (stopped) {
            // The rest of a stopped result, and the server's note that it was cancelled.
        } else if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
            try {
                if (kinds.isEmpty())
                    pgColumns(res, policy, &kinds, out);
                if (!texts)
                    texts.emplace();
                const int columns = int(kinds.size());
                for (int r = 0; r < PQntuples(res); ++r) {
                    qsizetype held = qsizetype(columns) * qsizetype(sizeof(QVariant));
                    for (int c = 0; c < columns; ++c)
                        held += 2 * qsizetype(PQgetlength(res, r, c));
                    if (!budget->charge(1, held)) {
                        out->error = budget->error();
                        outcome = Outcome::Failed;
                        stopped = true;
                        stop();
                        break;
                    }
                    // Default-constructed cells hold nothing: each is made again in place.
                    const qsizetype first = out->cells.size();
                    out->cells.resize(first + columns);
                    QVariant *cell = out->cells.data() + first;
                    readPostgresRow(res, kinds, r, cell, policy, *texts);
                    ++out->count;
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

Outcome query(const QSqlDatabase &db, const QString &sql, const QVariantList &params, Rows *out)
{
    if (!enabled.load(std::memory_order_relaxed) || !db.driver() || db.driver()->dbmsType() != QSqlDriver::PostgreSQL)
        return Outcome::NotNative;
    PGconn *con = handleOf<PGconn *>(db.driver()->handle(), {"pg_conn*", "PGconn*"});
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
    if (Budget *budget = Budget::current())
        return queryRowByRow(con, text, pointers, out, db.numericalPrecisionPolicy(), budget);
    // No values: the simple protocol, as the driver runs such a text.
    PGresult *res = params.isEmpty() ? PQexec(con, text.constData())
                                     : PQexecParams(con, text.constData(), int(params.size()), nullptr,
                                                    pointers.constData(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(res);
    Outcome outcome = Outcome::Read;
    if (status == PGRES_TUPLES_OK) {
        outcome = readPostgres(res, out, db.numericalPrecisionPolicy());
    } else if (status != PGRES_COMMAND_OK) {
        out->error = pgError(con, res);
        outcome = Outcome::Failed;
    }
    PQclear(res);
    return outcome;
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

void failSliceForTest(int slice)
{
    failingSlice.store(slice, std::memory_order_relaxed);
}

void setEnabled(bool on)
{
    enabled.store(on, std::memory_order_relaxed);
}

bool isEnabled()
{
    return enabled.load(std::memory_order_relaxed);
}

} // namespace nativefetch
