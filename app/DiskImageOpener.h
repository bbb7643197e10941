#pragma once

#include "device/VOLUMEINFO.h"
#include "device/IMAGETRAILER.h"

#include <QString>

// Checks one of the program's own disk-image files and describes it as a
// device-list record; the drive window shows the messages and appends it.
class DiskImageOpener
{
public:
    enum class Outcome {
        Accepted,         // record filled
        UndefinedFormat,  // cannot be opened, not ".dmg", path too long, or a trailer code out of range
        ForeignImage,     // no trailer of ours at the end of the file
    };

    // Reads the trailer at the end of path and fills record (a new record:
    // DeviceNumber is left for the device list to give).
    static Outcome ReadImageRecord(const QString &path, VOLUMEINFO *record);

    // Image types with volumes of their own to walk: whole fixed, removable
    // and iPod disks.
    static bool HoldsPartitionMap(MediaKindCode kind);
    // Sector sizes a trailer may carry: a power of two from 512 to 64 KiB.
    static bool IsPlausibleSectorSize(quint32 bytes);
    // Image type codes a trailer may carry (5, 6, 7, 8, 9, 16).
    static bool IsImageType(quint32 code);
    // File-system class codes a trailer may carry (0 to 5).
    static bool IsFsClass(quint8 code);
    // Bytes of image data: unitCount units, cut to the whole units in front
    // of the trailer of a file of fileBytes.
    static quint64 ImageDataBytes(quint64 unitCount, quint32 unitBytes, quint64 fileBytes);
};
