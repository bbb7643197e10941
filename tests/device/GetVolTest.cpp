/*
 * Runs GetVol against fake disk services and checks the volume records it appends to the disk
 * list. A test first fills m_fake with disks and canned tool answers, then calls Load, which lets
 * PhysicalDiskLoader build the disk records and hands its list and state on to GetVol. The setup
 * must be complete before Load, since the answers are used there. The checks rely on order: disks
 * come first, as they were added, and volumes follow. Volumes point back to their disk through
 * ParentNumber.
 */
#include "device/GetVol.h"

#include "device/FormatSizeText.h"
#include "device/PhysicalDiskLoader.h"

#include "FakeDisks.h"


#include <gtest/gtest.h>

namespace {

// Lines of the MBR listing the Linux backend gives for sda's two partitions.
const char *kMbrListing = "Disk: /dev/sda\tgeometry: 0/0/0 [8192 sectors]\nSignature: 0xAA55\n"
                          "         Starting       Ending\n"
                          " #: id  cyl  hd sec -  cyl  hd sec [     start -       size]\n"
                          "------------------------------------------------------------------------\n"
                          " 1: 0B    0   0   0 -    0   0   0 [ 2048 - 4096] Type 0B\n"
                          " 2: 07    0   0   0 -    0   0   0 [ 6144 - 2048] Type 07\n";

class GetVolTest : public ::testing::Test
{
protected:
    // Loads the disks of the fake services and their volumes.
    QList<VOLUMEINFO> Load(int *finished = nullptr)
    {
        // One state object serves both loaders, so the disks have to be loaded before GetVol is
        // built on it.
        DiskLoadState state;
        QList<VOLUMEINFO> devices = PhysicalDiskLoader(*m_fake.Services).LoadPhysicalDisks(state, nullptr);
        // Records are numbered from 1, so the first free number is one past the disk count: three
        // disks give 4.
        quint32 next = quint32(devices.size()) + 1;
        GetVol volumes(*m_fake.Services, state);
        int emitted = 0;
        // Connected before LoadVolumes, because a signal sent earlier would be lost. It counts
        // instead of setting a flag, so a signal sent twice shows up as 2.
        QObject::connect(&volumes, &GetVol::OnLoadingFinish, [&emitted] { ++emitted; });
        volumes.LoadVolumes(devices, next);
        if (finished)
            *finished = emitted;
        // LoadVolumes has to advance the caller's counter by one per record it appends: 3 disks
        // and 4 volumes leave it at 8. This is an EXPECT because the fatal ASSERT forms cannot be
        // used in a function that returns a value.
        EXPECT_EQ(next, quint32(devices.size()) + 1);
        return devices;
    }

    // Returns the first record with that display name, or null if there is none, so callers assert
    // the pointer before using it. It points into the caller's list and is valid only while that
    // list lives unchanged.
    static const VOLUMEINFO *Find(const QList<VOLUMEINFO> &devices, const char *displayName)
    {
        for (const VOLUMEINFO &r : devices)
            if (r.DisplayName == QLatin1String(displayName))
                return &r;
        return nullptr;
    }

    // GoogleTest builds a new fixture for every test, so disks and answers set in one test do not
    // reach the next.
    FakeDisks m_fake;
};

TEST_F(GetVolTest, VolumesOfEveryDiskFollowTheDisksWithTheirNamesAndMountPoints)
{
    // Removable is set on the disk alone; the check on the card record below shows that a volume
    // takes it over from its disk.
    m_fake.AddDisk("sda", MbrDiskBytes()).Removable = true;
    m_fake.AddDisk("sdb", GptDiskBytes());
    m_fake.AddDisk("sdc", QByteArray(4 * 1024 * 1024, '\0')); // nothing at sector 0
    // MBR answers are looked up by device path, while the GPT, list and info answers below use the
    // bare device name. An answer stored under the other form would not match.
    m_fake.Tools->MbrTables["/dev/sda"] = FakeDiskToolAnswers::Lines(kMbrListing);
    m_fake.Tools->GptTables["sdb"] = QStringList{"  start  size  index  contents", "  2048  2048  1  GPT part - x"};
    // Row 0 is the whole disk and row 1 its partition; sdb is expected to give one volume, so row
    // 0 must not become a record.
    m_fake.Tools->Lists["sdb"] = QStringList{"   0:  disk  4194304  sdb", "   1:  partition  1048576  sdb1"};
    m_fake.Tools->Info["sda1"] = FakeDiskToolAnswers::Lines(
        "   Mounted:   Yes\n   Mount Point:   /media/u/MY CARD\n   File System Personality:   MS-DOS FAT32\n");
    m_fake.Tools->Info["sda2"] = QStringList{"   Mounted:   No", "   Partition Type:   Apple_Boot"};
    m_fake.Tools->Info["sdb1"] = QStringList{"   Mount Point:   /"};
    m_fake.Tools->Info["sdc"] = FakeDiskToolAnswers::Lines(
        "   Volume Name:   CAMERA\n   File System Personality:   ExFAT\n   Total Size:   4.2 MB (4194304 Bytes) (x)\n");
    // sda2 has an empty name and therefore falls back to "Drive 2". sdc has no entry here, so its
    // name CAMERA comes from the tool's answer.
    m_fake.Names->Names = {{"sda1", "MY CARD"}, {"sda2", ""}, {"sdb1", "Boot Vol"}};

    int finished = 0;
    const QList<VOLUMEINFO> devices = Load(&finished);
    EXPECT_EQ(finished, 1);
    // Three disks, then two volumes of sda, one of sdb and one for the unpartitioned sdc. It is
    // fatal because the indexes up to 6 below would otherwise run past the end.
    ASSERT_EQ(devices.size(), 3 + 4);

    // Volumes stand behind the disks, numbered on from them, their index
    // running across all disks.
    const char *names[] = {"MY CARD", "Drive 2", "Boot Vol", "CAMERA"};
    // The parent is the disk's own record number, counted from 1, not its position in the list.
    const quint32 parents[] = {1, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        const VOLUMEINFO &v = devices[3 + i];
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(v.DisplayName.toStdString(), names[i]);
        EXPECT_EQ(v.DeviceNumber, quint32(4 + i));
        EXPECT_EQ(v.VolumeIndex, quint32(1 + i));
        EXPECT_EQ(v.ParentNumber, parents[i]);
    }

    const VOLUMEINFO &card = devices[3];
    EXPECT_EQ(card.VolumeName.toStdString(), "Drive 1"); // the system's name is shown, the map's kept
    EXPECT_EQ(card.BsdName.toStdString(), "sda1");
    EXPECT_EQ(card.MountPoint.toStdString(), "/media/u/MY CARD");
    // The length is in bytes of UTF-16 text without a terminator: the 16 characters of this path
    // give 32.
    EXPECT_EQ(card.MountPointLength, quint32(card.MountPoint.size() * 2));
    EXPECT_TRUE(card.Mounted);
    EXPECT_FALSE(card.IsBootVolume);
    EXPECT_TRUE(card.Removable);
    EXPECT_FALSE(card.NoFileSystem);

    const VOLUMEINFO &ntfs = devices[4];
    EXPECT_EQ(ntfs.BsdName.toStdString(), "sda2");
    EXPECT_FALSE(ntfs.Mounted);
    // The tool's answer for sda2 names no file system, and the flag follows it. The NTFS values
    // below stand in none of the answers, so they come from the disk's own bytes and are kept
    // beside the flag.
    EXPECT_TRUE(ntfs.NoFileSystem);
    EXPECT_EQ(ntfs.NtfsSectorsPerCluster, 8);
    EXPECT_EQ(ntfs.NtfsMftSector, 32u);

    const VOLUMEINFO &gpt = devices[5];
    EXPECT_EQ(gpt.BsdName.toStdString(), "sdb1");
    // The mount point "/" is all that the answer for sdb1 holds, and it is enough to mark the boot
    // volume.
    EXPECT_TRUE(gpt.IsBootVolume);
    EXPECT_EQ(gpt.PartitionScheme, PartitionSchemeCode::Gpt);

    // A disk without a boot signature is described by the tool's answer.
    const VOLUMEINFO &bare = devices[6];
    EXPECT_EQ(bare.FsTag.toStdString(), "ExFAT");
    EXPECT_EQ(bare.FsClass, FsClassCode::ExFat);
    EXPECT_EQ(bare.StartSector, 0u);
    // The size comes from the byte count in the answer, not from the rounded 4.2 MB: 4194304 / 512
    // = 8192.
    EXPECT_EQ(bare.SectorCount, 8192u);
    EXPECT_EQ(bare.PartitionScheme, PartitionSchemeCode::None);
    EXPECT_TRUE(bare.BsdName.isEmpty());
}

TEST_F(GetVolTest, ApfsVolumesCountInTheirDisksSectors)
{
    m_fake.AddDisk("sda", MbrDiskBytes());
    m_fake.AddDisk("sdd", QByteArray(8192 * 4096, '\0'), 4096).Removable = true;
    // last() is the medium AddDisk has just appended, so this line must come before another disk
    // is added.
    m_fake.Enumerator->Media.last().RegistryName = QStringLiteral("Apple iPod Media");
    m_fake.Tools->Apfs = FakeDiskToolAnswers::Lines(
        "APFS Container Reference: disk9\nAPFS Physical Store Disk: sdd2\n"
        "APFS Volume Disk (Role): disk9s1 (System)\nAPFS Volume Disk (Role): disk9s2 (Data)\n");
    // Only disk9s1 gets an answer. disk9s2 is left without one on purpose: it must still be
    // listed, as "Untitled Volume" with a sector count of 0.
    m_fake.Tools->Info["disk9s1"] = FakeDiskToolAnswers::Lines(
        "   Volume Name:   Macintosh HD\n   Mount Point:   /\n   File System Personality:   APFS\n"
        "   Protocol:   USB\n   Volume Total Space:   40 MB (40960000 Bytes) (exactly 80000 512-Byte-Units)\n");

    const QList<VOLUMEINFO> devices = Load();
    const VOLUMEINFO *system = Find(devices, "Macintosh HD");
    const VOLUMEINFO *data = Find(devices, "Untitled Volume");
    ASSERT_TRUE(system && data);
    // The device path names the partition that stores the container, while BsdName names the
    // volume the tools know; the two lie on different device names.
    EXPECT_EQ(system->DevicePath.toStdString(), "/dev/sdd2");
    EXPECT_EQ(system->BsdName.toStdString(), "/dev/disk9s1");
    // The partition number is cut off the store's name: sdd2 becomes sdd.
    EXPECT_EQ(system->ApfsStoreDisk.toStdString(), "sdd");
    EXPECT_EQ(system->SectorSize, 4096u);
    EXPECT_EQ(system->SectorCount, 10000u); // 40960000 / 4096, not / 512
    EXPECT_EQ(system->SizeText, FormatSizeText(10000, 4096));
    EXPECT_TRUE(system->ApfsVolume);
    EXPECT_FALSE(system->DiskutilVolume); // integrity protection is off
    EXPECT_TRUE(system->IsBootVolume);
    EXPECT_TRUE(system->Removable);
    EXPECT_TRUE(system->IpodMedia);
    EXPECT_EQ(system->FsClass, FsClassCode::Apfs);
    EXPECT_EQ(system->ParentNumber, 2u);
    EXPECT_EQ(data->SectorCount, 0u);
    EXPECT_TRUE(devices[1].ApfsVolume); // the disk that holds them
    EXPECT_FALSE(devices[0].ApfsVolume);
}

TEST_F(GetVolTest, TheStartupDiskUnderIntegrityProtectionIsListedByTheTools)
{
    m_fake.AddDisk("disk0", MbrDiskBytes());
    m_fake.AddDisk("disk1", MbrDiskBytes());
    // The two rows name different disks. disk0 is the one expected to be listed by the tools, so
    // the booter disk decides and not the whole disk5.
    m_fake.Tools->Info["/"] = QStringList{"   Part of Whole:   disk5", "   Booter Disk:   disk0s2"};
    m_fake.Tools->Version = QStringList{"ProductVersion:\t10.14.6"};
    m_fake.Tools->Protection = QStringList{"System Integrity Protection status: enabled."};
    // disk0s2 stands here twice and the last row is the disk itself, yet two volumes are expected:
    // repeated names are taken once and the disk's row is passed over.
    m_fake.Tools->Lists["disk0"] =
        QStringList{"   1:   EFI EFI   209.7 MB   disk0s1", "   2:   Apple_HFS Mac HD   499 GB   disk0s2",
                    "   2:   Apple_HFS Mac HD   499 GB   disk0s2", "   0:   GUID_partition_scheme   disk0"};
    m_fake.Tools->Info["disk0s1"] = QStringList{"   Volume Name:   EFI", "   Partition Type:   EFI"};
    m_fake.Tools->Info["disk0s2"] = FakeDiskToolAnswers::Lines(
        "   Volume Name:   Mac HD\n   Mounted:   Yes\n   Mount Point:   /\n"
        "   File System Personality:   Journaled HFS+\n   Total Size:   1 MB (1048576 Bytes) (x)\n");

    const QList<VOLUMEINFO> devices = Load();
    // Two disks, EFI and Mac HD from the listing of disk0, and the two partitions in the map of
    // disk1.
    ASSERT_EQ(devices.size(), 2 + 2 + 2);
    EXPECT_TRUE(devices[0].DiskutilVolume);
    const VOLUMEINFO &efi = devices[2];
    const VOLUMEINFO &mac = devices[3];
    EXPECT_EQ(efi.DisplayName.toStdString(), "EFI");
    EXPECT_TRUE(efi.Hidden);
    EXPECT_EQ(mac.DisplayName.toStdString(), "Mac HD");
    EXPECT_EQ(mac.DevicePath.toStdString(), "/dev/disk0s2");
    EXPECT_EQ(mac.BsdName.toStdString(), "/dev/disk0s2");
    EXPECT_EQ(mac.MountPoint.toStdString(), "/");
    EXPECT_TRUE(mac.IsBootVolume);
    EXPECT_TRUE(mac.DiskutilVolume);
    // The tag is the short form of the personality "Journaled HFS+".
    EXPECT_EQ(mac.FsTag.toStdString(), "HFS+");
    EXPECT_EQ(mac.SectorCount, 2048u);
    // The other disk is walked from its map.
    EXPECT_EQ(devices[4].DisplayName.toStdString(), "Drive 1");
    EXPECT_EQ(devices[4].ParentNumber, 2u);
}

TEST_F(GetVolTest, CoreStoragePhysicalVolumesBecomeTheirLogicalVolumes)
{
    m_fake.AddDisk("sda", MbrDiskBytes());
    m_fake.Tools->MbrTables["/dev/sda"] = FakeDiskToolAnswers::Lines(kMbrListing);
    m_fake.AddDisk("sdx", QByteArray(512, '\0'));
    // The image holds one sector, but the medium reports 3000000. The sector count expected below
    // can therefore only come from the reported size.
    m_fake.Enumerator->Media.last().SizeBytes = 3000000 * 512ull; // the logical volume's disk
    // The first group's logical volume has a disk, sdx, and counts as unlocked. The second says
    // "None" and counts as locked.
    m_fake.Tools->CoreStorage = FakeDiskToolAnswers::Lines(
        "Logical Volume Group 1\nPhysical Volume 2\nDisk: sda1\nLogical Volume Family 3\nEncryption Type: AES-XTS\n"
        "Logical Volume LV-UUID-1\nDisk: sdx\nLV Name: Secret\n"
        "Logical Volume Group 5\nPhysical Volume 6\nDisk: sda2\nLogical Volume Family 7\nEncryption Type: AES-XTS\n"
        "Logical Volume LV-UUID-2\nDisk: None\nLV Name: Locked Data\n");
    m_fake.Tools->Info["sdx"] = QStringList{"   Mount Point:   /"};

    const QList<VOLUMEINFO> devices = Load();
    // sdx was added as a disk too, but the list holds only sda and the two logical volumes: the
    // disk behind an unlocked volume gets no record of its own.
    ASSERT_EQ(devices.size(), 1 + 2);
    const VOLUMEINFO &open = devices[1];
    EXPECT_EQ(open.DisplayName.toStdString(), "Secret");
    EXPECT_EQ(open.DevicePath.toStdString(), "/dev/sdx");
    EXPECT_EQ(open.CoreStorageDiskPath.toStdString(), "/dev/sda");
    EXPECT_EQ(open.BsdName.toStdString(), "sdx");
    EXPECT_EQ(open.StartSector, 0u);
    EXPECT_EQ(open.SectorCount, 3000000u);
    EXPECT_EQ(open.SizeText, FormatSizeText(4096, 512)); // the partition's
    EXPECT_TRUE(open.CoreStorage);
    EXPECT_TRUE(open.CoreStorageUnlocked);
    EXPECT_TRUE(open.IsBootVolume);
    EXPECT_EQ(open.CoreStorageUuid.toStdString(), "LV-UUID-1");
    // sdx reads as zeros, so the file system tag is the one found for the partition sda1.
    EXPECT_EQ(open.FsTag.toStdString(), "FAT32");

    const VOLUMEINFO &locked = devices[2];
    EXPECT_EQ(locked.DisplayName.toStdString(), "Locked Data");
    // With no disk of its own, a locked volume keeps the path of the physical disk and the start
    // of its partition, 6144 for sda2.
    EXPECT_EQ(locked.DevicePath.toStdString(), "/dev/sda");
    EXPECT_EQ(locked.StartSector, 6144u);
    EXPECT_TRUE(locked.CoreStorage);
    EXPECT_FALSE(locked.CoreStorageUnlocked);
    EXPECT_EQ(locked.CoreStorageUuid.toStdString(), "LV-UUID-2");
}

TEST_F(GetVolTest, NamesFromListingsAreCheckedBeforeTheyAreAskedAbout)
{
    m_fake.AddDisk("sdb", GptDiskBytes());
    m_fake.Tools->GptTables["sdb"] = QStringList{"  2048  2048  1  GPT part - x"};
    // The name carries a shell separator. Asked keeps the questions put to the tools during Load,
    // and the loop below fails if this name got into one of them.
    m_fake.Tools->Lists["sdb"] = QStringList{"   1:  partition  x  sdb1;reboot"};
    m_fake.Tools->Apfs = FakeDiskToolAnswers::Lines(
        "APFS Container Reference: disk9\nAPFS Physical Store Disk: sdb1\n"
        "APFS Volume Disk (Role): ../sda (System)\nAPFS Volume Disk (Role): disk9s2 (Data)\n");
    const QList<VOLUMEINFO> devices = Load();
    for (const QString &question : m_fake.Tools->Asked)
        EXPECT_FALSE(question.contains(QLatin1Char(';'))) << question.toStdString();
    // A volume under a name that is no device name gets no record.
    int apfs = 0;
    for (const VOLUMEINFO &r : devices) {
        EXPECT_FALSE(r.BsdName.contains(QLatin1String(".."))) << r.BsdName.toStdString();
        // The disk that holds APFS volumes carries the flag as well, so records without a parent
        // are left out of the count.
        apfs += r.ApfsVolume && r.ParentNumber != 0;
    }
    // Of the two listed volumes only disk9s2 remains; a bad name drops its own volume and not the
    // rest of the container.
    EXPECT_EQ(apfs, 1);
}

// A disk whose MBR cannot be read is marked so (the drive window says its
// volumes may be missing); a disk whose map reads is not.
TEST_F(GetVolTest, ADiskWhosePartitionMapCouldNotBeReadWholeIsMarked)
{
    m_fake.AddDisk("sda", MbrDiskBytes());
    m_fake.AddDisk("sdb", MbrDiskBytes());
    m_fake.Sectors->AddUnreadable(QStringLiteral("/dev/sda"), 0, 512);
    const QList<VOLUMEINFO> devices = Load();
    // Only the two disk records matter here, so the number of volumes behind them is left open.
    ASSERT_GE(devices.size(), 2);
    EXPECT_TRUE(devices[0].DevicePath.endsWith(QLatin1String("sda"))) << devices[0].DevicePath.toStdString();
    EXPECT_TRUE(devices[0].MapNotReadWhole);
    EXPECT_FALSE(devices[0].NotOpened); // it opens: sector 0 alone fails
    EXPECT_TRUE(devices[1].DevicePath.endsWith(QLatin1String("sdb"))) << devices[1].DevicePath.toStdString();
    EXPECT_FALSE(devices[1].MapNotReadWhole);
}

// A disk the program may not open (a fixed disk read by a user without the
// rights to it) is marked as not opened, not as a map read in part, and is
// not searched for volumes behind a sector 0 that never read.
TEST_F(GetVolTest, ADiskThatCannotBeOpenedIsMarkedSoAndNotSearched)
{
    m_fake.AddDisk("sda", MbrDiskBytes());
    // Taking the image away after AddDisk leaves the disk enumerated while its path no longer
    // opens.
    m_fake.Sectors->RemoveImage(QStringLiteral("/dev/sda"));
    // The counter may already have moved during setup, so only the difference is judged. The limit
    // of 3 is one read for both first sectors and then one for either sector alone.
    const int readsBefore = m_fake.Sectors->ReadCount();
    const QList<VOLUMEINFO> devices = Load();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_TRUE(devices[0].NotOpened);
    EXPECT_FALSE(devices[0].MapNotReadWhole);
    // The first sectors are asked for once, one by one where both fail.
    EXPECT_LE(m_fake.Sectors->ReadCount() - readsBefore, 3);
}

} // namespace
