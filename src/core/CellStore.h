#pragma once
// The cells of a fully read result, kept as the bytes the engine gave for them and decoded into
// a QVariant only when one is read. A QVariant per cell costs 32 bytes of fresh memory, plus an
// allocation per text, before anything is shown; most cells of a large list are never shown.
// Here each row is one run of cells in a few large chunks of memory:
//   a tag byte (its low 3 bits the kind of cell; for a text or blob the high 5 bits its length,
//   31 meaning a 4-byte length follows), then the cell's bytes: 8 for an integer or float
//   (4 for a narrow integer), the text's or blob's bytes, a 4-byte index for a cell kept as a
//   QVariant beside the run (values read through a Qt driver, rows made by hand).
// A PostgreSQL result is kept as its text cells and decoded by the column's type, exactly as
// the driver would convert it. A SQLite result keeps each text's bytes as SQLite holds them,
// checked only when the cell is read: bytes that are not plain UTF-8 are read as SQLite itself
// reads them into UTF-16, as the driver does.
#include <QByteArrayView>
#include <QMetaType>
#include <QVariant>
#include <QVector>
#include <QtSql/qtsqlglobal.h>

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

class CellStore
{
public:
    explicit CellStore(int columns);
    ~CellStore();
    CellStore(const CellStore &) = delete;
    CellStore &operator=(const CellStore &) = delete;

    // A store of no columns and no rows, shared.
    static std::shared_ptr<const CellStore> empty();
    // Rows of values made by hand, each cut or padded (with invalid values) to the columns.
    static std::shared_ptr<const CellStore> fromRows(int columns, QVector<QVector<QVariant>> rows);

    int columnCount() const { return m_columns; }
    int rowCount() const { return int(m_rows.size()); }
    // The value the engine's Qt driver gives for the cell; invalid when out of range.
    QVariant value(int row, int col) const;
    // A text cell of plain ASCII, as stored, without making a value of it (the bytes live as
    // long as the store); false for any other cell, which value() then reads.
    bool asciiText(int row, int col, QByteArrayView *text) const;
    // What the store keeps in memory, in bytes.
    qint64 bytesHeld() const;

    // The decoding of a PostgreSQL result: its columns' type numbers, every cell then a text
    // (or Null) converted as the driver converts it under the given precision policy.
    void setPostgresColumns(const QVector<quint32> &oids, QSql::NumericalPrecisionPolicy policy);
    // The value type the PostgreSQL driver reports for a column of this type number.
    static QMetaType postgresType(quint32 oid);

    // Writing, a row at a time: beginRow, one add per column, endRow. Each may throw
    // std::bad_alloc when memory runs out; the rows ended before stay whole.
    void beginRow();
    void addNull();
    void addInt64(qint64 v);
    void addInt32(int v);
    void addDouble(double v);
    // Most cells of a list are short texts: copied in place, a few words at a time.
    void addText(const char *utf8, qsizetype length)
    {
        if (length < 31 && m_end - m_next > 32) {
            char *at = m_next;
            at[0] = char(Text | (length << 3));
            copyShort(at + 1, utf8, size_t(length));
            m_next = at + 1 + length;
        } else {
            addBytes(Text, utf8, size_t(length));
        }
    }
    // The texts added are SQLite's bytes, whatever they hold (see above).
    void setSqliteTexts() { m_sqliteTexts = true; }
    void addBlob(const char *bytes, qsizetype length);
    void addVariant(QVariant v);
    // Ends the row; returns the bytes it holds (the row's index included).
    qsizetype endRow();

    // Makes the nth chunk allocated from now on (0: the next one) fail as when memory runs out;
    // -1 for none. For tests of the out-of-memory path.
    static void failChunkForTest(int n);

private:
    enum Tag : unsigned char { Null, Int64, Double, Text, Blob, Variant, Int32 };
    struct Chunk
    {
        char *data;
        size_t size;
        bool mapped;
    };
    struct PgColumn
    {
        quint32 oid;
        QMetaType::Type type;
        bool text;
    };

    // Copies n < 32 bytes by words that overlap, reading nothing beyond the source's n bytes.
    static void copyShort(char *to, const char *from, size_t n)
    {
        if (n >= 16) {
            std::memcpy(to, from, 16);
            std::memcpy(to + n - 16, from + n - 16, 16);
        } else if (n >= 8) {
            std::memcpy(to, from, 8);
            std::memcpy(to + n - 8, from + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + n - 4, from + n - 4, 4);
        } else {
            for (size_t i = 0; i < n; ++i)
                to[i] = from[i];
        }
    }
    char *room(size_t n);
    void newChunk(size_t need);
    void addBytes(Tag tag, const void *bytes, size_t length);
    void addFixed(Tag tag, const void *bytes, size_t length);
    // The stored cell, or null when out of range.
    const unsigned char *cellAt(int row, int col) const;
    QVariant decode(const unsigned char *cell, int col) const;
    QVariant postgresValue(const char *val, qsizetype length, const PgColumn &column) const;

    // Where each row starts, in blocks: first kSmallBlocks blocks that double in size (block k
    // holds kFirstBlock << k entries), then blocks of a huge page each. The index grows without
    // copying what it holds and touches little more memory than its rows need, and a large one
    // is not faulted in 4 KiB at a time.
    class RowIndex
    {
    public:
        RowIndex() = default;
        ~RowIndex() { release(); }
        RowIndex(const RowIndex &) = delete;
        RowIndex &operator=(const RowIndex &) = delete;
        size_t size() const { return m_size; }
        size_t capacity() const { return m_capacity; }
        const char *operator[](size_t i) const { return *slot(i); }
        void push_back(const char *row)
        {
            if (m_size == m_capacity)
                addBlock();
            *slot(m_size) = row;
            ++m_size;
        }
        void reserve(size_t n)
        {
            while (m_capacity < n)
                addBlock();
        }

    private:
        static constexpr size_t kFirstBlock = 16;
        static constexpr int kSmallBlocks = 11;
        static constexpr size_t kSmallEntries = kFirstBlock * ((size_t(1) << kSmallBlocks) - 1);
        static constexpr size_t kLargeBlock = (size_t(2) << 20) / sizeof(const char *);
        const char **slot(size_t i) const
        {
            if (i < kSmallEntries) {
                const int k = int(std::bit_width(i / kFirstBlock + 1)) - 1;
                return m_blocks[size_t(k)].data + (i - kFirstBlock * ((size_t(1) << k) - 1));
            }
            const size_t j = i - kSmallEntries;
            return m_blocks[kSmallBlocks + j / kLargeBlock].data + j % kLargeBlock;
        }
        void addBlock();
        void release();
        struct Block
        {
            const char **data;
            bool mapped;
        };
        std::vector<Block> m_blocks;
        size_t m_size = 0;
        size_t m_capacity = 0;
    };

    int m_columns;
    RowIndex m_rows;
    std::vector<Chunk> m_chunks;
    size_t m_allocated = 0;
    char *m_next = nullptr;
    char *m_end = nullptr;
    char *m_rowStart = nullptr;
    QVector<QVariant> m_variants;
    QVector<PgColumn> m_pg;
    QSql::NumericalPrecisionPolicy m_policy = QSql::LowPrecisionDouble;
    bool m_sqliteTexts = false;
};
