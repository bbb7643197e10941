/*
 * Makes disk images, scan files and a settings file in a temporary folder and checks the rows that
 * the resume lists build from them. Volume rows are compared with a separate ImageVolumeWalk over
 * the same image, and for the MBR disk also with the fixture's own partition list. The lists are
 * checked for what they drop, the order they keep, and which paths reach the scan check. Tests
 * that need the fixture disks skip themselves when the images can't be made.
 */
#include "app/ResumeListRows.h"
#include "ResumeTestImages.h"

#include "app/DiskImageOpener.h"
#include "app/ImageVolumeWalk.h"
#include "app/ResumeDetailsText.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(ResumeListRowsTest, VolumeRowsAreTheRecordsOfTheOneWalk)
{
    QTemporaryDir dir;
    const QString mbr = dir.path() + "/mbr_disk.dmg";
    const QString gpt = dir.path() + "/gpt_disk.dmg";
    if (!ResumeTestImages::FixtureAsImage("mbr_disk.img", mbr, MediaKindCode::ImageFixedDisk)
        || !ResumeTestImages::FixtureAsImage("gpt_disk.img", gpt, MediaKindCode::ImageRemovableDisk, 0))
        GTEST_SKIP() << "no fixture disks here";

    for (const QString &path : {mbr, gpt}) {
        SCOPED_TRACE(path.toStdString());
        const QList<ResumeListRow> rows = ResumeListRows::VolumeRows(path);
        VOLUMEINFO image;
        ASSERT_EQ(DiskImageOpener::ReadImageRecord(path, &image), DiskImageOpener::Outcome::Accepted);
        const QList<VOLUMEINFO> records = ImageVolumeWalk::Walk(image, "ResumeRecoveryWindow");
        // This has to stop the test on a mismatch, since the loop reads both lists with one index.
        ASSERT_EQ(rows.size(), records.size());
        for (int i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].Name, records[i].DisplayName);
            // The row keeps its start sector as text, so it is turned back into a number to
            // compare.
            EXPECT_EQ(rows[i].StartSector.toULongLong(), records[i].StartSector);
            EXPECT_EQ(rows[i].SizeText, records[i].SizeText); // as the volume's details say it
            EXPECT_EQ(rows[i].FsTag, records[i].FsTag);
            EXPECT_EQ(rows[i].Kind, ImageFileCheck::ImageVolumeRow);
            EXPECT_EQ(rows[i].Path, path);
        }
    }

    // The MBR disk: two primaries and the two logical drives of its chain,
    // at the sectors sfdisk wrote, with their file systems.
    const QList<ResumeListRow> rows = ResumeListRows::VolumeRows(mbr);
    QStringList starts, tags;
    for (const ResumeListRow &r : rows) {
        starts << r.StartSector;
        tags << r.FsTag;
    }
    QStringList want;
    // The extended partition only holds the logical drives and has no row of its own, so it is
    // left out here. Comparing whole lists also ties the order of the rows to that of the
    // partition list.
    for (const FixturePartition &p : fixturePartitions("mbr_disk.tsv"))
        if (p.fs != QLatin1String("extended"))
            want << QString::number(p.start);
    EXPECT_EQ(starts, want);
    ASSERT_EQ(tags.size(), 4);
    EXPECT_EQ(tags[0], "FAT32");
    EXPECT_EQ(tags[1], "NTFS");
    EXPECT_EQ(tags[3], "ExFAT");
    EXPECT_EQ(ResumeListRows::VolumeRows(gpt).size(), 2);
}

TEST(ResumeListRowsTest, ImagesWithoutVolumeRows)
{
    QTemporaryDir dir;
    const QString ipod = dir.path() + "/ipod.dmg";
    const QString capitals = dir.path() + "/capitals.DMG";
    if (!ResumeTestImages::FixtureAsImage("gpt_disk.img", ipod, MediaKindCode::ImageIpodDisk)
        || !ResumeTestImages::FixtureAsImage("gpt_disk.img", capitals, MediaKindCode::ImageFixedDisk))
        GTEST_SKIP() << "no fixture disks here";
    // The same fixture gives two rows as a removable disk in the test above. Marked as an iPod
    // disk it gives none, and neither does a fixed disk image whose name ends in .DMG: the ending
    // counts in small letters only.
    EXPECT_TRUE(ResumeListRows::VolumeRows(ipod).isEmpty());
    EXPECT_TRUE(ResumeListRows::VolumeRows(capitals).isEmpty());
    const QString volume = ResumeTestImages::SmallImage(dir.path() + "/volume.dmg", MediaKindCode::ImageVolume);
    const ResumeListRow row = ResumeListRows::ImageRow(volume, ImageFileCheck::VolumeImageRow);
    EXPECT_TRUE(row.Children.isEmpty());
    // The name takes two lines, the file name and then the full path in brackets.
    EXPECT_EQ(row.Name, "volume.dmg\n(" + volume + ")");
    EXPECT_EQ(row.SizeText, "4 KB"); // the 4096 bytes it holds, not its trailer
}

TEST(ResumeListRowsTest, ListsFromTheSettingsArrays)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    using ResumeTestImages::SmallImage;
    const QString fixed = SmallImage(d + "fixed.dmg", MediaKindCode::ImageFixedDisk);
    const QString volume = SmallImage(d + "volume.dmg", MediaKindCode::ImageVolume);
    const QString optical = SmallImage(d + "optical.dmg", MediaKindCode::ImageOpticalDisc);
    // Opening a FIFO for reading normally blocks until a writer comes, so a loader that opened
    // this one or pipe.info below would hang. Both must be turned away by their file type first.
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + "pipe.dmg").constData(), 0600), 0);
    // One byte is enough content, as the check passed to Load below judges by path alone.
    for (const char *name : {"good.info", "bad.info"}) {
        QFile f(d + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + "pipe.info").constData(), 0600), 0);

    QSettings settings(d + "settings.ini", QSettings::IniFormat);
    // Two of the seven entries stay: gone.dmg does not exist, the optical image is of a kind not
    // listed, the pipe and /dev/null are no regular files, and the second fixed.dmg is a repeat.
    ResumeTestImages::WriteSettingsArray(settings, "Imaging",
               {fixed, d + "gone.dmg", optical, d + "pipe.dmg", volume, fixed, "/dev/null"});
    // The volume image is in both arrays on purpose: a set of seen paths shared by the two passes
    // would drop it here.
    ResumeTestImages::WriteSettingsArray(settings, "SaveScanInformation",
               {d + "bad.info", d + "good.info", d + "pipe.info", d + "good.info", volume});

    QStringList checked;
    // Notes each path it is asked about, which tells a file refused by the check from one dropped
    // before it.
    const auto check = [&](const QString &path) {
        checked << path;
        return path.endsWith("good.info") || path == volume;
    };
    const ResumeListRows::Lists lists = ResumeListRows::Load(settings, check);
    ASSERT_EQ(lists.Images.size(), 2);
    EXPECT_EQ(lists.Images[0].Path, fixed);
    EXPECT_EQ(lists.Images[0].Kind, ImageFileCheck::DiskImageRow);
    EXPECT_EQ(lists.Images[1].Path, volume);
    EXPECT_EQ(lists.Images[1].Kind, ImageFileCheck::VolumeImageRow);
    // The saved-scan pass has its own "already listed" set.
    ASSERT_EQ(lists.SavedScans.size(), 2);
    EXPECT_EQ(lists.SavedScans[0].Path, d + "good.info");
    EXPECT_EQ(lists.SavedScans[0].Kind, ImageFileCheck::SavedScanRow);
    EXPECT_EQ(lists.SavedScans[1].Path, volume);
    // Neither FIFO reached the scan-file check.
    EXPECT_FALSE(checked.contains(d + "pipe.info"));
    EXPECT_EQ(ResumeListRows::SettingsPaths(settings, "Missing").size(), 0);
}
