#include "core/workbook/ZipReader.h"

#include <QFile>

#include <zlib.h>

#include <cstring>
#include <limits>

namespace wb {

namespace {
quint16 u16(const QByteArray &b, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData() + at);
    return quint16(p[0] | (p[1] << 8));
}
quint32 u32(const QByteArray &b, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData() + at);
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
quint64 u64(const QByteArray &b, qint64 at)
{
    return quint64(u32(b, at)) | (quint64(u32(b, at + 4)) << 32);
}
// A 64-bit value from the archive as an offset or size: anything above the archive's own size
// (values with the top bit set included) cannot be one, and is kept as -1.
qint64 sizeValue(quint64 v, qint64 n)
{
    return v > quint64(n) ? -1 : qint64(v);
}
// Whether k bytes from offset lie inside n bytes. Written so that no sum can overflow.
bool within(qint64 offset, qint64 k, qint64 n)
{
    return offset >= 0 && k >= 0 && offset <= n && k <= n - offset;
}
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}
} // namespace

bool ZipReader::readFile(const QString &path, QByteArray *bytes, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(error, f.errorString());
    if (f.size() > kMaxArchiveSize)
        return fail(error, QStringLiteral("the file is too large for a workbook"));
    *bytes = f.readAll();
    return true;
}

bool ZipReader::open(const QString &path, QString *error)
{
    QByteArray bytes;
    return readFile(path, &bytes, error) && openBytes(bytes, error);
}

bool ZipReader::openBytes(const QByteArray &bytes, QString *error)
{
    m_bytes = bytes;
    m_unpacked = 0;
    m_entries.clear();
    m_order.clear();
    const qint64 n = bytes.size();
    const QString damaged = QStringLiteral("damaged zip directory");
    // The end record: its signature within the last 64 KiB (a comment may follow it).
    qint64 end = -1;
    for (qint64 at = n - 22; at >= 0 && at >= n - 22 - 65535; --at) {
        if (u32(bytes, at) == 0x06054b50) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return fail(error, QStringLiteral("not a zip archive"));
    quint64 count = u16(bytes, end + 10);
    qint64 dirSize = u32(bytes, end + 12);
    qint64 dirOffset = u32(bytes, end + 16);
    if ((count == 0xffff || dirOffset == 0xffffffff || dirSize == 0xffffffff) && end >= 20
        && u32(bytes, end - 20) == 0x07064b50) {
        const qint64 rec = sizeValue(u64(bytes, end - 20 + 8), n);
        if (!within(rec, 56, n) || u32(bytes, rec) != 0x06064b50)
            return fail(error, QStringLiteral("damaged zip64 directory"));
        count = u64(bytes, rec + 32);
        dirSize = sizeValue(u64(bytes, rec + 40), n);
        dirOffset = sizeValue(u64(bytes, rec + 48), n);
    }
    if (!within(dirOffset, dirSize, n))
        return fail(error, damaged);
    // Each entry takes at least 46 bytes, so the loop ends at the archive's end whatever the
    // count claims.
    qint64 at = dirOffset;
    qint64 declared = 0; // the members' unpacked sizes together
    for (quint64 i = 0; i < count; ++i) {
        if (!within(at, 46, n) || u32(bytes, at) != 0x02014b50)
            return fail(error, damaged);
        Entry e;
        e.method = u16(bytes, at + 10);
        e.crc = u32(bytes, at + 16);
        e.compressedSize = u32(bytes, at + 20);
        e.size = u32(bytes, at + 24);
        const int nameLen = u16(bytes, at + 28), extraLen = u16(bytes, at + 30), commentLen = u16(bytes, at + 32);
        e.localOffset = u32(bytes, at + 42);
        if (!within(at + 46, qint64(nameLen) + extraLen + commentLen, n))
            return fail(error, damaged);
        e.name = QString::fromUtf8(bytes.constData() + at + 46, nameLen);
        // Sizes and offset that did not fit 32 bits stand in the zip64 extra field, in order.
        // Each field lies inside the extra area, which lies inside the archive.
        const qint64 extraEnd = at + 46 + nameLen + extraLen;
        // A few bytes of padding after the last field are no field.
        for (qint64 x = at + 46 + nameLen; within(x, 4, extraEnd);) {
            const qint64 id = u16(bytes, x), len = u16(bytes, x + 2);
            const qint64 field = x + 4;
            if (!within(field, len, extraEnd))
                return fail(error, damaged);
            if (id == 0x0001) {
                qint64 f = field;
                const qint64 fieldEnd = field + len;
                // Offsets and packed sizes lie within the archive; an unpacked size may exceed
                // it, and is held to the caps when the member is read.
                auto next = [&](qint64 *value, qint64 limit) {
                    if (*value != 0xffffffff || !within(f, 8, fieldEnd))
                        return;
                    *value = sizeValue(u64(bytes, f), limit);
                    f += 8;
                };
                next(&e.size, std::numeric_limits<qint64>::max());
                next(&e.compressedSize, n);
                next(&e.localOffset, n);
            }
            x = field + len;
        }
        // Whole, the archive may not unpack to more than the budget either: refused before
        // anything is unpacked.
        // (A member over the cap on its own is refused when it is read.)
        if (e.size <= kMaxMemberSize)
            declared += e.size;
        if (declared > kUnpackBudget)
            return fail(error, QStringLiteral("the archive unpacks to more than a workbook holds"));
        at += 46 + nameLen + extraLen + commentLen;
        m_order.append(e.name);
        m_entries.insert(e.name.toLower(), e);
    }
    return true;
}

bool ZipReader::read(const QString &name, QByteArray *out, QString *error) const
{
    const auto it = m_entries.constFind(name.toLower());
    if (it == m_entries.constEnd())
        return fail(error, QStringLiteral("%1 is missing").arg(name));
    const Entry &e = it.value();
    const qint64 n = m_bytes.size();
    if (!within(e.localOffset, 30, n) || u32(m_bytes, e.localOffset) != 0x04034b50)
        return fail(error, QStringLiteral("%1 is damaged").arg(name));
    const qint64 data = e.localOffset + 30 + u16(m_bytes, e.localOffset + 26) + u16(m_bytes, e.localOffset + 28);
    if (!within(data, e.compressedSize, n))
        return fail(error, QStringLiteral("%1 is damaged").arg(name));
    // Unpacked sizes the zip64 field could not give stay at 0xffffffff and are refused here.
    if (e.size < 0 || e.size > kMaxMemberSize)
        return fail(error, QStringLiteral("%1 is too large").arg(name));
    if (e.size > kUnpackBudget - m_unpacked)
        return fail(error, QStringLiteral("%1 is too large: the archive unpacks to more than a workbook holds").arg(name));

    QByteArray result;
    if (e.method == 0) {
        if (e.compressedSize != e.size)
            return fail(error, QStringLiteral("%1 is damaged").arg(name));
        result = m_bytes.mid(data, e.compressedSize);
    } else if (e.method == 8) {
        result.resize(e.size);
        z_stream zs;
        std::memset(&zs, 0, sizeof zs);
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
            return fail(error, QStringLiteral("cannot unpack %1").arg(name));
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m_bytes.constData() + data));
        zs.avail_in = uInt(e.compressedSize);
        zs.next_out = reinterpret_cast<Bytef *>(result.data());
        zs.avail_out = uInt(result.size());
        const int rc = inflate(&zs, Z_FINISH);
        const qint64 produced = qint64(zs.total_out);
        inflateEnd(&zs);
        if (rc != Z_STREAM_END || produced != e.size)
            return fail(error, QStringLiteral("%1 is damaged").arg(name));
    } else {
        return fail(error, QStringLiteral("%1 is packed in a way this reader does not know").arg(name));
    }
    m_unpacked += e.size;
    if (quint32(crc32(0, reinterpret_cast<const Bytef *>(result.constData()), uInt(result.size()))) != e.crc)
        return fail(error, QStringLiteral("%1 fails its checksum").arg(name));
    *out = result;
    return true;
}

} // namespace wb
