/*
 * Checks how the StorageListings readers turn lines of text into records. Each test hands over a
 * list of strings, from an answer file or written in place, and compares the nodes, values or
 * yes/no answer that come back. The tests share no state, so their order does not matter.
 */
#include "device/StorageListings.h"

#include "AnswerFiles.h"

#include <gtest/gtest.h>

TEST(StorageListings, CoreStorageGroupsGiveTheirFirstVolumes)
{
    const QList<CSVOLUMENODE> nodes = StorageListings::ReadCoreStorageList(AnswerLines("cs_list.txt"));
    // ASSERT rather than EXPECT: a wrong count ends the test here, before nodes[1] is read out of
    // range.
    ASSERT_EQ(nodes.size(), 2);
    EXPECT_EQ(nodes[0].PvDisk.toStdString(), "disk0s2");
    EXPECT_EQ(nodes[0].LvDisk.toStdString(), "disk10");
    EXPECT_EQ(nodes[0].LvUuid.toStdString(), "2A3B4C5D-3333-4E6F-8A9B-FEDCBA987654");
    EXPECT_EQ(nodes[0].LvName.toStdString(), "Macintosh HD");
    // A locked volume has no disk.
    EXPECT_EQ(nodes[1].PvDisk.toStdString(), "disk3s2");
    EXPECT_TRUE(nodes[1].LvDisk.isEmpty());
    EXPECT_EQ(nodes[1].LvName.toStdString(), "Vault Data");
    EXPECT_TRUE(StorageListings::ReadCoreStorageList({}).isEmpty());
}

TEST(StorageListings, ApfsVolumesWithTheirStores)
{
    const QList<APFSVOLUMENODE> nodes = StorageListings::ReadApfsList(AnswerLines("apfs_list.txt"));
    // One node per volume, not per container: disk1s1 and disk1s2 each get their own.
    ASSERT_EQ(nodes.size(), 3);
    EXPECT_EQ(nodes[0].ContainerDisk.toStdString(), "disk1");
    EXPECT_EQ(nodes[0].StoreDisk.toStdString(), "disk0s2");
    EXPECT_EQ(nodes[0].StoreWholeDisk.toStdString(), "disk0");
    EXPECT_EQ(nodes[0].VolumeDisk.toStdString(), "disk1s1");
    EXPECT_EQ(nodes[1].VolumeDisk.toStdString(), "disk1s2");
    // Both digits must survive: cutting after one would turn disk10 into disk1, the first node's
    // container.
    EXPECT_EQ(nodes[2].StoreWholeDisk.toStdString(), "disk10");
    EXPECT_EQ(nodes[2].VolumeDisk.toStdString(), "disk11s1");
}

TEST(StorageListings, SerialsPairByIndexOnlyWhenTheCountsAgree)
{
    // Only the first and last lines give a value; the second lacks the leading bar and the third
    // has nothing after the equals sign.
    const QStringList models = StorageListings::ReadRegistryValues(
        {"  | \"Model\" = \"Card Reader\"", "\"Model\" = \"no prefix\"", "  | \"Model\" = ", "  | \"Model\" = \"SSD\""},
        QStringLiteral("\"Model\" ="));
    ASSERT_EQ(models, QStringList({"Card Reader", "SSD"}));
    const QStringList serials = {"A1", "B2"};
    const QList<SERIALNODE> nodes = StorageListings::PairSerials(models, serials);
    ASSERT_EQ(nodes.size(), 2);
    EXPECT_EQ(nodes[1].Model.toStdString(), "SSD");
    EXPECT_EQ(nodes[1].Serial.toStdString(), "B2");
    // Two models against one serial give no pairs at all, since an index could then join a serial
    // to the wrong model.
    EXPECT_TRUE(StorageListings::PairSerials(models, {"A1"}).isEmpty());
    // A serial of 128 characters is dropped, yet its model keeps its node.
    EXPECT_TRUE(StorageListings::PairSerials({"M"}, {QString(128, 'x')})[0].Serial.isEmpty());
}

TEST(StorageListings, IntegrityProtection)
{
    const QStringList on = {"System Integrity Protection status: enabled."};
    EXPECT_TRUE(StorageListings::IsIntegrityProtectionOn("10.14.6", on));
    // The status line is the same as for 10.14.6, so here the version alone turns the answer to
    // no.
    EXPECT_FALSE(StorageListings::IsIntegrityProtectionOn("10.12.6", on));
    EXPECT_FALSE(StorageListings::IsIntegrityProtectionOn("10.15", on));
    EXPECT_FALSE(StorageListings::IsIntegrityProtectionOn("", on));
    // The first line still contains "enabled", so finding that word is not enough for a yes.
    EXPECT_FALSE(StorageListings::IsIntegrityProtectionOn(
        "10.13", {"System Integrity Protection status: enabled (Custom Configuration).",
                  "\tFilesystem Protections: disabled"}));
    EXPECT_FALSE(StorageListings::IsIntegrityProtectionOn("10.13", {"System Integrity Protection status: disabled."}));
}

TEST(StorageListings, ListingIdentifiersOnceInOrder)
{
    // disk1 stands mid-line and is left out; disk0s2 ends two lines but is listed once, at its
    // first place.
    EXPECT_EQ(StorageListings::ReadListingIdentifiers({"   1:  EFI EFI  209.7 MB   disk0s1",
                                                       "   2:  Apple_APFS Container disk1  500 GB   disk0s2", "",
                                                       "Physical Store disk0s2"}),
              QStringList({"disk0s1", "disk0s2"}));
}
