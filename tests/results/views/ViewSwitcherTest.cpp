/*
 * Checks how a results pane moves between its details, thumbnail, column and cover-flow views, and
 * what becomes of a click that arrives while other work runs. The Switching fixture owns a pane
 * filled with the FAT-like result; the tests call the handlers of pane.Views and its switcher,
 * then read back button states, visibility and row counts. Three atomic flags in the pane stand
 * for running work, and a test that raises one lowers it again before it expects a click to
 * succeed. The expected counts follow from the fixture's tree: four entries under the root, five
 * under DCIM, two under MUSIC.
 */
#include "ViewsFixture.h"

#include "results/views/ImageItem.h"
#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyListWidget.h"
#include "results/views/MyRightTreeWidget.h"
#include "results/views/ResultsViews.h"
#include "results/views/PictureFlow.h"

#include <QAbstractButton>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

using namespace FatIds;

class Switching : public ::testing::Test
{
protected:
    // The pane is shown last because isVisible() is true for a child widget only when its
    // ancestors are shown too; without that the visibility checks would fail even for the active
    // view. The result is built first so that there is a tree to save.
    void SetUp() override
    {
        pane.BuildFatResult();
        pane.Views->Modes().SaveNormalTree();
        pane.Show();
    }
    bool Checked(QAbstractButton *b) const { return b->isChecked(); }

    struct Shown : TestPane
    {
        void Show() { show(); }
    } pane;
};

TEST_F(Switching, RefusedWhileAWorkerAFillOrAPreviewRuns)
{
    pane.Views->ShowRightTreeWidgetItem(pane.Left(Dcim));
    QTreeWidgetItem *firstRow = pane.Pane.DetailsTree->topLevelItem(0);
    // Raises one flag at a time and tries three buttons under it, nine refusals in total, so a
    // guard that forgets one of the flags is caught.
    for (std::atomic<bool> *flag : {&pane.WorkerBusy, &pane.ResultsViewFilling, &pane.PreviewRunning}) {
        *flag = true;
        for (QAbstractButton *b : {pane.Pane.ThumbViewButton, pane.Pane.ColumnViewButton,
                                   pane.Pane.CoverFlowViewButton}) {
            b->setChecked(true); // what the click did
            // click() toggles a checkable button, so this one goes from checked to unchecked. It
            // is then checked again, so that the EXPECT_FALSE below can pass only if the direct
            // SwitchTo call unchecks it.
            b->click();
            b->setChecked(true);
            pane.Views->Switcher().SwitchTo(b == pane.Pane.ThumbViewButton ? ViewSwitcher::View::Thumbnails
                                            : b == pane.Pane.ColumnViewButton ? ViewSwitcher::View::Column
                                                                              : ViewSwitcher::View::CoverFlow);
            EXPECT_FALSE(Checked(b));
            EXPECT_TRUE(Checked(pane.Pane.DetailsViewButton));
        }
        EXPECT_TRUE(pane.State().DetailsViewActive);
        EXPECT_EQ(pane.Pane.ListView->count(), 0);
        // A refill would put new items in the tree, so the same pointer in row 0 shows that the
        // refused switch left the rows alone.
        EXPECT_EQ(pane.Pane.DetailsTree->topLevelItem(0), firstRow);
        *flag = false;
    }
}

TEST_F(Switching, SameViewAgainRebuildsNothing)
{
    pane.Views->ShowRightTreeWidgetItem(pane.Left(Dcim));
    QTreeWidgetItem *firstRow = pane.Pane.DetailsTree->topLevelItem(0);
    pane.Pane.DetailsViewButton->setChecked(false); // the click unchecked it
    // Details is already the active view, so the handler has to put the check mark back and stop
    // short of a refill.
    pane.Views->OnDetailsViewClicked();
    EXPECT_TRUE(Checked(pane.Pane.DetailsViewButton));
    EXPECT_EQ(pane.Pane.DetailsTree->topLevelItem(0), firstRow);
}

TEST_F(Switching, ThumbnailsColumnAndCoverFlow)
{
    // No left item selected: the first one is shown, but not selected.
    pane.Views->OnThumbViewClicked();
    EXPECT_TRUE(pane.State().ThumbViewActive);
    EXPECT_FALSE(pane.State().DetailsViewActive);
    EXPECT_TRUE(Checked(pane.Pane.ThumbViewButton));
    EXPECT_FALSE(Checked(pane.Pane.DetailsViewButton));
    EXPECT_TRUE(pane.Pane.ListView->isVisible());
    EXPECT_FALSE(pane.Pane.DetailsTree->isVisible());
    EXPECT_FALSE(pane.Pane.PreviewPane->isVisible());
    EXPECT_EQ(pane.Pane.ListView->viewMode(), QListView::IconMode);
    EXPECT_EQ(pane.Pane.ListView->count(), 4); // the root's three folders and README
    EXPECT_FALSE(pane.Left(Root)->isSelected());

    pane.Views->OnColumnViewClicked();
    EXPECT_EQ(pane.Pane.ListView->viewMode(), QListView::ListMode);
    EXPECT_TRUE(pane.Pane.PreviewPane->isVisible());
    EXPECT_EQ(pane.Pane.ListView->count(), 4);

    // The cover flow selects the first item.
    pane.Views->OnCoverFlowViewClicked();
    EXPECT_TRUE(pane.State().CoverFlowViewActive);
    EXPECT_TRUE(pane.Strip->isVisible());
    EXPECT_TRUE(pane.Pane.DetailsTree->isVisible());
    // The cover flow lists its rows in the details tree below the strip, so the list view is
    // emptied while the strip gets a slide for each of the root's four entries.
    EXPECT_EQ(pane.Pane.ListView->count(), 0);
    EXPECT_TRUE(pane.Left(Root)->isSelected());
    EXPECT_EQ(pane.Strip->slideCount(), 4);
    EXPECT_EQ(pane.Views->Switcher().CurrentLeftItem, pane.Left(Root));

    pane.Views->OnDetailsViewClicked();
    EXPECT_EQ(pane.Strip->slideCount(), 0);
    EXPECT_TRUE(pane.Pane.PreviewPane->isVisible());
    EXPECT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 4);
}

TEST_F(Switching, EmptyLeftTreeChangesOnlyButtonsAndWidgets)
{
    // clear() deletes the left items, so there is no first item to fall back on and the handler
    // must cope without a folder to show.
    pane.Pane.LeftTree->clear();
    pane.Views->OnThumbViewClicked();
    EXPECT_TRUE(Checked(pane.Pane.ThumbViewButton));
    EXPECT_EQ(pane.Pane.ListView->count(), 0);
}

TEST_F(Switching, LeftClickShowsTheFolderInTheActiveView)
{
    pane.Views->OnRightTreeWidgetItemShow(pane.Left(Music), 0);
    EXPECT_TRUE(pane.Left(Music)->isSelected());
    EXPECT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 2);
    EXPECT_EQ(pane.State().ShownFolderId, quint64(Music));

    // While a fill runs the click is undone and the shown folder stays selected.
    pane.ResultsViewFilling = true;
    QTreeWidgetItem *dcim = pane.Left(Dcim);
    // Reproduces the state a mouse click leaves before the handler is called: the item is selected
    // and its box is checked. The handler has to take back both, or the marked total would include
    // files of a refused click.
    dcim->setSelected(true);
    dcim->setCheckState(0, Qt::Checked);
    pane.Views->OnRightTreeWidgetItemShow(dcim, 0);
    EXPECT_FALSE(dcim->isSelected());
    EXPECT_EQ(dcim->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(pane.Left(Music)->isSelected());
    EXPECT_EQ(pane.Views->Totals().NormalMarkedFiles, 0u);
    pane.ResultsViewFilling = false;

    // While a worker runs the box is cleared; while a preview starts it returns.
    pane.WorkerBusy = true;
    dcim->setCheckState(0, Qt::Checked);
    pane.Views->OnRightTreeWidgetItemShow(dcim, 0);
    EXPECT_EQ(dcim->checkState(0), Qt::Unchecked);
    pane.WorkerBusy = false;
    pane.PreviewRunning = true;
    dcim->setCheckState(0, Qt::Checked);
    pane.Views->OnRightTreeWidgetItemShow(dcim, 0);
    EXPECT_EQ(dcim->checkState(0), Qt::Unchecked);
    pane.PreviewRunning = false;

    // A click that checks the box applies it before the rebuild.
    dcim->setCheckState(0, Qt::Checked);
    pane.Views->OnRightTreeWidgetItemShow(dcim, 0);
    // DCIM holds four files, the deleted PNG among them, and 100CANON holds three, so 4 + 3 = 7;
    // the folder 100CANON itself is not counted.
    EXPECT_EQ(pane.Views->Totals().NormalMarkedFiles, 7u);
    for (int i = 0; i < pane.Pane.DetailsTree->topLevelItemCount(); ++i)
        EXPECT_EQ(pane.Pane.DetailsTree->topLevelItem(i)->checkState(0), Qt::Checked);
    EXPECT_FALSE(pane.Pane.MarkedStatusLabel->text().isEmpty());
}

TEST_F(Switching, OpeningFoldersFromTheRightPane)
{
    pane.Views->ShowRightTreeWidgetItem(pane.Left(Root));
    pane.Views->OpenFolderContents(pane.Row(Readme), 0); // a file: nothing
    EXPECT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 4);
    pane.Views->OpenFolderContents(pane.Row(Empty), 0); // a deleted folder opens
    EXPECT_TRUE(pane.Left(Empty)->isSelected());
    EXPECT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 0);
    // Refused while a fill runs, so one fill never starts inside another.
    pane.Views->ShowRightTreeWidgetItem(pane.Left(Root));
    pane.ResultsViewFilling = true;
    pane.Views->OpenFolderContents(pane.Row(Dcim), 0);
    EXPECT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 4);
    pane.ResultsViewFilling = false;

    // Leaves the root as the one selected left item, so that the thumbnail list is filled from it
    // and contains DCIM for the search below.
    pane.Pane.LeftTree->clearSelection();
    pane.Left(Root)->setSelected(true);
    pane.Views->OnThumbViewClicked();
    ImageItem *dcim = nullptr;
    for (int i = 0; i < pane.Pane.ListView->count(); ++i) {
        ImageItem *item = ImageItem::From(pane.Pane.ListView->item(i));
        if (item->GetId() == Dcim)
            dcim = item;
    }
    ASSERT_NE(dcim, nullptr);
    pane.Views->OpenFolderContentsInColumnView(dcim);
    EXPECT_EQ(pane.Pane.ListView->count(), 5);
    EXPECT_TRUE(pane.Left(Dcim)->isSelected());
    pane.Views->OpenFolderContentsInColumnView(pane.Pane.ListView->item(0));
    EXPECT_EQ(pane.Pane.ListView->count(), 5); // files do not open
}

TEST_F(Switching, RevealingAFolderAndARow)
{
    // The root starts collapsed so that the test proves the whole chain above 100CANON gets
    // opened, both DCIM and the root.
    pane.Left(Root)->setExpanded(false);
    pane.Views->Switcher().SelectFolderAndRow(Canon, Canon2);
    EXPECT_TRUE(pane.Left(Canon)->isSelected());
    EXPECT_TRUE(pane.Left(Dcim)->isExpanded());
    EXPECT_TRUE(pane.Left(Root)->isExpanded());
    ASSERT_EQ(pane.Pane.DetailsTree->selectedItems().size(), 1);
    EXPECT_EQ(pane.Pane.DetailsTree->selectedItems().first(), pane.Row(Canon2));
}

} // namespace
