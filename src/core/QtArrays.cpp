#include "core/QtArrays.h"

namespace qtarrays {

namespace {
// Each text takes at least two units (one and its zero): a block never holds more texts.
constexpr int kPrepaid = int(TextBlocks::kBlockUnits / 2);
} // namespace

char16_t *TextBlocks::room(qsizetype units)
{
    Q_ASSERT(units >= 0 && units < kBlockUnits);
    if (m_free < units + 1) {
        settle();
        // Throws std::bad_alloc (through Qt's own check) when the memory is not there; nothing
        // is changed then.
        QString block(kBlockUnits, Qt::Uninitialized);
        m_block = std::move(block);
        m_header = m_block.data_ptr().d_ptr();
        m_header->ref_.fetchAndAddRelaxed(kPrepaid);
        m_next = m_block.data_ptr().data();
        m_free = kBlockUnits;
        m_used = 0;
    }
    return m_next;
}

QString TextBlocks::take(char16_t *start, qsizetype n)
{
    Q_ASSERT(start == m_next && n + 1 <= m_free && m_used < kPrepaid);
    start[n] = u'\0';
    m_next += n + 1;
    m_free -= n + 1;
    ++m_used;
    // One of the prepaid references becomes this text's.
    return QString(QString::DataPointer(m_header, start, n));
}

void TextBlocks::settle()
{
    // The block keeps its own reference (m_block), so the count cannot reach zero here.
    if (m_header)
        m_header->ref_.fetchAndSubOrdered(kPrepaid - m_used);
    m_header = nullptr;
    m_next = nullptr;
    m_free = 0;
    m_used = 0;
}

int TextBlocks::references(const QString &text)
{
    const QArrayData *d = const_cast<QString &>(text).data_ptr().d_ptr();
    return d ? d->ref_.loadAcquire() : 0;
}

CellStorage::CellStorage(qsizetype count)
{
    // Qt's allocation gives a null header when the size overflows or the memory is not there.
    if (count <= 0)
        return;
    const auto [header, cells] = QTypedArrayData<QVariant>::allocate(count);
    if (!header || !cells)
        return;
    m_header = header;
    m_cells = cells;
    m_count = count;
}

CellStorage::~CellStorage()
{
    if (m_header)
        QTypedArrayData<QVariant>::deallocate(m_header);
}

QVector<QVariant> CellStorage::adopt()
{
    if (!m_header)
        return {};
    QArrayDataPointer<QVariant> storage(m_header, m_cells, m_count);
    m_header = nullptr;
    m_cells = nullptr;
    m_count = 0;
    return QVector<QVariant>(std::move(storage));
}

int CellStorage::references(const QVector<QVariant> &list)
{
    // A list holds its storage pointer and nothing else (checked in the header).
    const auto &storage = reinterpret_cast<const QArrayDataPointer<QVariant> &>(list);
    const QArrayData *d = const_cast<QArrayDataPointer<QVariant> &>(storage).d_ptr();
    return d ? d->ref_.loadAcquire() : 0;
}

} // namespace qtarrays
