#include "core/CellStore.h"
#include "core/Heap.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <libpq-fe.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Chunks up to this size come from malloc; larger ones are mapped on 2 MiB boundaries and
// offered to the kernel's transparent huge pages, so that a large result's fresh memory is
// faulted in 2 MiB at a time instead of 4 KiB at a time.
constexpr size_t kFirstChunk = 2048;
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kLargestChunk = size_t(32) << 20;
// A result that has filled this much is a large one: its next chunk is a huge page at once
// rather than the doubling steps of 512 KiB and 1 MiB, each faulted in 4 KiB at a time.
constexpr size_t kLargeResult = size_t(256) << 10;

std::atomic<int> failingChunk{-1};

// A chunk of `size` bytes (a multiple of kHugePage) mapped on a kHugePage boundary; nullptr
// when the system has none to give.
char *mapHuge(size_t size)
{
    void *p = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start)
        munmap(p, aligned - start);
    const size_t tail = start + size + kHugePage - (aligned + size);
    if (tail > 0)
        munmap(reinterpret_cast<void *>(aligned + size), tail);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void *>(aligned), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<char *>(aligned);
}

// Type numbers of the built-in types the PostgreSQL driver reads as something other than text.
enum : quint32 {
    BoolOid = 16, ByteaOid = 17, Int8Oid = 20, Int2Oid = 21, RegProcOid = 24, Int4Oid = 23, XidOid = 28, CidOid = 29,
    Float4Oid = 700, Float8Oid = 701, AbsTimeOid = 702, RelTimeOid = 703, OidOid = 2278, DateOid = 1082,
    TimeOid = 1083, TimeTzOid = 1266, TimestampOid = 1114, TimestampTzOid = 1184, NumericOid = 1700,
};

QMetaType::Type pgType(quint32 t)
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
QDate pgDate(const char *val, qsizetype length)
{
    if (length == 10 && val[4] == '-' && val[7] == '-') {
        const int y = digits(val, 4), m = digits(val + 5, 2), d = digits(val + 8, 2);
        if (y >= 0 && m >= 0 && d >= 0)
            return QDate(y, m, d);
    }
    return QDate::fromString(QString::fromLatin1(val, length), Qt::ISODate);
}

// A fixed-size value kept unaligned in a row's bytes.
template <typename T> T rawValue(const unsigned char *at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

} // namespace

CellStore::CellStore(int columns) : m_columns(columns) {}

CellStore::~CellStore()
{
    std::size_t held = 0;
    for (const Chunk &c : m_chunks) {
        held += c.size;
        if (c.mapped)
            munmap(c.data, c.size);
        else
            std::free(c.data);
    }
    heapReleased(held);
}

std::shared_ptr<const CellStore> CellStore::empty()
{
    static const std::shared_ptr<const CellStore> none = std::make_shared<const CellStore>(0);
    return none;
}

std::shared_ptr<const CellStore> CellStore::fromRows(int columns, QVector<QVector<QVariant>> rows)
{
    auto store = std::make_shared<CellStore>(columns);
    store->m_rows.reserve(size_t(rows.size()));
    store->m_variants.reserve(rows.size() * columns);
    for (QVector<QVariant> &row : rows) {
        store->beginRow();
        for (int c = 0; c < columns; ++c)
            store->addVariant(c < row.size() ? std::move(row[c]) : QVariant());
        store->endRow();
    }
    return store;
}

void CellStore::failChunkForTest(int n)
{
    failingChunk.store(n, std::memory_order_relaxed);
}

void CellStore::RowIndex::addBlock()
{
    const size_t k = m_blocks.size();
    const size_t entries = k < size_t(kSmallBlocks) ? kFirstBlock << k : kLargeBlock;
    m_blocks.reserve(k + 1); // before the block, so that nothing leaks when this throws
    Block block{nullptr, false};
    if (k >= size_t(kSmallBlocks)) {
        block.data = reinterpret_cast<const char **>(mapHuge(kHugePage));
        block.mapped = block.data != nullptr;
    }
    if (!block.data) {
        block.data = static_cast<const char **>(std::malloc(entries * sizeof(const char *)));
        if (!block.data)
            throw std::bad_alloc();
    }
    m_blocks.push_back(block);
    m_capacity += entries;
}

void CellStore::RowIndex::release()
{
    for (const Block &block : m_blocks) {
        if (block.mapped)
            munmap(block.data, kHugePage);
        else
            std::free(block.data);
    }
    m_blocks.clear();
    m_size = 0;
    m_capacity = 0;
}

void CellStore::newChunk(size_t need)
{
    if (failingChunk.load(std::memory_order_relaxed) >= 0 && failingChunk.fetch_sub(1) == 0)
        throw std::bad_alloc();
    // The row begun so far moves along: a row is one run.
    const size_t partial = m_rowStart ? size_t(m_next - m_rowStart) : 0;
    need += partial;
    // Each chunk as large as all before it: few chunks, and at most half the memory unused.
    size_t size = std::max(kFirstChunk, std::min(m_allocated, kLargestChunk));
    if (m_allocated >= kLargeResult)
        size = std::max(size, kHugePage);
    while (size < need)
        size *= 2;
    Chunk chunk{nullptr, size, false};
    if (size >= kHugePage) {
        chunk.size = (size + kHugePage - 1) & ~(kHugePage - 1);
        chunk.data = mapHuge(chunk.size);
        chunk.mapped = chunk.data != nullptr;
    }
    if (!chunk.data) {
        chunk.data = static_cast<char *>(std::malloc(size));
        chunk.size = size;
        if (!chunk.data)
            throw std::bad_alloc();
    }
    try {
        m_chunks.push_back(chunk);
    } catch (...) {
        if (chunk.mapped)
            munmap(chunk.data, chunk.size);
        else
            std::free(chunk.data);
        throw;
    }
    m_allocated += chunk.size;
    if (partial)
        std::memcpy(chunk.data, m_rowStart, partial);
    m_rowStart = chunk.data;
    m_next = chunk.data + partial;
    m_end = chunk.data + chunk.size;
}

inline char *CellStore::room(size_t n)
{
    if (size_t(m_end - m_next) < n)
        newChunk(n);
    char *at = m_next;
    m_next += n;
    return at;
}

void CellStore::beginRow()
{
    m_rowStart = m_next;
}

qsizetype CellStore::endRow()
{
    m_rows.push_back(m_rowStart);
    const qsizetype held = qsizetype(m_next - m_rowStart) + qsizetype(sizeof(const char *));
    m_rowStart = nullptr;
    return held;
}

void CellStore::addNull()
{
    *room(1) = char(Null);
}

inline void CellStore::addFixed(Tag tag, const void *bytes, size_t length)
{
    char *at = room(1 + length);
    at[0] = char(tag);
    std::memcpy(at + 1, bytes, length);
}

void CellStore::addInt64(qint64 v)
{
    addFixed(Int64, &v, sizeof v);
}

void CellStore::addInt32(int v)
{
    addFixed(Int32, &v, sizeof v);
}

void CellStore::addDouble(double v)
{
    addFixed(Double, &v, sizeof v);
}

void CellStore::addBytes(Tag tag, const void *bytes, size_t length)
{
    if (length < 31) {
        char *at = room(1 + length);
        at[0] = char(tag | (length << 3));
        // An empty value may come with no bytes at all (SQLite gives a null pointer for an empty
        // blob), and memcpy must not be handed one even for a length of 0.
        if (length)
            std::memcpy(at + 1, bytes, length);
        return;
    }
    if (length > 0xFFFFFFFFu)
        throw std::bad_alloc();
    const quint32 n = quint32(length);
    char *at = room(5 + length);
    at[0] = char(tag | (31 << 3));
    std::memcpy(at + 1, &n, 4);
    std::memcpy(at + 5, bytes, length);
}


void CellStore::addBlob(const char *bytes, qsizetype length)
{
    addBytes(Blob, bytes, size_t(length));
}

void CellStore::addVariant(QVariant v)
{
    const quint32 index = quint32(m_variants.size());
    m_variants.append(std::move(v));
    addFixed(Variant, &index, sizeof index);
}

void CellStore::setPostgresColumns(const QVector<quint32> &oids, QSql::NumericalPrecisionPolicy policy)
{
    m_policy = policy;
    m_pg.resize(oids.size());
    for (int c = 0; c < oids.size(); ++c) {
        const QMetaType::Type type = pgType(oids.at(c));
        // Numeric columns come as their decimal text under the high-precision policy.
        m_pg[c] = {oids.at(c), type, type == QMetaType::QString || (oids.at(c) == NumericOid && policy == QSql::HighPrecision)};
    }
}

QMetaType CellStore::postgresType(quint32 oid)
{
    return QMetaType(pgType(oid));
}

qint64 CellStore::bytesHeld() const
{
    qint64 held = qint64(m_rows.capacity() * sizeof(const char *)) + qint64(m_variants.capacity()) * qint64(sizeof(QVariant));
    for (const Chunk &c : m_chunks) {
        // The unwritten end of the last mapped chunk is never touched, so never given memory.
        if (c.mapped && &c == &m_chunks.back())
            held += qint64((size_t(m_next - c.data) + kHugePage - 1) & ~(kHugePage - 1));
        else
            held += qint64(c.size);
    }
    return held;
}

namespace {
// The length of a text or blob cell and where its bytes start.
inline const unsigned char *bytesOf(const unsigned char *cell, size_t *length)
{
    const size_t n = cell[0] >> 3;
    if (n < 31) {
        *length = n;
        return cell + 1;
    }
    *length = rawValue<quint32>(cell + 1);
    return cell + 5;
}
// Whether bytes are well-formed UTF-8 that Qt's decoder reads as any decoder would: false at a
// broken or overlong sequence, a surrogate, a noncharacter or a leading byte-order mark, which
// SQLite reads otherwise. Most texts are plain ASCII (codes, numbers, dates, telephones): those
// are told by one pass over eight bytes at a time.
bool plainUtf8(const char *bytes, qsizetype length)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const auto *end = p + length;
    quint64 high = 0;
    const unsigned char *q = p;
    for (; end - q >= 8; q += 8)
        high |= rawValue<quint64>(q);
    for (; q < end; ++q)
        high |= *q;
    if (!(high & 0x8080808080808080ULL))
        return true;
    if (length >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return false;
    auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
        } else if (c >= 0xE0 && c <= 0xEF) { // the Chinese characters, first
            if (end - p < 3 || !continuation(p[1]) || !continuation(p[2]))
                return false;
            const char32_t u = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            if (u < 0x800 || QChar::isSurrogate(u) || QChar::isNonCharacter(u))
                return false;
            p += 3;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (end - p < 2 || !continuation(p[1]))
                return false;
            p += 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (end - p < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3]))
                return false;
            const char32_t u = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            if (u < 0x10000 || u > 0x10FFFF || QChar::isNonCharacter(u))
                return false;
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

// Text bytes as SQLite reads them into UTF-16 (what the driver asks SQLite for): a leading byte
// from 0xC0 on takes every continuation byte after it, however many, and a result below 0x80, a
// surrogate or one ending in FFFE or FFFF becomes U+FFFD; any other byte stands for the
// character of its own number. A result beyond U+FFFF is written as a pair, cut to 20 bits.
QString sqliteUtf16(const unsigned char *p, size_t n)
{
    // The bits a leading byte gives: five, four, three, two, one, none.
    static constexpr unsigned char kLeadMask[64] = {
        0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f,
        0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f,
        0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f,
        0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x03, 0x03, 0x03, 0x03, 0x01, 0x01, 0x00, 0x00};
    QString out;
    out.reserve(qsizetype(n));
    const unsigned char *const end = p + n;
    while (p < end) {
        quint32 c = *p++;
        if (c >= 0xC0) {
            c &= kLeadMask[c - 0xC0];
            while (p < end && (*p & 0xC0) == 0x80)
                c = (c << 6) + (0x3F & *p++);
            if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE)
                c = 0xFFFD;
        }
        if (c <= 0xFFFF) {
            out.append(QChar(char16_t(c)));
        } else {
            const quint32 high = (quint32(0xD8 + (((c - 0x10000) >> 18) & 0x03)) << 8)
                | ((((c >> 10) & 0x3F) + (((c - 0x10000) >> 10) & 0xC0)) & 0xFF);
            const quint32 low = (quint32(0xDC + ((c >> 8) & 0x03)) << 8) | (c & 0xFF);
            out.append(QChar(char16_t(high)));
            out.append(QChar(char16_t(low)));
        }
    }
    return out;
}
} // namespace

const unsigned char *CellStore::cellAt(int row, int col) const
{
    if (row < 0 || size_t(row) >= m_rows.size() || col < 0 || col >= m_columns)
        return nullptr;
    const auto *p = reinterpret_cast<const unsigned char *>(m_rows[size_t(row)]);
    for (int c = 0; c < col; ++c) {
        switch (p[0] & 7) {
        case Null: p += 1; break;
        case Int64:
        case Double: p += 9; break;
        case Int32:
        case Variant: p += 5; break;
        default: {
            size_t n;
            p = bytesOf(p, &n) + n;
        }
        }
    }
    return p;
}

QVariant CellStore::value(int row, int col) const
{
    const unsigned char *cell = cellAt(row, col);
    return cell ? decode(cell, col) : QVariant();
}

bool CellStore::asciiText(int row, int col, QByteArrayView *text) const
{
    const unsigned char *cell = cellAt(row, col);
    if (!cell || (cell[0] & 7) != Text || (!m_pg.isEmpty() && !m_pg.at(col).text))
        return false;
    size_t n;
    const unsigned char *bytes = bytesOf(cell, &n);
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] >= 0x80)
            return false;
    *text = QByteArrayView(reinterpret_cast<const char *>(bytes), qsizetype(n));
    return true;
}

QVariant CellStore::decode(const unsigned char *cell, int col) const
{
    switch (cell[0] & 7) {
    case Null:
        // The PostgreSQL driver gives a Null of the column's type, the SQLite driver a null text.
        return m_pg.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(QMetaType(m_pg.at(col).type));
    case Int64: return QVariant(rawValue<qint64>(cell + 1));
    case Int32: return QVariant(rawValue<int>(cell + 1));
    case Double: return QVariant(rawValue<double>(cell + 1));
    case Variant: return m_variants.at(rawValue<quint32>(cell + 1));
    case Text: {
        size_t n;
        const auto *bytes = reinterpret_cast<const char *>(bytesOf(cell, &n));
        if (!m_pg.isEmpty() && !m_pg.at(col).text)
            return postgresValue(bytes, qsizetype(n), m_pg.at(col));
        if (m_sqliteTexts && !plainUtf8(bytes, qsizetype(n)))
            return QVariant(sqliteUtf16(reinterpret_cast<const unsigned char *>(bytes), n));
        return QVariant(QString::fromUtf8(bytes, qsizetype(n)));
    }
    case Blob: {
        size_t n;
        const auto *bytes = reinterpret_cast<const char *>(bytesOf(cell, &n));
        return QVariant(QByteArray(bytes, qsizetype(n)));
    }
    }
    return {};
}

// A cell of any type but text (and numeric text), as the driver reads it.
QVariant CellStore::postgresValue(const char *cell, qsizetype length, const PgColumn &column) const
{
    // The conversions below read up to a terminating zero, which the store does not keep.
    char small[64];
    QByteArray large;
    const char *val = small;
    if (length < qsizetype(sizeof small)) {
        std::memcpy(small, cell, size_t(length));
        small[length] = 0;
    } else {
        large = QByteArray(cell, length);
        val = large.constData();
    }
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
        if (column.oid == NumericOid && m_policy == QSql::LowPrecisionInt64)
            return QVariant(qlonglong(d));
        if (column.oid == NumericOid && m_policy == QSql::LowPrecisionInt32)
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
