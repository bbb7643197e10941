// exFAT volumes made with mkfs.exfat for each test, their contents placed by
// the test writer, then damaged in one place: the reader takes the backup
// boot region where the main one fails its checksum, says when it could use
// neither, and bounds what a file's entry claims by what the volume holds.
#include "../CheckedRootFinds.h"
#include "../FsTestSupport.h"
#include "../ReaderFileSource.h"

#include "ExFatImageWriter.h"
#include "SystemTools.h"

#include "device/PartitionMapWalk.h"
#include "device/ScopedSectorSource.h"
#include "fs/common/PlannedFileSource.h"
#include "fs/exfat/CexFAT.h"
#include "platform/fake/FakeDestinationFs.h"
#include "platform/fake/FakeSectorSource.h"
#include "recover/QSavingFilesThread.h"
#include "results/model/TREEITEM.h"
#include "scan/FoundFileSource.h"
#include "TestSession.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>
#include <functional>

using namespace fstest;

namespace {

const QString kPath = QStringLiteral("/memory/damaged-exfat.img");

struct MadeExFat : ::testing::Test
{
    std::shared_ptr<FakeSectorSource> source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope{source};
    QTemporaryDir dir;
    QByteArray jpeg = MediaBytes(QStringLiteral("photo_exif.jpg"));

    // A fresh volume from mkfs.exfat: 8 MiB of 4 KiB clusters unless told.
    QByteArray Make(qint64 bytes = 8 << 20, const QString &clusterSize = QString())
    {
        const QString path = dir.filePath(QStringLiteral("volume.img"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(bytes));
        f.close();
        const QString tool = systemtools::Tool("mkfs.exfat");
        EXPECT_FALSE(tool.isEmpty()) << "mkfs.exfat not installed";
        QStringList args = {"-L", "CARD", path};
        if (!clusterSize.isEmpty())
            args = QStringList{"-c", clusterSize} + args;
        EXPECT_TRUE(systemtools::RunTool(tool, args));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    // A fresh card holding the photo in its root (contiguous, no chain) and
    // in DCIM (through the FAT).
    QByteArray PhotoInRootAndInDcim()
    {
        ExFatImageWriter writer(Make());
        writer.AddFile(writer.Root(), QStringLiteral("IMG_0001.JPG"), jpeg);
        const quint32 dcim = writer.AddFolder(writer.Root(), QStringLiteral("DCIM"));
        writer.AddFile(dcim, QStringLiteral("IMG_0002.JPG"), jpeg, false);
        return writer.Finish();
    }

    void Scan(ScanRun<CexFAT> &run, const QByteArray &bytes)
    {
        source->SetImage(kPath, bytes);
        run.Run(kPath, 512, 0, quint64(bytes.size()) / 512);
    }

    // A scan of bytes lists exactly the paths expected, each with the photo's bytes.
    void ExpectExactly(const QByteArray &bytes, const QStringList &expected)
    {
        ScanRun<CexFAT> run;
        Scan(run, bytes);
        const auto files = run.FilesByPath();
        for (const QString &p : expected) {
            const RecordingSink::Entry *e = files.value(p, nullptr);
            ASSERT_NE(e, nullptr) << p.toStdString();
            EXPECT_EQ(ReadBack(run.reader, e->Record), jpeg) << p.toStdString();
        }
        EXPECT_EQ(files.size(), expected.size());
    }
};

// Saves every file of the scan's root, checked, through the saving thread;
// returns the damage it reported.
QList<DamagedFile> SaveRoot(const ScanRun<CexFAT> &run, const std::shared_ptr<FakeDestinationFs> &dest)
{
    testsession::ResetRunState();
    SetDestinationFs(dest);
    FileCheckedRootFinds(run);
    VOLUMEINFO volume;
    volume.FsClass = FsClassCode::ExFat;
    volume.MediaKind = MediaKindCode::ImageRemovableDisk;
    QSavingFilesThread thread(testsession::Session());
    EXPECT_TRUE(thread.StartSaving(kPath, FakeDestinationFs::RootPath(), &volume,
                                   std::make_shared<ReaderFileSource>(run.reader)));
    thread.wait();
    EXPECT_EQ(thread.LastFailure(), QSavingFilesThread::Failure::None);
    const QList<DamagedFile> damaged = thread.DamagedFiles();
    SetDestinationFs(nullptr);
    testsession::ResetRunState();
    return damaged;
}

void Put32(QByteArray &b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

// Writes the checksum sector of the boot region at region (a byte offset)
// anew, as a tool that changed the region would.
void Resum(QByteArray &b, qsizetype region)
{
    const quint32 sum = ExFatBootSector::RegionChecksum(QByteArrayView(b.constData() + region, 11 * 512), 512);
    for (qsizetype k = 0; k < 512; k += 4)
        Put32(b, region + 11 * 512 + k, sum);
}

} // namespace

TEST_F(MadeExFat, MkfsBootRegionsPassTheirChecksumAndItCoversWhatItShould)
{
    const QByteArray bytes = Make();
    for (qsizetype region : {qsizetype(0), qsizetype(12 * 512)}) {
        QByteArray r = bytes.mid(region, 12 * 512);
        EXPECT_TRUE(ExFatBootSector::RegionChecksumMatches(r, 512));
        // The volume flags and the percent in use are left out of the sum.
        r[106] = char(0x02);
        r[107] = char(0x01);
        r[112] = char(0x33);
        EXPECT_TRUE(ExFatBootSector::RegionChecksumMatches(r, 512));
        r[96] = char(r[96] ^ 0x01); // the root cluster is not
        EXPECT_FALSE(ExFatBootSector::RegionChecksumMatches(r, 512));
    }
    EXPECT_FALSE(ExFatBootSector::RegionChecksumMatches(bytes.left(11 * 512), 512));
}

TEST_F(MadeExFat, BootRegionThatFailsItsChecksumGivesWayToTheBackup)
{
    const QByteArray clean = PhotoInRootAndInDcim();

    struct Case
    {
        const char *what;
        std::function<void(QByteArray &)> damage;
        VolumeSetupResult setup;
    };
    const QList<Case> cases = {
        {"intact", [](QByteArray &) {}, VolumeSetupResult::Ready},
        {"root cluster 0 in the main boot sector", [](QByteArray &b) { Put32(b, 96, 0); },
         VolumeSetupResult::FromBackup},
        {"main checksum sector wiped", [](QByteArray &b) { std::memset(b.data() + 11 * 512, 0, 512); },
         VolumeSetupResult::FromBackup},
        // Boot code changed and the backup's lengths wiped: the main sector's
        // fields still serve.
        {"main boot code changed, backup unusable",
         [](QByteArray &b) {
             b[200] = char(b[200] ^ 0x5A);
             std::memset(b.data() + 12 * 512 + 72, 0, 28);
         },
         VolumeSetupResult::Ready},
        // Plausible but wrong values under a checksum that holds.
        {"root cluster 0, checksum made anew", [](QByteArray &b) { Put32(b, 96, 0); Resum(b, 0); },
         VolumeSetupResult::FromBackup},
        {"root cluster past the heap, checksum made anew", [](QByteArray &b) { Put32(b, 96, 999999); Resum(b, 0); },
         VolumeSetupResult::FromBackup},
        {"FAT moved by a sector, checksum made anew",
         [](QByteArray &b) { Put32(b, 80, qFromLittleEndian<quint32>(b.constData() + 80) + 1); Resum(b, 0); },
         VolumeSetupResult::FromBackup},
        {"root cluster past the heap in both regions, checksums made anew",
         [](QByteArray &b) {
             for (qsizetype region : {qsizetype(0), qsizetype(12 * 512)}) {
                 Put32(b, region + 96, 999999);
                 Resum(b, region);
             }
         },
         VolumeSetupResult::Refused},
        {"both boot sectors' lengths wiped",
         [](QByteArray &b) {
             std::memset(b.data() + 72, 0, 28);
             std::memset(b.data() + 12 * 512 + 72, 0, 28);
         },
         VolumeSetupResult::Refused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = clean;
        c.damage(bytes);
        ScanRun<CexFAT> run;
        Scan(run, bytes);
        EXPECT_EQ(run.reader.LastSetupResult(), c.setup);
        EXPECT_EQ(run.reader.AbsoluteSectors(), c.setup == VolumeSetupResult::Refused);
        if (c.setup == VolumeSetupResult::Refused) {
            // Only the sweep of every sector: the photo by its signature.
            ASSERT_FALSE(run.sink.Files().empty());
            EXPECT_EQ(ReadBack(run.reader, run.sink.Files()[0]->Record), jpeg);
            continue;
        }
        const auto files = run.FilesByPath();
        for (const char *path : {"/IMG_0001.JPG", "/DCIM/IMG_0002.JPG"}) {
            const RecordingSink::Entry *e = files.value(QString::fromLatin1(path), nullptr);
            ASSERT_NE(e, nullptr) << path;
            EXPECT_EQ(ReadBack(run.reader, e->Record), jpeg) << path;
        }
    }
}

// A card written whole with exFAT (no partition table) whose main boot
// sector gives a volume length of 0 or one past the card, its checksum left
// stale or made good again: the card's walk gives the volume its backup's
// length, and the reader lists every file by name and folder from the
// backup boot region, each with its bytes.
TEST_F(MadeExFat, ACardWhoseMainBootSectorLengthCannotBeRightIsWalkedByItsBackup)
{
    const QByteArray clean = PhotoInRootAndInDcim();

    struct Case
    {
        const char *what;
        quint64 length; // ~0: as made
        bool resummed;
    };
    const Case cases[] = {
        {"undamaged", ~quint64(0), false},
        {"length 0", 0, false},
        {"length 0, checksum made good", 0, true},
        {"length past the card", quint64(0xffff) << 32, false},
        {"length past the card, checksum made good", quint64(0xffff) << 32, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = clean;
        if (c.length != ~quint64(0))
            qToLittleEndian<quint64>(c.length, bytes.data() + 72);
        if (c.resummed)
            Resum(bytes, 0);
        // The card holds 4 MiB more than the volume.
        bytes.append(QByteArray(4 << 20, '\0'));
        source->SetImage(kPath, bytes);

        VOLUMEINFO card;
        card.SetDevicePath(kPath);
        card.SectorSize = 512;
        card.SizeBytes = quint64(bytes.size());
        card.DeviceNumber = 1;
        card.MediaKind = MediaKindCode::ImageRemovableDisk;
        PartitionWalkOptions options;
        options.WalkFlavor = PartitionWalkOptions::Flavor::Image;
        WalkCounters counters;
        counters.NextDeviceNumber = 2;
        const QList<VOLUMEINFO> volumes = PartitionMapWalk::Walk(card, options, counters);
        if (volumes.size() != 1) {
            ADD_FAILURE() << volumes.size() << " volumes";
            continue;
        }
        const VOLUMEINFO &v = volumes[0];
        EXPECT_EQ(v.FsClass, FsClassCode::ExFat);
        EXPECT_EQ(v.StartSector, 0u);
        EXPECT_EQ(v.SectorCount, quint64(clean.size()) / 512);

        ScanRun<CexFAT> run;
        run.Run(kPath, 512, v.StartSector, v.StartSector + v.SectorCount);
        EXPECT_FALSE(run.reader.AbsoluteSectors());
        const auto files = run.FilesByPath();
        for (const char *path : {"/IMG_0001.JPG", "/DCIM/IMG_0002.JPG"}) {
            const RecordingSink::Entry *e = files.value(QString::fromLatin1(path), nullptr);
            EXPECT_NE(e, nullptr) << path;
            if (e != nullptr) {
                EXPECT_EQ(ReadBack(run.reader, e->Record), jpeg) << path;
            }
        }
        EXPECT_EQ(files.size(), 2);
    }
}

TEST_F(MadeExFat, SizesAreBoundedByTheHeapTheChainAndTheNextFile)
{
    ExFatImageWriter writer(Make());
    const quint64 clusterBytes = writer.ClusterBytes();
    const quint64 heapEnd = writer.Boot().ClusterEnd();
    writer.AddFile(writer.Root(), QStringLiteral("whole.jpg"), jpeg, false);
    ExFatImageWriter::Set huge;
    huge.Name = QStringLiteral("huge.jpg");
    huge.FirstCluster = writer.AddFile(writer.Root(), QStringLiteral("data.bin"), jpeg);
    huge.Size = quint64(1) << 62;
    writer.AddEntrySet(writer.Root(), huge);
    ExFatImageWriter::Set gone = huge;
    gone.Name = QStringLiteral("gone.jpg");
    gone.Size = quint64(1) << 40;
    gone.Deleted = true;
    writer.AddEntrySet(writer.Root(), gone);
    ExFatImageWriter::Set outside;
    outside.Name = QStringLiteral("outside.jpg");
    outside.FirstCluster = 0xFFFFFFF0;
    outside.Size = 1000;
    writer.AddEntrySet(writer.Root(), outside);
    const quint32 looped = writer.AddFile(writer.Root(), QStringLiteral("looped.jpg"), jpeg, false);
    writer.SetFat(looped + 1, looped); // the second cluster leads back to the first
    const QByteArray bytes = writer.Finish();

    ScanRun<CexFAT> run;
    Scan(run, bytes);
    const auto files = run.FilesByPath();
    struct Case
    {
        const char *path;
        bool damaged;
        quint64 size;
        qsizetype intact; // leading bytes that read back as the photo
    };
    // huge.jpg lies on data.bin's clusters, which end where looped.jpg
    // begins. gone.jpg, deleted, lost its first cluster to data.bin: it may
    // hold the heap from there, over a run that leaps over the clusters live
    // files hold after its first.
    ASSERT_LT(looped, heapEnd);
    const quint64 fromData = (looped - huge.FirstCluster) * clusterBytes;
    const Case cases[] = {
        {"/whole.jpg", false, quint64(jpeg.size()), jpeg.size()},
        {"/huge.jpg", true, fromData, jpeg.size()},
        {"/gone.jpg", true, (heapEnd - huge.FirstCluster) * clusterBytes, qsizetype(clusterBytes)},
        {"/outside.jpg", true, 0, 0},
        {"/looped.jpg", true, 2 * clusterBytes, qsizetype(2 * clusterBytes)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const RecordingSink::Entry *e = files.value(QString::fromLatin1(c.path), nullptr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Record.Damaged != 0, c.damaged);
        EXPECT_EQ(e->Record.Size, c.size);
        const QByteArray back = ReadBack(run.reader, e->Record);
        EXPECT_LE(quint64(back.size()), c.size);
        EXPECT_EQ(back.left(c.intact), jpeg.left(c.intact));
    }
}

// The volume the exFAT driver wrote, every live file of /DCIM/100CANON with
// its valid data length and data length set to 2^64 - 1 and its set's
// checksum made good again. Each is cut to its own run, before the next
// file, marked damaged, and reads back as its bytes; nothing listed holds
// more than the volume, and every other file is as it was.
TEST_F(MadeExFat, ContiguousFilesWithDamagedSizesEndWhereTheirRunAndTheNextFileSay)
{
    const QString reason = ExFatFilesSkipReason();
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const QByteArray clean = fixtureBytes(QStringLiteral("exfat_files.img"));
    ExFatImageWriter layout(clean);
    const quint64 clusterBytes = layout.ClusterBytes();
    QByteArray bytes = clean;
    // The sets of a folder's first cluster: offset of the File entry, name, first cluster.
    struct Found
    {
        qsizetype At;
        QString Name;
        quint32 First;
    };
    auto sets = [&](quint32 cluster) {
        QList<Found> out;
        const qsizetype base = qsizetype(layout.ClusterOffset(cluster));
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
        for (qsizetype at = base; at + 96 <= base + qsizetype(clusterBytes); at += 32) {
            if (p[at] != 0x85)
                continue;
            QString name;
            for (int k = 2; k <= p[at + 1]; ++k)
                for (int i = 0; i < 15; ++i)
                    name += QChar(quint16(p[at + k * 32 + 2 + i * 2] | (p[at + k * 32 + 3 + i * 2] << 8)));
            name.truncate(p[at + 32 + 3]);
            out.append({at, name, qFromLittleEndian<quint32>(p + at + 52)});
        }
        return out;
    };
    auto firstOf = [&](quint32 folder, const QString &name) {
        for (const Found &f : sets(folder))
            if (f.Name == name)
                return f.First;
        ADD_FAILURE() << "no " << name.toStdString();
        return quint32(0);
    };
    const quint32 camera = firstOf(firstOf(layout.Root(), QStringLiteral("DCIM")), QStringLiteral("100CANON"));
    ASSERT_GE(camera, 2u);

    ScanRun<CexFAT> before;
    Scan(before, clean);
    const auto original = before.FilesByPath();
    QStringList patched;
    for (const Found &f : sets(camera)) {
        auto *e = reinterpret_cast<unsigned char *>(bytes.data() + f.At);
        qToLittleEndian(~quint64(0), e + 32 + 8);
        qToLittleEndian(~quint64(0), e + 32 + 24);
        qToLittleEndian(ExFatImageWriter::SetChecksum(e, e[1] + 1), e + 2);
        patched << QStringLiteral("/DCIM/100CANON/") + f.Name;
    }
    ASSERT_GE(patched.size(), 3);

    ScanRun<CexFAT> run;
    Scan(run, bytes);
    const auto files = run.FilesByPath();
    quint64 listed = 0;
    for (auto it = original.cbegin(); it != original.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const RecordingSink::Entry *e = files.value(it.key(), nullptr);
        ASSERT_NE(e, nullptr);
        listed += e->Record.Size;
        const QByteArray was = ReadBack(before.reader, it.value()->Record);
        if (!patched.contains(it.key())) {
            EXPECT_EQ(e->Record.Damaged, it.value()->Record.Damaged);
            EXPECT_EQ(ReadBack(run.reader, e->Record), was);
            continue;
        }
        EXPECT_TRUE(e->Record.Damaged != 0);
        EXPECT_LE(e->Record.Size, (quint64(was.size()) + clusterBytes - 1) / clusterBytes * clusterBytes);
        EXPECT_EQ(ReadBack(run.reader, e->Record).left(was.size()), was);
    }
    EXPECT_LE(listed, quint64(bytes.size()));
}

TEST_F(MadeExFat, EntriesAfterASubfolderInTheSameClusterAreTaken)
{
    // Each folder holds a folder first and a photo after it, three deep.
    ExFatImageWriter writer(Make());
    quint32 folder = writer.Root();
    QStringList expected;
    QString path;
    for (int depth = 0; depth < 3; ++depth) {
        const QString name = QStringLiteral("Level %1").arg(depth);
        const quint32 inner = writer.AddFolder(folder, name);
        writer.AddFile(folder, QStringLiteral("after %1.jpg").arg(depth), jpeg);
        expected << path + QStringLiteral("/after %1.jpg").arg(depth);
        path += QLatin1Char('/') + name;
        folder = inner;
    }
    writer.AddFile(folder, QStringLiteral("deepest.jpg"), jpeg);
    expected << path + QStringLiteral("/deepest.jpg");
    ExpectExactly(writer.Finish(), expected);
}

TEST_F(MadeExFat, SetsAnywhereInAFolderClusterLargerThanOneReadAreTaken)
{
    // Folder clusters of 1 MiB are read a window at a time: sets that cross
    // a window's end, a long set, a folder met far into the cluster with a
    // photo after it, and a set that ends with the cluster all come back.
    ExFatImageWriter writer(Make(32 << 20, QStringLiteral("1M")));
    ASSERT_EQ(writer.ClusterBytes(), quint64(1) << 20);
    const quint32 root = writer.Root();
    const quint64 base = writer.ClusterOffset(root);
    // Slots before offset that are still free take entries the walk steps
    // over (volume-label type), so the next set starts at offset.
    const auto placeAt = [&](quint64 offset) {
        for (quint64 at = 0; at < offset; at += 32)
            if (writer.Bytes()[qsizetype(base + at)] == 0)
                writer.Bytes()[qsizetype(base + at)] = char(0x83);
    };
    struct Case
    {
        quint64 offset; // of the File entry in the root's cluster
        QString name;
        bool deleted;
    };
    const QString longName = QStringLiteral("a name of a hundred characters ").repeated(3).left(96) + ".jpg";
    const QList<Case> cases = {
        {64 * 1024 - 32, QStringLiteral("across the first window.jpg"), false},
        {128 * 1024 - 64, longName, false},
        {192 * 1024 - 32, QStringLiteral("deleted across a window.jpg"), true},
    };
    QStringList expected;
    for (const Case &c : cases) {
        placeAt(c.offset);
        const quint32 first = writer.Allocate(1, true);
        writer.WriteData(first, jpeg);
        ExFatImageWriter::Set set;
        set.Name = c.name;
        set.FirstCluster = first;
        set.Size = quint64(jpeg.size());
        set.Deleted = c.deleted;
        ASSERT_EQ(writer.AddEntrySet(root, set), base + c.offset) << c.name.toStdString();
        expected << QLatin1Char('/') + c.name;
    }
    placeAt(300 * 1024);
    const quint32 inner = writer.AddFolder(root, QStringLiteral("Far in"));
    writer.AddFile(inner, QStringLiteral("inside.jpg"), jpeg);
    writer.AddFile(root, QStringLiteral("after the folder.jpg"), jpeg);
    expected << QStringLiteral("/Far in/inside.jpg") << QStringLiteral("/after the folder.jpg");
    placeAt((1 << 20) - 3 * 32); // a set of three entries, the cluster's last
    writer.AddFile(root, QStringLiteral("last.jpg"), jpeg);
    expected << QStringLiteral("/last.jpg");

    ExpectExactly(writer.Finish(), expected);
}

// A live file's first cluster moved onto the first cluster of another file
// as large, its set's checksum left as it was: the size fits where the file
// now points, so only the checksum tells. The file is marked damaged; the
// file it points at and a file whose set is whole are not.
TEST_F(MadeExFat, ASetWhoseChecksumFailsMarksItsFileDamaged)
{
    ExFatImageWriter writer(Make());
    writer.AddFile(writer.Root(), QStringLiteral("moved.jpg"), jpeg);
    const quint32 other = writer.AddFile(writer.Root(), QStringLiteral("other.jpg"), jpeg);
    writer.AddFile(writer.Root(), QStringLiteral("chained.jpg"), jpeg, false);
    const quint64 root = writer.ClusterOffset(writer.Root());
    QByteArray bytes = writer.Finish();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    qsizetype moved = -1;
    for (qsizetype at = qsizetype(root); at + 96 <= qsizetype(root + writer.ClusterBytes()); at += 32)
        if (p[at] == 0x85 && p[at + 64 + 2] == 'm')
            moved = at;
    ASSERT_GT(moved, 0);
    ASSERT_TRUE(ExFatImageWriter::SetChecksum(p + moved, p[moved + 1] + 1)
                == qFromLittleEndian<quint16>(p + moved + 2));
    qToLittleEndian(other, bytes.data() + moved + 52);

    ScanRun<CexFAT> run;
    Scan(run, bytes);
    const auto files = run.FilesByPath();
    for (const char *name : {"/moved.jpg", "/other.jpg", "/chained.jpg"}) {
        SCOPED_TRACE(name);
        const RecordingSink::Entry *e = files.value(QString::fromLatin1(name), nullptr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Record.Damaged != 0, std::strcmp(name, "/moved.jpg") == 0);
        EXPECT_EQ(ReadBack(run.reader, e->Record), jpeg);
    }
}

// A file whose valid data length lies below its data length, its set's
// checksum made good again: the volume never wrote its end (an interrupted
// recording, or damage). It is listed and saved at the valid length, marked
// damaged, and its save says it is cut; with nothing written at all it is not
// kept. The file beside it, and the unpatched volume, give no damage.
TEST_F(MadeExFat, AValidDataLengthBelowTheDataLengthMarksTheFileAndItsSaveSaysCut)
{
    ExFatImageWriter writer(Make());
    const quint64 clusterBytes = writer.ClusterBytes();
    ASSERT_GT(quint64(jpeg.size()), 2 * clusterBytes);
    writer.AddFile(writer.Root(), QStringLiteral("IMG_0001.JPG"), jpeg, false);
    writer.AddFile(writer.Root(), QStringLiteral("other.jpg"), jpeg);
    const quint64 root = writer.ClusterOffset(writer.Root());
    const QByteArray clean = writer.Finish();
    const auto *p = reinterpret_cast<const unsigned char *>(clean.constData());
    qsizetype at = -1;
    for (qsizetype i = qsizetype(root); i + 96 <= qsizetype(root + clusterBytes); i += 32)
        if (p[i] == 0x85 && p[i + 64 + 2] == 'I')
            at = i;
    ASSERT_GT(at, 0);
    ASSERT_EQ(qFromLittleEndian<quint64>(p + at + 32 + 8), quint64(jpeg.size()));
    ASSERT_EQ(qFromLittleEndian<quint64>(p + at + 32 + 24), quint64(jpeg.size()));

    struct Case
    {
        const char *what;
        qsizetype valid; // the valid data length written; the data length stays
    };
    const Case cases[] = {
        {"unpatched", jpeg.size()},
        {"within the last cluster", jpeg.size() - 122},
        {"by more than a cluster", jpeg.size() - qsizetype(clusterBytes) - 300},
        {"nothing written", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = clean;
        auto *e = reinterpret_cast<unsigned char *>(bytes.data() + at);
        qToLittleEndian(quint64(c.valid), e + 32 + 8);
        qToLittleEndian(ExFatImageWriter::SetChecksum(e, e[1] + 1), e + 2);
        ScanRun<CexFAT> run;
        Scan(run, bytes);
        const auto files = run.FilesByPath();
        const RecordingSink::Entry *patched = files.value(QStringLiteral("/IMG_0001.JPG"), nullptr);
        const RecordingSink::Entry *other = files.value(QStringLiteral("/other.jpg"), nullptr);
        ASSERT_NE(patched, nullptr);
        ASSERT_NE(other, nullptr);
        const bool cut = c.valid < jpeg.size();
        EXPECT_EQ(patched->Record.Damaged != 0, cut);
        EXPECT_EQ(patched->Record.Size, quint64(c.valid));
        EXPECT_EQ(ReadBack(run.reader, patched->Record), jpeg.left(c.valid));
        EXPECT_EQ(other->Record.Damaged, 0);

        auto dest = std::make_shared<FakeDestinationFs>();
        const QList<DamagedFile> damaged = SaveRoot(run, dest);
        EXPECT_EQ(dest->FileData(QStringLiteral("Root/other.jpg")), jpeg);
        if (!cut) {
            EXPECT_EQ(dest->FileData(QStringLiteral("Root/IMG_0001.JPG")), jpeg);
            EXPECT_TRUE(damaged.isEmpty());
            continue;
        }
        ASSERT_EQ(damaged.size(), 1);
        EXPECT_EQ(damaged[0].Name, QStringLiteral("IMG_0001.JPG"));
        EXPECT_TRUE(damaged[0].Cut);
        EXPECT_EQ(damaged[0].BadSectors, 0u);
        EXPECT_EQ(damaged[0].MostlyUnread, c.valid == 0);
        EXPECT_EQ(dest->Files().contains(QStringLiteral("Root/IMG_0001.JPG")), c.valid > 0);
        if (c.valid > 0) {
            EXPECT_EQ(dest->FileData(QStringLiteral("Root/IMG_0001.JPG")), jpeg.left(c.valid));
        }
    }
}

// A copy that ends inside the volume's cluster heap, as the copy of a failing
// card stops: the photo in the root and the one in TWO's first cluster come
// back whole; TWO, whose second cluster lies past the end, and LATER, whose
// listing lies there whole, are listed and marked as folders not read whole
// (before, their listings were cut short in silence), and the reader says
// the copy ends before its file system does.
TEST_F(MadeExFat, FoldersWhoseListingsRunPastTheEndOfACopyAreSaidNotReadWhole)
{
    ExFatImageWriter writer(Make());
    const quint32 root = writer.Root();
    writer.AddFile(root, QStringLiteral("IMG_0001.JPG"), jpeg);
    const quint32 two = writer.Allocate(1, false);
    ExFatImageWriter::Set folder;
    folder.Name = QStringLiteral("TWO");
    folder.Attributes = 0x10;
    folder.FirstCluster = two;
    folder.Size = 2 * writer.ClusterBytes();
    folder.Contiguous = false;
    writer.AddEntrySet(root, folder);
    writer.AddFile(two, QStringLiteral("IMG_0002.JPG"), jpeg, false);
    writer.AddFile(root, QStringLiteral("BIG.MOV"), QByteArray(1 << 20, 'm'));
    const quint32 second = writer.Allocate(1, false);
    writer.SetFat(two, second);
    writer.AddFile(second, QStringLiteral("IMG_0003.JPG"), jpeg, false);
    const quint32 later = writer.AddFolder(root, QStringLiteral("LATER"));
    writer.AddFile(later, QStringLiteral("IMG_0004.JPG"), jpeg, false);
    ASSERT_GT(later, second);
    const QByteArray whole = writer.Finish();
    const qint64 cut = qint64(writer.ClusterOffset(second));
    ASSERT_LT(cut, whole.size());

    ScanRun<CexFAT> run;
    Scan(run, whole.left(cut));
    EXPECT_EQ(run.reader.LastSetupResult(), VolumeSetupResult::Ready);
    EXPECT_TRUE(run.reader.CopyEndsEarly());
    const auto files = run.FilesByPath();
    for (const char *path : {"/IMG_0001.JPG", "/TWO/IMG_0002.JPG"}) {
        SCOPED_TRACE(path);
        const RecordingSink::Entry *e = files.value(QString::fromLatin1(path), nullptr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Record.Damaged, DamageMarks::None);
        EXPECT_EQ(ReadBack(run.reader, e->Record), jpeg);
    }
    QStringList marked;
    for (qint64 id : run.sink.MarkedIds)
        if (const RecordingSink::Entry *e = run.sink.ById(id); e && e->Record.IsFolder())
            marked << e->Name;
    marked.sort();
    EXPECT_EQ(marked, (QStringList{QStringLiteral("LATER"), QStringLiteral("TWO")}));
    EXPECT_EQ(run.sink.ListingsNotWhole, 1);

    // The whole volume: nothing is said.
    ScanRun<CexFAT> all;
    Scan(all, whole);
    EXPECT_FALSE(all.reader.CopyEndsEarly());
    EXPECT_TRUE(all.sink.MarkedIds.empty());
    EXPECT_EQ(all.FilesByPath().size(), 5);
}
