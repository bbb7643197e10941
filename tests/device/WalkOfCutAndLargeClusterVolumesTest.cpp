// Volumes the walk once listed as "could not be read" though their readers
// read them whole: NTFS of 1 and 2 MiB clusters, whose sectors-per-cluster
// byte holds a negative power of two (0xF5, 0xF4), and a copy of a FAT32
// volume that ends before its file system does. Made with mkntfs, mkfs.vfat
// and sfdisk.
#include "device/PartitionMapWalk.h"

#include "DiskImageBuilder.h"
#include "WalkTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

constexpr quint64 MiB = 1024 * 1024;

using FC = FsClassCode;

quint64 U64At(const QString &path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return 0;
    const QByteArray bytes = file.read(8);
    return bytes.size() == 8 ? qFromLittleEndian<quint64>(bytes.constData()) : 0;
}

} // namespace

TEST(WalkOfLargeClusters, NtfsOfOneAndTwoMiBClustersIsListedAsNtfs)
{
    const QString missing = DiskImageBuilder::MissingTool({"mkntfs", "sfdisk"});
    ASSERT_TRUE(missing.isEmpty()) << "tool not installed: " << missing.toStdString();
    QTemporaryDir dir;
    struct Case
    {
        const char *clusterBytes;
        quint8 byte13;
        quint64 sectorsPerCluster;
    };
    const Case cases[] = {{"2097152", 0xF4, 4096}, {"1048576", 0xF5, 2048}, {"65536", 128, 128}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clusterBytes);
        const QString volume = dir.filePath(QStringLiteral("large.fs"));
        ASSERT_TRUE(DiskImageBuilder::MakeFile(volume, 32 * MiB));
        ASSERT_TRUE(DiskImageBuilder::Run("mkntfs", {"-F", "-Q", "-q", "-c", QString::fromLatin1(c.clusterBytes),
                                                     "-L", "LARGE", volume}));
        QFile file(volume);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_EQ(quint8(file.read(14).at(13)), c.byte13);
        file.close();
        const quint64 mftSector = U64At(volume, 48) * c.sectorsPerCluster;

        const VOLUMEINFO bare = TestDisk(volume, 32 * MiB);
        for (auto flavor : {PartitionWalkOptions::Flavor::Disk, PartitionWalkOptions::Flavor::Image}) {
            const QList<VOLUMEINFO> records = WalkDisk(bare, flavor);
            ASSERT_EQ(records.size(), 1);
            EXPECT_EQ(records[0].FsClass, FC::Ntfs);
            EXPECT_EQ(records[0].FsTag, QLatin1String("NTFS"));
            EXPECT_EQ(records[0].VolumeName, QLatin1String("LARGE"));
            EXPECT_EQ(records[0].StartSector, 0u);
            EXPECT_EQ(records[0].NtfsMftSector, mftSector);
        }

        const QString disk = dir.filePath(QStringLiteral("large-mbr.img"));
        ASSERT_TRUE(DiskImageBuilder::MakeFile(disk, 34 * MiB));
        ASSERT_TRUE(DiskImageBuilder::Run("sfdisk", {"-q", disk},
                                          "label: dos\nunit: sectors\nstart=2048, size=65536, type=7\n"));
        ASSERT_TRUE(DiskImageBuilder::CopyInto(disk, 2048 * 512, volume));
        const QList<VOLUMEINFO> records = WalkDisk(TestDisk(disk, 34 * MiB));
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].FsClass, FC::Ntfs);
        EXPECT_EQ(records[0].FsTag, QLatin1String("NTFS"));
        EXPECT_EQ(records[0].StartSector, 2048u);
        EXPECT_EQ(records[0].SectorCount, 65536u);
        EXPECT_EQ(records[0].NtfsMftSector, mftSector);
    }
}

// A copy of a 40 MiB FAT32 volume (one sector a cluster, its boot sector and
// backup alike) that ends at 20 MiB, or inside its second FAT: listed as the
// FAT32 volume it is, up to the copy's end, not as a volume that could not
// be read.
TEST(WalkOfCutVolumes, AFat32CopyShorterThanItsFileSystemIsListedAsFat32)
{
    QTemporaryDir dir;
    const QString volume = dir.filePath(QStringLiteral("fat32.fs"));
    ASSERT_TRUE(DiskImageBuilder::MakeFileSystem(volume, "fat32", "PHOTOS32", 40 * MiB));
    QFile file(volume);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    const quint64 fatEnd = (qFromLittleEndian<quint16>(whole.constData() + 14)
                            + 2 * quint64(qFromLittleEndian<quint32>(whole.constData() + 36)))
                           * 512;
    for (const quint64 copyBytes : {20 * MiB, fatEnd - 64 * 1024}) {
        SCOPED_TRACE(copyBytes);
        const QString copy = dir.filePath(QStringLiteral("fat32-copy.img"));
        ASSERT_TRUE(DiskImageBuilder::MakeFile(copy, copyBytes));
        ASSERT_TRUE(DiskImageBuilder::WriteAt(copy, 0, whole.left(qsizetype(copyBytes))));
        const VOLUMEINFO disk = TestDisk(copy, copyBytes);
        ExpectVolumes(WalkDisk(disk), disk,
                      {{"PHOTOS32", "FAT32", FC::Fat, PartitionSchemeCode::None, 0, copyBytes / 512, 11}});
    }
}

// A copy of a disk that ends halfway through its one partition, of a type
// that names no file system this program reads (Linux): the volume's own
// boot sector decides, and a FAT32 or exFAT file system that runs on past
// the copy's end (its exFAT boot sector and backup agreeing on its length)
// is listed as the file system it is, up to the copy's end. Before, FAT32
// was listed as "could not be read", exFAT not at all.
TEST(WalkOfCutVolumes, APartitionCutByTheEndOfACopyKeepsItsFileSystem)
{
    const QString missing = DiskImageBuilder::MissingTool({"sfdisk", "mkfs.vfat", "mkfs.exfat"});
    ASSERT_TRUE(missing.isEmpty()) << "tool not installed: " << missing.toStdString();
    QTemporaryDir dir;
    struct Case
    {
        const char *kind;
        const char *tag;
        FC fileSystem;
    };
    const Case cases[] = {{"fat32", "FAT32", FC::Fat}, {"exfat", "ExFAT", FC::ExFat}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const QString volume = dir.filePath(QStringLiteral("volume.fs"));
        ASSERT_TRUE(DiskImageBuilder::MakeFileSystem(volume, QString::fromLatin1(c.kind), "CUT", 40 * MiB));
        const QString disk = dir.filePath(QStringLiteral("disk.img"));
        ASSERT_TRUE(DiskImageBuilder::MakeFile(disk, 42 * MiB));
        ASSERT_TRUE(DiskImageBuilder::Run("sfdisk", {"-q", disk},
                                          "label: dos\nunit: sectors\nstart=2048, size=81920, type=83\n"));
        ASSERT_TRUE(DiskImageBuilder::CopyInto(disk, 2048 * 512, volume));
        ASSERT_TRUE(QFile::resize(disk, qint64(21 * MiB)));
        const QList<VOLUMEINFO> records = WalkDisk(TestDisk(disk, 21 * MiB));
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].FsClass, c.fileSystem);
        EXPECT_EQ(records[0].FsTag.toStdString(), c.tag);
        EXPECT_EQ(records[0].StartSector, 2048u);
        EXPECT_EQ(records[0].SectorCount, 21 * MiB / 512 - 2048);
    }
}
