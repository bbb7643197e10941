// A bare FAT32, exFAT or NTFS volume (no partition table: a card, an image of
// one partition) whose first sectors cannot be read, while the backup of its
// boot sector can: FAT32 keeps it at sector 6, exFAT a whole backup boot
// region at sector 12, NTFS a copy in the volume's last sector. Walked as the
// drive window walks the medium and scanned as "Scan Now" scans the volume
// it lists, the volume gives every file it gives when healthy, by name, with
// the same bytes.
#include "../DyingCardRig.h"

#include "device/PartitionMapWalk.h"
#include "results/model/ResultModel.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <algorithm>
#include <string>
#include <vector>

using namespace workertest;
using namespace dyingcard;

namespace {

// The volumes of the card as the walk lists them.
QList<VOLUMEINFO> WalkBareCard(const DyingCard &card, PartitionWalkOptions::Flavor flavor)
{
    VOLUMEINFO disk;
    disk.MediaKind = MediaKindCode::ImageFixedDisk;
    disk.SetDevicePath(kCardPath);
    disk.SectorSize = 512;
    disk.SizeBytes = quint64(card.bytes.size());
    disk.SectorCount = disk.SizeBytes / 512;
    PartitionWalkOptions options;
    options.WalkFlavor = flavor;
    WalkCounters counters;
    return PartitionMapWalk::Walk(disk, options, counters);
}

// The files the scan listed under their names (not the finds by content):
// "name size sha256", sorted; damaged ones marked.
std::vector<std::string> NamedFileLines(const SessionRig &rig)
{
    std::vector<std::string> out;
    for (const tagNTDIR &r : rig.FileList()) {
        if (r.FoundBySignature || !r.IsFile())
            continue;
        const QByteArray data = rig.ReadBack(r);
        out.push_back(QStringLiteral("%1 %2 %3%4")
                   .arg(r.Name)
                   .arg(r.Size)
                   .arg(QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()))
                   .arg(r.Damaged != 0 ? QStringLiteral(" damaged") : QString())
                   .toStdString());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The names of the live files a fixture's manifest lists.
QSet<QString> LiveFileNames(const char *manifestName)
{
    QSet<QString> names;
    const FixtureManifest manifest = readFixtureManifest(QString::fromLatin1(manifestName));
    EXPECT_TRUE(manifest.error.isEmpty()) << qPrintable(manifest.error);
    for (const auto &row : manifest.rows)
        if (row.value(QStringLiteral("kind")) == QLatin1String("file")
            && row.value(QStringLiteral("deleted")) == QLatin1String("no"))
            names.insert(row.value(QStringLiteral("path")).section(QLatin1Char('/'), -1));
    return names;
}

// Byte ranges that fail, [first, end).
using FailingRanges = QList<QPair<quint64, quint64>>;

struct BootBackupShape
{
    const char *image;
    const char *manifest;
    FsClassCode fileSystem;
    // Each set of failing ranges the volume is read through.
    QList<QPair<const char *, FailingRanges>> places;
};

} // namespace

// Sectors 0 and 1 unreadable together (the first read of a medium's walk),
// the first 4 KiB, the whole main boot region of exFAT and NTFS, and every
// reserved sector of FAT32 but its backup boot sector; volumes of 512-byte
// sectors and copies of volumes of 4096-byte ones. Before, the walk found
// nothing in the first two sectors and listed no volume: the files came back
// by content only, without their names or folders.
TEST(BareVolumeBootBackup, AVolumeWhoseFirstSectorsFailIsWalkedByItsBackupBootSector)
{
    constexpr quint64 K = 1024;
    const BootBackupShape shapes[] = {
        {"fat32.img",
         "fat32.tsv",
         FsClassCode::Fat,
         {{"sectors 0-1", {{0, 2 * 512}}},
          {"every reserved sector but the backup at 6", {{0, 6 * 512}, {7 * 512, 32 * 512}}}}},
        {"dated_exfat.img",
         "dated_exfat.tsv",
         FsClassCode::ExFat,
         {{"sectors 0-1", {{0, 2 * 512}}}, {"the first 4 KiB", {{0, 4 * K}}}, {"the main boot region", {{0, 12 * 512}}}}},
        {"exfat_4k.img",
         "exfat_4k.tsv",
         FsClassCode::ExFat,
         {{"sectors 0-1", {{0, 2 * 512}}}, {"the main boot region", {{0, 12 * 4 * K}}}}},
        {"dated_ntfs.img",
         "dated_ntfs.tsv",
         FsClassCode::Ntfs,
         {{"sectors 0-1", {{0, 2 * 512}}}, {"the first 4 KiB", {{0, 4 * K}}}, {"the boot file", {{0, 8 * K}}}}},
        {"ntfs_4kn.img", "ntfs_4kn.tsv", FsClassCode::Ntfs, {{"its first sector", {{0, 4 * K}}}}},
    };
    for (const BootBackupShape &shape : shapes) {
        SCOPED_TRACE(shape.image);
        const QSet<QString> live = LiveFileNames(shape.manifest);
        ASSERT_FALSE(live.isEmpty());

        // The healthy volume, as the baseline.
        SessionRig rig;
        QList<VOLUMEINFO> healthy;
        std::vector<std::string> expected;
        {
            DyingCard card(QString::fromLatin1(shape.image));
            healthy = WalkBareCard(card, PartitionWalkOptions::Flavor::Image);
            ASSERT_EQ(healthy.size(), 1);
            ASSERT_EQ(healthy[0].FsClass, shape.fileSystem);
            rig.Use(kCardPath, shape.fileSystem, 512, 0, healthy[0].SectorCount);
            VolumeScanner *worker = rig.Worker();
            ASSERT_NE(worker, nullptr);
            EXPECT_EQ(RunWorker(*worker, [worker] { worker->StartScan(); }, *card.source).Signals, CompletionGroup());
            expected = NamedFileLines(rig);
        }
        QSet<QString> named;
        for (const std::string &line : expected)
            named.insert(QString::fromStdString(line).section(QLatin1Char(' '), 0, -3));
        ASSERT_TRUE(named.contains(live)) << "the healthy volume lists its files by name";

        for (const auto &[what, failing] : shape.places) {
            SCOPED_TRACE(what);
            DyingCard card(QString::fromLatin1(shape.image));
            for (const auto &[first, end] : failing)
                card.source->AddUnreadable(kCardPath, first, end - first);
            for (auto flavor : {PartitionWalkOptions::Flavor::Image, PartitionWalkOptions::Flavor::Disk}) {
                const QList<VOLUMEINFO> volumes = WalkBareCard(card, flavor);
                ASSERT_EQ(volumes.size(), 1) << "the volume is found by its backup boot sector";
                EXPECT_EQ(volumes[0].FsClass, shape.fileSystem);
                EXPECT_EQ(volumes[0].StartSector, 0u);
                EXPECT_EQ(volumes[0].SectorCount, healthy[0].SectorCount);
                EXPECT_EQ(volumes[0].FsTag, healthy[0].FsTag);
                EXPECT_EQ(volumes[0].NtfsMftSector, healthy[0].NtfsMftSector);
            }
            rig.Use(kCardPath, shape.fileSystem, 512, 0, healthy[0].SectorCount);
            VolumeScanner *worker = rig.Worker();
            ASSERT_NE(worker, nullptr);
            const ScanEnd end = RunWorker(*worker, [worker] { worker->StartScan(); }, *card.source);
            EXPECT_EQ(end.Signals, CompletionGroup()) << "the medium answers: it is not said to have stopped";
            EXPECT_EQ(NamedFileLines(rig), expected);
        }
    }
}

// A disk whose one partition, NTFS, runs from sector 2048 to the disk's end,
// as partitioning tools make it, and whose table cannot be read (sector 0
// alone, or with sector 1): the copy of the boot sector in the disk's last
// sector is the volume's last sector, so the volume begins as many sectors
// before the disk's end as that copy counts. Before, the volume was placed at
// sector 0, its file table looked for 2048 sectors too early, and the files
// came back by content only.
TEST(BareVolumeBootBackup, ADisksLastNtfsPartitionWhoseTableCannotBeReadIsPlacedByItsBackupBootSector)
{
    constexpr quint64 Start = 2048;
    const QByteArray volume = fixtureBytes(QStringLiteral("dated_ntfs.img"));
    ASSERT_GT(volume.size(), 0);
    const quint64 volumeSectors = quint64(volume.size()) / 512;
    // One slot: type 0x07 from Start to the disk's end.
    QByteArray disk(int(Start * 512), '\0');
    uchar *slot = reinterpret_cast<uchar *>(disk.data()) + 446;
    slot[4] = 0x07;
    qToLittleEndian<quint32>(quint32(Start), slot + 8);
    qToLittleEndian<quint32>(quint32(volumeSectors), slot + 12);
    disk[510] = char(0x55);
    disk[511] = char(0xAA);
    disk += volume;

    // The volume on its own, as the baseline.
    SessionRig rig;
    std::vector<std::string> expected;
    {
        DyingCard card(QStringLiteral("dated_ntfs.img"));
        rig.Use(kCardPath, FsClassCode::Ntfs, 512, 0, volumeSectors);
        VolumeScanner *worker = rig.Worker();
        ASSERT_NE(worker, nullptr);
        EXPECT_EQ(RunWorker(*worker, [worker] { worker->StartScan(); }, *card.source).Signals, CompletionGroup());
        expected = NamedFileLines(rig);
    }
    ASSERT_GE(expected.size(), 4);

    for (const quint64 failingSectors : {1, 2}) {
        SCOPED_TRACE(failingSectors);
        DyingCard card(QStringLiteral("dated_ntfs.img"));
        card.bytes = disk;
        card.source->SetImage(kCardPath, disk);
        card.source->AddUnreadable(kCardPath, 0, failingSectors * 512);
        const QList<VOLUMEINFO> volumes = WalkBareCard(card, PartitionWalkOptions::Flavor::Image);
        ASSERT_EQ(volumes.size(), 1);
        EXPECT_EQ(volumes[0].FsClass, FsClassCode::Ntfs);
        EXPECT_EQ(volumes[0].StartSector, Start);
        EXPECT_EQ(volumes[0].SectorCount, volumeSectors);
        EXPECT_EQ(volumes[0].DisplayName.toStdString(), "DATEDNT");
        rig.Use(kCardPath, FsClassCode::Ntfs, 512, volumes[0].StartSector,
                volumes[0].StartSector + volumes[0].SectorCount);
        VolumeScanner *worker = rig.Worker();
        ASSERT_NE(worker, nullptr);
        EXPECT_EQ(RunWorker(*worker, [worker] { worker->StartScan(); }, *card.source).Signals, CompletionGroup());
        EXPECT_EQ(NamedFileLines(rig), expected);
    }
}
