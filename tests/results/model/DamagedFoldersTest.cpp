// Folders whose listing could not be read whole: the reader's mark reaches
// the folder's record (never a folder the sweeps made), and the window names
// them by their paths on the volume.

#include "results/model/DamagedFolders.h"

#include "results/model/ResultModel.h"
#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"

#include <gtest/gtest.h>

namespace {

// A FAT volume's model, filed the way the reader files its walk and its sweeps:
//   /DCIM (10) /DCIM/100CANON (11) /DCIM/100CANON/IMG_0001.JPG (12)
//   /MISC (20) /Raw Files (30, a sweeps' folder) /Raw Files/JPEG (31)
struct CardModel
{
    ResultStore store;
    ResultModel model{store};

    CardModel()
    {
        model.ResetForScan();
        model.CreateRootEntry(ResultModel::FsFat);
        Add(10, 1, EntryFlags::Folder, "DCIM");
        Add(11, 10, EntryFlags::Folder, "100CANON");
        Add(12, 11, EntryFlags::File, "IMG_0001.JPG");
        Add(20, 1, EntryFlags::Folder, "MISC");
        Add(30, 1, EntryFlags::Folder, "Raw Files", true);
        Add(31, 30, EntryFlags::Folder, "JPEG", true);
    }
    void Add(qint64 id, qint64 parent, quint8 flags, const char *name, bool bySignature = false)
    {
        tagNTDIR r;
        r.Id = id;
        r.ParentId = parent;
        r.Flags = flags;
        r.Size = flags == EntryFlags::File ? 4000 : 0;
        r.FoundBySignature = bySignature ? 1 : 0;
        QString text = QString::fromLatin1(name);
        model.AddEntryToTree(&r, text, ResultModel::FsFat,
                             bySignature ? ResultModel::KindSignature : ResultModel::KindDirectory);
    }
    bool Damaged(qint64 id)
    {
        QMutexLocker lock(&store.ModelMutex);
        const TREEITEM *item = store.ItemHash.value(id, nullptr);
        return item && item->Record->Damaged;
    }
};

} // namespace

TEST(DamagedFolders, TheMarkReachesFoldersOfTheVolumeAndTheirPathsAreNamed)
{
    CardModel card;
    int total = -1;
    EXPECT_TRUE(DamagedFolders::Paths(card.store, 5, &total).isEmpty());
    EXPECT_EQ(total, 0);

    // What the readers mark: a folder, a file, the root; a sweeps' folder
    // has no listing on the volume and keeps no mark.
    for (qint64 id : {11, 12, 1, 30, 31})
        card.store.MarkDamaged(id);
    EXPECT_TRUE(card.Damaged(11));
    EXPECT_TRUE(card.Damaged(12));
    EXPECT_TRUE(card.Damaged(1));
    EXPECT_FALSE(card.Damaged(30));
    EXPECT_FALSE(card.Damaged(31));
    EXPECT_FALSE(card.Damaged(10));

    // Folders only, by their paths, sorted; the root is "/".
    EXPECT_EQ(DamagedFolders::Paths(card.store, 5, &total), QStringList({"/", "/DCIM/100CANON"}));
    EXPECT_EQ(total, 2);
    card.store.MarkDamaged(20);
    EXPECT_EQ(DamagedFolders::Paths(card.store, 2, &total), QStringList({"/", "/DCIM/100CANON"}));
    EXPECT_EQ(total, 3) << "the ones past the limit are counted";

    // As the user is told of them: the root by its name in the tree, first.
    EXPECT_EQ(DamagedFolders::ShownNames(card.store, 5, &total),
              QStringList({"Root", "/DCIM/100CANON", "/MISC"}));
    EXPECT_EQ(total, 3);
    EXPECT_EQ(DamagedFolders::ShownNames(card.store, 1, &total), QStringList({"Root"}));
    EXPECT_EQ(total, 3);
}

// Ids and parents come from the disk: a path ends at a folder whose parent
// is not in the model, and at a loop of folders.
TEST(DamagedFolders, APathEndsAtAMissingParentAndAtALoop)
{
    CardModel card;
    card.Add(40, 999, EntryFlags::Folder, "ORPHAN");
    card.Add(50, 51, EntryFlags::Folder, "A");
    card.Add(51, 50, EntryFlags::Folder, "B");
    for (qint64 id : {40, 50})
        card.store.MarkDamaged(id);
    int total = 0;
    EXPECT_EQ(DamagedFolders::Paths(card.store, 10, &total), QStringList({"/B/A", "/ORPHAN"}));
    EXPECT_EQ(total, 2);
}
