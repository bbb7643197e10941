#pragma once

#include "fs/common/ClusterBits.h"

#include <QtGlobal>

#include <functional>
#include <vector>

// What a walk that could not read every folder's listing leaves to the search
// by content: the clusters the volume marks in use that no entry the walk met
// holds (the files of a folder whose listing was lost lie there, unnamed).
// The walk notes the clusters its entries hold as it meets them (cheap: a few
// numbers an entry); only where some folder was not read whole is the set of
// clusters to search built from them, once, after the walk.
class UnlistedClusters
{
public:
    // The clusters of a chain from first, at most maxClusters of them.
    using ChainFn = std::function<std::vector<quint32>(quint32 first, quint64 maxClusters)>;

    // A new scan: nothing noted, nothing kept.
    void Clear();

    // A folder's listing could not be read whole; true the first time in
    // the scan.
    bool NoteFolderNotWhole();
    bool FoldersNotWhole() const { return m_foldersNotWhole; }

    // An entry the walk met holds `clusters` clusters from first: one after
    // the other, or (chained) along its chain in the table.
    void NoteHeld(quint64 first, quint64 clusters, bool chained);

    // The clusters to search: candidates (the clusters in use that the file
    // system itself does not tie to a listed entry) less every noted run and
    // chain. Following the chains costs at most `chainBudget` clusters in
    // all; past that, or on a stop, nothing is kept and false is returned
    // (the clusters were not made out, so they cannot be searched).
    bool Keep(ClusterBits candidates, const ChainFn &chain, quint64 chainBudget,
              const std::function<bool()> &aborted);
    // The same where the volume has no map of clusters in use: every cluster
    // no listed entry holds is free to the search already.
    void KeepNone();

    // Whether the clusters to search were made out (Keep or KeepNone).
    bool Known() const { return m_known; }
    bool Test(quint64 cluster) const { return m_bits.Test(cluster); }
    quint64 Count() const { return m_bits.CountSet(); }

private:
    struct Held
    {
        quint64 First = 0;
        quint64 Clusters = 0;
        bool Chained = false;
    };
    std::vector<Held> m_held;
    ClusterBits m_bits;
    bool m_foldersNotWhole = false;
    bool m_known = false;
};
