#include "fs/common/UnlistedClusters.h"

#include <algorithm>

void UnlistedClusters::Clear()
{
    std::vector<Held>().swap(m_held);
    m_bits.Release();
    m_foldersNotWhole = false;
    m_known = false;
}

bool UnlistedClusters::NoteFolderNotWhole()
{
    const bool first = !m_foldersNotWhole;
    m_foldersNotWhole = true;
    return first;
}

void UnlistedClusters::NoteHeld(quint64 first, quint64 clusters, bool chained)
{
    if (first >= 2 && clusters != 0)
        m_held.push_back({first, clusters, chained});
}

bool UnlistedClusters::Keep(ClusterBits candidates, const ChainFn &chain, quint64 chainBudget,
                            const std::function<bool()> &aborted)
{
    m_bits.Release();
    m_known = false;
    const quint64 size = candidates.Size();
    // The runs one after the other, merged: each cluster is cleared once
    // however many entries claim it.
    std::vector<Held> runs;
    for (const Held &h : m_held)
        if (!h.Chained && h.First < size)
            runs.push_back(h);
    std::sort(runs.begin(), runs.end(), [](const Held &a, const Held &b) { return a.First < b.First; });
    quint64 done = 0; // every cluster below this is cleared where a run holds it
    for (const Held &r : runs) {
        const quint64 end = r.Clusters > size - r.First ? size : r.First + r.Clusters;
        for (quint64 c = qMax(r.First, done); c < end; ++c)
            candidates.Clear(c);
        done = qMax(done, end);
    }
    for (const Held &h : m_held) {
        if (!h.Chained || h.First >= size)
            continue;
        if (aborted && aborted())
            return false;
        if (chainBudget == 0)
            return false;
        // A chain is no longer than the volume's clusters, whatever its entry says.
        const quint64 most = qMin(qMin(h.Clusters, size), chainBudget);
        const std::vector<quint32> clusters = chain ? chain(quint32(h.First), most) : std::vector<quint32>();
        chainBudget -= qMin<quint64>(chainBudget, qMax<quint64>(1, clusters.size()));
        for (quint32 c : clusters)
            candidates.Clear(c);
    }
    if (aborted && aborted())
        return false;
    m_bits = std::move(candidates);
    m_known = true;
    return true;
}

void UnlistedClusters::KeepNone()
{
    m_bits.Release();
    m_known = true;
}
