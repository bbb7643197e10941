/*
 * Checks the conversions between disk names, partition names and device paths for both macOS and
 * Linux naming, and the filter for acceptable device names. The functions work on strings alone,
 * so no device has to exist.
 */
#include "platform/DeviceNaming.h"

#include <gtest/gtest.h>

// Each built name is fed to the two reverse functions, so the conversions must agree. A disk name
// ending in a digit needs a separator on Linux: nvme0n1 and 2 give nvme0n1p2, while sdb and 1 give
// sdb1.
TEST(DeviceNaming, PartitionNamesFollowTheDiskFamily)
{
    struct Case { const char *disk; const char *number; const char *name; };
    const Case cases[] = {
        {"disk2", "3", "disk2s3"},   {"sdb", "1", "sdb1"},       {"sdb", "5", "sdb5"},
        {"nvme0n1", "2", "nvme0n1p2"}, {"mmcblk0", "1", "mmcblk0p1"}, {"loop3", "1", "loop3p1"},
    };
    for (const Case &c : cases) {
        const QString name = DeviceNaming::PartitionName(c.disk, c.number);
        EXPECT_EQ(name.toStdString(), c.name);
        EXPECT_EQ(DeviceNaming::PartitionNumber(c.disk, name), QString(c.number).toInt()) << c.name;
        EXPECT_EQ(DeviceNaming::WholeDiskOfPartition(name).toStdString(), c.disk) << c.name;
    }
}

TEST(DeviceNaming, IdentifiersOfOtherDisksOrTheDiskItselfHaveNoNumber)
{
    // "disk10s1" begins with "disk1", so comparing prefixes alone would mistake it for a partition
    // of that disk. Zero means no partition number.
    EXPECT_EQ(DeviceNaming::PartitionNumber("disk1", "disk10s1"), 0);
    EXPECT_EQ(DeviceNaming::PartitionNumber("disk2", "disk2"), 0);
    EXPECT_EQ(DeviceNaming::PartitionNumber("sdb", "sdc1"), 0);
    EXPECT_EQ(DeviceNaming::PartitionNumber("sdb", "IDENTIFIER"), 0);
    EXPECT_EQ(DeviceNaming::WholeDiskOfPartition("disk0").toStdString(), "disk0");
    EXPECT_EQ(DeviceNaming::WholeDiskOfPartition("nvme0n1").toStdString(), "nvme0n1");
}

TEST(DeviceNaming, DevicePathsAndSafeNames)
{
    EXPECT_EQ(DeviceNaming::RawDevicePath("sdb").toStdString(), "/dev/sdb");
    EXPECT_EQ(DeviceNaming::DiskNameFromDevicePath("/dev/sdb").toStdString(), "sdb");
    EXPECT_EQ(DeviceNaming::DiskNameFromDevicePath("/dev/rdisk3").toStdString(), "disk3");
    EXPECT_EQ(DeviceNaming::DiskNameFromDevicePath("/home/u/card.img").toStdString(), "/home/u/card.img");
    // Only the "r" of "rdisk" marks a raw node; the one in "sdr" belongs to the name.
    EXPECT_EQ(DeviceNaming::BlockDevicePath("/dev/rdisk3").toStdString(), "/dev/disk3");
    EXPECT_EQ(DeviceNaming::BlockDevicePath("/dev/sdr").toStdString(), "/dev/sdr");

    for (const char *good : {"sda", "nvme0n1p2", "dm-0", "md127", "loop12"})
        EXPECT_TRUE(DeviceNaming::IsSafeDeviceName(good)) << good;
    // The trailing newline is listed because a regular expression ending in "$" would accept it.
    for (const char *bad : {"", "-rf", "../sda", "sda;reboot", "sd a", "a/b", "null\n",
                            "averyveryverylongdevicename_over31"})
        EXPECT_FALSE(DeviceNaming::IsSafeDeviceName(bad)) << bad;
}
