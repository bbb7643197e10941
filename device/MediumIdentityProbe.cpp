#include "device/MediumIdentityProbe.h"

#include "device/ByteCursor.h"

#include <QCryptographicHash>

namespace {

// Bytes read at a volume's start: its boot sector, and the HFS+ volume
// header at byte 1024.
constexpr int HeadBytes = 2048;

bool TextAt(const QByteArray &bytes, int offset, const char *text)
{
    const int n = int(qstrlen(text));
    return bytes.size() >= offset + n && bytes.mid(offset, n) == QByteArray(text, n);
}

bool IsPowerOfTwo(quint32 v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

// A FAT boot sector: its signature and a BIOS parameter block that holds.
bool IsFatBootSector(ByteCursor &c)
{
    const quint16 bytesPerSector = c.U16LE(11);
    return c.U8(510) == 0x55 && c.U8(511) == 0xAA && IsPowerOfTwo(bytesPerSector) && bytesPerSector >= 512
           && bytesPerSector <= 4096 && IsPowerOfTwo(c.U8(13)) && c.U16LE(14) != 0 && c.U8(16) != 0 && c.Ok();
}

// The volume ID of a FAT boot sector with an extended parameter block
// (FAT32's at 0x42, FAT12/16's at 0x26); not known without one.
MediumIdentity FatVolumeId(ByteCursor &c)
{
    const bool fat32 = c.U16LE(22) == 0;
    const size_t signature = fat32 ? 0x42 : 0x26;
    const quint8 mark = c.U8(signature);
    if (!c.Ok() || (mark != 0x29 && mark != 0x28))
        return {};
    return MediumIdentity::OfSerial(MediumIdentity::Kind::FatVolumeId, c.U32LE(signature + 1));
}

// The HFS+ / HFSX volume header at byte 1024: the identifier in the last two
// words of its Finder information, else its creation date.
MediumIdentity HfsVolumeId(const QByteArray &head)
{
    if (!TextAt(head, 1024, "H+") && !TextAt(head, 1024, "HX"))
        return {};
    ByteCursor c(head);
    const quint64 identifier = c.U64BE(1024 + 104);
    const quint32 created = c.U32BE(1024 + 16);
    if (!c.Ok())
        return {};
    return MediumIdentity::OfSerial(MediumIdentity::Kind::HfsVolume, identifier ? identifier : created);
}

QByteArray DigestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).left(MediumIdentity::DigestBytes);
}

// What a volume's identity adds to its disk's digest.
QByteArray DigestPart(const MediumIdentity &id)
{
    QByteArray part(1, char(id.IdKind));
    if (id.IdKind == MediumIdentity::Kind::Digest)
        return part + id.Digest;
    for (int i = 0; i < 8; ++i)
        part += char((id.Serial >> (8 * i)) & 0xFF);
    return part;
}

} // namespace

MediumIdentity MediumIdentityProbe::SerialOf(const QByteArray &head)
{
    ByteCursor c(head);
    if (TextAt(head, 3, "EXFAT   "))
        return MediumIdentity::OfSerial(MediumIdentity::Kind::ExFatSerial, c.U32LE(100));
    if (TextAt(head, 3, "NTFS    "))
        return MediumIdentity::OfSerial(MediumIdentity::Kind::NtfsSerial, c.U64LE(72));
    if (IsFatBootSector(c)) {
        const MediumIdentity fat = FatVolumeId(c);
        if (fat.IsKnown())
            return fat;
    }
    return HfsVolumeId(head);
}

MediumIdentity MediumIdentityProbe::FromVolumeHead(const QByteArray &head)
{
    const MediumIdentity serial = SerialOf(head);
    return serial.IsKnown() ? serial : MediumIdentity::OfDigest(DigestOf(head));
}

bool MediumIdentityProbe::ReadHead(quint64 start, QByteArray *head) const
{
    const quint32 sectorBytes = m_reader.SectorSize();
    const quint32 count = qMax<quint32>(1, (HeadBytes + sectorBytes - 1) / sectorBytes);
    // One request, never split: an identity is not worth a failing card's
    // failed reads (where it fails, the identity is not known).
    return m_reader.ReadOnce(start, count, head) > 0;
}

MediumIdentity MediumIdentityProbe::OfVolume(quint64 start) const
{
    QByteArray head;
    if (!ReadHead(start, &head))
        return {};
    return FromVolumeHead(head);
}

// A disk whose first sector holds a file system (a card formatted without a
// partition table) is known as that volume. Any other by a digest of its
// first sector (the MBR with its disk signature and table), of the GUID
// table's disk identifier, and of the identity of each volume its MBR names:
// two cards of one camera share their tables but not their volumes' serials.
MediumIdentity MediumIdentityProbe::OfDisk(quint64 sectors) const
{
    QByteArray head;
    if (!ReadHead(0, &head))
        return {};
    const MediumIdentity whole = SerialOf(head);
    if (whole.IsKnown())
        return whole;
    const quint32 sectorBytes = m_reader.SectorSize();
    QByteArray material = head.left(int(sectorBytes));
    QByteArray gptHeader;
    if (m_reader.ReadOnce(1, 1, &gptHeader) > 0 && TextAt(gptHeader, 0, "EFI PART"))
        material += gptHeader.mid(56, 16);
    ByteCursor mbr(head);
    for (int i = 0; i < 4 && mbr.U8(510) == 0x55 && mbr.U8(511) == 0xAA; ++i) {
        const size_t entry = 446 + 16 * size_t(i);
        const quint8 type = mbr.U8(entry + 4);
        const quint32 first = mbr.U32LE(entry + 8);
        if (!mbr.Ok() || type == 0 || type == 0xEE || first == 0 || (sectors && first >= sectors))
            continue;
        material += DigestPart(OfVolume(first));
    }
    return MediumIdentity::OfDigest(DigestOf(material));
}

MediumIdentity MediumIdentityProbe::Read(const VOLUMEINFO &record)
{
    if (record.IsImage() || record.VolumeSubKind == 2 || record.MediaKind == MediaKindCode::Optical
        || record.DevicePath.isEmpty() || record.NotOpened || record.NotAnswering)
        return {};
    const quint32 sectorBytes = record.SectorSize ? record.SectorSize : 512;
    // What is known of the source is shared with its other readers (a scan's):
    // a sector found bad, or the source found lost, is not asked again.
    const DiskSectorReader reader(record.DevicePath, sectorBytes,
                                  RobustReader::OfGate(record.DevicePath, DiskSectorReader::MinSectorSize));
    if (!reader.IsUsable())
        return {};
    const MediumIdentityProbe probe(reader);
    if (record.IsVolume())
        return probe.OfVolume(record.StartSector);
    return probe.OfDisk(record.SizeBytes / sectorBytes);
}
