#include "device/ByteRangeSet.h"

#include <algorithm>

namespace {

using Range = std::pair<quint64, quint64>;

} // namespace

ByteRangeSet::ByteRangeSet(int mostRanges, WhenFull full) : m_most(qMax(1, mostRanges)), m_full(full) {}

bool ByteRangeSet::Add(quint64 begin, quint64 end)
{
    if (begin >= end)
        return true;
    // The first range that ends at or after begin: it and those after it
    // that start at or before end are joined with the new one.
    auto first = std::lower_bound(m_ranges.begin(), m_ranges.end(), begin,
                                  [](const Range &r, quint64 at) { return r.second < at; });
    auto last = first;
    while (last != m_ranges.end() && last->first <= end) {
        begin = qMin(begin, last->first);
        end = qMax(end, last->second);
        ++last;
    }
    if (first == last && int(m_ranges.size()) >= m_most && m_full == WhenFull::Refuse)
        return false; // a range of its own, and no room for it
    first = m_ranges.erase(first, last);
    m_ranges.insert(first, {begin, end});
    KeepWithinMost();
    return true;
}

void ByteRangeSet::KeepWithinMost()
{
    while (int(m_ranges.size()) > m_most) {
        if (m_full == WhenFull::Refuse) {
            // Only a range cut in two passes the most here: the last one is
            // let go (fewer bytes held, never one that was not added).
            m_ranges.pop_back();
            continue;
        }
        // The two nearest become one.
        size_t nearest = 0;
        for (size_t i = 1; i + 1 < m_ranges.size(); ++i)
            if (m_ranges[i + 1].first - m_ranges[i].second
                < m_ranges[nearest + 1].first - m_ranges[nearest].second)
                nearest = i;
        m_ranges[nearest].second = m_ranges[nearest + 1].second;
        m_ranges.erase(m_ranges.begin() + std::ptrdiff_t(nearest) + 1);
    }
}

void ByteRangeSet::Remove(quint64 begin, quint64 end)
{
    if (begin >= end)
        return;
    // The ranges that end after begin and start before end lose [begin, end);
    // one that reaches over both sides stays as two.
    auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), begin,
                               [](quint64 at, const Range &r) { return at < r.second; });
    std::vector<Range> kept;
    auto last = it;
    while (last != m_ranges.end() && last->first < end) {
        if (last->first < begin)
            kept.push_back({last->first, begin});
        if (last->second > end)
            kept.push_back({end, last->second});
        ++last;
    }
    it = m_ranges.erase(it, last);
    m_ranges.insert(it, kept.begin(), kept.end());
    KeepWithinMost();
}

bool ByteRangeSet::Overlaps(quint64 begin, quint64 end) const
{
    if (begin >= end)
        return false;
    // The first range that ends after begin overlaps when it starts before end.
    const auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), begin,
                                     [](quint64 at, const Range &r) { return at < r.second; });
    return it != m_ranges.end() && it->first < end;
}

bool ByteRangeSet::NextFrom(quint64 at, quint64 *begin, quint64 *end) const
{
    const auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), at,
                                     [](quint64 a, const Range &r) { return a < r.second; });
    if (it == m_ranges.end())
        return false;
    *begin = it->first;
    *end = it->second;
    return true;
}
