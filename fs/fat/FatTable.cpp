#include "fs/fat/FatTable.h"

#include "fs/common/FsVolumeReader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr quint32 ChunkSectors = 64;
// The most chunks of a copy that failed presumed bad after it.
constexpr quint32 MostPresumedChunks = 1u << 20;

} // namespace

FatTable::FatTable(FsVolumeReader &reader) : m_reader(reader)
{
}

void FatTable::Clear()
{
    m_copies[0] = CopyState();
    m_copies[1] = CopyState();
    m_store.Release();
    m_other.Release();
    m_disputed.Release();
    m_holes.Release();
    m_holeCount = 0;
    m_reader.ClusterMap().Release();
    m_mode = FatMode::None;
    m_clusterCount = 0;
    m_boot = FATBOOTINFO();
}

// Reads count sectors of a copy (0 or 1) from sector first, in one request
// never split (VolumeIo::ReadOnce); bad tells which sectors could not be read
// (they are zeros), as the robust read says them, so no sector is asked for
// twice. Where the other copy can stand in, a copy that failed is not asked
// for the chunks after the failure (a span that grows while it keeps
// failing), and is asked past the cache from then on: a copy gone bad over a
// wide area costs a few failed reads, not one per sector.
bool FatTable::ReadSectors(int copy, quint64 first, quint32 count, unsigned char *out, std::vector<bool> *bad) const
{
    const quint32 bps = m_boot.BytesPerSector;
    bad->assign(count, false);
    const int other = 1 - copy;
    const bool standIn = other < m_boot.NumFats;
    CopyState &state = m_copies[copy];
    // Presumed bad after a failure just before, where the other copy is not:
    // not asked (the other copy is read for them).
    const auto presumed = [&](quint32 k) {
        return standIn && state.presumed.Overlaps(first + k, first + k + 1)
               && !m_copies[other].presumed.Overlaps(first + k, first + k + 1);
    };
    bool any = false;
    bool asked = false;
    bool failed = false;
    bool lost = false;
    for (quint32 k = 0; k < count;) {
        if (presumed(k)) {
            std::memset(out + size_t(k) * bps, 0, bps);
            (*bad)[k] = true;
            ++k;
            continue;
        }
        quint32 n = 1;
        while (k + n < count && !presumed(k + n))
            ++n;
        const quint64 base = (m_boot.FirstFatSector() + quint64(copy) * m_boot.FatSize + first + k) * bps;
        const quint64 length = quint64(n) * bps;
        const VolumeIo::Outcome o = m_reader.Io().ReadOnce(
            base, out + size_t(k) * bps, size_t(length),
            [bad, base, length, bps, k](quint64 at, quint64 bytes) {
                if (bytes == 0 || at + bytes <= base || at >= base + length)
                    return;
                const quint64 from = k + (qMax(at, base) - base) / bps;
                const quint64 to = k + (qMin(at + bytes, base + length) - base + bps - 1) / bps;
                for (quint64 i = from; i < to && i < bad->size(); ++i)
                    (*bad)[size_t(i)] = true;
            },
            state.failed ? RobustReader::Ask::PastCache : RobustReader::Ask::ThroughCache);
        any = any || o.Ok();
        asked = true;
        failed = failed || o.BadSectors > 0;
        lost = lost || o.SourceLost;
        k += n;
    }
    if (failed && !lost && standIn) {
        state.failed = true;
        state.presumed.Add(first + count, first + count + quint64(state.span) * ChunkSectors);
        state.span = qMin<quint32>(state.span * 4, MostPresumedChunks);
    } else if (asked && !failed && !lost) {
        // Read whole: whatever was presumed of it from here on does not hold.
        state.span = 1;
        state.presumed.Remove(first, ~quint64(0));
    }
    return any;
}

// Each sector neither copy gave once is asked of each copy alone (split past
// the cache): a sector one of them still gives is not a hole. True when one
// did (out then holds it).
bool FatTable::RescueSector(int copy, quint64 sector, unsigned char *out) const
{
    const quint32 bps = m_boot.BytesPerSector;
    for (int c : {copy, 1 - copy}) {
        if (c >= m_boot.NumFats)
            continue;
        const quint64 at = (m_boot.FirstFatSector() + quint64(c) * m_boot.FatSize + sector) * bps;
        if (m_reader.Io().Read(at, out, bps).Complete())
            return true;
    }
    std::memset(out, 0, bps);
    return false;
}

bool FatTable::StartsAsFat(const unsigned char *sector) const
{
    const quint8 media = sector[0];
    return (media == 0xF0 || media >= 0xF8) && sector[1] == 0xFF && sector[2] == 0xFF;
}

FatTable::Start FatTable::CopyStart(int copy) const
{
    if (copy >= m_boot.NumFats)
        return Start::Damaged;
    std::vector<unsigned char> sector(m_boot.BytesPerSector);
    std::vector<bool> bad;
    ReadSectors(copy, 0, 1, sector.data(), &bad);
    if (bad[0])
        return Start::Unreadable;
    return StartsAsFat(sector.data()) ? Start::Good : Start::Damaged;
}

void FatTable::Choose(const FATBOOTINFO &boot)
{
    Clear();
    m_boot = boot;
    // A first sector that cannot be read says nothing against its copy: the
    // copy is judged by the sectors it gives.
    const bool first = CopyStart(0) != Start::Damaged;
    const bool second = CopyStart(1) != Start::Damaged;
    if (!first && !second) {
        LoadFatCopy(FatMode::None, false);
    } else if (first != second) {
        LoadFatCopy(first ? FatMode::Copy1 : FatMode::Copy2, false);
    } else {
        quint32 diff = 0;
        if (CompareFatCopies(&diff)) {
            // The mode CompareFatCopies set.
        } else if (m_reader.Aborted()) {
            LoadFatCopy(FatMode::None, false);
        } else {
            const quint32 bad1 = VerifyFat(diff, 0);
            const quint32 bad2 = VerifyFat(diff, 1);
            const FatMode mode = bad2 < bad1 ? FatMode::Copy2 : FatMode::Copy1;
            // The other copy is held too: files are judged in both.
            if (LoadFatCopy(mode, true) && m_mode == mode && !m_reader.Aborted()) {
                if (LoadInto(m_other, mode == FatMode::Copy1 ? 1 : 0, true, false, false))
                    KeepPlausibleSectorsOfOther();
                else
                    m_other.Release();
            }
        }
    }
    SetClusterCount();
    ClearHalfKnownEntries(m_store);
    ClearHalfKnownEntries(m_other);
}

// A FAT12 entry across the edge of a hole has half its bits in a sector that
// was read: those are cleared too, so the table held (and a saved scan's copy
// of it) reads every unknown entry as free, never as half a link.
void FatTable::ClearHalfKnownEntries(TableStore &store) const
{
    if (m_boot.Kind != FatKind::Fat12 || m_holeCount == 0 || store.IsEmpty())
        return;
    const quint64 bps = qMax<quint32>(m_boot.BytesPerSector, 1);
    for (quint64 h = 0; h < m_holes.Size(); ++h) {
        if (!m_holes.Test(h))
            continue;
        for (quint64 edge : {h * bps, (h + 1) * bps}) {
            const quint64 around = edge * 2 / 3;
            for (quint64 c = around > 2 ? around - 2 : 0; c <= around + 2; ++c) {
                const quint64 at = c * 3 / 2;
                if (EntryKnown(quint32(c)) || at + 2 > store.Size())
                    continue;
                unsigned char *p = store.Data() + at;
                if (c & 1) {
                    p[0] &= 0x0F;
                    p[1] = 0;
                } else {
                    p[0] = 0;
                    p[1] &= 0xF0;
                }
            }
        }
    }
}

bool FatTable::Restore(const FATBOOTINFO &boot, FatMode mode, QByteArrayView table)
{
    Clear();
    m_boot = boot;
    m_mode = mode;
    if (mode != FatMode::None) {
        if (!m_store.Allocate(quint64(table.size()), m_reader.Setup().WorkFolder)) {
            m_mode = FatMode::None;
        } else if (!table.isEmpty()) {
            std::memcpy(m_store.Data(), table.data(), size_t(table.size()));
        }
    }
    SetClusterCount();
    return m_mode == mode;
}

void FatTable::SetNone(const FATBOOTINFO &boot)
{
    Clear();
    m_boot = boot;
    SetClusterCount();
}

// Cluster numbers the reader works with: the FAT's entries, never past the
// data area's last cluster; without a FAT, the data area's clusters.
void FatTable::SetClusterCount()
{
    const quint64 dataEnd = m_boot.DataClusters() + 2;
    if (m_mode == FatMode::None || m_store.IsEmpty()) {
        m_clusterCount = dataEnd;
        TakeEndCluster();
        return;
    }
    const quint64 bits = m_boot.Kind == FatKind::Fat32 ? 32 : (m_boot.Kind == FatKind::Fat16 ? 16 : 12);
    const quint64 entries = m_store.Size() * 8 / bits;
    m_clusterCount = qMin(entries, dataEnd);
    TakeEndCluster();
}

// A copy that ends inside a cluster: the one after its whole clusters, when
// the reader works with every whole one.
void FatTable::TakeEndCluster()
{
    const quint64 dataEnd = m_boot.DataClusters() + 2;
    m_endBytes = m_boot.EndClusterBytes();
    m_endCluster = m_endBytes != 0 && m_clusterCount == dataEnd ? dataEnd : 0;
}

quint64 FatTable::BytesFrom(quint64 first) const
{
    const quint64 cb = m_boot.ClusterBytes();
    if (first >= 2 && first < m_clusterCount)
        return (m_clusterCount - first) * cb + EndClusterBytes();
    return first == m_endCluster && first != 0 ? m_endBytes : 0;
}

quint64 FatTable::BytesOf(const std::vector<quint32> &clusters) const
{
    const quint64 cb = m_boot.ClusterBytes();
    quint64 bytes = quint64(clusters.size()) * cb;
    if (!clusters.empty() && m_endCluster != 0 && clusters.back() == m_endCluster)
        bytes -= cb - m_endBytes;
    return bytes;
}

bool FatTable::LeavesCopy(quint32 link) const
{
    return m_boot.CopyEndsEarly() && link >= m_clusterCount && link < m_boot.FileSystemClusters() + 2;
}

// The sectors of a copy that hold entries of the data area's clusters: a
// boot sector may state a FAT of up to a tenth of the volume, and what lies
// past the last cluster's entry is never read.
quint32 FatTable::TableSectors() const
{
    const quint32 bps = m_boot.BytesPerSector;
    if (bps == 0)
        return 0;
    const quint64 entries = m_boot.DataClusters() + 2;
    const quint64 bytes = m_boot.Kind == FatKind::Fat32 ? entries * 4
        : m_boot.Kind == FatKind::Fat16                 ? entries * 2
                                                        : (entries * 3 + 1) / 2;
    return quint32(qMin<quint64>(m_boot.FatSize, (bytes + bps - 1) / bps));
}

// The copies compared sector by sector where both read. A sector one copy
// cannot read is the other's; one neither gives is a hole. Where every sector
// both give agrees, the table is held (from the copy that read more, the
// first on a tie) and true is returned; else firstDiff is the first sector
// that differs.
bool FatTable::CompareFatCopies(quint32 *firstDiff)
{
    const quint32 bps = m_boot.BytesPerSector;
    const quint32 sectors = TableSectors();
    emit m_reader.ProcessInfo(m_reader.Tr("Comparing FAT copies"));
    emit m_reader.SetMaxProgressValue(ulong(sectors / ChunkSectors + 1));
    emit m_reader.SetProgressValue(1);
    if (!m_store.Allocate(quint64(sectors) * bps, m_reader.Setup().WorkFolder)) {
        *firstDiff = 0;
        return false;
    }
    std::vector<unsigned char> other(size_t(ChunkSectors) * bps);
    std::vector<bool> bad, otherBad;
    std::vector<quint32> holes;
    quint64 unread[2] = {0, 0};
    for (quint32 s = 0; s < sectors; s += ChunkSectors) {
        if (m_reader.Aborted()) {
            *firstDiff = s;
            m_store.Release();
            return false;
        }
        const quint32 n = qMin(ChunkSectors, sectors - s);
        unsigned char *mine = m_store.Data() + quint64(s) * bps;
        ReadSectors(0, s, n, mine, &bad);
        ReadSectors(1, s, n, other.data(), &otherBad);
        emit m_reader.StepProgressBar();
        for (quint32 k = 0; k < n; ++k) {
            unread[0] += bad[k] ? 1 : 0;
            unread[1] += otherBad[k] ? 1 : 0;
            unsigned char *at = mine + size_t(k) * bps;
            const unsigned char *theirs = other.data() + size_t(k) * bps;
            if (bad[k] && otherBad[k]) {
                if (RescueSector(0, s + k, at))
                    continue;
                holes.push_back(s + k);
            } else if (bad[k]) {
                std::memcpy(at, theirs, bps);
            } else if (!otherBad[k] && std::memcmp(at, theirs, bps) != 0) {
                *firstDiff = s + k;
                m_store.Release();
                return false;
            }
        }
    }
    for (quint32 h : holes)
        MarkHole(h);
    m_mode = unread[1] < unread[0] ? FatMode::Copy2 : FatMode::Copy1;
    *firstDiff = sectors;
    return true;
}

void FatTable::MarkHole(quint32 sector)
{
    if (m_holes.IsEmpty() && !m_holes.Reset(qMax<quint64>(TableSectors(), 1)))
        return;
    if (!m_holes.TestAndSet(sector))
        ++m_holeCount;
}

// Values of a sector that point past the data area without being an end mark.
quint32 FatTable::CountBadValues(const unsigned char *p) const
{
    const quint32 bps = m_boot.BytesPerSector;
    const quint64 highest = m_boot.DataClusters() + 2;
    const quint32 end = m_boot.Kind == FatKind::Fat32 ? 0x0FFFFFFF : m_boot.EndOfChain();
    quint32 bad = 0;
    auto test = [&](quint32 v) { bad += (v > highest && v < end) ? 1 : 0; };
    if (m_boot.Kind == FatKind::Fat32) {
        for (quint32 i = 0; i + 4 <= bps; i += 4)
            test(quint32(p[i]) | (quint32(p[i + 1]) << 8) | (quint32(p[i + 2]) << 16) | (quint32(p[i + 3]) << 24));
    } else if (m_boot.Kind == FatKind::Fat16) {
        for (quint32 i = 0; i + 2 <= bps; i += 2)
            test(quint32(p[i]) | (quint32(p[i + 1]) << 8));
    } else {
        for (quint32 i = 0; i + 2 <= bps; ++i) {
            const quint32 w = quint32(p[i]) | (quint32(p[i + 1]) << 8);
            test(i % 2 == 0 ? w >> 4 : w & 0xFFF);
        }
    }
    return bad;
}

quint32 FatTable::VerifyFat(quint32 first, int copy)
{
    const quint32 bps = m_boot.BytesPerSector;
    const quint32 sectors = TableSectors();
    emit m_reader.ProcessInfo(m_reader.Tr("Verifying FAT ") + QString::number(copy + 1));
    emit m_reader.SetMaxProgressValue(sectors);
    emit m_reader.SetProgressValue(1);
    std::vector<unsigned char> chunk(size_t(ChunkSectors) * bps);
    std::vector<bool> bad;
    quint32 count = 0;
    for (quint32 s = first; s < sectors && !m_reader.Aborted(); s += ChunkSectors) {
        const quint32 n = qMin(ChunkSectors, sectors - s);
        ReadSectors(copy, s, n, chunk.data(), &bad);
        for (quint32 k = 0; k < n; ++k)
            count += bad[k] ? 1 : CountBadValues(chunk.data() + size_t(k) * bps);
        emit m_reader.SetProgressValue(s + n);
    }
    return count;
}

// A FAT16/32 sector whose entries in its first 512 bytes all equal its first
// one, other than zero (free space, where deleted files lie), looks like a
// sector filled over by damage.
bool FatTable::SectorLooksFilled(const unsigned char *p) const
{
    const int width = m_boot.Kind == FatKind::Fat32 ? 4 : (m_boot.Kind == FatKind::Fat16 ? 2 : 0);
    if (width == 0)
        return false;
    for (int i = width; i + width <= 512; i += width)
        if (std::memcmp(p, p + i, size_t(width)) != 0)
            return false;
    static const unsigned char zero[4] = {};
    return std::memcmp(p, zero, size_t(width)) != 0;
}

// Loads the copy of the mode. A sector that cannot be read is the other
// copy's where that reads; one that looks filled over is the other copy's
// only when that copy passed its own first test (otherUsable): a copy whose
// start is damaged stands in only for sectors of its that look like a FAT's.
bool FatTable::LoadFatCopy(FatMode mode, bool otherUsable)
{
    m_store.Release();
    m_mode = mode;
    if (mode == FatMode::None)
        return false;
    const int copy = mode == FatMode::Copy1 ? 0 : 1;
    if (!LoadInto(m_store, copy, otherUsable, true, true)) {
        m_mode = FatMode::None;
        return false;
    }
    return true;
}

// Reads copy (0 or 1) into store. A sector that cannot be read, or (with
// otherUsable) looks filled over, is the other copy's where that one gives
// it (StandsIn judges it where the other copy is not usable). keepHoles: the
// sectors no copy gives are the table's holes.
bool FatTable::LoadInto(TableStore &store, int copy, bool otherUsable, bool progress, bool keepHoles)
{
    const quint32 bps = m_boot.BytesPerSector;
    const quint32 sectors = TableSectors();
    if (!store.Allocate(quint64(sectors) * bps, m_reader.Setup().WorkFolder))
        return false;
    if (progress) {
        emit m_reader.ProcessInfo(m_reader.Tr("Loading FAT"));
        emit m_reader.SetMaxProgressValue(sectors);
        emit m_reader.SetProgressValue(1);
    }
    const int other = 1 - copy;
    const bool hasOther = other < m_boot.NumFats;
    std::vector<bool> bad, otherBad;
    std::vector<unsigned char> spare(size_t(ChunkSectors) * bps);
    for (quint32 s = 0; s < sectors && !m_reader.Aborted(); s += ChunkSectors) {
        const quint32 n = qMin(ChunkSectors, sectors - s);
        unsigned char *mine = store.Data() + quint64(s) * bps;
        ReadSectors(copy, s, n, mine, &bad);
        bool spareRead = false;
        for (quint32 k = 0; k < n; ++k) {
            const bool filled = !bad[k] && otherUsable && SectorLooksFilled(mine + size_t(k) * bps);
            if (!bad[k] && !filled)
                continue;
            if (hasOther && !spareRead) {
                ReadSectors(other, s, n, spare.data(), &otherBad);
                spareRead = true;
            }
            const unsigned char *theirs = spare.data() + size_t(k) * bps;
            const bool given = hasOther && !otherBad[k] && (otherUsable || StandsIn(s + k, theirs));
            if (given)
                std::memcpy(mine + size_t(k) * bps, theirs, bps);
            else if (bad[k] && !RescueSector(copy, s + k, mine + size_t(k) * bps) && keepHoles)
                MarkHole(s + k);
        }
        if (progress)
            emit m_reader.SetProgressValue(s + n);
    }
    return true;
}

// A sector of a copy whose start is damaged, standing in for one the copy
// followed cannot give: only where it reads as a FAT's sector (the first one
// beginning as a FAT begins, no value past the data area, not filled over).
bool FatTable::StandsIn(quint32 sector, const unsigned char *data) const
{
    if (sector == 0 && !StartsAsFat(data))
        return false;
    return !SectorLooksFilled(data) && CountBadValues(data) == 0;
}

// A sector of the other copy that holds a value no entry can have (a cluster
// past the data area, 1), or that looks filled over, is noise rather than a
// record of the files: the chosen copy's sector stands in for it, so only
// sectors the other copy holds plausibly are judged against the chosen one.
void FatTable::KeepPlausibleSectorsOfOther()
{
    const quint32 bps = m_boot.BytesPerSector;
    const quint64 sectors = qMin<quint64>(m_other.Size(), m_store.Size()) / qMax<quint32>(1, bps);
    const quint64 highest = m_boot.DataClusters() + 1;
    const quint32 reserved = m_boot.Kind == FatKind::Fat32 ? 0x0FFFFFF7 : (m_boot.Kind == FatKind::Fat16 ? 0xFFF7 : 0xFF7);
    const quint64 perSectorTimes2 = m_boot.Kind == FatKind::Fat32 ? quint64(bps) / 2
        : m_boot.Kind == FatKind::Fat16                          ? quint64(bps)
                                                                 : quint64(bps) * 4 / 3;
    for (quint64 s = 0; s < sectors && !m_reader.Aborted(); ++s) {
        unsigned char *theirs = m_other.Data() + s * bps;
        const unsigned char *mine = m_store.Data() + s * bps;
        if (std::memcmp(theirs, mine, bps) == 0)
            continue;
        bool plausible = !SectorLooksFilled(theirs);
        // The entries that begin in this sector (both halves of a FAT12
        // entry across the boundary are looked at from the sector it begins in).
        for (quint64 c = s * perSectorTimes2 / 2; plausible && c <= (s + 1) * perSectorTimes2 / 2 + 1; ++c) {
            const quint64 at = m_boot.Kind == FatKind::Fat32 ? c * 4 : (m_boot.Kind == FatKind::Fat16 ? c * 2 : c * 3 / 2);
            if (at < s * bps || at >= (s + 1) * bps || c < 2)
                continue;
            quint32 v = 0;
            if (ValueIn(m_other, m_boot.Kind, quint32(c), &v) && (v == 1 || (v > highest && v < reserved)))
                plausible = false;
        }
        if (!plausible)
            std::memcpy(theirs, mine, bps);
    }
}

bool FatTable::ValueIn(const TableStore &store, FatKind kind, quint32 cluster, quint32 *next)
{
    if (store.IsEmpty())
        return false;
    switch (kind) {
    case FatKind::Fat12: {
        const quint64 at = quint64(cluster) * 3 / 2;
        if (at + 2 > store.Size())
            return false;
        const quint32 w = store.U16(at);
        *next = (cluster & 1) ? w >> 4 : w & 0xFFF;
        return true;
    }
    case FatKind::Fat16:
        if ((quint64(cluster) + 1) * 2 > store.Size())
            return false;
        *next = store.U16(quint64(cluster) * 2);
        return true;
    default:
        if ((quint64(cluster) + 1) * 4 > store.Size())
            return false;
        *next = store.U32(quint64(cluster) * 4) & 0x0FFFFFFF;
        return true;
    }
}

// The value of an entry no copy gave (in a hole of the table, or a FAT12
// entry half in one) is not known: it reads as free, never as a half-read link.
bool FatTable::EntryIn(const TableStore &store, quint32 cluster, quint32 *next) const
{
    if (!ValueIn(store, m_boot.Kind, cluster, next))
        return false;
    if (!EntryKnown(cluster))
        *next = 0;
    return true;
}

bool FatTable::Next(quint32 cluster, quint32 *next) const
{
    return EntryIn(m_store, cluster, next);
}

std::vector<quint32> FatTable::GetFatChain(quint32 first) const
{
    if (m_mode == FatMode::None || m_store.IsEmpty())
        return {first};
    const FsVolumeReader *reader = &m_reader;
    return m_reader.Chains().Follow(
        first, m_clusterCount, [this](quint32 c, quint32 *n) { return Next(c, n); },
        [reader] { return reader->Aborted(); });
}

bool FatTable::IsEndMark(quint32 value) const
{
    return value >= m_boot.EndOfChain();
}

std::vector<quint32> FatTable::FollowIn(const TableStore &store, quint32 first, quint64 need) const
{
    const FsVolumeReader *reader = &m_reader;
    return m_reader.Chains().Follow(
        first, m_clusterCount, [this, &store](quint32 c, quint32 *n) { return EntryIn(store, c, n); },
        [reader] { return reader->Aborted(); }, need);
}

// The chain covers the size and ends with an end mark just there.
bool FatTable::FitsSize(const TableStore &store, const std::vector<quint32> &chain, quint64 need) const
{
    quint32 link = 0;
    return chain.size() == need && EntryIn(store, chain.back(), &link) && IsEndMark(link);
}

std::vector<quint32> FatTable::LiveFileClusters(quint32 first, quint64 size, bool *chainShort,
                                                bool *copiesDiffer) const
{
    if (chainShort)
        *chainShort = false;
    if (copiesDiffer)
        *copiesDiffer = false;
    const quint64 clusterBytes = m_boot.ClusterBytes();
    if (m_mode == FatMode::None || m_store.IsEmpty() || clusterBytes == 0)
        return GetClusterList(first, size, true);
    const quint64 need = size / clusterBytes + (size % clusterBytes ? 1 : 0);
    if (m_other.IsEmpty())
        return LiveChainIn(m_store, first, need, chainShort);
    const std::vector<quint32> mine = FollowIn(m_store, first, need);
    const std::vector<quint32> theirs = FollowIn(m_other, first, need);
    if (mine == theirs)
        return LiveChainIn(m_store, first, need, chainShort);
    // Where exactly one copy's chain ends just where the size does, it is
    // the file's; otherwise the copies leave the file unsure.
    const bool mineFits = FitsSize(m_store, mine, need);
    const bool theirsFit = FitsSize(m_other, theirs, need);
    if (copiesDiffer)
        *copiesDiffer = mineFits == theirsFit;
    return LiveChainIn(theirsFit && !mineFits ? m_other : m_store, first, need, chainShort);
}

std::vector<quint32> FatTable::LiveChainIn(const TableStore &store, quint32 first, quint64 need,
                                           bool *chainShort) const
{
    if (need != 0 && first == m_endCluster && first != 0) {
        if (chainShort)
            *chainShort = need > 1;
        return {first};
    }
    std::vector<quint32> chain = FollowIn(store, first, need);
    if (chain.empty() || chain.size() >= need)
        return chain;
    quint32 link = 0;
    const bool linked = EntryIn(store, chain.back(), &link);
    if (linked && LeavesCopy(link)) {
        // The file goes on past the copy's end: what the copy holds is the
        // file's head, the part of the end cluster it holds included.
        if (link == m_endCluster)
            chain.push_back(link);
        if (chainShort)
            *chainShort = chain.size() < need;
        return chain;
    }
    if (chainShort)
        *chainShort = true;
    if (linked && IsEndMark(link))
        return chain;
    ContinueBrokenChain(store, &chain, need);
    return chain;
}

// From the cluster after the chain's last one on: free clusters (and those
// whose entries no copy gave), then at most the file's own run to its end
// mark; never a cluster of the chain.
void FatTable::ContinueBrokenChain(const TableStore &store, std::vector<quint32> *chain, quint64 need) const
{
    std::vector<quint32> sorted(*chain);
    std::sort(sorted.begin(), sorted.end());
    auto inChain = [&sorted](quint64 c) { return std::binary_search(sorted.begin(), sorted.end(), quint32(c)); };
    auto next = [this, &store](quint64 c, quint32 *v) { return EntryIn(store, quint32(c), v); };
    quint64 c = quint64(chain->back()) + 1;
    while (chain->size() < need && c < m_clusterCount && !inChain(c)) {
        if ((chain->size() & 4095) == 0 && m_reader.Aborted())
            return;
        quint32 value = 0;
        if (!next(c, &value))
            return;
        if (value == 0) {
            chain->push_back(quint32(c++));
            continue;
        }
        const quint64 left = need - chain->size();
        if (c + left > m_clusterCount)
            return;
        for (quint64 k = c; k < c + left; ++k) {
            quint32 link = 0;
            if (inChain(k) || !next(k, &link))
                return;
            // An entry no copy gave gainsays nothing.
            if (!EntryKnown(quint32(k)))
                continue;
            const bool last = k + 1 == c + left;
            if (last ? !IsEndMark(link) : link != k + 1)
                return;
        }
        for (quint64 k = c; k < c + left; ++k)
            chain->push_back(quint32(k));
        return;
    }
}

void FatTable::ClaimLiveClusters(const std::vector<quint32> &clusters) const
{
    ClusterBits &map = m_reader.ClusterMap();
    if (map.IsEmpty() || clusters.empty())
        return;
    const bool disputed = !m_disputed.IsEmpty();
    // A file whose first cluster the table holds free may have been moved
    // there by a damaged entry: its clusters are then a deleted file's as
    // likely as its own, and only the disputed ones are claimed.
    // So are those whose entries no copy gave: the table cannot tell.
    const quint32 first = clusters.front();
    const bool startsInUse = first < m_clusterCount
                             && (map.Test(first) || (disputed && m_disputed.Test(first)) || !EntryKnown(first));
    for (quint32 c : clusters)
        if (c < m_clusterCount && (startsInUse || (disputed && m_disputed.Test(c)) || !EntryKnown(c)))
            map.Set(c);
}

bool FatTable::RunCrossesUnsureCluster(quint32 first, quint64 size) const
{
    const bool disputed = !m_disputed.IsEmpty() && m_disputed.CountSet() != 0;
    if (!disputed && !HasHoles())
        return false;
    const std::vector<quint32> run = GetClusterList(first, size, true);
    if (run.empty())
        return false;
    for (quint64 c = run.front(); c <= run.back(); ++c)
        if ((disputed && m_disputed.Test(c)) || !EntryKnown(quint32(c)))
            return true;
    return false;
}

bool FatTable::EntryKnown(quint32 cluster) const
{
    if (m_holeCount == 0 || m_mode == FatMode::None)
        return true;
    const quint64 bps = qMax<quint32>(m_boot.BytesPerSector, 1);
    const quint64 at = m_boot.Kind == FatKind::Fat32 ? quint64(cluster) * 4
        : m_boot.Kind == FatKind::Fat16              ? quint64(cluster) * 2
                                                     : quint64(cluster) * 3 / 2;
    const quint64 last = at + (m_boot.Kind == FatKind::Fat32 ? 3 : 1);
    return !m_holes.Test(at / bps) && !m_holes.Test(last / bps);
}

bool FatTable::LinkTargets(ClusterBits *targets) const
{
    if (m_mode == FatMode::None || m_store.IsEmpty() || !targets->Reset(m_clusterCount))
        return false;
    for (quint64 c = 2; c < m_clusterCount; ++c) {
        if ((c & 0xFFFF) == 0 && m_reader.Aborted())
            return false;
        quint32 next = 0;
        if (Next(quint32(c), &next) && next >= 2 && next < m_clusterCount)
            targets->Set(next);
        if (!m_other.IsEmpty() && EntryIn(m_other, quint32(c), &next) && next >= 2 && next < m_clusterCount)
            targets->Set(next);
    }
    return true;
}

bool FatTable::InUse(quint32 cluster) const
{
    const quint32 bad = m_boot.BadCluster() & 0x0FFFFFFF;
    quint32 v = 0;
    if (!Next(cluster, &v) || v == 0 || v == bad)
        return false;
    return m_other.IsEmpty() || (EntryIn(m_other, cluster, &v) && v != 0 && v != bad);
}

bool FatTable::ReachFrom(const std::vector<quint32> &heads, ClusterBits *reached) const
{
    if (m_mode == FatMode::None || m_store.IsEmpty() || !reached->Reset(m_clusterCount))
        return false;
    std::vector<quint32> todo(heads);
    quint64 steps = 0;
    while (!todo.empty()) {
        const quint32 c = todo.back();
        todo.pop_back();
        if (c < 2 || c >= m_clusterCount || reached->TestAndSet(c))
            continue;
        if ((++steps & 0xFFFF) == 0 && m_reader.Aborted())
            return false;
        // Where the copies differ, the chains of both go on from here.
        quint32 next = 0;
        if (EntryIn(m_store, c, &next) && next >= 2 && next < m_clusterCount && !reached->Test(next))
            todo.push_back(next);
        quint32 other = 0;
        if (!m_other.IsEmpty() && EntryIn(m_other, c, &other) && other != next && other >= 2
            && other < m_clusterCount && !reached->Test(other))
            todo.push_back(other);
    }
    return true;
}

std::vector<quint32> FatTable::GetClusterList(quint32 first, quint64 size, bool contiguous) const
{
    if (!contiguous && m_mode != FatMode::None)
        return GetFatChain(first);
    std::vector<quint32> list;
    const quint64 clusterBytes = m_boot.ClusterBytes();
    if (size != 0 && clusterBytes != 0 && first == m_endCluster && first != 0)
        return {first};
    if (size == 0 || clusterBytes == 0 || first < 2 || first >= m_clusterCount)
        return list;
    const quint64 n = size / clusterBytes + (size % clusterBytes ? 1 : 0);
    const ClusterBits &map = m_reader.ClusterMap();
    list.reserve(size_t(qMin<quint64>(n, m_clusterCount)));
    quint64 c = first;
    while (list.size() < n && c < m_clusterCount) {
        list.push_back(quint32(c));
        c = map.IsEmpty() ? c + 1 : map.NextClear(c + 1);
        if ((list.size() & 4095) == 0 && m_reader.Aborted())
            break;
    }
    // The run reaches the end cluster: what the copy holds of it comes last,
    // unless the table gives it to a file.
    if (list.size() < n && c == m_endCluster && c != 0 && (map.IsEmpty() || !InUse(quint32(c))))
        list.push_back(quint32(c));
    return list;
}

// A cluster is in use when the table marks it so; with both copies held,
// when both do (one copy alone marks it disputed).
void FatTable::PrepareClusterMap()
{
    ClusterBits &map = m_reader.ClusterMap();
    m_disputed.Release();
    if (!map.Reset(m_clusterCount) || m_mode == FatMode::None || m_store.IsEmpty())
        return;
    const bool both = !m_other.IsEmpty() && m_disputed.Reset(m_clusterCount);
    emit m_reader.ProcessInfo(m_reader.Tr("Searching critical information..."));
    emit m_reader.SetMaxProgressValue(m_boot.FatSize);
    emit m_reader.SetProgressValue(1);
    const quint32 bad = m_boot.BadCluster() & 0x0FFFFFFF;
    for (quint64 c = 2; c < m_clusterCount; ++c) {
        if ((c & 0xFFFF) == 0) {
            if (m_reader.Aborted())
                break;
            emit m_reader.StepProgressBar();
        }
        quint32 v = 0;
        const bool used = Next(quint32(c), &v) && v != 0 && v != bad;
        if (!both) {
            if (used)
                map.Set(c);
            continue;
        }
        quint32 w = 0;
        const bool otherUsed = EntryIn(m_other, quint32(c), &w) && w != 0 && w != bad;
        if (used && otherUsed)
            map.Set(c);
        else if (used != otherUsed)
            m_disputed.Set(c);
    }
    emit m_reader.ProcessInfo(QStringLiteral("0 ") + m_reader.Tr("Entries Found"));
}
