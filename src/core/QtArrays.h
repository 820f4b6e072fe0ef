#pragma once
// The one place that builds Qt containers from Qt's private array layout: the array header
// with its reference count, and a container's data pointer into it. The row reader uses it for
// two things Qt offers no public way to do cheaply: many texts cut from one shared block of
// UTF-16 units, and a run of cells made in place (on several threads) that a QVector then
// takes over without a copy.
//
// Everything here depends on how Qt lays out QArrayDataPointer, QArrayData and QString, which
// Qt does not promise to keep. The version check below stops the build on any other Qt version
// than the one it was checked against: read those three headers of the new version, run
// tst_qtarrays (under ThreadSanitizer as well), and only then change the numbers.
#include <QString>
#include <QVariant>
#include <QVector>
#include <QtGlobal>

#include <type_traits>
#include <utility>

static_assert(QT_VERSION_MAJOR == 6 && QT_VERSION_MINOR == 4,
              "QtArrays was checked against Qt 6.4's array layout: check it against this version first");
static_assert(std::is_same_v<QString::DataPointer, QArrayDataPointer<char16_t>>,
              "a text is made from a block's header and a place in it");
static_assert(std::is_constructible_v<QVector<QVariant>, QArrayDataPointer<QVariant> &&>
                  && sizeof(QVector<QVariant>) == sizeof(QArrayDataPointer<QVariant>),
              "the cells are adopted as a list's own storage, which is all a list holds");

namespace qtarrays {

// A block of UTF-16 units that texts are cut from, one after another. Each text holds a
// reference on the block (a block is a QString's own storage, so Qt frees it with the last
// text that uses it); a change to one copies it out first, as for any shared string. The
// references are paid for a whole block at once when it starts, and the unused ones given back
// when the next block starts or this object dies, so a large read counts once per block
// rather than once per text. The object itself is used by one thread; its texts go anywhere.
class TextBlocks
{
public:
    static constexpr qsizetype kBlockUnits = 8192;

    TextBlocks() = default;
    TextBlocks(const TextBlocks &) = delete;
    TextBlocks &operator=(const TextBlocks &) = delete;
    ~TextBlocks() { settle(); }

    // Room for a text of up to `units` units and its terminating zero (units < kBlockUnits):
    // the place to write it. A new block is started when the current one has less room.
    char16_t *room(qsizetype units);
    // The text of n units written at `start` (from room()), sharing the block: its terminating
    // zero is written here.
    QString take(char16_t *start, qsizetype n);

    // The reference count of a text's storage (0 for a text without storage): for tests.
    static int references(const QString &text);

private:
    void settle();

    QString m_block; // holds the current block; the texts in it hold it after that
    QTypedArrayData<char16_t> *m_header = nullptr;
    char16_t *m_next = nullptr;
    qsizetype m_free = 0;
    int m_used = 0;
};

// Storage for `count` cells made in place, then handed to a QVector that owns them. The
// allocation is checked: isNull() when the memory could not be had (or the count is absurd).
// Until adopt(), the cells made are the maker's to destroy; the storage itself is freed here.
class CellStorage
{
public:
    explicit CellStorage(qsizetype count);
    CellStorage(const CellStorage &) = delete;
    CellStorage &operator=(const CellStorage &) = delete;
    ~CellStorage();

    bool isNull() const { return m_cells == nullptr; }
    QVariant *data() const { return m_cells; }
    qsizetype count() const { return m_count; }
    // The list of all `count` cells, every one of them made; this storage is empty after it.
    QVector<QVariant> adopt();

    // The reference count of a list's storage: for tests.
    static int references(const QVector<QVariant> &list);

private:
    QTypedArrayData<QVariant> *m_header = nullptr;
    QVariant *m_cells = nullptr;
    qsizetype m_count = 0;
};

} // namespace qtarrays
