// The running preview of FAT and NTFS scans: the walk asks for the picture of
// every 512th photo it meets, the preview worker reads that find while the
// walk goes on (through what the scan's thread worked out for it, never the
// reader itself), and the running-preview label shows its picture. With the
// setting off nothing is asked.

#include "../../results/window/WindowTestSupport.h"
#include "../../fs/FsTestSupport.h"
#include "SettingsFolder.h"

#include "preview/QPreviewThread.h"
#include "results/window/ScanResults.h"
#include "scan/FoundFileSource.h"
#include "results/window/GlobalApp.h"
#include "scan/HeaderFile.h"
#include "scan/ScanSession.h"

#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>

using namespace windowtest;

namespace {

struct CardCase
{
    const char *image;
    FsClassCode fileSystem;
};

void PrintTo(const CardCase &c, std::ostream *os)
{
    *os << c.image;
}

void SetSetting(const char *key, bool value)
{
    QSettings(QStringLiteral("Vantrel"), QStringLiteral("VantrelPelorixPhotoRecoveryInfo"))
        .setValue(QLatin1String(key), value);
}

class RunningPreviewOfVolumes : public ::testing::TestWithParam<CardCase>
{
protected:
    QTemporaryDir settingsDir;
    std::unique_ptr<ScanResults> window;
    VolumeRef volume;

    void SetUp() override
    {
        SettingsFolder::Use(settingsDir.path());
        SetSetting("ShowThumbPreview", true);
        SetSetting("CovertThumbPreview", false);
    }

    void TearDown() override
    {
        window.reset();
        SettingsFolder::UseProgramFolder();
        GlobalApp::Instance().ResetRunState();
    }

    // A new window over the card; before runs on it before its scan starts.
    void Scan(const std::function<void()> &before)
    {
        GlobalApp &app = GlobalApp::Instance();
        app.ResetRunState();
        ASSERT_TRUE(HeaderFile::LoadLists(app.Store(), fstest::ShareDir() + QStringLiteral("/HeaderFile.cfg"), QString()));
        const QString path = fixturePath(QString::fromLatin1(GetParam().image));
        const quint64 bytes = quint64(QFileInfo(path).size());
        ASSERT_GT(bytes, 0u) << path.toStdString();
        volume = std::make_shared<VOLUMEINFO>();
        volume->MediaKind = MediaKindCode::ImageFixedDisk;
        volume->FsClass = GetParam().fileSystem;
        volume->SetDevicePath(path);
        volume->SectorSize = 512;
        volume->SizeBytes = bytes;
        volume->SectorCount = bytes / 512;
        window = std::make_unique<ScanResults>();
        window->ResetScanView();
        window->SetScanVolume(volume);
        window->resize(1100, 720);
        window->show();
        before();
        window->StartScanOnVolume(0, qint64(volume->SectorCount));
        ASSERT_TRUE(WaitFor([&] { return window->ResultsFrame->isVisible() && !GlobalApp::Instance().WorkerBusy; },
                            120000));
        // Requests come queued; the worker answers them after the walk too.
        WaitFor([&] { return !window->PreviewThread->IsBusy(); }, 30000);
        WaitFor([] { return false; }, 200);
    }
};

} // namespace

TEST_P(RunningPreviewOfVolumes, ShowsThe512thPhotoOnlyWhenTheSettingIsOn)
{
    // The card's 512th photo (and those after it) is this one; the 511
    // before it are another, smaller picture.
    const QImage want = QImage::fromData(fstest::MediaBytes(QStringLiteral("photo_jfif_exif.jpg")));
    const QImage other = QImage::fromData(fstest::MediaBytes(QStringLiteral("photo_plain.jpg")));
    ASSERT_FALSE(want.isNull());
    ASSERT_NE(want.size(), other.size());
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        SetSetting("ShowPreviewDuringScanning", on);
        std::atomic<int> asked{0};
        std::atomic<bool> askedWhileScanning{false};
        std::atomic<int> pictures{0};
        QList<QImage> shown;
        Scan([&] {
            ScanSession &session = GlobalApp::Instance().Session();
            QObject::connect(&session, &ScanSession::RunningPreviewWanted, window.get(),
                             [&](const tagNTDIR &, std::shared_ptr<const FoundFileSource> files) {
                                 ++asked;
                                 askedWhileScanning = files != nullptr && GlobalApp::Instance().WorkerBusy;
                             },
                             Qt::DirectConnection);
            QObject::connect(window->PreviewThread, &QPreviewThread::SetPixmap, window->PreviewThread,
                             [&](const QImage &) { ++pictures; }, Qt::DirectConnection);
            // After the window's own slot has placed it: what the label shows.
            QObject::connect(window->PreviewThread, &QPreviewThread::SetPixmap, window.get(),
                             [&](const QImage &) { shown << window->RunningPreviewLabel->pixmap().toImage(); },
                             Qt::QueuedConnection);
        });
        if (!on) {
            EXPECT_EQ(asked.load(), 0);
            EXPECT_EQ(pictures.load(), 0);
            EXPECT_TRUE(shown.isEmpty());
            continue;
        }
        EXPECT_EQ(asked.load(), 1); // 520 photos: only the 512th
        EXPECT_TRUE(askedWhileScanning.load());
        // The request reaches the worker queued, maybe after the wait for
        // it to be idle: its picture is waited for.
        EXPECT_TRUE(WaitFor([&] { return pictures.load() >= 1 && !shown.isEmpty(); }, 30000));
        ASSERT_EQ(pictures.load(), 1);
        ASSERT_EQ(shown.size(), 1);
        const QImage label = shown.first().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(label.size(), want.size()); // smaller than the pane: shown as it is
        EXPECT_EQ(label, want.convertToFormat(QImage::Format_RGB32));
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, RunningPreviewOfVolumes,
                         ::testing::Values(CardCase{"photo_card_fat.img", FsClassCode::Fat},
                                           CardCase{"photo_card_ntfs.img", FsClassCode::Ntfs}));
