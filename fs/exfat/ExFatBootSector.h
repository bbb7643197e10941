#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// A parsed exFAT boot sector and the geometry it gives. Sector numbers
// count the file system's own sectors from the volume start; all 64-bit.
struct EXFATBOOTINFO
{
    quint64 VolumeLength = 0;      // sectors
    quint32 FatOffset = 0;         // sectors
    quint32 FatLength = 0;         // sectors
    quint32 ClusterHeapOffset = 0; // sectors, as stored
    quint32 ClusterCount = 0;      // of the volume: at most what the copy holds (see CexFAT)
    quint32 RootCluster = 0;
    quint8 BytesPerSectorShift = 0;
    quint8 SectorsPerClusterShift = 0;

    // Derived by ExFatBootSector::Parse.
    quint32 BytesPerSector = 512;
    quint32 SectorsPerCluster = 0;
    quint64 HeapStart = 0;         // first sector of cluster 2
    // The clusters of the file system as its boot sector states them: more
    // than ClusterCount on a copy that ends before its file system does.
    quint32 FileSystemClusterCount = 0;

    quint64 ClusterBytes() const { return quint64(SectorsPerCluster) * BytesPerSector; }
    quint64 ClusterToSector(quint64 cluster) const
    {
        return (cluster >= 2 ? cluster - 2 : 0) * SectorsPerCluster + HeapStart;
    }
    // Cluster numbers below this are in the heap (2 .. ClusterCount + 1).
    quint64 ClusterEnd() const { return quint64(ClusterCount) + 2; }
    // Cluster numbers from ClusterEnd up to this lie past the end of a copy
    // that ends before its file system does.
    quint64 FileSystemClusterEnd() const { return quint64(qMax(ClusterCount, FileSystemClusterCount)) + 2; }
    bool CopyEndsEarly() const { return FileSystemClusterCount > ClusterCount; }
    bool PastCopyEnd(quint64 cluster) const { return cluster >= ClusterEnd() && cluster < FileSystemClusterEnd(); }
};

class ExFatBootSector
{
public:
    // Reads the fields of a boot sector (its first 512 bytes). The sector
    // size is the boot sector's own (512 to 4096), else the device's; the
    // cluster size and heap start are the stored ones when they fit the
    // volume, else derived from the volume length and the FAT. False when the
    // volume length or the cluster count is 0 (the fields stay in info).
    static bool Parse(QByteArrayView sector, quint32 deviceSectorSize, EXFATBOOTINFO *info);
    // A FAT of some sectors but less than a tenth of the volume, and sectors
    // per cluster 1 or even.
    static bool Accept(const EXFATBOOTINFO &info);

    // The sectors of a boot region: the boot sector, eight extended boot
    // sectors, the OEM parameters, a reserved sector and the checksum sector.
    static constexpr quint32 RegionSectors = 12;
    // Whether the checksum sector (the 12th) of a boot region of sectors of
    // bytesPerSector bytes holds, in every one of its 32-bit words, the
    // checksum of the eleven sectors before it (the volume flags and the
    // percent in use left out, as the format asks).
    static bool RegionChecksumMatches(QByteArrayView region, quint32 bytesPerSector);
    static quint32 RegionChecksum(QByteArrayView region, quint32 bytesPerSector);
};
