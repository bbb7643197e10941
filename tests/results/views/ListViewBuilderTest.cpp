/*
 * Fills the result list from a left-tree item and checks what the user would see: which entries
 * appear, their captions, icons, cell sizes, check marks and selection. The usual path is to build
 * a result in a TestPane, set the view flags, call ShowRightThumbAndListWidgetItem with a tree
 * item, and read the QListWidget back as ImageItem pointers. The flags and the remembered
 * selection live in the pane's shared state, so they must be set before the fill. Thumbnail work
 * is queued by the fill and shows only once the event loop has run.
 */
#include "ViewsFixture.h"

#include "results/model/TREEITEM.h"
#include "results/views/ImageItem.h"
#include "results/views/ListViewBuilder.h"
#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyListWidget.h"
#include "results/views/ResultsViews.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QSlider>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Exactly one of the thumbnail and column flags ends up set and the details flag is cleared, so
// the next fill finds a single active view whatever the fixture left behind.
void UseView(TestPane &pane, bool thumbnails)
{
    pane.State().DetailsViewActive = false;
    pane.State().ThumbViewActive = thumbnails;
    pane.State().ColumnViewActive = !thumbnails;
}

// Keeps the list's own order. The list still owns the items and replaces them on the next fill, so
// call this again after each fill instead of keeping the result.
QList<ImageItem *> Items(QListWidget *list)
{
    QList<ImageItem *> items;
    for (int i = 0; i < list->count(); ++i)
        items << ImageItem::From(list->item(i));
    return items;
}

TEST(ListView, ThumbnailFillOfAFolder)
{
    using namespace FatIds;
    TestPane pane;
    pane.BuildFatResult();
    UseView(pane, true);
    // Set before the fill, because the check mark is read back below from the item that the fill
    // builds.
    pane.Entry(Img1).CheckState1 = 1;
    pane.Views->ShowRightThumbAndListWidgetItem(pane.Left(Dcim));
    EXPECT_FALSE(pane.ResultsViewFilling);
    EXPECT_EQ(pane.State().ShownFolderId, quint64(Dcim));
    const QList<ImageItem *> items = Items(pane.Pane.ListView);
    // Asserted before the loop, since a loop over an empty list would run none of its checks.
    ASSERT_EQ(items.size(), 5);
    int folders = 0;
    for (ImageItem *item : items) {
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetParentId(), Dcim);
        EXPECT_EQ(item->ThumbWidth, 62);
        // The cell is twice as wide as the picture, 2 * 62 = 124, and its height exceeds the
        // picture's by 90 - 62 = 28 pixels.
        EXPECT_EQ(item->sizeHint(), QSize(124, 90));
        EXPECT_EQ(item->font().pointSize(), 10);
        EXPECT_FALSE(item->icon().isNull());
        // This compares the whole value and does not test a bit, so an entry with further flags
        // beside 0x10 would go to the other branch. The branch also expects no type caption,
        // unlike the "JPG" of Img1.
        if (item->GetFlags() == 0x10) {
            ++folders;
            EXPECT_EQ(item->IsThumbnailItem(), 1);
            EXPECT_TRUE(item->AuxText.isEmpty());
        } else {
            EXPECT_EQ(item->IsThumbnailItem(), 0);
        }
        if (item->GetId() == Img1) {
            EXPECT_EQ(item->AuxText, "JPG");
            EXPECT_EQ(item->checkState(), Qt::Checked);
            EXPECT_EQ(item->CheckCode, 1u);
        }
    }
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(pane.Pane.ListView->iconSize(), QSize(62, 62));
    // The zoom slider comes back at 1.
    EXPECT_TRUE(pane.Pane.ZoomSlider->isVisibleTo(&pane));
    EXPECT_EQ(pane.Pane.ZoomSlider->value(), 1);
}

// Every item's picture fills the picture's square, a deleted file's smaller
// kind icon too (centred in it): the view puts each name under its
// picture, and a smaller picture put the deleted file's name higher than
// the others'.
TEST(ListView, ThumbnailNamesLineUpDeletedFilesToo)
{
    using namespace FatIds;
    TestPane pane;
    pane.BuildFatResult();
    UseView(pane, true);
    pane.Views->ShowRightThumbAndListWidgetItem(pane.Left(Dcim));
    const QList<ImageItem *> items = Items(pane.Pane.ListView);
    const QSize square = pane.Pane.ListView->iconSize();
    // Records that a deleted entry was really among the items; without it the test could pass on a
    // folder that has none.
    bool deleted = false;
    for (ImageItem *item : items) {
        ASSERT_NE(item, nullptr);
        SCOPED_TRACE(item->GetFileName().toStdString());
        deleted = deleted || item->Deleted;
        // QIcon::actualSize may return less than the size asked for, so equality with the square
        // shows that the icon really fills it.
        EXPECT_EQ(item->icon().actualSize(square), square);
        EXPECT_EQ(item->icon().pixmap(square).size(), square);
    }
    EXPECT_TRUE(deleted) << "the folder holds a deleted file";
}

TEST(ListView, LongNamesAreKeptWholeAndElidedWhenPainted)
{
    // The two files differ in what the fill has to cope with: entry 5 has a name too wide for its
    // cell, entry 6 a name without an extension.
    TestPane pane;
    pane.UseVolume(FsClassCode::Fat);
    pane.Model.AddRoot(1, 0, QStringLiteral("V"));
    const QString name = QStringLiteral("a_very_long_name_of_a_holiday_picture_taken_in_summer_2010.jpg");
    pane.Model.AddFile(5, 1, name, 10);
    pane.Model.AddFile(6, 1, QStringLiteral("README"), 10);
    UseView(pane, true);
    pane.Views->ShowRightThumbAndListWidgetItem(pane.Left(1));
    ImageItem *item = nullptr;
    for (ImageItem *i : Items(pane.Pane.ListView))
        if (i->GetId() == 5)
            item = i;
    ASSERT_NE(item, nullptr);
    // The item keeps the whole name; the view elides it in the middle when
    // it paints the item, as the name is wider than the item.
    EXPECT_EQ(item->GetFileName(), name);
    EXPECT_EQ(item->text(), name);
    EXPECT_EQ(pane.Pane.ListView->textElideMode(), Qt::ElideMiddle);
    // The precondition for eliding: if the name fitted the cell, the elide mode checked above
    // would have no effect on it.
    EXPECT_GT(QFontMetrics(item->font()).horizontalAdvance(item->text()), item->sizeHint().width());
    for (ImageItem *i : Items(pane.Pane.ListView)) {
        // A name with no dot has no extension to show, so the type caption stays empty.
        if (i->GetId() == 6) {
            EXPECT_TRUE(i->AuxText.isEmpty());
        }
    }
}

TEST(ListView, ColumnViewSelectsTheRememberedItem)
{
    TestPane pane;
    pane.BuildFatResult();
    UseView(pane, false);
    // The remembered id must be in the state before the fill, which selects the matching item
    // while it builds the list.
    pane.State().SelectedRightId = FatIds::Song2;
    pane.Views->ShowRightThumbAndListWidgetItem(pane.Left(FatIds::Music));
    EXPECT_EQ(pane.Pane.ListView->iconSize(), QSize(16, 16));
    ASSERT_EQ(pane.Pane.ListView->selectedItems().size(), 1);
    EXPECT_EQ(ImageItem::From(pane.Pane.ListView->selectedItems().first())->GetId(), FatIds::Song2);
    // Column cells are one wide row each, 300 by 20, which leaves 4 pixels of height beyond the 16
    // pixel icon.
    EXPECT_EQ(pane.Pane.ListView->item(0)->sizeHint(), QSize(300, 20));
}

TEST(ListView, ColumnViewOfAGroupShowsTheClickToPreviewPicture)
{
    TestPane pane;
    pane.BuildSignatureResult();
    UseView(pane, false);
    // Emptied first, so that a picture found afterwards can only have been set by the fill.
    pane.Pane.PreviewPicture->clear();
    pane.Views->ShowRightThumbAndListWidgetItem(pane.Left(EntryIds::PhotoGroupFolder));
    EXPECT_EQ(pane.Pane.ListView->count(), 2);
    EXPECT_FALSE(pane.Pane.PreviewPicture->pixmap().isNull());
}

TEST(ListView, EntriesTakenByListMode)
{
    TestPane pane;
    pane.BuildFatResult();
    // The normal tree is saved while it is still the one in the widget, before OnFileList changes
    // the mode.
    pane.Views->Modes().SaveNormalTree();
    UseView(pane, true);
    // File list: a group item (level 1) shows its types only.
    pane.Views->OnFileList();
    // Finds the item by the id kept as text in column 1. The loop does not stop at a match, so the
    // last item with that id would win.
    QTreeWidgetItem *photos = nullptr;
    for (QTreeWidgetItemIterator it(pane.Pane.LeftTree); *it; ++it)
        if ((*it)->text(1).toLongLong() == EntryIds::PhotoListGroup)
            photos = *it;
    ASSERT_NE(photos, nullptr);
    pane.Views->ShowRightThumbAndListWidgetItem(photos);
    QStringList names;
    for (ImageItem *item : Items(pane.Pane.ListView))
        names << item->GetFileName();
    // Sorted so that the check depends on which entries were taken and not on the order the fill
    // gave them.
    names.sort();
    EXPECT_EQ(names, QStringList({"JPEG", "PNG"}));
    // Ids of the file list: the type's id and its group.
    EXPECT_EQ(Items(pane.Pane.ListView).first()->GetParentId(), EntryIds::PhotoListGroup);

    // Filtered list: entries outside the filter stay out.
    pane.Views->OnNormalList();
    pane.Views->OnFilteredList();
    // Lets pending events run after the mode change, before the tree is searched for the folder.
    QCoreApplication::processEvents();
    QTreeWidgetItem *dcim = nullptr;
    for (QTreeWidgetItemIterator it(pane.Pane.LeftTree); *it; ++it)
        if ((*it)->text(1).toLongLong() == FatIds::Dcim)
            dcim = *it;
    ASSERT_NE(dcim, nullptr);
    pane.Views->ShowRightThumbAndListWidgetItem(dcim);
    names.clear();
    for (ImageItem *item : Items(pane.Pane.ListView))
        names << item->GetFileName();
    names.sort();
    // The same folder gives five entries in the thumbnail test above; with the filter on, two of
    // them remain.
    EXPECT_EQ(names, QStringList({"100CANON", "_ICTURE.PNG"}));
}

// The bar shows the first item at once and ends on the last position
// stepped (every twentieth item); the steps between are paced by time.
TEST(ListView, ProgressFromTheFirstToTheLastTwentiethItem)
{
    // With 45 files the multiples of twenty are 20 and 40, so the bar must end on 40 and not on
    // 45.
    TestPane pane;
    pane.UseVolume(FsClassCode::Fat);
    pane.Model.AddRoot(1, 0, QStringLiteral("V"));
    for (int i = 0; i < 45; ++i)
        pane.Model.AddFile(100 + i, 1, QStringLiteral("f%1.mp3").arg(i), 10);
    UseView(pane, true);
    // Connected before the fill, so the list holds each value in the order the bar took it.
    QList<int> values;
    QObject::connect(pane.Pane.BuildProgressBar, &QProgressBar::valueChanged, [&](int v) { values << v; });
    pane.Views->ShowRightThumbAndListWidgetItem(pane.Left(1));
    ASSERT_FALSE(values.isEmpty());
    EXPECT_EQ(values.first(), 1);
    EXPECT_EQ(values.last(), 40);
    // Whether 20 appears depends on timing, so the loop checks only that no other position than 1
    // or a multiple of twenty was shown.
    for (int v : values)
        EXPECT_TRUE(v == 1 || v % 20 == 0) << v;
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_FALSE(pane.Pane.BuildProgressBar->isVisible());
    EXPECT_EQ(pane.Pane.ListView->count(), 45);
}

TEST(ListView, ThumbnailWorkOnlyWhenTheSettingIsOn)
{
    QSettings settings(QStringLiteral("Vantrel"), QStringLiteral("VantrelPelorixPhotoRecoveryInfo"));
    // The test changes a stored setting, so the value found is put back at the end. An invalid
    // QVariant means the key was absent, and then the key is removed again. Only EXPECT checks are
    // used, so a failed one does not skip that step.
    const QVariant saved = settings.value(QStringLiteral("ShowThumbPreview"));
    TestPane pane;
    pane.BuildFatResult();
    UseView(pane, true);
    int started = 0;
    pane.Views->Hooks().StartThumbnailWork = [&] { ++started; };
    // A missing key must count as off: the fill and the event pass after it start nothing.
    settings.remove(QStringLiteral("ShowThumbPreview"));
    pane.Views->ShowRightThumbAndListWidgetItem(pane.Left(FatIds::Dcim));
    QCoreApplication::processEvents();
    EXPECT_EQ(started, 0);
    settings.setValue(QStringLiteral("ShowThumbPreview"), true);
    settings.sync();
    pane.Views->ShowRightThumbAndListWidgetItem(pane.Left(FatIds::Dcim));
    EXPECT_EQ(started, 0); // queued, not run inside the fill
    // Runs the queued call, after which the count goes from 0 to 1: one start for one fill.
    QCoreApplication::processEvents();
    EXPECT_EQ(started, 1);
    if (saved.isValid())
        settings.setValue(QStringLiteral("ShowThumbPreview"), saved);
    else
        settings.remove(QStringLiteral("ShowThumbPreview"));
}

} // namespace

namespace {

// The style's own layout of an item, as the view paints it.
class ItemLayoutProbe : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::initStyleOption;
};

} // namespace

// A thumbnail's caption of twelve characters (eight, a dot and three) shows
// whole: the text rectangle the style lays out inside the cell holds it.
TEST(ListView, ThumbnailCaptionsOfTwelveCharactersShowWhole)
{
    TestPane pane;
    pane.UseVolume(FsClassCode::Fat);
    pane.Model.AddRoot(1, 0, QStringLiteral("V"));
    const QStringList names = {QStringLiteral("P0000012.JPG"), QStringLiteral("DSCF0123.RAF"),
                               QStringLiteral("MVI_0042.MOV")};
    for (int i = 0; i < names.size(); ++i)
        pane.Model.AddFile(10 + i, 1, names[i], 10);
    UseView(pane, true);
    QListWidget *list = pane.Pane.ListView;
    // The icon mode and size are set here by hand, as the layout measured below depends on both.
    list->setViewMode(QListView::IconMode);
    list->setIconSize(QSize(62, 62));
    list->resize(600, 400);
    pane.Views->ShowRightThumbAndListWidgetItem(pane.Left(1));
    // Shown so that the view lays out its items before their rectangles are read.
    list->show();
    ItemLayoutProbe probe;
    for (ImageItem *item : Items(list)) {
        ASSERT_NE(item, nullptr);
        QStyleOptionViewItem option;
        // initFrom sets the rectangle to that of the whole list, so the item's own rectangle has
        // to be assigned after it.
        option.initFrom(list);
        option.rect = list->visualItemRect(item);
        option.decorationSize = list->iconSize();
        option.decorationPosition = QStyleOptionViewItem::Top;
        option.displayAlignment = Qt::AlignCenter;
        option.textElideMode = list->textElideMode();
        QAbstractItemDelegate *delegate = list->itemDelegateForIndex(list->indexFromItem(item));
        ASSERT_NE(delegate, nullptr);
        // Fills in the text, font and icon of the index. It fits the icon within decorationSize,
        // so that size must be set beforehand.
        probe.initStyleOption(&option, list->indexFromItem(item));
        const QRect text = list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list);
        // Item text is drawn inset by this margin on the left and right, so the caption needs its
        // own width plus twice the margin to escape eliding.
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        EXPECT_LE(QFontMetrics(item->font()).horizontalAdvance(item->text()) + 2 * margin, text.width())
            << qPrintable(item->text()) << " in a cell " << option.rect.width() << " wide";
    }
}
