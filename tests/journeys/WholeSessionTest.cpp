// One afternoon with the program, in one run: every window is used after
// others, each step checked as the user would see it. Two loop disks without
// serial numbers (the fixture disks) and an image an earlier run made.

#include "JourneySteps.h"

#include "app/settings/SelectRegionWidget.h"
#include "results/window/QSavingProgress.h"
#include "tests/app/ResumeTestImages.h"
#include "tests/support/Fixtures.h"
#include "widgets/LongSpinBox.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace journey;

TEST(WholeSession, EveryJourneyInOneRun)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString mbr = fixturePath(QStringLiteral("mbr_disk.img"));
    const QString gpt = fixturePath(QStringLiteral("gpt_disk.img"));
    const FixturePartition ntfs = MbrPartition(QStringLiteral("ntfs"));
    ASSERT_GT(ntfs.sectors, 0);
    const QString earlierImage = dir.filePath(QStringLiteral("card.dmg"));
    ASSERT_TRUE(ResumeTestImages::FixtureAsImage(QStringLiteral("gpt_disk.img"), earlierImage,
                                                 MediaKindCode::ImageRemovableDisk));
    Rig rig;
    {
        QSettings info(QStringLiteral("Vantrel"), QStringLiteral("VantrelPelorixPhotoRecoveryInfo"));
        ResumeTestImages::WriteSettingsArray(info, QStringLiteral("Imaging"), {earlierImage});
    }
    rig.AttachLoopDisk(QStringLiteral("loop7"), mbr, QStringLiteral("Loop Disk"));
    rig.AttachLoopDisk(QStringLiteral("loop8"), gpt, QStringLiteral("Card Reader"));
    ASSERT_TRUE(rig.StartProgram());
    GlobalApp &app = GlobalApp::Instance();
    const QString savedScan = dir.filePath(QStringLiteral("ntfs.info"));
    ScanResults::SetScanInfoPathChooser([savedScan](QWidget *) { return savedScan; });

    // The imaging window's list as a fresh start shows it.
    CreateImageWindow *imaging = OpenImagingWindow(rig);
    ASSERT_NE(imaging, nullptr);
    const QStringList imagingRows = Rig::Rows(imaging->DriveTreeWidget);
    imaging->OnBack();

    // Raw scan of a whole disk, then Back without saving.
    rig.Modal.Rule(QStringLiteral("Save Scan Information?"), QStringLiteral("No"));
    PhotoRecoveryWindow *drive = OpenDriveWindow(rig);
    ASSERT_NE(drive, nullptr);
    const QStringList driveRows = Rig::Rows(drive->DriveTreeWidget);
    // The disk's advanced settings opened and confirmed (both pages).
    ASSERT_TRUE(Rig::Click(drive->DriveTreeWidget, QStringLiteral("Card Reader Media")));
    drive->AdvanceSettingsButton->click();
    ASSERT_TRUE(rig.Settings()->isVisible());
    EXPECT_TRUE(rig.Settings()->FileListFrame->isVisible());
    rig.Settings()->OkButton->click();
    ASSERT_TRUE(ScanRow(rig, QStringLiteral("Card Reader Media")));
    ASSERT_TRUE(rig.Results()->isVisible()) << qPrintable(rig.Modal.Texts.join(QLatin1Char('\n')));
    EXPECT_TRUE(LeftNames(rig.Results()).contains(QStringLiteral("Photos")));
    EXPECT_GT(app.FoundFileCount.load(), 0u);
    ASSERT_TRUE(BackFromResults(rig, drive));

    // The FAT32 volume: its files, in the folder tree.
    ASSERT_TRUE(ScanRow(rig, QStringLiteral("Drive 1")));
    ASSERT_TRUE(rig.Results()->isVisible()) << qPrintable(rig.Modal.Texts.join(QLatin1Char('\n')));
    EXPECT_EQ(FoundPaths(), ManifestFiles(QStringLiteral("mbr_disk_p1.tsv")));
    EXPECT_TRUE(rig.Results()->NormalListButton->isChecked());
    EXPECT_TRUE(LeftNames(rig.Results()).contains(QStringLiteral("DCIM")));

    // File Types, Back, and the NTFS volume: its files; this scan is saved.
    rig.Results()->FileListButton->click();
    ASSERT_TRUE(WaitFor(
        [&] { return rig.Results()->ViewState().LeftTreeMode == 2 && rig.Results()->BackButton->isEnabled(); }));
    ASSERT_TRUE(BackFromResults(rig, drive));
    ASSERT_TRUE(ScanRow(rig, QStringLiteral("Drive 2")));
    ASSERT_TRUE(rig.Results()->isVisible()) << qPrintable(rig.Modal.Texts.join(QLatin1Char('\n')));
    const QStringList ntfsFiles = FoundPaths();
    EXPECT_TRUE(HoldsAll(ntfsFiles, ManifestFiles(QStringLiteral("mbr_disk_p2.tsv"))))
        << qPrintable(ntfsFiles.join(QLatin1Char('|')));
    EXPECT_TRUE(rig.Results()->NormalListButton->isChecked());
    rig.Modal.ClearRules();
    rig.Modal.Rule(QStringLiteral("Save Scan Information?"), QStringLiteral("Yes"));
    ASSERT_TRUE(BackFromResults(rig, drive));
    EXPECT_EQ(rig.Modal.Count(QStringLiteral("Scan information saved successfully!")), 1);
    drive->OnBack();
    ASSERT_TRUE(WaitFor([&] { return rig.Start()->isVisible(); }));

    // The resume window, with the earlier image and the saved scan, and
    // Back: the drive and imaging windows still list every disk.
    ResumeRecoveryWindow *resume = OpenResumeWindow(rig);
    ASSERT_NE(resume, nullptr);
    EXPECT_EQ(resume->ImageTree->topLevelItemCount(), 1);
    EXPECT_EQ(resume->SavedScanTree->topLevelItemCount(), 1);
    resume->BackButton->click();
    ASSERT_TRUE(WaitFor([&] { return rig.Start()->isVisible(); }));
    drive = OpenDriveWindow(rig);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(Rig::Rows(drive->DriveTreeWidget), driveRows);
    drive->OnBack();
    imaging = OpenImagingWindow(rig);
    ASSERT_NE(imaging, nullptr);
    EXPECT_EQ(Rig::Rows(imaging->DriveTreeWidget), imagingRows);

    // Create Image of the second volume; the drive list is reloaded while
    // the save dialog is open. The image is that volume, byte for byte.
    ASSERT_TRUE(Rig::Click(imaging->DriveTreeWidget, QStringLiteral("Drive 2")));
    const QString wholeImage = dir.filePath(QStringLiteral("ntfs.dmg"));
    bool reloaded = false;
    imaging->SaveDialog = [&](QWidget *, const QString &, const QString &) {
        reloaded = rig.Refresh();
        return wholeImage;
    };
    imaging->ContinueButton->click();
    ASSERT_TRUE(reloaded);
    ASSERT_TRUE(WaitForImage(rig));
    EXPECT_TRUE(SameBytes(ImageData(wholeImage), FileSlice(mbr, ntfs.start, ntfs.sectors)));
    ASSERT_TRUE(WaitFor([&] { return drive->isVisible(); }));
    drive->OnBack();
    ASSERT_TRUE(WaitFor([&] { return rig.Start()->isVisible(); }));

    // Advanced Settings from the imaging window narrow the image (the drive
    // window opened the same dialog, with both pages, before).
    imaging = OpenImagingWindow(rig);
    ASSERT_NE(imaging, nullptr);
    ASSERT_TRUE(Rig::Click(imaging->DriveTreeWidget, QStringLiteral("Drive 2")));
    imaging->AdvanceSettingsButton->click();
    AdvanceSettingsDlg *settings = rig.Settings();
    ASSERT_TRUE(settings->isVisible());
    EXPECT_FALSE(settings->FileListFrame->isVisible());
    const qint64 narrowed = 2048; // the first MiB of the volume
    settings->RegionPageWidget->EndingSectorSpinBox->SetValue(ntfs.start + narrowed - 1); // its last sector
    settings->OkButton->click();
    const QString partImage = dir.filePath(QStringLiteral("ntfs part.dmg"));
    imaging->SaveDialog = [&](QWidget *, const QString &, const QString &) { return partImage; };
    imaging->ContinueButton->click();
    ASSERT_TRUE(WaitForImage(rig));
    EXPECT_TRUE(SameBytes(ImageData(partImage), FileSlice(mbr, ntfs.start, narrowed)));
    ASSERT_TRUE(WaitFor([&] { return drive->isVisible(); }));
    drive->OnBack();
    ASSERT_TRUE(WaitFor([&] { return rig.Start()->isVisible(); }));

    // The saved scan of the loop disk resumes: its files are listed again
    // and recovered from the disk.
    resume = OpenResumeWindow(rig);
    ASSERT_NE(resume, nullptr);
    ASSERT_EQ(resume->SavedScanTree->topLevelItemCount(), 1);
    emit resume->SavedScanTree->itemClicked(resume->SavedScanTree->topLevelItem(0), 0);
    resume->ContinueButton->click();
    ASSERT_TRUE(WaitFor([&] {
        ScanResults *r = rig.Results();
        return r && r->isVisible() && r->ResultsFrame->isVisible() && !app.WorkerBusy;
    }, 60000)) << qPrintable(rig.Modal.Texts.join(QLatin1Char('\n')));
    TakeInWorkEnd();
    ScanResults *results = rig.Results();
    EXPECT_EQ(FoundPaths(), ntfsFiles);
    QTreeWidgetItem *root = results->LeftTree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    int count = 0;
    ASSERT_TRUE(windowtest::CheckEverything(results, root, int(ntfsFiles.size()), &count, 5000));
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString outPath = out.path();
    ASSERT_TRUE(windowtest::RecoverInto(results, outPath));
    QStringList written;
    for (QDirIterator it(outPath, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        written << it.next();
    const QByteArray photo = fixtureBytes(QStringLiteral("media/photo_jfif_exif.jpg"));
    bool recovered = false;
    for (const QString &w : written)
        recovered = recovered || (w.endsWith(QStringLiteral("/photo.jpg")) && windowtest::ReadAll(w) == photo);
    EXPECT_TRUE(recovered) << qPrintable(written.join(QLatin1Char('\n')));
    EXPECT_EQ(rig.Modal.Count(QStringLiteral("Please make sure to connect the media")), 0);
}
