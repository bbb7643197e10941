// Partition maps as Windows, Linux and the partitioning tools leave them:
// GUID tables whose first entry is no data partition, entries deleted in
// place, tables of more than 128 entries, hybrid MBRs, an MBR written over an
// old GUID table, Linux extended partitions, and disks whose map cannot be
// read, whose partitions lie behind free space. Made with sgdisk, sfdisk and
// mkfs.vfat.

#include "device/PartitionMapWalk.h"

#include "DiskImageBuilder.h"
#include "WalkTestSupport.h"
#include "device/ScopedSectorSource.h"
#include "device/VolumeFileSystem.h"
#include "platform/fake/FakeDiskToolAnswers.h"
#include "platform/fake/FakeSectorSource.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr quint64 kToolMiB = 1024 * 1024;
// Sectors of the suite's FAT16 volume (16 MiB).
constexpr quint32 kFat16Sectors = 32768;

class ToolMadeMaps : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_missing = DiskImageBuilder::MissingTool({"sgdisk", "sfdisk", "mkfs.vfat"});
        if (!s_missing.isEmpty())
            return;
        s_dir = std::make_unique<QTemporaryDir>();
        s_ok = DiskImageBuilder::MakeFileSystem(Path("fat16.fs"), "fat16", "F16VOL", 16 * kToolMiB, {"-s", "4"});
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override
    {
        if (!s_missing.isEmpty())
            GTEST_SKIP() << "tool not installed: " << s_missing.toStdString();
        ASSERT_TRUE(s_ok) << "building the test volume failed";
    }

    static QString Path(const char *name) { return s_dir->filePath(QString::fromLatin1(name)); }

    // A disk of `bytes` made anew, the suite's FAT16 volume copied to each of
    // `volumes` (first sectors).
    static void MakeDisk(const QString &image, quint64 bytes, const QList<quint64> &volumes)
    {
        ASSERT_TRUE(DiskImageBuilder::MakeFile(image, bytes));
        for (const quint64 start : volumes)
            ASSERT_TRUE(DiskImageBuilder::CopyInto(image, start * 512, Path("fat16.fs")));
    }

    // The disk's bytes, served with sectors [first, first + count) unreadable.
    static QList<VOLUMEINFO> WalkFailing(const QString &image, quint64 first, quint64 count,
                                         PartitionMapShortfall *told)
    {
        QFile file(image);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        auto fake = std::make_shared<FakeSectorSource>();
        const QString path = QStringLiteral("/fake/tool-made");
        fake->SetImage(path, bytes);
        fake->AddUnreadable(path, first * 512, count * 512);
        ScopedSectorSource scope(fake);
        return WalkDisk(TestDisk(path, quint64(bytes.size())), PartitionWalkOptions::Flavor::Disk, told);
    }

    // The volumes a disk walk lists of `image`; what it tells goes to *told.
    static QList<VOLUMEINFO> Walk(const QString &image, PartitionMapShortfall *told)
    {
        *told = PartitionMapShortfall();
        return WalkDisk(TestDisk(image, quint64(QFileInfo(image).size())), PartitionWalkOptions::Flavor::Disk, told);
    }

    static inline QString s_missing;
    static inline bool s_ok = false;
    static inline std::unique_ptr<QTemporaryDir> s_dir;
};

using FC = FsClassCode;
using PV = PartitionSchemeCode;

// A GUID table is read whatever its first entry where its header and entries
// pass their checksums: Windows puts a Microsoft reserved partition first on
// a data disk, older system disks a recovery partition, Linux a BIOS boot or
// Linux partition; an EFI system partition first keeps its place out of the
// list. The header's entry count ends the table: an entry deleted in place
// (the first one too) is passed over, and entries past the 128th are read. A
// hybrid MBR still stands for its GUID table; an MBR without a protective
// entry written over an old table (sfdisk --wipe never) is the disk's map. A
// copy that stops inside a volume is read by its primary table as the whole
// disk is.
// Before, every such disk but the EFI and hybrid ones lost volumes: the whole
// disk was searched by content, volumes behind an empty entry were missing,
// and the stale table was walked.
TEST_F(ToolMadeMaps, GuidTablesAreReadAsTheToolsLeaveThem)
{
    // Partitions of 16 MiB at 1, 17 and 33 MiB; a small first one at 1 MiB
    // with the volume behind it at 5 MiB.
    const quint64 p1 = 2048, p2 = 34816, p3 = 67584, small = 10240;
    const auto data = [](const char *name, quint64 start) {
        return ExpectedVolume{name, "FAT16", FC::Fat, PV::Gpt, start, kFat16Sectors, 4};
    };
    // A partition of no file system this program reads, or never formatted:
    // listed, but no file system named.
    const auto blank = [](const char *name, quint64 start, quint64 count) {
        return ExpectedVolume{name, "", FC::HfsPlusOrNone, PV::Gpt, start, count, 0};
    };
    // A small partition of `type` first, then the data partition.
    const auto firstThenData = [](const char *type) {
        return QStringList{"-o", "-n", "1:2048:+4M", "-t", QStringLiteral("1:") + QLatin1String(type), "-c", "1:FIRST",
                           "-n", "2:0:+16M", "-t", "2:0700", "-c", "2:DATA"};
    };
    const QStringList three = {"-n", "1:2048:+16M", "-c", "1:ONE", "-n", "2:0:+16M", "-c", "2:TWO",
                               "-n", "3:0:+16M", "-c", "3:THREE", "-t", "1:0700", "-t", "2:0700", "-t", "3:0700"};
    struct Case
    {
        const char *What;
        QStringList Sgdisk;     // one run of sgdisk, its options in turn
        QByteArray SfdiskAfter;    // an MBR written afterwards, sector 0 alone
        QList<quint64> Volumes;
        QList<ExpectedVolume> Expected;
        quint64 CopySectors = 0;   // a copy that stops there (0: the whole disk)
    };
    const Case cases[] = {
        {"Microsoft reserved first", firstThenData("0c01"), {}, {small},
         {blank("FIRST", p1, 8192), data("DATA", small)}},
        {"Windows recovery first", firstThenData("2700"), {}, {small},
         {blank("FIRST", p1, 8192), data("DATA", small)}},
        {"BIOS boot first", firstThenData("ef02"), {}, {small},
         {blank("FIRST", p1, 8192), data("DATA", small)}},
        {"Linux first", firstThenData("8300"), {}, {small},
         {blank("FIRST", p1, 8192), data("DATA", small)}},
        {"EFI system first", firstThenData("ef00"), {}, {small},
         {data("DATA", small)}},
        {"the second of three deleted", QStringList{"-o"} + three + QStringList{"-d", "2"}, {}, {p1, p3},
         {data("ONE", p1), data("THREE", p3)}},
        {"the first of three deleted", QStringList{"-o"} + three + QStringList{"-d", "1"}, {}, {p2, p3},
         {data("TWO", p2), data("THREE", p3)}},
        {"a table of 256 entries, the volume in entry 200",
         {"-o", "-S", "256", "-n", "1:2048:+4M", "-t", "1:0c01", "-c", "1:FIRST", "-n", "200:0:+16M", "-t",
          "200:0700", "-c", "200:FAR"},
         {}, {small}, {blank("FIRST", p1, 8192), data("FAR", small)}},
        // Copies that stop inside the data volume keep the primary table,
        // whose usable sectors run past their end.
        {"Microsoft reserved first, the copy cut inside the data volume", firstThenData("0c01"), {}, {small},
         {blank("FIRST", p1, 8192), {"DATA", "FAT16", FC::Fat, PV::Gpt, small, 24576 - small, 4}}, 24576},
        {"the second of three deleted, the copy cut inside the third",
         QStringList{"-o"} + three + QStringList{"-d", "2"}, {}, {p1, p3},
         {data("ONE", p1), {"THREE", "FAT16", FC::Fat, PV::Gpt, p3, 80000 - p3, 4}}, 80000},
        {"a hybrid MBR", QStringList{"-o"} + three + QStringList{"-h", "1:2"}, {}, {p1, p2, p3},
         {data("ONE", p1), data("TWO", p2), data("THREE", p3)}},
        {"an MBR written over the table", QStringList{"-o"} + three,
         "label: dos\nunit: sectors\nstart=2048, size=32768, type=6\nstart=40960, size=32768, type=6\n",
         {2048, 40960},
         {{"Drive 1", "FAT", FC::Fat, PV::MbrChain, 2048, kFat16Sectors, 6},
          {"Drive 2", "FAT", FC::Fat, PV::MbrChain, 40960, kFat16Sectors, 6}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        const QString image = Path("gpt.img");
        ASSERT_NO_FATAL_FAILURE(MakeDisk(image, 64 * kToolMiB, {}));
        ASSERT_TRUE(DiskImageBuilder::Run("sgdisk", c.Sgdisk + QStringList{image}));
        if (!c.SfdiskAfter.isEmpty()) {
            ASSERT_TRUE(DiskImageBuilder::Run("sfdisk", {"--wipe", "never", "-q", image}, c.SfdiskAfter));
        }
        for (const quint64 start : c.Volumes)
            ASSERT_TRUE(DiskImageBuilder::CopyInto(image, start * 512, Path("fat16.fs")));
        const quint64 bytes = c.CopySectors ? c.CopySectors * 512 : 64 * kToolMiB;
        ASSERT_TRUE(QFile::resize(image, qint64(bytes)));
        const VOLUMEINFO disk = TestDisk(image, bytes);
        bool told = false;
        PartitionWalkOptions options;
        options.MapNotReadWhole = [&told](const PartitionMapShortfall &) { told = true; };
        WalkCounters counters;
        counters.NextDeviceNumber = 2;
        ExpectVolumes(PartitionMapWalk::Walk(disk, options, counters), disk, c.Expected);
        EXPECT_FALSE(told) << "a healthy map is read whole";
    }
}

// A GUID table that no checksum vouches for keeps the first-entry rule: a
// header without its checksums whose first entry is a Microsoft reserved
// partition is no table the walk reads, and the map is said not read whole.
TEST_F(ToolMadeMaps, ATableNoChecksumVouchesForStillNeedsADataEntryFirst)
{
    const QByteArray reserved = QByteArray::fromHex("16E3C9E35C0BB84D817DF92DF00215AE");
    const QString image = Path("unsound.img");
    ASSERT_NO_FATAL_FAILURE(MakeDisk(image, 8 * kToolMiB, {}));
    ASSERT_TRUE(DiskImageBuilder::WriteAt(
        image, 0,
        DiskImageBuilder::GptStart(128, {DiskImageBuilder::GptEntry(reserved, 2048, 4095, "MSR"),
                                         DiskImageBuilder::GptEntry(DiskImageBuilder::BasicDataType, 4096, 8191,
                                                                    "DATA")})));
    PartitionMapShortfall told;
    for (const VOLUMEINFO &r : WalkDisk(TestDisk(image, 8 * kToolMiB), PartitionWalkOptions::Flavor::Disk, &told))
        EXPECT_NE(r.PartitionScheme, PV::Gpt);
    EXPECT_TRUE(told.MayMissVolumes);
}

// A GUID-partitioned disk whose primary header and entries are zeroed and
// whose copy lacks its last sector (the backup header): no table can be
// had, so its volumes are looked for where partitions usually begin, and the
// map is said not read whole. Before, nothing was looked for or said.
TEST_F(ToolMadeMaps, AGuidDiskWithoutEitherHeaderIsSearchedAtTheUsualStarts)
{
    const QString image = Path("noheader.img");
    ASSERT_NO_FATAL_FAILURE(MakeDisk(image, 40 * kToolMiB, {}));
    ASSERT_TRUE(DiskImageBuilder::Run("sgdisk", {"-o", "-n", "1:2048:+16M", "-t", "1:0700", "-n", "2:0:+16M", "-t",
                                                 "2:0700", image}));
    ASSERT_TRUE(DiskImageBuilder::CopyInto(image, 2048 * 512, Path("fat16.fs")));
    ASSERT_TRUE(DiskImageBuilder::CopyInto(image, 34816 * 512, Path("fat16.fs")));
    ASSERT_TRUE(DiskImageBuilder::WriteAt(image, 512, QByteArray(33 * 512, '\0')));
    ASSERT_TRUE(QFile::resize(image, 40 * kToolMiB - 512));
    const VOLUMEINFO disk = TestDisk(image, 40 * kToolMiB - 512);
    PartitionMapShortfall told;
    ExpectVolumes(WalkDisk(disk, PartitionWalkOptions::Flavor::Disk, &told), disk,
                  {{"Drive 1", "FAT16", FC::Fat, PV::None, 2048, kFat16Sectors, 4},
                   {"Drive 2", "FAT16", FC::Fat, PV::None, 34816, kFat16Sectors, 4}});
    EXPECT_TRUE(told.MayMissVolumes);
    EXPECT_TRUE(told.UnreadBytes.isEmpty());
}

// An extended partition of type 0x85 (Linux extended, as fdisk may write it)
// is followed as 0x05 and 0x0F are. An extended partition that holds nothing
// and whose first sector no tool wrote (zeros, as is the space behind it) is
// no map that could not be read. Before, the logical volumes behind 0x85 were
// lost by name, and the empty one was said to miss volumes.
TEST_F(ToolMadeMaps, LinuxExtendedAndEmptyExtendedPartitions)
{
    const QString linux = Path("linux-extended.img");
    ASSERT_NO_FATAL_FAILURE(MakeDisk(linux, 80 * kToolMiB, {}));
    ASSERT_TRUE(DiskImageBuilder::Run("sfdisk", {"-q", linux},
                                      "label: dos\nunit: sectors\nstart=2048, type=85\n"
                                      "start=4096, size=32768, type=6\nstart=38912, size=32768, type=6\n"));
    ASSERT_TRUE(DiskImageBuilder::CopyInto(linux, 4096 * 512, Path("fat16.fs")));
    ASSERT_TRUE(DiskImageBuilder::CopyInto(linux, 38912 * 512, Path("fat16.fs")));
    const VOLUMEINFO linuxDisk = TestDisk(linux, 80 * kToolMiB);
    PartitionMapShortfall told;
    ExpectVolumes(WalkDisk(linuxDisk, PartitionWalkOptions::Flavor::Disk, &told), linuxDisk,
                  {{"Drive 1", "FAT", FC::Fat, PV::MbrChain, 4096, kFat16Sectors, 6},
                   {"Drive 2", "FAT", FC::Fat, PV::MbrChain, 38912, kFat16Sectors, 6}});
    EXPECT_FALSE(told.MayMissVolumes);

    for (const quint8 type : {quint8(0x05), quint8(0x0F), quint8(0x85)}) {
        SCOPED_TRACE(int(type));
        const QString empty = Path("empty-extended.img");
        ASSERT_NO_FATAL_FAILURE(MakeDisk(empty, 64 * kToolMiB, {2048}));
        ASSERT_TRUE(DiskImageBuilder::WriteAt(
            empty, 0, DiskImageBuilder::PartitionTable({{0x06, 2048, kFat16Sectors}, {type, 34816, 96256}})));
        const VOLUMEINFO disk = TestDisk(empty, 64 * kToolMiB);
        bool said = false;
        PartitionWalkOptions options;
        options.MapNotReadWhole = [&said](const PartitionMapShortfall &) { said = true; };
        WalkCounters counters;
        counters.NextDeviceNumber = 2;
        ExpectVolumes(PartitionMapWalk::Walk(disk, options, counters), disk,
                      {{"Drive 1", "FAT", FC::Fat, PV::MbrChain, 2048, kFat16Sectors, 6}});
        EXPECT_FALSE(said);
    }
}

// An MBR disk whose sector 0 cannot be read: partitions placed behind free
// space (a partition deleted between others, one placed by hand, the first
// one gone) begin on later 1 MiB boundaries, and are found there, an
// extended partition's logical volumes too. Before, the search stopped at the
// first boundary behind a volume that held none, and found nothing where
// none began at 1 MiB.
TEST_F(ToolMadeMaps, AnMbrDiskWhoseSectorZeroFailsKeepsItsPartitionsBehindGaps)
{
    struct Case
    {
        const char *What;
        QByteArray Script;
        QList<quint64> Volumes;
    };
    const Case cases[] = {
        {"a gap of 1 MiB, then one of 7 MiB",
         "label: dos\nunit: sectors\nstart=2048, size=32768, type=6\nstart=36864, size=32768, type=6\n"
         "start=83968, size=32768, type=6\n",
         {2048, 36864, 83968}},
        {"the first partition 9 MiB in", "label: dos\nunit: sectors\nstart=18432, size=32768, type=6\n", {18432}},
        {"an extended partition behind a gap",
         "label: dos\nunit: sectors\nstart=2048, size=32768, type=6\nstart=40960, type=5\n"
         "start=43008, size=32768, type=6\n",
         {2048, 43008}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        const QString image = Path("gaps.img");
        ASSERT_NO_FATAL_FAILURE(MakeDisk(image, 72 * kToolMiB, {}));
        ASSERT_TRUE(DiskImageBuilder::Run("sfdisk", {"-q", image}, c.Script));
        for (const quint64 start : c.Volumes)
            ASSERT_TRUE(DiskImageBuilder::CopyInto(image, start * 512, Path("fat16.fs")));
        PartitionMapShortfall told;
        const QList<VOLUMEINFO> records = WalkFailing(image, 0, 1, &told);
        QList<quint64> starts;
        for (const VOLUMEINFO &r : records) {
            EXPECT_EQ(r.FsClass, FC::Fat);
            EXPECT_EQ(r.SectorCount, kFat16Sectors);
            starts.append(r.StartSector);
        }
        EXPECT_EQ(starts, c.Volumes);
        EXPECT_TRUE(told.MayMissVolumes);
        EXPECT_EQ(told.UnreadBytes, (QList<QPair<quint64, quint64>>{{0, 512}}));
    }
}

// A partition whose sectors hold no file system this program reads names
// none, whatever its type: one never formatted (all zeros) of the basic-data,
// HFS+, 0x07 or 0x0C type, as a reserved or Linux one does; "Scan Now" then
// searches it by content and says nothing of a file system. Where its first
// sector holds something that names nothing (a boot sector damaged past
// recognition), the type still names the reader, which says why it cannot
// read it. Before, a blank data partition was read as FAT or NTFS and said
// to have a damaged boot sector, and a blank HFS+ one was shown as HFS+.
TEST_F(ToolMadeMaps, APartitionWithoutAFileSystemNamesNone)
{
    const auto gpt = [](const char *type) {
        return QStringList{"-o", "-n", "1:2048:+4M", "-t", QStringLiteral("1:") + QLatin1String(type), "-c",
                           "1:FIRST", "-n", "2:0:+16M", "-t", "2:0700", "-c", "2:DATA"};
    };
    const auto mbr = [](const char *type) {
        return QByteArray("label: dos\nunit: sectors\nstart=2048, size=8192, type=") + type
               + "\nstart=10240, size=32768, type=6\n";
    };
    const ExpectedVolume gptData{"DATA", "FAT16", FC::Fat, PV::Gpt, 10240, kFat16Sectors, 4};
    const ExpectedVolume mbrData{"Drive 2", "FAT", FC::Fat, PV::MbrChain, 10240, kFat16Sectors, 6};
    struct Case
    {
        const char *What;
        QStringList Sgdisk; // empty: the MBR of Sfdisk
        QByteArray Sfdisk;
        bool Filled;        // the first partition's first sector holds bytes that name nothing
        ExpectedVolume First;
    };
    const Case cases[] = {
        {"a blank basic-data partition", gpt("0700"), {}, false, {"FIRST", "", FC::HfsPlusOrNone, PV::Gpt, 2048, 8192, 0}},
        {"a blank HFS+ partition", gpt("af00"), {}, false, {"FIRST", "", FC::HfsPlusOrNone, PV::Gpt, 2048, 8192, 0}},
        {"a blank 0x07 partition", {}, mbr("7"), false, {"Drive 1", "", FC::HfsPlusOrNone, PV::MbrChain, 2048, 8192, 0}},
        {"a blank 0x0C partition", {}, mbr("c"), false, {"Drive 1", "", FC::HfsPlusOrNone, PV::MbrChain, 2048, 8192, 0}},
        {"a damaged basic-data partition", gpt("0700"), {}, true, {"FIRST", "FAT", FC::Fat, PV::Gpt, 2048, 8192, 0}},
        {"a damaged 0x07 partition", {}, mbr("7"), true, {"Drive 1", "NTFS", FC::Ntfs, PV::MbrChain, 2048, 8192, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        const QString image = Path("blank.img");
        ASSERT_NO_FATAL_FAILURE(MakeDisk(image, 32 * kToolMiB, {}));
        if (!c.Sgdisk.isEmpty()) {
            ASSERT_TRUE(DiskImageBuilder::Run("sgdisk", c.Sgdisk + QStringList{image}));
        } else {
            ASSERT_TRUE(DiskImageBuilder::Run("sfdisk", {"-q", image}, c.Sfdisk));
        }
        ASSERT_TRUE(DiskImageBuilder::CopyInto(image, 10240 * 512, Path("fat16.fs")));
        if (c.Filled) {
            ASSERT_TRUE(DiskImageBuilder::WriteAt(image, 2048 * 512, QByteArray(512, '\x5A')));
        }
        PartitionMapShortfall told;
        const QList<VOLUMEINFO> records = Walk(image, &told);
        const VOLUMEINFO disk = TestDisk(image, 32 * kToolMiB);
        ExpectVolumes(records, disk, {c.First, c.Sgdisk.isEmpty() ? mbrData : gptData});
        ASSERT_EQ(records.size(), 2);
        EXPECT_EQ(NamesNoFileSystem(records[0]), !c.Filled);
        EXPECT_FALSE(NamesNoFileSystem(records[1]));
        EXPECT_FALSE(told.MayMissVolumes || told.MapNotFound);
    }
}

// sgdisk -j 2048 places the primary entries at sector 2048, as the header
// says (sgdisk -v finds no fault): they are read there, whole, also in a copy
// that lacks the backup at the disk's end or whose backup entries are
// damaged. Before, they were read at sector 2 whatever the header said: the
// table came from the backup alone, and without it the disk was searched
// and said not read whole.
TEST_F(ToolMadeMaps, PrimaryEntriesAreReadWhereTheHeaderPutsThem)
{
    const quint64 bytes = 40 * kToolMiB;
    const quint64 sectors = bytes / 512;
    struct Case
    {
        const char *What;
        quint64 CopyBytes;
        bool BackupEntriesZeroed;
    };
    const Case cases[] = {
        {"the whole disk", bytes, false},
        {"a copy less its last sector", bytes - 512, false},
        {"the backup entries zeroed", bytes, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        const QString image = Path("moved.img");
        ASSERT_NO_FATAL_FAILURE(MakeDisk(image, bytes, {}));
        ASSERT_TRUE(DiskImageBuilder::Run(
            "sgdisk", {"-o", "-j", "2048", "-n", "1:4096:+16M", "-t", "1:0700", "-c", "1:DATA", image}));
        ASSERT_TRUE(DiskImageBuilder::CopyInto(image, 4096 * 512, Path("fat16.fs")));
        if (c.BackupEntriesZeroed) {
            ASSERT_TRUE(DiskImageBuilder::WriteAt(image, (sectors - 33) * 512, QByteArray(32 * 512, '\0')));
        }
        ASSERT_TRUE(QFile::resize(image, qint64(c.CopyBytes)));
        PartitionMapShortfall told;
        const VOLUMEINFO disk = TestDisk(image, c.CopyBytes);
        ExpectVolumes(Walk(image, &told), disk, {{"DATA", "FAT16", FC::Fat, PV::Gpt, 4096, kFat16Sectors, 4}});
        EXPECT_FALSE(told.MayMissVolumes);
        EXPECT_TRUE(told.UnreadBytes.isEmpty());
    }
}

// A map wiped as a "clean" or an initialisation by mistake leaves it: sector
// 0 zeroed (on a GUID-partitioned disk the primary header and entries and
// the backup ones too), the volumes intact. They are found where partitions
// usually begin (behind a Microsoft reserved partition too), and the map is
// said not found. A GUID table whose protective MBR alone is gone is read
// from its header; a disk of zeros holds nothing, and nothing is said.
// Before, the whole disk was searched by content, no volume named, no line.
TEST_F(ToolMadeMaps, AWipedMapIsSearchedFor)
{
    const quint64 bytes = 72 * kToolMiB;
    const quint64 sectors = bytes / 512;
    const ExpectedVolume first{"Drive 1", "FAT16", FC::Fat, PV::None, 2048, kFat16Sectors, 4};
    const ExpectedVolume second{"Drive 2", "FAT16", FC::Fat, PV::None, 34816, kFat16Sectors, 4};
    const QStringList two = {"-o", "-n", "1:2048:+16M", "-t", "1:0700", "-c", "1:ONE",
                             "-n", "2:0:+16M", "-t", "2:0700", "-c", "2:TWO"};
    struct Case
    {
        const char *What;
        QStringList Sgdisk; // empty: sfdisk's MBR of two partitions, or nothing where NoMap
        bool NoMap;
        bool HeadersToo;    // the GUID table's both headers and entries wiped
        QList<quint64> Volumes;
        QList<ExpectedVolume> Expected;
        bool NotFound;
    };
    const Case cases[] = {
        {"an MBR wiped", {}, false, false, {2048, 34816}, {first, second}, true},
        {"a GUID table wiped", two, false, true, {2048, 34816}, {first, second}, true},
        {"a Windows data disk's table wiped",
         {"-o", "-n", "1:2048:+16M", "-t", "1:0c01", "-n", "2:0:+16M", "-t", "2:0700"}, false, true, {34816},
         {{"Drive 1", "FAT16", FC::Fat, PV::None, 34816, kFat16Sectors, 4}}, true},
        {"the protective MBR alone wiped", two, false, false, {2048, 34816},
         {{"ONE", "FAT16", FC::Fat, PV::Gpt, 2048, kFat16Sectors, 4},
          {"TWO", "FAT16", FC::Fat, PV::Gpt, 34816, kFat16Sectors, 4}},
         false},
        {"a disk of zeros", {}, true, false, {}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        const QString image = Path("wiped.img");
        ASSERT_NO_FATAL_FAILURE(MakeDisk(image, bytes, c.Volumes));
        if (!c.Sgdisk.isEmpty()) {
            ASSERT_TRUE(DiskImageBuilder::Run("sgdisk", c.Sgdisk + QStringList{image}));
        } else if (!c.NoMap) {
            ASSERT_TRUE(DiskImageBuilder::Run("sfdisk", {"-q", image},
                                              "label: dos\nunit: sectors\nstart=2048, size=32768, type=6\n"
                                              "start=34816, size=32768, type=6\n"));
        }
        ASSERT_TRUE(DiskImageBuilder::WriteAt(image, 0, QByteArray(c.HeadersToo ? 34 * 512 : 512, '\0')));
        if (c.HeadersToo) {
            ASSERT_TRUE(DiskImageBuilder::WriteAt(image, (sectors - 33) * 512, QByteArray(33 * 512, '\0')));
        }
        PartitionMapShortfall told;
        ExpectVolumes(Walk(image, &told), TestDisk(image, bytes), c.Expected);
        EXPECT_EQ(told.MapNotFound, c.NotFound);
        EXPECT_FALSE(told.MayMissVolumes);
        EXPECT_TRUE(told.UnreadBytes.isEmpty());
    }
}

// On a disk the tools find another file system on (ext4 written on the
// whole disk, an encrypted volume: sector 0 holds no table there either),
// nothing is searched for; where they find none, the wiped map is.
TEST_F(ToolMadeMaps, AWholeDiskTheToolsNameIsNotSearched)
{
    const QString image = Path("whole.img");
    ASSERT_NO_FATAL_FAILURE(MakeDisk(image, 40 * kToolMiB, {2048}));
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto fake = std::make_shared<FakeSectorSource>();
    const QString path = QStringLiteral("/dev/sdz");
    fake->SetImage(path, file.readAll());
    ScopedSectorSource scope(fake);
    const struct
    {
        const char *What;
        const char *Answer;
        qsizetype Volumes;
    } cases[] = {
        {"the tools name ext4", "Volume Name:              DATA\nType (Bundle):            ext4\n", 0},
        {"the tools find no file system",
         "Volume Name:              Not applicable (no file system)\n"
         "Mounted:                  Not applicable (no file system)\n",
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        FakeDiskToolAnswers tools;
        tools.Info[QStringLiteral("sdz")] = FakeDiskToolAnswers::Lines(QString::fromLatin1(c.Answer));
        PartitionWalkOptions options;
        options.Tools = &tools;
        WalkCounters counters;
        EXPECT_EQ(PartitionMapWalk::Walk(TestDisk(path, 40 * kToolMiB), options, counters).size(), c.Volumes);
    }
}

// A copy of a disk whose map had to be searched for (a GUID table without
// its primary header, whose backup the copy's end cuts off; an MBR whose
// sector 0 cannot be read; a wiped MBR) that stops inside its second volume:
// that volume is taken as far as the copy goes, as a cut copy of a map that
// lists it is (its reader says the copy ends before its file system does).
// Before, it was dropped whole: its files inside the copy lost by name.
TEST_F(ToolMadeMaps, AVolumeOfASearchedMapIsReadAsFarAsTheCopyGoes)
{
    const quint64 copyEnd = 45056; // 22 MiB: 10240 sectors into the second volume
    const ExpectedVolume whole{"Drive 1", "FAT16", FC::Fat, PV::None, 2048, kFat16Sectors, 4};
    const ExpectedVolume cut{"Drive 2", "FAT16", FC::Fat, PV::None, 34816, copyEnd - 34816, 4};
    struct Case
    {
        const char *What;
        bool Gpt;
        quint64 WipeFrom, WipeSectors; // zeroed before the cut
        quint64 Unreadable;            // sectors from 0 served unreadable
        bool MayMiss, NotFound;
    };
    const Case cases[] = {
        {"a GUID table without its primary header", true, 1, 33, 0, true, false},
        {"an MBR whose sector 0 cannot be read", false, 0, 0, 1, true, false},
        {"a wiped MBR", false, 0, 1, 0, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        const QString image = Path("cut.img");
        ASSERT_NO_FATAL_FAILURE(MakeDisk(image, 72 * kToolMiB, {}));
        if (c.Gpt) {
            ASSERT_TRUE(DiskImageBuilder::Run("sgdisk", {"-o", "-n", "1:2048:+16M", "-t", "1:0700", "-n", "2:0:+16M",
                                                         "-t", "2:0700", image}));
        } else {
            ASSERT_TRUE(DiskImageBuilder::Run("sfdisk", {"-q", image},
                                              "label: dos\nunit: sectors\nstart=2048, size=32768, type=6\n"
                                              "start=34816, size=32768, type=6\n"));
        }
        for (const quint64 start : {quint64(2048), quint64(34816)}) {
            ASSERT_TRUE(DiskImageBuilder::CopyInto(image, start * 512, Path("fat16.fs")));
        }
        if (c.WipeSectors) {
            ASSERT_TRUE(
                DiskImageBuilder::WriteAt(image, c.WipeFrom * 512, QByteArray(int(c.WipeSectors) * 512, '\0')));
        }
        ASSERT_TRUE(QFile::resize(image, qint64(copyEnd * 512)));
        PartitionMapShortfall told;
        const QList<VOLUMEINFO> records = WalkFailing(image, 0, c.Unreadable, &told);
        ASSERT_EQ(records.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const ExpectedVolume &e = i == 0 ? whole : cut;
            EXPECT_EQ(records[i].StartSector, e.Start);
            EXPECT_EQ(records[i].SectorCount, e.Count);
            EXPECT_EQ(records[i].FsTag.toStdString(), e.Tag);
        }
        EXPECT_EQ(told.MayMissVolumes, c.MayMiss);
        EXPECT_EQ(told.MapNotFound, c.NotFound);
    }
}

} // namespace
