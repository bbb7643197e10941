#include "resume/SavedScanSource.h"

#include "device/ImageTrailerFile.h"

namespace {

// The bytes a record covers: a disk its size, a volume its sectors (its
// SizeBytes is filled in only by the windows that choose it, so a volume
// listed afresh has none).
quint64 ByteSize(const VOLUMEINFO &r)
{
    if (r.ParentNumber == 0)
        return r.SizeBytes;
    quint64 bytes = 0;
    if (__builtin_mul_overflow(r.SectorCount, quint64(r.SectorSize ? r.SectorSize : 512), &bytes))
        return ~quint64(0);
    return bytes;
}

// A disk without a serial number (a loop device, many card readers) is known
// by its place alone: the same device path, first sector, size and file
// system. Only a disk that has no serial now either can be it.
bool SamePlaceWithoutSerial(const VOLUMEINFO &saved, const VOLUMEINFO &c)
{
    return saved.SerialText.isEmpty() && c.SerialText.isEmpty() && !saved.DevicePath.isEmpty()
           && c.DevicePath == saved.DevicePath && c.StartSector == saved.StartSector
           && ByteSize(c) == ByteSize(saved) && c.FsClass == saved.FsClass;
}

bool SameDiskVolume(const VOLUMEINFO &saved, const VOLUMEINFO &c)
{
    if (c.ParentNumber == 0 || c.VolumeSubKind != 0)
        return false;
    if (saved.SerialText.isEmpty())
        return SamePlaceWithoutSerial(saved, c);
    return c.SerialText == saved.SerialText && c.StartSector == saved.StartSector && c.SizeText == saved.SizeText
           && ByteSize(c) == ByteSize(saved);
}

bool SameDisk(const VOLUMEINFO &saved, const VOLUMEINFO &c)
{
    if (c.ParentNumber != 0 || c.MediaKind != saved.MediaKind)
        return false;
    if (saved.MediaKind == MediaKindCode::BlockStorage && saved.SerialText.isEmpty())
        return SamePlaceWithoutSerial(saved, c);
    if (saved.MediaKind == MediaKindCode::BlockStorage)
        return c.SerialText == saved.SerialText && c.MediaName == saved.MediaName && c.SizeText == saved.SizeText
               && c.SizeBytes == saved.SizeBytes;
    if (saved.MediaKind == MediaKindCode::Optical)
        return c.DevicePath == saved.DevicePath && c.SizeText == saved.SizeText;
    return false;
}

} // namespace

bool SavedScanSource::IsImageSource(const VOLUMEINFO &saved)
{
    return saved.VolumeSubKind == 2 || saved.MediaKind == MediaKindCode::ImageFixedDisk
           || saved.MediaKind == MediaKindCode::ImageVolume || saved.MediaKind == MediaKindCode::ImageRemovableDisk;
}

bool SavedScanSource::IsValidImageFile(const QString &path)
{
    return path.endsWith(QLatin1String(".dmg")) && ImageTrailerFile::Check(path) == ImageTrailerFile::Verdict::Ours;
}

VolumeRef SavedScanSource::FindDevice(const VOLUMEINFO &saved, const QList<VolumeRef> &devices)
{
    for (const VolumeRef &c : devices) {
        if (!c)
            continue;
        if (saved.ParentNumber != 0 ? (saved.VolumeSubKind == 0 && SameDiskVolume(saved, *c)) : SameDisk(saved, *c))
            return c;
    }
    return nullptr;
}

QString SavedScanSource::FindCurrentDevicePath(const VOLUMEINFO &saved, const QList<VolumeRef> &devices)
{
    const VolumeRef found = FindDevice(saved, devices);
    return found ? found->DevicePath : QString();
}

bool SavedScanSource::CheckDriveConnected(const VOLUMEINFO &saved, const QList<VolumeRef> &devices)
{
    if (IsImageSource(saved))
        return IsValidImageFile(saved.DevicePath);
    return FindDevice(saved, devices) != nullptr;
}
