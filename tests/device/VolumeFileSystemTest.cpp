/*
 * Checks in one table how SetVolumeFileSystem turns a code into a tag and a class, with the
 * partition type code choosing the FAT name and being cleared for the HFS and APFS results.
 */
#include "device/VolumeFileSystem.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    quint8 Code;
    quint8 TypeCode;
    bool ApfsListed;
    const char *Tag;
    FsClassCode Class;
    quint8 TypeCodeAfter;
};

TEST(VolumeFileSystemTest, TagsAndClassesByCode)
{
    // Code 5 gives APFS only with the listed flag set. Code 9 falls back to HFS+ even with it, so
    // the flag alone decides nothing.
    const Case cases[] = {
        {0, 7, false, "HFS+", FsClassCode::HfsPlusOrNone, 0},
        {1, 7, false, "HFSX", FsClassCode::HfsPlusOrNone, 0},
        {2, 11, false, "FAT32", FsClassCode::Fat, 11},
        {2, 4, false, "FAT16", FsClassCode::Fat, 4},
        {2, 12, false, "FAT", FsClassCode::Fat, 12},
        {3, 3, false, "ExFAT", FsClassCode::ExFat, 3},
        {4, 7, false, "NTFS", FsClassCode::Ntfs, 7},
        {5, 0, true, "APFS", FsClassCode::Apfs, 0},
        {5, 9, false, "HFS+", FsClassCode::HfsPlusOrNone, 0},
        {9, 9, true, "HFS+", FsClassCode::HfsPlusOrNone, 0},
    };
    for (const Case &c : cases) {
        VOLUMEINFO r;
        r.PartitionTypeCode = c.TypeCode;
        SetVolumeFileSystem(r, c.Code, c.ApfsListed);
        SCOPED_TRACE(int(c.Code));
        EXPECT_EQ(r.FsTag.toStdString(), c.Tag);
        EXPECT_EQ(r.FsClass, c.Class);
        EXPECT_EQ(r.PartitionTypeCode, c.TypeCodeAfter);
    }
}

} // namespace
