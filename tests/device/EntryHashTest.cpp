#include "device/EntryHash.h"

#include <QList>
#include <QPair>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Values of each key, oldest first: keys with one, two (the common case of
// ParentHash), three and many values.
const QList<QPair<qint64, QList<int>>> Cases = {
    {1, {10}},
    {2, {20, 21}},
    {3, {30, 31, 32}},
    {4, {40, 41, 42, 43, 44, 45, 46}},
};

EntryHash<qint64, int> Filled()
{
    EntryHash<qint64, int> hash;
    // Interleaved, as a scan files them.
    for (int round = 0; round < 7; ++round)
        for (const auto &c : Cases)
            if (round < c.second.size())
                hash.insert(c.first, c.second.at(round));
    return hash;
}

QList<int> NewestFirst(QList<int> values)
{
    std::reverse(values.begin(), values.end());
    return values;
}

} // namespace

// Every key answers as a QMultiHash would, whatever the number of its values.
TEST(EntryHash, KeysWithOneTwoAndManyValuesAnswerAsAMultiHash)
{
    const EntryHash<qint64, int> hash = Filled();
    qsizetype total = 0;
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.first);
        total += c.second.size();
        EXPECT_TRUE(hash.contains(c.first));
        EXPECT_EQ(hash.count(c.first), c.second.size());
        EXPECT_EQ(hash.value(c.first), c.second.last()); // the newest
        EXPECT_EQ(hash.values(c.first), NewestFirst(c.second));
        QList<int> found;
        for (auto it = hash.constFind(c.first); it != hash.cend() && it.key() == c.first; ++it)
            found.append(*it);
        EXPECT_EQ(found, NewestFirst(c.second));
    }
    EXPECT_EQ(hash.size(), total);
    EXPECT_EQ(hash.value(99, -1), -1);
    EXPECT_TRUE(hash.values(99).isEmpty());

    // Iteration visits every value once, each key's newest first.
    QHash<qint64, QList<int>> visited;
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        visited[it.key()].append(it.value());
    EXPECT_EQ(visited.size(), Cases.size());
    for (const auto &c : Cases)
        EXPECT_EQ(visited.value(c.first), NewestFirst(c.second)) << c.first;
    EXPECT_EQ(hash.values().size(), total);
    EXPECT_EQ(hash.keys().size(), total);
}

TEST(EntryHash, RemoveAndClearForgetEveryValueOfAKey)
{
    EntryHash<qint64, int> hash = Filled();
    EXPECT_EQ(hash.remove(2), 2);
    EXPECT_EQ(hash.remove(4), 7);
    EXPECT_EQ(hash.remove(4), 0);
    EXPECT_FALSE(hash.contains(2));
    EXPECT_EQ(hash.size(), 4);
    // A removed key starts again from its first value.
    hash.insert(2, 5);
    EXPECT_EQ(hash.values(2), QList<int>({5}));
    hash.insert(2, 6);
    EXPECT_EQ(hash.values(2), QList<int>({6, 5}));
    hash.clear();
    EXPECT_TRUE(hash.isEmpty());
    EXPECT_EQ(hash.size(), 0);
    EXPECT_EQ(hash.cbegin(), hash.cend());
}
