/*
 * Runs PhysicalDiskLoader against fake services, so no real disk is touched. Each test fills the
 * fake enumerator with media and the fake tools with canned output, then calls LoadPhysicalDisks
 * and compares the returned rows. The call also fills a DiskLoadState with the storage volumes it
 * found and, if given a list, the names of media without a size.
 */
#include "device/PhysicalDiskLoader.h"

#include "FakeDisks.h"

#include <gtest/gtest.h>

namespace {

// Builds a medium that has a size, so a test changes only the fact it is about. The registry name
// gets a " Media" suffix, which the loader is expected to keep in the display name.
WholeMedium Medium(const char *name, const char *model, quint32 kind = 1, quint32 blockSize = 512)
{
    WholeMedium m;
    m.BsdName = QString::fromLatin1(name);
    m.RegistryName = QString::fromLatin1(model) + QLatin1String(" Media");
    m.HasSize = true;
    m.SizeBytes = 500107862016ull;
    m.MediaKind = kind;
    m.BlockSize = blockSize;
    return m;
}

TEST(PhysicalDiskLoader, ListsTheWholeDisksWithTheirFacts)
{
    FakeDisks fake;
    WholeMedium card = Medium("sdb", "Apple iPod", 1, 2048);
    card.Removable = true;
    WholeMedium missing = Medium("sdz", "Lost");
    missing.HasSize = false;
    // Nine media go in and five come out: sr1 with kind 4, the one without a size, the empty name
    // and the name with a semicolon are dropped. Only the missing size is reported by name.
    fake.Enumerator->Media = {Medium("sda", "ACME SSD"), card, Medium("sr0", "DVD Writer", 2),
                              Medium("sr1", "DVD Writer", 4), missing, Medium("", "No Node"),
                              Medium("bad;name", "Odd"), Medium("sdc", "ACME SSD", 1, 0), Medium("sdd", "Stick")};
    // Medium leaves Removable unset, so the USB protocol line is what makes sdd removable in the
    // expected rows.
    fake.Tools->Info["sdd"] = QStringList{"   Protocol:   USB"};
    // Both disks have the same model, so the model alone cannot pick a serial. They are handed out
    // in listing order: S1 to sda, S2 to sdc.
    fake.Tools->Models = {"    | \"Model\" = \"ACME SSD\"", "    | \"Model\" = \"ACME SSD\""};
    fake.Tools->Serials = {"    | \"Serial Number\" = \"S1\"", "    | \"Serial Number\" = \"S2\""};

    DiskLoadState state;
    QStringList sizeMissing;
    const QList<VOLUMEINFO> disks = PhysicalDiskLoader(*fake.Services).LoadPhysicalDisks(state, &sizeMissing);
    EXPECT_EQ(sizeMissing, QStringList({"Lost Media"}));

    struct Expected { const char *path; const char *name; quint32 sectorSize; MediaKindCode kind; bool removable; bool ipod; const char *serial; };
    // The optical row expects 2048 although its medium reports 512.
    const Expected expected[] = {
        {"/dev/sda", "ACME SSD Media", 512, MediaKindCode::BlockStorage, false, false, "S1"},
        {"/dev/sdb", "Apple iPod Media", 2048, MediaKindCode::BlockStorage, true, true, ""},
        {"/dev/sr0", "DVD Writer Media", 2048, MediaKindCode::Optical, false, false, ""},
        {"/dev/sdc", "ACME SSD Media", 2048, MediaKindCode::BlockStorage, false, false, "S2"},
        {"/dev/sdd", "Stick Media", 512, MediaKindCode::BlockStorage, true, false, ""},
    };
    // Must stop the test on a mismatch, since the loop indexes expected by the size of disks.
    ASSERT_EQ(disks.size(), int(std::size(expected)));
    for (int i = 0; i < disks.size(); ++i) {
        const VOLUMEINFO &d = disks[i];
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(d.DevicePath.toStdString(), expected[i].path);
        // Lengths count bytes at two per UTF-16 unit, so the 8 characters of "/dev/sda" give 16.
        EXPECT_EQ(d.DevicePathLength, quint32(d.DevicePath.size() * 2));
        EXPECT_EQ(d.DisplayName.toStdString(), expected[i].name);
        EXPECT_EQ(d.MediaName, d.DisplayName);
        EXPECT_EQ(d.NameLength, quint32(d.DisplayName.size() * 2));
        EXPECT_EQ(d.SectorSize, expected[i].sectorSize);
        EXPECT_EQ(d.MediaKind, expected[i].kind);
        EXPECT_EQ(d.Removable, expected[i].removable);
        EXPECT_EQ(d.IpodMedia, expected[i].ipod);
        EXPECT_EQ(d.SerialText.toStdString(), expected[i].serial);
        // Numbers start at 1 and count listed disks only: sdc is the eighth medium but gets 4.
        EXPECT_EQ(d.DeviceNumber, quint32(i + 1));
        EXPECT_EQ(d.ParentNumber, 0u);
        EXPECT_EQ(d.SizeBytes, 500107862016ull);
        // The unit is 1024^3 bytes: 500107862016 / 1073741824 is about 465.76.
        EXPECT_EQ(d.SizeText.toStdString(), "465.76 GB");
        EXPECT_EQ(d.StartSector, 0u);
        EXPECT_EQ(d.SectorCount, 0u);
    }
}

TEST(PhysicalDiskLoader, StorageVolumesAndImagesAreNotListedAsDisks)
{
    FakeDisks fake;
    // disk1 is also a prefix of disk10, and each is left out because of a different tool's
    // listing.
    fake.Enumerator->Media = {Medium("disk1", "Container"), Medium("disk10", "LV"), Medium("disk2", "Image"),
                              Medium("disk3", "Sparse"), Medium("disk4", "Plain")};
    fake.Tools->Apfs = FakeDiskToolAnswers::Lines("APFS Container Reference: disk1\nAPFS Physical Store Disk: disk0s2\n"
                                                  "APFS Volume Disk (Role): disk1s1 (System)\n");
    fake.Tools->CoreStorage = FakeDiskToolAnswers::Lines(
        "Logical Volume Group 1\nPhysical Volume 2\nDisk: disk0s3\nLogical Volume Family 3\n"
        "Encryption Type: None\nLogical Volume 4\nDisk: disk10\nLV Name: Data\n");
    fake.Tools->Info["disk2"] = QStringList{"   Protocol:   Disk Image"};
    // disk3 has the same protocol as disk2 but stays listed, because its media name marks it as a
    // sparse bundle.
    fake.Tools->Info["disk3"] =
        QStringList{"   Protocol:   Disk Image", "   Device / Media Name:   Apple sparse bundle disk image Media"};
    DiskLoadState state;
    // A null list is accepted when the caller does not need the names of media without a size.
    const QList<VOLUMEINFO> disks = PhysicalDiskLoader(*fake.Services).LoadPhysicalDisks(state, nullptr);
    ASSERT_EQ(disks.size(), 2);
    EXPECT_EQ(disks[0].DevicePath.toStdString(), "/dev/disk3");
    EXPECT_EQ(disks[1].DevicePath.toStdString(), "/dev/disk4");
    ASSERT_EQ(state.CoreStorage.size(), 1);
    // The CoreStorage text gives no size, so this value has to come from the enumerated disk10
    // medium.
    EXPECT_EQ(state.CoreStorage[0].LvSize, 500107862016ull);
    EXPECT_EQ(state.Apfs.size(), 1);
}

} // namespace
