#pragma once

#include "device/DeviceList.h"

#include <QList>
#include <QString>

#include <functional>

// One row of the drive window's tree, worked out from the device list
// without any widget, so that the rules can be tested on their own.
struct DriveTreeRow
{
    enum class Kind { FixedDisk, RemovableDisk, DiskVolume, DiskImage, ImageVolume, VolumeImage };

    Kind kind = Kind::FixedDisk;
    VolumeRef record;
    QString name;        // column 0 (without decoration)
    QString sizeText;    // column 2 (without the leading blanks)
    QString fileSystem;  // column 3 (without the leading blanks); only when HasFileSystemColumn()
    QString note;        // column 3 of a disk or image row whose partition map could not be read whole,
                         // or of a disk that could not be opened, does not answer or is still being read
    QList<DriveTreeRow> children;

    bool IsTopLevel() const { return kind != Kind::DiskVolume && kind != Kind::ImageVolume; }
    // Volume rows and volume-image rows show a file system and carry "4" in column 4.
    bool HasFileSystemColumn() const
    {
        return kind == Kind::DiskVolume || kind == Kind::ImageVolume || kind == Kind::VolumeImage;
    }
    bool HasToolTip() const
    {
        return kind == Kind::RemovableDisk || kind == Kind::DiskImage || kind == Kind::ImageVolume;
    }
};

struct DriveTreeLayout
{
    QList<DriveTreeRow> rows;    // top-level rows in device-list order
    int removableDiskCount = 0;  // removable whole disks that are not iPod media
    VolumeRef firstDiskVolume;   // record of the first disk-volume row, if any
};

// Builds the rows of the drive tree from the device list: every whole disk
// with its volumes, then the first image (with its volumes) or volume image.
class DriveTreeBuilder
{
public:
    // perRecord runs once for every record the build looks at (the window
    // lets its event loop run there); may be empty.
    static DriveTreeLayout Build(const QList<VolumeRef> &records,
                                 const std::function<void()> &perRecord = {});

    // Whether volume record c is listed under disk d.
    static bool IsVolumeOfDisk(const VOLUMEINFO &disk, const VOLUMEINFO &c);

    // The same disk, volume or image after a rebuild of the device list: its
    // number may change, its place and its names do not (another card put in
    // the same reader, under the same node, is another row when its names
    // differ). (A volume's byte size is filled in by the windows that choose
    // it, so volumes are compared by their sectors.)
    static bool SamePlace(const VOLUMEINFO &a, const VOLUMEINFO &b);
    // Puts the top-level rows of a rebuild in the order of the rows shown
    // before (shownBefore: their records, top down), so that a disk that
    // comes moves no row that was there: rows shown before keep their order,
    // new rows follow them in device-list order, image rows stay after every
    // disk row.
    static void KeepOrder(QList<DriveTreeRow> &rows, const QList<VolumeRef> &shownBefore);

    // "HFS+ (Mac OS Extended)" and the like for a file-system tag.
    static QString FileSystemDisplayName(const QString &fsTag);
    // What the drive window and the scan benchmark say about a volume whose
    // partition entry is shorter than its file system.
    static QString EntryShorterText();
    // What the drive window and the scan benchmark say about a disk whose
    // partition map could not be read whole (an MBR or an extended boot
    // record unreadable, its volumes looked for where they usually begin).
    static QString MapNotReadWholeText();
    // What the drive window says about a disk that could not be opened at
    // all (reading a whole disk usually needs more rights than a user has);
    // short enough to be read whole in its column.
    static QString NotOpenedText();
    // What it says about a disk that opens but does not answer (its reads
    // fail, judged as a scan judges its source): nothing of it is listed.
    static QString NotAnsweringText();
    // What it says about a disk whose listing was not in when the list was
    // made (its reads are slow): its volumes are those last listed, and the
    // list is made again once its listing is in.
    static QString ListingPendingText();
    // Size text of an image row: "1.5 MB", "2.79 GB", "0 KB".
    static QString ImageSizeText(const VOLUMEINFO &image);
};
