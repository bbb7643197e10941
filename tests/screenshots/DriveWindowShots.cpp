#include "DriveWindowFixture.h"

#include "device/FormatSizeText.h"
#include "TestDiskImages.h"

#include "widgets/Look.h"
#include "app/QRemovableRecovery.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>

// Renders the drive window as the program shows it. With PHOTO_SCREENSHOT_DIR
// set the pictures are written there (docs/screenshots holds the ones in the
// repository).
namespace {

class PhotoRecoveryWindowScreenshot : public DriveWindowFixture
{
protected:
    static void SetUpTestSuite() { Look::InstallApplicationLook(*qApp); }

    static void Settle(int milliseconds = 150)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    static void Save(const QPixmap &picture, const QString &name)
    {
        ASSERT_FALSE(picture.isNull());
        const QString dir = qEnvironmentVariable("PHOTO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        EXPECT_TRUE(picture.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    // A desktop with a system disk, a data disk and a camera card; sizes
    // written as the program writes them.
    void AddDesktop()
    {
        const auto sized = [](const VolumeRef &r, quint64 sectors) { r->SizeText = FormatSizeText(sectors, 512); };
        VolumeRef ssd = AddDisk("Samsung SSD 870 EVO 500GB", "/dev/sda", 500107862016ULL);
        sized(ssd, 500107862016ULL / 512);
        sized(AddVolume(ssd, "EFI", "FAT32", FsClassCode::Fat, 2048, 1048576), 1048576);
        sized(AddVolume(ssd, "Windows", "NTFS", FsClassCode::Ntfs, 1050624, 975720448), 975720448);
        VolumeRef hdd = AddDisk("WDC WD20EZAZ-00GGJB0", "/dev/sdb", 2000398934016ULL);
        sized(hdd, 2000398934016ULL / 512);
        sized(AddVolume(hdd, "Photos 2019-2024", "ExFAT", FsClassCode::ExFat, 2048, 3907025072), 3907025072);
        VolumeRef card = AddDisk("Generic STORAGE DEVICE", "/dev/sdc", 63864569856ULL, true);
        sized(card, 63864569856ULL / 512);
        sized(AddVolume(card, "NIKON D750", "FAT32", FsClassCode::Fat, 8192, 124727296), 124727296);
    }

    // The window of the desktop, the card's volume chosen (its sheet put
    // away), saved under name.
    static void ShowWithTheCardChosen(const QString &name)
    {
        PhotoRecoveryWindow w;
        w.show();
        w.LoadDrivePage();
        w.RemovableSheet()->hide();
        w.SelectDriveItem("NIKON D750");
        Settle();
        Save(w.grab(), name);
    }

    QTemporaryDir imageDir;
};

} // namespace

// The notes of a disk the program could not open and of a card whose
// partition map could not be read whole, each read whole in its column.
TEST_F(PhotoRecoveryWindowScreenshot, DriveWindowWithTheNotesOfTwoDisks)
{
    AddDesktop();
    for (const VolumeRef &r : g_DeviceList.Records()) {
        if (r->ParentNumber != 0)
            continue;
        r->NotOpened = r->DevicePath == QLatin1String("/dev/sda");
        r->MapNotReadWhole = r->DevicePath == QLatin1String("/dev/sdc");
    }
    ShowWithTheCardChosen(QStringLiteral("drive_window_notes"));
}

TEST_F(PhotoRecoveryWindowScreenshot, DriveWindowWithDisksVolumesAndImage)
{
    AddDesktop();
    if (TestDiskImages::HaveTools({"sgdisk", "mkfs.vfat", "mkfs.exfat"})) {
        const QString path = imageDir.path() + "/Card_Backup.dmg";
        ASSERT_TRUE(TestDiskImages::MakeGptCardImage(path, imageDir.path()));
        GlobalApp::Instance().ImagePathInProgress = path;
    }
    ShowWithTheCardChosen(QStringLiteral("drive_window"));
}

TEST_F(PhotoRecoveryWindowScreenshot, RemovableMediaSheetOverTheWindow)
{
    AddDesktop();
    PhotoRecoveryWindow w;
    w.show();
    w.LoadDrivePage();
    QRemovableRecovery *sheet = w.RemovableSheet();
    ASSERT_TRUE(sheet->isVisible());
    Settle();
    // The sheet is a window of its own: draw it where it stands over the drive window.
    QPixmap picture = w.grab();
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor(0, 0, 0, 60));
    const QPixmap sheetPicture = sheet->grab();
    painter.setOpacity(sheet->windowOpacity());
    painter.drawPixmap((picture.width() - sheetPicture.width()) / 2, 60, sheetPicture);
    painter.end();
    Save(picture, "drive_window_removable_sheet");
    Save(sheetPicture, "removable_sheet");
}

TEST_F(PhotoRecoveryWindowScreenshot, DriveWindowWhileTheListReloads)
{
    AddDesktop();
    AddDisk("Second card", "/dev/sdd", 2ULL << 30, true);
    PhotoRecoveryWindow w;
    w.show();
    w.LoadDrivePage();
    w.OnWidgetDisable();
    // The list takes clicks while it reloads: a card's volume chosen meanwhile.
    w.SelectDriveItem(QStringLiteral("NIKON D750"));
    Settle(300);
    Save(w.grab(), "drive_window_refreshing");
    w.OnLoadingDrive();
}
