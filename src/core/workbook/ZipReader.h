#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace wb {

// Reads the members of a zip archive (the container of .xlsx files): stored and deflated
// members, zip64 sizes and offsets, each member's checksum verified. The whole archive is
// held in memory. Every size and offset the archive gives is checked against the archive
// before it is used, so a crafted file is refused with a reason rather than read out of bounds.
class ZipReader
{
public:
    // A template needs a few MiB. A member larger than this when unpacked is refused before
    // anything is allocated for it, and so is a read that would take the archive's unpacked
    // total over the budget: a small crafted archive cannot claim the program's memory.
    static constexpr qint64 kMaxMemberSize = qint64(32) << 20;
    static constexpr qint64 kUnpackBudget = qint64(64) << 20;
    // A file larger than this is not read at all.
    static constexpr qint64 kMaxArchiveSize = qint64(64) << 20;

    bool open(const QString &path, QString *error = nullptr);
    // The bytes of an archive file; false with a reason when it cannot be read or is larger
    // than kMaxArchiveSize.
    static bool readFile(const QString &path, QByteArray *bytes, QString *error = nullptr);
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
    mutable qint64 m_unpacked = 0; // what reads have unpacked so far
    QHash<QString, Entry> m_entries; // by lower-case name
    QStringList m_order;
};

} // namespace wb
