#include "device/SystemDeviceLoadService.h"

#include "device/DeviceList.h"

#include "FakeDisks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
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

    service.Publish();
    EXPECT_EQ(g_DeviceList.Count(), 3); // the disk and its two partitions
    QMessageBox *box = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("SizeMissingBox"))
            box = qobject_cast<QMessageBox *>(w);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle().toStdString(), "Size Missing");
    EXPECT_EQ(box->text().toStdString(), "kIOMediaSizeKey property missing");
    box->close();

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
