#include "app/ImageScanSource.h"

#include "app/ImageFileCheck.h"
#include "app/ImageVolumeWalk.h"

namespace {

// Images of a whole disk whose volumes the resume window lists; the thread
// form takes iPod disks as well (DiskImageOpener::HoldsPartitionMap).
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

} // namespace

void ImageScanSource::AppendVolumes(DeviceList &list, const VolumeRef &image, const char *translationContext)
{
    for (VOLUMEINFO &volume : ImageVolumeWalk::Walk(*image, translationContext))
        list.Append(std::move(volume));
}

ImageScanSource::Result ImageScanSource::ReplaceDeviceList(DeviceList &list, const QString &path, Listing listing,
                                                           const char *translationContext)
{
    Result result;
    VOLUMEINFO record;
    result.Outcome = ReadRecord(path, &record);
    if (result.Outcome != DiskImageOpener::Outcome::Accepted)
        return result;
    list.Clear(true);
    result.Image = list.Append(record);
    if (listing == Listing::WithVolumes && WindowListsVolumes(result.Image->MediaKind))
        AppendVolumes(list, result.Image, translationContext);
    return result;
}

ImageScanSource::Result ImageScanSource::AppendToDeviceList(DeviceList &list, const QString &path,
                                                            const char *translationContext)
{
    Result result;
    VOLUMEINFO record;
    result.Outcome = ReadRecord(path, &record);
    if (result.Outcome != DiskImageOpener::Outcome::Accepted)
        return result;
    for (const VolumeRef &r : list.Records())
        if (r->DevicePath == path && (r->ParentNumber != 0 || r->IsImage()))
            list.Remove(r->DeviceNumber);
    result.Image = list.Append(record);
    if (DiskImageOpener::HoldsPartitionMap(result.Image->MediaKind))
        AppendVolumes(list, result.Image, translationContext);
    return result;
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
