#include "device/ApplePartitionMap.h"

#include "DiskImageBuilder.h"
#include "WalkTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using B = DiskImageBuilder;
using FC = FsClassCode;
using PV = PartitionSchemeCode;

constexpr quint64 kMapDiskSectors = 22000;

// An Apple partition map of one block per sector with every kind of entry
// the walk knows, and the volume structures behind them. `count` is the
// entry count every entry claims.
bool MakeAppleMapDisk(const QString &image, const QString &exfat, quint32 count)
{
    const QList<QByteArray> entries = {
        B::AppleMapEntry(count, 1, 63, "Apple", "Apple_partition_map"),
        B::AppleMapEntry(count, 64, 32, "Macintosh", "Apple_Driver43"),
        B::AppleMapEntry(count, 96, 4096, "MacPlus", "Apple_HFS"),
        B::AppleMapEntry(count, 4192, 100, "", "Apple_Free"),
        B::AppleMapEntry(count, 4292, 8192, "ignored", "Apple_HFS"),
        B::AppleMapEntry(count, 12484, 100, "PCCARD", "DOS_FAT_32"),
        B::AppleMapEntry(count, 12584, 8192, "EXVOL", "Windows_NTFS"),
        B::AppleMapEntry(count, 20776, 1000, "CaseSens", "Apple_HFSX"),
        B::AppleMapEntry(count, 21776, 10, "", "Apple_Free"),
        B::AppleMapEntry(count, 21786, 100, "OldHFS", "Apple_HFS"),
        B::AppleMapEntry(count, 21886, 100, "Unknown", "Apple_HFS"),
    };
    if (!B::MakeFile(image, kMapDiskSectors * 512) || !B::WriteAt(image, 0, QByteArray("ER") + QByteArray(510, '\0')))
        return false;
    for (int i = 0; i < entries.size(); ++i)
        if (!B::WriteAt(image, quint64(i + 1) * 512, entries[i]))
            return false;
    return B::WriteAt(image, 98 * 512, B::HfsPlusHeader("H+", 4096, 512))
           // HFS wrapper: 4096-byte allocation blocks from sector 6 of the
           // partition, the embedded HFS+ volume from allocation block 2.
           && B::WriteAt(image, 4294 * 512, B::HfsMasterDirectoryBlock("Wrapped Vol", 4096, 6, 2))
           && B::WriteAt(image, (4292 + 6 + 16 + 2) * 512, B::HfsPlusHeader("H+", 4096, 1000))
           && B::CopyInto(image, 12584 * 512, exfat)
           && B::WriteAt(image, 20778 * 512, B::HfsPlusHeader("HX", 4096, 125))
           && B::WriteAt(image, 21788 * 512, B::HfsMasterDirectoryBlock("Old Disk", 512, 10, -1));
}

const QList<ExpectedVolume> kMapVolumes = {
    {"MacPlus", "HFS+", FC::HfsPlusOrNone, PV::AppleMap, 96, 4096, 0},
    {"FreeSpace0", "", FC::HfsPlusOrNone, PV::AppleMap, 4192, 100, 0},
    {"Wrapped Vol", "HFS+", FC::HfsPlusOrNone, PV::AppleMap, 4314, 8000, 0},
    {"PCCARD", "FAT32", FC::Fat, PV::AppleMap, 12484, 100, 0},
    {"EXVOL", "ExFAT", FC::ExFat, PV::AppleMap, 12584, 8192, 0},
    {"CaseSens", "HFSX", FC::HfsPlusOrNone, PV::AppleMap, 20776, 1000, 0},
    {"FreeSpace1", "", FC::HfsPlusOrNone, PV::AppleMap, 21776, 10, 0},
    {"OldHFS", "HFS", FC::Hfs, PV::AppleMap, 21796, 100, 0},
    {"Unknown", "HFS+", FC::HfsPlusOrNone, PV::AppleMap, 21886, 100, 0},
};

class ApplePartitionMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!B::MissingTool({"mkfs.exfat"}).isEmpty())
            GTEST_SKIP() << "mkfs.exfat not installed";
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(B::MakeFileSystem(m_dir.filePath("exfat.fs"), "exfat", "EX", 4 * 1024 * 1024));
    }
    QTemporaryDir m_dir;
};

TEST_F(ApplePartitionMapTest, EveryAcceptedEntryBecomesARecord)
{
    const QString image = m_dir.filePath("apm.img");
    ASSERT_TRUE(MakeAppleMapDisk(image, m_dir.filePath("exfat.fs"), 11));
    const VOLUMEINFO disk = TestDisk(image, kMapDiskSectors * 512);
    const QList<VOLUMEINFO> records = WalkDisk(disk);
    ExpectVolumes(records, disk, kMapVolumes);
    ASSERT_EQ(records.size(), kMapVolumes.size());

    for (const VOLUMEINFO &r : records)
        EXPECT_EQ(r.MapEntryCount, 11u);
    // Free space: hidden, no volume name.
    EXPECT_TRUE(records[1].Hidden);
    EXPECT_TRUE(records[1].VolumeName.isEmpty());
    EXPECT_FALSE(records[0].Hidden);
    // HFS+, FAT32 and exFAT volumes count their own sectors from 0; the
    // wrapper keeps the partition's start and size text.
    EXPECT_EQ(records[0].HfsStartSector, 0u);
    EXPECT_EQ(records[2].HfsStartSector, 4292u);
    EXPECT_EQ(records[2].SizeText, FormatSizeText(8192, 512));
    EXPECT_EQ(records[3].HfsStartSector, 0u);
    EXPECT_EQ(records[4].HfsStartSector, 0u);
    // Plain HFS keeps the partition name and starts at its first allocation
    // block; HfsStartSector keeps the partition start. An entry without any
    // volume header is still HFS+.
    EXPECT_EQ(records[7].HfsStartSector, 21786u);
    EXPECT_EQ(records[8].HfsStartSector, 21886u);
}

TEST_F(ApplePartitionMapTest, AnAbsurdEntryCountEndsWithTheValidEntries)
{
    const QString image = m_dir.filePath("apm-absurd.img");
    ASSERT_TRUE(MakeAppleMapDisk(image, m_dir.filePath("exfat.fs"), 0xFFFFFFFFu));
    const VOLUMEINFO disk = TestDisk(image, kMapDiskSectors * 512);
    const QList<VOLUMEINFO> records = WalkDisk(disk);
    ASSERT_EQ(records.size(), kMapVolumes.size());
    EXPECT_EQ(records.last().DisplayName.toStdString(), "Unknown");

    // Without a known disk size the walk still stops at its own ceiling.
    int pumped = 0;
    PartitionWalkOptions options;
    options.PumpEvents = [&pumped] { ++pumped; };
    WalkCounters counters;
    EXPECT_EQ(PartitionMapWalk::Walk(TestDisk(image, 0), options, counters).size(), kMapVolumes.size());
    EXPECT_EQ(pumped, int(ApplePartitionMap::MaxEntries) + 1);
}

TEST_F(ApplePartitionMapTest, TwoSectorsPerMapBlock)
{
    const QString image = m_dir.filePath("apm2.img");
    ASSERT_TRUE(B::MakeFile(image, 4096 * 512));
    // The map's own entry in sector 2: every block is two sectors.
    ASSERT_TRUE(B::WriteAt(image, 2 * 512, B::AppleMapEntry(3, 1, 31, "Apple", "Apple_partition_map")));
    ASSERT_TRUE(B::WriteAt(image, 4 * 512, B::AppleMapEntry(3, 100, 50, "BigBlocks", "Apple_HFS")));
    ASSERT_TRUE(B::WriteAt(image, 6 * 512, B::AppleMapEntry(3, 150, 20, "", "Apple_Free")));
    ASSERT_TRUE(B::WriteAt(image, 202 * 512, B::HfsPlusHeader("H+", 4096, 12)));
    const VOLUMEINFO disk = TestDisk(image, 4096 * 512);
    ExpectVolumes(WalkDisk(disk), disk,
                  {{"BigBlocks", "HFS+", FC::HfsPlusOrNone, PV::AppleMap, 200, 100, 0},
                   {"FreeSpace0", "", FC::HfsPlusOrNone, PV::AppleMap, 300, 40, 0}});
}

TEST_F(ApplePartitionMapTest, AMapOfOnlyBootEntriesLeavesTheDiskToTheOtherReaders)
{
    const QString image = m_dir.filePath("apm-boot.img");
    ASSERT_TRUE(B::MakeFile(image, 8192 * 512));
    ASSERT_TRUE(B::WriteAt(image, 512, B::AppleMapEntry(2, 1, 63, "Apple", "Apple_partition_map")));
    ASSERT_TRUE(B::WriteAt(image, 1024, B::AppleMapEntry(2, 64, 100, "boot", "Apple_Boot")));
    // The MBR reader then finds the (blank) FAT32 partition of sector 0's
    // table.
    ASSERT_TRUE(B::WriteAt(image, 0, B::PartitionTable({{0x0B, 2048, 4096}})));
    const VOLUMEINFO disk = TestDisk(image, 8192 * 512);
    ExpectVolumes(WalkDisk(disk), disk, {{"Drive 1", "", FC::HfsPlusOrNone, PV::MbrChain, 2048, 4096, 0}});
}

} // namespace
