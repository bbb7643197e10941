/*
 * Checks how a DeviceList numbers its records, finds them by number, path or parent, and removes
 * them. Numbers come from the global g_NextDeviceNumber, so the tests that build a list begin with
 * Clear(true), which sets it back to 1 whatever ran before. A volume refers to its disk by that
 * number, so the disk must be appended first.
 */
#include "device/DeviceList.h"

#include <gtest/gtest.h>

namespace {

VOLUMEINFO Disk(const char *path)
{
    VOLUMEINFO r;
    r.SetDevicePath(QString::fromLatin1(path));
    r.MediaKind = MediaKindCode::BlockStorage;
    r.SectorSize = 512;
    return r;
}

// A volume carries its disk's path, so the path alone does not tell them apart; the parent number
// links the two. The media kind set by Disk is taken back to None.
VOLUMEINFO Volume(const char *path, quint32 parent, quint64 start)
{
    VOLUMEINFO r = Disk(path);
    r.ParentNumber = parent;
    r.StartSector = start;
    r.MediaKind = MediaKindCode::None;
    return r;
}

} // namespace

TEST(DeviceList, NumbersRecordsInOrderAndRestartsOnRebuild)
{
    DeviceList list;
    list.Clear(true);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(g_NextDeviceNumber.load(), 1u);

    const VolumeRef a = list.Append(Disk("/dev/sda"));
    const VolumeRef b = list.Append(Disk("/dev/sdb"));
    const VolumeRef v = list.Append(Volume("/dev/sdb", b->DeviceNumber, 2048));
    EXPECT_EQ(a->DeviceNumber, 1u);
    EXPECT_EQ(b->DeviceNumber, 2u);
    EXPECT_EQ(v->DeviceNumber, 3u);
    EXPECT_EQ(g_NextDeviceNumber.load(), 4u);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Records().at(2), v);
    EXPECT_EQ(list.FindParent(*v), b);
    EXPECT_EQ(list.FindParent(*a), nullptr);

    // A rebuild in another order: the volume finds its disk again by number.
    list.Clear(true);
    EXPECT_EQ(v->DevicePath, QStringLiteral("/dev/sdb")) << "a held record outlives the rebuild";
    // This disk now gets number 1, which belonged to /dev/sda before the rebuild, so the volume
    // must be given the new number and not the old 2.
    const VolumeRef b2 = list.Append(Disk("/dev/sdb"));
    list.Append(Disk("/dev/sda"));
    const VolumeRef v2 = list.Append(Volume("/dev/sdb", b2->DeviceNumber, 2048));
    EXPECT_EQ(b2->DeviceNumber, 1u);
    EXPECT_EQ(list.FindParent(*v2)->DevicePath, QStringLiteral("/dev/sdb"));
    EXPECT_EQ(list.FindByDeviceNumber(v2->DeviceNumber), v2);
    EXPECT_EQ(list.FindByDevicePath(QStringLiteral("/dev/sda"))->DeviceNumber, 2u);
    EXPECT_EQ(list.FindByDeviceNumber(99), nullptr);
}

// The image type codes, each of them, and no disk kind; a volume found in an
// image is no image record itself.
TEST(DeviceList, ImageKindsAreTheSixImageTypeCodes)
{
    for (quint32 code = 0; code <= 32; ++code) {
        const bool image = code == 5 || code == 6 || code == 7 || code == 8 || code == 9 || code == 16;
        EXPECT_EQ(IsImageKind(MediaKindCode(code)), image) << code;
        VOLUMEINFO r;
        r.MediaKind = MediaKindCode(code);
        EXPECT_EQ(r.IsImage(), image) << code;
        r.ParentNumber = 1;
        EXPECT_FALSE(r.IsImage()) << code;
    }
}

TEST(DeviceList, ImagesAreAppendedAndRemovedByNumber)
{
    DeviceList list;
    list.Clear(true);
    list.Append(Disk("/dev/sda"));
    VOLUMEINFO image;
    image.SetDevicePath(QStringLiteral("/home/u/card.dmg"));
    image.MediaKind = MediaKindCode::ImageRemovableDisk;
    const VolumeRef img = list.Append(image);
    EXPECT_TRUE(img->IsImage());
    EXPECT_FALSE(list.Records().first()->IsImage());
    EXPECT_TRUE(list.Remove(img->DeviceNumber));
    EXPECT_FALSE(list.Remove(img->DeviceNumber));
    EXPECT_EQ(list.Count(), 1);

    // The disk and the image took 1 and 2; removing the image does not free its number, so the
    // next record gets 3.
    list.Clear(false);
    EXPECT_EQ(list.Append(Disk("/dev/sdc"))->DeviceNumber, 3u) << "numbers go on without a reset";
    // Leaves the shared counter at 1 for whatever runs next in the same process.
    list.Clear(true);
}
