#pragma once

#include <QString>

// The one place where device names and device paths are taken apart and put
// together. Our records carry "/dev/" + kernel name as the raw path of a disk;
// partitions are named the way the kernel names them (sdb1, nvme0n1p2,
// mmcblk0p1, loop0p1). Names in the older "diskN" / "diskNsM" form still come
// out of the tool-answer parsers and their tests, so that form is understood
// too.
class DeviceNaming
{
public:
    // "/dev/" + name.
    static QString RawDevicePath(const QString &name);

    // The kernel name behind a device path: "/dev/sdb" -> "sdb". A path that
    // does not lie directly in /dev (an image file) is returned unchanged.
    static QString DiskNameFromDevicePath(const QString &path);

    // The block node of a raw node. Linux has one node per device, so only the
    // older "/dev/rdiskN" form changes ("/dev/diskN"); anything else is kept.
    static QString BlockDevicePath(const QString &path);

    // Name of partition `number` of disk `disk`: "disk2" + 3 -> "disk2s3",
    // "sdb" + 1 -> "sdb1", "nvme0n1" + 2 -> "nvme0n1p2".
    static QString PartitionName(const QString &disk, const QString &number);

    // The partition number inside an identifier of disk `disk`, 0 when the
    // identifier names no partition of it ("disk2s3" -> 3, "sdb1" -> 1,
    // "nvme0n1p2" -> 2, "sdb" -> 0).
    static int PartitionNumber(const QString &disk, const QString &identifier);

    // The whole disk that holds a partition: "disk0s2" -> "disk0",
    // "sda2" -> "sda", "nvme0n1p2" -> "nvme0n1". A name that is no partition
    // name is returned unchanged.
    static QString WholeDiskOfPartition(const QString &partition);

    // True for a kernel name we are willing to put into a path or hand to a
    // tool: letters, digits, '_' and '-', not starting with '-', at most 31
    // characters ("sda", "nvme0n1p2", "dm-0").
    static bool IsSafeDeviceName(const QString &name);
};
