/*
 * Judges a disk-image file by its trailer, as a verdict or as a list row kind, and leaves the
 * reading to ImageTrailerFile.
 */
#include "app/ImageFileCheck.h"

#include "device/VOLUMEINFO.h"

bool ImageFileCheck::IsReadableRegularFile(const QString &path)
{
    return ImageTrailerFile::IsReadableRegularFile(path);
}

bool ImageFileCheck::HasImageSuffix(const QString &path)
{
    return path.endsWith(QLatin1String(".dmg"), Qt::CaseSensitive);
}

ImageFileCheck::Verdict ImageFileCheck::Check(const QString &path)
{
    // An empty path passes before any file is touched, so Accepted alone does not prove that there
    // is an image.
    if (path.isEmpty())
        return Verdict::Accepted;
    switch (ImageTrailerFile::Check(path)) {
    case ImageTrailerFile::Verdict::Ours:
        return Verdict::Accepted;
    case ImageTrailerFile::Verdict::Unreadable:
        return Verdict::Unopenable;
    default:
        return Verdict::NotOurs;
    }
}

ImageFileCheck::ListKind ImageFileCheck::ImageListKind(const QString &path)
{
    IMAGETRAILER trailer;
    // The name test comes first, so a file without the suffix is not read; the trailer is used
    // only after Read succeeds.
    if (!HasImageSuffix(path) || !ImageTrailerFile::Read(path, &trailer) || !trailer.HasOurSignature())
        return NoRow;
    switch (static_cast<MediaKindCode>(trailer.ImageType)) {
    case MediaKindCode::ImageFixedDisk:
    case MediaKindCode::ImageRemovableDisk:
        return DiskImageRow;
    case MediaKindCode::ImageVolume:
        return VolumeImageRow;
    default:
        return NoRow;
    }
}
