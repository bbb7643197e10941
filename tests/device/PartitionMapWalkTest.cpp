#include "device/PartitionMapWalk.h"

#include "DiskImageBuilder.h"
#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeSectorSource.h"
#include "WalkTestSupport.h"

#include <QTemporaryDir>
#include <QtEndian>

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
    // A disk of size bytes with the suite's FAT32 volume in a partition at
    // sector 2048 and its NTFS volume in one right after it (at 83968), and
    // the further slots extra gives in sfdisk's words.
    static void MakeFatThenNtfs(const QString &image, quint64 size, const QByteArray &extra = {})
    {
        ASSERT_TRUE(DiskImageBuilder::MakeFile(image, size));
        const QByteArray script = "label: dos\nunit: sectors\nstart=2048, size=81920, type=c\n"
                                  "start=83968, size=8192, type=7\n"
                                  + extra;
        ASSERT_TRUE(DiskImageBuilder::Run("sfdisk", {"-q", image}, script));
        ASSERT_TRUE(DiskImageBuilder::CopyInto(image, 2048 * 512, Path("fat32.fs")));
        ASSERT_TRUE(DiskImageBuilder::CopyInto(image, 83968 * 512, Path("ntfs.fs")));
    }
    // The whole of a volume made by the suite set-up (empty when it is missing).
    static QByteArray Bytes(const char *name)
    {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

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

// A disk walk that notes the first sector of every volume whose map entry is
// shorter than its file system.
QList<VOLUMEINFO> WalkShorter(const VOLUMEINFO &disk, QList<quint64> *shorter)
{
    PartitionWalkOptions options;
    options.EntryShorterThanFileSystem = [shorter](const VOLUMEINFO &v) { shorter->append(v.StartSector); };
    WalkCounters counters;
    counters.NextDeviceNumber = 2;
    return PartitionMapWalk::Walk(disk, options, counters);
}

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
    // an entry named "Booter..." get no record; a Linux entry, and an HFS+
    // one never formatted, name no file system.
    ExpectVolumes(records, disk,
                  {{"PHOTOS", "FAT32", FC::Fat, PV::Gpt, 4096, 81920, 11},
                   {"CAMERA", "ExFAT", FC::ExFat, PV::Gpt, 86016, 16384, 0},
                   {"ARCHIVE", "NTFS", FC::Ntfs, PV::Gpt, 102400, 8192, 0},
                   {"MacHD", "HFS+", FC::HfsPlusOrNone, PV::Gpt, 110592, 4096, 0},
                   {"linuxdata", "", FC::HfsPlusOrNone, PV::Gpt, 118784, 2048, 0},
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
                   {"ESP", "", FC::HfsPlusOrNone, PV::Gpt, 34816, 2048, 0}});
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

// A FAT12 or FAT16 volume is never tagged FAT32: a floppy as mkfs.vfat makes
// it keeps its label and the plain tag "FAT"; a FAT16 boot sector whose type
// text is gone is told from FAT32 by its 16-bit FAT size. On a disk and in an
// image alike.
TEST_F(PartitionMapWalkTest, FatTwelveAndSixteenMediaAreNotTaggedFat32)
{
    using P = PartitionSchemeCode;
    const QString floppy = Path("floppy.img");
    ASSERT_TRUE(DiskImageBuilder::MakeFile(floppy, 1440 * 1024));
    ASSERT_TRUE(DiskImageBuilder::Run("mkfs.vfat", {"-n", "FLOPPY", floppy}));
    ASSERT_EQ(Bytes("floppy.img").mid(54, 8), QByteArray("FAT12   "));
    QByteArray untyped = Bytes("fat16.fs");
    untyped.replace(54, 8, "FAT     ");
    const QString untypedPath = Path("fat16-untyped.fs");
    ASSERT_TRUE(DiskImageBuilder::MakeFile(untypedPath, 16 * MiB));
    ASSERT_TRUE(DiskImageBuilder::WriteAt(untypedPath, 0, untyped));
    struct Case
    {
        QString path;
        quint64 bytes;
        ExpectedVolume volume;
    };
    const Case cases[] = {
        {floppy, 1440 * 1024, {"FLOPPY", "FAT", FC::Fat, P::None, 0, 2880, 0}},
        {Path("fat16.fs"), 16 * MiB, {"F16VOL", "FAT16", FC::Fat, P::None, 0, 32768, 4}},
        {untypedPath, 16 * MiB, {"Untitled Volume", "FAT", FC::Fat, P::None, 0, 32768, 0}},
    };
    for (const Case &c : cases) {
        const VOLUMEINFO disk = TestDisk(c.path, c.bytes);
        for (auto flavor : {PartitionWalkOptions::Flavor::Disk, PartitionWalkOptions::Flavor::Image}) {
            SCOPED_TRACE(c.path.toStdString() + (flavor == PartitionWalkOptions::Flavor::Disk ? " disk" : " image"));
            ExpectVolumes(WalkDisk(disk, flavor), disk, {c.volume});
        }
    }
}

TEST_F(PartitionMapWalkTest, FatRootFoldersOfAnySizeAreRecognisedOnUnpartitionedMedia)
{
    // mkfs.vfat gives a FAT16 root folder as many entries as asked, and
    // 1,024 of its own accord with clusters of 64 sectors.
    struct Shape
    {
        QStringList options;
        quint64 bytes;
        quint64 rootEntries;
    };
    const Shape shapes[] = {
        {{"-s", "4", "-r", "576"}, 32 * MiB, 576},
        {{"-s", "4", "-r", "768"}, 32 * MiB, 768},
        {{"-s", "64"}, 256 * MiB, 1024},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.options.join(QLatin1Char(' ')).toStdString());
        const QString path = Path("fat16-root.fs");
        ASSERT_TRUE(DiskImageBuilder::MakeFileSystem(path, "fat16", "ROOTS", shape.bytes, shape.options));
        ASSERT_EQ(FileNumberAt(path, 17, 2), shape.rootEntries);
        const VOLUMEINFO disk = TestDisk(path, shape.bytes);
        ExpectVolumes(WalkDisk(disk), disk, {{"ROOTS", "FAT16", FC::Fat, PV::None, 0, shape.bytes / 512, 4}});
    }
}

TEST_F(PartitionMapWalkTest, SmallClustersAreRefusedWhereTheBootSectorDisagreesWithItself)
{
    // fat32.fs (one sector per cluster) with one field changed, in the boot
    // sector and in its backup alike: the medium still shows the marks of a
    // FAT file system, so it gets one volume that says it could not be read.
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
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = clean;
        bytes.replace(c.offset, c.bytes.size(), c.bytes);
        bytes.replace(6 * 512 + c.offset, c.bytes.size(), c.bytes);
        const QString path = Path("fat32-patched.fs");
        ASSERT_TRUE(DiskImageBuilder::MakeFile(path, c.mediumBytes));
        ASSERT_TRUE(DiskImageBuilder::WriteAt(path, 0, bytes));
        const VOLUMEINFO disk = TestDisk(path, c.mediumBytes);
        const QList<VOLUMEINFO> records = WalkDisk(disk);
        ExpectVolumes(records, disk, {{"Untitled Volume", "Unreadable", FC::Fat, PV::None, 0, c.mediumBytes / 512, 0}});
    }
}

TEST_F(PartitionMapWalkTest, UnpartitionedMediaWhoseBootSectorIsGoneAreReadFromItsBackup)
{
    // Each file system with its first sector zeroed: FAT32 from its backup at
    // sector 6, exFAT from its backup boot region, NTFS from the copy in the
    // medium's last sector, HFS+ from its alternate header.
    const QString ntfsPath = Path("ntfs.fs");
    struct Case
    {
        const char *file;
        quint64 bytes;
        ExpectedVolume volume;
    };
    const Case cases[] = {
        {"fat32.fs", 40 * MiB,
         {"PHOTOS32", "FAT32", FC::Fat, PV::None, 0, FileNumberAt(Path("fat32.fs"), 32, 4), 11}},
        {"exfat.fs", 8 * MiB, {"Untitled-ExFAT", "ExFAT", FC::ExFat, PV::None, 0, 16384, 0}},
        {"ntfs.fs", 4 * MiB, {"NTVOL", "NTFS", FC::Ntfs, PV::None, 0, FileNumberAt(ntfsPath, 40, 8) + 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        QByteArray bytes = Bytes(c.file);
        ASSERT_EQ(quint64(bytes.size()), c.bytes);
        bytes.replace(0, 512, QByteArray(512, '\0'));
        const QString path = Path("no-first-sector.fs");
        ASSERT_TRUE(DiskImageBuilder::MakeFile(path, c.bytes));
        ASSERT_TRUE(DiskImageBuilder::WriteAt(path, 0, bytes));
        const VOLUMEINFO disk = TestDisk(path, c.bytes);
        for (auto flavor : {PartitionWalkOptions::Flavor::Disk, PartitionWalkOptions::Flavor::Image}) {
            const QList<VOLUMEINFO> records = WalkDisk(disk, flavor);
            ASSERT_EQ(records.size(), 1);
            EXPECT_EQ(records[0].FsClass, c.volume.Class);
            EXPECT_EQ(records[0].FsTag.toStdString(), c.volume.Tag);
            EXPECT_EQ(records[0].DisplayName.toStdString(), c.volume.Name);
            EXPECT_EQ(records[0].SectorCount, c.volume.Count);
            if (c.volume.Class == FC::Ntfs) {
                const quint64 perCluster = FileNumberAt(ntfsPath, 13, 1);
                EXPECT_EQ(records[0].NtfsSectorsPerCluster, perCluster);
                EXPECT_EQ(records[0].NtfsMftSector, FileNumberAt(ntfsPath, 48, 8) * perCluster);
            }
        }
    }
    // A FAT32 boot sector that is there but whose cluster size no FAT reader
    // takes (not a power of two) gives way to its backup as well.
    for (const quint8 perCluster : {quint8(0x4D), quint8(3)}) {
        SCOPED_TRACE(perCluster);
        QFile file(Path("fat32.fs"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        bytes[13] = char(perCluster);
        const QString path = Path("bad-cluster-size.fs");
        ASSERT_TRUE(DiskImageBuilder::MakeFile(path, 40 * MiB));
        ASSERT_TRUE(DiskImageBuilder::WriteAt(path, 0, bytes));
        const VOLUMEINFO disk = TestDisk(path, 40 * MiB);
        const QList<VOLUMEINFO> records = WalkDisk(disk, PartitionWalkOptions::Flavor::Image);
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].FsClass, FC::Fat);
        EXPECT_EQ(records[0].FsTag.toStdString(), "FAT32");
        EXPECT_EQ(records[0].SectorCount, FileNumberAt(Path("fat32.fs"), 32, 4));
    }
    // An HFS+ volume whose header at sector 2 is gone and whose alternate,
    // 1024 bytes before its end, is there.
    const QString hfs = Path("hfs-alternate.img");
    ASSERT_TRUE(DiskImageBuilder::MakeFile(hfs, 4 * MiB));
    ASSERT_TRUE(DiskImageBuilder::WriteAt(hfs, 4 * MiB - 1024, DiskImageBuilder::HfsPlusHeader("H+", 4096, 1024)));
    const VOLUMEINFO disk = TestDisk(hfs, 4 * MiB);
    ExpectVolumes(WalkDisk(disk, PartitionWalkOptions::Flavor::Disk), disk,
                  {{"Untitled Volume", "HFS+", FC::HfsPlusOrNone, PV::None, 0, 8192, 0}});
    // A medium of zeros holds nothing.
    ASSERT_TRUE(DiskImageBuilder::MakeFile(Path("zeros.img"), 4 * MiB));
    EXPECT_TRUE(WalkDisk(TestDisk(Path("zeros.img"), 4 * MiB), PartitionWalkOptions::Flavor::Image).isEmpty());
}

// A boot sector at sector 0 whose sector count runs far past the medium:
// the volume ends with the medium, so its reads (and a scan's time) stay
// within what the medium holds.
TEST_F(PartitionMapWalkTest, AVolumeAtSectorZeroEndsWithTheMediumWhateverItsCountSays)
{
    struct Case
    {
        const char *file;
        quint64 bytes;
        QList<QPair<int, QByteArray>> patches;
        ExpectedVolume volume;
    };
    const Case cases[] = {
        // The 16-bit count cleared and the 32-bit one set to 1.6 billion.
        {"fat16.fs", 16 * MiB, {{19, QByteArray(2, '\0')}, {32, QByteArray::fromHex("97e70c60")}},
         {"F16VOL", "FAT16", FC::Fat, PV::None, 0, 32768, 4}},
        {"exfat.fs", 8 * MiB, {{72, QByteArray::fromHex("00000000ffff0000")}},
         {"Untitled-ExFAT", "ExFAT", FC::ExFat, PV::None, 0, 16384, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        QByteArray bytes = Bytes(c.file);
        ASSERT_EQ(quint64(bytes.size()), c.bytes);
        for (const auto &[offset, value] : c.patches)
            bytes.replace(offset, value.size(), value);
        const QString path = Path("count-past-medium.fs");
        ASSERT_TRUE(DiskImageBuilder::MakeFile(path, c.bytes));
        ASSERT_TRUE(DiskImageBuilder::WriteAt(path, 0, bytes));
        const VOLUMEINFO disk = TestDisk(path, c.bytes);
        ExpectVolumes(WalkDisk(disk), disk, {c.volume});
    }
}

// An exFAT main boot sector whose volume length is 0 or runs past the medium
// (its checksum left stale, or made good again): the volume is as long as
// the backup boot sector says, and as the medium where that one is gone too.
// A partition keeps its entry's length.
TEST_F(PartitionMapWalkTest, AnExFatVolumeLengthTheMediumCannotHoldIsTakenFromTheBackup)
{
    // The main region's checksum, as the format sums sectors 0 to 10.
    auto resum = [](QByteArray &b) {
        quint32 sum = 0;
        for (int i = 0; i < 11 * 512; ++i) {
            if (i == 106 || i == 107 || i == 112)
                continue;
            sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + quint8(b.at(i));
        }
        for (int i = 11 * 512; i < 12 * 512; i += 4)
            qToLittleEndian<quint32>(sum, b.data() + i);
    };
    const QByteArray zero(8, '\0');
    const QByteArray past = QByteArray::fromHex("00000000ffff0000");
    struct Case
    {
        const char *what;
        QByteArray length; // the main boot sector's, empty: as made
        bool resummed;
        bool backupGone;
        quint64 sectors;
    };
    const Case cases[] = {
        {"undamaged", {}, false, false, 16384},
        {"length 0", zero, false, false, 16384},
        {"length 0, checksum made good", zero, true, false, 16384},
        {"length past the medium", past, false, false, 16384},
        {"length past the medium, checksum made good", past, true, false, 16384},
        {"length 0, backup wiped", zero, false, true, 24576},
    };
    const QByteArray made = Bytes("exfat.fs");
    ASSERT_EQ(quint64(made.size()), 8 * MiB);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = made;
        if (!c.length.isEmpty())
            bytes.replace(72, 8, c.length);
        if (c.resummed)
            resum(bytes);
        if (c.backupGone)
            bytes.replace(12 * 512, 512, QByteArray(512, '\0'));
        // On a medium of 12 MiB, 4 MiB more than the volume.
        const QString path = Path("exfat-length.img");
        ASSERT_TRUE(DiskImageBuilder::MakeFile(path, 12 * MiB));
        ASSERT_TRUE(DiskImageBuilder::WriteAt(path, 0, bytes));
        const VOLUMEINFO disk = TestDisk(path, 12 * MiB);
        for (auto flavor : {PartitionWalkOptions::Flavor::Disk, PartitionWalkOptions::Flavor::Image})
            ExpectVolumes(WalkDisk(disk, flavor), disk,
                          {{"Untitled-ExFAT", "ExFAT", FC::ExFat, PV::None, 0, c.sectors, 0}});

        // The same volume in a partition at sector 2048 whose entry gives
        // its 16,384 sectors: neither a length of 0 nor one past the disk
        // moves its end.
        const QString disked = Path("exfat-length-mbr.img");
        ASSERT_TRUE(DiskImageBuilder::MakeFile(disked, 12 * MiB));
        ASSERT_TRUE(DiskImageBuilder::Run("sfdisk", {"-q", disked},
                                          "label: dos\nunit: sectors\nstart=2048, size=16384, type=7\n"));
        ASSERT_TRUE(DiskImageBuilder::WriteAt(disked, 2048 * 512, bytes));
        const VOLUMEINFO mbr = TestDisk(disked, 12 * MiB);
        ExpectVolumes(WalkDisk(mbr), mbr, {{"Drive 1", "ExFAT", FC::ExFat, PV::MbrChain, 2048, 16384, 3}});
    }
}

TEST_F(PartitionMapWalkTest, TheBootSectorDecidesAndThePartitionTypeOnlyBreaksATie)
{
    // One partition at sector 2048 of the given type, holding the given file
    // system (or nothing), made with sfdisk.
    struct Case
    {
        const char *type;
        const char *file; // nullptr: zeros
        quint64 sectors;
        const char *tag;
        FC fsClass;
        quint8 code;
    };
    const Case cases[] = {
        {"7", "fat32.fs", 81920, "FAT32", FC::Fat, 11},  // FAT32 typed as NTFS
        {"1b", "fat32.fs", 81920, "FAT32", FC::Fat, 11}, // hidden FAT32
        {"11", "fat16.fs", 32768, "FAT16", FC::Fat, 4},  // hidden FAT kinds
        {"14", "fat16.fs", 32768, "FAT16", FC::Fat, 4},
        {"16", "fat16.fs", 32768, "FAT16", FC::Fat, 4},
        {"1c", "fat16.fs", 32768, "FAT16", FC::Fat, 4},
        {"1e", "fat16.fs", 32768, "FAT16", FC::Fat, 4},
        {"ef", "fat16.fs", 32768, "FAT16", FC::Fat, 4},  // EFI system partition
        {"c", "fat16.fs", 32768, "FAT", FC::Fat, 0x0C},   // a FAT type keeps its code
        {"27", "ntfs.fs", 8192, "NTFS", FC::Ntfs, 0x27}, // recovery partition
        {"b", "ntfs.fs", 8192, "NTFS", FC::Ntfs, 0x0B},  // NTFS typed as FAT32
        {"83", "exfat.fs", 16384, "ExFAT", FC::ExFat, 3}, // exFAT typed as Linux
        // Where the first sector holds what names no file system (a boot
        // sector damaged past recognition), the type decides.
        {"b", "filled", 8192, "FAT32", FC::Fat, 0x0B}, // the code 0x0B reads as FAT32's 11
        {"7", "filled", 8192, "NTFS", FC::Ntfs, 0x07},
        {"83", "filled", 8192, nullptr, FC::Fat, 0},
        // Where the sectors hold nothing (a partition never formatted), no
        // file system is named, whatever the type.
        {"b", nullptr, 8192, "", FC::HfsPlusOrNone, 0},
        {"7", nullptr, 8192, "", FC::HfsPlusOrNone, 0},
        {"83", nullptr, 8192, nullptr, FC::Fat, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("type ") + c.type + " " + (c.file ? c.file : "zeros"));
        const QString image = Path("typed.img");
        const QByteArray script = QByteArray("label: dos\nunit: sectors\nstart=2048, size=") + QByteArray::number(c.sectors)
                                  + ", type=" + c.type + "\n";
        ASSERT_TRUE(DiskImageBuilder::MakeFile(image, (2048 + c.sectors + 2048) * 512));
        ASSERT_TRUE(DiskImageBuilder::Run("sfdisk", {"-q", image}, script));
        if (c.file && QByteArray(c.file) == "filled") {
            ASSERT_TRUE(DiskImageBuilder::WriteAt(image, 2048 * 512, QByteArray(512, '\x5A')));
        } else if (c.file) {
            ASSERT_TRUE(DiskImageBuilder::CopyInto(image, 2048 * 512, Path(c.file)));
        }
        const VOLUMEINFO disk = TestDisk(image, (2048 + c.sectors + 2048) * 512);
        if (!c.tag) {
            EXPECT_TRUE(WalkDisk(disk).isEmpty());
            continue;
        }
        ExpectVolumes(WalkDisk(disk), disk, {{"Drive 1", c.tag, c.fsClass, PV::MbrChain, 2048, c.sectors, c.code}});
    }
}

TEST_F(PartitionMapWalkTest, GptEntriesPastTheDisksEndAreCutOrLeftOut)
{
    // Three entries made with sgdisk on 24 MiB (never formatted); the disk
    // then holds 12 MiB: the first lies on it, the second runs past its end,
    // the third begins behind it.
    const QString image = Path("gptcut.img");
    ASSERT_TRUE(DiskImageBuilder::MakeFile(image, 24 * MiB));
    ASSERT_TRUE(DiskImageBuilder::Run("sgdisk", {"-o", "-n", "1:2048:+8M", "-t", "1:0700", "-c", "1:ONE",
                                                 "-n", "2:0:+8M", "-t", "2:0700", "-c", "2:TWO",
                                                 "-n", "3:0:+4M", "-t", "3:0700", "-c", "3:THREE", image}));
    ASSERT_TRUE(QFile::resize(image, 12 * MiB));
    const VOLUMEINFO disk = TestDisk(image, 12 * MiB);
    ExpectVolumes(WalkDisk(disk), disk,
                  {{"ONE", "", FC::HfsPlusOrNone, PV::Gpt, 2048, 16384, 0},
                   {"TWO", "", FC::HfsPlusOrNone, PV::Gpt, 18432, 24576 - 18432, 0}});
}

TEST_F(PartitionMapWalkTest, AnEntryShorterThanItsFileSystemRunsToTheFileSystemsEnd)
{
    // ntfs.fs (8192 sectors) in a partition whose entry says 1000 sectors.
    const quint64 fs = FileNumberAt(Path("ntfs.fs"), 40, 8) + 1;
    ASSERT_EQ(fs, 8192u);
    struct Case
    {
        const char *what;
        QByteArray script;
        quint64 count;
    };
    const Case cases[] = {
        {"free space behind the entry", "label: dos\nunit: sectors\nstart=2048, size=1000, type=7\n", fs},
        {"another partition 4096 sectors on",
         "label: dos\nunit: sectors\nstart=2048, size=1000, type=7\nstart=6144, size=2048, type=c\n", 4096},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString image = Path("shortentry.img");
        ASSERT_TRUE(DiskImageBuilder::MakeFile(image, (2048 + fs + 2048) * 512));
        ASSERT_TRUE(DiskImageBuilder::Run("sfdisk", {"-q", image}, c.script));
        ASSERT_TRUE(DiskImageBuilder::CopyInto(image, 2048 * 512, Path("ntfs.fs")));
        QList<quint64> shorter;
        const QList<VOLUMEINFO> records = WalkShorter(TestDisk(image, (2048 + fs + 2048) * 512), &shorter);
        ASSERT_GE(records.size(), 1);
        EXPECT_EQ(records[0].FsClass, FC::Ntfs);
        EXPECT_EQ(records[0].StartSector, 2048u);
        EXPECT_EQ(records[0].SectorCount, c.count);
        EXPECT_EQ(shorter, QList<quint64>{2048});
    }
    // Entries as long as their file systems have nothing to say.
    QList<quint64> shorter;
    EXPECT_EQ(WalkShorter(TestDisk(Path("mbr.img"), 286720 * 512), &shorter).size(), 4);
    EXPECT_TRUE(shorter.isEmpty());
}

TEST_F(PartitionMapWalkTest, OverlappingGptEntriesGiveOneVolumeEach)
{
    // A GUID table whose 128 entries all name the FAT16 partition, some
    // moved by a sector, and one entry of its own behind them (blank).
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
    // Both copies of the entries hold them (the backup's would otherwise be
    // taken: the primary's no longer match their checksum).
    const quint64 backupEntries = FileNumberAt(image, 24 * MiB - 512 + 72, 8);
    ASSERT_TRUE(DiskImageBuilder::WriteAt(image, 2 * 512, table));
    ASSERT_TRUE(DiskImageBuilder::WriteAt(image, backupEntries * 512, table));
    const VOLUMEINFO disk = TestDisk(image, 24 * MiB);
    ExpectVolumes(WalkDisk(disk), disk,
                  {{"CARD", "FAT16", FC::Fat, PV::Gpt, 2048, 32768, 4},
                   {"LAST", "", FC::HfsPlusOrNone, PV::Gpt, 40960, 2048, 0}});
}

TEST_F(PartitionMapWalkTest, AnEntryMovedIntoTheNextPartitionLeavesThatPartitionItsVolume)
{
    // FAT32 then NTFS, back to back; the first entry's start moved on by 8
    // sectors (or 1) runs it 8 sectors into the NTFS partition, which is
    // intact and keeps its volume. The first entry ends where it begins.
    const QString image = Path("movedstart.img");
    const quint64 ntfsStart = 2048 + 81920;
    const quint64 size = (ntfsStart + 8192 + 2048) * 512;
    ASSERT_NO_FATAL_FAILURE(MakeFatThenNtfs(image, size));
    for (const quint32 shift : {8u, 1u}) {
        SCOPED_TRACE(shift);
        QByteArray start(4, '\0');
        qToLittleEndian<quint32>(2048 + shift, start.data());
        ASSERT_TRUE(DiskImageBuilder::WriteAt(image, 446 + 8, start));
        const VOLUMEINFO disk = TestDisk(image, size);
        const QList<VOLUMEINFO> records = WalkDisk(disk);
        ASSERT_EQ(records.size(), 2);
        EXPECT_EQ(records[0].StartSector, 2048u + shift);
        EXPECT_EQ(records[0].SectorCount, ntfsStart - 2048 - shift);
        EXPECT_EQ(records[1].FsClass, FC::Ntfs);
        EXPECT_EQ(records[1].FsTag, QStringLiteral("NTFS"));
        EXPECT_EQ(records[1].StartSector, ntfsStart);
        EXPECT_EQ(records[1].SectorCount, 8192u);
    }
}

TEST_F(PartitionMapWalkTest, AnEntryWhoseTypeWasClearedIsReadWhereItsFileSystemReads)
{
    // FAT32 then NTFS; the NTFS entry's type cleared to 0 (an empty slot),
    // or rotted into an extended type, its start and length intact. A third
    // slot of the same type over zeros stays empty.
    for (const char type : {'\x00', '\x05', '\x0F'}) {
        SCOPED_TRACE(int(type));
        const QString image = Path("clearedtype.img");
        const quint64 ntfsStart = 2048 + 81920;
        const quint64 size = (ntfsStart + 8192 + 4096) * 512;
        ASSERT_NO_FATAL_FAILURE(MakeFatThenNtfs(image, size, "start=92160, size=2048, type=c\n"));
        ASSERT_TRUE(DiskImageBuilder::WriteAt(image, 446 + 16 + 4, QByteArray(1, type)));
        ASSERT_TRUE(DiskImageBuilder::WriteAt(image, 446 + 32 + 4, QByteArray(1, type)));
        const VOLUMEINFO disk = TestDisk(image, size);
        const QList<VOLUMEINFO> records = WalkDisk(disk);
        ASSERT_EQ(records.size(), 2);
        EXPECT_EQ(records[0].FsClass, FC::Fat);
        EXPECT_EQ(records[1].FsClass, FC::Ntfs);
        EXPECT_EQ(records[1].FsTag, QStringLiteral("NTFS"));
        EXPECT_EQ(records[1].StartSector, ntfsStart);
        EXPECT_EQ(records[1].SectorCount, 8192u);
    }
}

TEST_F(PartitionMapWalkTest, AnExtendedPartitionFilledByItsLastLogicalNtfsIsFollowed)
{
    // FAT32, then an extended partition whose one logical partition (NTFS)
    // ends where it ends, as fdisk and Windows fill it: the NTFS backup boot
    // sector is the extended partition's last sector too, yet its first
    // sector is its record, which leads to the NTFS volume.
    const QString image = Path("extended-ntfs.img");
    const quint64 size = (83968 + 8192 + 2048) * 512;
    ASSERT_TRUE(DiskImageBuilder::MakeFile(image, size));
    const QByteArray script = "label: dos\nunit: sectors\nstart=2048, size=81920, type=c\n"
                              "start=83968, size=10240, type=5\nstart=86016, size=8192, type=7\n";
    ASSERT_TRUE(DiskImageBuilder::Run("sfdisk", {"-q", image}, script));
    ASSERT_TRUE(DiskImageBuilder::CopyInto(image, 2048 * 512, Path("fat32.fs")));
    ASSERT_TRUE(DiskImageBuilder::CopyInto(image, 86016 * 512, Path("ntfs.fs")));
    const VOLUMEINFO disk = TestDisk(image, size);
    const QList<VOLUMEINFO> records = WalkDisk(disk);
    ExpectVolumes(records, disk,
                  {{"Drive 1", "FAT", FC::Fat, PV::MbrChain, 2048, 81920, 0x0C},
                   {"Drive 2", "NTFS", FC::Ntfs, PV::MbrChain, 86016, 8192, 0x07}});
}

TEST_F(PartitionMapWalkTest, UnreadableDevicesAndSectorSizesGiveNothing)
{
    EXPECT_TRUE(WalkDisk(TestDisk(Path("no-such.img"), 8 * MiB)).isEmpty());
    EXPECT_TRUE(WalkDisk(TestDisk(Path("mbr.img"), 286720 * 512, 0)).isEmpty());
    EXPECT_TRUE(WalkDisk(TestDisk(Path("mbr.img"), 286720 * 512, 1u << 20)).isEmpty());
}

// An MBR disk whose sector 0 cannot be read keeps no copy of its table: its
// volumes are found where partitioning tools begin partitions (1 MiB in, or
// sector 63), each next one from the first 1 MiB boundary behind the one
// before, by a boot sector or its backup that reads and fits the disk, or
// that runs past its end (a copy that stopped short: the volume is taken as
// far as it goes). A disk whose sector 0 reads but holds neither a table nor
// a file system (a wiped map) is searched the same way. Before, only the
// disk's raw scan ran, and files lost their names.
TEST_F(PartitionMapWalkTest, AnMbrDiskWhoseSectorZeroCannotBeReadListsTheVolumesAtTheUsualStarts)
{
    const QString fat32 = Path("fat32.fs");
    const QString ntfs = Path("ntfs.fs");
    const quint64 fatCount = FileNumberAt(fat32, 32, 4);
    const quint64 ntfsCount = FileNumberAt(ntfs, 40, 8) + 1;
    const ExpectedVolume fatAt2048{"Drive 1", "FAT32", FC::Fat, PV::None, 2048, fatCount, 11};
    const ExpectedVolume ntfsAt83968{"Drive 2", "NTFS", FC::Ntfs, PV::None, 83968, ntfsCount, 0};

    // FAT32 then NTFS, made by sfdisk at 1 MiB and the next 1 MiB boundary;
    // the NTFS partition stops 8 MiB before the disk's end.
    const QString fatThenNtfs = Path("unreadable-mbr-fat-ntfs.img");
    const quint64 fatThenNtfsBytes = 100 * MiB;
    MakeFatThenNtfs(fatThenNtfs, fatThenNtfsBytes);
    // The same, the NTFS partition running to the disk's end (its backup
    // boot sector the disk's last sector).
    const QString ntfsToEnd = Path("unreadable-mbr-ntfs-to-end.img");
    const quint64 ntfsToEndBytes = (83968 + 8192) * 512;
    MakeFatThenNtfs(ntfsToEnd, ntfsToEndBytes);
    // exFAT alone at 1 MiB.
    const QString exfat = Path("unreadable-mbr-exfat.img");
    ASSERT_TRUE(DiskImageBuilder::MakeFile(exfat, 24 * MiB));
    ASSERT_TRUE(DiskImageBuilder::Run("sfdisk", {"-q", exfat}, "label: dos\nunit: sectors\nstart=2048, type=7\n"));
    ASSERT_TRUE(DiskImageBuilder::CopyInto(exfat, 2048 * 512, Path("exfat.fs")));
    // FAT32 at sector 63, as older tools placed it.
    const QString old = Path("unreadable-mbr-fat-at-63.img");
    ASSERT_TRUE(DiskImageBuilder::MakeFile(old, 48 * MiB));
    ASSERT_TRUE(DiskImageBuilder::Run("sfdisk", {"-q", old}, "label: dos\nunit: sectors\nstart=63, size=81920, type=c\n"));
    ASSERT_TRUE(DiskImageBuilder::CopyInto(old, 63 * 512, fat32));
    // FAT32 at 1 MiB whose volume claims more sectors than the disk holds.
    const QString cut = Path("unreadable-mbr-fat-cut.img");
    ASSERT_TRUE(DiskImageBuilder::MakeFile(cut, 30 * MiB));
    ASSERT_TRUE(DiskImageBuilder::Run("sfdisk", {"-q", cut}, "label: dos\nunit: sectors\nstart=2048, type=c\n"));
    QByteArray fatBytes = Bytes("fat32.fs");
    ASSERT_TRUE(DiskImageBuilder::WriteAt(cut, 2048 * 512, fatBytes.left(qsizetype(28 * MiB))));

    struct Bad
    {
        quint64 Sector;
        quint64 Count;
    };
    struct Case
    {
        const char *What;
        QString Image;
        quint64 Bytes;
        QList<Bad> Unreadable;
        QList<ExpectedVolume> Volumes;
    };
    const Case cases[] = {
        {"FAT32 then NTFS, sector 0 unreadable", fatThenNtfs, fatThenNtfsBytes, {{0, 1}}, {fatAt2048, ntfsAt83968}},
        {"FAT32 then NTFS, sectors 0 and 1 unreadable", fatThenNtfs, fatThenNtfsBytes, {{0, 2}},
         {fatAt2048, ntfsAt83968}},
        {"FAT32 then NTFS, the FAT32 boot sector unreadable too", fatThenNtfs, fatThenNtfsBytes, {{0, 1}, {2048, 1}},
         {fatAt2048, ntfsAt83968}},
        {"FAT32, then NTFS to the disk's end", ntfsToEnd, ntfsToEndBytes, {{0, 2}},
         {fatAt2048, {"NTVOL", "NTFS", FC::Ntfs, PV::None, 83968, 8192, 0}}},
        {"exFAT", exfat, 24 * MiB, {{0, 1}}, {{"Drive 1", "ExFAT", FC::ExFat, PV::None, 2048, 16384, 3}}},
        {"exFAT, its boot sector unreadable too", exfat, 24 * MiB, {{0, 1}, {2048, 1}},
         {{"Drive 1", "ExFAT", FC::ExFat, PV::None, 2048, 16384, 3}}},
        {"FAT32 at sector 63", old, 48 * MiB, {{0, 2}}, {{"Drive 1", "FAT32", FC::Fat, PV::None, 63, fatCount, 11}}},
        {"a volume larger than the disk", cut, 30 * MiB, {{0, 1}},
         {{"Drive 1", "FAT32", FC::Fat, PV::None, 2048, 30 * MiB / 512 - 2048, 11}}},
        {"sector 0 readable, zeroed", fatThenNtfs, fatThenNtfsBytes, {}, {fatAt2048, ntfsAt83968}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        QFile file(c.Image);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        ASSERT_EQ(quint64(bytes.size()), c.Bytes);
        bytes.replace(0, 512, QByteArray(512, '\0'));
        auto fake = std::make_shared<FakeSectorSource>();
        const QString path = QStringLiteral("/fake/unreadable-mbr");
        fake->SetImage(path, bytes);
        for (const Bad &bad : c.Unreadable)
            fake->AddUnreadable(path, bad.Sector * 512, bad.Count * 512);
        ScopedSectorSource scope(fake);
        const VOLUMEINFO disk = TestDisk(path, c.Bytes);
        for (auto flavor : {PartitionWalkOptions::Flavor::Disk, PartitionWalkOptions::Flavor::Image}) {
            const QList<VOLUMEINFO> records = WalkDisk(disk, flavor);
            if (flavor == PartitionWalkOptions::Flavor::Disk) {
                ExpectVolumes(records, disk, c.Volumes);
            } else {
                ASSERT_EQ(records.size(), c.Volumes.size());
            }
            for (const VOLUMEINFO &r : records)
                if (r.FsClass == FC::Ntfs) {
                    const quint64 perCluster = FileNumberAt(ntfs, 13, 1);
                    EXPECT_EQ(r.NtfsSectorsPerCluster, perCluster);
                    EXPECT_EQ(r.NtfsMftSector, FileNumberAt(ntfs, 48, 8) * perCluster);
                }
        }
    }
    // A medium dead from its first read lists nothing, and is asked a few
    // reads in all: its first failed reads judge it lost, and neither the
    // sizes a map may count in nor the search at the usual starts ask it
    // again (7 reads; every read a dead card reader fails may wait seconds).
    auto dead = std::make_shared<FakeSectorSource>();
    const QString deadPath = QStringLiteral("/fake/dead-disk");
    dead->SetImage(deadPath, Bytes("fat32.fs"));
    dead->DieAfterReads(deadPath, 0);
    ScopedSectorSource scope(dead);
    EXPECT_TRUE(WalkDisk(TestDisk(deadPath, 40 * MiB)).isEmpty());
    EXPECT_LE(dead->ReadsSinceDeath(deadPath), 12);
}

} // namespace
