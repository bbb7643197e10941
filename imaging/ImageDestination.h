#pragma once

#include "device/VOLUMEINFO.h"
#include "platform/DestinationFs.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The naming of a new image file and the checks of where it goes. The
// checks go by device identity (the file system's device number and the
// disk and sector it starts on), never by names, and a relative path is
// checked where it points.
class ImageDestination
{
public:
    // Longest image path the device list can hold.
    static constexpr int MaxPathLength = 128;
    static constexpr quint64 TrailerBytes = 516;

    // "<name>, Sat Dec 12 2026 03-09-32.dmg"; "Untitled-Image" for an empty
    // name, "Untitled-Image.dmg" when the name holds a character above U+00FF.
    static QString DefaultFileName(const QString &displayName, const QDateTime &now);

    enum class PathOutcome { Cancelled, TooLong, Ok };
    // The save dialog's answer made an image path: trimmed, ".dmg" added
    // when missing, made absolute against workingDir; refused when it does
    // not end in ".dmg" or is longer than MaxPathLength.
    static PathOutcome NormalisePath(const QString &answer, const QString &workingDir, QString *path);

    // Bytes the image of count sectors of sectorLength bytes needs.
    static quint64 RequiredBytes(quint64 count, quint32 sectorLength);

    enum class Verdict {
        Ok,
        InsideSource,   // the destination lies on the disk space being copied: refused
        SameDisk,       // another partition of the source's disk: the user decides
        NoSpace,        // too little free space
    };
    struct Check
    {
        Verdict Result = Verdict::Ok;
        quint64 RequiredBytes = 0;
        quint64 FreeBytes = 0;
    };

    // Where imagePath would lie against the source record's sectors
    // [rangeStart, rangeEnd) (sectors of sectorLength bytes, counted on the
    // record's DevicePath). An existing file at imagePath that is the source
    // or backs a loop device under it is InsideSource, and so is a folder in
    // a file system on a loop device over a source image file. Ends with the space test unless the verdict is
    // InsideSource or SameDisk; after "Proceed Anyway" the caller runs
    // EvaluateSpace.
    static Check Evaluate(DestinationFs &fs, const QString &imagePath, const VOLUMEINFO &source, quint64 rangeStart,
                          quint64 rangeEnd, quint32 sectorLength);
    static Check EvaluateSpace(DestinationFs &fs, const QString &imagePath, quint64 requiredBytes);

    // Where a destination file system lies against a source block device
    // and its copied sectors, both resolved down to physical disks:
    // InsideSource when either lies on the other or the destination may
    // write into the copied sectors, SameDisk when they share a disk, else
    // Ok.
    static Verdict Place(const DestinationFs::Location &dest, const DestinationFs::Location &src,
                         quint64 rangeStart, quint64 rangeEnd, quint32 sectorLength);

    // Loop devices over one backing file on both sides: InsideSource where
    // the destination's bytes of the file meet the bytes the copied sectors
    // come from, SameDisk where they only share the file, else Ok.
    static Verdict SharedBackingFile(const DestinationFs::Location &dest, const DestinationFs::Location &src,
                                     quint64 rangeStart, quint64 rangeEnd, quint32 sectorLength);

    // Whether the destination's partition [start, end) shares a sector with
    // the copied sectors [rangeStart, rangeEnd) of src (sectors of
    // sectorLength bytes counted from src's own start), both placed on their
    // disk in 512-byte units. Partitions that only touch do not overlap; an
    // empty range overlaps nothing.
    static bool Overlaps(const DestinationFs::Location &dest, const DestinationFs::Location &src,
                         quint64 rangeStart, quint64 rangeEnd, quint32 sectorLength);

private:
    // Place below the devices: the physical disks both lie on.
    static Verdict PlaceOnDisks(const DestinationFs::Location &dest, const DestinationFs::Location &src,
                                quint64 rangeStart, quint64 rangeEnd, quint32 sectorLength);
};
