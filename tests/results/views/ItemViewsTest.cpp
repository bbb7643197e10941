/*
 * Checks how the left tree, the details view and the thumbnail list react to keys and right
 * clicks, and what an ImageItem stores and answers. Key tests send a Space press straight to a
 * view and record what its SpacePressed signal reports. Menu tests ask BuildContextMenu for the
 * menu at a point, so no menu is opened on screen. The last test reads an ImageItem both directly
 * and through the list's model, the way a view reads it.
 */
#include "ViewsFixture.h"

#include "results/views/ImageItem.h"
#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyListWidget.h"
#include "results/views/MyRightTreeWidget.h"
#include "results/views/ResultsViews.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <gtest/gtest.h>

#include <memory>

namespace {

// sendEvent delivers the key before it returns and does not take ownership, so the event can live
// on the stack and the caller can check the result at once.
void PressSpace(QWidget *view)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(view, &press);
}

TEST(ItemViews, SpaceInTheLeftTreeIsIgnoredWhileThePaneFills)
{
    TestPane pane;
    pane.BuildFatResult();
    pane.show();
    MyLeftTreeWidget *left = pane.Pane.LeftTree;
    QList<QTreeWidgetItem *> reported;
    QObject::connect(left, &MyLeftTreeWidget::SpacePressed, [&](QTreeWidgetItem *i) { reported << i; });
    QTreeWidgetItem *dcim = pane.Left(FatIds::Dcim);
    // Space acts on the current item, so DCIM has to be made current before the key is sent.
    left->setCurrentItem(dcim);
    pane.ResultsViewFilling = true;
    PressSpace(left);
    EXPECT_EQ(dcim->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(reported.isEmpty());
    // Without this reset the second press would be ignored like the first.
    pane.ResultsViewFilling = false;

    // Otherwise the base class toggles the box and the item is shown with it applied.
    PressSpace(left);
    EXPECT_EQ(dcim->checkState(0), Qt::Checked);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.first(), dcim);
    // One press on the folder marks the seven files counted under it, so the box and the totals
    // change together.
    EXPECT_EQ(pane.Views->Totals().NormalMarkedFiles, 7u);
}

// The report carries one row even when several are selected, and it goes by the order in the view,
// not the order of selection.
TEST(ItemViews, SpaceInTheDetailsViewReportsTheFirstSelectedRow)
{
    TestPane pane;
    pane.BuildFatResult();
    pane.show();
    pane.Views->ShowRightTreeWidgetItem(pane.Left(FatIds::Dcim));
    MyRightTreeWidget *details = pane.Pane.DetailsTree;
    // Lets two rows be selected side by side; the selection is then cleared so that the first
    // press really finds none.
    details->setSelectionMode(QAbstractItemView::MultiSelection);
    details->clearSelection();
    QList<QTreeWidgetItem *> reported;
    QObject::connect(details, &MyRightTreeWidget::SpacePressed, [&](QTreeWidgetItem *i) { reported << i; });
    PressSpace(details); // nothing selected: no report
    EXPECT_TRUE(reported.isEmpty());
    // Row 3 is selected before row 1, yet row 1 has to be reported.
    details->topLevelItem(3)->setSelected(true);
    details->topLevelItem(1)->setSelected(true);
    PressSpace(details);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.first(), details->topLevelItem(1));
}

// A menu is built when the point lies on an item that is selected. Over an unselected item, or
// below the last row, the result is null.
TEST(ItemViews, ContextMenuOnlyOverASelectedItem)
{
    TestPane pane;
    pane.BuildFatResult();
    pane.show();
    QAction recover(QStringLiteral("&Recover..."));
    pane.Pane.DetailsTree->SetRecoverAction(&recover);
    pane.Views->ShowRightTreeWidgetItem(pane.Left(FatIds::Dcim));
    MyRightTreeWidget *details = pane.Pane.DetailsTree;
    details->clearSelection();
    QTreeWidgetItem *row = details->topLevelItem(0);
    const QPoint at = details->visualItemRect(row).center();
    // The caller owns the returned menu. Wrapping it in a unique_ptr frees it even if a menu comes
    // back where none is expected.
    EXPECT_EQ(std::unique_ptr<QMenu>(details->BuildContextMenu(at)), nullptr);
    row->setSelected(true);
    std::unique_ptr<QMenu> menu(details->BuildContextMenu(at));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), "&Recover...");
    EXPECT_EQ(std::unique_ptr<QMenu>(details->BuildContextMenu(QPoint(5, 5000))), nullptr);

    MyListWidget *list = pane.Pane.ListView;
    list->SetRecoverAction(&recover);
    // Shown first so that the list lays out its items and visualItemRect gives a usable place to
    // click.
    list->show();
    // Created with the list as its parent, the item belongs to the list and is deleted with it.
    auto *item = new ImageItem(16, 16, QStringLiteral("a.jpg"), QStringLiteral("JPG"), 0x20, 0, 0, 1, 2, QIcon(),
                               QStringLiteral("a.jpg"), list);
    const QPoint itemAt = list->visualItemRect(item).center();
    EXPECT_EQ(std::unique_ptr<QMenu>(list->BuildContextMenu(itemAt)), nullptr);
    item->setSelected(true);
    EXPECT_NE(std::unique_ptr<QMenu>(list->BuildContextMenu(itemAt)), nullptr);
}

TEST(ItemViews, ImageItemKeepsItsValuesInATenPointFont)
{
    // The list's font is 14 points, so the 10 found below must come from the item and not from its
    // view.
    QListWidget list;
    list.setFont(QFont(QStringLiteral("Lucida Grande"), 14));
    // The id is 2^32 + 7. Cut to 32 bits it would come back as 7, so GetId has to keep all 64.
    ImageItem item(62, 62, QStringLiteral("IMG.JPG"), QStringLiteral("JPG"), 0x20, 1, 0, 11, 4294967296LL + 7,
                   QIcon(), QStringLiteral("IMG.JPG"), &list);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(item.font().pointSize(), 10);
    EXPECT_EQ(item.GetId(), 4294967296LL + 7);
    EXPECT_EQ(item.GetParentId(), 11);
    EXPECT_EQ(item.GetFlags(), 0x20);
    EXPECT_EQ(item.GetFileName(), "IMG.JPG");
    EXPECT_EQ(item.Deleted, 1);
    EXPECT_EQ(item.type(), ImageItem::Type);
    // From returns the same object for an ImageItem and null for a plain QListWidgetItem, so its
    // result has to be tested before use when a list may hold other items.
    EXPECT_EQ(ImageItem::From(&item), &item);
    QListWidgetItem plain(QStringLiteral("x"));
    EXPECT_EQ(ImageItem::From(&plain), nullptr);

    // The shared look and the first check state are answered through the
    // model as if stored; a value set later replaces them.
    item.WhiteBackground = true;
    item.SizeHint = QSize(100, 90);
    item.FirstCheckState = qint8(Qt::PartiallyChecked);
    // Reading through the index takes the model's path, so it shows what a view would draw and not
    // just what the fields hold.
    const QModelIndex index = list.model()->index(0, 0);
    EXPECT_EQ(index.data(Qt::FontRole).value<QFont>().pointSize(), 10);
    EXPECT_EQ(index.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::white));
    EXPECT_EQ(index.data(Qt::SizeHintRole).toSize(), QSize(100, 90));
    EXPECT_EQ(index.data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    EXPECT_EQ(index.data(Qt::DisplayRole).toString(), "IMG.JPG");
    item.setCheckState(Qt::Checked);
    item.setSizeHint(QSize(30, 30));
    item.setBackground(QBrush(Qt::red));
    // Changes a copy of the item's font and sets it back. The 20 points must then win over the
    // shared 10-point font.
    QFont big = item.font();
    big.setPointSize(20);
    item.setFont(big);
    EXPECT_EQ(item.checkState(), Qt::Checked);
    EXPECT_EQ(index.data(Qt::SizeHintRole).toSize(), QSize(30, 30));
    EXPECT_EQ(item.background().color(), QColor(Qt::red));
    EXPECT_EQ(item.font().pointSize(), 20);
    // An item made without them answers none.
    ImageItem bare(16, 16, QStringLiteral("A"), QString(), 0x20, 0, 0, 1, 2, QIcon(), QStringLiteral("A"), nullptr);
    EXPECT_FALSE(bare.data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(bare.data(Qt::SizeHintRole).isValid());
    EXPECT_FALSE(bare.data(Qt::CheckStateRole).isValid());
    // The item lives on the stack, so it is taken out of the list before both go out of scope.
    list.takeItem(0);
}

} // namespace
