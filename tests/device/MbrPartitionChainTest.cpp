#include "device/MbrPartitionChain.h"

#include "DiskImageBuilder.h"
#include "WalkTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using B = DiskImageBuilder;
using FC = FsClassCode;
using PV = PartitionSchemeCode;

class MbrPartitionChainTest : public ::testing::Test
{
protected:
    QString Image(const char *name, quint64 sectors)
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(B::MakeFile(path, sectors * 512));
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(MbrPartitionChainTest, ChainOfExtendedBootRecords)
{
    // The layout of the classic example: links count from the extended
    // start, data partitions from their own record. (Its partitions were
    // never formatted: no file system is named.)
    const QString image = Image("chain.img", 2000000);
    ASSERT_TRUE(B::WriteAt(image, 0, B::PartitionTable({{0x0B, 63, 1000000}, {0x0F, 1000063, 999937}})));
    ASSERT_TRUE(B::WriteAt(image, 1000063ull * 512, B::PartitionTable({{0x07, 63, 400000}, {0x05, 500000, 400000}})));
    ASSERT_TRUE(B::WriteAt(image, 1500063ull * 512, B::PartitionTable({{0xAF, 63, 300000}})));
    const VOLUMEINFO disk = TestDisk(image, 2000000ull * 512);
    const QList<VOLUMEINFO> records = WalkDisk(disk);
    ExpectVolumes(records, disk,
                  {{"Drive 1", "", FC::HfsPlusOrNone, PV::MbrChain, 63, 1000000, 0},
                   {"Drive 2", "", FC::HfsPlusOrNone, PV::MbrChain, 1000126, 400000, 0},
                   {"Drive 3", "", FC::HfsPlusOrNone, PV::MbrChain, 1500126, 300000, 0}});
    EXPECT_EQ(records[1].NtfsSectorsPerCluster, 0);
    EXPECT_EQ(records[1].NtfsMftSector, 0u);
}

TEST_F(MbrPartitionChainTest, CyclicChainsEndWithWhatWasValid)
{
    struct Case
    {
        const char *name;
        quint32 backLink; // where the second record links, counted from the extended start
    };
    // A record that links to itself, and one that links back to the first.
    for (const Case c : {Case{"self", 2000}, Case{"back", 0}}) {
        SCOPED_TRACE(c.name);
        const QString image = Image(c.name, 20000);
        ASSERT_TRUE(B::WriteAt(image, 0, B::PartitionTable({{0x0B, 2048, 100}, {0x0F, 4096, 10000}})));
        ASSERT_TRUE(B::WriteAt(image, 4096 * 512, B::PartitionTable({{0x0C, 63, 100}, {0x05, 2000, 1000}})));
        ASSERT_TRUE(B::WriteAt(image, 6096 * 512, B::PartitionTable({{0x06, 63, 100}, {0x05, c.backLink, 1000}})));
        const VOLUMEINFO disk = TestDisk(image, 20000 * 512);
        // (Blank partitions: no file system named.)
        ExpectVolumes(WalkDisk(disk), disk,
                      {{"Drive 1", "", FC::HfsPlusOrNone, PV::MbrChain, 2048, 100, 0},
                       {"Drive 2", "", FC::HfsPlusOrNone, PV::MbrChain, 4159, 100, 0},
                       {"Drive 3", "", FC::HfsPlusOrNone, PV::MbrChain, 6159, 100, 0}});
    }
}

TEST_F(MbrPartitionChainTest, AnEndlesslyDeepChainIsCut)
{
    const int records = MbrPartitionChain::MaxDepth + 50;
    const QString image = Image("deep.img", 4096 + quint64(records) * 8 + 8);
    ASSERT_TRUE(B::WriteAt(image, 0, B::PartitionTable({{0x0F, 4096, quint32(records) * 8}})));
    for (int i = 0; i < records; ++i) {
        const QByteArray table = B::PartitionTable({{0x0B, 1, 4}, {0x05, quint32(i + 1) * 8, 8}});
        ASSERT_TRUE(B::WriteAt(image, (4096 + quint64(i) * 8) * 512, table));
    }
    const QList<VOLUMEINFO> found = WalkDisk(TestDisk(image, (4096 + quint64(records) * 8 + 8) * 512));
    ASSERT_EQ(found.size(), MbrPartitionChain::MaxDepth);
    EXPECT_EQ(found.first().StartSector, 4097u);
    EXPECT_EQ(found.last().DisplayName, QStringLiteral("Drive %1").arg(MbrPartitionChain::MaxDepth));
}

TEST_F(MbrPartitionChainTest, UnreadableRecordsAddNothingAtTheirLevel)
{
    // The extended partition points past the end of the disk.
    const QString image = Image("short.img", 8192);
    ASSERT_TRUE(B::WriteAt(image, 0, B::PartitionTable({{0x0F, 900000, 1000}, {0x0E, 2048, 1000}})));
    const VOLUMEINFO disk = TestDisk(image, 8192 * 512);
    ExpectVolumes(WalkDisk(disk), disk, {{"Drive 1", "", FC::HfsPlusOrNone, PV::MbrChain, 2048, 1000, 0}});
}

} // namespace

// Sector numbers are 64-bit sums: a logical partition far past its extended
// boot record does not wrap round to a place inside the disk, and nothing is
// taken from beyond the end of the disk.
TEST_F(MbrPartitionChainTest, SumsDoNotWrapAndPartitionsEndWithTheDisk)
{
    const QString image = Image("wrap.img", 2000);
    ASSERT_TRUE(B::WriteAt(image, 0, B::PartitionTable({{0x0B, 63, 100000}, {0x0F, 1000, 900}})));
    // Base 1000 + 0xFFFFFF00 wraps to 744 in 32 bits.
    ASSERT_TRUE(B::WriteAt(image, 1000ull * 512, B::PartitionTable({{0x0B, 0xFFFFFF00u, 50}})));
    const VOLUMEINFO disk = TestDisk(image, 2000ull * 512);
    const QList<VOLUMEINFO> records = WalkDisk(disk);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].StartSector, 63u);
    EXPECT_EQ(records[0].SectorCount, 2000u - 63u) << "cut at the end of the disk";
}
