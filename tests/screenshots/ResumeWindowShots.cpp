#include "ResumeTestImages.h"

#include "app/ResumeRecoveryWindow.h"
#include "app/ResumeSourcePanel.h"
#include "device/DeviceList.h"
#include "recover/ScanInfoReader.h"
#include "recover/ScanInfoWriter.h"
#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"
#include "widgets/Look.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

// The resume window as the program shows it at its least size: images with
// their volumes and one volume chosen; a long list of saved scans, one
// chosen; and the window while it reads the devices again. The lists come
// from the settings of this run, filled here. With PHOTO_SCREENSHOT_DIR set
// the pictures are written there.
namespace {

void Settle(int milliseconds = 150)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void Save(QWidget &window, const QString &name)
{
    const QPixmap picture = window.grab();
    ASSERT_FALSE(picture.isNull());
    const QString dir = qEnvironmentVariable("PHOTO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    EXPECT_TRUE(picture.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

QString WriteScan(const QString &path, const QString &source, int files)
{
    VOLUMEINFO v;
    v.FsClass = FsClassCode::Fat;
    v.MediaKind = MediaKindCode::BlockStorage;
    v.ParentNumber = 1;
    v.SectorSize = 512;
    v.SetDisplayName(source);
    ResultStore store;
    for (int i = 0; i < files; ++i) {
        tagNTDIR r;
        r.Id = i + 1;
        r.ParentId = i == 0 ? 0 : 1;
        r.Flags = i == 0 ? EntryFlags::Folder : EntryFlags::File;
        QString name = QStringLiteral("IMG_%1.JPG").arg(i);
        auto *item = new TREEITEM(&r, name);
        store.ItemHash.insert(r.Id, item);
        store.EntryIdList << r.Id;
    }
    ScanReaderState state;
    state.Fat.SectorsPerCluster = 8;
    ScanInfoWriter::Write(path, &v, state, store, nullptr, QStringLiteral("Sun Dec 13 2026 , 21:14:07"));
    return path;
}

} // namespace

TEST(ResumeWindowScreenshot, ImagesSavedScansAndTheReload)
{
    Look::InstallApplicationLook(*qApp);
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    if (!ResumeTestImages::FixtureAsImage("mbr_disk.img", d + "Office_PC.dmg", MediaKindCode::ImageFixedDisk)
        || !ResumeTestImages::FixtureAsImage("gpt_disk.img", d + "Camera_Card.dmg", MediaKindCode::ImageRemovableDisk))
        GTEST_SKIP() << "no fixture disks here";
    ResumeTestImages::SmallImage(d + "Holiday_Volume.dmg", MediaKindCode::ImageVolume);
    QSettings settings(QStringLiteral("Vantrel"), QStringLiteral("VantrelPelorixPhotoRecoveryInfo"));
    settings.remove(QStringLiteral("Imaging"));
    settings.remove(QStringLiteral("SaveScanInformation"));
    ResumeTestImages::WriteSettingsArray(
        settings, "Imaging", {d + "Office_PC.dmg", d + "Camera_Card.dmg", d + "Holiday_Volume.dmg"});
    const QStringList sources = {"NIKON D750", "Photos 2019-2024", "Canon EOS R6", "Family laptop",
                                 "GoPro HERO9", "Wedding card", "USB stick", "Old backup disk"};
    QStringList scans;
    for (const QString &source : sources)
        scans << WriteScan(d + source + QStringLiteral(" scan"), source, 40 + int(scans.size()) * 150);
    ResumeTestImages::WriteSettingsArray(settings, "SaveScanInformation", scans);
    settings.sync();

    ResumeRecoveryWindow w;
    w.resize(850, 600);
    w.ResetPage();
    w.show();
    Settle();
    // The exFAT volume of the camera card.
    QTreeWidgetItem *card = w.ImageTree->topLevelItem(1);
    ASSERT_NE(card, nullptr);
    ASSERT_GE(card->childCount(), 2);
    w.ImageTree->setCurrentItem(card->child(1));
    w.OnImageClicked(card->child(1), 0);
    Settle();
    EXPECT_TRUE(w.ContinueButton->isEnabled());
    Save(w, QStringLiteral("resume_window"));

    // The saved scans: their panel open, the first chosen.
    w.SavedScanGroupButton->click();
    QTreeWidgetItem *first = w.SavedScanTree->topLevelItem(0);
    w.SavedScanTree->setCurrentItem(first);
    w.OnSaveScanClicked(first, 0);
    Settle();
    EXPECT_TRUE(w.ContinueButton->isEnabled());
    Save(w, QStringLiteral("resume_window_saved_scans"));

    // The devices are read again (back from a results window): the lists,
    // the choice and the controls stay in use meanwhile.
    w.OnRefreshingList();
    Settle();
    Save(w, QStringLiteral("resume_window_refreshing"));
    settings.remove(QStringLiteral("Imaging"));
    settings.remove(QStringLiteral("SaveScanInformation"));
    g_DeviceList.Clear(true);
}
