#include "device/PartitionMapWalk.h"

#include "DiskImageBuilder.h"
#include "WalkTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr quint64 MiB = 1024 * 1024;

// Images made once with the real tools: an MBR disk with an extended chain,
// a GPT disk, and file systems written at sector 0 of unpartitioned media.
class PartitionMapWalkTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_missing = DiskImageBuilder::MissingTool({"sfdisk", "sgdisk", "mkfs.vfat", "mkfs.exfat", "mkntfs"});
        if (!s_missing.isEmpty())
            return;
        s_dir = std::make_unique<QTemporaryDir>();
        s_ok = MakeFileSystems() && MakeMbrDisk() && MakeGptDisk();
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override
    {
        if (!s_missing.isEmpty())
            GTEST_SKIP() << "tool not installed: " << s_missing.toStdString();
        ASSERT_TRUE(s_ok) << "building the test images failed";
    }

    static QString Path(const char *name) { return s_dir->filePath(QString::fromLatin1(name)); }

    static bool MakeFileSystems()
    {
        return DiskImageBuilder::MakeFileSystem(Path("fat32.fs"), "fat32", "PHOTOS32", 40 * MiB)
               && DiskImageBuilder::MakeFileSystem(Path("exfat.fs"), "exfat", "CAMEXF", 8 * MiB)
               && DiskImageBuilder::MakeFileSystem(Path("ntfs.fs"), "ntfs", "NTVOL", 4 * MiB)
               && DiskImageBuilder::MakeFileSystem(Path("fat16.fs"), "fat16", "F16VOL", 16 * MiB, {"-s", "4"})
               && DiskImageBuilder::MakeFileSystem(Path("fat16s2.fs"), "fat16", "SMALLC", 8 * MiB, {"-s", "2"})
               && DiskImageBuilder::MakeFileSystem(Path("card.fs"), "fat32", "CARD32", 300 * MiB, {"-s", "8"});
    }

    // FAT32 primary, then an extended partition holding exFAT, NTFS and FAT16
    // logical partitions, each behind its own extended boot record.
    static bool MakeMbrDisk()
    {
        const QString image = Path("mbr.img");
        const QByteArray script = "label: dos\nunit: sectors\n"
                                  "start=2048, size=81920, type=b\n"
                                  "start=83968, size=202752, type=f\n"
                                  "start=86016, size=16384, type=7\n"
                                  "start=104448, size=8192, type=7\n"
                                  "start=114688, size=32768, type=6\n";
        return DiskImageBuilder::MakeFile(image, 286720 * 512)
               && DiskImageBuilder::Run("sfdisk", {"-q", image}, script)
               && DiskImageBuilder::CopyInto(image, 2048 * 512, Path("fat32.fs"))
               && DiskImageBuilder::CopyInto(image, 86016 * 512, Path("exfat.fs"))
               && DiskImageBuilder::CopyInto(image, 104448 * 512, Path("ntfs.fs"))
               && DiskImageBuilder::CopyInto(image, 114688 * 512, Path("fat16.fs"));
    }

    // EFI system partition first, then FAT32, exFAT and NTFS basic-data
    // partitions, an HFS+ and an HFSX partition, and the kinds a disk walk
    // leaves out or cannot name.
    static bool MakeGptDisk()
    {
        const QString image = Path("gpt.img");
        const QStringList args = {"-o",
                                  "-n", "1:2048:+1M", "-t", "1:ef00", "-c", "1:EFI",
                                  "-n", "2:0:+40M", "-t", "2:0700", "-c", "2:PHOTOS",
                                  "-n", "3:0:+8M", "-t", "3:0700", "-c", "3:CAMERA",
                                  "-n", "4:0:+4M", "-t", "4:0700", "-c", "4:ARCHIVE",
                                  "-n", "5:0:+2M", "-t", "5:af00", "-c", "5:MacHD",
                                  "-n", "6:0:+1M", "-t", "6:ab00", "-c", "6:Recovery",
                                  "-n", "7:0:+1M", "-t", "7:af0a", "-c", "7:Container",
                                  "-n", "8:0:+1M", "-t", "8:8300", "-c", "8:linuxdata",
                                  "-n", "9:0:+1M", "-t", "9:af00", "-c", "9:Booter Data",
                                  "-n", "10:0:+1M", "-t", "10:af00", "-c", "10:CaseHD",
                                  image};
        // Partition starts as sgdisk lays them out (1 MiB aligned).
        return DiskImageBuilder::MakeFile(image, 64 * MiB) && DiskImageBuilder::Run("sgdisk", args)
               && DiskImageBuilder::CopyInto(image, 4096 * 512, Path("fat32.fs"))
               && DiskImageBuilder::CopyInto(image, 86016 * 512, Path("exfat.fs"))
               && DiskImageBuilder::CopyInto(image, 102400 * 512, Path("ntfs.fs"))
               && DiskImageBuilder::WriteAt(image, (110592 + 2) * 512, DiskImageBuilder::HfsPlusHeader("H+", 4096, 512))
               && DiskImageBuilder::WriteAt(image, (122880 + 2) * 512, DiskImageBuilder::HfsPlusHeader("HX", 4096, 256));
    }

    static inline QString s_missing;
    static inline bool s_ok = false;
    static inline std::unique_ptr<QTemporaryDir> s_dir;
};

using PV = PartitionSchemeCode;
using FC = FsClassCode;

TEST_F(PartitionMapWalkTest, MbrWithExtendedChain)
{
    const VOLUMEINFO disk = TestDisk(Path("mbr.img"), 286720 * 512);
    const QList<VOLUMEINFO> records = WalkDisk(disk);
    ExpectVolumes(records, disk,
                  {{"Drive 1", "FAT32", FC::Fat, PV::MbrChain, 2048, 81920, 0x0B},
                   {"Drive 2", "ExFAT", FC::ExFat, PV::MbrChain, 86016, 16384, 3},
                   {"Drive 3", "NTFS", FC::Ntfs, PV::MbrChain, 104448, 8192, 0x07},
                   {"Drive 4", "FAT", FC::Fat, PV::MbrChain, 114688, 32768, 0x06}});
    ASSERT_EQ(records.size(), 4);
    // NTFS geometry from the volume's boot sector.
    const QString ntfs = Path("ntfs.fs");
    const quint64 perCluster = FileNumberAt(ntfs, 13, 1);
    EXPECT_EQ(records[2].NtfsSectorsPerCluster, perCluster);
    EXPECT_EQ(records[2].NtfsMftSector, FileNumberAt(ntfs, 48, 8) * perCluster);
    for (const VOLUMEINFO &r : records) {
        EXPECT_EQ(r.VolumeName, r.DisplayName);
        EXPECT_EQ(r.HfsStartSector, quint32(r.StartSector));
        EXPECT_EQ(r.SizeText, FormatSizeText(r.SectorCount, 512));
        EXPECT_FALSE(r.Hidden);
    }
    EXPECT_EQ(records[0].SizeText.toStdString(), "40 MB");
}

TEST_F(PartitionMapWalkTest, GptFromTheEfiSystemPartition)
{
    const VOLUMEINFO disk = TestDisk(Path("gpt.img"), 64 * MiB);
    const QList<VOLUMEINFO> records = WalkDisk(disk);
    // The EFI system partition, the Apple boot and APFS container entries and
    // an entry named "Booter..." get no record; a Linux entry is shown as HFS+.
    ExpectVolumes(records, disk,
                  {{"PHOTOS", "FAT32", FC::Fat, PV::Gpt, 4096, 81920, 11},
                   {"CAMERA", "ExFAT", FC::ExFat, PV::Gpt, 86016, 16384, 0},
                   {"ARCHIVE", "NTFS", FC::Ntfs, PV::Gpt, 102400, 8192, 0},
                   {"MacHD", "HFS+", FC::HfsPlusOrNone, PV::Gpt, 110592, 4096, 0},
                   {"linuxdata", "HFS+", FC::HfsPlusOrNone, PV::Gpt, 118784, 2048, 0},
                   {"CaseHD", "HFSX", FC::HfsPlusOrNone, PV::Gpt, 122880, 2048, 0}});
    ASSERT_EQ(records.size(), 6);
    EXPECT_EQ(records[2].NtfsSectorsPerCluster, 0); // the GPT reader takes no geometry
}

TEST_F(PartitionMapWalkTest, ImageWalkListsApfsContainers)
{
    const VOLUMEINFO disk = TestDisk(Path("gpt.img"), 64 * MiB);
    const QList<VOLUMEINFO> records = WalkDisk(disk, PartitionWalkOptions::Flavor::Image);
    QStringList names;
    for (const VOLUMEINFO &r : records) {
        names << r.DisplayName;
        EXPECT_EQ(r.VolumeSubKind, 2u);
    }
    EXPECT_EQ(names, QStringList({"PHOTOS", "CAMERA", "ARCHIVE", "MacHD", "Recovery", "Container", "linuxdata",
                                  "Booter Data", "CaseHD"}));
    EXPECT_EQ(records[5].FsClass, FsClassCode::Apfs);
    EXPECT_EQ(records[5].FsTag.toStdString(), "APFS");
}

TEST_F(PartitionMapWalkTest, GptStartingWithBasicDataListsEveryEntry)
{
    const QString image = Path("gptd.img");
    ASSERT_TRUE(DiskImageBuilder::MakeFile(image, 24 * MiB));
    ASSERT_TRUE(DiskImageBuilder::Run("sgdisk", {"-o", "-n", "1:2048:+16M", "-t", "1:0700", "-c", "1:CARD", "-n",
                                                 "2:0:+1M", "-t", "2:ef00", "-c", "2:ESP", image}));
    ASSERT_TRUE(DiskImageBuilder::CopyInto(image, 2048 * 512, Path("fat16.fs")));
    const VOLUMEINFO disk = TestDisk(image, 24 * MiB);
    ExpectVolumes(WalkDisk(disk), disk,
                  {{"CARD", "FAT16", FC::Fat, PV::Gpt, 2048, 32768, 4},
                   {"ESP", "HFS+", FC::HfsPlusOrNone, PV::Gpt, 34816, 2048, 0}});
}

TEST_F(PartitionMapWalkTest, GptStartingWithAnotherTypeFallsBackToTheProtectiveMbr)
{
    const QString image = Path("gptlinux.img");
    ASSERT_TRUE(DiskImageBuilder::MakeFile(image, 8 * MiB));
    ASSERT_TRUE(DiskImageBuilder::Run("sgdisk", {"-o", "-n", "1:2048:+4M", "-t", "1:8300", image}));
    EXPECT_TRUE(WalkDisk(TestDisk(image, 8 * MiB)).isEmpty());
}

TEST_F(PartitionMapWalkTest, FileSystemsAtSectorZeroOfUnpartitionedMedia)
{
    using P = PartitionSchemeCode;
    const VOLUMEINFO card = TestDisk(Path("card.fs"), 300 * MiB);
    ExpectVolumes(WalkDisk(card), card,
                  {{"CARD32", "FAT32", FC::Fat, P::None, 0, FileNumberAt(Path("card.fs"), 32, 4), 11}});

    const VOLUMEINFO fat16 = TestDisk(Path("fat16.fs"), 16 * MiB);
    ExpectVolumes(WalkDisk(fat16), fat16, {{"F16VOL", "FAT16", FC::Fat, P::None, 0, 32768, 4}});

    const QString ntfsPath = Path("ntfs.fs");
    const VOLUMEINFO ntfs = TestDisk(ntfsPath, 4 * MiB);
    const QList<VOLUMEINFO> ntfsRecords = WalkDisk(ntfs);
    ExpectVolumes(ntfsRecords, ntfs,
                  {{"NTVOL", "NTFS", FC::Ntfs, P::None, 0, FileNumberAt(ntfsPath, 40, 8) + 1, 0}});

    const VOLUMEINFO exfat = TestDisk(Path("exfat.fs"), 8 * MiB);
    ExpectVolumes(WalkDisk(exfat), exfat, {{"Untitled-ExFAT", "ExFAT", FC::ExFat, P::None, 0, 16384, 0}});

    // One or two sectors per cluster (mkfs.vfat's choice for small FAT32
    // volumes) are taken for a consistent FAT volume.
    const VOLUMEINFO small = TestDisk(Path("fat16s2.fs"), 8 * MiB);
    ExpectVolumes(WalkDisk(small), small, {{"SMALLC", "FAT16", FC::Fat, P::None, 0, 16384, 4}});
    const VOLUMEINFO fat32 = TestDisk(Path("fat32.fs"), 40 * MiB);
    ASSERT_EQ(FileNumberAt(Path("fat32.fs"), 13, 1), 1u);
    ExpectVolumes(WalkDisk(fat32), fat32,
                  {{"PHOTOS32", "FAT32", FC::Fat, P::None, 0, FileNumberAt(Path("fat32.fs"), 32, 4), 11}});
}

TEST_F(PartitionMapWalkTest, SmallClustersAreRefusedWhereTheBootSectorDisagreesWithItself)
{
    // fat32.fs (one sector per cluster) with one field changed.
    QFile file(Path("fat32.fs"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray clean = file.read(1 << 20);
    struct Case
    {
        const char *what;
        int offset;
        QByteArray bytes;
        quint64 mediumBytes;
    };
    const Case cases[] = {
        {"bytes per sector 0", 11, QByteArray(2, '\0'), 40 * MiB},
        {"no FAT", 16, QByteArray(1, '\0'), 40 * MiB},
        {"no reserved sectors", 14, QByteArray(2, '\0'), 40 * MiB},
        {"a FAT too small for the clusters", 36, QByteArray::fromHex("10000000"), 40 * MiB},
        {"no type text", 82, QByteArray("NONE "), 40 * MiB},
        {"more sectors than the medium", 0, QByteArray(), 20 * MiB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = clean;
        bytes.replace(c.offset, c.bytes.size(), c.bytes);
        const QString path = Path("fat32-patched.fs");
        ASSERT_TRUE(DiskImageBuilder::MakeFile(path, c.mediumBytes));
        ASSERT_TRUE(DiskImageBuilder::WriteAt(path, 0, bytes));
        EXPECT_TRUE(WalkDisk(TestDisk(path, c.mediumBytes)).isEmpty());
    }
}

TEST_F(PartitionMapWalkTest, OverlappingGptEntriesGiveOneVolumeEach)
{
    // A GUID table whose 128 entries all name the FAT16 partition, some
    // moved by a sector, and one entry of its own behind them.
    const QString image = Path("gptrepeat.img");
    ASSERT_TRUE(DiskImageBuilder::MakeFile(image, 24 * MiB));
    ASSERT_TRUE(DiskImageBuilder::Run("sgdisk", {"-o", "-n", "1:2048:+16M", "-t", "1:0700", "-c", "1:CARD", image}));
    ASSERT_TRUE(DiskImageBuilder::CopyInto(image, 2048 * 512, Path("fat16.fs")));
    QList<QByteArray> entries;
    for (int i = 0; i < 127; ++i) {
        const quint64 shift = quint64(i % 3); // the same range, or one starting inside it
        entries << DiskImageBuilder::GptEntry(DiskImageBuilder::BasicDataType, 2048 + shift, 34815 + shift,
                                              QStringLiteral("CARD"));
    }
    entries << DiskImageBuilder::GptEntry(DiskImageBuilder::BasicDataType, 40960, 43007, QStringLiteral("LAST"));
    QByteArray table;
    for (const QByteArray &e : entries)
        table += e;
    ASSERT_TRUE(DiskImageBuilder::WriteAt(image, 2 * 512, table));
    const VOLUMEINFO disk = TestDisk(image, 24 * MiB);
    ExpectVolumes(WalkDisk(disk), disk,
                  {{"CARD", "FAT16", FC::Fat, PV::Gpt, 2048, 32768, 4},
                   {"LAST", "FAT", FC::Fat, PV::Gpt, 40960, 2048, 0}});
}

TEST_F(PartitionMapWalkTest, UnreadableDevicesAndSectorSizesGiveNothing)
{
    EXPECT_TRUE(WalkDisk(TestDisk(Path("no-such.img"), 8 * MiB)).isEmpty());
    EXPECT_TRUE(WalkDisk(TestDisk(Path("mbr.img"), 286720 * 512, 0)).isEmpty());
    EXPECT_TRUE(WalkDisk(TestDisk(Path("mbr.img"), 286720 * 512, 1u << 20)).isEmpty());
}

} // namespace
