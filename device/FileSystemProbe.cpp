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
    const quint32 sectorsPerCluster = c.U8(13);
    quint64 bytes = 0;
    if (perRecord < 0 && perRecord >= -16)
        bytes = quint64(1) << -perRecord;
    else if (perRecord > 0)
        bytes = quint64(perRecord) * sectorsPerCluster * bytesPerSector;
    return c.Ok() && bytes >= 256 && bytes <= 65536 ? quint32(bytes) : 1024;
}

constexpr quint32 kVolumeNameAttribute = 0x60;
constexpr quint32 kEndOfAttributes = 0xFFFFFFFF;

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
        probe.SectorsPerCluster = c.U8(13);
        probe.MftStartSector = c.U64LE(48) * probe.SectorsPerCluster;
    }
    return probe;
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

bool FileSystemProbe::RecognizeWholeMedium(const QByteArray &firstSectors, PARTITIONNODE *node) const
{
    ByteCursor c(firstSectors);
    const quint8 media = c.U8(21);
    const bool fatShape = c.U8(17) == 0 && (c.U8(18) == 0 || c.U8(18) == 2) && (media == 0xF8 || media == 0xF0);
    if (!fatShape) {
        if (!TextAt(firstSectors, 3, "EXFAT"))
            return false;
        *node = PARTITIONNODE();
        node->EndSector = c.U64LE(72);
        node->FsClass = 3;
        node->Name = QStringLiteral("Untitled-ExFAT");
        return true;
    }
    const quint8 perCluster = c.U8(13);
    if (perCluster < 4 || perCluster > 128 || (perCluster & (perCluster - 1)) != 0)
        return false;
    *node = PARTITIONNODE();
    const quint32 total16 = c.U16LE(19);
    const quint64 fat16Total = total16 != 0 ? total16 : c.U32LE(32);
    node->FsClass = 2;
    if (TextAt(firstSectors, 82, "FAT32")) {
        node->EndSector = c.U32LE(32);
        node->PartitionTypeCode = 11;
        node->Name = Latin1Field(firstSectors, 71, 11).trimmed();
    } else if (TextAt(firstSectors, 54, "FAT16")) {
        node->EndSector = fat16Total;
        node->PartitionTypeCode = 4;
        node->Name = Latin1Field(firstSectors, 43, 11).trimmed();
    } else if (TextAt(firstSectors, 3, "NTFS")) {
        node->EndSector = c.U64LE(40) + 1;
        node->FsClass = 4;
        node->NtfsSectorsPerCluster = perCluster;
        node->MftStartSector = c.U64LE(48) * perCluster;
        node->Name = ReadNtfsVolumeLabel(node->MftStartSector, firstSectors.left(int(m_reader.SectorSize())));
    } else {
        node->EndSector = fat16Total;
        node->PartitionTypeCode = 11;
    }
    return true;
}

void FileSystemProbe::FitNtfsToMedium(quint64 mediumSectors, PARTITIONNODE *node) const
{
    if (mediumSectors == 0 || node->FsClass != 4)
        return;
    // The count excludes the backup boot sector that follows the volume.
    if (node->EndSector > 1 && node->EndSector <= mediumSectors)
        return;
    QByteArray backup;
    m_reader.Read(mediumSectors - 1, 1, &backup);
    ByteCursor c(backup);
    const quint64 total = c.U64LE(40);
    const bool usable = TextAt(backup, 3, "NTFS") && c.U8(510) == 0x55 && c.U8(511) == 0xAA && c.Ok();
    node->EndSector = usable && total != 0 && total < mediumSectors ? total + 1 : mediumSectors;
}
