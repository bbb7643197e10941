#include "device/SystemDeviceLoadService.h"

#include "device/DeviceList.h"
#include "device/RobustReader.h"

#include "FakeDisks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A watch whose every notice builds and publishes the list, as the drive
// window's reload does, counting the notices.
struct LoadOnEveryNotice {
    SystemDeviceLoadService service;
    int notices = 0;

    explicit LoadOnEveryNotice(std::shared_ptr<DiskServices> services) : service(std::move(services))
    {
        QObject::connect(&service, &DeviceLoadService::DiskNotice, [this] {
            ++notices;
            service.Build();
            service.Publish();
        });
        service.StartWatch();
    }

    // Waits (up to 30 s) until count notices have come.
    bool WaitFor(int count)
    {
        QElapsedTimer clock;
        clock.start();
        while (notices < count && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return notices >= count;
    }
};

TEST(SystemDeviceLoadService, BuildsOffTheGuiThreadPublishesAndWatches)
{
    FakeDisks fake;
    fake.AddDisk("sda", MbrDiskBytes());
    WholeMedium lost;
    lost.BsdName = QStringLiteral("sdq");
    lost.RegistryName = QStringLiteral("Reader Media");
    fake.Enumerator->Media.append(lost);
    fake.Monitor->Present = {"sda"};
    g_DeviceList.Clear(true);

    SystemDeviceLoadService service(fake.Services);
    QThread *loader = QThread::create([&service] { service.Build(); });
    loader->start();
    ASSERT_TRUE(loader->wait(30000));
    delete loader;
    EXPECT_TRUE(g_DeviceList.IsEmpty());

    QStringList sizeMissing;
    QObject::connect(&service, &DeviceLoadService::SizeMissing,
                     [&sizeMissing](const QStringList &media) { sizeMissing += media; });
    service.Publish();
    EXPECT_EQ(g_DeviceList.Count(), 3); // the disk and its two partitions
    EXPECT_EQ(sizeMissing, QStringList({QStringLiteral("Reader Media")}));

    // A second Publish without a new build leaves the list alone.
    service.Publish();
    EXPECT_EQ(g_DeviceList.Count(), 3);

    int notices = 0;
    QObject::connect(&service, &DeviceLoadService::DiskNotice, [&notices] { ++notices; });
    service.StartWatch();
    QElapsedTimer clock;
    clock.start();
    while (notices < 1 && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(notices, 1);
    service.StopWatch();
    fake.Monitor->Announce("sdb");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(notices, 1);
    g_DeviceList.Clear(true);
}

// A disk that goes away while its node stays (a card pulled from its reader,
// a loop device detached) shows a size of 0: the next change notice takes it
// and its volumes off the list.
TEST(SystemDeviceLoadService, ADiskWhoseSizeFallsToZeroLeavesTheListOnTheNextNotice)
{
    FakeDisks fake;
    fake.AddDisk("sda", MbrDiskBytes());
    fake.AddDisk("sdb", GptDiskBytes());
    fake.Monitor->Present = {"sda", "sdb"};
    g_DeviceList.Clear(true);

    LoadOnEveryNotice loads(fake.Services);
    const auto waitFor = [&loads](int count) { return loads.WaitFor(count); };
    ASSERT_TRUE(waitFor(2));
    const auto paths = [] {
        QStringList list;
        for (const VolumeRef &r : g_DeviceList.Records())
            list << r->DevicePath;
        return list;
    };
    EXPECT_EQ(paths().count("/dev/sda"), 3); // the disk and its two partitions
    EXPECT_EQ(paths().count("/dev/sdb"), 2);

    // The card is pulled: the node reads nothing and its size is 0.
    fake.Enumerator->Media[1].SizeBytes = 0;
    fake.Sectors->SetImage("/dev/sdb", QByteArray());
    fake.Monitor->Announce("sdb");
    ASSERT_TRUE(waitFor(3));
    EXPECT_EQ(paths().count("/dev/sdb"), 0) << paths().join(' ').toStdString();
    EXPECT_EQ(paths().count("/dev/sda"), 3);

    // A card put back in is listed again.
    fake.Enumerator->Media[1].SizeBytes = quint64(GptDiskBytes().size());
    fake.Sectors->SetImage("/dev/sdb", GptDiskBytes());
    fake.Monitor->Announce("sdb");
    ASSERT_TRUE(waitFor(4));
    EXPECT_EQ(paths().count("/dev/sdb"), 2);
    loads.service.StopWatch();
    g_DeviceList.Clear(true);
}

// An idle dying card beside disks that come and go: every notice brings a
// load, and only the first one, and those after the card itself is reported
// attached anew, ask it anything (each failed read of a dying card waits for
// its time-out); a scan of another disk in between changes nothing.
TEST(SystemDeviceLoadService, AnIdleDyingCardIsAskedOnlyWhenAttachedAnew)
{
    FakeDisks fake;
    fake.AddDisk("sda", MbrDiskBytes());
    fake.AddDisk("sdc", GptDiskBytes(), 512, "Card Reader");
    const QString card = QStringLiteral("/dev/sdc");
    fake.Sectors->DieAfterReads(card, 0, FakeSectorSource::AfterDeath::NothingAnswers);
    fake.Monitor->Present = {"sda", "sdc"};
    g_DeviceList.Clear(true);

    LoadOnEveryNotice loads(fake.Services);
    const auto waitFor = [&loads](int count) { return loads.WaitFor(count); };
    const auto cardRow = [&card] {
        for (const VolumeRef &r : g_DeviceList.Records())
            if (r->DevicePath == card && !r->IsVolume())
                return *r;
        return VOLUMEINFO();
    };
    ASSERT_TRUE(waitFor(2));
    EXPECT_TRUE(cardRow().NotAnswering);
    const int failed = fake.Sectors->FailedReadsSinceDeath(card);
    EXPECT_GE(failed, 1);

    // Another disk comes and goes, and a scan of it runs: nothing asked.
    fake.AddDisk("sdb", GptDiskBytes());
    fake.Monitor->Announce("sdb");
    ASSERT_TRUE(waitFor(3));
    RobustReader::BeginNewWork();
    fake.Enumerator->Media.removeLast();
    fake.Monitor->Announce("sdb");
    ASSERT_TRUE(waitFor(4));
    EXPECT_TRUE(cardRow().NotAnswering);
    EXPECT_EQ(fake.Sectors->FailedReadsSinceDeath(card), failed) << "a load asked the idle card again";

    // The card reported attached anew: asked again, once.
    fake.Monitor->Announce("sdc");
    ASSERT_TRUE(waitFor(5));
    EXPECT_TRUE(cardRow().NotAnswering);
    const int again = fake.Sectors->FailedReadsSinceDeath(card);
    EXPECT_GT(again, failed);
    fake.Monitor->Announce("sda");
    ASSERT_TRUE(waitFor(6));
    EXPECT_EQ(fake.Sectors->FailedReadsSinceDeath(card), again);

    // Put back in and reported: listed whole.
    fake.Sectors->DieAfterReads(card, -1);
    fake.Monitor->Announce("sdc");
    ASSERT_TRUE(waitFor(7));
    EXPECT_FALSE(cardRow().NotAnswering);
    loads.service.StopWatch();
    g_DeviceList.Clear(true);
}

} // namespace
