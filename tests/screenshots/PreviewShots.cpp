// Pictures of the preview pane of the results window after a scan of the raw
// media image (preview_*.png): the first picture shown by itself, a selected
// PNG find, and the thumbnails of the JPEG finds.

#include "WindowTestSupport.h"

#include "results/model/TREEITEM.h"
#include "results/window/PreviewPaneController.h"
#include "results/window/ScanResults.h"
#include "results/window/ViewClasses.h"
#include "results/window/GlobalApp.h"
#include "scan/HeaderFile.h"
#include "widgets/Look.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "PhotoTestPaths.h"

using namespace windowtest;

TEST(PreviewScreenshots, FirstPictureSelectionAndThumbnails)
{
    const QString outDir = qEnvironmentVariable("PHOTO_SCREENSHOT_DIR");
    if (outDir.isEmpty())
        GTEST_SKIP() << "PHOTO_SCREENSHOT_DIR not set";
    QDir().mkpath(outDir);
    // Static, so that the folder outlives this test: the path set next stays in force for the rest
    // of the process.
    static QTemporaryDir settingsDir;
    // Turns the user's settings to the temporary folder, so the run neither reads nor changes the
    // real ones. It has to come before the first QSettings object that should use it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    {
        // The block ends the object, and its destructor writes the values out before the window is
        // made.
        QSettings settings(QStringLiteral("Vantrel"), QStringLiteral("VantrelPelorixPhotoRecoveryInfo"));
        settings.setValue(QStringLiteral("ShowThumbPreview"), true);
        settings.setValue(QStringLiteral("CovertThumbPreview"), true);
    }
    Look::InstallApplicationLook(*qApp);
    GlobalApp &app = GlobalApp::Instance();
    // The application object is shared by the whole process, so it is cleared before the lists are
    // loaded and again at the end.
    app.ResetRunState();
    ASSERT_TRUE(HeaderFile::LoadLists(
        app.Store(), QDir::cleanPath(QStringLiteral(PHOTO_FIXTURE_DIR "/../share/" PHOTO_APP_NAME "/HeaderFile.cfg")),
        QString()));
    const QString path = fixturePath(QStringLiteral("raw_media.img"));
    auto volume = std::make_shared<VOLUMEINFO>();
    volume->MediaKind = MediaKindCode::ImageRemovableDisk;
    volume->SetDevicePath(path);
    volume->SectorSize = 512;
    volume->SizeBytes = quint64(QFileInfo(path).size());
    // Whole sectors: a remainder of fewer than 512 bytes at the end of the file is dropped by the
    // division.
    volume->SectorCount = volume->SizeBytes / 512;

    // Declared before the window, so it is there during the scan and is destroyed after the
    // window.
    ModalResponder responder;
    ScanResults window;
    window.ResetScanView();
    window.SetScanVolume(volume);
    window.resize(1100, 720);
    window.show();
    window.StartScanOnVolume(0, qint64(volume->SectorCount));
    // Both conditions are needed: the results must be on show and the worker must have finished.
    // The limit is two minutes.
    ASSERT_TRUE(WaitFor([&] { return window.ResultsFrame->isVisible() && !app.WorkerBusy; }, 120000));
    ASSERT_NE(window.Previews, nullptr);
    // An id other than 0 means the pane shows a picture, here without any row having been selected
    // by the test.
    ASSERT_TRUE(WaitFor([&] { return window.Previews->ShownId() != 0; }, 30000));
    WaitFor([] { return false; }, 300);
    EXPECT_TRUE(window.grab().save(outDir + QStringLiteral("/preview_first_picture.png")));

    // A PNG find selected in its folder.
    for (QTreeWidgetItemIterator it(window.LeftTree); *it; ++it) {
        if ((*it)->text(0).startsWith(QLatin1String("PNG"))) {
            window.LeftTree->setCurrentItem(*it);
            // Called directly, as setting the current item is not relied on to fill the details
            // list. The loop stops at the first folder whose name begins with PNG.
            window.OnRightTreeWidgetItemShow(*it, 0);
            break;
        }
    }
    if (QTreeWidgetItem *row = window.DetailsTree->topLevelItem(0)) {
        window.DetailsTree->clearSelection();
        row->setSelected(true);
        // Column 2 of a details row holds the id of the find, which is compared with the id the
        // pane reports. The wait is not asserted, so after 30 seconds the picture is taken as
        // things stand.
        const qint64 id = row->text(2).toLongLong();
        WaitFor([&] { return window.Previews->ShownId() == id; }, 30000);
    }
    WaitFor([] { return false; }, 300);
    EXPECT_TRUE(window.grab().save(outDir + QStringLiteral("/preview_selected_png.png")));

    // The JPEG finds as thumbnails.
    for (QTreeWidgetItemIterator it(window.LeftTree); *it; ++it) {
        if ((*it)->text(0).startsWith(QLatin1String("JPEG"))) {
            window.LeftTree->setCurrentItem(*it);
            window.OnRightTreeWidgetItemShow(*it, 0);
            break;
        }
    }
    bool done = false;
    // Connected before the click, or a signal sent early would be missed and the wait below would
    // run its full 30 seconds.
    QObject::connect(window.Previews, &PreviewPaneController::ThumbnailsDone, [&] { done = true; });
    window.ThumbViewButton->click();
    WaitFor([&] { return done; }, 30000);
    WaitFor([] { return false; }, 300);
    EXPECT_TRUE(window.grab().save(outDir + QStringLiteral("/preview_thumbnails.png")));
    app.ResetRunState();
}
