#include "app/ImageVolumeWalk.h"

#include "device/PartitionMapWalk.h"

QList<VOLUMEINFO> ImageVolumeWalk::Walk(const VOLUMEINFO &image, const char *translationContext,
                                        bool *mapNotReadWhole)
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
    if (mapNotReadWhole) {
        *mapNotReadWhole = false;
        options.MapNotReadWhole = [mapNotReadWhole](const PartitionMapShortfall &s) {
            *mapNotReadWhole = s.MayMissVolumes;
        };
    }
    return PartitionMapWalk::Walk(image, options, counters);
}
