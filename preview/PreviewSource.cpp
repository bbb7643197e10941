/*
 * Fills a PreviewSource from a volume's description, settling the sector size and whether finds
 * are read through the scan's reader.
 */
#include "preview/PreviewSource.h"

#include "device/ReadDeviceSectors.h"

PreviewSource PreviewSource::FromVolume(const VOLUMEINFO &volume, bool optical,
                                        std::shared_ptr<const FoundFileSource> files,
                                        const std::atomic<bool> *stop)
{
    PreviewSource source;
    source.DevicePath = volume.DevicePath;
    // Optical media override the volume's own size; a size of 0 becomes 512.
    source.SectorBytes = optical ? OpticalDataSize : (volume.SectorSize ? volume.SectorSize : 512);
    source.RemovableMedia = volume.Removable || volume.MediaKind == MediaKindCode::ImageRemovableDisk;
    source.FileSystem = volume.FsClass;
    const bool throughReader = volume.FsClass == FsClassCode::Fat || volume.FsClass == FsClassCode::ExFat
                               || volume.FsClass == FsClassCode::Ntfs;
    // A reader passed for another file system is dropped, which keeps ReadsThroughReader() false.
    if (throughReader)
        source.Files = std::move(files);
    // Only borrowed: the flag must outlive this source and its copies.
    source.Stop = stop;
    return source;
}
