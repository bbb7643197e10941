/*
 * Checks how diskutil's printed answers are turned into volume and whole-medium facts. Some tests
 * read recorded answers through AnswerLines; others pass a few hand-written lines, so that an
 * expected fact can be traced to its line. The order of lines matters, because reading a volume
 * stops at the first size line that can be read, and the listing passed in changes the outcome for
 * some lines. File systems are compared by number: 2 for FAT, 3 for exFAT, 4 for NTFS, 5 for APFS.
 */
#include "device/DiskutilAnswer.h"

#include "AnswerFiles.h"

#include <gtest/gtest.h>

using Listing = DiskutilAnswer::Listing;

TEST(DiskutilAnswer, ReadsAVolumeAnswer)
{
    const VolumeFacts f = DiskutilAnswer::ReadVolumeFacts(AnswerLines("info_fat_volume.txt"), Listing::StartupDisk);
    // The name keeps only the text before a second ": ", without blank pairs.
    EXPECT_EQ(f.VolumeName.toStdString(), "CARDA");
    EXPECT_EQ(f.MountPoint.toStdString(), "/Volumes/CARD");
    EXPECT_EQ(f.ByteCount, 1073741824u);
    EXPECT_EQ(f.FsCode, 2);
    EXPECT_FALSE(f.Boot);
    EXPECT_FALSE(f.Hidden);
    EXPECT_TRUE(f.Mounted);
    // Protocol comes before the size line; the Ejectable line after it is
    // never read.
    EXPECT_TRUE(f.Removable);
}

TEST(DiskutilAnswer, ReadsTheVolumeTotalSpaceForm)
{
    const VolumeFacts f = DiskutilAnswer::ReadVolumeFacts(AnswerLines("info_apfs_volume.txt"), Listing::Apfs);
    EXPECT_EQ(f.VolumeName.toStdString(), "Macintosh HD");
    EXPECT_TRUE(f.Boot);
    EXPECT_EQ(f.FsCode, 5);
    EXPECT_EQ(f.ByteCount, 500068036608u);
}

TEST(DiskutilAnswer, LineRules)
{
    struct Case { const char *line; const char *name; bool noFs; bool hidden; bool boot; quint8 code; };
    // Blanks are cut in pairs: three between A and B lose one pair and keep one blank, two lose
    // all. The /private/var paths match whatever their case. EFI hides a volume, while Apple_Boot
    // marks it as having no file system, and a size of zero hides it. The FAT16 row expects code
    // 0, though ReadWholeMediumFacts gives 2 for the same text.
    const Case cases[] = {
        {"   Volume Name:  A  B", "AB", false, false, false, 0},
        {"   Volume Name:  A   B", "A B", false, false, false, 0},
        {"   Volume Name:", "", false, false, false, 0},
        {"   Volume Name:   Not applicable (no file system)", "Not applicable (no file system)", true, false, false, 0},
        {"   Mount Point:   /private/var/vm", "", false, true, false, 0},
        {"   Mount Point:   /PRIVATE/VAR/x", "", false, true, false, 0},
        {"   Mount Point:   /", "", false, false, true, 0},
        {"   Partition Type:   EFI", "", false, true, false, 0},
        {"   Partition Type:   Apple_Boot", "", true, false, false, 0},
        {"   File System Personality:   Case-sensitive Journaled HFS+", "", false, false, false, 0},
        {"   File System Personality:   MS-DOS FAT16", "", false, false, false, 0},
        {"   File System Personality:   ExFAT", "", false, false, false, 3},
        {"   File System Personality:   NTFS", "", false, false, false, 4},
        {"   Total Size:   0 B (0 Bytes) (exactly 0 512-Byte-Units)", "", false, true, false, 0},
    };
    for (const Case &c : cases) {
        const VolumeFacts f = DiskutilAnswer::ReadVolumeFacts({c.line}, Listing::StartupDisk);
        EXPECT_EQ(f.VolumeName.toStdString(), c.name) << c.line;
        EXPECT_EQ(f.NoFileSystem, c.noFs) << c.line;
        EXPECT_EQ(f.Hidden, c.hidden) << c.line;
        EXPECT_EQ(f.Boot, c.boot) << c.line;
        EXPECT_EQ(f.FsCode, c.code) << c.line;
    }
}

TEST(DiskutilAnswer, SizeLinesNeedTheirWordsAndUnit)
{
    // Starts at a value that no case produces, so the 0 checked below proves that the call wrote
    // it.
    quint64 bytes = 7;
    // An unclosed number and a unit other than Bytes are both refused, but a malformed number is
    // not: "12x" is accepted and gives 0.
    EXPECT_FALSE(DiskutilAnswer::ReadSizeLine("   Total Size: 1.0 GB (1073741824", &bytes));
    EXPECT_FALSE(DiskutilAnswer::ReadSizeLine("   Total Size: 1.0 GB (1073741824 Units)", &bytes));
    EXPECT_TRUE(DiskutilAnswer::ReadSizeLine("   Total Size: 1.0 GB (12x Bytes)", &bytes));
    EXPECT_EQ(bytes, 0u);
    // A skipped size line lets the reading go on to the next one.
    const VolumeFacts f = DiskutilAnswer::ReadVolumeFacts(
        {"   Total Size: 1.0 GB (1073741824", "   Protocol: USB", "   Total Size: 2.0 KB (2048 Bytes) (exactly 4)"},
        Listing::Apfs);
    EXPECT_EQ(f.ByteCount, 2048u);
    EXPECT_TRUE(f.Removable);
}

TEST(DiskutilAnswer, MountedAndCoreStorageOnlyInTheStartupListing)
{
    // The same two lines are read under both listings, so the listing alone makes the difference.
    const QStringList answer = {"   Mounted:  No", "   Partition Type: Apple_CoreStorage"};
    EXPECT_FALSE(DiskutilAnswer::ReadVolumeFacts(answer, Listing::StartupDisk).Mounted);
    EXPECT_TRUE(DiskutilAnswer::ReadVolumeFacts(answer, Listing::Apfs).Mounted);
}

TEST(DiskutilAnswer, WholeMediumRules)
{
    WholeMediumFacts f = DiskutilAnswer::ReadWholeMediumFacts({"   Volume Name:   Not applicable (no file system)"});
    EXPECT_TRUE(f.NoFileSystem);
    EXPECT_FALSE(f.KnownFileSystem);
    f = DiskutilAnswer::ReadWholeMediumFacts({"   Volume Name:  CAM", "   File System Personality:  APFS"});
    EXPECT_EQ(f.Name.toStdString(), "CAM");
    EXPECT_EQ(f.FsCode, 5);
    // A file system is known by its personality; one the program does not
    // read is no FAT volume (nor any other).
    // A FAT personality names its kind: FAT32 and FAT16 their codes, FAT12
    // or a bare "FAT" none.
    struct Case { const char *personality; bool known; quint8 code; quint8 fatKind; };
    // FsCode 0 can't tell an HFS medium from one with an unknown file system: HFS+ and ext4 both
    // give 0, and KnownFileSystem separates them. The kinds 4 and 11 are the numbers
    // FileSystemProbe::ProbeFatKindText returns for FAT16 and FAT32.
    const Case cases[] = {
        {"HFS", true, 0, 0},          {"HFS+", true, 0, 0},  {"Journaled HFS+", true, 0, 0},
        {"MS-DOS FAT16", true, 2, 4}, {"MS-DOS FAT32", true, 2, 11}, {"MS-DOS FAT12", true, 2, 0},
        {"MS-DOS FAT", true, 2, 0},   {"ExFAT", true, 3, 0}, {"NTFS", true, 4, 0},
        {"ext4", false, 0, 0},        {"", false, 0, 0},
    };
    for (const Case &c : cases) {
        f = DiskutilAnswer::ReadWholeMediumFacts({QStringLiteral("   File System Personality:  ") + c.personality});
        EXPECT_EQ(f.KnownFileSystem, c.known) << c.personality;
        EXPECT_EQ(f.FsCode, c.code) << c.personality;
        EXPECT_EQ(f.FatKindCode, c.fatKind) << c.personality;
    }
    EXPECT_TRUE(DiskutilAnswer::ReadWholeMediumFacts({"   Partition Type:  EFI"}).Skip);
    EXPECT_TRUE(DiskutilAnswer::ReadWholeMediumFacts({"   Mount Point:  /private/var/vm"}).Skip);
    EXPECT_TRUE(DiskutilAnswer::ReadWholeMediumFacts({"   Total Size: 0 B (0 Bytes) (exactly 0)"}).Skip);
    EXPECT_FALSE(DiskutilAnswer::ReadWholeMediumFacts({}).Skip);
}

TEST(DiskutilAnswer, RemovableImageAndFirstLineQuestions)
{
    // Ejectable with yes is enough by itself; with No the protocol decides, and usb counts in
    // lower case too.
    EXPECT_TRUE(DiskutilAnswer::IsRemovableAnswer({"   Ejectable:   yes"}));
    EXPECT_TRUE(DiskutilAnswer::IsRemovableAnswer({"   Ejectable:   No", "   Protocol:   usb"}));
    EXPECT_FALSE(DiskutilAnswer::IsRemovableAnswer({"   Ejectable:   No", "   Protocol:   SATA"}));

    EXPECT_TRUE(DiskutilAnswer::IsDiskImageAnswer({"   Protocol:  Disk Image"}));
    // The media name overrules the protocol here, so a sparse bundle is not taken for a disk
    // image. The protocol itself must match in case.
    EXPECT_FALSE(DiskutilAnswer::IsDiskImageAnswer(
        {"   Protocol:  Disk Image", "   Device / Media Name:  Apple sparse bundle disk image Media"}));
    EXPECT_FALSE(DiskutilAnswer::IsDiskImageAnswer({"   Protocol:  disk image"}));

    const QStringList answer = AnswerLines("info_fat_volume.txt");
    EXPECT_EQ(DiskutilAnswer::FirstMatchValue(answer, "Part of Whole:", "Part of Whole:").toStdString(), "disk2");
    // The text that finds the line may be shorter than the label before the value, which still
    // comes back without colon or blanks.
    EXPECT_EQ(DiskutilAnswer::FirstMatchValue(answer, "Mount Point", "Mount Point:").toStdString(), "/Volumes/CARD");
    EXPECT_EQ(DiskutilAnswer::FirstMatchValue(answer, "Booter Disk:", "Booter Disk:").toStdString(), "");
}
