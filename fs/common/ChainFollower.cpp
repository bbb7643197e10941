/*
 * Walks cluster chains with one shared bitmap as loop detector; the mutex keeps concurrent walks
 * from seeing each other's marks.
 */
#include "fs/common/ChainFollower.h"

#include <QMutexLocker>

std::vector<quint32> ChainFollower::Follow(quint32 first, quint64 clusterEnd, const NextFn &next,
                                           const AbortFn &aborted, quint64 maxLength) const
{
    std::vector<quint32> chain;
    if (first < 2 || first >= clusterEnd || maxLength == 0)
        return chain;
    QMutexLocker lock(&m_mutex);
    if (m_seen.Size() != clusterEnd && !m_seen.Reset(clusterEnd))
        return chain;
    quint32 c = first;
    for (;;) {
        // The range test comes first, so next is asked only about valid clusters. For 5 -> 9 -> 5
        // the second 5 finds its bit set and {5, 9} is returned.
        if (c < 2 || c >= clusterEnd || m_seen.TestAndSet(c))
            break;
        chain.push_back(c);
        if (chain.size() >= maxLength)
            break;
        if (aborted && (chain.size() & 4095) == 0 && aborted())
            break;
        quint32 following = 0;
        if (!next(c, &following))
            break;
        c = following;
    }
    for (quint32 k : chain)
        m_seen.Clear(k);
    return chain;
}

void ChainFollower::Release()
{
    QMutexLocker lock(&m_mutex);
    m_seen.Release();
}
