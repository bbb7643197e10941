#include "app/HfsBlockSize.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// A file holding, at byte `volumeStart` + 1024, an HFS+ volume header with
// the given signature and block size.
QString WriteVolume(const QTemporaryDir &dir, quint64 volumeStart, const char *signature, quint32 blockSize)
{
    QByteArray data(int(volumeStart + 4096), '\0');
    QByteArray header(512, '\0');
    header.replace(0, 2, signature);
    qToBigEndian<quint32>(blockSize, header.data() + 40);
    data.replace(int(volumeStart + 1024), 512, header);
    const QString path = dir.path() + QStringLiteral("/vol%1.img").arg(volumeStart);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return path;
}

VOLUMEINFO Volume(const QString &path, quint64 startSector, quint32 sectorSize)
{
    VOLUMEINFO v;
    v.SetDevicePath(path);
    v.StartSector = startSector;
    v.SectorSize = sectorSize;
    return v;
}

} // namespace

TEST(HfsBlockSizeTest, BlockSizeInSectorsOfTheVolume)
{
    QTemporaryDir dir;
    EXPECT_EQ(ReadHfsSectorsPerBlock(Volume(WriteVolume(dir, 0, "H+", 4096), 0, 512)), 8u);
    EXPECT_EQ(ReadHfsSectorsPerBlock(Volume(WriteVolume(dir, 20480, "HX", 16384), 40, 512)), 32u);
    // With 4 KiB sectors the header still lies 1 KiB into the volume.
    EXPECT_EQ(ReadHfsSectorsPerBlock(Volume(WriteVolume(dir, 8192, "H+", 8192), 2, 4096)), 2u);
}

TEST(HfsBlockSizeTest, EightWhenNoUsableHeader)
{
    QTemporaryDir dir;
    EXPECT_EQ(ReadHfsSectorsPerBlock(Volume(WriteVolume(dir, 0, "BD", 4096), 0, 512)), 8u);
    EXPECT_EQ(ReadHfsSectorsPerBlock(Volume(WriteVolume(dir, 512, "H+", 0), 1, 512)), 8u);
    EXPECT_EQ(ReadHfsSectorsPerBlock(Volume(WriteVolume(dir, 1024, "H+", 1000), 2, 512)), 8u);
    EXPECT_EQ(ReadHfsSectorsPerBlock(Volume(dir.path() + "/missing.img", 0, 512)), 8u);
}
