/*
 * Tests boot sectors against the bytes of the volume they describe, and proposes other root sizes
 * for FAT12/16. Judge combines three separate checks: how the FAT copies begin, how the root
 * folder reads, and whether the FAT size suits the cluster count. The folder check follows a few
 * subfolders into the data area, so a geometry that is off shows as a missing "." entry.
 * RootEntryCounts turns that clue round: it looks for the "." entry and works back to the root
 * size, and CDosPartition judges the counts in the order given.
 */
#include "fs/fat/FatBootChoice.h"

#include "device/ByteCursor.h"

#include <algorithm>
#include <vector>

namespace {

constexpr quint32 EntryBytes = 32;
// The root folder's entries looked at, and the subfolders among them whose
// first entry is checked.
constexpr quint32 RootBytesRead = 4096;
constexpr int SubfoldersChecked = 4;
// Root sizes formatters give FAT16 volumes and FAT12 floppies.
constexpr quint32 UsualRootEntries[] = {512, 224, 240, 112, 64};
constexpr quint32 MaxRootEntries = 0xFFFF;
constexpr quint32 SearchChunk = 64 * 1024;

constexpr quint8 AttrVolume = 0x08;
constexpr quint8 AttrDirectory = 0x10;
constexpr quint8 AttrLongNameEntry = 0x0F;

} // namespace

// FatFits counts only in Score, not in Serves: it helps to choose between two boot sectors that
// both serve, and does not rule one out.
FatBootChoice::Judgement FatBootChoice::Judge(const FATBOOTINFO &boot) const
{
    Judgement j;
    j.FatStarts = FatStarts(boot);
    j.RootParses = RootParses(boot);
    const quint64 entryBits = boot.Kind == FatKind::Fat32 ? 32 : boot.Kind == FatKind::Fat16 ? 16 : 12;
    // Bits the FAT needs, rounded up to whole sectors; the 2 added are the reserved entries 0 and
    // 1. FAT16 with 65000 clusters and 512-byte sectors: 65002 x 16 bits over 4096 bits a sector
    // gives 254, so FatFits takes sizes from 254 to 516.
    const quint64 needed = ((boot.FileSystemClusters() + 2) * entryBits + 8 * boot.BytesPerSector - 1)
                           / (8 * quint64(boot.BytesPerSector));
    // Formatters round the FAT up (to align the data area, for instance),
    // never to twice its size.
    j.FatFits = boot.FatSize >= needed && boot.FatSize <= 2 * needed + 8;
    return j;
}

// Where this holds, CDosPartition keeps the main boot sector without judging either, so a field
// that moves the FAT, the root or the data area must be compared here.
bool FatBootChoice::SameGeometry(const FATBOOTINFO &a, const FATBOOTINFO &b)
{
    return a.Kind == b.Kind && a.BytesPerSector == b.BytesPerSector && a.SectorsPerCluster == b.SectorsPerCluster
           && a.ReservedSectors == b.ReservedSectors && a.NumFats == b.NumFats && a.RootEntries == b.RootEntries
           && a.FatSize == b.FatSize && a.RootCluster == b.RootCluster && a.TotalSectors == b.TotalSectors;
}

// One good copy is enough, so damage to the start of one FAT does not condition the result on that
// copy alone.
bool FatBootChoice::FatStarts(const FATBOOTINFO &boot) const
{
    // Entry 0 holds the media byte with every other bit set, entry 1 an end
    // mark (whose top bits some systems use as flags).
    for (quint32 copy = 0; copy < boot.NumFats; ++copy) {
        unsigned char head[8] = {};
        const quint64 at = (boot.FirstFatSector() + quint64(copy) * boot.FatSize) * boot.BytesPerSector;
        if (!m_io.ReadOnce(at, head, sizeof head).Complete())
            continue; // the other copy is looked at
        bool good = head[0] >= 0xF0 && head[1] == 0xFF;
        if (boot.Kind == FatKind::Fat32)
            good = good && head[2] == 0xFF && (head[3] & 0x0F) == 0x0F && (head[7] & 0x0F) == 0x0F;
        if (good)
            return true;
    }
    return false;
}

bool FatBootChoice::RootParses(const FATBOOTINFO &boot) const
{
    quint64 offset = 0;
    quint64 bytes = 0;
    if (boot.Kind == FatKind::Fat32) {
        if (boot.RootCluster < 2 || boot.RootCluster >= boot.DataClusters() + 2)
            return false;
        offset = boot.ClusterToSector(boot.RootCluster) * boot.BytesPerSector;
        // Only the root's first cluster is read for FAT32: its chain is not followed, as the FAT
        // itself may be in doubt here.
        bytes = boot.ClusterBytes();
    } else {
        if (boot.RootEntries == 0)
            return false;
        offset = (boot.FirstFatSector() + quint64(boot.NumFats) * boot.FatSize) * boot.BytesPerSector;
        bytes = quint64(boot.RootEntries) * EntryBytes;
    }
    bytes = qMin<quint64>(bytes, RootBytesRead);
    std::vector<unsigned char> data(size_t(bytes), 0);
    if (bytes == 0 || !m_io.Read(offset, data.data(), data.size()).Complete())
        return false;
    ByteCursor c(data.data(), data.size());
    int subfolders = 0;
    for (quint32 at = 0; at + EntryBytes <= bytes; at += EntryBytes) {
        const quint8 first = c.U8(at);
        const quint8 attr = c.U8(at + 11);
        if (first == 0x00)
            break; // the end of the folder
        if (first == 0xE5)
            continue; // a deleted entry
        // Long-name entries are told by their attribute and must be sorted out before the name
        // check, since their bytes are not an 8.3 name. The low six bits of the first byte number
        // the piece, 1 to 20: 0x42 is piece 2 and passes, 0x55 gives 21 and is refused.
        if ((attr & 0x3F) == AttrLongNameEntry) {
            const quint8 order = first & 0x3F;
            if (order == 0 || order > 20 || (first & 0x80) != 0)
                return false;
            continue;
        }
        if ((attr & 0xC0) != 0 || first == 0x20)
            return false;
        for (quint32 k = 0; k < 11; ++k) {
            const quint8 ch = c.U8(at + k);
            // Control characters do not occur in a short name, except 0x05 as the first byte,
            // which stands for a real 0xE5 that would otherwise mark the entry deleted.
            if (ch < 0x20 && !(k == 0 && ch == 0x05))
                return false;
        }
        // The root's own entries can read well even when its stated size is wrong, as the size
        // only moves what follows. Checking where subfolders begin ties the root to the data area.
        // A root without subfolders passes on its entries alone.
        if ((attr & AttrDirectory) && !(attr & AttrVolume) && first != '.' && subfolders < SubfoldersChecked) {
            ++subfolders;
            quint64 cluster = c.U16LE(at + 26);
            if (boot.Kind == FatKind::Fat32)
                cluster |= quint64(c.U16LE(at + 20)) << 16;
            if (!FolderStartsWithDot(boot, cluster))
                return false;
        }
    }
    return true;
}

bool FatBootChoice::FolderStartsWithDot(const FATBOOTINFO &boot, quint64 cluster) const
{
    if (cluster < 2 || cluster >= boot.DataClusters() + 2)
        return false;
    unsigned char entry[EntryBytes] = {};
    if (!m_io.Read(boot.ClusterToSector(cluster) * boot.BytesPerSector, entry, sizeof entry).Complete())
        return false;
    static const char dot[] = ".          ";
    return std::equal(dot, dot + 11, entry) && (entry[11] & AttrDirectory) != 0;
}

// Reads a fixed 4096 bytes, 128 entries, instead of going by RootEntries, the very value in doubt.
// The index is set only when a subfolder is found.
quint64 FatBootChoice::FirstSubfolderCluster(const FATBOOTINFO &boot, quint32 *index) const
{
    const quint64 offset = boot.FirstFatSector() * boot.BytesPerSector
                           + quint64(boot.NumFats) * boot.FatSize * boot.BytesPerSector;
    std::vector<unsigned char> data(RootBytesRead, 0);
    if (!m_io.Read(offset, data.data(), data.size()).Complete())
        return 0;
    ByteCursor c(data.data(), data.size());
    for (quint32 at = 0; at + EntryBytes <= RootBytesRead; at += EntryBytes) {
        const quint8 first = c.U8(at);
        const quint8 attr = c.U8(at + 11);
        if (first == 0x00)
            break;
        if (first == 0xE5 || first == '.' || (attr & 0x3F) == AttrLongNameEntry)
            continue;
        if ((attr & AttrDirectory) && !(attr & (AttrVolume | 0xC0))) {
            *index = at / EntryBytes;
            return c.U16LE(at + 26);
        }
    }
    return 0;
}

std::vector<quint32> FatBootChoice::RootEntryCounts(const FATBOOTINFO &boot) const
{
    std::vector<quint32> counts;
    // A sector smaller than an entry would make entriesPerSector zero, and the search below
    // divides by it.
    if (boot.Kind == FatKind::Fat32 || boot.BytesPerSector < EntryBytes || boot.SectorsPerCluster == 0)
        return counts;
    const quint32 entriesPerSector = boot.BytesPerSector / EntryBytes;
    const quint64 rootSector = boot.FirstFatSector() + quint64(boot.NumFats) * boot.FatSize;
    // Without a subfolder in its first entries nothing tells a root size
    // from another; a root too small to hold that subfolder's entry is
    // never the one.
    quint32 index = 0;
    const quint64 cluster = FirstSubfolderCluster(boot, &index);
    if (cluster < 2)
        return counts;
    const quint64 volumeSectors = m_io.VolumeBytes() / boot.BytesPerSector;
    if (cluster <= MaxRootEntries) {
        // The subfolder's "." entry lies rootSectors + (cluster - 2) x
        // SectorsPerCluster sectors past the root's start, and names the
        // subfolder's own first cluster.
        const quint64 first = rootSector + 1 + (cluster - 2) * boot.SectorsPerCluster;
        // Caps the search at the largest root whose entry count still fits the boot sector's
        // 16-bit field: with 512-byte sectors, 4095 sectors or 65520 entries.
        const quint64 last = qMin<quint64>(first + MaxRootEntries / entriesPerSector, volumeSectors);
        const quint64 perChunk = qMax<quint64>(1, SearchChunk / boot.BytesPerSector);
        std::vector<unsigned char> data(size_t(perChunk * boot.BytesPerSector), 0);
        static const char dot[] = ".          ";
        for (quint64 sector = first; sector < last; sector += perChunk) {
            const quint64 count = qMin<quint64>(perChunk, last - sector);
            // A failed read ends the search but keeps the counts found so far, and the usual ones
            // are still added.
            if (!m_io.Read(sector * boot.BytesPerSector, data.data(), size_t(count * boot.BytesPerSector)).Complete())
                break;
            for (quint64 k = 0; k < count; ++k) {
                const unsigned char *entry = data.data() + k * boot.BytesPerSector;
                const quint32 own = quint32(entry[26]) | (quint32(entry[27]) << 8);
                // Works back from the sector to the root size. With 16 entries a sector, the root
                // at sector 100, cluster 3 and 4 sectors a cluster, first is 105; a "." entry at
                // sector 136 gives 32 root sectors, so 512 entries.
                const quint32 entries = quint32(sector + k - first + 1) * entriesPerSector;
                // The entry must name the cluster sought, or another subfolder's "." entry would
                // give a false size. The index counts from 0, so a subfolder at index 20 needs a
                // root of at least 21 entries.
                if (std::equal(dot, dot + 11, entry) && (entry[11] & AttrDirectory) != 0 && own == cluster
                    && entries > index)
                    counts.push_back(entries);
            }
        }
    }
    // The usual counts go last and without repeats, because MendRootSize takes the first count
    // that serves and those found on the volume have evidence behind them.
    for (quint32 usual : UsualRootEntries)
        if (usual > index && std::find(counts.begin(), counts.end(), usual) == counts.end())
            counts.push_back(usual);
    return counts;
}
