#include "device/GptPartitionTable.h"

#include "device/ByteCursor.h"
#include "device/FileSystemProbe.h"

namespace {

constexpr int kEntrySize = 128;

// Type GUIDs as stored on disk.
const QByteArray kEfiSystem = QByteArray::fromHex("28732AC11FF8D211BA4B00A0C93EC93B");
const QByteArray kBasicData = QByteArray::fromHex("A2A0D0EBE5B93344");
const QByteArray kHfsPlus = QByteArray::fromHex("005346480000AA11");
const QByteArray kApfs = QByteArray::fromHex("EF57347C0000AA11");
const QByteArray kAppleBoot = QByteArray::fromHex("746F6F42");

bool TypeIs(const QByteArray &entry, const QByteArray &guidPrefix)
{
    return entry.startsWith(guidPrefix);
}

bool AllZero(const QByteArray &bytes)
{
    for (char b : bytes)
        if (b != 0)
            return false;
    return true;
}

bool FirstTwoZero(const QByteArray &entry, int offset)
{
    return entry.at(offset) == 0 && entry.at(offset + 1) == 0;
}

} // namespace

GptPartitionTable::Result GptPartitionTable::Read(const QByteArray &head, QList<PARTITIONNODE> *nodes) const
{
    const quint32 s = m_reader.SectorSize();
    // The entries from sector 2 on, read a chunk at a time; a chunk that
    // cannot be read (or lies past the device's end) reads as zeros, which
    // ends the table.
    const quint32 chunkSectors = qMax<quint32>(2, ChunkBytes / s); // two hold any entry across a sector end
    QByteArray chunk;
    quint64 chunkStart = 0; // byte offset of `chunk` on the disk
    const quint64 windowBytes = quint64(WindowSectors) * s;
    auto entryAt = [&](quint32 index, QByteArray *entry) {
        const quint64 offset = 2 * quint64(s) + quint64(index) * kEntrySize;
        if (offset + kEntrySize > windowBytes)
            return false;
        if (chunk.isEmpty() || offset < chunkStart || offset + kEntrySize > chunkStart + quint64(chunk.size())) {
            const quint64 sector = offset / s;
            const quint32 count = quint32(qMin<quint64>(chunkSectors, WindowSectors - sector));
            m_reader.Read(sector, count, &chunk);
            chunkStart = sector * s;
        }
        *entry = chunk.mid(qsizetype(offset - chunkStart), kEntrySize);
        return entry->size() == kEntrySize;
    };

    QByteArray first;
    if (!entryAt(0, &first))
        return Result::NotRecognised;
    int index = 0;
    bool efiWalk = false;
    if (first.left(16) == kEfiSystem) {
        efiWalk = true;
        index = 1; // the EFI system partition itself is not listed
    } else if (!TypeIs(first, kBasicData) && !TypeIs(first, kHfsPlus)) {
        return Result::NotRecognised;
    }
    // The header's entry count, where it is sane, ends the table: entries
    // behind it are not part of it even when the bytes there are not zero.
    ByteCursor header(head);
    const quint32 count = header.U32LE(s + 80);
    const quint32 entrySize = header.U32LE(s + 84);
    const quint32 limit = (entrySize == kEntrySize && count > 0 && count <= MaxEntries) ? count : MaxEntries;

    QByteArray entry;
    for (; quint32(index) < limit; ++index) {
        if (!entryAt(quint32(index), &entry))
            break;
        if (efiWalk && AllZero(entry.left(16))) {
            if (FirstTwoZero(entry, 16))
                break;
            continue;
        }
        if (FirstTwoZero(entry, 0))
            break;
        AddEntry(entry, nodes);
    }
    return Result::Read;
}

bool GptPartitionTable::AddEntry(const QByteArray &entry, QList<PARTITIONNODE> *nodes) const
{
    ByteCursor c(entry);
    const QString name = c.Utf16LE(56, 64);
    const bool disk = m_flavor == Flavor::Disk;
    if (disk && (name.toLatin1().startsWith("Booter") || TypeIs(entry, kAppleBoot) || TypeIs(entry, kApfs)))
        return false;
    const quint64 first = c.U64LE(32);
    const quint64 last = c.U64LE(40);
    if (last < first || last == ~quint64(0))
        return false; // a damaged entry: no extent to describe (its end would not fit)
    PARTITIONNODE node;
    node.StartSector = first;
    node.EndSector = last + 1;
    if (m_diskSectors != 0) {
        if (first >= m_diskSectors)
            return false; // nothing of it lies on the disk
        node.EndSector = qMin(node.EndSector, m_diskSectors);
    }
    node.Name = name;
    node.PartitionScheme = 2;
    if (TypeIs(entry, kApfs)) {
        node.FsClass = 5;
        nodes->append(node);
        return true;
    }
    // The partition's own sectors decide; the type only where they read as
    // two file systems, or as none.
    const FileSystemProbe probe(m_reader);
    using Kind = VolumeProbe::Kind;
    const Kind hint = TypeIs(entry, kHfsPlus) ? Kind::Hfs : TypeIs(entry, kBasicData) ? Kind::Fat : Kind::None;
    const VolumeProbe volume = probe.ProbeVolume(first, node.EndSector - first, m_diskSectors, hint);
    node.FileSystemSectors = volume.FileSystemSectors;
    switch (volume.FileSystem) {
    case Kind::Fat:
        node.FsClass = 2;
        node.PartitionTypeCode = volume.FatKindCode;
        break;
    case Kind::ExFat:
        node.FsClass = 3;
        break;
    case Kind::Ntfs:
        node.FsClass = 4;
        break;
    case Kind::Hfs:
        node.FsClass = volume.Hfsx ? 1 : 0;
        break;
    case Kind::None:
        if (hint == Kind::Hfs) {
            node.FsClass = probe.IsHfsxVolume(first) ? 1 : 0;
        } else if (hint == Kind::Fat) {
            node.FsClass = 2;
            const WindowsBootProbe boot = probe.ProbeWindowsBootSector(first, true);
            if (boot.FileSystem == WindowsBootProbe::Kind::ExFat)
                node.FsClass = 3;
            else if (boot.FileSystem == WindowsBootProbe::Kind::Ntfs)
                node.FsClass = 4;
            else
                node.PartitionTypeCode = FileSystemProbe::ProbeFatKindText(boot.BootSector);
        } else if (volume.Traces != Kind::None) {
            node.FsClass = volume.Traces == Kind::Fat ? 2 : volume.Traces == Kind::ExFat ? 3 : 4;
            node.Unreadable = true;
        }
        break;
    }
    nodes->append(node);
    return true;
}
