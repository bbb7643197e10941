/*
 * Turns the raw bytes of a boot sector into the volume's geometry. Parse checks the signatures,
 * then works out the cluster size, and only then decodes the record and index-block sizes, because
 * those may be counted in clusters.
 */
#include "fs/ntfs/NtfsBootSector.h"

#include "device/ByteCursor.h"
#include "device/FileSystemProbe.h"

#include <cstring>

namespace {

bool IsPowerOfTwo(quint64 v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

} // namespace

quint32 NtfsBootSector::DecodeSectorsPerCluster(quint8 value)
{
    return FileSystemProbe::NtfsSectorsPerCluster(value);
}

quint32 NtfsBootSector::DecodeClustersOrShift(qint8 value, quint32 clusterBytes)
{
    // Multiplied in 64 bits so that the limit test cannot wrap. A size over 64 KiB gives 0, which
    // Parse treats as implausible.
    if (value > 0)
        return quint64(value) * clusterBytes > (1u << 16) ? 0 : quint32(value) * clusterBytes;
    // For example, -10 gives 1 << 10, which is 1,024 bytes.
    if (value < 0 && value >= -16)
        return 1u << (-value);
    return 0;
}

std::optional<NtfsGeometry> NtfsBootSector::Parse(const unsigned char *bytes, size_t size,
                                                  quint32 deviceSectorBytes)
{
    if (!bytes || size < 512)
        return std::nullopt;
    ByteCursor c(bytes, size);
    if (std::memcmp(bytes + 3, "NTFS", 4) != 0 || c.U8(510) != 0x55 || c.U8(511) != 0xAA)
        return std::nullopt;
    NtfsGeometry g;
    const quint16 bps = c.U16LE(11);
    g.BytesPerSector = (bps >= 256 && bps <= 4096 && IsPowerOfTwo(bps)) ? bps : deviceSectorBytes;
    g.SectorsPerCluster = DecodeSectorsPerCluster(c.U8(13));
    const quint64 cluster = quint64(g.SectorsPerCluster) * g.BytesPerSector;
    // The product is tested as well as its factors, because deviceSectorBytes comes in unchecked:
    // 8 sectors of 512 bytes give 4,096, which passes.
    if (g.SectorsPerCluster == 0 || cluster > MaxClusterBytes || !IsPowerOfTwo(cluster))
        return std::nullopt;
    g.ClusterBytes = quint32(cluster);
    g.TotalSectors = c.U64LE(40);
    g.MftCluster = c.U64LE(48);
    g.MftMirrorCluster = c.U64LE(56);

    const quint32 record = DecodeClustersOrShift(qint8(c.U8(64)), g.ClusterBytes);
    g.RecordBytes = (record >= 512 && record <= 4096 && IsPowerOfTwo(record)) ? record : DefaultRecordBytes;
    const quint32 block = DecodeClustersOrShift(qint8(c.U8(68)), g.ClusterBytes);
    g.IndexBlockBytes = (block >= 512 && block <= 65536 && IsPowerOfTwo(block)) ? block : 0;
    return g;
}
