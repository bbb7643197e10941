#include "device/ByteRangeSet.h"

#include <algorithm>

ByteRangeSet::ByteRangeSet(int mostRanges) : m_most(qMax(1, mostRanges)) {}

void ByteRangeSet::Add(quint64 begin, quint64 end)
{
    if (begin >= end)
        return;
    // The first range that ends at or after begin: it and those after it
    // that start at or before end are joined with the new one.
    auto first = std::lower_bound(m_ranges.begin(), m_ranges.end(), begin,
                                  [](const std::pair<quint64, quint64> &r, quint64 at) { return r.second < at; });
    auto last = first;
    while (last != m_ranges.end() && last->first <= end) {
        begin = qMin(begin, last->first);
        end = qMax(end, last->second);
        ++last;
    }
    first = m_ranges.erase(first, last);
    m_ranges.insert(first, {begin, end});
    if (int(m_ranges.size()) <= m_most)
        return;
    // Too many: the two nearest become one.
    size_t nearest = 0;
    for (size_t i = 1; i + 1 < m_ranges.size(); ++i)
        if (m_ranges[i + 1].first - m_ranges[i].second < m_ranges[nearest + 1].first - m_ranges[nearest].second)
            nearest = i;
    m_ranges[nearest].second = m_ranges[nearest + 1].second;
    m_ranges.erase(m_ranges.begin() + std::ptrdiff_t(nearest) + 1);
}

bool ByteRangeSet::Overlaps(quint64 begin, quint64 end) const
{
    if (begin >= end)
        return false;
    // The first range that ends after begin overlaps when it starts before end.
    const auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), begin,
                                     [](quint64 at, const std::pair<quint64, quint64> &r) { return at < r.second; });
    return it != m_ranges.end() && it->first < end;
}
