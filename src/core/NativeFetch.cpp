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
#include <QTime>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <initializer_list>
#include <cstring>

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
// shared string. A large result then costs one allocation for hundreds of cells instead of
// one each, and freeing it as few.
class TextBlocks
{
public:
    QString text(const char *bytes, qsizetype length)
    {
        // Empty texts share Qt's own empty string; a long text gets its own storage rather
        // than keep a block alive alone; a text that is not plain well-formed UTF-8 is left to
        // Qt's decoder.
        if (length == 0 || length > kLongest)
            return QString::fromUtf8(bytes, length);
        // UTF-8 never takes fewer bytes than UTF-16 takes units: length + 1 units suffice.
        if (m_free < length + 1)
            newBlock();
        char16_t *start = m_next;
        const qsizetype n = decodeUtf8(bytes, length, start);
        if (n < 0)
            return QString::fromUtf8(bytes, length);
        start[n] = u'\0';
        m_next += n + 1;
        m_free -= n + 1;
        QTypedArrayData<char16_t> *header = m_block.data_ptr().d_ptr();
        header->ref();
        return QString(QString::DataPointer(header, start, n));
    }

private:
    static constexpr qsizetype kBlock = 8192;
    static constexpr qsizetype kLongest = 512;

    void newBlock()
    {
        m_block = QString(kBlock, Qt::Uninitialized);
        m_next = m_block.data_ptr().data();
        m_free = kBlock;
    }

    QString m_block; // holds the current block; the texts in it hold it after that
    char16_t *m_next = nullptr;
    qsizetype m_free = 0;
};

// A text equal to one of the last few texts of its column is not decoded again: the new cell
// shares that QString. Lists repeat names and codes down their columns (a sorted name, a code
// that alternates between two values), so a large result holds far fewer strings. A column
// whose texts do not repeat (a key, a name per row) stops looking after a while: comparing
// every cell with the last few would cost more than decoding it.
class TextColumns
{
public:
    explicit TextColumns(int columns) : m_seen(columns) {}

    QVariant text(int col, const char *bytes, int length)
    {
        Seen &seen = m_seen[col];
        if (!seen.looking)
            return QVariant(m_blocks.text(bytes, length));
        for (int i = 0; i < seen.count; ++i) {
            const Entry &e = seen.entries[i];
            if (e.bytes.size() == length && std::memcmp(e.bytes.constData(), bytes, size_t(length)) == 0) {
                ++seen.hits;
                return QVariant(e.text);
            }
        }
        if (++seen.misses == kTrial) {
            seen.looking = seen.hits * 4 >= kTrial;
            if (!seen.looking) {
                seen = Seen();
                seen.looking = false;
                return QVariant(m_blocks.text(bytes, length));
            }
            seen.hits = seen.misses = 0;
        }
        QString s = m_blocks.text(bytes, length);
        // The oldest entry gives way.
        Entry &e = seen.entries[seen.next];
        seen.next = (seen.next + 1) % kKept;
        seen.count = qMin(seen.count + 1, kKept);
        e.bytes.resize(length);
        if (length > 0)
            std::memcpy(e.bytes.data(), bytes, size_t(length));
        e.text = s;
        return QVariant(std::move(s));
    }

private:
    static constexpr int kKept = 4;
    // Cells not found among the last few, after which a column that found too few stops
    // looking.
    static constexpr int kTrial = 256;
    struct Entry
    {
        QByteArray bytes;
        QString text;
    };
    struct Seen
    {
        Entry entries[kKept];
        int count = 0;
        int next = 0;
        int hits = 0;
        int misses = 0;
        bool looking = true;
    };
    QVector<Seen> m_seen;
    TextBlocks m_blocks;
};

// --- SQLite -------------------------------------------------------------------------------

QVariant sqliteCell(sqlite3_stmt *stmt, int col, QSql::NumericalPrecisionPolicy policy, TextColumns &texts)
{
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, col)));
    case SQLITE_FLOAT:
        switch (policy) {
        case QSql::LowPrecisionInt32: return QVariant(sqlite3_column_int(stmt, col));
        case QSql::LowPrecisionInt64: return QVariant(qint64(sqlite3_column_int64(stmt, col)));
        default: return QVariant(sqlite3_column_double(stmt, col));
        }
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB: {
        const void *blob = sqlite3_column_blob(stmt, col);
        return QVariant(QByteArray(static_cast<const char *>(blob), sqlite3_column_bytes(stmt, col)));
    }
    default: {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
        return texts.text(col, bytes, sqlite3_column_bytes(stmt, col));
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
    TextColumns texts(columns);
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW) {
        const qsizetype first = cells->size();
        cells->resize(first + columns);
        QVariant *cell = cells->data() + first;
        for (int c = 0; c < columns; ++c)
            cell[c] = sqliteCell(stmt, c, policy, texts);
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

struct PgColumn
{
    Oid oid;
    QMetaType::Type type;
};

QVariant pgCell(PGresult *res, int row, int col, const PgColumn &column, QSql::NumericalPrecisionPolicy policy,
                TextColumns &texts)
{
    if (PQgetisnull(res, row, col)) {
        return QVariant(QMetaType(column.type));
    }
    const char *val = PQgetvalue(res, row, col);
    const int length = PQgetlength(res, row, col);
    switch (column.type) {
    case QMetaType::QString:
        return texts.text(col, val, length);
    case QMetaType::Bool:
        return QVariant(val[0] == 't');
    case QMetaType::Int:
        return QVariant(int(std::strtol(val, nullptr, 10)));
    case QMetaType::LongLong: {
        const QByteArray digits = QByteArray::fromRawData(val, length);
        return val[0] == '-' ? QVariant(digits.toLongLong()) : QVariant(digits.toULongLong());
    }
    case QMetaType::Double: {
        if (column.oid == NumericOid && policy == QSql::HighPrecision)
            return texts.text(col, val, length);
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
        kinds[c] = {oid, pgType(oid)};
        out->columns << QString::fromUtf8(PQfname(res, c));
        out->types << QMetaType(kinds.at(c).type);
    }
    // Numeric columns come as their decimal text under the high-precision policy.
    const int n = PQntuples(res);
    QVector<QVariant> *cells = &out->cells;
    const qsizetype first = cells->size();
    cells->resize(first + qsizetype(n) * columns);
    QVariant *cell = cells->data() + first;
    TextColumns texts(columns);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < columns; ++c)
            *cell++ = pgCell(res, r, c, kinds.at(c), policy, texts);
    out->count += n;
    return Outcome::Read;
}

// "?" placeholders as $1, $2, ... outside quoted texts and names, as the driver numbers them;
// the count of placeholders goes to *count.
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
