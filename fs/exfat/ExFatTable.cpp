#include "fs/exfat/ExFatTable.h"

#include "fs/common/FsVolumeReader.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

constexpr quint32 CopyChunkSectors = 256;

} // namespace

ExFatTable::ExFatTable(FsVolumeReader &reader) : m_reader(reader)
{
}

void ExFatTable::Clear()
{
    m_store.Release();
    m_reader.ClusterMap().Release();
    m_mode = FatMode::None;
    m_mapped = 0;
    m_boot = EXFATBOOTINFO();
    m_unread.clear();
    m_bitmapUnread.clear();
    m_guessable.Release();
}

void ExFatTable::SetNone(const EXFATBOOTINFO &boot)
{
    Clear();
    m_boot = boot;
}

// A FAT whose first entries read must begin as one (the media mark and an
// end mark); where they cannot be read, the sectors that can are used all the
// same. The copy is read in large pieces; a piece that fails is read again
// sector by sector, and the sectors that still fail are noted: their entries
// stay unknown.
void ExFatTable::CheckFat(const EXFATBOOTINFO &boot)
{
    Clear();
    m_boot = boot;
    const quint32 bps = boot.BytesPerSector;
    const quint64 fatStart = quint64(boot.FatOffset) * bps;
    unsigned char head[4] = {};
    const VolumeIo::Outcome headRead = m_reader.Io().Read(fatStart, head, sizeof head);
    if (headRead.UnreadBytes == 0 && (!headRead.Ok() || head[0] != 0xF8 || head[1] != 0xFF || head[2] != 0xFF))
        return;
    // The copy holds the entries of the heap's clusters, and never reaches
    // past the volume.
    const quint64 entries = (boot.ClusterEnd() * 4 + bps - 1) / bps * bps;
    const quint64 volume = m_reader.Io().VolumeBytes();
    const quint64 bytes = std::min({quint64(boot.FatLength) * bps, entries, volume - qMin(volume, fatStart)});
    if (bytes == 0 || !m_store.Allocate(bytes, m_reader.Setup().WorkFolder))
        return;
    const quint64 sectors = (bytes + bps - 1) / bps;
    emit m_reader.ProcessInfo(m_reader.Tr("Verify FAT"));
    emit m_reader.SetMaxProgressValue(ulong(sectors));
    emit m_reader.SetProgressValue(1);
    const auto unread = [this, fatStart](quint64 at, quint64 n) { NoteUnread(at - fatStart, n); };
    for (quint64 s = 0; s < sectors && !m_reader.Aborted(); s += CopyChunkSectors) {
        const quint64 n = qMin<quint64>(CopyChunkSectors, sectors - s);
        const quint64 at = s * bps;
        const quint64 length = qMin<quint64>(n * bps, bytes - at);
        m_reader.Io().Read(fatStart + at, m_store.Data() + at, size_t(length), unread);
        emit m_reader.SetProgressValue(ulong(s + n));
    }
    MarkUnreadEntries();
    m_mode = FatMode::Copy1;
}

void ExFatTable::MarkUnreadEntries()
{
    for (const auto &range : m_unread)
        for (quint64 at = range.first / 4 * 4; at + 4 <= range.second && at + 4 <= m_store.Size(); at += 4) {
            unsigned char *p = m_store.Data() + at;
            p[0] = UnreadMark;
            p[1] = p[2] = p[3] = 0;
        }
}

// A copy kept by a saved scan: its entries that hold the mark of one that
// could not be read are unknown again.
void ExFatTable::FindUnreadEntries()
{
    m_unread.clear();
    for (quint64 at = 0; at + 4 <= m_store.Size(); at += 4) {
        if (m_store.U32(at) != UnreadMark)
            continue;
        if (!m_unread.empty() && m_unread.back().second == at)
            m_unread.back().second = at + 4;
        else
            m_unread.emplace_back(at, at + 4);
    }
}

void ExFatTable::NoteUnread(quint64 offset, quint64 length)
{
    const quint64 end = qMin(m_store.Size(), offset + length);
    if (offset >= end)
        return;
    if (!m_unread.empty() && m_unread.back().second >= offset && m_unread.back().first <= offset) {
        m_unread.back().second = qMax(m_unread.back().second, end);
        return;
    }
    m_unread.emplace_back(offset, end);
    std::sort(m_unread.begin(), m_unread.end());
}

bool ExFatTable::Restore(const EXFATBOOTINFO &boot, FatMode mode, QByteArrayView table)
{
    Clear();
    m_boot = boot;
    if (mode == FatMode::None)
        return true;
    if (!m_store.Allocate(quint64(table.size()), m_reader.Setup().WorkFolder))
        return false;
    if (!table.isEmpty())
        std::memcpy(m_store.Data(), table.data(), size_t(table.size()));
    FindUnreadEntries();
    m_mode = mode;
    return true;
}

bool ExFatTable::Next(quint32 cluster, quint32 *next) const
{
    const quint64 at = quint64(cluster) * 4;
    if (m_store.IsEmpty() || at + 4 > m_store.Size() || EntryUnread(cluster))
        return false;
    *next = m_store.U32(at);
    return true;
}

bool ExFatTable::EntryUnread(quint32 cluster) const
{
    if (m_unread.empty())
        return false;
    const quint64 at = quint64(cluster) * 4;
    auto it = std::upper_bound(m_unread.begin(), m_unread.end(), std::make_pair(at, ~quint64(0)));
    if (it == m_unread.begin())
        return false;
    --it;
    return at < it->second;
}

ExFatTable::FatChain ExFatTable::ReadChain(quint32 first, quint64 maxLength, const AcceptFn &accept) const
{
    FatChain out;
    if (m_mode == FatMode::None || m_store.IsEmpty()) {
        out.Clusters = {first};
        return out;
    }
    const FsVolumeReader *reader = &m_reader;
    const auto next = [this](quint32 c, quint32 *n) { return Next(c, n); };
    const auto aborted = [reader] { return reader->Aborted(); };
    out.Clusters = m_reader.Chains().Follow(first, m_boot.ClusterEnd(), next, aborted, maxLength);
    if (m_unread.empty() || out.Clusters.empty())
        return out;
    // Past entries that could not be read. The loop test of the follower
    // holds within each piece; across pieces, the clusters taken so far.
    std::unordered_set<quint32> taken;
    while (!out.Clusters.empty() && out.Clusters.size() < maxLength && EntryUnread(out.Clusters.back())
           && !m_reader.Aborted()) {
        if (taken.empty())
            taken.insert(out.Clusters.begin(), out.Clusters.end());
        const quint32 candidate = out.Clusters.back() + 1;
        if (taken.count(candidate) || !MayTakeNext(out.Clusters, maxLength, accept)) {
            out.EndsUnread = true;
            break;
        }
        const std::vector<quint32> piece = m_reader.Chains().Follow(candidate, m_boot.ClusterEnd(), next, aborted,
                                                                    maxLength - out.Clusters.size());
        ++out.Guessed;
        for (quint32 c : piece) {
            if (!taken.insert(c).second)
                return out; // a loop back into the chain ends it
            out.Clusters.push_back(c);
        }
    }
    return out;
}

// The cluster after the chain's last one may follow it: it lies in the heap,
// the bitmap marks it in use and no entry that reads leads to it.
bool ExFatTable::MayTakeNext(const std::vector<quint32> &chain, quint64 maxLength, const AcceptFn &accept) const
{
    const quint64 candidate = quint64(chain.back()) + 1;
    if (chain.size() >= maxLength || candidate >= m_boot.ClusterEnd() || !m_guessable.Test(candidate))
        return false;
    return !accept || accept(chain, quint32(candidate));
}

std::vector<quint32> ExFatTable::GetClusterList(quint32 first, quint64 size, bool contiguous) const
{
    if (!contiguous && m_mode != FatMode::None)
        return GetFatChain(first);
    std::vector<quint32> list;
    const quint64 clusterBytes = m_boot.ClusterBytes();
    if (size == 0 || clusterBytes == 0 || first < 2)
        return list;
    const quint64 n = size / clusterBytes + (size % clusterBytes ? 1 : 0);
    const quint64 end = qMin<quint64>(m_boot.ClusterEnd(), quint64(first) + n);
    list.reserve(size_t(end > first ? end - first : 0));
    for (quint64 c = first; c < end; ++c)
        list.push_back(quint32(c));
    TakeEndCluster(&list, first, n, false);
    return list;
}

quint64 ExFatTable::EndCluster() const
{
    return EndClusterBytes() != 0 ? m_boot.ClusterEnd() : 0;
}

// What the volume holds of the cluster after the heap's last whole one, on a
// copy whose file system goes on past its end.
quint64 ExFatTable::EndClusterBytes() const
{
    const quint64 cb = m_boot.ClusterBytes();
    if (!m_boot.CopyEndsEarly() || cb == 0)
        return 0;
    quint64 start = 0;
    if (__builtin_mul_overflow(m_boot.ClusterToSector(m_boot.ClusterEnd()), quint64(m_boot.BytesPerSector), &start))
        return 0;
    const quint64 volume = m_reader.Io().VolumeBytes();
    // A whole cluster there is none the heap counts: no end cluster.
    return volume > start && volume - start < cb ? volume - start : 0;
}

quint64 ExFatTable::BytesFrom(quint64 first) const
{
    const quint64 end = m_boot.ClusterEnd();
    if (first >= 2 && first < end)
        return (end - first) * m_boot.ClusterBytes() + EndClusterBytes();
    return first == end ? EndClusterBytes() : 0;
}

quint64 ExFatTable::BytesOf(const std::vector<quint32> &clusters) const
{
    const quint64 cb = m_boot.ClusterBytes();
    quint64 bytes = quint64(clusters.size()) * cb;
    const quint64 end = EndCluster();
    if (!clusters.empty() && end != 0 && clusters.back() == end)
        bytes -= cb - EndClusterBytes();
    return bytes;
}

void ExFatTable::TakeEndCluster(std::vector<quint32> *clusters, quint32 first, quint64 need, bool chained) const
{
    const quint64 end = EndCluster();
    if (end == 0 || clusters->size() >= need)
        return;
    quint32 next = 0;
    const bool leads = clusters->empty() ? first == end
        : chained ? m_mode != FatMode::None && Next(clusters->back(), &next) && next == end
                  : quint64(clusters->back()) + 1 == end;
    if (leads)
        clusters->push_back(quint32(end));
}

bool ExFatTable::BuildClusterMap(quint32 bitmapCluster)
{
    ClusterBits &map = m_reader.ClusterMap();
    m_mapped = 0;
    m_bitmapUnread.clear();
    if (!map.Reset(m_boot.ClusterEnd()))
        return false;
    emit m_reader.ProcessInfo(m_reader.Tr("Searching Critical Information"));
    const quint64 clusterBytes = m_boot.ClusterBytes();
    const quint64 bitmapBytes = (quint64(m_boot.ClusterCount) + 7) / 8;
    emit m_reader.SetMaxProgressValue(ulong(clusterBytes ? bitmapBytes / clusterBytes + 1 : 1));
    emit m_reader.SetProgressValue(2);
    // Each cluster is read only as far as the bitmap reaches into it: with
    // large clusters the whole bitmap is a few bytes of the first.
    std::vector<unsigned char> data(static_cast<size_t>(qMin(clusterBytes, bitmapBytes)));
    // The bitmap is usually one contiguous run whose FAT entries need not be
    // set: where its chain is too short for the bitmap, consecutive clusters.
    std::vector<quint32> chain = GetFatChain(bitmapCluster);
    if (quint64(chain.size()) * clusterBytes < bitmapBytes)
        chain = GetClusterList(bitmapCluster, bitmapBytes, true);
    quint64 k = 0;
    for (quint32 cluster : chain) {
        if (k >= m_boot.ClusterCount || m_reader.Aborted() || cluster < 2 || cluster >= m_boot.ClusterEnd())
            break;
        emit m_reader.StepProgressBar();
        const quint64 wanted = qMin<quint64>(data.size(), (m_boot.ClusterCount - k + 7) / 8);
        const quint64 at = m_boot.ClusterToSector(cluster) * m_boot.BytesPerSector;
        // Bytes left as zeros hold the bits of 8 clusters each, from cluster k + 2 on.
        const quint64 firstBit = k;
        const auto unread = [this, at, firstBit](quint64 offset, quint64 length) {
            const quint64 from = offset > at ? offset - at : 0;
            const quint64 end = offset + length > at ? offset + length - at : 0;
            NoteBitmapUnread(firstBit + from * 8 + 2, firstBit + end * 8 + 2);
        };
        m_reader.Io().Read(at, data.data(), size_t(wanted), unread);
        for (quint64 i = 0; i < wanted && k < m_boot.ClusterCount; ++i) {
            const unsigned char byte = data[size_t(i)];
            for (int bit = 0; bit < 8 && k < m_boot.ClusterCount; ++bit, ++k)
                if (byte & (1u << bit))
                    map.Set(k + 2);
        }
    }
    m_mapped = k;
    // A bitmap whose chain ends early leaves the bits past it unknown.
    NoteBitmapUnread(k + 2, m_boot.ClusterEnd());
    return true;
}

void ExFatTable::NoteBitmapUnread(quint64 from, quint64 end)
{
    from = qMax<quint64>(from, 2);
    end = qMin<quint64>(end, m_boot.ClusterEnd());
    if (from >= end)
        return;
    // The bits are read in order: a stretch joins the last where they meet,
    // and comes after it otherwise.
    if (!m_bitmapUnread.empty() && m_bitmapUnread.back().second >= from && m_bitmapUnread.back().first <= from) {
        m_bitmapUnread.back().second = qMax(m_bitmapUnread.back().second, end);
        return;
    }
    const bool inOrder = m_bitmapUnread.empty() || m_bitmapUnread.back().second < from;
    m_bitmapUnread.emplace_back(from, end);
    if (!inOrder)
        std::sort(m_bitmapUnread.begin(), m_bitmapUnread.end());
}

std::vector<std::pair<quint64, quint64>>::const_iterator ExFatTable::BitmapGapAt(quint64 cluster) const
{
    auto it = std::upper_bound(m_bitmapUnread.begin(), m_bitmapUnread.end(), std::make_pair(cluster, ~quint64(0)));
    if (it == m_bitmapUnread.begin())
        return m_bitmapUnread.end();
    --it;
    return cluster < it->second ? it : m_bitmapUnread.end();
}

bool ExFatTable::BitmapKnown(quint64 cluster) const
{
    return m_bitmapUnread.empty() || BitmapGapAt(cluster) == m_bitmapUnread.end();
}

ClusterBits ExFatTable::UnknownBitmapClusters() const
{
    ClusterBits bits;
    if (m_bitmapUnread.empty() || !bits.Reset(m_boot.ClusterEnd()))
        return bits;
    for (const auto &range : m_bitmapUnread)
        for (quint64 c = range.first; c < range.second; ++c)
            bits.Set(c);
    return bits;
}

void ExFatTable::SettleUnreadBitmap(const UnlistedClusters &unheld, bool listingWhole)
{
    ClusterBits &map = m_reader.ClusterMap();
    for (const auto &range : m_bitmapUnread)
        for (quint64 c = range.first; c < range.second; ++c)
            if (!unheld.Test(c))
                map.Set(c);
    if (listingWhole)
        m_bitmapUnread.clear();
}

void ExFatTable::PrepareGuesses()
{
    m_guessable.Release();
    if (m_unread.empty() || m_mode == FatMode::None)
        return;
    m_guessable = m_reader.ClusterMap();
    quint32 next = 0;
    for (quint64 c = 2; c < m_boot.ClusterEnd(); ++c) {
        if ((c & 0xFFFFF) == 0 && m_reader.Aborted())
            return;
        if (Next(quint32(c), &next) && next >= 2 && next < m_boot.ClusterEnd())
            m_guessable.Clear(next);
    }
}

quint64 ExFatTable::AllocatedRunEnd(quint32 first, quint64 most) const
{
    const ClusterBits &map = m_reader.ClusterMap();
    const quint64 end = m_boot.ClusterEnd();
    if (map.IsEmpty() || first < 2 || first >= end || (BitmapKnown(first) && !map.Test(first)))
        return 0;
    // Each step moves on: past a stretch of unknown bits, or to the next
    // clear bit after one that is set.
    const quint64 stop = end - first > most ? first + most : end;
    quint64 c = first;
    while (c < stop) {
        const auto gap = BitmapGapAt(c);
        if (gap != m_bitmapUnread.end()) {
            c = gap->second;
            continue;
        }
        if (!map.Test(c))
            return c;
        c = map.NextClear(c);
    }
    return qMin(c, end);
}

quint64 ExFatTable::ClustersFor(quint64 size) const
{
    const quint64 clusterBytes = m_boot.ClusterBytes();
    return clusterBytes == 0 ? 0 : size / clusterBytes + (size % clusterBytes ? 1 : 0);
}

// A deleted file's chain is whole when it runs need clusters from first,
// each in the heap, those after the first free in the map (neither in use
// nor another listed deleted file's start), and the last holds an end mark.
// A chain that loops never reaches an end mark, so no cluster repeats; one
// left over from an earlier file, or bent onto another chain, rarely ends
// just where the size does.
bool ExFatTable::WholeFreeChain(quint32 first, quint64 need) const
{
    if (m_mode == FatMode::None || m_store.IsEmpty() || need == 0)
        return false;
    const ClusterBits &map = m_reader.ClusterMap();
    quint32 c = first;
    for (quint64 k = 0; k < need; ++k) {
        if (c < 2 || c >= m_boot.ClusterEnd() || (k > 0 && map.Test(c)))
            return false;
        if ((k & 4095) == 4095 && m_reader.Aborted())
            return false;
        if (!Next(c, &c))
            return false;
    }
    return c >= EndMarkFrom;
}

bool ExFatTable::FreeRunLeaps(quint32 first, quint64 need) const
{
    const ClusterBits &map = m_reader.ClusterMap();
    const quint64 end = qMin<quint64>(m_boot.ClusterEnd(), quint64(first) + need);
    for (quint64 c = quint64(first) + 1; c < end; ++c)
        if (map.Test(c))
            return true;
    return false;
}

// The first cluster, then the clusters the map gives free, up to the heap's end.
std::vector<quint32> ExFatTable::FreeRun(quint32 first, quint64 need) const
{
    std::vector<quint32> run;
    const quint64 end = m_boot.ClusterEnd();
    if (first == EndCluster() && first != 0)
        TakeEndCluster(&run, first, need, false);
    if (first < 2 || first >= end)
        return run;
    const ClusterBits &map = m_reader.ClusterMap();
    run.reserve(size_t(qMin<quint64>(need, end - first)));
    quint64 c = first;
    while (run.size() < need && c < end) {
        run.push_back(quint32(c));
        c = map.IsEmpty() ? c + 1 : map.NextClear(c + 1);
        if ((run.size() & 4095) == 0 && m_reader.Aborted())
            break;
    }
    // The run leaps to the heap's end: the end cluster follows.
    if (run.size() < need && c >= end && EndCluster() != 0)
        run.push_back(quint32(EndCluster()));
    return run;
}

std::vector<quint32> ExFatTable::DeletedFileClusters(quint32 first, quint64 size, bool chained) const
{
    const quint64 need = ClustersFor(size);
    if (need == 0)
        return {};
    if (chained && WholeFreeChain(first, need))
        return GetFatChain(first, need);
    return FreeRun(first, need);
}

std::vector<quint32> ExFatTable::WholeDeletedChain(quint32 first, quint64 size) const
{
    const quint64 need = ClustersFor(size);
    return WholeFreeChain(first, need) ? GetFatChain(first, need) : std::vector<quint32>();
}

bool ExFatTable::DeletedRunIsGuess(quint32 first, quint64 size, bool chained) const
{
    const quint64 need = ClustersFor(size);
    if (need == 0)
        return false;
    if (!m_bitmapUnread.empty())
        for (quint32 c : DeletedFileClusters(first, size, chained))
            if (!BitmapKnown(c))
                return true;
    if (need <= 1)
        return false;
    return chained ? !WholeFreeChain(first, need) : FreeRunLeaps(first, need);
}
