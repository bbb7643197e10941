/*
 * Decides whether a file is one of the program's disk images and turns its trailer into a device
 * record. ReadImageRecord() goes from the cheap checks of the path to reading the trailer, then
 * tests its codes with the small predicates before any of them is cast to an enum for the record.
 * ImageDataBytes() limits the size the trailer claims to what the file can hold.
 */
#include "app/DiskImageOpener.h"

#include "device/ImageTrailerFile.h"

#include <QFileInfo>

bool DiskImageOpener::HoldsPartitionMap(MediaKindCode kind)
{
    return kind == MediaKindCode::ImageFixedDisk || kind == MediaKindCode::ImageRemovableDisk
           || kind == MediaKindCode::ImageIpodDisk;
}

bool DiskImageOpener::IsPlausibleSectorSize(quint32 bytes)
{
    // A power of two shares no set bit with the number below it: 4096 & 4095 is 0, while 1536 &
    // 1535 is 1024.
    return bytes >= 512 && bytes <= 65536 && (bytes & (bytes - 1)) == 0;
}

bool DiskImageOpener::IsImageType(quint32 code)
{
    return IsImageKind(static_cast<MediaKindCode>(code));
}

bool DiskImageOpener::IsFsClass(quint8 code)
{
    return code <= quint8(FsClassCode::Apfs);
}

quint64 DiskImageOpener::ImageDataBytes(quint64 unitCount, quint32 unitBytes, quint64 fileBytes)
{
    // The image data lies in front of the trailer: a count that passes it
    // (or whose bytes do not fit in 64 bits) is cut to the whole units there.
    const quint64 data = fileBytes > quint64(IMAGETRAILER::Size) ? fileBytes - IMAGETRAILER::Size : 0;
    quint64 bytes = 0;
    // The zero test guards the division. With 1300 bytes in front of the trailer and units of 512,
    // a count of 3 (1536 bytes) is cut to 1024.
    if (unitBytes == 0 || __builtin_mul_overflow(unitCount, quint64(unitBytes), &bytes) || bytes > data)
        return unitBytes == 0 ? 0 : data / unitBytes * unitBytes;
    return bytes;
}

DiskImageOpener::Outcome DiskImageOpener::ReadImageRecord(const QString &path, VOLUMEINFO *record)
{
    if (!path.endsWith(QLatin1String(".dmg")) || path.size() > VOLUMEINFO::DevicePathMaxUnits)
        return Outcome::UndefinedFormat;
    if (!ImageTrailerFile::IsReadableRegularFile(path))
        return Outcome::UndefinedFormat;
    IMAGETRAILER trailer;
    if (!ImageTrailerFile::Read(path, &trailer) || !trailer.HasOurSignature())
        return Outcome::ForeignImage;
    // Every code of the trailer must name something this program knows.
    if (!IsPlausibleSectorSize(trailer.SourceSectorSize) || !IsImageType(trailer.ImageType)
        || !IsFsClass(trailer.FsClassCode))
        return Outcome::UndefinedFormat;

    const auto kind = static_cast<MediaKindCode>(trailer.ImageType);
    const bool ipod = kind == MediaKindCode::ImageIpodDisk || kind == MediaKindCode::ImageIpodVolume;
    // Filled apart and copied out only at the end, so a refused file leaves the caller's record
    // untouched.
    VOLUMEINFO r;
    r.SetDisplayName(path);
    r.SetDevicePath(path);
    r.ImageTime = trailer.CreatedText;
    r.MediaKind = kind;
    r.ParentNumber = 0;
    r.FsClass = static_cast<FsClassCode>(trailer.FsClassCode);
    r.SectorSize = trailer.SourceSectorSize;
    // UnitCount is in the trailer's own sector size for iPod images and in 512-byte units for the
    // others, whatever SectorSize says.
    r.SizeBytes = ImageDataBytes(trailer.UnitCount, ipod ? trailer.SourceSectorSize : 512u, quint64(QFileInfo(path).size()));
    r.IpodMedia = ipod;
    if (kind == MediaKindCode::ImageVolume) {
        r.StartSector = 0;
        r.HfsStartSector = 2;
    }
    *record = r;
    return Outcome::Accepted;
}
