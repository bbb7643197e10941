#pragma once

#include "device/DeviceList.h"
#include "device/VOLUMEINFO.h"

#include <QList>
#include <QString>

// Where the source of a saved scan is now. An image source counts only as a
// regular ".dmg" file that ends with one of our image trailers; a disk or a
// volume of a disk only as a record of the current device list, so a path
// stored in a scan-information file is never opened as it stands.
//
// A disk with a serial number is known by it (with its volume's first sector
// and size). A disk without one (loop devices, many card readers) is known
// first by its place: the same device path, first sector, size and file
// system. Where nothing is at that place, by what the saved scan keeps of the
// medium: a disk's size and sector size; a volume's first sector, size,
// sector size and file system, with an NTFS volume's cluster size and MFT
// place, on a disk without a serial number. A card that came back under another
// device name (a reader that hands out a new node, a reboot) is so found
// again; where several media fit and their names do not tell them apart,
// none is taken.
class SavedScanSource
{
public:
    // What a look for the saved disk or volume found.
    struct Lookup
    {
        VolumeRef Found;          // null when none matched, or several did alike
        bool Moved = false;       // found elsewhere than the saved device path
        QList<VolumeRef> Alike;   // several media that fit equally (Found is null)
    };

    // The saved source is an image file or a volume inside one.
    static bool IsImageSource(const VOLUMEINFO &saved);
    // A regular file named "*.dmg" whose last 516 bytes are our trailer.
    // Opens nothing but regular files (never blocks on a FIFO or device).
    static bool IsValidImageFile(const QString &path);
    // The saved disk or volume among devices, as the rules above say.
    static Lookup Look(const VOLUMEINFO &saved, const QList<VolumeRef> &devices);
    // The record of the device list that is the saved disk or volume; null
    // when none matches.
    static VolumeRef FindDevice(const VOLUMEINFO &saved, const QList<VolumeRef> &devices);
    // The current device path of a saved disk or disk volume; empty when it
    // is not attached.
    static QString FindCurrentDevicePath(const VOLUMEINFO &saved, const QList<VolumeRef> &devices);
    // Whether the source can be read now: the image file is valid, or the
    // disk is in the device list.
    static bool CheckDriveConnected(const VOLUMEINFO &saved, const QList<VolumeRef> &devices);
    // Why the saved source is not taken, in a few lines for the user: what
    // was looked for and, of the media connected, the one that comes
    // nearest and what of it differs (or the media that fit alike, or that
    // the image file is missing or not ours). Empty when it is found.
    static QString WhatDidNotMatch(const VOLUMEINFO &saved, const QList<VolumeRef> &devices);
};
