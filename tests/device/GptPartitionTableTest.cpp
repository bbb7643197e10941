#include "device/GptPartitionTable.h"

#include "DiskImageBuilder.h"
#include "WalkTestSupport.h"
#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeSectorSource.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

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
    // The device reads nothing from the middle of the third entry on (its
    // stated size still holds the partitions).
    ASSERT_TRUE(B::MakeFile(image, 0));
    ASSERT_TRUE(B::WriteAt(image, 0, bytes.left(1024 + 2 * 128 + 40)));
    const VOLUMEINFO disk = TestDisk(image, 400 * 512);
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
    // (The partitions are blank: no file system is named.)
    ExpectVolumes(WalkDisk(disk), disk,
                  {{"ONE", "", FC::HfsPlusOrNone, PV::Gpt, 100, 100, 0},
                   {"THREE", "", FC::HfsPlusOrNone, PV::Gpt, 300, 100, 0}});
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
    ExpectVolumes(records, disk, {{"BIG", "", FC::HfsPlusOrNone, PV::Gpt, 10, 10, 0}});
    EXPECT_EQ(records[0].SizeText.toStdString(), "40 KB");
}

// A GUID-partitioned disk made by sgdisk (12 MiB: its backup header in the
// last sector, the backup entries in the 32 sectors before it) with two FAT16
// partitions made by mkfs.vfat, served with unreadable sectors. Where the
// primary table cannot be read, in whole or in part, or fails its checksums,
// the backup is read; where a sector of the entries reads in neither copy,
// the entries that read are taken where their volumes' boot sectors fit them.
// Every sector of the table found unreadable is told, each once; that
// volumes may be missing only where some sector of the entries read in
// neither copy (a table read whole from its backup misses none). Before, the
// sectors the backup stood in for were not told at all. Where the primary's
// entries fail, they are asked up to their first bad sector and the rest is
// read from the backup: a bad area there costs two failed reads, not one a
// sector (before, 28 bad sectors of the entries cost 29).
TEST_F(GptPartitionTableTest, AnUnreadableOrDamagedPrimaryTableIsReadFromItsBackup)
{
    const QString missing = B::MissingTool({"sgdisk", "mkfs.vfat"});
    if (!missing.isEmpty())
        GTEST_SKIP() << "tool not installed: " << missing.toStdString();
    const quint64 diskSectors = 24576;
    const QString image = m_dir.filePath("gpt.img");
    const QString fat = m_dir.filePath("fat16.fs");
    ASSERT_TRUE(B::MakeFile(image, diskSectors * 512));
    ASSERT_TRUE(B::Run("sgdisk", {"-o", "-n", "1:2048:+4M", "-t", "1:0700", "-c", "1:PHOTOS", "-n", "2:0:+4M", "-t",
                                  "2:0700", "-c", "2:CLIPS", image}));
    ASSERT_TRUE(B::MakeFileSystem(fat, "fat16", "F16VOL", 4 * 1024 * 1024, {"-s", "1"}));
    ASSERT_TRUE(B::CopyInto(image, 2048 * 512, fat));
    ASSERT_TRUE(B::CopyInto(image, 10240 * 512, fat));
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(quint64(bytes.size()), diskSectors * 512);
    const quint64 backupEntries = diskSectors - 33;
    // A medium of the same size formatted whole as FAT16 after it was
    // partitioned: the old backup table is still in its last sectors.
    const QString bare = m_dir.filePath("bare.fs");
    ASSERT_TRUE(B::MakeFileSystem(bare, "fat16", "BARE", diskSectors * 512, {"-s", "1"}));
    QFile bareFile(bare);
    ASSERT_TRUE(bareFile.open(QIODevice::ReadOnly));
    const QByteArray bareStart = bareFile.readAll().left(qsizetype(backupEntries) * 512);

    struct Bad
    {
        quint64 Sector;
        quint64 Count;
    };
    struct Case
    {
        const char *What;
        QList<Bad> Unreadable;
        // Bytes written over the image: an offset and what goes there.
        qsizetype PatchAt;
        QByteArray Patch;
        bool Listed;
        // The sectors told unread, and whether volumes may be missing.
        QList<quint64> Told;
        bool MayMiss;
        int MostFailedReads = 0; // 0: not counted
    };
    QByteArray movedStart(8, '\0');
    qToLittleEndian<quint64>(4096, movedStart.data());
    const QByteArray zeros(2 * 8192 * 512, '\0'); // both partitions
    const quint64 backupHeader = diskSectors - 1;
    const Case cases[] = {
        {"every sector reads", {}, 0, {}, true, {}, false},
        {"the protective MBR", {{0, 1}}, 0, {}, true, {0}, false},
        {"the primary header", {{1, 1}}, 0, {}, true, {1}, false},
        {"the protective MBR and the primary header", {{0, 2}}, 0, {}, true, {0, 1}, false},
        {"the primary entries sector that holds the entries", {{2, 1}}, 0, {}, true, {2}, false},
        {"a primary entries sector that holds none", {{12, 1}}, 0, {}, true, {12}, false},
        {"a sector of every primary entry", {{2, 32}}, 0, {}, true, {2}, false, 2},
        {"a bad area inside the primary entries", {{5, 28}}, 0, {}, true, {5}, false, 2},
        {"the backup header and an entries sector of the primary", {{12, 1}, {backupHeader, 1}}, 0, {}, true,
         {12, backupHeader}, true},
        {"an entries sector that holds none, in both copies", {{12, 1}, {backupEntries + 10, 1}}, 0, {}, true,
         {12, backupEntries + 10}, true},
        {"the protective MBR and an empty entries sector of both copies",
         {{0, 1}, {12, 1}, {backupEntries + 10, 1}}, 0, {}, true, {0, 12, backupEntries + 10}, true},
        // The first entry's start moved without its checksum: the backup's
        // entries, whose checksum holds, place the volumes.
        {"primary entries that fail their checksum", {}, 2 * 512 + 32, movedStart, true, {}, false},
        // The header's checksum no longer holds: the backup header is read.
        {"a primary header that fails its checksum", {{0, 1}}, 512 + 80, QByteArray(4, '\x7f'), true, {0}, false},
        // Without the checksum over the entries, nothing vouches for entries
        // that lead to no file system: the disk is not taken as partitioned,
        // and the volumes the table lists may be missing.
        {"an empty entries sector of both copies, no file system", {{12, 1}, {backupEntries + 10, 1}},
         2048 * 512, zeros, false, {12, backupEntries + 10}, true},
        // The entries that list the volumes read in neither copy.
        {"the entries sector that holds the entries, in both copies", {{2, 1}, {backupEntries, 1}}, 0, {}, false,
         {2, backupEntries}, true},
        {"both headers", {{1, 1}, {backupHeader, 1}}, 0, {}, false, {1, backupHeader}, true},
        // Sector 0 unreadable: a backup header whose checksum holds is not
        // enough where no entry leads to a file system that fits it.
        {"a reformatted medium's stale backup table", {{0, 1}}, 0, bareStart, false, {0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        auto fake = std::make_shared<FakeSectorSource>();
        const QString path = QStringLiteral("/fake/gptdisk");
        QByteArray served = bytes;
        if (!c.Patch.isEmpty())
            served.replace(c.PatchAt, c.Patch.size(), c.Patch);
        fake->SetImage(path, served);
        for (const Bad &bad : c.Unreadable)
            fake->AddUnreadable(path, bad.Sector * 512, bad.Count * 512);
        ScopedSectorSource scope(fake);
        const VOLUMEINFO disk = TestDisk(path, diskSectors * 512);
        PartitionMapShortfall told;
        const QList<VOLUMEINFO> records = WalkDisk(disk, PartitionWalkOptions::Flavor::Disk, &told);
        QList<quint64> toldSectors;
        for (const QPair<quint64, quint64> &range : std::as_const(told.UnreadBytes)) {
            EXPECT_EQ(range.second - range.first, 512u);
            toldSectors.append(range.first / 512);
        }
        std::sort(toldSectors.begin(), toldSectors.end());
        EXPECT_EQ(toldSectors, c.Told);
        EXPECT_EQ(told.MayMissVolumes, c.MayMiss);
        if (c.MostFailedReads > 0) {
            EXPECT_LE(fake->FailedReadCount(), c.MostFailedReads);
        }
        if (!c.Listed) {
            for (const VOLUMEINFO &r : records)
                EXPECT_NE(r.PartitionScheme, PV::Gpt);
            continue;
        }
        ExpectVolumes(records, disk,
                      {{"PHOTOS", "FAT16", FC::Fat, PV::Gpt, 2048, 8192, 4},
                       {"CLIPS", "FAT16", FC::Fat, PV::Gpt, 10240, 8192, 4}});
    }
}

// A GUID-partitioned disk of `s`-byte sectors, its header listing `count`
// entries, followed by `entries` basic-data entries (entry i at sector
// 10000 + 10 i, ten sectors long); the image holds only the table.
QByteArray WideGptDisk(quint32 s, quint32 count, int entries)
{
    QByteArray bytes(2 * int(s), '\0');
    bytes.replace(0, 512, B::PartitionTable({{0xEE, 1, 0xFFFFFFFF}}));
    const QByteArray header = GptStart(count, {}).mid(512, 512);
    bytes.replace(int(s), 512, header);
    for (int i = 0; i < entries; ++i)
        bytes += Entry(kBasicData, 10000 + 10 * quint64(i), 10009 + 10 * quint64(i), QStringLiteral("V%1").arg(i));
    return bytes;
}

// The walk reads the table's entries from the disk as it reaches them: what
// it lists must not depend on how the reads are cut, on sector sizes whose
// sectors split an entry, nor on unreadable sectors the table does not use.
TEST(PartitionWalkReads, EntriesAreListedAsTheTableGoes)
{
    struct Case
    {
        const char *What;
        quint32 SectorSize;
        quint32 Count;
        int Entries;
        quint64 Unreadable; // sector, 0 for none
        int Listed;
    };
    const Case cases[] = {
        {"a table wider than one read", 512, 300, 300, 0, 300},
        {"an absurd count reads to the end of the first 1000 sectors", 512, 0xFFFFFFFF, 4200, 0, 3992},
        {"an absurd count with large sectors stops at the most entries", 4096, 0xFFFFFFFF, 4200, 0, 4096},
        {"sectors that split entries", 520, 300, 300, 0, 300},
        {"large sectors that split entries", 16000, 300, 300, 0, 300},
        {"an unreadable sector behind the table", 512, 300, 300, 500, 300},
        {"an unreadable sector inside the table ends it there", 512, 300, 300, 34, 128},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        auto fake = std::make_shared<FakeSectorSource>();
        const QString path = QStringLiteral("/fake/gpt");
        QByteArray image = WideGptDisk(c.SectorSize, c.Count, c.Entries);
        if (c.Unreadable != 0) {
            image.resize(qsizetype(c.Unreadable + 1) * c.SectorSize, '\0');
            fake->AddUnreadable(path, c.Unreadable * c.SectorSize, c.SectorSize);
        }
        fake->SetImage(path, image);
        ScopedSectorSource scope(fake);
        const VOLUMEINFO disk = TestDisk(path, 100000 * quint64(c.SectorSize), c.SectorSize);
        const QList<VOLUMEINFO> records = WalkDisk(disk);
        ASSERT_EQ(records.size(), c.Listed);
        EXPECT_EQ(records.first().StartSector, 10000u);
        EXPECT_EQ(records.last().StartSector, 10000 + 10 * quint64(c.Listed - 1));
        EXPECT_EQ(records.last().DisplayName, QStringLiteral("V%1").arg(c.Listed - 1));
    }
}

// An MBR disk with an unreadable sector among its first ones (but not the
// boot sector) still lists its partitions.
TEST(PartitionWalkReads, AnUnreadableSectorAfterTheBootSectorHidesNoMbrPartition)
{
    auto fake = std::make_shared<FakeSectorSource>();
    const QString path = QStringLiteral("/fake/mbr");
    fake->SetImage(path, B::PartitionTable({{0x0B, 2048, 4096}, {0x07, 8192, 4096}}) + QByteArray(1024 * 512, '\0'));
    fake->AddUnreadable(path, 500 * 512, 512);
    ScopedSectorSource scope(fake);
    const QList<VOLUMEINFO> records = WalkDisk(TestDisk(path, 100000 * 512));
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].StartSector, 2048u);
    EXPECT_EQ(records[1].StartSector, 8192u);
}

} // namespace
