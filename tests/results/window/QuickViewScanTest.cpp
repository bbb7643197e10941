// The quick preview and the cover flow after a real raw scan of the media
// image: the player gets the capped copy and the find's name, the notice
// comes first, a photo's selection stops the player, and the cover flow's
// slides get their pictures from the workers.

#include "WindowTestSupport.h"

#include "device/VOLUMEINFO.h"
#include "platform/fake/FakeQuickPreviewPlayer.h"
#include "results/model/TREEITEM.h"
#include "results/views/PictureFlow.h"
#include "results/window/ScanResults.h"
#include "results/window/ViewClasses.h"
#include "scan/GlobalApp.h"
#include "scan/HeaderFile.h"
#include "tests/support/Fixtures.h"
#include "widgets/AppServices.h"

#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

using namespace windowtest;

namespace {

class QuickViewScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppServices::SetPlayer(&player);
        GlobalApp &app = GlobalApp::Instance();
        app.ResetRunState();
        ASSERT_TRUE(HeaderFile::LoadLists(
            app, QDir::cleanPath(QStringLiteral(PHOTO_FIXTURE_DIR "/../share/" PHOTO_APP_NAME "/HeaderFile.cfg")),
            QString()));
        app.FileUtilPath = QStringLiteral("/opt/share/FileUtil"); // the program's start sets it
        const QString path = fixturePath(QStringLiteral("raw_media.img"));
        const qint64 bytes = QFileInfo(path).size();
        auto volume = std::make_shared<VOLUMEINFO>();
        volume->MediaKind = MediaKindCode::ImageFixedDisk;
        volume->SetDevicePath(path);
        volume->SectorSize = 512;
        volume->SizeBytes = quint64(bytes);
        volume->SectorCount = quint64(bytes + 511) / 512;
        window = std::make_unique<ScanResults>();
        ASSERT_NE(window->Previews, nullptr);
        window->ResetScanView();
        window->SetScanVolume(volume);
        window->resize(1100, 720);
        window->show();
        window->StartScanOnVolume(0, qint64(volume->SectorCount));
        ASSERT_TRUE(WaitFor([&] { return window->ResultsFrame->isVisible() && !app.WorkerBusy; }, 120000));
    }
    void TearDown() override
    {
        window.reset();
        AppServices::SetPlayer(nullptr);
        GlobalApp::Instance().ResetRunState();
    }

    // Shows the folder of the first find whose name ends so and selects its row.
    qint64 SelectFind(const QString &ending)
    {
        GlobalApp &app = GlobalApp::Instance();
        qint64 id = 0, folder = 0;
        {
            QMutexLocker lock(&app.ModelMutex);
            for (TREEITEM *item : std::as_const(app.ItemHash))
                if (item->Record->IsFile() && item->Record->Name.endsWith(ending, Qt::CaseInsensitive)) {
                    id = item->Record->Id;
                    folder = item->Record->ParentId;
                    break;
                }
        }
        if (id == 0)
            return 0;
        for (QTreeWidgetItemIterator it(window->LeftTree); *it; ++it)
            if ((*it)->text(1).toLongLong() == folder)
                window->ShowRightTreeWidgetItem(*it);
        for (QTreeWidgetItemIterator it(window->DetailsTree); *it; ++it)
            if ((*it)->text(2).toLongLong() == id) {
                window->DetailsTree->clearSelection();
                (*it)->setSelected(true);
            }
        return id;
    }

    FakeQuickPreviewPlayer player;
    std::unique_ptr<ScanResults> window;
};

} // namespace

TEST_F(QuickViewScan, ASoundPlaysItsCopyAfterTheNoticeAndAPhotoStopsIt)
{
    ModalResponder responder;
    ASSERT_NE(SelectFind(QStringLiteral(".WAV")), 0);
    ASSERT_TRUE(WaitFor([&] { return !player.Starts.isEmpty(); }, 30000));
    const FakeQuickPreviewPlayer::Run run = player.Starts.first();
    EXPECT_EQ(run.Program, "/opt/share/FileUtil");
    ASSERT_EQ(run.Arguments.size(), 3);
    EXPECT_TRUE(run.Arguments[0].isEmpty());
    EXPECT_TRUE(QFileInfo(run.Arguments[1]).isFile()) << run.Arguments[1].toStdString();
    EXPECT_GT(QFileInfo(run.Arguments[1]).size(), 0);
    EXPECT_TRUE(run.Arguments[2].endsWith(QLatin1String(".WAV"), Qt::CaseInsensitive))
        << run.Arguments[2].toStdString();
    EXPECT_TRUE(responder.Texts.contains(QStringLiteral("QMessageDialog")));
    EXPECT_TRUE(player.IsRunning());

    ASSERT_NE(SelectFind(QStringLiteral(".JPEG")), 0);
    ASSERT_TRUE(WaitFor([&] { return !player.IsRunning(); }, 10000));
    // The stopped player's copy does not stay in the preview folder.
    EXPECT_FALSE(QFileInfo::exists(run.Arguments[1])) << run.Arguments[1].toStdString();
}

TEST_F(QuickViewScan, CoverFlowSlidesGetTheirPicturesFromTheWorkers)
{
    window->CoverFlowViewButton->click();
    for (QTreeWidgetItemIterator it(window->LeftTree); *it; ++it)
        if ((*it)->text(0).startsWith(QLatin1String("JPEG"))) {
            window->LeftTree->setCurrentItem(*it);
            window->OnRightTreeWidgetItemShow(*it, 0);
        }
    PictureFlow *flow = window->CoverFlow;
    ASSERT_EQ(flow->slideCount(), 3);
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const QImage &image : flow->State().SlideImages)
                if (image.isNull())
                    return false;
            return true;
        },
        30000));
    // Decoded at about twice the slide size, not at full size.
    for (const QImage &image : flow->State().SlideImages) {
        EXPECT_LE(image.width(), 240);
        EXPECT_LE(image.height(), 200);
    }
    // A click on the right half moves to the next slide and selects its row.
    flow->setCenterIndex(0);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(flow->width() - 10, 50), QPointF(flow->width() - 10, 50),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(flow, &press);
    const qint64 next = flow->slideId(1);
    bool selected = false;
    for (QTreeWidgetItemIterator it(window->DetailsTree); *it; ++it)
        if ((*it)->text(2).toLongLong() == next)
            selected = (*it)->isSelected();
    EXPECT_TRUE(selected);
}
