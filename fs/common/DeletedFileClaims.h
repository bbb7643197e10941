#pragma once

#include <QtGlobal>

#include <map>
#include <vector>

// The clusters deleted files claim, each file with the time it was last
// written on the volume. Where two deleted files claim the same clusters,
// the one written earlier lost them to the other (its clusters were freed,
// then written again before the other was deleted in turn): its bytes there
// are the other file's, and it is named. Where the two times are equal, which
// came later is not known: both are named.
class DeletedFileClaims
{
public:
    // The owner of a file that is not listed: its claims judge the others',
    // and it is never named.
    static constexpr quint64 NotListed = ~quint64(0);

    // Clusters [first, end) of owner's file; written grows with the time the
    // file was written (0: not known, taken as earlier than any known).
    void Add(quint64 first, quint64 end, quint64 owner, quint64 written);
    bool IsEmpty() const { return m_claims.empty(); }
    void Clear() { m_claims.clear(); }

    // The owners whose bytes may be another deleted file's, ascending, each
    // once. One sort of the claims and one pass over them, newest first.
    std::vector<quint64> Overwritten() const;

private:
    struct Claim
    {
        quint64 First = 0;
        quint64 End = 0;
        quint64 Owner = 0;
        quint64 Written = 0;
    };
    // The best value taken (the highest, or the lowest) of one file, and
    // the best of every other file's.
    class Leaders
    {
    public:
        explicit Leaders(bool lowest) : m_lowest(lowest) {}
        void Take(quint64 value, quint64 owner);
        // The best of the files other than owner (none: 0, or the most a
        // value holds when the lowest is best).
        quint64 Other(quint64 owner) const;

    private:
        struct Held
        {
            quint64 Value = 0;
            quint64 Owner = 0;
        };
        quint64 Better(quint64 a, quint64 b) const;
        bool m_lowest;
        Held m_first;
        Held m_second;
        bool m_firstSet = false;
        bool m_secondSet = false;
    };
    // Disjoint ranges [first, end) of clusters, by their first cluster.
    using Ranges = std::map<quint64, quint64>;
    static bool Meets(const Ranges &ranges, quint64 first, quint64 end);
    static void Join(Ranges *ranges, quint64 first, quint64 end);
    static void NameTied(const std::vector<Claim> &group, std::vector<quint64> *named);

    std::vector<Claim> m_claims;
};
