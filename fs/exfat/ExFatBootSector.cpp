/*
 * Turns the bytes of an exFAT boot sector into a volume geometry and judges whether that geometry
 * and its boot region can be believed. Parse fills the info, and Accept then tests the cluster
 * size and heap start derived there, so it has to come second. The checksum functions stand apart:
 * they work on the raw region and need only its sector size.
 */
#include "fs/exfat/ExFatBootSector.h"

#include "device/ByteCursor.h"

namespace {

constexpr quint8 MaxClusterShiftBytes = 25; // 32 MiB clusters

} // namespace

bool ExFatBootSector::Parse(QByteArrayView sector, quint32 deviceSectorSize, EXFATBOOTINFO *info)
{
    ByteCursor c(sector.data(), size_t(qMin<qsizetype>(sector.size(), 512)));
    info->VolumeLength = c.U64LE(72);
    info->FatOffset = c.U32LE(80);
    info->FatLength = c.U32LE(84);
    info->ClusterHeapOffset = c.U32LE(88);
    info->ClusterCount = c.U32LE(92);
    info->RootCluster = c.U32LE(96);
    info->BytesPerSectorShift = c.U8(108);
    info->SectorsPerClusterShift = c.U8(109);
    info->FileSystemClusterCount = info->ClusterCount;
    if (!c.Ok() || info->VolumeLength == 0 || info->ClusterCount == 0)
        return false;

    const quint8 bs = info->BytesPerSectorShift;
    info->BytesPerSector = (bs >= 9 && bs <= 12) ? (1u << bs) : (deviceSectorSize ? deviceSectorSize : 512);

    // The stored cluster size and heap, when the heap they give fits the volume.
    const quint8 cs = info->SectorsPerClusterShift;
    const quint64 fatEnd = quint64(info->FatOffset) + info->FatLength;
    const bool heapFits = info->ClusterHeapOffset >= fatEnd && info->ClusterHeapOffset < info->VolumeLength;
    // The shift limit is tested before the shifts by cs, which a damaged byte could make too wide.
    // The heap's end is summed in 64 bits, so a large count cannot wrap.
    if (bs >= 9 && bs <= 12 && bs + cs <= MaxClusterShiftBytes && heapFits
        && info->ClusterHeapOffset + (quint64(info->ClusterCount) << cs) <= info->VolumeLength) {
        info->SectorsPerCluster = 1u << cs;
        info->HeapStart = info->ClusterHeapOffset;
        return true;
    }
    // Fallback geometry: a quotient of 0 or past 32 bits leaves 0, which Accept refuses. Without a
    // fitting heap offset, the FAT's end is rounded up to a multiple of FatOffset: offset 128 and
    // length 100 give 256.
    const quint64 spc = info->VolumeLength / info->ClusterCount;
    info->SectorsPerCluster = spc > 0xFFFFFFFFull ? 0 : quint32(spc);
    if (heapFits)
        info->HeapStart = info->ClusterHeapOffset;
    else if (info->FatOffset != 0)
        info->HeapStart = quint64(info->FatOffset)
            * ((info->FatLength + quint64(info->FatOffset) - 1) / info->FatOffset + 1);
    else
        info->HeapStart = fatEnd;
    return true;
}

bool ExFatBootSector::Accept(const EXFATBOOTINFO &info)
{
    if (info.VolumeLength == 0 || info.ClusterCount == 0 || info.FatLength == 0)
        return false;
    // Integer division: 1000 sectors allow a FAT of at most 99, and a volume under 20 sectors
    // never passes.
    if (info.FatLength >= info.VolumeLength / 10)
        return false;
    const quint32 spc = info.SectorsPerCluster;
    return spc != 0 && (spc == 1 || spc % 2 == 0) && info.HeapStart < info.VolumeLength;
}

quint32 ExFatBootSector::RegionChecksum(QByteArrayView region, quint32 bytesPerSector)
{
    const qsizetype bytes = qMin<qsizetype>(region.size(), qsizetype(bytesPerSector) * (RegionSectors - 1));
    const auto *p = reinterpret_cast<const unsigned char *>(region.data());
    quint32 sum = 0;
    for (qsizetype i = 0; i < bytes; ++i) {
        if (i == 106 || i == 107 || i == 112)
            continue;
        // Rotates right by one bit, then adds the byte, wrapping at 32 bits: sum 1 and byte 2 give
        // 0x80000002.
        sum = ((sum & 1) ? 0x80000000u : 0u) + (sum >> 1) + p[i];
    }
    return sum;
}

bool ExFatBootSector::RegionChecksumMatches(QByteArrayView region, quint32 bytesPerSector)
{
    // With fewer than 4 bytes per sector the loop below would compare nothing and report a match.
    if (bytesPerSector < 4 || region.size() < qsizetype(bytesPerSector) * RegionSectors)
        return false;
    const quint32 sum = RegionChecksum(region, bytesPerSector);
    ByteCursor c(region.data(), size_t(region.size()));
    const quint32 at = bytesPerSector * (RegionSectors - 1);
    for (quint32 k = 0; k + 4 <= bytesPerSector; k += 4)
        if (c.U32LE(at + k) != sum)
            return false;
    return true;
}
