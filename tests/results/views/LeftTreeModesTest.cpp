/*
 * Checks the three modes of the left tree: 1 for folders, 2 for the file list by group and type, 3
 * for the filtered folders. One tree widget shows whichever mode is on, while hidden trees keep
 * the others, so the tests call SaveNormalTree before they leave the folder tree. The file list is
 * built at once on its first visit. The filter is queued and runs from the event loop, so its
 * tests process events before they look at the result. Entry records, totals and button states are
 * checked along with the tree.
 */
#include "ViewsFixture.h"

#include "results/model/TREEITEM.h"
#include "results/views/EntryLookup.h"
#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyRightTreeWidget.h"
#include "results/views/ResultsViewHooks.h"
#include "results/views/ResultsViews.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

namespace {

// Flattens a tree into its labels from top to bottom, indented two spaces per level, so that one
// comparison checks names, order and nesting together.
QStringList Labels(QTreeWidget *tree)
{
    QStringList labels;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        int depth = 0;
        // Counts the parents above an item: a root has none and gets no indent, while 100CANON has
        // two and gets four spaces.
        for (QTreeWidgetItem *up = (*it)->parent(); up; up = up->parent())
            ++depth;
        labels << QString(depth * 2, QLatin1Char(' ')) + (*it)->text(0);
    }
    return labels;
}

// Files of the scan do not appear here; the left tree holds folders, and an empty folder is listed
// like the rest.
TEST(LeftTreeModes, FolderTreeOfAFatScan)
{
    TestPane pane;
    pane.BuildFatResult();
    EXPECT_EQ(Labels(pane.Pane.LeftTree),
              QStringList({"CARD", "  DCIM", "    100CANON", "  MUSIC", "  EMPTY"}));
}

TEST(LeftTreeModes, FileListIsBuiltOnceWithGroupsAndTypes)
{
    TestPane pane;
    pane.BuildFatResult();
    pane.Views->Modes().SaveNormalTree();
    // The number of entries before the first visit. Building the file list adds to the model, and
    // a second visit must not add again.
    const qsizetype entriesBefore = pane.Store.ItemHash.size();

    pane.Views->OnFileList();
    EXPECT_EQ(pane.State().LeftTreeMode, 2);
    EXPECT_TRUE(pane.Pane.FileListButton->isChecked());
    EXPECT_FALSE(pane.Pane.NormalListButton->isChecked());
    EXPECT_EQ(Labels(pane.Pane.LeftTree),
              QStringList({"CARD", "  Photos", "    PNG", "    JPEG", "  Audio", "    MP3", "  Video", "    MOV"}));
    QTreeWidgetItem *root = pane.Pane.LeftTree->topLevelItem(0);
    // Column 1 holds the item's id and column 2 its parent's. Column 6 is the mode the item
    // belongs to, and column 7 its level in the file list: 0 for the root, 1 for a group, 2 for a
    // type.
    EXPECT_EQ(root->text(1), "1");
    EXPECT_EQ(root->text(2), "0");
    EXPECT_EQ(root->text(6), "2");
    EXPECT_EQ(root->text(7), "0");
    EXPECT_EQ(root->child(0)->text(7), "1");
    EXPECT_EQ(root->child(0)->child(0)->text(7), "2");
    // One entry per group and per type joined the model, filed by list ids.
    EXPECT_EQ(pane.Store.ItemHash.size(), entriesBefore + 3 + 4);
    TREEITEM *photos = pane.Store.ItemHash.value(EntryIds::PhotoListGroup);
    ASSERT_NE(photos, nullptr);
    EXPECT_EQ(photos->Record->ListKind, 1);
    // In a group's entry TypeId holds the id of the root it hangs under.
    EXPECT_EQ(photos->Record->TypeId, FatIds::Root);
    EXPECT_EQ(photos->Record->CheckState2, 3);
    EXPECT_EQ(pane.Store.ParentHash.value(2147481012), EntryIds::PhotoListGroup);
    // The scan's root entry serves as the file list's root.
    EXPECT_EQ(pane.Store.ItemHash.value(FatIds::Root)->Record->ListId, FatIds::Root);
    // The details view shows the groups of the root.
    EXPECT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 3);
    // The eight folders are the root, three groups and four types.
    EXPECT_EQ(pane.State().TotalsTextFileList, QStringLiteral("Total 5.70 MB in 10 File(s) in 8 Folder(s)"));
    EXPECT_TRUE(pane.Pane.FoundTotalsLabel->text().contains(pane.State().TotalsTextFileList));

    // Back to the folder tree and again to the file list: restored, not rebuilt.
    pane.Views->OnNormalList();
    EXPECT_EQ(pane.State().LeftTreeMode, 1);
    EXPECT_EQ(Labels(pane.Pane.LeftTree),
              QStringList({"CARD", "  DCIM", "    100CANON", "  MUSIC", "  EMPTY"}));
    for (QTreeWidgetItemIterator it(pane.Pane.LeftTree); *it; ++it)
        EXPECT_EQ((*it)->text(6), "1");
    pane.Views->OnFileList();
    // Still seven more entries than at the start: the three groups and four types of the first
    // visit.
    EXPECT_EQ(pane.Store.ItemHash.size(), entriesBefore + 7);
    EXPECT_EQ(pane.Pane.LeftTree->topLevelItem(0)->childCount(), 3);
}

// Checks made in the folder tree must neither show up in the file list nor be lost by going there,
// and the same holds for the text on what is marked.
TEST(LeftTreeModes, EachModeKeepsItsChecksAndMarkedText)
{
    TestPane pane;
    pane.BuildFatResult();
    pane.Views->Modes().SaveNormalTree();
    QTreeWidgetItem *music = pane.Left(FatIds::Music);
    music->setCheckState(0, Qt::Checked);
    // The test calls the handler itself after setting the box; this is what counts the folder as
    // marked and fills the label compared later.
    pane.Views->OnRightTreeWidgetItemShow(music, 0);
    const QString marked = pane.Pane.MarkedStatusLabel->text();
    EXPECT_FALSE(marked.isEmpty());

    pane.Views->OnFileList();
    for (QTreeWidgetItemIterator it(pane.Pane.LeftTree); *it; ++it)
        EXPECT_EQ((*it)->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(pane.Pane.MarkedStatusLabel->text().isEmpty());
    pane.Views->OnNormalList();
    EXPECT_EQ(pane.Left(FatIds::Music)->checkState(0), Qt::Checked);
    // One of the root's three folders is checked, so the root is in between.
    EXPECT_EQ(pane.Left(FatIds::Root)->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(pane.Pane.MarkedStatusLabel->text(), marked);
}

TEST(LeftTreeModes, RootIdsBySource)
{
    // The root's id and parent depend on the file system: 1 for FAT, 5 for NTFS and 2 for HFS+ or
    // none, each with parent 0, but 0 with parent -1 for exFAT. The file list has to use the same
    // pair, or its root would not match the scan's entry.
    struct Case
    {
        FsClassCode Fs;
        qint64 Root, Parent;
    } cases[] = {{FsClassCode::Fat, 1, 0}, {FsClassCode::ExFat, 0, -1}, {FsClassCode::Ntfs, 5, 0},
                 {FsClassCode::HfsPlusOrNone, 2, 0}};
    for (const Case &c : cases) {
        TestPane pane;
        pane.UseVolume(c.Fs, QStringLiteral("VOL"));
        pane.Model.AddRoot(c.Root, c.Parent, QStringLiteral("VOL"));
        pane.Views->OnFileList();
        // A scan that classified no file: the root alone.
        ASSERT_EQ(pane.Pane.LeftTree->topLevelItemCount(), 1);
        QTreeWidgetItem *root = pane.Pane.LeftTree->topLevelItem(0);
        EXPECT_EQ(root->text(1).toLongLong(), c.Root);
        EXPECT_EQ(root->text(2).toLongLong(), c.Parent);
        EXPECT_EQ(root->childCount(), 0);
        EXPECT_EQ(root->text(0), "VOL");
    }
}

TEST(LeftTreeModes, ImageSourcesNameTheRootAfterTheFile)
{
    // For each kind of image the root gets the last part of the path, so /home/u/images/card.dmg
    // becomes card.dmg. The name x in the model's root entry is not used.
    for (MediaKindCode kind : {MediaKindCode::ImageFixedDisk, MediaKindCode::ImageOpticalDisc,
                               MediaKindCode::ImageVolume, MediaKindCode::ImageRemovableDisk,
                               MediaKindCode::ImageIpodDisk, MediaKindCode::ImageIpodVolume}) {
        TestPane pane;
        pane.UseVolume(FsClassCode::Fat, QStringLiteral("/home/u/images/card.dmg"));
        pane.Volume.MediaKind = kind;
        pane.Volume.DevicePath = QStringLiteral("/home/u/images/card.dmg");
        pane.Model.AddRoot(1, 0, QStringLiteral("x"));
        pane.Views->OnFileList();
        EXPECT_EQ(pane.Pane.LeftTree->topLevelItem(0)->text(0), "card.dmg") << int(kind);
    }
}

TEST(LeftTreeModes, SwitchesRefusedWhileBusy)
{
    TestPane pane;
    pane.BuildFatResult();
    // Either flag alone must be enough to refuse a switch, so they are set one after the other.
    for (std::atomic<bool> *flag : {&pane.ResultsViewFilling, &pane.PreviewRunning}) {
        *flag = true;
        pane.Pane.FileListButton->setChecked(true); // the click toggled it
        pane.Views->OnFileList();
        EXPECT_EQ(pane.State().LeftTreeMode, 1);
        // A click toggles a button before the handler runs, so a refusal has to put the buttons
        // back to the mode still in use.
        EXPECT_TRUE(pane.Pane.NormalListButton->isChecked());
        EXPECT_FALSE(pane.Pane.FileListButton->isChecked());
        pane.Views->OnFilteredList();
        // The filter starts from the event loop. Processing events here proves that the refused
        // click left no run waiting.
        QCoreApplication::processEvents();
        EXPECT_EQ(pane.State().LeftTreeMode, 1);
        EXPECT_EQ(pane.Pane.LeftTree->topLevelItem(0)->childCount(), 3);
        *flag = false;
    }
}

TEST(LeftTreeModes, ParentIds)
{
    TestPane pane;
    pane.BuildFatResult();
    EXPECT_EQ(pane.Views->GetParentId(FatIds::Img1), FatIds::Dcim);  // the folder, filed after the type
    // An unknown id gives 0, whereas a mode outside 1 to 3 gives -1 even for an id that exists.
    // The values 0 and 4 test both sides of that range.
    EXPECT_EQ(pane.Views->GetParentId(999999), 0);
    pane.State().LeftTreeMode = 0;
    EXPECT_EQ(pane.Views->GetParentId(FatIds::Img1), -1);
    pane.State().LeftTreeMode = 4;
    EXPECT_EQ(pane.Views->GetParentId(FatIds::Img1), -1);
    pane.State().LeftTreeMode = 1;
    // The mark is written to the entry's record, found by its id.
    pane.Views->SetFilterMark(FatIds::Img2, 1);
    EXPECT_EQ(pane.Store.ItemHash.value(FatIds::Img2)->Record->InFilter, 1);
}

// ------------------------------------------------------------ the filter --

QStringList FilteredRun(TestPane &pane)
{
    // The folder tree has to be saved first, because the filtered tree takes its place in the same
    // widget and a return to mode 1 needs the copy.
    pane.Views->Modes().SaveNormalTree();
    pane.Views->OnFilteredList();
    QCoreApplication::processEvents(); // the run starts from the event loop
    return Labels(pane.Pane.LeftTree);
}

// Two files match, a deleted PNG and a MOV. Their folders are kept together with each ancestor up
// to the root, while MUSIC and EMPTY drop out because nothing below them matches.
TEST(FilterPipeline, KeepsFoldersOfDeletedAndSignatureFilesWithTheirAncestors)
{
    TestPane pane;
    pane.BuildFatResult();
    EXPECT_EQ(FilteredRun(pane), QStringList({"CARD", "  DCIM", "    100CANON"}));
    EXPECT_EQ(pane.State().LeftTreeMode, 3);
    EXPECT_TRUE(pane.Pane.FilteredListButton->isChecked());
    EXPECT_EQ(pane.Views->Totals().FilteredFiles, 2u);
    EXPECT_EQ(pane.Views->Totals().FilteredBytes, 4000u + (5u << 20));
    // The matching files and every kept folder are marked; nothing else.
    for (qint64 id : {FatIds::DeletedPng, FatIds::CanonMov, FatIds::Root, FatIds::Dcim, FatIds::Canon})
        EXPECT_EQ(pane.Store.ItemHash.value(id)->Record->InFilter, 1) << id;
    // Img1 shows that a file is not marked merely because its folder is kept.
    for (qint64 id : {FatIds::Img1, FatIds::Music, FatIds::Song1, FatIds::Empty, FatIds::Readme})
        EXPECT_EQ(pane.Store.ItemHash.value(id)->Record->InFilter, 0) << id;
    for (qint64 id : {FatIds::Root, FatIds::Dcim, FatIds::Canon})
        EXPECT_EQ(pane.Store.ItemHash.value(id)->Record->CheckState3, 3) << id;
    for (QTreeWidgetItemIterator it(pane.Pane.LeftTree); *it; ++it) {
        EXPECT_EQ((*it)->text(7), "1");
        EXPECT_EQ((*it)->text(6), "3");
        EXPECT_EQ((*it)->checkState(0), Qt::Unchecked);
    }
    // Parents stand before their children in this list, with the root first.
    EXPECT_EQ(pane.Views->Filter().FilteredIds, QList<qint64>({FatIds::Root, FatIds::Dcim, FatIds::Canon}));
    // The sum is 4000 + 5242880 = 5246880 bytes, which is 5.00 MB when rounded. The root counts as
    // one of the three folders.
    EXPECT_EQ(pane.State().TotalsTextFiltered, QStringLiteral("Total 5.00 MB in 2 File(s) in 3 Folder(s)"));
    // The details view shows the root's filtered children: only DCIM.
    ASSERT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 1);
    EXPECT_EQ(pane.Pane.DetailsTree->topLevelItem(0)->text(0), "DCIM");

    // Leaving and coming back shows the kept tree without a new run.
    pane.Views->OnNormalList();
    // README would match a new run once it is deleted. The tree and the count of 2 stay as they
    // were, which proves that the kept result is shown.
    pane.Store.ItemHash.value(FatIds::Readme)->Record->Deleted = 1;
    pane.Views->OnFilteredList();
    QCoreApplication::processEvents();
    EXPECT_EQ(Labels(pane.Pane.LeftTree), QStringList({"CARD", "  DCIM", "    100CANON"}));
    EXPECT_EQ(pane.Views->Totals().FilteredFiles, 2u);
}

TEST(FilterPipeline, RunsFromTheEventLoopAfterTheBusyMaskAndEnablesTheButtonsAtItsEnd)
{
    TestPane pane;
    pane.BuildFatResult();
    pane.Views->Modes().SaveNormalTree();
    QStringList steps;
    // Counts how many of the three buttons are enabled, so a single number in each step tells
    // whether they are off (0) or on (3).
    const auto buttons = [&] {
        int on = 0;
        for (QAbstractButton *b :
             {pane.Pane.BackButton, pane.Pane.PreferencesButton, pane.Pane.RecoverToolButton})
            on += b->isEnabled() ? 1 : 0;
        return on;
    };
    ResultsViewHooks &hooks = pane.Views->Hooks();
    // Writes down the mode and the button count at the moment of the call, so the list of steps
    // shows the order of events and not just the end state.
    hooks.ShowBusyMask = [&](bool visible) {
        steps << (visible ? QStringLiteral("mask on (mode %1, buttons %2)")
                                .arg(pane.State().LeftTreeMode.load())
                                .arg(buttons())
                          : QStringLiteral("mask off (mode %1)").arg(pane.State().LeftTreeMode.load()));
    };
    // Runs the same checks twice, first with the StartFilter hook already in place and then with
    // none, where the default start has to queue the run as well.
    for (bool ownHook : {true, false}) {
        SCOPED_TRACE(ownHook ? "the views' queued start" : "the default queued start");
        if (!ownHook)
            hooks.StartFilter = nullptr;
        // Back to the folder tree, then the kept ids and the hidden tree are emptied. Otherwise
        // the second round would restore the earlier result and no filter would run.
        pane.Views->OnNormalList();
        pane.Views->Modes().SaveNormalTree();
        pane.Views->Filter().FilteredIds.clear();
        pane.Pane.HiddenFilteredTree->clear();
        steps.clear();
        pane.Views->OnFilteredList();
        // Back from the click: the mask is up, the pipeline has not run and
        // the buttons stay off until it has.
        EXPECT_EQ(steps, QStringList({"mask on (mode 1, buttons 0)"}));
        // The mode changes inside the queued run, so it is still 1 straight after the click.
        EXPECT_EQ(pane.State().LeftTreeMode, 1);
        EXPECT_EQ(buttons(), 0);
        QCoreApplication::processEvents();
        // The second call to show the mask comes from the run, after the mode has become 3 and
        // with the buttons still off. They are enabled by the time the run has ended.
        EXPECT_EQ(steps, QStringList({"mask on (mode 1, buttons 0)", "mask on (mode 3, buttons 0)",
                                      "mask off (mode 3)"}));
        EXPECT_EQ(pane.State().LeftTreeMode, 3);
        EXPECT_EQ(buttons(), 3);
        EXPECT_EQ(Labels(pane.Pane.LeftTree), QStringList({"CARD", "  DCIM", "    100CANON"}));
    }
}

// A folder is reached once for each matching file in it, but must be listed once. The ten files
// still count one by one.
TEST(FilterPipeline, TenMatchesInOneFolderKeepItOnce)
{
    TestPane pane;
    pane.UseVolume(FsClassCode::Ntfs);
    pane.Model.AddRoot(5, 0, QStringLiteral("NTFS"));
    pane.Model.AddFolder(40, 5, QStringLiteral("Lost"));
    for (int i = 0; i < 10; ++i)
        pane.Model.AddFile(1000 + i, 40, QStringLiteral("f%1.jpg").arg(i), 100, true);
    EXPECT_EQ(FilteredRun(pane), QStringList({"NTFS", "  Lost"}));
    EXPECT_EQ(pane.Store.FilterIdList.size(), 10);
    EXPECT_EQ(pane.Views->Totals().FilteredFiles, 10u);
}

// An empty result is no error: the mode is entered, the totals say zero and the preview picture is
// shown.
TEST(FilterPipeline, NothingMatchingLeavesAnEmptyTreeAndRunsAgainLater)
{
    TestPane pane;
    pane.BuildSignatureResult();
    EXPECT_TRUE(FilteredRun(pane).isEmpty());
    EXPECT_EQ(pane.State().LeftTreeMode, 3);
    EXPECT_EQ(pane.Pane.HiddenFilteredTree->topLevelItemCount(), 0);
    EXPECT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 0);
    EXPECT_EQ(pane.State().TotalsTextFiltered, QStringLiteral("Total 0 KB in 0 File(s) in 0 Folder(s)"));
    EXPECT_FALSE(pane.Pane.PreviewPicture->pixmap().isNull());
    // Asks whether the picture would be seen if the pane were, so the test does not depend on the
    // pane being on screen.
    EXPECT_TRUE(pane.Pane.PreviewPicture->isVisibleTo(&pane));

    // Leaving the empty mode saves nothing; the next visit runs the filter again.
    pane.Views->OnNormalList();
    EXPECT_EQ(pane.Pane.LeftTree->topLevelItemCount(), 1);
    // Entry 2048 did not match in the first run. As a file with flags 0x20 that was found by
    // signature it does, and its branch alone is kept.
    pane.Store.ItemHash.value(2048)->Record->Flags = 0x20;
    pane.Store.ItemHash.value(2048)->Record->FoundBySignature = 1;
    EXPECT_EQ(FilteredRun(pane), QStringList({"Disk", "  Photos", "    JPEG (2)"}));
}

// Being deleted does not make a folder match, so GONE is left out. The file matches for two
// reasons and must still add one file and 512 bytes, not 1024.
TEST(FilterPipeline, FoldersDoNotMatchAndEachFileCountsOnce)
{
    TestPane pane;
    pane.UseVolume(FsClassCode::Fat);
    pane.Model.AddRoot(1, 0, QStringLiteral("CARD"));
    pane.Model.AddFolder(20, 1, QStringLiteral("GONE"), true);          // deleted folder: no match
    pane.Model.AddFolder(21, 1, QStringLiteral("KEEP"));
    pane.Model.AddFile(300, 21, QStringLiteral("both.jpg"), 512, true, true); // deleted and by signature
    EXPECT_EQ(FilteredRun(pane), QStringList({"CARD", "  KEEP"}));
    EXPECT_EQ(pane.Views->Totals().FilteredFiles, 1u);
    EXPECT_EQ(pane.Views->Totals().FilteredBytes, 512u);
}

} // namespace
