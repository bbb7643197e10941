#include "ViewsFixture.h"

#include "results/model/TREEITEM.h"
#include "results/views/CheckStateBook.h"
#include "results/views/ImageItem.h"
#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyListWidget.h"
#include "results/views/MyRightTreeWidget.h"
#include "results/views/ResultsViews.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

using namespace FatIds;

class CheckStates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pane.BuildFatResult();
        pane.Views->Modes().SaveNormalTree();
    }

    // A click on a left item's check box.
    void ClickLeft(qint64 id, Qt::CheckState state)
    {
        QTreeWidgetItem *item = pane.Left(id);
        item->setCheckState(0, state);
        pane.Views->OnRightTreeWidgetItemShow(item, 0);
    }
    // A click on a details row's check box.
    void ClickRow(qint64 id, Qt::CheckState state, int column = 0)
    {
        QTreeWidgetItem *row = pane.Row(id);
        ASSERT_NE(row, nullptr) << id;
        row->setCheckState(0, state);
        pane.Views->CheckedRightTreeWidgetItem(row, column);
    }
    const MarkedTotals &Totals() { return pane.Views->Totals(); }
    tagNTDIR &Entry(qint64 id) const { return pane.Entry(id); }

    TestPane pane;
};

TEST_F(CheckStates, FolderChecksItsSubtreeAndMarksItsAncestorsPartly)
{
    ClickLeft(Dcim, Qt::Checked);
    EXPECT_EQ(pane.Left(Canon)->checkState(0), Qt::Checked);
    EXPECT_EQ(pane.Left(Root)->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(pane.Left(Music)->checkState(0), Qt::Unchecked);
    for (qint64 id : {Dcim, Canon, Img1, Img2, Img3, DeletedPng, Canon1, Canon2, CanonMov})
        EXPECT_EQ(Entry(id).CheckState1, 1) << id;
    EXPECT_EQ(Entry(Root).CheckState1, 2);
    EXPECT_EQ(Entry(Song1).CheckState1, 3);
    EXPECT_EQ(Totals().NormalMarkedFiles, 7u);
    EXPECT_EQ(Totals().NormalMarkedBytes, 1000u + 2000 + 3000 + 4000 + 10000 + 20000 + (5u << 20));
    EXPECT_EQ(Totals().MarkedFolders, 3u); // root (partly), DCIM, 100CANON
    // Recorded codes and the published status.
    EXPECT_EQ(pane.Left(Root)->text(5), "2");
    EXPECT_EQ(pane.Left(Canon)->text(5), "1");
    EXPECT_EQ(pane.State().MarkedFileCount, 7u);
    EXPECT_EQ(pane.Pane.MarkedStatusLabel->text(), QStringLiteral("Marked 5.03 MB in 7 file(s) in 3 folder(s)"));
    EXPECT_TRUE(pane.Pane.RecoverButton->isEnabled());
}

TEST_F(CheckStates, UncheckingAPartlyCheckedFolderNeverUnderflows)
{
    // Only 100CANON is checked: DCIM is partly checked, its own files not counted.
    ClickLeft(Canon, Qt::Checked);
    EXPECT_EQ(pane.Left(Dcim)->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(Totals().NormalMarkedFiles, 3u);
    // Unchecking DCIM walks its four never-counted files too: they must not be taken off.
    ClickLeft(Dcim, Qt::Unchecked);
    EXPECT_EQ(Totals().NormalMarkedFiles, 0u);
    EXPECT_EQ(Totals().NormalMarkedBytes, 0u);
    EXPECT_EQ(pane.Left(Canon)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(pane.Left(Root)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Entry(Canon1).MarkedMode, 0);
    EXPECT_TRUE(pane.Pane.MarkedStatusLabel->text().isEmpty());
}

TEST_F(CheckStates, MarkingRuleCountsAFileOncePerMode)
{
    CheckStateBook &book = pane.Views->Checks();
    tagNTDIR &img = Entry(Img1);
    book.ApplyMarkingRule(img, 1);
    book.ApplyMarkingRule(img, 1);
    EXPECT_EQ(Totals().NormalMarkedFiles, 1u);
    EXPECT_EQ(Totals().NormalMarkedBytes, 1000u);
    // Unchecking a file never counted changes nothing.
    book.ApplyMarkingRule(Entry(Img2), 3);
    EXPECT_EQ(Totals().NormalMarkedFiles, 1u);
    // Checked in the folder tree: not counted in the file list, its state there untouched.
    pane.State().LeftTreeMode = 2;
    EXPECT_EQ(Totals().FileListMarkedFiles, 0u);
    EXPECT_EQ(img.CheckState2, 3);
    book.ApplyMarkingRule(img, 1);
    EXPECT_EQ(Totals().FileListMarkedFiles, 1u);
    book.ApplyMarkingRule(img, 3);
    EXPECT_EQ(Totals().FileListMarkedFiles, 0u);
    // Still counted once in the folder tree.
    pane.State().LeftTreeMode = 1;
    book.ApplyMarkingRule(img, 3);
    EXPECT_EQ(Totals().NormalMarkedFiles, 0u);
    EXPECT_EQ(img.MarkedMode, 0);
    // Folders carry a state but never totals.
    book.ApplyMarkingRule(Entry(Dcim), 1);
    EXPECT_EQ(Totals().NormalMarkedFiles, 0u);
    EXPECT_EQ(Entry(Dcim).CheckState1, 1);
}

TEST_F(CheckStates, TopItemChecksEverythingAtOnce)
{
    const ScanCounters &found = pane.Counters;
    ClickLeft(Root, Qt::Checked);
    EXPECT_EQ(Totals().NormalMarkedBytes, found.FoundBytes.load());
    EXPECT_EQ(Totals().NormalMarkedFiles, found.FoundFileCount.load());
    for (QTreeWidgetItem *item : {pane.Left(Dcim), pane.Left(Canon), pane.Left(Music), pane.Left(Empty)})
        EXPECT_EQ(item->checkState(0), Qt::Checked);
    EXPECT_EQ(Entry(Readme).CheckState1, 1);
    // Unchecking one file after checking all comes off the found totals.
    pane.Views->ShowRightTreeWidgetItem(pane.Left(Music));
    ClickRow(Song1, Qt::Unchecked);
    EXPECT_EQ(Totals().NormalMarkedFiles, found.FoundFileCount - 1);
    EXPECT_EQ(pane.Left(Music)->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(pane.Left(Root)->checkState(0), Qt::PartiallyChecked);
    ClickLeft(Root, Qt::Unchecked);
    EXPECT_EQ(Totals().NormalMarkedBytes, 0u);
    EXPECT_EQ(Totals().NormalMarkedFiles, 0u);
    EXPECT_EQ(Entry(Song2).CheckState1, 3);
}

TEST_F(CheckStates, FolderWithOneUncheckedFileIsPartly)
{
    // DCIM's only sub-folder checked, its own files not: partly. Checking the
    // files one by one in the details view finally checks DCIM and recomputes the root.
    ClickLeft(Canon, Qt::Checked);
    EXPECT_EQ(pane.Left(Dcim)->checkState(0), Qt::PartiallyChecked);
    pane.Views->ShowRightTreeWidgetItem(pane.Left(Dcim));
    for (qint64 id : {Img1, Img2, Img3})
        ClickRow(id, Qt::Checked);
    EXPECT_EQ(pane.Left(Dcim)->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(pane.Row(Img1)->text(11), "1");
    // 100CANON's row was built checked, so the last file checks DCIM.
    EXPECT_EQ(pane.Row(Canon)->checkState(0), Qt::Checked);
    ClickRow(DeletedPng, Qt::Checked);
    EXPECT_EQ(pane.Left(Dcim)->checkState(0), Qt::Checked);
    EXPECT_EQ(Entry(Dcim).CheckState1, 1);
    EXPECT_EQ(pane.Left(Root)->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(Entry(Root).CheckState1, 2);
    EXPECT_EQ(Totals().NormalMarkedFiles, 7u);
}

TEST_F(CheckStates, DetailsRowThatDidNotChangeChangesNothing)
{
    pane.Views->ShowRightTreeWidgetItem(pane.Left(Dcim));
    ClickRow(Img1, Qt::Checked, 3);  // a click in another column of a changed row
    EXPECT_EQ(Entry(Img1).CheckState1, 3);
    EXPECT_EQ(Totals().NormalMarkedFiles, 0u);
    EXPECT_TRUE(pane.Pane.RecoverButton->isEnabled());
    pane.Row(Img1)->setCheckState(0, Qt::Unchecked);
    ClickRow(Img1, Qt::Unchecked);  // box equals its record
    EXPECT_EQ(Totals().NormalMarkedFiles, 0u);
    EXPECT_EQ(pane.Left(Dcim)->checkState(0), Qt::Unchecked);
}

TEST_F(CheckStates, ListItemClicksFollowTheModelAndAreRefusedWhileFilling)
{
    pane.State().ThumbViewActive = true;
    pane.State().DetailsViewActive = false;
    pane.Views->ShowRightThumbAndListWidgetItem(pane.Left(Music));
    QListWidget *list = pane.Pane.ListView;
    ASSERT_EQ(list->count(), 2);
    auto *first = ImageItem::From(list->item(0));
    first->setCheckState(Qt::Checked);
    pane.Views->ListItemSelectionChanged(first);
    EXPECT_EQ(first->CheckCode, 1u);
    EXPECT_EQ(Totals().NormalMarkedFiles, 1u);
    EXPECT_EQ(pane.Left(Music)->checkState(0), Qt::PartiallyChecked);
    auto *second = ImageItem::From(list->item(1));
    second->setCheckState(Qt::Checked);
    pane.Views->ListItemSelectionChanged(second);
    EXPECT_EQ(pane.Left(Music)->checkState(0), Qt::Checked);
    EXPECT_EQ(Totals().NormalMarkedFiles, 2u);
    EXPECT_EQ(Totals().NormalMarkedBytes, 700000u);

    pane.ResultsViewFilling = true;
    second->setCheckState(Qt::Unchecked);
    pane.Views->ListItemSelectionChanged(second);
    EXPECT_EQ(second->checkState(), Qt::Checked);
    EXPECT_EQ(Totals().NormalMarkedFiles, 2u);
    pane.ResultsViewFilling = false;

    // A left click on the shown folder: the list's boxes follow, no rebuild.
    ClickLeft(Music, Qt::Unchecked);
    EXPECT_EQ(list->item(0), first);
    EXPECT_EQ(first->checkState(), Qt::Unchecked);
    EXPECT_EQ(second->checkState(), Qt::Unchecked);
    EXPECT_EQ(Totals().NormalMarkedFiles, 0u);
}

TEST_F(CheckStates, FilteredModeNeverTouchesEntriesOutsideTheFilter)
{
    pane.Views->OnFilteredList();
    QCoreApplication::processEvents();
    ASSERT_EQ(pane.State().LeftTreeMode, 3);
    ClickLeft(Dcim, Qt::Checked);
    EXPECT_EQ(Entry(DeletedPng).CheckState3, 1);
    EXPECT_EQ(Entry(CanonMov).CheckState3, 1);
    EXPECT_EQ(Entry(Img1).CheckState3, 0);
    EXPECT_EQ(Totals().FilteredMarkedFiles, 2u);
    EXPECT_EQ(Totals().NormalMarkedFiles, 0u);
    ClickLeft(Root, Qt::Checked);
    EXPECT_EQ(Totals().FilteredMarkedBytes, Totals().FilteredBytes);
    EXPECT_EQ(Entry(Song1).CheckState3, 0);
    EXPECT_EQ(Entry(Song1).MarkedMode, 0);
}

TEST_F(CheckStates, ClearAfterSaving)
{
    ClickLeft(Dcim, Qt::Checked);
    pane.Views->ShowRightTreeWidgetItem(pane.Left(Dcim));
    pane.Views->ClearAllCheckMarks();
    for (qint64 id : {Root, Dcim, Canon})
        EXPECT_EQ(pane.Left(id)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(pane.Row(Img1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Entry(Img1).CheckState1, 3);
    EXPECT_EQ(Entry(Dcim).CheckState1, 3);
}

TEST_F(CheckStates, CyclesInDamagedFoldersEnd)
{
    // A folder filed under its own descendant (damaged directories).
    pane.Model.AddFolder(50, Canon, QStringLiteral("LOOP"));
    QString name = QStringLiteral("DCIM-again");
    tagNTDIR again = Entry(Dcim);
    again.ParentId = 50;
    pane.Store.ChildrenHash.insert(50, new TREEITEM(&again, name));
    ClickLeft(Dcim, Qt::Checked);
    EXPECT_EQ(Entry(Canon1).CheckState1, 1);
    EXPECT_EQ(Totals().NormalMarkedFiles, 7u);
    // The holder filed only in ChildrenHash belongs to the test.
    delete pane.Store.ChildrenHash.values(50).first();
    pane.Store.ChildrenHash.remove(50);
}

TEST(MarkedStatus, Text)
{
    EXPECT_EQ(CheckStateBook::MarkedStatusText(1536, 3, 1), QStringLiteral("Marked 1.5 KB in 3 file(s) in 1 folder(s)"));
}

} // namespace
