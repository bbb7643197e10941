#include "device/FileSystemProbe.h"

#include "device/ByteCursor.h"

#include <QCoreApplication>

namespace {

bool TextAt(const QByteArray &data, int offset, const char *text)
{
    const int n = int(qstrlen(text));
    return offset >= 0 && n <= data.size() && offset <= data.size() - n
           && QByteArrayView(data.constData() + offset, n) == QByteArrayView(text, n);
}

// Fixed-width 8-bit text ending at its first zero byte.
QString Latin1Field(const QByteArray &data, int offset, int width)
{
    if (offset < 0 || offset >= data.size())
        return QString();
    QByteArray field = data.mid(offset, width);
    const int zero = field.indexOf('\0');
    if (zero >= 0)
        field.truncate(zero);
    return QString::fromLatin1(field);
}

// Bytes of one MFT record by the NTFS boot sector (byte 64: clusters per
// record, or minus the power of two of its byte size); 1024 when the value
// makes no sense.
quint32 MftRecordBytes(const QByteArray &bootSector)
{
    ByteCursor c(bootSector);
    const auto perRecord = qint8(c.U8(64));
    const quint32 bytesPerSector = c.U16LE(11);
    const quint32 sectorsPerCluster = FileSystemProbe::NtfsSectorsPerCluster(c.U8(13));
    quint64 bytes = 0;
    if (perRecord < 0 && perRecord >= -16)
        bytes = quint64(1) << -perRecord;
    else if (perRecord > 0)
        bytes = quint64(perRecord) * sectorsPerCluster * bytesPerSector;
    return c.Ok() && bytes >= 256 && bytes <= 65536 ? quint32(bytes) : 1024;
}

constexpr quint32 kVolumeNameAttribute = 0x60;
constexpr quint32 kEndOfAttributes = 0xFFFFFFFF;

// Whether a FAT boot sector at sector 0 of a medium describes a whole,
// consistent volume: a sector size and FAT count the FAT reader takes,
// reserved sectors, a type text that names the kind the FAT size gives, FATs
// that hold an entry for every cluster yet stay below a tenth of the volume,
// and a volume that starts its data inside itself. The medium holds its
// reserved sectors at least (mediumBytes 0: size unknown); the rest may run
// on past the medium's end, as on a copy that stopped early, which is read
// as far as it goes.
bool ConsistentFatBootSector(const QByteArray &sector, quint64 mediumBytes)
{
    ByteCursor c(sector);
    const quint32 bps = c.U16LE(11);
    const quint32 perCluster = c.U8(13);
    const quint32 reserved = c.U16LE(14);
    const quint32 fats = c.U8(16);
    const quint32 rootEntries = c.U16LE(17);
    const quint32 total16 = c.U16LE(19);
    const quint32 fat16Size = c.U16LE(22);
    // Clusters of a power of two sectors up to 128, as the FAT reader takes
    // them: a boot sector it refuses must not hide the backup behind it.
    if (!c.Ok() || (bps != 512 && bps != 1024 && bps != 2048 && bps != 4096) || perCluster == 0
        || perCluster > 128 || (perCluster & (perCluster - 1)) != 0)
        return false;
    if (reserved == 0 || fats == 0 || fats > 4)
        return false;
    const bool fat32 = fat16Size == 0;
    const quint64 fatSize = fat32 ? c.U32LE(36) : fat16Size;
    quint32 entryBits = 32;
    if (fat32) {
        if (!TextAt(sector, 82, "FAT32") || rootEntries != 0)
            return false;
    } else if (TextAt(sector, 54, "FAT16")) {
        entryBits = 16;
    } else if (TextAt(sector, 54, "FAT12")) {
        entryBits = 12;
    } else {
        return false;
    }
    const quint64 total = total16 != 0 ? total16 : c.U32LE(32);
    if (total == 0 || fatSize == 0 || fatSize >= total / 10)
        return false;
    if (mediumBytes != 0 && quint64(reserved) * bps > mediumBytes)
        return false;
    const quint64 rootSectors = (quint64(rootEntries) * 32 + bps - 1) / bps;
    const quint64 firstData = reserved + fats * fatSize + rootSectors;
    if (firstData >= total)
        return false;
    const quint64 clusters = (total - firstData) / perCluster;
    return fatSize * bps * 8 / entryBits >= clusters + 2;
}

bool BootSignature(const QByteArray &sector)
{
    return sector.size() >= 512 && quint8(sector.at(510)) == 0x55 && quint8(sector.at(511)) == 0xAA;
}

// Bytes of one of the file system's own sectors, as its boot sector states
// them: bytes 11-12 of a FAT or NTFS boot sector, the power of two at byte 108
// of an exFAT one. 0 when the value is none a reader takes.
quint32 FsSectorBytes(const QByteArray &boot)
{
    ByteCursor c(boot);
    if (TextAt(boot, 3, "EXFAT   ")) {
        const quint8 shift = c.U8(108);
        return c.Ok() && shift >= 9 && shift <= 12 ? 1u << shift : 0;
    }
    const quint32 bps = c.U16LE(11);
    return c.Ok() && bps >= 256 && bps <= 4096 && (bps & (bps - 1)) == 0 ? bps : 0;
}

// A count of the file system's own sectors of fsBytes bytes in the disk's
// sectors of diskBytes, rounded up (a copy of a partition of a disk with
// 4096-byte sectors, read in 512-byte ones, holds eight of them in each).
// The count stands as it is where the boot sector states no size a reader
// takes; one past any disk's end where the bytes do not fit 64 bits.
quint64 InDiskSectors(quint64 count, quint32 fsBytes, quint32 diskBytes)
{
    if (fsBytes == 0 || diskBytes == 0 || fsBytes == diskBytes)
        return count;
    quint64 bytes = 0;
    if (__builtin_mul_overflow(count, quint64(fsBytes), &bytes))
        return ~quint64(0);
    return bytes / diskBytes + (bytes % diskBytes != 0 ? 1 : 0);
}

// NTFS geometry from a boot sector in the disk's sectors of diskBytes: the
// first MFT sector (the MFT cluster times the sectors per cluster of byte
// 13) and the sectors per cluster, each counted in the disk's sectors where
// the volume's own sectors are of another size. Sectors per cluster that do
// not fit a byte are 0 then (unknown: the reader takes the boot sector's).
void NtfsGeometryInDiskSectors(const QByteArray &boot, quint32 diskBytes, quint8 *perCluster, quint64 *mftSector)
{
    ByteCursor c(boot);
    const quint64 stated = FileSystemProbe::NtfsSectorsPerCluster(c.U8(13));
    const quint64 mft = c.U64LE(48) * stated;
    const quint32 fsBytes = FsSectorBytes(boot);
    *perCluster = stated <= 128 ? quint8(stated) : 0;
    *mftSector = mft;
    if (fsBytes == 0 || fsBytes == diskBytes || diskBytes == 0)
        return;
    *mftSector = InDiskSectors(mft, fsBytes, diskBytes);
    const quint64 clusterSectors = InDiskSectors(stated, fsBytes, diskBytes);
    *perCluster = stated <= 128 && clusterSectors <= 128 ? quint8(clusterSectors) : 0;
}

// An exFAT boot sector whose geometry can be used; its volume length in
// bytes.
bool ExFatBootReads(const QByteArray &sector, quint64 *bytes)
{
    ByteCursor c(sector);
    const quint64 length = c.U64LE(72);
    const quint32 fatOffset = c.U32LE(80);
    const quint32 fatLength = c.U32LE(84);
    const quint32 clusters = c.U32LE(92);
    const quint8 bs = c.U8(108);
    const quint8 cs = c.U8(109);
    if (!c.Ok() || !TextAt(sector, 3, "EXFAT   ") || !BootSignature(sector))
        return false;
    if (bs < 9 || bs > 12 || bs + cs > 25 || length == 0 || length > (quint64(1) << 52) || fatOffset == 0
        || fatLength == 0 || clusters == 0)
        return false;
    *bytes = length << bs;
    return true;
}

// An NTFS boot sector whose geometry can be used; its volume in bytes,
// the backup boot sector behind it included.
bool NtfsBootReads(const QByteArray &sector, quint64 *bytes)
{
    ByteCursor c(sector);
    const quint32 bps = c.U16LE(11);
    const quint64 perCluster = FileSystemProbe::NtfsSectorsPerCluster(c.U8(13));
    const quint64 total = c.U64LE(40);
    const quint64 mftCluster = c.U64LE(48);
    if (!c.Ok() || !TextAt(sector, 3, "NTFS    ") || !BootSignature(sector))
        return false;
    if (bps < 256 || bps > 4096 || (bps & (bps - 1)) != 0 || perCluster == 0)
        return false;
    if (total == 0 || total > (quint64(1) << 48) || mftCluster == 0 || mftCluster >= total
        || mftCluster * perCluster >= total)
        return false;
    *bytes = (total + 1) * bps;
    return true;
}

// A FAT boot sector that describes a whole volume (see
// ConsistentFatBootSector); its volume in bytes and its kind code.
bool FatBootReads(const QByteArray &sector, quint64 mediumBytes, quint64 *bytes, quint8 *kindCode)
{
    if (!ConsistentFatBootSector(sector.left(512), mediumBytes))
        return false;
    ByteCursor c(sector);
    const quint32 total16 = c.U16LE(19);
    *bytes = quint64(total16 != 0 ? total16 : c.U32LE(32)) * c.U16LE(11);
    *kindCode = c.U16LE(22) == 0 ? 11 : TextAt(sector, 54, "FAT16") ? 4 : 0;
    return true;
}

// An HFS+ or HFSX volume header, or an HFS master directory block, at
// `offset` of `bytes`; the volume in bytes (0 when it does not say).
bool HfsHeaderReads(const QByteArray &data, int offset, quint64 *bytes, bool *hfsx)
{
    ByteCursor c(data);
    const quint16 signature = c.U16BE(offset);
    if (!c.Ok())
        return false;
    if (signature == 0x482B || signature == 0x4858) { // "H+", "HX"
        const quint32 block = c.U32BE(offset + 40);
        if (block < 512 || (block & (block - 1)) != 0 || !c.Ok())
            return false;
        *bytes = quint64(block) * c.U32BE(offset + 44);
        *hfsx = signature == 0x4858;
        return true;
    }
    if (signature == 0x4244) { // "BD"
        const quint32 block = c.U32BE(offset + 20);
        if (block == 0 || block % 512 != 0 || !c.Ok())
            return false;
        *bytes = 0;
        *hfsx = false;
        return true;
    }
    return false;
}

} // namespace

WindowsBootProbe FileSystemProbe::ProbeWindowsBootSector(quint64 sector, bool ntfsTest) const
{
    WindowsBootProbe probe;
    m_reader.Read(sector, 1, &probe.BootSector);
    if (TextAt(probe.BootSector, 3, "EXFAT")) {
        probe.FileSystem = WindowsBootProbe::Kind::ExFat;
    } else if (!ntfsTest || TextAt(probe.BootSector, 3, "NTFS")) {
        probe.FileSystem = WindowsBootProbe::Kind::Ntfs;
        ByteCursor c(probe.BootSector);
        const quint64 perCluster = NtfsSectorsPerCluster(c.U8(13));
        probe.SectorsPerCluster = perCluster <= 128 ? quint8(perCluster) : 0;
        probe.MftStartSector = c.U64LE(48) * perCluster;
    }
    return probe;
}

quint32 FileSystemProbe::NtfsSectorsPerCluster(quint8 value)
{
    if (value >= 1 && value <= 128 && (value & (value - 1)) == 0)
        return value;
    if (value >= 0xF4)
        return 1u << (256 - value);
    return 0;
}

quint8 FileSystemProbe::ProbeFatKindText(const QByteArray &bootSector)
{
    ByteCursor c(bootSector);
    const int jump = c.U8(1);
    if (!c.Ok() || jump <= 5)
        return 0;
    const QString text = Latin1Field(bootSector, jump - 6, 6);
    if (text.contains(QLatin1String("FAT32"), Qt::CaseInsensitive))
        return 11;
    if (text.contains(QLatin1String("FAT16"), Qt::CaseInsensitive))
        return 4;
    return 0;
}

bool FileSystemProbe::IsHfsxVolume(quint64 start) const
{
    QByteArray sector;
    m_reader.Read(start + 2, 1, &sector);
    return TextAt(sector, 0, "HX");
}

void FileSystemProbe::ProbeHfsVolume(VOLUMEINFO &record) const
{
    const quint32 s = m_reader.SectorSize();
    QByteArray sector;
    if (m_reader.Read(record.StartSector + 2, 1, &sector) == 0)
        return;
    ByteCursor c(sector);
    if (TextAt(sector, 0, "BD")) {
        const quint32 blockBytes = c.U32BE(20);
        const quint16 firstBlock = c.U16BE(28);
        const quint16 embeddedSignature = c.U16BE(124);
        const quint16 embeddedStart = c.U16BE(126);
        if (embeddedSignature == 0x482B || embeddedSignature == 0x2B48) {
            // An HFS wrapper: the record describes the HFS+ volume inside it,
            // under the wrapper's name.
            const int nameLength = qMin<int>(c.U8(36), 27);
            record.VolumeName = Latin1Field(sector, 37, nameLength);
            record.FsClass = FsClassCode::HfsPlusOrNone;
            const quint64 header = record.StartSector + firstBlock + quint64(embeddedStart) * blockBytes / s + 2;
            QByteArray volumeHeader;
            m_reader.Read(header, 1, &volumeHeader);
            ByteCursor h(volumeHeader);
            record.StartSector = header - 2;
            record.SectorCount = quint64(h.U32BE(40) / s) * h.U32BE(44);
            record.SetDisplayName(record.VolumeName);
            record.FsTag = QStringLiteral("HFS+");
        } else {
            record.FsClass = FsClassCode::Hfs;
            record.SetDisplayName(record.VolumeName);
            record.FsTag = QStringLiteral("HFS");
            record.StartSector += firstBlock;
        }
        return;
    }
    const bool hfsPlus = TextAt(sector, 0, "H+");
    if (hfsPlus || TextAt(sector, 0, "HX")) {
        record.FsClass = FsClassCode::HfsPlusOrNone;
        record.HfsStartSector = 0;
        record.SetDisplayName(record.VolumeName);
        record.FsTag = hfsPlus ? QStringLiteral("HFS+") : QStringLiteral("HFSX");
        return;
    }
    record.SetDisplayName(record.VolumeName);
    if (record.HfsStartSector != 0) {
        record.FsClass = FsClassCode::HfsPlusOrNone;
        record.FsTag = QStringLiteral("HFS+");
    }
}

QString FileSystemProbe::ReadNtfsVolumeLabel(quint64 mftStartSector, const QByteArray &bootSector) const
{
    const QString untitled = QStringLiteral("Untitled-NT");
    const quint32 s = m_reader.SectorSize();
    // The volume-information file is MFT record 3.
    const quint32 recordBytes = MftRecordBytes(bootSector);
    const quint64 offset = quint64(3) * recordBytes;
    const quint32 inSector = quint32(offset % s);
    const quint32 sectors = (inSector + recordBytes + s - 1) / s;
    QByteArray data;
    if (m_reader.Read(mftStartSector + offset / s, sectors, &data) <= 0)
        return untitled;
    const QByteArray record = data.mid(inSector, recordBytes);
    ByteCursor c(record);
    quint32 at = c.U16LE(20);
    // Each step must move forward inside the record, so the walk ends.
    while (c.Has(at, 8)) {
        const quint32 type = c.U32LE(at);
        const quint32 length = c.U32LE(at + 4);
        if (type == kEndOfAttributes)
            break;
        if (type == kVolumeNameAttribute) {
            if (length <= 24)
                return untitled;
            const quint32 available = quint32(record.size()) - qMin<quint32>(quint32(record.size()), at + 24);
            const quint32 bytes = qMin<quint32>(qMin<quint32>(length - 24, available), PARTITIONNODE::NameUnits * 2);
            return c.Utf16LE(at + 24, bytes);
        }
        if (length == 0 || length > quint32(record.size()) - at)
            break;
        at += length;
    }
    return untitled;
}

bool FileSystemProbe::RecognizeWholeMedium(const QByteArray &firstSectors, PARTITIONNODE *node,
                                           quint64 mediumSectors) const
{
    ByteCursor c(firstSectors);
    const quint8 media = c.U8(21);
    // A root folder of 0 (FAT32) or 512 entries and a fixed-disk or
    // removable media byte; or any other root size (mkfs.vfat gives FAT12
    // and FAT16 roots as many entries as asked, 1,024 of its own accord for
    // large clusters) where the boot sector describes a consistent volume.
    const quint32 rootEntries = c.U16LE(17);
    const bool fatShape = ((rootEntries == 0 || rootEntries == 512) && (media == 0xF8 || media == 0xF0))
                          || ConsistentFatBootSector(firstSectors.left(512), mediumSectors * m_reader.SectorSize());
    if (!fatShape) {
        if (!TextAt(firstSectors, 3, "EXFAT"))
            return false;
        *node = PARTITIONNODE();
        node->EndSector = InDiskSectors(c.U64LE(72), FsSectorBytes(firstSectors.left(512)), m_reader.SectorSize());
        if (mediumSectors != 0 && (node->EndSector == 0 || node->EndSector > mediumSectors))
            node->EndSector = ExFatBackupSectors(mediumSectors);
        node->FsClass = 3;
        node->Name = QStringLiteral("Untitled-ExFAT");
        return true;
    }
    // Any power of two up to 128 (NTFS: up to its 2 MiB clusters, a byte
    // above 0x80 being a negative power of two); one or two sectors a
    // cluster (what mkfs.vfat gives small FAT32 volumes, and NTFS volumes of
    // 512-byte or 1 KiB clusters) only for a FAT or NTFS boot sector that
    // agrees with itself.
    const quint8 byte13 = c.U8(13);
    const quint32 perCluster = TextAt(firstSectors, 3, "NTFS") && byte13 > 128 ? NtfsSectorsPerCluster(byte13)
                               : (byte13 & (byte13 - 1)) == 0 && byte13 <= 128 ? byte13
                                                                               : 0;
    if (perCluster == 0)
        return false;
    quint64 ntfsBytes = 0;
    if (perCluster < 4
        && !ConsistentFatBootSector(firstSectors.left(512), mediumSectors * m_reader.SectorSize())
        && !NtfsBootReads(firstSectors.left(int(m_reader.SectorSize())), &ntfsBytes))
        return false;
    *node = PARTITIONNODE();
    // Counts of the volume's own sectors, which its boot sector sizes.
    const quint32 s = m_reader.SectorSize();
    const QByteArray boot = firstSectors.left(512);
    const quint32 fsBytes = FsSectorBytes(boot);
    const quint32 total16 = c.U16LE(19);
    const quint64 fat16Total = InDiskSectors(total16 != 0 ? total16 : c.U32LE(32), fsBytes, s);
    node->FsClass = 2;
    if (TextAt(firstSectors, 82, "FAT32")) {
        // Small volumes (as a FAT32 volume of 4096-byte sectors under 256 MiB
        // is) keep their count in the 16-bit field.
        node->EndSector = fat16Total;
        node->PartitionTypeCode = 11;
        node->Name = Latin1Field(firstSectors, 71, 11).trimmed();
    } else if (TextAt(firstSectors, 54, "FAT16")) {
        node->EndSector = fat16Total;
        node->PartitionTypeCode = 4;
        node->Name = Latin1Field(firstSectors, 43, 11).trimmed();
    } else if (TextAt(firstSectors, 3, "NTFS")) {
        node->EndSector = InDiskSectors(c.U64LE(40) + 1, fsBytes, s);
        node->FsClass = 4;
        NtfsGeometryInDiskSectors(boot, s, &node->NtfsSectorsPerCluster, &node->MftStartSector);
        node->Name = ReadNtfsVolumeLabel(node->MftStartSector, firstSectors.left(int(s)));
    } else if (TextAt(firstSectors, 54, "FAT12")) {
        // A floppy or other FAT12 volume: no kind code (tag "FAT"), its label
        // where FAT16 keeps it.
        node->EndSector = fat16Total;
        node->Name = Latin1Field(firstSectors, 43, 11).trimmed();
    } else {
        // Without a type text a FAT size in the 16-bit field still tells a
        // FAT12 or FAT16 volume from a FAT32 one.
        node->EndSector = fat16Total;
        node->PartitionTypeCode = c.U16LE(22) == 0 ? 11 : 0;
    }
    // A FAT volume at sector 0 ends with the medium at the latest: a count
    // past it is damage, or a copy that stopped early, and the volume's reads
    // stay on the medium. (NTFS reads its count from the backup boot sector
    // at the medium's end.)
    if (node->FsClass != 4 && mediumSectors != 0 && node->EndSector > mediumSectors)
        node->EndSector = mediumSectors;
    return true;
}

quint64 FileSystemProbe::ExFatBackupSectors(quint64 mediumSectors) const
{
    const quint32 s = m_reader.SectorSize();
    // The backup boot sector is the first of the backup region, twelve of
    // the volume's own sectors in: try each sector size it may state, and
    // take it only where it states that size itself.
    for (quint32 shift = 9; shift <= 12; ++shift) {
        const quint64 at = quint64(12) << shift;
        if (at / s >= mediumSectors)
            break;
        QByteArray data;
        quint64 bytes = 0;
        if (m_reader.Read(at / s, (512 + s - 1) / s, &data) <= 0)
            continue;
        const QByteArray sector = data.mid(int(at % s), 512);
        if (sector.size() < 512 || quint8(sector.at(108)) != shift || !ExFatBootReads(sector, &bytes))
            continue;
        const quint64 sectors = (bytes + s - 1) / s;
        return sectors != 0 && sectors <= mediumSectors ? sectors : mediumSectors;
    }
    return mediumSectors;
}

void FileSystemProbe::FitNtfsToMedium(quint64 mediumSectors, PARTITIONNODE *node) const
{
    if (mediumSectors == 0 || node->FsClass != 4)
        return;
    // The count excludes the backup boot sector that follows the volume.
    if (node->EndSector > 1 && node->EndSector <= mediumSectors)
        return;
    // The backup is the volume's own last sector: the medium's last one, or
    // its last 4 KiB where the volume's sectors are larger than the disk's
    // (and then it states that size itself).
    const quint32 s = m_reader.SectorSize();
    for (quint32 back = s; back == s || back <= 4096; back *= 2) {
        const quint64 sectors = back / s;
        if (sectors >= mediumSectors)
            break;
        QByteArray backup;
        m_reader.Read(mediumSectors - sectors, 1, &backup);
        ByteCursor c(backup);
        const quint64 total = c.U64LE(40);
        const bool usable = TextAt(backup, 3, "NTFS") && c.U8(510) == 0x55 && c.U8(511) == 0xAA && c.Ok()
                            && (back == s || FsSectorBytes(backup) == back);
        const quint64 end = InDiskSectors(total + 1, FsSectorBytes(backup), s);
        if (usable && total != 0 && end > 1 && end <= mediumSectors) {
            node->EndSector = end;
            return;
        }
    }
    node->EndSector = mediumSectors;
}

VolumeProbe FileSystemProbe::ProbeVolume(quint64 start, quint64 sectors, quint64 diskSectors,
                                         VolumeProbe::Kind hint) const
{
    using Kind = VolumeProbe::Kind;
    const quint32 s = m_reader.SectorSize();
    const quint64 end = sectors != 0 ? start + sectors : 0;
    const quint64 mediumBytes = diskSectors > start ? (diskSectors - start) * s : 0;
    auto toSectors = [s](quint64 bytes) { return (bytes + s - 1) / s; };

    // What the boot sector (or the sector holding the HFS header) at
    // `sector` reads as, among the kinds in `kinds`; the first in order.
    VolumeProbe found;
    // fsBytes: the volume's own sector size the boot sector must state (0: any).
    auto tryBoot = [&](quint64 sector, std::initializer_list<Kind> kinds, quint32 fsBytes = 0) {
        QByteArray data;
        if (m_reader.Read(sector, 1, &data) <= 0 || (fsBytes != 0 && FsSectorBytes(data.left(512)) != fsBytes))
            return false;
        quint64 bytes = 0;
        for (Kind k : kinds) {
            VolumeProbe p;
            p.FileSystem = k;
            bool reads = false;
            switch (k) {
            case Kind::ExFat:
                // A volume length past the disk's end is damage (the backup
                // boot sector may still give the true one), or a copy that
                // stopped early: then the backup says the same.
                reads = ExFatBootReads(data, &bytes)
                        && (mediumBytes == 0 || bytes <= mediumBytes || ExFatBackupStates(sector, data, bytes));
                break;
            case Kind::Ntfs: reads = NtfsBootReads(data, &bytes); break;
            case Kind::Fat: reads = FatBootReads(data, mediumBytes, &bytes, &p.FatKindCode); break;
            default: break;
            }
            if (!reads)
                continue;
            if (k == Kind::Ntfs)
                NtfsGeometryInDiskSectors(data, s, &p.NtfsSectorsPerCluster, &p.MftStartSector);
            p.FileSystemSectors = toSectors(bytes);
            p.SectorBytes = FsSectorBytes(data.left(512));
            p.BootSector = data;
            found = p;
            return true;
        }
        return false;
    };
    // An HFS header `back` bytes before `at` (a byte offset on the disk) or
    // from it when `back` is 0.
    auto tryHfs = [&](quint64 at) {
        QByteArray data;
        if (m_reader.Read(at / s, 1, &data) <= 0)
            return false;
        quint64 bytes = 0;
        bool hfsx = false;
        if (!HfsHeaderReads(data, int(at % s), &bytes, &hfsx))
            return false;
        found = VolumeProbe();
        found.FileSystem = Kind::Hfs;
        found.Hfsx = hfsx;
        found.FileSystemSectors = toSectors(bytes);
        return true;
    };

    // The volume's first sectors: every kind that reads there.
    QList<VolumeProbe> reading;
    if (tryBoot(start, {Kind::ExFat, Kind::Ntfs, Kind::Fat}))
        reading << found;
    if (tryHfs(start * s + 1024))
        reading << found;
    for (const VolumeProbe &p : reading)
        if (p.FileSystem == hint)
            return p;
    if (!reading.isEmpty())
        return reading.first();

    // The backups, each where its file system keeps it, counted in the
    // volume's own sectors: the disk's, or larger ones (a copy of a partition
    // of a disk with 4096-byte sectors) whose size the backup then states.
    auto tryBackup = [&](Kind kind, auto sectorOf) {
        for (quint32 fsBytes = s; fsBytes == s || fsBytes <= 4096; fsBytes *= 2) {
            const quint64 sector = sectorOf(quint64(fsBytes / s));
            if (sector != ~quint64(0) && tryBoot(sector, {kind}, fsBytes == s ? 0 : fsBytes)
                && (kind != Kind::Fat || found.FatKindCode == 11))
                return true;
        }
        return false;
    };
    bool backup = tryBackup(Kind::Fat, [&](quint64 per) { return start + 6 * per; });
    backup = backup || tryBackup(Kind::ExFat, [&](quint64 per) { return start + 12 * per; });
    if (end > start + 1) {
        backup = backup || tryBackup(Kind::Ntfs, [&](quint64 per) { return end - start > per ? end - per : ~quint64(0); });
        backup = backup || (end * s >= 1024 && tryHfs(end * s - 1024));
    }
    if (backup) {
        found.FromBackup = true;
        return found;
    }

    // Nothing reads: the marks a file system leaves in its first sectors.
    VolumeProbe none;
    QByteArray data;
    m_reader.ReadEachSector(start, 13, &data);
    for (quint64 k : {0, 6, 12}) {
        const QByteArray sector = data.mid(int(k * s), int(s));
        if (TextAt(sector, 3, "EXFAT   "))
            none.Traces = Kind::ExFat;
        else if (TextAt(sector, 3, "NTFS    "))
            none.Traces = Kind::Ntfs;
        else if (TextAt(sector, 82, "FAT32") || TextAt(sector, 54, "FAT1"))
            none.Traces = Kind::Fat;
        if (none.Traces != Kind::None)
            return none;
    }
    for (quint64 k : {1, 7})
        if (TextAt(data.mid(int(k * s), int(s)), 0, "RRaA"))
            none.Traces = Kind::Fat;
    // FAT12 and FAT16 keep no copy of their boot sector; their few other
    // reserved sectors are zeros, and the first FAT follows them, beginning
    // with the media byte and the end mark of the reserved second entry.
    for (quint64 k = 1; none.Traces == Kind::None && qsizetype((k + 1) * s) <= data.size() && k < 13; ++k) {
        const QByteArray sector = data.mid(qsizetype(k * s), qsizetype(s));
        if (sector.count('\0') == sector.size())
            continue;
        const quint8 media = quint8(sector.at(0));
        if ((media == 0xF0 || media >= 0xF8) && sector.mid(1, 2) == "\xFF\xFF")
            none.Traces = Kind::Fat;
        break;
    }
    if (none.Traces == Kind::None && ExFatRegionTraces(data, s))
        none.Traces = Kind::ExFat;
    return none;
}

// The backup boot sector of the exFAT volume whose boot sector `boot` was
// read at `sector`, twelve of its own sectors on, states a volume of `bytes`
// too.
bool FileSystemProbe::ExFatBackupStates(quint64 sector, const QByteArray &boot, quint64 bytes) const
{
    const quint32 s = m_reader.SectorSize();
    const quint32 fsBytes = FsSectorBytes(boot.left(512));
    if (s == 0 || fsBytes == 0)
        return false;
    const quint64 at = quint64(12) * fsBytes;
    QByteArray data;
    if (m_reader.Read(sector + at / s, (512 + s - 1) / s, &data) <= 0)
        return false;
    quint64 backup = 0;
    return ExFatBootReads(data.mid(qsizetype(at % s), 512), &backup) && backup == bytes;
}

// exFAT's boot region behind its boot sector: eight extended boot sectors
// that end with their signature, and the checksum sector, one value other
// than 0 throughout (the volume's own sectors taken as the disk's).
bool FileSystemProbe::ExFatRegionTraces(const QByteArray &firstSectors, quint32 s)
{
    if (s < 512 || firstSectors.size() < qsizetype(12) * s)
        return false;
    for (quint32 k = 1; k <= 8; ++k)
        if (firstSectors.mid(qsizetype(k + 1) * s - 4, 4) != QByteArray("\0\0\x55\xAA", 4))
            return false;
    const QByteArray sum = firstSectors.mid(qsizetype(11) * s, s);
    if (sum.left(4) == QByteArray(4, '\0'))
        return false;
    for (quint32 at = 4; at + 4 <= s; at += 4)
        if (sum.mid(at, 4) != sum.left(4))
            return false;
    return true;
}

// The first record of an NTFS volume's master file table, the one of $MFT
// itself, where formatters put it: 16 KiB into the volume rounded up to a
// cluster (mkntfs, any cluster size), or cluster 786,432 (Windows on large
// volumes). Only places inside the volume (end 0: not known) are read.
bool FileSystemProbe::NtfsMftTraces(quint64 start, quint64 end) const
{
    const quint32 s = m_reader.SectorSize();
    QList<quint64> places;
    for (quint64 cluster = 512; cluster <= 2 * 1024 * 1024; cluster *= 2)
        places << qMax<quint64>(16 * 1024, cluster);
    for (quint64 cluster = 4096; cluster <= 65536; cluster *= 2)
        places << 786432 * cluster;
    static const QByteArray name = QByteArray("$\0M\0F\0T\0", 8);
    quint64 last = ~quint64(0);
    for (const quint64 at : std::as_const(places)) {
        if (at == last || (end != 0 && start + (at + 1024) / s > end))
            continue;
        last = at;
        QByteArray record;
        if (m_reader.Read(start + at / s, (1024 + s - 1) / s, &record) <= 0)
            continue;
        if (record.startsWith("FILE") && record.left(1024).contains(name))
            return true;
    }
    return false;
}

bool FileSystemProbe::IsBlank(quint64 start, quint64 sectors) const
{
    // The sectors ProbeVolume looks at for a boot sector, its FAT32 and
    // exFAT backups and the marks around them.
    constexpr quint32 FirstSectors = 13;
    QByteArray data;
    if (m_reader.Read(start, FirstSectors, &data) != qint64(data.size()) || data.count('\0') != data.size())
        return false;
    return !NtfsMftTraces(start, sectors != 0 ? start + sectors : 0);
}

bool FileSystemProbe::RecognizeWholeMediumFromBackups(PARTITIONNODE *node, quint64 mediumSectors) const
{
    const VolumeProbe probe = ProbeVolume(0, mediumSectors, mediumSectors);
    using Kind = VolumeProbe::Kind;
    if (probe.FromBackup) {
        if (probe.FileSystem == Kind::Hfs) {
            *node = PARTITIONNODE();
            node->EndSector = mediumSectors;
            node->FsClass = probe.Hfsx ? 1 : 0;
            return mediumSectors != 0;
        }
        if (probe.FileSystem == Kind::Ntfs) {
            // The copy is the volume's last sector, and the medium's: a
            // volume shorter than the medium begins that many sectors before
            // its end (the one partition of a disk whose table cannot be
            // read, run to the disk's end as partitioning tools make it).
            *node = PARTITIONNODE();
            node->StartSector = probe.FileSystemSectors < mediumSectors ? mediumSectors - probe.FileSystemSectors : 0;
            node->EndSector = mediumSectors;
            node->FsClass = 4;
            node->NtfsSectorsPerCluster = probe.NtfsSectorsPerCluster;
            node->MftStartSector = probe.MftStartSector;
            node->Name = ReadNtfsVolumeLabel(node->StartSector + node->MftStartSector, probe.BootSector);
            return true;
        }
        // The copy says what the boot sector said.
        return RecognizeWholeMedium(probe.BootSector, node, mediumSectors);
    }
    if (probe.FileSystem != Kind::None || mediumSectors == 0)
        return false;
    // NTFS leaves no mark in its first sectors but its boot sector: its MFT
    // is looked for where formatters put it.
    const Kind traces =
        probe.Traces == Kind::None && NtfsMftTraces(0, mediumSectors) ? Kind::Ntfs : probe.Traces;
    if (traces == Kind::None)
        return false;
    *node = PARTITIONNODE();
    node->EndSector = mediumSectors;
    node->FsClass = traces == Kind::Fat ? 2 : traces == Kind::ExFat ? 3 : 4;
    node->Unreadable = true;
    return true;
}
