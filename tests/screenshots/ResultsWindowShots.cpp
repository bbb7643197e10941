// Pictures of the results window during and after a raw scan of real media
// (results_scanning.png, results_done.png, results_views_signature.png), for
// docs/screenshots/ (the "screenshots" target). Runs only when
// PHOTO_SCREENSHOT_DIR names the folder to write them to.

#include "WindowTestSupport.h"

#include "widgets/Look.h"
#include "results/window/GlobalApp.h"
#include "device/VOLUMEINFO.h"
#include "device/ScopedSectorSource.h"
#include "platform/SectorSource.h"
#include "platform/fake/FakeSectorSource.h"
#include "results/window/MsgInfoDlg.h"
#include "results/window/ScanResults.h"
#include "results/window/ViewClasses.h"
#include "scan/HeaderFile.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTreeWidgetItemIterator>
#include <QTimer>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

using namespace windowtest;

namespace {

// Serves an image from memory, slowly enough that the scan can be watched.
class SlowSource : public SectorSource
{
public:
    explicit SlowSource(std::shared_ptr<FakeSectorSource> inner)
        : m_inner(std::move(inner))
    {
    }
    qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        QThread::msleep(40);
        return m_inner->ReadAt(path, offset, buffer, count);
    }

private:
    std::shared_ptr<FakeSectorSource> m_inner;
};

} // namespace

TEST(ResultsScreenshots, DuringAndAfterARawScan)
{
    const QString outDir = qEnvironmentVariable("PHOTO_SCREENSHOT_DIR");
    if (outDir.isEmpty())
        GTEST_SKIP() << "PHOTO_SCREENSHOT_DIR not set";
    QDir().mkpath(outDir);
    Look::InstallApplicationLook(*qApp);
    GlobalApp &app = GlobalApp::Instance();
    ASSERT_TRUE(FreshRun());

    // A card of 24 MiB: the real media image again and again, with empty
    // stretches between.
    const QByteArray media = fixtureBytes(QStringLiteral("raw_media.img"));
    QByteArray card;
    while (card.size() < 24 * 1024 * 1024) {
        card += media;
        card += QByteArray(1024 * 1024 - media.size() % 512, '\0');
    }
    const QString path = QStringLiteral("/media/CANON_EOS.img");
    auto fake = std::make_shared<FakeSectorSource>();
    fake->SetImage(path, card);
    ScopedSectorSource scoped(std::make_shared<SlowSource>(fake));

    const VolumeRef volume = ImageVolume(path, card.size(), MediaKindCode::ImageRemovableDisk);

    auto responder = std::make_unique<ModalResponder>();
    ScanResults window;
    window.ResetScanView();
    window.SetScanVolume(volume);
    window.resize(1100, 720);
    window.show();
    window.StartScanOnVolume(0, qint64(volume->SectorCount));
    ASSERT_TRUE(WaitFor([&] {
        return window.ScanProgressBar->maximum() > 0
               && window.ScanProgressBar->value() > window.ScanProgressBar->maximum() * 2 / 5;
    }));
    WaitFor([] { return false; }, 300);
    EXPECT_TRUE(window.grab().save(outDir + QStringLiteral("/results_scanning.png")));
    // The same at the window's least size: the heading wraps and shows whole.
    window.resize(850, 600);
    WaitFor([] { return false; }, 300);
    EXPECT_TRUE(window.grab().save(outDir + QStringLiteral("/results_scanning_small.png")));
    window.resize(1100, 720);

    ASSERT_TRUE(WaitFor([&] { return window.ResultsFrame->isVisible() && !app.WorkerBusy; }, 120000));
    WaitFor([&] { return responder->Texts.contains(QStringLiteral("MsgInfoDlg")); }, 5000);
    // Mark a few finds as a user would before recovering.
    QTreeWidget *rows = window.DetailsTree;
    for (int i = 0; i < rows->topLevelItemCount() && i < 3; ++i) {
        rows->topLevelItem(i)->setCheckState(0, Qt::Checked);
        window.CheckedRightTreeWidgetItem(rows->topLevelItem(i), 0);
    }
    WaitFor([] { return false; }, 300);
    EXPECT_TRUE(window.grab().save(outDir + QStringLiteral("/results_done.png")));

    // The confirmation of a saved scan, as the window shows it (grabbed
    // here before it is answered).
    responder.reset();
    QTemporaryDir scanDir;
    ScanResults::SetScanInfoPathChooser(
        [&scanDir](QWidget *) { return scanDir.filePath(QStringLiteral("card scan")); });
    QTimer grabBox;
    QObject::connect(&grabBox, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        grabBox.stop();
        WaitFor([] { return false; }, 200);
        EXPECT_TRUE(box->grab().save(outDir + QStringLiteral("/scan_info_saved.png")));
        box->done(QMessageBox::Ok);
    });
    grabBox.start(20);
    EXPECT_TRUE(window.WriteScanInfoFile());
    grabBox.stop();
    ScanResults::SetScanInfoPathChooser(nullptr);
    responder = std::make_unique<ModalResponder>();

    // The icons of another type folder of the signature scan.
    window.ThumbViewButton->click();
    for (QTreeWidgetItemIterator it(window.LeftTree); *it; ++it) {
        if ((*it)->text(0).startsWith(QLatin1String("PNG"))) {
            window.LeftTree->setCurrentItem(*it);
            window.OnRightTreeWidgetItemShow(*it, 0);
            break;
        }
    }
    WaitFor([] { return false; }, 300);
    EXPECT_TRUE(window.grab().save(outDir + QStringLiteral("/results_views_signature.png")));

    // The dialog that ends the reading of a saved scan: it says the scan was
    // loaded, as nothing was scanned.
    MsgInfoDlg loadedEnd(nullptr);
    loadedEnd.SayScanLoaded();
    loadedEnd.show();
    WaitFor([] { return false; }, 200);
    EXPECT_TRUE(loadedEnd.grab().save(outDir + QStringLiteral("/scan_loaded.png")));
    loadedEnd.hide();
    app.ResetRunState();
}
