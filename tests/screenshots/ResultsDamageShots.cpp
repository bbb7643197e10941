// Pictures of what the results window says of a damaged source, for
// docs/screenshots/ (the "screenshots" target): the list modes not offered
// after a scan of a quick-formatted card (results_quick_formatted.png), the
// box that names the folders whose listing could not be read whole
// (unread_folders.png), and the box at the end of a save from a partly
// failing source (save_damage.png). Runs only when PHOTO_SCREENSHOT_DIR
// names the folder to write them to.

#include "WindowTestSupport.h"

#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeSectorSource.h"
#include "results/model/DamagedFolders.h"
#include "results/model/TREEITEM.h"
#include "results/window/GlobalApp.h"
#include "results/window/ScanResults.h"
#include "results/window/ViewClasses.h"
#include "scan/FoundFileSource.h"
#include "scan/ScanSession.h"
#include "scan/VolumeScanner.h"
#include "tests/support/Fixtures.h"
#include "widgets/Look.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QLabel>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

using namespace windowtest;

namespace {

// Answers every box and dialog; the first message box whose text holds
// `part` is saved as a picture at path before it is answered.
class BoxPicture : public QObject
{
public:
    BoxPicture(const QString &part, const QString &path) : m_part(part), m_path(path)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        // Polling from a timer works while a modal box runs its own event loop, which is when the
        // code that opened the box is held up and cannot answer it.
        m_timer.start(20);
    }
    bool Taken = false;

private:
    void Poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            // The two texts are joined because the phrase looked for may stand in either of them.
            // Once a picture has been taken, later boxes are answered without another.
            if (!Taken && (box->text() + box->informativeText()).contains(m_part)) {
                WaitFor([] { return false; }, 200);
                // Holds the result of the save, so a picture that could not be written leaves
                // Taken false and the test fails on it.
                Taken = box->grab().save(m_path);
            }
            box->done(QMessageBox::Ok);
        } else if (auto *dialog = qobject_cast<QDialog *>(modal);
                   dialog && qstrcmp(dialog->metaObject()->className(), "QSavingProgress") != 0) {
            // Other dialogs are accepted straight away, except one whose class is QSavingProgress:
            // it is left alone, so that the save it belongs to is not cut short by the poll.
            dialog->accept();
        }
    }
    QString m_part;
    QString m_path;
    QTimer m_timer;
};

class ResultsDamageShots : public ::testing::Test
{
protected:
    QString outDir;
    // Held by pointer so that ScanFat can make the window after the test has set up its source,
    // and TearDown can end it at a chosen moment.
    std::unique_ptr<ScanResults> window;

    void SetUp() override
    {
        outDir = qEnvironmentVariable("PHOTO_SCREENSHOT_DIR");
        // A skip in SetUp keeps the test body from running, but TearDown still runs; it copes with
        // a window that was never made.
        if (outDir.isEmpty())
            GTEST_SKIP() << "PHOTO_SCREENSHOT_DIR not set";
        QDir().mkpath(outDir);
        Look::InstallApplicationLook(*qApp);
        ASSERT_TRUE(FreshRun());
    }
    void TearDown() override
    {
        // The window goes first, because it works on the shared state that the reset clears.
        window.reset();
        GlobalApp::Instance().ResetRunState();
    }

    // Scans the image as a FAT volume and returns with the results on show. Something that answers
    // modal boxes has to be alive before the call. An ASSERT that fails in here ends this helper
    // and not the test that called it.
    void ScanFat(const QString &path, const QString &name)
    {
        VolumeRef volume = ImageVolume(path, QFileInfo(path).size(), MediaKindCode::ImageRemovableDisk);
        volume->FsClass = FsClassCode::Fat;
        volume->SetDisplayName(name);
        window = std::make_unique<ScanResults>();
        window->ResetScanView();
        window->SetScanVolume(volume);
        window->resize(1100, 720);
        window->show();
        window->StartScanOnVolume(0, qint64(volume->SectorCount));
        // The frame must be visible and the worker idle; the fixed pause after it lets the view
        // settle before a picture is taken.
        ASSERT_TRUE(WaitFor([&] { return window->ResultsFrame->isVisible() && !GlobalApp::Instance().WorkerBusy; }));
        WaitFor([] { return false; }, 800);
    }
};

} // namespace

TEST_F(ResultsDamageShots, AQuickFormattedCard)
{
    ModalResponder responder;
    ScanFat(fixturePath(QStringLiteral("fat16_reformatted.img")), QStringLiteral("CARD"));
    EXPECT_TRUE(window->grab().save(outDir + QStringLiteral("/results_quick_formatted.png")));
}

TEST_F(ResultsDamageShots, FoldersNotReadWhole)
{
    GlobalApp &app = GlobalApp::Instance();
    // The session's own scanner for FAT, taken before the scan starts so that the slot below is
    // connected in time.
    VolumeScanner *scanner = app.Session().VolumeScannerFor(FsClassCode::Fat);
    ASSERT_NE(scanner, nullptr);
    const QStringList paths = {"/DCIM", "/DCIM/100CAMERA", "/Music", "/Pictures", "/Pictures/Holiday 2021",
                               "/Videos", "/Old album"};
    // Marks the folders as damaged when the scan ends, since the image itself reads well. The
    // direct connection runs this inside the emit, in the scanner's thread; a queued one would
    // wait for an event loop and could come after the window has looked at the results.
    const QMetaObject::Connection marking = QObject::connect(
        scanner, &VolumeScanner::ScanFinished, scanner,
        [paths, &app] {
            ResultStore &store = app.Store();
            QList<qint64> ids;
            {
                // The ids are gathered under the lock and the marking is done after it is
                // released, so MarkDamaged is called neither with ModelMutex held here nor during
                // the walk over ItemHash.
                QMutexLocker lock(&store.ModelMutex);
                for (const TREEITEM *item : std::as_const(store.ItemHash))
                    if (item->Record->IsFolder() && paths.contains(DamagedFolders::PathOf(store, item->Record->Id)))
                        ids << item->Record->Id;
            }
            for (qint64 id : ids)
                store.MarkDamaged(id);
        },
        Qt::DirectConnection);
    // Has to exist before the scan, as the box can come up while ScanFat is still waiting. It
    // answers the boxes here in place of a ModalResponder.
    BoxPicture picture(QStringLiteral("could not be read whole"), outDir + QStringLiteral("/unread_folders.png"));
    ScanFat(fixturePath(QStringLiteral("fat32.img")), QStringLiteral("CARD"));
    WaitFor([&] { return picture.Taken; }, 5000);
    // The scanner belongs to the session and not to this test, so a connection left behind would
    // also mark folders in later scans.
    QObject::disconnect(marking);
    EXPECT_TRUE(picture.Taken);
}

TEST_F(ResultsDamageShots, ASaveFromAPartlyFailingSource)
{
    const QString path = fixturePath(QStringLiteral("fat32.img"));
    const QByteArray image = fixtureBytes(QStringLiteral("fat32.img"));
    {
        // The block ends this responder after the scan. Left alive, it could answer the box of the
        // save before BoxPicture has taken its picture.
        ModalResponder responder;
        ScanFat(path, QStringLiteral("CARD"));
    }
    GlobalApp &app = GlobalApp::Instance();
    // The records are changed below, so the filling of the view and the preview must both have
    // ended first.
    ASSERT_TRUE(WaitFor([&] { return !app.ResultsViewFilling && !app.PreviewRunning; }));
    // Every third file lies on sectors that fail now; one folder's listing
    // could not be read whole.
    const std::shared_ptr<const FoundFileSource> files = app.Session().FilesOf(FsClassCode::Fat);
    ASSERT_TRUE(files);
    // Serves the same bytes under the same path as the scan did, so the places found by the scan
    // still hold; just the added ranges fail.
    auto failing = std::make_shared<FakeSectorSource>();
    failing->SetImage(path, image);
    int n = 0;
    {
        QMutexLocker lock(&app.ModelMutex);
        for (TREEITEM *item : std::as_const(app.ItemHash)) {
            tagNTDIR &r = *item->Record;
            // Files are checked and folders partly checked, which chooses all files for the save.
            r.CheckState1 = r.IsFolder() ? CheckStates::Partly : CheckStates::Checked;
            quint64 sector = 0;
            // The count rises for files that are not empty, because the tests before it cut the
            // expression short. Of 7 such files the 1st, 4th and 7th are picked. A picked file
            // fails from its first sector, turned into a byte offset, for as many bytes as its
            // size; if no first sector is found, it stays readable.
            if (r.IsFile() && r.Size > 0 && n++ % 3 == 0 && files->FirstDeviceSector(r, &sector))
                failing->AddUnreadable(path, sector * 512, r.Size);
        }
    }
    {
        QMutexLocker lock(&app.ModelMutex);
        for (TREEITEM *item : std::as_const(app.ItemHash))
            if (item->Record->IsFolder() && item->Record->Name == QLatin1String("Holiday 2021"))
                item->Record->Damaged = 1;
    }
    // Installed after the scan, so the scan saw a whole card and the failures are met by the save.
    ScopedSectorSource scoped(failing);
    QTemporaryDir out;
    const QString into = out.filePath(QStringLiteral("Recovered"));
    QDir().mkpath(into);
    BoxPicture picture(QStringLiteral(" file(s) saved in "), outDir + QStringLiteral("/save_damage.png"));
    // Stands in for the folder dialog. The chooser is static and outlives this test, so it is
    // cleared again once the save is over.
    ScanResults::SetDestinationChooser([into](QWidget *) { return into; });
    window->RecoverButton->click();
    WaitFor([&] { return picture.Taken; }, 60000);
    ScanResults::SetDestinationChooser(nullptr);
    EXPECT_TRUE(picture.Taken);
}

// A photo chosen after the card stopped answering: the pane says that it
// could not be read (preview_source_lost.png).
TEST_F(ResultsDamageShots, APhotoOfACardThatStoppedAnswering)
{
    const QString path = fixturePath(QStringLiteral("fat32.img"));
    const QByteArray image = fixtureBytes(QStringLiteral("fat32.img"));
    ModalResponder responder;
    ScanFat(path, QStringLiteral("CARD"));
    GlobalApp &app = GlobalApp::Instance();
    ASSERT_TRUE(WaitFor([&] { return !app.ResultsViewFilling && !app.PreviewRunning; }));
    auto dead = std::make_shared<FakeSectorSource>();
    dead->SetImage(path, image);
    // The range runs from byte 0 over the length of the image, so no part of the card is left out.
    dead->AddUnreadable(path, 0, quint64(image.size()));
    dead->SetCachedOnly(path, true);
    // Put in after the scan: the names and folders are already known, and what fails is the
    // reading of the photo chosen below.
    ScopedSectorSource scoped(dead);
    QTreeWidgetItem *folder = nullptr;
    // The loop ends at the first match, since its condition also asks that no folder has been
    // found yet.
    for (QTreeWidgetItemIterator it(window->LeftTree); *it && !folder; ++it)
        if ((*it)->text(0).startsWith(QLatin1String("100CAMERA")))
            folder = *it;
    ASSERT_NE(folder, nullptr);
    window->LeftTree->setCurrentItem(folder);
    // Lists the folder's files in the details tree, which has to happen before the photo's row can
    // be looked up there.
    window->OnRightTreeWidgetItemShow(folder, 0);
    QTreeWidgetItem *row = nullptr;
    for (QTreeWidgetItemIterator it(window->DetailsTree); *it && !row; ++it)
        if ((*it)->text(0) == QLatin1String("IMG_0001.JPG"))
            row = *it;
    ASSERT_NE(row, nullptr);
    window->DetailsTree->clearSelection();
    row->setSelected(true);
    // Asserted, unlike the pause after it: the message is the subject of the picture, and without
    // it there is nothing worth saving.
    ASSERT_TRUE(WaitFor([&] { return window->PreviewPicture->text().contains(QLatin1String("could not be read")); }));
    WaitFor([] { return false; }, 300);
    EXPECT_TRUE(window->grab().save(outDir + QStringLiteral("/preview_source_lost.png")));
}
