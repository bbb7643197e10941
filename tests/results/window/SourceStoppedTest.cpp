// A card that dies while the results window scans it (reads past the cache
// fail from then on; what was cached still answers): the scan ends within
// seconds and the window says that the source stopped responding, with the
// files found before listed, in place of the completion or "No Data Found !",
// and never that the device cannot be read: it read well before.

#include "WindowTestSupport.h"

#include "../../fs/FsTestSupport.h"

#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeSectorSource.h"
#include "results/window/GlobalApp.h"
#include "results/window/ScanResults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace windowtest;

namespace {

const QString kStopped = QStringLiteral("The source stopped responding.|");
const QString kFound = QStringLiteral("The scan ended there. The files it found before are listed. Please check the "
                                      "disk or card and that it is connected, then scan it again for the others.");
const QString kNone = QStringLiteral("The scan ended there, before it found any file. Please check the disk or card "
                                     "and that it is connected, then scan it again.");

class SourceStopped : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FreshRun());
        ASSERT_TRUE(dir.isValid());
        volume = WrittenImageVolume(dir.filePath(QStringLiteral("card.img")),
                                    fixtureBytes(QStringLiteral("photo_card_fat.img")),
                                    MediaKindCode::ImageRemovableDisk);
        ASSERT_TRUE(volume);
        volume->FsClass = FsClassCode::Fat;
    }
    void TearDown() override
    {
        window.reset();
        GlobalApp::Instance().ResetRunState();
    }

    // Scans the card served by source to its end, answering every box; the
    // boxes' texts. With PHOTO_SCREENSHOT_DIR set, the first box is grabbed
    // there as shot.png.
    QStringList Scan(const std::shared_ptr<FakeSectorSource> &source, const QString &shot = QString())
    {
        ScopedSectorSource scoped(source);
        GlobalApp &app = GlobalApp::Instance();
        ModalResponder responder(QMessageBox::Ok);
        QTimer grabber;
        const QString shots = qEnvironmentVariable("PHOTO_SCREENSHOT_DIR");
        if (!shot.isEmpty() && !shots.isEmpty()) {
            QObject::connect(&grabber, &QTimer::timeout, &grabber, [&grabber, shots, shot] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    QDir().mkpath(shots);
                    box->grab().save(shots + QLatin1Char('/') + shot + QStringLiteral(".png"));
                    grabber.stop();
                }
            });
            grabber.start(5); // before the responder's next look
        }
        wentBack = false;
        window = StartWholeScan(volume);
        QObject::connect(window.get(), &ScanResults::OnGoBack, window.get(), [this] { wentBack = true; });
        EXPECT_TRUE(WaitFor([&] { return !app.WorkerBusy && !responder.Texts.isEmpty(); }));
        WaitFor([] { return false; }, 300); // a second box would come now
        QApplication::processEvents();
        return responder.Texts;
    }

    QTemporaryDir dir;
    VolumeRef volume;
    std::unique_ptr<ScanResults> window;
    bool wentBack = false;
};

} // namespace

TEST_F(SourceStopped, TheWindowSaysTheSourceStoppedAndKeepsWhatWasFound)
{
    const QByteArray card = fixtureBytes(QStringLiteral("photo_card_fat.img"));
    // The whole scan, to know how many reads it takes and what it finds.
    auto alive = std::make_shared<FakeSectorSource>();
    alive->SetImage(volume->DevicePath, card);
    const QStringList completed = Scan(alive);
    ASSERT_EQ(completed.size(), 1);
    EXPECT_FALSE(completed.first().startsWith(kStopped)) << qPrintable(completed.first());
    const int reads = alive->ReadCount();
    const quint32 all = GlobalApp::Instance().FoundFileCount.load();
    ASSERT_GT(all, 100u);
    window.reset();
    ASSERT_TRUE(FreshRun());

    // Dead halfway through the walk: the box in place of the completion,
    // and the window stays with the files found.
    auto dying = std::make_shared<FakeSectorSource>();
    dying->SetImage(volume->DevicePath, card);
    dying->DieAfterReads(volume->DevicePath, reads / 2);
    EXPECT_EQ(Scan(dying, QStringLiteral("source-stopped")), QStringList{kStopped + kFound});
    EXPECT_TRUE(dying->Died(volume->DevicePath));
    EXPECT_FALSE(wentBack);
    const quint32 kept = GlobalApp::Instance().FoundFileCount.load();
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, all);
    window.reset();
    ASSERT_TRUE(FreshRun());

    // Dead once the tables were read, before any file: the box in place of
    // "No Data Found !", never "This device cannot be read.", and back.
    auto early = std::make_shared<FakeSectorSource>();
    early->SetImage(volume->DevicePath, card);
    early->DieAfterReads(volume->DevicePath, 6);
    EXPECT_EQ(Scan(early), QStringList{kStopped + kNone});
    EXPECT_TRUE(early->Died(volume->DevicePath));
    EXPECT_EQ(GlobalApp::Instance().FoundFileCount.load(), 0u);
}
