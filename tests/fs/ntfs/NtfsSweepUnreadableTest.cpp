// The NTFS reader's signature sweeps over sectors that cannot be read: a
// photo whose end lies there is walked on over their zeros and sized up to the
// end marker of the photo behind them. That photo, untouched, is still found
// whole under its own find.

#include "NtfsTestSupport.h"

#include "device/ScopedSectorSource.h"
#include "fs/ntfs/NtfsBootSector.h"
#include "fs/ntfs/NtfsFreeClusters.h"
#include "fs/ntfs/NtfsMft.h"
#include "fs/ntfs/NtfsRecordReader.h"

using namespace ntfstest;

namespace {

const QString kUnreadableNtfs = QStringLiteral("/fake/ntfs-unreadable.img");

QByteArray CutNtfsPhoto()
{
    return fixtureBytes(QStringLiteral("media/photo_exif.jpg"));
}

QByteArray BehindNtfsPhoto()
{
    return fixtureBytes(QStringLiteral("media/photo_plain.jpg"));
}

// Plants the two photos at the device bytes cutAt and behindAt and scans the
// image's sectors [first, end) with the cut photo's last 3 KiB and what
// follows it up to the other photo unreadable; the sizes of the finds by
// where they lie (device sector or cluster).
QHash<quint64, quint64> ScanWithTheCutEndUnreadable(QByteArray disk, quint64 cutAt, quint64 behindAt,
                                                    bool *rawMode)
{
    const QByteArray cut = CutNtfsPhoto(), behind = BehindNtfsPhoto();
    disk.replace(qsizetype(cutAt), cut.size(), cut);
    disk.replace(qsizetype(behindAt), behind.size(), behind);
    auto source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope{source};
    source->SetImage(kUnreadableNtfs, disk);
    const quint64 failFrom = (cutAt + quint64(cut.size()) - 3072) / 512 * 512;
    source->AddUnreadable(kUnreadableNtfs, failFrom, behindAt - failFrom);
    ScanRun run;
    run.Run(kUnreadableNtfs, quint64(disk.size()) / 512, 512);
    *rawMode = run.reader->RawMode();
    QHash<quint64, quint64> sizes;
    for (const Entry &e : std::as_const(run.sink.entries))
        if (e.Record.IsFile() && e.Record.FoundBySignature)
            sizes.insert(e.Record.Location, e.Record.Size);
    return sizes;
}

} // namespace

// A disk of zeros, no NTFS volume on it: the sector sweep, in chunks of 2048
// sectors, with the unreadable stretch inside a chunk and past one, where the
// recogniser reads it through the read-ahead.
TEST(NtfsSweepUnreadable, SectorSweepFindsThePhotoBehindAFindCutByUnreadableSectors)
{
    for (const quint64 cutSector : {quint64(100), quint64(2048 - 20)}) {
        SCOPED_TRACE(cutSector);
        const quint64 cutSectors = quint64(CutNtfsPhoto().size() + 511) / 512;
        const quint64 cutAt = cutSector * 512, behindAt = (cutSector + cutSectors + 2) * 512;
        bool raw = false;
        const QHash<quint64, quint64> sizes =
            ScanWithTheCutEndUnreadable(QByteArray(4096 * 512, '\0'), cutAt, behindAt, &raw);
        ASSERT_TRUE(raw);
        EXPECT_TRUE(sizes.contains(cutSector));
        EXPECT_TRUE(sizes.contains(behindAt / 512)) << "the photo behind the unreadable sectors is lost";
        EXPECT_EQ(sizes.value(behindAt / 512), quint64(BehindNtfsPhoto().size()));
        EXPECT_EQ(sizes.size(), 2);
    }
}

// A volume mkntfs made, the two photos planted in its last free clusters: the
// free-cluster sweep after the walk.
TEST(NtfsSweepUnreadable, FreeClusterSweepFindsThePhotoBehindAFindCutByUnreadableSectors)
{
    auto image = std::make_shared<QByteArray>(fixtureBytes(QStringLiteral("ntfs.img")));
    ASSERT_FALSE(image->isEmpty());
    NtfsVolume volume = MemoryVolume(image, 512);
    const auto geometry =
        NtfsBootSector::Parse(reinterpret_cast<const unsigned char *>(image->constData()), 512, 512);
    ASSERT_TRUE(geometry);
    volume.SetGeometry(*geometry);
    auto mft = NtfsMft::Load(volume);
    ASSERT_TRUE(mft);
    NtfsRecordReader records(volume, *mft);
    const NtfsFreeClusters free = NtfsFreeClusters::Read(records);
    ASSERT_FALSE(free.Ranges().empty());
    const quint64 cb = volume.ClusterBytes();
    const quint64 cutClusters = (quint64(CutNtfsPhoto().size()) + cb - 1) / cb;
    const quint64 need = cutClusters + 1 + (quint64(BehindNtfsPhoto().size()) + cb - 1) / cb;
    // The last free run long enough for both.
    quint64 cutCluster = 0;
    for (const NtfsFreeRange &r : free.Ranges())
        if (r.End() - r.First >= need && r.End() <= volume.ClusterCount())
            cutCluster = r.End() - need;
    ASSERT_NE(cutCluster, 0u);
    const quint64 behindCluster = cutCluster + cutClusters + 1;
    bool raw = true;
    const QHash<quint64, quint64> sizes =
        ScanWithTheCutEndUnreadable(*image, cutCluster * cb, behindCluster * cb, &raw);
    ASSERT_FALSE(raw);
    EXPECT_TRUE(sizes.contains(cutCluster));
    EXPECT_TRUE(sizes.contains(behindCluster)) << "the photo behind the unreadable sectors is lost";
    EXPECT_EQ(sizes.value(behindCluster), quint64(BehindNtfsPhoto().size()));
}
