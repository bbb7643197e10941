#pragma once

#include "fs/ntfs/NtfsFreeClusters.h"
#include "fs/ntfs/NtfsMft.h"
#include "fs/ntfs/NtfsVolume.h"
#include "scan/SignatureIndex.h"

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Looks, on a thread of its own, at the first sector of every free cluster
// while the walk runs, and keeps the clusters where any enabled signature
// matches. The free-cluster sweep after the walk then reads and examines only
// the chunks that hold such a cluster: a chunk without one yields no find, so
// the sweep's finds, their numbers and their order stay exactly as without
// the look-ahead.
//
// The thread only reads (its own MFT record reader, its own buffer) and
// touches nothing the scan thread uses; it ends on the scan's stop request,
// when the probe is destroyed, or on its own. What it kept is bounded
// (MaxCandidates clusters); beyond that, and wherever it did not get to, the
// sweep examines every free cluster as before.
class NtfsFreeClusterProbe
{
public:
    // Free clusters read at once at most (fewer when a cluster is larger).
    static constexpr quint32 ReadBytes = 1u << 20;
    // Used clusters read through between two free stretches rather than
    // asking for each stretch on its own.
    static constexpr quint64 MaxGapClusters = 8;
    // Matching clusters kept at most.
    static constexpr size_t MaxCandidates = size_t(1) << 20;

    struct Result
    {
        // The free clusters as the probe read them from the cluster bitmap.
        std::vector<NtfsFreeRange> Free;
        // Free clusters whose first sector matches a signature, ascending.
        std::vector<quint64> Candidates;
        // Every free cluster below this one was looked at.
        quint64 CoveredEnd = 0;

        // True when the sweep may pass over clusters [first, end): all were
        // looked at and none that `free` still holds matched.
        bool NoneIn(quint64 first, quint64 end, const NtfsFreeClusters &free) const;
    };

    // index: the signatures of the enabled records (every one whose match the
    // sweep could accept); aborted: the scan's stop request (may be null).
    NtfsFreeClusterProbe(const NtfsVolume &volume, std::shared_ptr<const NtfsMft> mft, SignatureIndex index,
                         std::function<bool()> aborted);
    ~NtfsFreeClusterProbe();
    NtfsFreeClusterProbe(const NtfsFreeClusterProbe &) = delete;
    NtfsFreeClusterProbe &operator=(const NtfsFreeClusterProbe &) = delete;

    void Start();
    // Waits for the thread and hands over what it found (once).
    Result Take();

    // The look itself, on the calling thread.
    static Result Look(const NtfsVolume &volume, const NtfsMft &mft, const SignatureIndex &index,
                       const std::function<bool()> &stop);

private:
    NtfsVolume m_volume;
    std::shared_ptr<const NtfsMft> m_mft;
    SignatureIndex m_index;
    std::function<bool()> m_aborted;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    Result m_result;
};
