#include "app/ImageFileCheck.h"

#include "app/DiskImageOpener.h"
#include "device/VOLUMEINFO.h"

#include <QFileInfo>

bool ImageFileCheck::IsReadableRegularFile(const QString &path)
{
    // QFileInfo stats without opening: FIFOs, sockets, device nodes and
    // directories are no files here.
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isReadable();
}

bool ImageFileCheck::ReadTrailer(const QString &path, IMAGETRAILER *trailer)
{
    return IsReadableRegularFile(path) && DiskImageOpener::ReadTrailer(path, trailer);
}

bool ImageFileCheck::HasImageSuffix(const QString &path)
{
    return path.endsWith(QLatin1String(".dmg"), Qt::CaseSensitive);
}

ImageFileCheck::Verdict ImageFileCheck::Check(const QString &path)
{
    if (path.isEmpty())
        return Verdict::Accepted;
    if (!IsReadableRegularFile(path))
        return Verdict::Unopenable;
    IMAGETRAILER trailer;
    if (!DiskImageOpener::ReadTrailer(path, &trailer) || !trailer.HasOurSignature())
        return Verdict::NotOurs;
    return Verdict::Accepted;
}

ImageFileCheck::ListKind ImageFileCheck::ImageListKind(const QString &path)
{
    IMAGETRAILER trailer;
    if (!HasImageSuffix(path) || !ReadTrailer(path, &trailer) || !trailer.HasOurSignature())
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
