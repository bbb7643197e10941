// Copies of bare FAT, exFAT and NTFS volumes that end inside the volume, as
// the copy of a failing card stops: the medium walked as the drive window
// walks it, the volume it lists scanned as "Scan Now" scans it. The volume is
// read as far as the copy goes: every file listed without a mark comes back
// as from the whole volume, and the worker says that the copy ends before
// its file system does. Before, a FAT copy shorter than ten times its FAT was
// listed as "could not be read" and refused with "Neither its boot sector nor
// the backup boot sector can be read" (its files found by content only), and
// no cut copy was said to be cut.
#include "../WorkerTestSupport.h"

#include "device/PartitionMapWalk.h"
#include "device/ScopedSectorSource.h"
#include "device/VolumeFileSystem.h"
#include "platform/fake/FakeSectorSource.h"

#include <QCryptographicHash>

#include <algorithm>
#include <map>
#include <string>

using namespace workertest;

namespace {

const QString kCutCopyPath = QStringLiteral("/memory/cut-copy.img");

// What a worker said of its volume, besides its files.
struct Notes
{
    QString EndsEarly;
    QString SearchedBySectors;
};

// The medium's one volume as the drive window lists it, scanned through the
// session's worker; the named files "size sha256" by path, "damaged" added
// where marked.
struct CutScan
{
    QList<VOLUMEINFO> Volumes;
    Notes Said;
    std::map<std::string, std::string> Named;
    QStringList FoldersNotWhole; // "/" for the root
};

CutScan WalkAndScan(const QByteArray &medium)
{
    CutScan out;
    auto source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope{source};
    source->SetImage(kCutCopyPath, medium);
    VOLUMEINFO disk;
    disk.MediaKind = MediaKindCode::ImageFixedDisk;
    disk.SetDevicePath(kCutCopyPath);
    disk.SectorSize = 512;
    disk.SizeBytes = quint64(medium.size());
    disk.SectorCount = disk.SizeBytes / 512;
    PartitionWalkOptions options;
    options.WalkFlavor = PartitionWalkOptions::Flavor::Image;
    WalkCounters counters;
    out.Volumes = PartitionMapWalk::Walk(disk, options, counters);
    if (out.Volumes.size() != 1)
        return out;
    SessionRig rig;
    rig.Use(kCutCopyPath, out.Volumes[0].FsClass, 512, out.Volumes[0].StartSector,
            out.Volumes[0].StartSector + out.Volumes[0].SectorCount);
    VolumeScanner *worker = rig.Worker();
    if (!worker)
        return out;
    QObject::connect(
        worker, &VolumeScanner::VolumeEndsEarly, worker, [&out](const QString &n) { out.Said.EndsEarly = n; },
        Qt::DirectConnection);
    QObject::connect(
        worker, &WorkerThread::VolumeSearchedBySectors, worker,
        [&out](const QString &r) { out.Said.SearchedBySectors = r; }, Qt::DirectConnection);
    EXPECT_TRUE(ScanToTheEnd(*worker));
    QObject::disconnect(worker, nullptr, worker, nullptr);
    const QList<tagNTDIR> files = rig.FileList();
    QHash<qint64, tagNTDIR> folders;
    qint64 root = -1;
    {
        const ResultStore &store = rig.session.Store();
        QMutexLocker lock(&store.ModelMutex);
        for (TREEITEM *item : store.ItemHash.values())
            if (item->Record->IsFolder())
                folders.insert(item->Record->Id, *item->Record);
        if (store.ModelRootRecord) {
            root = store.ModelRootRecord->Id;
            if (store.ModelRootRecord->Damaged)
                out.FoldersNotWhole << QStringLiteral("/");
        }
    }
    // The names from below the root down.
    const auto pathOf = [&folders, root](const tagNTDIR &r) {
        QString path = r.Name;
        qint64 parent = r.ParentId;
        for (int depth = 0; parent != root && folders.contains(parent) && depth < 64; ++depth) {
            const tagNTDIR &f = folders[parent];
            path = f.Name + QLatin1Char('/') + path;
            parent = f.ParentId;
        }
        return path;
    };
    for (const tagNTDIR &f : std::as_const(folders))
        if (f.Damaged && f.Id != root)
            out.FoldersNotWhole << pathOf(f);
    for (const tagNTDIR &r : files) {
        if (r.FoundBySignature)
            continue;
        const QString path = pathOf(r);
        const QByteArray data = rig.ReadBack(r);
        out.Named[path.toStdString()] =
            QStringLiteral("%1 %2%3")
                .arg(r.Size)
                .arg(QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()))
                .arg(r.Damaged != 0 ? QStringLiteral(" damaged") : QString())
                .toStdString();
    }
    return out;
}

// Where a copy ends, in bytes; whether it holds every file's bytes (each
// then comes back as from the whole volume, marks and all), else how many
// come back whole at least; and the folders said not to be read whole.
struct Cut
{
    qint64 Bytes = 0;
    bool HoldsAll = true;
    int AtLeast = 0;
    QStringList NotWhole;
};

struct Shape
{
    const char *image;
    FsClassCode fileSystem;
    QList<Cut> cuts;
};

} // namespace

TEST(CutCopy, ACopyIsReadAsFarAsItGoesAndSaidToEndBeforeItsFileSystem)
{
    constexpr qint64 MiB = 1024 * 1024;
    const QStringList root{QStringLiteral("/")};
    const Shape shapes[] = {
        // FAT32 of 33 MiB with 1 sector a cluster, its files in its first
        // MiB: its two FATs end past 0.5 MiB.
        {"fat32.img", FsClassCode::Fat, {{2 * MiB}, {20 * MiB}}},
        {"fat16.img", FsClassCode::Fat, {{1 * MiB}}},
        {"dated_fat.img", FsClassCode::Fat, {{1 * MiB}}},
        // exFAT whose cluster heap begins at 2 MiB: cut before it, nothing
        // of the root's listing is there.
        {"dated_exfat.img", FsClassCode::ExFat, {{MiB + MiB / 2, false, 0, root}, {2 * MiB, false, 0, root}, {3 * MiB}}},
        // NTFS whose MFT lies at 16 KiB and whose files' data past 1 MiB.
        {"dated_ntfs.img", FsClassCode::Ntfs, {{1 * MiB, false, 0, {}}, {2 * MiB}, {6 * MiB}}},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.image);
        const QByteArray whole = fixtureBytes(QString::fromLatin1(shape.image));
        ASSERT_FALSE(whole.isEmpty());
        const CutScan healthy = WalkAndScan(whole);
        ASSERT_EQ(healthy.Volumes.size(), 1);
        ASSERT_EQ(healthy.Volumes[0].FsClass, shape.fileSystem);
        EXPECT_TRUE(healthy.Said.EndsEarly.isEmpty()) << "the whole volume does not end early";
        EXPECT_TRUE(healthy.FoldersNotWhole.isEmpty());
        for (const Cut &cut : shape.cuts) {
            SCOPED_TRACE(cut.Bytes);
            ASSERT_LT(cut.Bytes, whole.size());
            const CutScan copy = WalkAndScan(whole.left(cut.Bytes));
            ASSERT_EQ(copy.Volumes.size(), 1);
            EXPECT_EQ(copy.Volumes[0].FsClass, shape.fileSystem);
            EXPECT_EQ(copy.Volumes[0].FsTag, healthy.Volumes[0].FsTag) << "not said unreadable";
            EXPECT_EQ(copy.Said.EndsEarly, VolumeScanner::CopyEndsEarlyText());
            EXPECT_TRUE(copy.Said.SearchedBySectors.isEmpty()) << copy.Said.SearchedBySectors.toStdString();
            if (shape.fileSystem != FsClassCode::Ntfs || cut.HoldsAll) {
                EXPECT_EQ(copy.FoldersNotWhole, cut.NotWhole);
            }
            if (cut.HoldsAll) {
                EXPECT_EQ(copy.Named, healthy.Named);
                continue;
            }
            int wholeFiles = 0;
            for (const auto &[path, line] : copy.Named) {
                SCOPED_TRACE(path);
                if (line.find(" damaged") != std::string::npos)
                    continue;
                ASSERT_EQ(healthy.Named.count(path), 1u);
                EXPECT_EQ(line, healthy.Named.at(path));
                ++wholeFiles;
            }
            EXPECT_GE(wholeFiles, cut.AtLeast);
        }
    }
}

// A bare volume whose boot sector cannot be read, nor its backup where the
// file system keeps one: the walk lists it as a volume of its file system
// that could not be read, and the worker, which searches its sectors by
// content, says why in words that are true of it. FAT12 and FAT16 keep no
// backup of their boot sector (they were said to have one that could not be
// read); a bare exFAT or NTFS volume was not listed at all (the medium was
// taken for a disk whose partition map could not be read).
TEST(CutCopy, AVolumeWhoseBootSectorAndBackupFailIsListedAndTheTrueReasonGiven)
{
    struct Case
    {
        const char *image;
        FsClassCode fileSystem;
        // The byte ranges that fail: [first, end), negative from the end.
        QList<QPair<qint64, qint64>> failing;
        QByteArray patch; // written over the boot sector's first bytes (from byte 11)
        const char *reason;
    };
    const Case cases[] = {
        {"fat16.img", FsClassCode::Fat, {{0, 512}}, {}, "Its boot sector cannot be read, and the volume keeps no backup of it."},
        {"fat12.img", FsClassCode::Fat, {{0, 512}}, {}, "Its boot sector cannot be read, and the volume keeps no backup of it."},
        {"fat16.img", FsClassCode::Fat, {}, QByteArray("\x00\x02\x03", 3),
         "Its boot sector is damaged, and the volume keeps no backup of it."},
        {"fat32.img", FsClassCode::Fat, {{0, 512}, {6 * 512, 7 * 512}}, {},
         "Neither its boot sector nor the backup boot sector can be read."},
        {"dated_exfat.img", FsClassCode::ExFat, {{0, 512}, {12 * 512, 13 * 512}}, {},
         "Neither its boot region nor the backup boot region can be read."},
        {"dated_ntfs.img", FsClassCode::Ntfs, {{0, 512}, {-512, 0}}, {},
         "Neither its boot sector nor the copy at its end can be read."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.image);
        SCOPED_TRACE(c.reason);
        QByteArray bytes = fixtureBytes(QString::fromLatin1(c.image));
        ASSERT_FALSE(bytes.isEmpty());
        bytes.replace(11, c.patch.size(), c.patch);
        auto source = std::make_shared<FakeSectorSource>();
        ScopedSectorSource scope{source};
        source->SetImage(kCutCopyPath, bytes);
        for (const auto &[first, end] : c.failing) {
            const qint64 from = first < 0 ? bytes.size() + first : first;
            const qint64 to = end <= 0 ? bytes.size() + end : end;
            source->AddUnreadable(kCutCopyPath, quint64(from), quint64(to - from));
        }
        VOLUMEINFO disk;
        disk.MediaKind = MediaKindCode::ImageFixedDisk;
        disk.SetDevicePath(kCutCopyPath);
        disk.SectorSize = 512;
        disk.SizeBytes = quint64(bytes.size());
        disk.SectorCount = disk.SizeBytes / 512;
        PartitionWalkOptions options;
        options.WalkFlavor = PartitionWalkOptions::Flavor::Image;
        WalkCounters counters;
        const QList<VOLUMEINFO> volumes = PartitionMapWalk::Walk(disk, options, counters);
        ASSERT_EQ(volumes.size(), 1);
        EXPECT_EQ(volumes[0].FsClass, c.fileSystem);
        EXPECT_EQ(volumes[0].FsTag, QLatin1String(UnreadableFsTag));
        EXPECT_EQ(volumes[0].StartSector, 0u);

        SessionRig rig;
        rig.Use(kCutCopyPath, volumes[0].FsClass, 512, 0, volumes[0].SectorCount);
        VolumeScanner *worker = rig.Worker();
        ASSERT_NE(worker, nullptr);
        Notes said;
        QObject::connect(
            worker, &WorkerThread::VolumeSearchedBySectors, worker,
            [&said](const QString &r) { said.SearchedBySectors = r; }, Qt::DirectConnection);
        QObject::connect(
            worker, &VolumeScanner::VolumeEndsEarly, worker, [&said](const QString &n) { said.EndsEarly = n; },
            Qt::DirectConnection);
        ASSERT_TRUE(ScanToTheEnd(*worker));
        QObject::disconnect(worker, nullptr, worker, nullptr);
        EXPECT_EQ(said.SearchedBySectors.toStdString(), c.reason);
        EXPECT_TRUE(said.EndsEarly.isEmpty());
    }
}
