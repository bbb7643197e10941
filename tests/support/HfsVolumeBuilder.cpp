/*
 * Plans a volume first and writes it later. The constructor hands out blocks from the front for
 * the headers, the bitmap, the extents tree and the catalog, and AddFile continues from the same
 * cursor, m_nextBlock, which only moves forward. Build then derives the bitmap, both trees and the
 * volume header from those block lists and the planted files, without changing the builder, so it
 * can be called again after more files are added. WrapInHfs works on finished volume bytes and
 * needs no builder.
 */
#include "HfsVolumeBuilder.h"

#include "HfsBTreeWriter.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using Pieces = QList<QPair<quint32, quint32>>;
constexpr quint32 RootFolderId = 2;
constexpr quint32 RootParentId = 1;
// Named files count up from here in the order they are added, and the volume header gives the next
// unused number.
constexpr quint32 FirstFileId = 16;
constexpr quint32 CatalogFileId = 4;
constexpr quint32 FixedDate = 0xDD2A0C00; // a date in 2021, seconds since 1904

void Put16(QByteArray &b, int at, quint16 v) { HfsBTreeWriter::Put16(b, at, v); }
void Put32(QByteArray &b, int at, quint32 v) { HfsBTreeWriter::Put32(b, at, v); }
void Put64(QByteArray &b, int at, quint64 v) { HfsBTreeWriter::Put64(b, at, v); }

// A count of UTF-16 units, then the units, all high byte first: "ab" becomes 00 02 00 61 00 62. An
// empty name gives just the two zero bytes, which is what the keys of thread records carry.
QByteArray UniStr(const QString &name)
{
    QByteArray b(2 + 2 * int(name.size()), '\0');
    Put16(b, 0, quint16(name.size()));
    for (int i = 0; i < name.size(); ++i)
        Put16(b, 2 + 2 * i, name.at(i).unicode());
    return b;
}

// The length field leaves out its own two bytes: for "ab" it holds 4 + 6 = 10, and the key is 12
// bytes long.
QByteArray CatalogKey(quint32 parent, const QString &name)
{
    const QByteArray uni = UniStr(name);
    QByteArray key(6, '\0');
    Put16(key, 0, quint16(4 + uni.size()));
    Put32(key, 2, parent);
    return key + uni;
}

QByteArray Permissions(quint16 mode)
{
    QByteArray b(16, '\0');
    Put16(b, 10, mode);
    return b;
}

QByteArray FolderRecord(quint32 folderId, quint32 valence)
{
    QByteArray b(88, '\0');
    Put16(b, 0, 1);
    Put32(b, 4, valence);
    Put32(b, 8, folderId);
    for (int at : {12, 16, 20, 24})
        Put32(b, at, FixedDate);
    // The mode is octal: a directory with rwxr-xr-x. FileRecord uses the regular-file bits with
    // rw-r--r-- instead.
    b.replace(32, 16, Permissions(040755));
    return b;
}

// Leads from a catalog id back to its parent and name. The callers pass type 3 for the root folder
// and 4 for a file.
QByteArray ThreadRecord(quint16 type, quint32 parent, const QString &name)
{
    QByteArray b(8, '\0');
    Put16(b, 0, type);
    Put32(b, 4, parent);
    return b + UniStr(name);
}

// A fork record: length, clump size, total blocks and up to eight extents.
QByteArray Fork(quint64 logicalSize, quint32 clump, const Pieces &pieces)
{
    QByteArray b(80, '\0');
    quint32 total = 0;
    for (const auto &p : pieces)
        total += p.second;
    Put64(b, 0, logicalSize);
    Put32(b, 8, clump);
    Put32(b, 12, total);
    // Only the first eight pieces fit, while the total above counts them all. For the catalog,
    // OverflowRecords stores the rest.
    for (int i = 0; i < pieces.size() && i < 8; ++i) {
        Put32(b, 16 + 8 * i, pieces[i].first);
        Put32(b, 20 + 8 * i, pieces[i].second);
    }
    return b;
}

QByteArray FileRecord(const HfsVolumeBuilder::File &f)
{
    QByteArray b(248, '\0');
    Put16(b, 0, 2);
    Put32(b, 8, f.catalogId);
    for (int at : {12, 16, 20, 24})
        Put32(b, at, FixedDate);
    b.replace(32, 16, Permissions(0100644));
    // The data fork, always one extent. The second fork, from byte 168 to the end, stays zero,
    // meaning empty.
    b.replace(88, 80, Fork(quint64(f.data.size()), 0, {{f.firstBlock, f.blocks}}));
    return b;
}

} // namespace

HfsVolumeBuilder::HfsVolumeBuilder(const Options &options) : m_options(options)
{
    const quint32 b = m_options.blockSize;
    // The header ends at byte 1024 + 512 = 1536, which takes one block of 4096 bytes but three of
    // 512.
    const quint32 headerBlocks = (1536 + b - 1) / b;
    m_reserved = {{0, headerBlocks}};
    m_nextBlock = headerBlocks;
    // One bit per block: 1024 blocks need 128 bytes, thus a single block of 4096.
    m_allocationPieces = Reserve(BlocksFor((m_options.totalBlocks + 7) / 8), 1, 1);
    // Pieces are whole multiples of a node, so no node is split between two of them. Nodes of 8192
    // bytes on 4096-byte blocks give a multiple of 2; nodes no larger than a block give 1.
    const quint32 extentsMultiple = qMax<quint32>(1, m_options.extentsNodeSize / b);
    m_extentsPieces = Reserve(BlocksFor(quint64(m_options.extentsNodes) * m_options.extentsNodeSize),
                              m_options.extentsPieces, extentsMultiple);
    const quint32 catalogMultiple = qMax<quint32>(1, m_options.catalogNodeSize / b);
    m_catalogPieces = Reserve(BlocksFor(quint64(m_options.catalogNodes) * m_options.catalogNodeSize),
                              m_options.catalogPieces, catalogMultiple);
    // Everything from the block that holds the header copy to the end is kept back. With 1024
    // blocks of 4096 bytes that is block 1023 alone; with 512-byte blocks it is the last two.
    // AddFile relies on this being the last entry of m_reserved.
    const quint32 tail = quint32(AlternateHeaderOffset() / b);
    m_reserved.append({tail, m_options.totalBlocks - tail});
}

quint32 HfsVolumeBuilder::BlocksFor(quint64 bytes) const
{
    return quint32((bytes + m_options.blockSize - 1) / m_options.blockSize);
}

// Blocks for a file in `pieces` runs of whole multiples, one free block
// between each two runs.
Pieces HfsVolumeBuilder::Reserve(quint32 blocks, int pieces, quint32 pieceMultiple)
{
    const quint32 units = qMax<quint32>(1, (blocks + pieceMultiple - 1) / pieceMultiple);
    EXPECT_GE(units, quint32(pieces)) << "too few blocks for the pieces";
    Pieces out;
    for (int i = 0; i < pieces; ++i) {
        // The first pieces take the remainder. 8 blocks in 3 pieces with multiple 1, starting at
        // block 3, become 3 blocks at 3, 3 at 7 and 2 at 11, and the cursor ends at 13.
        const quint32 n = (units / pieces + (quint32(i) < units % pieces ? 1 : 0)) * pieceMultiple;
        out.append({m_nextBlock, n});
        // Without the free block between them, two runs would touch and be one contiguous stretch
        // on disk.
        m_nextBlock += n + (i + 1 < pieces ? 1 : 0);
    }
    return out;
}

int HfsVolumeBuilder::AddFile(const QString &name, const QByteArray &data, quint32 gapBlocks)
{
    File f;
    f.name = name;
    f.data = data;
    f.firstBlock = m_nextBlock + gapBlocks;
    // Even empty data occupies one block, so each planted file has a place of its own; its logical
    // size is still recorded as 0.
    f.blocks = qMax<quint32>(1, BlocksFor(quint64(data.size())));
    m_nextBlock = f.firstBlock + f.blocks;
    EXPECT_LE(m_nextBlock, m_reserved.last().first) << "the volume is too small for " << name.toStdString();
    if (!name.isEmpty()) {
        // Only named files use up ids: the first gets 16 and the next 17, however many unnamed
        // ones lie between. An unnamed file keeps id 0.
        quint32 named = 0;
        for (const File &g : std::as_const(m_files))
            named += g.name.isEmpty() ? 0 : 1;
        f.catalogId = FirstFileId + named;
    }
    m_files.append(f);
    return int(m_files.size()) - 1;
}

// Walks the pieces and takes off the length of each one passed. With 4096-byte blocks and pieces
// of 3 blocks at 3 and at 7, offset 16384 lies 4096 bytes into the second piece, at volume byte
// 32768.
quint64 HfsVolumeBuilder::PieceOffset(const Pieces &pieces, quint64 fileOffset) const
{
    const quint64 b = m_options.blockSize;
    for (const auto &p : pieces) {
        if (fileOffset < quint64(p.second) * b)
            return quint64(p.first) * b + fileOffset;
        fileOffset -= quint64(p.second) * b;
    }
    ADD_FAILURE() << "offset past the file";
    return 0;
}

quint64 HfsVolumeBuilder::CatalogNodeOffset(quint32 node) const
{
    return PieceOffset(m_catalogPieces, quint64(node) * m_options.catalogNodeSize);
}

quint64 HfsVolumeBuilder::ExtentsNodeOffset(quint32 node) const
{
    return PieceOffset(m_extentsPieces, quint64(node) * m_options.extentsNodeSize);
}

// Each named file yields two records, one under the root folder and a thread under its own id, and
// the root folder itself has the same pair. Files without a name are left out, though Build still
// writes their data.
QByteArray HfsVolumeBuilder::CatalogFile() const
{
    // Parent and name are kept beside the finished record so that sorting need not decode the key
    // again.
    struct Entry
    {
        quint32 parent;
        QString name;
        HfsBTreeWriter::Record record;
    };
    QList<Entry> entries;
    quint32 named = 0;
    for (const File &f : m_files) {
        if (f.name.isEmpty())
            continue;
        ++named;
        entries.append({RootFolderId, f.name, {CatalogKey(RootFolderId, f.name), FileRecord(f)}});
        entries.append({f.catalogId, QString(), {CatalogKey(f.catalogId, QString()), ThreadRecord(4, RootFolderId, f.name)}});
    }
    entries.append({RootParentId, m_options.volumeName,
                    {CatalogKey(RootParentId, m_options.volumeName), FolderRecord(RootFolderId, named)}});
    entries.append({RootFolderId, QString(),
                    {CatalogKey(RootFolderId, QString()), ThreadRecord(3, RootParentId, m_options.volumeName)}});
    const bool binary = m_options.hfsx;
    // The tree writer does not sort, so the order is settled here: parent first, then name. An
    // empty name comes first, which puts a folder's thread before its children. In HFSX "B"
    // precedes "a"; otherwise case is ignored and "a" precedes "B". The compare type set below
    // depends on the same option, so change both together.
    std::sort(entries.begin(), entries.end(), [binary](const Entry &a, const Entry &b) {
        if (a.parent != b.parent)
            return a.parent < b.parent;
        return binary ? a.name < b.name : a.name.toLower() < b.name.toLower();
    });
    QList<HfsBTreeWriter::Record> records;
    for (const Entry &e : entries)
        records.append(e.record);
    HfsBTreeWriter::Options o;
    o.nodeSize = m_options.catalogNodeSize;
    // Counts the nodes that the rounded-up blocks can hold, not those asked for: one node of 512
    // bytes in a 4096-byte block makes a file of 8 nodes.
    o.totalNodes = quint32(quint64(BlocksFor(quint64(m_options.catalogNodes) * o.nodeSize)) * m_options.blockSize
                           / o.nodeSize);
    o.maxKeyLength = 516;
    o.keyCompareType = m_options.hfsx ? 0xBC : 0xCF;
    o.attributes = 6;
    o.clumpSize = m_options.blockSize;
    return HfsBTreeWriter(o, records).File();
}

namespace {

// The extents-overflow records of the catalog pieces that the volume header
// cannot hold, eight extents each.
QList<HfsBTreeWriter::Record> OverflowRecords(const Pieces &catalogPieces)
{
    QList<HfsBTreeWriter::Record> records;
    quint32 covered = 0;
    for (int i = 0; i < catalogPieces.size(); ++i) {
        // A new record starts at pieces 8, 16, 24 and so on. Ten pieces of 2 blocks give one
        // record that starts at file block 16, with two extents filled and six left zero.
        if (i >= 8 && (i - 8) % 8 == 0) {
            QByteArray key(12, '\0');
            Put16(key, 0, 10);
            Put32(key, 4, CatalogFileId);
            Put32(key, 8, covered);
            records.append({key, QByteArray(64, '\0')});
        }
        if (i >= 8) {
            QByteArray &data = records.last().data;
            const int slot = (i - 8) % 8;
            Put32(data, 8 * slot, catalogPieces[i].first);
            Put32(data, 8 * slot + 4, catalogPieces[i].second);
        }
        // Added only after the key is written, because the key needs the number of blocks before
        // this piece.
        covered += catalogPieces[i].second;
    }
    return records;
}

} // namespace

// The tree is built anew on each call. It depends only on the options and the catalog pieces, both
// fixed in the constructor, so the node numbers reported always match the bytes Build writes. With
// eight catalog pieces or fewer there are no records, and the tree is a header node with root 0.
HfsBTreeWriter HfsVolumeBuilder::ExtentsWriter() const
{
    HfsBTreeWriter::Options o;
    o.nodeSize = m_options.extentsNodeSize;
    o.totalNodes = quint32(quint64(BlocksFor(quint64(m_options.extentsNodes) * o.nodeSize)) * m_options.blockSize
                           / o.nodeSize);
    o.maxKeyLength = 10;
    o.keyCompareType = 0;
    o.attributes = 2;
    o.clumpSize = m_options.blockSize;
    o.recordsPerLeaf = m_options.extentsRecordsPerLeaf;
    return HfsBTreeWriter(o, OverflowRecords(m_catalogPieces));
}

QByteArray HfsVolumeBuilder::ExtentsFile() const
{
    return ExtentsWriter().File();
}

QList<quint32> HfsVolumeBuilder::ExtentsLeafNodes() const
{
    return ExtentsWriter().LeafNodes();
}

QList<quint32> HfsVolumeBuilder::ExtentsIndexNodes() const
{
    return ExtentsWriter().IndexNodes();
}

quint32 HfsVolumeBuilder::ExtentsRootNode() const
{
    return ExtentsWriter().RootNode();
}

// usedBlocks must not be null. Each marked block is counted once per range, so the ranges must not
// overlap or the free count in the volume header would be too low.
QByteArray HfsVolumeBuilder::AllocationFile(quint32 *usedBlocks) const
{
    QByteArray bitmap(int(quint64(BlocksFor((m_options.totalBlocks + 7) / 8)) * m_options.blockSize), '\0');
    *usedBlocks = 0;
    auto mark = [&](quint32 first, quint32 count) {
        for (quint32 n = first; n < first + count; ++n) {
            // Block 9 is bit 0x40 of byte 1: the highest bit stands for the lowest block.
            bitmap[int(n / 8)] = char(bitmap[int(n / 8)] | (0x80 >> (n % 8)));
            ++*usedBlocks;
        }
    };
    for (const Pieces *pieces : {&m_reserved, &m_allocationPieces, &m_extentsPieces, &m_catalogPieces})
        for (const auto &p : *pieces)
            mark(p.first, p.second);
    // Blocks of unnamed files stay marked free although their data is on the volume, as after a
    // deletion.
    for (const File &f : m_files)
        if (!f.name.isEmpty())
            mark(f.firstBlock, f.blocks);
    return bitmap;
}

QByteArray HfsVolumeBuilder::VolumeHeader() const
{
    const quint32 b = m_options.blockSize;
    quint32 used = 0;
    // Called for the count alone; the bitmap is thrown away.
    AllocationFile(&used);
    quint32 named = 0;
    for (const File &f : m_files)
        named += f.name.isEmpty() ? 0 : 1;
    QByteArray h(512, '\0');
    h.replace(0, 2, m_options.hfsx ? "HX" : "H+");
    Put16(h, 2, m_options.hfsx ? 5 : 4);
    Put32(h, 4, 0x100);        // cleanly unmounted
    h.replace(8, 4, "10.0");   // last mounted by
    for (int at : {16, 20, 28})
        Put32(h, at, FixedDate);
    Put32(h, 32, named);
    Put32(h, 40, b);
    Put32(h, 44, m_options.totalBlocks);
    Put32(h, 48, m_options.totalBlocks - used);
    Put32(h, 52, m_nextBlock);
    Put32(h, 56, b);
    Put32(h, 60, b);
    Put32(h, 64, FirstFileId + named);
    Put32(h, 68, 1);
    Put64(h, 72, 1);
    auto length = [b](const Pieces &pieces) {
        quint64 n = 0;
        for (const auto &p : pieces)
            n += p.second;
        return n * b;
    };
    h.replace(112, 80, Fork(length(m_allocationPieces), b, m_allocationPieces));
    h.replace(192, 80, Fork(length(m_extentsPieces), b, m_extentsPieces));
    // The catalog's total covers all its pieces, but just the first eight are listed here; a
    // reader finds the others through the extents tree.
    h.replace(272, 80, Fork(length(m_catalogPieces), b, m_catalogPieces));
    return h;
}

void HfsVolumeBuilder::WriteFile(QByteArray &volume, const Pieces &pieces, const QByteArray &bytes) const
{
    const quint64 b = m_options.blockSize;
    quint64 at = 0;
    for (const auto &p : pieces) {
        const quint64 n = quint64(p.second) * b;
        // Past the end of the bytes, mid() returns less or nothing, and the resize pads it with
        // zeros. Each replacement thus has the length of its piece and the volume keeps its size:
        // 5000 bytes in two 4096-byte blocks are followed by 3192 zeros.
        QByteArray part = bytes.mid(qsizetype(at), qsizetype(n));
        part.resize(qsizetype(n), '\0');
        volume.replace(qsizetype(p.first * b), qsizetype(n), part);
        at += n;
    }
}

QByteArray HfsVolumeBuilder::Build() const
{
    const quint64 b = m_options.blockSize;
    QByteArray volume(qsizetype(VolumeBytes()), '\0');
    // The last copy of the pattern is cut to what remains, or replace() would lengthen the volume.
    // This runs first, so that everything written later covers the fill.
    if (!m_fill.isEmpty())
        for (qsizetype at = 0; at < volume.size(); at += m_fill.size())
            volume.replace(at, qMin(m_fill.size(), volume.size() - at), m_fill.left(volume.size() - at));
    for (const auto &p : m_reserved)
        volume.replace(qsizetype(p.first * b), qsizetype(p.second * b), QByteArray(qsizetype(p.second * b), '\0'));
    quint32 used = 0;
    WriteFile(volume, m_allocationPieces, AllocationFile(&used));
    WriteFile(volume, m_extentsPieces, ExtentsFile());
    WriteFile(volume, m_catalogPieces, CatalogFile());
    for (const File &f : m_files)
        WriteFile(volume, {{f.firstBlock, f.blocks}}, f.data);
    // The headers go in last, since clearing the reserved blocks above would wipe them. Both
    // copies are the same bytes.
    const QByteArray header = VolumeHeader();
    volume.replace(qsizetype(VolumeHeaderOffset), header.size(), header);
    volume.replace(qsizetype(AlternateHeaderOffset()), header.size(), header);
    return volume;
}

QByteArray HfsVolumeBuilder::WrapInHfs(const QByteArray &volume, quint32 wrapperBlockSize, quint16 firstBlockSector,
                                       quint16 embedStart, quint64 *embeddedOffset)
{
    const quint64 w = wrapperBlockSize;
    // Sector 16 and embedStart 2 with wrapper blocks of 4096 bytes give 8192 + 8192 = 16384.
    const quint64 offset = quint64(firstBlockSector) * 512 + embedStart * w;
    // Block counts are 16-bit fields here, so embedStart, the embedded blocks and the spare one
    // together must not exceed 65535; larger volumes need larger wrapper blocks.
    const quint16 embedBlocks = quint16((quint64(volume.size()) + w - 1) / w);
    // One spare wrapper block after the embedded volume holds the copy of the
    // master directory block.
    const quint64 blocks = embedStart + embedBlocks + 1;
    QByteArray out(qsizetype(quint64(firstBlockSector) * 512 + blocks * w), '\0');
    out.replace(qsizetype(offset), volume.size(), volume);
    QByteArray mdb(162, '\0');
    mdb.replace(0, 2, "BD");
    Put32(mdb, 2, FixedDate);
    Put32(mdb, 6, FixedDate);
    Put16(mdb, 10, 0x100);
    Put16(mdb, 14, 3);                        // the bitmap's first sector
    Put16(mdb, 18, quint16(blocks));
    Put32(mdb, 20, wrapperBlockSize);
    Put32(mdb, 24, wrapperBlockSize);
    Put16(mdb, 28, firstBlockSector);
    Put32(mdb, 30, 16);
    const QByteArray name = "Wrapper";
    mdb[36] = char(name.size());
    mdb.replace(37, name.size(), name);
    Put16(mdb, 124, 0x482B);                  // "H+": an HFS Plus volume inside
    Put16(mdb, 126, embedStart);
    Put16(mdb, 128, embedBlocks);
    out.replace(1024, mdb.size(), mdb);
    // The copy starts 1024 bytes before the end, so wrapper blocks must be at least that large for
    // the spare one to hold it.
    out.replace(out.size() - 1024, mdb.size(), mdb);
    *embeddedOffset = offset;
    return out;
}
