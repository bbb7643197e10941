/*
 * Parses packed run lists and measures, searches and joins the results. Decode carries the virtual
 * cluster and the last placed volume cluster from run to run and checks each field before using
 * it, so a caller must look at Ok to tell a whole list from one cut short. Merge yields the sorted
 * runs without overlaps that FindRun's binary search relies on.
 */
#include "fs/ntfs/NtfsRunList.h"

#include <algorithm>
#include <limits>

namespace {

quint64 ReadUnsigned(const unsigned char *p, int bytes)
{
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

qint64 ReadSigned(const unsigned char *p, int bytes)
{
    quint64 v = ReadUnsigned(p, bytes);
    // Eight bytes already fill the value, and a shift by 64 bits would be undefined.
    if (bytes < 8 && (p[bytes - 1] & 0x80))
        v |= ~quint64(0) << (8 * bytes);
    return qint64(v);
}

} // namespace

NtfsRunList::Decoded NtfsRunList::Decode(const unsigned char *bytes, size_t size, quint64 startVcn,
                                         quint64 volumeClusters)
{
    Decoded d;
    if (!bytes)
        return d;
    size_t pos = 0;
    quint64 vcn = startVcn;
    qint64 lcn = 0;
    while (pos < size) {
        const unsigned char header = bytes[pos];
        if (header == 0) {
            d.Ok = true;
            return d;
        }
        // The low half of the header gives the size of the length, the high half that of the
        // position: 21 08 00 01 is 8 clusters, 256 past the run before.
        const int lengthBytes = header & 0x0F;
        const int lcnBytes = header >> 4;
        if (lengthBytes < 1 || lengthBytes > MaxFieldBytes || lcnBytes > MaxFieldBytes)
            return d;
        if (size - pos - 1 < size_t(lengthBytes + lcnBytes))
            return d;
        const quint64 length = ReadUnsigned(bytes + pos + 1, lengthBytes);
        if (length == 0 || length > MaxVcn)
            return d;
        NtfsRun run;
        run.Vcn = vcn;
        run.Length = length;
        // Without a position field the run is a hole; lcn stays, so the next delta counts from the
        // last run that had a place.
        if (lcnBytes > 0) {
            qint64 next = 0;
            if (__builtin_add_overflow(lcn, ReadSigned(bytes + pos + 1 + lengthBytes, lcnBytes), &next))
                return d;
            // next is compared with volumeClusters first, so the subtraction cannot wrap.
            if (next < 0 || quint64(next) > volumeClusters || length > volumeClusters - quint64(next))
                return d;
            lcn = next;
            run.Lcn = lcn;
        }
        if (__builtin_add_overflow(vcn, length, &vcn) || vcn > MaxVcn)
            return d;
        d.Runs.push_back(run);
        d.Clusters += length;
        pos += 1 + size_t(lengthBytes) + size_t(lcnBytes);
    }
    return d;
}

quint64 NtfsRunList::BytesOf(quint64 clusters, quint64 clusterBytes)
{
    quint64 bytes = 0;
    return __builtin_mul_overflow(clusters, clusterBytes, &bytes) ? std::numeric_limits<quint64>::max() : bytes;
}

quint64 NtfsRunList::MappedBytes(const std::vector<NtfsRun> &runs, quint64 clusterBytes)
{
    quint64 end = 0;
    for (const NtfsRun &r : runs)
        end = qMax(end, r.EndVcn());
    return BytesOf(end, clusterBytes);
}

quint64 NtfsRunList::TotalClusters(const std::vector<NtfsRun> &runs)
{
    quint64 total = 0;
    for (const NtfsRun &r : runs)
        total += r.Length;
    return total;
}

int NtfsRunList::FindRun(const std::vector<NtfsRun> &runs, quint64 vcn)
{
    // Finds the first run that begins after vcn; only the one before it can hold vcn. With runs
    // 0-9 and 20-29, 15 leads to the first, which ends at 10, so the answer is -1.
    auto it = std::upper_bound(runs.begin(), runs.end(), vcn,
                               [](quint64 v, const NtfsRun &r) { return v < r.Vcn; });
    if (it == runs.begin())
        return -1;
    --it;
    if (vcn >= it->EndVcn())
        return -1;
    return int(it - runs.begin());
}

std::vector<NtfsRun> NtfsRunList::Merge(std::vector<std::vector<NtfsRun>> extents)
{
    std::vector<NtfsRun> all;
    if (extents.size() == 1) {
        all = std::move(extents.front()); // most files: one run list
    } else {
        for (std::vector<NtfsRun> &e : extents)
            all.insert(all.end(), e.begin(), e.end());
    }
    const auto byVcn = [](const NtfsRun &a, const NtfsRun &b) { return a.Vcn < b.Vcn; };
    // The stable sort lets the earlier extent win when two runs begin at the same virtual cluster.
    if (!std::is_sorted(all.begin(), all.end(), byVcn))
        std::stable_sort(all.begin(), all.end(), byVcn);
    std::vector<NtfsRun> out;
    out.reserve(all.size());
    for (const NtfsRun &r : all) {
        // A run that overlaps only in part is dropped whole, not trimmed: after 0-9, a run 5-14
        // goes and 10-14 stays unmapped.
        if (!out.empty() && r.Vcn < out.back().EndVcn())
            continue;
        out.push_back(r);
    }
    return out;
}

