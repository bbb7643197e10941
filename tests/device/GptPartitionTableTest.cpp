#include "device/GptPartitionTable.h"

#include "DiskImageBuilder.h"
#include "WalkTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using B = DiskImageBuilder;
using FC = FsClassCode;
using PV = PartitionSchemeCode;

const QByteArray kBasicData = B::BasicDataType;

QByteArray Entry(const QByteArray &type, quint64 first, quint64 last, const QString &name)
{
    return B::GptEntry(type, first, last, name);
}

QByteArray GptStart(quint32 count, const QList<QByteArray> &entries)
{
    return B::GptStart(count, entries);
}

class GptPartitionTableTest : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
};

TEST_F(GptPartitionTableTest, ATruncatedTableEndsWithTheEntriesThatAreThere)
{
    const QString image = m_dir.filePath("truncated.img");
    const QByteArray bytes = GptStart(128, {Entry(kBasicData, 100, 199, "ONE"), Entry(kBasicData, 200, 299, "TWO"),
                                            Entry(kBasicData, 300, 399, "THREE")});
    // The device ends in the middle of the third entry.
    ASSERT_TRUE(B::MakeFile(image, 0));
    ASSERT_TRUE(B::WriteAt(image, 0, bytes.left(1024 + 2 * 128 + 40)));
    const VOLUMEINFO disk = TestDisk(image, 1024 + 2 * 128 + 40);
    ExpectVolumes(WalkDisk(disk), disk,
                  {{"ONE", "FAT", FC::Fat, PV::Gpt, 100, 100, 0}, {"TWO", "FAT", FC::Fat, PV::Gpt, 200, 100, 0}});
}

TEST_F(GptPartitionTableTest, TheHeaderCountEndsTheTable)
{
    const QString image = m_dir.filePath("count.img");
    QByteArray garbage(128, 'A');
    ASSERT_TRUE(B::MakeFile(image, 2048 * 512));
    ASSERT_TRUE(B::WriteAt(image, 0, GptStart(2, {Entry(kBasicData, 100, 199, "ONE"), Entry(kBasicData, 200, 299, "TWO"),
                                                 garbage})));
    const VOLUMEINFO disk = TestDisk(image, 2048 * 512);
    EXPECT_EQ(WalkDisk(disk).size(), 2);

    // An absurd count falls back to the end markers.
    ASSERT_TRUE(B::MakeFile(image, 2048 * 512));
    ASSERT_TRUE(B::WriteAt(image, 0, GptStart(0xFFFFFFFF, {Entry(kBasicData, 100, 199, "ONE")})));
    EXPECT_EQ(WalkDisk(disk).size(), 1);
}

TEST_F(GptPartitionTableTest, AnEntryEndingBeforeItStartsIsPassedOver)
{
    const QString image = m_dir.filePath("backwards.img");
    ASSERT_TRUE(B::MakeFile(image, 2048 * 512));
    // The second entry ends before it starts; the third ends at the last
    // sector number there is, so the sector behind it cannot be counted.
    ASSERT_TRUE(B::WriteAt(image, 0, GptStart(128, {Entry(kBasicData, 100, 199, "ONE"), Entry(kBasicData, 500, 20, "BAD"),
                                                   Entry(kBasicData, 600, ~quint64(0), "WRAP"),
                                                   Entry(kBasicData, 300, 399, "THREE")})));
    const VOLUMEINFO disk = TestDisk(image, 2048 * 512);
    ExpectVolumes(WalkDisk(disk), disk,
                  {{"ONE", "FAT", FC::Fat, PV::Gpt, 100, 100, 0}, {"THREE", "FAT", FC::Fat, PV::Gpt, 300, 100, 0}});
}

TEST_F(GptPartitionTableTest, FourKibibyteSectors)
{
    const QString image = m_dir.filePath("4k.img");
    const quint32 s = 4096;
    QByteArray bytes(3 * s, '\0');
    const QByteArray mbr = B::PartitionTable({{0xEE, 1, 0xFFFFFFFF}});
    bytes.replace(0, 512, mbr);
    bytes.replace(s, 8, "EFI PART");
    bytes.replace(2 * s, 128, Entry(kBasicData, 10, 19, "BIG"));
    ASSERT_TRUE(B::MakeFile(image, 64 * s));
    ASSERT_TRUE(B::WriteAt(image, 0, bytes));
    const VOLUMEINFO disk = TestDisk(image, 64 * s, s);
    const QList<VOLUMEINFO> records = WalkDisk(disk);
    ExpectVolumes(records, disk, {{"BIG", "FAT", FC::Fat, PV::Gpt, 10, 10, 0}});
    EXPECT_EQ(records[0].SizeText.toStdString(), "40 KB");
}

} // namespace
