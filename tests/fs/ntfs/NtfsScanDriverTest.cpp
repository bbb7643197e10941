// The scan driver: the raw road when the boot sectors or the MFT cannot be
// used, the free-cluster search on the MFT road, a stop request, a second
// scan on the same reader, and the hand-over to the result model with the
// sector arithmetic of the deleted-photo re-parse.

#include "NtfsTestSupport.h"

#include "scan/DeletedPhotoReparser.h"
#include "scan/GlobalApp.h"
#include "device/ReadDeviceSectors.h"
#include "device/ScopedSectorSource.h"
#include "fs/ntfs/NtfsResultModelSink.h"
#include "fs/ntfs/NtfsSectorLocator.h"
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

TEST_F(NtfsScanDriver, FreeClustersOfDeletedFilesAreSearchedByContent)
{
    ScanRun run;
    run.Run("/memory", Sectors(), 512, MemoryReader(image, 512));
    ASSERT_FALSE(run.reader->RawMode());
    // "Old trip/sunset.png" was deleted: its clusters are free and hold a PNG.
    EXPECT_TRUE(RawFinds(run).contains(rows.value("/Old trip/sunset.png").value("sha256")));
    // Finds by content are numbered above every MFT record.
    const quint64 records = run.reader->Mft()->RecordCount();
    for (const Entry &e : run.sink.entries) {
        if (e.Record.FoundBySignature) {
            EXPECT_GT(quint64(e.Record.Id), records);
        }
    }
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
    NtfsScanEnvironment env;
    env.Sink = &sink;
    env.Aborted = [&run] { return run.stop.load(); };
    env.Headers = Headers();
    run.reader->SetEnvironment(env);
    run.reader->SetVolume(0, Sectors(), nullptr, "/memory");
    run.reader->SetSectorReader(MemoryReader(image, 512));
    run.reader->StartScan();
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
    GlobalApp &app = GlobalApp::Instance();
    app.ResetRunState();
    for (const USERHEADER &h : Headers())
        app.CheckedHeaderList.append(std::make_shared<USERHEADER>(h));
    auto source = std::make_shared<FakeSectorSource>();
    source->SetImage("/fake/ntfs_fuse.img", *image);
    ScopedSectorSource scoped(source);
    g_SectorSize = 512;

    ResultModel model(app.Store());
    VOLUMEINFO volume;
    volume.SectorSize = 512;
    volume.SectorCount = Sectors();
    volume.SetDevicePath("/fake/ntfs_fuse.img");
    model.SetScanVolume(&volume);
    model.ResetForScan();
    auto reader = std::make_shared<NTFileSys>();
    model.SetSectorLocator(NtfsSectorLocator::For([reader] { return reader->ReadContext(); }));
    // As the scan session's model has it.
    DeletedPhotoReparser reparser;
    model.SetPhotoReparser([&reparser](const QString &path, quint64 sector, quint64 scan, tagNTDIR *previews) {
        return reparser.Reparse(path, sector, scan, previews);
    });
    NtfsResultModelSink sink(model);
    NtfsScanEnvironment env;
    env.Sink = &sink;
    env.Headers = Headers();
    env.Counters = {&app.FoundEntryCount, &app.FoundFolderCount, &app.FoundFileCount, &app.FoundBytes};
    reader->SetEnvironment(env);
    reader->SetVolume(0, Sectors(), &volume, "/fake/ntfs_fuse.img");
    reader->StartScan();

    QMutexLocker lock(&app.ModelMutex);
    ASSERT_TRUE(app.ItemHash.contains(EntryIds::NtfsRoot));
    EXPECT_EQ(quint32(app.ItemHash.size()), app.FoundEntryCount.load());
    const qint64 deleted = rows.value("/DCIM/100CAMERA/IMG_0009.JPG").value("record").toLongLong();
    TREEITEM *photo = app.ItemHash.value(deleted, nullptr);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->Record->Deleted, 1);
    EXPECT_GT(photo->Record->Preview1Length, 0u); // its thumbnail, found through its first sector
    lock.unlock();

    // The locator's arithmetic: the first sector is the first cluster of the data.
    tagNTDIR entry = *photo->Record;
    quint64 sector = 0;
    ASSERT_TRUE(NtfsSectorLocator::Locate(reader->ReadContext(), entry, &sector));
    QByteArray first(512, '\0');
    ASSERT_EQ(ReadDeviceSectors("/fake/ntfs_fuse.img", sector, first.data(), 512), 512);
    EXPECT_EQ(first, Media("photo_exif.jpg").left(512));
    EXPECT_FALSE(NtfsSectorLocator::For([reader] { return reader->ReadContext(); })(entry, ResultModel::FsFat,
                                                                                      &sector));
    app.ResetRunState();
    app.ReleaseResultModel();
}

} // namespace
