#include "device/MbrPartitionChain.h"

#include "device/ByteCursor.h"
#include "device/FileSystemProbe.h"

namespace {

constexpr int kFirstSlot = 446;
constexpr int kSlotSize = 16;

enum class SlotKind { Skipped, Fat, Windows, HfsPlus, Extended };

SlotKind KindOf(quint8 type)
{
    switch (type) {
    case 0x01: case 0x04: case 0x06: case 0x0B: case 0x0C: case 0x0E:
        return SlotKind::Fat;
    case 0x07: case 0x42: case 0x86: case 0x87:
        return SlotKind::Windows;
    case 0xAF:
        return SlotKind::HfsPlus;
    case 0x05: case 0x0F:
        return SlotKind::Extended;
    default:
        return SlotKind::Skipped;
    }
}

} // namespace

bool MbrPartitionChain::Read(quint32 sector, QList<PARTITIONNODE> *nodes)
{
    m_baseSector = 0;
    m_extendedStart = 0;
    m_driveCounter = 1;
    m_tablesRead = 0;
    m_visited.clear();
    return ReadTable(sector, 0, nodes);
}

bool MbrPartitionChain::ReadTable(quint64 sector, int depth, QList<PARTITIONNODE> *nodes)
{
    if (depth > MaxDepth || m_tablesRead >= MaxTables || m_visited.contains(sector)
        || (m_diskSectors != 0 && sector >= m_diskSectors))
        return false;
    m_visited.insert(sector);
    ++m_tablesRead;
    QByteArray table;
    if (m_reader.Read(sector, 1, &table) <= 0)
        return false;
    bool found = false;
    const int s = int(m_reader.SectorSize());
    for (int offset = kFirstSlot; offset + kSlotSize <= s - 2; offset += kSlotSize) {
        const QByteArray slot = table.mid(offset, kSlotSize);
        const quint8 type = quint8(slot.at(4));
        switch (KindOf(type)) {
        case SlotKind::Skipped:
            break;
        case SlotKind::Extended:
            found = FollowExtended(ByteCursor(slot).U32LE(8), depth, nodes) || found;
            break;
        default:
            if (nodes->size() < MaxNodes) {
                AddNode(slot, type, nodes);
                found = true;
            }
            break;
        }
    }
    return found;
}

bool MbrPartitionChain::FollowExtended(quint32 slotStart, int depth, QList<PARTITIONNODE> *nodes)
{
    const quint64 savedBase = m_baseSector;
    quint64 next = 0;
    if (m_extendedStart == 0) {
        // The extended partition of the MBR: its records count from here on.
        m_extendedStart = slotStart;
        next = m_baseSector + m_extendedStart;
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

void MbrPartitionChain::AddNode(const QByteArray &slot, quint8 type, QList<PARTITIONNODE> *nodes)
{
    ByteCursor c(slot);
    PARTITIONNODE node;
    node.StartSector = quint64(c.U32LE(8)) + m_baseSector;
    node.EndSector = node.StartSector + c.U32LE(12);
    if (m_diskSectors != 0) {
        if (node.StartSector >= m_diskSectors)
            return; // nothing of it lies on the disk
        node.EndSector = qMin(node.EndSector, m_diskSectors);
    }
    node.PartitionScheme = 3;
    node.PartitionTypeCode = type;
    node.Name = QStringLiteral("Drive ") + QString::number(m_driveCounter++);
    switch (KindOf(type)) {
    case SlotKind::Fat:
        node.FsClass = 2;
        break;
    case SlotKind::HfsPlus:
        node.FsClass = 0;
        node.PartitionTypeCode = 0;
        break;
    case SlotKind::Windows: {
        const WindowsBootProbe probe = FileSystemProbe(m_reader).ProbeWindowsBootSector(node.StartSector, false);
        if (probe.FileSystem == WindowsBootProbe::Kind::ExFat) {
            node.FsClass = 3;
            node.PartitionTypeCode = 3;
        } else {
            node.FsClass = 4;
            node.NtfsSectorsPerCluster = probe.SectorsPerCluster;
            node.MftStartSector = probe.MftStartSector;
        }
        break;
    }
    default:
        break;
    }
    nodes->append(node);
}
