#pragma once

#include "platform/FileStamp.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

// Where recovered files are written: the destination folder the user chose
// and everything created below it. Names passed in are single components
// (see NameSanitizer); nothing is ever overwritten, links below the destination
// are never followed, and every write error is reported.
//
// Handles are small integers: a folder or file of this object, or -1.
class DestinationFs
{
public:
    enum class Result {
        Ok,
        Exists,      // the name is taken (file, folder or link)
        NotFound,    // the parent or path does not exist
        NoSpace,     // the destination is full (or over quota)
        Failed,      // any other error
    };

    // Identity of the file system that holds a path, or of a block device:
    // its device number, the whole disk it lies on, and where on that disk it
    // lies. Start and length count 512-byte units whatever the disk's own
    // sector size (as the kernel counts them).
    // One stretch of a physical disk that a device or file system lies on.
    struct Extent {
        quint64 Disk = 0;          // the whole disk
        quint64 StartSector = 0;   // 512-byte units
        quint64 SectorCount = 0;   // 512-byte units; 0 when unknown (to the end)
        // Reached through a loop device's backing file: which of the
        // stretch's sectors the file holds is unknown.
        bool ThroughFile = false;

        quint64 EndSector() const
        {
            return SectorCount == 0 || StartSector + SectorCount < StartSector ? ~quint64(0)
                                                                                : StartSector + SectorCount;
        }
    };
    // A file by its identity (st_dev and st_ino); Inode 0 is no file.
    struct FileId {
        quint64 Device = 0;
        quint64 Inode = 0;
        bool IsValid() const { return Inode != 0; }
        bool operator==(const FileId &o) const { return Device == o.Device && Inode == o.Inode; }
    };

    // The bytes of a file that back a loop device: [Offset, Offset + Length)
    // (Length 0: to the file's end). Linear: the located device's bytes are
    // these bytes in order from Offset (nothing between them shuffles
    // sectors, as device-mapper, md or a multi-device file system may).
    struct FileSpan {
        FileId File;
        quint64 Offset = 0;
        quint64 Length = 0;
        bool Linear = false;

        quint64 End() const
        {
            return Length == 0 || Offset + Length < Offset ? ~quint64(0) : Offset + Length;
        }
        // Both on one file and sharing a byte.
        bool Meets(const FileSpan &o) const { return File == o.File && Offset < o.End() && o.Offset < End(); }
    };

    struct Location {
        bool Valid = false;
        quint64 Device = 0;        // st_dev of a path, st_rdev of a block node
        quint64 Disk = 0;          // the whole disk holding Device (Device itself for a disk)
        quint64 StartSector = 0;   // 512-byte units, 0 for a whole disk
        quint64 SectorCount = 0;   // 512-byte units; 0 when unknown
        quint32 LogicalSectorSize = 512; // the whole disk's logical block size
        bool IsBlockDevice = false;

        // The same place with device-mapper (LVM, LUKS), md, loop devices
        // and multi-device file systems resolved down to physical disks:
        // Stack holds Device and every block device below it (not through a
        // backing file), BackingFiles the files that back loop devices in
        // it, Physical the partitions or disks at the bottom. Stacked says
        // Device's sectors do not map one to one onto Physical.
        QList<quint64> Stack;
        QList<FileId> BackingFiles;
        // Where in those files: one span for each loop device in the stack.
        QList<FileSpan> BackingSpans;
        QList<Extent> Physical;
        bool Stacked = false;
        // A path that names an existing file: the file itself.
        FileId File;

        // One past the last 512-byte unit on the disk; an unknown length
        // reaches the end of the disk.
        quint64 EndSector() const
        {
            return SectorCount == 0 || StartSector + SectorCount < StartSector ? ~quint64(0)
                                                                                : StartSector + SectorCount;
        }
    };

    virtual ~DestinationFs() = default;

    // Opens an existing folder by its full path (the user's choice; links in
    // it are followed). Returns a folder handle or -1.
    virtual int OpenFolder(const QString &path, Result *result) = 0;
    // Creates name in parent, or opens it when it is an existing folder (not
    // a link). Returns a folder handle or -1 (Exists when the name is taken
    // by something that is not a folder).
    // createdName receives the name as made (a file system that refuses
    // characters such as ':' gets them replaced by '_').
    virtual int MakeFolder(int parent, const QString &name, Result *result, QString *createdName) = 0;
    // Creates a new, empty file; never opens an existing one. Returns a file
    // handle or -1 (Exists when the name is taken).
    virtual int CreateFile(int parent, const QString &name, Result *result, QString *createdName) = 0;
    // Writes all of data at the end of the file.
    virtual Result Write(int file, const char *data, qint64 length) = 0;
    // Sets the modification (and access) time of an open file, to the
    // nanosecond where the destination keeps that.
    virtual Result SetModified(int file, const FileStamp &when) = 0;
    // Sets the modification time of name in parent, not through a link.
    virtual Result SetModifiedAt(int parent, const QString &name, const FileStamp &when) = 0;
    // Closes a folder or file handle; a file whose close fails is not complete.
    virtual Result Close(int handle) = 0;
    // Removes a file of parent (never a folder, never through a link).
    virtual Result Remove(int parent, const QString &name) = 0;
    // True when anything (file, folder or link) has name in parent.
    virtual bool Exists(int parent, const QString &name) = 0;

    // Bytes free for an ordinary user at path; empty when unknown.
    virtual std::optional<quint64> FreeBytes(const QString &path) = 0;
    // Where a path lies, or which disk a block device node is.
    virtual Location Locate(const QString &path) = 0;
};

// The destination layer the program uses, as the program's start installed
// it (AppServices::Install) or a test put in its place; null while none is
// installed (every save then fails as having no destination).
std::shared_ptr<DestinationFs> CurrentDestinationFs();
void SetDestinationFs(std::shared_ptr<DestinationFs> fs);
