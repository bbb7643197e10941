// The resume window lists the program's images without touching the
// machine's drive list: after a visit, the drive and imaging windows list
// every disk and volume as before, and no image.

#include "JourneySteps.h"

#include "tests/app/ResumeTestImages.h"
#include "tests/support/Fixtures.h"

#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace journey;

TEST(ResumeWindowDevices, AVisitWithAnImageListedLeavesEveryDiskListed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Rig rig;
    rig.AttachLoopDisk(QStringLiteral("loop7"), fixturePath(QStringLiteral("mbr_disk.img")),
                       QStringLiteral("Loop Disk"));
    rig.AttachLoopDisk(QStringLiteral("loop8"), fixturePath(QStringLiteral("gpt_disk.img")),
                       QStringLiteral("Card Reader"));
    // An image an earlier run made, of a whole disk: the resume window lists
    // it with its volumes and chooses it first.
    const QString image = dir.filePath(QStringLiteral("card.dmg"));
    ASSERT_TRUE(ResumeTestImages::FixtureAsImage(QStringLiteral("gpt_disk.img"), image,
                                                 MediaKindCode::ImageRemovableDisk));
    {
        QSettings info(QStringLiteral("Vantrel"), QStringLiteral("VantrelPelorixPhotoRecoveryInfo"));
        ResumeTestImages::WriteSettingsArray(info, QStringLiteral("Imaging"), {image});
    }
    ASSERT_TRUE(rig.StartProgram());

    PhotoRecoveryWindow *drive = OpenDriveWindow(rig);
    ASSERT_NE(drive, nullptr);
    const QStringList driveRows = Rig::Rows(drive->DriveTreeWidget);
    EXPECT_TRUE(driveRows.contains(QStringLiteral("Drive 2"))) << qPrintable(driveRows.join(QLatin1Char('|')));
    drive->OnBack();
    CreateImageWindow *imaging = OpenImagingWindow(rig);
    ASSERT_NE(imaging, nullptr);
    const QStringList imagingRows = Rig::Rows(imaging->DriveTreeWidget);
    EXPECT_EQ(imagingRows.size(), 8) << qPrintable(imagingRows.join(QLatin1Char('|')));
    imaging->OnBack();

    // The image is chosen as the window opens; then a volume inside it.
    ResumeRecoveryWindow *resume = OpenResumeWindow(rig);
    ASSERT_NE(resume, nullptr);
    ASSERT_EQ(resume->ImageTree->topLevelItemCount(), 1);
    EXPECT_EQ(resume->SelectedKind, ResumeRecoveryWindow::KindDiskImage);
    QTreeWidgetItem *volume = resume->ImageTree->topLevelItem(0)->child(0);
    ASSERT_NE(volume, nullptr);
    emit resume->ImageTree->itemClicked(volume, 0);
    EXPECT_EQ(resume->SelectedKind, ResumeRecoveryWindow::KindImageVolume);
    ASSERT_NE(resume->SelectedVolume, nullptr);
    EXPECT_EQ(resume->SelectedVolume->DevicePath, image);
    EXPECT_TRUE(resume->ContinueButton->isEnabled());
    resume->BackButton->click();
    ASSERT_TRUE(WaitFor([&] { return rig.Start()->isVisible(); }));

    for (const VolumeRef &r : g_DeviceList.Records())
        EXPECT_NE(r->DevicePath, image) << "the image is in the machine's device list";
    drive = OpenDriveWindow(rig);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(Rig::Rows(drive->DriveTreeWidget), driveRows);
    drive->OnBack();
    imaging = OpenImagingWindow(rig);
    ASSERT_NE(imaging, nullptr);
    EXPECT_EQ(Rig::Rows(imaging->DriveTreeWidget), imagingRows);
    imaging->OnBack();
}
