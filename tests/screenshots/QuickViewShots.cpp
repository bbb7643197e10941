// Pictures of the cover flow over the photos of a raw scan of real media
// (results_coverflow_pictures.png) and of the notice before a quick preview
// (quick_preview_notice.png), for docs/screenshots/ (the "screenshots"
// target). Runs only when PHOTO_SCREENSHOT_DIR names the folder.

#include "WindowTestSupport.h"

#include "device/ScopedSectorSource.h"
#include "device/VOLUMEINFO.h"
#include "platform/fake/FakeSectorSource.h"
#include "results/views/PictureFlow.h"
#include "results/window/QMessageDialog.h"
#include "results/window/ScanResults.h"
#include "results/window/ViewClasses.h"
#include "results/window/GlobalApp.h"
#include "scan/HeaderFile.h"
#include "tests/support/Fixtures.h"
#include "widgets/Look.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>
#include "PhotoTestPaths.h"

using namespace windowtest;

TEST(QuickViewScreenshots, CoverFlowOfFoundPhotosAndTheNotice)
{
    const QString outDir = qEnvironmentVariable("PHOTO_SCREENSHOT_DIR");
    if (outDir.isEmpty())
        GTEST_SKIP() << "PHOTO_SCREENSHOT_DIR not set";
    QDir().mkpath(outDir);
    Look::InstallApplicationLook(*qApp);
    GlobalApp &app = GlobalApp::Instance();
    ASSERT_TRUE(HeaderFile::LoadLists(
        app.Store(), QDir::cleanPath(QStringLiteral(PHOTO_FIXTURE_DIR "/../share/" PHOTO_APP_NAME "/HeaderFile.cfg")),
        QString()));

    QFile media(QStringLiteral(PHOTO_FIXTURE_DIR "/raw_media.img"));
    ASSERT_TRUE(media.open(QIODevice::ReadOnly));
    const QByteArray card = media.readAll();
    const QString path = QStringLiteral("/media/CANON_EOS.img");
    auto fake = std::make_shared<FakeSectorSource>();
    // The fixture's bytes are served from memory under an invented path, so the window deals with
    // a source called CANON_EOS.img and not with the fixture's own name.
    fake->SetImage(path, card);
    // Declared before the window, so the fake source stays installed until the window has been
    // destroyed.
    ScopedSectorSource scoped(fake);
    const VolumeRef volume = ImageVolume(path, card.size(), MediaKindCode::ImageRemovableDisk);

    ModalResponder responder;
    ScanResults window;
    window.ResetScanView();
    window.SetScanVolume(volume);
    window.resize(1100, 720);
    window.show();
    window.StartScanOnVolume(0, qint64(volume->SectorCount));
    ASSERT_TRUE(WaitFor([&] { return window.ResultsFrame->isVisible() && !app.WorkerBusy; }, 120000));
    // Gives the responder up to five seconds to record this text. The result is not asserted, so
    // the test goes on either way.
    WaitFor([&] { return responder.Texts.contains(QStringLiteral("MsgInfoDlg")); }, 5000);

    // The view is switched first; the folder chosen afterwards is then listed with the cover flow
    // already in use.
    window.CoverFlowViewButton->click();
    for (QTreeWidgetItemIterator it(window.LeftTree); *it; ++it) {
        if ((*it)->text(0).startsWith(QLatin1String("JPEG"))) {
            window.LeftTree->setCurrentItem(*it);
            window.OnRightTreeWidgetItemShow(*it, 0);
            break;
        }
    }
    // Fails early when no JPEG folder was found or its files made no slides, since the picture
    // would then show an empty flow.
    ASSERT_GT(window.CoverFlow->slideCount(), 0);
    // The middle row chosen in the list moves the flow to its slide.
    QTreeWidgetItem *middle = window.DetailsTree->topLevelItem(window.DetailsTree->topLevelItemCount() / 2);
    // The index is half the row count, so 7 rows give row 3. An empty list asks for row 0 and gets
    // a null pointer, which stops the test here.
    ASSERT_NE(middle, nullptr);
    window.DetailsTree->clearSelection();
    window.DetailsTree->setCurrentItem(middle);
    WaitFor([] { return false; }, 3000); // the slide pictures come from the workers
    EXPECT_TRUE(window.grab().save(outDir + QStringLiteral("/results_coverflow_pictures.png")));

    // Built and shown directly, without a blocking exec, so that it can be grabbed by itself. The
    // window is just its parent and does not appear in the picture.
    QMessageDialog notice(app.ShowPreviewNotice, &window);
    notice.show();
    WaitFor([] { return false; }, 200);
    EXPECT_TRUE(notice.grab().save(outDir + QStringLiteral("/quick_preview_notice.png")));
    notice.hide();
    // Leaves the shared application object clear for whatever test runs next in the process.
    app.ResetRunState();
}
