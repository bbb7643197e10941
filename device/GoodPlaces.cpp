/*
 * Remembers offsets that read well in relaxed atomics, so threads can note and query them without
 * a lock. Each slot stands alone, and no order between slots may be relied on.
 */
#include "device/GoodPlaces.h"

GoodPlaces::GoodPlaces()
{
    // Offset 0 is a valid place, so empty slots need the None marker instead of zero.
    for (std::atomic<quint64> &good : m_in)
        good.store(None, std::memory_order_relaxed);
}

void GoodPlaces::Note(quint64 at)
{
    // Stored only where it changes: many threads note the same places.
    if (m_last.load(std::memory_order_relaxed) != at)
        m_last.store(at, std::memory_order_relaxed);
    std::atomic<quint64> &inRegion = m_in[RegionOf(at)];
    if (inRegion.load(std::memory_order_relaxed) != at)
        inRegion.store(at, std::memory_order_relaxed);
}

void GoodPlaces::NoteIfRegionHasNone(quint64 at)
{
    std::atomic<quint64> &inRegion = m_in[RegionOf(at)];
    if (inRegion.load(std::memory_order_relaxed) == None)
        inRegion.store(at, std::memory_order_relaxed);
}

bool GoodPlaces::Any() const
{
    if (Last() != None)
        return true;
    for (const std::atomic<quint64> &good : m_in)
        if (good.load(std::memory_order_relaxed) != None)
            return true;
    return false;
}

void GoodPlaces::Forget()
{
    m_last.store(None, std::memory_order_relaxed);
    for (std::atomic<quint64> &good : m_in)
        good.store(None, std::memory_order_relaxed);
}

int GoodPlaces::RegionOf(quint64 offset)
{
    const quint64 region = offset >> RegionShift;
    // Zero is handled apart because __builtin_clzll(0) is undefined. Offset 200000 shifts to 3,
    // giving 64 - 62 = region 2.
    return region == 0 ? 0 : qMin(Regions - 1, 64 - __builtin_clzll(region));
}
