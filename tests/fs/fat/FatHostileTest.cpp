// Hostile FAT volumes scan to the end: chains that loop, folders that
// contain their ancestors, absurd values and sectors that cannot be read.
#include "../FsTestSupport.h"

#include "device/ScopedSectorSource.h"
#include "fs/fat/CDosPartition.h"
#include "platform/fake/FakeSectorSource.h"

#include <cstring>

using namespace fstest;

namespace {

// Each test scans a FAT16 image that has been damaged in one chosen way and checks that the scan
// still ends and still finds the files the damage did not touch. The fixture first scans the
// intact image to learn where two folders lie. A test then edits the bytes in memory or marks
// sectors unreadable, calls Scan, and inspects the reader and the recorded entries. Edits to the
// bytes must come before Scan, which is what hands them to the fake source.
const QString kPath = QStringLiteral("/memory/fat16.img");

// fat16.img served from memory, with the places of its folders and FATs.
struct HostileFat16 : ::testing::Test
{
    std::shared_ptr<FakeSectorSource> source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope{source};
    QByteArray bytes = fixtureBytes(QStringLiteral("fat16.img"));
    // Taken from the intact image, so the helpers' offsets stay right whatever a test does to the
    // bytes.
    FATBOOTINFO boot;
    quint32 camera = 0, day1 = 0;
    quint64 cameraOffset = 0, day1Offset = 0;

    void SetUp() override
    {
        ScanRun<CDosPartition> first;
        source->SetImage(kPath, bytes);
        first.Run(kPath, 512, 0, quint64(bytes.size()) / 512);
        boot = first.reader.Boot();
        for (const RecordingSink::Entry &e : first.sink.Entries) {
            if (e.Name == QLatin1String("Camera"))
                camera = quint32(e.Record.Location);
            if (e.Name == QLatin1String("Day1"))
                day1 = quint32(e.Record.Location);
        }
        // Data clusters start at 2, so 0 means the folder was not found. A fatal failure here
        // keeps the test body from running with useless offsets.
        ASSERT_NE(camera, 0u);
        ASSERT_NE(day1, 0u);
        cameraOffset = first.reader.ClusterOffset(camera);
        day1Offset = first.reader.ClusterOffset(day1);
    }

    // Writes the little-endian entry into every FAT copy, so the copies agree and the scan cannot
    // escape the damage by choosing another. Cluster 5, for example, lies 10 bytes into each copy.
    void SetFat(quint32 cluster, quint16 value)
    {
        for (int copy = 0; copy < boot.NumFats; ++copy) {
            const qsizetype at =
                qsizetype((boot.ReservedSectors + quint64(copy) * boot.FatSize) * 512 + cluster * 2);
            bytes[at] = char(value & 0xFF);
            bytes[at + 1] = char(value >> 8);
        }
    }

    // A folder entry in the first free slot of the directory cluster at offset.
    void AddFolderEntry(quint64 dirOffset, const char *name11, quint32 cluster)
    {
        for (quint64 at = dirOffset; at < dirOffset + boot.ClusterBytes(); at += 32) {
            // A first byte of 0 marks a slot never used and ends the directory, so taking the
            // first such slot keeps the new entry within the part that is read.
            if (bytes[qsizetype(at)] != 0)
                continue;
            char entry[32] = {};
            std::memcpy(entry, name11, 11);
            entry[11] = 0x10;
            entry[24] = 0x21; // 1980-01-01
            // Only the low 16 bits of the cluster are stored, which is enough on FAT16. The name
            // must supply 11 characters, padded with spaces.
            entry[26] = char(cluster & 0xFF);
            entry[27] = char(cluster >> 8);
            std::memcpy(bytes.data() + at, entry, 32);
            return;
        }
        FAIL() << "no free slot";
    }

    ScanRun<CDosPartition> &Scan(ScanRun<CDosPartition> &run)
    {
        source->SetImage(kPath, bytes);
        run.Run(kPath, 512, 0, quint64(bytes.size()) / 512);
        return run;
    }

    // Reports each missing path without stopping, and accepts additional files.
    static void ExpectFound(const ScanRun<CDosPartition> &run, std::initializer_list<const char *> paths)
    {
        const auto files = run.FilesByPath();
        for (const char *p : paths)
            EXPECT_TRUE(files.contains(QString::fromUtf8(p))) << p;
    }
};

} // namespace

TEST_F(HostileFat16, FolderChainsThatLoopEnd)
{
    SetFat(camera, quint16(camera)); // a folder chained to itself
    SetFat(day1, quint16(camera));   // a folder chained into its parent
    ScanRun<CDosPartition> run;
    Scan(run);
    ExpectFound(run, {"/Camera/picture.gif", "/Camera/IMG_0001.JPG", "/Camera/Day1/picture_le.tif", "/tune.mp3"});
}

TEST_F(HostileFat16, FolderThatContainsItsAncestorOrItselfIsNotWalkedAgain)
{
    AddFolderEntry(day1Offset, "LOOP       ", camera);
    AddFolderEntry(day1Offset, "SELF       ", day1);
    // Day1 now has two names in Camera, yet its files may be listed only once, and under Day1.
    AddFolderEntry(cameraOffset, "AGAIN      ", day1);
    ScanRun<CDosPartition> run;
    Scan(run);
    ExpectFound(run, {"/Camera/picture.gif", "/Camera/Day1/picture_le.tif"});
    QSet<QString> paths;
    for (const RecordingSink::Entry *e : run.sink.Files()) {
        const QString path = run.sink.PathOf(*e, run.reader.RootId());
        EXPECT_FALSE(path.contains(QLatin1String("LOOP")) || path.contains(QLatin1String("SELF"))) << path.toStdString();
        EXPECT_FALSE(paths.contains(path)) << path.toStdString();
        paths.insert(path);
    }
}

TEST_F(HostileFat16, ChainThroughTheWholeTableBackToItsStartEnds)
{
    const quint32 clusters = quint32(boot.DataClusters());
    // Data clusters run from 2 to clusters + 1. With 4 of them the links are 2 to 3, 3 to 4 and 4
    // to 5, and the line after the loop closes 5 to 2.
    for (quint32 c = 2; c + 1 < clusters + 2; ++c)
        SetFat(c, quint16(c + 1));
    SetFat(clusters + 1, 2);
    ScanRun<CDosPartition> run;
    Scan(run);
    EXPECT_EQ(run.sink.Roots, 1);
    // A live file's chain is then the rest of the volume; reading it back
    // stops at its size. Deleted files find no free cluster after their first.
    for (const RecordingSink::Entry *e : run.sink.Files()) {
        const quint64 back = quint64(ReadBack(run.reader, e->Record).size());
        if (e->Record.Deleted)
            EXPECT_EQ(back, qMin<quint64>(e->Record.Size, boot.ClusterBytes())) << e->Name.toStdString();
        else
            EXPECT_EQ(back, e->Record.Size) << e->Name.toStdString();
    }
}

TEST_F(HostileFat16, AbsurdSizeIsCutToTheChainAndMarked)
{
    // IMG_0001.JPG claims 4 GiB: it is listed with what its chain holds.
    const int at = bytes.indexOf(QByteArray("IMG_0001JPG"), qsizetype(cameraOffset));
    ASSERT_GT(at, 0);
    std::memset(bytes.data() + at + 28, 0xFF, 4);
    ScanRun<CDosPartition> run;
    Scan(run);
    const auto files = run.FilesByPath();
    const RecordingSink::Entry *photo = files.value(QStringLiteral("/Camera/IMG_0001.JPG"), nullptr);
    ASSERT_NE(photo, nullptr);
    const QByteArray jpeg = MediaBytes(QStringLiteral("photo_plain.jpg"));
    const quint64 clusterBytes = boot.ClusterBytes();
    EXPECT_TRUE(photo->Record.Damaged != 0);
    // The size is rounded up to whole clusters: 5000 bytes in 2048-byte clusters would give 6144.
    // Hence only the leading part is compared with the photo below.
    EXPECT_EQ(photo->Record.Size, (quint64(jpeg.size()) + clusterBytes - 1) / clusterBytes * clusterBytes);
    EXPECT_EQ(ReadBack(run.reader, photo->Record).left(jpeg.size()), jpeg);
    ExpectFound(run, {"/Camera/picture.gif"});
}

TEST_F(HostileFat16, AbsurdBootSectorMeansTheSectorSweep)
{
    // FAT allows only powers of two here, so 3 cannot be valid.
    bytes[13] = char(3);         // three sectors per cluster
    bytes[22] = bytes[23] = char(0xFF); // and a FAT as large as it gets
    ScanRun<CDosPartition> run;
    Scan(run);
    EXPECT_TRUE(run.reader.AbsoluteSectors());
    bool foundJpeg = false;
    for (const RecordingSink::Entry *e : run.sink.Files())
        foundJpeg = foundJpeg || ReadBack(run.reader, e->Record) == MediaBytes(QStringLiteral("photo_exif.jpg"));
    EXPECT_TRUE(foundJpeg);
}

TEST_F(HostileFat16, UnreadableFirstFatCopyIsReplacedByTheSecond)
{
    // Only the first sector of the first copy fails, which is enough to make the reader switch.
    // Reading the movie back then proves that chains are followed through the second copy.
    source->AddUnreadable(kPath, quint64(boot.ReservedSectors) * 512, 512);
    ScanRun<CDosPartition> run;
    Scan(run);
    EXPECT_EQ(run.reader.Mode(), FatMode::Copy2);
    ExpectFound(run, {"/Camera/picture.gif", "/Camera/Day1/A movie with a long name.mov", "/tune.mp3"});
    const auto files = run.FilesByPath();
    const RecordingSink::Entry *movie = files.value(QStringLiteral("/Camera/Day1/A movie with a long name.mov"));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(ReadBack(run.reader, movie->Record), MediaBytes(QStringLiteral("clip.mov")));
}

TEST_F(HostileFat16, UnreadableFolderAndDataEndTheirPartOnly)
{
    source->AddUnreadable(kPath, day1Offset, boot.ClusterBytes());
    ScanRun<CDosPartition> run;
    Scan(run);
    ExpectFound(run, {"/Camera/picture.gif", "/tune.mp3"});
    EXPECT_FALSE(run.FilesByPath().contains(QStringLiteral("/Camera/Day1/picture_le.tif")));
    // A file over an unreadable sector keeps its size; the sector reads as zeros.
    const RecordingSink::Entry *tune = run.FilesByPath().value(QStringLiteral("/tune.mp3"));
    ASSERT_NE(tune, nullptr);
    // ClusterOffset counts from the start of the volume, so StartByte is added to get a position
    // in the image. The extra 512 selects the file's second sector, and marking it after the scan
    // means only ReadBack meets it.
    const quint64 at = run.reader.Io().StartByte() + run.reader.ClusterOffset(tune->Record.Location) + 512;
    source->AddUnreadable(kPath, at, 512);
    const QByteArray back = ReadBack(run.reader, tune->Record);
    QByteArray want = MediaBytes(QStringLiteral("tune.mp3"));
    std::memset(want.data() + 512, 0, 512);
    EXPECT_EQ(back, want);
}
