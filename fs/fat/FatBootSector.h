#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// Kinds of FAT volume, with the codes the scan information keeps.
enum class FatKind : quint8 { Fat12 = 0, Fat16 = 1, Fat32 = 2 };

// A parsed FAT boot sector and the geometry it gives. Sector numbers count
// the file system's own sectors (BytesPerSector each) from the volume start.
struct FATBOOTINFO
{
    FatKind Kind = FatKind::Fat16;
    quint32 BytesPerSector = 512;
    quint8 SectorsPerCluster = 0;
    quint32 ReservedSectors = 0;
    quint8 NumFats = 0;
    quint32 RootEntries = 0;
    quint32 RootDirSectors = 0;  // ceil(RootEntries x 32 / BytesPerSector)
    quint32 FatSize = 0;         // sectors of one FAT
    quint32 RootCluster = 0;     // FAT32 only
    quint8 Media = 0;
    quint64 TotalSectors = 0;    // of the file system, at most the volume's
    // Of the file system as its boot sector states it: more than TotalSectors
    // on a copy that ends before its file system does (see FatBootSector::Parse).
    quint64 FileSystemSectors = 0;

    quint32 EndOfChain() const;  // 0xFF8, 0xFFF8, 0x0FFFFFF8
    quint32 BadCluster() const;  // 0xFF7, 0xFFF7, 0x0FFFFFF7
    quint64 FirstFatSector() const { return ReservedSectors; }
    quint64 FirstDataSector() const
    {
        return quint64(ReservedSectors) + quint64(NumFats) * FatSize + RootDirSectors;
    }
    quint64 DataSectors() const;
    quint64 DataClusters() const;
    // Data clusters of the whole file system, those past the copy's end
    // included (DataClusters where the volume holds it whole).
    quint64 FileSystemClusters() const;
    // The volume ends before its file system does (a copy that stopped early).
    bool CopyEndsEarly() const { return FileSystemSectors > TotalSectors; }
    // On such a copy, the bytes it holds of the cluster its end cuts (the
    // one after the DataClusters it holds whole): 0 where it ends at a
    // cluster's end, or holds its file system whole.
    quint64 EndClusterBytes() const;
    quint64 ClusterBytes() const { return quint64(SectorsPerCluster) * BytesPerSector; }
    // First sector of a cluster, from the volume start.
    quint64 ClusterToSector(quint64 cluster) const
    {
        return (cluster >= 2 ? cluster - 2 : 0) * SectorsPerCluster + FirstDataSector();
    }
};

class FatBootSector
{
public:
    // Reads a boot sector (the first 512 bytes count). The sector size is the
    // boot sector's own when it is 512, 1024, 2048 or 4096, else the device's.
    // volumeBytes is the length of the volume the sector lies on: the
    // geometry (TotalSectors, the data clusters) goes no further. A stated
    // total past it counts as the file system's length (FileSystemSectors)
    // only where the FAT it states has an entry for each of that many
    // clusters (a copy that ends inside the volume, as a failing drive's copy
    // does); else it is taken for damage. False when the sectors per cluster
    // are not a power of two up to 128; the fields read so far stay in info.
    static bool Parse(QByteArrayView sector, quint32 deviceSectorSize, quint64 volumeBytes, FATBOOTINFO *info);

    // Whether the parsed values describe a usable volume: sectors per cluster
    // a power of two up to 128, at least one FAT of a plausible size for its
    // kind and below a tenth of the file system, a FAT32 root cluster of 2 or
    // more, and a data area that starts inside the file system. The file
    // system's own length counts, not the copy's: a copy that ends early
    // holds less, and is read as far as it goes.
    static bool Accept(const FATBOOTINFO &info);
};
