#include "results/model/EntryIdTable.h"
#include "results/model/ItemIndex.h"
#include "results/model/NameIndex.h"
#include "results/model/ParentIndex.h"
#include "results/model/TREEITEM.h"

#include <QList>

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The three indexes over one table, as the result store keeps them.
struct Indexes
{
    EntryIdTable table;
    ItemIndex items{table};
    ParentIndex parents{table};
    NameIndex names{table};
    std::vector<std::unique_ptr<TREEITEM>> holders;

    TREEITEM *Holder(qint64 id, const QString &text, qint64 parentId = 0, qint64 typeId = 0)
    {
        tagNTDIR record;
        record.Id = id;
        record.ParentId = parentId;
        record.TypeId = typeId;
        QString name = text;
        holders.push_back(std::make_unique<TREEITEM>(&record, name));
        return holders.back().get();
    }
};

template <class T>
QList<T> NewestFirst(QList<T> values)
{
    std::reverse(values.begin(), values.end());
    return values;
}

// Parents of each id, oldest first: one (a folder), two (a find in the file
// list by type), three and many (rare, kept outside the slot). Ids include a
// negative one and ones far apart, as signature scans file sector numbers.
const QList<QPair<qint64, QList<qint64>>> ParentCases = {
    {1, {100}},
    {-7, {200, 201}},
    {Q_INT64_C(5000000000), {300, 301, 302}},
    {42, {400, 401, 402, 403, 404, 405}},
};

} // namespace

TEST(EntryIdTable, ParentsAnswerAsAMultiHashWithTheNewestFirst)
{
    Indexes x;
    for (int round = 0; round < 6; ++round)
        for (const auto &c : ParentCases)
            if (round < c.second.size())
                x.parents.insert(c.first, c.second.at(round));
    qsizetype total = 0;
    for (const auto &c : ParentCases) {
        SCOPED_TRACE(c.first);
        total += c.second.size();
        EXPECT_TRUE(x.parents.contains(c.first));
        EXPECT_EQ(x.parents.count(c.first), c.second.size());
        EXPECT_EQ(x.parents.value(c.first), c.second.last());
        EXPECT_EQ(x.parents.values(c.first), NewestFirst(c.second));
    }
    EXPECT_EQ(x.parents.size(), total);
    EXPECT_EQ(x.parents.value(99, -1), -1);
    EXPECT_TRUE(x.parents.values(99).isEmpty());
    EXPECT_FALSE(x.items.contains(1)); // a parent alone files no holder

    EXPECT_EQ(x.parents.remove(Q_INT64_C(5000000000)), 3);
    EXPECT_FALSE(x.parents.contains(Q_INT64_C(5000000000)));
    EXPECT_EQ(x.parents.values(42), NewestFirst(ParentCases.at(3).second)); // others untouched
    x.parents.clear();
    EXPECT_TRUE(x.parents.isEmpty());
    EXPECT_TRUE(x.parents.values(42).isEmpty());
    EXPECT_EQ(x.table.SlotCount(), 0); // nothing left: the table is freed
}

// A find files its type and then its folder once its holder is in: both
// are read from the holder; a parent that is not one of its fields moves
// them all apart, in the same order.
TEST(EntryIdTable, ParentsReadFromTheHolderAnswerTheSame)
{
    Indexes x;
    TREEITEM *photo = x.Holder(11, QStringLiteral("p.jpg"), 5, 9);
    x.items.insert(11, photo);
    x.parents.insert(11, 9); // its type
    x.parents.insert(11, 5); // its folder
    EXPECT_EQ(x.parents.value(11), 5);
    EXPECT_EQ(x.parents.values(11), (QList<qint64>{5, 9}));
    EXPECT_EQ(x.parents.count(11), 2);
    EXPECT_EQ(x.parents.size(), 2);

    TREEITEM *other = x.Holder(12, QStringLiteral("q.jpg"), 5, 9);
    x.items.insert(12, other);
    x.parents.insert(12, 5);
    x.parents.insert(12, 77); // not a field of the holder
    x.parents.insert(12, 9);
    EXPECT_EQ(x.parents.values(12), (QList<qint64>{9, 77, 5}));
    x.parents.insert(11, 3); // a third parent
    EXPECT_EQ(x.parents.values(11), (QList<qint64>{3, 5, 9}));
    EXPECT_EQ(x.parents.size(), 6);

    TREEITEM *third = x.Holder(13, QStringLiteral("r.jpg"), 6, 9);
    x.items.insert(13, third);
    x.parents.insert(13, 6);
    x.items.clear(); // parents read from a holder go with it; ones apart stay
    EXPECT_FALSE(x.parents.contains(13));
    EXPECT_EQ(x.parents.values(12), (QList<qint64>{9, 77, 5}));
    EXPECT_EQ(x.parents.remove(12), 3);
    EXPECT_EQ(x.parents.size(), 3);
}

TEST(EntryIdTable, HoldersIterateIdByIdInTheOrderTheIdsCame)
{
    Indexes x;
    TREEITEM *a = x.Holder(30, QStringLiteral("a"));
    TREEITEM *b = x.Holder(10, QStringLiteral("b"));
    TREEITEM *b2 = x.Holder(0, QStringLiteral("b2"));
    TREEITEM *c = x.Holder(20, QStringLiteral("c"));
    x.parents.insert(5, 1); // a slot without a holder is skipped
    x.items.insert(30, a);
    x.items.insert(10, b);
    x.items.insert(20, c);
    x.items.insert(10, b2); // a second holder of id 10

    EXPECT_EQ(x.items.size(), 4);
    EXPECT_EQ(x.items.count(10), 2);
    EXPECT_EQ(x.items.value(10), b2);
    EXPECT_EQ(x.items.values(10), (QList<TREEITEM *>{b2, b}));
    EXPECT_EQ(x.items.value(5), nullptr);
    EXPECT_EQ(x.items.values(), (QList<TREEITEM *>{a, b2, b, c}));
    EXPECT_EQ(x.items.keys(), (QList<qint64>{30, 10, 10, 20}));
    QList<TREEITEM *> seen;
    for (TREEITEM *item : std::as_const(x.items))
        seen.append(item);
    EXPECT_EQ(seen, x.items.values());

    EXPECT_EQ(x.items.remove(10), 2);
    EXPECT_EQ(x.items.values(), (QList<TREEITEM *>{a, c}));
    EXPECT_EQ(x.parents.value(5), 1);
    x.items.clear();
    EXPECT_TRUE(x.items.isEmpty());
    EXPECT_TRUE(x.items.begin() == x.items.end());
    EXPECT_EQ(x.parents.value(5), 1); // the other index keeps its part
}

// A find's name is its holder's own: no copy is kept, yet it reads the same;
// any other name is kept, and insert replaces as a hash does.
TEST(EntryIdTable, NamesAreTheHoldersOwnOrKeptApart)
{
    Indexes x;
    TREEITEM *photo = x.Holder(1, QStringLiteral("IMG_0001.JPG"));
    x.items.insert(1, photo);
    x.names.insert(1, photo->Record->Name);
    x.names.insert(2, QStringLiteral("no holder.jpg"));
    x.names.insert(3, QStringLiteral("first"));
    x.names.insert(3, QStringLiteral("second"));
    EXPECT_EQ(x.names.value(1), QStringLiteral("IMG_0001.JPG"));
    EXPECT_EQ(x.names.value(2), QStringLiteral("no holder.jpg"));
    EXPECT_EQ(x.names.value(3), QStringLiteral("second"));
    EXPECT_EQ(x.names.value(4, QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_EQ(x.names.size(), 3);

    // An equal text that is not the holder's own is a name of its own.
    x.names.insert(1, QString(QStringLiteral("IMG_0001.JPG")).toLower());
    EXPECT_EQ(x.names.value(1), QStringLiteral("img_0001.jpg"));
    x.names.insert(1, photo->Record->Name);
    EXPECT_EQ(x.names.value(1), QStringLiteral("IMG_0001.JPG"));
    EXPECT_EQ(x.names.size(), 3);

    EXPECT_EQ(x.names.remove(2), 1);
    EXPECT_FALSE(x.names.contains(2));
    x.items.clear(); // the holder's own name goes with it
    EXPECT_FALSE(x.names.contains(1));
    EXPECT_EQ(x.names.value(3), QStringLiteral("second"));
    x.names.clear();
    EXPECT_TRUE(x.names.isEmpty());
    EXPECT_EQ(x.table.SlotCount(), 0);
}

// Many ids make the index grow many times; every id is still found, with its
// parts, and emptying every index frees the table for the next scan.
TEST(EntryIdTable, GrowthKeepsEveryIdAndClearingAllFreesIt)
{
    Indexes x;
    TREEITEM *holder = x.Holder(1, QStringLiteral("x"));
    const qint64 n = 20000;
    for (qint64 id = 0; id < n; ++id) {
        const qint64 key = id * 7919 - 50000; // spread, some negative
        x.parents.insert(key, id);
        x.items.insert(key, holder);
        x.parents.insert(key, -id);
    }
    EXPECT_EQ(x.table.SlotCount(), n);
    EXPECT_EQ(x.items.size(), n);
    EXPECT_EQ(x.parents.size(), 2 * n);
    for (qint64 id = 0; id < n; id += 97) {
        const qint64 key = id * 7919 - 50000;
        EXPECT_EQ(x.parents.values(key), (QList<qint64>{-id, id}));
        EXPECT_EQ(x.items.value(key), holder);
    }
    EXPECT_FALSE(x.items.contains(n * 7919));
    x.items.clear();
    EXPECT_EQ(x.table.SlotCount(), n); // the parents still use the slots
    x.parents.clear();
    EXPECT_EQ(x.table.SlotCount(), 0);
    x.items.insert(3, holder); // and it fills again
    EXPECT_EQ(x.items.value(3), holder);
}
