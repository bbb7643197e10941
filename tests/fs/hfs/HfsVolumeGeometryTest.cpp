/*
 * Checks how the geometry of an HFS+ volume is read and how extents are looked up in its overflow
 * tree. Each test lays out a volume in memory, in many cases patches a few of its bytes, and hands
 * the image to Volume, whose constructor reads the geometry at once. The test then compares the
 * setup result and the geometry's fields with what the builder laid out, or runs a lookup through
 * Volume::Search(). Damage therefore has to be in the image before a Volume is made from it.
 */
#include "HfsTestSupport.h"

#include "fs/hfs/HfsBTreeSearch.h"
#include "fs/hfs/HfsVolumeGeometry.h"

#include <gtest/gtest.h>

using namespace scantest;

// Lets EXPECT_EQ compare whole extent lists: two lists match only when start and length agree
// piece by piece, in the same order.
bool operator==(const EXTENTNODE &a, const EXTENTNODE &b)
{
    return a.StartBlock == b.StartBlock && a.BlockCount == b.BlockCount;
}

namespace {

const QString Dev = QStringLiteral("/fake/geometry.img");

ExtentList Extents(const QList<QPair<quint32, quint32>> &pieces)
{
    ExtentList out;
    for (const auto &p : pieces)
        out.push_back({p.first, p.second});
    return out;
}

// One volume served from memory with its geometry read.
struct Volume
{
    // The order of these members matters: reader is initialised from source, and geometry,
    // declared after reader and abort, is destroyed before both of them.
    std::shared_ptr<FakeSectorSource> source = std::make_shared<FakeSectorSource>();
    HfsSectorReader reader{Dev, source};
    std::atomic<bool> abort{false};
    std::unique_ptr<HfsVolumeGeometry> geometry;
    HfsSetupResult result = HfsSetupResult::Refused;

    explicit Volume(const QByteArray &image, FsClassCode fsClass = FsClassCode::HfsPlusOrNone)
    {
        source->SetImage(Dev, image);
        geometry = std::make_unique<HfsVolumeGeometry>(
            HfsVolumePlace::FromRecord(HfsRecord(Dev, quint64(image.size()), fsClass)), reader, abort);
        // The result is stored rather than asserted, because several tests expect Refused and
        // still look at the geometry afterwards.
        result = geometry->ReadVolumeGeometry();
    }
    // Each call builds a new search on the geometry already read, so a lookup starts with nothing
    // left over from an earlier one.
    HfsBTreeSearch Search() const { return HfsBTreeSearch(*geometry, reader, abort); }
};

} // namespace

// The catalog has 20 one-block pieces: 8 come from the volume header, and the other 12 from two
// overflow records of 8 and 4 pieces, each in its own leaf. The full list is right only if the
// lookup follows the link from the first leaf to the second.
TEST(HfsGeometry, CatalogExtentsSpreadOverTwoOverflowLeavesAreCollected)
{
    HfsVolumeBuilder builder(SpilledCatalog(256, 4096));
    const Volume v(builder.Build());
    ASSERT_EQ(v.result, HfsSetupResult::Ready);
    EXPECT_EQ(v.geometry->Signature(), QByteArray("H+"));
    EXPECT_EQ(v.geometry->SectorsPerBlock(), 8u);
    EXPECT_EQ(v.geometry->CatalogFileExtents(), Extents(builder.CatalogPieces()));
    EXPECT_EQ(v.geometry->CatalogNodeSize(), 4096);
    EXPECT_FALSE(v.geometry->CatalogNodeSizeEstimated());
    // The root lies in the second piece of the extents file, and a second
    // lookup starts from it again.
    HfsBTreeSearch search = v.Search();
    quint32 root = v.geometry->ExtentsTree().RootNode;
    EXPECT_EQ(search.LocateTreeNode(root), 1u);
    const ExtentList again = search.FindOverflowExtents(HfsBTreeSearch::CatalogFileId);
    // mid(8) drops the pieces kept in the volume header, since the tree lookup returns just the 12
    // it holds itself.
    EXPECT_EQ(again, Extents(builder.CatalogPieces().mid(8)));
    EXPECT_EQ(search.FindOverflowExtents(HfsBTreeSearch::CatalogFileId), again);
}

TEST(HfsGeometry, OverflowLookupEndsOnWhatTheTreeHolds)
{
    HfsVolumeBuilder builder(SpilledCatalog(256, 4096));
    const QList<quint32> leaves = builder.ExtentsLeafNodes();
    ASSERT_EQ(leaves.size(), 2);
    const quint32 root = builder.ExtentsRootNode();
    const ExtentList all = Extents(builder.CatalogPieces().mid(8));
    // A full extent record holds eight extents, so the first leaf gives pieces 0 to 7 of the
    // overflow part and the second leaf the last four.
    const ExtentList firstLeaf(all.begin(), all.begin() + 8);
    struct Case
    {
        const char *name;
        std::function<void(QByteArray &)> damage;
        quint32 fileId;
        ExtentList expected;
    };
    const quint64 leaf1 = builder.ExtentsNodeOffset(leaves[0]);
    const quint64 rootAt = builder.ExtentsNodeOffset(root);
    // Offsets into a node count a 14-byte descriptor, then a 12-byte key, then the data. The third
    // extent of a leaf record thus starts at 14 + 12 + 16 = 42, and wiping it leaves two extents,
    // with the second leaf not visited either. Links that lead back must neither hang the lookup
    // nor add a piece twice. An oversized record count still yields the first leaf's eight
    // extents, while a first record offset of 4094, too near the node's end for a key, loses that
    // leaf's record and leaves the second leaf's four.
    const Case cases[] = {
        {"a file without records", [](QByteArray &) {}, 7, {}},
        {"the first index record's file is greater", [](QByteArray &) {}, 3, {}},
        {"an all-zero third extent ends the lookup",
         [leaf1](QByteArray &v) { v.replace(qsizetype(leaf1 + 14 + 12 + 16), 8, QByteArray(8, '\0')); },
         4, {all[0], all[1]}},
        {"leaves linked in a ring",
         [&](QByteArray &v) { Put32(v, builder.ExtentsNodeOffset(leaves[1]), leaves[0]); }, 4, all},
        {"a leaf linked to itself", [&](QByteArray &v) { Put32(v, leaf1, leaves[0]); }, 4, firstLeaf},
        {"index records pointing at their own node",
         [&](QByteArray &v) {
             // An index record is a 12-byte key and a 4-byte child number, 16 bytes in all, so the
             // second record starts at 14 + 16 = 30.
             Put32(v, rootAt + 14 + 12, root);
             Put32(v, rootAt + 30 + 12, root);
         },
         4, {}},
        {"children outside the file",
         [&](QByteArray &v) {
             // The extents file has only four nodes, so both child numbers lie far outside it.
             Put32(v, rootAt + 14 + 12, 5000);
             Put32(v, rootAt + 30 + 12, 0x7fffffff);
         },
         4, {}},
        {"a record count beyond the node",
         [&](QByteArray &v) { Put16(v, leaf1 + 10, 0xffff); }, 4, firstLeaf},
        {"a record offset past the node's end",
         [&](QByteArray &v) { Put16(v, leaf1 + 4096 - 2, 4094); }, 4, ExtentList(all.begin() + 8, all.end())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that damage does not add up.
        QByteArray image = builder.Build();
        c.damage(image);
        const Volume v(image);
        // The damage was placed by the builder's root number, so the geometry must agree on it for
        // the case to mean anything. The setup result is left unchecked here.
        ASSERT_EQ(v.geometry->ExtentsTree().RootNode, root);
        EXPECT_EQ(v.Search().FindOverflowExtents(c.fileId), c.expected);
    }
}

TEST(HfsGeometry, CatalogNodeSizeIsEstimatedWhenItsHeaderFails)
{
    struct Case
    {
        const char *name;
        quint16 nodeSize;
        quint32 nodes;
        std::function<void(QByteArray &, const HfsVolumeBuilder &)> damage;
        bool estimated;
        quint16 expected;
        HfsSetupResult result;
    };
    // Makes a damage function that overwrites one big-endian field of the catalog's header node,
    // four bytes wide or else two. The header record follows the 14-byte descriptor, so the root
    // node number is at 14 + 2 = 16, the node size at 14 + 18 = 32 and the node count at 14 + 22 =
    // 36.
    auto field = [](quint64 at, quint32 value, int width) {
        return [at, value, width](QByteArray &v, const HfsVolumeBuilder &b) {
            if (width == 4)
                Put32(v, b.CatalogNodeOffset(0) + at, value);
            else
                Put16(v, b.CatalogNodeOffset(0) + at, quint16(value));
        };
    };
    // A header node has no back link and exactly three records, so a link of 1 and counts of two
    // or four each make it fail. The estimate must then still arrive at the size the volume was
    // built with.
    const Case cases[] = {
        {"4 KiB nodes, header intact", 4096, 8, [](QByteArray &, const HfsVolumeBuilder &) {}, false, 4096,
         HfsSetupResult::Ready},
        {"32 KiB nodes, header intact", 32768, 4, [](QByteArray &, const HfsVolumeBuilder &) {}, false, 32768,
         HfsSetupResult::Ready},
        {"back link set", 4096, 8, field(4, 1, 4), true, 4096, HfsSetupResult::Ready},
        {"two records", 4096, 8, field(10, 2, 2), true, 4096, HfsSetupResult::Ready},
        {"four records", 4096, 8, field(10, 4, 2), true, 4096, HfsSetupResult::Ready},
        {"root node 0", 4096, 8, field(16, 0, 4), true, 4096, HfsSetupResult::Ready},
        {"node count not the file's", 4096, 8, field(36, 9, 4), true, 4096, HfsSetupResult::Ready},
        {"8 KiB nodes, node size field wiped", 8192, 8, field(32, 0, 2), true, 8192, HfsSetupResult::Ready},
        {"32 KiB nodes, back link set", 32768, 4, field(4, 1, 4), true, 32768, HfsSetupResult::Ready},
        {"no node ends at all",
         4096, 8,
         [](QByteArray &v, const HfsVolumeBuilder &b) {
             // With every catalog block zeroed the estimate finds nothing to measure: the size
             // stays 0, the estimated flag is still set and the volume is refused.
             for (const auto &p : b.CatalogPieces())
                 v.replace(qsizetype(p.first) * 4096, qsizetype(p.second) * 4096, QByteArray(p.second * 4096, '\0'));
         },
         true, 0, HfsSetupResult::Refused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HfsVolumeBuilder::Options o;
        o.totalBlocks = 256;
        o.catalogNodeSize = c.nodeSize;
        o.catalogNodes = c.nodes;
        HfsVolumeBuilder builder(o);
        builder.AddFile(QStringLiteral("a.jpg"), MediaBytes(QStringLiteral("photo_plain.jpg")));
        QByteArray image = builder.Build();
        c.damage(image, builder);
        const Volume v(image);
        EXPECT_EQ(v.geometry->CatalogNodeSizeEstimated(), c.estimated);
        EXPECT_EQ(v.geometry->CatalogNodeSize(), c.expected);
        EXPECT_EQ(v.result, c.result);
    }
}

// Node ends at equal counts for two distances: the smaller distance wins.
TEST(HfsGeometry, EstimateTakesTheSmallerOfTwoEqualDistances)
{
    HfsVolumeBuilder::Options o;
    o.totalBlocks = 256;
    o.catalogNodes = 8;
    HfsVolumeBuilder builder(o);
    QByteArray image = builder.Build();
    const quint64 catalog = quint64(builder.CatalogPieces().first().first) * 4096;
    // Clears the builder's own nodes, so that the two node ends written next are the only ones in
    // the catalog. The value 14 is the offset of a node's first record, which a node keeps in its
    // last two bytes.
    image.replace(qsizetype(catalog), 8 * 4096, QByteArray(8 * 4096, '\0'));
    // Node ends after 16 sectors, then after 8 more: one of each distance.
    for (quint64 sector : {15, 23})
        Put16(image, catalog + sector * 512 + 510, 14);
    const Volume v(image);
    EXPECT_TRUE(v.geometry->CatalogNodeSizeEstimated());
    // Ends in sectors 15 and 23 give the distances 16 and 8, once each; 8 * 512 is 4096, where the
    // larger one would give 8192.
    EXPECT_EQ(v.geometry->CatalogNodeSize(), 4096);
}

TEST(HfsGeometry, VolumeHeaderCopyIsLookedForAroundTheVolumeEnd)
{
    HfsVolumeBuilder::Options o;
    o.totalBlocks = 256;
    HfsVolumeBuilder builder(o);
    const QByteArray intact = builder.Build();
    struct Case
    {
        const char *name;
        qint64 copyBeforeEnd; // bytes; 0: no copy
        HfsSetupResult result;
    } cases[] = {
        {"second-to-last sector", 1024, HfsSetupResult::Ready},
        {"eight sectors before the end", 8 * 512, HfsSetupResult::Ready},
        {"nine sectors before the end", 9 * 512, HfsSetupResult::Refused},
        {"no copy", 0, HfsSetupResult::Refused},
    };
    // The image has 2048 sectors, so the copy is tried at sectors 2046, 2040 and 2039, and the
    // last is already out of reach.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray image = intact;
        const QByteArray header = intact.mid(1024, 512);
        image.replace(1024, 512, QByteArray(512, '\0'));
        // The builder's own copy goes too, and before the new one is written, since the first case
        // puts it in this very place.
        image.replace(image.size() - 1024, 512, QByteArray(512, '\0'));
        if (c.copyBeforeEnd)
            image.replace(image.size() - c.copyBeforeEnd, 512, header);
        const Volume v(image);
        EXPECT_EQ(v.result, c.result);
        if (c.result == HfsSetupResult::Ready) {
            EXPECT_EQ(v.geometry->VolumeHeaderSector(), quint64(image.size() - c.copyBeforeEnd) / 512);
        }
    }
}

TEST(HfsGeometry, BlockSizeMustBeAPowerOfTwoFrom512BytesBelow16MiB)
{
    for (quint32 size : {512u, 4096u, 65536u, 1u << 23})
        EXPECT_TRUE(HfsVolumeGeometry::IsBlockSizeValid(size, false)) << size;
    // 1536 and 3072 are multiples of 512 but not powers of two, and 1 << 24 is the first power of
    // two that is too large.
    for (quint32 size : {0u, 256u, 511u, 1000u, 1536u, 3072u, 1u << 24, 0xffffffffu})
        EXPECT_FALSE(HfsVolumeGeometry::IsBlockSizeValid(size, false)) << size;
    // Classic HFS blocks are any multiple of 512 bytes.
    EXPECT_TRUE(HfsVolumeGeometry::IsBlockSizeValid(1536, true));
    EXPECT_FALSE(HfsVolumeGeometry::IsBlockSizeValid(1000, true));
    EXPECT_FALSE(HfsVolumeGeometry::IsBlockSizeValid(1u << 24, true));
}

TEST(HfsGeometry, WrappedVolumeIsScannedInsideItsWrapper)
{
    HfsVolumeBuilder::Options o;
    o.blockSize = 2048;
    o.totalBlocks = 512;
    HfsVolumeBuilder builder(o);
    quint64 offset = 0;
    const QByteArray image = HfsVolumeBuilder::WrapInHfs(builder.Build(), 4096, 4, 1, &offset);
    const Volume v(image, FsClassCode::Hfs);
    ASSERT_EQ(v.result, HfsSetupResult::Ready);
    EXPECT_TRUE(v.geometry->IsWrapped());
    EXPECT_EQ(v.geometry->Signature(), QByteArray("H+"));
    // The origin is the embedded volume's first sector in the image, and the block count below is
    // that volume's own, not the wrapper's.
    EXPECT_EQ(v.geometry->BlockOrigin(), offset / 512);
    EXPECT_EQ(v.geometry->BlockCount(), 512u);
}
