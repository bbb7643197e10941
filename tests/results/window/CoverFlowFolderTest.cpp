// The cover flow of a large folder: a raw scan finds a thousand small
// photos; in the cover flow the slides around the centre get their
// pictures without a click, and the list under the slides is in the order
// the details view sorts the same folder, slide for slide.

#include "WindowTestSupport.h"

#include "results/views/PictureFlow.h"
#include "results/window/ScanResults.h"
#include "results/window/GlobalApp.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

using namespace windowtest;

namespace {

// A small JPEG of its own size (so its own name) and colours, padded to
// whole sectors.
QByteArray SmallPhoto(int k)
{
    QImage image(16 + k % 50, 8 + k / 50, QImage::Format_RGB32);
    image.fill(qRgb((k * 37) % 256, (k * 91) % 256, (k * 53) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    bytes.append(QByteArray((512 - bytes.size() % 512) % 512, '\0'));
    return bytes;
}

class CoverFlowFolder : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FreshRun()); }
    void TearDown() override
    {
        window.reset();
        GlobalApp::Instance().ResetRunState();
    }
    QTemporaryDir dir;
    std::unique_ptr<ScanResults> window;
};

QStringList RowNames(QTreeWidget *tree)
{
    QStringList names;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        names << (*it)->text(0);
    return names;
}

} // namespace

TEST_F(CoverFlowFolder, AThousandPhotosShowTheirCentreAtOnceAndTheListFollowsTheSort)
{
    QByteArray disk(64 * 1024, '\0');
    for (int k = 0; k < 1000; ++k)
        disk += SmallPhoto(k);
    disk += QByteArray(64 * 1024, '\0');
    const VolumeRef volume =
        WrittenImageVolume(dir.filePath(QStringLiteral("photos.img")), disk, MediaKindCode::ImageFixedDisk);
    ASSERT_TRUE(volume);
    ModalResponder responder;
    window = StartWholeScan(volume);
    window->resize(850, 600);
    // The scan's end: its box comes after the views are filled; a folder
    // shown before then is filled a second time under the test.
    ASSERT_TRUE(WaitFor(
        [&] {
            return window->ResultsFrame->isVisible() && !GlobalApp::Instance().WorkerBusy &&
                   responder.Texts.contains(QStringLiteral("MsgInfoDlg"));
        },
        120000));
    QTreeWidgetItem *jpegFolder = nullptr;
    for (QTreeWidgetItemIterator it(window->LeftTree); *it; ++it)
        if ((*it)->text(0).startsWith(QLatin1String("JPEG")))
            jpegFolder = *it;
    ASSERT_NE(jpegFolder, nullptr);

    // The details view of the folder, sorted by name, largest first.
    window->LeftTree->setCurrentItem(jpegFolder);
    window->OnRightTreeWidgetItemShow(jpegFolder, 0);
    window->DetailsTree->sortItems(0, Qt::DescendingOrder);
    const QStringList sorted = RowNames(window->DetailsTree);
    ASSERT_EQ(sorted.size(), 1000);

    window->CoverFlowViewButton->click();
    window->OnRightTreeWidgetItemShow(jpegFolder, 0);
    PictureFlow *flow = window->CoverFlow;
    ASSERT_EQ(flow->slideCount(), 1000);
    // The list under the slides: the same order as the details view.
    EXPECT_EQ(RowNames(window->DetailsTree), sorted);
    // Slide for slide.
    QStringList slides;
    for (int i = 0; i < flow->slideCount(); ++i)
        slides << flow->slideText(i);
    EXPECT_EQ(slides, sorted);

    // The slides around the centre get their pictures with no click.
    QElapsedTimer clock;
    clock.start();
    const int centre = flow->TargetIndex();
    EXPECT_TRUE(WaitFor(
        [&] {
            for (int i = qMax(0, centre - 3); i <= qMin(flow->slideCount() - 1, centre + 3); ++i)
                if (flow->State().Picture(i).isNull())
                    return false;
            return true;
        },
        8000))
        << "the centre slides had no pictures after " << clock.elapsed() << " ms";
}
