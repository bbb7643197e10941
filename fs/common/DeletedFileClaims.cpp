#include "fs/common/DeletedFileClaims.h"

#include <algorithm>
#include <iterator>

bool DeletedFileClaims::Meets(const Ranges &ranges, quint64 first, quint64 end)
{
    auto next = ranges.upper_bound(first);
    if (next != ranges.end() && next->first < end)
        return true;
    return next != ranges.begin() && std::prev(next)->second > first;
}

void DeletedFileClaims::Join(Ranges *ranges, quint64 first, quint64 end)
{
    auto at = ranges->upper_bound(first);
    if (at != ranges->begin() && std::prev(at)->second >= first) {
        --at;
        first = at->first;
    }
    while (at != ranges->end() && at->first <= end) {
        end = qMax(end, at->second);
        at = ranges->erase(at);
    }
    ranges->emplace(first, end);
}

void DeletedFileClaims::Add(quint64 first, quint64 end, quint64 owner, quint64 written)
{
    if (end > first)
        m_claims.push_back({first, end, owner, written});
}

std::vector<quint64> DeletedFileClaims::Overwritten() const
{
    std::vector<Claim> order(m_claims);
    std::sort(order.begin(), order.end(), [](const Claim &a, const Claim &b) {
        return a.Written != b.Written ? a.Written > b.Written : a.First < b.First;
    });
    std::vector<quint64> named;
    Ranges newer; // clusters the files written later claim
    for (size_t i = 0; i < order.size();) {
        size_t j = i;
        while (j < order.size() && order[j].Written == order[i].Written)
            ++j;
        std::vector<Claim> group(order.begin() + qsizetype(i), order.begin() + qsizetype(j));
        for (const Claim &c : group)
            if (Meets(newer, c.First, c.End))
                named.push_back(c.Owner);
        NameTied(group, &named);
        for (const Claim &c : group)
            Join(&newer, c.First, c.End);
        i = j;
    }
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    if (!named.empty() && named.back() == NotListed)
        named.pop_back();
    return named;
}

// Claims of one time, sorted by their first cluster: each one that shares
// clusters with another file's is named. A claim meets an earlier one of
// another file where the furthest-reaching of those ends past its first
// cluster, and a later one where the first to begin of those begins before
// its end. The leaders are kept for two files each (the leader, and the best
// of every other file), so a file's own claims never stand in for another's.
void DeletedFileClaims::NameTied(const std::vector<Claim> &group, std::vector<quint64> *named)
{
    const size_t n = group.size();
    std::vector<bool> meets(n, false);
    Leaders before(false);
    for (size_t k = 0; k < n; ++k) {
        const Claim &c = group[k];
        meets[k] = before.Other(c.Owner) > c.First;
        before.Take(c.End, c.Owner);
    }
    Leaders after(true);
    for (size_t k = n; k-- > 0;) {
        const Claim &c = group[k];
        meets[k] = meets[k] || after.Other(c.Owner) < c.End;
        after.Take(c.First, c.Owner);
    }
    for (size_t k = 0; k < n; ++k)
        if (meets[k])
            named->push_back(group[k].Owner);
}

void DeletedFileClaims::Leaders::Take(quint64 value, quint64 owner)
{
    if (owner == m_first.Owner && m_firstSet) {
        m_first.Value = Better(value, m_first.Value);
        return;
    }
    if (!m_firstSet || Better(value, m_first.Value) == value) {
        if (m_firstSet) {
            m_second = m_first;
            m_secondSet = true;
        }
        m_first = {value, owner};
        m_firstSet = true;
        return;
    }
    if (!m_secondSet || owner == m_second.Owner || Better(value, m_second.Value) == value) {
        m_second.Value = m_secondSet && owner == m_second.Owner ? Better(value, m_second.Value) : value;
        m_second.Owner = owner;
        m_secondSet = true;
    }
}

quint64 DeletedFileClaims::Leaders::Other(quint64 owner) const
{
    const quint64 none = m_lowest ? ~quint64(0) : 0;
    if (m_firstSet && m_first.Owner != owner)
        return m_first.Value;
    return m_secondSet ? m_second.Value : none;
}

quint64 DeletedFileClaims::Leaders::Better(quint64 a, quint64 b) const
{
    return m_lowest ? qMin(a, b) : qMax(a, b);
}
