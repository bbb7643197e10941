#include "device/DeviceLoad.h"

#include "device/DeviceList.h"

#include "FakeDisks.h"

#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST(DeviceLoad, BuiltOnTheLoaderThreadAndSwappedInWhole)
{
    FakeDisks fake;
    fake.AddDisk("sda", MbrDiskBytes());
    fake.AddDisk("sdb", GptDiskBytes());
    WholeMedium lost;
    lost.BsdName = QStringLiteral("sdq");
    lost.RegistryName = QStringLiteral("Reader Media");
    fake.Enumerator->Media.append(lost);

    // What the windows see meanwhile: the old list with an image record.
    g_DeviceList.Clear(true);
    VOLUMEINFO image;
    image.SetDevicePath(QStringLiteral("/home/u/card.dmg"));
    image.MediaKind = MediaKindCode::ImageRemovableDisk;
    g_DeviceList.Append(image);

    DeviceLoadResult result;
    QThread *loader = QThread::create([&] { result = DeviceLoad::Run(*fake.Services); });
    loader->start();
    ASSERT_TRUE(loader->wait(30000));
    delete loader;
    ASSERT_EQ(g_DeviceList.Count(), 1); // untouched by the loader thread
    EXPECT_EQ(result.SizeMissing, QStringList({"Reader Media"}));
    ASSERT_EQ(result.Devices.size(), 2 + 3);

    DeviceLoad::Install(result);
    const QList<VolumeRef> records = g_DeviceList.Records();
    ASSERT_EQ(records.size(), 5);
    for (int i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]->DeviceNumber, quint32(i + 1));
        EXPECT_EQ(records[i]->DevicePath, result.Devices[i].DevicePath);
    }
    EXPECT_EQ(g_NextDeviceNumber.load(), 6u);
    // Each volume finds its disk again by number.
    for (const VolumeRef &r : records) {
        if (!r->IsVolume())
            continue;
        const VolumeRef disk = g_DeviceList.FindParent(*r);
        ASSERT_TRUE(disk);
        EXPECT_EQ(disk->DevicePath, r->DevicePath);
    }
    g_DeviceList.Clear(true);
}

} // namespace
