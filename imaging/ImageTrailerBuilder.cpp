/*
 * Works out an image's type and copy sector size from a source record, packs them with the copied
 * length into a trailer, and turns a trailer back into a device-list record. Build relies on
 * ImageTypeFor and SectorLengthFor, while RecordFor needs just the trailer and the path.
 */
#include "imaging/ImageTrailerBuilder.h"

#include <QLocale>

namespace {
constexpr quint32 kUnitBytes = 512;
constexpr quint32 kOpticalSectorBytes = 2048;
} // namespace

quint32 ImageTrailerBuilder::SectorLengthFor(const VOLUMEINFO &source)
{
    return source.MediaKind == MediaKindCode::Optical ? kOpticalSectorBytes : kUnitBytes;
}

MediaKindCode ImageTrailerBuilder::ImageTypeFor(const VOLUMEINFO &source)
{
    // The parent test comes first, so a volume with Optical media is still typed as a volume, not
    // as a disc.
    if (source.ParentNumber != 0)
        return source.IpodMedia ? MediaKindCode::ImageIpodVolume : MediaKindCode::ImageVolume;
    if (source.MediaKind == MediaKindCode::Optical)
        return MediaKindCode::ImageOpticalDisc;
    // None is not an error here: Build still makes a trailer for it, with a file system code of 0.
    if (source.MediaKind != MediaKindCode::BlockStorage)
        return MediaKindCode::None;
    if (!source.Removable)
        return MediaKindCode::ImageFixedDisk;
    return source.IpodMedia ? MediaKindCode::ImageIpodDisk : MediaKindCode::ImageRemovableDisk;
}

QString ImageTrailerBuilder::CreatedText(const QDateTime &when)
{
    // The C locale keeps day and month names in English whatever the user's language.
    const QLocale c = QLocale::c();
    return c.toString(when.date(), QStringLiteral("ddd MMM d yyyy")) + QStringLiteral(" , ")
           + when.time().toString(QStringLiteral("HH:mm:ss"));
}

IMAGETRAILER ImageTrailerBuilder::Build(const VOLUMEINFO &source, quint64 sectorsWritten, const QDateTime &when)
{
    IMAGETRAILER t = IMAGETRAILER::Blank();
    const MediaKindCode type = ImageTypeFor(source);
    const quint64 unitsPerSector = SectorLengthFor(source) / kUnitBytes;
    // Copied sectors become 512-byte units: 1000 optical sectors give 1000 * 4 = 4000, and for
    // other media the factor is 1.
    t.UnitCount = sectorsWritten * unitsPerSector;
    t.ImageType = quint32(type);
    if (type == MediaKindCode::ImageOpticalDisc)
        t.SourceSectorSize = kUnitBytes;
    else if (type != MediaKindCode::None)
        t.SourceSectorSize = source.SectorSize != 0 ? source.SectorSize : kUnitBytes;
    t.FsClassCode = type == MediaKindCode::None ? 0 : quint8(source.FsClass);
    // Both texts are cut to the trailer's field lengths, so a longer name loses its end.
    t.DeviceName = source.DisplayName.left(IMAGETRAILER::DeviceNameUnits);
    t.CreatedText = CreatedText(when).left(IMAGETRAILER::CreatedTextUnits);
    t.ByteOrderFlag = 1;
    return t;
}

VOLUMEINFO ImageTrailerBuilder::RecordFor(const IMAGETRAILER &trailer, const QString &imagePath)
{
    VOLUMEINFO r;
    r.SetDisplayName(imagePath);
    r.SetDevicePath(imagePath);
    r.MediaKind = MediaKindCode(trailer.ImageType);
    r.ImageTime = trailer.CreatedText;
    r.SectorSize = trailer.SourceSectorSize;
    r.FsClass = FsClassCode(trailer.FsClassCode);
    r.ParentNumber = 0;
    const bool ipod = r.MediaKind == MediaKindCode::ImageIpodDisk || r.MediaKind == MediaKindCode::ImageIpodVolume;
    r.IpodMedia = ipod;
    // For types other than the iPod ones, 4000 units give 4000 * 512 = 2048000 bytes.
    r.SizeBytes = trailer.UnitCount * (ipod ? quint64(trailer.SourceSectorSize) : quint64(kUnitBytes));
    if (r.MediaKind == MediaKindCode::ImageVolume)
        r.HfsStartSector = 2; // as an opened volume image: its own volume header
    return r;
}
