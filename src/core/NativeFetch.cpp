#include "core/NativeFetch.h"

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

// The texts of one result, decoded into shared blocks instead of one allocation per cell.
// Each QString made here points into the current block and holds a reference on it (a block is
// a QString's own storage, so Qt frees it with the last text that uses it). A text is
// null-terminated like any QString's, and a change to one copies it out first, as for any
// shared string. A large result then costs one allocation for thousands of cells instead of
// one each, and freeing it as few.
//
// The references are paid for a whole block at once: as many as the block can hold texts
// (each takes at least two units) when it starts, the unused ones given back when it is full.
// Every text thus sees its block shared from the moment it exists, and a large fill makes one
// atomic count per block instead of one per cell.
class TextBlocks
{
    static_assert(std::is_same_v<QString::DataPointer, QArrayDataPointer<char16_t>>,
                  "a text is made from a block's header and a place in it");

public:
    TextBlocks() = default;
    TextBlocks(const TextBlocks &) = delete;
    TextBlocks &operator=(const TextBlocks &) = delete;
    ~TextBlocks() { settle(); }

    // Makes a text cell at *cell, raw storage or a default-constructed QVariant (which holds
    // nothing). The text is put in place: QVariant(const QString &) would count a reference
    // up and the temporary's destructor down again, twice an atomic operation per cell.
    void put(QVariant *cell, const char *bytes, qsizetype length)
    {
        QString *text = textCell(cell);
        // Empty texts share Qt's own empty string; a long text gets its own storage rather
        // than keep a block alive alone; a text that is not plain well-formed UTF-8 is left to
        // Qt's decoder.
        if (length == 0 || length > kLongest) {
            *text = QString::fromUtf8(bytes, length);
            return;
        }
        // UTF-8 never takes fewer bytes than UTF-16 takes units: length + 1 units suffice.
        if (m_free < length + 1)
            newBlock();
        char16_t *start = m_next;
        const qsizetype n = decodeUtf8(bytes, length, start);
        if (n < 0) {
            *text = QString::fromUtf8(bytes, length);
            return;
        }
        start[n] = u'\0';
        m_next += n + 1;
        m_free -= n + 1;
        ++m_used;
        *text = QString(QString::DataPointer(m_header, start, n));
    }

private:
    static constexpr qsizetype kBlock = 8192;
    static constexpr qsizetype kLongest = 512;
    static constexpr int kPrepaid = int(kBlock / 2);

    static QString *textCell(QVariant *cell)
    {
        // A null QString is copied without a count (it has no storage): the text then moves
        // into the variant's own QString.
        new (cell) QVariant(QString());
        return static_cast<QString *>(const_cast<void *>(cell->constData()));
    }

    void newBlock()
    {
        settle();
        m_block = QString(kBlock, Qt::Uninitialized);
        m_header = m_block.data_ptr().d_ptr();
        m_header->ref_.fetchAndAddRelaxed(kPrepaid);
        m_next = m_block.data_ptr().data();
        m_free = kBlock;
        m_used = 0;
    }

    // Gives back the references the current block's texts did not take (the block keeps its
    // own, so the count cannot reach zero here).
    void settle()
    {
        if (m_header)
            m_header->ref_.fetchAndSubOrdered(kPrepaid - m_used);
        m_header = nullptr;
    }

    QString m_block; // holds the current block; the texts in it hold it after that
    QTypedArrayData<char16_t> *m_header = nullptr;
    char16_t *m_next = nullptr;
    qsizetype m_free = 0;
    int m_used = 0;
};

// --- SQLite -------------------------------------------------------------------------------

// One cell into *cell, a default-constructed QVariant. The column's value is read once
// (sqlite3_column_value) and taken apart without the connection's lock that each
// sqlite3_column_* call takes: the connection is used by this thread alone, as every Qt SQL
// connection is.
void sqliteCell(sqlite3_stmt *stmt, int col, QSql::NumericalPrecisionPolicy policy, TextBlocks &texts, QVariant *cell)
{
    sqlite3_value *value = sqlite3_column_value(stmt, col);
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        new (cell) QVariant(qint64(sqlite3_value_int64(value)));
        return;
    case SQLITE_FLOAT:
        switch (policy) {
        case QSql::LowPrecisionInt32: new (cell) QVariant(sqlite3_value_int(value)); return;
        case QSql::LowPrecisionInt64: new (cell) QVariant(qint64(sqlite3_value_int64(value))); return;
        default: new (cell) QVariant(sqlite3_value_double(value)); return;
        }
    case SQLITE_NULL:
        new (cell) QVariant(QMetaType::fromType<QString>());
        return;
    case SQLITE_BLOB: {
        const void *blob = sqlite3_value_blob(value);
        new (cell) QVariant(QByteArray(static_cast<const char *>(blob), sqlite3_value_bytes(value)));
        return;
    }
    default: {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
        texts.put(cell, bytes, sqlite3_value_bytes(value));
        return;
    }
    }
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
    TextBlocks texts;
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW) {
        // Default-constructed cells hold nothing: each is made again in place.
        const qsizetype first = cells->size();
        cells->resize(first + columns);
        QVariant *cell = cells->data() + first;
        for (int c = 0; c < columns; ++c)
            sqliteCell(stmt, c, policy, texts, cell + c);
        ++out->count;
        rc = sqlite3_step(stmt);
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

// The cells of rows [from, to), made in the storage from *cell on.
void readPostgresRows(PGresult *res, const QVector<PgColumn> &kinds, int from, int to, QVariant *cell,
                      QSql::NumericalPrecisionPolicy policy)
{
    const int columns = int(kinds.size());
    TextBlocks texts;
    for (int r = from; r < to; ++r) {
        for (int c = 0; c < columns; ++c, ++cell) {
            const PgColumn &column = kinds.at(c);
            if (PQgetisnull(res, r, c))
                new (cell) QVariant(QMetaType(column.type));
            else if (column.text)
                texts.put(cell, PQgetvalue(res, r, c), PQgetlength(res, r, c));
            else
                new (cell) QVariant(pgValue(PQgetvalue(res, r, c), PQgetlength(res, r, c), column, policy));
        }
    }
}

// Runs work(k) for k in [0, parts): part 0 on this thread, the others each on a thread of its
// own (or here, when the system has no thread to give), and returns when all are done.
template<class Work>
void inParallel(int parts, const Work &work)
{
    std::vector<std::thread> threads;
    threads.reserve(size_t(parts - 1));
    for (int k = 1; k < parts; ++k) {
        try {
            threads.emplace_back([&work, k] { work(k); });
        } catch (const std::system_error &) {
            work(k);
        }
    }
    work(0);
    for (std::thread &t : threads)
        t.join();
}

Outcome readPostgres(PGresult *res, Rows *out, QSql::NumericalPrecisionPolicy policy)
{
    if (PQresultStatus(res) != PGRES_TUPLES_OK)
        return Outcome::NotNative;
    // Names and types straight from the result: the driver's record() of a query that is not
    // forward-only asks the server for each column's table name.
    const int columns = PQnfields(res);
    QVector<PgColumn> kinds(columns);
    for (int c = 0; c < columns; ++c) {
        const Oid oid = PQftype(res, c);
        const QMetaType::Type type = pgType(oid);
        // Numeric columns come as their decimal text under the high-precision policy.
        kinds[c] = {oid, type, type == QMetaType::QString || (oid == NumericOid && policy == QSql::HighPrecision)};
        out->columns << QString::fromUtf8(PQfname(res, c));
        out->types << QMetaType(kinds.at(c).type);
    }
    const int n = PQntuples(res);
    const qsizetype total = qsizetype(n) * columns;
    if (total == 0) {
        out->count += n;
        return Outcome::Read;
    }
    // The whole result is in memory already, and its rows are independent of one another: a
    // large one is converted in slices on several threads (the result is only read; each slice
    // has cells and text blocks of its own). Much of a large fill's time is the system handing
    // out fresh pages for the cells, which the threads then share as well. The cells are made
    // straight into the list's storage, which takes them over once every one exists.
    const qsizetype threads = qBound(1, QThread::idealThreadCount(), kMostThreads);
    const int parts = int(qBound(qsizetype(1), total / kCellsPerThread, threads));
    const auto slice = [n, parts](int k) { return int(qint64(n) * k / parts); };
    QArrayDataPointer<QVariant> storage(QTypedArrayData<QVariant>::allocate(total));
    QVariant *const cell = storage.data();
    inParallel(parts, [&](int k) {
        readPostgresRows(res, kinds, slice(k), slice(k + 1), cell + qsizetype(slice(k)) * columns, policy);
    });
    storage.size = total;
    QVector<QVariant> read(std::move(storage));
    if (out->cells.isEmpty())
        out->cells = std::move(read);
    else
        out->cells.append(std::move(read));
    out->count += n;
    return Outcome::Read;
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

void setEnabled(bool on)
{
    enabled.store(on, std::memory_order_relaxed);
}

bool isEnabled()
{
    return enabled.load(std::memory_order_relaxed);
}

} // namespace nativefetch
