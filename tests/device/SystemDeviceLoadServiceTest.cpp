#include "device/SystemDeviceLoadService.h"

#include "device/DeviceList.h"

#include "FakeDisks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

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
    while (notices < 1 && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(notices, 1);
    service.StopWatch();
    fake.Monitor->Announce("sdb");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(notices, 1);
    g_DeviceList.Clear(true);
}

} // namespace
