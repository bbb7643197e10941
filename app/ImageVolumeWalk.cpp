#include "app/ImageVolumeWalk.h"

#include "device/PartitionMapWalk.h"

QList<VOLUMEINFO> ImageVolumeWalk::Walk(const VOLUMEINFO &image, const char *translationContext,
                                        bool *mapNotReadWhole, bool *mapNotFound)
{
    // The same walk as the device load, in its image flavour: APFS containers
    // are listed, the records are marked as volumes of an image, and an image
    // without a boot signature has no volumes. Numbers are given when the
    // records join the device list; the image's own volumes count from 1.
    PartitionWalkOptions options;
    options.WalkFlavor = PartitionWalkOptions::Flavor::Image;
    options.TranslationContext = translationContext;
    WalkCounters counters;
    counters.NextDeviceNumber = 0;
    counters.NextVolumeIndex = 1;
    if (mapNotReadWhole)
        *mapNotReadWhole = false;
    if (mapNotFound)
        *mapNotFound = false;
    if (mapNotReadWhole || mapNotFound) {
        options.MapNotReadWhole = [mapNotReadWhole, mapNotFound](const PartitionMapShortfall &s) {
            if (mapNotReadWhole)
                *mapNotReadWhole = s.MayMissVolumes;
            if (mapNotFound)
                *mapNotFound = s.MapNotFound;
        };
    }
    return PartitionMapWalk::Walk(image, options, counters);
}
