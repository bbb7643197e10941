/*
 * Turns the entries of an on-disk Apple partition map into volume records. Walk first works out
 * from sectors 1 and 2 whether a map block spans one or two sectors and how many there are, then
 * steps through the blocks and hands those signed "PM" to BuildRecord. That sorts an entry by its
 * type text, scales its block numbers to sectors and, for HFS and Windows types, has
 * FileSystemProbe look at the volume. The counter that numbers free space belongs to Walk, so
 * numbering restarts with each walk.
 */
#include "device/ApplePartitionMap.h"

#include "device/ByteCursor.h"
#include "device/FileSystemProbe.h"
#include "device/FormatSizeText.h"

#include <QCoreApplication>

namespace {

enum class EntryKind { Skipped, Hfs, Free, Fat32, Windows };

bool Prefix(const QByteArray &entry, int offset, const char *text)
{
    // The size test comes first, so a short or empty buffer is simply no match and nothing past
    // its end is compared.
    const int n = int(qstrlen(text));
    return entry.size() >= offset + n && QByteArrayView(entry.constData() + offset, n) == QByteArrayView(text, n);
}

EntryKind KindOf(const QByteArray &entry)
{
    // The type is compared from its first byte over the given text's length,
    // so "Apple_HFS" also takes "Apple_HFSX" and longer types.
    if (Prefix(entry, 48, "Apple_HFS"))
        return EntryKind::Hfs;
    if (Prefix(entry, 48, "Apple_Free"))
        return EntryKind::Free;
    if (Prefix(entry, 48, "DOS_FAT_32"))
        return EntryKind::Fat32;
    if (Prefix(entry, 48, "Windows_NTFS"))
        return EntryKind::Windows;
    return EntryKind::Skipped;
}

QString NameField(const QByteArray &entry)
{
    QByteArray name = entry.mid(16, 32);
    const int zero = name.indexOf('\0');
    // A name that fills all 32 bytes has no zero and is kept whole.
    if (zero >= 0)
        name.truncate(zero);
    return QString::fromLatin1(name);
}

} // namespace

ApplePartitionMap::ApplePartitionMap(const DiskSectorReader &reader, quint64 diskSectors, const char *context,
                                     std::function<void()> pump)
    : m_reader(reader), m_diskSectors(diskSectors), m_context(context), m_pump(std::move(pump))
{
}

QList<VOLUMEINFO> ApplePartitionMap::Walk() const
{
    const quint32 s = m_reader.SectorSize();
    QByteArray buffer;
    const qint64 n = m_reader.Read(1, 2, &buffer);
    ByteCursor c(buffer);
    quint64 last = 0;        // last sector index k of the walk (inclusive)
    quint32 blockFactor = 1; // sectors per map block
    if (n > 0 && Prefix(buffer, 48, "Apple_partition_map")) {
        last = c.U32BE(4);
    } else if (Prefix(buffer, int(s) + 48, "Apple_partition_map")) {
        blockFactor = 2;
        // The count is in map blocks and the walk in sectors: a count of 3 gives last = 6, so
        // sectors 0, 2, 4 and 6 are visited.
        last = quint64(2) * c.U32BE(s + 4);
    }
    // The entry count comes from the disk: never walk more entries than a map
    // can hold nor past the end of the disk.
    last = qMin<quint64>(last, quint64(MaxEntries) * blockFactor);
    if (m_diskSectors > 0)
        last = qMin(last, m_diskSectors);

    QList<VOLUMEINFO> records;
    int freeCounter = 0;
    // Sector 0 is visited too, and is the only one when no map was found; the "PM" test below
    // drops it unless it is signed like an entry.
    for (quint64 k = 0; k <= last; k += blockFactor) {
        if (m_pump)
            m_pump();
        QByteArray sectors;
        // An unreadable block is passed over, so the entries behind it are still found.
        if (m_reader.Read(k, 2, &sectors) <= 0)
            continue;
        const QByteArray entry = sectors.left(int(s));
        if (!Prefix(entry, 0, "PM"))
            continue;
        VOLUMEINFO record;
        if (BuildRecord(entry, blockFactor, &freeCounter, &record))
            records.append(record);
    }
    return records;
}

bool ApplePartitionMap::BuildRecord(const QByteArray &entry, quint32 blockFactor, int *freeCounter,
                                    VOLUMEINFO *record) const
{
    const EntryKind kind = KindOf(entry);
    if (kind == EntryKind::Skipped)
        return false;
    ByteCursor c(entry);
    record->MapEntryCount = c.U32BE(4);
    // Widened to 64 bits before scaling, so a large block number cannot wrap; with a factor of 2,
    // block 64 becomes sector 128.
    record->StartSector = quint64(c.U32BE(8)) * blockFactor;
    record->SectorCount = quint64(c.U32BE(12)) * blockFactor;
    record->HfsStartSector = quint32(record->StartSector);
    record->PartitionScheme = PartitionSchemeCode::AppleMap;
    record->SizeText = FormatSizeText(record->SectorCount, m_reader.SectorSize());
    if (kind == EntryKind::Free) {
        // Free entries are numbered from 0 in map order, and return here without a VolumeName or a
        // probe.
        record->SetDisplayName(QCoreApplication::translate(m_context, "FreeSpace") + QString::number((*freeCounter)++));
        record->Hidden = true;
        return true;
    }
    record->VolumeName = NameField(entry);
    const FileSystemProbe probe(m_reader);
    switch (kind) {
    case EntryKind::Fat32:
        record->FsClass = FsClassCode::Fat;
        record->HfsStartSector = 0;
        record->SetDisplayName(record->VolumeName);
        record->FsTag = QStringLiteral("FAT32");
        break;
    case EntryKind::Windows: {
        const WindowsBootProbe boot = probe.ProbeWindowsBootSector(record->StartSector, true);
        // The entry still becomes a record with its map name, start and size, but no FsClass,
        // FsTag or display name is set here.
        if (boot.FileSystem == WindowsBootProbe::Kind::Neither)
            break;
        const bool exfat = boot.FileSystem == WindowsBootProbe::Kind::ExFat;
        record->FsClass = exfat ? FsClassCode::ExFat : FsClassCode::Ntfs;
        record->FsTag = exfat ? QStringLiteral("ExFAT") : QStringLiteral("NTFS");
        record->HfsStartSector = 0;
        record->SetDisplayName(record->VolumeName);
        break;
    }
    case EntryKind::Hfs:
        probe.ProbeHfsVolume(*record);
        break;
    default:
        break;
    }
    return true;
}
