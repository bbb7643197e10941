#include "app/DiskImageOpener.h"

#include "device/ReadDeviceSectors.h"
#include "platform/SectorSource.h"

#include <QFileInfo>

bool DiskImageOpener::ReadTrailer(const QString &path, IMAGETRAILER *trailer)
{
    // Read through the one gate of every read, like the sectors of the image.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() < IMAGETRAILER::Size)
        return false;
    QByteArray bytes(IMAGETRAILER::Size, '\0');
    const quint64 at = quint64(info.size() - IMAGETRAILER::Size);
    if (CurrentSectorSource()->ReadAt(path, at, bytes.data(), size_t(bytes.size())) != IMAGETRAILER::Size)
        return false;
    return IMAGETRAILER::Decode(bytes, trailer);
}

bool DiskImageOpener::HoldsPartitionMap(MediaKindCode kind)
{
    return kind == MediaKindCode::ImageFixedDisk || kind == MediaKindCode::ImageRemovableDisk
           || kind == MediaKindCode::ImageIpodDisk;
}

bool DiskImageOpener::IsPlausibleSectorSize(quint32 bytes)
{
    return bytes >= 512 && bytes <= 65536 && (bytes & (bytes - 1)) == 0;
}

DiskImageOpener::Outcome DiskImageOpener::ReadImageRecord(const QString &path, VOLUMEINFO *record)
{
    if (!path.endsWith(QLatin1String(".dmg")) || path.size() > VOLUMEINFO::DevicePathMaxUnits)
        return Outcome::UndefinedFormat;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return Outcome::UndefinedFormat;
    IMAGETRAILER trailer;
    if (!ReadTrailer(path, &trailer) || !trailer.HasOurSignature())
        return Outcome::ForeignImage;
    if (!IsPlausibleSectorSize(trailer.SourceSectorSize))
        return Outcome::UndefinedFormat;

    const auto kind = static_cast<MediaKindCode>(trailer.ImageType);
    const bool ipod = kind == MediaKindCode::ImageIpodDisk || kind == MediaKindCode::ImageIpodVolume;
    VOLUMEINFO r;
    r.SetDisplayName(path);
    r.SetDevicePath(path);
    r.ImageTime = trailer.CreatedText;
    r.MediaKind = kind;
    r.ParentNumber = 0;
    r.FsClass = static_cast<FsClassCode>(trailer.FsClassCode);
    r.SectorSize = trailer.SourceSectorSize;
    r.SizeBytes = trailer.UnitCount * (ipod ? trailer.SourceSectorSize : 512u);
    r.IpodMedia = ipod;
    if (kind == MediaKindCode::ImageVolume) {
        r.StartSector = 0;
        r.HfsStartSector = 2;
    }
    *record = r;
    return Outcome::Accepted;
}
