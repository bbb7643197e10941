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

namespace {

// A partition holding, two sectors in, an HFS master directory block with
// the given allocation block size (and an embedded HFS Plus volume's extent
// when embedStart is not 0).
QString WriteHfsPartition(const QTemporaryDir &dir, quint32 blockSize, quint16 embedStart, quint32 embeddedBlockSize)
{
    QByteArray data(1 << 20, '\0');
    QByteArray mdb(162, '\0');
    mdb.replace(0, 2, "BD");
    qToBigEndian<quint32>(blockSize, mdb.data() + 20);
    qToBigEndian<quint16>(16, mdb.data() + 28); // allocation block 0 at sector 16
    if (embedStart) {
        qToBigEndian<quint16>(0x482B, mdb.data() + 124);
        qToBigEndian<quint16>(embedStart, mdb.data() + 126);
        qToBigEndian<quint16>(64, mdb.data() + 128);
        QByteArray header(512, '\0');
        header.replace(0, 2, "H+");
        qToBigEndian<quint32>(embeddedBlockSize, header.data() + 40);
        data.replace(int(16 * 512 + embedStart * blockSize + 1024), 512, header);
    }
    data.replace(1024, 162, mdb);
    const QString path = dir.path() + QStringLiteral("/hfs%1_%2.img").arg(blockSize).arg(embedStart);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return path;
}

} // namespace

// Classic HFS blocks are any multiple of 512 bytes; an HFS wrapper counts in
// the blocks of the HFS Plus volume it holds.
TEST(HfsBlockSizeTest, HfsVolumesCountInTheirOwnAllocationBlocks)
{
    QTemporaryDir dir;
    VOLUMEINFO classic = Volume(WriteHfsPartition(dir, 1536, 0, 0), 16, 512);
    classic.FsClass = FsClassCode::Hfs;
    classic.SectorCount = 2048;
    EXPECT_EQ(ReadHfsSectorsPerBlock(classic), 3u);
    VOLUMEINFO wrapper = Volume(WriteHfsPartition(dir, 4096, 2, 2048), 0, 512);
    wrapper.FsClass = FsClassCode::Hfs;
    wrapper.SectorCount = 2048;
    EXPECT_EQ(ReadHfsSectorsPerBlock(wrapper), 4u);
}
