#pragma once

#include <QtGlobal>

#include <cstddef>
#include <optional>

// What an NTFS boot sector says about its volume, in bytes and clusters.
struct NtfsGeometry
{
    quint32 BytesPerSector = 512;   // the file system's own sector
    quint32 SectorsPerCluster = 0;  // in the file system's sectors
    quint32 ClusterBytes = 0;
    quint32 RecordBytes = 1024;     // one MFT record
    quint32 IndexBlockBytes = 0;    // one index block; 0 when the sector does not say
    quint64 MftCluster = 0;
    quint64 MftMirrorCluster = 0;
    quint64 TotalSectors = 0;       // in the file system's sectors
};

// Reads and checks NTFS boot sectors. Every field is bounded: an implausible
// cluster size refuses the sector; an implausible record or index-block size
// falls back to 1,024 bytes (records) or "probe" (index blocks).
class NtfsBootSector
{
public:
    static constexpr quint32 DefaultRecordBytes = 1024;
    static constexpr quint32 MaxClusterBytes = 2u << 20;

    // The geometry of a boot sector: "NTFS" at 3, 0x55 0xAA at 510, a
    // power-of-two cluster of at most 2 MiB. deviceSectorBytes stands in for
    // a bytes-per-sector field that is not a power of two from 256 to 4,096.
    static std::optional<NtfsGeometry> Parse(const unsigned char *bytes, size_t size,
                                             quint32 deviceSectorBytes);

    // Sectors per cluster as byte 13 stores it: 1 to 128, or 2^(256 - v) for
    // v from 244 (the large clusters of newer systems); 0 when not allowed.
    static quint32 DecodeSectorsPerCluster(quint8 value);
    // A size stored as clusters (positive) or as a power of two (negative).
    static quint32 DecodeClustersOrShift(qint8 value, quint32 clusterBytes);
};
