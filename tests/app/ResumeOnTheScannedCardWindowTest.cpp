// Continue on a saved scan of a card, with two cards made alike (one camera,
// one size and format, other photos) in the readers: the card in the saved
// reader is not taken when its volume serial is another, and the box says
// so; the scanned card is found under another device name, and the user is
// told; a scan saved before scans kept their card's identity is resumed on a
// card that fits by size and place alone only when the user takes it.

#include "ModalWatcher.h"
#include "RecordingResultsLink.h"

#include "app/DeviceReloadThread.h"
#include "app/ResumeListRows.h"
#include "app/ResumeRecoveryWindow.h"
#include "device/DeviceList.h"
#include "device/DeviceLoadService.h"
#include "device/MediumIdentityProbe.h"
#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeSectorSource.h"
#include "recover/ScanInfoReader.h"
#include "recover/ScanInfoWriter.h"
#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"
#include "results/window/ScanResults.h"
#include "widgets/AppServices.h"

#include "Fixtures.h"
#include "WaitFor.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

constexpr quint64 CardBytes = 8 * 1024 * 1024;

// Card readers without serial numbers: each device path lists a disk and
// the card's FAT volume.
class CardReaders : public DeviceLoadService
{
public:
    QStringList paths;
    void Build() override {}
    void Publish() override
    {
        g_DeviceList.Clear(true);
        for (const QString &path : paths) {
            VOLUMEINFO disk;
            disk.MediaKind = MediaKindCode::BlockStorage;
            disk.SetDevicePath(path);
            disk.SetDisplayName(QStringLiteral("Card Reader"));
            disk.SectorSize = 512;
            disk.SizeBytes = CardBytes;
            const VolumeRef d = g_DeviceList.Append(disk);
            VOLUMEINFO volume = disk;
            volume.MediaKind = MediaKindCode::None;
            volume.ParentNumber = d->DeviceNumber;
            volume.SectorCount = CardBytes / 512;
            volume.SizeBytes = 0;
            volume.FsClass = FsClassCode::Fat;
            volume.VolumeName = QStringLiteral("EOS_DIGITAL");
            volume.SetDisplayName(volume.VolumeName);
            g_DeviceList.Append(volume);
        }
    }
};

class ResumeOnTheScannedCardWindow : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QSettings settings{QStringLiteral("Vantrel"), QStringLiteral("VantrelPelorixPhotoRecoveryInfo")};
    QStringList kept;
    std::shared_ptr<FakeSectorSource> sectors = std::make_shared<FakeSectorSource>();
    CardReaders readers;

    void SetUp() override
    {
        kept = ResumeListRows::SettingsPaths(settings, QStringLiteral("SaveScanInformation"));
        settings.remove(QStringLiteral("SaveScanInformation"));
        settings.beginGroup(QStringLiteral("Imaging"));
        const bool noImages = settings.childKeys().isEmpty() && settings.childGroups().isEmpty();
        settings.endGroup();
        if (!noImages)
            GTEST_SKIP() << "the settings list disk images; the lists would start with them";
        DeviceReloadThread::SetSettleDelay(0);
        AppServices::SetDevices(&readers);
    }
    void TearDown() override
    {
        AppServices::SetDevices(nullptr);
        DeviceReloadThread::SetSettleDelay(2000);
        g_DeviceList.Clear(true);
        settings.remove(QStringLiteral("SaveScanInformation"));
        for (const QString &p : kept)
            ScanResults::AddSavedScanToSettings(p);
    }

    // Puts a card (or none) in the reader at path.
    void Insert(const QString &path, const char *card)
    {
        sectors->SetImage(path, fixtureBytes(QLatin1String(card)));
        if (!readers.paths.contains(path))
            readers.paths << path;
    }

    // A saved scan of the card volume at path, as its scan saw it (with the
    // card's identity, or without it as an older scan was saved).
    QString SavedScan(const QString &path, bool withIdentity)
    {
        VOLUMEINFO v;
        v.SetDevicePath(path);
        v.ParentNumber = 1;
        v.SectorSize = 512;
        v.SectorCount = CardBytes / 512;
        v.SizeBytes = CardBytes;
        v.FsClass = FsClassCode::Fat;
        v.VolumeName = QStringLiteral("EOS_DIGITAL");
        v.SetDisplayName(v.VolumeName);
        if (withIdentity)
            v.Identity = MediumIdentityProbe::Read(v);
        const QString file = dir.filePath(withIdentity ? QStringLiteral("card-a") : QStringLiteral("older"));
        ResultStore store;
        tagNTDIR r;
        r.Id = 2;
        r.Flags = EntryFlags::Folder;
        QString name = QStringLiteral("root");
        store.ItemHash.insert(r.Id, new TREEITEM(&r, name));
        store.EntryIdList << r.Id;
        ScanReaderState state; // the reader kept nothing: finds by device sectors
        state.Fat.SectorsPerCluster = 2;
        state.Fat.AbsoluteSectors = 1;
        EXPECT_TRUE(ScanInfoWriter::Write(file, &v, state, store).Ok);
        EXPECT_TRUE(ScanInfoReader::ReadSummary(file).IsOk()) << qPrintable(ScanInfoReader::ReadSummary(file).Error);
        settings.remove(QStringLiteral("SaveScanInformation"));
        ScanResults::AddSavedScanToSettings(file);
        return file;
    }

    // Continue on the one saved scan; true when a resume was started.
    bool Continue(ResumeRecoveryWindow &w, RecordingResultsLink &link, const QString &file)
    {
        w.ResetPage();
        EXPECT_EQ(w.SavedScanTree->topLevelItemCount(), 1);
        if (w.SavedScanTree->topLevelItemCount() != 1)
            return false;
        QTreeWidgetItem *row = w.SavedScanTree->topLevelItem(0);
        row->setSelected(true);
        w.OnSaveScanClicked(row, 0);
        EXPECT_EQ(w.SelectedPath, file);
        EXPECT_TRUE(w.ContinueButton->isEnabled());
        w.show();
        w.ContinueButton->click();
        testsupport::WaitFor([&] { return !link.calls.isEmpty() || !w.ProgressLabel->isVisible(); }, 20000);
        return link.calls.contains(QStringLiteral("StartResumeRecovery ") + file);
    }
};

} // namespace

TEST_F(ResumeOnTheScannedCardWindow, AnotherCardMadeAlikeIsRefusedAndTheScannedOneFoundUnderAnotherName)
{
    ScopedSectorSource scope(sectors);
    const QString sdb = QStringLiteral("/dev/sdb"), sdc = QStringLiteral("/dev/sdc");
    Insert(sdb, "twin_card_a.img");
    const QString file = SavedScan(sdb, true);

    // Card B in the reader the scan was made in.
    Insert(sdb, "twin_card_b.img");
    {
        RecordingResultsLink link;
        ModalWatcher watcher;
        ResumeRecoveryWindow w;
        EXPECT_FALSE(Continue(w, link, file));
        ASSERT_TRUE(testsupport::WaitFor([&] { return !watcher.texts.isEmpty(); }));
        EXPECT_TRUE(watcher.texts.first().contains(QStringLiteral("connect the media")));
        EXPECT_TRUE(watcher.informative.first().contains(
            QStringLiteral("Nearest connected: EOS_DIGITAL (/dev/sdb); its volume serial is 0B0B-0B02, not 0A0A-0A01.")))
            << qPrintable(watcher.informative.first());
        EXPECT_EQ(link.windowsMade, 0);
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.ContinueButton->isEnabled()) << "the choice stays, to try again";
    }

    // Card A in another reader: taken there, and the user told.
    Insert(sdc, "twin_card_a.img");
    RecordingResultsLink link;
    ModalWatcher watcher;
    ResumeRecoveryWindow w;
    ASSERT_TRUE(Continue(w, link, file)) << qPrintable(link.calls.join('|'));
    ASSERT_TRUE(link.medium);
    EXPECT_EQ(link.medium->DevicePath, sdc);
    EXPECT_EQ(link.medium->Identity.Text(), QStringLiteral("0A0A-0A01"));
    ASSERT_EQ(watcher.texts.size(), 1);
    EXPECT_EQ(watcher.texts.first(), QStringLiteral("The scanned medium was found under another device name."));
    EXPECT_EQ(watcher.informative.first(), QStringLiteral("It was /dev/sdb when it was scanned and is /dev/sdc now. "
                                                          "Its volume serial 0A0A-0A01 is the one scanned."));
}

TEST_F(ResumeOnTheScannedCardWindow, AnOlderScanIsResumedOnACardThatFitsByItsSizeOnlyWhenTheUserTakesIt)
{
    ScopedSectorSource scope(sectors);
    const QString sdb = QStringLiteral("/dev/sdb");
    Insert(sdb, "twin_card_b.img");
    const QString file = SavedScan(sdb, false);
    for (const bool take : {false, true}) {
        SCOPED_TRACE(take ? "taken" : "not taken");
        RecordingResultsLink link;
        ModalWatcher watcher;
        QStringList asked;
        watcher.onBox = [&](QMessageBox *box) {
            asked << box->text();
            for (QAbstractButton *b : box->buttons())
                if (b->text() == (take ? QStringLiteral("Take It") : QStringLiteral("Cancel")))
                    b->click();
        };
        ResumeRecoveryWindow w;
        EXPECT_EQ(Continue(w, link, file), take);
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked.first(), QStringLiteral("Is EOS_DIGITAL (/dev/sdb) the medium that was scanned?"));
        if (take) {
            ASSERT_TRUE(link.medium);
            EXPECT_EQ(link.medium->DevicePath, sdb);
            EXPECT_EQ(link.medium->Identity.Text(), QStringLiteral("0B0B-0B02")) << "the scan names its card from now on";
        } else {
            EXPECT_EQ(link.windowsMade, 0);
            EXPECT_TRUE(w.isVisible());
        }
    }
}
