#include "device/UsualStartSearch.h"

#include "device/ByteCursor.h"
#include "device/FileSystemProbe.h"
#include "device/MbrPartitionChain.h"

#include <QList>

namespace {

// Whether the sector's first bytes name a file system's boot sector, which
// ends with the boot signature as a partition table does.
bool NamesABootSector(const QByteArray &sector)
{
    return sector.mid(3, 8) == "NTFS    " || sector.mid(3, 8) == "EXFAT   " || sector.mid(54, 5) == "FAT12"
           || sector.mid(54, 5) == "FAT16" || sector.mid(82, 5) == "FAT32";
}

} // namespace

quint64 UsualStartSearch::SectorsPerMiB() const
{
    const quint64 s = m_reader.SectorSize();
    return s == 0 ? 1 : qMax<quint64>(1, (1024 * 1024) / s);
}

quint64 UsualStartSearch::UpToMiB(quint64 sector) const
{
    const quint64 mib = SectorsPerMiB();
    const quint64 rest = sector % mib;
    return rest == 0 || sector > ~quint64(0) - mib ? sector : sector + (mib - rest);
}

bool UsualStartSearch::AnyOfTheFirstSectorsReads(quint64 start) const
{
    QByteArray data;
    if (m_reader.Read(start, 13, &data) >= 0)
        return true;
    for (const quint64 k : {0, 6, 12})
        if (m_reader.Read(start + k, 1, &data) > 0)
            return true;
    return false;
}

bool UsualStartSearch::SoundVolumeAt(quint64 start, quint64 limit, PARTITIONNODE *node, bool *firstSectorsRead) const
{
    using Kind = VolumeProbe::Kind;
    const bool reads = start < limit && AnyOfTheFirstSectorsReads(start);
    if (firstSectorsRead)
        *firstSectorsRead = reads;
    if (!reads)
        return false;
    const VolumeProbe probe = FileSystemProbe(m_reader).ProbeVolume(start, 0, m_diskSectors);
    if (probe.FileSystem != Kind::Fat && probe.FileSystem != Kind::ExFat && probe.FileSystem != Kind::Ntfs)
        return false;
    // A volume that runs past the disk's end where nothing else bounds it:
    // a copy that stopped short of the disk it was made from, read as far
    // as it goes (its reader says the copy ends before its file system).
    const bool cut = m_diskSectors != 0 && limit >= m_diskSectors;
    if (probe.FileSystemSectors == 0 || (probe.FileSystemSectors > limit - start && !cut))
        return false;
    *node = PARTITIONNODE();
    node->StartSector = start;
    node->EndSector = start + qMin(probe.FileSystemSectors, limit - start);
    node->FileSystemSectors = probe.FileSystemSectors;
    switch (probe.FileSystem) {
    case Kind::Fat:
        node->FsClass = 2;
        node->PartitionTypeCode = probe.FatKindCode;
        break;
    case Kind::ExFat:
        node->FsClass = 3;
        node->PartitionTypeCode = 3;
        break;
    default:
        node->FsClass = 4;
        node->NtfsSectorsPerCluster = probe.NtfsSectorsPerCluster;
        node->MftStartSector = probe.MftStartSector;
        break;
    }
    return true;
}

bool UsualStartSearch::LogicalBehindRecord(quint64 record, quint64 limit, PARTITIONNODE *node) const
{
    QList<quint64> gaps;
    for (const quint64 gap : {SectorsPerMiB(), quint64(63), quint64(1)})
        if (!gaps.contains(gap))
            gaps.append(gap);
    for (const quint64 gap : std::as_const(gaps))
        if (record < limit && gap < limit - record && SoundVolumeAt(record + gap, limit, node))
            return true;
    return false;
}

bool UsualStartSearch::LooksLikeRecord(const QByteArray &sector, quint64 at, quint64 linkBase, quint64 limit)
{
    if (sector.size() < 512 || quint8(sector.at(510)) != 0x55 || quint8(sector.at(511)) != 0xAA
        || NamesABootSector(sector) || at >= limit)
        return false;
    // The third and fourth slots of a record are empty.
    for (int i = 478; i < 510; ++i)
        if (sector.at(i) != 0)
            return false;
    ByteCursor c(sector);
    const quint8 status = c.U8(446);
    const quint8 type = c.U8(450);
    const quint64 start = c.U32LE(454);
    const quint64 count = c.U32LE(458);
    if ((status != 0x00 && status != 0x80) || type == 0x00 || MbrPartitionChain::IsExtendedType(type) || type == 0xEE
        || start == 0 || count == 0 || start > limit - at || count > limit - at - start)
        return false;
    bool linkEmpty = true;
    for (int i = 462; i < 478; ++i)
        linkEmpty = linkEmpty && sector.at(i) == 0;
    if (linkEmpty)
        return c.Ok();
    const quint8 linkType = c.U8(466);
    const quint64 linkStart = c.U32LE(470);
    const quint64 linkCount = c.U32LE(474);
    if (c.U8(462) != 0x00 || !MbrPartitionChain::IsExtendedType(linkType) || linkStart == 0 || linkCount == 0)
        return false;
    const quint64 next = linkBase + linkStart;
    return c.Ok() && next >= linkBase && next > at && next < limit;
}

bool UsualStartSearch::NextRecordFrom(quint64 from, quint64 linkBase, quint64 limit, quint64 *record) const
{
    const quint32 s = m_reader.SectorSize();
    if (s == 0 || from >= limit)
        return false;
    // From `from` up to the first boundary after it (the next one where
    // `from` is one itself): a record stands right behind the volume before
    // it, or on the boundary its partition ends on.
    const quint64 last = qMin(UpToMiB(from + 1), limit - 1);
    const quint64 count = last - from + 1;
    auto looks = [&](const QByteArray &sector, quint64 at) {
        return LooksLikeRecord(sector, at, linkBase == OwnSector ? at : linkBase, limit);
    };
    QByteArray window;
    if (m_reader.Read(from, quint32(count), &window) > 0) {
        for (quint64 k = 0; k < count && qsizetype((k + 1) * s) <= window.size(); ++k)
            if (looks(window.mid(qsizetype(k * s), qsizetype(s)), from + k)) {
                *record = from + k;
                return true;
            }
        return false;
    }
    // A sector of the window cannot be read: only where records usually stand.
    QList<quint64> places;
    for (const quint64 at : {from, UpToMiB(from), last})
        if (!places.contains(at))
            places.append(at);
    QByteArray sector;
    for (const quint64 at : std::as_const(places)) {
        if (m_reader.Read(at, 1, &sector) < 0)
            break;
        if (looks(sector, at)) {
            *record = at;
            return true;
        }
    }
    return false;
}

UsualStartSearch::Found UsualStartSearch::BehindGap(quint64 from, quint64 limit, bool records, quint64 *budget,
                                                    PARTITIONNODE *node, quint64 *record) const
{
    // A boot sector, or the FAT32 or exFAT backup of one, among the first
    // sectors read at a boundary.
    constexpr quint32 FirstSectors = 13;
    constexpr quint32 MostUnreadInARow = 4;
    const quint64 mib = SectorsPerMiB();
    const quint32 s = m_reader.SectorSize();
    quint32 unreadInARow = 0;
    QByteArray first;
    for (quint64 at = UpToMiB(from); *budget > 0 && at < limit && limit - at > mib;) {
        at += mib;
        --*budget;
        if (m_reader.Read(at, FirstSectors, &first) < 0) {
            if (++unreadInARow >= MostUnreadInARow)
                return Found::Nothing;
            continue;
        }
        unreadInARow = 0;
        bool named = false;
        for (const quint32 k : {0u, 6u, 12u})
            named = named || NamesABootSector(first.mid(qsizetype(k * s), qsizetype(s)));
        if (named && SoundVolumeAt(at, limit, node))
            return Found::Volume;
        if (records && LooksLikeRecord(first.left(qsizetype(s)), at, at, limit)) {
            *record = at;
            return Found::Record;
        }
    }
    return Found::Nothing;
}
