/*
 * Checks where the results pane opens once a scan has ended: which folder is selected on the left,
 * which row becomes current, and which buttons are offered. Each test fills a model through
 * TestPane, installs the hooks it wants to watch, and then calls ShowRootChild, so the hooks must
 * be in place before that call. For a file system the root is looked up and preview candidates go
 * out through ShowPreviewImage, whose callback later brings the id that loaded, or 0. For a
 * signature scan a type folder is selected instead, and PreviewFirstItem may be called.
 */
#include "ViewsFixture.h"

#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyRightTreeWidget.h"
#include "results/views/ResultsViews.h"

#include <QAbstractButton>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// Canon1 lies in a subfolder, not in the root, so the answer has to move the left selection to
// Canon before its row can be selected on the right.
TEST(FirstResults, VolumeRootThenTheFirstPictureThatPreviews)
{
    using namespace FatIds;
    TestPane pane;
    pane.BuildFatResult();
    pane.Store.FirstJpegIdList = {Img1, Canon1, Canon2};
    QList<qint64> handed;
    std::function<void(qint64)> shown;
    // The hook keeps the callback instead of calling it and returns true, as a worker would that
    // answers later. The test can then decide when the answer arrives and with which id.
    pane.Views->Hooks().ShowPreviewImage = [&](const QList<qint64> &candidates, std::function<void(qint64)> done) {
        handed = candidates;
        shown = std::move(done);
        return true;
    };
    // Checked beforehand so that the button checks further down prove a real switch from
    // thumbnails to the details view.
    pane.Pane.ThumbViewButton->setChecked(true);
    pane.Views->ShowRootChild();
    // Every candidate is handed over at once; the worker finds Canon1's picture.
    EXPECT_EQ(handed, QList<qint64>({Img1, Canon1, Canon2}));
    // Stops the test here if no callback was handed over, since calling an empty std::function
    // throws.
    ASSERT_TRUE(shown);
    shown(Canon1);
    EXPECT_TRUE(pane.Left(Canon)->isSelected());
    ASSERT_EQ(pane.Pane.DetailsTree->selectedItems().size(), 1);
    EXPECT_EQ(pane.Pane.DetailsTree->selectedItems().first(), pane.Row(Canon1));
    EXPECT_EQ(pane.State().SelectedRightId, Canon1);
    EXPECT_FALSE(pane.ResultsViewFilling);
    // Buttons: details checked, the list modes offered with the folder tree kept.
    EXPECT_TRUE(pane.Pane.DetailsViewButton->isChecked());
    EXPECT_FALSE(pane.Pane.ThumbViewButton->isChecked());
    EXPECT_TRUE(pane.Pane.RecoverButton->isEnabled());
    EXPECT_EQ(pane.State().LeftTreeMode, 1);
    EXPECT_TRUE(pane.Pane.NormalListButton->isChecked());
    EXPECT_TRUE(pane.Pane.FileListButton->isEnabled());
    // The folder tree, with its single root, has already been copied to the hidden tree, so a
    // later change of list mode can bring it back.
    EXPECT_EQ(pane.Pane.HiddenNormalTree->topLevelItemCount(), 1);
}

TEST(FirstResults, NoPreviewTakesTheFirstRootRow)
{
    TestPane pane;
    pane.BuildFatResult();
    pane.Store.FileSystemEntriesFirst = false;
    pane.Pane.FileListButton->setChecked(true); // left from a scan before
    pane.Views->ShowRootChild();
    // The root has three subfolders in the left tree; the fourth row is a file lying directly in
    // it.
    EXPECT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 4);
    // The pane asks for a click, and no row is highlighted as if previewed:
    // the first row is where the keys start.
    EXPECT_TRUE(pane.Pane.DetailsTree->selectedItems().isEmpty());
    // Qt keeps the current item and the selection apart, so a row can be current with nothing
    // selected. SelectedRightId still follows the current row, whose id is in column 2.
    EXPECT_EQ(pane.Pane.DetailsTree->currentItem(), pane.Pane.DetailsTree->topLevelItem(0));
    EXPECT_EQ(pane.State().SelectedRightId, pane.Pane.DetailsTree->topLevelItem(0)->text(2).toLongLong());
    EXPECT_FALSE(pane.Pane.PreviewPicture->pixmap().isNull()); // click-to-preview
    // Without entries from a directory walk the other list modes stay off,
    // and the folder tree is shown as the mode in use.
    EXPECT_FALSE(pane.Pane.FileListButton->isEnabled());
    EXPECT_TRUE(pane.Pane.NormalListButton->isChecked());
    EXPECT_FALSE(pane.Pane.FileListButton->isChecked());
    EXPECT_FALSE(pane.Pane.FilteredListButton->isChecked());
}

// The worker tried every candidate and none loaded: the first root row is
// the current row then, not highlighted, with the click-to-preview hint.
TEST(FirstResults, NoCandidateLoadsTakesTheFirstRootRowWhenTheAnswerComes)
{
    using namespace FatIds;
    TestPane pane;
    pane.BuildFatResult();
    pane.Store.FirstJpegIdList = {Img1, Canon1};
    std::function<void(qint64)> shown;
    pane.Views->Hooks().ShowPreviewImage = [&](const QList<qint64> &, std::function<void(qint64)> done) {
        shown = std::move(done);
        return true;
    };
    pane.Views->ShowRootChild();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(pane.Pane.DetailsTree->selectedItems().isEmpty()); // the worker is still trying
    // An id of 0 reports that no candidate loaded. Before this answer no row was selected; after
    // it the pane falls back to the first row.
    shown(0);
    EXPECT_TRUE(pane.Pane.DetailsTree->selectedItems().isEmpty());
    EXPECT_EQ(pane.Pane.DetailsTree->currentItem(), pane.Pane.DetailsTree->topLevelItem(0));
    EXPECT_FALSE(pane.Pane.PreviewPicture->pixmap().isNull()); // click-to-preview
}

// An exFAT root has id 0 and parent -1. A search for parent 0 alone would find DCIM and a.jpg,
// which are the root's children, and open the wrong level.
TEST(FirstResults, ExFatRootIsFoundByItsParentMinusOne)
{
    TestPane pane;
    pane.UseVolume(FsClassCode::ExFat);
    pane.Model.AddRoot(0, -1, QStringLiteral("EXFAT"));
    pane.Model.AddFolder(7, 0, QStringLiteral("DCIM"));
    pane.Model.AddFile(8, 0, QStringLiteral("a.jpg"), 100);
    pane.Views->ShowRootChild();
    EXPECT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 2);
    // The 0 here is the id of the root itself, not a sign that no folder is shown.
    EXPECT_EQ(pane.State().ShownFolderId, 0u);
}

// Both a JPEG and a PNG type folder exist, and JPEG is preferred. PreviewFirstItem must be called
// exactly once for the type that was picked.
TEST(FirstResults, SignatureScanPicksTheJpegTypeFirst)
{
    TestPane pane;
    pane.BuildSignatureResult();
    int previews = 0;
    pane.Views->Hooks().PreviewFirstItem = [&] { ++previews; };
    pane.Views->ShowRootChild();
    EXPECT_TRUE(pane.Left(SigIds::Jpeg)->isSelected());
    EXPECT_FALSE(pane.Left(SigIds::Png)->isSelected());
    EXPECT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 2);
    EXPECT_EQ(previews, 1);
    // The list modes are not offered after a signature scan.
    EXPECT_FALSE(pane.Pane.FileListButton->isEnabled());
}

// Covers the choices left when there is no JPEG type, in two separate panes: a photo type is
// selected and previewed, while an audio type is selected without a preview.
TEST(FirstResults, WithoutJpegAPhotoTypeThenAudioOrVideo)
{
    {
        TestPane pane;
        pane.UseVolume(FsClassCode::HfsPlusOrNone);
        pane.Model.AddSignatureRoot(QStringLiteral("Disk"));
        pane.Model.AddGroupFolder(EntryIds::PhotoGroupFolder, 1);
        // XCF comes first in the group, yet PNG is expected, so position alone does not decide.
        // The one hit in the model also lies under PNG.
        pane.Model.AddTypeFolder(6, EntryIds::PhotoGroupFolder, QStringLiteral("XCF (1)"), 1);
        pane.Model.AddTypeFolder(7, EntryIds::PhotoGroupFolder, QStringLiteral("PNG (3)"), 1);
        pane.Model.AddHit(100, 7, QStringLiteral("100.png"), 10);
        int previews = 0;
        pane.Views->Hooks().PreviewFirstItem = [&] { ++previews; };
        pane.Views->ShowRootChild();
        EXPECT_TRUE(pane.Left(7)->isSelected());
        EXPECT_EQ(previews, 1);
    }
    {
        TestPane pane;
        pane.UseVolume(FsClassCode::HfsPlusOrNone);
        pane.Model.AddSignatureRoot(QStringLiteral("Disk"));
        pane.Model.AddGroupFolder(EntryIds::AudioGroupFolder, 2);
        pane.Model.AddTypeFolder(6, EntryIds::AudioGroupFolder, QStringLiteral("MP3 (1)"), 2);
        pane.Model.AddHit(100, 6, QStringLiteral("100.mp3"), 10);
        int previews = 0;
        pane.Views->Hooks().PreviewFirstItem = [&] { ++previews; };
        pane.Views->ShowRootChild();
        EXPECT_TRUE(pane.Left(6)->isSelected());
        EXPECT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 1);
        // Its row is listed, but no preview is asked for with an audio type.
        EXPECT_EQ(previews, 0);
    }
}

// With no entry at all there is no root to look up, and the call must simply return with an empty
// pane.
TEST(FirstResults, EmptyModelShowsNothing)
{
    TestPane pane;
    pane.UseVolume(FsClassCode::Fat);
    pane.Views->ShowRootChild();
    EXPECT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 0);
}

// The single entry has parent 3, so neither the lookup for parent 0 nor the one for -1 finds a
// root.
TEST(FirstResults, MissingRootItemLeavesAnEmptyPane)
{
    TestPane pane;
    pane.UseVolume(FsClassCode::Ntfs);
    pane.Model.AddRoot(5, 3, QStringLiteral("odd")); // no item with parent 0 or -1
    pane.Views->ShowRootChild();
    EXPECT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 0);
    // The flag has to be cleared on this early way out too: while it is set, changes of list mode
    // and Space in the left tree are refused.
    EXPECT_FALSE(pane.ResultsViewFilling);
    EXPECT_TRUE(pane.Pane.DetailsViewButton->isEnabled());
}

} // namespace
