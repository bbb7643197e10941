// The quick preview and the cover flow after a real raw scan of the media
// image: the player gets the capped copy and the find's name, the notice
// comes first, a photo's selection stops the player, and the cover flow's
// slides get their pictures from the workers.

#include "WindowTestSupport.h"
#include "../../fs/FsTestSupport.h"
#include "PictureDifference.h"
#include "UserInput.h"

#include "device/VOLUMEINFO.h"
#include "platform/fake/FakeQuickPreviewPlayer.h"
#include "preview/QuickPlayerPlacement.h"
#include "results/model/TREEITEM.h"
#include "results/views/PictureFlow.h"
#include "results/window/ScanResults.h"
#include "results/window/ViewClasses.h"
#include "results/window/GlobalApp.h"
#include "scan/HeaderFile.h"
#include "tests/support/Fixtures.h"
#include "widgets/AppServices.h"

#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QTemporaryDir>
#include <QFile>
#include <QApplication>
#include <gtest/gtest.h>

#include <cmath>

using namespace windowtest;
using testsupport::ClickRow;

namespace {

// A fresh run with a fake player, as the program's start leaves it.
class QuickViewRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppServices::SetPlayer(&player);
        ASSERT_TRUE(FreshRun());
        GlobalApp::Instance().FileUtilPath = QStringLiteral("/opt/share/FileUtil"); // the program's start sets it
    }
    void TearDown() override
    {
        window.reset();
        AppServices::SetPlayer(nullptr);
        GlobalApp::Instance().ResetRunState();
    }

    FakeQuickPreviewPlayer player;
    std::unique_ptr<ScanResults> window;
};

// ... after a raw scan of the media image.
class QuickViewScan : public QuickViewRun
{
protected:
    void SetUp() override
    {
        QuickViewRun::SetUp();
        if (HasFatalFailure())
            return;
        GlobalApp &app = GlobalApp::Instance();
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
                ClickRow(window->DetailsTree, *it);
            }
        return id;
    }

    // The placed file of the raw media image that the find of an id is, and
    // the picture it stands for: the one its camera embedded in it (where
    // the recogniser found one), else the photo itself.
    static QString SourceOf(qint64 id, QImage *picture)
    {
        GlobalApp &app = GlobalApp::Instance();
        tagNTDIR find;
        {
            QMutexLocker lock(&app.ModelMutex);
            const TREEITEM *item = app.ItemHash.value(id, nullptr);
            if (!item)
                return QString();
            find = *item->Record;
        }
        for (const FixturePlacement &p : fixturePlacements(QStringLiteral("raw_media.tsv"))) {
            if (quint64(p.offset) != find.Location * 512)
                continue;
            const QByteArray bytes = fstest::MediaBytes(p.source);
            quint64 offset = find.Preview1Offset, length = find.Preview1Length;
            if (offset == 0 && find.Preview2Offset != 0) {
                offset = find.Preview2Offset;
                length = find.Preview2Length;
            }
            *picture = QImage::fromData(length ? bytes.mid(qsizetype(offset), qsizetype(length)) : bytes);
            return p.source;
        }
        return QString();
    }
};

// ... after a raw scan of a disk whose only find is a sound.
class QuickViewAfterScan : public QuickViewRun
{
};

} // namespace

TEST_F(QuickViewScan, ASoundPlaysItsCopyAfterTheNoticeAndAPhotoStopsIt)
{
    ModalResponder responder;
    ASSERT_NE(SelectFind(QStringLiteral(".WAV")), 0);
    ASSERT_TRUE(WaitFor([&] { return !player.Starts.isEmpty(); }, 30000));
    const FakeQuickPreviewPlayer::Run run = player.Starts.first();
    EXPECT_EQ(run.Program, "/opt/share/FileUtil");
    // The copy and its name, then where the player is to stand (the window is shown).
    ASSERT_EQ(run.Arguments.size(), 5);
    EXPECT_TRUE(QuickPlayerPlacement::FromArguments(run.Arguments.mid(3)).has_value());
    EXPECT_TRUE(run.Arguments[0].isEmpty());
    EXPECT_TRUE(QFileInfo(run.Arguments[1]).isFile()) << run.Arguments[1].toStdString();
    EXPECT_GT(QFileInfo(run.Arguments[1]).size(), 0);
    EXPECT_TRUE(run.Arguments[2].endsWith(QLatin1String(".WAV"), Qt::CaseInsensitive))
        << run.Arguments[2].toStdString();
    EXPECT_TRUE(responder.Texts.contains(QStringLiteral("QMessageDialog")));
    EXPECT_TRUE(player.IsRunning());

    ASSERT_NE(SelectFind(QStringLiteral(".JPEG")), 0);
    ASSERT_TRUE(WaitFor([&] { return !player.IsRunning(); }));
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
            for (int i = 0; i < flow->slideCount(); ++i)
                if (flow->State().Picture(i).isNull())
                    return false;
            return true;
        },
        30000));
    // Each slide shows its own photo (or the small picture its camera put
    // in it), decoded at most at about twice the slide size: the original's
    // aspect and, at the slide's size, the original's pixels. A stand-in
    // picture shows neither.
    const QSize bound = flow->slideSize() * 2;
    for (int i = 0; i < flow->slideCount(); ++i) {
        QImage original;
        const QString source = SourceOf(flow->slideId(i), &original);
        SCOPED_TRACE(source.toStdString());
        ASSERT_FALSE(source.isEmpty());
        ASSERT_FALSE(original.isNull());
        const QImage slide = flow->State().Picture(i);
        ASSERT_FALSE(slide.isNull());
        EXPECT_LE(slide.width(), qMin(bound.width(), original.width()));
        EXPECT_LE(slide.height(), qMin(bound.height(), original.height()));
        // The same aspect, to the pixel.
        EXPECT_LE(std::abs(qint64(slide.width()) * original.height() - qint64(slide.height()) * original.width()),
                  qint64(qMax(original.width(), original.height())))
            << slide.width() << "x" << slide.height() << " of " << original.width() << "x" << original.height();
        const QImage fitted = original.scaled(slide.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(testsupport::MeanDifference(slide, fitted), 8.0);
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

// A scan whose only find is a sound: the window selects that find by itself
// after the scan, which plays nothing; the user's own click on the selected
// row plays it once, and a second click plays it again.
TEST_F(QuickViewAfterScan, OnlyTheUsersOwnChoicePlaysASound)
{
    GlobalApp &app = GlobalApp::Instance();
    QTemporaryDir dir;
    QByteArray image(2 << 20, '\0');
    const QByteArray tune = fixtureBytes(QStringLiteral("media/tune.wav"));
    ASSERT_FALSE(tune.isEmpty());
    image.replace(64 * 1024, tune.size(), tune);
    const VolumeRef volume =
        WrittenImageVolume(dir.filePath(QStringLiteral("sound only.img")), image, MediaKindCode::ImageFixedDisk);
    ASSERT_TRUE(volume);
    ModalResponder responder;
    window = StartWholeScan(volume);
    ASSERT_TRUE(WaitFor([&] { return window->ResultsFrame->isVisible() && !app.WorkerBusy; }, 120000));
    // The find is shown and chosen by the window, and stays silent.
    QTreeWidgetItem *row = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        const QList<QTreeWidgetItem *> selected = window->DetailsTree->selectedItems();
        row = selected.isEmpty() ? nullptr : selected.first();
        return row != nullptr;
    }, 10000));
    EXPECT_TRUE(row->text(0).endsWith(QStringLiteral(".WAV"), Qt::CaseInsensitive)) << qPrintable(row->text(0));
    WaitFor([] { return false; }, 500);
    EXPECT_TRUE(player.Starts.isEmpty());
    EXPECT_FALSE(responder.Texts.contains(QStringLiteral("QMessageDialog")));

    // The user clicks it, selected as it is: the notice, then the player.
    ClickRow(window->DetailsTree, row);
    ASSERT_TRUE(WaitFor([&] { return !player.Starts.isEmpty(); }, 30000));
    EXPECT_TRUE(responder.Texts.contains(QStringLiteral("QMessageDialog")));
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(player.Starts.size(), 1);
    ClickRow(window->DetailsTree, row);
    EXPECT_TRUE(WaitFor([&] { return player.Starts.size() == 2; }, 30000));
}

// The sound the user chose by a click plays once for that click; every later
// click on its row, while it plays or once its player has ended, plays it
// again. A click on a chosen photo starts no player.
TEST_F(QuickViewScan, ClickingTheChosenSoundAgainPlaysItAgain)
{
    ModalResponder responder;
    ASSERT_NE(SelectFind(QStringLiteral(".WAV")), 0);
    ASSERT_TRUE(WaitFor([&] { return player.Starts.size() == 1; }, 30000));
    WaitFor([] { return false; }, 300);
    ASSERT_EQ(player.Starts.size(), 1) << "one click, one start";
    const QList<QTreeWidgetItem *> selected = window->DetailsTree->selectedItems();
    ASSERT_EQ(selected.size(), 1);
    QTreeWidgetItem *row = selected.first();

    ClickRow(window->DetailsTree, row);
    ASSERT_TRUE(WaitFor([&] { return player.Starts.size() == 2; }, 30000)) << "clicked again while it plays";
    player.EndByItself();
    ClickRow(window->DetailsTree, row);
    ASSERT_TRUE(WaitFor([&] { return player.Starts.size() == 3; }, 30000)) << "clicked again once it ended";
    EXPECT_TRUE(player.IsRunning());
    EXPECT_EQ(player.Starts.at(2).Arguments.value(2), player.Starts.at(0).Arguments.value(2));

    ASSERT_NE(SelectFind(QStringLiteral(".JPEG")), 0);
    ASSERT_TRUE(WaitFor([&] { return !player.IsRunning(); }));
    ClickRow(window->DetailsTree, window->DetailsTree->selectedItems().value(0));
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(player.Starts.size(), 3);
}
