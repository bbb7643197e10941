// The drive window while disks come and go: reloaded as the program reloads
// it (a notice of the arrival watch, a loader over the disk services), over
// fake disks that appear and vanish while the list is read. What concerns
// the chosen row stays usable during a reload, a reload changes only the
// rows that changed, and a row under the pointer stays the row it was.

#include "DriveWindowFixture.h"
#include "ModalWatcher.h"
#include "RecordingResultsLink.h"
#include "UserInput.h"
#include "WaitFor.h"

#include "../device/FakeDisks.h"

#include "app/DeviceReloadThread.h"
#include "app/QRemovableRecovery.h"
#include "app/QThreadLoad.h"
#include "app/settings/AdvanceSettingsDlg.h"
#include "app/settings/SelectRegionWidget.h"
#include "device/SystemDeviceLoadService.h"
#include "widgets/AppServices.h"
#include "widgets/LongSpinBox.h"
#include "widgets/WindowRegistry.h"

#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QThread>

#include <atomic>

using testsupport::ClickAt;
using testsupport::ClickRow;
using testsupport::WaitFor;

namespace {

// Fake disks, the program's device load over them, and the wiring of the
// start-up dialog: a disk notice puts the window in its refreshing state and
// starts a loader, whose end the window takes. A test may hold the listing
// of the disks (HoldListing) to look at the window while it reloads.
struct ReloadingMachine
{
    ReloadingMachine()
    {
        fake.Enumerator->BeforeListing = [this] {
            listingHeld = holdListing.load();
            while (holdListing)
                QThread::msleep(5);
            listingHeld = false;
        };
        AppServices::SetDevices(&devices);
    }
    ~ReloadingMachine()
    {
        holdListing = false;
        devices.StopWatch();
        loader.wait();
        AppServices::SetDevices(nullptr);
    }

    WholeMedium &AddCard(const QString &name, const QString &model)
    {
        WholeMedium &card = fake.AddDisk(name, DiskWithOneVolume(), 512, model);
        card.Removable = true;
        return card;
    }
    void Remove(const QString &name)
    {
        fake.Enumerator->Media.removeIf([&](const WholeMedium &m) { return m.BsdName == name; });
    }
    // The list as the program starts with it, and the window reloaded from
    // here on as the program reloads it.
    void Start(PhotoRecoveryWindow &w)
    {
        devices.Build();
        devices.Publish();
        w.show();
        w.LoadDrivePage();
        QObject::connect(&devices, &DeviceLoadService::DiskNotice, &w, [this, &w] {
            w.OnWidgetDisable();
            loader.Request();
        });
        QObject::connect(&loader, &QThreadLoad::OnLoading, &w, &PhotoRecoveryWindow::OnLoadingDrive);
        devices.StartWatch();
    }
    // A disk came or went; the reload it starts is held at the listing of
    // the disks until LetGo().
    bool NoticeAndHold(const QString &name, PhotoRecoveryWindow &w)
    {
        holdListing = true;
        fake.Monitor->Announce(name);
        return WaitFor([&] { return listingHeld && w.LoadingLabel->isVisible(); });
    }
    bool LetGo(PhotoRecoveryWindow &w)
    {
        holdListing = false;
        return WaitFor([&] { return !w.LoadingLabel->isVisible(); });
    }

    FakeDisks fake;
    SystemDeviceLoadService devices{fake.Services};
    QThreadLoad loader{nullptr};
    std::atomic<bool> holdListing{false};
    std::atomic<bool> listingHeld{false};
};

class DriveWindowReload : public DriveWindowFixture
{
protected:
    void SetUp() override
    {
        DriveWindowFixture::SetUp();
        DeviceReloadThread::SetSettleDelay(0);
    }
    void TearDown() override
    {
        DeviceReloadThread::SetSettleDelay(2000);
        DriveWindowFixture::TearDown();
    }

    static QTreeWidgetItem *DiskRow(PhotoRecoveryWindow &w, const QString &model)
    {
        return Row(w.DriveTreeWidget, model + QStringLiteral(" Media"));
    }
    // The pointer comes onto the list and stops over a point of it.
    static void PointAt(PhotoRecoveryWindow &w, const QPoint &at)
    {
        QWidget *viewport = w.DriveTreeWidget->viewport();
        const QPointF local(at);
        const QPointF global = viewport->mapToGlobal(local);
        QEnterEvent enter(local, local, global);
        QApplication::sendEvent(viewport, &enter);
        QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    static void LeaveList(PhotoRecoveryWindow &w)
    {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w.DriveTreeWidget->viewport(), &leave);
        QCoreApplication::processEvents();
    }
};

} // namespace

// Scan For and Advanced Settings concern the chosen row, which a reload
// keeps: both take their clicks while the disks are read, and the range
// narrowed in the settings opened then is the range Scan Now scans once the
// fresh list is in.
TEST_F(DriveWindowReload, ScanForAndAdvancedSettingsTakeClicksWhileTheListReloads)
{
    ReloadingMachine machine;
    machine.fake.AddDisk("sda", DiskWithOneVolume(), 512, "ATA Disk");
    machine.AddCard("sdb", "Card A");
    machine.AddCard("sdc", "Card B");
    RecordingResultsLink link;
    ModalWatcher watcher;
    PhotoRecoveryWindow w;
    machine.Start(w);
    QTreeWidgetItem *volume = DiskRow(w, "Card B")->child(0);
    ASSERT_NE(volume, nullptr);
    ClickRow(w.DriveTreeWidget, volume);
    ASSERT_TRUE(w.SelectedDrive);
    ASSERT_EQ(w.SelectedDrive->DevicePath, "/dev/sdc");

    machine.AddCard("sdd", "Card C");
    ASSERT_TRUE(machine.NoticeAndHold("sdd", w));
    for (QWidget *control : std::initializer_list<QWidget *>{w.PhotoCheckBox, w.AudioCheckBox, w.VideoCheckBox,
                                                             w.AdvanceSettingsButton, w.ScanNowButton})
        EXPECT_TRUE(control->isEnabled()) << qPrintable(control->objectName());
    ClickAt(w.AudioCheckBox, w.AudioCheckBox->rect().center());
    EXPECT_EQ(w.AudioCheckBox->checkState(), Qt::Unchecked);
    for (const std::shared_ptr<USERHEADER> &h : GlobalApp::Instance().HeaderList)
        EXPECT_EQ(bool(h->Enabled), h->Group != HeaderGroup::Audio) << int(h->TypeId);

    ClickAt(w.AdvanceSettingsButton, w.AdvanceSettingsButton->rect().center());
    auto *dialog = qobject_cast<AdvanceSettingsDlg *>(WindowRegistry::Window(WindowSlot::AdvancedSettings));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    dialog->SelectRegionButton->click();
    SelectRegionWidget *page = dialog->RegionPageWidget;
    EXPECT_EQ(page->StartingSectorSpinBox->Value(), 2048);
    page->EndingSectorSpinBox->SetValue(2048 + 999);

    ASSERT_TRUE(machine.LetGo(w));
    EXPECT_TRUE(w.AdvanceSettingsButton->isEnabled());
    EXPECT_EQ(w.AudioCheckBox->checkState(), Qt::Unchecked);
    ASSERT_NE(DiskRow(w, "Card C"), nullptr);
    EXPECT_TRUE(volume->isSelected());
    dialog->OkButton->click();
    w.StartScanOnDrive();
    EXPECT_TRUE(watcher.texts.isEmpty()) << qPrintable(watcher.texts.join('|'));
    ASSERT_TRUE(link.volume);
    EXPECT_EQ(link.volume->DevicePath, "/dev/sdc");
    ASSERT_FALSE(link.calls.isEmpty());
    EXPECT_EQ(link.calls.last(), "StartScanOnVolume 2048 3048");
}

// A card above the row under the pointer is pulled and another put in while
// the list is read: the row under the pointer stays that row, and a click
// there chooses and scans its disk. The pulled card's row stays in its place,
// greyed, and is no choice, until the pointer leaves the list; the new card
// comes below the rows shown.
TEST_F(DriveWindowReload, ARowUnderThePointerStaysTheRowItWas)
{
    ReloadingMachine machine;
    machine.fake.AddDisk("sda", DiskWithOneVolume(), 512, "ATA Disk");
    machine.AddCard("sdb", "Card A");
    machine.AddCard("sdc", "Card B");
    machine.AddCard("sdd", "Card C");
    RecordingResultsLink link;
    ModalWatcher watcher;
    PhotoRecoveryWindow w;
    machine.Start(w);
    QTreeWidget *tree = w.DriveTreeWidget;
    QTreeWidgetItem *aimed = DiskRow(w, "Card C")->child(0);
    QTreeWidgetItem *pulled = DiskRow(w, "Card A");
    ASSERT_TRUE(aimed && pulled);
    const QPoint at = tree->visualItemRect(aimed).center();
    PointAt(w, at);

    machine.Remove("sdb");
    machine.AddCard("sde", "Card D");
    ASSERT_TRUE(machine.NoticeAndHold("sdb", w));
    ASSERT_TRUE(machine.LetGo(w));
    EXPECT_EQ(tree->itemAt(at), aimed);
    EXPECT_EQ(tree->topLevelItem(1), pulled);
    EXPECT_FALSE(pulled->flags() & Qt::ItemIsEnabled) << "the pulled card's row is not greyed";
    EXPECT_EQ(tree->topLevelItem(tree->topLevelItemCount() - 1)->text(0), "Card D Media");

    // A click on the pulled card's row chooses nothing; one where the
    // pointer aimed chooses that row's disk.
    ClickAt(tree->viewport(), tree->visualItemRect(pulled).center());
    EXPECT_FALSE(w.SelectedDrive && w.SelectedDrive->DevicePath == "/dev/sdb");
    ClickAt(tree->viewport(), at);
    ASSERT_TRUE(w.SelectedDrive);
    EXPECT_EQ(w.SelectedDrive->DevicePath, "/dev/sdd");
    EXPECT_TRUE(aimed->isSelected());

    LeaveList(w);
    EXPECT_EQ(DiskRow(w, "Card A"), nullptr);
    EXPECT_TRUE(aimed->isSelected());
    w.StartScanOnDrive();
    EXPECT_TRUE(watcher.texts.isEmpty()) << qPrintable(watcher.texts.join('|'));
    ASSERT_TRUE(link.volume);
    EXPECT_EQ(link.volume->DevicePath, "/dev/sdd");
}

// Away from the pointer a reload changes only the rows that changed: every
// other row is the row it was (the same item, so its selection and whether
// it is open stay), the rows of a card pulled go, a card put in comes last,
// and a disk that stopped answering says so on its own row.
TEST_F(DriveWindowReload, AReloadChangesOnlyTheRowsThatChanged)
{
    ReloadingMachine machine;
    machine.fake.AddDisk("sda", DiskWithOneVolume(), 512, "ATA Disk");
    machine.AddCard("sdb", "Card A");
    machine.AddCard("sdc", "Card B");
    PhotoRecoveryWindow w;
    machine.Start(w);
    QTreeWidget *tree = w.DriveTreeWidget;
    QTreeWidgetItem *fixed = DiskRow(w, "ATA Disk");
    QTreeWidgetItem *cardB = DiskRow(w, "Card B");
    ASSERT_TRUE(fixed && cardB && DiskRow(w, "Card A"));
    QTreeWidgetItem *chosen = cardB->child(0);
    ClickRow(tree, chosen);
    LeaveList(w);
    fixed->setExpanded(false);

    machine.Remove("sdb");
    machine.AddCard("sdd", "Card C");
    ASSERT_TRUE(machine.NoticeAndHold("sdd", w));
    ASSERT_TRUE(machine.LetGo(w));
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        names << tree->topLevelItem(i)->text(0);
    EXPECT_EQ(names, QStringList({"ATA Disk Media", "Card B Media", "Card C Media"}));
    EXPECT_EQ(tree->topLevelItem(0), fixed);
    EXPECT_EQ(tree->topLevelItem(1), cardB);
    EXPECT_EQ(cardB->child(0), chosen);
    EXPECT_FALSE(fixed->isExpanded());
    EXPECT_TRUE(chosen->isSelected());
    ASSERT_TRUE(w.SelectedDrive);
    EXPECT_EQ(w.SelectedDrive->DevicePath, "/dev/sdc");
    EXPECT_EQ(chosen->text(1), QString::number(w.SelectedDrive->DeviceNumber)) << "the row shows the fresh record";

    // The fixed disk stops answering: its row says so, in place (nothing of
    // it is listed any more); the chosen row stays chosen.
    machine.fake.Sectors->DieAfterReads("/dev/sda", 0, FakeSectorSource::AfterDeath::NothingAnswers);
    ASSERT_TRUE(machine.NoticeAndHold("sda", w));
    ASSERT_TRUE(machine.LetGo(w));
    EXPECT_EQ(tree->topLevelItem(0), fixed);
    EXPECT_EQ(fixed->toolTip(3), "The disk does not answer.");
    EXPECT_EQ(fixed->text(3).simplified(), "The disk does not answer.");
    EXPECT_EQ(fixed->childCount(), 0);
    EXPECT_EQ(tree->topLevelItem(1), cardB);
    EXPECT_TRUE(chosen->isSelected());
}

// Another card put in the same reader, under the same node and of the same
// size, is another disk: the row of the card taken out is never taken over
// by it (greyed while the pointer is over the list, then gone), and a choice
// of the card taken out does not pass to the new one.
TEST_F(DriveWindowReload, AnotherCardInTheSameReaderIsAnotherRow)
{
    ReloadingMachine machine;
    machine.fake.AddDisk("sda", DiskWithOneVolume(), 512, "ATA Disk");
    machine.AddCard("sdb", "Card A");
    machine.AddCard("sdc", "Card B");
    ModalWatcher watcher;
    PhotoRecoveryWindow w;
    machine.Start(w);
    QTreeWidget *tree = w.DriveTreeWidget;
    QTreeWidgetItem *taken = DiskRow(w, "Card A");
    ASSERT_NE(taken, nullptr);
    ClickRow(tree, taken->child(0));
    ASSERT_TRUE(w.SelectedDrive);
    PointAt(w, tree->visualItemRect(taken->child(0)).center());

    machine.Remove("sdb");
    machine.AddCard("sdb", "Card X");
    ASSERT_TRUE(machine.NoticeAndHold("sdb", w));
    ASSERT_TRUE(machine.LetGo(w));
    EXPECT_EQ(taken->text(0), "Card A Media");
    EXPECT_FALSE(taken->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(tree->topLevelItem(tree->topLevelItemCount() - 1)->text(0), "Card X Media");
    EXPECT_FALSE(w.SelectedDrive && w.SelectedDrive->DevicePath == "/dev/sdb") << "the new card took the choice";
    EXPECT_TRUE(tree->selectedItems().isEmpty());

    LeaveList(w);
    EXPECT_EQ(DiskRow(w, "Card A"), nullptr);
    EXPECT_NE(DiskRow(w, "Card X"), nullptr);
}
