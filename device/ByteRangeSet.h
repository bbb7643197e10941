#pragma once

#include <QtGlobal>

#include <utility>
#include <vector>

// Byte ranges [begin, end), kept in order as few disjoint ranges. Its memory
// is bounded: past the most ranges it keeps, the two nearest ranges are made
// one with the bytes between them, so the set may come to hold bytes never
// added but never loses one that was.
class ByteRangeSet
{
public:
    static constexpr int DefaultMostRanges = 256;

    explicit ByteRangeSet(int mostRanges = DefaultMostRanges);

    // Adds [begin, end); nothing when the range is empty.
    void Add(quint64 begin, quint64 end);
    // Whether any byte of [begin, end) is in the set.
    bool Overlaps(quint64 begin, quint64 end) const;
    void Clear() { m_ranges.clear(); }
    int RangeCount() const { return int(m_ranges.size()); }

private:
    std::vector<std::pair<quint64, quint64>> m_ranges; // ordered, disjoint, none touching the next
    int m_most;
};
