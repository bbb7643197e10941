/*
 * Checks how partition names and numbers are recovered from partition tool listings, using a
 * partition's start as the key. The tests feed lines loaded by AnswerLines to
 * PartitionToolListings, which is called without an instance. The lookups return one result, with
 * an empty name or 0 for a miss, while the MBR reader writes names into the caller's node list.
 */
#include "device/PartitionToolListings.h"

#include "AnswerFiles.h"

#include <gtest/gtest.h>

TEST(PartitionToolListings, ApplePartitionNameByStart)
{
    const QStringList dump = AnswerLines("pdisk_dump.txt");
    EXPECT_EQ(PartitionToolListings::FindApplePartitionName(dump, "disk3", 64).toStdString(), "disk3s2");
    // A map of two sectors per block: the record's start is twice the listed one.
    EXPECT_EQ(PartitionToolListings::FindApplePartitionName(dump, "disk3", 128).toStdString(), "disk3s2");
    EXPECT_EQ(PartitionToolListings::FindApplePartitionName(dump, "disk3", 409664).toStdString(), "disk3s3");
    // 77 is neither a listed start nor twice one, so the doubling rule must not turn it into a
    // near match.
    EXPECT_TRUE(PartitionToolListings::FindApplePartitionName(dump, "disk3", 77).isEmpty());
    EXPECT_TRUE(PartitionToolListings::FindApplePartitionName({}, "disk3", 64).isEmpty());
}

TEST(PartitionToolListings, GptPartitionNumbers)
{
    const QStringList table = AnswerLines("gpt_show.txt");
    EXPECT_EQ(PartitionToolListings::FindGptPartitionNumber(table, 40), 1);
    // The hybrid MBR row at the same start is passed over.
    EXPECT_EQ(PartitionToolListings::FindGptPartitionNumber(table, 409640), 2);
    // The partition at 819240 has index 5 but is the third one counted, so numbers may have gaps
    // and the two modes differ.
    EXPECT_EQ(PartitionToolListings::FindGptPartitionNumber(table, 819240), 5);
    // Counting rows instead of reading the index column.
    EXPECT_EQ(PartitionToolListings::FindGptPartitionNumber(table, 819240, true), 3);
    // A start that matches a gap row: the partition row right behind it.
    EXPECT_EQ(PartitionToolListings::FindGptPartitionNumber(table, 1843240), 4);
    EXPECT_EQ(PartitionToolListings::FindGptPartitionNumber(table, 12345), 0);

    const QStringList list = AnswerLines("diskutil_list.txt");
    EXPECT_EQ(PartitionToolListings::FindListingIdentifier(list, "disk2", 5).toStdString(), "disk2s5");
    EXPECT_TRUE(PartitionToolListings::FindListingIdentifier(list, "disk2", 3).isEmpty());
    // 0 is what FindGptPartitionNumber returns for a miss, so passing it on must give an empty
    // name.
    EXPECT_TRUE(PartitionToolListings::FindListingIdentifier(list, "disk2", 0).isEmpty());
}

TEST(PartitionToolListings, MbrRowsNameTheirVolumes)
{
    const QString path = QStringLiteral("/dev/rdisk2");
    // Two nodes share start 63 but differ in path, so a match needs both.
    QList<FDISKNODE> nodes = {{63, {}, path}, {1000126, {}, path}, {1500126, {}, path}, {63, {}, "/dev/rdisk9"},
                              {777, {}, path}};
    PartitionToolListings::ReadMbrListingNames(AnswerLines("fdisk_dos.txt"), path, "disk2", &nodes);
    EXPECT_EQ(nodes[0].BsdName.toStdString(), "disk2s1");
    // The second node becomes s3, so the number cannot come from the node's position in the list.
    EXPECT_EQ(nodes[1].BsdName.toStdString(), "disk2s3");
    EXPECT_EQ(nodes[2].BsdName.toStdString(), "disk2s4");
    EXPECT_TRUE(nodes[3].BsdName.isEmpty()); // another disk
    EXPECT_TRUE(nodes[4].BsdName.isEmpty()); // no row at its start
}

TEST(PartitionToolListings, MbrRowsInLbaExtendedMode)
{
    const QString path = QStringLiteral("/dev/rdisk4");
    QList<FDISKNODE> nodes = {{2048, {}, path}, {1004096, {}, path}, {1506144, {}, path}};
    PartitionToolListings::ReadMbrListingNames(AnswerLines("fdisk_lba.txt"), path, "disk4", &nodes);
    EXPECT_EQ(nodes[0].BsdName.toStdString(), "disk4s1");
    EXPECT_EQ(nodes[1].BsdName.toStdString(), "disk4s3");
    EXPECT_EQ(nodes[2].BsdName.toStdString(), "disk4s4");
}
