#pragma once

#include "device/VOLUMEINFO.h"

#include <QList>

// The volumes inside one of the program's disk images, found by reading the
// image's own partition map (Apple map, GPT, MBR chain or a file system that
// fills the whole image). The records come back in map order, numbered as
// volumes of the image, ready to be appended to the device list. The drive
// window, the resume window and the resume thread list an image's volumes
// through this one walk; they differ only in the translation context of
// "FreeSpace" and "Untitled Volume".
class ImageVolumeWalk
{
public:
    // mapNotReadWhole (may be null) is set where the image's partition map
    // could not be read whole: volumes may be missing from the records;
    // mapNotFound (may be null) where no map was found, the volumes found
    // where partitions usually begin.
    static QList<VOLUMEINFO> Walk(const VOLUMEINFO &image, const char *translationContext = "PhotoRecoveryWindow",
                                  bool *mapNotReadWhole = nullptr, bool *mapNotFound = nullptr);
};
