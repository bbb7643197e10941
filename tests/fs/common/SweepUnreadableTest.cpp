// The signature sweeps of the FAT and exFAT readers over sectors that cannot
// be read: a photo whose end lies there is walked on over their zeros and
// sized up to the end marker of the photo behind them. That photo, untouched,
// is still found whole under its own find.
#include "../FsTestSupport.h"

#include "device/ScopedSectorSource.h"
#include "fs/exfat/CexFAT.h"
#include "fs/fat/CDosPartition.h"
#include "platform/fake/FakeSectorSource.h"

using namespace fstest;

namespace {

const QString kUnreadablePath = QStringLiteral("/memory/unreadable.img");

// Where two photos lie: the cut one (its last 3 KiB and what follows it up
// to the other one unreadable) and the one behind it.
struct CutAndBehind
{
    quint64 cutAt = 0;    // bytes of the device
    quint64 behindAt = 0;
};

QByteArray CutPhoto()
{
    return MediaBytes(QStringLiteral("photo_exif.jpg"));
}

QByteArray BehindPhoto()
{
    return MediaBytes(QStringLiteral("photo_plain.jpg"));
}

void Plant(QByteArray &disk, const CutAndBehind &at)
{
    const QByteArray cut = CutPhoto(), behind = BehindPhoto();
    disk.replace(qsizetype(at.cutAt), cut.size(), cut);
    disk.replace(qsizetype(at.behindAt), behind.size(), behind);
}

void FailTheCutEnd(FakeSectorSource &source, const CutAndBehind &at)
{
    const quint64 failFrom = (at.cutAt + quint64(CutPhoto().size()) - 3072) / 512 * 512;
    source.AddUnreadable(kUnreadablePath, failFrom, at.behindAt - failFrom);
}

// The sweep's finds by where they lie (device sector or cluster).
template <typename Reader> QHash<quint64, quint64> SizesByLocation(const ScanRun<Reader> &run)
{
    QHash<quint64, quint64> sizes;
    for (const RecordingSink::Entry *e : run.sink.Files())
        if (e->Record.FoundBySignature)
            sizes.insert(e->Record.Location, e->Record.Size);
    return sizes;
}

// A disk of zeros whose volume [16, 16 + 4096) cannot be read as a file
// system: the sector sweep, in chunks of 2048 sectors.
template <typename Reader> void ExpectSectorSweepFindsThePhotoBehind(const char *name)
{
    constexpr quint64 first = 16, end = first + 4096;
    struct Case
    {
        const char *name;
        quint64 cutSector;
    };
    // The unreadable stretch inside the sweep's chunk, and past it, where the
    // recogniser reads it through the read-ahead.
    const Case cases[] = {{"inside a chunk", first + 100}, {"across the chunk's end", first + 2048 - 20}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(name) + ", " + c.name);
        const quint64 cutSectors = quint64(CutPhoto().size() + 511) / 512;
        const CutAndBehind at{c.cutSector * 512, (c.cutSector + cutSectors + 2) * 512};
        QByteArray disk(qsizetype(end + 64) * 512, '\0');
        Plant(disk, at);
        auto source = std::make_shared<FakeSectorSource>();
        ScopedSectorSource scope{source};
        source->SetImage(kUnreadablePath, disk);
        FailTheCutEnd(*source, at);
        ScanRun<Reader> run;
        run.Run(kUnreadablePath, 512, first, end);
        ASSERT_EQ(run.reader.LastSetupResult(), VolumeSetupResult::Refused);
        const QHash<quint64, quint64> sizes = SizesByLocation(run);
        EXPECT_TRUE(sizes.contains(at.cutAt / 512));
        EXPECT_TRUE(sizes.contains(at.behindAt / 512)) << "the photo behind the unreadable sectors is lost";
        EXPECT_EQ(sizes.value(at.behindAt / 512), quint64(BehindPhoto().size()));
        EXPECT_EQ(sizes.size(), 2);
    }
}

// A volume made by the real tools, the two photos planted in its last free
// clusters: the free-cluster sweep after the walk.
template <typename Reader> void ExpectFreeClusterSweepFindsThePhotoBehind(const char *fixture)
{
    SCOPED_TRACE(fixture);
    QByteArray disk = fixtureBytes(QLatin1String(fixture));
    ASSERT_FALSE(disk.isEmpty());
    auto source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope{source};
    source->SetImage(kUnreadablePath, disk);
    ScanRun<Reader> intact;
    const quint64 sectors = quint64(disk.size()) / 512;
    intact.Run(kUnreadablePath, 512, 0, sectors);
    ASSERT_NE(intact.reader.LastSetupResult(), VolumeSetupResult::Refused);
    const ClusterArea area = intact.reader.DataArea();
    const quint64 cb = area.ClusterBytes;
    ASSERT_GT(cb, 0u);
    const quint64 cutClusters = (quint64(CutPhoto().size()) + cb - 1) / cb;
    const quint64 behindClusters = (quint64(BehindPhoto().size()) + cb - 1) / cb;
    const quint64 need = cutClusters + 1 + behindClusters;
    // The last run of `need` free clusters.
    quint64 run = 0, firstFree = 0;
    for (quint64 c = area.End; c-- > area.First && run < need;) {
        run = intact.reader.ClusterTaken(c) ? 0 : run + 1;
        firstFree = c;
    }
    ASSERT_EQ(run, need);
    const quint64 cutCluster = firstFree, behindCluster = firstFree + cutClusters + 1;
    const quint64 origin = intact.reader.Io().StartByte();
    const CutAndBehind at{origin + intact.reader.ClusterOffset(cutCluster),
                          origin + intact.reader.ClusterOffset(behindCluster)};
    Plant(disk, at);
    source->SetImage(kUnreadablePath, disk);
    FailTheCutEnd(*source, at);
    ScanRun<Reader> scan;
    scan.Run(kUnreadablePath, 512, 0, sectors);
    const QHash<quint64, quint64> sizes = SizesByLocation(scan);
    EXPECT_TRUE(sizes.contains(cutCluster));
    EXPECT_TRUE(sizes.contains(behindCluster)) << "the photo behind the unreadable sectors is lost";
    EXPECT_EQ(sizes.value(behindCluster), quint64(BehindPhoto().size()));
}

} // namespace

TEST(SweepUnreadable, SectorSweepFindsThePhotoBehindAFindCutByUnreadableSectors)
{
    ExpectSectorSweepFindsThePhotoBehind<CDosPartition>("FAT");
    ExpectSectorSweepFindsThePhotoBehind<CexFAT>("exFAT");
}

TEST(SweepUnreadable, FreeClusterSweepFindsThePhotoBehindAFindCutByUnreadableSectors)
{
    ExpectFreeClusterSweepFindsThePhotoBehind<CDosPartition>("fat16.img");
    ExpectFreeClusterSweepFindsThePhotoBehind<CexFAT>("exfat.img");
}
