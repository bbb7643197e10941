#include "HfsTestSupport.h"

#include "device/ReadDeviceSectors.h"
#include "fs/hfs/HfsVolumeGeometry.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <vector>

using namespace scantest;

namespace {

const QString Dev = QStringLiteral("/fake/hfs.img");

HfsVolumeBuilder::Options Plus(quint32 blockSize, quint32 totalBlocks)
{
    HfsVolumeBuilder::Options o;
    o.blockSize = blockSize;
    o.totalBlocks = totalBlocks;
    return o;
}

// Every find of the HFS+ scan is what the raw scan of the same image finds at
// that sector: same name, size and type folder.
void ExpectAsTheRawScanFilesThem(const QHash<qint64, Find> &hfs, const QString &path, quint64 sectors)
{
    testsession::Store().Release();
    RawScanRun raw;
    raw.Run(path, 0, sectors);
    const QHash<qint64, Find> rawFinds = CollectFinds();
    for (const Find &f : hfs) {
        ASSERT_TRUE(rawFinds.contains(f.Id)) << qPrintable(f.Name);
        EXPECT_EQ(rawFinds[f.Id].Name, f.Name);
        EXPECT_EQ(rawFinds[f.Id].Size, f.Size);
        EXPECT_EQ(rawFinds[f.Id].Folder, f.Folder);
        EXPECT_EQ(rawFinds[f.Id].Group, f.Group);
    }
}

} // namespace

// Volumes of every kind the builder lays out, each planted with the fixture
// photos (one of them also as a deleted file, in no catalog record), found
// whole in their type folders, exactly as the raw scan files them.
TEST(HfsScan, EveryPlantedPhotoComesBackWholeInItsTypeFolder)
{
    struct Case
    {
        const char *name;
        HfsVolumeBuilder::Options options;
        quint64 startSector = 0;  // the volume inside a larger image
        bool wrapped = false;     // inside an HFS wrapper, scanned through its master directory block
    };
    HfsVolumeBuilder::Options hfsx = Plus(4096, 512);
    hfsx.hfsx = true;
    HfsVolumeBuilder::Options small = Plus(512, 4096);
    HfsVolumeBuilder::Options big = Plus(65536, 64);
    big.catalogNodeSize = 8192;
    const Case cases[] = {
        {"HFS+ 4 KiB blocks", Plus(4096, 512)},
        {"HFSX", hfsx},
        {"512-byte blocks", small},
        {"64 KiB blocks, 8 KiB catalog nodes", big},
        {"catalog spilling into the overflow tree", SpilledCatalog(640, 512)},
        {"volume 1 MiB into the image", Plus(4096, 512), 2048},
        {"HFS wrapper", Plus(4096, 512), 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoadShippedLists();
        HfsVolumeBuilder builder(c.options);
        PlantPhotos(builder);
        builder.AddFile(QString(), MediaBytes(QStringLiteral("photo_plain.jpg")), 3); // deleted
        QByteArray volume = builder.Build();
        quint64 offset = c.startSector * 512;
        VOLUMEINFO record;
        QByteArray image;
        if (c.wrapped) {
            image = HfsVolumeBuilder::WrapInHfs(volume, 4096, 4, 1, &offset);
            record = HfsRecord(Dev, quint64(image.size()), FsClassCode::Hfs, 0, 0);
        } else {
            image = QByteArray(qsizetype(offset), '\x5a') + volume + QByteArray(64 * 1024, '\x5a');
            record = HfsRecord(Dev, quint64(volume.size()), FsClassCode::HfsPlusOrNone, c.startSector);
        }
        HfsScanRun run;
        run.source->SetImage(Dev, image);
        run.Run(record);
        EXPECT_EQ(run.thread.LastSetupResult(), HfsSetupResult::Ready);
        EXPECT_EQ(run.events, QStringList({"SetEndingToolBarSetting", "HideRawFilesWidget", "ShowRootDirChild",
                                           "CheckIfNoDataFound", "CompleteProcess"}));
        const QHash<qint64, Find> finds = CollectFinds();
        ExpectPhotosFound(finds, image, offset, builder);
        EXPECT_EQ(finds.size(), PhotoMedia().size() + 1);
        EXPECT_TRUE(run.totals.endsWith(QStringLiteral(" in 10 File(s) in 5 Folder(s)"))) << qPrintable(run.totals);
        ExpectAsTheRawScanFilesThem(finds, Dev, quint64(image.size()) / 512);
    }
}

// A damaged volume is scanned with what is still valid, and one that has
// nothing usable is refused: no block is read, and the scan completes with
// nothing found.
TEST(HfsScan, DamagedVolumesEndWithWhatWasValid)
{
    struct Case
    {
        const char *name;
        std::function<void(QByteArray &, const HfsVolumeBuilder &)> damage;
        HfsSetupResult setup;
    };
    auto zero = [](QByteArray &b, quint64 at, qsizetype n) { b.replace(qsizetype(at), n, QByteArray(n, '\0')); };
    auto bothBlockSizes = [](quint32 size) {
        return [size](QByteArray &v, const HfsVolumeBuilder &b) {
            Put32(v, b.VolumeHeaderOffset + 40, size);
            Put32(v, b.AlternateHeaderOffset() + 40, size);
        };
    };
    const Case cases[] = {
        {"volume header lost, its copy near the end used",
         [zero](QByteArray &v, const HfsVolumeBuilder &b) { zero(v, b.VolumeHeaderOffset, 512); },
         HfsSetupResult::Ready},
        {"catalog header node damaged: the node size is estimated",
         [](QByteArray &v, const HfsVolumeBuilder &b) { Put32(v, b.CatalogNodeOffset(0) + 4, 7); },
         HfsSetupResult::Ready},
        {"extents tree cycling through its own root",
         [](QByteArray &v, const HfsVolumeBuilder &b) {
             // The root's records all point back at the root.
             const quint64 root = b.ExtentsNodeOffset(b.ExtentsRootNode());
             Put32(v, root + 14 + 12, b.ExtentsRootNode());
             Put32(v, root + 14 + 16 + 12, b.ExtentsRootNode());
         },
         HfsSetupResult::Ready},
        {"extents leaves linked in a ring",
         [](QByteArray &v, const HfsVolumeBuilder &b) {
             Put32(v, b.ExtentsNodeOffset(b.ExtentsLeafNodes().last()), b.ExtentsLeafNodes().first());
         },
         HfsSetupResult::Ready},
        {"both volume headers lost",
         [zero](QByteArray &v, const HfsVolumeBuilder &b) {
             zero(v, b.VolumeHeaderOffset, 512);
             zero(v, b.AlternateHeaderOffset(), 512);
         },
         HfsSetupResult::Refused},
        {"block size 0", bothBlockSizes(0), HfsSetupResult::Refused},
        {"block size 256", bothBlockSizes(256), HfsSetupResult::Refused},
        {"block size not a power of two", bothBlockSizes(3072), HfsSetupResult::Refused},
        {"block size of 16 MiB", bothBlockSizes(1u << 24), HfsSetupResult::Refused},
        {"catalog wiped: no node size", [zero](QByteArray &v, const HfsVolumeBuilder &b) {
             for (const auto &p : b.CatalogPieces())
                 zero(v, quint64(p.first) * 4096, qsizetype(p.second) * 4096);
         },
         HfsSetupResult::Refused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoadShippedLists();
        HfsVolumeBuilder builder(SpilledCatalog(640, 512));
        PlantPhotos(builder);
        QByteArray image = builder.Build();
        c.damage(image, builder);
        HfsScanRun run;
        run.source->SetImage(Dev, image);
        run.Run(HfsRecord(Dev, quint64(image.size())));
        EXPECT_EQ(run.thread.LastSetupResult(), c.setup);
        const QHash<qint64, Find> finds = CollectFinds();
        if (c.setup == HfsSetupResult::Ready) {
            ExpectPhotosFound(finds, image, 0, builder);
            EXPECT_EQ(finds.size(), PhotoMedia().size());
        } else {
            EXPECT_TRUE(finds.isEmpty());
            EXPECT_EQ(run.totals, QStringLiteral("Total 0 KB in 0 File(s) in 0 Folder(s)"));
        }
        EXPECT_EQ(run.events, QStringList({"SetEndingToolBarSetting", "HideRawFilesWidget", "ShowRootDirChild",
                                           "CheckIfNoDataFound", "CompleteProcess"}));
        EXPECT_FALSE(WorkerList::Busy().load());
    }
}

// Unreadable stretches of the volume read as zeros; the scan goes on past
// them and finds every file that lies elsewhere.
TEST(HfsScan, UnreadableBlocksAreZerosAndTheScanGoesOn)
{
    LoadShippedLists();
    HfsVolumeBuilder builder(Plus(4096, 4096));
    PlantPhotos(builder, 300); // files far apart: several chunks of reads
    const QByteArray image = builder.Build();
    HfsScanRun run;
    run.source->SetImage(Dev, image);
    const HfsVolumeBuilder::File &first = builder.Files().first();
    const HfsVolumeBuilder::File &second = builder.Files().at(1);
    // The first photo's start and a run of free blocks before the second.
    run.source->AddUnreadable(Dev, quint64(first.firstBlock) * 4096, 512);
    run.source->AddUnreadable(Dev, quint64(second.firstBlock - 20) * 4096, 10 * 4096);
    run.Run(HfsRecord(Dev, quint64(image.size())));
    const QHash<qint64, Find> finds = CollectFinds();
    EXPECT_FALSE(finds.contains(qint64(first.firstBlock) * 8));
    EXPECT_EQ(finds.size(), PhotoMedia().size() - 1);
    for (const HfsVolumeBuilder::File &f : builder.Files())
        if (&f != &first) {
            EXPECT_TRUE(finds.contains(qint64(f.firstBlock) * 8)) << qPrintable(f.name);
        }
}

// A photo whose end lies in blocks that cannot be read is walked on over
// their zeros into the photo behind it and sized up to that one's end
// marker. The photo behind it, untouched, is still found whole under its own
// find; the cut one is found too.
TEST(HfsScan, AFindRunningOverUnreadableBlocksHidesNoFileBehindThem)
{
    for (const quint32 blockSize : {4096u, 512u}) {
        SCOPED_TRACE(blockSize);
        LoadShippedLists();
        HfsVolumeBuilder builder(Plus(blockSize, 2 * 1024 * 1024 / blockSize));
        const QByteArray cut = MediaBytes(QStringLiteral("photo_exif.jpg"));
        const QByteArray behind = MediaBytes(QStringLiteral("photo_plain.jpg"));
        const int cutIndex = builder.AddFile(QStringLiteral("cut.jpg"), cut, 2);
        const int behindIndex = builder.AddFile(QStringLiteral("behind.jpg"), behind, 1);
        builder.AddFile(QStringLiteral("after.png"), MediaBytes(QStringLiteral("picture.png")), 3);
        const QByteArray image = builder.Build();
        const HfsVolumeBuilder::File &c = builder.Files().at(cutIndex);
        const HfsVolumeBuilder::File &b = builder.Files().at(behindIndex);
        HfsScanRun run;
        run.source->SetImage(Dev, image);
        // From the cut photo's last 4 KiB (its end marker) up to the block
        // before the photo behind it.
        const quint64 cutEnd = quint64(c.firstBlock) * blockSize + quint64(cut.size());
        const quint64 failFrom = (cutEnd - 4096) / 4096 * 4096;
        run.source->AddUnreadable(Dev, failFrom, quint64(b.firstBlock) * blockSize - failFrom);
        run.Run(HfsRecord(Dev, quint64(image.size())));
        const QHash<qint64, Find> finds = CollectFinds();
        const qint64 cutSector = qint64(c.firstBlock) * blockSize / 512;
        const qint64 behindSector = qint64(b.firstBlock) * blockSize / 512;
        ASSERT_TRUE(finds.contains(cutSector));
        EXPECT_TRUE(finds.contains(behindSector)) << "the photo behind the unreadable blocks is lost";
        EXPECT_EQ(finds[behindSector].Size, quint64(behind.size()));
        EXPECT_EQ(image.mid(behindSector * 512, behind.size()), behind);
        EXPECT_EQ(finds.size(), 3);
    }
}

namespace {

// Serves images from memory and runs a hook before each read (with the
// read's offset), outside any lock.
class HookedSource : public SectorSource
{
public:
    std::shared_ptr<FakeSectorSource> inner = std::make_shared<FakeSectorSource>();
    std::function<void(quint64)> hook;
    std::function<void(quint64, size_t)> spanHook; // with the read's length too
    qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        if (hook)
            hook(offset);
        if (spanHook)
            spanHook(offset, count);
        return inner->ReadAt(path, offset, buffer, count);
    }
};

} // namespace

// The recognisers size each find from the chunk the block scan read (the
// shared read-ahead holds it): no byte of a planted photo is read from the
// device twice, and every photo is found whole, as before.
TEST(HfsScan, RecognisersReadThePhotosFromTheScansOwnChunk)
{
    LoadShippedLists();
    HfsVolumeBuilder builder(Plus(4096, 2048));
    PlantPhotos(builder, 2);
    const QByteArray image = builder.Build();
    auto source = std::make_shared<HookedSource>();
    source->inner->SetImage(Dev, image);
    QMutex mutex;
    std::vector<int> readsOfSector(size_t(image.size() / 512), 0);
    source->spanHook = [&](quint64 offset, size_t count) {
        QMutexLocker lock(&mutex);
        for (quint64 s = offset / 512; s < (offset + count + 511) / 512 && s < readsOfSector.size(); ++s)
            ++readsOfSector[size_t(s)];
    };
    HfsScanRun run;
    ScopedSectorSource scoped(source);
    run.Run(HfsRecord(Dev, quint64(image.size())));
    source->spanHook = nullptr;
    ExpectPhotosFound(CollectFinds(), image, 0, builder);
    for (const HfsVolumeBuilder::File &f : builder.Files()) {
        const quint64 first = quint64(f.firstBlock) * 8;
        for (quint64 s = first; s < first + (quint64(f.data.size()) + 511) / 512; ++s)
            ASSERT_EQ(readsOfSector[size_t(s)], 1) << qPrintable(f.name) << " sector " << s;
    }
}

TEST(HfsScan, StopDuringTheBlockScanEndsAbortedWithWhatWasFiled)
{
    LoadShippedLists();
    HfsVolumeBuilder builder(Plus(4096, 8192));
    PlantPhotos(builder, 1);
    builder.AddFile(QStringLiteral("late.jpg"), MediaBytes(QStringLiteral("photo_plain.jpg")), 6000);
    const QByteArray image = builder.Build();
    auto source = std::make_shared<HookedSource>();
    source->inner->SetImage(Dev, image);
    const quint64 lateOffset = quint64(builder.Files().last().firstBlock) * 4096;
    // A stop as soon as the scan reads past its first chunks.
    source->hook = [lateOffset](quint64 offset) {
        if (offset >= lateOffset - (8u << 20) && offset < lateOffset)
            g_AbortRequested = true;
    };
    HfsScanRun run;
    ScopedSectorSource scoped(source);
    run.Run(HfsRecord(Dev, quint64(image.size())));
    EXPECT_EQ(run.events, QStringList({"SetEndingToolBarSetting", "AbortProcess", "ShowRootDirChild"}));
    const QHash<qint64, Find> finds = CollectFinds();
    EXPECT_EQ(finds.size(), PhotoMedia().size());
    EXPECT_FALSE(finds.contains(qint64(lateOffset / 512)));
    EXPECT_FALSE(g_AbortRequested.load());
}

// A start request while a scan runs changes nothing: the model keeps its
// finds and the scan ends as it would have.
TEST(HfsScan, StartRequestDuringAScanLeavesItAlone)
{
    LoadShippedLists();
    HfsVolumeBuilder builder(Plus(4096, 4096));
    PlantPhotos(builder, 400); // about two photos per 4 MiB read
    const QByteArray image = builder.Build();
    auto source = std::make_shared<HookedSource>();
    source->inner->SetImage(Dev, image);
    // The scan waits at its read of the third 4 MiB.
    QSemaphore reached, release;
    std::atomic<bool> held{false};
    source->hook = [&](quint64 offset) {
        if (offset == (8u << 20) && !held.exchange(true)) {
            reached.release();
            release.acquire();
        }
    };
    HfsScanRun run;
    ScopedSectorSource scoped(source);
    const VOLUMEINFO record = HfsRecord(Dev, quint64(image.size()));
    run.Start(record, 0, record.SectorCount / 8);
    ASSERT_TRUE(reached.tryAcquire(1, 60000));
    const qsizetype before = CollectFinds().size();
    EXPECT_GT(before, 0);
    EXPECT_LT(before, PhotoMedia().size());
    run.thread.StartScan(); // while it runs
    EXPECT_EQ(CollectFinds().size(), before);
    release.release();
    ASSERT_TRUE(WaitUntil([&] { return run.finished; }));
    run.thread.wait();
    EXPECT_EQ(CollectFinds().size(), PhotoMedia().size());
    EXPECT_EQ(run.events.last(), QStringLiteral("CompleteProcess"));
}

// Destroying the thread object during a scan stops the scan before anything
// it reads goes (AddressSanitizer watches the rest).
TEST(HfsScan, DestroyingTheThreadDuringAScanStopsItFirst)
{
    LoadShippedLists();
    HfsVolumeBuilder builder(Plus(4096, 4096));
    PlantPhotos(builder, 400);
    const QByteArray image = builder.Build();
    auto source = std::make_shared<HookedSource>();
    source->inner->SetImage(Dev, image);
    // The scan waits at its read of the second 4 MiB until a stop is requested.
    QSemaphore reached;
    std::atomic<bool> held{false};
    source->hook = [&](quint64 offset) {
        if (offset == (4u << 20) && !held.exchange(true)) {
            reached.release();
            QElapsedTimer t;
            t.start();
            while (!g_AbortRequested && t.elapsed() < 60000)
                QThread::msleep(5);
        }
    };
    ScopedSectorSource scoped(source);
    ScanSession &session = testsession::Session();
    {
        auto thread = std::make_unique<QThreadScanVolume>(session);
        const VOLUMEINFO record = HfsRecord(Dev, quint64(image.size()));
        session.SetVolume(std::make_shared<VOLUMEINFO>(record));
        session.SetRange(0, record.SectorCount / 8);
        thread->StartScan();
        ASSERT_TRUE(reached.tryAcquire(1, 60000));
        thread.reset();
    }
    EXPECT_LT(CollectFinds().size(), PhotoMedia().size());
    EXPECT_FALSE(WorkerList::Busy().load());
    EXPECT_FALSE(g_AbortRequested.load());
}

TEST(HfsScan, RangesAreAllocationBlocksCutAtTheVolumeEnd)
{
    LoadShippedLists();
    HfsVolumeBuilder builder(Plus(4096, 512));
    PlantPhotos(builder);
    const QByteArray image = builder.Build() + QByteArray(1 << 20, '\0');
    HfsScanRun run;
    run.source->SetImage(Dev, image);
    QList<ulong> max;
    QObject::connect(&run.thread, &QThreadScanVolume::DeletedScanMaxProgress, &run.gui,
                     [&](ulong n) { max.append(n); });
    QStringList sectorTexts;
    QObject::connect(&run.thread, &QThreadScanVolume::DeletedScanSectorRead, &run.gui,
                     [&](const QString &, const QString &text, ulong, const QString &, const QString &) {
                         sectorTexts.append(text);
                     });
    const VOLUMEINFO record = HfsRecord(Dev, builder.VolumeBytes());
    // An empty range scans nothing.
    run.Run(record, 7, 7);
    QCoreApplication::processEvents();
    EXPECT_EQ(max, QList<ulong>({0}));
    EXPECT_TRUE(CollectFinds().isEmpty());
    // A range past the volume's end stops at its last block.
    max.clear();
    run.Run(record, 0, 100000);
    QCoreApplication::processEvents();
    EXPECT_EQ(max, QList<ulong>({512}));
    ASSERT_FALSE(sectorTexts.isEmpty());
    EXPECT_EQ(sectorTexts.first(), QStringLiteral("0 of  4096"));
    EXPECT_EQ(CollectFinds().size(), PhotoMedia().size());
    // Only the photos from block 20 on.
    run.Run(record, builder.Files().at(2).firstBlock, 512);
    EXPECT_EQ(CollectFinds().size(), PhotoMedia().size() - 2);
}

TEST(HfsScan, SectorsPerBlockSizeTheDriveWindowsRange)
{
    struct Case
    {
        const char *name;
        quint32 blockSize;
        bool damageBothHeaders;
        quint32 expected;
    } cases[] = {
        {"4 KiB blocks", 4096, false, 8},
        {"64 KiB blocks", 65536, false, 128},
        {"512-byte blocks", 512, false, 1},
        {"no usable header", 4096, true, 8},
    };
    FakeSectorSource *fake = nullptr;
    auto source = std::make_shared<FakeSectorSource>();
    fake = source.get();
    ScopedSectorSource scoped(source);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HfsVolumeBuilder builder(Plus(c.blockSize, (1u << 21) / c.blockSize));
        QByteArray image = builder.Build();
        if (c.damageBothHeaders) {
            image[1024] = 0;
            image[qsizetype(builder.AlternateHeaderOffset())] = 0;
        }
        fake->SetImage(Dev, image);
        EXPECT_EQ(QThreadScanVolume::GetSectorsPerBlock(HfsRecord(Dev, quint64(image.size()))), c.expected);
    }
    // Through an HFS wrapper: the embedded volume's blocks.
    HfsVolumeBuilder builder(Plus(2048, 1024));
    quint64 offset = 0;
    fake->SetImage(Dev, HfsVolumeBuilder::WrapInHfs(builder.Build(), 4096, 4, 1, &offset));
    EXPECT_EQ(QThreadScanVolume::GetSectorsPerBlock(HfsRecord(Dev, 4u << 20, FsClassCode::Hfs)), 4u);
}

// A find whose end is not in the range (a JPEG cut before its end marker,
// with the next end marker behind the volume) ends with the range, as in the
// raw scan, and the scan does not skip the rest of the volume: the GIF after
// it is found too.
TEST(HfsScan, AFindReachingPastTheRangeEndDoesNotSkipTheRest)
{
    LoadShippedLists();
    const QByteArray gif = MediaBytes(QStringLiteral("picture.gif"));
    const QByteArray jpeg = MediaBytes(QStringLiteral("photo_plain.jpg"));
    ASSERT_FALSE(gif.contains("\xff\xd9"));
    ASSERT_TRUE(jpeg.endsWith("\xff\xd9"));
    HfsVolumeBuilder builder(Plus(4096, 512));
    const int cut = builder.AddFile(QStringLiteral("cut.jpg"), jpeg.left(jpeg.size() - 2), 400);
    const int after = builder.AddFile(QStringLiteral("picture.gif"), gif, 2);
    // Behind the volume, the next end marker.
    const QByteArray image = builder.Build() + jpeg + QByteArray(4096, '\0');
    HfsScanRun run;
    run.source->SetImage(Dev, image);
    run.Run(HfsRecord(Dev, builder.VolumeBytes()));
    const QHash<qint64, Find> finds = CollectFinds();
    const qint64 cutSector = qint64(builder.Files().at(cut).firstBlock) * 8;
    ASSERT_TRUE(finds.contains(cutSector));
    EXPECT_EQ(quint64(cutSector) * 512 + finds[cutSector].Size, builder.VolumeBytes());
    const qint64 gifSector = qint64(builder.Files().at(after).firstBlock) * 8;
    ASSERT_TRUE(finds.contains(gifSector));
    EXPECT_EQ(finds[gifSector].Size, quint64(gif.size()));

    // In a range of 40 blocks it ends with that range.
    const quint64 first = builder.Files().at(cut).firstBlock - 10;
    run.Run(HfsRecord(Dev, builder.VolumeBytes()), first, first + 40);
    const QHash<qint64, Find> inRange = CollectFinds();
    ASSERT_TRUE(inRange.contains(cutSector));
    EXPECT_EQ(quint64(cutSector) * 512 + inRange[cutSector].Size, (first + 40) * 4096);
    EXPECT_TRUE(inRange.contains(gifSector));
}
