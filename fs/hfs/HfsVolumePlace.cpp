/*
 * Turns a volume record's positions into 512-byte sectors, pinning a product or sum that overflows
 * to the largest quint64 so that it cannot wrap round to a small, plausible sector.
 */
#include "fs/hfs/HfsVolumePlace.h"

#include "device/VOLUMEINFO.h"

#include <limits>

quint64 HfsVolumePlace::EndSector() const
{
    quint64 end = 0;
    if (SectorCount == 0 || __builtin_add_overflow(FirstSector(), SectorCount, &end))
        return std::numeric_limits<quint64>::max();
    return end;
}

namespace {

quint64 Scaled(quint64 sectors, quint64 factor)
{
    quint64 out = 0;
    return __builtin_mul_overflow(sectors, factor, &out) ? std::numeric_limits<quint64>::max() : out;
}

} // namespace

HfsVolumePlace HfsVolumePlace::FromRecord(const VOLUMEINFO &volume)
{
    const quint32 sectorSize = volume.SectorSize;
    // A record with 4096-byte sectors gives factor 8, so its sector 100 becomes 800; a size of 0
    // or 520 gives 1, leaving the numbers as they are.
    const quint64 factor = (sectorSize >= 512 && sectorSize % 512 == 0) ? sectorSize / 512 : 1;
    HfsVolumePlace place;
    place.DevicePath = volume.DevicePath;
    place.MasterDirectoryBlock = volume.FsClass != FsClassCode::HfsPlusOrNone;
    place.StartSector = Scaled(volume.StartSector, factor);
    place.HfsStartSector = Scaled(volume.HfsStartSector, factor);
    // An image's record may know only its size in bytes.
    place.SectorCount = volume.SectorCount ? Scaled(volume.SectorCount, factor) : volume.SizeBytes / 512;
    return place;
}
