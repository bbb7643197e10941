#include "ViewsFixture.h"

#include "formats/tagNTDIR.h"
#include "results/model/TREEITEM.h"
#include "results/views/EntryLookup.h"

#include <gtest/gtest.h>

namespace {

QString NameOf(const TREEITEM *holder)
{
    return holder ? holder->Record->Name : QStringLiteral("(none)");
}

} // namespace

// The first child with a key under a parent, newest first, in a folder of a
// few children (searched) and in a large one (indexed); an entry that does
// not qualify gives way to an older one; a grown model is seen.
TEST(EntryLookup, FirstChildWithTheKeyInSmallAndLargeFolders)
{
    TestPane pane;
    pane.UseVolume(FsClassCode::Fat);
    pane.Model.AddRoot(1, 0, QStringLiteral("V"));
    pane.Model.AddFolder(2, 1, QStringLiteral("SMALL"));
    pane.Model.AddFolder(3, 1, QStringLiteral("LARGE"));
    for (int i = 0; i < 3; ++i)
        pane.Model.AddFile(100 + i, 2, QStringLiteral("s%1.jpg").arg(i), 10);
    for (int i = 0; i < 100; ++i)
        pane.Model.AddFile(200 + i, 3, QStringLiteral("l%1.jpg").arg(i), 10);
    // Filed again under the same folders, newer: these come first.
    pane.Model.AddFile(101, 2, QStringLiteral("s1-again.jpg"), 10);
    pane.Model.AddFile(250, 3, QStringLiteral("l50-again.jpg"), 10);

    EntryLookup lookup(pane.Store);
    struct Case
    {
        qint64 Parent, Key;
        bool InFilter;
        const char *Name;
    };
    const Case cases[] = {
        {2, 100, false, "s0.jpg"},        {2, 101, false, "s1-again.jpg"}, {3, 299, false, "l99.jpg"},
        {3, 250, false, "l50-again.jpg"}, {3, 7, false, "(none)"},         {2, 250, false, "(none)"},
        {1, 3, false, "LARGE"},           {9, 1, false, "(none)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NameOf(lookup.FindChild(c.Parent, c.Key, false)), c.Name) << c.Parent << "/" << c.Key;

    // Only entries in the filter: the older entry of the same id.
    for (qint64 folder : {2, 3})
        for (TREEITEM *holder : pane.Store.ChildrenHash.values(folder))
            holder->Record->InFilter = holder->Record->Name.contains(QLatin1String("again")) ? 0 : 1;
    EXPECT_EQ(NameOf(lookup.FindChild(2, 101, false, true)), "s1.jpg");
    EXPECT_EQ(NameOf(lookup.FindChild(3, 250, false, true)), "l50.jpg");

    pane.Model.AddFile(300, 3, QStringLiteral("new.jpg"), 10);
    pane.Model.AddFile(103, 2, QStringLiteral("new-small.jpg"), 10);
    EXPECT_EQ(NameOf(lookup.FindChild(3, 300, false)), "new.jpg");
    EXPECT_EQ(NameOf(lookup.FindChild(2, 103, false)), "new-small.jpg");
}
