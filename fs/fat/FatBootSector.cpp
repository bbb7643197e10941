#include "fs/fat/FatBootSector.h"

#include "device/ByteCursor.h"

namespace {

// The smallest FAT32 and the largest FAT16 table accepted, in bytes.
constexpr quint64 MinFat32Bytes = 267ull * 512;
constexpr quint64 MaxFat16Bytes = 265ull * 512;
constexpr quint64 Fat12MaxClusters = 4084;
constexpr quint32 MaxNumFats = 4;

bool PowerOfTwoUpTo(quint32 v, quint32 max)
{
    return v != 0 && v <= max && (v & (v - 1)) == 0;
}

FatKind KindOfClusters(quint64 clusters)
{
    return clusters <= Fat12MaxClusters ? FatKind::Fat12 : FatKind::Fat16;
}

// Whether a stated total of sectors past the volume's (a copy that ends
// inside the volume, a failing drive read up to where it stopped) is the
// file system's own: the FAT the boot sector states has an entry of its
// width for each of the clusters that total gives (32 bits on FAT32, else
// the width the cluster count gives FAT12/16). Else it is taken for damage,
// and the volume's own length counts.
bool StatedTotalCounts(const FATBOOTINFO &info, quint64 stated, bool fat32)
{
    if (stated <= info.TotalSectors || info.SectorsPerCluster == 0)
        return false;
    const quint64 first = info.FirstDataSector();
    const quint64 own = stated > first ? (stated - first) / info.SectorsPerCluster : 0;
    const quint64 bits = fat32 ? 32 : KindOfClusters(own) == FatKind::Fat12 ? 12 : 16;
    const quint64 tableBits = quint64(info.FatSize) * info.BytesPerSector * 8;
    return (own + 2) * bits <= tableBits;
}

} // namespace

quint32 FATBOOTINFO::EndOfChain() const
{
    switch (Kind) {
    case FatKind::Fat12: return 0xFF8;
    case FatKind::Fat16: return 0xFFF8;
    default: return 0x0FFFFFF8;
    }
}

quint32 FATBOOTINFO::BadCluster() const
{
    return EndOfChain() - 1;
}

quint64 FATBOOTINFO::DataSectors() const
{
    const quint64 first = FirstDataSector();
    return TotalSectors > first ? TotalSectors - first : 0;
}

quint64 FATBOOTINFO::DataClusters() const
{
    return SectorsPerCluster ? DataSectors() / SectorsPerCluster : 0;
}

quint64 FATBOOTINFO::EndClusterBytes() const
{
    if (!CopyEndsEarly() || SectorsPerCluster == 0 || DataClusters() >= FileSystemClusters())
        return 0;
    return (DataSectors() % SectorsPerCluster) * quint64(BytesPerSector);
}

quint64 FATBOOTINFO::FileSystemClusters() const
{
    const quint64 first = FirstDataSector();
    const quint64 sectors = qMax(FileSystemSectors, TotalSectors);
    return SectorsPerCluster && sectors > first ? (sectors - first) / SectorsPerCluster : 0;
}

bool FatBootSector::Parse(QByteArrayView sector, quint32 deviceSectorSize, quint64 volumeBytes, FATBOOTINFO *info)
{
    ByteCursor c(sector.data(), size_t(qMin<qsizetype>(sector.size(), 512)));
    info->Kind = FatKind::Fat16;
    info->SectorsPerCluster = c.U8(13);
    if (!c.Ok() || !PowerOfTwoUpTo(info->SectorsPerCluster, 128))
        return false;
    const quint32 bps = c.U16LE(11);
    info->BytesPerSector = (bps == 512 || bps == 1024 || bps == 2048 || bps == 4096) ? bps : deviceSectorSize;
    if (info->BytesPerSector == 0)
        info->BytesPerSector = 512;
    info->ReservedSectors = c.U16LE(14);
    info->NumFats = c.U8(16);
    info->RootEntries = c.U16LE(17);
    info->RootDirSectors = (info->RootEntries * 32 + info->BytesPerSector - 1) / info->BytesPerSector;
    info->Media = c.U8(21);
    const quint32 fatSize16 = c.U16LE(22);
    const quint32 total16 = c.U16LE(19);
    const quint32 total32 = c.U32LE(32);
    info->RootCluster = 0;

    const quint64 volumeSectors = volumeBytes / info->BytesPerSector;
    const quint64 stated = total16 ? total16 : total32;
    info->TotalSectors = stated != 0 && stated <= volumeSectors ? stated : volumeSectors;

    if (fatSize16 == 0) {
        info->Kind = FatKind::Fat32;
        info->FatSize = c.U32LE(36);
        info->RootCluster = c.U32LE(44);
        info->RootDirSectors = 0;
        info->RootEntries = 0;
    } else {
        info->FatSize = fatSize16;
    }
    // A FAT12/16 copy that ends inside its volume keeps the FAT width the
    // whole volume's cluster count gave it, however few clusters it holds.
    info->FileSystemSectors = StatedTotalCounts(*info, stated, fatSize16 == 0) ? stated : info->TotalSectors;
    if (fatSize16 != 0)
        info->Kind = KindOfClusters(info->FileSystemClusters());
    return c.Ok();
}

bool FatBootSector::Accept(const FATBOOTINFO &info)
{
    if (!PowerOfTwoUpTo(info.SectorsPerCluster, 128))
        return false;
    if (info.NumFats == 0 || info.NumFats > MaxNumFats || info.FatSize == 0)
        return false;
    const quint64 fatBytes = quint64(info.FatSize) * info.BytesPerSector;
    if (info.Kind == FatKind::Fat32 && (fatBytes < MinFat32Bytes || info.RootCluster <= 1))
        return false;
    if (info.Kind == FatKind::Fat16 && fatBytes > MaxFat16Bytes)
        return false;
    const quint64 sectors = qMax(info.FileSystemSectors, info.TotalSectors);
    if (info.FatSize >= sectors / 10)
        return false;
    return info.FirstDataSector() < sectors;
}
