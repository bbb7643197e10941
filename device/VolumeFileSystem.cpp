/*
 * Translates a file-system code into a record's tag and class, and tells the records that name
 * none.
 */
#include "device/VolumeFileSystem.h"

void SetVolumeFileSystem(VOLUMEINFO &record, quint8 code, bool apfsListed)
{
    switch (code) {
    case 1:
        record.FsTag = QStringLiteral("HFSX");
        record.FsClass = FsClassCode::HfsPlusOrNone;
        record.PartitionTypeCode = 0;
        return;
    case 2:
        // The type code must be in the record before this call: with 0 there, a FAT32 volume is
        // tagged plain "FAT".
        record.FsTag = record.PartitionTypeCode == 11  ? QStringLiteral("FAT32")
                       : record.PartitionTypeCode == 4 ? QStringLiteral("FAT16")
                                                       : QStringLiteral("FAT");
        record.FsClass = FsClassCode::Fat;
        return;
    case 3:
        record.FsTag = QStringLiteral("ExFAT");
        record.FsClass = FsClassCode::ExFat;
        return;
    case 4:
        record.FsTag = QStringLiteral("NTFS");
        record.FsClass = FsClassCode::Ntfs;
        return;
    case 5:
        if (apfsListed) {
            record.FsTag = QStringLiteral("APFS");
            record.FsClass = FsClassCode::Apfs;
            return;
        }
        // Joins the unknown codes, so an unlisted APFS volume also loses its PartitionTypeCode.
        break;
    default:
        break;
    }
    record.FsTag = QStringLiteral("HFS+");
    record.FsClass = FsClassCode::HfsPlusOrNone;
    record.PartitionTypeCode = 0;
}

bool NamesNoFileSystem(const VOLUMEINFO &record)
{
    // The class alone can't decide, as HFS+ volumes share it; the empty tag tells them apart,
    // since SetVolumeFileSystem leaves none empty.
    return record.IsVolume() && record.FsClass == FsClassCode::HfsPlusOrNone && record.FsTag.isEmpty()
           && record.PartitionScheme != PartitionSchemeCode::AppleMap;
}
