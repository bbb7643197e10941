#pragma once

#include "platform/DestinationFs.h"

// Destination layer on Linux: openat with O_CREAT|O_EXCL|O_NOFOLLOW, mkdirat,
// futimens, unlinkat, statvfs, and sysfs for the disk a device lies on.
// Handles are the file descriptors themselves.
class LinuxDestinationFs : public DestinationFs
{
public:
    int OpenFolder(const QString &path, Result *result) override;
    int MakeFolder(int parent, const QString &name, Result *result, QString *createdName) override;
    int CreateFile(int parent, const QString &name, Result *result, QString *createdName) override;
    Result Write(int file, const char *data, qint64 length) override;
    Result SetModified(int file, const FileStamp &when) override;
    Result SetModifiedAt(int parent, const QString &name, const FileStamp &when) override;
    Result Close(int handle) override;
    Result Remove(int parent, const QString &name) override;
    bool Exists(int parent, const QString &name) override;
    std::optional<quint64> FreeBytes(const QString &path) override;
    Location Locate(const QString &path) override;

    // Reads the whole disk, the partition's start and length and the disk's
    // logical block size of a device number from sysfsRoot/dev/block/MAJ:MIN
    // ("/sys" on a running system), and resolves its stack through slaves/,
    // loop/backing_file and, for a file system with no node of its own that
    // was mounted from mountedFrom, fs/btrfs/*/devices/.
    static Location LocateDeviceNumber(quint64 device, const QString &sysfsRoot, quint64 mountedFrom = 0);
};
