// MBR disks whose partition map cannot be read whole: an extended boot
// record, or the MBR itself, fails to read (or an extended boot record reads
// as zeros, as a copy of a failing disk keeps it). The logical volumes behind
// it are found where partitioning tools begin them, and the walk tells which
// sectors of the map it could not read and that volumes may be missing.

#include "device/PartitionMapWalk.h"

#include "DiskImageBuilder.h"
#include "WalkTestSupport.h"
#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeSectorSource.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr quint64 kMapMiB = 1024 * 1024;

using FC = FsClassCode;

// One disk of the suite: a FAT16 primary partition at 1 MiB (20 MiB), an
// extended partition from 22 MiB to the disk's end holding two logical
// volumes, each 1 MiB behind its own record: FAT16 (20 MiB) and NTFS (8 MiB)
// in either order, the last ending with the disk. Made by sfdisk (512-byte
// sectors) or fdisk (4096-byte sectors) on a plain file.
struct MapDisk
{
    QString Path;
    quint32 SectorBytes = 512;
    bool NtfsFirst = false;

    quint64 Bytes() const { return 52 * kMapMiB; }
    // Byte offsets of the records and volumes.
    static quint64 Primary() { return kMapMiB; }
    static quint64 FirstRecord() { return 22 * kMapMiB; }
    static quint64 FirstLogical() { return 23 * kMapMiB; }
    quint64 SecondRecord() const { return (NtfsFirst ? 31 : 43) * kMapMiB; }
    quint64 SecondLogical() const { return SecondRecord() + kMapMiB; }
};

class UnreadableMapWalk : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_missing = DiskImageBuilder::MissingTool({"sfdisk", "fdisk", "mkfs.vfat", "mkntfs"});
        if (!s_missing.isEmpty())
            return;
        s_dir = std::make_unique<QTemporaryDir>();
        s_ok = true;
        for (const quint32 sectorBytes : {512u, 4096u})
            for (const bool ntfsFirst : {false, true})
                s_ok = s_ok && MakeDisk(sectorBytes, ntfsFirst);
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override
    {
        if (!s_missing.isEmpty())
            GTEST_SKIP() << "tool not installed: " << s_missing.toStdString();
        ASSERT_TRUE(s_ok) << "building the test images failed";
    }

    static QString Path(const QString &name) { return s_dir->filePath(name); }

    static bool MakeVolumes(quint32 sectorBytes)
    {
        const QString fat = Path(QStringLiteral("fat16-%1.fs").arg(sectorBytes));
        const QString ntfs = Path(QStringLiteral("ntfs-%1.fs").arg(sectorBytes));
        const QString bytes = QString::number(sectorBytes);
        return DiskImageBuilder::MakeFile(fat, 20 * kMapMiB)
               && DiskImageBuilder::Run("mkfs.vfat", {"-F", "16", "-S", bytes, "-s", "1", "-n", "LOGIC16", fat})
               && DiskImageBuilder::MakeFile(ntfs, 8 * kMapMiB)
               && DiskImageBuilder::Run("mkntfs", {"-F", "-Q", "-q", "-s", bytes, "-c", "4096", "-L", "LOGICNT", ntfs});
    }

    static bool MakeDisk(quint32 sectorBytes, bool ntfsFirst)
    {
        if (!QFile::exists(Path(QStringLiteral("fat16-%1.fs").arg(sectorBytes))) && !MakeVolumes(sectorBytes))
            return false;
        MapDisk disk{Path(QStringLiteral("disk-%1-%2.img").arg(sectorBytes).arg(ntfsFirst ? "nf" : "fn")),
                     sectorBytes, ntfsFirst};
        const quint64 mib = kMapMiB / sectorBytes;
        const quint64 firstSize = (ntfsFirst ? 8 : 20) * mib;
        const quint64 secondSize = (ntfsFirst ? 20 : 8) * mib;
        const int firstType = ntfsFirst ? 7 : 6;
        const int secondType = ntfsFirst ? 6 : 7;
        if (!DiskImageBuilder::MakeFile(disk.Path, disk.Bytes()))
            return false;
        bool made = false;
        if (sectorBytes == 512) {
            const QByteArray script = QStringLiteral("label: dos\nunit: sectors\nstart=%1, size=%2, type=6\n"
                                                     "start=%3, type=5\nstart=%4, size=%5, type=%6\n"
                                                     "start=%7, size=%8, type=%9\n")
                                          .arg(mib)
                                          .arg(20 * mib)
                                          .arg(22 * mib)
                                          .arg(23 * mib)
                                          .arg(firstSize)
                                          .arg(firstType)
                                          .arg(disk.SecondLogical() / sectorBytes)
                                          .arg(secondSize)
                                          .arg(secondType)
                                          .toLatin1();
            made = DiskImageBuilder::Run("sfdisk", {"-q", disk.Path}, script);
        } else {
            // fdisk asks for each partition's first and last sector.
            const quint64 second = disk.SecondLogical() / sectorBytes;
            const QByteArray script = QStringLiteral("o\nn\np\n1\n%1\n%2\nt\n6\nn\ne\n2\n%3\n\n"
                                                     "n\nl\n%4\n%5\nt\n5\n%6\nn\nl\n%7\n%8\nt\n6\n%9\nw\n")
                                          .arg(mib)
                                          .arg(21 * mib - 1)
                                          .arg(22 * mib)
                                          .arg(23 * mib)
                                          .arg(23 * mib + firstSize - 1)
                                          .arg(firstType)
                                          .arg(second)
                                          .arg(second + secondSize - 1)
                                          .arg(secondType)
                                          .toLatin1();
            made = DiskImageBuilder::Run("fdisk", {"-b", "4096", disk.Path}, script);
        }
        const QString fat = Path(QStringLiteral("fat16-%1.fs").arg(sectorBytes));
        const QString ntfs = Path(QStringLiteral("ntfs-%1.fs").arg(sectorBytes));
        return made && DiskImageBuilder::CopyInto(disk.Path, MapDisk::Primary(), fat)
               && DiskImageBuilder::CopyInto(disk.Path, MapDisk::FirstLogical(), ntfsFirst ? ntfs : fat)
               && DiskImageBuilder::CopyInto(disk.Path, disk.SecondLogical(), ntfsFirst ? fat : ntfs);
    }

    static MapDisk Disk(quint32 sectorBytes, bool ntfsFirst)
    {
        return {Path(QStringLiteral("disk-%1-%2.img").arg(sectorBytes).arg(ntfsFirst ? "nf" : "fn")), sectorBytes,
                ntfsFirst};
    }

    static inline QString s_missing;
    static inline bool s_ok = false;
    static inline std::unique_ptr<QTemporaryDir> s_dir;
};

// What a walk gave: its volumes and what it told of the map.
struct MapWalk
{
    QList<VOLUMEINFO> Volumes;
    bool Told = false;
    PartitionMapShortfall Shortfall;
};

MapWalk WalkTelling(const VOLUMEINFO &disk)
{
    MapWalk walk;
    PartitionWalkOptions options;
    options.WalkFlavor = PartitionWalkOptions::Flavor::Image;
    options.MapNotReadWhole = [&walk](const PartitionMapShortfall &s) {
        EXPECT_FALSE(walk.Told) << "told once";
        walk.Told = true;
        walk.Shortfall = s;
    };
    WalkCounters counters;
    walk.Volumes = PartitionMapWalk::Walk(disk, options, counters);
    return walk;
}

// Every volume of the disk, found where it is, with its own file system and
// its own length (the partitions are as long as their file systems).
void ExpectEveryVolume(const QList<VOLUMEINFO> &volumes, const MapDisk &disk, quint32 readBytes)
{
    struct Expected
    {
        quint64 Offset;
        quint64 Bytes;
        FC Class;
    };
    const Expected fat{0, 20 * kMapMiB, FC::Fat};
    const Expected ntfs{0, 8 * kMapMiB, FC::Ntfs};
    QList<Expected> expected = {{MapDisk::Primary(), fat.Bytes, fat.Class}};
    expected.append({MapDisk::FirstLogical(), (disk.NtfsFirst ? ntfs : fat).Bytes, (disk.NtfsFirst ? ntfs : fat).Class});
    expected.append({disk.SecondLogical(), (disk.NtfsFirst ? fat : ntfs).Bytes, (disk.NtfsFirst ? fat : ntfs).Class});
    ASSERT_EQ(volumes.size(), expected.size());
    for (qsizetype i = 0; i < volumes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(volumes[i].StartSector, expected[i].Offset / readBytes);
        EXPECT_EQ(volumes[i].SectorCount, expected[i].Bytes / readBytes);
        EXPECT_EQ(volumes[i].FsClass, expected[i].Class);
        EXPECT_EQ(volumes[i].DisplayName, QStringLiteral("Drive %1").arg(i + 1));
    }
}

// Each record, and sector 0, unreadable in turn, and the first record gone
// to zeros, on disks of 512- and 4096-byte sectors, FAT16 or NTFS first, the
// 4096-byte disks also read as a plain copy in 512-byte sectors: every volume
// is found, and the walk tells the unread sector once (a 4096-byte sector 0
// read in 512-byte ones as the eight that fail, where it told one). Before, a failed
// record lost the logical volumes behind it without a word (or left a
// volume placed by the last one's backup at the extended partition's start),
// and a failed sector 0 found only the primary volume.
TEST_F(UnreadableMapWalk, TheLogicalVolumesBehindAnUnreadableRecordAreFoundAndTheMapIsSaidNotWhole)
{
    enum class Damage { None, FirstRecordUnreadable, SecondRecordUnreadable, FirstRecordZeroed, SectorZero };
    const struct
    {
        const char *What;
        Damage Kind;
    } damages[] = {
        {"healthy", Damage::None},
        {"first record unreadable", Damage::FirstRecordUnreadable},
        {"second record unreadable", Damage::SecondRecordUnreadable},
        {"first record zeroed", Damage::FirstRecordZeroed},
        {"sector 0 unreadable", Damage::SectorZero},
    };
    for (const quint32 sectorBytes : {512u, 4096u})
        for (const bool ntfsFirst : {false, true}) {
            const MapDisk disk = Disk(sectorBytes, ntfsFirst);
            QFile file(disk.Path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            ASSERT_EQ(quint64(bytes.size()), disk.Bytes());
            for (const auto &damage : damages)
                for (const quint32 readBytes : {512u, 4096u}) {
                    if (readBytes > sectorBytes)
                        continue;
                    SCOPED_TRACE(std::string(damage.What) + ", " + std::to_string(sectorBytes) + "-byte sectors"
                                 + (ntfsFirst ? ", NTFS first" : ", FAT16 first") + ", read in "
                                 + std::to_string(readBytes));
                    QByteArray served = bytes;
                    quint64 failed = ~quint64(0);
                    switch (damage.Kind) {
                    case Damage::None: break;
                    case Damage::FirstRecordUnreadable: failed = MapDisk::FirstRecord(); break;
                    case Damage::SecondRecordUnreadable: failed = disk.SecondRecord(); break;
                    case Damage::SectorZero: failed = 0; break;
                    case Damage::FirstRecordZeroed:
                        served.replace(qsizetype(MapDisk::FirstRecord()), sectorBytes, QByteArray(sectorBytes, '\0'));
                        break;
                    }
                    auto fake = std::make_shared<FakeSectorSource>();
                    const QString path = QStringLiteral("/fake/map-disk");
                    fake->SetImage(path, served);
                    if (failed != ~quint64(0))
                        fake->AddUnreadable(path, failed, sectorBytes);
                    ScopedSectorSource scope(fake);
                    const MapWalk walk = WalkTelling(TestDisk(path, disk.Bytes(), readBytes));
                    ExpectEveryVolume(walk.Volumes, disk, readBytes);
                    EXPECT_EQ(walk.Told, damage.Kind != Damage::None);
                    EXPECT_EQ(walk.Shortfall.MayMissVolumes, damage.Kind != Damage::None);
                    // A record is noted in the sectors its chain counts;
                    // sector 0 in the sectors read, each that failed.
                    QList<QPair<quint64, quint64>> unread;
                    if (failed != 0 && failed != ~quint64(0))
                        unread.append({failed, failed + sectorBytes});
                    for (quint64 at = 0; failed == 0 && at < sectorBytes; at += readBytes)
                        unread.append({at, at + readBytes});
                    EXPECT_EQ(walk.Shortfall.UnreadBytes, unread);
                }
        }
}

// A bare exFAT or NTFS volume whose first sectors are a bad area, read
// straight from the medium: the volume is found by its boot sector's backup,
// and the walk of the map pays at most 10 failed reads for the area, as for
// any structure kept twice. Before, noting which of the first 4 KiB failed
// with sector 0 asked each of them again: 12 and 13.
TEST_F(UnreadableMapWalk, ABadAreaAtTheStartOfABareVolumeCostsAFewFailedReads)
{
    const QString missing = DiskImageBuilder::MissingTool({"mkfs.exfat"});
    if (!missing.isEmpty())
        GTEST_SKIP() << "tool not installed: " << missing.toStdString();
    const struct
    {
        const char *Kind;
        quint64 BadSectors;
        FC Class;
    } volumes[] = {
        {"exfat", 11, FC::ExFat}, // all of the main boot region but its checksum sector
        {"ntfs", 16, FC::Ntfs},
    };
    for (const auto &v : volumes) {
        SCOPED_TRACE(v.Kind);
        const quint64 bytes = 48 * kMapMiB;
        const QString image = Path(QStringLiteral("bare-%1.fs").arg(QLatin1String(v.Kind)));
        ASSERT_TRUE(DiskImageBuilder::MakeFile(image, bytes));
        ASSERT_TRUE(DiskImageBuilder::MakeFileSystem(image, QLatin1String(v.Kind), QStringLiteral("BARE"), bytes));
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        auto fake = std::make_shared<FakeSectorSource>();
        const QString path = QStringLiteral("/fake/bare-start");
        fake->SetImage(path, file.readAll());
        fake->SetStraightFromMedium(path, true);
        fake->AddUnreadable(path, 0, v.BadSectors * 512);
        ScopedSectorSource scope(fake);
        const MapWalk walk = WalkTelling(TestDisk(path, bytes));
        ASSERT_EQ(walk.Volumes.size(), 1);
        EXPECT_EQ(walk.Volumes[0].FsClass, v.Class);
        EXPECT_EQ(walk.Volumes[0].StartSector, 0u);
        EXPECT_LE(fake->FailedReadCount(), 10);
        // Sector 0 and those after it in the first 4 KiB, each told once.
        QList<QPair<quint64, quint64>> unread;
        for (quint64 at = 0; at < 4096; at += 512)
            unread.append({at, at + 512});
        EXPECT_EQ(walk.Shortfall.UnreadBytes, unread);
    }
}

// A FAT12 or FAT16 volume keeps no copy of its boot sector: where that
// sector (the medium's sector 0) cannot be read, its first FAT behind the
// reserved sectors still shows it, and the medium is listed as one volume
// whose file system could not be read (its reader then says why and
// searches its sectors). Before, nothing was listed, and the medium's raw
// scan said nothing of a volume. A file system at sector 0 is no partition
// map: sector 0 is told unread, but no volume is said to be missing.
TEST_F(UnreadableMapWalk, ABareFatVolumeWhoseBootSectorCannotBeReadIsListedUnreadable)
{
    const struct
    {
        const char *What;
        QStringList Args;
        quint64 Bytes;
    } volumes[] = {
        {"FAT16, one reserved sector", {"-F", "16", "-s", "1", "-R", "1"}, 8 * kMapMiB},
        {"FAT16, four reserved sectors", {"-F", "16", "-s", "1", "-R", "4"}, 8 * kMapMiB},
        {"FAT12 floppy", {"-F", "12"}, 1474560},
    };
    for (const auto &v : volumes) {
        SCOPED_TRACE(v.What);
        const QString image = Path(QStringLiteral("bare.fs"));
        ASSERT_TRUE(DiskImageBuilder::MakeFile(image, v.Bytes));
        ASSERT_TRUE(DiskImageBuilder::Run("mkfs.vfat", v.Args + QStringList{image}));
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        auto fake = std::make_shared<FakeSectorSource>();
        const QString path = QStringLiteral("/fake/bare-fat");
        fake->SetImage(path, file.readAll());
        fake->AddUnreadable(path, 0, 512);
        ScopedSectorSource scope(fake);
        const MapWalk walk = WalkTelling(TestDisk(path, v.Bytes));
        ASSERT_EQ(walk.Volumes.size(), 1);
        EXPECT_EQ(walk.Volumes[0].FsTag, QStringLiteral("Unreadable"));
        EXPECT_EQ(walk.Volumes[0].FsClass, FC::Fat);
        EXPECT_EQ(walk.Volumes[0].StartSector, 0u);
        EXPECT_EQ(walk.Volumes[0].SectorCount, v.Bytes / 512);
        EXPECT_TRUE(walk.Told);
        EXPECT_FALSE(walk.Shortfall.MayMissVolumes);
        EXPECT_EQ(walk.Shortfall.UnreadBytes, (QList<QPair<quint64, quint64>>{{0, 512}}));
    }
}

// A disk read through the kernel's page cache fails a whole 4 KiB page for
// one bad sector: a bad sector beside the MBR, an extended boot record or a
// bare volume's boot sector made the good sector unreadable with it, and the
// walk said the map not read whole (or a bare volume unreadable) and lost
// its volumes. The sector asked for is read again past the cache: every
// volume is found and nothing is told.
TEST_F(UnreadableMapWalk, ABadSectorBesideAMapSectorCostsNothingThroughAPageCache)
{
    const MapDisk disk = Disk(512, false);
    QFile file(disk.Path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const struct
    {
        const char *What;
        quint64 Bad;
    } cases[] = {
        {"the sector after the MBR", 512},
        {"the last sector of the MBR's page", 7 * 512},
        {"the sector after the first record", MapDisk::FirstRecord() + 512},
        {"the sector before the second record", disk.SecondRecord() - 512},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        auto fake = std::make_shared<FakeSectorSource>();
        const QString path = QStringLiteral("/fake/page-cached-map-disk");
        fake->SetImage(path, bytes);
        fake->SetPageCache(path, true);
        fake->AddUnreadable(path, c.Bad, 512);
        ScopedSectorSource scope(fake);
        const MapWalk walk = WalkTelling(TestDisk(path, disk.Bytes()));
        ExpectEveryVolume(walk.Volumes, disk, 512);
        EXPECT_FALSE(walk.Told);
    }

    // A bare FAT16 volume whose reserved sector beside its boot sector is bad.
    const QString image = Path(QStringLiteral("bare-paged.fs"));
    ASSERT_TRUE(DiskImageBuilder::MakeFile(image, 8 * kMapMiB));
    ASSERT_TRUE(DiskImageBuilder::Run("mkfs.vfat", {"-F", "16", "-s", "1", "-R", "4", image}));
    QFile bare(image);
    ASSERT_TRUE(bare.open(QIODevice::ReadOnly));
    auto fake = std::make_shared<FakeSectorSource>();
    const QString path = QStringLiteral("/fake/page-cached-bare-fat");
    fake->SetImage(path, bare.readAll());
    fake->SetPageCache(path, true);
    fake->AddUnreadable(path, 512, 512);
    ScopedSectorSource scope(fake);
    const MapWalk walk = WalkTelling(TestDisk(path, 8 * kMapMiB));
    ASSERT_EQ(walk.Volumes.size(), 1);
    EXPECT_EQ(walk.Volumes[0].FsClass, FC::Fat);
    EXPECT_NE(walk.Volumes[0].FsTag, QStringLiteral("Unreadable"));
    EXPECT_FALSE(walk.Told);
}

} // namespace
