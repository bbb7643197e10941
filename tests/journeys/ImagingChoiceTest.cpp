// Create Image copies exactly what the user chose: the chosen volume, also
// when the drive list is reloaded while the save dialog is open, and only
// the range the advanced settings narrowed it to, also after the drive
// window opened the same dialog with both pages.

#include "JourneySteps.h"

#include "app/settings/SelectRegionWidget.h"
#include "tests/support/Fixtures.h"
#include "widgets/LongSpinBox.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace journey;

namespace {

class ImagingChoice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        disk = fixturePath(QStringLiteral("mbr_disk.img"));
        ntfs = MbrPartition(QStringLiteral("ntfs"));
        ASSERT_GT(ntfs.sectors, 0);
        rig.AttachLoopDisk(QStringLiteral("loop7"), disk, QStringLiteral("Loop Disk"));
        ASSERT_TRUE(rig.StartProgram());
    }

    QTemporaryDir dir;
    QString disk;
    FixturePartition ntfs;
    Rig rig;
};

} // namespace

TEST_F(ImagingChoice, AReloadDuringTheSaveDialogKeepsTheChosenVolume)
{
    // The drive window chose the volume before (and filled in its size).
    PhotoRecoveryWindow *drive = OpenDriveWindow(rig);
    ASSERT_NE(drive, nullptr);
    ASSERT_TRUE(Rig::Click(drive->DriveTreeWidget, QStringLiteral("Drive 2")));
    drive->OnBack();
    ASSERT_TRUE(WaitFor([&] { return rig.Start()->isVisible(); }));

    CreateImageWindow *imaging = OpenImagingWindow(rig);
    ASSERT_NE(imaging, nullptr);
    ASSERT_TRUE(Rig::Click(imaging->DriveTreeWidget, QStringLiteral("Drive 2")));
    const QString path = dir.filePath(QStringLiteral("ntfs.dmg"));
    int reloads = 0;
    const quint32 numberBefore = imaging->Current()->DeviceNumber;
    imaging->SaveDialog = [&](QWidget *, const QString &, const QString &) {
        // A card arrives while the dialog is open: the list is read again
        // (every volume numbered anew) and the tree rebuilt under the dialog.
        rig.AttachLoopDisk(QStringLiteral("loop8"), fixturePath(QStringLiteral("gpt_disk.img")),
                           QStringLiteral("Card Reader"));
        reloads += rig.Refresh() ? 1 : 0;
        return path;
    };
    imaging->ContinueButton->click();
    ASSERT_EQ(reloads, 1);
    ASSERT_NE(imaging->Current(), nullptr);
    EXPECT_NE(imaging->Current()->DeviceNumber, numberBefore);
    ASSERT_TRUE(WaitForImage(rig));
    EXPECT_EQ(rig.ImagingWindow()->ProgressWindow()->DriveTypeLabel2->text(), QStringLiteral(" : Drive 2"));
    EXPECT_TRUE(SameBytes(ImageData(path), FileSlice(disk, ntfs.start, ntfs.sectors)));
    EXPECT_EQ(rig.Modal.Count(QStringLiteral("Image created and saved successfully")), 1);
}

TEST_F(ImagingChoice, AVolumeGoneDuringTheSaveDialogIsNotImaged)
{
    CreateImageWindow *imaging = OpenImagingWindow(rig);
    ASSERT_NE(imaging, nullptr);
    ASSERT_TRUE(Rig::Click(imaging->DriveTreeWidget, QStringLiteral("Drive 2")));
    const QString path = dir.filePath(QStringLiteral("gone.dmg"));
    imaging->SaveDialog = [&](QWidget *, const QString &, const QString &) {
        rig.DetachLoopDisk(QStringLiteral("loop7"));
        rig.Refresh();
        return path;
    };
    imaging->ContinueButton->click();
    EXPECT_EQ(rig.Modal.Count(QStringLiteral("The selected drive is no longer available.")), 1)
        << qPrintable(rig.Modal.Texts.join(QLatin1Char('\n')));
    EXPECT_TRUE(imaging->isVisible());
    EXPECT_FALSE(GlobalApp::Instance().ImagingInProgress);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(imaging->Current(), nullptr);
    EXPECT_FALSE(imaging->ContinueButton->isEnabled());
}

TEST_F(ImagingChoice, AdvancedSettingsOfTheImagingWindowNarrowTheImage)
{
    // The drive window opens the dialog first, with both pages, over another
    // volume, and stores its range.
    rig.Start()->RecoverPhotoButton->click();
    PhotoRecoveryWindow *drive = rig.DriveWindow();
    ASSERT_TRUE(WaitFor([&] { return drive->isVisible(); }));
    ASSERT_TRUE(Rig::Click(drive->DriveTreeWidget, QStringLiteral("Drive 1")));
    drive->AdvanceSettingsButton->click();
    AdvanceSettingsDlg *settings = rig.Settings();
    ASSERT_TRUE(settings->isVisible());
    EXPECT_TRUE(settings->FileListButton->isVisible());
    settings->OkButton->click();
    drive->OnBack();
    ASSERT_TRUE(WaitFor([&] { return rig.Start()->isVisible(); }));

    CreateImageWindow *imaging = OpenImagingWindow(rig);
    ASSERT_NE(imaging, nullptr);
    ASSERT_TRUE(Rig::Click(imaging->DriveTreeWidget, QStringLiteral("Drive 2")));
    imaging->AdvanceSettingsButton->click();
    ASSERT_TRUE(settings->isVisible());
    // The range page alone, over the whole of the chosen volume (in units of
    // eight sectors).
    EXPECT_TRUE(settings->SelectRegionFrame->isVisible());
    EXPECT_FALSE(settings->FileListFrame->isVisible());
    EXPECT_FALSE(settings->FileListButton->isVisible());
    EXPECT_FALSE(settings->SelectRegionButton->isVisible());
    SelectRegionWidget *region = settings->RegionPageWidget;
    EXPECT_TRUE(region->CreateImageLabel->isVisible());
    EXPECT_EQ(region->StartingSectorSpinBox->Value(), ntfs.start / 8);
    EXPECT_EQ(region->EndingSectorSpinBox->Value(), (ntfs.start + ntfs.sectors) / 8);
    // The first 2 MiB of the volume (an NTFS volume keeps its first sector).
    const qint64 narrowed = 4096;
    region->EndingSectorSpinBox->SetValue((ntfs.start + narrowed) / 8);
    settings->OkButton->click();
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(imaging->RangeStart(), quint64(ntfs.start));
    EXPECT_EQ(imaging->RangeEnd(), quint64(ntfs.start + narrowed));

    const QString path = dir.filePath(QStringLiteral("part.dmg"));
    imaging->SaveDialog = [&](QWidget *, const QString &, const QString &) { return path; };
    imaging->ContinueButton->click();
    ASSERT_TRUE(WaitForImage(rig));
    EXPECT_EQ(rig.ImagingWindow()->ProgressWindow()->StartSectorLabel2->text(),
              QStringLiteral(" : %1").arg(ntfs.start));
    EXPECT_TRUE(SameBytes(ImageData(path), FileSlice(disk, ntfs.start, narrowed)));
}
