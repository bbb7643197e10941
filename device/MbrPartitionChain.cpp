#include "device/MbrPartitionChain.h"

#include "device/ByteCursor.h"
#include "device/FileSystemProbe.h"
#include "device/UsualStartSearch.h"

namespace {

constexpr int kFirstSlot = 446;
constexpr int kSlotSize = 16;

enum class SlotKind { Skipped, Fat, Windows, HfsPlus, Extended, Other };

// What a slot's type byte names. It decides only where the partition's own
// sectors do not: the boot sector is probed whatever the type.
SlotKind KindOf(quint8 type)
{
    switch (type) {
    case 0x01: case 0x04: case 0x06: case 0x0B: case 0x0C: case 0x0E:
    // The same kinds hidden, and the EFI system partition.
    case 0x11: case 0x14: case 0x16: case 0x1B: case 0x1C: case 0x1E: case 0xEF:
        return SlotKind::Fat;
    case 0x07: case 0x42: case 0x86: case 0x87:
    // Hidden NTFS or exFAT, a recovery partition.
    case 0x17: case 0x27:
        return SlotKind::Windows;
    case 0xAF:
        return SlotKind::HfsPlus;
    case 0x00: // an empty slot
    case 0xEE: // the GUID table's protective entry
        return SlotKind::Skipped;
    default:
        return MbrPartitionChain::IsExtendedType(type) ? SlotKind::Extended : SlotKind::Other;
    }
}

// The FAT types a volume record keeps as its type code.
bool IsPlainFatType(quint8 type)
{
    switch (type) {
    case 0x01: case 0x04: case 0x06: case 0x0B: case 0x0C: case 0x0E:
        return true;
    default:
        return false;
    }
}

VolumeProbe::Kind HintOf(SlotKind kind)
{
    switch (kind) {
    case SlotKind::Fat: return VolumeProbe::Kind::Fat;
    case SlotKind::Windows: return VolumeProbe::Kind::Ntfs;
    case SlotKind::HfsPlus: return VolumeProbe::Kind::Hfs;
    default: return VolumeProbe::Kind::None;
    }
}

} // namespace

void MbrPartitionChain::Reset()
{
    m_baseSector = 0;
    m_extendedStart = 0;
    m_extendedEnd = 0;
    m_driveCounter = 1;
    m_tablesRead = 0;
    m_visited.clear();
    m_unreadTables.clear();
    m_zeroedTables.clear();
}

bool MbrPartitionChain::Read(quint32 sector, QList<PARTITIONNODE> *nodes)
{
    Reset();
    return ReadTable(sector, 0, nodes);
}

bool MbrPartitionChain::ReadExtended(quint64 record, quint64 limit, quint32 firstDrive, QList<PARTITIONNODE> *nodes)
{
    Reset();
    if (m_diskSectors != 0)
        limit = qMin(limit, m_diskSectors);
    if (record >= limit)
        return false;
    m_driveCounter = firstDrive;
    m_extendedStart = record;
    m_extendedEnd = limit;
    m_baseSector = record;
    const qsizetype before = nodes->size();
    ReadTable(record, 1, nodes);
    return nodes->size() > before;
}

bool MbrPartitionChain::ReadTable(quint64 sector, int depth, QList<PARTITIONNODE> *nodes)
{
    if (depth > MaxDepth || m_tablesRead >= MaxTables || m_visited.contains(sector)
        || (m_diskSectors != 0 && sector >= m_diskSectors))
        return false;
    m_visited.insert(sector);
    ++m_tablesRead;
    QByteArray table;
    const qint64 got = m_reader.Read(sector, 1, &table);
    if (got < 0) {
        m_unreadTables.append(sector);
        // An extended boot record keeps no copy: its volume is looked for.
        return depth > 0 && FindLogicalsBehind(sector, depth, nodes);
    }
    if (got == 0)
        return false;
    if (depth > 0 && table.count('\0') == table.size()) {
        // A record gone to zeros (as a copy of a disk keeps a sector it
        // could not read): as one that cannot be read. An extended partition
        // that holds no logical volume yet reads the same where no tool
        // wrote its first record: with nothing behind it, nothing is lost.
        const bool found = FindLogicalsBehind(sector, depth, nodes);
        if (found || sector != m_extendedStart || !BlankBehind(sector))
            m_zeroedTables.append(sector);
        return found;
    }
    bool found = false;
    const int s = int(m_reader.SectorSize());
    for (int offset = kFirstSlot; offset + kSlotSize <= s - 2; offset += kSlotSize) {
        const QByteArray slot = table.mid(offset, kSlotSize);
        const quint8 type = quint8(slot.at(4));
        switch (KindOf(type)) {
        case SlotKind::Skipped:
            // A slot whose type was cleared but that still reads as a slot
            // over a file system of its own: the sectors decide.
            if (type == 0x00 && nodes->size() < MaxNodes && AddNode(slot, type, nodes))
                found = true;
            break;
        case SlotKind::Extended:
            // An extended partition begins with a record of its own, never
            // with a file system: a slot of the MBR typed extended over one
            // is a volume whose type byte rotted, and its sectors decide.
            if (depth == 0 && nodes->size() < MaxNodes && AddNode(slot, type, nodes)) {
                found = true;
                break;
            }
            found = FollowExtended(ByteCursor(slot).U32LE(8), ByteCursor(slot).U32LE(12), depth, nodes) || found;
            break;
        default:
            if (nodes->size() < MaxNodes && AddNode(slot, type, nodes))
                found = true;
            break;
        }
    }
    return found;
}

bool MbrPartitionChain::FollowExtended(quint32 slotStart, quint32 slotCount, int depth, QList<PARTITIONNODE> *nodes)
{
    const quint64 savedBase = m_baseSector;
    quint64 next = 0;
    if (m_extendedStart == 0) {
        // The extended partition of the MBR: its records count from here on.
        m_extendedStart = slotStart;
        next = m_baseSector + m_extendedStart;
        m_extendedEnd = slotCount != 0 ? next + slotCount : m_diskSectors;
        if (m_diskSectors != 0)
            m_extendedEnd = qMin(m_extendedEnd, m_diskSectors);
    } else {
        // A link of an extended boot record, counted from the extended start.
        next = slotStart + m_extendedStart;
    }
    if (m_visited.contains(next))
        return false; // a link back into the chain: nothing more to follow
    m_baseSector = next;
    ReadTable(next, depth + 1, nodes);
    m_baseSector = savedBase;
    return true;
}

bool MbrPartitionChain::FindLogicalsBehind(quint64 record, int depth, QList<PARTITIONNODE> *nodes)
{
    const UsualStartSearch search(m_reader, m_diskSectors);
    const quint64 limit = m_extendedEnd != 0 ? m_extendedEnd : m_diskSectors;
    bool found = false;
    quint64 at = record;
    while (nodes->size() < MaxNodes && at < limit) {
        PARTITIONNODE node;
        if (!search.LogicalBehindRecord(at, limit, &node))
            break;
        node.PartitionScheme = 3;
        node.Name = QStringLiteral("Drive ") + QString::number(m_driveCounter++);
        nodes->append(node);
        found = true;
        quint64 next = 0;
        if (search.NextRecordFrom(node.EndSector, m_extendedStart, limit, &next)) {
            if (!m_visited.contains(next)) {
                const quint64 savedBase = m_baseSector;
                m_baseSector = next;
                ReadTable(next, depth + 1, nodes);
                m_baseSector = savedBase;
            }
            break;
        }
        // No record reads behind it: the next volume is looked for behind
        // the boundary where its record would stand. Each round ends past
        // the volume before, so the search moves on.
        at = search.UpToMiB(node.EndSector);
    }
    return found;
}

bool MbrPartitionChain::BlankBehind(quint64 record) const
{
    const UsualStartSearch search(m_reader, m_diskSectors);
    const quint64 limit = m_extendedEnd != 0 ? m_extendedEnd : m_diskSectors;
    QByteArray sector;
    for (const quint64 gap : {quint64(1), quint64(63), search.SectorsPerMiB()}) {
        if (limit != 0 && (record >= limit || gap >= limit - record))
            continue;
        if (m_reader.Read(record + gap, 1, &sector) <= 0 || sector.count('\0') != sector.size())
            return false;
    }
    return true;
}

MbrPartitionChain::RecordRead MbrPartitionChain::ReadRecordAt(quint64 sector) const
{
    QByteArray record;
    const qint64 got = m_reader.Read(sector, 1, &record);
    if (got < 0)
        return RecordRead::Unreadable;
    if (got > 0 && record.count('\0') == record.size())
        return RecordRead::Zeros;
    return got > 0 && quint8(record.at(510)) == 0x55 && quint8(record.at(511)) == 0xAA ? RecordRead::Record
                                                                                        : RecordRead::Other;
}

bool MbrPartitionChain::KindOfUnrecognised(VolumeProbe::Kind hint, const VolumeProbe &probe, PARTITIONNODE *node,
                                           VolumeProbe::Kind *kind) const
{
    using Kind = VolumeProbe::Kind;
    const FileSystemProbe prober(m_reader);
    *kind = hint;
    if (hint != Kind::None && probe.Traces == Kind::None
        && prober.IsBlank(node->StartSector, node->EndSector - node->StartSector)) {
        // A partition never formatted: no file system is named, and none is
        // said damaged.
        *kind = Kind::None;
        node->FileSystemUnknown = true;
        return true;
    }
    // A Windows type whose boot sector names exFAT but cannot be used: the
    // exFAT reader tries its backup region.
    if (hint == Kind::Ntfs
        && prober.ProbeWindowsBootSector(node->StartSector, false).FileSystem == WindowsBootProbe::Kind::ExFat)
        *kind = Kind::ExFat;
    if (*kind != Kind::None)
        return true;
    if (probe.Traces == Kind::None)
        return false;
    *kind = probe.Traces;
    node->Unreadable = true;
    return true;
}

bool MbrPartitionChain::AddNode(const QByteArray &slot, quint8 type, QList<PARTITIONNODE> *nodes)
{
    ByteCursor c(slot);
    // A slot of a type this program does not name is looked at only where
    // it reads as a slot (boot flag 0 or 0x80; boot code of a file system
    // written at sector 0 does not) describing sectors of its own behind
    // its table.
    const quint8 status = c.U8(0);
    const SlotKind slotKind = KindOf(type);
    if ((slotKind == SlotKind::Other || slotKind == SlotKind::Skipped || slotKind == SlotKind::Extended)
        && ((status != 0x00 && status != 0x80) || c.U32LE(8) == 0 || c.U32LE(12) == 0))
        return false;
    PARTITIONNODE node;
    node.StartSector = quint64(c.U32LE(8)) + m_baseSector;
    node.EndSector = node.StartSector + c.U32LE(12);
    if (m_diskSectors != 0) {
        if (node.StartSector >= m_diskSectors)
            return false; // nothing of it lies on the disk
        if (node.EndSector > m_diskSectors)
            node.EntryEndSector = node.EndSector;
        node.EndSector = qMin(node.EndSector, m_diskSectors);
    }
    node.PartitionScheme = 3;
    node.PartitionTypeCode = type;

    // The partition's own sectors decide; the type byte only where they
    // read as two file systems, or as none.
    const FileSystemProbe prober(m_reader);
    const VolumeProbe probe = prober.ProbeVolume(node.StartSector, node.EndSector - node.StartSector,
                                                 m_diskSectors, HintOf(slotKind));
    node.FileSystemSectors = probe.FileSystemSectors;
    VolumeProbe::Kind kind = probe.FileSystem;
    if ((slotKind == SlotKind::Skipped || slotKind == SlotKind::Extended) && kind == VolumeProbe::Kind::None)
        return false; // an empty or extended slot is a volume only where a file system reads
    if (slotKind == SlotKind::Extended && probe.FromBackup) {
        // The backup of its last logical partition, which ends where it
        // ends: its record leads on, or, where that record cannot be read
        // (or is zeros), the volumes behind it are looked for. (A volume
        // whose type byte rotted fills its slot; a logical one leaves room
        // for its record.)
        const RecordRead first = ReadRecordAt(node.StartSector);
        const bool lost = first == RecordRead::Unreadable || first == RecordRead::Zeros;
        if (first == RecordRead::Record
            || (lost && probe.FileSystemSectors < node.EndSector - node.StartSector))
            return false;
    }
    if (kind == VolumeProbe::Kind::None && !KindOfUnrecognised(HintOf(slotKind), probe, &node, &kind))
        return false; // nothing of a file system this program reads
    switch (kind) {
    case VolumeProbe::Kind::Fat:
        node.FsClass = 2;
        if (!IsPlainFatType(type))
            node.PartitionTypeCode = probe.FatKindCode;
        break;
    case VolumeProbe::Kind::ExFat:
        node.FsClass = 3;
        node.PartitionTypeCode = 3;
        break;
    case VolumeProbe::Kind::Ntfs: {
        node.FsClass = 4;
        // Geometry from the boot sector even where it reads as nothing
        // (zeros where it cannot be read): the reader checks it.
        const WindowsBootProbe boot = prober.ProbeWindowsBootSector(node.StartSector, false);
        node.NtfsSectorsPerCluster = probe.FileSystem == kind ? probe.NtfsSectorsPerCluster : boot.SectorsPerCluster;
        node.MftStartSector = probe.FileSystem == kind ? probe.MftStartSector : boot.MftStartSector;
        break;
    }
    case VolumeProbe::Kind::Hfs:
    case VolumeProbe::Kind::None:
        node.FsClass = 0;
        node.PartitionTypeCode = 0;
        break;
    }
    if (node.Unreadable)
        node.PartitionTypeCode = 0;
    node.Name = QStringLiteral("Drive ") + QString::number(m_driveCounter++);
    nodes->append(node);
    return true;
}
