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
#include "fs/exfat/CexFAT.h"
#include "fs/fat/CDosPartition.h"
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
    // The finds by content: "location size sha256" (" damaged" added where
    // marked), and the bytes of each.
    QStringList Found;
    std::map<std::string, QByteArray> Bytes; // by path, named or found
};

// A find as a scan lists it: "size sha256", " damaged" added where marked.
QString ListedAs(quint64 size, const QByteArray &bytes, bool damaged)
{
    return QStringLiteral("%1 %2%3")
        .arg(size)
        .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()))
        .arg(damaged ? QStringLiteral(" damaged") : QString());
}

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
        const QString path = pathOf(r);
        const QByteArray data = rig.ReadBack(r);
        out.Bytes[path.toStdString()] = data;
        const QString line = ListedAs(r.Size, data, r.Damaged != 0);
        if (r.FoundBySignature)
            out.Found << QString::number(r.Location) + QLatin1Char(' ') + line;
        else
            out.Named[path.toStdString()] = line.toStdString();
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

namespace {

// Where a file's bytes lie in an image, in file order: byte ranges found a
// cluster at a time, each where the one before ends when it is there, else
// wherever the image holds it. The photos of the cut images are pictures of
// noise, every cluster of them found once.
QList<QPair<qint64, qint64>> FileLayout(const QByteArray &image, const QByteArray &file, qint64 cluster)
{
    QList<QPair<qint64, qint64>> out;
    qint64 at = -1;
    for (qint64 from = 0; from < file.size(); from += cluster) {
        const QByteArray piece = file.mid(from, cluster);
        if (at < 0 || image.mid(at, piece.size()) != piece) {
            at = image.indexOf(piece);
            if (at < 0 || image.indexOf(piece, at + 1) >= 0)
                return {}; // not there, or not once
            out.append({at, 0});
        }
        out.last().second += piece.size();
        at += piece.size();
    }
    return out;
}

// Bytes of the file from its start up to the first one a copy of the image's
// first `cut` bytes does not hold.
qint64 HeldBytesOf(const QList<QPair<qint64, qint64>> &layout, qint64 cut)
{
    qint64 held = 0;
    for (const auto &[offset, length] : layout) {
        held += qBound<qint64>(0, cut - offset, length);
        if (offset + length > cut)
            break;
    }
    return held;
}

// Where a copy ends against a file's bytes.
enum class CopyEnd {
    ThreeQuarters,    // at three quarters of the file, inside a cluster where clusters hold several sectors
    OneSector,        // a sector into its first cluster
    AClusterIn,       // at the end of its first cluster
    PastItsEnd,       // past its last byte, inside its last cluster
    InItsSecondPiece, // a sector into its second piece
    BetweenItsPieces, // where its first piece ends
};

qint64 CopyEndAt(CopyEnd where, const QList<QPair<qint64, qint64>> &layout, qint64 size, qint64 cluster)
{
    const auto at = [&layout](qint64 fileOffset) {
        for (const auto &[offset, length] : layout) {
            if (fileOffset < length)
                return offset + fileOffset;
            fileOffset -= length;
        }
        return qint64(-1);
    };
    switch (where) {
    case CopyEnd::ThreeQuarters: {
        qint64 k = size * 3 / 4 / 512 * 512;
        if (k % cluster == 0 && cluster > 512)
            k += 512;
        return at(k);
    }
    case CopyEnd::OneSector:
        return layout[0].first + 512;
    case CopyEnd::AClusterIn:
        return layout[0].first + cluster;
    case CopyEnd::PastItsEnd:
        return (layout.last().first + layout.last().second + 511) / 512 * 512;
    case CopyEnd::InItsSecondPiece:
        return layout.size() > 1 ? layout[1].first + 512 : -1;
    case CopyEnd::BetweenItsPieces:
        return layout.size() > 1 ? layout[0].first + layout[0].second : -1;
    }
    return -1;
}

QString FixtureSkipReason(const char *skipFile)
{
    QFile skip(fixturePath(QString::fromLatin1(skipFile)));
    return skip.open(QIODevice::ReadOnly) ? QString::fromUtf8(skip.readAll()).trimmed() : QString();
}

} // namespace

// A copy that ends inside a file, as the copy of a failing disk stops: the
// file comes back with every byte the copy holds of it, from its start up to
// the first byte the copy does not hold (of the cluster the end cuts, what
// the copy holds), marked damaged: never padded, never more. One whose last
// byte the copy holds comes back whole and unmarked, though the copy ends
// inside its last cluster. Before, NTFS gave such a file as 0 bytes, and FAT
// and exFAT only up to the copy's last whole cluster (with 256 KiB clusters,
// nothing of a photo whose first 150 KiB the copy held).
TEST(CutCopy, AFileTheCopysEndCutsKeepsEveryByteTheCopyHolds)
{
    struct Case
    {
        const char *image;
        const char *kept; // the folder holding the bytes written
        qint64 cluster;
        const char *path;
        CopyEnd where;
    };
    const Case cases[] = {
        {"cut_fat12.img", "cut_fat", 16384, "DCIM/big.jpg", CopyEnd::ThreeQuarters},
        {"cut_fat12.img", "cut_fat", 16384, "DCIM/big.jpg", CopyEnd::OneSector},
        {"cut_fat12.img", "cut_fat", 16384, "DCIM/big.jpg", CopyEnd::AClusterIn},
        {"cut_fat12.img", "cut_fat", 16384, "DCIM/big.jpg", CopyEnd::PastItsEnd},
        {"cut_fat12.img", "cut_fat", 16384, "DCIM/frag.jpg", CopyEnd::InItsSecondPiece},
        {"cut_fat12.img", "cut_fat", 16384, "DCIM/frag.jpg", CopyEnd::BetweenItsPieces},
        // A root entry without the archive bit is taken where the FAT bears
        // it out: here as far as the copy holds its chain.
        {"cut_fat12.img", "cut_fat", 16384, "ROOT.JPG", CopyEnd::ThreeQuarters},
        {"cut_fat32.img", "cut_fat", 512, "DCIM/big.jpg", CopyEnd::ThreeQuarters},
        {"cut_exfat256.img", "cut_reused", 262144, "DCIM/big.jpg", CopyEnd::ThreeQuarters},
        {"cut_exfat256.img", "cut_reused", 262144, "DCIM/big.jpg", CopyEnd::OneSector},
        {"cut_exfat256.img", "cut_reused", 262144, "DCIM/big.jpg", CopyEnd::PastItsEnd},
        {"cut_exfat256.img", "cut_reused", 262144, "DCIM/small.jpg", CopyEnd::ThreeQuarters},
        {"cut_exfat4k.img", "cut_reused", 4096, "DCIM/big.jpg", CopyEnd::ThreeQuarters},
        {"cut_exfat4k.img", "cut_reused", 4096, "DCIM/frag.jpg", CopyEnd::InItsSecondPiece},
        {"cut_exfat4k.img", "cut_reused", 4096, "DCIM/pair.jpg", CopyEnd::BetweenItsPieces},
        {"cut_ntfs.img", "cut_reused", 4096, "DCIM/big.jpg", CopyEnd::ThreeQuarters},
        {"cut_ntfs.img", "cut_reused", 4096, "DCIM/big.jpg", CopyEnd::OneSector},
        {"cut_ntfs.img", "cut_reused", 4096, "DCIM/big.jpg", CopyEnd::PastItsEnd},
        {"cut_ntfs.img", "cut_reused", 4096, "DCIM/frag.jpg", CopyEnd::InItsSecondPiece},
        {"cut_ntfs.img", "cut_reused", 4096, "DCIM/pair.jpg", CopyEnd::BetweenItsPieces},
    };
    const QString skipped = FixtureSkipReason("cut_reused.skip");
    QHash<QString, QByteArray> images;
    for (const Case &c : cases) {
        const QString image = QString::fromLatin1(c.image);
        SCOPED_TRACE(std::string(c.image) + " " + c.path + " " + std::to_string(int(c.where)));
        if (QLatin1String(c.kept) == QLatin1String("cut_reused") && !skipped.isEmpty())
            continue;
        if (!images.contains(image))
            images.insert(image, fixtureBytes(image));
        const QByteArray &whole = images[image];
        const QString name = QString::fromLatin1(c.path).section(QLatin1Char('/'), -1);
        const QByteArray file = fixtureBytes(QLatin1String(c.kept) + QLatin1Char('/') + name);
        ASSERT_FALSE(whole.isEmpty());
        ASSERT_FALSE(file.isEmpty());
        const QList<QPair<qint64, qint64>> layout = FileLayout(whole, file, c.cluster);
        ASSERT_FALSE(layout.isEmpty()) << "the file is not in the image once";
        const qint64 cut = CopyEndAt(c.where, layout, file.size(), c.cluster);
        ASSERT_GT(cut, 0) << "the file has no such place";
        ASSERT_LT(cut, whole.size());
        const qint64 held = HeldBytesOf(layout, cut);
        if (c.where == CopyEnd::PastItsEnd) {
            ASSERT_EQ(held, file.size());
            ASSERT_NE(cut % c.cluster, 0) << "the copy must end inside the file's last cluster";
        } else {
            ASSERT_LT(held, file.size());
        }

        const CutScan copy = WalkAndScan(whole.left(cut));
        ASSERT_EQ(copy.Volumes.size(), 1);
        const std::string path = c.path;
        ASSERT_EQ(copy.Named.count(path), 1u);
        EXPECT_EQ(copy.Named.at(path), ListedAs(quint64(held), file.left(held), held < file.size()).toStdString());
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << skipped.toStdString();
}

// A photo only the search by content of a walk finds (its entry or record
// gone), in a copy that ends inside it: found from its first byte to the
// copy's end (of a cluster the end cuts, what the copy holds), and marked
// cut, as a bare source of the same bytes marks it. Before, it was marked
// with nothing but a missing end marker, and its bytes in the cluster the
// end cuts were left out.
TEST(CutCopy, AFindByContentTheCopysEndCutsIsMarkedAndKeepsEveryByte)
{
    const QByteArray photo = fixtureBytes(QStringLiteral("dated/sweep.jpg"));
    ASSERT_FALSE(photo.isEmpty());
    for (const char *image : {"dated_fat.img", "dated_exfat.img", "dated_ntfs.img"}) {
        SCOPED_TRACE(image);
        const QByteArray whole = fixtureBytes(QString::fromLatin1(image));
        ASSERT_FALSE(whole.isEmpty());
        const qint64 at = whole.indexOf(photo);
        ASSERT_GE(at, 0);
        // Inside one of its clusters (of 1 KiB or more), not at its start.
        const qint64 held = 10 * 1024 + 512;
        ASSERT_LT(held, photo.size());
        const CutScan copy = WalkAndScan(whole.left(at + held));
        ASSERT_EQ(copy.Volumes.size(), 1);
        const QString line = ListedAs(quint64(held), photo.left(held), true);
        int matching = 0;
        for (const QString &found : copy.Found)
            matching += found.section(QLatin1Char(' '), 1) == line ? 1 : 0;
        EXPECT_EQ(matching, 1) << "want \"" << qPrintable(line) << "\" among:\n"
                               << qPrintable(copy.Found.join(QLatin1Char('\n')));
    }
}

namespace {

// The reader's scan of a cut copy, saved as a scan-information file keeps it
// and taken back by another reader: every find reads back alike.
template <typename Reader, typename State> void ExpectSavedScanReadsAlike(const QByteArray &copy)
{
    const QString path = QStringLiteral("/memory/cut-saved.img");
    auto source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope{source};
    source->SetImage(path, copy);
    fstest::ScanRun<Reader> run;
    run.Run(path, 512, 0, quint64(copy.size()) / 512);
    ASSERT_TRUE(run.reader.CopyEndsEarly());
    State state;
    run.reader.SaveState(&state, 512);
    fstest::ScanRun<Reader> again;
    again.reader.SetScanSetup(again.Setup(fstest::ScanList()));
    again.reader.SetVolume(0, quint64(copy.size()) / 512, path, 512);
    ASSERT_TRUE(again.reader.RestoreSavedState(state));
    for (const fstest::RecordingSink::Entry *e : run.sink.Files())
        again.reader.ClaimListedFile(e->Record);
    int cut = 0;
    for (const fstest::RecordingSink::Entry *e : run.sink.Files()) {
        SCOPED_TRACE(e->Name.toStdString());
        const QByteArray bytes = fstest::ReadBack(run.reader, e->Record);
        EXPECT_TRUE(fstest::ReadBack(again.reader, e->Record) == bytes);
        cut += e->Record.Damaged && !bytes.isEmpty() && bytes.size() % 4096 != 0 ? 1 : 0;
    }
    EXPECT_GT(cut, 0) << "a find the copy's end cuts inside a cluster";
}

} // namespace

// A saved scan of a copy cut inside a file reads its finds back as the scan
// did: the cut file up to the copy's end, the cluster the end cuts included.
TEST(CutCopy, ASavedScanReadsTheFilesTheCopysEndCutsAlike)
{
    const QByteArray fat = fixtureBytes(QStringLiteral("cut_fat12.img"));
    const QByteArray photo = fixtureBytes(QStringLiteral("cut_fat/big.jpg"));
    ASSERT_FALSE(fat.isEmpty());
    qsizetype at = fat.indexOf(photo.left(16384));
    ASSERT_GE(at, 0);
    ExpectSavedScanReadsAlike<CDosPartition, FatReaderState>(fat.left(at + 20 * 1024 + 512));

    const QString skipped = FixtureSkipReason("cut_reused.skip");
    if (!skipped.isEmpty())
        GTEST_SKIP() << skipped.toStdString();
    const QByteArray exfat = fixtureBytes(QStringLiteral("cut_exfat256.img"));
    const QByteArray big = fixtureBytes(QStringLiteral("cut_reused/big.jpg"));
    at = exfat.indexOf(big.left(65536));
    ASSERT_GE(at, 0);
    ExpectSavedScanReadsAlike<CexFAT, ExFatReaderState>(exfat.left(at + 150 * 1024));
}
