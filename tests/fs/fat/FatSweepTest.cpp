// The FAT reader's signature sweeps on volumes whose structures cannot be
// walked: both boot sectors destroyed (the sector sweep), and a volume
// formatted again over its files (the free-cluster sweep).
#include "../FsTestSupport.h"

#include "fs/fat/CDosPartition.h"

using namespace fstest;

namespace {

// Media the built-in recognisers can size.
bool Recognisable(const QString &source)
{
    for (const char *ext : {".jpg", ".png", ".gif", ".bmp", ".tif"})
        if (source.endsWith(QLatin1String(ext)))
            return true;
    return false;
}

// Every recognisable file of the manifest is among the finds, byte for byte.
void ExpectEveryPhotoFound(const ScanRun<CDosPartition> &run, const QString &manifest)
{
    QList<QByteArray> found;
    for (const RecordingSink::Entry *e : run.sink.Files()) {
        EXPECT_EQ(e->Kind, 2) << e->Name.toStdString();
        EXPECT_TRUE(e->Record.FoundBySignature);
        found.append(ReadBack(run.reader, e->Record));
    }
    int checked = 0;
    for (const FixtureVolumeEntry &want : fixtureVolumeEntries(manifest)) {
        if (want.isFolder || !Recognisable(want.source))
            continue;
        EXPECT_TRUE(found.contains(MediaBytes(want.source))) << want.path.toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 2);
}

} // namespace

TEST(FatSweep, VolumeWithoutBootSectorsIsSweptSectorBySector)
{
    ScanRun<CDosPartition> run;
    run.Run(fixturePath(QStringLiteral("fat32_noboot.img")), 512);
    EXPECT_TRUE(run.reader.AbsoluteSectors());
    EXPECT_EQ(run.reader.Mode(), FatMode::None);
    ExpectEveryPhotoFound(run, QStringLiteral("fat32_noboot.tsv"));
    // Raw Files, then a folder per type, under the root.
    const RecordingSink::Entry *raw = run.sink.ById(2);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->Name, QLatin1String("Raw Files"));
    EXPECT_EQ(raw->Record.ParentId, 1);
    for (const RecordingSink::Entry *e : run.sink.Files()) {
        const RecordingSink::Entry *folder = run.sink.ById(e->Record.ParentId);
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(folder->Record.ParentId, 2);
        EXPECT_TRUE(e->Name.endsWith(QLatin1Char('.') + folder->Name)) << e->Name.toStdString();
    }
    EXPECT_EQ(run.totals.Files.load(), quint32(run.sink.Files().size()));
    // A find's number reads as its device sector.
    const RecordingSink::Entry *find = run.sink.Files()[0];
    QByteArray first(512, '\0');
    ASSERT_TRUE(run.reader.ReadCluster(find->Record.Location, 0, first.data(), 1));
    EXPECT_EQ(first, ReadBack(run.reader, find->Record).left(512));
    quint64 sector = 0;
    ASSERT_TRUE(run.reader.FirstDeviceSector(find->Record, &sector));
    EXPECT_EQ(sector, find->Record.Location);
}

TEST(FatSweep, ReformattedVolumeGivesItsOldFilesFromFreeClusters)
{
    ScanRun<CDosPartition> run;
    run.Run(fixturePath(QStringLiteral("fat16_reformatted.img")), 512);
    EXPECT_FALSE(run.reader.AbsoluteSectors());
    EXPECT_EQ(run.reader.Mode(), FatMode::Copy1);
    ExpectEveryPhotoFound(run, QStringLiteral("fat16_reformatted.tsv"));
    // Each find's first cluster is free on the new volume.
    for (const RecordingSink::Entry *e : run.sink.Files())
        EXPECT_GE(e->Record.Location, 2u);
}

TEST(FatSweep, StopDuringTheScanEndsItAndSkipsTheSweep)
{
    ScanRun<CDosPartition> run;
    run.stop = true;
    run.Run(fixturePath(QStringLiteral("fat16_reformatted.img")), 512);
    EXPECT_TRUE(run.sink.Files().empty());
}
