/*
 * Builds a made-up sysfs tree in a temporary folder, has the enumerator list that instead of the
 * machine's own disks, and checks which devices come back, in what order and with what details.
 * The later checks pick media by index, so they rest on the order compared first.
 */
#include "platform/linux/LinuxDiskEnumerator.h"

#include "SysfsTree.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(LinuxDiskEnumerator, ListsDisksAndAttachedImagesButNoRamOrIdleDevices)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    WriteAttribute(root, "block/sdb/size", "2048");
    WriteAttribute(root, "block/sdb/removable", "1");
    WriteAttribute(root, "block/sdb/queue/logical_block_size", "4096");
    WriteAttribute(root, "block/sdb/device/vendor", "Generic ");
    // The padding and the double space must collapse: vendor and model together give "Generic Card
    // Reader Media".
    WriteAttribute(root, "block/sdb/device/model", "Card  Reader   ");
    WriteAttribute(root, "block/sda/size", "1000");
    WriteAttribute(root, "block/sda/removable", "0");
    WriteAttribute(root, "block/sda/queue/logical_block_size", "512");
    WriteAttribute(root, "block/sdc/size", "0");               // empty card slot
    WriteAttribute(root, "block/ram0/size", "100");
    WriteAttribute(root, "block/zram0/size", "100");
    WriteAttribute(root, "block/loop0/size", "0");             // nothing attached
    WriteAttribute(root, "block/loop10/size", "2048");
    WriteAttribute(root, "block/loop10/loop/backing_file", "/home/u/card one.img");
    WriteAttribute(root, "block/loop2/size", "64");
    WriteAttribute(root, "block/loop2/loop/backing_file", "/tmp/b.img");
    WriteAttribute(root, "block/sr0/size", "4");
    // Unlike sdc's size of 0, which drops the disk, a missing size keeps it listed with HasSize
    // false.
    WriteAttribute(root, "block/sdd/removable", "0");          // no size attribute
    WriteAttribute(root, "block/bad name/size", "10");

    const QList<WholeMedium> media = LinuxDiskEnumerator(root).WholeMedia();
    QStringList names;
    for (const WholeMedium &m : media)
        names << m.BsdName;
    // Numbers in names sort by value: plain text order would put loop10 before loop2.
    EXPECT_EQ(names, QStringList({"loop2", "loop10", "sda", "sdb", "sdd", "sr0"}));
    // Stops here on a wrong count, before an index below runs past the end.
    ASSERT_EQ(media.size(), 6);
    EXPECT_EQ(media[1].RegistryName.toStdString(), "card one.img Media");
    // The size attribute counts 512-byte units, so 2048 means 1 MiB.
    EXPECT_EQ(media[1].SizeBytes, 2048u * 512);
    EXPECT_EQ(media[1].MediaKind, 1u);
    EXPECT_EQ(media[2].RegistryName.toStdString(), "sda Media"); // nothing better known
    EXPECT_EQ(media[2].BlockSize, 512u);
    EXPECT_FALSE(media[2].Removable);
    EXPECT_EQ(media[3].RegistryName.toStdString(), "Generic Card Reader Media");
    EXPECT_TRUE(media[3].Removable);
    EXPECT_EQ(media[3].BlockSize, 4096u);
    EXPECT_TRUE(media[3].HasSize);
    EXPECT_FALSE(media[4].HasSize);
    EXPECT_EQ(media[4].BlockSize, 0u);
    EXPECT_EQ(media[5].MediaKind, 2u);
}
