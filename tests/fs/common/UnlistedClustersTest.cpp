// The clusters left to the search by content where a folder was not read
// whole: those in use less what the entries met hold, as runs and as
// chains. Entries' figures come from the disk: a run past the volume, runs
// over one another and chains past what may be followed leave the result
// bounded and never claim what was not made out.
#include "fs/common/UnlistedClusters.h"

#include <gtest/gtest.h>

namespace {

// Clusters [2, 64) in use.
ClusterBits InUse()
{
    ClusterBits bits(64);
    for (quint64 c = 2; c < 64; ++c)
        bits.Set(c);
    return bits;
}

std::vector<quint64> Kept(const UnlistedClusters &u)
{
    std::vector<quint64> out;
    for (quint64 c = 0; c < 64; ++c)
        if (u.Test(c))
            out.push_back(c);
    return out;
}

// A chain of the test's table: every cluster links to the one after it,
// up to 60.
std::vector<quint32> Chain(quint32 first, quint64 most)
{
    std::vector<quint32> out;
    for (quint32 c = first; c < 60 && out.size() < most; ++c)
        out.push_back(c);
    return out;
}

} // namespace

TEST(UnlistedClusters, WhatTheEntriesHoldIsTakenOutRunsAndChainsAlike)
{
    UnlistedClusters u;
    EXPECT_TRUE(u.NoteFolderNotWhole());
    EXPECT_FALSE(u.NoteFolderNotWhole());
    u.NoteHeld(2, 10, false);             // [2, 12)
    u.NoteHeld(5, 3, false);              // inside the first
    u.NoteHeld(40, ~quint64(0), false);   // a run to past the volume's end
    u.NoteHeld(20, 4, true);              // chain [20, 24)
    u.NoteHeld(56, 1000, true);           // a chain longer than the table's: [56, 60)
    u.NoteHeld(0, 5, false);              // no cluster of the heap: nothing
    ASSERT_TRUE(u.Keep(InUse(), Chain, 1000, {}));
    EXPECT_TRUE(u.Known());
    std::vector<quint64> expected;
    for (quint64 c = 12; c < 40; ++c)
        if (c < 20 || c >= 24)
            expected.push_back(c);
    EXPECT_EQ(Kept(u), expected);
    EXPECT_EQ(u.Count(), expected.size());
}

TEST(UnlistedClusters, WhatCannotBeMadeOutIsNotKept)
{
    struct Case
    {
        const char *what;
        quint64 budget;
        bool stop;
    };
    for (const Case &c : {Case{"the chains cost more than may be followed", 3, false},
                          Case{"a stop request", 1000, true}}) {
        SCOPED_TRACE(c.what);
        UnlistedClusters u;
        u.NoteFolderNotWhole();
        u.NoteHeld(20, 4, true);
        u.NoteHeld(30, 4, true);
        EXPECT_FALSE(u.Keep(InUse(), Chain, c.budget, [&c] { return c.stop; }));
        EXPECT_FALSE(u.Known());
        EXPECT_EQ(u.Count(), 0u);
    }
    UnlistedClusters none;
    none.KeepNone();
    EXPECT_TRUE(none.Known());
    EXPECT_EQ(none.Count(), 0u);
    none.Clear();
    EXPECT_FALSE(none.Known());
    EXPECT_FALSE(none.FoldersNotWhole());
}
