#pragma once

#include "fs/common/ClusterBits.h"

#include <QMutex>
#include <QtGlobal>

#include <functional>
#include <vector>

// Follows cluster chains through a file allocation table, for FAT12/16/32
// and exFAT alike. A chain holds the clusters first, next(first), ... and ends
// at a value outside [2, clusterEnd), where the table has no entry, at a
// cluster already in the chain (a loop) or on a stop request. The loop test is
// a bit per cluster, kept between chains and cleared after each, so a chain of
// n clusters costs n steps.
class ChainFollower
{
public:
    // The table's next value of cluster; false when the table has no entry for it.
    using NextFn = std::function<bool(quint32 cluster, quint32 *next)>;
    using AbortFn = std::function<bool()>;

    // maxLength: the chain ends after that many clusters (those a file needs).
    std::vector<quint32> Follow(quint32 first, quint64 clusterEnd, const NextFn &next,
                                const AbortFn &aborted = {}, quint64 maxLength = ~quint64(0)) const;
    void Release();

private:
    mutable QMutex m_mutex;
    mutable ClusterBits m_seen;
};
