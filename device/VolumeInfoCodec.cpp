/*
 * Turns a VOLUMEINFO into its fixed-size stored record and back. Both directions use one table of
 * byte offsets and the field widths of VOLUMEINFO, so a field changed in Encode must change in
 * Decode as well. Numbers are little-endian, and the medium's identity sits in a marked block of
 * its own. Decode builds a separate record, and hands it over only once the reads and the three
 * byte lengths have passed their checks.
 */
#include "device/VolumeInfoCodec.h"

#include "device/ByteCursor.h"
#include "device/ByteWriter.h"

namespace {

// Offsets of the stored form.
enum Offset : size_t {
    // The offsets are the format itself: moving one makes records saved earlier read wrongly. Each
    // field must end at or before the next offset, as here 0 + 256 bytes reach DisplayName at 256.
    OffVolumeName = 0,
    OffDisplayName = 256,
    OffMountPoint = 512,
    OffImageTime = 1536,
    // ImageTime ends at 1536 + 64 = 1600, so the 64 bytes before this offset belong to no field
    // listed here.
    OffDevicePath = 1664,
    OffCoreStorageDiskPath = 1920,
    OffSerialText = 2176,
    OffMediaName = 2304,
    OffSizeText = 2368,
    OffBsdName = 2400,
    OffFsTag = 2424,
    OffSizeBytes = 2440,
    OffStartSector = 2448,
    OffSectorCount = 2464,
    OffMapEntryCount = 2480,
    OffHfsStartSector = 2484,
    OffMediaKind = 2488,
    OffVolumeIndex = 2492,
    OffDeviceNumber = 2496,
    OffParentNumber = 2500,
    OffVolumeSubKind = 2504,
    OffSectorSize = 2508,
    OffNameLength = 2512,
    OffDevicePathLength = 2516,
    OffMountPointLength = 2524,
    OffRemovable = 2528,
    OffFsClass = 2529,
    OffNoFileSystem = 2530,
    OffIpodMedia = 2531,
    OffIsBootVolume = 2532,
    OffPartitionTypeCode = 2534,
    OffHidden = 2535,
    OffMounted = 2536,
    OffPartitionScheme = 2537,
    OffCoreStorage = 2538,
    OffDiskutilVolume = 2539,
    OffNtfsSectorsPerCluster = 2542,
    OffNtfsMftSector = 2544,
    // The parts add up to 2 + 1 + 1 + 8 + 16 + 4 = 32 bytes, which ends the block at 2584, where
    // CoreStorageUuid begins.
    OffIdentity = 2552, // "ID", kind, 0, serial (8), digest (16), 4 zero bytes
    OffCoreStorageUuid = 2584,
    OffApfsStoreDisk = 2648,
    OffCoreStorageUnlocked = 2672,
    OffApfsVolume = 2673,
    // Four bytes from here end the record: 2674 + 4 = 2678.
    OffNext = 2674,
};

using V = VOLUMEINFO;

constexpr char IdentityMark[] = "ID";

// Writes nothing for an unknown identity, not even the mark; the missing mark is what makes
// DecodeIdentity report it as not known.
void EncodeIdentity(ByteWriter &w, const MediumIdentity &id)
{
    if (!id.IsKnown())
        return;
    w.Bytes(OffIdentity, QByteArray(IdentityMark, 2));
    w.U8(OffIdentity + 2, quint8(id.IdKind));
    // Written for a digest too, though DecodeIdentity then reads the digest alone.
    w.U64LE(OffIdentity + 4, id.Serial);
    // Cut to its width, so that a longer digest can't run into the bytes behind it.
    if (id.IdKind == MediumIdentity::Kind::Digest)
        w.Bytes(OffIdentity + 12, id.Digest.left(MediumIdentity::DigestBytes));
}

// Bytes that do not carry the mark, or a kind this program does not know,
// are a record of the older form (or of another writer): not known.
MediumIdentity DecodeIdentity(ByteCursor &c)
{
    if (c.Bytes(OffIdentity, 2) != QByteArray(IdentityMark, 2))
        return {};
    const quint8 kind = c.U8(OffIdentity + 2);
    // Digest is the highest kind accepted. A kind numbered above it would be stored but read back
    // as not known until this bound is raised.
    if (kind == 0 || kind > quint8(MediumIdentity::Kind::Digest))
        return {};
    if (MediumIdentity::Kind(kind) == MediumIdentity::Kind::Digest)
        return MediumIdentity::OfDigest(c.Bytes(OffIdentity + 12, MediumIdentity::DigestBytes));
    return MediumIdentity::OfSerial(MediumIdentity::Kind(kind), c.U64LE(OffIdentity + 4));
}

// Tests a stored byte length against its field and the text read from it. For a text of 5 units,
// 10 passes and so does 8, while 9 (odd) and 12 (6 units) are refused.
bool CheckLength(const char *field, quint32 length, int fieldBytes, const QString &text, QString *error)
{
    if (length > quint32(fieldBytes) || (length % 2) != 0 || length / 2 > quint32(text.size())) {
        if (error)
            *error = QStringLiteral("volume record: %1 %2 does not fit its text of %3 bytes")
                         .arg(QLatin1String(field))
                         .arg(length)
                         .arg(text.size() * 2);
        return false;
    }
    return true;
}

} // namespace

// Takes the three byte lengths from the record as they stand, not from the texts. They should come
// from the Set helpers, since Decode refuses a length greater than its text.
QByteArray VolumeInfoCodec::Encode(const VOLUMEINFO &r)
{
    ByteWriter w(RecordSize);
    w.Utf16LE(OffVolumeName, V::VolumeNameBytes, r.VolumeName);
    w.Utf16LE(OffDisplayName, V::DisplayNameBytes, r.DisplayName);
    w.Utf16LE(OffMountPoint, V::MountPointBytes, r.MountPoint);
    w.Utf16LE(OffImageTime, V::ImageTimeBytes, r.ImageTime);
    w.Utf16LE(OffDevicePath, V::DevicePathBytes, r.DevicePath);
    w.Utf16LE(OffCoreStorageDiskPath, V::CoreStorageDiskPathBytes, r.CoreStorageDiskPath);
    w.Text8(OffSerialText, V::SerialTextBytes, r.SerialText);
    w.Text8(OffMediaName, V::MediaNameBytes, r.MediaName);
    w.Text8(OffSizeText, V::SizeTextBytes, r.SizeText);
    w.Text8(OffBsdName, V::BsdNameBytes, r.BsdName);
    w.Text8(OffFsTag, V::FsTagBytes, r.FsTag);
    w.U64LE(OffSizeBytes, r.SizeBytes);
    w.U64LE(OffStartSector, r.StartSector);
    w.U64LE(OffSectorCount, r.SectorCount);
    w.U32LE(OffMapEntryCount, r.MapEntryCount);
    w.U32LE(OffHfsStartSector, r.HfsStartSector);
    w.U32LE(OffMediaKind, quint32(r.MediaKind));
    w.U32LE(OffVolumeIndex, r.VolumeIndex);
    w.U32LE(OffDeviceNumber, r.DeviceNumber);
    w.U32LE(OffParentNumber, r.ParentNumber);
    w.U32LE(OffVolumeSubKind, r.VolumeSubKind);
    w.U32LE(OffSectorSize, r.SectorSize);
    // Lengths never claim more than the field holds.
    w.U32LE(OffNameLength, qMin<quint32>(r.NameLength, V::DisplayNameBytes));
    // A length of 300, for example, is stored as 256.
    w.U32LE(OffDevicePathLength, qMin<quint32>(r.DevicePathLength, V::DevicePathBytes));
    w.U32LE(OffMountPointLength, qMin<quint32>(r.MountPointLength, V::MountPointBytes));
    w.U8(OffRemovable, r.Removable);
    w.U8(OffFsClass, quint8(r.FsClass));
    w.U8(OffNoFileSystem, r.NoFileSystem);
    w.U8(OffIpodMedia, r.IpodMedia);
    w.U8(OffIsBootVolume, r.IsBootVolume);
    w.U8(OffPartitionTypeCode, r.PartitionTypeCode);
    w.U8(OffHidden, r.Hidden);
    w.U8(OffMounted, r.Mounted);
    w.U8(OffPartitionScheme, quint8(r.PartitionScheme));
    w.U8(OffCoreStorage, r.CoreStorage);
    w.U8(OffDiskutilVolume, r.DiskutilVolume);
    w.U16LE(OffNtfsSectorsPerCluster, r.NtfsSectorsPerCluster);
    w.U64LE(OffNtfsMftSector, r.NtfsMftSector);
    EncodeIdentity(w, r.Identity);
    w.Text8(OffCoreStorageUuid, V::CoreStorageUuidBytes, r.CoreStorageUuid);
    w.Text8(OffApfsStoreDisk, V::ApfsStoreDiskBytes, r.ApfsStoreDisk);
    w.U8(OffCoreStorageUnlocked, r.CoreStorageUnlocked);
    w.U8(OffApfsVolume, r.ApfsVolume);
    // Fills the last four bytes with zero; Decode doesn't read them back.
    w.U32LE(OffNext, 0);
    Q_ASSERT(w.Ok());
    return w.Data();
}

// Leaves `out` untouched on failure; `error` may be null.
bool VolumeInfoCodec::Decode(QByteArrayView data, VOLUMEINFO &out, QString *error)
{
    // Longer data is accepted, and only its first RecordSize bytes are read.
    if (data.size() < RecordSize) {
        if (error)
            *error = QStringLiteral("volume record: %1 bytes, %2 needed").arg(data.size()).arg(RecordSize);
        return false;
    }
    ByteCursor c(data.first(RecordSize));
    VOLUMEINFO r;
    r.VolumeName = c.Utf16LE(OffVolumeName, V::VolumeNameBytes);
    r.DisplayName = c.Utf16LE(OffDisplayName, V::DisplayNameBytes);
    r.MountPoint = c.Utf16LE(OffMountPoint, V::MountPointBytes);
    r.ImageTime = c.Utf16LE(OffImageTime, V::ImageTimeBytes);
    r.DevicePath = c.Utf16LE(OffDevicePath, V::DevicePathBytes);
    r.CoreStorageDiskPath = c.Utf16LE(OffCoreStorageDiskPath, V::CoreStorageDiskPathBytes);
    r.SerialText = c.Text8(OffSerialText, V::SerialTextBytes);
    r.MediaName = c.Text8(OffMediaName, V::MediaNameBytes);
    r.SizeText = c.Text8(OffSizeText, V::SizeTextBytes);
    r.BsdName = c.Text8(OffBsdName, V::BsdNameBytes);
    r.FsTag = c.Text8(OffFsTag, V::FsTagBytes);
    r.SizeBytes = c.U64LE(OffSizeBytes);
    r.StartSector = c.U64LE(OffStartSector);
    r.SectorCount = c.U64LE(OffSectorCount);
    r.MapEntryCount = c.U32LE(OffMapEntryCount);
    r.HfsStartSector = c.U32LE(OffHfsStartSector);
    // The number is taken over unchecked, as are FsClass and PartitionScheme below, so a value
    // outside the enum can reach the callers. Code that switches on these needs a default case.
    r.MediaKind = MediaKindCode(c.U32LE(OffMediaKind));
    r.VolumeIndex = c.U32LE(OffVolumeIndex);
    r.DeviceNumber = c.U32LE(OffDeviceNumber);
    r.ParentNumber = c.U32LE(OffParentNumber);
    r.VolumeSubKind = c.U32LE(OffVolumeSubKind);
    r.SectorSize = c.U32LE(OffSectorSize);
    r.NameLength = c.U32LE(OffNameLength);
    r.DevicePathLength = c.U32LE(OffDevicePathLength);
    r.MountPointLength = c.U32LE(OffMountPointLength);
    // Any nonzero byte counts as true, here and for the other flags, and is written back as 1 by
    // Encode.
    r.Removable = c.U8(OffRemovable) != 0;
    r.FsClass = FsClassCode(c.U8(OffFsClass));
    r.NoFileSystem = c.U8(OffNoFileSystem) != 0;
    r.IpodMedia = c.U8(OffIpodMedia) != 0;
    r.IsBootVolume = c.U8(OffIsBootVolume) != 0;
    r.PartitionTypeCode = c.U8(OffPartitionTypeCode);
    r.Hidden = c.U8(OffHidden) != 0;
    r.Mounted = c.U8(OffMounted) != 0;
    r.PartitionScheme = PartitionSchemeCode(c.U8(OffPartitionScheme));
    r.CoreStorage = c.U8(OffCoreStorage) != 0;
    r.DiskutilVolume = c.U8(OffDiskutilVolume) != 0;
    r.NtfsSectorsPerCluster = c.U16LE(OffNtfsSectorsPerCluster);
    r.NtfsMftSector = c.U64LE(OffNtfsMftSector);
    r.Identity = DecodeIdentity(c);
    r.CoreStorageUuid = c.Text8(OffCoreStorageUuid, V::CoreStorageUuidBytes);
    r.ApfsStoreDisk = c.Text8(OffApfsStoreDisk, V::ApfsStoreDiskBytes);
    r.CoreStorageUnlocked = c.U8(OffCoreStorageUnlocked) != 0;
    r.ApfsVolume = c.U8(OffApfsVolume) != 0;
    // Asked once for all the reads above, so nothing taken from the cursor may be relied on before
    // this point.
    if (!c.Ok()) {
        if (error)
            *error = QStringLiteral("volume record: field outside the record");
        return false;
    }
    // The checks stop at the first length that fails, so `error` names that one alone.
    if (!CheckLength("NameLength", r.NameLength, V::DisplayNameBytes, r.DisplayName, error)
        || !CheckLength("DevicePathLength", r.DevicePathLength, V::DevicePathBytes, r.DevicePath, error)
        || !CheckLength("MountPointLength", r.MountPointLength, V::MountPointBytes, r.MountPoint, error))
        return false;
    // Replaces the whole record: the flags kept in memory only, such as NotOpened and
    // ListingPending, go back to false whatever `out` held before.
    out = r;
    return true;
}
