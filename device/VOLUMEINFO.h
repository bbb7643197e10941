#pragma once

#include "device/MediumIdentity.h"

#include <QString>
#include <QtGlobal>

// File-system class of a record: picks the scanner. Stored as one byte.
enum class FsClassCode : quint8 {
    HfsPlusOrNone = 0, // HFS+/HFSX, or no known file system
    Hfs = 1,
    Fat = 2,
    ExFat = 3,
    Ntfs = 4,
    Apfs = 5,
};

// MediaKind: the kind of a disk, or the image type code of an image file
// (from the image trailer). Stored as a 32-bit number.
enum class MediaKindCode : quint32 {
    None = 0,
    BlockStorage = 1,
    Optical = 2,
    ImageFixedDisk = 5,
    ImageOpticalDisc = 6,
    ImageVolume = 7,
    ImageRemovableDisk = 8,
    ImageIpodDisk = 9,
    ImageIpodVolume = 16,
};

// Whether `kind` is an image type code: an image file of a disk, a volume or
// an optical disc, whichever its trailer names. Records of volumes found in
// an image carry no image kind; VOLUMEINFO::IsImage asks about a record.
constexpr bool IsImageKind(MediaKindCode kind)
{
    switch (kind) {
    case MediaKindCode::ImageFixedDisk:
    case MediaKindCode::ImageOpticalDisc:
    case MediaKindCode::ImageVolume:
    case MediaKindCode::ImageRemovableDisk:
    case MediaKindCode::ImageIpodDisk:
    case MediaKindCode::ImageIpodVolume:
        return true;
    default:
        return false;
    }
}

// Partition map that listed a volume. Stored as one byte.
enum class PartitionSchemeCode : quint8 {
    None = 0,
    AppleMap = 1,
    Gpt = 2,
    MbrChain = 3,
};

// One disk, volume (partition) or disk-image file. In memory an ordinary
// value; VolumeInfoCodec reads and writes the 2678-byte stored form.
// The byte lengths NameLength, DevicePathLength and MountPointLength are kept
// in step by the Set* helpers; the codec checks them against their fields.
struct VOLUMEINFO
{
    // Widths of the text fields of the stored form, in bytes.
    static constexpr int VolumeNameBytes = 256;
    static constexpr int DisplayNameBytes = 256;
    static constexpr int MountPointBytes = 1024;
    static constexpr int ImageTimeBytes = 64;
    static constexpr int DevicePathBytes = 256;
    static constexpr int DevicePathMaxUnits = 128; // a device path holds at most 128 UTF-16 units
    static constexpr int CoreStorageDiskPathBytes = 128;
    static constexpr int SerialTextBytes = 128;
    static constexpr int MediaNameBytes = 64;
    static constexpr int SizeTextBytes = 32;
    static constexpr int BsdNameBytes = 24;
    static constexpr int FsTagBytes = 16;
    static constexpr int CoreStorageUuidBytes = 64;
    static constexpr int ApfsStoreDiskBytes = 24;

    QString VolumeName;
    QString DisplayName;
    QString MountPoint;
    QString ImageTime;
    QString DevicePath;           // also the UTF-16 path that ReadDeviceSectorsUtf16 takes
    QString CoreStorageDiskPath;  // also: PhysicalDevicePath
    QString SerialText;           // 8-bit texts (UTF-8 in the stored form)
    QString MediaName;
    QString SizeText;
    QString BsdName;
    QString FsTag;
    quint64 SizeBytes = 0;
    quint64 StartSector = 0;
    quint64 SectorCount = 0;
    quint32 MapEntryCount = 0;
    quint32 HfsStartSector = 0;
    MediaKindCode MediaKind = MediaKindCode::None;
    quint32 VolumeIndex = 0;
    quint32 DeviceNumber = 0;
    quint32 ParentNumber = 0;
    quint32 VolumeSubKind = 0;    // 2 for a volume found in an image's partition map
    quint32 SectorSize = 0;
    quint32 NameLength = 0;       // bytes of DisplayName
    quint32 DevicePathLength = 0; // bytes of DevicePath
    quint32 MountPointLength = 0; // bytes of MountPoint
    bool Removable = false;
    FsClassCode FsClass = FsClassCode::HfsPlusOrNone;
    bool NoFileSystem = false;
    bool IpodMedia = false;
    bool IsBootVolume = false;
    quint8 PartitionTypeCode = 0;
    bool Hidden = false;
    bool Mounted = false;
    PartitionSchemeCode PartitionScheme = PartitionSchemeCode::None;
    bool CoreStorage = false;
    bool DiskutilVolume = false;
    quint16 NtfsSectorsPerCluster = 0;
    quint64 NtfsMftSector = 0;    // also: NtfsMftCluster
    QString CoreStorageUuid;
    QString ApfsStoreDisk;        // also: ApfsStoreName
    bool CoreStorageUnlocked = false;
    bool ApfsVolume = false;
    // What tells the medium from another of its size and format. A device
    // list does not read it; a scan takes it when it begins, and a saved scan
    // keeps it (in bytes the record's older form left zero: a record saved
    // before reads as not known).
    MediumIdentity Identity;
    // A disk or image whose partition map could not be read whole: volumes
    // may be missing from its list. Kept in memory only (not stored).
    bool MapNotReadWhole = false;
    // A disk that could not be opened at all (no access to it): nothing of
    // it could be listed. Kept in memory only (not stored).
    bool NotOpened = false;
    // A disk that opens but no longer answers (its reads fail, as judged
    // for a scan): nothing more of it is read for the list. In memory only.
    bool NotAnswering = false;
    // A disk whose listing was not in when the list was made (its reads are
    // slow): its volumes are those of its last listing, if any, and a fresh
    // list follows once it is in. In memory only.
    bool ListingPending = false;

    // Set a text and its byte length together; texts longer than the field
    // are cut to fit (whole UTF-16 units).
    void SetDisplayName(const QString &name);
    void SetDevicePath(const QString &path);
    void SetMountPoint(const QString &path);

    bool IsVolume() const { return ParentNumber != 0; }
    bool IsImage() const;  // no parent and an image type code as MediaKind
};
