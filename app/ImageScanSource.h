#pragma once

#include "app/DiskImageOpener.h"
#include "device/DeviceList.h"

#include <QString>

// Turns one of the program's disk images into device-list records that the
// scanners use: the image's own record, built from its trailer, and for an
// image of a whole disk the records of the volumes inside it (the one image
// volume walk). The resume window puts the image alone into a list of its
// own. A saved scan of an image is resumed without listing it: its volume
// comes from the saved record once the image file passes its check.
class ImageScanSource
{
public:
    enum class Listing {
        ImageOnly,   // the image record alone (an image chosen as a whole)
        WithVolumes, // and the volumes of an image of a whole fixed or removable disk
    };

    struct Result
    {
        DiskImageOpener::Outcome Outcome = DiskImageOpener::Outcome::UndefinedFormat;
        VolumeRef Image; // the image's record in the list when accepted
    };

    // Window form: the list (the resume window's own) is emptied and holds
    // the image, then its volumes. The count of device numbers, which the
    // machine's device list shares, goes on. A refused file leaves the list
    // as it was.
    static Result ReplaceDeviceList(DeviceList &list, const QString &path, Listing listing,
                                    const char *translationContext);

    // The first volume of the image at path whose first sector is startSector.
    static VolumeRef FindVolume(const DeviceList &list, const QString &path, quint64 startSector);

    // The scan range of a whole image in its own sectors: first 0, end (one
    // past the last sector) the image data in front of the trailer. False
    // when the file is no image of ours.
    static bool ImageRange(const QString &path, quint64 *endSector);

private:
    // Lists the image (replacing the list, or an earlier listing of the same
    // file) and, where walkVolumes says so, the volumes of the one walk.
    static Result Place(DeviceList &list, const QString &path, bool replaceList, bool (*walkVolumes)(MediaKindCode),
                        const char *translationContext);
};
