/*
 * Checks what an image's trailer says about its source and what is read back from it. ImageTypeFor
 * picks the image kind from a source record, Build fills an IMAGETRAILER from the record, a sector
 * count and a time, and RecordFor turns a trailer and the image's path into a record again.
 */
#include "imaging/ImageTrailerBuilder.h"

#include <gtest/gtest.h>

TEST(ImageTrailerBuilderTest, ImageTypeFollowsTheKindOfSource)
{
    // A parent number other than 0 marks a volume, and 0 a whole disk. The iPod flag wins over the
    // removable one, as the rows with both set show.
    struct Case {
        quint32 parent;
        MediaKindCode kind;
        bool removable, ipod;
        MediaKindCode want;
    } cases[] = {
        {3, MediaKindCode::BlockStorage, false, false, MediaKindCode::ImageVolume},
        {3, MediaKindCode::BlockStorage, true, true, MediaKindCode::ImageIpodVolume},
        {0, MediaKindCode::BlockStorage, false, false, MediaKindCode::ImageFixedDisk},
        {0, MediaKindCode::BlockStorage, true, false, MediaKindCode::ImageRemovableDisk},
        {0, MediaKindCode::BlockStorage, true, true, MediaKindCode::ImageIpodDisk},
        {0, MediaKindCode::Optical, false, false, MediaKindCode::ImageOpticalDisc},
        {0, MediaKindCode::ImageFixedDisk, false, false, MediaKindCode::None}, // an image is no source
    };
    for (const Case &c : cases) {
        VOLUMEINFO v;
        v.ParentNumber = c.parent;
        v.MediaKind = c.kind;
        v.Removable = c.removable;
        v.IpodMedia = c.ipod;
        v.SectorSize = 512;
        EXPECT_EQ(ImageTrailerBuilder::ImageTypeFor(v), c.want) << int(c.want);
        const IMAGETRAILER t = ImageTrailerBuilder::Build(v, 1000, QDateTime());
        if (c.want == MediaKindCode::None) {
            // A refused source still gets a trailer back, with these fields zero.
            EXPECT_EQ(t.SourceSectorSize, 0u);
            EXPECT_EQ(t.FsClassCode, 0);
        }
        if (c.want == MediaKindCode::ImageOpticalDisc) {
            // The disc's 1000 sectors count as 2048 bytes each, whatever SectorSize says: 1000 x
            // 2048 / 512 = 4000 units. The record's own 512 is still stored as the source's sector
            // size.
            EXPECT_EQ(t.UnitCount, 4000u);
            EXPECT_EQ(t.SourceSectorSize, 512u);
        }
    }
}

TEST(ImageTrailerBuilderTest, CreatedTextAndTheRecordOfTheImage)
{
    const QDateTime when(QDate(2026, 12, 12), QTime(3, 9, 32));
    EXPECT_EQ(ImageTrailerBuilder::CreatedText(when), QStringLiteral("Sat Dec 12 2026 , 03:09:32"));
    VOLUMEINFO v;
    v.ParentNumber = 2;
    v.MediaKind = MediaKindCode::BlockStorage;
    v.SetDisplayName(QString(80, QLatin1Char('n')));
    v.SectorSize = 4096;
    v.FsClass = FsClassCode::ExFat;
    const IMAGETRAILER t = ImageTrailerBuilder::Build(v, 300, when);
    // Of the 80 letters set above, 64 are kept.
    EXPECT_EQ(t.DeviceName.size(), 64);
    const QByteArray bytes = t.Encode();
    // The text starts at byte 447 and takes two bytes a character, so 26 characters fill 52 bytes.
    EXPECT_EQ(bytes.mid(447 + 52, 12), QByteArray(12, '\0')); // 26 characters, the rest zero

    const VOLUMEINFO r = ImageTrailerBuilder::RecordFor(t, QStringLiteral("/tmp/x.dmg"));
    EXPECT_EQ(r.DevicePath, QStringLiteral("/tmp/x.dmg"));
    EXPECT_EQ(r.NameLength, r.DevicePathLength);
    EXPECT_EQ(r.MediaKind, MediaKindCode::ImageVolume);
    // The 300 passed to Build are 512-byte units, although the source's sectors have 4096 bytes,
    // so the size is 153600 bytes.
    EXPECT_EQ(r.SizeBytes, 300u * 512);
    EXPECT_EQ(r.SectorSize, 4096u);
    EXPECT_EQ(r.FsClass, FsClassCode::ExFat);
    // The source had parent 2, but its image stands on its own, so the parent is not carried over.
    EXPECT_EQ(r.ParentNumber, 0u);
}
