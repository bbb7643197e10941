/*
 * Finds where an HFS, HFS Plus or wrapped HFS Plus volume keeps its allocation blocks, how large
 * they are, and how large the catalog's nodes are. A set-up starts from a volume header or a
 * master directory block and falls back on the copy near the volume's end; a wrapper moves the
 * place to the inner volume and goes on with that volume's header. Both ways meet in the tree
 * checks, which complete the trees' extents and decide the result. Block origin and volume end
 * must be set before a tree is read, because node positions are computed from the members these
 * steps share.
 */
#include "fs/hfs/HfsVolumeGeometry.h"

#include "device/ByteCursor.h"
#include "fs/hfs/HfsBTreeSearch.h"

#include <limits>

namespace {

constexpr quint32 Sector = HfsSectorReader::SectorBytes;
constexpr quint32 MaxBlockBytes = 1u << 24;   // not included
constexpr quint16 MaxNodeBytes = 32768;
constexpr quint16 FirstRecordOffset = 14;     // where a node's first record begins
// 4096-byte blocks, the answer of GetSectorsPerBlock when no header is found.
constexpr quint32 DefaultSectorsPerBlock = 8;
constexpr quint16 EmbeddedHfsPlusSignature = 0x482B; // "H+"

// Offsets of the 512-byte HFS Plus volume header.
constexpr size_t VhBlockSize = 40;
// Each fork record takes 80 bytes, 16 before its eight 8-byte extents, so the catalog's follows at
// 192 + 80 = 272.
constexpr size_t VhExtentsFork = 192;
constexpr size_t VhCatalogFork = 272;
// Offsets of the HFS master directory block.
constexpr size_t MdbBlockCount = 18;
constexpr size_t MdbBlockSize = 20;
constexpr size_t MdbFirstBlockSector = 28;
constexpr size_t MdbEmbedSignature = 124;
constexpr size_t MdbEmbedExtent = 126;
// Each length is followed directly by three 4-byte extents: 130 + 4 + 12 = 146.
constexpr size_t MdbExtentsFileBytes = 130;
constexpr size_t MdbCatalogFileBytes = 146;

// Sums of values taken from the volume stop at the maximum instead of wrapping round to a small,
// plausible sector. The sector reader returns no bytes for such a position, so callers treat it as
// past the end.
quint64 SatAdd(quint64 a, quint64 b)
{
    quint64 r = 0;
    return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<quint64>::max() : r;
}

quint64 SatMul(quint64 a, quint64 b)
{
    quint64 r = 0;
    return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<quint64>::max() : r;
}

bool IsVolumeHeaderSignature(const unsigned char *p)
{
    return (p[0] == 'H' && p[1] == '+') || (p[0] == 'H' && p[1] == 'X');
}

// An HFS Plus fork record: the length as all its allocated blocks, and its
// extents up to the first empty one.
void ReadPlusFork(ByteCursor &c, size_t at, quint32 blockSize, HfsTreeHeader *tree)
{
    *tree = HfsTreeHeader();
    tree->FileBytes = quint64(c.U32BE(at + 12)) * blockSize;
    for (size_t e = 0; e < 8; ++e) {
        // A start block of 0 ends the list here even with a count, unlike in ReadHfsFork, where
        // block 0 may begin a file.
        const EXTENTNODE x{c.U32BE(at + 16 + 8 * e), c.U32BE(at + 20 + 8 * e)};
        if (x.StartBlock == 0 || x.BlockCount == 0)
            break;
        tree->Extents.push_back(x);
    }
}

// An HFS file: its length field and three extents up to the first all-zero one.
void ReadHfsFork(ByteCursor &c, size_t bytesAt, HfsTreeHeader *tree)
{
    *tree = HfsTreeHeader();
    // The length is taken as stored, so it need not be a whole number of blocks.
    tree->FileBytes = c.U32BE(bytesAt);
    for (size_t e = 0; e < 3; ++e) {
        const EXTENTNODE x{c.U16BE(bytesAt + 4 + 4 * e), c.U16BE(bytesAt + 6 + 4 * e)};
        if (x.StartBlock == 0 && x.BlockCount == 0)
            break;
        tree->Extents.push_back(x);
    }
}

} // namespace

HfsVolumeGeometry::HfsVolumeGeometry(const HfsVolumePlace &place, const HfsSectorReader &reader,
                                     const std::atomic<bool> &abort)
    : m_place(place), m_reader(reader), m_abort(abort)
{
}

bool HfsVolumeGeometry::IsBlockSizeValid(quint32 blockSize, bool classicHfs)
{
    if (blockSize < Sector || blockSize >= MaxBlockBytes)
        return false;
    // HFS takes any multiple of 512, HFS Plus only powers of two: 1536 passes for HFS, but 1536 &
    // 1535 is 1024, so it fails for HFS Plus.
    return classicHfs ? blockSize % Sector == 0 : (blockSize & (blockSize - 1)) == 0;
}

bool HfsVolumeGeometry::IsNodeSizeValid(quint16 nodeSize)
{
    return nodeSize >= Sector && nodeSize <= MaxNodeBytes && nodeSize % Sector == 0;
}

quint64 HfsVolumeGeometry::BlockCount() const
{
    // A volume end at the maximum means an open end, so the count is unlimited too; the second
    // test keeps the division below from dividing by zero.
    if (m_volumeEnd == std::numeric_limits<quint64>::max() || SectorsPerBlock() == 0)
        return std::numeric_limits<quint64>::max();
    // A partial block at the end is not counted: origin 100, end 1005 and 8 sectors per block give
    // 905 / 8 = 113.
    return m_volumeEnd > m_blockOrigin ? (m_volumeEnd - m_blockOrigin) / SectorsPerBlock() : 0;
}

// Sector of the k-th node within one extent, not within the file. With origin 100, 8 sectors per
// block, an extent at block 10 and 4096-byte nodes, node 3 lies at 100 + 80 + 24 = 204.
quint64 HfsVolumeGeometry::NodeSector(const EXTENTNODE &extent, quint64 k, quint16 nodeSize) const
{
    const quint64 first = SatAdd(m_blockOrigin, SatMul(SectorsPerBlock(), extent.StartBlock));
    return SatAdd(first, SatMul(nodeSize / Sector, k));
}

quint64 HfsVolumeGeometry::CoveredBlocks(const ExtentList &extents)
{
    quint64 blocks = 0;
    for (const EXTENTNODE &e : extents)
        blocks += e.BlockCount;
    return blocks;
}

// ---------------------------------------------------------------------------
// Headers

bool HfsVolumeGeometry::ReadVolumeHeader(quint64 sector)
{
    unsigned char buffer[Sector];
    if (m_reader.Read(sector, buffer, Sector) <= 0)
        return false;
    return ParseVolumeHeader(buffer, sector);
}

// Members change only once signature and block size have passed, so a rejected candidate leaves
// the state as it was and the search can try the next sector. Block origin and volume end are left
// to the caller.
bool HfsVolumeGeometry::ParseVolumeHeader(const unsigned char *sector, quint64 at)
{
    if (!IsVolumeHeaderSignature(sector))
        return false;
    ByteCursor c(sector, Sector);
    const quint32 blockSize = c.U32BE(VhBlockSize);
    if (!IsBlockSizeValid(blockSize, false))
        return false;
    m_hfsPlus = true;
    m_signature = QByteArray(reinterpret_cast<const char *>(sector), 2);
    m_blockSize = blockSize;
    m_headerSector = at;
    ReadPlusFork(c, VhExtentsFork, blockSize, &m_extents);
    ReadPlusFork(c, VhCatalogFork, blockSize, &m_catalog);
    return true;
}

bool HfsVolumeGeometry::ReadMasterDirectoryBlock(quint64 sector)
{
    unsigned char buffer[Sector];
    if (m_reader.Read(sector, buffer, Sector) <= 0 || buffer[0] != 'B' || buffer[1] != 'D')
        return false;
    ByteCursor c(buffer, Sector);
    const quint32 blockSize = c.U32BE(MdbBlockSize);
    const quint16 firstBlockSector = c.U16BE(MdbFirstBlockSector);
    if (!IsBlockSizeValid(blockSize, true))
        return false;
    // The allocation blocks it counts lie inside the partition, when its length is known.
    const quint64 blocksEnd = SatAdd(firstBlockSector, SatMul(c.U16BE(MdbBlockCount), blockSize / Sector));
    if (m_place.SectorCount != 0 && blocksEnd > m_place.SectorCount)
        return false;
    // A wrapper leaves before block size, signature and trees are set: those must come from the
    // inner volume's own header, read afterwards.
    if (c.U16BE(MdbEmbedSignature) == EmbeddedHfsPlusSignature)
        return EnterWrappedVolume(blockSize, firstBlockSector, c.U16BE(MdbEmbedExtent),
                                  c.U16BE(MdbEmbedExtent + 2));
    m_hfsPlus = false;
    m_signature = QByteArrayLiteral("BD");
    m_blockSize = blockSize;
    m_headerSector = sector;
    // HFS blocks start after the volume's leading structures, whereas HFS Plus counts block 0 from
    // the volume's first sector.
    m_blockOrigin = SatAdd(m_place.HfsStartSector, firstBlockSector);
    m_volumeEnd = m_place.EndSector();
    ReadHfsFork(c, MdbExtentsFileBytes, &m_extents);
    ReadHfsFork(c, MdbCatalogFileBytes, &m_catalog);
    return true;
}

// An HFS wrapper: the HFS Plus volume it holds lies in its blocks start to
// start + count; from here on that volume is the one scanned.
bool HfsVolumeGeometry::EnterWrappedVolume(quint32 blockSize, quint16 firstBlockSector, quint16 start,
                                           quint16 count)
{
    if (count == 0)
        return false;
    const quint64 wrapperSectors = blockSize / Sector;
    // With the partition at sector 0, first block sector 16, 4096-byte wrapper blocks, start 5 and
    // count 100, the inner volume runs from 16 + 40 = 56 to 856.
    const quint64 first = SatAdd(SatAdd(m_place.HfsStartSector, firstBlockSector), SatMul(start, wrapperSectors));
    quint64 end = SatAdd(first, SatMul(count, wrapperSectors));
    // The cut has to come before m_place is overwritten, while its end is still the partition's.
    end = qMin(end, m_place.EndSector());
    if (end <= first)
        return false;
    m_wrapped = true;
    // With this cleared, later steps treat the place as one that begins with a volume header.
    m_place.MasterDirectoryBlock = false;
    m_place.StartSector = first;
    m_place.SectorCount = end - first;
    return true;
}

HfsVolumeGeometry::SearchResult HfsVolumeGeometry::SearchAlternateHeader(quint64 firstSector,
                                                                        quint64 sectorCount)
{
    if (m_abort)
        return SearchResult::Stopped;
    const quint64 end = SatAdd(firstSector, sectorCount);
    // The window straddles the expected end, 8 sectors before it and 8 from it on: an end of 1000
    // gives sectors 992 to 1007. This tolerates a length that is slightly off, and sectors past
    // the device simply yield nothing.
    const quint64 from = end >= 8 ? end - 8 : 0;
    for (quint64 k = 0; k < 16; ++k) {
        const quint64 sector = SatAdd(from, k);
        unsigned char buffer[Sector];
        if (m_reader.Read(sector, buffer, Sector) > 0 && ParseVolumeHeader(buffer, sector))
            return SearchResult::Found;
        if (m_abort)
            return SearchResult::Stopped;
    }
    return SearchResult::NotFound;
}

// ---------------------------------------------------------------------------
// Trees

void HfsVolumeGeometry::ReadTreeHeader(HfsTreeHeader &tree)
{
    tree.HeaderRead = false;
    tree.HeaderUnreadable = false;
    tree.HeaderSector = 0;
    if (tree.Extents.empty())
        return;
    // Node 0 starts the first extent whatever the node size, so 0 can stand in for the size that
    // is only known after this read.
    tree.HeaderSector = NodeSector(tree.Extents.front(), 0, 0);
    unsigned char buffer[Sector];
    const qint64 read = m_reader.Read(tree.HeaderSector, buffer, Sector);
    // A negative result is a device failure, 0 is a position past the end; CheckTrees forgives
    // only the failure.
    tree.HeaderUnreadable = read < 0;
    if (read <= 0)
        return;
    ByteCursor c(buffer, Sector);
    tree.BackLink = c.U32BE(4);
    tree.RecordCount = c.U16BE(10);
    tree.RootNode = c.U32BE(16);
    tree.FirstLeafNode = c.U32BE(24);
    tree.LastLeafNode = c.U32BE(28);
    tree.NodeSize = c.U16BE(32);
    tree.TotalNodes = c.U32BE(36);
    tree.HeaderRead = true;
}

bool HfsVolumeGeometry::CheckTreeHeader(HfsTreeHeader &tree)
{
    if (!tree.HeaderRead)
        return false;
    // No node is smaller than 512 bytes, so this bounds the node numbers before the node size
    // itself has been checked.
    const quint64 n = tree.FileBytes / Sector; // the file in 512-byte units
    if (tree.BackLink != 0 || tree.RecordCount != 3)
        return false;
    // Node 0 is the header, so a tree with no root or leaf fails here; for the extents tree that
    // only means no overflow search is made.
    for (quint32 node : {tree.RootNode, tree.FirstLeafNode, tree.LastLeafNode})
        if (node == 0 || quint64(node) >= n)
            return false;
    // The node size test must come first, as it guards the division. A file of 40960 bytes with
    // 4096-byte nodes must state exactly 10 nodes.
    if (!IsNodeSizeValid(tree.NodeSize) || n < tree.TotalNodes || tree.FileBytes / tree.NodeSize != tree.TotalNodes)
        return false;
    // The header node's last two bytes point at its first record.
    unsigned char buffer[Sector];
    const quint64 last = SatAdd(tree.HeaderSector, tree.NodeSize / Sector - 1);
    // When this sector cannot be read, the header passes on the fields already checked.
    if (m_reader.Read(last, buffer, Sector) <= 0)
        return true;
    return ((buffer[Sector - 2] << 8) | buffer[Sector - 1]) == FirstRecordOffset;
}

// ---------------------------------------------------------------------------
// Set-up

HfsSetupResult HfsVolumeGeometry::ReadVolumeGeometry(const EstimateProgress &progress)
{
    if (m_place.MasterDirectoryBlock)
        return SetUpMasterDirectoryPath(progress);
    return SetUpVolumeHeaderPath(progress);
}

HfsSetupResult HfsVolumeGeometry::SetUpVolumeHeaderPath(const EstimateProgress &progress)
{
    // For a wrapped volume these replace the wrapper's values, since m_place already describes the
    // inner volume.
    m_blockOrigin = m_place.StartSector;
    m_volumeEnd = m_place.EndSector();
    if (!ReadVolumeHeader(SatAdd(m_place.StartSector, 2))) {
        switch (SearchAlternateHeader(m_place.StartSector, m_place.SectorCount)) {
        case SearchResult::Stopped: return HfsSetupResult::Stopped;
        case SearchResult::NotFound: return HfsSetupResult::Refused;
        case SearchResult::Found: break;
        }
    }
    return CheckTrees(progress);
}

HfsSetupResult HfsVolumeGeometry::SetUpMasterDirectoryPath(const EstimateProgress &progress)
{
    // The block at sector 2, else (or when the volume it describes cannot
    // be set up) its copy at the volume's end, as the volume header path
    // does with its copy.
    const HfsVolumePlace partition = m_place;
    const quint64 primary = SatAdd(m_place.HfsStartSector, 2);
    if (ReadMasterDirectoryBlock(primary)) {
        const HfsSetupResult result = SetUpFromMasterDirectoryBlock(progress);
        // A stop is returned like success; only a refusal leads on to the copy.
        if (result != HfsSetupResult::Refused)
            return result;
    }
    // The copy describes the same partition: what the first block set is undone.
    m_place = partition;
    m_wrapped = false;
    m_catalogEstimated = false;
    m_catalogUnreadable = false;
    switch (SearchAlternateMasterDirectoryBlock(primary)) {
    case SearchResult::Stopped: return HfsSetupResult::Stopped;
    case SearchResult::NotFound: return HfsSetupResult::Refused;
    case SearchResult::Found: break;
    }
    return SetUpFromMasterDirectoryBlock(progress);
}

HfsSetupResult HfsVolumeGeometry::SetUpFromMasterDirectoryBlock(const EstimateProgress &progress)
{
    if (m_wrapped)
        return SetUpVolumeHeaderPath(progress);
    return CheckTrees(progress);
}

HfsVolumeGeometry::SearchResult HfsVolumeGeometry::SearchAlternateMasterDirectoryBlock(quint64 skip)
{
    if (m_abort)
        return SearchResult::Stopped;
    const quint64 end = m_place.EndSector();
    const quint64 from = end >= 8 ? end - 8 : 0;
    for (quint64 k = 0; k < 16; ++k) {
        const quint64 sector = SatAdd(from, k);
        // On a very small volume the window can reach back to the block already tried, which must
        // not be taken for its copy.
        if (sector != skip && ReadMasterDirectoryBlock(sector))
            return SearchResult::Found;
        if (m_abort)
            return SearchResult::Stopped;
    }
    return SearchResult::NotFound;
}

// The extents tree comes first because both overflow searches walk it, and it may need its own
// missing extents before the catalog's can be found. The search refers to this object, so it sees
// what is appended here.
HfsSetupResult HfsVolumeGeometry::CheckTrees(const EstimateProgress &progress)
{
    ReadExtentsTreeHeader();
    ReadCatalogTreeHeader();
    HfsBTreeSearch search(*this, m_reader, m_abort);
    const quint64 spb = SectorsPerBlock();
    auto spills = [spb](const HfsTreeHeader &tree) {
        // Compared in sectors: 100 known blocks of 8 sectors cover 800, so a file of 819200 bytes,
        // 1600 sectors, has further extents to look up.
        return tree.FileBytes / Sector > spb * CoveredBlocks(tree.Extents);
    };
    auto append = [](ExtentList &to, const ExtentList &more) { to.insert(to.end(), more.begin(), more.end()); };
    if (CheckExtentsTreeHeader() && spills(m_extents))
        append(m_extents.Extents, search.FindOverflowExtents(HfsBTreeSearch::ExtentsFileId));
    const bool catalogPasses = CheckCatalogTreeHeader();
    if (catalogPasses && spills(m_catalog))
        append(m_catalog.Extents, search.FindOverflowExtents(HfsBTreeSearch::CatalogFileId));
    m_catalogNodeSize = m_catalog.NodeSize;
    m_catalogUnreadable = false;
    quint64 unread = 0;
    if (!catalogPasses) {
        m_catalogNodeSize = search.FindCatalogNodeSize(progress, &unread);
        m_catalogEstimated = true;
    }
    // Tested before the node size is judged, since an interrupted estimate would otherwise count
    // as a refusal.
    if (m_abort)
        return HfsSetupResult::Stopped;
    if (IsCatalogNodeSizeValid())
        return HfsSetupResult::Ready;
    // The device gave neither the catalog's header node nor a node end among
    // the rest of it: a catalog that could not be read says nothing against
    // the volume its header describes, and the block scan needs nothing of it.
    m_catalogUnreadable = m_catalog.HeaderUnreadable && unread > 0;
    return m_catalogUnreadable ? HfsSetupResult::Ready : HfsSetupResult::Refused;
}

// Reads headers only, no trees, but still changes the members that the header readers set.
quint32 HfsVolumeGeometry::GetSectorsPerBlock()
{
    bool found = false;
    if (m_place.MasterDirectoryBlock) {
        const quint64 primary = SatAdd(m_place.HfsStartSector, 2);
        found = ReadMasterDirectoryBlock(primary)
            || SearchAlternateMasterDirectoryBlock(primary) == SearchResult::Found;
    }
    // Runs for a place that begins with a volume header, or after a wrapper, whose own block size
    // does not count. When no master directory block was found the flag is still set, and this is
    // skipped.
    if (!m_place.MasterDirectoryBlock && (!found || m_wrapped)) {
        found = ReadVolumeHeader(SatAdd(m_place.StartSector, 2))
            || SearchAlternateHeader(m_place.StartSector, m_place.SectorCount) == SearchResult::Found;
    }
    return found && SectorsPerBlock() != 0 ? SectorsPerBlock() : DefaultSectorsPerBlock;
}
