#include "fs/hfs/HfsBTreeSearch.h"

#include "fs/hfs/HfsSectorReader.h"

#include <limits>

namespace {

constexpr quint32 Sector = HfsSectorReader::SectorBytes;
constexpr size_t DescriptorBytes = 14;
constexpr qint8 IndexNode = 0;
constexpr qint8 LeafNode = -1;
constexpr quint16 FirstRecordOffset = 14;
constexpr int MaxDistance = 64;              // node ends further apart are not counted
constexpr quint32 EstimateChunkSectors = 2048;
constexpr quint64 ProgressEverySectors = 128;

// A big-endian field of a node; 0 when any of its bytes lies past the node's end.
quint32 Field(const std::vector<unsigned char> &node, size_t at, size_t width)
{
    if (width > node.size() || at > node.size() - width)
        return 0;
    quint32 v = 0;
    for (size_t i = 0; i < width; ++i)
        v = (v << 8) | node[at + i];
    return v;
}

bool HasField(const std::vector<unsigned char> &node, size_t at, size_t width)
{
    return width <= node.size() && at <= node.size() - width;
}

// Records a node can list: its offsets are stored backwards from its end and
// may not run into the node descriptor.
quint32 RecordCount(const std::vector<unsigned char> &node)
{
    const quint32 room = node.size() > DescriptorBytes ? quint32((node.size() - DescriptorBytes) / 2) : 0;
    return qMin(Field(node, 10, 2), room);
}

size_t RecordOffset(const std::vector<unsigned char> &node, quint32 i)
{
    return Field(node, node.size() - 2 - 2 * size_t(i), 2);
}

qint8 NodeKind(const std::vector<unsigned char> &node)
{
    return qint8(Field(node, 8, 1));
}

} // namespace

// Where the fields of an extents-overflow record lie, from the record's start.
struct HfsBTreeSearch::Layout
{
    size_t forkType;
    size_t fileId;
    size_t child;        // index records: the child node
    size_t extents;      // leaf records: the extents
    size_t extentCount;
    size_t fieldBytes;   // width of an extent's start block and of its block count
};

// One walk through the extents-overflow tree: the node in hand and what
// bounds the walk.
struct HfsBTreeSearch::Walk
{
    std::vector<unsigned char> node;
    QSet<quint32> visited;
    quint64 budget = 0; // nodes that may still be read
};

HfsBTreeSearch::HfsBTreeSearch(const HfsVolumeGeometry &geometry, const HfsSectorReader &reader,
                               const std::atomic<bool> &abort)
    : m_geometry(geometry), m_reader(reader), m_abort(abort)
{
}

const HfsBTreeSearch::Layout &HfsBTreeSearch::RecordLayout() const
{
    static const Layout plus{2, 4, 12, 12, 8, 4};
    static const Layout hfs{1, 2, 8, 8, 3, 2};
    return m_geometry.IsHfsPlus() ? plus : hfs;
}

quint64 HfsBTreeSearch::NodesInExtent(const EXTENTNODE &extent) const
{
    const quint16 nodeSize = m_geometry.ExtentsNodeSize();
    if (nodeSize == 0)
        return 0;
    return quint64(m_geometry.BlockSize()) * extent.BlockCount / nodeSize;
}

quint32 HfsBTreeSearch::LocateTreeNode(quint32 &node) const
{
    const ExtentList &extents = m_geometry.ExtentsFileExtents();
    for (size_t i = 0; i < extents.size(); ++i) {
        const quint64 n = NodesInExtent(extents[i]);
        if (node < n)
            return quint32(i);
        node -= quint32(n);
    }
    return quint32(extents.size());
}

// Reads a node of the extents tree into the walk; false when the node was
// seen before, the walk has read as many nodes as the tree holds, or the node
// lies outside the known file or the volume or cannot be read.
bool HfsBTreeSearch::LocateAndRead(Walk &walk, quint32 node)
{
    if (walk.budget == 0 || walk.visited.contains(node))
        return false;
    walk.visited.insert(node);
    --walk.budget;
    quint32 k = node;
    const quint32 e = LocateTreeNode(k);
    const ExtentList &extents = m_geometry.ExtentsFileExtents();
    if (e >= extents.size())
        return false;
    const quint16 nodeSize = m_geometry.ExtentsNodeSize();
    const quint64 sector = m_geometry.NodeSector(extents[e], k, nodeSize);
    const quint64 sectors = nodeSize / Sector;
    const quint64 end = m_geometry.VolumeEndSector();
    if (sector == 0 || sector >= end || sectors > end - sector)
        return false;
    return m_reader.Read(sector, walk.node.data(), nodeSize) > 0;
}

ExtentList HfsBTreeSearch::FindOverflowExtents(quint32 fileId, quint8 forkType)
{
    const quint16 nodeSize = m_geometry.ExtentsNodeSize();
    const ExtentList &extents = m_geometry.ExtentsFileExtents();
    if (!HfsVolumeGeometry::IsNodeSizeValid(nodeSize) || extents.empty() || m_abort)
        return {};
    Walk walk;
    walk.node.assign(nodeSize, 0);
    quint64 nodes = 0;
    for (const EXTENTNODE &e : extents)
        nodes += NodesInExtent(e);
    walk.budget = qMin<quint64>(nodes, m_geometry.ExtentsTree().TotalNodes);

    ExtentList out;
    if (!DescendToLeaf(walk, fileId, forkType))
        return {};
    if (CollectLeaf(walk, fileId, forkType, true, out) == LeafEnd::Done)
        return out;
    // The following leaves, along their forward links.
    for (quint32 link = Field(walk.node, 0, 4); link != 0; link = Field(walk.node, 0, 4)) {
        if (!LocateAndRead(walk, link) || NodeKind(walk.node) != LeafNode)
            return out;
        if (CollectLeaf(walk, fileId, forkType, false, out) == LeafEnd::Done)
            return out;
    }
    return out;
}

// From the root down the index nodes to the first leaf that may hold the
// file's records; the leaf is left in the walk.
bool HfsBTreeSearch::DescendToLeaf(Walk &walk, quint32 fileId, quint8 forkType)
{
    if (!LocateAndRead(walk, m_geometry.ExtentsTree().RootNode))
        return false;
    for (;;) {
        const qint8 kind = NodeKind(walk.node);
        if (kind == LeafNode)
            return true;
        if (kind != IndexNode || m_abort)
            return false;
        quint32 child = 0;
        if (!ChildOfIndex(walk, fileId, forkType, &child) || !LocateAndRead(walk, child))
            return false;
    }
}

// The child of an index node to descend to: the record of the file and fork,
// or the one before the first record of a greater file, or the last record;
// a child outside the known file is passed over.
bool HfsBTreeSearch::ChildOfIndex(Walk &walk, quint32 fileId, quint8 forkType, quint32 *child)
{
    const Layout &l = RecordLayout();
    const std::vector<unsigned char> &node = walk.node;
    const quint32 records = RecordCount(node);
    if (records == 0)
        return false;
    auto usable = [&](quint32 i) {
        const size_t at = RecordOffset(node, i) + l.child;
        if (!HasField(node, at, 4))
            return false;
        quint32 k = Field(node, at, 4);
        *child = k;
        return LocateTreeNode(k) < m_geometry.ExtentsFileExtents().size();
    };
    for (quint32 i = 0; i < records; ++i) {
        const size_t off = RecordOffset(node, i);
        const quint32 id = Field(node, off + l.fileId, 4);
        const quint8 fork = quint8(Field(node, off + l.forkType, 1));
        if (id == fileId && fork == forkType) {
            if (usable(i))
                return true;
        } else if (id > fileId) {
            if (i == 0)
                return false;
            if (usable(i - 1))
                return true;
        }
    }
    return usable(records - 1);
}

HfsBTreeSearch::LeafEnd HfsBTreeSearch::CollectLeaf(Walk &walk, quint32 fileId, quint8 forkType, bool firstLeaf,
                                                    ExtentList &out)
{
    const Layout &l = RecordLayout();
    const std::vector<unsigned char> &node = walk.node;
    const quint32 records = RecordCount(node);
    for (quint32 i = 0; i < records; ++i) {
        const size_t off = RecordOffset(node, i);
        const quint32 id = Field(node, off + l.fileId, 4);
        if (id != fileId) {
            if (!firstLeaf || !out.empty())
                return LeafEnd::Done;
            continue;
        }
        if (quint8(Field(node, off + l.forkType, 1)) != forkType)
            continue;
        for (size_t e = 0; e < l.extentCount; ++e) {
            const size_t at = off + l.extents + 2 * l.fieldBytes * e;
            const EXTENTNODE x{Field(node, at, l.fieldBytes), Field(node, at + l.fieldBytes, l.fieldBytes)};
            if ((x.StartBlock == 0 && x.BlockCount == 0) || out.size() >= MaxExtents)
                return LeafEnd::Done;
            out.push_back(x);
        }
    }
    return LeafEnd::Go;
}

// ---------------------------------------------------------------------------
// Catalog node size

quint16 HfsBTreeSearch::FindCatalogNodeSize(const HfsVolumeGeometry::EstimateProgress &progress, quint64 *unread)
{
    quint64 hist[MaxDistance + 1] = {};
    quint64 unreadSectors = 0;
    if (progress.Started)
        progress.Started();
    quint64 total = 0;
    for (const EXTENTNODE &e : m_geometry.CatalogFileExtents()) {
        if (e.StartBlock == 0)
            break;
        total += quint64(m_geometry.SectorsPerBlock()) * e.BlockCount;
    }
    if (progress.SectorsToRead)
        progress.SectorsToRead(total);
    quint64 read = 0;
    for (const EXTENTNODE &e : m_geometry.CatalogFileExtents()) {
        if (m_abort)
            break;
        if (e.StartBlock != 0)
            HistogramExtent(e, read, hist, progress, unreadSectors);
    }
    if (unread)
        *unread = unreadSectors;
    int best = 0;
    for (int d = 1; d <= MaxDistance; ++d)
        if (hist[d] > hist[best])
            best = d;
    return quint16(best * int(Sector));
}

// Counts, for the sectors of one extent that end a catalog node (their last
// two bytes point at a node's first record), the distance to the previous
// one; the first counts from the extent's start.
void HfsBTreeSearch::HistogramExtent(const EXTENTNODE &extent, quint64 &read, quint64 hist[65],
                                     const HfsVolumeGeometry::EstimateProgress &progress, quint64 &unread)
{
    const quint64 first = m_geometry.NodeSector(extent, 0, 0);
    const quint64 end = m_geometry.VolumeEndSector();
    if (first >= end)
        return;
    const quint64 n = qMin<quint64>(quint64(m_geometry.SectorsPerBlock()) * extent.BlockCount, end - first);
    // No larger than the extent: most catalog extents are a few blocks long.
    std::vector<unsigned char> buffer(size_t(qMin<quint64>(EstimateChunkSectors, n)) * Sector);
    bool havePrevious = false;
    quint64 previous = 0;
    for (quint64 base = 0; base < n && !m_abort; base += EstimateChunkSectors) {
        const quint32 count = quint32(qMin<quint64>(EstimateChunkSectors, n - base));
        const HfsSectorReader::BlockRun run = m_reader.ReadBlocks(first + base, 1, count, buffer.data());
        unread += run.Unreadable;
        for (quint32 j = 0; j < run.Blocks; ++j) {
            const quint64 i = base + j;
            if (++read % ProgressEverySectors == 0 && progress.Progress)
                progress.Progress(read);
            const unsigned char *s = buffer.data() + size_t(j) * Sector;
            if (((s[Sector - 2] << 8) | s[Sector - 1]) != FirstRecordOffset)
                continue;
            const quint64 d = havePrevious ? i - previous : i + 1;
            if (d >= 1 && d <= MaxDistance)
                ++hist[d];
            havePrevious = true;
            previous = i;
        }
        if (run.EndOfDevice)
            break;
    }
}
