// The scan driver: the raw road when the boot sectors or the MFT cannot be
// used, the free-cluster search on the MFT road, a stop request, a second
// scan on the same reader, and the hand-over to the result model with the
// sector arithmetic of the deleted-photo re-parse.

#include "NtfsTestSupport.h"

#include "../WorkerTestSupport.h"

#include "device/ReadDeviceSectors.h"
#include "device/ScopedSectorSource.h"
#include "fs/ntfs/NtfsFoundFiles.h"
#include "fs/ntfs/NtfsResultModelSink.h"
#include "results/model/EntryIds.h"
#include "results/model/ResultModel.h"
#include "results/model/TREEITEM.h"

#include <QFileInfo>

using namespace ntfstest;

namespace {

class NtfsScanDriver : public FuseImageTest
{
protected:
    QByteArray Media(const QString &name) const { return fixtureBytes("media/" + name); }

    // Finds by content, by their bytes' checksum.
    QSet<QString> RawFinds(const ScanRun &run) const
    {
        QSet<QString> sums;
        for (const Entry &e : run.sink.entries)
            if (e.Record.IsFile() && e.Record.FoundBySignature)
                sums.insert(Sha256(run.Bytes(e)));
        return sums;
    }
};

TEST_F(NtfsScanDriver, WithoutBootSectorsTheWholeVolumeIsSearchedByContent)
{
    std::memset(image->data(), 0, 512);                      // the boot sector
    std::memset(image->data() + image->size() - 512, 0, 512); // and its backup
    ScanRun run;
    run.Run("/memory", Sectors(), 512, MemoryReader(image, 512));
    EXPECT_TRUE(run.reader->RawMode());
    EXPECT_FALSE(run.reader->Mft());
    const QSet<QString> finds = RawFinds(run);
    // Live and deleted media whose recognisers know their ends.
    for (const char *media : {"picture.png", "picture.gif", "photo_exif.jpg", "photo_jfif_exif.jpg"})
        EXPECT_TRUE(finds.contains(Sha256(Media(media)))) << media;
    for (const Entry &e : run.sink.entries) {
        if (e.Record.IsFile()) {
            EXPECT_LT(e.Record.Location, Sectors()); // absolute sectors inside the volume
        }
    }
}

TEST_F(NtfsScanDriver, AnUnusableMftTakesTheRawRoadToo)
{
    ScanRun probe;
    probe.Run("/memory", Sectors(), 512, MemoryReader(image, 512));
    const NtfsVolume &volume = probe.reader->Volume();
    const qint64 mftStart = qint64(volume.Geometry().MftCluster * volume.ClusterBytes());
    const qint64 mirror = qint64(volume.Geometry().MftMirrorCluster * volume.ClusterBytes());
    std::memset(image->data() + mftStart, 0, 1024);
    std::memset(image->data() + mirror, 0, 1024);
    ScanRun run;
    run.Run("/memory", Sectors(), 512, MemoryReader(image, 512));
    EXPECT_TRUE(run.reader->RawMode());
    EXPECT_TRUE(RawFinds(run).contains(Sha256(Media("picture.png"))));
}

// The free-cluster sweep files what the MFT no longer knows, and nothing the
// walk listed: a deleted file whose record survives is listed once, by its
// name; once its record is gone, its clusters give it back by content.
TEST_F(NtfsScanDriver, FreeClustersOfDeletedFilesAreSearchedByContent)
{
    const QString sunset = rows.value("/Old trip/sunset.png").value("sha256");
    ASSERT_FALSE(sunset.isEmpty());
    ScanRun run;
    run.Run("/memory", Sectors(), 512, MemoryReader(image, 512));
    ASSERT_FALSE(run.reader->RawMode());
    const QHash<QString, Entry> byPath = run.sink.ByPath();
    ASSERT_TRUE(byPath.contains("/Old trip/sunset.png"));
    EXPECT_TRUE(byPath.value("/Old trip/sunset.png").Record.Deleted);
    const QSet<QString> listedRun = RawFinds(run);
    EXPECT_FALSE(listedRun.contains(sunset));
    // No deleted file the MFT lists comes back by content.
    for (const auto &row : std::as_const(rows)) {
        if (row.value("deleted") == "yes" && row.value("kind") == "file" && byPath.contains(row.value("path"))) {
            EXPECT_FALSE(listedRun.contains(row.value("sha256"))) << row.value("path").toStdString();
        }
    }
    // Finds by content are numbered above every MFT record.
    const quint64 records = run.reader->Mft()->RecordCount();
    for (const Entry &e : run.sink.entries) {
        if (e.Record.FoundBySignature) {
            EXPECT_GT(quint64(e.Record.Id), records);
        }
    }

    // Its record overwritten: only its clusters are left to find it by.
    const NtfsMft &mft = *run.reader->Mft();
    const quint64 clusterBytes = run.reader->Volume().ClusterBytes();
    const quint64 at = Record("/Old trip/sunset.png") * mft.RecordBytes();
    qint64 offset = -1;
    for (const NtfsRun &r : mft.Runs())
        if (!r.IsSparse() && at >= r.Vcn * clusterBytes && at < r.EndVcn() * clusterBytes)
            offset = qint64(quint64(r.Lcn) * clusterBytes + at - r.Vcn * clusterBytes);
    ASSERT_GE(offset, 0);
    std::memset(image->data() + offset, 0, mft.RecordBytes());
    ScanRun wiped;
    wiped.Run("/memory", Sectors(), 512, MemoryReader(image, 512));
    ASSERT_FALSE(wiped.reader->RawMode());
    EXPECT_FALSE(wiped.sink.ByPath().contains("/Old trip/sunset.png"));
    EXPECT_TRUE(RawFinds(wiped).contains(sunset));
}

TEST_F(NtfsScanDriver, AStopDuringTheWalkLeavesTheLaterPassesUnrun)
{
    ScanRun run;
    struct StopAfter : NtfsEntrySink
    {
        RecordingSink *inner;
        std::atomic<bool> *stop;
        int left;
        void CreateRoot() override { inner->CreateRoot(); }
        void AddEntry(tagNTDIR &r, const QString &n, int k) override
        {
            inner->AddEntry(r, n, k);
            if (--left == 0)
                *stop = true;
        }
    } sink;
    sink.inner = &run.sink;
    sink.stop = &run.stop;
    sink.left = 3;
    run.Run("/memory", Sectors(), 512, MemoryReader(image, 512), &sink);
    EXPECT_EQ(run.sink.entries.size(), 3);
    for (const Entry &e : run.sink.entries) {
        EXPECT_EQ(e.Record.Deleted, 0);
        EXPECT_EQ(e.Record.FoundBySignature, 0);
    }
}

TEST_F(NtfsScanDriver, ASecondScanStartsFromNothing)
{
    ScanRun run;
    run.Run("/memory", Sectors(), 512, MemoryReader(image, 512));
    const int first = run.sink.entries.size();
    const auto firstContext = run.reader->ReadContext();
    // The same reader scans the 4Kn image next: nothing of the first stays.
    run.sink = RecordingSink();
    auto other = std::make_shared<QByteArray>(fixtureBytes("ntfs_4kn.img"));
    run.Run("/memory2", quint64(other->size()) / 4096, 4096, MemoryReader(other, 4096));
    EXPECT_NE(run.reader->ReadContext(), firstContext);
    EXPECT_EQ(run.reader->Volume().SectorBytes(), 4096u);
    EXPECT_LT(run.sink.entries.size(), first);
    EXPECT_EQ(run.sink.duplicates, 0);
    EXPECT_TRUE(run.sink.ByPath().contains("/Album/picture.png"));
}

TEST_F(NtfsScanDriver, EntriesReachTheResultModelAndDeletedPhotosAreReexamined)
{
    // The program's road: the session's NTFS worker files into the session's
    // model, whose sector locator reaches the worker's finds.
    // The re-parse sizes the photo with the session's header list.
    auto source = std::make_shared<FakeSectorSource>();
    source->SetImage("/fake/ntfs_fuse.img", *image);
    ScopedSectorSource scoped(source);
    workertest::SessionRig rig(Headers());
    rig.Use("/fake/ntfs_fuse.img", FsClassCode::Ntfs, 512, 0, Sectors());
    ASSERT_TRUE(workertest::ScanToTheEnd(*rig.Worker()));

    ResultStore &store = rig.session.Store();
    QMutexLocker lock(&store.ModelMutex);
    ASSERT_TRUE(store.ItemHash.contains(EntryIds::NtfsRoot));
    EXPECT_EQ(quint32(store.ItemHash.size()), rig.session.Counters().FoundEntryCount.load());
    const qint64 deleted = rows.value("/DCIM/100CAMERA/IMG_0009.JPG").value("record").toLongLong();
    TREEITEM *photo = store.ItemHash.value(deleted, nullptr);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->Record->Deleted, 1);
    EXPECT_GT(photo->Record->Preview1Length, 0u); // its thumbnail, found through its first sector
    const tagNTDIR entry = *photo->Record;
    lock.unlock();

    // The locator's arithmetic: the first sector is the first cluster of the data.
    quint64 sector = 0;
    const std::shared_ptr<const FoundFileSource> files = rig.session.FilesOf(FsClassCode::Ntfs);
    ASSERT_TRUE(files && files->FirstDeviceSector(entry, &sector));
    QByteArray first(512, '\0');
    ASSERT_EQ(ReadDeviceSectors("/fake/ntfs_fuse.img", sector, first.data(), 512), 512);
    EXPECT_EQ(first, Media("photo_exif.jpg").left(512));
}

// A deleted file is asked for its first sector as it is filed (the photo
// re-parse): the answer the scan holds for it then is the one a fresh read of
// its record gives.
TEST_F(NtfsScanDriver, TheFirstSectorOfAFileBeingFiledIsTheOneItsRecordGives)
{
    ScanRun run;
    struct Asking : NtfsEntrySink
    {
        RecordingSink *inner;
        NTFileSys *reader;
        int asked = 0;
        int held = 0;
        void CreateRoot() override { inner->CreateRoot(); }
        void AddEntry(tagNTDIR &r, const QString &n, int k) override
        {
            inner->AddEntry(r, n, k);
            if (!r.IsFile() || !r.Deleted || r.FoundBySignature)
                return;
            const std::shared_ptr<const NtfsReadContext> context = reader->ReadContext();
            ASSERT_TRUE(context && context->FirstSectors);
            quint64 unused = 0;
            held += context->FirstSectors->Answer(quint64(r.Id), &unused).has_value() ? 1 : 0;
            auto fresh = std::make_shared<NtfsReadContext>(*context);
            fresh->FirstSectors.reset();
            quint64 hinted = ~quint64(0), read = ~quint64(0);
            const bool a = NtfsFoundFiles(context).FirstDeviceSector(r, &hinted);
            const bool b = NtfsFoundFiles(std::shared_ptr<const NtfsReadContext>(fresh)).FirstDeviceSector(r, &read);
            EXPECT_EQ(a, b) << n.toStdString();
            if (a && b) {
                EXPECT_EQ(hinted, read) << n.toStdString();
            }
            ++asked;
        }
    } sink;
    sink.inner = &run.sink;
    sink.reader = run.reader.get();
    run.Run("/memory", Sectors(), 512, MemoryReader(image, 512), &sink);
    EXPECT_GE(sink.asked, 2);
    EXPECT_EQ(sink.held, sink.asked);
    // Once filed, the question goes to the device again.
    const std::shared_ptr<const NtfsReadContext> context = run.reader->ReadContext();
    for (const Entry &e : std::as_const(run.sink.entries)) {
        quint64 unused = 0;
        EXPECT_FALSE(context->FirstSectors->Answer(quint64(e.Record.Id), &unused).has_value());
    }
}

} // namespace

// The sector sweep of a volume without a usable boot sector ends at the
// volume's end: a photo whose first bytes lie in the volume's last sectors is
// filed cut where the volume ends, never with the bytes of the next partition.
TEST(NtfsSectorSweep, AFindNearTheVolumeEndIsCutThere)
{
    constexpr quint64 first = 16, end = 256, whole = 100, cut = 240;
    const QByteArray photo = fixtureBytes(QStringLiteral("media/photo_exif.jpg"));
    ASSERT_GT(quint64(photo.size()), (end - cut) * 512);
    auto disk = std::make_shared<QByteArray>(int(end + 64) * 512, '\0');
    disk->replace(int(whole * 512), photo.size(), photo);
    disk->replace(int(cut * 512), photo.size(), photo);

    ntfstest::RecordingSink sink;
    NTFileSys reader;
    NtfsScanEnvironment env;
    env.Sink = &sink;
    env.Headers = ntfstest::Headers();
    reader.SetEnvironment(env);
    VOLUMEINFO volume;
    volume.SectorSize = 512;
    volume.SectorCount = end - first;
    reader.SetVolume(first, end, &volume, QStringLiteral("/memory/disk.img"));
    reader.SetSectorReader(ntfstest::MemoryReader(disk, 512));
    reader.StartScan();

    ASSERT_TRUE(reader.RawMode());
    QMap<quint64, quint64> sizeAt;
    for (const ntfstest::Entry &e : std::as_const(sink.entries))
        if (e.Record.IsFile())
            sizeAt.insert(e.Record.Location, e.Record.Size);
    EXPECT_EQ(sizeAt, (QMap<quint64, quint64>{{whole, quint64(photo.size())}, {cut, (end - cut) * 512}}));
}
