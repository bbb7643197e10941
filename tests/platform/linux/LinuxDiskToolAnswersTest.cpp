#include "platform/linux/LinuxDiskToolAnswers.h"
#include "platform/linux/SysfsBlock.h"

#include "device/DiskutilAnswer.h"
#include "device/PartitionToolListings.h"
#include "device/StorageListings.h"

#include "SysfsTree.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString MkfsVfat()
{
    return QStandardPaths::findExecutable("mkfs.vfat", {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
}

// A FAT16 volume of 16 MiB made by mkfs.vfat.
bool MakeFat16(const QString &path, const QString &label)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(16 * 1024 * 1024))
        return false;
    file.close();
    QProcess mkfs;
    mkfs.start(MkfsVfat(), {"-F", "16", "-s", "4", "-n", label, path});
    return mkfs.waitForFinished(30000) && mkfs.exitStatus() == QProcess::NormalExit && mkfs.exitCode() == 0;
}

// A removable 4096-byte-sector disk sdb with one partition sdb1 (a FAT16
// volume made by mkfs.vfat, served as the device node) mounted at a path
// with a blank, and a second disk vda mounted at the root.
class LinuxDiskToolAnswersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (MkfsVfat().isEmpty())
            GTEST_SKIP() << "mkfs.vfat not installed";
        m_sys = m_dir.filePath("sys");
        m_dev = m_dir.filePath("dev");
        WriteAttribute(m_sys, "block/sdb/size", "65536");
        WriteAttribute(m_sys, "block/sdb/removable", "1");
        WriteAttribute(m_sys, "block/sdb/dev", "8:16");
        WriteAttribute(m_sys, "block/sdb/queue/logical_block_size", "4096");
        WriteAttribute(m_sys, "block/sdb/device/model", "Card Reader");
        WriteAttribute(m_sys, "block/sdb/serial", "CR-77");
        WriteAttribute(m_sys, "block/sdb/sdb1/partition", "1");
        WriteAttribute(m_sys, "block/sdb/sdb1/start", "2048");
        WriteAttribute(m_sys, "block/sdb/sdb1/size", "32768");
        WriteAttribute(m_sys, "block/sdb/sdb1/dev", "8:17");
        WriteAttribute(m_sys, "block/vda/size", "1000");
        WriteAttribute(m_sys, "block/vda/dev", "254:0");
        QDir().mkpath(m_dev);
        ASSERT_TRUE(MakeFat16(m_dev + "/sdb1", "Disk Image"));
        m_answers = std::make_unique<LinuxDiskToolAnswers>(m_sys, m_dev, [] {
            return QStringLiteral("27 1 254:0 / / rw - ext4 /dev/vda rw\n"
                                  "41 27 8:17 / /media/u/MY\\040CARD rw - vfat /dev/sdb1 rw\n");
        });
    }

    QTemporaryDir m_dir;
    QString m_sys, m_dev;
    std::unique_ptr<LinuxDiskToolAnswers> m_answers;
};

TEST_F(LinuxDiskToolAnswersTest, VolumeAnswersCarryTheKeysTheDiscoveryReads)
{
    const QStringList answer = m_answers->DiskInfo("sdb1");
    const VolumeFacts f = DiskutilAnswer::ReadVolumeFacts(answer, DiskutilAnswer::Listing::StartupDisk);
    EXPECT_EQ(f.VolumeName.toStdString(), "Disk image"); // never taken for a mounted image
    EXPECT_EQ(f.MountPoint.toStdString(), "/media/u/MY CARD");
    EXPECT_EQ(f.ByteCount, 32768u * 512);
    EXPECT_EQ(f.FsCode, 0); // FAT16 is no personality the rules name
    EXPECT_TRUE(f.Mounted);
    EXPECT_FALSE(f.NoFileSystem);
    EXPECT_FALSE(DiskutilAnswer::IsDiskImageAnswer(answer));
    EXPECT_EQ(DiskutilAnswer::FirstMatchValue(answer, "File System:", "File System:").toStdString(), "MS-DOS FAT16");
    EXPECT_EQ(DiskutilAnswer::FirstMatchValue(answer, "Mounted:", "Mounted:").toStdString(), "Yes");

    // The whole disk: no file system of its own, removable.
    const QStringList disk = m_answers->DiskInfo("sdb");
    EXPECT_TRUE(DiskutilAnswer::ReadWholeMediumFacts(disk).NoFileSystem);
    EXPECT_TRUE(DiskutilAnswer::IsRemovableAnswer(disk));

    EXPECT_EQ(DiskutilAnswer::FirstMatchValue(m_answers->DiskInfo("/"), "Part of Whole:", "Part of Whole:").toStdString(),
              "vda");
    EXPECT_TRUE(m_answers->DiskInfo("sdz").isEmpty());
    EXPECT_TRUE(m_answers->DiskInfo("../sdb").isEmpty());
}

TEST_F(LinuxDiskToolAnswersTest, PartitionListingsNameThePartitionAtAStart)
{
    // The partition starts at 2048 512-byte units: sector 256 of the disk.
    const QString path = QStringLiteral("/dev/sdb");
    EXPECT_EQ(PartitionToolListings::FindApplePartitionName(m_answers->ApplePartitionListing(path), "sdb", 256)
                  .toStdString(),
              "sdb1");
    const int number = PartitionToolListings::FindGptPartitionNumber(m_answers->GptListing("sdb"), 256);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(PartitionToolListings::FindListingIdentifier(m_answers->DiskList("sdb"), "sdb", number).toStdString(),
              "sdb1");
    QList<FDISKNODE> nodes = {{256, {}, path}, {2048, {}, path}};
    PartitionToolListings::ReadMbrListingNames(m_answers->MbrListing(path), path, "sdb", &nodes);
    EXPECT_EQ(nodes[0].BsdName.toStdString(), "sdb1");
    EXPECT_TRUE(nodes[1].BsdName.isEmpty());
    EXPECT_TRUE(m_answers->MbrListing("/dev/../sdb").isEmpty());
    // A partition has no block size of its own: asked by its name, it
    // answers with its disk's 4096-byte sectors.
    EXPECT_EQ(SysfsBlock(m_sys).LogicalBlockSize("sdb1"), 4096u);
    EXPECT_EQ(SysfsBlock(m_sys).LogicalBlockSize("vda"), 0u);
}

// A disk the check refuses (one found not to answer) is not read: its
// volume's answer keeps what the system knows without reading it (its size,
// mount point), and no file system, label or entry type; the other disks
// are read as before.
TEST_F(LinuxDiskToolAnswersTest, ADiskTheCheckRefusesIsNotRead)
{
    QStringList asked;
    const QString sdb = m_dev + "/sdb";
    m_answers->SetReadCheck([&asked, sdb](const QString &wholeDiskPath) {
        asked << wholeDiskPath;
        return wholeDiskPath != sdb;
    });
    const QStringList answer = m_answers->DiskInfo("sdb1");
    EXPECT_TRUE(asked.contains(sdb)) << asked.join(' ').toStdString();
    EXPECT_EQ(DiskutilAnswer::FirstMatchValue(answer, "File System:", "File System:").toStdString(), "");
    const VolumeFacts f = DiskutilAnswer::ReadVolumeFacts(answer, DiskutilAnswer::Listing::StartupDisk);
    EXPECT_EQ(f.MountPoint.toStdString(), "/media/u/MY CARD");
    EXPECT_EQ(f.ByteCount, 32768u * 512);
    EXPECT_TRUE(f.NoFileSystem);

    // Its partition listings still name the partition at its start.
    const int number = PartitionToolListings::FindGptPartitionNumber(m_answers->GptListing("sdb"), 256);
    EXPECT_EQ(number, 1);

    // Let read again, it is.
    m_answers->SetReadCheck({});
    EXPECT_EQ(DiskutilAnswer::FirstMatchValue(m_answers->DiskInfo("sdb1"), "File System:", "File System:").toStdString(),
              "MS-DOS FAT16");
}

TEST_F(LinuxDiskToolAnswersTest, RegistryAndSystemAnswers)
{
    // Only disks the enumerator lists; vda has no serial.
    const QStringList models = StorageListings::ReadRegistryValues(m_answers->RegistryModelLines(), "\"Model\" =");
    const QStringList serials =
        StorageListings::ReadRegistryValues(m_answers->RegistrySerialLines(), "\"Serial Number\" =");
    EXPECT_EQ(models, QStringList({"Card Reader"}));
    EXPECT_EQ(serials, QStringList({"CR-77"}));
    EXPECT_FALSE(StorageListings::IsIntegrityProtectionOn("10.14", m_answers->IntegrityProtectionStatus()));
    EXPECT_TRUE(m_answers->CoreStorageList().isEmpty());
    EXPECT_TRUE(m_answers->ApfsList().isEmpty());
}

TEST(LinuxDiskToolAnswers, TypeTexts)
{
    EXPECT_EQ(LinuxDiskToolAnswers::PersonalityOf("vfat", "FAT32").toStdString(), "MS-DOS FAT32");
    EXPECT_EQ(LinuxDiskToolAnswers::PersonalityOf("exfat", "").toStdString(), "ExFAT");
    EXPECT_EQ(LinuxDiskToolAnswers::PersonalityOf("hfsplus", "").toStdString(), "HFS+");
    EXPECT_TRUE(LinuxDiskToolAnswers::PersonalityOf("ext4", "1.0").isEmpty());
    EXPECT_EQ(LinuxDiskToolAnswers::PartitionTypeOf("C12A7328-F81F-11D2-BA4B-00A0C93EC93B").toStdString(), "EFI");
    EXPECT_EQ(LinuxDiskToolAnswers::PartitionTypeOf("0xef").toStdString(), "EFI");
    EXPECT_EQ(LinuxDiskToolAnswers::PartitionTypeOf("426f6f74-0000-11aa-aa11-00306543ecac").toStdString(),
              "Apple_Boot");
    EXPECT_EQ(LinuxDiskToolAnswers::PartitionTypeOf("0xc").toStdString(), "0xc");
}

} // namespace
