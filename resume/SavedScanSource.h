#pragma once

#include "device/DeviceList.h"
#include "device/MediumIdentity.h"
#include "device/VOLUMEINFO.h"

#include <QList>
#include <QString>

#include <functional>

// Where the source of a saved scan is now. An image source counts only as a
// regular ".dmg" file that ends with one of our image trailers; a disk or a
// volume of a disk only as a record of the current device list, so a path
// stored in a scan-information file is never opened as it stands.
//
// A medium is taken only when it is the one scanned. A saved scan keeps the
// medium's identity (its volume serial, or a digest of its first sectors:
// MediumIdentity), and a disk or volume is taken when it has that identity
// besides the saved size, first sector, sector size and file system (and
// the disk's serial number, where it has one), at whatever device path it
// is now: a card that came back under another device name is so found
// again, and another card of the same size and format is not taken. A scan
// saved before identities were kept is matched as it was then: a disk with
// a serial number by it, one without first at its place (the same device
// path, first sector, size and file system), else by what the saved scan
// keeps of it where one medium alone fits; such a match rests on size and
// place alone, and the caller asks the user before taking it (Unverified).
class SavedScanSource
{
public:
    // Reads the identity of a record of the device list (MediumIdentityProbe
    // ::Read in the program); an empty function reads none.
    using IdentityFn = std::function<MediumIdentity(const VOLUMEINFO &)>;

    // What a look for the saved disk or volume found.
    struct Lookup
    {
        VolumeRef Found;          // null when none matched, or several did alike
        bool Moved = false;       // found elsewhere than the saved device path
        // Found by size and place alone: the saved scan keeps no identity of
        // its medium, or the medium's identity cannot be read now. Only the
        // user can tell whether it is the card that was scanned.
        bool Unverified = false;
        MediumIdentity FoundIdentity; // the found medium's identity as read now
        QList<VolumeRef> Alike;   // several media that fit equally (Found is null)
    };

    // The saved source is an image file or a volume inside one.
    static bool IsImageSource(const VOLUMEINFO &saved);
    // A regular file named "*.dmg" whose last 516 bytes are our trailer.
    // Opens nothing but regular files (never blocks on a FIFO or device).
    static bool IsValidImageFile(const QString &path);
    // The saved disk or volume among devices, as the rules above say.
    static Lookup Look(const VOLUMEINFO &saved, const QList<VolumeRef> &devices,
                       const IdentityFn &identityOf = IdentityFn());
    // The record of the device list that is the saved disk or volume; null
    // when none matches.
    static VolumeRef FindDevice(const VOLUMEINFO &saved, const QList<VolumeRef> &devices,
                                const IdentityFn &identityOf = IdentityFn());
    // The current device path of a saved disk or disk volume; empty when it
    // is not attached.
    static QString FindCurrentDevicePath(const VOLUMEINFO &saved, const QList<VolumeRef> &devices,
                                         const IdentityFn &identityOf = IdentityFn());
    // Whether the source can be read now: the image file is valid, or the
    // disk is in the device list.
    static bool CheckDriveConnected(const VOLUMEINFO &saved, const QList<VolumeRef> &devices,
                                    const IdentityFn &identityOf = IdentityFn());
    // Why the saved source is not taken, in a few lines for the user: what
    // was looked for and, of the media connected, the one that comes
    // nearest and what of it differs (or the media that fit alike, or that
    // the image file is missing or not ours). Empty when it is found.
    static QString WhatDidNotMatch(const VOLUMEINFO &saved, const QList<VolumeRef> &devices,
                                   const IdentityFn &identityOf = IdentityFn());
    // The medium's name for the user: its name and device path.
    static QString Named(const VOLUMEINFO &record);
    // "its volume serial is X, not Y" and the like: how the identity read now
    // differs from the saved one; empty when they are the same.
    static QString IdentityDifference(const MediumIdentity &saved, const MediumIdentity &now);
};
