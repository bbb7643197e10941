/*
 * Fills the right-hand details tree and the cover-flow strip from small result models and checks
 * what the user would see. A typical test builds or loads a model into a TestPane, sets any
 * remembered state, asks the views to show a folder, then reads back rows, widths, progress values
 * or slides. The remembered selection and the check states live outside the rows, in the pane's
 * state and the entries, so they must be set before the fill that is meant to pick them up. The
 * file-list tests also save the normal tree before they switch modes.
 */
#include "ViewsFixture.h"

#include "results/model/TREEITEM.h"
#include "results/views/DetailsViewBuilder.h"
#include "results/views/KindIcons.h"
#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyRightTreeWidget.h"
#include "results/views/ResultsViews.h"
#include "results/views/PictureFlow.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <ctime>

namespace {

// Walks the columns of a filled row. Column 0 is the name, 1 the kind, 2 the entry's id, 3 its
// parent's id, 4 the size as text and 14 the same size in bytes. The other tests find and compare
// rows by these positions, so moving a column breaks them too.
TEST(DetailsRows, FolderContentsOfAFatScan)
{
    using namespace FatIds;
    TestPane pane;
    pane.BuildFatResult();
    pane.Views->ShowRightTreeWidgetItem(pane.Left(Dcim));
    // The filling flag must be down again once the call returns, so the fill is complete before
    // the rows are read.
    EXPECT_FALSE(pane.ResultsViewFilling);
    EXPECT_EQ(pane.State().ShownFolderId, quint64(Dcim));
    ASSERT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 5);

    QTreeWidgetItem *img = pane.Row(Img2);
    EXPECT_EQ(img->text(0), "IMG_0002.JPG");
    EXPECT_EQ(img->toolTip(0), "IMG_0002.JPG");
    EXPECT_EQ(img->text(1), "File");
    EXPECT_EQ(img->text(3), QString::number(Dcim));
    // 2000 bytes / 1024 = 1.953, shown with two decimals; column 14 below keeps the exact count.
    EXPECT_EQ(img->text(4), "1.95 KB");
    EXPECT_EQ(img->text(14), "2000");
    EXPECT_EQ(img->text(11), "0");
    EXPECT_EQ(img->checkState(0), Qt::Unchecked);
    EXPECT_EQ(img->flags(), Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    EXPECT_EQ(img->textAlignment(2), int(Qt::AlignLeft | Qt::AlignVCenter));
    EXPECT_FALSE(img->icon(0).isNull());
    EXPECT_EQ(img->font(9).family(), "Lucida Grande");
    EXPECT_EQ(img->sizeHint(14), QSize(18, 18));

    EXPECT_EQ(pane.Row(DeletedPng)->text(1), "Deleted File");
    QTreeWidgetItem *canon = pane.Row(Canon);
    EXPECT_EQ(canon->text(1), "Folder");
    // A folder has no size to show, so its text is dashes, yet the byte column still holds a
    // number.
    EXPECT_EQ(canon->text(4), "--");
    EXPECT_EQ(canon->text(14), "0");

    // The buttons are back, and a row is selected.
    EXPECT_TRUE(pane.Pane.DetailsViewButton->isEnabled());
    EXPECT_TRUE(pane.Pane.BackButton->isEnabled());
    EXPECT_EQ(pane.Pane.DetailsTree->selectedItems().size(), 1);
    // The remembered selection is the id in column 2 of the selected row, not its position, which
    // a sort would change.
    EXPECT_EQ(pane.State().SelectedRightId, pane.Pane.DetailsTree->selectedItems().first()->text(2).toLongLong());

    pane.Views->ShowRightTreeWidgetItem(pane.Left(Root));
    QTreeWidgetItem *deletedFolder = pane.Row(Empty);
    EXPECT_EQ(deletedFolder->text(1), "Deleted Folder");
    EXPECT_EQ(deletedFolder->text(4), "--");
}

// Column 4 holds formatted text, and as text "10 KB" would come before "2 KB"; sorting it
// therefore has to go by the byte counts.
TEST(DetailsRows, SizeColumnSortsByBytes)
{
    TestPane pane;
    pane.BuildFatResult();
    pane.Views->ShowRightTreeWidgetItem(pane.Left(FatIds::Canon));
    pane.Pane.DetailsTree->sortByColumn(4, Qt::AscendingOrder);
    QStringList order;
    for (int i = 0; i < pane.Pane.DetailsTree->topLevelItemCount(); ++i)
        order << pane.Pane.DetailsTree->topLevelItem(i)->text(0);
    EXPECT_EQ(order, QStringList({"IMG_1001.JPG", "IMG_1002.JPG", "MVI_1003.MOV"}));
}

TEST(DetailsRows, NameColumnSortsWithoutCaseAndRecordedCodesOverride)
{
    TestPane pane;
    pane.UseVolume(FsClassCode::Fat);
    pane.Model.AddRoot(1, 0, QStringLiteral("V"));
    // Added as b, A, c, so neither the order of adding nor its reverse gives the expected result.
    pane.Model.AddFile(5, 1, QStringLiteral("b.jpg"), 1);
    pane.Model.AddFile(6, 1, QStringLiteral("A.jpg"), 2);
    pane.Model.AddFile(7, 1, QStringLiteral("c.jpg"), 3);
    pane.Views->ShowRightTreeWidgetItem(pane.Left(1));
    pane.Pane.DetailsTree->sortByColumn(0, Qt::AscendingOrder);
    QStringList order;
    for (int i = 0; i < 3; ++i)
        order << pane.Pane.DetailsTree->topLevelItem(i)->text(0);
    EXPECT_EQ(order, QStringList({"A.jpg", "b.jpg", "c.jpg"}));
    QTreeWidgetItem *row = pane.Row(6);
    EXPECT_EQ(row->text(11), "0");
    // The row starts with "0" in column 11; a code written over it must read back and leave the id
    // in column 2 as it was.
    row->setText(11, QStringLiteral("1"));
    EXPECT_EQ(row->text(11), "1");
    EXPECT_EQ(row->text(2), "6");
}

// One source of dates and the texts columns 7 and 8 must show for it. Which of the raw fields
// count depends on the file system and on whether the file was found by signature.
struct DateCase
{
    const char *Zone; // the machine's time zone while the row is made
    FsClassCode Fs;
    bool BySignature;
    // Two meanings share these fields: for FAT a packed DOS date and time, for NTFS the high half
    // of a FILETIME in the Date field and the low half in the Time field.
    quint32 CreatedDate, CreatedTime, ModifiedDate, ModifiedTime;
    QByteArray DateText;
    // An empty text means no date; a text starting with '-' is a placeholder. In both cases the
    // row must hold no date value either.
    const char *Created;
    const char *Modified;
};

// Sets the TZ variable for a while (the time zone Qt and the C library see).
class ZoneGuard
{
public:
    // The old value is read in the initialisers, before the body overwrites it.
    explicit ZoneGuard(const char *zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps its own copy of the zone settings, so changing the variable is not
        // enough until tzset reads it again.
        tzset();
    }
    ~ZoneGuard()
    {
        // A variable that was not set is removed again rather than set to an empty text, which the
        // C library may treat as a zone of its own.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // Needed beside the old value because qgetenv gives no bytes both for an unset variable and
    // for an empty one.
    bool m_had;
    QByteArray m_old;
};

TEST(DetailsRows, DatesBySource)
{
    // DOS date 2010-03-05 = (30 << 9) | (3 << 5) | 5; time 14:07:00 = (14 << 11) | (7 << 5).
    const quint32 dosDate = (30u << 9) | (3u << 5) | 5u, dosTime = (14u << 11) | (7u << 5);
    // FILETIMEs of 2010-03-05 00:00 UTC and 2019-05-11 10:10:20.5 UTC, in two halves.
    const quint64 march2010 = 129122208000000000ULL;
    // Unix seconds plus the 11644473600 seconds from 1601 to 1970, times 10,000,000 ticks of 100
    // ns; the last 5,000,000 ticks are the half second.
    const quint64 may2019 = (1557569420ULL + 11644473600ULL) * 10000000ULL + 5000000ULL;
    // The cast to 32 bits drops the upper half, which is why the high part is shifted down first.
    const quint32 marchHigh = quint32(march2010 >> 32), marchLow = quint32(march2010);
    const quint32 mayHigh = quint32(may2019 >> 32), mayLow = quint32(may2019);
    // The same two instants are read in different zones: 10:10 UTC in May is 06:10 in New York
    // (four hours behind in summer) and 15:55 in Kathmandu (5:45 ahead), while midnight on March 5
    // falls on the evening before in New York. A file found by signature takes its date text even
    // when FILETIMEs are present, and shows dashes without one. "20101340" has month 13 and gives
    // no date.
    const DateCase cases[] = {
        {"UTC", FsClassCode::Fat, false, 0, 0, dosDate, dosTime, {}, "", "Mar 05, 2010 02:07 PM"},
        {"UTC", FsClassCode::Fat, false, dosDate, 0, 0, 0, {}, "Mar 05, 2010 12:00 AM", ""},
        // NTFS keeps UTC to 100 ns: shown in local time, to the minute.
        {"UTC", FsClassCode::Ntfs, false, marchHigh, marchLow, mayHigh, mayLow, {}, "Mar 05, 2010 12:00 AM",
         "May 11, 2019 10:10 AM"},
        {"America/New_York", FsClassCode::Ntfs, false, marchHigh, marchLow, mayHigh, mayLow, {},
         "Mar 04, 2010 07:00 PM", "May 11, 2019 06:10 AM"},
        {"Asia/Kathmandu", FsClassCode::Ntfs, false, 0, 0, mayHigh, mayLow, {}, "", "May 11, 2019 03:55 PM"},
        {"UTC", FsClassCode::Ntfs, true, marchHigh, marchLow, marchHigh, marchLow, "20100305140700",
         "Mar 05, 2010 02:07 PM", "Mar 05, 2010 02:07 PM"},
        {"UTC", FsClassCode::Ntfs, true, marchHigh, marchLow, marchHigh, marchLow, {}, "--  ", "--  "},
        {"UTC", FsClassCode::HfsPlusOrNone, false, 0, 0, 0, 0, "19991231235959", "Dec 31, 1999 11:59 PM",
         "Dec 31, 1999 11:59 PM"},
        {"UTC", FsClassCode::HfsPlusOrNone, false, 0, 0, 0, 0, "20101340", "", ""},
    };
    for (const DateCase &c : cases) {
        SCOPED_TRACE(std::string(c.Zone) + " " + c.Created + " / " + c.Modified);
        // Declared before the pane, so the zone is in force while rows are made and is put back
        // after the pane is destroyed.
        ZoneGuard zone(c.Zone);
        TestPane pane;
        pane.UseVolume(c.Fs);
        pane.Model.AddRoot(1, 0, QStringLiteral("V"));
        pane.Model.AddFile(7, 1, QStringLiteral("a.jpg"), 10, false, c.BySignature);
        // The record just added; its dates must be filled in before the folder is shown, since the
        // row is built from them then.
        tagNTDIR &r = *pane.Model.Last();
        r.CreatedDate = c.CreatedDate;
        r.CreatedTime = c.CreatedTime;
        r.ModifiedDate = c.ModifiedDate;
        r.ModifiedTime = c.ModifiedTime;
        r.SetDateText(c.DateText);
        pane.Views->ShowRightTreeWidgetItem(pane.Left(1));
        QTreeWidgetItem *row = pane.Row(7);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(7), QString::fromLatin1(c.Created));
        EXPECT_EQ(row->text(8), QString::fromLatin1(c.Modified));
        // "Mar 05, ..." needs a valid value in column 12, while "" and "--  " need none; the first
        // test also keeps the second from judging an empty text.
        EXPECT_EQ(row->data(12, Qt::DisplayRole).isValid(), *c.Created && c.Created[0] != '-');
        EXPECT_EQ(row->data(13, Qt::DisplayRole).isValid(), *c.Modified && c.Modified[0] != '-');
    }
}

// In a folder of more rows than are measured, the name and size columns
// still widen to the texts with the most characters, wherever they lie
// among the rows, and several equally long ones all count.
TEST(DetailsRows, ColumnsWidenToTheLongestTextsOfALargeFolder)
{
    struct WidthCase
    {
        const char *What;
        int LongAt;   // where among the 200 files the long texts are added
        int LongOnes; // how many files have them
    };
    const WidthCase cases[] = {
        {"one, added first", 0, 1}, {"one, added last", 199, 1}, {"one, in the middle", 117, 1},
        {"seventy, from the middle", 100, 70}, {"seventy, from the first", 0, 70},
    };
    const QString longName = QStringLiteral("WWWWWWWWWWWWWWWW.JPG");
    for (const WidthCase &c : cases) {
        SCOPED_TRACE(c.What);
        TestPane pane;
        pane.UseVolume(FsClassCode::Fat);
        pane.Model.AddRoot(1, 0, QStringLiteral("V"));
        for (int i = 0; i < 200; ++i) {
            // A half-open range: LongAt 100 with LongOnes 70 marks files 100 to 169.
            const bool isLong = i >= c.LongAt && i < c.LongAt + c.LongOnes;
            pane.Model.AddFile(1000 + i, 1, isLong ? longName : QStringLiteral("img_%1.jpg").arg(i, 4, 10, QLatin1Char('0')),
                               isLong ? 123456789 : 2000);
        }
        QTreeWidget *view = pane.Pane.DetailsTree;
        // With the minimum lowered and both columns squeezed to one pixel, a wide column
        // afterwards can only come from the fill, not from a default width.
        view->header()->setMinimumSectionSize(1);
        view->header()->resizeSection(0, 1);
        view->header()->resizeSection(4, 1);
        pane.Views->ShowRightTreeWidgetItem(pane.Left(1));
        QTreeWidgetItem *row = pane.Row(1000 + c.LongAt);
        ASSERT_NE(row, nullptr);
        const QFontMetrics metrics(row->font(0));
        // 123456789 / 1048576 = 117.737..., so the second decimal is cut, not rounded up to
        // 117.74.
        EXPECT_EQ(row->text(4), QStringLiteral("117.73 MB"));
        EXPECT_GE(view->header()->sectionSize(4), metrics.horizontalAdvance(row->text(4)));
        // The name column need not grow past 640 pixels, however wide the font makes the long
        // name.
        EXPECT_GE(view->header()->sectionSize(0),
                  std::min(640, metrics.horizontalAdvance(longName)));
    }
}

TEST(DetailsRows, EntriesWithoutIdsAndTheQuietBuild)
{
    TestPane pane;
    pane.BuildFatResult();
    // An entry filed under the root with id and parent id 0 (as the file list's groups are).
    tagNTDIR blank;
    blank.Flags = 0x10;
    QString name = QStringLiteral("blank");
    auto *holder = new TREEITEM(&blank, name);
    // Filed by hand in both hashes, under the root for the walk over its children and under an id
    // of its own for lookup.
    pane.Store.ChildrenHash.insert(FatIds::Root, holder);
    pane.Store.ItemHash.insert(424242, holder);
    pane.Views->ShowRightTreeWidgetItem(pane.Left(FatIds::Root));
    EXPECT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 4);
    // Calling the builder directly lists one row more than the ordinary way of showing the same
    // folder did.
    pane.Views->Details().ShowEntryFolderInDetails(pane.Left(FatIds::Root));
    EXPECT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 5);
}

TEST(DetailsRows, GroupFoldersShowTheClickToPreviewPicture)
{
    TestPane pane;
    pane.BuildSignatureResult();
    // Cleared before each fill, so a picture found afterwards was set by that fill and not left
    // from an earlier one.
    pane.Pane.PreviewPicture->clear();
    pane.Views->ShowRightTreeWidgetItem(pane.Left(EntryIds::PhotoGroupFolder));
    EXPECT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 2);
    EXPECT_FALSE(pane.Pane.PreviewPicture->pixmap().isNull());
    pane.Pane.PreviewPicture->clear();
    pane.Views->ShowRightTreeWidgetItem(pane.Left(SigIds::Jpeg));
    EXPECT_TRUE(pane.Pane.PreviewPicture->pixmap().isNull());
}

TEST(DetailsRows, SelectionIsRestoredAfterARebuild)
{
    TestPane pane;
    pane.BuildFatResult();
    // Set before the fill, which looks for a row with this id when it chooses the selection.
    pane.State().SelectedRightId = FatIds::Img3;
    pane.Views->ShowRightTreeWidgetItem(pane.Left(FatIds::Dcim));
    ASSERT_EQ(pane.Pane.DetailsTree->selectedItems().size(), 1);
    EXPECT_EQ(pane.Pane.DetailsTree->selectedItems().first(), pane.Row(FatIds::Img3));
    // The row is gone in another folder: the first row is taken and remembered.
    pane.Views->ShowRightTreeWidgetItem(pane.Left(FatIds::Music));
    QTreeWidgetItem *first = pane.Pane.DetailsTree->topLevelItem(0);
    EXPECT_TRUE(first->isSelected());
    EXPECT_EQ(pane.State().SelectedRightId, first->text(2).toLongLong());
}

TEST(DetailsRows, ProgressAtFixedPositions)
{
    TestPane pane;
    pane.UseVolume(FsClassCode::Fat);
    pane.Model.AddRoot(1, 0, QStringLiteral("V"));
    // 51 files give row positions 0 to 50, hence the last value of 50 expected below.
    for (int i = 0; i < 51; ++i)
        pane.Model.AddFile(100 + i, 1, QStringLiteral("f%1.jpg").arg(i), 10);
    QList<int> values;
    // Connected before the fill, as the first step is announced during it.
    QObject::connect(pane.Pane.BuildProgressBar, &QProgressBar::valueChanged, [&](int v) { values << v; });
    pane.Views->ShowRightTreeWidgetItem(pane.Left(1));
    // The first step at once, the last one (the fiftieth row) at the end;
    // any between are paced by time.
    ASSERT_GE(values.size(), 2);
    EXPECT_EQ(values.first(), 0);
    EXPECT_EQ(values.last(), 50);
    // Whether 1 is heard depends on timing, so it is allowed but not required.
    for (int v : values)
        EXPECT_TRUE(v == 0 || v == 1 || v == 50) << v;
    EXPECT_FALSE(pane.Pane.BuildProgressBar->isVisible());
    EXPECT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 51);
}

// Steps down the file list one level at a time: groups under the root, types in a group, files of
// a type. At each level column 3 must name the node shown, not where an entry lies on the volume.
TEST(DetailsRows, FileListBuilders)
{
    TestPane pane;
    pane.BuildFatResult();
    pane.Views->Modes().SaveNormalTree();
    pane.Views->OnFileList();
    DetailsViewBuilder &details = pane.Views->Details();

    details.ShowChildFoldersInDetails(FatIds::Root);
    ASSERT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 3);
    QTreeWidgetItem *photos = pane.Row(EntryIds::PhotoListGroup);
    ASSERT_NE(photos, nullptr);
    EXPECT_EQ(photos->text(0), "Photos");
    EXPECT_EQ(photos->text(1), "Folder");
    EXPECT_EQ(photos->text(3), QString::number(FatIds::Root));
    EXPECT_EQ(photos->checkState(0), Qt::Unchecked);

    details.ShowCategoryTypesInDetails(EntryIds::PhotoListGroup);
    ASSERT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 2);
    QTreeWidgetItem *jpeg = pane.Row(2147481012);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->text(0), "JPEG");
    EXPECT_EQ(jpeg->text(3), QString::number(EntryIds::PhotoListGroup));

    // The file list reads its own check state, CheckState2; the folder view in the cover-flow test
    // below works with CheckState1.
    pane.Entry(FatIds::Canon1).CheckState2 = 1;
    details.ShowTypeFilesInDetails(2147481012);
    ASSERT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 5);
    QTreeWidgetItem *canon1 = pane.Row(FatIds::Canon1);
    EXPECT_EQ(canon1->text(0), "IMG_1001.JPG");
    // The parent is the type node here, although the file itself lies in the Canon folder.
    EXPECT_EQ(canon1->text(3), "2147481012");
    EXPECT_EQ(canon1->checkState(0), Qt::Checked);
    EXPECT_EQ(pane.Row(FatIds::Img1)->checkState(0), Qt::Unchecked);
}

TEST(CoverFlow, SlidesAndTheFolderStateTakenOver)
{
    using namespace FatIds;
    TestPane pane;
    pane.BuildFatResult();
    pane.State().DetailsViewActive = false;
    pane.State().CoverFlowViewActive = true;
    QTreeWidgetItem *canon = pane.Left(Canon);
    // A fully checked folder hands its state to its files: the fill writes 1 into each entry's
    // CheckState1 as well as ticking the rows.
    canon->setCheckState(0, Qt::Checked);
    pane.State().SelectedRightId = Canon2;
    pane.Views->Details().ShowFolderInCoverFlow(canon);
    PictureFlow *strip = pane.Strip;
    ASSERT_EQ(strip->slideCount(), 3);
    EXPECT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 3);
    for (qint64 id : {Canon1, Canon2, CanonMov}) {
        EXPECT_EQ(pane.Entry(id).CheckState1, 1) << id;
        EXPECT_EQ(pane.Row(id)->checkState(0), Qt::Checked);
    }
    // The remembered slide is centred and named; its row selected.
    EXPECT_EQ(strip->slideId(strip->TargetIndex()), Canon2); // the row glides there
    EXPECT_EQ(pane.Pane.SlideNameLabel->text(), "IMG_1002.JPG");
    EXPECT_TRUE(pane.Row(Canon2)->isSelected());
    // Slide ids are whole 64-bit ids; text out of range is empty.
    EXPECT_EQ(strip->slideId(99), 0);
    EXPECT_TRUE(strip->slideText(-1).isEmpty());

    // Partly checked: each row keeps its own state.
    pane.Entry(Canon1).CheckState1 = 3;
    canon->setCheckState(0, Qt::PartiallyChecked);
    pane.Views->Details().ShowFolderInCoverFlow(canon);
    EXPECT_EQ(pane.Row(Canon1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(pane.Row(Canon2)->checkState(0), Qt::Checked);

    // Slide and row follow each other.
    pane.Views->PressedSlideIndex(CanonMov);
    EXPECT_TRUE(pane.Row(CanonMov)->isSelected());
    EXPECT_EQ(pane.State().SelectedRightId, CanonMov);
    // The other direction: a newly current row moves the strip and its name label.
    pane.Views->SelectFlowViewSlide(pane.Row(Canon1), nullptr);
    // The target is compared because the strip may still be gliding towards the slide.
    EXPECT_EQ(strip->slideId(strip->TargetIndex()), Canon1);
    EXPECT_EQ(pane.Pane.SlideNameLabel->text(), "IMG_1001.JPG");
}

TEST(CoverFlow, FileListTypeNodeListsOnlyFiles)
{
    TestPane pane;
    pane.BuildFatResult();
    pane.Views->Modes().SaveNormalTree();
    pane.Views->OnFileList();
    QTreeWidgetItem *jpeg = nullptr;
    // The left tree keeps the id in column 1, unlike the details rows, which have it in column 2.
    for (QTreeWidgetItemIterator it(pane.Pane.LeftTree); *it; ++it)
        if ((*it)->text(1) == "2147481012")
            jpeg = *it;
    ASSERT_NE(jpeg, nullptr);
    pane.Views->Details().ShowFolderInCoverFlow(jpeg);
    // Slides and rows must match in number, and both equal the five files the details view lists
    // for this type.
    EXPECT_EQ(pane.Strip->slideCount(), 5);
    EXPECT_EQ(pane.Pane.DetailsTree->topLevelItemCount(), 5);
}

} // namespace
