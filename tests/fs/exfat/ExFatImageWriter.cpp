/*
 * Edits an exFAT volume image in memory so that it holds chosen files and folders, live or
 * deleted. The boot sector parsed at construction gives every later offset. Adding an item claims
 * clusters in the bitmap, and in the FAT when chained, then writes an entry set into the parent
 * folder's cluster. Deleted items keep their clusters until Finish releases them, so items added
 * later cannot overwrite their contents; call it after the last addition.
 */
#include "ExFatImageWriter.h"

#include <cstring>

namespace {

// Stores the low byte first, as exFAT does: 0x1234 becomes 34 12. The wider helpers are built on
// this one.
void Put16(QByteArray &b, quint64 at, quint32 v)
{
    b[qsizetype(at)] = char(v & 0xFF);
    b[qsizetype(at + 1)] = char((v >> 8) & 0xFF);
}

void Put32(QByteArray &b, quint64 at, quint32 v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

void Put64(QByteArray &b, quint64 at, quint64 v)
{
    Put32(b, at, quint32(v));
    Put32(b, at + 4, quint32(v >> 32));
}

} // namespace

ExFatImageWriter::ExFatImageWriter(QByteArray image) : m_image(std::move(image))
{
    ExFatBootSector::Parse(m_image.left(512), 512, &m_boot);
}

quint32 ExFatImageWriter::BitmapCluster() const
{
    const quint64 root = ClusterOffset(m_boot.RootCluster);
    for (quint64 at = root; at < root + ClusterBytes(); at += 32)
        if (quint8(m_image[qsizetype(at)]) == 0x81)
            return quint32(quint8(m_image[qsizetype(at + 20)])) | (quint32(quint8(m_image[qsizetype(at + 21)])) << 8);
    return 2;
}

// Cluster numbers start at 2, so bit 0 of byte 0 stands for cluster 2; cluster 13 is bit 3 of byte
// 1.
void ExFatImageWriter::SetBitmap(quint32 cluster, bool used)
{
    const quint64 at = ClusterOffset(BitmapCluster()) + (cluster - 2) / 8;
    const char bit = char(1 << ((cluster - 2) % 8));
    m_image[qsizetype(at)] = used ? char(m_image[qsizetype(at)] | bit) : char(m_image[qsizetype(at)] & ~bit);
}

void ExFatImageWriter::SetFat(quint32 cluster, quint32 value)
{
    Put32(m_image, quint64(m_boot.FatOffset) * m_boot.BytesPerSector + quint64(cluster) * 4, value);
}

// Takes the first free run of n clusters, restarting after each used one. With 2 and 4 in use, n =
// 3 gives 5 to 7; unless contiguous, the FAT then links 5 to 6, 6 to 7, and ends at 7.
quint32 ExFatImageWriter::Allocate(quint32 n, bool contiguous)
{
    const quint64 bitmap = ClusterOffset(BitmapCluster());
    quint32 run = 0, first = 2;
    for (quint32 c = 2; c < m_boot.ClusterEnd(); ++c) {
        const bool used = quint8(m_image[qsizetype(bitmap + (c - 2) / 8)]) & (1 << ((c - 2) % 8));
        if (used) {
            run = 0;
            first = c + 1;
            continue;
        }
        if (++run == n)
            break;
    }
    for (quint32 k = 0; k < n; ++k) {
        SetBitmap(first + k, true);
        if (!contiguous)
            SetFat(first + k, k + 1 < n ? first + k + 1 : 0xFFFFFFFF);
        // AddEntrySet takes a zero type byte for a free slot, so a new folder's cluster must hold
        // no old bytes.
        std::memset(m_image.data() + ClusterOffset(first + k), 0, size_t(ClusterBytes()));
    }
    return first;
}

// One copy is enough because Allocate hands out neighbouring clusters even for chained files.
void ExFatImageWriter::WriteData(quint32 first, const QByteArray &data)
{
    std::memcpy(m_image.data() + ClusterOffset(first), data.constData(), size_t(data.size()));
}

// Rotates right by one bit before adding each byte, low byte first: "A" gives 0x0041, then 0x8020
// after its zero high byte.
quint16 ExFatImageWriter::NameHash(const QString &name)
{
    quint16 hash = 0;
    for (QChar c : name.toUpper()) {
        const quint16 u = c.unicode();
        for (quint8 byte : {quint8(u & 0xFF), quint8(u >> 8)})
            hash = quint16(((hash & 1) ? 0x8000 : 0) + (hash >> 1) + byte);
    }
    return hash;
}

quint16 ExFatImageWriter::SetChecksum(const unsigned char *entries, int count)
{
    quint16 sum = 0;
    for (int i = 0; i < count * 32; ++i) {
        // Bytes 2 and 3 hold the checksum itself.
        if (i == 2 || i == 3)
            continue;
        sum = quint16(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + entries[i]);
    }
    return sum;
}

quint64 ExFatImageWriter::AddEntrySet(quint32 dirCluster, const Set &s)
{
    // Fifteen characters fit in one name entry, so 16 need two, making a set of four entries.
    const int nameEntries = int((s.Name.size() + 14) / 15);
    const int count = 2 + nameEntries;
    QByteArray set(count * 32, '\0');
    // A deleted entry is the live type with its top bit 0x80 cleared.
    set[0] = char(s.Deleted ? 0x05 : 0x85);
    set[1] = char(s.SecondaryCountOverride >= 0 ? s.SecondaryCountOverride : count - 1);
    Put16(set, 4, s.Attributes);
    Put32(set, 8, s.Modified);
    Put32(set, 12, s.Modified);
    Put32(set, 16, s.Modified);
    set[32] = char(s.Deleted ? 0x40 : 0xC0);
    set[33] = char(s.Contiguous ? 0x03 : 0x01);
    set[35] = char(s.NameLengthOverride >= 0 ? s.NameLengthOverride : int(s.Name.size()));
    Put16(set, 36, NameHash(s.Name));
    Put64(set, 40, s.Size);
    Put32(set, 52, s.FirstCluster);
    Put64(set, 56, s.Size);
    for (int k = 0; k < nameEntries; ++k) {
        const quint64 at = quint64(64 + 32 * k);
        set[qsizetype(at)] = char(s.Deleted ? 0x41 : 0xC1);
        for (int i = 0; i < 15 && k * 15 + i < s.Name.size(); ++i)
            Put16(set, at + 2 + quint64(i) * 2, s.Name[k * 15 + i].unicode());
    }
    // Comes last, so the sum also covers any overridden count or name length.
    Put16(set, 2, SetChecksum(reinterpret_cast<const unsigned char *>(set.constData()), count));
    const quint64 base = ClusterOffset(dirCluster);
    // The whole set must fit in this one cluster; otherwise nothing is written and 0 is returned.
    for (quint64 at = base; at + quint64(set.size()) <= base + ClusterBytes(); at += 32) {
        if (m_image[qsizetype(at)] != 0)
            continue;
        std::memcpy(m_image.data() + at, set.constData(), size_t(set.size()));
        return at;
    }
    return 0;
}

quint32 ExFatImageWriter::AddFolder(quint32 dirCluster, const QString &name, bool deleted)
{
    const quint32 cluster = Allocate(1, false);
    if (deleted)
        m_deletedRuns.append({cluster, 1});
    Set s;
    s.Name = name;
    s.Attributes = 0x10;
    s.FirstCluster = cluster;
    s.Size = ClusterBytes();
    s.Contiguous = false;
    s.Deleted = deleted;
    AddEntrySet(dirCluster, s);
    return cluster;
}

quint32 ExFatImageWriter::AddFile(quint32 dirCluster, const QString &name, const QByteArray &data, bool contiguous,
                                  bool deleted)
{
    const quint32 n = quint32((quint64(data.size()) + ClusterBytes() - 1) / ClusterBytes());
    // Empty data still gets one cluster.
    const quint32 first = Allocate(qMax<quint32>(n, 1), contiguous);
    if (deleted)
        m_deletedRuns.append({first, qMax<quint32>(n, 1)});
    WriteData(first, data);
    Set s;
    s.Name = name;
    s.FirstCluster = first;
    s.Size = quint64(data.size());
    s.Contiguous = contiguous;
    s.Deleted = deleted;
    AddEntrySet(dirCluster, s);
    return first;
}

// Frees the deleted items' clusters but leaves their data and entry sets in place.
QByteArray &ExFatImageWriter::Finish()
{
    for (const auto &run : std::as_const(m_deletedRuns)) {
        for (quint32 k = 0; k < run.second; ++k) {
            SetBitmap(run.first + k, false);
            SetFat(run.first + k, 0);
        }
    }
    m_deletedRuns.clear();
    return m_image;
}
