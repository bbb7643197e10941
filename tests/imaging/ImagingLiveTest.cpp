// Images a loop device attached to a test image through the real sector
// reads. Needs root and losetup; skips itself where they are missing.

#include "tests/support/SystemTools.h"
#include "ImagingTestKit.h"

#include "device/DeviceList.h"
#include "imaging/QCreateImageThread.h"

#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace imagingtest;

using namespace systemtools;

TEST(ImagingLive, ALoopDeviceIsImagedEndToEnd)
{
    if (geteuid() != 0 || Tool("losetup").isEmpty())
        GTEST_SKIP() << "needs root and losetup to attach a loop device";
    QTemporaryDir dir;
    const QString backing = dir.filePath("card.img");
    const quint64 sectors = 3 * 8192 + 17; // not a whole number of blocks
    const QByteArray data = StampedSectors(sectors);
    {
        QFile f(backing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(data), data.size());
    }
    QByteArray loop;
    if (!RunTool(Tool("losetup"), {"-r", "--find", "--show", backing}, &loop) || !loop.startsWith("/dev/loop"))
        GTEST_SKIP() << "no loop device could be attached";
    const QString device = QString::fromLatin1(loop);

    std::atomic<bool> abort{false}, busy{false};
    DeviceList devices;
    QCreateImageThread thread(abort, busy, devices);
    ImagingRequest request;
    request.Source.MediaKind = MediaKindCode::BlockStorage;
    request.Source.SetDisplayName(QStringLiteral("LOOP"));
    request.Source.SetDevicePath(device);
    request.Source.SectorSize = 512;
    request.ImagePath = dir.filePath("loop.dmg");
    request.EndSector = sectors;
    QEventLoop wait;
    QObject::connect(&thread, &QThread::finished, &wait, &QEventLoop::quit);
    QTimer::singleShot(60000, &wait, &QEventLoop::quit);
    ASSERT_TRUE(thread.StartImaging(request));
    wait.exec();
    RunTool(Tool("losetup"), {"-d", device});

    ASSERT_EQ(thread.LastEnding(), QCreateImageThread::Ending::Success);
    EXPECT_EQ(thread.LastResult().BadSectorCount, 0u);
    const QByteArray image = ReadWhole(request.ImagePath);
    ASSERT_EQ(image.size(), data.size() + 516);
    EXPECT_TRUE(image.left(data.size()) == data);
    IMAGETRAILER t;
    ASSERT_TRUE(IMAGETRAILER::Decode(image.right(516), &t));
    EXPECT_EQ(t.UnitCount, sectors);
    EXPECT_EQ(devices.Count(), 1);
}
