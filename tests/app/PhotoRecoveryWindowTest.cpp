#include "DriveWindowFixture.h"
#include "ModalWatcher.h"
#include "RecordingResultsLink.h"
#include "TestDiskImages.h"
#include "TestImages.h"
#include "WaitFor.h"

#include "app/QRemovableRecovery.h"
#include "app/settings/AdvanceSettingsDlg.h"
#include "app/settings/FileListWidget.h"
#include "scan/HeaderFile.h"
#include "widgets/WindowRegistry.h"
#include "device/FormatSizeText.h"
#include "widgets/AppServices.h"
#include "platform/fake/FakeUrlOpener.h"
#include "platform/fake/FakeVolumeUnlocker.h"

#include <QKeyEvent>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QElapsedTimer>
#include <QToolBar>

#include "app/DeviceReloadThread.h"
#include "device/SystemDeviceLoadService.h"
#include "widgets/ShippedFiles.h"
#include "../device/FakeDisks.h"
#include "PhotoTestPaths.h"

#include <QDir>
#include <QtEndian>

namespace {

const QString kSizePad(21, QLatin1Char(' '));

class PhotoRecoveryWindowTest : public DriveWindowFixture
{
protected:
    // A fixed disk with an HFS+ and a FAT volume, and a removable card with one FAT volume.
    void AddMachine()
    {
        disk = AddDisk("ATA Disk", "/dev/sda", 500ULL << 30);
        hfs = AddVolume(disk, "Macintosh HD", "HFS+", FsClassCode::HfsPlusOrNone, 40, 1000000);
        fat = AddVolume(disk, "DATA", "FAT32", FsClassCode::Fat, 2048, 1000000);
        card = AddDisk("Card Reader", "/dev/sdb", 8ULL << 30, true);
        cardVolume = AddVolume(card, "CARD", "FAT32", FsClassCode::Fat, 8192, 15000000);
    }

    void Open(PhotoRecoveryWindow &w)
    {
        w.show();
        w.LoadDrivePage();
    }

    void Click(PhotoRecoveryWindow &w, const QString &name)
    {
        QTreeWidgetItem *item = Row(w.DriveTreeWidget, name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        w.DriveTreeWidget->setCurrentItem(item);
        item->setSelected(true);
        w.GetDriveForRecovery(item, 0);
    }

    static std::pair<quint64, quint64> ScanRange()
    {
        const GlobalApp &g = GlobalApp::Instance();
        EXPECT_EQ(g.DeviceRange[0], g.ScanRange[0]);
        EXPECT_EQ(g.DeviceRange[1], g.ScanRange[1]);
        return {g.ScanRange[0], g.ScanRange[1]};
    }

    VolumeRef disk, hfs, fat, card, cardVolume;
    QTemporaryDir imageDir;
};

} // namespace

TEST_F(PhotoRecoveryWindowTest, FormTextsToolbarAndColumns)
{
    PhotoRecoveryWindow w;
    EXPECT_EQ(w.windowTitle(), "Vantrel Pelorix Dirud Orezidev");
    EXPECT_EQ(GlobalApp::Instance().RecoveryWindow, &w);
    EXPECT_EQ(w.ScanForLabel->text(), "Scan For");
    EXPECT_EQ(w.PhotoCheckBox->text(), "Photo");
    EXPECT_EQ(w.AudioCheckBox->text(), "Audio");
    EXPECT_EQ(w.VideoCheckBox->text(), "Video");
    EXPECT_EQ(w.AdvanceSettingsButton->text(), " Advanced Settings");
    EXPECT_EQ(w.AdvanceSettingsButton->toolTip(), "Advanced Settings");
    EXPECT_FALSE(w.AdvanceSettingsButton->isEnabled());
    EXPECT_TRUE(w.TopDescLabel->text().contains("Select Storage Media"));
    EXPECT_TRUE(w.TopDescLabel->text().contains("Begin Recovery Process."));

    QTreeWidgetItem *header = w.DriveTreeWidget->headerItem();
    EXPECT_EQ(header->text(0), QString(15, ' ') + "Media Name");
    EXPECT_EQ(header->text(1), "ID");
    EXPECT_EQ(header->text(2), "  Size");
    EXPECT_EQ(header->text(3), "   File System");
    EXPECT_EQ(header->text(4), "5");
    EXPECT_TRUE(w.DriveTreeWidget->isColumnHidden(1));
    EXPECT_TRUE(w.DriveTreeWidget->isColumnHidden(4));
    EXPECT_EQ(w.DriveTreeWidget->header()->sectionSize(0), 400);

    QToolBar *bar = w.findChild<QToolBar *>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->windowTitle(), "Show ToolBar");
    QStringList tips;
    for (QPushButton *b : bar->findChildren<QPushButton *>())
        tips << b->toolTip();
    tips.sort();
    EXPECT_EQ(tips, QStringList({"Back", "Help", "Preferences", "Scan Now"}));
}

TEST_F(PhotoRecoveryWindowTest, TreeRowsAndPreselection)
{
    AddMachine();
    VolumeRef dvd = AddDisk("DVD Writer", "/dev/sr0", 4ULL << 30);
    dvd->MediaKind = MediaKindCode::Optical;
    PhotoRecoveryWindow w;
    Open(w);
    ASSERT_EQ(w.DriveTreeWidget->topLevelItemCount(), 2);

    QTreeWidgetItem *diskRow = w.DriveTreeWidget->topLevelItem(0);
    EXPECT_EQ(diskRow->text(0), "ATA Disk");
    EXPECT_EQ(diskRow->text(1), QString::number(disk->DeviceNumber));
    EXPECT_EQ(diskRow->text(2), kSizePad + "500.00 GB");
    EXPECT_EQ(diskRow->text(3), "");
    EXPECT_TRUE(diskRow->isExpanded());
    EXPECT_TRUE(diskRow->font(0).bold());
    ASSERT_EQ(diskRow->childCount(), 2);
    QTreeWidgetItem *hfsRow = diskRow->child(0);
    EXPECT_EQ(hfsRow->text(0), "Macintosh HD");
    EXPECT_EQ(hfsRow->text(3), "  HFS+ (Mac OS Extended)");
    EXPECT_EQ(hfsRow->text(4), "4");
    EXPECT_FALSE(hfsRow->font(0).bold());
    EXPECT_EQ(diskRow->child(1)->text(3), "  MS-DOS (FAT32)");

    QTreeWidgetItem *cardRow = w.DriveTreeWidget->topLevelItem(1);
    EXPECT_EQ(cardRow->text(0), "Card Reader");
    EXPECT_EQ(cardRow->toolTip(0), "Card Reader");
    EXPECT_EQ(cardRow->font(0).pixelSize(), 12);
    EXPECT_EQ(w.RemovableDiskCount, 1);

    // The first disk volume is chosen (no row is selected) and sized by its sectors.
    EXPECT_TRUE(w.DriveTreeWidget->selectedItems().isEmpty());
    // The removable sheet then takes the single card.
    EXPECT_EQ(w.SelectedDrive, card);
    EXPECT_TRUE(w.RemovableSheet()->isVisible());
    EXPECT_EQ(hfs->SizeBytes, 1000000ULL * 512);
}

// A disk's note is read whole in its column, never cut in its middle: it is
// broken into lines, and its row is as tall as they need, at the window's
// size and once the window is wider or narrower.
TEST_F(PhotoRecoveryWindowTest, EveryNoteIsReadWholeInItsColumn)
{
    AddMachine();
    disk->MapNotReadWhole = true;
    card->NotOpened = true;
    PhotoRecoveryWindow w;
    Open(w);
    QTreeWidget *tree = w.DriveTreeWidget;
    const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
    const int shown = w.width();
    for (const int width : {shown, shown + 400, w.minimumWidth()}) {
        SCOPED_TRACE(width);
        w.resize(width, w.height());
        testsupport::WaitFor([] { return false; }, 200); // the layout settles
        for (const char *name : {"ATA Disk", "Card Reader"}) {
            SCOPED_TRACE(name);
            QTreeWidgetItem *row = Row(tree, QString::fromLatin1(name));
            ASSERT_NE(row, nullptr);
            ASSERT_FALSE(row->toolTip(3).isEmpty()) << "no note";
            EXPECT_EQ(row->text(3).simplified(), row->toolTip(3)) << "the whole note, in lines";
            const QRect cell(tree->header()->sectionViewportPosition(3), tree->visualItemRect(row).top(),
                             tree->header()->sectionSize(3), tree->visualItemRect(row).height());
            const QRect needed = QFontMetrics(row->font(3)).boundingRect(QRect(0, 0, cell.width() - 2 * margin, 1 << 20),
                                                                         0, row->text(3));
            EXPECT_LE(needed.width(), cell.width() - 2 * margin);
            EXPECT_LE(needed.height(), cell.height() - 2 * margin)
                << needed.height() << " of " << cell.height() << " at " << cell.width();
        }
        // A row without a note keeps the list's row height.
        EXPECT_EQ(tree->visualItemRect(Row(tree, QStringLiteral("DATA"))).height(), 30);
    }
}

TEST_F(PhotoRecoveryWindowTest, ClicksSetTheRecordAndItsRange)
{
    AddMachine();
    AddDisk("Card 2", "/dev/sdc", 2ULL << 30, true); // two cards: no sheet
    VolumeRef dvd = AddDisk("DVD Writer", "/dev/sr0", 4ULL << 30);
    dvd->MediaKind = MediaKindCode::Optical;
    PhotoRecoveryWindow w;
    Open(w);
    EXPECT_FALSE(w.RemovableSheet()->isVisible());
    EXPECT_EQ(w.SelectedDrive, hfs); // preselected first disk volume

    Click(w, "DATA");
    EXPECT_EQ(w.SelectedDrive, fat);
    EXPECT_EQ(ScanRange(), std::make_pair(quint64(2048), quint64(1002048)));
    EXPECT_TRUE(w.AdvanceSettingsButton->isEnabled());
    EXPECT_TRUE(GlobalApp::Instance().CompleteRangeSelected);

    Click(w, "ATA Disk");
    EXPECT_EQ(w.SelectedDrive, disk);
    EXPECT_EQ(ScanRange(), std::make_pair(quint64(0), quint64((500ULL << 30) / 512)));

    // An HFS+ volume without a readable header counts in blocks of 8 sectors.
    Click(w, "Macintosh HD");
    EXPECT_EQ(ScanRange(), std::make_pair(quint64(0), quint64(125000)));
    EXPECT_EQ(GlobalApp::Instance().SectorsPerBlock, 8u);

    // A row whose number matches no record selects nothing.
    QTreeWidgetItem stray;
    stray.setText(1, "999");
    w.GetDriveForRecovery(&stray, 0);
    EXPECT_FALSE(w.SelectedDrive);
    EXPECT_FALSE(w.AdvanceSettingsButton->isEnabled());

    // While the list reloads a click chooses its row too, and its settings
    // can be opened at once: the fresh list keeps the choice.
    Click(w, "DATA");
    w.OnWidgetDisable();
    Click(w, "ATA Disk");
    EXPECT_EQ(w.SelectedDrive, disk);
    EXPECT_TRUE(w.AdvanceSettingsButton->isEnabled());
    w.OnLoadingDrive();
    EXPECT_EQ(w.SelectedDrive, disk);
    EXPECT_TRUE(w.AdvanceSettingsButton->isEnabled());
}

TEST_F(PhotoRecoveryWindowTest, ScanHandsTheRecordAndRangeToTheResultsWindow)
{
    AddMachine();
    RecordingResultsLink link;
    ModalWatcher watcher;
    PhotoRecoveryWindow w;
    Open(w);
    w.RemovableSheet()->hide();

    // No row selected: the scan buttons refuse.
    w.DriveTreeWidget->clearSelection();
    w.StartScanOnDrive();
    EXPECT_EQ(watcher.texts, QStringList({"\nNo disk selected, please select a disk to continue."}));
    EXPECT_TRUE(link.calls.isEmpty());

    Click(w, "DATA");
    w.ScanNowButton->click();
    EXPECT_EQ(link.calls, QStringList({"Recreate", "ResetScanView", "SetScanVolume",
                                       "StartScanOnVolume 2048 1002048"}));
    EXPECT_EQ(link.volume, fat);
    EXPECT_FALSE(w.isVisible());
    ASSERT_TRUE(link.window);
    EXPECT_TRUE(link.window->isVisible());
    EXPECT_FALSE(GlobalApp::Instance().AbortRequested);

    // Back from the results window shows the drive page again with the volume
    // scanned still chosen: Scan Now scans it again at once, in the range in
    // force (here one narrowed meanwhile), and so again after the next Back.
    emit link.window->OnGoBack();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.DriveTreeWidget->selectedItems(), QList<QTreeWidgetItem *>({Row(w.DriveTreeWidget, "DATA")}));
    EXPECT_TRUE(w.ScanNowButton->isEnabled());
    EXPECT_TRUE(w.AdvanceSettingsButton->isEnabled());
    GlobalApp &g = GlobalApp::Instance();
    g.ScanRange[0] = 4096;
    g.ScanRange[1] = 8192;
    g.CompleteRangeSelected = false;
    for (int visit = 0; visit < 2; ++visit) {
        link.calls.clear();
        w.ScanNowButton->click();
        EXPECT_EQ(link.calls, QStringList({"Recreate", "ResetScanView", "SetScanVolume", "StartScanOnVolume 4096 8192"}))
            << visit;
        EXPECT_EQ(link.volume, fat);
        ASSERT_TRUE(link.window);
        emit link.window->OnGoBack();
        EXPECT_TRUE(w.isVisible());
    }
    EXPECT_EQ(watcher.texts.size(), 1); // no other refusal

    // An HFS+ volume goes to the block scan; the results window is replaced each time.
    link.calls.clear();
    Click(w, "Macintosh HD");
    w.StartScanOnDrive();
    EXPECT_EQ(link.calls.last(), "StartMacFileSysScan 0 125000");
    EXPECT_EQ(link.windowsMade, 4);

    // A double-click on a whole disk scans it at once.
    w.show();
    link.calls.clear();
    QTreeWidgetItem *diskRow = Row(w.DriveTreeWidget, "ATA Disk");
    w.StartRecovery(diskRow, 0);
    EXPECT_EQ(link.calls.last(), QStringLiteral("StartScanOnVolume 0 %1").arg((500ULL << 30) / 512));
    EXPECT_EQ(link.volume, disk);
}

TEST_F(PhotoRecoveryWindowTest, RefusesWithoutFileTypesAndOnTheStartUpDisk)
{
    AddMachine();
    RecordingResultsLink link;
    ModalWatcher watcher;
    PhotoRecoveryWindow w;
    Open(w);
    w.RemovableSheet()->hide();

    for (QCheckBox *box : {w.PhotoCheckBox, w.AudioCheckBox, w.VideoCheckBox})
        box->click();
    Click(w, "DATA");
    w.StartScanOnDrive();
    EXPECT_EQ(watcher.texts, QStringList({"\nNo photo, audio & video format selected"}));
    EXPECT_EQ(watcher.informative, QStringList({"Please select at least one format to start scan."}));
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(link.calls.isEmpty());

    w.PhotoCheckBox->click();
    fat->DiskutilVolume = true;
    fat->IsBootVolume = true;
    w.StartScanOnDrive();
    EXPECT_EQ(watcher.dialogs.size(), 1); // the recovery-mode information
    EXPECT_TRUE(link.calls.isEmpty());
    EXPECT_TRUE(w.isVisible());
}

TEST_F(PhotoRecoveryWindowTest, GroupBoxesSwitchTheirHeaderRecords)
{
    PhotoRecoveryWindow w;
    Open(w);
    GlobalApp &g = GlobalApp::Instance();
    auto enabled = [](const QList<std::shared_ptr<USERHEADER>> &list) {
        QList<int> flags;
        for (const auto &h : list)
            flags << h->Enabled;
        return flags;
    };
    w.AudioCheckBox->click();
    EXPECT_FALSE(w.AudioCheckBox->isChecked());
    EXPECT_EQ(enabled(g.HeaderList), QList<int>({1, 1, 0, 1}));
    EXPECT_EQ(enabled(g.CheckedHeaderList), QList<int>({1, 1, 0, 1}));
    w.PhotoCheckBox->click();
    EXPECT_EQ(enabled(g.CheckedHeaderList), QList<int>({0, 0, 0, 1}));
    w.AudioCheckBox->click();
    EXPECT_EQ(enabled(g.HeaderList), QList<int>({0, 0, 1, 1}));
    // Showing the page again checks all three boxes (the records are reloaded by the start window).
    w.LoadDrivePage();
    EXPECT_TRUE(w.PhotoCheckBox->isChecked());
}

// With the header file the program ships, the three boxes the page shows
// checked say what the advanced settings show: every type of each group is
// on, so Advanced Settings and OK, with nothing changed, leave them checked.
TEST_F(PhotoRecoveryWindowTest, TheShippedTypesAreAllOnAsTheCheckedBoxesSay)
{
    GlobalApp &g = GlobalApp::Instance();
    const QString share = QDir::cleanPath(QStringLiteral(PHOTO_FIXTURE_DIR "/../share/" PHOTO_APP_NAME));
    ASSERT_TRUE(HeaderFile::LoadLists(g.Store(), share + QStringLiteral("/HeaderFile.cfg"), QString()));
    AddMachine();
    PhotoRecoveryWindow w;
    Open(w);
    w.RemovableSheet()->hide();
    const auto boxes = [&] {
        return QList<Qt::CheckState>{w.PhotoCheckBox->checkState(), w.AudioCheckBox->checkState(),
                                     w.VideoCheckBox->checkState()};
    };
    const QList<Qt::CheckState> allOn{Qt::Checked, Qt::Checked, Qt::Checked};
    EXPECT_EQ(boxes(), allOn);
    Click(w, "DATA");
    ASSERT_TRUE(w.AdvanceSettingsButton->isEnabled());
    w.AdvanceSettingsButton->click();
    auto *dialog = qobject_cast<AdvanceSettingsDlg *>(WindowRegistry::Window(WindowSlot::AdvancedSettings));
    ASSERT_NE(dialog, nullptr);
    const FileListWidget *page = dialog->FileListPageWidget;
    using P = FileListWidget;
    EXPECT_EQ((QList<Qt::CheckState>{page->GroupAt(P::PhotoGroup).CheckBox->checkState(),
                                     page->GroupAt(P::AudioGroup).CheckBox->checkState(),
                                     page->GroupAt(P::VideoGroup).CheckBox->checkState()}),
              allOn);
    dialog->OkButton->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(boxes(), allOn);
}

// While the list reloads it says so; the list and what concerns the chosen
// row stay usable (a click chooses a row, Scan Now scans it, Scan For and
// Advanced Settings take their clicks), and Back; Preferences waits.
TEST_F(PhotoRecoveryWindowTest, RefreshingStateKeepsTheListAndScanNowUsable)
{
    AddMachine();
    PhotoRecoveryWindow w;
    Open(w);
    w.OnWidgetDisable();
    EXPECT_TRUE(GlobalApp::Instance().DriveListLoading);
    EXPECT_FALSE(w.RemovableSheet()->isVisible());
    EXPECT_TRUE(w.ScanNowButton->isEnabled());
    int backs = 0;
    for (const QPushButton *b : w.findChildren<QPushButton *>()) {
        if (b->toolTip() == QStringLiteral("Back")) {
            ++backs;
            EXPECT_TRUE(b->isEnabled()) << "Back";
        }
    }
    EXPECT_EQ(backs, 1);
    for (QWidget *control : std::initializer_list<QWidget *>{w.PhotoCheckBox, w.AudioCheckBox, w.VideoCheckBox})
        EXPECT_TRUE(control->isEnabled()) << qPrintable(control->objectName());
    EXPECT_EQ(w.LoadingLabel->text(), "Refreshing drive, please wait...");
    EXPECT_TRUE(w.LoadingLabel->isVisible());
    EXPECT_EQ(w.DriveTreeWidget->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_TRUE(w.DriveTreeWidget->viewport()->isEnabled());

    // The list changes meanwhile: a second card appears.
    AddDisk("Card 2", "/dev/sdc", 2ULL << 30, true);
    w.OnLoadingDrive();
    EXPECT_FALSE(GlobalApp::Instance().DriveListLoading);
    EXPECT_TRUE(w.ScanNowButton->isEnabled());
    EXPECT_FALSE(w.LoadingLabel->isVisible());
    EXPECT_FALSE(w.AdvanceSettingsButton->isEnabled());
    EXPECT_EQ(w.DriveTreeWidget->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(w.DriveTreeWidget->topLevelItemCount(), 3);
    EXPECT_EQ(w.RemovableDiskCount, 2);

    // Hidden, the window ignores both signals.
    w.hide();
    w.OnWidgetDisable();
    EXPECT_FALSE(GlobalApp::Instance().DriveListLoading);
}

// Scan Now pressed while the list reloads (the button or a double click)
// scans the choice at once: a reload that a slow
// disk holds up holds no scan up. The reload that ends behind the scan
// leaves the window ready for its return.
TEST_F(PhotoRecoveryWindowTest, ScanNowDuringAReloadScansTheChoiceAtOnce)
{
    AddMachine();
    struct Press
    {
        const char *name;
        std::function<void(PhotoRecoveryWindow &)> press;
    };
    const std::vector<Press> presses = {
        {"Scan Now", [](PhotoRecoveryWindow &w) { w.ScanNowButton->click(); }},
        {"double click", [](PhotoRecoveryWindow &w) { w.StartRecovery(Row(w.DriveTreeWidget, "DATA"), 0); }},
    };
    for (const Press &p : presses) {
        SCOPED_TRACE(p.name);
        RecordingResultsLink link;
        ModalWatcher watcher;
        PhotoRecoveryWindow w;
        Open(w);
        w.RemovableSheet()->hide();
        Click(w, "DATA");
        w.OnWidgetDisable();
        p.press(w);
        EXPECT_TRUE(watcher.texts.isEmpty()) << qPrintable(watcher.texts.join('|'));
        ASSERT_FALSE(link.calls.isEmpty());
        EXPECT_EQ(link.calls.last(), "StartScanOnVolume 2048 1002048");
        EXPECT_EQ(link.volume, fat);
        EXPECT_FALSE(w.isVisible());

        w.OnLoadingDrive();
        EXPECT_EQ(link.calls.count("StartScanOnVolume 2048 1002048"), 1) << "the end of the reload scanned again";
        EXPECT_FALSE(GlobalApp::Instance().DriveListLoading);
        EXPECT_TRUE(w.ScanNowButton->isEnabled());
    }
}

// A disk that comes or goes makes the system's list anew, every record with
// a new number: the row the user chose stays chosen while its disk is
// listed, and Scan Now scans it; the rows shown before keep their order, a
// new disk's row comes after them.
TEST_F(PhotoRecoveryWindowTest, AReloadKeepsTheChoiceWhileItsDiskIsListed)
{
    AddMachine();
    RecordingResultsLink link;
    ModalWatcher watcher;
    PhotoRecoveryWindow w;
    Open(w);
    w.RemovableSheet()->hide(); // Escape: the sheet goes, nothing else changes
    Click(w, "DATA");

    // The system lists its disks by name: the new one comes first.
    const auto reload = [&](bool withUsbDisk) {
        w.OnWidgetDisable();
        g_DeviceList.Clear(true);
        if (withUsbDisk) {
            const VolumeRef usb = AddDisk("USB Disk", "/dev/loop0", 64ULL << 30);
            AddVolume(usb, "BACKUP", "NTFS", FsClassCode::Ntfs, 2048, 4000000);
        }
        AddMachine();
        w.OnLoadingDrive();
    };
    const auto topRows = [&] {
        QStringList names;
        for (int i = 0; i < w.DriveTreeWidget->topLevelItemCount(); ++i)
            names << w.DriveTreeWidget->topLevelItem(i)->text(0);
        return names;
    };
    const auto selectedRows = [&] {
        QStringList names;
        for (QTreeWidgetItem *item : w.DriveTreeWidget->selectedItems())
            names << item->text(0);
        return names;
    };

    reload(true);
    EXPECT_EQ(topRows(), QStringList({"ATA Disk", "Card Reader", "USB Disk"}));
    EXPECT_EQ(selectedRows(), QStringList({"DATA"}));
    EXPECT_EQ(w.SelectedDrive, fat);
    EXPECT_EQ(w.DriveTreeWidget->currentItem(), Row(w.DriveTreeWidget, "DATA"));
    EXPECT_TRUE(w.AdvanceSettingsButton->isEnabled());
    EXPECT_FALSE(w.RemovableSheet()->isVisible()) << "the card sheet would take the choice over";
    EXPECT_EQ(ScanRange(), std::make_pair(quint64(2048), quint64(2048 + 1000000)));

    reload(false);
    EXPECT_EQ(topRows(), QStringList({"ATA Disk", "Card Reader"}));
    EXPECT_EQ(selectedRows(), QStringList({"DATA"}));
    EXPECT_EQ(w.SelectedDrive, fat);

    w.StartScanOnDrive();
    EXPECT_TRUE(watcher.texts.isEmpty()) << qPrintable(watcher.texts.join('|'));
    EXPECT_EQ(link.volume, fat);
    ASSERT_FALSE(link.calls.isEmpty());
    EXPECT_EQ(link.calls.last(), "StartScanOnVolume 2048 1002048");

    // A range narrowed on the choice (Advanced Settings, OK) outlives a
    // reload that keeps the choice: the region page shows it, and Scan Now
    // scans it.
    w.show();
    Click(w, "DATA");
    GlobalApp &g = GlobalApp::Instance();
    g.ScanRange[1] = 2048 + 400000;
    g.CompleteRangeSelected = false;
    reload(true);
    EXPECT_EQ(w.SelectedDrive, fat);
    EXPECT_EQ(g.ScanRange[0], 2048u);
    EXPECT_EQ(g.ScanRange[1], 2048u + 400000);
    EXPECT_FALSE(g.CompleteRangeSelected);
    w.StartScanOnDrive();
    EXPECT_EQ(link.calls.last(), "StartScanOnVolume 2048 402048");
}

// A reload made by the program's own device load while the chosen card's
// reads hang (a reader waiting for its time-out) ends without the card's
// fresh listing: the card keeps its last listing, says it is still being
// read, and its volume stays chosen; Scan Now scans it.
TEST_F(PhotoRecoveryWindowTest, AReloadWhileTheChosenCardHangsKeepsItChosen)
{
    const QByteArray bytes = DiskWithOneVolume();
    FakeDisks fake;
    fake.AddDisk("sda", bytes, 512, "ATA Disk");
    fake.AddDisk("sdc", bytes, 512, "Card Reader").Removable = true;
    SystemDeviceLoadService devices(fake.Services);
    devices.Build();
    devices.Publish();

    RecordingResultsLink link;
    ModalWatcher watcher;
    PhotoRecoveryWindow w;
    Open(w);
    w.RemovableSheet()->hide();
    QTreeWidgetItem *cardRow = Row(w.DriveTreeWidget, "Card Reader Media");
    ASSERT_NE(cardRow, nullptr);
    ASSERT_EQ(cardRow->childCount(), 1);
    QTreeWidgetItem *volumeRow = cardRow->child(0);
    w.DriveTreeWidget->setCurrentItem(volumeRow);
    volumeRow->setSelected(true);
    w.GetDriveForRecovery(volumeRow, 0);
    ASSERT_TRUE(w.SelectedDrive);
    ASSERT_EQ(w.SelectedDrive->DevicePath, "/dev/sdc");

    fake.Held->Hold("/dev/sdc");
    w.OnWidgetDisable();
    devices.Build();
    devices.Publish();
    w.OnLoadingDrive();
    cardRow = Row(w.DriveTreeWidget, "Card Reader Media");
    ASSERT_NE(cardRow, nullptr);
    EXPECT_EQ(cardRow->text(3).trimmed(), "The disk is still being read...");
    ASSERT_EQ(w.DriveTreeWidget->selectedItems().size(), 1);
    EXPECT_EQ(w.DriveTreeWidget->selectedItems().first(), cardRow->child(0));
    ASSERT_TRUE(w.SelectedDrive);
    EXPECT_EQ(w.SelectedDrive->DevicePath, "/dev/sdc");
    EXPECT_EQ(w.SelectedDrive->StartSector, 2048u);

    w.StartScanOnDrive();
    EXPECT_TRUE(watcher.texts.isEmpty()) << qPrintable(watcher.texts.join('|'));
    ASSERT_TRUE(link.volume);
    EXPECT_EQ(link.volume->DevicePath, "/dev/sdc");
    EXPECT_EQ(link.volume->StartSector, 2048u);
    ASSERT_FALSE(link.calls.isEmpty());
    EXPECT_TRUE(link.calls.last().startsWith("Start")) << qPrintable(link.calls.join('|'));
    fake.Held->LetGo("/dev/sdc");
}

// The chosen disk goes: nothing stays chosen, and the card left alone is
// offered as after any reload.
TEST_F(PhotoRecoveryWindowTest, AChoiceWhoseDiskWentIsNotKept)
{
    AddMachine();
    VolumeRef stick = AddDisk("USB Stick", "/dev/sdc", 16ULL << 30, true);
    AddVolume(stick, "STICK", "FAT32", FsClassCode::Fat, 2048, 30000000);
    ModalWatcher watcher;
    PhotoRecoveryWindow w;
    Open(w);
    Click(w, "STICK");
    w.OnWidgetDisable();
    g_DeviceList.Clear(true);
    AddMachine();
    w.OnLoadingDrive();
    EXPECT_EQ(Row(w.DriveTreeWidget, "STICK"), nullptr);
    EXPECT_TRUE(w.DriveTreeWidget->selectedItems().isEmpty());
    EXPECT_TRUE(w.RemovableSheet()->isVisible());
    EXPECT_EQ(w.SelectedDrive, card);
    w.RemovableSheet()->ShowDrivesButton->click();
    w.StartScanOnDrive();
    EXPECT_EQ(watcher.texts, QStringList({"\nNo disk selected, please select a disk to continue."}));
}

// A list longer than the window, scrolled: a disk that comes before the
// others in the system's list and one that goes above the chosen row move
// no row under the pointer; without a choice the row at the top stays.
TEST_F(PhotoRecoveryWindowTest, AReloadMovesNoRowUnderThePointer)
{
    const auto machine = [&](bool extraDisk, bool thirdDisk) {
        g_DeviceList.Clear(true);
        if (extraDisk) {
            const VolumeRef usb = AddDisk("USB Disk", "/dev/loop0", 64ULL << 30);
            AddVolume(usb, "BACKUP", "NTFS", FsClassCode::Ntfs, 2048, 4000000);
        }
        for (int i = 1; i <= 12; ++i) {
            if (i == 3 && !thirdDisk)
                continue;
            const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
            const VolumeRef d = AddDisk("Disk " + n, "/dev/sd" + QString(QChar('a' + i)), quint64(i) << 30);
            AddVolume(d, "ONE " + n, "FAT32", FsClassCode::Fat, 2048, 100000);
            AddVolume(d, "TWO " + n, "FAT32", FsClassCode::Fat, 200000, 100000);
        }
    };
    machine(false, true);
    PhotoRecoveryWindow w;
    Open(w);
    QScrollBar *bar = w.DriveTreeWidget->verticalScrollBar();
    ASSERT_TRUE(testsupport::WaitFor([&] { return bar->maximum() > 0; })) << "the list must scroll";
    const auto top = [&](const QString &name) {
        QTreeWidgetItem *row = Row(w.DriveTreeWidget, name);
        return row ? w.DriveTreeWidget->visualItemRect(row).top() : -100000;
    };

    bar->setValue(bar->maximum() / 2);
    Click(w, "TWO 08");
    const int chosenAt = top("TWO 08");
    ASSERT_GE(chosenAt, 0);
    ASSERT_LT(chosenAt, w.DriveTreeWidget->viewport()->height());
    w.OnWidgetDisable();
    machine(true, false);
    w.OnLoadingDrive();
    EXPECT_EQ(top("TWO 08"), chosenAt);
    ASSERT_EQ(w.DriveTreeWidget->selectedItems().size(), 1);
    EXPECT_EQ(w.DriveTreeWidget->selectedItems().first()->text(0), "TWO 08");
    EXPECT_EQ(w.DriveTreeWidget->topLevelItem(w.DriveTreeWidget->topLevelItemCount() - 1)->text(0), "USB Disk");

    // Nothing chosen: the row at the top of the list stays there.
    w.DriveTreeWidget->clearSelection();
    bar->setValue(bar->maximum() / 3);
    QTreeWidgetItem *first = w.DriveTreeWidget->itemAt(QPoint(1, 1));
    ASSERT_NE(first, nullptr);
    const QString firstName = first->text(0);
    const int firstAt = top(firstName);
    w.OnWidgetDisable();
    machine(false, true);
    w.OnLoadingDrive();
    EXPECT_EQ(top(firstName), firstAt) << qPrintable(firstName);
}

TEST_F(PhotoRecoveryWindowTest, RemovableSheetOffersTheSingleCard)
{
    AddMachine();
    RecordingResultsLink link;
    PhotoRecoveryWindow w;
    Open(w);
    QRemovableRecovery *sheet = w.RemovableSheet();
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowTitle(), "Scan Removable Media");
    EXPECT_EQ(sheet->DriveNameLabel->text(), "Card Reader\n(8.00 GB)");
    EXPECT_EQ(w.SelectedDrive, card);
    EXPECT_EQ(ScanRange(), std::make_pair(quint64(0), quint64((8ULL << 30) / 512)));

    // "View complete drive list": no row selected, the card stays chosen, the scan buttons refuse.
    ModalWatcher watcher;
    Click(w, "CARD");
    sheet->ShowDrivesButton->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(w.DriveTreeWidget->selectedItems().isEmpty());
    w.StartScanOnDrive();
    EXPECT_EQ(watcher.texts.size(), 1);

    // Shown again on the next reload; "Scan Now" scans the card at once.
    w.OnWidgetDisable();
    w.OnLoadingDrive();
    ASSERT_TRUE(sheet->isVisible());
    sheet->m_pStartScanButton->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(link.volume, card);
    EXPECT_EQ(link.calls.last(), QStringLiteral("StartScanOnVolume 0 %1").arg((8ULL << 30) / 512));
}

TEST_F(PhotoRecoveryWindowTest, SelectDriveItemChoosesByExactName)
{
    AddMachine();
    PhotoRecoveryWindow w;
    Open(w);
    w.SelectDriveItem("data"); // names are compared exactly
    EXPECT_NE(w.SelectedDrive, fat);
    w.SelectDriveItem("DATA");
    EXPECT_EQ(w.SelectedDrive, fat);
    ASSERT_EQ(w.DriveTreeWidget->selectedItems().size(), 1);
    EXPECT_EQ(w.DriveTreeWidget->selectedItems().first()->text(0), "DATA");
}

TEST_F(PhotoRecoveryWindowTest, LockedVolumeIsUnlockedWithThePassphraseOnStandardInput)
{
    AddMachine();
    VolumeRef secondCard = AddDisk("Card 2", "/dev/sdc", 2ULL << 30, true); // no removable sheet
    fat->CoreStorage = true;
    fat->CoreStorageUuid = QStringLiteral("0b7e5f0e-2d8c-4c55-9d55-3a0e3c2f9a11");
    FakeVolumeUnlocker unlocker;
    DeviceReloadThread::SetSettleDelay(0);
    PhotoRecoveryWindow w;
    w.SetVolumeUnlocker(&unlocker);
    Open(w);
    w.RemovableSheet()->hide();
    ModalWatcher watcher;
    QString password = "s3cret";
    watcher.onDialog = [&password](QDialog *d) {
        auto *edit = d->findChild<QLineEdit *>("PasswordLineEdit");
        if (!edit) { // the removable sheet, offered again after the reload
            d->reject();
            return;
        }
        edit->setText(password);
        d->findChild<QPushButton *>("UnlockButton")->click();
    };

    // An empty password reaches no tool.
    password.clear();
    Click(w, "DATA");
    EXPECT_TRUE(unlocker.calls.isEmpty());
    EXPECT_EQ(watcher.texts, QStringList({"\nThe password entered might be wrong. Logical Volume failed to unlock."}));
    EXPECT_TRUE(w.DriveTreeWidget->selectedItems().isEmpty());
    password = "s3cret";

    struct Case {
        VolumeUnlocker::Result answer;
        QString message;
    } cases[] = {
        {VolumeUnlocker::Result::Unlocked, "\nLogical Volume successfully unlocked."},
        {VolumeUnlocker::Result::WrongPassword,
         "\nThe password entered might be wrong. Logical Volume failed to unlock."},
        {VolumeUnlocker::Result::NotEncrypted, "\nThe volume is not encrypted."},
        {VolumeUnlocker::Result::Failed, "\nLogical Volume failed to unlock."},
        // last: it reloads the device list
        {VolumeUnlocker::Result::AlreadyUnlocked, "\nLogical Volume already unlocked."},
    };
    for (const Case &c : cases) {
        watcher.texts.clear();
        unlocker.answer = c.answer;
        Click(w, "DATA");
        EXPECT_EQ(watcher.texts, QStringList({c.message}));
        ASSERT_FALSE(unlocker.calls.isEmpty());
        EXPECT_EQ(unlocker.calls.last().uuid, fat->CoreStorageUuid);
        EXPECT_EQ(unlocker.calls.last().passphrase, "s3cret");
    }
    // "Already unlocked" reloads the device list, and the tree is built again from it
    // (the reload ends through the event loop, so the change below is seen by that build).
    ASSERT_TRUE(g_DeviceList.Remove(secondCard->DeviceNumber));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000 && w.DriveTreeWidget->topLevelItemCount() != 2)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(w.DriveTreeWidget->topLevelItemCount(), 2);
    EXPECT_FALSE(GlobalApp::Instance().DriveListLoading);
    EXPECT_TRUE(w.ScanNowButton->isEnabled());

    // A double-click on a volume that is still locked asks for the password but scans nothing.
    RecordingResultsLink link;
    unlocker.answer = VolumeUnlocker::Result::WrongPassword;
    w.StartRecovery(Row(w.DriveTreeWidget, "DATA"), 0);
    EXPECT_TRUE(link.calls.isEmpty());
}

TEST_F(PhotoRecoveryWindowTest, LastImageIsListedAndBackRemovesImages)
{
    AddMachine();
    const QString path = imageDir.path() + "/card.dmg";
    ASSERT_TRUE(WriteImageFile(path, QByteArray(3072 * 512, '\0'),
                               MakeTrailer(MediaKindCode::ImageVolume, 3072)));
    GlobalApp::Instance().ImagePathInProgress = path;
    VOLUMEINFO cd;
    cd.MediaKind = MediaKindCode::ImageOpticalDisc;
    cd.SetDevicePath(imageDir.path() + "/cd.dmg");
    g_DeviceList.Append(cd);

    PhotoRecoveryWindow w;
    GlobalApp::Instance().ImagingInProgress = true; // still being written: not offered yet
    Open(w);
    EXPECT_EQ(Row(w.DriveTreeWidget, path), nullptr);
    GlobalApp::Instance().ImagingInProgress = false;
    w.LoadDrivePage();
    QTreeWidgetItem *imageRow = Row(w.DriveTreeWidget, path);
    ASSERT_NE(imageRow, nullptr);
    EXPECT_EQ(imageRow->text(2), kSizePad + "1.5 MB");
    EXPECT_EQ(imageRow->text(4), "4");
    EXPECT_EQ(w.DriveTreeWidget->indexOfTopLevelItem(imageRow), 2);

    Click(w, path);
    EXPECT_TRUE(GlobalApp::Instance().ImageSelected);
    EXPECT_EQ(ScanRange(), std::make_pair(quint64(0), quint64(3072)));

    // An image file that went away meanwhile cannot give its range.
    ModalWatcher watcher;
    QFile::remove(path);
    Click(w, path);
    EXPECT_EQ(watcher.texts, QStringList({"\nUnable to open Image File"}));
    EXPECT_EQ(ScanRange(), std::make_pair(quint64(0), quint64(3072)));

    int back = 0;
    QObject::connect(&w, &PhotoRecoveryWindow::OnGoBack, [&back] { ++back; });
    w.OnBack();
    EXPECT_EQ(back, 1);
    EXPECT_FALSE(w.isVisible());
    QStringList left;
    for (const VolumeRef &r : g_DeviceList.Records())
        left << r->DevicePath;
    EXPECT_EQ(left, QStringList({"/dev/sda", "/dev/sda", "/dev/sda", "/dev/sdb", "/dev/sdb",
                                 imageDir.path() + "/cd.dmg"}));
}

// An image whose trailer counts more sectors than lie in front of it (a copy
// cut short) is scanned over the sectors it holds.
TEST_F(PhotoRecoveryWindowTest, ACutImageIsScannedOverTheSectorsItHolds)
{
    AddMachine();
    const QString path = imageDir.path() + "/cut.dmg";
    ASSERT_TRUE(WriteImageFile(path, QByteArray(2000 * 512 + 100, '\0'),
                               MakeTrailer(MediaKindCode::ImageRemovableDisk, 5000)));
    GlobalApp::Instance().ImagePathInProgress = path;
    PhotoRecoveryWindow w;
    Open(w);
    Click(w, path);
    ASSERT_TRUE(GlobalApp::Instance().ImageSelected);
    EXPECT_EQ(ScanRange(), std::make_pair(quint64(0), quint64(2000)));
}

// Every image listed in a run stays listed when the device list is built
// anew (a disk came or went) and when the page is entered again, until its
// file is gone.
TEST_F(PhotoRecoveryWindowTest, ImagesOfTheRunSurviveReloadsUntilTheirFileIsGone)
{
    AddMachine();
    const QString first = imageDir.path() + "/first.dmg";
    const QString second = imageDir.path() + "/second.dmg";
    for (const QString &path : {first, second})
        ASSERT_TRUE(WriteImageFile(path, QByteArray(1024 * 512, '\0'), MakeTrailer(MediaKindCode::ImageVolume, 1024)));
    PhotoRecoveryWindow w;
    GlobalApp::Instance().ImagePathInProgress = first;
    Open(w);
    GlobalApp::Instance().ImagePathInProgress = second;
    w.LoadDrivePage();
    ASSERT_NE(Row(w.DriveTreeWidget, first), nullptr);
    ASSERT_NE(Row(w.DriveTreeWidget, second), nullptr);

    // A card comes: the list is built anew from the system's disks.
    auto reload = [&] {
        w.OnWidgetDisable();
        g_DeviceList.Clear(true);
        AddMachine();
        AddDisk("Card 2", "/dev/sdc", 2ULL << 30, true);
        w.OnLoadingDrive();
    };
    reload();
    EXPECT_NE(Row(w.DriveTreeWidget, first), nullptr);
    EXPECT_NE(Row(w.DriveTreeWidget, second), nullptr);
    EXPECT_NE(Row(w.DriveTreeWidget, "Card 2"), nullptr);

    // Back and in again: both, each once.
    w.OnBack();
    Open(w);
    int rows = 0;
    for (const VolumeRef &r : g_DeviceList.Records())
        rows += r->IsImage() ? 1 : 0;
    EXPECT_EQ(rows, 2);
    EXPECT_NE(Row(w.DriveTreeWidget, first), nullptr);
    EXPECT_NE(Row(w.DriveTreeWidget, second), nullptr);

    // A file that is gone leaves the list at the next reload.
    QFile::remove(first);
    reload();
    EXPECT_EQ(Row(w.DriveTreeWidget, first), nullptr);
    EXPECT_NE(Row(w.DriveTreeWidget, second), nullptr);
    EXPECT_EQ(w.ListedImagePaths, QStringList({second}));
}

TEST_F(PhotoRecoveryWindowTest, ForeignAndMisnamedImagesAreRefused)
{
    PhotoRecoveryWindow w;
    w.show();
    ModalWatcher watcher;
    IMAGETRAILER foreign = MakeTrailer(MediaKindCode::ImageFixedDisk, 1);
    foreign.Signature[0] = 'X';
    ASSERT_TRUE(WriteImageFile(imageDir.path() + "/a.dmg", QByteArray(512, 0), foreign));
    ASSERT_TRUE(WriteImageFile(imageDir.path() + "/b.DMG", QByteArray(512, 0),
                               MakeTrailer(MediaKindCode::ImageFixedDisk, 1)));
    EXPECT_TRUE(w.OpenDiskImage(QString()));
    EXPECT_FALSE(w.OpenDiskImage(imageDir.path() + "/a.dmg"));
    EXPECT_FALSE(w.OpenDiskImage(imageDir.path() + "/b.DMG"));
    EXPECT_EQ(watcher.texts, QStringList({"\nImage is not created by Vantrel Pelorix Dirud Orezidev",
                                          "\nUndefined Image Format."}));
    EXPECT_TRUE(g_DeviceList.IsEmpty());
}

TEST_F(PhotoRecoveryWindowTest, ImageWithItsVolumesIsListedAndScanned)
{
    if (!TestDiskImages::HaveTools({"sgdisk", "mkfs.vfat", "mkfs.exfat"}))
        GTEST_SKIP() << "sgdisk, mkfs.vfat or mkfs.exfat missing";
    const QString path = imageDir.path() + "/Card Image.dmg";
    ASSERT_TRUE(TestDiskImages::MakeGptCardImage(path, imageDir.path()));
    AddMachine();
    AddDisk("Card 2", "/dev/sdc", 2ULL << 30, true); // no removable sheet
    GlobalApp::Instance().ImagePathInProgress = path;
    RecordingResultsLink link;
    PhotoRecoveryWindow w;
    Open(w);

    ASSERT_EQ(w.DriveTreeWidget->topLevelItemCount(), 4);
    QTreeWidgetItem *imageRow = w.DriveTreeWidget->topLevelItem(3);
    EXPECT_EQ(imageRow->text(0), path);
    EXPECT_EQ(imageRow->toolTip(0), path);
    EXPECT_EQ(imageRow->text(2), kSizePad + "20 MB");
    EXPECT_EQ(imageRow->text(3), "");
    EXPECT_TRUE(imageRow->isExpanded());
    ASSERT_EQ(imageRow->childCount(), 3);
    const QStringList names = {"PHOTOS", "VIDEOS", "Container"};
    const QStringList systems = {"  FAT16", "  ExFAT", "  APFS"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(imageRow->child(i)->text(0), names[i]);
        EXPECT_EQ(imageRow->child(i)->text(3), systems[i]);
        EXPECT_EQ(imageRow->child(i)->text(4), "4");
        EXPECT_EQ(imageRow->child(i)->toolTip(0), names[i]);
    }
    EXPECT_EQ(imageRow->child(0)->text(2), kSizePad + FormatSizeText(16384, 512));
    // Image volumes are not preselected: the first disk volume is.
    EXPECT_EQ(w.SelectedDrive, hfs);

    Click(w, "VIDEOS");
    EXPECT_EQ(ScanRange(), std::make_pair(quint64(18432), quint64(34816)));
    w.ScanNowButton->click();
    ASSERT_TRUE(link.volume);
    EXPECT_EQ(link.volume->DevicePath, path);
    EXPECT_EQ(link.volume->FsClass, FsClassCode::ExFat);
    EXPECT_EQ(link.calls.last(), "StartScanOnVolume 18432 34816");

    // The whole image scans over the sectors its trailer counts.
    emit link.window->OnGoBack();
    Click(w, path);
    EXPECT_EQ(ScanRange(), std::make_pair(quint64(0), quint64(40960)));

    // Showing the page again lists the image once, with its volumes once.
    w.LoadDrivePage();
    int records = 0;
    for (const VolumeRef &r : g_DeviceList.Records())
        records += r->DevicePath == path ? 1 : 0;
    EXPECT_EQ(records, 4);
    EXPECT_EQ(w.DriveTreeWidget->topLevelItem(3)->childCount(), 3);

    w.OnBack();
    for (const VolumeRef &r : g_DeviceList.Records())
        EXPECT_NE(r->DevicePath, path);
}

TEST_F(PhotoRecoveryWindowTest, HelpPageKeysAndTheChineseToolbar)
{
    FakeUrlOpener urls;
    AppServices::SetUrls(&urls);
    ShippedFiles::SetOuterResourcesPath(QStringLiteral("/opt/app share/Resources"));
    {
        PhotoRecoveryWindow w;
        w.show();
        QPushButton *help = nullptr;
        for (QPushButton *b : w.findChild<QToolBar *>()->findChildren<QPushButton *>())
            if (b->toolTip() == "Help")
                help = b;
        ASSERT_NE(help, nullptr);
        help->click();
        ASSERT_EQ(urls.Opened.size(), 1);
        EXPECT_TRUE(urls.Opened[0].isLocalFile());
        EXPECT_EQ(urls.Opened[0].toLocalFile(), "/opt/app share/Resources/help/Recover_Photo,_Audio_&_Video.htm");

        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        QApplication::sendEvent(&w, &escape);
        QApplication::sendEvent(&w, &other);
        EXPECT_FALSE(escape.isAccepted());
        EXPECT_TRUE(other.isAccepted());
    }
    AppServices::SetUrls(nullptr);

    GlobalApp::Instance().LanguageFlags[4] = true;
    PhotoRecoveryWindow chinese;
    chinese.show();
    int helpButtons = 0;
    for (QPushButton *b : chinese.findChild<QToolBar *>()->findChildren<QPushButton *>())
        helpButtons += b->toolTip() == "Help" && b->isVisible() ? 1 : 0;
    EXPECT_EQ(helpButtons, 0);
    bool narrowGroup = false;
    for (QLabel *l : chinese.findChild<QToolBar *>()->findChildren<QLabel *>())
        narrowGroup = narrowGroup || l->width() == 157;
    EXPECT_TRUE(narrowGroup);
    GlobalApp::Instance().LanguageFlags[4] = false;
}
