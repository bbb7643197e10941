#include "app/ImageScanSource.h"

#include "app/ImageFileCheck.h"
#include "app/ImageVolumeWalk.h"

namespace {

// Images of a whole disk whose volumes the resume window lists.
bool WindowListsVolumes(MediaKindCode kind)
{
    return kind == MediaKindCode::ImageFixedDisk || kind == MediaKindCode::ImageRemovableDisk;
}

DiskImageOpener::Outcome ReadRecord(const QString &path, VOLUMEINFO *record)
{
    // Settings and pickers may name anything: only a regular file is opened.
    if (!ImageFileCheck::IsReadableRegularFile(path))
        return DiskImageOpener::Outcome::UndefinedFormat;
    return DiskImageOpener::ReadImageRecord(path, record);
}

bool NoVolumes(MediaKindCode)
{
    return false;
}

} // namespace

ImageScanSource::Result ImageScanSource::Place(DeviceList &list, const QString &path, bool replaceList,
                                               bool (*walkVolumes)(MediaKindCode), const char *translationContext)
{
    Result result;
    VOLUMEINFO record;
    result.Outcome = ReadRecord(path, &record);
    if (result.Outcome != DiskImageOpener::Outcome::Accepted)
        return result;
    if (replaceList) {
        list.Clear(false);
    } else {
        for (const VolumeRef &r : list.Records())
            if (r->DevicePath == path && (r->ParentNumber != 0 || r->IsImage()))
                list.Remove(r->DeviceNumber);
    }
    result.Image = list.Append(record);
    if (walkVolumes(result.Image->MediaKind)) {
        bool notWhole = false;
        bool notFound = false;
        for (VOLUMEINFO &volume : ImageVolumeWalk::Walk(*result.Image, translationContext, &notWhole, &notFound))
            list.Append(std::move(volume));
        result.Image->MapNotReadWhole = notWhole;
        result.Image->MapNotFound = notFound;
    }
    return result;
}

ImageScanSource::Result ImageScanSource::ReplaceDeviceList(DeviceList &list, const QString &path, Listing listing,
                                                           const char *translationContext)
{
    return Place(list, path, true, listing == Listing::WithVolumes ? WindowListsVolumes : NoVolumes,
                 translationContext);
}

VolumeRef ImageScanSource::FindVolume(const DeviceList &list, const QString &path, quint64 startSector)
{
    for (const VolumeRef &r : list.Records())
        if (r->ParentNumber != 0 && r->DevicePath == path && r->StartSector == startSector)
            return r;
    return nullptr;
}

bool ImageScanSource::ImageRange(const QString &path, quint64 *endSector)
{
    // The trailer counts 512-byte units for most kinds whatever the sector
    // size, and may claim more than the file holds: the range is the data
    // in front of the trailer, in the image's own sectors.
    VOLUMEINFO record;
    if (ReadRecord(path, &record) != DiskImageOpener::Outcome::Accepted || record.SectorSize == 0)
        return false;
    *endSector = record.SizeBytes / record.SectorSize;
    return true;
}
