#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace wb {

// Reads the members of a zip archive (the container of .xlsx files): stored and deflated
// members, zip64 sizes and offsets, each member's checksum verified. The whole archive is
// held in memory.
class ZipReader
{
public:
    // A member larger than this when unpacked is refused, so a crafted archive cannot claim
    // all memory.
    static constexpr qint64 kMaxMemberSize = qint64(512) << 20;

    bool open(const QString &path, QString *error = nullptr);
    bool openBytes(const QByteArray &bytes, QString *error = nullptr);

    QStringList names() const { return m_order; }
    // Member names are compared without regard to letter case, as the package format asks.
    bool contains(const QString &name) const { return m_entries.contains(name.toLower()); }
    // The unpacked member; false with a reason when it is missing or damaged.
    bool read(const QString &name, QByteArray *out, QString *error = nullptr) const;

private:
    struct Entry
    {
        QString name;
        int method = 0;
        quint32 crc = 0;
        qint64 compressedSize = 0;
        qint64 size = 0;
        qint64 localOffset = 0;
    };
    QByteArray m_bytes;
    QHash<QString, Entry> m_entries; // by lower-case name
    QStringList m_order;
};

} // namespace wb
