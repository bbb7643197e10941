/*
 * Turns a volume's cluster bitmap into sorted, disjoint ranges of free clusters, then edits and
 * queries that list. Building reads the bitmap chunk by chunk in ascending order and appends, so
 * no sort is needed there. Claim and Add each build a new list and swap it in, keeping the order
 * that the binary searches of IsFree and NextFree depend on. UsedOutside leaves the list alone and
 * works out the complement of the free and the taken clusters.
 */
#include "fs/ntfs/NtfsFreeClusters.h"

#include "fs/ntfs/NtfsPublisher.h"
#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsRecordReader.h"
#include "fs/ntfs/NtfsStream.h"

#include <QCoreApplication>

#include <algorithm>

namespace {
constexpr quint64 BitmapRecord = 6;
} // namespace

// Only appends to the end of the list, so calls must come in ascending cluster order. A stretch
// that crosses a byte or a call is joined: bytes 0x0F, 0xFE from cluster 0 leave clusters 4 to 8
// free and give the single range {4, 5}.
void NtfsFreeClusters::AddBitmap(const unsigned char *bytes, size_t size, quint64 firstCluster,
                                 quint64 clusterLimit)
{
    for (size_t i = 0; i < size; ++i) {
        const quint64 base = firstCluster + quint64(i) * 8;
        if (base >= clusterLimit)
            return;
        const unsigned char b = bytes[i];
        if (b == 0xFF)
            continue;
        for (int bit = 0; bit < 8; ++bit) {
            const quint64 cluster = base + quint64(bit);
            // The last byte can have bits past the volume's end: with 10 clusters, bits 2 to 7 of
            // the second byte stand for no cluster and must not become free ones.
            if (cluster >= clusterLimit)
                return;
            if (b & (1u << bit))
                continue;
            if (!m_ranges.empty() && m_ranges.back().End() == cluster)
                ++m_ranges.back().Count;
            else
                m_ranges.push_back({cluster, 1});
        }
    }
}

NtfsFreeClusters NtfsFreeClusters::Build(NtfsRecordReader &records, NtfsEvents &events)
{
    return ReadWith(records, &events);
}

NtfsFreeClusters NtfsFreeClusters::Read(NtfsRecordReader &records)
{
    return ReadWith(records, nullptr);
}

NtfsFreeClusters NtfsFreeClusters::ReadWith(NtfsRecordReader &records, NtfsEvents *events)
{
    NtfsFreeClusters free;
    const quint64 clusters = records.Volume().ClusterCount();
    const NtfsRecord record = records.Read(BitmapRecord);
    NtfsGatheredAttribute bitmap;
    if (record.IsValid())
        bitmap = records.Gather(record, BitmapRecord, NtfsAttr::Data, QString());
    // Rounded up so that a last partial byte counts: 10 clusters need 2 bytes. When the attribute
    // is shorter than that, the clusters it does not cover get no range and so count as not free.
    quint64 bytes = qMin<quint64>((clusters + 7) / 8, bitmap.First.NonResident ? bitmap.First.DataSize
                                                                                : quint64(bitmap.ResidentValue.size()));
    // With zero bytes both ways below add nothing, so a missing bitmap gives an empty list rather
    // than a volume that is all free.
    if (!bitmap.Found)
        bytes = 0;
    const quint64 chunks = (bytes + ChunkBytes - 1) / ChunkBytes;
    if (events) {
        events->Stage(QCoreApplication::translate("NTFileSys", "Searching critical information"));
        events->MaxProgress(ulong(chunks));
        events->Progress(1);
    }
    if (!bitmap.First.NonResident) {
        const QByteArray &v = bitmap.ResidentValue;
        free.AddBitmap(reinterpret_cast<const unsigned char *>(v.constData()), size_t(bytes), 0, clusters);
        return free;
    }
    const NtfsStream stream(records.Volume(), bitmap.Runs);
    std::vector<unsigned char> chunk;
    for (quint64 k = 0; k < chunks; ++k) {
        if (events)
            events->Step();
        // One bitmap byte covers 8 clusters: chunk 1 starts at byte 1048576, which is cluster
        // 8388608.
        const quint64 at = k * ChunkBytes;
        chunk.assign(size_t(qMin<quint64>(ChunkBytes, bytes - at)), 0);
        // An unreadable part of the bitmap reads as free: its clusters are
        // searched rather than skipped.
        stream.Read(at, chunk.data(), quint32(chunk.size()), true);
        free.AddBitmap(chunk.data(), chunk.size(), at * 8, clusters);
    }
    return free;
}

// Both lists are in order of their first cluster, so one pass with t moving only forward is
// enough. Free {10, 10} with {12, 3} and {18, 5} taken: {10, 2} is kept, r becomes {15, 5}, then
// {15, 3} is kept and the rest is gone.
void NtfsFreeClusters::Claim(std::vector<NtfsFreeRange> taken)
{
    if (taken.empty() || m_ranges.empty())
        return;
    std::sort(taken.begin(), taken.end(), [](const NtfsFreeRange &a, const NtfsFreeRange &b) { return a.First < b.First; });
    // On-disk run values: an end past the largest number stops there.
    const auto endOf = [](const NtfsFreeRange &c) {
        return c.First > ~quint64(0) - c.Count ? ~quint64(0) : c.First + c.Count;
    };
    std::vector<NtfsFreeRange> out;
    out.reserve(m_ranges.size());
    size_t t = 0;
    for (NtfsFreeRange r : m_ranges) {
        // Each taken range that overlaps r cuts it; r's rest goes on.
        while (r.Count > 0) {
            while (t < taken.size() && endOf(taken[t]) <= r.First)
                ++t;
            if (t == taken.size() || taken[t].First >= r.End()) {
                out.push_back(r);
                break;
            }
            const NtfsFreeRange &cut = taken[t];
            const quint64 cutEnd = endOf(cut);
            if (cut.First > r.First)
                out.push_back({r.First, cut.First - r.First});
            // t stays where it is: a taken range that reaches past r may cut the next free range
            // too.
            if (cutEnd >= r.End())
                break;
            r = {cutEnd, r.End() - cutEnd};
        }
    }
    m_ranges = std::move(out);
}

// Walks free and taken ranges together by first cluster and hands out the gaps between them. Free
// {0, 4} and taken {6, 2} with a limit of 12 give {4, 2} and {8, 4}.
std::vector<NtfsFreeRange> NtfsFreeClusters::UsedOutside(std::vector<NtfsFreeRange> taken,
                                                         quint64 clusterLimit) const
{
    taken.insert(taken.end(), m_ranges.begin(), m_ranges.end());
    std::sort(taken.begin(), taken.end(), [](const NtfsFreeRange &a, const NtfsFreeRange &b) { return a.First < b.First; });
    std::vector<NtfsFreeRange> out;
    quint64 at = 0; // every cluster below is free or taken, or was handed out
    for (const NtfsFreeRange &t : taken) {
        if (at >= clusterLimit)
            break;
        if (t.Count == 0)
            continue;
        if (t.First > at)
            out.push_back({at, qMin(t.First, clusterLimit) - at});
        // On-disk run values: an end past the largest number stops there.
        const quint64 end = t.First > ~quint64(0) - t.Count ? ~quint64(0) : t.First + t.Count;
        // Ranges may overlap or nest, so the mark must not move back: after {0, 10}, a range {2,
        // 3} ends at 5 and leaves it at 10.
        at = qMax(at, end);
    }
    if (at < clusterLimit)
        out.push_back({at, clusterLimit - at});
    return out;
}

// Sorts old and new ranges together and rebuilds the list, since the new ones may lie anywhere and
// overlap the old.
void NtfsFreeClusters::Add(const std::vector<NtfsFreeRange> &more)
{
    if (more.empty())
        return;
    std::vector<NtfsFreeRange> all(m_ranges);
    all.insert(all.end(), more.begin(), more.end());
    std::sort(all.begin(), all.end(), [](const NtfsFreeRange &a, const NtfsFreeRange &b) { return a.First < b.First; });
    std::vector<NtfsFreeRange> out;
    for (const NtfsFreeRange &r : all) {
        if (r.Count == 0)
            continue;
        // Touching ranges are joined as well as overlapping ones: {0, 4} and {4, 2} become {0, 6}.
        // The larger end wins, as r may lie wholly inside the range before it.
        if (!out.empty() && r.First <= out.back().End())
            out.back().Count = qMax(out.back().End(), r.End()) - out.back().First;
        else
            out.push_back(r);
    }
    m_ranges = std::move(out);
}

bool NtfsFreeClusters::IsFree(quint64 cluster) const
{
    // Finds the first range that starts after the cluster; as ranges do not overlap, only the one
    // before it can hold the cluster. With {0, 4} and {10, 2}, cluster 5 is checked against the
    // end 4 and is not free.
    auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), cluster,
                               [](quint64 c, const NtfsFreeRange &r) { return c < r.First; });
    return it != m_ranges.begin() && cluster < std::prev(it)->End();
}

bool NtfsFreeClusters::NextFree(quint64 cluster, quint64 *out) const
{
    auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), cluster,
                               [](quint64 c, const NtfsFreeRange &r) { return c < r.First; });
    if (it != m_ranges.begin() && cluster < std::prev(it)->End()) {
        *out = cluster;
        return true;
    }
    // The cluster lies in no range, so the next range's start is the answer; past the last range
    // *out is left untouched.
    if (it == m_ranges.end())
        return false;
    *out = it->First;
    return true;
}

quint64 NtfsFreeClusters::FreeCount() const
{
    quint64 n = 0;
    for (const NtfsFreeRange &r : m_ranges)
        n += r.Count;
    return n;
}
