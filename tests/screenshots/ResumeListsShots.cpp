/*
 * Renders the panel of image and saved-scan lists twice, once with a volume of an image chosen and
 * once with a saved scan chosen. Disk images and placeholder scan files are made in a temporary
 * folder, their paths are written to a settings file there, and the panel fills its lists from
 * those settings. The scan file reader must be replaced before the lists are loaded, because the
 * placeholders hold no real scan.
 */
#include "ResumeTestImages.h"

#include "app/ResumeSourcePanel.h"
#include "widgets/Look.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

// Renders the resume window's lists and details (the panel the resume window
// embeds) over real images: the fixture disks with our trailer.
namespace {

// Runs the event loop for at least 150 ms so that pending layout and painting are done before a
// grab.
void Settle()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 150)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The grab is made and checked even when PHOTO_SCREENSHOT_DIR is unset; the variable decides just
// whether a file is written.
void Save(QWidget &w, const QString &name)
{
    const QPixmap picture = w.grab();
    ASSERT_FALSE(picture.isNull());
    const QString dir = qEnvironmentVariable("PHOTO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    EXPECT_TRUE(picture.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

} // namespace

TEST(ResumeListsScreenshot, ImagesWithTheirVolumesAndSavedScans)
{
    Look::InstallApplicationLook(*qApp);
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    if (!ResumeTestImages::FixtureAsImage("mbr_disk.img", d + "Office_PC.dmg", MediaKindCode::ImageFixedDisk)
        || !ResumeTestImages::FixtureAsImage("gpt_disk.img", d + "Camera_Card.dmg", MediaKindCode::ImageRemovableDisk))
        GTEST_SKIP() << "no fixture disks here";
    ResumeTestImages::SmallImage(d + "Holiday_Volume.dmg", MediaKindCode::ImageVolume);
    for (const char *name : {"Camera_Card.info", "Office_PC.info"}) {
        QFile f(d + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Filler, 180000 bytes of one letter, so that the listed paths exist with a size.
        f.write(QByteArray(180000, 'x'));
    }
    // An ini file inside the temporary folder keeps the user's own settings out of the test.
    QSettings settings(d + "settings.ini", QSettings::IniFormat);
    ResumeTestImages::WriteSettingsArray(
        settings, "Imaging", {d + "Office_PC.dmg", d + "Camera_Card.dmg", d + "Holiday_Volume.dmg"});
    ResumeTestImages::WriteSettingsArray(settings, "SaveScanInformation",
                                         {d + "Camera_Card.info", d + "Office_PC.info"});

    DeviceList devices;
    ResumeSourcePanel panel(devices);
    // Stands in for reading the file: the title comes from the file name, so Camera_Card.info
    // becomes "Camera Card", and the date is fixed to keep the picture the same from run to run.
    // The summary may be null, in which case just the success is reported.
    panel.Lists()->SetScanFileReader([](const QString &path, ResumeSourceLists::SavedScanSummary *summary) {
        if (summary)
            *summary = {QFileInfo(path).baseName().replace('_', ' '), QStringLiteral("13/12/2026 , 21:14:05")};
        return true;
    });
    panel.resize(560, 640);
    panel.show();
    panel.LoadLists(settings);
    // Choose the exFAT volume of the camera card.
    QTreeWidgetItem *card = panel.ImageTree()->topLevelItem(1);
    ASSERT_NE(card, nullptr);
    // The second child is used below, so at least two volumes must have been found in the image.
    ASSERT_GE(card->childCount(), 2);
    panel.ImageTree()->clearSelection();
    card->child(1)->setSelected(true);
    panel.Lists()->OnImageClicked(card->child(1), 0);
    Settle();
    Save(panel, "resume_lists_images");

    panel.OpenPanel(ResumeSourceLists::Panels::SavedScans);
    // Selecting an item does not emit a click, so the handler is called as well.
    panel.SavedScanTree()->topLevelItem(0)->setSelected(true);
    panel.Lists()->OnSaveScanClicked(panel.SavedScanTree()->topLevelItem(0), 0);
    Settle();
    Save(panel, "resume_lists_saved_scans");
}
