// A medium that dies during the HFS+ block scan: reads past the cache fail
// from then on, pages read before still answer. The scan ends within a few
// reads, says so before its completion group, and the photos it filed stay.
#include "HfsTestSupport.h"

#include "../DyingCardRig.h"

#include "fs/hfs/HfsBlockScan.h"

#include <gtest/gtest.h>

using namespace scantest;

TEST(HfsScan, AMediumDyingDuringTheBlockScanEndsItWithinAFewReadsAndKeepsItsFinds)
{
    const QString dev = QStringLiteral("/fake/dying-hfs.img");
    HfsVolumeBuilder::Options options;
    options.blockSize = 4096;
    options.totalBlocks = 4096; // 16 MiB: the scan reads it in four chunks
    HfsVolumeBuilder builder(options);
    PlantPhotos(builder, 300); // a photo every 1.2 MiB or so
    const QByteArray image = builder.Build();
    const VOLUMEINFO record = HfsRecord(dev, quint64(image.size()));

    int dieAt = -1;
    int all = 0;
    {
        LoadShippedLists();
        HfsScanRun run;
        run.source->SetImage(dev, image);
        auto log = std::make_shared<dyingcard::ReadLog>(run.source);
        ScopedSectorSource logged(log);
        run.Run(record);
        all = CollectFinds().size();
        ASSERT_EQ(all, PhotoMedia().size());
        // The card dies at the scan's second chunk.
        const QList<dyingcard::ReadLog::Read> reads = log->Reads();
        int chunks = 0;
        for (int i = 0; i < reads.size() && dieAt < 0; ++i)
            if (reads[i].Count == HfsBlockScan::ReadBytes && ++chunks == 2)
                dieAt = i;
        ASSERT_GE(dieAt, 0);
    }

    LoadShippedLists();
    HfsScanRun run;
    run.source->SetImage(dev, image);
    run.source->DieAfterReads(dev, dieAt);
    QObject::connect(&run.thread, &WorkerThread::SourceStoppedResponding, &run.gui,
                     [&run] { run.events.append(QStringLiteral("SourceStoppedResponding")); });
    run.Run(record);
    ASSERT_TRUE(run.source->Died(dev));
    EXPECT_EQ(run.events, QStringList({"SourceStoppedResponding", "SetEndingToolBarSetting", "HideRawFilesWidget",
                                       "ShowRootDirChild", "CheckIfNoDataFound", "CompleteProcess"}));
    EXPECT_LE(run.source->ReadsSinceDeath(dev), dyingcard::MaxReadsAfterDeath);
    const QHash<qint64, Find> kept = CollectFinds();
    EXPECT_GT(kept.size(), 0);
    EXPECT_LT(kept.size(), all);
    // Each is a planted photo, whole.
    QSet<QByteArray> planted;
    for (const HfsVolumeBuilder::File &f : builder.Files())
        planted.insert(f.data);
    for (const Find &f : kept)
        EXPECT_TRUE(planted.contains(image.mid(qsizetype(f.Id) * 512, qsizetype(f.Size)))) << qPrintable(f.Name);
}
