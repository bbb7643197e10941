#include "device/ByteRangeSet.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <vector>

// Ranges added join those they touch or overlap; a query finds any byte of
// the set inside its range, and none outside.
TEST(ByteRangeSet, JoinsTouchingRangesAndFindsOverlaps)
{
    ByteRangeSet set;
    set.Add(100, 200);
    set.Add(300, 400);
    set.Add(200, 250); // touches the first
    set.Add(5, 5);     // empty
    EXPECT_EQ(set.RangeCount(), 2);
    const struct
    {
        quint64 begin, end;
        bool overlaps;
    } queries[] = {
        {0, 100, false}, {99, 101, true},  {249, 250, true},  {250, 300, false},
        {260, 301, true}, {399, 500, true}, {400, 1000, false}, {150, 150, false},
    };
    for (const auto &q : queries)
        EXPECT_EQ(set.Overlaps(q.begin, q.end), q.overlaps) << q.begin << "-" << q.end;
    set.Add(0, ~quint64(0));
    EXPECT_EQ(set.RangeCount(), 1);
    EXPECT_TRUE(set.Overlaps(~quint64(0) - 1, ~quint64(0)));
    set.Clear();
    EXPECT_FALSE(set.Overlaps(0, ~quint64(0)));
}

// Past the most ranges it keeps, the set joins the nearest ones: it never
// holds more, and never loses a byte that was added.
TEST(ByteRangeSet, StaysWithinItsMostRangesAndLosesNoByte)
{
    constexpr int Most = 8;
    constexpr quint64 Space = 4096;
    ByteRangeSet set(Most);
    std::vector<bool> added(Space, false);
    QRandomGenerator random(7);
    for (int k = 0; k < 300; ++k) {
        const quint64 begin = random.bounded(quint32(Space - 1));
        const quint64 end = begin + 1 + random.bounded(quint32(qMin<quint64>(24, Space - begin - 1)));
        set.Add(begin, end);
        for (quint64 b = begin; b < end; ++b)
            added[b] = true;
        ASSERT_LE(set.RangeCount(), Most);
        for (quint64 b = 0; b < Space; ++b) {
            if (added[b]) {
                ASSERT_TRUE(set.Overlaps(b, b + 1)) << "byte " << b << " after " << k << " ranges";
            }
        }
    }
}
