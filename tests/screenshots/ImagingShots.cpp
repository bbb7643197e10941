/*
 * Puts two invented disks with their volumes into the global device list, picks the CAMERA volume
 * in the source window and copies that choice into a request for the progress window. The progress
 * window is then moved through a run by direct calls, with no imaging thread behind it, and ends
 * with a result box drawn over its picture. The order matters: the devices must be listed before
 * the source window loads its page, and a volume must be chosen before the request is built. When
 * no picture folder is set, the same steps and checks still run.
 */
#include "ShellTestEnv.h"

#include "app/imaging/CreateImageWindow.h"
#include "app/imaging/ImageCreatingWindow.h"
#include "widgets/Look.h"
#include "widgets/QRoundProgressBar.h"

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace shelltest;

// Renders the imaging windows as the program shows them. With
// PHOTO_SCREENSHOT_DIR set the pictures are written there.
namespace {

class ImagingScreenshots : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Look::InstallApplicationLook(*qApp); }

    // Shows, grabs and hides one window. An ASSERT that fails in here leaves just this helper, so
    // the calling test goes on.
    void Take(QWidget &window, const QString &name)
    {
        window.show();
        // The condition is never true, so this is a plain pause of 150 ms for the window to settle
        // before the grab.
        WaitFor([] { return false; }, 150);
        const QPixmap picture = window.grab();
        ASSERT_FALSE(picture.isNull());
        const QString dir = qEnvironmentVariable("PHOTO_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            EXPECT_TRUE(picture.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
        }
        window.hide();
    }

    // SizeText is the caller's and is not worked out from SizeBytes, which is 64 GiB for both
    // disks. Returns the appended record, whose number AddVolume needs.
    VolumeRef AddDisk(const QString &name, const QString &path, const QString &size, bool removable)
    {
        VOLUMEINFO r;
        r.MediaKind = MediaKindCode::BlockStorage;
        r.Removable = removable;
        r.SetDisplayName(name);
        r.SetDevicePath(path);
        r.SizeText = size;
        r.SizeBytes = 64ULL << 30;
        r.SectorSize = 512;
        return g_DeviceList.Append(r);
    }
    void AddVolume(const VolumeRef &disk, const QString &name, const QString &tag, const QString &size)
    {
        VOLUMEINFO r;
        // This number is what ties a volume to its disk, so the disk has to be in the list first.
        r.ParentNumber = disk->DeviceNumber;
        r.SetDisplayName(name);
        r.SetDevicePath(disk->DevicePath);
        r.FsTag = tag;
        r.SizeText = size;
        r.StartSector = 2048;
        r.SectorCount = 1000000;
        g_DeviceList.Append(r);
    }

    ShellTestEnv env;
};

} // namespace

TEST_F(ImagingScreenshots, SourceAndProgressWindows)
{
    const VolumeRef disk = AddDisk(QStringLiteral("Samsung SSD 860"), QStringLiteral("/dev/sda"),
                                   QStringLiteral("500.11 GB"), false);
    AddVolume(disk, QStringLiteral("System"), QStringLiteral("ext4"), QStringLiteral("450.00 GB"));
    AddVolume(disk, QStringLiteral("Photos"), QStringLiteral("NTFS"), QStringLiteral("50.00 GB"));
    const VolumeRef card = AddDisk(QStringLiteral("SD Card Reader"), QStringLiteral("/dev/sdb"),
                                   QStringLiteral("31.91 GB"), true);
    AddVolume(card, QStringLiteral("CAMERA"), QStringLiteral("FAT32"), QStringLiteral("31.90 GB"));

    CreateImageWindow source(GlobalApp::Instance());
    source.show();
    source.ResetPage();
    // Volume rows lie below disk rows, hence the recursive search. Asking for value(0) gives a
    // null pointer when nothing matches, which the next check catches.
    QTreeWidgetItem *row = source.DriveTreeWidget->findItems(QStringLiteral("CAMERA"),
                                                             Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(row, nullptr);
    row->setSelected(true);
    // Called directly in place of a click. The request below copies what Current() points to, so
    // the choice has to be made by then.
    source.GetDriveForRecovery(row, 0);
    Take(source, QStringLiteral("imaging-source-window"));

    // The progress window during a run, fed as the imaging thread feeds it.
    ImageCreatingWindow &progress = *source.ProgressWindow();
    ImagingRequest request; // recorded only: no run starts without ImagingInProgress
    request.Source = *source.Current();
    request.ImagePath = QStringLiteral("/media/backup/CAMERA, Sat Dec 12 2026 03-09-32.dmg");
    progress.BeginImaging(request);
    progress.DestPathLabel->setText(QStringLiteral("Creating and saving image at :"));
    progress.DestPathInfoLabel->setText(QStringLiteral("/media/backup/CAMERA, Sat Dec 12 2026 03-09-32.dmg"));
    progress.CreateImageDisplayLableForDisk(QStringLiteral("CAMERA"), 2048, 66922496, 4);
    progress.CreateImageMaxProgressForDisk();
    // Matches the text set next: 2880 of the final 6694 is about 43 percent, as is sector 28789760
    // of 66922496.
    progress.CreateImageProgValForDisk(2880);
    progress.CreateImageSectorReadForDisk(QStringLiteral("Reading Sector  28789760 of  66922496"), QString());
    progress.StopButton->setEnabled(true);
    Take(progress, QStringLiteral("imaging-progress-window"));

    progress.CreateImageProgValForDisk(6694);
    progress.CreateImageSectorReadForDisk(QStringLiteral("Reading Sector  66922496  of  66922496"), QString());
    // Take hid the window after its picture, so it is shown again as the parent of the box.
    progress.show();
    QMessageBox box(QMessageBox::Information, QString(), QStringLiteral("Image created and saved successfully at"),
                    QMessageBox::Ok, &progress);
    box.setInformativeText(progress.DestPathInfoLabel->text());
    // The box is shown without blocking, so the test can go on to grab it.
    box.setWindowModality(Qt::NonModal);
    box.show();
    WaitFor([] { return false; }, 150);
    // Grabbing the window leaves out the box, which is a window of its own; its picture is painted
    // in the middle afterwards. The inner block ends the painter before the pixmap is saved.
    QPixmap picture = progress.grab();
    {
        QPainter p(&picture);
        const QPixmap shown = box.grab();
        p.drawPixmap((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2, shown);
    }
    const QString dir = qEnvironmentVariable("PHOTO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        // The folder exists by now, because Take made it for the earlier pictures.
        EXPECT_TRUE(picture.save(dir + QStringLiteral("/imaging-result.png")));
    }
    box.hide();
    progress.hide();
}
