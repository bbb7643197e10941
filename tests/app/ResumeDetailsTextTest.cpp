/*
 * Checks the texts of the details pane as exact strings: sizes, file system names, the gap between
 * label and value, whole panes and dates. The functions are called directly on records and strings
 * filled in by hand, without a window. The gaps are blanks counted for a label and a language, so
 * a changed count fails here.
 */
#include "app/ResumeDetailsText.h"

#include <gtest/gtest.h>

using D = ResumeDetailsText;

// Sizes of listed files and images: the rule of every size of the program,
// eight significant digits, as disks and volumes are written.
TEST(ResumeDetailsTextTest, SizeTextsOfFilesAndImages)
{
    // At most two decimals, cut and not rounded: 500 / 1024 is 0.488 and reads 0.48, and one byte
    // under a megabyte reads 1023.99 KB, not 1024 KB. Closing zeros are dropped (1.5 KB, 32 MB),
    // and four million million bytes still read in GB.
    const struct {
        quint64 bytes;
        const char *text;
    } cases[] = {
        {0, "0 KB"},
        {500, "0.48 KB"},
        {1536, "1.5 KB"},
        {(1u << 20) - 1, "1023.99 KB"},
        {100000000, "95.36 MB"},
        {32u << 20, "32 MB"},
        {1u << 30, "1 GB"},
        {(3ull << 30) / 2, "1.5 GB"},
        {500000000000ull, "465.66 GB"},
        {4000000000000ull, "3725.29 GB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(D::SizeOfDrive(c.bytes), QLatin1String(c.text)) << c.bytes;
}

TEST(ResumeDetailsTextTest, FileSystemNamesAndLabelSpacing)
{
    EXPECT_EQ(D::FileSystemDisplayName("HFSX"), "HFSX (Mac OS Extended, Case-sensitive)");
    EXPECT_EQ(D::FileSystemDisplayName("FAT32"), "MS-DOS (FAT32)");
    EXPECT_EQ(D::FileSystemDisplayName("NTFS"), "Windows NT Filesystem (NTFS)");
    // Names without a longer form come back unchanged, the empty one included.
    for (const char *same : {"FAT16", "FAT", "ExFAT", "APFS", ""})
        EXPECT_EQ(D::FileSystemDisplayName(same), QLatin1String(same));

    bool german[5] = {true, false, false, false, false};
    // With both flags set French wins, although German stands first in the array.
    bool frenchAndGerman[5] = {true, true, false, false, false};
    bool chinese[5] = {false, false, false, false, true};
    EXPECT_EQ(D::LanguageOf(german), D::Language::German);
    EXPECT_EQ(D::LanguageOf(frenchAndGerman), D::Language::French);
    EXPECT_EQ(D::LanguageOf(chinese), D::Language::Other);
    EXPECT_EQ(D::Spacing(D::Label::ImageType, D::Language::German), QString(31, ' '));
    EXPECT_EQ(D::Spacing(D::Label::ImageType, D::Language::Other), QString(15, ' '));
    EXPECT_EQ(D::Spacing(D::Label::FileSystem, D::Language::Italian), "\t" + QString(20, ' '));
}

TEST(ResumeDetailsTextTest, PanesOfAnImageAVolumeAndASavedScan)
{
    VOLUMEINFO image;
    image.SetDevicePath("/data/cards/card.dmg");
    image.MediaKind = MediaKindCode::ImageVolume;
    // A QString can hold a zero character in its middle, so the value must be cut there or the
    // junk would reach the pane.
    image.ImageTime = QStringLiteral("Sun Dec 13 2026") + QChar(0) + "junk";
    const D::Pane pane = D::ImageDetails(image, D::Language::Other);
    EXPECT_EQ(pane.Title, "Image Details:");
    ASSERT_EQ(pane.Lines.size(), 3);
    EXPECT_EQ(pane.Lines[0].Value, "/data/cards");
    EXPECT_EQ(pane.Lines[1].Value, "Sun Dec 13 2026"); // up to the first zero
    image.ImageTime = QStringLiteral("Fri Dec 18 2026 , 09:26:17");
    EXPECT_EQ(D::ImageDetails(image, D::Language::Other).Lines[1].Value, "Fri Dec 18 2026, 09:26:17");
    EXPECT_EQ(pane.Lines[2].Label, "Image Type:");
    EXPECT_EQ(pane.Lines[2].Value, "Local Disk Image ");
    // This kind has no type text, yet its line stays in the pane with an empty value.
    image.MediaKind = MediaKindCode::ImageIpodDisk;
    EXPECT_EQ(D::ImageDetails(image, D::Language::Other).Lines[2].Value, "");

    VOLUMEINFO volume;
    // The pane shows the record's text as it stands: the zeros of 33.00 MB stay, which SizeOfDrive
    // would drop.
    volume.SizeText = "33.00 MB";
    volume.FsTag = "FAT16";
    const D::Pane v = D::VolumeDetails(volume, D::Language::Other);
    EXPECT_EQ(v.Title, "Local Disk Details:");
    EXPECT_EQ(v.TitlePointSize, 12);
    EXPECT_EQ(v.Lines[0].Value, "33.00 MB");
    EXPECT_EQ(v.Lines[1].Value, "  FAT16");
    EXPECT_EQ(v.Lines[2].Value, "Local Disk in Disk Image");

    // Only the scan file's path is reduced to its folder; the source is shown whole.
    const D::Pane s = D::ScanFileDetails("/home/u/scans/a.info", "/dev/sdc", "13/12/2026 , 10:00", D::Language::Other);
    EXPECT_EQ(s.Title, "File Details:");
    EXPECT_EQ(s.Lines[0].Value, "/home/u/scans");
    EXPECT_EQ(s.Lines[1].Value, "/dev/sdc");
    EXPECT_EQ(s.Lines[2].Label + s.Lines[2].Spacing, "Scan Date:" + QString(21, ' '));
    EXPECT_EQ(s.Lines[2].Value, "13/12/2026, 10:00");
}

// A time as a saved scan or an image keeps it, and as the pane shows it.
TEST(ResumeDetailsTextTest, DatesReadAsASentenceWritesThem)
{
    // The blank before a comma goes, and so do outer blanks, which leaves a lone comma of " , ".
    // Text already in the shown form comes back unchanged.
    const struct
    {
        const char *stored;
        const char *shown;
    } cases[] = {
        {"Sun Dec 13 2026 , 04:15:50", "Sun Dec 13 2026, 04:15:50"},
        {"Sun Dec 13 2026, 04:15:50", "Sun Dec 13 2026, 04:15:50"},
        {"Sun Dec 13 2026 04:15:50", "Sun Dec 13 2026 04:15:50"},
        {" , ", ","},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(D::DateText(QString::fromLatin1(c.stored)), QLatin1String(c.shown)) << c.stored;
}
