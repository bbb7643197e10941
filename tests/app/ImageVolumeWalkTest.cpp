/*
 * Builds small image files with the system's partitioning and formatting tools, opens each one
 * through DiskImageOpener and checks the volume records that ImageVolumeWalk finds in it. The
 * records are checked straight from the walk, before a device list has numbered them. Where the
 * tools are missing, a test is skipped rather than failed.
 */
#include "app/ImageVolumeWalk.h"
#include "TestDiskImages.h"

#include "app/DiskImageOpener.h"
#include "device/FormatSizeText.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

VOLUMEINFO OpenImage(const QString &path)
{
    VOLUMEINFO image;
    // EXPECT rather than ASSERT, since ASSERT macros need a function returning void.
    EXPECT_EQ(DiskImageOpener::ReadImageRecord(path, &image), DiskImageOpener::Outcome::Accepted);
    // A nonzero number stands out from the default 0, so the ParentNumber check proves that the
    // walk copied it from the image.
    image.DeviceNumber = 7;
    return image;
}

} // namespace

TEST(ImageVolumeWalkTest, GuidTableVolumesOfAnImage)
{
    if (!TestDiskImages::HaveTools({"sgdisk", "mkfs.vfat", "mkfs.exfat"}))
        GTEST_SKIP() << "sgdisk, mkfs.vfat or mkfs.exfat missing";
    QTemporaryDir dir;
    const QString path = dir.path() + "/card.dmg";
    ASSERT_TRUE(TestDiskImages::MakeGptCardImage(path, dir.path()));
    const QList<VOLUMEINFO> volumes = ImageVolumeWalk::Walk(OpenImage(path));
    // ASSERT, because the loop below indexes three records.
    ASSERT_EQ(volumes.size(), 3);

    // The volumes adjoin: 2048 + 16384 = 18432, and 18432 + 16384 = 34816.
    struct Want {
        QString name, fsTag;
        FsClassCode fsClass;
        quint64 start, count;
    } want[] = {
        {"PHOTOS", "FAT16", FsClassCode::Fat, 2048, 16384},
        {"VIDEOS", "ExFAT", FsClassCode::ExFat, 18432, 16384},
        {"Container", "APFS", FsClassCode::Apfs, 34816, 2048}, // listed on an image, unlike on a disk
    };
    for (int i = 0; i < 3; ++i) {
        const VOLUMEINFO &v = volumes[i];
        EXPECT_EQ(v.DisplayName, want[i].name);
        EXPECT_EQ(v.FsTag, want[i].fsTag);
        EXPECT_EQ(v.FsClass, want[i].fsClass);
        EXPECT_EQ(v.StartSector, want[i].start);
        EXPECT_EQ(v.SectorCount, want[i].count);
        EXPECT_EQ(v.ParentNumber, 7u);
        EXPECT_EQ(v.VolumeSubKind, 2u);
        // VolumeIndex counts from 1, in the order of the records.
        EXPECT_EQ(v.VolumeIndex, quint32(i + 1));
        EXPECT_EQ(v.DeviceNumber, 0u); // the device list numbers it
        EXPECT_EQ(v.DevicePath, path);
        EXPECT_EQ(v.SectorSize, 512u);
        EXPECT_EQ(v.PartitionScheme, PartitionSchemeCode::Gpt);
        EXPECT_EQ(v.SizeText, FormatSizeText(want[i].count, 512));
    }
}

TEST(ImageVolumeWalkTest, CardWithoutPartitionTableAndForeignData)
{
    if (!TestDiskImages::HaveTools({"mkfs.vfat"}))
        GTEST_SKIP() << "mkfs.vfat missing";
    QTemporaryDir dir;
    const QString bare = dir.path() + "/bare.dmg";
    ASSERT_TRUE(TestDiskImages::MakeBareCardImage(bare));
    const QList<VOLUMEINFO> volumes = ImageVolumeWalk::Walk(OpenImage(bare));
    ASSERT_EQ(volumes.size(), 1);
    EXPECT_EQ(volumes[0].DisplayName, "BARECARD");
    EXPECT_EQ(volumes[0].StartSector, 0u);
    EXPECT_EQ(volumes[0].FsClass, FsClassCode::Fat);
    EXPECT_EQ(volumes[0].PartitionScheme, PartitionSchemeCode::None);

    // An image of zeros has no boot signature and so no volumes.
    const QString blank = dir.path() + "/blank.dmg";
    ASSERT_TRUE(TestDiskImages::MakeSparse(blank, 1 << 20));
    // The trailer lets OpenImage accept the file, so the empty list comes from the walk itself.
    ASSERT_TRUE(TestDiskImages::AppendTrailer(blank, MediaKindCode::ImageFixedDisk));
    EXPECT_TRUE(ImageVolumeWalk::Walk(OpenImage(blank)).isEmpty());
}
