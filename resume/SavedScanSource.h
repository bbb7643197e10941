#pragma once

#include "device/DeviceList.h"
#include "device/VOLUMEINFO.h"

#include <QString>

// Where the source of a saved scan is now. An image source counts only as a
// regular ".dmg" file that ends with one of our image trailers; a disk or a
// volume of a disk only as a record of the current device list, matched by
// serial text, first sector and size, or, for a disk without a serial (loop
// devices, many card readers), by device path, first sector, size and file
// system; so a path stored in a scan-information file is never opened as it
// stands.
class SavedScanSource
{
public:
    // The saved source is an image file or a volume inside one.
    static bool IsImageSource(const VOLUMEINFO &saved);
    // A regular file named "*.dmg" whose last 516 bytes are our trailer.
    // Opens nothing but regular files (never blocks on a FIFO or device).
    static bool IsValidImageFile(const QString &path);
    // The record of the device list that is the saved disk or volume; null
    // when none matches.
    static VolumeRef FindDevice(const VOLUMEINFO &saved, const QList<VolumeRef> &devices);
    // The current device path of a saved disk or disk volume; empty when it
    // is not attached.
    static QString FindCurrentDevicePath(const VOLUMEINFO &saved, const QList<VolumeRef> &devices);
    // Whether the source can be read now: the image file is valid, or the
    // disk is in the device list.
    static bool CheckDriveConnected(const VOLUMEINFO &saved, const QList<VolumeRef> &devices);
};
