/*
 * Parses a small mount table from text and checks lookups from device number to mount point and
 * back.
 */
#include "platform/linux/MountInfoTable.h"

#include <gtest/gtest.h>

TEST(MountInfoTable, ReadsMountsWithEscapedNames)
{
    const MountInfoTable table = MountInfoTable::FromText(
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "40 27 8:17 /photos /srv/photos rw shared:5 - vfat /dev/sdb1 rw\n"
        "41 27 8:17 / /media/u/MY\\040CARD\\011x rw shared:6 master:1 - vfat /dev/sdb1 rw\n"
        "broken line\n"
        "42 27 8:33 / /mnt/b\\134c rw - exfat /dev/sdc1 rw\n");
    // Five lines give four entries: the broken one is dropped and the one after it still read.
    ASSERT_EQ(table.Entries().size(), 4);
    // The mount of the file system's own root wins over a bind of a folder.
    EXPECT_EQ(table.MountPointOf("8:17").toStdString(), "/media/u/MY CARD\tx");
    // Octal 134 is the backslash, so b\134c in the table becomes b\c.
    EXPECT_EQ(table.MountPointOf("8:33").toStdString(), "/mnt/b\\c");
    EXPECT_TRUE(table.MountPointOf("8:49").isEmpty());
    EXPECT_EQ(table.DeviceMountedAt("/").toStdString(), "254:0");
    EXPECT_EQ(table.Entries()[1].FsType.toStdString(), "vfat");
    EXPECT_EQ(table.Entries()[1].Source.toStdString(), "/dev/sdb1");
}
