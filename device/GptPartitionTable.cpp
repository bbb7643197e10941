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

GptPartitionTable::Result GptPartitionTable::Read(const QByteArray &firstSectors, QList<PARTITIONNODE> *nodes) const
{
    const int s = int(m_reader.SectorSize());
    const QByteArray first = firstSectors.mid(2 * s, kEntrySize);
    if (first.size() < kEntrySize)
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
    ByteCursor header(firstSectors);
    const quint32 count = header.U32LE(s + 80);
    const quint32 entrySize = header.U32LE(s + 84);
    const quint32 limit = (entrySize == kEntrySize && count > 0 && count <= MaxEntries) ? count : MaxEntries;

    for (; quint32(index) < limit; ++index) {
        const qsizetype offset = 2 * qsizetype(s) + qsizetype(index) * kEntrySize;
        if (offset + kEntrySize > firstSectors.size())
            break;
        const QByteArray entry = firstSectors.mid(offset, kEntrySize);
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
    node.Name = name;
    node.PartitionScheme = 2;
    const FileSystemProbe probe(m_reader);
    if (TypeIs(entry, kHfsPlus)) {
        node.FsClass = probe.IsHfsxVolume(first) ? 1 : 0;
    } else if (TypeIs(entry, kBasicData)) {
        node.FsClass = 2;
        const WindowsBootProbe boot = probe.ProbeWindowsBootSector(first, true);
        if (boot.FileSystem == WindowsBootProbe::Kind::ExFat)
            node.FsClass = 3;
        else if (boot.FileSystem == WindowsBootProbe::Kind::Ntfs)
            node.FsClass = 4;
        else
            node.PartitionTypeCode = FileSystemProbe::ProbeFatKindText(boot.BootSector);
    } else if (TypeIs(entry, kApfs)) {
        node.FsClass = 5;
    }
    nodes->append(node);
    return true;
}
