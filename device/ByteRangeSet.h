#pragma once

#include <QtGlobal>

#include <utility>
#include <vector>

// Byte ranges [begin, end), kept in order as few disjoint ranges. Its memory
// is bounded. Past the most ranges it keeps, a set that may grow wide joins
// the two nearest ranges with the bytes between them, so it may come to hold
// bytes never added but never loses one that was; an exact set refuses the
// range instead, so it never holds a byte that was not added.
class ByteRangeSet
{
public:
    static constexpr int DefaultMostRanges = 256;
    enum class WhenFull { JoinNearest, Refuse };

    explicit ByteRangeSet(int mostRanges = DefaultMostRanges, WhenFull full = WhenFull::JoinNearest);

    // Adds [begin, end); nothing when the range is empty. False when an
    // exact set that is full refused it (nothing was added).
    bool Add(quint64 begin, quint64 end);
    // Takes [begin, end) out of the set. Where that cuts a range in two past
    // the most ranges, the nearest are joined, or in an exact set the last
    // range is let go.
    void Remove(quint64 begin, quint64 end);
    // Whether any byte of [begin, end) is in the set.
    bool Overlaps(quint64 begin, quint64 end) const;
    // The first range that ends after at (*begin may lie before at); false
    // when none does.
    bool NextFrom(quint64 at, quint64 *begin, quint64 *end) const;
    void Clear() { m_ranges.clear(); }
    bool IsEmpty() const { return m_ranges.empty(); }
    int RangeCount() const { return int(m_ranges.size()); }

private:
    void KeepWithinMost();

    std::vector<std::pair<quint64, quint64>> m_ranges; // ordered, disjoint, none touching the next
    int m_most;
    WhenFull m_full;
};
