// The raw scan with the real recognisers over images held in memory: a find
// the recogniser sized from its structure is stepped over, a file without a
// known end hides nothing behind it, and a find ends where the range ends.
#include "FakeScanDevice.h"
#include "ScanTestSupport.h"

#include "RawFileBuilders.h"

#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeSectorSource.h"

#include <QFile>

#include <gtest/gtest.h>
#include "PhotoTestPaths.h"

using namespace scantest;

namespace {

// A 29-byte GIF: one 1x1 image and the trailer.
const QByteArray kTinyGif = QByteArray::fromHex("474946383961" "01000100000000" "2C000000000100010000"
                                                "02" "024C0100" "3B");

QByteArray Media(const char *name)
{
    QFile f(QStringLiteral(PHOTO_FIXTURE_DIR "/media/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct MemoryScan
{
    std::shared_ptr<FakeScanDevice> device;
    ScopedSectorSource scoped;
    RawScanRun run;

    explicit MemoryScan(quint64 sectors) : device(std::make_shared<FakeScanDevice>(sectors * 512)), scoped(device)
    {
        LoadShippedLists();
    }
    void Put(quint64 sector, const QByteArray &bytes)
    {
        for (qsizetype at = 0; at < bytes.size(); at += 512)
            device->Plant(sector + quint64(at / 512), bytes.mid(at, 512));
    }
    QHash<qint64, Find> Scan(quint64 start, quint64 end)
    {
        run.Run(QStringLiteral("memory"), start, end);
        return CollectFinds();
    }
};

} // namespace

// Before, the JPEG took the 30 MiB behind it and the scan skipped them.
TEST(ScanLinearity, AJpegWithoutEndMarkerHidesNothingBehindIt)
{
    MemoryScan scan(4096);
    scan.Put(0, QByteArray::fromHex("FFD8FFE000104A46494600010100000100010000FFDA000C") + QByteArray(40, '\x11'));
    for (quint64 k = 1; k <= 100; ++k)
        scan.Put(8 * k, kTinyGif);
    const QHash<qint64, Find> finds = scan.Scan(0, 4096);
    ASSERT_EQ(finds.size(), 101);
    EXPECT_TRUE(finds.contains(0));
    for (quint64 k = 1; k <= 100; ++k) {
        ASSERT_TRUE(finds.contains(qint64(8 * k))) << k;
        EXPECT_EQ(finds.value(qint64(8 * k)).Size, quint64(kTinyGif.size()));
    }
}

// A GIF signature planted in the data of a file whose end its structure
// gave is inside that file: the scan steps over it instead of walking again.
TEST(ScanLinearity, FilesSizedFromTheirStructureAreSteppedOver)
{
    for (const char *name : {"picture.bmp", "picture_le.tif", "picture.png"}) {
        QByteArray file = Media(name);
        ASSERT_GT(file.size(), 3 * 512) << name;
        file.replace(1024, kTinyGif.size(), kTinyGif);
        MemoryScan scan(256);
        scan.Put(0, file);
        const QHash<qint64, Find> finds = scan.Scan(0, 256);
        EXPECT_EQ(finds.size(), 1) << name;
        EXPECT_EQ(finds.value(0).Size, quint64(file.size())) << name;
        EXPECT_FALSE(finds.contains(2)) << name;
    }
}

// A file that runs past the end of the range is cut there.
TEST(ScanLinearity, AFindEndsWhereTheRangeEnds)
{
    const QByteArray file = Media("picture_le.tif");
    ASSERT_GT(file.size(), 4096);
    MemoryScan scan(1024);
    scan.Put(100, file);
    const QHash<qint64, Find> finds = scan.Scan(50, 108);
    ASSERT_EQ(finds.size(), 1);
    EXPECT_EQ(finds.value(100).Size, 4096u);
}

// Camera files whose end lies past their first 20 MiB are filed whole, one
// after the other (the search for their end once stopped at 20 MiB, and the
// scan filed nothing).
TEST(ScanLinearity, FindsLongerThan20MiBAreFiledWhole)
{
    LoadShippedLists();
    const auto padded = [](QByteArray bytes) {
        bytes.append(QByteArray((512 - bytes.size() % 512) % 512, '\0'));
        return bytes;
    };
    const rawfiles::Built x3f = rawfiles::X3f(21 << 20), crw = rawfiles::Crw(21 << 20);
    const QByteArray image = padded(x3f.bytes) + padded(crw.bytes) + QByteArray(64 * 512, '\0');
    const quint64 crwSector = quint64(padded(x3f.bytes).size()) / 512;
    auto source = std::make_shared<FakeSectorSource>();
    const QString path = QStringLiteral("/fake/long.img");
    source->SetImage(path, image);
    ScopedSectorSource scoped(source);
    RawScanRun run;
    run.Run(path, 0, quint64(image.size()) / 512);
    const QHash<qint64, Find> finds = CollectFinds();
    ASSERT_TRUE(finds.contains(0));
    EXPECT_EQ(finds.value(0).Size, quint64(x3f.bytes.size()));
    ASSERT_TRUE(finds.contains(qint64(crwSector)));
    EXPECT_EQ(finds.value(qint64(crwSector)).Size, quint64(crw.bytes.size()));
}
