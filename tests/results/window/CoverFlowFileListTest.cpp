// The cover flow in the file-list mode of FAT and NTFS scans: its slides carry the
// ids of their finds, so a click or a key on the flow selects the find's row
// of the details list, and a row chosen there brings its slide to the centre.

#include "WindowTestSupport.h"
#include "UserInput.h"
#include "../../fs/FsTestSupport.h"

#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyRightTreeWidget.h"
#include "results/views/PictureFlow.h"
#include "results/window/ScanResults.h"
#include "results/window/GlobalApp.h"
#include "scan/HeaderFile.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

using namespace windowtest;

namespace {

class CoverFlowFileList : public ::testing::TestWithParam<std::pair<const char *, FsClassCode>>
{
protected:
    std::unique_ptr<ScanResults> window;
    VolumeRef volume;

    void SetUp() override
    {
        GlobalApp &app = GlobalApp::Instance();
        app.ResetRunState();
        ASSERT_TRUE(HeaderFile::LoadLists(app.Store(), fstest::ShareDir() + QStringLiteral("/HeaderFile.cfg"), QString()));
        const QString path = fixturePath(QString::fromLatin1(GetParam().first));
        const quint64 bytes = quint64(QFileInfo(path).size());
        volume = std::make_shared<VOLUMEINFO>();
        volume->MediaKind = MediaKindCode::ImageFixedDisk;
        volume->FsClass = GetParam().second;
        volume->SetDevicePath(path);
        volume->SectorSize = 512;
        volume->SizeBytes = bytes;
        volume->SectorCount = bytes / 512;
        window = std::make_unique<ScanResults>();
        window->ResetScanView();
        window->SetScanVolume(volume);
        window->resize(1100, 720);
        window->show();
        window->StartScanOnVolume(0, qint64(volume->SectorCount));
        ASSERT_TRUE(WaitFor([&] { return window->ResultsFrame->isVisible() && !GlobalApp::Instance().WorkerBusy; },
                            120000));
        // The workers end before the window shows what they found: the
        // completion box comes after the first display, and the views take
        // no click while they fill.
        ASSERT_TRUE(WaitFor([&] {
            bool told = false;
            for (QWidget *w : QApplication::topLevelWidgets())
                told = told || (w->isVisible() && w->inherits("MsgInfoDlg"));
            return told && !GlobalApp::Instance().ResultsViewFilling;
        }));
    }

    void TearDown() override
    {
        window.reset();
        GlobalApp::Instance().ResetRunState();
    }

    // The selected row's id of the details list; 0: none.
    qint64 SelectedRow() const
    {
        for (QTreeWidgetItemIterator it(window->DetailsTree, QTreeWidgetItemIterator::Selected); *it; ++it)
            return (*it)->text(2).toLongLong();
        return 0;
    }

    QTreeWidgetItem *RowOf(qint64 id) const
    {
        for (QTreeWidgetItemIterator it(window->DetailsTree); *it; ++it)
            if ((*it)->text(2).toLongLong() == id)
                return *it;
        return nullptr;
    }

    // The file list in cover flow, showing the card's JPEG photos (their
    // type, under Photos, chosen in the left tree); false when not listed.
    bool ShowJpegsInCoverFlow()
    {
        window->FileListButton->click();
        if (window->ViewState().LeftTreeMode != 2)
            return false;
        window->CoverFlowViewButton->click();
        QTreeWidgetItem *jpeg = nullptr;
        for (QTreeWidgetItemIterator it(window->LeftTree); *it; ++it)
            if ((*it)->text(0).startsWith(QLatin1String("JPEG")) && (*it)->text(7) == QLatin1String("2"))
                jpeg = *it;
        if (!jpeg)
            return false;
        window->LeftTree->clearSelection();
        jpeg->setSelected(true);
        window->LeftTree->setCurrentItem(jpeg);
        window->OnRightTreeWidgetItemShow(jpeg, 0);
        return true;
    }
};

} // namespace

TEST_P(CoverFlowFileList, SlidesCarryTheirFindsSoKeysAndClicksSelectTheirRows)
{
    ASSERT_TRUE(ShowJpegsInCoverFlow());

    PictureFlow *flow = window->CoverFlow;
    ASSERT_GE(flow->slideCount(), 3);
    ASSERT_EQ(flow->slideCount(), window->DetailsTree->topLevelItemCount());
    for (int i = 0; i < flow->slideCount(); ++i) {
        EXPECT_NE(flow->slideId(i), 0) << i;
        const QTreeWidgetItem *row = RowOf(flow->slideId(i));
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(row->text(0), flow->slideText(i)) << i;
    }

    // A click on the right half: the next slide and its row.
    flow->setCenterIndex(0);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(flow->width() - 10, 50), QPointF(flow->width() - 10, 50),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(flow, &press);
    EXPECT_EQ(SelectedRow(), flow->slideId(1));
    // The Right key: the one after it.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(flow, &right);
    // The step animates.
    EXPECT_TRUE(WaitFor([&] { return SelectedRow() == flow->slideId(2); })) << SelectedRow();
    // A row chosen in the list brings its slide to the centre.
    QTreeWidgetItem *first = RowOf(flow->slideId(0));
    ASSERT_NE(first, nullptr);
    window->DetailsTree->setCurrentItem(first);
    EXPECT_TRUE(WaitFor([&] { return flow->centerIndex() == 0; }));
}

// The list under the cover flow sorted again by a click on its File Name
// header: the slides take the list's new order, the chosen one stays in the
// centre, and the next slide to the right is the next row.
TEST_P(CoverFlowFileList, SortingTheListPutsTheSlidesInItsOrder)
{
    ASSERT_TRUE(ShowJpegsInCoverFlow());
    PictureFlow *flow = window->CoverFlow;
    QTreeWidget *list = window->DetailsTree;
    ASSERT_GE(flow->slideCount(), 3);
    const auto rowIds = [list] {
        QList<qint64> ids;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            ids << list->topLevelItem(i)->text(2).toLongLong();
        return ids;
    };
    const auto slideIds = [flow] {
        QList<qint64> ids;
        for (int i = 0; i < flow->slideCount(); ++i)
            ids << flow->slideId(i);
        return ids;
    };
    ASSERT_EQ(slideIds(), rowIds());
    // The second row's slide is chosen.
    const QList<qint64> unsorted = rowIds();
    const qint64 chosen = unsorted.at(1);
    list->setCurrentItem(RowOf(chosen));
    ASSERT_TRUE(WaitFor([&] { return flow->centerIndex() == 1 && !flow->Animating(); }));

    // A click on the File Name header: the other way round.
    QHeaderView *header = list->header();
    const QPoint at(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2);
    const Qt::SortOrder before = header->sortIndicatorOrder();
    testsupport::ClickAt(header->viewport(), at);
    ASSERT_NE(header->sortIndicatorOrder(), before);
    const QList<qint64> sorted = rowIds();
    ASSERT_NE(sorted, unsorted);
    EXPECT_TRUE(WaitFor([&] { return slideIds() == sorted; }));
    EXPECT_EQ(flow->slideId(flow->centerIndex()), chosen);
    for (int i = 0; i < flow->slideCount(); ++i)
        EXPECT_EQ(RowOf(flow->slideId(i))->text(0), flow->slideText(i)) << i;

    // The next slide to the right is the next row of the sorted list.
    const int place = int(sorted.indexOf(chosen));
    ASSERT_LT(place, sorted.size() - 1);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(flow, &right);
    EXPECT_EQ(SelectedRow(), sorted.at(place + 1));
}

INSTANTIATE_TEST_SUITE_P(Volumes, CoverFlowFileList,
                         ::testing::Values(std::pair{"fat32.img", FsClassCode::Fat},
                                           std::pair{"ntfs.img", FsClassCode::Ntfs}));
