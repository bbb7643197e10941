#include "fs/fat/FatTable.h"

#include "fs/common/FsVolumeReader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr quint32 ChunkSectors = 64;

} // namespace

FatTable::FatTable(FsVolumeReader &reader) : m_reader(reader)
{
}

void FatTable::Clear()
{
    m_store.Release();
    m_reader.ClusterMap().Release();
    m_mode = FatMode::None;
    m_clusterCount = 0;
    m_boot = FATBOOTINFO();
}

// Reads count sectors of a copy (0 or 1) from sector first; bad, when given,
// tells which sectors could not be read (they are zeros).
bool FatTable::ReadSectors(int copy, quint64 first, quint32 count, unsigned char *out, std::vector<bool> *bad) const
{
    const quint32 bps = m_boot.BytesPerSector;
    const quint64 base = (m_boot.FirstFatSector() + quint64(copy) * m_boot.FatSize + first) * bps;
    const VolumeIo::Outcome o = m_reader.Io().Read(base, out, size_t(count) * bps);
    if (bad) {
        bad->assign(count, false);
        if (!o.Complete()) {
            for (quint32 k = 0; k < count; ++k)
                (*bad)[k] = !m_reader.Io().Read(base + quint64(k) * bps, out + size_t(k) * bps, bps).Complete();
        }
    }
    return o.Ok();
}

bool FatTable::CopyStartsWell(int copy) const
{
    if (copy >= m_boot.NumFats)
        return false;
    std::vector<unsigned char> sector(m_boot.BytesPerSector);
    if (!ReadSectors(copy, 0, 1, sector.data(), nullptr))
        return false;
    const quint8 media = sector[0];
    return (media == 0xF0 || media >= 0xF8) && sector[1] == 0xFF && sector[2] == 0xFF;
}

void FatTable::Choose(const FATBOOTINFO &boot)
{
    Clear();
    m_boot = boot;
    const bool first = CopyStartsWell(0);
    const bool second = CopyStartsWell(1);
    if (!first && !second) {
        LoadFatCopy(FatMode::None, false);
    } else if (first != second) {
        LoadFatCopy(first ? FatMode::Copy1 : FatMode::Copy2, false);
    } else {
        quint32 diff = 0;
        if (CompareFatCopies(&diff)) {
            m_mode = FatMode::Copy1;
        } else if (m_reader.Aborted()) {
            LoadFatCopy(FatMode::None, false);
        } else {
            const quint32 bad1 = VerifyFat(diff, 0);
            const quint32 bad2 = VerifyFat(diff, 1);
            LoadFatCopy(bad2 < bad1 ? FatMode::Copy2 : FatMode::Copy1, true);
        }
    }
    SetClusterCount();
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
        return;
    }
    const quint64 bits = m_boot.Kind == FatKind::Fat32 ? 32 : (m_boot.Kind == FatKind::Fat16 ? 16 : 12);
    const quint64 entries = m_store.Size() * 8 / bits;
    m_clusterCount = qMin(entries, dataEnd);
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
    for (quint32 s = 0; s < sectors; s += ChunkSectors) {
        if (m_reader.Aborted()) {
            *firstDiff = s;
            m_store.Release();
            return false;
        }
        const quint32 n = qMin(ChunkSectors, sectors - s);
        unsigned char *mine = m_store.Data() + quint64(s) * bps;
        ReadSectors(0, s, n, mine, nullptr);
        ReadSectors(1, s, n, other.data(), nullptr);
        emit m_reader.StepProgressBar();
        for (quint32 k = 0; k < n; ++k) {
            if (std::memcmp(mine + size_t(k) * bps, other.data() + size_t(k) * bps, bps) != 0) {
                *firstDiff = s + k;
                m_store.Release();
                return false;
            }
        }
    }
    *firstDiff = sectors;
    return true;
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

// Loads the copy of the mode. A sector that cannot be read or looks filled
// over is taken from the other copy, only when that copy passed its own first
// test (otherUsable): a copy whose start is damaged gives nothing.
bool FatTable::LoadFatCopy(FatMode mode, bool otherUsable)
{
    m_store.Release();
    m_mode = mode;
    if (mode == FatMode::None)
        return false;
    const quint32 bps = m_boot.BytesPerSector;
    const quint32 sectors = TableSectors();
    if (!m_store.Allocate(quint64(sectors) * bps, m_reader.Setup().WorkFolder)) {
        m_mode = FatMode::None;
        return false;
    }
    emit m_reader.ProcessInfo(m_reader.Tr("Loading FAT"));
    emit m_reader.SetMaxProgressValue(sectors);
    emit m_reader.SetProgressValue(1);
    const int copy = mode == FatMode::Copy1 ? 0 : 1;
    const int other = 1 - copy;
    const bool fallBack = otherUsable && other < m_boot.NumFats;
    std::vector<bool> bad, otherBad;
    std::vector<unsigned char> spare(size_t(ChunkSectors) * bps);
    for (quint32 s = 0; s < sectors && !m_reader.Aborted(); s += ChunkSectors) {
        const quint32 n = qMin(ChunkSectors, sectors - s);
        unsigned char *mine = m_store.Data() + quint64(s) * bps;
        ReadSectors(copy, s, n, mine, &bad);
        bool spareRead = false;
        for (quint32 k = 0; k < n && fallBack; ++k) {
            if (!bad[k] && !SectorLooksFilled(mine + size_t(k) * bps))
                continue;
            if (!spareRead) {
                ReadSectors(other, s, n, spare.data(), &otherBad);
                spareRead = true;
            }
            if (!otherBad[k])
                std::memcpy(mine + size_t(k) * bps, spare.data() + size_t(k) * bps, bps);
        }
        emit m_reader.SetProgressValue(s + n);
    }
    return true;
}

bool FatTable::Next(quint32 cluster, quint32 *next) const
{
    if (m_store.IsEmpty())
        return false;
    switch (m_boot.Kind) {
    case FatKind::Fat12: {
        const quint64 at = quint64(cluster) * 3 / 2;
        if (at + 2 > m_store.Size())
            return false;
        const quint32 w = m_store.U16(at);
        *next = (cluster & 1) ? w >> 4 : w & 0xFFF;
        return true;
    }
    case FatKind::Fat16:
        if ((quint64(cluster) + 1) * 2 > m_store.Size())
            return false;
        *next = m_store.U16(quint64(cluster) * 2);
        return true;
    default:
        if ((quint64(cluster) + 1) * 4 > m_store.Size())
            return false;
        *next = m_store.U32(quint64(cluster) * 4) & 0x0FFFFFFF;
        return true;
    }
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

std::vector<quint32> FatTable::LiveFileClusters(quint32 first, quint64 size, bool *chainShort) const
{
    if (chainShort)
        *chainShort = false;
    const quint64 clusterBytes = m_boot.ClusterBytes();
    if (m_mode == FatMode::None || m_store.IsEmpty() || clusterBytes == 0)
        return GetClusterList(first, size, true);
    const quint64 need = size / clusterBytes + (size % clusterBytes ? 1 : 0);
    const FsVolumeReader *reader = &m_reader;
    std::vector<quint32> chain = m_reader.Chains().Follow(
        first, m_clusterCount, [this](quint32 c, quint32 *n) { return Next(c, n); },
        [reader] { return reader->Aborted(); }, need);
    if (chain.empty() || chain.size() >= need)
        return chain;
    if (chainShort)
        *chainShort = true;
    quint32 link = 0;
    if (Next(chain.back(), &link) && IsEndMark(link))
        return chain;
    ContinueBrokenChain(&chain, need);
    return chain;
}

// From the cluster after the chain's last one on: free clusters, then at
// most the file's own run to its end mark; never a cluster of the chain.
void FatTable::ContinueBrokenChain(std::vector<quint32> *chain, quint64 need) const
{
    std::vector<quint32> sorted(*chain);
    std::sort(sorted.begin(), sorted.end());
    auto inChain = [&sorted](quint64 c) { return std::binary_search(sorted.begin(), sorted.end(), quint32(c)); };
    quint64 c = quint64(chain->back()) + 1;
    while (chain->size() < need && c < m_clusterCount && !inChain(c)) {
        if ((chain->size() & 4095) == 0 && m_reader.Aborted())
            return;
        quint32 value = 0;
        if (!Next(quint32(c), &value))
            return;
        if (value == 0) {
            chain->push_back(quint32(c++));
            continue;
        }
        const quint64 left = need - chain->size();
        if (c + left > m_clusterCount)
            return;
        for (quint64 k = c; k < c + left; ++k) {
            quint32 next = 0;
            if (inChain(k) || !Next(quint32(k), &next))
                return;
            const bool last = k + 1 == c + left;
            if (last ? !IsEndMark(next) : next != k + 1)
                return;
        }
        for (quint64 k = c; k < c + left; ++k)
            chain->push_back(quint32(k));
        return;
    }
}

std::vector<quint32> FatTable::GetClusterList(quint32 first, quint64 size, bool contiguous) const
{
    if (!contiguous && m_mode != FatMode::None)
        return GetFatChain(first);
    std::vector<quint32> list;
    const quint64 clusterBytes = m_boot.ClusterBytes();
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
    return list;
}

void FatTable::PrepareClusterMap()
{
    ClusterBits &map = m_reader.ClusterMap();
    if (!map.Reset(m_clusterCount) || m_mode == FatMode::None || m_store.IsEmpty())
        return;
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
        if (Next(quint32(c), &v) && v != 0 && v != bad)
            map.Set(c);
    }
    emit m_reader.ProcessInfo(QStringLiteral("0 ") + m_reader.Tr("Entries Found"));
}
