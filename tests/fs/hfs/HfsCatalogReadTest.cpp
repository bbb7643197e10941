// HFS Plus volumes built in memory whose catalog nodes, or other blocks,
// cannot be read (served by the fake sector source). The scan takes nothing
// from the catalog but its header node's checks (the node size), and scans
// every block whatever the catalog holds: a catalog that cannot be read
// refuses nothing, and every photo in blocks that read is found. The scan
// lists no folder of the volume, so blocks that cannot be read mark none:
// not even the root of its tree of finds.

#include "HfsTestSupport.h"

#include "results/model/EntryIds.h"
#include "results/model/TREEITEM.h"

#include <gtest/gtest.h>

using namespace scantest;

namespace {

const QString UnreadDev = QStringLiteral("/fake/hfs_unread.img");

// Whether the root of the scan's tree is marked damaged; false without one.
bool ScanRootMarked()
{
    const ResultStore &store = testsession::Store();
    QMutexLocker lock(&store.ModelMutex);
    for (TREEITEM *item : store.ItemHash.values(EntryIds::SignatureRoot))
        if (item && item->Record && item->Record->IsFolder())
            return item->Record->Damaged != 0;
    return false;
}

// Every sector of the catalog's nodes [first, end) unreadable.
void FailCatalogNodes(FakeSectorSource &source, const HfsVolumeBuilder &b, quint32 first, quint32 end)
{
    for (quint32 n = first; n < end; ++n)
        source.AddUnreadable(UnreadDev, b.CatalogNodeOffset(n), b.options().catalogNodeSize);
}

} // namespace

// The catalog's header node cannot be read, and then neither can the nodes
// after it that hold its records, nor the whole catalog: the node size is
// estimated from what reads, or the catalog is left aside; the volume is
// scanned and every photo is found whole.
TEST(HfsCatalogRead, ACatalogThatCannotBeReadRefusesNothing)
{
    struct Case
    {
        const char *what;
        quint32 failedNodes; // from node 0; 0: every node of the catalog
    };
    const Case cases[] = {
        {"the header node", 1},
        {"the header node and the nodes of the records", 4},
        {"the whole catalog", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LoadShippedLists();
        HfsVolumeBuilder builder(SpilledCatalog(640, 512));
        PlantPhotos(builder);
        const QByteArray image = builder.Build();
        HfsScanRun run;
        run.source->SetImage(UnreadDev, image);
        FailCatalogNodes(*run.source, builder, 0, c.failedNodes ? c.failedNodes : builder.options().catalogNodes);
        run.Run(HfsRecord(UnreadDev, quint64(image.size())));
        EXPECT_EQ(run.thread.LastSetupResult(), HfsSetupResult::Ready);
        const QHash<qint64, Find> finds = CollectFinds();
        ExpectPhotosFound(finds, image, 0, builder);
        EXPECT_EQ(finds.size(), PhotoMedia().size());
        EXPECT_FALSE(ScanRootMarked());
    }
}

// Blocks that cannot be read are scanned as zeros: the photo that began in
// one is not found, every other is, and no folder is marked damaged.
TEST(HfsCatalogRead, UnreadableBlocksAreScannedAsZerosAndMarkNoFolder)
{
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        LoadShippedLists();
        HfsVolumeBuilder builder(SpilledCatalog(640, 512));
        PlantPhotos(builder);
        const QByteArray image = builder.Build();
        HfsScanRun run;
        run.source->SetImage(UnreadDev, image);
        const HfsVolumeBuilder::File &first = builder.Files().first();
        if (failing)
            run.source->AddUnreadable(UnreadDev, quint64(first.firstBlock) * 4096, 512);
        run.Run(HfsRecord(UnreadDev, quint64(image.size())));
        const QHash<qint64, Find> finds = CollectFinds();
        EXPECT_EQ(finds.contains(qint64(first.firstBlock) * 8), !failing);
        EXPECT_EQ(finds.size(), PhotoMedia().size() - (failing ? 1 : 0));
        EXPECT_FALSE(ScanRootMarked());
    }
}
