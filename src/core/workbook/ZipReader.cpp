#include "core/workbook/ZipReader.h"

#include <QFile>

#include <zlib.h>

#include <cstring>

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
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}
} // namespace

bool ZipReader::open(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(error, f.errorString());
    return openBytes(f.readAll(), error);
}

bool ZipReader::openBytes(const QByteArray &bytes, QString *error)
{
    m_bytes = bytes;
    m_entries.clear();
    m_order.clear();
    const qint64 n = bytes.size();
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
    qint64 count = u16(bytes, end + 10);
    qint64 dirSize = u32(bytes, end + 12);
    qint64 dirOffset = u32(bytes, end + 16);
    if ((count == 0xffff || dirOffset == 0xffffffff || dirSize == 0xffffffff) && end >= 20
        && u32(bytes, end - 20) == 0x07064b50) {
        const qint64 rec = qint64(u64(bytes, end - 20 + 8));
        if (rec < 0 || rec + 56 > n || u32(bytes, rec) != 0x06064b50)
            return fail(error, QStringLiteral("damaged zip64 directory"));
        count = qint64(u64(bytes, rec + 32));
        dirSize = qint64(u64(bytes, rec + 40));
        dirOffset = qint64(u64(bytes, rec + 48));
    }
    if (dirOffset < 0 || dirSize < 0 || dirOffset + dirSize > n)
        return fail(error, QStringLiteral("damaged zip directory"));
    qint64 at = dirOffset;
    for (qint64 i = 0; i < count; ++i) {
        if (at + 46 > n || u32(bytes, at) != 0x02014b50)
            return fail(error, QStringLiteral("damaged zip directory"));
        Entry e;
        e.method = u16(bytes, at + 10);
        e.crc = u32(bytes, at + 16);
        e.compressedSize = u32(bytes, at + 20);
        e.size = u32(bytes, at + 24);
        const int nameLen = u16(bytes, at + 28), extraLen = u16(bytes, at + 30), commentLen = u16(bytes, at + 32);
        e.localOffset = u32(bytes, at + 42);
        if (at + 46 + nameLen + extraLen + commentLen > n)
            return fail(error, QStringLiteral("damaged zip directory"));
        e.name = QString::fromUtf8(bytes.constData() + at + 46, nameLen);
        // Sizes and offset that did not fit 32 bits stand in the zip64 extra field, in order.
        for (qint64 x = at + 46 + nameLen; x + 4 <= at + 46 + nameLen + extraLen;) {
            const int id = u16(bytes, x), len = u16(bytes, x + 2);
            if (id == 0x0001) {
                qint64 f = x + 4;
                const qint64 fieldEnd = x + 4 + len;
                if (e.size == 0xffffffff && f + 8 <= fieldEnd)
                    e.size = qint64(u64(bytes, f)), f += 8;
                if (e.compressedSize == 0xffffffff && f + 8 <= fieldEnd)
                    e.compressedSize = qint64(u64(bytes, f)), f += 8;
                if (e.localOffset == 0xffffffff && f + 8 <= fieldEnd)
                    e.localOffset = qint64(u64(bytes, f));
            }
            x += 4 + len;
        }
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
    if (e.localOffset < 0 || e.localOffset + 30 > n || u32(m_bytes, e.localOffset) != 0x04034b50)
        return fail(error, QStringLiteral("%1 is damaged").arg(name));
    const qint64 data = e.localOffset + 30 + u16(m_bytes, e.localOffset + 26) + u16(m_bytes, e.localOffset + 28);
    if (data < 0 || e.compressedSize < 0 || data + e.compressedSize > n)
        return fail(error, QStringLiteral("%1 is damaged").arg(name));
    if (e.size < 0 || e.size > kMaxMemberSize)
        return fail(error, QStringLiteral("%1 is too large").arg(name));

    QByteArray result;
    if (e.method == 0) {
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
    if (quint32(crc32(0, reinterpret_cast<const Bytef *>(result.constData()), uInt(result.size()))) != e.crc)
        return fail(error, QStringLiteral("%1 fails its checksum").arg(name));
    *out = result;
    return true;
}

} // namespace wb
