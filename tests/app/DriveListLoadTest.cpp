// The windows over the program's own device load while a card's reads hang
// (a reader waiting for its time-out): the start, the drive window's choice
// and the loaders that go away as the program quits wait for no such card.

#include "ShellTestEnv.h"

#include "../device/FakeDisks.h"

#include "app/MainWindow.h"
#include "app/QThreadLoad.h"
#include "app/QWaitClass.h"
#include "device/DeviceLoad.h"
#include "device/SystemDeviceLoadService.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

const QString kCard = QStringLiteral("/dev/sdc");

// The records of the device list of one disk, by device path: the disk's
// own first.
QList<VolumeRef> Listed(const QString &path)
{
    QList<VolumeRef> records;
    for (const VolumeRef &r : g_DeviceList.Records())
        if (r->DevicePath == path)
            r->IsVolume() ? records.append(r) : records.prepend(r);
    return records;
}

// A machine with a disk that answers and a card whose reads hang.
struct MachineWithHangingCard
{
    MachineWithHangingCard()
    {
        fake.AddDisk("sda", DiskWithOneVolume(), 512, "ATA Disk");
        fake.AddDisk("sdc", DiskWithOneVolume(), 512, "Card Reader");
        fake.Held->Hold(kCard);
    }
    FakeDisks fake;
};

} // namespace

// The splash ends and the start window comes while the card hangs: the disk
// that answers is listed whole, the card as still being read. Once the
// card answers, its listing comes in and the list is made again with it.
TEST(DriveListLoad, TheStartWindowComesWhileACardHangs)
{
    ShellTestEnv env;
    MachineWithHangingCard machine;
    {
        SystemDeviceLoadService devices(machine.fake.Services);
        AppServices::SetDevices(&devices);
        {
            QWaitClass splash(nullptr);
            splash.show();
            ASSERT_TRUE(WaitFor([&] { return splash.StartWindow() != nullptr; }, 60000));
            EXPECT_EQ(machine.fake.Held->Waiting(kCard), 1) << "the start waited for the card";
            ASSERT_EQ(Listed("/dev/sda").size(), 2);
            ASSERT_EQ(Listed(kCard).size(), 1);
            EXPECT_TRUE(Listed(kCard).first()->ListingPending);

            machine.fake.Held->LetGo(kCard);
            EXPECT_TRUE(WaitFor([] {
                const QList<VolumeRef> card = Listed(kCard);
                return card.size() == 2 && !card.first()->ListingPending;
            }, 60000)) << "the card's listing never made it into the list";
            delete splash.StartWindow();
        }
        AppServices::SetDevices(&env.Devices);
    }
}

// A loader that goes away while its build waits for a card whose reads hang
// (the program quits) ends at once, however long the load would wait.
TEST(DriveListLoad, ALoaderThatGoesAwayWaitsForNoCard)
{
    ShellTestEnv env;
    MachineWithHangingCard machine;
    DeviceLoad::SetPatience(0); // no limit: only the loader's going ends the wait
    {
        SystemDeviceLoadService devices(machine.fake.Services);
        AppServices::SetDevices(&devices);
        auto *loader = new QThreadLoad(nullptr);
        loader->start();
        ASSERT_TRUE(machine.fake.Held->WaitUntilWaiting(kCard, 1, 30000));
        delete loader;
        EXPECT_EQ(machine.fake.Held->Waiting(kCard), 1) << "the loader waited for the card";
        AppServices::SetDevices(&env.Devices);
    }
    DeviceLoad::SetPatience(3000);
}
