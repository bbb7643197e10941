// Volumes whose own sectors are larger than the disk's: a copy of a partition
// of a disk with 4096-byte logical sectors, opened as a file or through a loop
// device of 512-byte sectors, and a plain copy of such a whole disk with its
// GUID table (the header at byte 4096). Each volume is as long as its boot
// sector says, counted in the sectors it is read in, wherever it lies; read
// with 4096-byte sectors (a loop device of that size) the same volumes count
// those. A plain copy of such a disk with an MBR, whose slots and extended
// boot records count 4096-byte sectors, is read in those where its slots
// fit file systems better in them, also where the copy stops short of the
// disk's end; a disk of 512-byte sectors never is. Where such a copy's GUID
// table header fails, its backup in the copy's last 4 KiB is read.

#include "device/PartitionMapWalk.h"

#include "DiskImageBuilder.h"
#include "WalkTestSupport.h"
#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeSectorSource.h"
#include "tests/support/Fixtures.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr quint64 kLargeMiB = 1024 * 1024;

// File systems made with 4096-byte sectors by their own tools, and a disk of
// 4096-byte sectors partitioned by fdisk with two of them in it.
class LargerSectorWalk : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_missing = DiskImageBuilder::MissingTool({"mkfs.vfat", "mkntfs", "fdisk", "sfdisk"});
        if (!s_missing.isEmpty())
            return;
        s_dir = std::make_unique<QTemporaryDir>();
        s_ok = MakeVolumes() && MakeGptDisk() && MakeMbrDisk();
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override
    {
        if (!s_missing.isEmpty())
            GTEST_SKIP() << "tool not installed: " << s_missing.toStdString();
        ASSERT_TRUE(s_ok) << "building the test images failed";
    }

    static QString Path(const char *name) { return s_dir->filePath(QString::fromLatin1(name)); }
    static QByteArray Bytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A copy of `source` with `patch` written at `offset` of it.
    static QString Patched(const QString &source, const char *name, qint64 offset, const QByteArray &patch)
    {
        QByteArray bytes = Bytes(source);
        bytes.replace(offset < 0 ? bytes.size() + offset : offset, patch.size(), patch);
        const QString path = Path(name);
        return DiskImageBuilder::MakeFile(path, quint64(bytes.size())) && DiskImageBuilder::WriteAt(path, 0, bytes)
                   ? path
                   : QString();
    }

    static bool MakeVolumes()
    {
        return DiskImageBuilder::MakeFile(Path("fat32.fs"), 40 * kLargeMiB)
               && DiskImageBuilder::Run("mkfs.vfat",
                                        {"-F", "32", "-S", "4096", "-s", "1", "-n", "FAT32K4", Path("fat32.fs")})
               && DiskImageBuilder::MakeFile(Path("fat16.fs"), 20 * kLargeMiB)
               && DiskImageBuilder::Run("mkfs.vfat",
                                        {"-F", "16", "-S", "4096", "-s", "1", "-n", "FAT16K4", Path("fat16.fs")})
               && DiskImageBuilder::MakeFile(Path("ntfs.fs"), 8 * kLargeMiB)
               && DiskImageBuilder::Run("mkntfs",
                                        {"-F", "-Q", "-q", "-s", "4096", "-c", "4096", "-L", "NTFS4K", Path("ntfs.fs")});
    }

    // 40 MiB of 4096-byte sectors: a protective MBR, the GUID table's header
    // in sector 1 (byte 4096), FAT16 at sector 256 (20 MiB) named "PHOTOS",
    // NTFS at 5376 (8 MiB) named "ARCHIVE", both of the basic-data type.
    static bool MakeGptDisk()
    {
        const QString image = Path("gpt4k.img");
        const QByteArray basicData = "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n";
        const QByteArray script = "g\nn\n1\n256\n+20M\nn\n2\n\n+8M\nt\n1\n" + basicData + "t\n2\n" + basicData
                                  + "x\nn\n1\nPHOTOS\nn\n2\nARCHIVE\nr\nw\n";
        return DiskImageBuilder::MakeFile(image, 40 * kLargeMiB)
               && DiskImageBuilder::Run("fdisk", {"-b", "4096", image}, script)
               && DiskImageBuilder::CopyInto(image, 256 * 4096, Path("fat16.fs"))
               && DiskImageBuilder::CopyInto(image, 5376 * 4096, Path("ntfs.fs"));
    }

    // 80 MiB of 4096-byte sectors with an MBR, as fdisk writes it for such a
    // disk: FAT16 at sector 256 (20 MiB, a primary partition), then an
    // extended partition from 5376 whose records hold NTFS at 5632 (8 MiB)
    // and FAT32 at 7936 (40 MiB).
    static bool MakeMbrDisk()
    {
        const QString image = Path("mbr4k.img");
        const QByteArray script = "o\nn\np\n1\n256\n+20M\nt\n6\nn\ne\n2\n5376\n\n"
                                  "n\n5632\n+8M\nt\n5\n7\nn\n7936\n+40M\nt\n6\nc\nw\n";
        return DiskImageBuilder::MakeFile(image, 80 * kLargeMiB)
               && DiskImageBuilder::Run("fdisk", {"-b", "4096", image}, script)
               && DiskImageBuilder::CopyInto(image, 256 * 4096, Path("fat16.fs"))
               && DiskImageBuilder::CopyInto(image, 5632 * 4096, Path("ntfs.fs"))
               && DiskImageBuilder::CopyInto(image, 7936 * 4096, Path("fat32.fs"));
    }

    static inline QString s_missing;
    static inline bool s_ok = false;
    static inline std::unique_ptr<QTemporaryDir> s_dir;
};

using FC = FsClassCode;
using PV = PartitionSchemeCode;

// One bare volume of the suite and the volume record expected of it, read in
// sectors of `sectorSize` bytes.
struct BareVolume
{
    QString path;
    quint64 bytes;
    const char *name;
    const char *tag;
    FC fileSystem;
    quint8 typeCode;
};

QList<BareVolume> BareVolumes(const QString &fat32, const QString &fat16, const QString &ntfs)
{
    return {
        {fat32, 40 * kLargeMiB, "FAT32K4", "FAT32", FC::Fat, 11},
        {fat16, 20 * kLargeMiB, "FAT16K4", "FAT16", FC::Fat, 4},
        {ntfs, 8 * kLargeMiB, "NTFS4K", "NTFS", FC::Ntfs, 0},
    };
}

// Walks the bare volume in sectors of `sectorSize` and checks its one record:
// every sector of the file system, the NTFS geometry counted in those sectors
// (as the boot sector of `intact`, the volume before any damage, gives it).
void ExpectWholeBareVolume(const BareVolume &v, quint32 sectorSize, PartitionWalkOptions::Flavor flavor,
                           const QString &intact = {})
{
    SCOPED_TRACE(QStringLiteral("%1 in %2-byte sectors").arg(v.name).arg(sectorSize).toStdString());
    const VOLUMEINFO disk = TestDisk(v.path, v.bytes, sectorSize);
    const QString boot = intact.isEmpty() ? v.path : intact;
    // NTFS counts the volume without the backup boot sector behind it.
    const quint64 fsBytes = v.fileSystem == FC::Ntfs ? (FileNumberAt(boot, 40, 8) + 1) * 4096 : v.bytes;
    const QList<VOLUMEINFO> records = WalkDisk(disk, flavor);
    ExpectVolumes(records, disk, {{v.name, v.tag, v.fileSystem, PV::None, 0, fsBytes / sectorSize, v.typeCode}});
    if (v.fileSystem == FC::Ntfs && !records.isEmpty()) {
        EXPECT_EQ(records[0].NtfsSectorsPerCluster, 4096 / sectorSize);
        EXPECT_EQ(records[0].NtfsMftSector, FileNumberAt(boot, 48, 8) * 4096 / sectorSize);
    }
}

} // namespace

// The repro of the fault: in 512-byte sectors the volume was cut to the
// eighth its boot sector counts in its own 4096-byte sectors.
TEST_F(LargerSectorWalk, ABareVolumeIsSizedByItsBootSectorsOwnSectorSize)
{
    for (const BareVolume &v : BareVolumes(Path("fat32.fs"), Path("fat16.fs"), Path("ntfs.fs")))
        for (quint32 sectorSize : {512u, 1024u, 4096u})
            for (auto flavor : {PartitionWalkOptions::Flavor::Disk, PartitionWalkOptions::Flavor::Image})
                ExpectWholeBareVolume(v, sectorSize, flavor);
}

// An exFAT volume of 4096-byte sectors (made by mkfs.exfat on a loop device
// of that size with the fixtures) states its sector size as a power of two.
TEST_F(LargerSectorWalk, ABareExFatVolumeIsSizedByItsOwnSectorSize)
{
    const QString path = fixturePath(QStringLiteral("exfat_4k.img"));
    if (!QFileInfo::exists(path))
        GTEST_SKIP() << "exFAT images with files were not made: "
                     << fixtureBytes(QStringLiteral("exfat_files.skip")).trimmed().toStdString();
    const quint64 bytes = quint64(QFileInfo(path).size());
    for (quint32 sectorSize : {512u, 4096u}) {
        SCOPED_TRACE(sectorSize);
        const VOLUMEINFO disk = TestDisk(path, bytes, sectorSize);
        ExpectVolumes(WalkDisk(disk), disk,
                      {{"Untitled-ExFAT", "ExFAT", FC::ExFat, PV::None, 0, FileNumberAt(path, 72, 8) * 4096 / sectorSize,
                        0}});
        // Its first sector gone: the backup boot region, twelve of its own sectors in.
        const QString noBoot = Patched(path, "exfat-no-boot.fs", 0, QByteArray(512, '\0'));
        ASSERT_FALSE(noBoot.isEmpty());
        const VOLUMEINFO damaged = TestDisk(noBoot, bytes, sectorSize);
        const QList<VOLUMEINFO> records = WalkDisk(damaged, PartitionWalkOptions::Flavor::Image);
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].FsClass, FC::ExFat);
        EXPECT_EQ(records[0].SectorCount, bytes / sectorSize);
    }
}

// A boot sector that is gone: the backups lie where the volume's own sectors
// put them (FAT32 six of them in, NTFS in the volume's last 4096 bytes), and
// state that size themselves.
TEST_F(LargerSectorWalk, ABareVolumesBackupIsFoundInItsOwnSectors)
{
    const QByteArray zeros(512, '\0');
    const QString fat32 = Patched(Path("fat32.fs"), "fat32-no-boot.fs", 0, zeros);
    const QString ntfs = Patched(Path("ntfs.fs"), "ntfs-no-boot.fs", 0, zeros);
    ASSERT_FALSE(fat32.isEmpty() || ntfs.isEmpty());
    const QList<BareVolume> damaged = BareVolumes(fat32, Path("fat16.fs"), ntfs);
    for (quint32 sectorSize : {512u, 4096u}) {
        ExpectWholeBareVolume(damaged[0], sectorSize, PartitionWalkOptions::Flavor::Image, Path("fat32.fs"));
        ExpectWholeBareVolume(damaged[2], sectorSize, PartitionWalkOptions::Flavor::Disk, Path("ntfs.fs"));
    }
}

// A plain copy of a whole disk of 4096-byte sectors, read in 512-byte ones
// (a file, a loop device of 512-byte sectors): its GUID table's header sits
// at byte 4096, its entries count 4096-byte sectors. Every partition is
// listed with its name, at its place in 512-byte sectors, its volume whole.
// Read in 4096-byte sectors (a loop device of that size) the same table gives
// the same places in those sectors.
TEST_F(LargerSectorWalk, AGptDiskCopyOf4096ByteSectorsIsReadWithItsPartitions)
{
    const QString image = Path("gpt4k.img");
    for (quint32 sectorSize : {512u, 4096u}) {
        const quint64 per = 4096 / sectorSize;
        const quint64 ntfsCount = (FileNumberAt(Path("ntfs.fs"), 40, 8) + 1) * per;
        for (auto flavor : {PartitionWalkOptions::Flavor::Disk, PartitionWalkOptions::Flavor::Image}) {
            SCOPED_TRACE(QStringLiteral("%1-byte sectors, flavor %2").arg(sectorSize).arg(int(flavor)).toStdString());
            const VOLUMEINFO disk = TestDisk(image, 40 * kLargeMiB, sectorSize);
            const QList<VOLUMEINFO> records = WalkDisk(disk, flavor);
            ExpectVolumes(records, disk,
                          {{"PHOTOS", "FAT16", FC::Fat, PV::Gpt, 256 * per, 5120 * per, 4},
                           {"ARCHIVE", "NTFS", FC::Ntfs, PV::Gpt, 5376 * per, 2048 * per, 0}});
            // The NTFS file system is one sector shorter than its entry.
            ASSERT_EQ(records.size(), 2);
            EXPECT_LE(ntfsCount, records[1].SectorCount);
        }
    }
}

// The copy of a disk of 4096-byte sectors with an MBR: read in 512-byte
// sectors its slots and extended boot records count the disk's own sectors,
// where they lead to no file system. Read so, the walk listed one volume whose
// file system could not be read, and the partitions behind the extended one
// not at all.
// Every partition is listed at its place, its volume whole, as the same disk
// read in 4096-byte sectors lists them.
TEST_F(LargerSectorWalk, AnMbrDiskCopyOf4096ByteSectorsIsReadWithItsPartitions)
{
    const QString image = Path("mbr4k.img");
    for (quint32 sectorSize : {512u, 4096u}) {
        const quint64 per = 4096 / sectorSize;
        for (auto flavor : {PartitionWalkOptions::Flavor::Disk, PartitionWalkOptions::Flavor::Image}) {
            SCOPED_TRACE(QStringLiteral("%1-byte sectors, flavor %2").arg(sectorSize).arg(int(flavor)).toStdString());
            const VOLUMEINFO disk = TestDisk(image, 80 * kLargeMiB, sectorSize);
            const QList<VOLUMEINFO> records = WalkDisk(disk, flavor);
            ExpectVolumes(records, disk,
                          {{"Drive 1", "FAT", FC::Fat, PV::MbrChain, 256 * per, 5120 * per, 6},
                           {"Drive 2", "NTFS", FC::Ntfs, PV::MbrChain, 5632 * per, 2048 * per, 7},
                           {"Drive 3", "FAT", FC::Fat, PV::MbrChain, 7936 * per, 10240 * per, 0x0C}});
            ASSERT_EQ(records.size(), 3);
            // The NTFS geometry in the sectors read, from the volume's start.
            EXPECT_EQ(records[1].NtfsSectorsPerCluster, per);
            EXPECT_EQ(records[1].NtfsMftSector, FileNumberAt(Path("ntfs.fs"), 48, 8) * per);
        }
    }
}

// The repro of the fault: one exFAT volume made on a device of 4096-byte
// sectors, in a primary partition of such a disk's MBR.
TEST_F(LargerSectorWalk, AnExFatVolumeInAnMbrOf4096ByteSectorsIsRead)
{
    const QString volume = fixturePath(QStringLiteral("exfat_4k.img"));
    if (!QFileInfo::exists(volume))
        GTEST_SKIP() << "exFAT images with files were not made: "
                     << fixtureBytes(QStringLiteral("exfat_files.skip")).trimmed().toStdString();
    const quint64 volumeSectors = quint64(QFileInfo(volume).size()) / 4096;
    const quint64 diskBytes = (256 + volumeSectors + 256) * 4096;
    const QString image = Path("mbr4k-exfat.img");
    const QByteArray script = "o\nn\np\n1\n256\n" + QByteArray::number(255 + volumeSectors) + "\nt\n7\nw\n";
    ASSERT_TRUE(DiskImageBuilder::MakeFile(image, diskBytes)
                && DiskImageBuilder::Run("fdisk", {"-b", "4096", image}, script)
                && DiskImageBuilder::CopyInto(image, 256 * 4096, volume));
    for (quint32 sectorSize : {512u, 4096u}) {
        SCOPED_TRACE(sectorSize);
        const quint64 per = 4096 / sectorSize;
        const VOLUMEINFO disk = TestDisk(image, diskBytes, sectorSize);
        ExpectVolumes(WalkDisk(disk), disk,
                      {{"Drive 1", "ExFAT", FC::ExFat, PV::MbrChain, 256 * per, volumeSectors * per, 3}});
    }
}

// A disk of 512-byte sectors whose first slot, counted in 4096-byte sectors,
// would lead to the boot sector of its second partition (a copy of a volume
// of 4096-byte sectors, which states that size): its slots count its own
// sectors, whether the first partition's boot sector reads or is gone.
TEST_F(LargerSectorWalk, ADiskOf512ByteSectorsKeepsItsMbrWhereSlotsWouldAlsoLeadFurther)
{
    const QString small = Path("small.fs");
    ASSERT_TRUE(DiskImageBuilder::MakeFile(small, 1792 * 512)
                && DiskImageBuilder::Run("mkfs.vfat", {"-S", "512", "-n", "SMALL", small}));
    const QString image = Path("mbr512.img");
    const quint64 diskBytes = 24 * kLargeMiB;
    const QByteArray script = "label: dos\nstart=256, size=1792, type=6\nstart=2048, size=40960, type=6\n";
    ASSERT_TRUE(DiskImageBuilder::MakeFile(image, diskBytes) && DiskImageBuilder::Run("sfdisk", {image}, script)
                && DiskImageBuilder::CopyInto(image, 256 * 512, small)
                && DiskImageBuilder::CopyInto(image, 2048 * 512, Path("fat16.fs")));
    const QString noFirstBoot = Patched(image, "mbr512-no-boot.img", 256 * 512, QByteArray(512, '\0'));
    ASSERT_FALSE(noFirstBoot.isEmpty());
    for (const QString &path : {image, noFirstBoot}) {
        SCOPED_TRACE(path.toStdString());
        const QList<VOLUMEINFO> records = WalkDisk(TestDisk(path, diskBytes, 512));
        ASSERT_EQ(records.size(), 2);
        EXPECT_EQ(records[0].StartSector, 256u);
        EXPECT_EQ(records[0].SectorCount, 1792u);
        EXPECT_EQ(records[0].FsClass, FC::Fat);
        EXPECT_EQ(records[1].StartSector, 2048u);
        EXPECT_EQ(records[1].SectorCount, 40960u);
        EXPECT_EQ(records[1].FsClass, FC::Fat);
    }
}

// The copy of the disk of 4096-byte sectors with its GUID table, served with
// its primary header (the copy's bytes 4096-8191) unreadable or gone, with or
// without its protective MBR: the backup header in the copy's last 4 KiB,
// whose signature, checksum, own sector number and usable sectors hold,
// places the backup entries, and every partition is listed by its name as
// from the primary. Read in 512-byte sectors the walk found no table there
// and the copy was scanned raw. A backup header that fails its checksum, or
// a copy that stops before it, leaves no table to take.
TEST_F(LargerSectorWalk, AGptDiskCopyOf4096ByteSectorsIsReadFromItsBackupHeader)
{
    const QByteArray bytes = Bytes(Path("gpt4k.img"));
    ASSERT_EQ(quint64(bytes.size()), 40 * kLargeMiB);
    const qsizetype backupHeader = bytes.size() - 4096;
    ASSERT_EQ(bytes.mid(backupHeader, 8), QByteArray("EFI PART"));
    struct Case
    {
        const char *What;
        qsizetype BadAt; // -1: every byte reads
        qsizetype BadBytes;
        qsizetype PatchAt; // -1: no patch
        QByteArray Patch;
        qsizetype Bytes; // the copy's length
        bool Listed;
    };
    const QByteArray noHeader(512, '\0');
    const qsizetype whole = bytes.size();
    const Case cases[] = {
        {"the primary header unreadable", 4096, 4096, -1, {}, whole, true},
        {"the primary header gone", -1, 0, 4096, noHeader, whole, true},
        {"the protective MBR unreadable", 0, 512, -1, {}, whole, true},
        {"the protective MBR and the primary header unreadable", 0, 8192, -1, {}, whole, true},
        {"the protective MBR unreadable, the primary header gone", 0, 512, 4096, noHeader, whole, true},
        {"the primary header unreadable, the backup header fails its checksum", 4096, 4096, backupHeader + 16,
         QByteArray(4, '\x7f'), whole, false},
        {"the primary header unreadable, the copy short of its last 4 KiB", 4096, 4096, -1, {}, whole - 4096, false},
    };
    for (const Case &c : cases) {
        QByteArray served = bytes.left(c.Bytes);
        if (c.PatchAt >= 0)
            served.replace(c.PatchAt, c.Patch.size(), c.Patch);
        auto fake = std::make_shared<FakeSectorSource>();
        const QString path = QStringLiteral("/fake/gpt4k-copy");
        fake->SetImage(path, served);
        if (c.BadAt >= 0)
            fake->AddUnreadable(path, quint64(c.BadAt), quint64(c.BadBytes));
        ScopedSectorSource scope(fake);
        for (quint32 sectorSize : {512u, 4096u}) {
            SCOPED_TRACE(QStringLiteral("%1, %2-byte sectors").arg(c.What).arg(sectorSize).toStdString());
            const quint64 per = 4096 / sectorSize;
            const VOLUMEINFO disk = TestDisk(path, quint64(c.Bytes), sectorSize);
            const QList<VOLUMEINFO> records = WalkDisk(disk);
            if (!c.Listed) {
                for (const VOLUMEINFO &r : records)
                    EXPECT_NE(r.PartitionScheme, PV::Gpt);
                continue;
            }
            ExpectVolumes(records, disk,
                          {{"PHOTOS", "FAT16", FC::Fat, PV::Gpt, 256 * per, 5120 * per, 4},
                           {"ARCHIVE", "NTFS", FC::Ntfs, PV::Gpt, 5376 * per, 2048 * per, 0}});
        }
    }
}

namespace {

// A walk that notes the first sector of every volume said to have a map
// entry shorter than its file system.
QList<VOLUMEINFO> WalkNotingShorterEntries(const VOLUMEINFO &disk, QList<quint64> *shorter)
{
    PartitionWalkOptions options;
    options.EntryShorterThanFileSystem = [shorter](const VOLUMEINFO &v) { shorter->append(v.StartSector); };
    WalkCounters counters;
    counters.NextDeviceNumber = 2;
    return PartitionMapWalk::Walk(disk, options, counters);
}

// Whether sleuthkit reads a file system in `image` at `offsetBytes`, in
// sectors of `sectorSize` bytes.
bool SleuthkitReadsAt(const QString &image, quint64 offsetBytes, quint32 sectorSize)
{
    return DiskImageBuilder::Run("fls", {"-b", QString::number(sectorSize), "-o",
                                         QString::number(offsetBytes / sectorSize), image});
}

} // namespace

// Copies of a disk with one partition that runs to the disk's end (the usual
// layout), as a copy of a failing drive often is: whole, without its last
// 4 KiB, and stopped half-way into the volume. Where the disk's MBR counts
// 4096-byte sectors, its slot leads to a boot sector stating that size,
// whether or not the copy holds the file system to its end: the copy read in
// 512-byte sectors took its slot in those, put the volume at 128 KiB and
// lost every name. On every disk the volume runs to the copy's end, where
// sleuthkit reads its file system too, and the entry cut there by the copy
// is not said to be shorter than its file system (it was, for NTFS, whose
// length counts its backup boot sector in the volume's last sector).
TEST_F(LargerSectorWalk, AShortCopyKeepsThePlaceOfItsLastPartition)
{
    const QString fls = DiskImageBuilder::MissingTool({"fls"});
    if (!fls.isEmpty())
        GTEST_SKIP() << "tool not installed: " << fls.toStdString();
    const QString ntfs512 = Path("ntfs512.fs");
    ASSERT_TRUE(DiskImageBuilder::MakeFile(ntfs512, 8 * kLargeMiB)
                && DiskImageBuilder::Run("mkntfs", {"-F", "-Q", "-q", "-s", "512", "-c", "4096", ntfs512}));
    struct Case
    {
        const char *What;
        QString Volume;
        quint32 DiskSector; // the sectors the map counts
        bool Gpt;
        QByteArray SlotType; // the MBR slot's type, for fdisk
        const char *Name;
        const char *Tag;
        FC FileSystem;
        quint8 TypeCode;
    };
    const QString exfat4k = fixturePath(QStringLiteral("exfat_4k.img"));
    QList<Case> cases = {
        {"FAT16 in an MBR of 4096-byte sectors", Path("fat16.fs"), 4096, false, "6", "Drive 1", "FAT", FC::Fat, 6},
        {"NTFS in an MBR of 4096-byte sectors", Path("ntfs.fs"), 4096, false, "7", "Drive 1", "NTFS", FC::Ntfs, 7},
        {"NTFS in an MBR of 512-byte sectors", ntfs512, 512, false, "7", "Drive 1", "NTFS", FC::Ntfs, 7},
        {"NTFS in a GUID table of 4096-byte sectors", Path("ntfs.fs"), 4096, true, {}, "SHORT", "NTFS", FC::Ntfs, 0},
    };
    const bool withExFat = QFileInfo::exists(exfat4k);
    if (withExFat)
        cases.append({"exFAT in an MBR of 4096-byte sectors", exfat4k, 4096, false, "7", "Drive 1", "ExFAT", FC::ExFat,
                      3});
    for (const Case &c : cases) {
        const quint64 start = kLargeMiB; // the partition's first byte
        const quint64 volumeBytes = quint64(QFileInfo(c.Volume).size());
        // A GUID table keeps its backup behind the partition.
        const quint64 diskBytes = start + volumeBytes + (c.Gpt ? kLargeMiB * 3 : 0);
        const QString image = Path("short-source.img");
        const QByteArray first = QByteArray::number(start / c.DiskSector);
        const QByteArray script =
            c.Gpt ? "g\nn\n1\n" + first + "\n+" + QByteArray::number(volumeBytes / kLargeMiB)
                        + "M\nt\n11\nx\nn\nSHORT\nr\nw\n"
                  : "o\nn\np\n1\n" + first + "\n\nt\n" + c.SlotType + "\nw\n";
        ASSERT_TRUE(DiskImageBuilder::MakeFile(image, diskBytes)
                    && DiskImageBuilder::Run("fdisk", {"-b", QString::number(c.DiskSector), image}, script)
                    && DiskImageBuilder::CopyInto(image, start, c.Volume))
            << c.What;
        for (const quint64 copyBytes : {diskBytes, diskBytes - 4096, start + volumeBytes / 2}) {
            const QString copy = Path("short.img");
            ASSERT_TRUE(DiskImageBuilder::MakeFile(copy, 0) && DiskImageBuilder::CopyInto(copy, 0, image)
                        && QFile::resize(copy, qint64(copyBytes)));
            const quint64 volumeEnd = qMin(copyBytes, start + volumeBytes);
            // A disk of 4096-byte sectors is also read as a loop device of that size.
            const QList<quint32> readings = c.DiskSector == 512 ? QList<quint32>{512} : QList<quint32>{512, 4096};
            for (const quint32 sectorSize : readings) {
                SCOPED_TRACE(QStringLiteral("%1, a copy of %2 bytes read in %3-byte sectors")
                                 .arg(c.What)
                                 .arg(copyBytes)
                                 .arg(sectorSize)
                                 .toStdString());
                const VOLUMEINFO disk = TestDisk(copy, copyBytes, sectorSize);
                QList<quint64> shorter;
                const QList<VOLUMEINFO> records = WalkNotingShorterEntries(disk, &shorter);
                ExpectVolumes(records, disk,
                              {{c.Name, c.Tag, c.FileSystem, c.Gpt ? PV::Gpt : PV::MbrChain, start / sectorSize,
                                (volumeEnd - start) / sectorSize, c.TypeCode}});
                EXPECT_TRUE(shorter.isEmpty());
                if (!records.isEmpty()) {
                    EXPECT_TRUE(SleuthkitReadsAt(copy, records[0].StartSector * sectorSize, c.DiskSector));
                }
            }
        }
    }
    if (!withExFat)
        GTEST_SKIP() << "exFAT images with files were not made: "
                     << fixtureBytes(QStringLiteral("exfat_files.skip")).trimmed().toStdString();
}

// A copy of a disk of 4096-byte sectors whose MBR's first slot holds a FAT
// volume of those sectors at 4 MiB and whose second slot (a Linux partition)
// starts, read in 512-byte sectors, on that same boot sector: each reading
// of the slots finds one file system. The 512-byte reading was kept: the
// volume was listed second, under the false note that its entry is shorter
// than its file system, behind an empty volume at 512 KiB. The reading whose
// entries hold their file systems whole wins; where both do (the second
// slot long enough), the one whose volume's boot sector states its sector
// size.
TEST_F(LargerSectorWalk, AnMbrReadInEitherSectorSizeKeepsTheReadingItsVolumesState)
{
    struct Case
    {
        const char *What;
        const char *SecondSlotSize; // for fdisk, in 4096-byte sectors
        quint64 DiskBytes;
    };
    const Case cases[] = {
        {"the second slot shorter than the volume in 512-byte sectors", "+8M", 48 * kLargeMiB},
        {"the second slot long enough for it", "+160M", 200 * kLargeMiB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        const QString image = Path("tie.img");
        const QByteArray script = QByteArray("o\nn\np\n1\n1024\n+20M\nt\n6\nn\np\n2\n8192\n") + c.SecondSlotSize
                                  + "\nw\n";
        ASSERT_TRUE(DiskImageBuilder::MakeFile(image, c.DiskBytes)
                    && DiskImageBuilder::Run("fdisk", {"-b", "4096", image}, script)
                    && DiskImageBuilder::CopyInto(image, 1024 * 4096, Path("fat16.fs")));
        for (quint32 sectorSize : {512u, 4096u}) {
            SCOPED_TRACE(sectorSize);
            const quint64 per = 4096 / sectorSize;
            const VOLUMEINFO disk = TestDisk(image, c.DiskBytes, sectorSize);
            QList<quint64> shorter;
            ExpectVolumes(WalkNotingShorterEntries(disk, &shorter), disk,
                          {{"Drive 1", "FAT", FC::Fat, PV::MbrChain, 1024 * per, 5120 * per, 6}});
            EXPECT_TRUE(shorter.isEmpty());
        }
    }
}
