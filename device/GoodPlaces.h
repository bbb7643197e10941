#pragma once

#include <QtGlobal>

#include <atomic>

// Places of one source known to have read well, which a judgement of the
// source asks first: the last one, and one in each region, regions growing
// by powers of two from the first 64 KiB on (so a judgement asks places
// spread over the source, not only beside the last read).
class GoodPlaces
{
public:
    static constexpr int Regions = 49;
    static constexpr quint64 None = ~quint64(0);

    GoodPlaces();

    // A unit at `at` read well: the last place, and its region's.
    void Note(quint64 at);
    // A probe at `at` answered: its region's place where it has none yet.
    void NoteIfRegionHasNone(quint64 at);
    quint64 Last() const { return m_last.load(std::memory_order_relaxed); }
    quint64 In(int region) const { return m_in[region].load(std::memory_order_relaxed); }
    bool Any() const;
    void Forget();

    static int RegionOf(quint64 offset);

private:
    static constexpr int RegionShift = 16;

    std::atomic<quint64> m_last{None};
    std::atomic<quint64> m_in[Regions];
};
